/*
 * Turns a key text into an ARC4 key and runs record bytes through it in place. LinkKeyText
 * supplies the text, MakeLinkCipherKey hashes and reorders it, and ApplyLinkCipher uses the
 * result; both directions need the same key.
 */
#include "tools/archive/link_cipher.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <algorithm>
#include <optional>

#include "common/platform/registry/registry.h"

namespace qv::tools {

bool IsValidLinkKeyText(std::string_view text) {
  // Holds whether char is signed or not: a byte such as 0xE9 is either negative and fails the
  // lower bound, or 233 and fails the upper.
  return text.size() == kLinkKeyTextLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string LinkKeyText() {
  using namespace qv::platform;
  std::string text(kDefaultLinkKeyText);
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kToolsKey, &key) != ERROR_SUCCESS) return text;
  std::uint32_t type = REG_NONE;
  std::optional<std::u16string> stored;
  if (RegQueryValueEx(key, kKeyTextValue, &type, nullptr, nullptr) == ERROR_SUCCESS &&
      type == REG_SZ) {
    stored = RegReadString(key, kKeyTextValue);
  }
  RegCloseKey(key);
  if (!stored || stored->size() != kLinkKeyTextLength) return text;
  std::string ascii;
  // The range test comes before the cast, so narrowing to char loses nothing.
  for (char16_t c : *stored) {
    if (c < 0x20 || c > 0x7E) return text;
    ascii.push_back(static_cast<char>(c));
  }
  return ascii;
}

LinkCipherKey MakeLinkCipherKey(std::string_view keyText) {
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, keyText.size(), reinterpret_cast<const std::uint8_t*>(keyText.data()));
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
  md5_digest(&md5, digest.size(), digest.data());
  LinkCipherKey key{};
  // For example, key[0] takes digest[7] and key[1] takes digest[12].
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = digest[kLinkKeyPermutation[i]];
  return key;
}

void ApplyLinkCipher(const LinkCipherKey& key, std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  arcfour_ctx arc4;
  arcfour_set_key(&arc4, key.size(), key.data());
  arcfour_crypt(&arc4, bytes.size(), bytes.data(), bytes.data());
}

}  // namespace qv::tools
