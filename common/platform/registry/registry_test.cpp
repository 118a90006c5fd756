/*
 * Exercises the registry calls end to end against the file of a temporary device, from single
 * values up to transactions, enumeration, deletion, other threads and processes, damaged files and
 * failing writes. The tests mostly change the registry through the public calls, then compare
 * either bytes or a text dump of the whole subtree with what is expected, so a stray change
 * elsewhere in the subtree shows too. Output buffers and variables start with conspicuous values,
 * which tells a result that was written from one left alone. Releasing the connections between a
 * write and a read makes the read come from the file, and the damage and fault tests need it
 * before they touch the file or repeat a run.
 */
#include "common/platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/device/sqlite_db.h"
#include "common/platform/errors.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/device_setup.h"
#include "testing/fault_vfs.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using qv::testing::FaultVfs;
using qv::testing::TempDevice;

// Buffers are filled with this first, so a write where none belongs shows.
constexpr std::uint8_t kSentinel = 0xBD;
// The same byte pattern as kSentinel in both halves of a UTF-16 unit, for the name buffers, which
// are counted in units and not bytes.
constexpr char16_t kSentinel16 = 0xBDBD;

// Little-endian UTF-16 bytes of `text`, with the terminator when asked.
Bytes Utf16Bytes(std::u16string_view text, bool terminator = true) {
  // The low byte goes first, so u'a' gives 61 00. The loop runs over UTF-16 units, so a character
  // outside the basic plane gives four bytes. The terminator is two zero bytes, and with it even
  // an empty text yields data.
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

// Two lowercase digits a byte without separators: {4, 0, 0, 0} becomes "04000000", the form the
// expected dumps below are written in. No bytes give an empty string.
std::string Hex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (auto b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// Everything below `key`: values in enumeration order, then subkeys, recursively.
std::string Dump(HKey key, const std::string& indent = "") {
  // Names keep their stored spelling and everything keeps its enumeration order, so two equal
  // dumps agree in names, order, types and bytes. Subkeys are indented two spaces deeper than
  // their parent, and a key with nothing below it dumps as an empty string.
  std::string out;
  for (const auto& v : RegListValues(key)) {
    out += indent + "value '" + ToUtf8(v.name) + "' type " + std::to_string(v.type) + " " +
           Hex(v.data) + "\n";
  }
  for (const auto& name : RegListSubKeys(key)) {
    out += indent + "key '" + ToUtf8(name) + "'\n";
    HKey sub;
    // A subkey that is listed but cannot be opened leaves a mark in the text instead of being
    // skipped, so a comparison with an expected dump fails on it.
    if (RegOpenKeyEx(key, name, &sub) != ERROR_SUCCESS) {
      out += indent + "  (cannot open)\n";
      continue;
    }
    out += Dump(sub, indent + "  ");
  }
  return out;
}

// Counts the index up until the call fails. Any error ends the loop, but one other than
// ERROR_NO_MORE_ITEMS also fails the test, so a broken enumeration cannot pass as a short list.
std::vector<std::u16string> EnumValueNames(HKey key) {
  std::vector<std::u16string> names;
  for (std::uint32_t i = 0;; ++i) {
    char16_t name[kMaxRegNameLength + 1];
    // The count goes in as the buffer's capacity, terminator included, and comes back as the
    // name's length without it. It has to be set again for each index, or one short name would
    // shrink the room for the next.
    std::uint32_t cch = kMaxRegNameLength + 1;
    ErrorCode err = RegEnumValue(key, i, name, &cch, nullptr, nullptr, nullptr);
    if (err != ERROR_SUCCESS) {
      EXPECT_EQ(err, ERROR_NO_MORE_ITEMS);
      return names;
    }
    names.emplace_back(name, cch);
  }
}

// The counterpart of EnumValueNames for subkeys, with the same rule for ending the loop.
std::vector<std::u16string> EnumKeyNames(HKey key) {
  std::vector<std::u16string> names;
  for (std::uint32_t i = 0;; ++i) {
    char16_t name[kMaxRegNameLength + 1];
    std::uint32_t cch = kMaxRegNameLength + 1;
    ErrorCode err = RegEnumKeyEx(key, i, name, &cch);
    if (err != ERROR_SUCCESS) {
      EXPECT_EQ(err, ERROR_NO_MORE_ITEMS);
      return names;
    }
    names.emplace_back(name, cch);
  }
}

// Each test works below its own key of a fresh device.
class RegistryTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be looked
    // for here before the registry is used on a device that may not be ready.
    if (HasFatalFailure()) return;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kTestKey, &key_), ERROR_SUCCESS);
  }

  // ASSERT macros need a function returning void, so this one, which hands back the handle, can
  // only use EXPECT. The test goes on after a failure with whatever handle the call left.
  HKey Create(HKey parent, std::u16string_view path) {
    HKey key;
    EXPECT_EQ(RegCreateKeyEx(parent, path, &key), ERROR_SUCCESS) << ToUtf8(path);
    return key;
  }
  void Set(HKey key, std::u16string_view name, std::uint32_t type, const Bytes& data) {
    EXPECT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
              ERROR_SUCCESS)
        << ToUtf8(name);
  }

  static constexpr char16_t kTestKey[] = u"Software\\RegistryTest";
  // The handle of kTestKey. The fault tests replace it whenever they delete and create that key
  // again, so code run repeatedly has to read it afresh.
  HKey key_;
};

// --- values -------------------------------------------------------------------------

struct TypedValue {
  std::u16string name;
  std::uint32_t type;
  Bytes data;
};

TEST_F(RegistryTest, StoresEveryTypeExactlyAsGiven) {
  // The order matters: the enumeration at the end is compared with this array index by index,
  // relying on values being listed as they were created. The shapes include text without a
  // terminator, an odd byte count, an unknown type number and an empty name, and all must come
  // back unchanged.
  const TypedValue cases[] = {
      {u"Sz", REG_SZ, Utf16Bytes(u"\\My Documents")},
      {u"SzWithoutTerminator", REG_SZ, Utf16Bytes(u"abc", false)},
      {u"SzOddLength", REG_SZ, {'a', 0, 'b'}},
      {u"Expand", REG_EXPAND_SZ, Utf16Bytes(u"%Windows%\\Alarm1.wav")},
      {u"Binary", REG_BINARY, {0x00, 0xFF, 0x00, kSentinel, 0x00}},
      {u"EmptyBinary", REG_BINARY, {}},
      {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"Multi", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"one\0two\0", 8))},
      {u"OddType", 0x1234, {1, 2, 3}},
      {u"None", REG_NONE, {}},
      {u"", REG_SZ, Utf16Bytes(u"the default value")},
  };
  for (const auto& c : cases) {
    // Data may be null when there is none.
    EXPECT_EQ(RegSetValueEx(key_, c.name, c.type, c.data.empty() ? nullptr : c.data.data(),
                            static_cast<std::uint32_t>(c.data.size())),
              ERROR_SUCCESS);
  }
  // Read back through a new connection: what was stored is on disk.
  TempDevice::ReleaseConnections();
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    // Neither the types nor the sizes in the table equal 0xDEAD, so an output the call fails to
    // fill shows up.
    std::uint32_t type = 0xDEAD;
    std::uint32_t size = 0xDEAD;
    // Without a data buffer the call reports only type and size, which is how a caller learns how
    // much room to provide.
    ASSERT_EQ(RegQueryValueEx(key_, c.name, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());

    // Eight bytes more than the value needs. The call is told the full capacity and must bring the
    // size down to the value's own, leaving the eight spare bytes as they were.
    Bytes buffer(c.data.size() + 8, kSentinel);
    size = static_cast<std::uint32_t>(buffer.size());
    type = 0xDEAD;
    ASSERT_EQ(RegQueryValueEx(key_, c.name, &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(size, c.data.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), c.data);
    EXPECT_EQ(Bytes(buffer.begin() + size, buffer.end()), Bytes(8, kSentinel));
  }
  // Enumeration hands out the same types and bytes.
  const auto listed = RegListValues(key_);
  ASSERT_EQ(listed.size(), std::size(cases));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].type, cases[i].type) << i;
    EXPECT_EQ(listed[i].data, cases[i].data) << i;
  }
  // Null data is accepted only with a size of zero, as for the empty values above. With a size of
  // 1 there is nothing to read the byte from, so the call must refuse.
  EXPECT_EQ(RegSetValueEx(key_, u"NullData", REG_BINARY, nullptr, 1), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ConveniencesReadOnlyTheirOwnShapes) {
  struct Case {
    TypedValue value;
    std::optional<std::uint32_t> dword;
    std::optional<std::u16string> text;
  };
  // A number is read only from REG_DWORD with exactly four bytes: three bytes, or four of type
  // REG_BINARY, give nothing. Text is read from REG_SZ and REG_EXPAND_SZ up to the first NUL or
  // the end of the data, and "%x%" comes back unexpanded. REG_MULTI_SZ is not taken for a single
  // text.
  const Case cases[] = {
      {{u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}}, 0x12345678u, std::nullopt},
      {{u"ShortDword", REG_DWORD, {1, 0, 0}}, std::nullopt, std::nullopt},
      {{u"BinaryOfFour", REG_BINARY, {1, 0, 0, 0}}, std::nullopt, std::nullopt},
      {{u"Sz", REG_SZ, Utf16Bytes(u"EN")}, std::nullopt, u"EN"},
      {{u"SzWithoutTerminator", REG_SZ, Utf16Bytes(u"EN", false)}, std::nullopt, u"EN"},
      {{u"SzStopsAtNul", REG_SZ, Utf16Bytes(std::u16string(u"a\0b", 3))}, std::nullopt, u"a"},
      {{u"Expand", REG_EXPAND_SZ, Utf16Bytes(u"%x%")}, std::nullopt, u"%x%"},
      {{u"Multi", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0", 2))}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.value.name));
    Set(key_, c.value.name, c.value.type, c.value.data);
    EXPECT_EQ(RegReadDword(key_, c.value.name), c.dword);
    EXPECT_EQ(RegReadString(key_, c.value.name), c.text);
  }
  EXPECT_EQ(RegReadDword(key_, u"Missing"), std::nullopt);

  ASSERT_EQ(RegWriteDword(key_, u"Written", 0xA1B2C3D4u), ERROR_SUCCESS);
  auto dword = RegGetValue(key_, u"Written");
  ASSERT_TRUE(dword);
  EXPECT_EQ(dword->type, REG_DWORD);
  // The lowest byte is stored first, so 0xA1B2C3D4 becomes D4 C3 B2 A1.
  EXPECT_EQ(dword->data, (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
  // Writes text over the number of the same name, so type and data must both be replaced. The text
  // is stored with its terminator: "x" takes the four bytes 78 00 00 00.
  ASSERT_EQ(RegWriteString(key_, u"Written", u"x", REG_EXPAND_SZ), ERROR_SUCCESS);
  auto text = RegGetValue(key_, u"Written");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->type, REG_EXPAND_SZ);
  EXPECT_EQ(text->data, Utf16Bytes(u"x"));
}

TEST_F(RegistryTest, QueryWithASmallBufferReportsTheSizeAndWritesNothing) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Set(key_, u"Ten", REG_BINARY, data);
  struct Case {
    std::uint32_t capacity;
    ErrorCode expected;
  };
  // The value has ten bytes, so 9 is one short and 10 fits exactly. In each case the size must
  // come back as 10, which lets a caller whose buffer was too small allocate and ask again.
  for (const Case& c :
       {Case{0, ERROR_MORE_DATA}, Case{1, ERROR_MORE_DATA}, Case{9, ERROR_MORE_DATA},
        Case{10, ERROR_SUCCESS}, Case{64, ERROR_SUCCESS}}) {
    SCOPED_TRACE(c.capacity);
    // The buffer really has 64 bytes whatever capacity the call is told. A write beyond the stated
    // capacity therefore hits the sentinels and is noticed, instead of running over other memory.
    Bytes buffer(64, kSentinel);
    std::uint32_t size = c.capacity;
    ASSERT_EQ(RegQueryValueEx(key_, u"Ten", nullptr, buffer.data(), &size), c.expected);
    EXPECT_EQ(size, data.size());
    // A refused read must not deliver a part of the value: with capacity 9 nothing is written, not
    // the first nine bytes.
    const std::size_t written = c.expected == ERROR_SUCCESS ? data.size() : 0;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + written),
              Bytes(data.begin(), data.begin() + written));
    EXPECT_EQ(Bytes(buffer.begin() + written, buffer.end()), Bytes(64 - written, kSentinel));
  }

  // A data buffer without its size, and a value that is not there.
  Bytes buffer(16, kSentinel);
  // Without a size the call cannot know how much the buffer holds, so it must refuse and not copy.
  EXPECT_EQ(RegQueryValueEx(key_, u"Ten", nullptr, buffer.data(), nullptr),
            ERROR_INVALID_PARAMETER);
  std::uint32_t size = 16;
  EXPECT_EQ(RegQueryValueEx(key_, u"Eleven", nullptr, buffer.data(), &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(buffer, Bytes(16, kSentinel));
  // Every output may be left out: the call then only says whether the value exists.
  EXPECT_EQ(RegQueryValueEx(key_, u"Ten", nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

TEST_F(RegistryTest, NamesCompareWithoutRegardToCase) {
  struct Case {
    std::u16string created;
    std::u16string lookedUp;
    bool same;
  };
  // Letters are matched one for one, beyond ASCII too. Sharp s does not match "SS", since that
  // would compare names of different lengths, and a trailing blank counts as part of the name.
  const Case cases[] = {
      {u"Alpha", u"aLPHA", true},
      {u"\u00C4rger", u"\u00E4RGER", true},                  // Latin-1 letters
      {u"\u03A3\u039F\u03A6", u"\u03C3\u03BF\u03C6", true},  // Greek
      {u"Stra\u00DFe", u"STRASSE", false},                   // no folding that changes the length
      {u"Alpha", u"Alpha ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.created) + " / " + ToUtf8(c.lookedUp));
    HKey parent = Create(key_, c.created);
    const auto path = c.created + u"\\Child";
    HKey child = Create(key_, path);
    // The value gets the same name as its key, so the one table checks the comparison of key names
    // and of value names together.
    Set(parent, c.created, REG_DWORD, {1, 0, 0, 0});

    HKey opened;
    const ErrorCode err = RegOpenKeyEx(key_, c.lookedUp + u"\\cHILD", &opened);
    if (c.same) {
      ASSERT_EQ(err, ERROR_SUCCESS);
      // Handles compare equal when they stand for the same key, which shows that the other
      // spelling led to the existing key and not to a second one.
      EXPECT_EQ(opened, child);
      bool existed = false;
      EXPECT_EQ(RegCreateKeyEx(key_, c.lookedUp, &opened, &existed), ERROR_SUCCESS);
      EXPECT_TRUE(existed);
      EXPECT_EQ(opened, parent);
      EXPECT_EQ(RegReadDword(parent, c.lookedUp), 1u);
      // Writing under the other spelling replaces the value; it keeps its first name.
      ASSERT_EQ(RegWriteDword(parent, c.lookedUp, 2), ERROR_SUCCESS);
      auto values = RegListValues(parent);
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(values[0].name, c.created);
      EXPECT_EQ(RegReadDword(parent, c.created), 2u);
      EXPECT_EQ(RegDeleteValue(parent, c.lookedUp), ERROR_SUCCESS);
      EXPECT_EQ(RegDeleteKey(key_, c.lookedUp), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(err, ERROR_FILE_NOT_FOUND);
      EXPECT_EQ(RegReadDword(parent, c.lookedUp), std::nullopt);
      // The second spelling did not find the key, so it is removed under the name it was created
      // with. Each case must leave the test key empty, because "Alpha" is used again by a later
      // one.
      EXPECT_EQ(RegDeleteKey(key_, c.created), ERROR_SUCCESS);
    }
    EXPECT_EQ(Dump(key_), "");
  }
}

// --- keys ---------------------------------------------------------------------------

TEST_F(RegistryTest, CreateSaysWhetherTheKeyExisted) {
  struct Step {
    std::u16string path;
    bool existed;
  };
  // The steps build on each other and must stay in this order. The answer is about the last name
  // of the path only: "A\B\C\D" counts as new although A and B are there. An empty path means the
  // parent itself, which exists.
  const Step steps[] = {
      {u"A\\B", false}, {u"A\\B", true},        {u"a\\b", true},
      {u"A", true},     {u"A\\B\\C\\D", false}, {u"", true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(ToUtf8(s.path));
    HKey created;
    // Starts as the opposite of the expected answer, so a call that does not write the flag fails
    // the step.
    bool existed = !s.existed;
    ASSERT_EQ(RegCreateKeyEx(key_, s.path, &created, &existed), ERROR_SUCCESS);
    EXPECT_EQ(existed, s.existed);
    HKey opened;
    ASSERT_EQ(RegOpenKeyEx(key_, s.path, &opened), ERROR_SUCCESS);
    EXPECT_EQ(created, opened);
  }
  HKey self;
  ASSERT_EQ(RegOpenKeyEx(key_, u"", &self), ERROR_SUCCESS);
  EXPECT_EQ(self, key_);
  EXPECT_EQ(Dump(key_), "key 'A'\n  key 'B'\n    key 'C'\n      key 'D'\n");
}

TEST_F(RegistryTest, InvalidPathsAreRefusedAndCreateNothing) {
  const std::u16string tooLong(kMaxRegNameLength + 1, u'x');
  // An empty name between, before or after separators, a name one character too long at either
  // level, and a NUL inside a name. The array element with the NUL needs its explicit length, or
  // the text would end at "A".
  const std::u16string paths[] = {
      u"A\\\\B", u"\\A", u"A\\", u"\\", tooLong, u"A\\" + tooLong, std::u16string(u"A\0B", 3),
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(ToUtf8(path));
    // Starts as a valid handle, so the check after the call proves that a failed call clears it.
    // Otherwise a caller that ignored the error would go on working on the old key.
    HKey result = key_;
    EXPECT_EQ(RegCreateKeyEx(key_, path, &result), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(result);
    result = key_;
    EXPECT_EQ(RegOpenKeyEx(key_, path, &result), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(result);
    EXPECT_EQ(RegDeleteKey(key_, path), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(Dump(key_), "");

  // Names of exactly the longest length are fine, for keys and values alike.
  const std::u16string longest(kMaxRegNameLength, u'y');
  HKey key = Create(key_, u"A\\" + longest);
  EXPECT_TRUE(key);
  EXPECT_EQ(RegWriteDword(key_, longest, 1), ERROR_SUCCESS);
  EXPECT_EQ(RegWriteDword(key_, tooLong, 1), ERROR_INVALID_PARAMETER);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(key_, tooLong, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);

  // The roots cannot be deleted; a null handle is no key.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u""), ERROR_INVALID_PARAMETER);
  HKey none;
  // A default-constructed handle stands for no key, and is told apart from a handle whose key was
  // deleted, which gives ERROR_KEY_DELETED.
  EXPECT_EQ(RegOpenKeyEx(HKey(), u"A", &none), ERROR_INVALID_HANDLE);
}

// A path of `depth` names, `length` characters long with its separators. The name of
// each level is one letter of `alphabet` (by level) repeated, the lengths as even as
// they can be, so chains made with the same alphabet share their first levels.
std::u16string Chain(std::size_t depth, std::size_t length,
                     std::u16string_view alphabet = u"abcdefghijklmnopqrstuvwxyz") {
  // The separators count towards the length, one fewer than there are names. Depth 3 and length 9
  // leave 7 characters, shared out as 3, 2 and 2: "aaa\bb\cc". The length must be at least 2 *
  // depth - 1, so that each level gets a letter.
  const std::size_t chars = length - (depth - 1);
  std::u16string path;
  for (std::size_t i = 0; i < depth; ++i) {
    if (i != 0) path.push_back(u'\\');
    // The first `chars % depth` levels take the characters left over by the division. The letters
    // start again when the alphabet is used up, which does no harm because names need to differ
    // only among siblings.
    path.append(chars / depth + (i < chars % depth ? 1 : 0), alphabet[i % alphabet.size()]);
  }
  return path;
}

TEST_F(RegistryTest, CreateRefusesKeysBeyondTheDepthAndPathBounds) {
  // The test key is two levels below its root, 21 characters long: the bounds count from
  // the root, so it leaves that much less room below it.
  struct Case {
    const char* what;
    bool belowTestKey;
    std::size_t depth;
    std::size_t length;
    bool created;
    std::u16string_view alphabet = u"abcdefghijklmnopqrstuvwxyz";
  };
  // The 21 characters of the test key and the separator that joins a path to it, 22 in all, which
  // the longest path below the test key has to do without.
  const std::size_t testKeyLength = std::u16string_view(kTestKey).size() + 1;
  // The order matters. The chain that is one level too deep uses the same letters as the one
  // before it, so all its levels but the last exist by then, and only the final key remains to be
  // refused. The chain of 600 uses digits, so that not even its first level exists. A chain of
  // one-letter names is 2 * depth - 1 characters long.
  const Case cases[] = {
      {"deepest key below a root", false, kMaxRegKeyDepth, 2 * kMaxRegKeyDepth - 1, true},
      {"one level deeper (all but the last there)", false, kMaxRegKeyDepth + 1,
       2 * kMaxRegKeyDepth + 1, false},
      {"far too deep, none of it there", false, 600, 1199, false, u"0123456789"},
      {"deepest key below the test key", true, kMaxRegKeyDepth - 2, 2 * kMaxRegKeyDepth - 5, true},
      {"one level deeper there", true, kMaxRegKeyDepth - 1, 2 * kMaxRegKeyDepth - 3, false},
      {"longest path below a root", false, 129, kMaxRegKeyPathLength, true},
      {"one character longer", false, 129, kMaxRegKeyPathLength + 1, false},
      {"longest path below the test key", true, 129, kMaxRegKeyPathLength - testKeyLength, true},
      {"one character longer there", true, 129, kMaxRegKeyPathLength - testKeyLength + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HKey parent = c.belowTestKey ? key_ : HKEY_CURRENT_USER;
    const std::u16string path = Chain(c.depth, c.length, c.alphabet);
    ASSERT_EQ(path.size(), c.length);
    // Taken from the root and not from the parent, so it covers whatever a refused call could
    // leave behind in either kind of case.
    const std::string before = Dump(HKEY_CURRENT_USER);
    // Both outputs start with the answer that would be wrong: a valid handle where a refusal must
    // clear it, and `existed` as true where a created key must report false.
    HKey created = key_;
    bool existed = true;
    const ErrorCode err = RegCreateKeyEx(parent, path, &created, &existed);
    HKey opened;
    if (c.created) {
      ASSERT_EQ(err, ERROR_SUCCESS);
      EXPECT_FALSE(existed);
      ASSERT_EQ(RegOpenKeyEx(parent, path, &opened), ERROR_SUCCESS);
      EXPECT_EQ(opened, created);
      // The created chain stays in place on purpose, as the next case extends it.
      continue;
    }
    EXPECT_EQ(err, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(created);
    // (Compared as a truth: the dump of a chain this deep would swamp the report.)
    EXPECT_TRUE(Dump(HKEY_CURRENT_USER) == before) << "a part of the path was created";
    // No key has such a path: opening it is an ordinary miss.
    EXPECT_EQ(RegOpenKeyEx(parent, path, &opened), ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(RegistryTest, NewKeyNamesHoldNoControlCharacter) {
  // Characters below 0x20 and 0x7F are refused at any place in a name and at any level. In
  // "New\bad\nname" the first name is fine, so the dump at the end also shows that "New" was not
  // created before the second was refused.
  const std::u16string refused[] = {
      u"tab\there", u"\x01", u"ends\x1f", u"del\x7f", u"New\\bad\nname", u"A\\B\\\x1b",
  };
  const std::string before = Dump(key_);
  for (const auto& path : refused) {
    SCOPED_TRACE(ToUtf8(path));
    HKey created = key_;
    EXPECT_EQ(RegCreateKeyEx(key_, path, &created), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(created);
    // The invalid-parameter code is shared with other refusals, so the text is what tells that the
    // character was the reason.
    EXPECT_NE(LastErrorText().find("control character"), std::string::npos) << LastErrorText();
    HKey opened;
    // Opening and deleting do not refuse such names but look for them and miss. Keys that already
    // have such a name must remain reachable, as the next test shows.
    EXPECT_EQ(RegOpenKeyEx(key_, path, &opened), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(key_, path), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(Dump(key_), before);
  // The characters next to the refused ones are ordinary.
  for (std::u16string_view name : {u" blank", u"~", u"\x80", u"\xA0"}) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_TRUE(Create(key_, name));
  }
}

TEST_F(RegistryTest, KeysMadeBeforeTheBoundsCanStillBeOpenedAndDeleted) {
  const std::u16string tab = u"tab\there";
  // Ten levels more than creation allows, each named "d". Such a chain cannot be made with
  // RegCreateKeyEx, so the device helper puts it in place.
  const std::vector<std::u16string> deepNames(kMaxRegKeyDepth + 10, u"d");
  std::u16string deep;
  for (const auto& name : deepNames)
    deep += (deep.empty() ? u"" : u"\\") + name;
  ASSERT_TRUE(device().AddRegistryKeysDirectly(key_, {tab})) << device().error();
  ASSERT_TRUE(device().AddRegistryKeysDirectly(key_, deepNames)) << device().error();

  for (const auto& path : {tab, deep}) {
    // The deep path is cut to its first 20 characters to keep failure messages readable.
    SCOPED_TRACE(ToUtf8(path.substr(0, 20)));
    HKey opened;
    ASSERT_EQ(RegOpenKeyEx(key_, path, &opened), ERROR_SUCCESS);
    // Creating a key that exists opens it, whatever its name.
    HKey created;
    bool existed = false;
    ASSERT_EQ(RegCreateKeyEx(key_, path, &created, &existed), ERROR_SUCCESS);
    EXPECT_TRUE(existed);
    EXPECT_EQ(created, opened);
  }
  // Nothing new goes below a key that is already too deep.
  HKey deepKey;
  ASSERT_EQ(RegOpenKeyEx(key_, deep, &deepKey), ERROR_SUCCESS);
  HKey below;
  // The same missing key gives two answers: creating it is refused for the depth, while opening it
  // is simply a miss.
  EXPECT_EQ(RegCreateKeyEx(deepKey, u"more", &below), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyEx(deepKey, u"more", &below), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteKey(key_, tab), ERROR_SUCCESS);
  // Deletes the chain by its topmost key, in the other case. Removing a tree must therefore work
  // below the creation bound as well.
  EXPECT_EQ(RegDeleteKey(key_, u"D"), ERROR_SUCCESS);
  EXPECT_EQ(Dump(key_), "");
}

// --- transactions -------------------------------------------------------------------

TEST_F(RegistryTest, TransactionLandsWholeAtCommitOrNotAtAll) {
  auto fill = [&](HKey key) {
    Set(key, u"Keep", REG_SZ, Utf16Bytes(u"old"));
    Set(key, u"Other", REG_DWORD, {1, 0, 0, 0});
    Set(Create(key, u"Gone\\Child"), u"v", REG_BINARY, {1, 2, 3});
  };
  // One of each kind of change: a value replaced, one added and one deleted, nested keys created
  // and a tree deleted. Run on two keys with the same content, it must lead to the same dump.
  auto change = [&](HKey key) {
    Set(key, u"Keep", REG_SZ, Utf16Bytes(u"new and longer"));
    Set(key, u"Added", REG_BINARY, Bytes(3000, 7));
    EXPECT_EQ(RegDeleteValue(key, u"Other"), ERROR_SUCCESS);
    Set(Create(key, u"A\\B\\C"), u"deep", REG_DWORD, {2, 0, 0, 0});
    EXPECT_EQ(RegDeleteKey(key, u"Gone"), ERROR_SUCCESS);
  };
  // The same changes made without a transaction show the state after.
  const HKey plain = Create(key_, u"Plain");
  const HKey inTxn = Create(key_, u"InTransaction");
  fill(plain);
  fill(inTxn);
  const std::string before = Dump(inTxn);
  change(plain);
  const std::string after = Dump(plain);
  // If the changes left no trace, the comparisons below would pass whether or not the transaction
  // worked.
  ASSERT_NE(before, after);
  auto seenByAnotherThread = [&] {
    std::string seen;
    // The dump has to run on a new thread, because the thread that holds the transaction sees its
    // own uncommitted changes. Joining at once makes it safe to capture the local variables by
    // reference.
    std::thread([&] { seen = Dump(inTxn); }).join();
    return seen;
  };

  {
    // The inner block ends the transaction without Commit, so its destructor has undone the
    // changes by the time the next dump is taken.
    RegTransaction txn;
    ASSERT_TRUE(txn.ok()) << LastErrorText();
    change(inTxn);
    EXPECT_EQ(Dump(inTxn), after) << "the thread sees its own changes";
    EXPECT_EQ(seenByAnotherThread(), before) << "no other thread sees them yet";
  }
  EXPECT_EQ(Dump(inTxn), before) << "a transaction never committed changes nothing";
  TempDevice::ReleaseConnections();
  // Read once more through a new connection, so the answer comes from the file and not from
  // anything the old connection still held.
  EXPECT_EQ(Dump(inTxn), before);

  {
    RegTransaction txn;
    ASSERT_TRUE(txn.ok()) << LastErrorText();
    change(inTxn);
    ASSERT_TRUE(txn.Commit()) << LastErrorText();
  }
  // The thread that saw the old state during the first transaction must now see the whole set of
  // changes.
  EXPECT_EQ(seenByAnotherThread(), after);
  TempDevice::ReleaseConnections();
  EXPECT_EQ(Dump(inTxn), after);
}

// --- enumeration --------------------------------------------------------------------

TEST_F(RegistryTest, ValuesAndKeysEnumerateInCreationOrder) {
  // Neither in alphabetical order nor in its reverse, so a list sorted by name cannot pass for
  // creation order.
  for (const char16_t* name : {u"b", u"A", u"c"}) {
    Set(key_, name, REG_DWORD, {1, 0, 0, 0});
  }
  EXPECT_EQ(EnumValueNames(key_), (std::vector<std::u16string>{u"b", u"A", u"c"}));

  // Replacing keeps the place, also under another spelling.
  Set(key_, u"a", REG_SZ, Utf16Bytes(u"longer than before"));
  // "A" keeps both its place and its spelling, although it was written as "a" with another type
  // and longer data.
  EXPECT_EQ(EnumValueNames(key_), (std::vector<std::u16string>{u"b", u"A", u"c"}));
  // Deleting and creating again moves to the end, also for the newest value.
  ASSERT_EQ(RegDeleteValue(key_, u"b"), ERROR_SUCCESS);
  Set(key_, u"b", REG_DWORD, {2, 0, 0, 0});
  // This time "b" is the last value when it goes. Its place at the end is then free to be taken
  // again, and the new "B" must still come after "c".
  ASSERT_EQ(RegDeleteValue(key_, u"b"), ERROR_SUCCESS);
  Set(key_, u"B", REG_DWORD, {3, 0, 0, 0});
  EXPECT_EQ(EnumValueNames(key_), (std::vector<std::u16string>{u"A", u"c", u"B"}));
  EXPECT_EQ(RegDeleteValue(key_, u"b"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key_, u"b"), ERROR_FILE_NOT_FOUND);

  for (const char16_t* name : {u"Zeta", u"alpha", u"Mid"}) {
    Create(key_, name);
  }
  EXPECT_EQ(EnumKeyNames(key_), (std::vector<std::u16string>{u"Zeta", u"alpha", u"Mid"}));
  ASSERT_EQ(RegDeleteKey(key_, u"Zeta"), ERROR_SUCCESS);
  Create(key_, u"Zeta");
  EXPECT_EQ(EnumKeyNames(key_), (std::vector<std::u16string>{u"alpha", u"Mid", u"Zeta"}));
  EXPECT_EQ(RegListSubKeys(key_), EnumKeyNames(key_));

  char16_t name[8];
  std::uint32_t cch = 8;
  // Three subkeys have the indexes 0 to 2, so 3 is the first one past the end. Further down two
  // values are left, A and c, which makes 2 the first index past them.
  EXPECT_EQ(RegEnumKeyEx(key_, 3, name, &cch), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKeyEx(key_, 1000, name, &cch), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumValue(key_, 2, name, &cch, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, EnumerationBuffersAtTheirLimits) {
  const std::u16string valueName = u"Name5";
  const Bytes data = {1, 2, 3, 4, 5, 6};
  Set(key_, valueName, REG_BINARY, data);
  Create(key_, u"Key4");

  struct Case {
    const char* what;
    std::uint32_t cchName;
    bool withData;
    std::uint32_t cbData;
    ErrorCode expected;
  };
  // "Name5" has five characters and needs room for six with its terminator; the data has six
  // bytes. Without a data buffer the call still succeeds and reports the six bytes, even though
  // the size goes in as 0.
  const Case cases[] = {
      {"both fit exactly", 6, true, 6, ERROR_SUCCESS},
      {"no room for the terminator", 5, true, 6, ERROR_MORE_DATA},
      {"no room for the name", 0, true, 6, ERROR_MORE_DATA},
      {"data one byte short", 6, true, 5, ERROR_MORE_DATA},
      {"data without a buffer", 6, false, 0, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both buffers are larger than the sizes passed in, so a write past the stated limit lands in
    // sentinels the test can check.
    std::vector<char16_t> name(16, kSentinel16);
    Bytes buffer(16, kSentinel);
    std::uint32_t cch = c.cchName;
    std::uint32_t cb = c.cbData;
    std::uint32_t type = 0xDEAD;
    ASSERT_EQ(
        RegEnumValue(key_, 0, name.data(), &cch, &type, c.withData ? buffer.data() : nullptr, &cb),
        c.expected);
    if (c.expected == ERROR_SUCCESS) {
      // The count went in as 6 with the terminator and must come out as 5 without it.
      EXPECT_EQ(cch, valueName.size());
      EXPECT_EQ(type, REG_BINARY);
      EXPECT_EQ(cb, data.size());
      // The name with its terminator, the data, and nothing past either.
      std::vector<char16_t> nameWanted(valueName.begin(), valueName.end());
      // Filling up with sentinels first and then setting the unit after the name to zero gives the
      // exact picture: five characters, one terminator and ten untouched units.
      nameWanted.resize(16, kSentinel16);
      nameWanted[valueName.size()] = u'\0';
      EXPECT_EQ(name, nameWanted);
      Bytes dataWanted = c.withData ? data : Bytes();
      dataWanted.resize(16, kSentinel);
      EXPECT_EQ(buffer, dataWanted);
    }
    // A buffer that is too small is left as it was.
    if (c.cchName <= valueName.size()) {
      EXPECT_EQ(name, std::vector<char16_t>(16, kSentinel16));
    }
    if (c.withData && c.cbData < data.size()) {
      EXPECT_EQ(buffer, Bytes(16, kSentinel));
    }
  }

  // "Key4" needs five units with its terminator: a capacity of 4 must be refused without a write,
  // and 5 must succeed and report a length of 4.
  for (std::uint32_t capacity : {4u, 5u}) {
    SCOPED_TRACE(capacity);
    std::vector<char16_t> name(16, kSentinel16);
    std::uint32_t cch = capacity;
    const ErrorCode err = RegEnumKeyEx(key_, 0, name.data(), &cch);
    if (capacity == 4) {
      EXPECT_EQ(err, ERROR_MORE_DATA);
      EXPECT_EQ(name, std::vector<char16_t>(16, kSentinel16));
    } else {
      ASSERT_EQ(err, ERROR_SUCCESS);
      EXPECT_EQ(cch, 4u);
      EXPECT_EQ(std::u16string(name.data(), 5), std::u16string(u"Key4\0", 5));
      EXPECT_EQ(name[5], kSentinel16);
    }
  }
}

TEST_F(RegistryTest, QueryInfoKeySizesBuffersThatFitEveryName) {
  // Lengths count UTF-16 units, as the name buffers do: a character outside the basic
  // plane takes two.
  const std::u16string face = u"\U0001F600";
  // The key names are 3, 4 and 1 units long. Counting characters instead would make the two faces
  // 2 long and "abc" the longest with 3, and a buffer sized by that would be too small.
  const std::u16string keyNames[] = {u"abc", face + face, u"x"};
  const std::u16string valueNames[] = {u"v", face + face + face, u"long"};
  for (const auto& name : keyNames) {
    Create(key_, name);
  }
  for (std::size_t i = 0; i < std::size(valueNames); ++i) {
    // The data sizes are 10, 20 and 30 bytes, so the longest name and the largest data belong to
    // different values and each maximum must be found by itself.
    Set(key_, valueNames[i], REG_BINARY, Bytes(10 * (i + 1), 7));
  }
  std::uint32_t subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
  ASSERT_EQ(RegQueryInfoKey(key_, &subKeys, &maxSubKeyLen, &values, &maxValueNameLen, &maxValueLen),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSubKeyLen, 4u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxValueNameLen, 6u);
  EXPECT_EQ(maxValueLen, 30u);

  for (std::uint32_t i = 0; i < subKeys; ++i) {
    // The reported length leaves out the terminator, so the caller adds one. The largest name then
    // fits exactly, which would fail if the report were one unit too low.
    std::vector<char16_t> name(maxSubKeyLen + 1);
    std::uint32_t cch = maxSubKeyLen + 1;
    ASSERT_EQ(RegEnumKeyEx(key_, i, name.data(), &cch), ERROR_SUCCESS) << i;
    EXPECT_EQ(std::u16string(name.data(), cch), keyNames[i]);
  }
  for (std::uint32_t i = 0; i < values; ++i) {
    std::vector<char16_t> name(maxValueNameLen + 1);
    Bytes data(maxValueLen);
    std::uint32_t cch = maxValueNameLen + 1;
    std::uint32_t cb = maxValueLen;
    ASSERT_EQ(RegEnumValue(key_, i, name.data(), &cch, nullptr, data.data(), &cb), ERROR_SUCCESS)
        << i;
    EXPECT_EQ(std::u16string(name.data(), cch), valueNames[i]);
  }

  // Opens the existing "abc", which has nothing in it. The variables still hold the figures from
  // the parent, so the zeros must really be written.
  HKey empty = Create(key_, u"abc");
  ASSERT_EQ(
      RegQueryInfoKey(empty, &subKeys, &maxSubKeyLen, &values, &maxValueNameLen, &maxValueLen),
      ERROR_SUCCESS);
  EXPECT_EQ(
      std::vector<std::uint32_t>({subKeys, maxSubKeyLen, values, maxValueNameLen, maxValueLen}),
      std::vector<std::uint32_t>(5, 0));
}

// --- deleting keys ------------------------------------------------------------------

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndItsHandlesFail) {
  // A neighbour whose name starts alike stays.
  HKey sibling = Create(key_, u"TreeHouse\\Room");
  Set(sibling, u"v", REG_DWORD, {4, 0, 0, 0});
  // The newest keys go, so that keys made afterwards are the likeliest to take their place.
  HKey tree = Create(key_, u"Tree");
  HKey middle = Create(tree, u"Middle");
  // The handle is for Deeper, so the tree about to be deleted has four keys, three of them held by
  // handles.
  HKey leaf = Create(middle, u"Leaf\\Deeper");
  Set(tree, u"v", REG_DWORD, {1, 0, 0, 0});
  Set(middle, u"v", REG_DWORD, {2, 0, 0, 0});
  Set(leaf, u"v", REG_DWORD, {3, 0, 0, 0});
  const std::string neighbours = "key 'TreeHouse'\n  key 'Room'\n    value 'v' type 4 04000000\n";

  ASSERT_EQ(RegDeleteKey(key_, u"tree"), ERROR_SUCCESS);
  EXPECT_EQ(Dump(key_), neighbours);
  HKey gone;
  EXPECT_EQ(RegOpenKeyEx(key_, u"Tree\\Middle", &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(key_, u"Tree"), ERROR_FILE_NOT_FOUND);

  // New keys, one of them under the old name, must not revive the old handles.
  HKey reborn = Create(key_, u"Tree");
  for (int i = 0; i < 4; ++i) {
    Create(reborn, u"Fresh" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  }

  // Each entry makes one call through the handle it is given and returns the code. Opening the
  // empty path would normally give the key itself, and deleting "Leaf" would normally be a plain
  // miss under a key without it, so both show that the handle's own key is checked.
  const std::pair<const char*, std::function<ErrorCode(HKey)>> ops[] = {
      {"query", [](HKey k) { return RegQueryValueEx(k, u"v", nullptr, nullptr, nullptr); }},
      {"set",
       [](HKey k) {
         const std::uint8_t one = 1;
         return RegSetValueEx(k, u"w", REG_BINARY, &one, 1);
       }},
      {"delete value", [](HKey k) { return RegDeleteValue(k, u"v"); }},
      {"enum value",
       [](HKey k) {
         char16_t name[8];
         std::uint32_t cch = 8;
         return RegEnumValue(k, 0, name, &cch, nullptr, nullptr, nullptr);
       }},
      {"enum key",
       [](HKey k) {
         char16_t name[8];
         std::uint32_t cch = 8;
         return RegEnumKeyEx(k, 0, name, &cch);
       }},
      {"info",
       [](HKey k) { return RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"create",
       [](HKey k) {
         HKey out;
         return RegCreateKeyEx(k, u"Child", &out);
       }},
      {"open",
       [](HKey k) {
         HKey out;
         return RegOpenKeyEx(k, u"", &out);
       }},
      {"delete key", [](HKey k) { return RegDeleteKey(k, u"Leaf"); }},
  };
  // The loop variable is a copy. Closing clears that copy, and must succeed even though the key
  // behind it is gone.
  for (HKey handle : {tree, middle, leaf}) {
    for (const auto& [what, op] : ops) {
      SCOPED_TRACE(std::string(what) + " on handle " + std::to_string(handle.id()));
      EXPECT_EQ(op(handle), ERROR_KEY_DELETED);
      EXPECT_EQ(GetLastError(), ERROR_KEY_DELETED);
    }
    EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
    EXPECT_FALSE(handle);
  }
  // Nothing written through the old handles landed anywhere.
  EXPECT_EQ(Dump(key_), neighbours + "key 'Tree'\n  key 'Fresh0'\n  key 'Fresh1'\n" +
                            "  key 'Fresh2'\n  key 'Fresh3'\n");
}

// --- other threads and processes ----------------------------------------------------

TEST_F(RegistryTest, ChangesAreSeenAtOnceByAnotherThread) {
  // This thread keeps its connection open across the other thread's writes.
  ASSERT_EQ(RegWriteDword(key_, u"Counter", 0), ERROR_SUCCESS);
  for (std::uint32_t round = 1; round <= 3; ++round) {
    // Starts as an error, so the check after the join cannot pass unless the writer thread stored
    // its result.
    ErrorCode err = ERROR_BADDB;
    std::thread writer([&] { err = RegWriteDword(key_, u"Counter", round); });
    writer.join();
    ASSERT_EQ(err, ERROR_SUCCESS);
    EXPECT_EQ(RegReadDword(key_, u"Counter"), round);
  }
}

// The child's side of the cross-process test. Returns its exit code; no gtest here.
int ChildMain(HKey key, int fromParent, int toParent) {
  // The steps run in lockstep with the parent: read the first value, send 'r', wait for 'w', read
  // the changed value, write an answer, send 'd'. Each failure has its own exit code from 10 to
  // 15, which the parent's last check reports.
  char byte = 0;
  if (RegReadString(key, u"FromParent") != u"before") return 10;
  if (write(toParent, "r", 1) != 1) return 11;
  if (read(fromParent, &byte, 1) != 1 || byte != 'w') return 12;
  // Same connection as the first read: it must see the parent's later write.
  if (RegReadString(key, u"FromParent") != u"after") return 13;
  if (RegWriteString(key, u"FromChild", u"hello") != ERROR_SUCCESS) return 14;
  // Closed before 'd' is sent, so the child has finished with the registry when the parent looks
  // for its answer.
  qv::testing::TempDevice::ReleaseConnections();
  if (write(toParent, "d", 1) != 1) return 15;
  return 0;
}

// The parent's ends of the pipes and the child; the destructor lets the child go
// (it reads end of file) and reaps it, whatever the test did before.
struct Child {
  // -1 stands for no process and no descriptor. Finish puts these values back, so calling it in
  // the test and again from the destructor closes and waits only once.
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;
  int status = -1;
  ~Child() { Finish(); }
  void Finish() {
    // The pipe must be closed before the wait. A child still waiting for 'w' gets end of file from
    // this and exits; in the other order both processes would wait for each other.
    if (toChild >= 0) close(toChild);
    if (fromChild >= 0) close(fromChild);
    toChild = fromChild = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
  }
  char Read() {
    char byte = 0;
    // End of file or an error gives '\0', which matches none of the expected letters, so a child
    // that exits early fails the test instead of blocking it.
    return read(fromChild, &byte, 1) == 1 ? byte : '\0';
  }
};

TEST_F(RegistryTest, ChangesAreSeenByAnotherProcess) {
  ASSERT_EQ(RegWriteString(key_, u"FromParent", u"before"), ERROR_SUCCESS);
  // A connection must not be carried into a child: each side opens its own.
  TempDevice::ReleaseConnections();
  int down[2];
  int up[2];
  ASSERT_EQ(pipe(down), 0);
  ASSERT_EQ(pipe(up), 0);
  Child child;
  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    // The child has to give up its copy of the parent's writing end. While that stays open, its
    // own read would not see end of file after the parent closes the pipe.
    close(down[1]);
    close(up[0]);
    // _exit skips the destructors and exit handlers inherited from the parent, so the child does
    // not tear down the test or the device that the parent is still using.
    _exit(ChildMain(key_, down[0], up[1]));
  }
  close(down[0]);
  // Likewise, the parent's read reaches end of file after the child exits only if the parent holds
  // no writing end itself.
  close(up[1]);
  child.toChild = down[1];
  child.fromChild = up[0];

  ASSERT_EQ(child.Read(), 'r');
  // Opens this side's connection before the child writes, and keeps it.
  ASSERT_EQ(RegReadString(key_, u"FromParent"), u"before");
  ASSERT_EQ(RegWriteString(key_, u"FromParent", u"after"), ERROR_SUCCESS);
  ASSERT_EQ(write(child.toChild, "w", 1), 1);
  EXPECT_EQ(child.Read(), 'd');
  EXPECT_EQ(RegReadString(key_, u"FromChild"), u"hello");
  // Reaps the child now, since the exit status is not filled in before the wait has returned.
  child.Finish();
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << "the child's step that failed";
}

// --- damaged files ------------------------------------------------------------------

TEST_F(RegistryTest, MissingOrDamagedFileGivesAFailureNotACrash) {
  const auto file = device().RegistryFile();
  Bytes original;
  {
    // With the connections closed first, the main file by itself is a full copy, which the repair
    // at the end of the test relies on.
    TempDevice::ReleaseConnections();
    std::ifstream in(file, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Makes sure that cutting the file to 1024 bytes below really loses something.
  ASSERT_GT(original.size(), 4096u);
  auto writeFile = [&](const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  };
  Bytes garbage(8192);
  for (std::size_t i = 0; i < garbage.size(); ++i) {
    // A fixed pattern, starting 07 8a 0d, so each run sees the same bytes. It does not begin like
    // an SQLite file.
    garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }

  struct Damage {
    const char* what;
    std::function<void()> apply;
  };
  const Damage damages[] = {
      {"missing", [&] { std::filesystem::remove(file); }},
      {"garbage", [&] { writeFile(garbage); }},
      {"empty", [&] { writeFile({}); }},
      {"first page only", [&] { writeFile(Bytes(original.begin(), original.begin() + 1024)); }},
      {"another database",
       [&] {
         // A sound SQLite file which even has a table called "keys", though with other columns.
         // SQLite itself finds nothing wrong with it, so the registry must notice that the file is
         // not its own.
         std::filesystem::remove(file);
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE keys(x); PRAGMA user_version=7;", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
       }},
  };
  // The calls start from the predefined roots, so none of them needs a handle opened while the
  // file was still sound.
  const std::pair<const char*, std::function<ErrorCode()>> ops[] = {
      {"open",
       [] {
         HKey k;
         return RegOpenKeyEx(HKEY_LOCAL_MACHINE, qv::devtools::kSuiteKey, &k);
       }},
      {"create",
       [] {
         HKey k;
         return RegCreateKeyEx(HKEY_CURRENT_USER, u"New\\Key", &k);
       }},
      {"query",
       [] { return RegQueryValueEx(HKEY_LOCAL_MACHINE, u"x", nullptr, nullptr, nullptr); }},
      {"set", [] { return RegWriteDword(HKEY_CURRENT_USER, u"x", 1); }},
      {"enum key",
       [] {
         char16_t name[300];
         std::uint32_t cch = 300;
         return RegEnumKeyEx(HKEY_LOCAL_MACHINE, 0, name, &cch);
       }},
      {"delete key", [] { return RegDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE"); }},
      {"info",
       [] {
         std::uint32_t n = 0;
         return RegQueryInfoKey(HKEY_LOCAL_MACHINE, &n, nullptr, nullptr, nullptr, nullptr);
       }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    TempDevice::ReleaseConnections();
    // SQLite keeps its write-ahead log and shared-memory index beside the main file. Left in
    // place, they could be applied to the replaced file and hide or alter the damage.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::filesystem::remove(file.string() + suffix);
    }
    damage.apply();
    for (const auto& [what, op] : ops) {
      SCOPED_TRACE(what);
      const ErrorCode err = op();
      EXPECT_NE(err, ERROR_SUCCESS);
      EXPECT_NE(err, ERROR_FILE_NOT_FOUND) << "a broken registry must not read as an empty one";
      EXPECT_EQ(GetLastError(), err);
    }
  }
  // Once the file is sound again, the same process works with it.
  TempDevice::ReleaseConnections();
  for (const char* suffix : {"-wal", "-shm"}) {
    std::filesystem::remove(file.string() + suffix);
  }
  writeFile(original);
  HKey suite;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, qv::devtools::kSuiteKey, &suite), ERROR_SUCCESS);
  // A value read from the restored copy shows that the earlier failures left nothing behind in
  // this process.
  EXPECT_EQ(RegReadDword(suite, u"VerMajor"), 6u);
}

// --- write faults -------------------------------------------------------------------

TEST_F(RegistryTest, CreatingAKeyThatExistsIsNoChangeOfTheDevice) {
  HKey key = Create(HKEY_CURRENT_USER, u"Software\\Open");
  Create(key, u"Sub");
  // Every reader on the device starts its reads again when the change count moves.
  const auto count = [] { return sql::ThreadConnection(sql::Which::Registry)->ChangeCount(); };
  const std::uint64_t before = count();
  HKey sub;
  bool existed = false;
  // "SUB" finds the existing "Sub", so this call has nothing to write and the count must stay the
  // same.
  ASSERT_EQ(RegCreateKeyEx(key, u"SUB", &sub, &existed), ERROR_SUCCESS);
  EXPECT_TRUE(existed);
  EXPECT_TRUE(sub);
  EXPECT_EQ(count(), before);
  ASSERT_EQ(RegCreateKeyEx(key, u"Sub\\New", &sub, &existed), ERROR_SUCCESS);
  EXPECT_FALSE(existed);
  // The counter-check: a key that is really created moves the count, so the equality above is not
  // just a counter standing still.
  EXPECT_NE(count(), before);
}

class RegistryFaultTest : public RegistryTest {
 protected:
  void SetUp() override {
    // Installed before the base set-up, because SQLite chooses the file layer when a connection is
    // opened; one opened earlier would bypass the faults.
    ASSERT_TRUE(FaultVfs::Install());
    RegistryTest::SetUp();
  }
  void TearDown() override {
    // The faults are switched off first, so that the base class can clean up with working writes.
    FaultVfs::Reset();
    RegistryTest::TearDown();
  }

  // The same starting point for every run: a small tree with values, on disk, with
  // this thread's connection closed so each run writes the same sequence.
  void Restore() {
    TempDevice::ReleaseConnections();
    // The key may already be missing, which is as good as deleted. Any other error would mean that
    // the runs no longer start alike.
    const ErrorCode err = RegDeleteKey(HKEY_CURRENT_USER, kTestKey);
    ASSERT_TRUE(err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND) << err;
    // The deletion made the old handle useless, so the new one has to replace it.
    key_ = Create(HKEY_CURRENT_USER, kTestKey);
    Set(key_, u"Old", REG_SZ, Utf16Bytes(u"old value"));
    Set(key_, u"Other", REG_DWORD, {9, 0, 0, 0});
    HKey tree = Create(key_, u"Tree\\Branch\\Twig");
    Set(tree, u"Leaf", REG_BINARY, Bytes(300, 0x5A));
    HKey branch = Create(key_, u"Tree\\Branch2");
    Set(branch, u"Leaf", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0b\0", 4)));
    TempDevice::ReleaseConnections();
  }
};

TEST_F(RegistryFaultTest, AFailedWriteLeavesTheRegistryAsBefore) {
  struct Case {
    const char* what;
    std::function<ErrorCode(HKey)> op;
  };
  // Each operation takes several writes to the file in the larger cases, such as 5000 bytes of
  // data or three nested keys, so a fault can fall in the middle of a change.
  const Case cases[] = {
      {"replace a value",
       [](HKey k) { return RegWriteString(k, u"old", u"a new and longer value"); }},
      {"add a value",
       [](HKey k) { return RegSetValueEx(k, u"New", REG_BINARY, Bytes(5000, 1).data(), 5000); }},
      {"delete a value", [](HKey k) { return RegDeleteValue(k, u"Other"); }},
      {"delete a tree", [](HKey k) { return RegDeleteKey(k, u"Tree"); }},
      {"create several keys",
       [](HKey k) {
         // Starts as a valid handle. If a failed create does not clear it, the lambda returns
         // ERROR_INVALID_HANDLE, which the check for ERROR_WRITE_FAULT below then rejects.
         HKey created = k;
         ErrorCode err = RegCreateKeyEx(k, u"Tree\\Branch\\N1\\N2\\N3", &created);
         // A failed create hands out no handle.
         if (err != ERROR_SUCCESS && created) return ERROR_INVALID_HANDLE;
         return err;
       }},
  };
  for (const auto& c : cases) {
    // With a single fault the writes after it work again, so cleaning up can succeed; with a
    // lasting one, any write needed for cleaning up fails as well. The old state must survive
    // both.
    for (bool persistent : {false, true}) {
      SCOPED_TRACE(std::string(c.what) +
                   (persistent ? ", every write from the nth" : ", nth write"));
      // The state before and, from a run without faults, the state after.
      Restore();
      const std::string before = Dump(key_);
      ASSERT_EQ(c.op(key_), ERROR_SUCCESS);
      const std::string after = Dump(key_);
      // An operation without a visible effect would make both outcomes look alike and the checks
      // below meaningless.
      ASSERT_NE(before, after);

      int failures = 0;
      // The helper is given the preparation, the operation and the check of each run. The
      // operation reads key_ when it is called, since every Restore puts a new handle there.
      const int faulted = qv::testing::ForEachWriteFault(
          [&] { Restore(); }, [&] { return c.op(key_); },
          [&](ErrorCode err, int n, bool injected) {
            SCOPED_TRACE("write " + std::to_string(n));
            if (!injected) {
              EXPECT_EQ(err, ERROR_SUCCESS);
            }
            // An injected fault need not make the call fail, so this looks at the reported result
            // and not at `injected`.
            if (err != ERROR_SUCCESS) {
              ++failures;
              EXPECT_EQ(err, ERROR_WRITE_FAULT);
              EXPECT_EQ(GetLastError(), err);
            }
            // The reported result decides which state is right: success requires all of the change
            // and failure none of it. A mixture matches neither dump.
            const std::string& expected = err == ERROR_SUCCESS ? after : before;
            EXPECT_EQ(Dump(key_), expected);
            // And so it is on disk, as a new connection reads it.
            TempDevice::ReleaseConnections();
            EXPECT_EQ(Dump(key_), expected);
          },
          persistent);
      // Guards against a loop that proves nothing: at least one write must have been faulted, and
      // at least one call must have failed because of it.
      EXPECT_GT(faulted, 0);
      EXPECT_GT(failures, 0);
    }
  }
}

}  // namespace
}  // namespace qv::platform
