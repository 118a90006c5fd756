// The defaults of the settings record, the validation rules of its blocks and its
// accessors.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>

#include "common/platform/device/device_info.h"
#include "common/platform/files.h"
#include "common/platform/resources.h"
#include "common/settings/settings.h"
#include "common/settings/settings_rules.h"

namespace qv::settings {

using namespace qv::platform;

namespace {

// Sets the u32 at each offset to `value`.
template <std::size_t N>
void SetWords(Block<N>& block, std::initializer_list<std::size_t> offsets, std::uint32_t value) {
  // Offsets not in the list keep what they held, so the Default functions clear the block first
  // and then name just the words that differ from the cleared state.
  for (std::size_t offset : offsets)
    block.SetU32(offset, value);
}

// Keeps a u32 font size from kMinFontSize to kMaxFontSize, both ends included. A size on either
// side becomes kDefaultFontSize and not the nearest limit, so a huge stored number does not turn
// into the largest font.
template <std::size_t N>
void FontSizeRule(Block<N>& block, std::size_t offset) {
  const std::uint32_t size = block.U32(offset);
  if (size < kMinFontSize || size > kMaxFontSize) block.SetU32(offset, kDefaultFontSize);
}

// A u32 above `max` becomes `replacement`.
template <std::size_t N>
void MaxRule(Block<N>& block, std::size_t offset, std::uint32_t max, std::uint32_t replacement) {
  // The limit itself is a legal value. With max 5 and replacement 0, a stored 5 stays and a stored
  // 6 becomes 0.
  if (block.U32(offset) > max) block.SetU32(offset, replacement);
}

// The same rule as MaxRule for a 16-bit field. It has to be used for the half-word fields, because
// a 32-bit write at such an offset would also overwrite the two bytes after it.
template <std::size_t N>
void MaxRule16(Block<N>& block, std::size_t offset, std::uint16_t max, std::uint16_t replacement) {
  if (block.U16(offset) > max) block.SetU16(offset, replacement);
}

// A u32 outside `allowed` becomes `replacement`.
template <std::size_t N>
void OneOfRule(Block<N>& block, std::size_t offset, std::initializer_list<std::uint32_t> allowed,
               std::uint32_t replacement) {
  const std::uint32_t value = block.U32(offset);
  // The first match leaves the block untouched; the write below is reached when no allowed value
  // matches. With {5, 10, 15, 30, 60} and replacement 30, a stored 15 stays and a stored 20
  // becomes 30.
  for (std::uint32_t ok : allowed) {
    if (value == ok) return;
  }
  block.SetU32(offset, replacement);
}

// Copies a whole category filter into the block at `offset`. std::copy does not check the target,
// so the filter must not hold more bytes than the kCategoryFilterSize bytes taken from the block.
template <std::size_t N>
void SetFilter(Block<N>& block, std::size_t offset, const CategoryFilter& filter) {
  std::span<std::uint8_t> area = block.Bytes(offset, kCategoryFilterSize);
  std::copy(filter.bytes.begin(), filter.bytes.end(), area.begin());
}

// Packs one day's hours into a u32, with the start minute in the low 16 bits and the end minute in
// the high 16. 480 and 1020 give 0x03FC01E0. The start must fit in 16 bits, or its upper bits
// would mix with the end; ValidateCoreGlobal splits the word the same way.
constexpr std::uint32_t WorkingDay(std::uint32_t start, std::uint32_t end) {
  return start | (end << 16);
}

// The program's folder with "Categories": the module path cut after its last "\". Empty
// when the path has no "\" or the result would not fit its buffer.
std::u16string DefaultCategoryFolder() {
  const std::u16string module = ModuleDevicePath();
  const std::size_t slash = module.rfind(u'\\');
  if (slash == std::u16string::npos) return std::u16string();
  // The cut keeps the backslash, so only the folder name has to be added:
  // "\Programs\Suite\app.exe" has its last "\" at index 15, the first 16 characters stay, and the
  // result is "\Programs\Suite\Categories".
  std::u16string folder = module.substr(0, slash + 1) + u"Categories";
  // A result of exactly kTextPathLength characters is refused too, which leaves one place free in
  // a buffer of that length.
  if (folder.size() >= kTextPathLength) return std::u16string();
  return folder;
}

// Like the other Default functions, it clears the block before setting single fields, so nothing
// from an earlier state of the record survives. Clearing last would wipe the defaults just
// written.
void DefaultApplication(Block<application::kSize>& b) {
  b.Clear();
  b.SetU32(application::kStartView, kDefaultViewCode);
  b.SetU32(application::kWord28, 1);
}

void DefaultCoreGlobal(Block<core_global::kSize>& b) {
  using namespace core_global;
  b.Clear();
  b.SetU32(kWord0, 15);
  SetWords(b, {kWord8, kWord24, kWord28, kFlag48, kFlag52, kWord88}, 1);
  SetWords(b, {kMinutes40, kMinutes44}, kWorkStart);
  // Entries 1 to 5 get the standard hours. Entry 0 and those after 5 keep the cleared value, which
  // ValidateCoreGlobal also accepts, since it replaces hours only when they are out of range or
  // reversed.
  for (std::size_t day = 1; day <= 5; ++day)
    b.SetU32(kWorkingHours + 4 * day, WorkingDay(kWorkStart, kWorkEnd));
}

void DefaultCoreDisplay(Block<core_display::kSize>& b) {
  using namespace core_display;
  b.Clear();
  SetWords(b, {kWord0, kWord8, kWord12, kWord16, kEditorMode, kWord164}, 1);
  b.SetText(kFontFace, kFontFaceRoom, u"Tahoma");
  b.SetU32(kWord172, 5);
}

// The three values set to 2 here are also what ValidateCoreNotes puts back for a mode above 3, so
// a damaged mode returns to its default.
void DefaultCoreNotes(Block<core_notes::kSize>& b) {
  using namespace core_notes;
  b.Clear();
  SetWords(b, {kInkMode, kSecondInkMode, kWord8}, 2);
  b.SetU32(kZoom, 1);
  b.SetU16(kHalf24, 10);
  b.SetText(kFontFace, kFontFaceRoom, u"Tahoma");
}

// The platform is passed in rather than asked for here, so ApplyDefaultSettings queries it once.
// Only the last two half words depend on it: both are 1 on a Pocket PC and 0 elsewhere.
void DefaultTodayOpt(Block<today_opt::kSize>& b, bool pocketPc) {
  using namespace today_opt;
  b.Clear();
  b.SetU32(kFontSize, kDefaultFontSize);
  SetWords(b,
           {kWord4, kWord8, kWord12, kWord16, kWord20, kWord24, kWord28, kWord48, kWord56, kWord72,
            kWord76, kWord92},
           1);
  b.SetU16(kHalf64, 1);
  b.SetU16(kHalf66, 2);
  b.SetU16(kHalf68, pocketPc ? 1 : 0);
  b.SetU16(kHalf70, pocketPc ? 1 : 0);
}

void DefaultAgendaOpt(Block<agenda_opt::kSize>& b) {
  using namespace agenda_opt;
  b.Clear();
  b.SetU32(kWord0, 5);
  b.SetU32(kFontSize, kDefaultFontSize);
  SetWords(b, {kWord40, kWord48, kWord52, kWord56, kWord64, kWord68, kWord84, kWord92}, 1);
}

void DefaultHourlyDayOpt(Block<hourly_day_opt::kSize>& b) {
  using namespace hourly_day_opt;
  b.Clear();
  b.SetU32(kFontSize, kDefaultFontSize);
  SetWords(b, {kWord4, kWord8, kWord12}, 1);
  b.SetU32(kSlotMinutes, 30);
}

// The slot length, day count and view code set here are the same values that ValidateHourlyWeekOpt
// uses as replacements. Change them in both places, or a repaired block will differ from a fresh
// one.
void DefaultHourlyWeekOpt(Block<hourly_week_opt::kSize>& b) {
  using namespace hourly_week_opt;
  b.Clear();
  b.SetU32(kFontSize, kDefaultFontSize);
  SetWords(b, {kWord8, kWord12, kWord24}, 1);
  b.SetU32(kSlotMinutes, 30);
  b.SetU32(kDaysShown, 7);
  b.SetU32(kViewCode, 105);
}

void DefaultWeekOpt(Block<week_opt::kSize>& b) {
  using namespace week_opt;
  b.Clear();
  b.SetU32(kWord4, 1);
  b.SetU32(kFontSize, kDefaultFontSize);
  SetWords(b, {kWord48, kWord56, kWord60, kWord68, kWord76}, 1);
  // Mode 2 and 7 days belong together: ValidateWeekOpt derives the day count from the mode, and
  // its table gives 7 for mode 2.
  b.SetU32(kDaysMode, 2);
  b.SetU32(kDaysShown, 7);
}

void DefaultMonthOpt(Block<month_opt::kSize>& b) {
  using namespace month_opt;
  b.Clear();
  SetWords(b, {kWord12, kWord36, kWord52, kWord56, kWord60, kWord68, kWord72, kWord92}, 1);
  b.SetU32(kFontSize, kDefaultFontSize);
}

void DefaultTasksOpt(Block<tasks_opt::kSize>& b) {
  using namespace tasks_opt;
  b.Clear();
  b.SetU32(kFontSize, kDefaultFontSize);
  SetWords(b, {kWord4, kWord12, kWord16, kWord36}, 1);
  b.SetU32(kWord20, 7);
  b.SetU16(kHalf28, 1);
  b.SetU16(kHalf30, 1);
  b.SetU32(kPreviewFontSize, kDefaultFontSize);
}

void DefaultContactsOpt(Block<contacts_opt::kSize>& b, bool phoneEdition, bool english) {
  using namespace contacts_opt;
  b.Clear();
  // The contacts block has a default size of its own, so the name is written with its namespace to
  // keep it apart from the kDefaultFontSize used by the other views.
  b.SetU32(kFontSize, contacts_opt::kDefaultFontSize);
  b.SetU32(kPreviewFontSize, contacts_opt::kDefaultFontSize);
  SetWords(b, {kWord8, kWord32, kWord36, kWord52}, 1);
  b.SetU32(kWord48, phoneEdition ? 0 : 1);
  // The flag is stored inverted: 0 for an English suite and 1 for every other language.
  b.SetU32(kNotEnglish, english ? 0 : 1);
}

// The filter of this block does not start the block as in the simple view states, so it is written
// at the block's own kFilter offset, between single fields.
void DefaultTasksState(Block<tasks_state::kSize>& b) {
  using namespace tasks_state;
  b.Clear();
  b.SetU32(kWord20, 1);
  b.SetU16(kHalf24, 1);
  b.SetU16(kHalf32, 1);
  SetFilter(b, kFilter, CategoryFilter::Default());
  b.SetU16(kProportion, kDefaultProportion);
}

void DefaultContactsState(Block<contacts_state::kSize>& b) {
  using namespace contacts_state;
  b.Clear();
  b.SetU32(kWord0, 1);
  b.SetU32(kWord4, 2);
  SetFilter(b, kFilter, CategoryFilter::Default());
  b.SetU16(kHalf140, 1);
  b.SetU16(kProportion, kDefaultProportion);
}

void DefaultAlarmNotesState(Block<alarm_notes_state::kSize>& b) {
  using namespace alarm_notes_state;
  b.Clear();
  b.SetU16(kHalf0, 1);
  b.SetU32(kWord4, 1);
  b.SetU16(kProportion, kDefaultProportion);
}

// Defaults for state blocks in which just the filter needs a value. It writes at offset 0, while
// FilterAreaOf reads these blocks at view_state::kFilter and month_state::kFilter, so those
// offsets must stay 0 for both to meet the same bytes.
template <std::size_t N>
void DefaultFilterOnly(Block<N>& b) {
  b.Clear();
  SetFilter(b, 0, CategoryFilter::Default());
}

// The filter area of a view's state block, for a const or a writable record.
template <class S>
auto FilterAreaOf(S& s, std::uint32_t viewBit) -> decltype(s.todayState.Bytes(0, 0)) {
  // Each view bit leads to its own block, and the month, tasks and contacts blocks use their own
  // filter offset. The return type follows Bytes, so a const record gives a read-only span and a
  // writable record gives one that can change it.
  switch (viewBit) {
    case kTodayFilterBit:
      return s.todayState.Bytes(view_state::kFilter, kCategoryFilterSize);
    case kHourlyDayFilterBit:
      return s.hourlyDayState.Bytes(view_state::kFilter, kCategoryFilterSize);
    case kHourlyWeekFilterBit:
      return s.hourlyWeekState.Bytes(view_state::kFilter, kCategoryFilterSize);
    case kWeekFilterBit:
      return s.weekState.Bytes(view_state::kFilter, kCategoryFilterSize);
    case kAgendaFilterBit:
      return s.agendaState.Bytes(view_state::kFilter, kCategoryFilterSize);
    case kMonthFilterBit:
      return s.monthState.Bytes(month_state::kFilter, kCategoryFilterSize);
    case kTasksFilterBit:
      return s.tasksState.Bytes(tasks_state::kFilter, kCategoryFilterSize);
    case kContactsFilterBit:
      return s.contactsState.Bytes(contacts_state::kFilter, kCategoryFilterSize);
    default:
      // An empty span marks a value that belongs to no view. ViewFilter relies on this by
      // comparing the size.
      return {};
  }
}

}  // namespace

// Sets the few members whose starting value is set here rather than by ApplyDefaultSettings alone.
// The view order and enableTaskMonitor are not touched by that function, so this is where they get
// their first values.
Settings::Settings() {
  fixedEditorWord = 1;
  enableTaskMonitor = 1;
  viewOrder.SetU32(view_order::kFirst, kDefaultViewCode);
}

// Resets the blocks, the text values and a group of plain members of an existing record.
// viewOrder, enableTaskMonitor, allowEndCall, useDialingSettings and displayExtState are left as
// they are, so a caller that wants them fresh too has to start from a new Settings object.
void ApplyDefaultSettings(Settings& s) {
  const bool pocketPc = IsPocketPC();
  const bool phoneEdition = IsPhoneEdition();
  // The comparison is exact, so a language code in another case or with a region added counts as
  // not English. The result feeds only the inverted flag of the contacts options.
  const bool english = SuiteString(kStrLanguageCode) == u"EN";

  DefaultApplication(s.application);
  DefaultCoreGlobal(s.coreGlobal);
  DefaultCoreDisplay(s.coreDisplay);
  DefaultCoreNotes(s.coreNotes);
  s.coreIcons.Clear();
  s.coreIcons.SetU32(core_icons::kIcons, 1023);
  s.coreJournal.Clear();
  // DefaultCategoryFolder can return an empty string, so the category folder may be empty even
  // after the defaults are applied.
  s.coreCategories.Set(DefaultCategoryFolder());
  s.coreJournalFile.Set(std::u16string(kPersonalFolder) + u"\\Quorvane.jnl");
  s.coreNotesAlarm.Set(u"Alarm1.wav");
  DefaultTodayOpt(s.todayOpt, pocketPc);
  DefaultFilterOnly(s.todayState);
  DefaultAgendaOpt(s.agendaOpt);
  DefaultFilterOnly(s.agendaState);
  DefaultHourlyDayOpt(s.hourlyDayOpt);
  DefaultFilterOnly(s.hourlyDayState);
  DefaultHourlyWeekOpt(s.hourlyWeekOpt);
  DefaultFilterOnly(s.hourlyWeekState);
  DefaultWeekOpt(s.weekOpt);
  DefaultFilterOnly(s.weekState);
  DefaultMonthOpt(s.monthOpt);
  DefaultFilterOnly(s.monthState);
  s.yearOpt.Clear();
  s.yearOpt.SetU32(year_opt::kViewCode, kDefaultViewCode);
  DefaultTasksOpt(s.tasksOpt);
  DefaultTasksState(s.tasksState);
  DefaultContactsOpt(s.contactsOpt, phoneEdition, english);
  s.contactsGroupname.Set(SuiteString(kStrDefaultGroupname));
  DefaultContactsState(s.contactsState);
  s.alarmNotesOpt.Clear();
  s.alarmNotesOpt.SetU32(alarm_notes_opt::kFontSize, kDefaultFontSize);
  DefaultAlarmNotesState(s.alarmNotesState);

  s.fixedEditorWord = 1;
  s.noExit = 0;
  // The member is signed because a Phone Edition device starts with -1, while other devices start
  // with 101.
  s.lineIndex = phoneEdition ? -1 : 101;
  s.wrapTasks = 1;
  s.showPriority = 1;
  s.addExtra = 0;
  s.yearViewMode = 0;
  s.yearCurrentColor = 0;
}

namespace rules {

void ValidateApplication(Block<application::kSize>& b) {
  const std::uint32_t view = b.U32(application::kStartView);
  // Codes of an earlier version, by their old number.
  constexpr std::array<std::uint32_t, 9> kEarlier = {100, 101, 102, 103, 200, 300, 0, 0, 104};
  // The code itself is the index into the table, and the size test has to come first to keep the
  // read inside it. 4 becomes 200 and 8 becomes 104. A 0 in the table means no translation, so 6
  // and 7 keep their value.
  if (view < kEarlier.size() && kEarlier[view] != 0) {
    b.SetU32(application::kStartView, kEarlier[view]);
  } else if (view >= 100) {
    // Codes from 100 up must be in the list, so 108 becomes kDefaultViewCode. Codes from 9 to 99
    // reach neither branch and stay unchanged.
    OneOfRule(b, application::kStartView,
              {100, 101, 102, 103, 104, 105, 106, 107, 200, 300, 400, 500}, kDefaultViewCode);
  }
}

void ValidateCoreGlobal(Block<core_global::kSize>& b) {
  using namespace core_global;
  // With both the limit and the replacement at 1, the rule turns every nonzero value into 1 and
  // leaves 0 alone.
  MaxRule(b, kFlag48, 1, 1);
  MaxRule(b, kFlag52, 1, 1);
  for (std::size_t day = 0; day < kWeekdays; ++day) {
    const std::size_t offset = kWorkingHours + 4 * day;
    const std::uint32_t hours = b.U32(offset);
    std::uint32_t start = hours & 0xFFFF;
    std::uint32_t end = hours >> 16;
    // Start and end are repaired separately first and compared afterwards. The order matters:
    // replacing a bad start by kWorkStart can place it after a valid early end, and then the
    // comparison resets both. Equal start and end are accepted, which lets a day of all zeros
    // pass.
    if (start > kMinutesPerDay) start = kWorkStart;
    if (end > kMinutesPerDay) end = kWorkEnd;
    if (start > end) {
      start = kWorkStart;
      end = kWorkEnd;
    }
    b.SetU32(offset, WorkingDay(start, end));
  }
  // While kWord84 is set, a zero in kWord92 is replaced by -2. The signed access is needed for the
  // negative number. With kWord84 at 0, a zero in kWord92 stays.
  if (b.U32(kWord84) != 0 && b.S32(kWord92) == 0) b.SetS32(kWord92, -2);
}

void ValidateCoreDisplay(Block<core_display::kSize>& b) {
  MaxRule(b, core_display::kWord172, 6, 5);
}

void ValidateCoreNotes(Block<core_notes::kSize>& b) {
  using namespace core_notes;
  MaxRule(b, kInkMode, 3, 2);
  MaxRule(b, kSecondInkMode, 3, 2);
  MaxRule(b, kWord8, 3, 2);
  MaxRule(b, kZoom, 4, 1);
  MaxRule16(b, kHalf22, 15, 0);
  // 10 is still legal and is also the default, but anything above it falls back to 2 and not to
  // that default.
  MaxRule16(b, kHalf24, 10, 2);
  MaxRule16(b, kSoundRepeat, 10, 0);
}

void ValidateTodayOpt(Block<today_opt::kSize>& b) {
  using namespace today_opt;
  FontSizeRule(b, kFontSize);
  MaxRule(b, kWord80, 5, 0);
  MaxRule(b, kWord84, 5, 0);
  MaxRule(b, kWord88, 5, 0);
}

void ValidateAgendaOpt(Block<agenda_opt::kSize>& b) {
  MaxRule(b, agenda_opt::kWord0, 31, 5);
  FontSizeRule(b, agenda_opt::kFontSize);
}

void ValidateHourlyDayOpt(Block<hourly_day_opt::kSize>& b) {
  FontSizeRule(b, hourly_day_opt::kFontSize);
  OneOfRule(b, hourly_day_opt::kSlotMinutes, {5, 10, 15, 30, 60}, 30);
}

// The day count and the view code are checked independently of each other, so a repaired count of
// 7 does not change a valid view code.
void ValidateHourlyWeekOpt(Block<hourly_week_opt::kSize>& b) {
  using namespace hourly_week_opt;
  FontSizeRule(b, kFontSize);
  OneOfRule(b, kSlotMinutes, {5, 10, 15, 30, 60}, 30);
  OneOfRule(b, kDaysShown, {5, 6, 7}, 7);
  OneOfRule(b, kViewCode, {100, 101, 105}, 105);
}

void ValidateWeekOpt(Block<week_opt::kSize>& b) {
  using namespace week_opt;
  MaxRule(b, kWord4, 2, 1);
  FontSizeRule(b, kFontSize);
  MaxRule(b, kWord12, 1, 0);
  // This has to run before the table lookup below, because the mode is used as an index there and
  // the table has entries for 0 to 3 only.
  MaxRule(b, kDaysMode, 3, 2);
  constexpr std::uint32_t kDaysOfMode[] = {5, 6, 7, 7};
  // The stored day count is not checked but overwritten from the mode. Mode 0 gives 5 days, mode 1
  // gives 6, and a stored mode of 9 first becomes 2 and then gives 7.
  b.SetU32(kDaysShown, kDaysOfMode[b.U32(kDaysMode)]);
}

void ValidateMonthOpt(Block<month_opt::kSize>& b) {
  MaxRule(b, month_opt::kWord4, 2, 0);
  FontSizeRule(b, month_opt::kFontSize);
}

// The accepted codes are a smaller set than for the start view: 103, 104 and 107, for example, are
// valid there but become kDefaultViewCode here.
void ValidateYearOpt(Block<year_opt::kSize>& b) {
  OneOfRule(b, year_opt::kViewCode, {100, 101, 102, 105, 106}, kDefaultViewCode);
}

void ValidateTasksOpt(Block<tasks_opt::kSize>& b) {
  FontSizeRule(b, tasks_opt::kFontSize);
  FontSizeRule(b, tasks_opt::kPreviewFontSize);
}

// Three words above 5 fall back to 0, and the proportion falls back to its default. The filter and
// the other fields are not checked.
void ValidateTasksState(Block<tasks_state::kSize>& b) {
  using namespace tasks_state;
  MaxRule(b, kWord12, 5, 0);
  MaxRule(b, kWord16, 5, 0);
  MaxRule(b, kWord304, 5, 0);
  MaxRule16(b, kProportion, kMaxProportion, kDefaultProportion);
}

void ValidateContactsOpt(Block<contacts_opt::kSize>& b) {
  // An invalid size becomes 8 like everywhere else, although the default here is 9.
  FontSizeRule(b, contacts_opt::kFontSize);
  FontSizeRule(b, contacts_opt::kPreviewFontSize);
}

void ValidateContactsState(Block<contacts_state::kSize>& b) {
  MaxRule16(b, contacts_state::kProportion, kMaxProportion, kDefaultProportion);
}

void ValidateAlarmNotesOpt(Block<alarm_notes_opt::kSize>& b) {
  FontSizeRule(b, alarm_notes_opt::kFontSize);
}

void ValidateAlarmNotesState(Block<alarm_notes_state::kSize>& b) {
  MaxRule16(b, alarm_notes_state::kProportion, kMaxProportion, kDefaultProportion);
}

// Only the first entry is checked; the later entries of the order pass through unchanged. The
// range is 100 to 107 with both ends included, so 200, which is valid as a start view, is replaced
// here.
void ValidateViewOrder(Block<view_order::kSize>& b) {
  const std::uint32_t first = b.U32(view_order::kFirst);
  if (first < 100 || first > 107) b.SetU32(view_order::kFirst, kDefaultViewCode);
}

// Pairs the value name of each view's filter with the bit that FilterArea understands. The table
// is static, so the returned span stays valid after the call. A new row also needs a case in
// FilterAreaOf, or its area will be empty.
std::span<const ViewFilterPlace> ViewFilterPlaces() {
  static constexpr ViewFilterPlace kPlaces[] = {
      {u"CatFilter.Today", kTodayFilterBit},
      {u"CatFilter.HourlyDay", kHourlyDayFilterBit},
      {u"CatFilter.HourlyWeek", kHourlyWeekFilterBit},
      {u"CatFilter.Week", kWeekFilterBit},
      {u"CatFilter.Agenda", kAgendaFilterBit},
      {u"CatFilter.Month", kMonthFilterBit},
      {u"CatFilter.Tasks", kTasksFilterBit},
      {u"CatFilter.Contacts", kContactsFilterBit},
  };
  return kPlaces;
}

// The span points into the record, so writing through it changes the view's filter directly. It
// must not outlive the record. The switch compares the whole value, so pass one filter constant
// and not a combination.
std::span<std::uint8_t> FilterArea(Settings& s, std::uint32_t viewBit) {
  return FilterAreaOf(s, viewBit);
}

std::span<const std::uint8_t> FilterArea(const Settings& s, std::uint32_t viewBit) {
  return FilterAreaOf(s, viewBit);
}

}  // namespace rules

// ---- accessors ----

std::uint32_t GlobalWord0(const Settings& s) {
  // The accessors from here on read and write the record as it stands. They apply no range rules,
  // so a value outside the limits is handed on until the matching Validate function has run.
  return s.coreGlobal.U32(core_global::kWord0);
}
std::uint32_t GlobalWord8(const Settings& s) {
  return s.coreGlobal.U32(core_global::kWord8);
}
std::uint32_t GlobalWord24(const Settings& s) {
  return s.coreGlobal.U32(core_global::kWord24);
}
std::uint32_t GlobalMinutes40(const Settings& s) {
  return s.coreGlobal.U32(core_global::kMinutes40);
}
std::uint32_t GlobalFlag48(const Settings& s) {
  return s.coreGlobal.U32(core_global::kFlag48);
}
std::uint32_t GlobalWord84(const Settings& s) {
  return s.coreGlobal.U32(core_global::kWord84);
}
bool GlobalWord84Set(const Settings& s) {
  // After ValidateCoreGlobal has run, true here also means that GlobalWord92 is not 0.
  return GlobalWord84(s) != 0;
}
std::int32_t GlobalWord92(const Settings& s) {
  // Read as signed, since validation may store -2 here; as unsigned it would show up as
  // 4294967294.
  return s.coreGlobal.S32(core_global::kWord92);
}

std::u16string DisplayFontFace(const Settings& s) {
  return s.coreDisplay.Text(core_display::kFontFace, core_display::kFontFaceRoom);
}
std::uint32_t DisplayFontWord(const Settings& s) {
  return s.coreDisplay.U32(core_display::kFontWord);
}
void SetDisplayFontFace(Settings& s, std::u16string_view face) {
  s.coreDisplay.SetText(core_display::kFontFace, core_display::kFontFaceRoom, face);
}
void SetDisplayFontWord(Settings& s, std::uint32_t value) {
  s.coreDisplay.SetU32(core_display::kFontWord, value);
}
std::uint32_t DisplayEditorMode(const Settings& s) {
  return s.coreDisplay.U32(core_display::kEditorMode);
}

std::uint32_t FixedEditorWord(const Settings& s) {
  // A plain member and not part of the display block, so clearing that block does not affect it.
  return s.fixedEditorWord;
}

std::uint32_t NoteInkMode(const Settings& s) {
  return s.coreNotes.U32(core_notes::kInkMode);
}
std::uint32_t NoteSecondInkMode(const Settings& s) {
  return s.coreNotes.U32(core_notes::kSecondInkMode);
}
std::uint32_t NoteWord8(const Settings& s) {
  return s.coreNotes.U32(core_notes::kWord8);
}
std::uint32_t NoteZoom(const Settings& s) {
  return s.coreNotes.U32(core_notes::kZoom);
}
std::uint16_t NoteHalf20(const Settings& s) {
  // ValidateCoreNotes has no rule for this half word, so any 16-bit value can come back.
  return s.coreNotes.U16(core_notes::kHalf20);
}
std::uint16_t NoteHalf22(const Settings& s) {
  return s.coreNotes.U16(core_notes::kHalf22);
}
std::uint16_t NoteHalf24(const Settings& s) {
  return s.coreNotes.U16(core_notes::kHalf24);
}
std::u16string NoteFontFace(const Settings& s) {
  return s.coreNotes.Text(core_notes::kFontFace, core_notes::kFontFaceRoom);
}
void SetNoteInkMode(Settings& s, std::uint32_t v) {
  // Stores the value unchecked. A mode above 3 stays in the record until ValidateCoreNotes turns
  // it into 2.
  s.coreNotes.SetU32(core_notes::kInkMode, v);
}
void SetNoteSecondInkMode(Settings& s, std::uint32_t v) {
  s.coreNotes.SetU32(core_notes::kSecondInkMode, v);
}
void SetNoteWord8(Settings& s, std::uint32_t v) {
  s.coreNotes.SetU32(core_notes::kWord8, v);
}
void SetNoteZoom(Settings& s, std::uint32_t v) {
  s.coreNotes.SetU32(core_notes::kZoom, v);
}
void SetNoteHalf20(Settings& s, std::uint16_t v) {
  s.coreNotes.SetU16(core_notes::kHalf20, v);
}
void SetNoteHalf22(Settings& s, std::uint16_t v) {
  s.coreNotes.SetU16(core_notes::kHalf22, v);
}
void SetNoteHalf24(Settings& s, std::uint16_t v) {
  s.coreNotes.SetU16(core_notes::kHalf24, v);
}

std::uint32_t JournalFlags(const Settings& s) {
  return s.coreJournal.U32(core_journal::kFlags);
}
std::uint32_t JournalWord4(const Settings& s) {
  return s.coreJournal.U32(core_journal::kWord4);
}
std::uint32_t JournalWord8(const Settings& s) {
  return s.coreJournal.U32(core_journal::kWord8);
}
void SetJournalWord4(Settings& s, std::uint32_t v) {
  s.coreJournal.SetU32(core_journal::kWord4, v);
}
void SetJournalWord8(Settings& s, std::uint32_t v) {
  s.coreJournal.SetU32(core_journal::kWord8, v);
}
std::u16string_view JournalFile(const Settings& s) {
  // The view owns no text. Copy it if it has to outlast the record or a later change of the path.
  return s.coreJournalFile.View();
}

std::u16string_view CategoryFolder(const Settings& s) {
  return s.coreCategories.View();
}

std::uint32_t PreviewFontSize(const Settings& s, pim::ItemType type) {
  // Appointments have no size of their own and share the one kept in the tasks options. Any type
  // other than these three gets a fixed 9, which no setting changes.
  switch (type) {
    case pim::ItemType::Appointment:
    case pim::ItemType::Task:
      return s.tasksOpt.U32(tasks_opt::kPreviewFontSize);
    case pim::ItemType::Contact:
      return s.contactsOpt.U32(contacts_opt::kPreviewFontSize);
    default:
      return 9;
  }
}

std::uint32_t ContactWord24(const Settings& s) {
  return s.contactsOpt.U32(contacts_opt::kWord24);
}
std::uint32_t ContactWord48(const Settings& s) {
  // The default depends on the device: 0 on Phone Edition and 1 elsewhere.
  return s.contactsOpt.U32(contacts_opt::kWord48);
}
std::uint32_t ContactWord52(const Settings& s) {
  return s.contactsOpt.U32(contacts_opt::kWord52);
}
std::int32_t LineIndex(const Settings& s) {
  return s.lineIndex;
}
std::uint32_t AllowEndCall(const Settings& s) {
  return s.allowEndCall;
}
std::uint32_t UseDialingSettings(const Settings& s) {
  return s.useDialingSettings;
}

std::uint32_t ContactDisplayExtState(const Settings& s) {
  return s.displayExtState;
}

CategoryFilter ViewFilter(const Settings& settings, std::uint32_t viewBit) {
  const std::span<const std::uint8_t> area = rules::FilterArea(settings, viewBit);
  // An unknown view bit gives an empty area, and the caller then gets the default filter instead
  // of a partly filled one. The check also keeps the copy below from running with the wrong
  // length.
  if (area.size() != kCategoryFilterSize) return CategoryFilter::Default();
  CategoryFilter filter;
  std::copy(area.begin(), area.end(), filter.bytes.begin());
  // The result is a copy, so changing it does not alter the record; FilterArea with a writable
  // record is the way to do that.
  return filter;
}

}  // namespace qv::settings
