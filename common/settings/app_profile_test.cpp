/*
 * Checks the profile operations from two sides: what they return, and what the registry then holds
 * below the program key. The fixture's helpers reach the registry directly, so a write is judged
 * without trusting the profile's own reads, and a read can be fed types and sizes that the
 * profile's writes do not produce. Tests that expect a default pass one that differs from the
 * stored value, so a wrong fallback shows up as a wrong result.
 */
#include "common/settings/app_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/registry/registry.h"
#include "testing/temp_device.h"

namespace qv::settings {
namespace {

using namespace qv::platform;
using Bytes = std::vector<std::uint8_t>;

const AppProfile kFind{kSuiteCompany, kFindProgram};
// Spelled out instead of built from the two constants above, so a change to either constant makes
// the direct registry checks fail.
constexpr char16_t kFindKey[] = u"software\\Halvorsk, Inc.\\Quorvane Find";

class AppProfileTest : public qv::testing::DeviceTest {
 protected:
  // The stored value below the Find key, as the registry holds it.
  static std::optional<RegValue> Stored(std::u16string_view section, std::u16string_view name) {
    // An empty section adds no backslash, which leaves the path at the program key itself;
    // u"Options" gives the program key's path followed by \Options.
    std::u16string path = kFindKey;
    if (!section.empty()) path += u"\\" + std::u16string(section);
    HKey key;
    // A missing key gives the same empty result as a missing value. A test that has to tell the
    // two apart asks KeyExists.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return std::nullopt;
    return RegGetValue(key, name);
  }

  // Stores type and bytes exactly as given, with no terminator added and no size check, which is
  // how the tests get a two-byte REG_DWORD or an unterminated string. The key is created when
  // missing. A failed ASSERT here leaves just this helper, not the calling test.
  static void Put(std::u16string_view section, std::u16string_view name, std::uint32_t type,
                  const Bytes& data) {
    std::u16string path = kFindKey;
    if (!section.empty()) path += u"\\" + std::u16string(section);
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
              ERROR_SUCCESS);
  }

  // Opens without creating. A profile read would not do for this check, since it makes the section
  // key it looks for.
  static bool KeyExists(std::u16string_view path) {
    HKey key;
    return RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS;
  }
};

TEST_F(AppProfileTest, ValuesGoToTheirSectionKeyWithTheirTypesAndReadBack) {
  // The "software" key is made when it is missing.
  ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE"), ERROR_SUCCESS);

  ASSERT_TRUE(ProfileWriteInt(kFind, u"Options", u"SearchType", -2));
  ASSERT_TRUE(ProfileWriteString(kFind, u"Strings", u"0", u"Smith"));
  // The zero in the middle and the byte above 0x7F would expose any handling of the blob as text.
  const Bytes blob = {1, 0, 0xFF};
  ASSERT_TRUE(ProfileWriteBinary(kFind, u"", u"Blob", blob));

  const auto dword = Stored(u"Options", u"SearchType");
  ASSERT_TRUE(dword);
  EXPECT_EQ(dword->type, REG_DWORD);
  // -2 is 0xFFFFFFFE in two's complement, stored with the lowest byte first.
  EXPECT_EQ(dword->data, (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  const auto text = Stored(u"Strings", u"0");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->type, REG_SZ);
  // Five letters and the terminator at two bytes each: the stored size is 12 bytes, terminator
  // included.
  EXPECT_EQ(text->data, (Bytes{'S', 0, 'm', 0, 'i', 0, 't', 0, 'h', 0, 0, 0}));
  const auto binary = Stored(u"", u"Blob");  // the empty section is the program key
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->type, REG_BINARY);
  EXPECT_EQ(binary->data, blob);

  // The default 7 differs from the stored value, so reading back -2 proves that the value was
  // found.
  EXPECT_EQ(ProfileReadInt(kFind, u"Options", u"SearchType", 7), -2);
  EXPECT_EQ(ProfileReadString(kFind, u"Strings", u"0", u"x"), u"Smith");
  Bytes read;
  EXPECT_TRUE(ProfileReadBinary(kFind, u"", u"Blob", &read));
  EXPECT_EQ(read, blob);
}

TEST_F(AppProfileTest, MissingOrMistypedValuesReadAsTheDefault) {
  // Each value here is wrong in a single way. "Text" has four bytes, the size of an integer, so
  // its type alone must rule it out; "Short" has the right type but two bytes; "Binary" holds the
  // bytes of a terminated "a" but is not a string type.
  Put(u"S", u"Text", REG_SZ, {'1', 0, 0, 0});
  Put(u"S", u"Short", REG_DWORD, {1, 2});
  Put(u"S", u"Dword", REG_DWORD, {1, 0, 0, 0});
  Put(u"S", u"Binary", REG_BINARY, {'a', 0, 0, 0});

  EXPECT_EQ(ProfileReadInt(kFind, u"S", u"Missing", 42), 42);
  EXPECT_EQ(ProfileReadInt(kFind, u"S", u"Text", 42), 42);
  EXPECT_EQ(ProfileReadInt(kFind, u"S", u"Short", 42), 42);
  EXPECT_EQ(ProfileReadString(kFind, u"S", u"Missing", u"def"), u"def");
  EXPECT_EQ(ProfileReadString(kFind, u"S", u"Dword", u"def"), u"def");
  EXPECT_EQ(ProfileReadString(kFind, u"S", u"Binary", u"def"), u"def");

  // Filled beforehand so that a failed read which cleared or resized the vector would be noticed.
  Bytes untouched = {9, 9};
  EXPECT_FALSE(ProfileReadBinary(kFind, u"S", u"Missing", &untouched));
  EXPECT_FALSE(ProfileReadBinary(kFind, u"S", u"Text", &untouched));
  EXPECT_EQ(untouched, (Bytes{9, 9}));
}

TEST_F(AppProfileTest, ReadStringTakesTheWholeValueWhateverItsLength) {
  // 5000 characters take 10002 bytes with the terminator, so a read through a small fixed buffer
  // would come back cut.
  const std::u16string longText(5000, u'q');
  ASSERT_TRUE(ProfileWriteString(kFind, u"Strings", u"long", longText));
  EXPECT_EQ(ProfileReadString(kFind, u"Strings", u"long", u""), longText);
  // A value stored without a terminator still reads whole.
  Put(u"Strings", u"bare", REG_SZ, {'a', 0, 'b', 0});
  EXPECT_EQ(ProfileReadString(kFind, u"Strings", u"bare", u""), u"ab");
}

TEST_F(AppProfileTest, WriteStringDeletesTheValueOrTheSection) {
  ASSERT_TRUE(ProfileWriteString(kFind, u"Strings", u"0", u"a"));
  ASSERT_TRUE(ProfileWriteString(kFind, u"Strings", u"1", u"b"));
  ASSERT_TRUE(ProfileWriteString(kFind, u"Strings", u"2", u"c"));
  ASSERT_TRUE(ProfileWriteInt(kFind, u"Options", u"SearchCase", 1));

  // An empty text and an absent one are separate arguments but must both delete the value, leaving
  // its neighbour "2" in place.
  EXPECT_TRUE(ProfileWriteString(kFind, u"Strings", u"0", u""));
  EXPECT_TRUE(ProfileWriteString(kFind, u"Strings", u"1", std::nullopt));
  EXPECT_FALSE(Stored(u"Strings", u"0"));
  EXPECT_FALSE(Stored(u"Strings", u"1"));
  EXPECT_TRUE(Stored(u"Strings", u"2"));
  // Deleting what is not there is a failed write.
  EXPECT_FALSE(ProfileWriteString(kFind, u"Strings", u"0", u""));

  // With no name the text plays no part: the section goes, although value "2" is still in it.
  EXPECT_TRUE(ProfileWriteString(kFind, u"Strings", std::nullopt, u"ignored"));
  EXPECT_FALSE(KeyExists(std::u16string(kFindKey) + u"\\Strings"));
  EXPECT_EQ(ProfileReadInt(kFind, u"Options", u"SearchCase", 0), 1);  // other sections stay
}

TEST_F(AppProfileTest, DeleteSectionRemovesTheKeyWithEverythingBelowIt) {
  // A section name may hold a backslash and then reaches a nested key. "Options" ends up with both
  // a subkey and a value, so deleting it has to work through the whole subtree.
  ASSERT_TRUE(ProfileWriteInt(kFind, u"Options\\Deeper", u"v", 1));
  ASSERT_TRUE(ProfileWriteInt(kFind, u"Options", u"v", 1));
  ASSERT_TRUE(ProfileWriteInt(kFind, u"Other", u"v", 1));

  EXPECT_TRUE(ProfileDeleteSection(kFind, u"Options"));
  EXPECT_FALSE(KeyExists(std::u16string(kFindKey) + u"\\Options"));
  EXPECT_TRUE(KeyExists(std::u16string(kFindKey) + u"\\Other"));
  EXPECT_FALSE(ProfileDeleteSection(kFind, u"Options"));

  // The empty section is the program key itself.
  EXPECT_TRUE(ProfileDeleteSection(kFind, u""));
  EXPECT_FALSE(KeyExists(kFindKey));
  // Deletion stops at the program level; the company key above it stays, even with nothing left
  // below it from this test.
  EXPECT_TRUE(KeyExists(u"software\\Halvorsk, Inc."));
}

TEST_F(AppProfileTest, AProfileWithoutCompanyReadsDefaultsAndWritesNothing) {
  const AppProfile noCompany{u"", kFindProgram};
  // Gives the reads below something to find by mistake: one that ignored the empty company would
  // return 5 instead of the default 3.
  ASSERT_TRUE(ProfileWriteInt(kFind, u"", u"v", 5));  // the same program under a company

  EXPECT_FALSE(ProfileWriteInt(noCompany, u"Options", u"v", 1));
  EXPECT_FALSE(ProfileWriteString(noCompany, u"Options", u"v", u"x"));
  // Without a name this is a request to delete a section, which must fail just as the writes do.
  EXPECT_FALSE(ProfileWriteString(noCompany, u"Options", std::nullopt, std::nullopt));
  EXPECT_FALSE(ProfileWriteBinary(noCompany, u"Options", u"v", Bytes{1}));
  EXPECT_FALSE(ProfileDeleteSection(noCompany, u""));
  EXPECT_EQ(ProfileReadInt(noCompany, u"", u"v", 3), 3);
  EXPECT_EQ(ProfileReadString(noCompany, u"", u"v", u"d"), u"d");
  Bytes bytes;
  EXPECT_FALSE(ProfileReadBinary(noCompany, u"", u"v", &bytes));

  // An empty company must not simply drop out of the path and put the program key directly under
  // "software" or under the root.
  EXPECT_FALSE(KeyExists(u"software\\Quorvane Find"));
  EXPECT_FALSE(KeyExists(u"Quorvane Find"));
  EXPECT_EQ(ProfileReadInt(kFind, u"", u"v", 0), 5);
}

}  // namespace
}  // namespace qv::settings
