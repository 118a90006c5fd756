/*
 * Describes the byte blocks of the settings record as tables, so that code can find a block by its
 * value name and go through its fields without knowing its type. Each field entry holds a name, an
 * offset and a kind, and MakeBlock joins such a table to a Settings member, its size and two
 * functions that return its bytes. A caller gets a BlockInfo from SettingsBlocks or
 * FindSettingsBlock, passes a record to one of those functions, and uses a field's offset with
 * FieldSize to pick out its part. The tables are constant, so the calls need no setup or order.
 */
#include "common/settings/settings_fields.h"

#include <type_traits>
#include <utility>

namespace qv::settings {
namespace {

using K = FieldKind;

// Single-value fields leave the count at its default, because FieldSize takes their width from the
// kind alone.
constexpr FieldInfo U32(std::string_view name, std::size_t offset) {
  return FieldInfo{name, offset, K::U32};
}
// The kind must match the width the accessors use. Read as a U32, a half word would take in the
// two bytes after it as well.
constexpr FieldInfo U16(std::string_view name, std::size_t offset) {
  return FieldInfo{name, offset, K::U16};
}

// A table lists fields but does not define the block's length, which comes from the block type in
// MakeBlock. Bytes without an entry are therefore possible, and the field sizes need not add up to
// the block size.
constexpr FieldInfo kApplicationFields[] = {
    U32("SaveCount", application::kSaveCount),
    U32("StartView", application::kStartView),
    U32("Word28", application::kWord28),
};

// The working hours are one field with an entry per weekday, each a packed start and end. Word92
// is the only signed entry, because validation can set it to -2.
constexpr FieldInfo kCoreGlobalFields[] = {
    U32("Word0", core_global::kWord0),
    U32("Word8", core_global::kWord8),
    U32("Word12", core_global::kWord12),
    U32("Word16", core_global::kWord16),
    U32("Word24", core_global::kWord24),
    U32("Word28", core_global::kWord28),
    U32("Minutes40", core_global::kMinutes40),
    U32("Minutes44", core_global::kMinutes44),
    U32("Flag48", core_global::kFlag48),
    U32("Flag52", core_global::kFlag52),
    FieldInfo{"WorkingHours", core_global::kWorkingHours, K::WorkingHours, core_global::kWeekdays},
    U32("Word84", core_global::kWord84),
    U32("Word88", core_global::kWord88),
    FieldInfo{"Word92", core_global::kWord92, K::S32},
};

// The count of a text field is its room in 16-bit characters and not in bytes; FieldSize doubles
// it. It is the same room that the default and the accessors of the font face use.
constexpr FieldInfo kCoreDisplayFields[] = {
    U32("Word0", core_display::kWord0),
    U32("Word8", core_display::kWord8),
    U32("Word12", core_display::kWord12),
    U32("Word16", core_display::kWord16),
    FieldInfo{"FontFace", core_display::kFontFace, K::Text, core_display::kFontFaceRoom},
    U32("FontWord", core_display::kFontWord),
    U32("EditorMode", core_display::kEditorMode),
    U32("Word164", core_display::kWord164),
    U32("Word168", core_display::kWord168),
    U32("Word172", core_display::kWord172),
};

// The same field names may appear in several tables, as FontFace does here and in the display
// block, so a field name identifies a field only together with its block.
constexpr FieldInfo kCoreNotesFields[] = {
    U32("InkMode", core_notes::kInkMode),
    U32("SecondInkMode", core_notes::kSecondInkMode),
    U32("Word8", core_notes::kWord8),
    U32("Zoom", core_notes::kZoom),
    U16("Half20", core_notes::kHalf20),
    U16("Half22", core_notes::kHalf22),
    U16("Half24", core_notes::kHalf24),
    U16("SoundRepeat", core_notes::kSoundRepeat),
    FieldInfo{"FontFace", core_notes::kFontFace, K::Text, core_notes::kFontFaceRoom},
};

constexpr FieldInfo kCoreIconsFields[] = {U32("Icons", core_icons::kIcons)};

constexpr FieldInfo kCoreJournalFields[] = {
    U32("Flags", core_journal::kFlags),
    U32("Word4", core_journal::kWord4),
    U32("Word8", core_journal::kWord8),
};

// Entries that DefaultTodayOpt does not set, such as Word32 or Word80, are listed too, since they
// can hold other values than the cleared one later.
constexpr FieldInfo kTodayOptFields[] = {
    U32("FontSize", today_opt::kFontSize), U32("Word4", today_opt::kWord4),
    U32("Word8", today_opt::kWord8),       U32("Word12", today_opt::kWord12),
    U32("Word16", today_opt::kWord16),     U32("Word20", today_opt::kWord20),
    U32("Word24", today_opt::kWord24),     U32("Word28", today_opt::kWord28),
    U32("Word32", today_opt::kWord32),     U32("Word36", today_opt::kWord36),
    U32("Word40", today_opt::kWord40),     U32("Word48", today_opt::kWord48),
    U32("Word56", today_opt::kWord56),     U16("Half64", today_opt::kHalf64),
    U16("Half66", today_opt::kHalf66),     U16("Half68", today_opt::kHalf68),
    U16("Half70", today_opt::kHalf70),     U32("Word72", today_opt::kWord72),
    U32("Word76", today_opt::kWord76),     U32("Word80", today_opt::kWord80),
    U32("Word84", today_opt::kWord84),     U32("Word88", today_opt::kWord88),
    U32("Word92", today_opt::kWord92),
};

constexpr FieldInfo kAgendaOptFields[] = {
    U32("Word0", agenda_opt::kWord0),   U32("FontSize", agenda_opt::kFontSize),
    U32("Word20", agenda_opt::kWord20), U32("Word40", agenda_opt::kWord40),
    U32("Word48", agenda_opt::kWord48), U32("Word52", agenda_opt::kWord52),
    U32("Word56", agenda_opt::kWord56), U32("Word60", agenda_opt::kWord60),
    U32("Word64", agenda_opt::kWord64), U32("Word68", agenda_opt::kWord68),
    U32("Word84", agenda_opt::kWord84), U32("Word92", agenda_opt::kWord92),
};

constexpr FieldInfo kHourlyDayOptFields[] = {
    U32("FontSize", hourly_day_opt::kFontSize),
    U32("Word4", hourly_day_opt::kWord4),
    U32("Word8", hourly_day_opt::kWord8),
    U32("Word12", hourly_day_opt::kWord12),
    U32("SlotMinutes", hourly_day_opt::kSlotMinutes),
};

constexpr FieldInfo kHourlyWeekOptFields[] = {
    U32("FontSize", hourly_week_opt::kFontSize),
    U32("Word4", hourly_week_opt::kWord4),
    U32("Word8", hourly_week_opt::kWord8),
    U32("Word12", hourly_week_opt::kWord12),
    U32("SlotMinutes", hourly_week_opt::kSlotMinutes),
    U32("DaysShown", hourly_week_opt::kDaysShown),
    U32("Word24", hourly_week_opt::kWord24),
    U32("ViewCode", hourly_week_opt::kViewCode),
};

// DaysShown has an entry, but ValidateWeekOpt recomputes it from DaysMode. Changing DaysShown
// alone does not survive validation; DaysMode has to change with it.
constexpr FieldInfo kWeekOptFields[] = {
    U32("Word4", week_opt::kWord4),       U32("FontSize", week_opt::kFontSize),
    U32("Word12", week_opt::kWord12),     U32("Word16", week_opt::kWord16),
    U32("Word20", week_opt::kWord20),     U32("Word28", week_opt::kWord28),
    U32("Word48", week_opt::kWord48),     U32("Word56", week_opt::kWord56),
    U32("Word60", week_opt::kWord60),     U32("Word68", week_opt::kWord68),
    U32("Word76", week_opt::kWord76),     U32("Word80", week_opt::kWord80),
    U32("DaysMode", week_opt::kDaysMode), U32("DaysShown", week_opt::kDaysShown),
};

constexpr FieldInfo kMonthOptFields[] = {
    U32("Word4", month_opt::kWord4),       U32("Word12", month_opt::kWord12),
    U32("Word36", month_opt::kWord36),     U32("Word52", month_opt::kWord52),
    U32("Word56", month_opt::kWord56),     U32("Word60", month_opt::kWord60),
    U32("FontSize", month_opt::kFontSize), U32("Word68", month_opt::kWord68),
    U32("Word72", month_opt::kWord72),     U32("Word76", month_opt::kWord76),
    U32("Word92", month_opt::kWord92),     U32("Word96", month_opt::kWord96),
    U32("Word100", month_opt::kWord100),
};

constexpr FieldInfo kYearOptFields[] = {U32("ViewCode", year_opt::kViewCode)};

constexpr FieldInfo kTasksOptFields[] = {
    U32("FontSize", tasks_opt::kFontSize),
    U32("Word4", tasks_opt::kWord4),
    U32("Word8", tasks_opt::kWord8),
    U32("Word12", tasks_opt::kWord12),
    U32("Word16", tasks_opt::kWord16),
    U32("Word20", tasks_opt::kWord20),
    U16("Half28", tasks_opt::kHalf28),
    U16("Half30", tasks_opt::kHalf30),
    U32("PreviewFontSize", tasks_opt::kPreviewFontSize),
    U32("Word36", tasks_opt::kWord36),
};

// NotEnglish is inverted, with 1 for a suite that is not English, so its value should not be read
// as an English flag.
constexpr FieldInfo kContactsOptFields[] = {
    U32("FontSize", contacts_opt::kFontSize),
    U32("PreviewFontSize", contacts_opt::kPreviewFontSize),
    U32("Word8", contacts_opt::kWord8),
    U32("Word12", contacts_opt::kWord12),
    U32("Word20", contacts_opt::kWord20),
    U32("Word24", contacts_opt::kWord24),
    U32("Word32", contacts_opt::kWord32),
    U32("Word36", contacts_opt::kWord36),
    U32("Word40", contacts_opt::kWord40),
    U32("Word44", contacts_opt::kWord44),
    U32("Word48", contacts_opt::kWord48),
    U32("Word52", contacts_opt::kWord52),
    U32("NotEnglish", contacts_opt::kNotEnglish),
    U32("Word60", contacts_opt::kWord60),
};

constexpr FieldInfo kAlarmNotesOptFields[] = {
    U32("FontSize", alarm_notes_opt::kFontSize),
    U32("Word4", alarm_notes_opt::kWord4),
};

// Shared by the today, agenda, hourly day, hourly week and week blocks, which have their filter at
// the same offset. A field added here would appear in all five, so a view that needs more gets a
// table of its own, as the month does.
constexpr FieldInfo kViewStateFields[] = {
    FieldInfo{"Filter", view_state::kFilter, K::Filter},
};

constexpr FieldInfo kMonthStateFields[] = {
    FieldInfo{"Filter", month_state::kFilter, K::Filter},
    U32("Word132", month_state::kWord132),
    U32("Word136", month_state::kWord136),
};

// Carried is listed as raw bytes, with its count already in bytes. The three words checked against
// 5 by ValidateTasksState are Word12, Word16 and Word304.
constexpr FieldInfo kTasksStateFields[] = {
    U32("Word0", tasks_state::kWord0),
    U32("Word4", tasks_state::kWord4),
    U32("Word8", tasks_state::kWord8),
    U32("Word12", tasks_state::kWord12),
    U32("Word16", tasks_state::kWord16),
    U32("Word20", tasks_state::kWord20),
    U16("Half24", tasks_state::kHalf24),
    U16("Half26", tasks_state::kHalf26),
    U16("Half32", tasks_state::kHalf32),
    FieldInfo{"Filter", tasks_state::kFilter, K::Filter},
    FieldInfo{"Carried", tasks_state::kCarried, K::Bytes, tasks_state::kCarriedSize},
    U32("Word304", tasks_state::kWord304),
    U16("Proportion", tasks_state::kProportion),
};

constexpr FieldInfo kContactsStateFields[] = {
    U32("Word0", contacts_state::kWord0),
    U32("Word4", contacts_state::kWord4),
    FieldInfo{"Filter", contacts_state::kFilter, K::Filter},
    U16("Half140", contacts_state::kHalf140),
    U16("Proportion", contacts_state::kProportion),
};

constexpr FieldInfo kAlarmNotesStateFields[] = {
    U16("Half0", alarm_notes_state::kHalf0),
    U32("Word4", alarm_notes_state::kWord4),
    U16("Proportion", alarm_notes_state::kProportion),
};

// The whole order is a single field of kViewOrderEntries words starting at kFirst, although
// ValidateViewOrder looks at the first word only.
constexpr FieldInfo kViewOrderFields[] = {
    FieldInfo{"Entries", view_order::kFirst, K::Words, kViewOrderEntries},
};

// A block of the record named by its member.
template <auto kMember>
constexpr BlockInfo MakeBlock(std::u16string_view valueName, std::span<const FieldInfo> fields) {
  // The member pointer is a template argument, so the two lambdas use it without capturing
  // anything. That lets them be stored in a constant table, and each block gets its own pair. The
  // size is read from the member's type through an unevaluated expression, so no Settings object
  // is created. Both spans refer to the record passed in and are valid only as long as it lives.
  return BlockInfo{
      valueName,
      std::remove_cvref_t<decltype(std::declval<Settings&>().*kMember)>::kSize,
      fields,
      [](const Settings& s) { return std::span<const std::uint8_t>((s.*kMember).bytes); },
      [](Settings& s) { return std::span<std::uint8_t>((s.*kMember).bytes); },
  };
}

// Joins each member to its value name and field table. The compiler cannot notice a table paired
// with the wrong member, since all tables have the same type, so check the three names of a row
// against each other. The text values, such as the category folder and the journal file, are not
// byte blocks of this kind and have no row.
constexpr BlockInfo kBlocks[] = {
    MakeBlock<&Settings::application>(kApplicationValue, kApplicationFields),
    MakeBlock<&Settings::coreGlobal>(kCoreGlobalValue, kCoreGlobalFields),
    MakeBlock<&Settings::coreDisplay>(kCoreDisplayValue, kCoreDisplayFields),
    MakeBlock<&Settings::coreNotes>(kCoreNotesValue, kCoreNotesFields),
    MakeBlock<&Settings::coreIcons>(kCoreIconsValue, kCoreIconsFields),
    MakeBlock<&Settings::coreJournal>(kCoreJournalValue, kCoreJournalFields),
    MakeBlock<&Settings::todayOpt>(kTodayOptValue, kTodayOptFields),
    MakeBlock<&Settings::todayState>(kTodayStateValue, kViewStateFields),
    MakeBlock<&Settings::agendaOpt>(kAgendaOptValue, kAgendaOptFields),
    MakeBlock<&Settings::agendaState>(kAgendaStateValue, kViewStateFields),
    MakeBlock<&Settings::hourlyDayOpt>(kHourlyDayOptValue, kHourlyDayOptFields),
    MakeBlock<&Settings::hourlyDayState>(kHourlyDayStateValue, kViewStateFields),
    MakeBlock<&Settings::hourlyWeekOpt>(kHourlyWeekOptValue, kHourlyWeekOptFields),
    MakeBlock<&Settings::hourlyWeekState>(kHourlyWeekStateValue, kViewStateFields),
    MakeBlock<&Settings::weekOpt>(kWeekOptValue, kWeekOptFields),
    MakeBlock<&Settings::weekState>(kWeekStateValue, kViewStateFields),
    MakeBlock<&Settings::monthOpt>(kMonthOptValue, kMonthOptFields),
    MakeBlock<&Settings::monthState>(kMonthStateValue, kMonthStateFields),
    MakeBlock<&Settings::yearOpt>(kYearOptValue, kYearOptFields),
    MakeBlock<&Settings::tasksOpt>(kTasksOptValue, kTasksOptFields),
    MakeBlock<&Settings::tasksState>(kTasksStateValue, kTasksStateFields),
    MakeBlock<&Settings::contactsOpt>(kContactsOptValue, kContactsOptFields),
    MakeBlock<&Settings::contactsState>(kContactsStateValue, kContactsStateFields),
    MakeBlock<&Settings::alarmNotesOpt>(kAlarmNotesOptValue, kAlarmNotesOptFields),
    MakeBlock<&Settings::alarmNotesState>(kAlarmNotesStateValue, kAlarmNotesStateFields),
    MakeBlock<&Settings::viewOrder>(kViewOrderValue, kViewOrderFields),
};

}  // namespace

std::span<const BlockInfo> SettingsBlocks() {
  // The table has static storage, so the span and pointers to its entries stay valid for the whole
  // run.
  return kBlocks;
}

const BlockInfo* FindSettingsBlock(std::u16string_view valueName) {
  for (const BlockInfo& block : kBlocks) {
    // The names are compared exactly, including case. The search stops at the first match, so a
    // value name should appear once in the table.
    if (block.valueName == valueName) return &block;
  }
  // An unknown name is reported as a null pointer, which the caller has to test before using the
  // block.
  return nullptr;
}

// Returns the size of a field in bytes. A text field with a count of 32 takes 64 bytes, and seven
// days of working hours take 28. For the fixed-width kinds and the filter the count is ignored.
std::size_t FieldSize(const FieldInfo& field) {
  switch (field.kind) {
    case FieldKind::U32:
    case FieldKind::S32:
      return 4;
    case FieldKind::U16:
      return 2;
    case FieldKind::Text:
      return 2 * field.count;
    case FieldKind::Filter:
      return kCategoryFilterSize;
    case FieldKind::WorkingHours:
    case FieldKind::Words:
      return 4 * field.count;
    case FieldKind::Bytes:
      return field.count;
  }
  // Reached for a kind without a case above. A new FieldKind needs its own case, or its fields
  // will measure 0 bytes.
  return 0;
}

}  // namespace qv::settings
