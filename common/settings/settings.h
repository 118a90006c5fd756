// The suite's settings: the record that mirrors the suite key
// (HKLM\SOFTWARE\Halvorsk, Inc.\Quorvane), its defaults and validation, and the two
// procedures that move it between the registry and memory.
//
// Rules kept on purpose (docs/settings.md):
//  1. Every block keeps the byte layout of its registry value (settings_layout.h), so it
//     is written back unchanged, reserved bytes included.
//  2. A stored block shorter than its size fills only its leading bytes; a longer one is
//     not read and the block keeps its defaults. The same holds for the single values. A
//     stored string must be REG_SZ or REG_EXPAND_SZ and fit its buffer with its
//     terminator; otherwise the default stays.
//  3. Every block is validated right after it is read; validation only replaces values
//     that are out of range.
//  4. No registry failure is reported: a value that cannot be read keeps its default, a
//     suite key that cannot be opened leaves every default in place and writes nothing.
//
// Threading: the record is filled by LoadSettings on the thread that starts the program,
// before other threads start; afterwards it is only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/pim/pim_schema.h"
#include "common/settings/category_filter.h"
#include "common/settings/internal_formats.h"
#include "common/settings/settings_block.h"
#include "common/settings/settings_layout.h"

namespace qv::settings {

struct Settings {
  // Zero-filled, with the start-up values: the fixed editor word 1, "EnableTaskMonitor"
  // 1 and the first "ViewOrder" entry 100.
  Settings();

  Block<application::kSize> application;
  Block<core_global::kSize> coreGlobal;
  Block<core_display::kSize> coreDisplay;
  Block<core_notes::kSize> coreNotes;
  Block<core_icons::kSize> coreIcons;
  Block<core_journal::kSize> coreJournal;
  FixedText<kTextPathLength> coreCategories;
  FixedText<kTextPathLength> coreJournalFile;
  FixedText<kTextPathLength> coreNotesAlarm;
  Block<today_opt::kSize> todayOpt;
  Block<view_state::kSize> todayState;
  Block<agenda_opt::kSize> agendaOpt;
  Block<view_state::kSize> agendaState;
  Block<hourly_day_opt::kSize> hourlyDayOpt;
  Block<view_state::kSize> hourlyDayState;
  Block<hourly_week_opt::kSize> hourlyWeekOpt;
  Block<view_state::kSize> hourlyWeekState;
  Block<week_opt::kSize> weekOpt;
  Block<view_state::kSize> weekState;
  Block<month_opt::kSize> monthOpt;
  Block<month_state::kSize> monthState;
  Block<year_opt::kSize> yearOpt;
  Block<tasks_opt::kSize> tasksOpt;
  Block<tasks_state::kSize> tasksState;
  Block<contacts_opt::kSize> contactsOpt;
  FixedText<kGroupnameLength> contactsGroupname;
  Block<contacts_state::kSize> contactsState;
  Block<alarm_notes_opt::kSize> alarmNotesOpt;
  Block<alarm_notes_state::kSize> alarmNotesState;

  // In memory only: always 1, passed to the editor options.
  std::uint32_t fixedEditorWord = 0;
  // "VerMajor" is 6.
  bool currentVersion = false;
  // "NoExit": an option of the main application (as we read it, whether closing its
  // window leaves it running). These programs only carry it.
  std::uint32_t noExit = 0;
  std::int32_t lineIndex = 0;
  std::uint32_t allowEndCall = 0;
  std::uint32_t enableTaskMonitor = 0;
  Block<view_order::kSize> viewOrder;  // sixteen u32 view codes
  std::uint32_t useDialingSettings = 0;
  std::uint32_t resetSettings = 0;
  std::uint32_t resetColors = 0;
  std::uint32_t displayExtState = 0;  // "ContactOpt.DisplayExtState"
  std::uint32_t enableCompanyDialing = 0;
  std::uint32_t displayUndatedTasksPos = 0;
  std::uint32_t wrapTasks = 0;         // "TaskOpt.WrapTasks"
  std::uint32_t showPriority = 0;      // "TaskOpt.ShowPriority"
  std::uint32_t addExtra = 0;          // "TaskOpt.AddExtra"
  std::uint32_t yearViewMode = 0;      // "YearViewOpt.ViewMode"
  std::uint32_t yearCurrentColor = 0;  // "YearViewOpt.CurrentColor"

  // The internal dialing formats, loaded with the settings.
  InternalFormats internalFormats;

  bool operator==(const Settings&) const = default;
};

// Where a program keeps the category filters that LoadSettings finds stored for a view
// with categories but without the view's own bit (filters of an earlier version). Find
// saves each as a saved filter file under the view's default filter name.
class SavedFilterHandOver {
 public:
  virtual ~SavedFilterHandOver() = default;
  // `filter` already carries `viewBit`.
  virtual void HandOver(std::uint32_t viewBit, const CategoryFilter& filter) = 0;
};

// Sets every default, with the environment's: the Pocket PC and phone-edition tests, the
// language of the suite's resource library, the program's folder, the personal folder
// and the default group name. Reserved bytes become 0. Leaves alone what has no default
// of its own here: the version flag, the reset requests and the internal formats; and the
// values whose defaults are the start-up values: "ViewOrder", "EnableTaskMonitor",
// "AllowEndCall", "UseDialingSettings", "EnableCompanyDialing",
// "ContactOpt.DisplayExtState" and "DisplayUndatedTasksPos".
void ApplyDefaultSettings(Settings& settings);

// Fills the record from the suite key, honours and clears the reset requests, and raises
// the system's glyph-cache limit (docs/settings.md gives the order). `handOver` may be
// null: the filters are then only used.
void LoadSettings(Settings& settings, SavedFilterHandOver* handOver = nullptr);

// Writes the record back to the suite key, adding 1 to the count of saves first, and
// gives the glyph cache back the limit found by the last load.
void SaveSettings(Settings& settings);

// ---- accessors ----

// "Core.Global": the words at 0, 8, 24, 40, 48 and 84 (also as a yes/no) and the s32 at
// 92, as the editor options take them.
std::uint32_t GlobalWord0(const Settings& settings);
std::uint32_t GlobalWord8(const Settings& settings);
std::uint32_t GlobalWord24(const Settings& settings);
std::uint32_t GlobalMinutes40(const Settings& settings);
std::uint32_t GlobalFlag48(const Settings& settings);
std::uint32_t GlobalWord84(const Settings& settings);
bool GlobalWord84Set(const Settings& settings);
std::int32_t GlobalWord92(const Settings& settings);

// "Core.Display": the face name at 20 and the word at 156 that goes with it; the word
// at 160 passed to every editor opening.
std::u16string DisplayFontFace(const Settings& settings);
std::uint32_t DisplayFontWord(const Settings& settings);
void SetDisplayFontFace(Settings& settings, std::u16string_view face);
void SetDisplayFontWord(Settings& settings, std::uint32_t value);
std::uint32_t DisplayEditorMode(const Settings& settings);

std::uint32_t FixedEditorWord(const Settings& settings);

// "Core.Notes".
std::uint32_t NoteInkMode(const Settings& settings);
std::uint32_t NoteSecondInkMode(const Settings& settings);
std::uint32_t NoteWord8(const Settings& settings);
std::uint32_t NoteZoom(const Settings& settings);
std::uint16_t NoteHalf20(const Settings& settings);
std::uint16_t NoteHalf22(const Settings& settings);
std::uint16_t NoteHalf24(const Settings& settings);
std::u16string NoteFontFace(const Settings& settings);
void SetNoteInkMode(Settings& settings, std::uint32_t value);
void SetNoteSecondInkMode(Settings& settings, std::uint32_t value);
void SetNoteWord8(Settings& settings, std::uint32_t value);
void SetNoteZoom(Settings& settings, std::uint32_t value);
void SetNoteHalf20(Settings& settings, std::uint16_t value);
void SetNoteHalf22(Settings& settings, std::uint16_t value);
void SetNoteHalf24(Settings& settings, std::uint16_t value);

// "Core.Journal" and "Core.JournalFile".
std::uint32_t JournalFlags(const Settings& settings);
std::uint32_t JournalWord4(const Settings& settings);
std::uint32_t JournalWord8(const Settings& settings);
void SetJournalWord4(Settings& settings, std::uint32_t value);
void SetJournalWord8(Settings& settings, std::uint32_t value);
std::u16string_view JournalFile(const Settings& settings);

// "Core.Categories".
std::u16string_view CategoryFolder(const Settings& settings);

// The preview font size: "Tasks.Opt" at 32 for appointments and tasks, "Contacts.Opt"
// at 4 for contacts, 9 for any other type.
std::uint32_t PreviewFontSize(const Settings& settings, pim::ItemType type);

// The contact options: "Contacts.Opt" at 24, 48 and 52, "LineIndex", "AllowEndCall",
// "UseDialingSettings".
std::uint32_t ContactWord24(const Settings& settings);
std::uint32_t ContactWord48(const Settings& settings);
std::uint32_t ContactWord52(const Settings& settings);
std::int32_t LineIndex(const Settings& settings);
std::uint32_t AllowEndCall(const Settings& settings);
std::uint32_t UseDialingSettings(const Settings& settings);

// "ContactOpt.DisplayExtState".
std::uint32_t ContactDisplayExtState(const Settings& settings);

// The category filter of a view inside its state block, by the view's filter bit
// (kTodayFilterBit ... kContactsFilterBit); the default filter for any other value.
CategoryFilter ViewFilter(const Settings& settings, std::uint32_t viewBit);

}  // namespace qv::settings
