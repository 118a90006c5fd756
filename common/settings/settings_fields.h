// A description of every block of the settings record and its named fields, for tools
// that show the record (qvdevice settings) and for tests that walk every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/settings/settings.h"

namespace qv::settings {

enum class FieldKind {
  U32,
  S32,
  U16,
  Text,          // UTF-16 text; `count` is its room in characters
  Filter,        // a 132-byte CategoryFilter
  WorkingHours,  // seven u32 of start and end minutes
  Words,         // `count` u32
  Bytes,         // `count` bytes carried as they are
};

struct FieldInfo {
  std::string_view name;  // the offset constant's name without its "k"
  std::size_t offset;
  FieldKind kind;
  std::size_t count = 0;
};

struct BlockInfo {
  std::u16string_view valueName;  // the registry value
  std::size_t size;
  std::span<const FieldInfo> fields;  // by offset
  std::span<const std::uint8_t> (*bytes)(const Settings& settings);
  std::span<std::uint8_t> (*writableBytes)(Settings& settings);
};

// Every block of the record (the REG_BINARY values, "ViewOrder" included), in the
// record's order.
std::span<const BlockInfo> SettingsBlocks();

// The block stored under `valueName`, or null.
const BlockInfo* FindSettingsBlock(std::u16string_view valueName);

// The size in bytes of a field.
std::size_t FieldSize(const FieldInfo& field);

}  // namespace qv::settings
