/*
 * Holds the current colours of all views in one shared state and lets callers read, change, link,
 * reset, load and save them by table and entry number. A number pair is turned into a ColorEntry,
 * whose slot says which word of the state to read or write; an invalid pair reads as 0 and writes
 * nothing. The state starts from the table defaults on first use, and ReadStoredColors and
 * WriteStoredColors then move whole blocks between it and the suite key. The date-picker colours
 * sit in a block of their own and pass to and from a month calendar control. The mutex covers the
 * control factory and not the colour state.
 */
#include "common/colours/colours.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace qv::colours {

using namespace qv::platform;

namespace {

// Every value slot: the blocks byte for byte as they are stored, the single values and
// the unstored places.
struct ColourState {
  // Each block gets 200 bytes, but just the first StoredBlock::size of them are stored. Words
  // without a table row start at zero and keep what was last read, so they survive a load and
  // save.
  std::array<std::array<std::uint8_t, kLargestBlockSize>, kStoredBlockCount> blocks{};
  std::array<std::uint32_t, kSingleValueCount> singles{};
  std::array<std::uint32_t, kUnstoredCount> unstored{};
};

// The date-picker colours as control indexes, by value number.
constexpr int kDatePickerControlIndex[kDatePickerColorCount] = {
    MCSC_BACKGROUND, MCSC_MONTHBK, MCSC_TEXT, MCSC_TITLEBK, MCSC_TITLETEXT, MCSC_TRAILINGTEXT,
};

// Builds the value from single bytes, so the stored order does not depend on the processor. Each
// byte is widened before the shift; otherwise bytes[3] << 24 could reach the sign bit of an int.
std::uint32_t LoadWord(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The reverse of LoadWord: 0x00990000 is stored as 00 00 99 00.
void StoreWord(std::uint8_t* bytes, std::uint32_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
  bytes[2] = static_cast<std::uint8_t>(value >> 16);
  bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

// Does no range check. Slots come from the tables checked at compile time or from DatePickerSlot
// after its index was checked.
std::uint32_t ReadSlot(const ColourState& state, ValueSlot slot) {
  switch (slot.kind) {
    case SlotKind::Block:
      return LoadWord(state.blocks[slot.index].data() + slot.offset);
    case SlotKind::Single:
      return state.singles[slot.index];
    case SlotKind::Unstored:
      return state.unstored[slot.index];
    case SlotKind::None:
      break;
  }
  return 0;
}

void WriteSlot(ColourState& state, ValueSlot slot, std::uint32_t value) {
  switch (slot.kind) {
    case SlotKind::Block:
      StoreWord(state.blocks[slot.index].data() + slot.offset, value);
      return;
    case SlotKind::Single:
      state.singles[slot.index] = value;
      return;
    case SlotKind::Unstored:
      state.unstored[slot.index] = value;
      return;
    case SlotKind::None:
      return;
  }
}

void ResetTable(ColourState& state, const ColorTable& table) {
  for (const ColorEntry& entry : table.entries)
    WriteSlot(state, entry.slot, entry.defaultValue);
}

// The date-picker block belongs to no table, so it stays at zero until it is captured, set or read
// from the registry.
ColourState StartupState() {
  ColourState state;
  for (const ColorTable& table : ColorTables())
    ResetTable(state, table);
  return state;
}

// Made on first use, so the values are at their defaults before any caller can look,
// whatever the order in which static objects are built.
ColourState& State() {
  static ColourState state = StartupState();
  return state;
}

const ColorTable* Table(int table) {
  if (table < 0 || table >= kTableCount) return nullptr;
  return &ColorTables()[static_cast<std::size_t>(table)];
}

// The shared gate for table and entry numbers: callers test for null and need no range check of
// their own.
const ColorEntry* Entry(int table, int entry) {
  const ColorTable* t = Table(table);
  if (t == nullptr || entry < 0 || static_cast<std::size_t>(entry) >= t->entries.size()) {
    return nullptr;
  }
  return &t->entries[static_cast<std::size_t>(entry)];
}

// Six colours of four bytes fill the 24-byte block: index 5 gives offset 20. Callers check the
// index first.
ValueSlot DatePickerSlot(int index) {
  return {SlotKind::Block, static_cast<std::uint8_t>(kDatePickerBlock),
          static_cast<std::uint16_t>(index * 4)};
}

bool ValidDatePickerIndex(int index) {
  return index >= 0 && index < kDatePickerColorCount;
}

std::uint32_t PreviewColor(int entry) {
  return ColorValue(kPreviewsTable, entry);
}

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

MonthCalendarFactory& Factory() {
  static MonthCalendarFactory factory;
  return factory;
}

}  // namespace

int ColorTableCount() {
  return kTableCount;
}

std::uint32_t ColorTableName(int table) {
  const ColorTable* t = Table(table);
  return t != nullptr ? t->nameId : 0;
}

int ColorCount(int table) {
  const ColorTable* t = Table(table);
  return t != nullptr ? static_cast<int>(t->entries.size()) : 0;
}

std::uint32_t ColorId(int table, int entry) {
  const ColorEntry* e = Entry(table, entry);
  return e != nullptr ? e->colorId : 0;
}

std::uint32_t ColorValue(int table, int entry) {
  const ColorEntry* e = Entry(table, entry);
  if (e == nullptr) return 0;
  const std::uint32_t word = ReadSlot(State(), e->slot);
  // For entries with a parent the inherit bit is a mark and not part of the colour, so it is
  // removed here. The stored word keeps it.
  return e->canInherit != 0 ? word & ~kInheritBit : word;
}

void SetColorValue(int table, int entry, std::uint32_t value) {
  const ColorEntry* e = Entry(table, entry);
  if (e != nullptr) WriteSlot(State(), e->slot, value);
}

bool ColorCanInherit(int table, int entry) {
  const ColorEntry* e = Entry(table, entry);
  return e != nullptr && e->canInherit != 0;
}

bool ColorIsLinked(int table, int entry) {
  const ColorEntry* e = Entry(table, entry);
  return e != nullptr && e->group != 0;
}

bool ColorFollowsParent(int table, int entry) {
  const ColorEntry* e = Entry(table, entry);
  if (e == nullptr || e->canInherit == 0 || e->parent == kNoSlot) return false;
  // Following is not remembered anywhere; it means that both raw words are equal at this moment,
  // inherit bit included.
  return ReadSlot(State(), e->slot) == ReadSlot(State(), e->parent);
}

// Copies the parent's value once. A later change of the parent is not passed on, and the entry
// then no longer counts as following it.
void InheritParentColor(int table, int entry) {
  const ColorEntry* e = Entry(table, entry);
  if (e == nullptr || e->parent == kNoSlot) return;
  WriteSlot(State(), e->slot, ReadSlot(State(), e->parent));
}

void PropagateLinkedColor(int table, int entry, std::uint32_t value) {
  const ColorEntry* source = Entry(table, entry);
  if (source == nullptr || source->group == 0) return;
  for (int other = 0; other < kTableCount; ++other) {
    // The source table is left out, so the caller sets the chosen entry itself with SetColorValue.
    if (other == table) continue;
    for (const ColorEntry& e : ColorTables()[static_cast<std::size_t>(other)].entries) {
      if (e.group == source->group) {
        WriteSlot(State(), e.slot, value);
        // One entry per table is changed, the first of the group. A change in Today's group 11
        // reaches row 12 of Month, but not row 45, which has the same group.
        break;
      }
    }
  }
}

void ResetColorTable(int table) {
  const ColorTable* t = Table(table);
  if (t != nullptr) ResetTable(State(), *t);
}

// Leaves the date-picker block and words without a row as they are, unlike ResetColorsToStartup.
void ResetAllColors() {
  for (int table = 0; table < kTableCount; ++table)
    ResetColorTable(table);
}

std::uint32_t DatePickerColor(int index) {
  return ValidDatePickerIndex(index) ? ReadSlot(State(), DatePickerSlot(index)) : 0;
}

void SetDatePickerColor(int index, std::uint32_t value) {
  if (ValidDatePickerIndex(index)) WriteSlot(State(), DatePickerSlot(index), value);
}

std::uint32_t DatePickerColorId(int index) {
  return ValidDatePickerIndex(index) ? kFirstDatePickerColorId + static_cast<std::uint32_t>(index)
                                     : 0;
}

// Hands back the previous factory so that the caller can put it in place again later.
MonthCalendarFactory SetMonthCalendarFactory(MonthCalendarFactory factory) {
  std::lock_guard lock(FactoryMutex());
  return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<MonthCalendarControl> CreateMonthCalendar(const MonthCalendarRequest& request) {
  MonthCalendarFactory factory;
  {
    // The factory is copied under the lock and called after it is released, so a factory that
    // itself calls SetMonthCalendarFactory does not deadlock.
    std::lock_guard lock(FactoryMutex());
    factory = Factory();
  }
  return factory ? factory(request) : nullptr;
}

// Makes a hidden control just to ask for its colours; it is destroyed on return. If none can be
// made, the current colours stay unchanged.
bool CaptureDatePickerColors(HWnd parent) {
  const MonthCalendarRequest request{parent,
                                     kMonthCalendarClass,
                                     kCaptureControlSize,
                                     kCaptureControlSize,
                                     kCaptureControlId,
                                     /*visible=*/false};
  std::unique_ptr<MonthCalendarControl> control = CreateMonthCalendar(request);
  if (!control) return false;
  for (int i = 0; i < kDatePickerColorCount; ++i) {
    SetDatePickerColor(i, control->GetColor(kDatePickerControlIndex[i]));
  }
  return true;
}

void ApplyDatePickerColors(MonthCalendarControl& control) {
  for (int i = 0; i < kDatePickerColorCount; ++i) {
    control.SetColor(kDatePickerControlIndex[i], DatePickerColor(i));
  }
}

// The entry numbers are rows of the Previews table, where each group of three begins with the
// background: 0, 3 and 6.
std::uint32_t PreviewBackground(pim::ItemType type) {
  switch (type) {
    case pim::ItemType::Appointment:
      return PreviewColor(0);
    case pim::ItemType::Task:
      return PreviewColor(3);
    case pim::ItemType::Contact:
      return PreviewColor(6);
    default:
      return kSystemWindowColor;
  }
}

std::uint32_t PreviewSecondText(pim::ItemType type) {
  switch (type) {
    case pim::ItemType::Appointment:
      return PreviewColor(2);
    case pim::ItemType::Task:
      return PreviewColor(5);
    case pim::ItemType::Contact:
      return PreviewColor(8);
    default:
      return kSystemWindowTextColor;
  }
}

std::uint32_t PreviewText(pim::ItemType type) {
  switch (type) {
    case pim::ItemType::Appointment:
    case pim::ItemType::Task:
      return PreviewColor(1);
    case pim::ItemType::Contact:
      return PreviewColor(7);
    default:
      return kSystemWindowTextColor;
  }
}

// Replaces the whole state, so the date-picker colours also go back to zero.
void ResetColorsToStartup() {
  State() = StartupState();
}

// Each value is taken on its own: one that is missing or of another type keeps its current colour,
// the rest are still loaded, and the result is false.
bool ReadStoredColors(HKey suiteKey) {
  ColourState& state = State();
  bool all = true;
  for (int b = 0; b < kStoredBlockCount; ++b) {
    const StoredBlock& block = StoredBlocks()[static_cast<std::size_t>(b)];
    // Read into a scratch buffer first: a value of another type must leave no trace.
    std::array<std::uint8_t, kLargestBlockSize> scratch{};
    std::uint32_t type = REG_NONE;
    // Passed in as the room allowed and returned as the length found. A value longer than the
    // block fails the call and is skipped; a shorter one replaces just its own bytes below.
    std::uint32_t size = block.size;
    if (RegQueryValueEx(suiteKey, block.valueName, &type, scratch.data(), &size) != ERROR_SUCCESS ||
        type != REG_BINARY) {
      all = false;
      continue;
    }
    std::memcpy(state.blocks[static_cast<std::size_t>(b)].data(), scratch.data(), size);
  }
  for (int s = 0; s < kSingleValueCount; ++s) {
    const std::optional<std::uint32_t> value =
        RegReadDword(suiteKey, SingleValueNames()[static_cast<std::size_t>(s)]);
    if (value) {
      state.singles[static_cast<std::size_t>(s)] = *value;
    } else {
      all = false;
    }
  }
  return all;
}

// Unstored places are left out, so they start from their defaults in the next run. Write errors
// are not reported.
void WriteStoredColors(HKey suiteKey) {
  const ColourState& state = State();
  for (int b = 0; b < kStoredBlockCount; ++b) {
    const StoredBlock& block = StoredBlocks()[static_cast<std::size_t>(b)];
    RegSetValueEx(suiteKey, block.valueName, REG_BINARY,
                  state.blocks[static_cast<std::size_t>(b)].data(), block.size);
  }
  for (int s = 0; s < kSingleValueCount; ++s) {
    RegWriteDword(suiteKey, SingleValueNames()[static_cast<std::size_t>(s)],
                  state.singles[static_cast<std::size_t>(s)]);
  }
}

}  // namespace qv::colours
