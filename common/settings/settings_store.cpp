// LoadSettings and SaveSettings: the record to and from the suite key.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "common/colours/colours.h"
#include "common/platform/errors.h"
#include "common/platform/registry/registry.h"
#include "common/platform/resources.h"
#include "common/settings/settings.h"
#include "common/settings/settings_rules.h"

namespace qv::settings {

using namespace qv::platform;

namespace {

// Closes the key it holds when it goes.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  bool Create(HKey parent, std::u16string_view path) {
    return RegCreateKeyEx(parent, path, &key_) == ERROR_SUCCESS;
  }
  HKey get() const { return key_; }

 private:
  HKey key_;
};

// A stored value of type `type` no longer than `bytes` fills their leading bytes; a
// longer one, or one of another type, leaves them alone.
bool ReadBytes(HKey key, std::u16string_view name, std::uint32_t type,
               std::span<std::uint8_t> bytes) {
  std::array<std::uint8_t, tasks_state::kSize> scratch;  // the largest block
  if (bytes.size() > scratch.size()) return false;
  auto size = static_cast<std::uint32_t>(bytes.size());
  std::uint32_t stored = REG_NONE;
  if (RegQueryValueEx(key, name, &stored, scratch.data(), &size) != ERROR_SUCCESS ||
      stored != type) {
    return false;
  }
  std::copy_n(scratch.begin(), size, bytes.begin());
  return true;
}

template <std::size_t N>
bool ReadBlock(HKey key, std::u16string_view name, Block<N>& block) {
  return ReadBytes(key, name, REG_BINARY, block.bytes);
}

// A REG_DWORD under the same rule.
template <class T>
void ReadWord(HKey key, std::u16string_view name, T& value) {
  Block<4> word;
  word.SetU32(0, static_cast<std::uint32_t>(value));
  if (ReadBytes(key, name, REG_DWORD, word.bytes)) value = static_cast<T>(word.U32(0));
}

// "LineIndex" is a 4-byte REG_BINARY.
void ReadBinaryWord(HKey key, std::u16string_view name, std::int32_t& value) {
  Block<4> word;
  word.SetS32(0, value);
  if (ReadBlock(key, name, word)) value = word.S32(0);
}

std::optional<std::uint32_t> StoredSize(HKey key, std::u16string_view name) {
  std::uint32_t size = 0;
  if (RegQueryValueEx(key, name, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  return size;
}

// A string that fits the buffer with its terminator; it ends at its first NUL. One
// stored without a terminator that fills the buffer is cut to leave room for it.
template <std::size_t N>
bool ReadText(HKey key, std::u16string_view name, FixedText<N>& text) {
  std::array<std::uint8_t, 2 * N> bytes{};
  std::uint32_t size = bytes.size();
  std::uint32_t type = REG_NONE;
  if (RegQueryValueEx(key, name, &type, bytes.data(), &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == u'\0') break;
    units.push_back(unit);
  }
  text.Set(units);
  return true;
}

template <std::size_t N>
void WriteBlock(HKey key, std::u16string_view name, const Block<N>& block) {
  RegSetValueEx(key, name, REG_BINARY, block.bytes.data(), static_cast<std::uint32_t>(N));
}

void WriteBinaryWord(HKey key, std::u16string_view name, std::uint32_t value) {
  Block<4> word;
  word.SetU32(0, value);
  WriteBlock(key, name, word);
}

// "Tasks.State" by its stored size: the current layout, the earlier one of 104 bytes
// moved field by field, or nothing for any other size. True when the earlier layout was
// moved.
bool ReadTasksState(HKey key, Block<tasks_state::kSize>& block) {
  using namespace tasks_state;
  const std::optional<std::uint32_t> size = StoredSize(key, kTasksStateValue);
  if (size == kSize) {
    ReadBlock(key, kTasksStateValue, block);
  } else if (size == kEarlierSize) {
    Block<kEarlierSize> earlier;
    if (ReadBlock(key, kTasksStateValue, earlier)) {
      rules::MoveEarlierTasksState(earlier.bytes, block);
      return true;
    }
  }
  return false;
}

void ReadSingleValues(HKey key, Settings& s) {
  ReadBinaryWord(key, kLineIndexValue, s.lineIndex);
  ReadWord(key, kAllowEndCallValue, s.allowEndCall);
  ReadWord(key, kEnableTaskMonitorValue, s.enableTaskMonitor);
  ReadBlock(key, kViewOrderValue, s.viewOrder);
  ReadWord(key, kUseDialingSettingsValue, s.useDialingSettings);
  ReadWord(key, kDisplayExtStateValue, s.displayExtState);
  ReadWord(key, kEnableCompanyDialingValue, s.enableCompanyDialing);
  ReadWord(key, kDisplayUndatedTasksPosValue, s.displayUndatedTasksPos);
  ReadWord(key, kWrapTasksValue, s.wrapTasks);
  ReadWord(key, kShowPriorityValue, s.showPriority);
  ReadWord(key, kAddExtraValue, s.addExtra);
  ReadWord(key, kYearViewModeValue, s.yearViewMode);
  ReadWord(key, kYearCurrentColorValue, s.yearCurrentColor);
}

void WriteSingleValues(HKey key, const Settings& s) {
  WriteBinaryWord(key, kLineIndexValue, static_cast<std::uint32_t>(s.lineIndex));
  RegWriteDword(key, kAllowEndCallValue, s.allowEndCall);
  RegWriteDword(key, kEnableTaskMonitorValue, s.enableTaskMonitor);
  WriteBlock(key, kViewOrderValue, s.viewOrder);
  RegWriteDword(key, kUseDialingSettingsValue, s.useDialingSettings);
  RegWriteDword(key, kDisplayExtStateValue, s.displayExtState);
  RegWriteDword(key, kEnableCompanyDialingValue, s.enableCompanyDialing);
  RegWriteDword(key, kDisplayUndatedTasksPosValue, s.displayUndatedTasksPos);
  RegWriteDword(key, kWrapTasksValue, s.wrapTasks);
  RegWriteDword(key, kShowPriorityValue, s.showPriority);
  RegWriteDword(key, kAddExtraValue, s.addExtra);
  RegWriteDword(key, kYearViewModeValue, s.yearViewMode);
  RegWriteDword(key, kYearCurrentColorValue, s.yearCurrentColor);
}

// Each view's filter from its "CatFilter." value (exactly 132 bytes, else the default)
// into its state block. A filter with categories but no view bit is from an earlier
// version: it gets its view's bit and goes to the program's saved filters.
//
// An installation old enough to keep "Tasks.State" in its 104-byte layout may have no
// "CatFilter.Tasks" yet: the filter moved out of the earlier block is then the only
// copy, and it takes the default's place (`migratedTasksFilter`). Copying the default
// over it would lose it for good at the next save.
void LoadViewFilters(HKey key, Settings& s, SavedFilterHandOver* handOver,
                     bool migratedTasksFilter) {
  for (const rules::ViewFilterPlace& place : rules::ViewFilterPlaces()) {
    CategoryFilter filter = CategoryFilter::Default();
    if (migratedTasksFilter && place.viewBit == kTasksFilterBit) {
      const std::span<const std::uint8_t> moved = rules::FilterArea(s, place.viewBit);
      std::copy(moved.begin(), moved.end(), filter.bytes.begin());
    }
    if (StoredSize(key, place.valueName) == kCategoryFilterSize) {
      CategoryFilter stored = CategoryFilter::Default();
      if (ReadBytes(key, place.valueName, REG_BINARY, stored.bytes)) filter = stored;
    }
    const std::uint32_t word = filter.Word();
    if ((word & kFilterHasCategories) != 0 && (word & kFilterViewBits) == 0) {
      filter.SetWord(word | place.viewBit);
      if (handOver != nullptr) handOver->HandOver(place.viewBit, filter);
    }
    const std::span<std::uint8_t> area = rules::FilterArea(s, place.viewBit);
    std::copy(filter.bytes.begin(), filter.bytes.end(), area.begin());
  }
}

void WriteViewFilters(HKey key, const Settings& s) {
  for (const rules::ViewFilterPlace& place : rules::ViewFilterPlaces()) {
    const std::span<const std::uint8_t> area = rules::FilterArea(s, place.viewBit);
    RegSetValueEx(key, place.valueName, REG_BINARY, area.data(),
                  static_cast<std::uint32_t>(area.size()));
  }
}

// Raises the system's glyph-cache limit to at least kGlyphCacheMinimum; gives the limit
// found (0 when there was none). A "limit" that is there but is no 4-byte number is
// someone else's value that we cannot read: it is left exactly as it is, and counts as 0.
std::uint32_t RaiseGlyphCacheLimit() {
  OpenKey cache;
  if (!cache.Create(HKEY_LOCAL_MACHINE, kGlyphCacheKey)) return 0;
  const std::optional<std::uint32_t> found = RegReadDword(cache.get(), kGlyphCacheLimitValue);
  if (!found && StoredSize(cache.get(), kGlyphCacheLimitValue)) return 0;
  if (found.value_or(0) < kGlyphCacheMinimum) {
    RegWriteDword(cache.get(), kGlyphCacheLimitValue, kGlyphCacheMinimum);
  }
  return found.value_or(0);
}

// Gives the glyph cache back the limit found by the last load. A limit that was not
// there (found as 0) is removed again rather than written as 0; only a number can be
// the one the load wrote, so a value that is none stays as it is.
void RestoreGlyphCacheLimit(std::uint32_t found) {
  OpenKey cache;
  if (!cache.Create(HKEY_LOCAL_MACHINE, kGlyphCacheKey)) return;
  if (found != 0) {
    RegWriteDword(cache.get(), kGlyphCacheLimitValue, found);
  } else if (RegReadDword(cache.get(), kGlyphCacheLimitValue)) {
    RegDeleteValue(cache.get(), kGlyphCacheLimitValue);
  }
}

// The colour values live in the colours module; a reset request leaves them at their
// defaults (and the stored colours in the registry until the next save).
void LoadColours(HKey suite, bool reset) {
  if (reset) {
    colours::ResetAllColors();
  } else {
    colours::ReadStoredColors(suite);
  }
}

}  // namespace

void rules::MoveEarlierTasksState(std::span<const std::uint8_t, tasks_state::kEarlierSize> earlier,
                                  Block<tasks_state::kSize>& block) {
  using namespace tasks_state;
  // The bitmap beyond the earlier 32 bytes (categories 256 and up) keeps what the block
  // holds, the clear bits of the default.
  std::copy_n(earlier.begin(), kEarlierKept, block.bytes.begin());
  std::copy_n(earlier.begin() + kEarlierKept, kCarriedSize, block.bytes.begin() + kCarried);
}

void LoadSettings(Settings& s, SavedFilterHandOver* handOver) {
  using namespace rules;
  // 1. The glyph cache, whatever becomes of the suite key.
  const std::uint32_t glyphCacheFound = RaiseGlyphCacheLimit();
  // 2.
  ApplyDefaultSettings(s);
  // 3.
  OpenKey suite;
  if (!suite.Create(HKEY_LOCAL_MACHINE, kSuiteKey)) return;
  const HKey key = suite.get();
  // 4.
  s.resetSettings = 0;
  s.resetColors = 0;
  ReadWord(key, kResetSettingsValue, s.resetSettings);
  ReadWord(key, kResetColorsValue, s.resetColors);
  RegWriteDword(key, kGlyphCacheFoundValue, glyphCacheFound);
  std::uint32_t verMajor = 0;
  ReadWord(key, kVerMajorValue, verMajor);
  s.currentVersion = verMajor == kCurrentVerMajor;
  ReadWord(key, kNoExitValue, s.noExit);
  ReadBlock(key, kApplicationValue, s.application);
  ValidateApplication(s.application);

  if (s.resetSettings != 0) {
    // 5. Only the count of saves survives a reset.
    s.application.SetU32(application::kStartView, kDefaultViewCode);
    s.application.SetU32(application::kWord28, 1);
    ClearInternalFormats(s.internalFormats);
  } else {
    // 6.
    ReadText(key, kCoreCategoriesValue, s.coreCategories);
    ReadBlock(key, kCoreGlobalValue, s.coreGlobal);
    ValidateCoreGlobal(s.coreGlobal);
    ReadBlock(key, kCoreDisplayValue, s.coreDisplay);
    ValidateCoreDisplay(s.coreDisplay);
    ReadBlock(key, kCoreNotesValue, s.coreNotes);
    ValidateCoreNotes(s.coreNotes);
    ReadBlock(key, kCoreIconsValue, s.coreIcons);
    ReadBlock(key, kCoreJournalValue, s.coreJournal);
    ReadText(key, kCoreJournalFileValue, s.coreJournalFile);
    ReadText(key, kCoreNotesAlarmValue, s.coreNotesAlarm);
    ReadText(key, kContactsGroupnameValue, s.contactsGroupname);
    if (s.contactsGroupname.Empty()) s.contactsGroupname.Set(SuiteString(kStrDefaultGroupname));
    ReadBlock(key, kTodayOptValue, s.todayOpt);
    ValidateTodayOpt(s.todayOpt);
    ReadBlock(key, kTodayStateValue, s.todayState);
    ReadBlock(key, kAgendaOptValue, s.agendaOpt);
    ValidateAgendaOpt(s.agendaOpt);
    ReadBlock(key, kAgendaStateValue, s.agendaState);
    ReadBlock(key, kHourlyDayOptValue, s.hourlyDayOpt);
    ValidateHourlyDayOpt(s.hourlyDayOpt);
    ReadBlock(key, kHourlyDayStateValue, s.hourlyDayState);
    ReadBlock(key, kHourlyWeekOptValue, s.hourlyWeekOpt);
    ValidateHourlyWeekOpt(s.hourlyWeekOpt);
    ReadBlock(key, kHourlyWeekStateValue, s.hourlyWeekState);
    ReadBlock(key, kWeekOptValue, s.weekOpt);
    ValidateWeekOpt(s.weekOpt);
    ReadBlock(key, kWeekStateValue, s.weekState);
    ReadBlock(key, kMonthOptValue, s.monthOpt);
    ValidateMonthOpt(s.monthOpt);
    ReadBlock(key, kMonthStateValue, s.monthState);
    ReadBlock(key, kYearOptValue, s.yearOpt);
    ValidateYearOpt(s.yearOpt);
    ReadBlock(key, kTasksOptValue, s.tasksOpt);
    ValidateTasksOpt(s.tasksOpt);
    const bool migratedTasksFilter = ReadTasksState(key, s.tasksState);
    ValidateTasksState(s.tasksState);
    ReadBlock(key, kContactsOptValue, s.contactsOpt);
    ValidateContactsOpt(s.contactsOpt);
    ReadBlock(key, kContactsStateValue, s.contactsState);
    ValidateContactsState(s.contactsState);
    ReadBlock(key, kAlarmNotesOptValue, s.alarmNotesOpt);
    ValidateAlarmNotesOpt(s.alarmNotesOpt);
    ReadBlock(key, kAlarmNotesStateValue, s.alarmNotesState);
    ValidateAlarmNotesState(s.alarmNotesState);
    ReadSingleValues(key, s);
    ValidateViewOrder(s.viewOrder);
    LoadViewFilters(key, s, handOver, migratedTasksFilter);
    LoadInternalFormats(s.internalFormats);
  }

  // 7.
  LoadColours(key, s.resetColors != 0);
  // 8. The requests are honoured once.
  s.resetSettings = 0;
  s.resetColors = 0;
  RegWriteDword(key, kResetSettingsValue, 0);
  RegWriteDword(key, kResetColorsValue, 0);
}

void SaveSettings(Settings& s) {
  // 1.
  OpenKey suite;
  if (!suite.Create(HKEY_LOCAL_MACHINE, kSuiteKey)) return;
  const HKey key = suite.get();
  // 2.
  if (const std::optional<std::uint32_t> found = RegReadDword(key, kGlyphCacheFoundValue)) {
    RestoreGlyphCacheLimit(*found);
  }
  // 3.
  s.application.SetU32(application::kSaveCount, s.application.U32(application::kSaveCount) + 1);
  WriteBlock(key, kApplicationValue, s.application);
  WriteBlock(key, kCoreGlobalValue, s.coreGlobal);
  WriteBlock(key, kCoreDisplayValue, s.coreDisplay);
  WriteBlock(key, kCoreNotesValue, s.coreNotes);
  WriteBlock(key, kCoreIconsValue, s.coreIcons);
  WriteBlock(key, kCoreJournalValue, s.coreJournal);
  RegWriteString(key, kCoreCategoriesValue, s.coreCategories.View());
  RegWriteString(key, kCoreJournalFileValue, s.coreJournalFile.View());
  RegWriteString(key, kContactsGroupnameValue, s.contactsGroupname.View());
  RegWriteString(key, kCoreNotesAlarmValue, s.coreNotesAlarm.View());
  // 4.
  WriteViewFilters(key, s);
  // 5.
  WriteBlock(key, kTodayOptValue, s.todayOpt);
  WriteBlock(key, kTodayStateValue, s.todayState);
  WriteBlock(key, kAgendaOptValue, s.agendaOpt);
  WriteBlock(key, kAgendaStateValue, s.agendaState);
  WriteBlock(key, kHourlyDayOptValue, s.hourlyDayOpt);
  WriteBlock(key, kHourlyDayStateValue, s.hourlyDayState);
  WriteBlock(key, kHourlyWeekOptValue, s.hourlyWeekOpt);
  WriteBlock(key, kHourlyWeekStateValue, s.hourlyWeekState);
  WriteBlock(key, kWeekOptValue, s.weekOpt);
  WriteBlock(key, kWeekStateValue, s.weekState);
  WriteBlock(key, kMonthOptValue, s.monthOpt);
  WriteBlock(key, kMonthStateValue, s.monthState);
  WriteBlock(key, kYearOptValue, s.yearOpt);
  WriteBlock(key, kTasksOptValue, s.tasksOpt);
  WriteBlock(key, kTasksStateValue, s.tasksState);
  WriteBlock(key, kContactsOptValue, s.contactsOpt);
  WriteBlock(key, kContactsStateValue, s.contactsState);
  WriteBlock(key, kAlarmNotesOptValue, s.alarmNotesOpt);
  WriteBlock(key, kAlarmNotesStateValue, s.alarmNotesState);
  // 6.
  WriteSingleValues(key, s);
  colours::WriteStoredColors(key);
}

}  // namespace qv::settings
