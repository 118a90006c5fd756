/*
 * Checks the signature number and texts against the stored values, and uses buffers filled with a
 * marker to see exactly which characters a read touches.
 */
#include "common/settings/email_signature.h"

#include <gtest/gtest.h>

#include <array>

#include "common/settings/settings_test_util.h"

namespace qv::settings {
namespace {

using namespace qv::platform;

// Neither NUL nor a character of the test texts, so an element that still holds it was not
// written.
constexpr char16_t kSentinel = 0xBDBD;

class EmailSignatureTest : public SettingsTest {};

TEST_F(EmailSignatureTest, TheSettingIsAPlainDword) {
  EXPECT_EQ(ReadEmailSigValue(), 0u);
  // The top bit is set to show that the number comes back unsigned and unmasked.
  ASSERT_TRUE(WriteEmailSigValue(0x80000003));
  EXPECT_EQ(ReadEmailSigValue(), 0x80000003u);
  EXPECT_EQ(Stored(u"EmailSig")->type, REG_DWORD);
  // Replaces the number with a string under the same name; the type no longer fits, so the read
  // falls back to 0 rather than parsing "3".
  PutString(u"EmailSig", u"3");
  EXPECT_EQ(ReadEmailSigValue(), 0u);
}

TEST_F(EmailSignatureTest, SignaturesAreNumberedStrings) {
  ASSERT_TRUE(WriteEmailSignature(2, u"Best regards"));
  EXPECT_EQ(Stored(u"EmailSig.2")->data, Utf16Bytes(u"Best regards"));
  EXPECT_EQ(Stored(u"EmailSig.2")->type, REG_SZ);

  std::array<char16_t, 64> buffer;
  buffer.fill(kSentinel);
  EXPECT_TRUE(ReadEmailSignature(2, buffer));
  EXPECT_EQ(std::u16string_view(buffer.data()), u"Best regards");

  // An empty text deletes it; reading it then gives false and an empty buffer.
  ASSERT_TRUE(WriteEmailSignature(2, u""));
  EXPECT_FALSE(Stored(u"EmailSig.2"));
  buffer.fill(kSentinel);
  EXPECT_FALSE(ReadEmailSignature(2, buffer));
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_FALSE(WriteEmailSignature(2, u""));
}

TEST_F(EmailSignatureTest, ReadingNeverPassesTheCallersBuffer) {
  ASSERT_TRUE(WriteEmailSignature(1, u"abcdef"));
  std::array<char16_t, 8> memory;
  memory.fill(kSentinel);
  // The span covers four of the eight elements: three characters and the terminator fit, and
  // elements 4 to 7 must keep the marker.
  EXPECT_TRUE(ReadEmailSignature(1, std::span<char16_t>(memory.data(), 4)));
  EXPECT_EQ(std::u16string_view(memory.data()), u"abc");
  for (std::size_t i = 4; i < memory.size(); ++i)
    EXPECT_EQ(memory[i], kSentinel) << i;

  memory.fill(kSentinel);
  // With length 0 there is no room even for a terminator, so the first element must stay as it
  // was.
  EXPECT_FALSE(ReadEmailSignature(1, std::span<char16_t>(memory.data(), 0)));
  EXPECT_EQ(memory[0], kSentinel);

  // The bytes would read as "a" if the type were ignored.
  Put(u"EmailSig.3", REG_BINARY, {'a', 0, 0, 0});
  EXPECT_FALSE(ReadEmailSignature(3, memory));
  EXPECT_EQ(memory[0], u'\0');
}

}  // namespace
}  // namespace qv::settings
