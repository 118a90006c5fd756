/*
 * Keeps named category filters as files in one folder and as a sorted list in memory. Write,
 * Delete and Migrate change files and leave the list alone, Add and Forget change the list and
 * leave the files alone, and LoadAll carries the folder into the list. ReadOne and Write share one
 * byte layout through DecodeFilterFile and EncodeFilterFile. FillList and FilterForView see the
 * list as it stands, so EnsureLoaded has to run first if the folder's filters are to count.
 */
#include "find/filters/filter_store.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "common/files/file_names.h"
#include "common/platform/files.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_host.h"

namespace qv::find {
namespace {

using settings::CategoryFilter;

struct ViewName {
  std::uint32_t viewBit;
  std::uint32_t resourceId;
};

constexpr ViewName kViewNames[] = {
    {settings::kTodayFilterBit, 52000},      {settings::kHourlyDayFilterBit, 52001},
    {settings::kHourlyWeekFilterBit, 52002}, {settings::kWeekFilterBit, 52003},
    {settings::kAgendaFilterBit, 52012},     {settings::kMonthFilterBit, 52013},
    {settings::kTasksFilterBit, 52004},      {settings::kContactsFilterBit, 52005},
};

// The device has one locale, English (United States); its collation is ICU's for en_US.
// Made once per thread: a collator is not shared between threads.
const icu::Collator* DeviceCollator() {
  // The lambda runs once per thread, so a failure is remembered too: that thread then gets null on
  // each call and CompareFilterNames falls back to code units.
  thread_local const std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(
        icu::Collator::createInstance(icu::Locale("en", "US"), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return collator.get();
}

// Writes the whole file; false when it cannot be created or not all bytes are written.
bool WriteFilterFile(std::u16string_view path, const CategoryFilter& record) {
  const platform::FileHandle file =
      platform::CreateFile(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
  if (!file) return false;
  const auto bytes = EncodeFilterFile(record);
  std::uint32_t written = 0;
  // A short write counts as a failure; Write relies on this to keep the old file of a rename.
  return platform::WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                             &written) &&
         written == bytes.size();
}

constexpr std::uint32_t kRowChosen = platform::LVIS_SELECTED | platform::LVIS_FOCUSED;

// All bits asked for must be set: word 0x10001 holds 0x10000 but not 0x210000. A `viewBit` of 0
// matches every entry.
bool HoldsViewBit(const FilterEntry& entry, std::uint32_t viewBit) {
  return (entry.record.Word() & viewBit) == viewBit;
}

}  // namespace

std::array<std::uint8_t, kFilterFileSize> EncodeFilterFile(const CategoryFilter& filter) {
  std::array<std::uint8_t, kFilterFileSize> bytes{};
  const std::uint32_t word = filter.Word();
  // Shifting fixes the byte order whatever the processor's: 0x80401203 becomes 03 12 40 80.
  for (std::size_t i = 0; i < 4; ++i)
    bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  const auto bitmap = filter.Bitmap();
  std::copy(bitmap.begin(), bitmap.end(), bytes.begin() + 4);
  return bytes;
}

std::optional<CategoryFilter> DecodeFilterFile(std::span<const std::uint8_t> data) {
  if (data.size() < kFilterFileSize) return std::nullopt;
  CategoryFilter filter;
  std::uint32_t word = 0;
  // The cast comes before the shift because a byte would otherwise promote to int, and 0x80
  // shifted by 24 does not fit one.
  for (std::size_t i = 0; i < 4; ++i)
    word |= static_cast<std::uint32_t>(data[i]) << (8 * i);
  filter.SetWord(word);
  std::copy_n(data.begin() + 4, pim::kCategoryBitmapBytes, filter.Bitmap().begin());
  return filter;
}

std::u16string DefaultFiltersFolder() {
  const std::u16string module = platform::ModuleDevicePath();
  // `\Apps\Find\find.exe` gives `\Apps\Find\Filters`; a path without a backslash gives `\Filters`.
  const std::size_t slash = module.rfind(u'\\');
  std::u16string folder =
      slash == std::u16string::npos ? std::u16string() : module.substr(0, slash);
  return folder + u"\\" + kFiltersFolderName;
}

std::uint32_t ViewNameResourceId(std::uint32_t viewBit) {
  for (const ViewName& view : kViewNames) {
    // Compares the whole value, so a combination such as 0x30000 matches neither 0x10000 nor
    // 0x20000 and falls through to the unknown name.
    if (view.viewBit == viewBit) return view.resourceId;
  }
  return kUnknownViewNameId;
}

std::u16string DefaultFilterName(std::uint32_t viewBit) {
  return platform::FormatMessageText(platform::SuiteString(kDefaultFilterNameFormatId),
                                     platform::SuiteString(ViewNameResourceId(viewBit)));
}

std::u16string CleanFilterName(std::u16string_view name) {
  std::u16string cleaned(name);
  // Trimming comes first so that the length limit below is applied to the name without its outer
  // blanks.
  files::TrimBlanks(cleaned, files::kTrimLeading | files::kTrimTrailing);
  // Refuses (and leaves alone) an empty name and one over 250 characters.
  files::MakeValidFileName(cleaned);
  return cleaned;
}

int CompareFilterNames(std::u16string_view a, std::u16string_view b) {
  if (const icu::Collator* collator = DeviceCollator()) {
    UErrorCode status = U_ZERO_ERROR;
    // The lengths are passed because a string_view need not end in a null character.
    const UCollationResult result =
        collator->compare(a.data(), static_cast<std::int32_t>(a.size()), b.data(),
                          static_cast<std::int32_t>(b.size()), status);
    if (U_SUCCESS(status)) return static_cast<int>(result);
  }
  return a.compare(b);
}

FilterStore::FilterStore() : FilterStore(DefaultFiltersFolder()) {}

FilterStore::FilterStore(std::u16string folder) : folder_(std::move(folder)) {
  // An existing folder is no error; a folder that cannot be made leaves every load empty.
  platform::CreateDirectory(folder_);
}

// Joins the name as given; cleaning is left to Write.
std::u16string FilterStore::FilePath(std::u16string_view name) const {
  std::u16string path = folder_;
  path += u'\\';
  path += name;
  path += kFilterFileExtension;
  return path;
}

int FilterStore::EnsureLoaded() {
  // The flag stays clear after a load that found no file, so each call looks in the folder again
  // until one turns up.
  if (!loaded_) return LoadAll();
  return static_cast<int>(entries_.size());
}

int FilterStore::LoadAll() {
  std::u16string pattern = folder_;
  pattern += u"\\*";
  pattern += kFilterFileExtension;
  bool foundFile = false;
  for (const platform::FindData& found : platform::FindFiles(pattern)) {
    if (found.isDirectory) continue;
    foundFile = true;
    FilterEntry entry;
    // Cuts at the last dot, so "a.b.QVF" is listed as "a.b". ReadOne then puts ".qvf" back on,
    // which finds the same file because the device's file names ignore case.
    entry.name = found.fileName.substr(0, found.fileName.rfind(u'.'));
    entry.record = ReadOne(entry.name);
    entries_.push_back(std::move(entry));
  }
  if (foundFile) {
    Sort();
    loaded_ = true;
  }
  return static_cast<int>(entries_.size());
}

CategoryFilter FilterStore::ReadOne(std::u16string_view name) const {
  const platform::FileHandle file = platform::CreateFile(
      FilePath(name), platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
  if (!file) return CategoryFilter::Default();
  std::array<std::uint8_t, kFilterFileSize> bytes{};
  std::size_t have = 0;
  // A read may return fewer bytes than asked for, so it repeats until the buffer is full, the file
  // ends or a read fails.
  while (have < bytes.size()) {
    std::uint32_t read = 0;
    if (!platform::ReadFile(file, bytes.data() + have,
                            static_cast<std::uint32_t>(bytes.size() - have), &read) ||
        read == 0) {
      break;
    }
    have += read;
  }
  // Passes only the bytes really read; the zeros behind them would otherwise make a short file
  // look complete.
  return DecodeFilterFile(std::span<const std::uint8_t>(bytes.data(), have))
      .value_or(CategoryFilter::Default());
}

void FilterStore::Write(std::optional<std::u16string_view> oldName,
                        std::optional<std::u16string_view> newName, const CategoryFilter& record,
                        std::uint32_t viewBit) {
  // Only an empty or missing name takes the default. A name of blanks gets past this test and is
  // trimmed to nothing afterwards.
  const std::u16string name = CleanFilterName(
      newName && !newName->empty() ? std::u16string(*newName) : DefaultFilterName(viewBit));
  std::u16string path = FilePath(name);
  // Compares with the cleaned name, so " Work " for an old "Work" is an overwrite, not a rename.
  // Without an old name an existing file of the chosen name is overwritten as well.
  const bool renaming = oldName && !oldName->empty() && *oldName != name;
  const bool caseOnly = renaming && platform::EqualsNoCase(*oldName, name);
  // Both spellings mean the same file here. Searching for a free name would find the filter's own
  // file in the way, and deleting the old name at the end would remove what was just written.
  if (caseOnly) {
    platform::MoveFile(FilePath(*oldName), path);
  } else if (renaming) {
    // Another filter may already have the new name: it is kept.
    files::MakeUniqueFileName(path, nullptr);
  }
  // Leaving here keeps the old file when the new one could not be written.
  if (!WriteFilterFile(path, record)) return;
  if (renaming && !caseOnly) platform::DeleteFile(FilePath(*oldName));
}

void FilterStore::Delete(std::u16string_view name) {
  if (!name.empty()) platform::DeleteFile(FilePath(name));
}

int FilterStore::Forget(std::u16string_view name) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [name](const FilterEntry& entry) { return entry.name == name; });
  if (it != entries_.end()) {
    entries_.erase(it);
    // With the list empty, the next EnsureLoaded can read the folder again without listing
    // anything twice.
    if (entries_.empty()) loaded_ = false;
  }
  return static_cast<int>(entries_.size());
}

// Does not set the loaded flag: on a store not yet loaded, a later EnsureLoaded still appends the
// folder's filters to this entry.
void FilterStore::Add(FilterEntry entry) {
  if (entry.name.size() > kMaxFilterNameLength) entry.name.resize(kMaxFilterNameLength);
  entries_.push_back(std::move(entry));
  Sort();
}

int FilterStore::FillList(platform::DialogHost& host, int listId, std::uint32_t viewBit) const {
  int chosen = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const int row = static_cast<int>(i);
    host.InsertRow(listId, row, entries_[i].name, static_cast<std::int64_t>(i));
    // A later match replaces an earlier one: with matches in rows 0 and 2, row 2 is chosen, while
    // FilterForView would return entry 0.
    if (HoldsViewBit(entries_[i], viewBit)) chosen = row;
  }
  if (chosen >= 0) {
    host.SetRowState(listId, chosen, kRowChosen, kRowChosen);
    host.EnsureRowVisible(listId, chosen);
  } else {
    const int rows = host.RowCount(listId);
    for (int row = 0; row < rows; ++row)
      host.SetRowState(listId, row, kRowChosen, kRowChosen);
  }
  return chosen;
}

bool FilterStore::FilterForView(std::uint32_t viewBit, CategoryFilter& out) const {
  for (const FilterEntry& entry : entries_) {
    if (HoldsViewBit(entry, viewBit)) {
      out = entry.record;
      return true;
    }
  }
  return false;
}

bool FilterStore::FilterForViewOrDefault(std::uint32_t viewBit, CategoryFilter& out) const {
  if (!FilterForView(viewBit, out)) out = CategoryFilter::Default();
  return true;
}

void FilterStore::Migrate(std::uint32_t viewBit, CategoryFilter& record) {
  const std::uint32_t word = record.Word();
  // The word alone decides; the bitmap is not looked at.
  if ((word & settings::kFilterHasCategories) == 0 || (word & settings::kFilterViewBits) != 0) {
    return;
  }
  // The caller's record keeps the new bit even if the file cannot be written, since Write reports
  // nothing. Word 0x1 with view bit 0x10000 becomes 0x10001.
  record.SetWord(word | viewBit);
  Write(std::nullopt, std::nullopt, record, viewBit);
}

// Stable, so entries with equal names stay in the order they were added, which settles the one
// Forget removes first.
void FilterStore::Sort() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const FilterEntry& a, const FilterEntry& b) {
                     return CompareFilterNames(a.name, b.name) < 0;
                   });
}

// Writes directly because Migrate would skip this filter: it already carries its view's bit.
void FilterStoreHandOver::HandOver(std::uint32_t viewBit, const CategoryFilter& filter) {
  store_.Write(std::nullopt, std::nullopt, filter, viewBit);
}

}  // namespace qv::find
