// The suite key and the byte layouts of its configuration blocks.
//
// Offsets are bytes from the start of a block. Fields whose meaning belongs to the main
// application are named by their offset (kWord8 is the u32 at 8, kHalf20 the u16 at 20);
// bytes not named here are reserved: zero by default and carried unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/settings/category_filter.h"

namespace qv::settings {

// ---- keys and value names ----

inline constexpr char16_t kSuiteKey[] = u"SOFTWARE\\Halvorsk, Inc.\\Quorvane";
inline constexpr char16_t kGlyphCacheKey[] = u"SYSTEM\\GDI\\GLYPHCACHE";
inline constexpr char16_t kGlyphCacheLimitValue[] = u"limit";
inline constexpr std::uint32_t kGlyphCacheMinimum = 0x4000;

inline constexpr char16_t kApplicationValue[] = u"Application";
inline constexpr char16_t kCoreGlobalValue[] = u"Core.Global";
inline constexpr char16_t kCoreDisplayValue[] = u"Core.Display";
inline constexpr char16_t kCoreNotesValue[] = u"Core.Notes";
inline constexpr char16_t kCoreIconsValue[] = u"Core.Icons";
inline constexpr char16_t kCoreJournalValue[] = u"Core.Journal";
inline constexpr char16_t kCoreCategoriesValue[] = u"Core.Categories";
inline constexpr char16_t kCoreJournalFileValue[] = u"Core.JournalFile";
inline constexpr char16_t kCoreNotesAlarmValue[] = u"Core.Notes.Alarm";
inline constexpr char16_t kContactsGroupnameValue[] = u"Contacts.Groupname";
inline constexpr char16_t kTodayOptValue[] = u"Today.Opt";
inline constexpr char16_t kTodayStateValue[] = u"Today.State";
inline constexpr char16_t kAgendaOptValue[] = u"Agenda.Opt";
inline constexpr char16_t kAgendaStateValue[] = u"Agenda.State";
inline constexpr char16_t kHourlyDayOptValue[] = u"HourlyDay.Opt";
inline constexpr char16_t kHourlyDayStateValue[] = u"HourlyDay.State";
inline constexpr char16_t kHourlyWeekOptValue[] = u"HourlyWeek.Opt";
inline constexpr char16_t kHourlyWeekStateValue[] = u"HourlyWeek.State";
inline constexpr char16_t kWeekOptValue[] = u"Week.Opt";
inline constexpr char16_t kWeekStateValue[] = u"Week.State";
inline constexpr char16_t kMonthOptValue[] = u"Month.Opt";
inline constexpr char16_t kMonthStateValue[] = u"Month.State";
inline constexpr char16_t kYearOptValue[] = u"Year.Opt";
inline constexpr char16_t kTasksOptValue[] = u"Tasks.Opt";
inline constexpr char16_t kTasksStateValue[] = u"Tasks.State";
inline constexpr char16_t kContactsOptValue[] = u"Contacts.Opt";
inline constexpr char16_t kContactsStateValue[] = u"Contacts.State";
inline constexpr char16_t kAlarmNotesOptValue[] = u"AlarmNotes.Opt";
inline constexpr char16_t kAlarmNotesStateValue[] = u"AlarmNotes.State";

inline constexpr char16_t kLineIndexValue[] = u"LineIndex";
inline constexpr char16_t kAllowEndCallValue[] = u"AllowEndCall";
inline constexpr char16_t kEnableTaskMonitorValue[] = u"EnableTaskMonitor";
inline constexpr char16_t kViewOrderValue[] = u"ViewOrder";
inline constexpr char16_t kUseDialingSettingsValue[] = u"UseDialingSettings";
inline constexpr char16_t kDisplayExtStateValue[] = u"ContactOpt.DisplayExtState";
inline constexpr char16_t kEnableCompanyDialingValue[] = u"EnableCompanyDialing";
inline constexpr char16_t kDisplayUndatedTasksPosValue[] = u"DisplayUndatedTasksPos";
inline constexpr char16_t kWrapTasksValue[] = u"TaskOpt.WrapTasks";
inline constexpr char16_t kShowPriorityValue[] = u"TaskOpt.ShowPriority";
inline constexpr char16_t kAddExtraValue[] = u"TaskOpt.AddExtra";
inline constexpr char16_t kYearViewModeValue[] = u"YearViewOpt.ViewMode";
inline constexpr char16_t kYearCurrentColorValue[] = u"YearViewOpt.CurrentColor";

inline constexpr char16_t kResetSettingsValue[] = u"ResetSettings";
inline constexpr char16_t kResetColorsValue[] = u"ResetColors";
inline constexpr char16_t kVerMajorValue[] = u"VerMajor";
inline constexpr char16_t kNoExitValue[] = u"NoExit";
inline constexpr char16_t kGlyphCacheFoundValue[] = u"PSGGCV";

// The version of the main application whose settings these are.
inline constexpr std::uint32_t kCurrentVerMajor = 6;

// ---- value ranges shared by several blocks ----

// A font size is valid from 6 to 12 points; anything else becomes 8.
inline constexpr std::uint32_t kMinFontSize = 6;
inline constexpr std::uint32_t kMaxFontSize = 12;
inline constexpr std::uint32_t kDefaultFontSize = 8;
// A proportion is in ten-thousandths, valid up to 9000; anything above becomes 5000.
inline constexpr std::uint16_t kMaxProportion = 9000;
inline constexpr std::uint16_t kDefaultProportion = 5000;
// The view codes of the main application.
inline constexpr std::uint32_t kDefaultViewCode = 100;
inline constexpr std::size_t kTextPathLength = 260;  // characters, terminator included
inline constexpr std::size_t kGroupnameLength = 32;  // characters, terminator included
inline constexpr std::size_t kViewOrderEntries = 16;

// ---- blocks ----

namespace application {
inline constexpr std::size_t kSize = 32;
inline constexpr std::size_t kSaveCount = 0;  // SaveSettings adds 1 before writing
inline constexpr std::size_t kStartView = 24;
inline constexpr std::size_t kWord28 = 28;
}  // namespace application

namespace core_global {
inline constexpr std::size_t kSize = 96;
inline constexpr std::size_t kWord0 = 0;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kWord12 = 12;
inline constexpr std::size_t kWord16 = 16;
inline constexpr std::size_t kWord24 = 24;
inline constexpr std::size_t kWord28 = 28;
inline constexpr std::size_t kMinutes40 = 40;  // minutes after midnight
inline constexpr std::size_t kMinutes44 = 44;  // minutes after midnight
inline constexpr std::size_t kFlag48 = 48;
inline constexpr std::size_t kFlag52 = 52;
// Seven u32, Sunday first: low 16 bits the start, high 16 bits the end of the working
// hours, in minutes after midnight.
inline constexpr std::size_t kWorkingHours = 56;
inline constexpr std::size_t kWeekdays = 7;
inline constexpr std::size_t kWord84 = 84;
inline constexpr std::size_t kWord88 = 88;
inline constexpr std::size_t kWord92 = 92;  // s32
inline constexpr std::uint32_t kMinutesPerDay = 1440;
inline constexpr std::uint32_t kWorkStart = 480;  // 08:00
inline constexpr std::uint32_t kWorkEnd = 1020;   // 17:00
}  // namespace core_global

namespace core_display {
inline constexpr std::size_t kSize = 176;
inline constexpr std::size_t kWord0 = 0;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kWord12 = 12;
inline constexpr std::size_t kWord16 = 16;
inline constexpr std::size_t kFontFace = 20;
inline constexpr std::size_t kFontFaceRoom = 68;  // characters up to the word at 156
inline constexpr std::size_t kFontWord = 156;     // goes with the face name
inline constexpr std::size_t kEditorMode = 160;   // passed to every editor opening
inline constexpr std::size_t kWord164 = 164;
inline constexpr std::size_t kWord168 = 168;
inline constexpr std::size_t kWord172 = 172;
}  // namespace core_display

namespace core_notes {
inline constexpr std::size_t kSize = 96;
inline constexpr std::size_t kInkMode = 0;
inline constexpr std::size_t kSecondInkMode = 4;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kZoom = 12;  // 75, 100, 150, 200, 300 %
inline constexpr std::size_t kHalf20 = 20;
inline constexpr std::size_t kHalf22 = 22;
inline constexpr std::size_t kHalf24 = 24;
inline constexpr std::size_t kSoundRepeat = 26;  // how often the alarm sound plays, 0 unset
inline constexpr std::size_t kFontFace = 28;
inline constexpr std::size_t kFontFaceRoom = 34;  // characters up to the block's end
}  // namespace core_notes

namespace core_icons {
inline constexpr std::size_t kSize = 4;
inline constexpr std::size_t kIcons = 0;
}  // namespace core_icons

namespace core_journal {
inline constexpr std::size_t kSize = 12;
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kWord8 = 8;
}  // namespace core_journal

namespace today_opt {
inline constexpr std::size_t kSize = 96;
inline constexpr std::size_t kFontSize = 0;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kWord12 = 12;
inline constexpr std::size_t kWord16 = 16;
inline constexpr std::size_t kWord20 = 20;
inline constexpr std::size_t kWord24 = 24;
inline constexpr std::size_t kWord28 = 28;
inline constexpr std::size_t kWord32 = 32;
inline constexpr std::size_t kWord36 = 36;
inline constexpr std::size_t kWord40 = 40;
inline constexpr std::size_t kWord48 = 48;
inline constexpr std::size_t kWord56 = 56;
inline constexpr std::size_t kHalf64 = 64;
inline constexpr std::size_t kHalf66 = 66;
inline constexpr std::size_t kHalf68 = 68;  // 1 on a Pocket PC
inline constexpr std::size_t kHalf70 = 70;  // 1 on a Pocket PC
inline constexpr std::size_t kWord72 = 72;
inline constexpr std::size_t kWord76 = 76;
inline constexpr std::size_t kWord80 = 80;  // 0 to 5
inline constexpr std::size_t kWord84 = 84;  // 0 to 5
inline constexpr std::size_t kWord88 = 88;  // 0 to 5
inline constexpr std::size_t kWord92 = 92;
}  // namespace today_opt

namespace agenda_opt {
inline constexpr std::size_t kSize = 96;
inline constexpr std::size_t kWord0 = 0;  // 0 to 31
inline constexpr std::size_t kFontSize = 4;
inline constexpr std::size_t kWord20 = 20;
inline constexpr std::size_t kWord40 = 40;
inline constexpr std::size_t kWord48 = 48;
inline constexpr std::size_t kWord52 = 52;
inline constexpr std::size_t kWord56 = 56;
inline constexpr std::size_t kWord60 = 60;
inline constexpr std::size_t kWord64 = 64;
inline constexpr std::size_t kWord68 = 68;
inline constexpr std::size_t kWord84 = 84;
inline constexpr std::size_t kWord92 = 92;
}  // namespace agenda_opt

namespace hourly_day_opt {
inline constexpr std::size_t kSize = 20;
inline constexpr std::size_t kFontSize = 0;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kWord12 = 12;
inline constexpr std::size_t kSlotMinutes = 16;  // 5, 10, 15, 30 or 60
}  // namespace hourly_day_opt

namespace hourly_week_opt {
inline constexpr std::size_t kSize = 36;
inline constexpr std::size_t kFontSize = 0;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kWord12 = 12;
inline constexpr std::size_t kSlotMinutes = 16;  // 5, 10, 15, 30 or 60
inline constexpr std::size_t kDaysShown = 20;    // 5, 6 or 7
inline constexpr std::size_t kWord24 = 24;
inline constexpr std::size_t kViewCode = 32;  // 100, 101 or 105
}  // namespace hourly_week_opt

namespace week_opt {
inline constexpr std::size_t kSize = 100;
inline constexpr std::size_t kWord4 = 4;  // 0 to 2
inline constexpr std::size_t kFontSize = 8;
inline constexpr std::size_t kWord12 = 12;  // 0 or 1
inline constexpr std::size_t kWord16 = 16;
inline constexpr std::size_t kWord20 = 20;
inline constexpr std::size_t kWord28 = 28;
inline constexpr std::size_t kWord48 = 48;
inline constexpr std::size_t kWord56 = 56;
inline constexpr std::size_t kWord60 = 60;
inline constexpr std::size_t kWord68 = 68;
inline constexpr std::size_t kWord76 = 76;
inline constexpr std::size_t kWord80 = 80;
inline constexpr std::size_t kDaysMode = 92;   // 0 to 3
inline constexpr std::size_t kDaysShown = 96;  // follows kDaysMode: 5, 6, 7, 7
}  // namespace week_opt

namespace month_opt {
inline constexpr std::size_t kSize = 104;
inline constexpr std::size_t kWord4 = 4;  // 0 to 2
inline constexpr std::size_t kWord12 = 12;
inline constexpr std::size_t kWord36 = 36;
inline constexpr std::size_t kWord52 = 52;
inline constexpr std::size_t kWord56 = 56;
inline constexpr std::size_t kWord60 = 60;
inline constexpr std::size_t kFontSize = 64;
inline constexpr std::size_t kWord68 = 68;
inline constexpr std::size_t kWord72 = 72;
inline constexpr std::size_t kWord76 = 76;
inline constexpr std::size_t kWord92 = 92;
inline constexpr std::size_t kWord96 = 96;
inline constexpr std::size_t kWord100 = 100;
}  // namespace month_opt

namespace year_opt {
inline constexpr std::size_t kSize = 4;
inline constexpr std::size_t kViewCode = 0;  // 100, 101, 102, 105 or 106
}  // namespace year_opt

namespace tasks_opt {
inline constexpr std::size_t kSize = 40;
inline constexpr std::size_t kFontSize = 0;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kWord12 = 12;
inline constexpr std::size_t kWord16 = 16;
inline constexpr std::size_t kWord20 = 20;
inline constexpr std::size_t kHalf28 = 28;
inline constexpr std::size_t kHalf30 = 30;
inline constexpr std::size_t kPreviewFontSize = 32;  // appointments and tasks
inline constexpr std::size_t kWord36 = 36;
}  // namespace tasks_opt

namespace contacts_opt {
inline constexpr std::size_t kSize = 64;
inline constexpr std::size_t kFontSize = 0;
inline constexpr std::size_t kPreviewFontSize = 4;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kWord12 = 12;
inline constexpr std::size_t kWord20 = 20;
inline constexpr std::size_t kWord24 = 24;  // contact options
inline constexpr std::size_t kWord32 = 32;
inline constexpr std::size_t kWord36 = 36;
inline constexpr std::size_t kWord40 = 40;
inline constexpr std::size_t kWord44 = 44;
inline constexpr std::size_t kWord48 = 48;  // contact options; 0 on a phone edition
inline constexpr std::size_t kWord52 = 52;  // contact options
inline constexpr std::size_t kNotEnglish = 56;
inline constexpr std::size_t kWord60 = 60;
inline constexpr std::uint32_t kDefaultFontSize = 9;
}  // namespace contacts_opt

namespace alarm_notes_opt {
inline constexpr std::size_t kSize = 8;
inline constexpr std::size_t kFontSize = 0;
inline constexpr std::size_t kWord4 = 4;
}  // namespace alarm_notes_opt

// "Today.State", "Agenda.State", "HourlyDay.State", "HourlyWeek.State", "Week.State".
namespace view_state {
inline constexpr std::size_t kSize = kCategoryFilterSize;
inline constexpr std::size_t kFilter = 0;
}  // namespace view_state

namespace month_state {
inline constexpr std::size_t kSize = 140;
inline constexpr std::size_t kFilter = 0;
inline constexpr std::size_t kWord132 = 132;
inline constexpr std::size_t kWord136 = 136;
}  // namespace month_state

namespace tasks_state {
inline constexpr std::size_t kSize = 312;
inline constexpr std::size_t kWord0 = 0;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kWord12 = 12;  // 0 to 5
inline constexpr std::size_t kWord16 = 16;  // 0 to 5
inline constexpr std::size_t kWord20 = 20;
inline constexpr std::size_t kHalf24 = 24;
inline constexpr std::size_t kHalf26 = 26;
inline constexpr std::size_t kHalf32 = 32;
inline constexpr std::size_t kFilter = 36;
inline constexpr std::size_t kCarried = 168;  // 32 bytes kept from the earlier layout
inline constexpr std::size_t kCarriedSize = 32;
inline constexpr std::size_t kWord304 = 304;  // 0 to 5
inline constexpr std::size_t kProportion = 308;

// The earlier layout of 104 bytes: its first 72 bytes (with a filter of a 32-byte bitmap
// at 36) stand where they stand in the new one, its last 32 move to kCarried.
inline constexpr std::size_t kEarlierSize = 104;
inline constexpr std::size_t kEarlierKept = 72;
}  // namespace tasks_state

namespace contacts_state {
inline constexpr std::size_t kSize = 144;
inline constexpr std::size_t kWord0 = 0;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kFilter = 8;
inline constexpr std::size_t kHalf140 = 140;
inline constexpr std::size_t kProportion = 142;
}  // namespace contacts_state

namespace alarm_notes_state {
inline constexpr std::size_t kSize = 12;
inline constexpr std::size_t kHalf0 = 0;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kProportion = 8;
}  // namespace alarm_notes_state

namespace view_order {
inline constexpr std::size_t kSize = 4 * kViewOrderEntries;
inline constexpr std::size_t kFirst = 0;  // 100 to 107
}  // namespace view_order

// Resource strings of the suite's library used by the settings.
inline constexpr std::uint32_t kStrDefaultGroupname = 23004;
inline constexpr std::uint32_t kStrLanguageCode = 63502;

}  // namespace qv::settings
