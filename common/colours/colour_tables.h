// The colour tables of the views: for each colour its name, where its value is stored,
// its default, the colour of the same view it can follow and its cross-view group; and
// the registry values that hold the colours.
//
// Rules kept on purpose:
//  1. Table numbers (kTodayTable ...) and stored-block numbers (kTodayBlock ...) are two
//     orders: tables in the order the colour dialog lists them, blocks in the order the
//     blocks are written to the registry.
//  2. A value lives in one of three places: a 4-byte little-endian word at a byte offset
//     of its view's block, one of the three single REG_DWORD values, or an unstored place
//     that starts from its default at every program start.
//  3. The data is checked when it is compiled: offsets inside their block, 4-aligned and
//     unique, parents in the same table, groups 0 to 34, each single value and unstored
//     place used by exactly one entry.
#pragma once

#include <cstdint>
#include <span>

namespace qv::colours {

// Table numbers.
inline constexpr int kTodayTable = 0;
inline constexpr int kHourlyDayTable = 1;
inline constexpr int kHourlyWeekTable = 2;
inline constexpr int kWeekTable = 3;
inline constexpr int kAgendaTable = 4;
inline constexpr int kMonthTable = 5;
inline constexpr int kYearTable = 6;
inline constexpr int kTasksTable = 7;
inline constexpr int kContactsTable = 8;
inline constexpr int kAlarmNotesTable = 9;
inline constexpr int kPreviewsTable = 10;
inline constexpr int kTableCount = 11;

// Stored blocks, in the order they are written.
inline constexpr int kTodayBlock = 0;
inline constexpr int kAgendaBlock = 1;
inline constexpr int kHourlyDayBlock = 2;
inline constexpr int kHourlyWeekBlock = 3;
inline constexpr int kWeekBlock = 4;
inline constexpr int kYearBlock = 5;
inline constexpr int kMonthBlock = 6;
inline constexpr int kTasksBlock = 7;
inline constexpr int kContactsBlock = 8;
inline constexpr int kAlarmNotesBlock = 9;
inline constexpr int kPreviewsBlock = 10;
inline constexpr int kDatePickerBlock = 11;
inline constexpr int kStoredBlockCount = 12;
inline constexpr std::uint32_t kLargestBlockSize = 200;

// Single REG_DWORD values, in the order they are written.
inline constexpr int kAlarmNoteView1Single = 0;
inline constexpr int kAlarmNoteView2Single = 1;
inline constexpr int kTasksView1Single = 2;
inline constexpr int kSingleValueCount = 3;

// Unstored places.
inline constexpr int kYearUnstored = 0;
inline constexpr int kTasksUnstored = 1;
inline constexpr int kUnstoredCount = 2;

inline constexpr std::uint32_t kHighestGroup = 34;

enum class SlotKind : std::uint8_t { None, Block, Single, Unstored };

// Where a colour value lives (rule 2). `index` is the block, single value or unstored
// place; `offset` the byte offset inside a block.
struct ValueSlot {
  SlotKind kind = SlotKind::None;
  std::uint8_t index = 0;
  std::uint16_t offset = 0;

  constexpr bool operator==(const ValueSlot&) const = default;
};
inline constexpr ValueSlot kNoSlot{};

// One colour of a view.
struct ColorEntry {
  std::uint32_t colorId = 0;  // resource string that names the colour
  ValueSlot slot;
  std::uint32_t canInherit = 0;  // 1 exactly when the entry has a parent
  ValueSlot parent;              // kNoSlot when none
  std::uint32_t defaultValue = 0;
  std::uint32_t group = 0;  // 0 none, else 1 to kHighestGroup
};

struct ColorTable {
  std::uint32_t nameId = 0;  // resource string of the table's display name
  int block = 0;             // the view's stored block
  std::span<const ColorEntry> entries;
};

// A REG_BINARY value of the suite key.
struct StoredBlock {
  const char16_t* valueName = nullptr;
  std::uint32_t size = 0;
};

// The eleven tables by table number.
std::span<const ColorTable, kTableCount> ColorTables();
// The twelve blocks by block number.
std::span<const StoredBlock, kStoredBlockCount> StoredBlocks();
// The names of the single REG_DWORD values by their number.
std::span<const char16_t* const, kSingleValueCount> SingleValueNames();

}  // namespace qv::colours
