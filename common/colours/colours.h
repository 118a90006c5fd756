// The colours of the suite's views: eleven colour tables (colour_tables.h) whose values
// are kept process-wide, the six colours of the date picker, and the moves of all of
// them to and from the suite key.
//
// A colour value is 32 bits: red in the low byte, then green, then blue.
//
// Rules kept on purpose:
//  1. Bit 31 of the stored word of an entry that can inherit marks "follows its parent"
//     (the main application's colour dialog sets it). ColorValue clears it for those
//     entries only; every other operation stores, copies and compares whole words.
//  2. At program start every value is its entry's default, the date-picker colours are 0
//     and the bytes of the stored blocks that no entry names are 0. Those bytes are kept
//     as read from the registry and written back unchanged.
//  3. Table numbers outside 0 to 10 and entries outside their table give 0 or false and
//     change nothing; so do date-picker indexes outside 0 to 5.
//  4. PropagateLinkedColor writes, in every other table, only the first entry of the
//     same group, and never the entry it was called for.
//
// Threading: the values are set on the start-up thread before other threads start
// (LoadSettings) and only read afterwards; nothing is locked. Date-picker capture and
// apply run on the user-interface thread (month_calendar.h).
#pragma once

#include <cstdint>

#include "common/colours/colour_tables.h"
#include "common/colours/month_calendar.h"
#include "common/pim/pim_schema.h"
#include "common/platform/handles.h"
#include "common/platform/registry/registry.h"

namespace qv::colours {

// Rule 1.
inline constexpr std::uint32_t kInheritBit = 0x80000000u;

inline constexpr int kDatePickerColorCount = 6;
inline constexpr std::uint32_t kFirstDatePickerColorId = 60054;

// The hidden control that CaptureDatePickerColors asks for its colours.
inline constexpr int kCaptureControlId = 7654;
inline constexpr int kCaptureControlSize = 200;

// The system's window and window-text colours on our platform, used by the preview
// colours for items that are neither appointments, tasks nor contacts.
inline constexpr std::uint32_t kSystemWindowColor = 0xFFFFFF;
inline constexpr std::uint32_t kSystemWindowTextColor = 0x000000;

// --- Tables and entries (rule 3) ---

int ColorTableCount();
// The resource string of the table's display name.
std::uint32_t ColorTableName(int table);
int ColorCount(int table);
std::uint32_t ColorId(int table, int entry);
// The stored word, bit 31 cleared for an entry that can inherit (rule 1).
std::uint32_t ColorValue(int table, int entry);
// Stores `value` as it is, bit 31 included.
void SetColorValue(int table, int entry, std::uint32_t value);
bool ColorCanInherit(int table, int entry);
// True when the entry belongs to a cross-view group.
bool ColorIsLinked(int table, int entry);
// True when the entry can inherit and its stored word equals its parent's stored word.
bool ColorFollowsParent(int table, int entry);
// Copies the parent's stored word into the entry; nothing for an entry without parent.
void InheritParentColor(int table, int entry);
// Rule 4. The caller stores the entry's own value with SetColorValue.
void PropagateLinkedColor(int table, int entry, std::uint32_t value);
// Every entry of the table back to its default; reserved bytes are left as they are.
void ResetColorTable(int table);
// ResetColorTable for every table; the date-picker colours are left as they are.
void ResetAllColors();

// --- Date picker: value i is control index 0, 4, 1, 2, 3, 5 for i = 0 to 5 ---

std::uint32_t DatePickerColor(int index);
void SetDatePickerColor(int index, std::uint32_t value);
// 60054 + index; 0 for another index.
std::uint32_t DatePickerColorId(int index);
// Creates a hidden month-calendar control (kMonthCalendarClass, kCaptureControlSize
// square, child of `parent`, identifier kCaptureControlId), reads its six colours into
// the date-picker colours and destroys it. False, with the colours unchanged, when no
// control could be made.
bool CaptureDatePickerColors(platform::HWnd parent);
// Gives the control the six date-picker colours, in the same order.
void ApplyDatePickerColors(MonthCalendarControl& control);

// --- Preview colours by item type ---

// Previews entry 0 (appointments), 3 (tasks), 6 (contacts); else kSystemWindowColor.
std::uint32_t PreviewBackground(pim::ItemType type);
// Previews entry 2, 5, 8; else kSystemWindowTextColor.
std::uint32_t PreviewSecondText(pim::ItemType type);
// Previews entry 1 for appointments and for tasks, 7 for contacts; else
// kSystemWindowTextColor. Entry 4 is stored but read by nothing.
std::uint32_t PreviewText(pim::ItemType type);

// --- Start-up state and the registry ---

// Rule 2: the state of a program that has just started. The settings store's start-up
// and tests call it.
void ResetColorsToStartup();

// Reads the twelve blocks (REG_BINARY) and the three single values (REG_DWORD) from the
// suite key. A block value that is missing, of another type or longer than its block
// leaves the block as it is; a shorter one fills only its leading bytes. A single value
// that is missing or not a 4-byte REG_DWORD leaves its colour as it is. True when all
// fifteen values were read.
bool ReadStoredColors(platform::HKey suiteKey);
// Writes the twelve blocks as REG_BINARY of their sizes in block order, then the three
// single values as REG_DWORD. The unstored entries are never written.
void WriteStoredColors(platform::HKey suiteKey);

}  // namespace qv::colours
