// The registry's text form (docs/registry-text.md): reading a registry tree into key
// blocks, writing them as text, reading the text back, and writing blocks to the
// registry. Export and import give back the same keys, value types, bytes and orders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/platform/registry/registry.h"

namespace qv::devtools {

// First line of every file in the text form.
inline constexpr char kRegTextHeader[] = "Quorvane Registry Export 1";

// One key with its values, in enumeration order.
struct RegKeyBlock {
  platform::HKey root;
  std::u16string path;  // below the root; empty for the root itself
  std::vector<platform::RegValue> values;
  int line = 0;  // where the key's header stands in a parsed file
};

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER" followed by "\path" when there is one.
std::string RegKeyDisplayName(platform::HKey root, std::u16string_view path);

// The path of an existing key with the names as stored (the caller's spelling may differ
// in case). False, with `error` set, when the key cannot be opened.
bool CanonicalKeyPath(platform::HKey root, std::u16string_view path, std::u16string* out,
                      std::string* error);

// Appends the key `path` below `root` and every key under it, parents before their
// subkeys, subkeys and values in enumeration order. False, with `error` set, when a key
// cannot be read or lies beyond kMaxRegKeyDepth or kMaxRegKeyPathLength (one made before
// those bounds), which no import could give back. Time and memory grow with the text
// the keys give, however deep they are.
bool ReadRegistryTree(platform::HKey root, const std::u16string& path,
                      std::vector<RegKeyBlock>* out, std::string* error);

// One value as it stands in a file, "name"=data (without a line break; long hex data is
// continued over several lines).
std::string FormatRegValue(const platform::RegValue& value);

// The whole text form, header first. False, with `error` set, for a key that import
// would refuse: a name holding a character that a key line cannot carry (a control
// character or an unpaired surrogate), or a key beyond the registry's bounds.
bool FormatRegistryText(const std::vector<RegKeyBlock>& blocks, std::string* out,
                        std::string* error);

// Reads the text form. False, with `error` naming the line ("line 12: ..."), on the first
// malformed line, including a key that the registry would refuse to create (see
// RegCreateKeyEx); nothing is kept then. What it reads, FormatRegistryText writes, and
// that text reads back as the same blocks.
bool ParseRegistryText(std::string_view text, std::vector<RegKeyBlock>* out, std::string* error);

// Creates each key and sets its values, in order, in one transaction. Values already
// there and not named keep their data. False, with `error` set, at the first failed
// call; nothing is written then.
bool WriteRegistryBlocks(const std::vector<RegKeyBlock>& blocks, std::string* error);

}  // namespace qv::devtools
