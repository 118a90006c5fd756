// The cipher of link records: ARC4 keyed with a 16-byte key made from the MD5 digest of a
// 19-character key text, its bytes put in another order. docs/archives.md says what it
// is for and what it is not: it keeps the links from a casual reader and protects
// nothing.
//
// Rules kept on purpose (tests pin each one):
//  1. The key text is the REG_SZ "KeyText" of HKLM "Software\Halvorsk, Inc.\Quorvane
//     Tools" when it holds exactly 19 printable ASCII characters (0x20 to 0x7E, the
//     terminator not counted); anything else, a missing value included, gives the
//     built-in kDefaultLinkKeyText. Writer and reader must see the same text.
//  2. Key byte i is digest byte kLinkKeyPermutation[i].
//  3. Every call of ApplyLinkCipher starts a fresh ARC4 state, so every record meets the
//     same key stream from its first byte and equal records are equal on disk.
//     Enciphering and deciphering are the same operation.
//
// Threading: the functions keep no state; any thread may call them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::tools {

inline constexpr std::size_t kLinkKeyTextLength = 19;
inline constexpr std::size_t kLinkKeySize = 16;
using LinkCipherKey = std::array<std::uint8_t, kLinkKeySize>;

// The Tools program's own key and the value that may replace the built-in key text.
inline constexpr char16_t kToolsKey[] = u"Software\\Halvorsk, Inc.\\Quorvane Tools";
inline constexpr char16_t kKeyTextValue[] = u"KeyText";

inline constexpr char kDefaultLinkKeyText[] = "Qv-Links/Halvorsk.1";
static_assert(sizeof(kDefaultLinkKeyText) - 1 == kLinkKeyTextLength);

// Where each key byte comes from in the digest (rule 2).
inline constexpr std::array<std::uint8_t, kLinkKeySize> kLinkKeyPermutation = {
    7, 12, 3, 15, 0, 9, 5, 14, 2, 11, 8, 1, 13, 6, 10, 4};

// True for a text that may serve as key text (rule 1).
bool IsValidLinkKeyText(std::string_view text);
// The key text in force on the device (rule 1).
std::string LinkKeyText();
// The ARC4 key of a key text (rule 2).
LinkCipherKey MakeLinkCipherKey(std::string_view keyText);
// Enciphers or deciphers `bytes` in place with a fresh state (rule 3).
void ApplyLinkCipher(const LinkCipherKey& key, std::span<std::uint8_t> bytes);

}  // namespace qv::tools
