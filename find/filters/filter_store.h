// Saved filters: category filters kept under a name as files NAME.qvf in the "Filters"
// folder beside the program, so that one filter can serve several views. FilterStore
// lists, reads, writes and deletes them; FilterStoreHandOver takes the filters that
// LoadSettings finds stored for a view without the view's bit.
//
// A filter file is exactly 132 bytes: the filter word (u32, little-endian) at 0, then the
// 128-byte CategoryBitmap (category n is bit n mod 8 of byte 4 + n div 8).
//
// Rules kept on purpose (tests pin each one):
//  1. File errors are silent. A file that cannot be opened or holds fewer than 132 bytes
//     reads as the default filter (word 4, no category); bytes after the 132nd are
//     ignored. A file that cannot be created is skipped. A missing folder loads nothing.
//  2. LoadAll appends without emptying the list first (a second LoadAll lists every
//     file twice), and leaves the list and the loaded flag alone when the folder holds no
//     filter file. A folder whose name ends in ".qvf" is not a filter file.
//  3. An entry's name is the file name up to its last "."; entries sort by name in the
//     device locale's collation (English (United States), ICU at tertiary strength, as
//     the platform's CompareStringW without flags): "home" comes before "Work".
//  4. Write chooses the new name, or the view's default name when the new name is
//     missing or empty, trims blanks at both ends and, when it is 1 to 250 characters
//     long, replaces \ / : * ? " < > | by "_". A longer name is kept as it is and then
//     no longer fits a path: nothing is written. A name of blanks only becomes the file
//     ".qvf".
//  5. The default name of a view is resource 63749 ("%s Filter" style) filled with the
//     view's name resource; any value other than one view bit takes resource 45018.
//  6. Write with an old name renames: when the old name and the chosen name differ
//     without regard to case, the new file takes the first free " (n)" variant of its
//     name in the folder and the old file is deleted once the new one is written; when
//     they differ in case only, the file is renamed to the new case and overwritten.
//     The entry list is not touched by Write or Delete.
//  7. FillList selects and focuses the last entry that holds all bits of the view bit;
//     when none does, it applies the selection to every row, as LVM_SETITEMSTATE does
//     for row -1. A row's parameter is the entry's index in the list.
//  8. FilterForView takes the first entry that holds all bits of the view bit; neither it
//     nor FillList loads the folder (EnsureLoaded does).
//  9. The hand-over gets a filter that already carries its view's bit and writes it under
//     the view's default name as it stands. Migrate is for a filter as stored: it adds
//     the bit itself, and skips a filter that already names a view.
//
// Threading: a FilterStore belongs to the thread that made it (Find's user-interface
// thread); nothing in it may cross threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/category_filter.h"
#include "common/settings/settings.h"

namespace qv::platform {
class DialogHost;
}

namespace qv::find {

inline constexpr std::size_t kFilterFileSize = settings::kCategoryFilterSize;
inline constexpr char16_t kFiltersFolderName[] = u"Filters";
inline constexpr char16_t kFilterFileExtension[] = u".qvf";
// An entry's name holds at most this many characters.
inline constexpr std::size_t kMaxFilterNameLength = 259;

// Resource numbers of the default filter names.
inline constexpr std::uint32_t kDefaultFilterNameFormatId = 63749;
inline constexpr std::uint32_t kUnknownViewNameId = 45018;

// The 132 bytes of a filter file, field by field.
std::array<std::uint8_t, kFilterFileSize> EncodeFilterFile(const settings::CategoryFilter& filter);
// The filter in the first 132 bytes of `data`; nothing when it is shorter.
std::optional<settings::CategoryFilter> DecodeFilterFile(std::span<const std::uint8_t> data);

// The folder of the running program's device path followed by "\Filters".
std::u16string DefaultFiltersFolder();
// The view name resource of a view bit (rule 5).
std::uint32_t ViewNameResourceId(std::uint32_t viewBit);
// The default filter name of a view bit (rule 5), from the suite's resource library;
// empty when the library is missing.
std::u16string DefaultFilterName(std::uint32_t viewBit);
// The file name part of rule 4, without the extension.
std::u16string CleanFilterName(std::u16string_view name);
// Negative, 0 or positive as `a` sorts before, with or after `b` (rule 3).
int CompareFilterNames(std::u16string_view a, std::u16string_view b);

struct FilterEntry {
  std::u16string name;
  settings::CategoryFilter record = settings::CategoryFilter::Default();
};

class FilterStore {
 public:
  // The store of DefaultFiltersFolder(); creates the folder when it is missing.
  FilterStore();
  // The store of another folder (a device path); creates it when it is missing.
  explicit FilterStore(std::u16string folder);

  const std::u16string& folder() const { return folder_; }
  const std::vector<FilterEntry>& entries() const { return entries_; }
  bool loaded() const { return loaded_; }
  // The device path of NAME.qvf in the folder.
  std::u16string FilePath(std::u16string_view name) const;

  // Loads the folder when the loaded flag is clear; the entry count.
  int EnsureLoaded();
  // Rule 2; the entry count.
  int LoadAll();
  // The record of NAME.qvf (rule 1).
  settings::CategoryFilter ReadOne(std::u16string_view name) const;
  // Writes `record` as a filter file (rules 4 to 6).
  void Write(std::optional<std::u16string_view> oldName, std::optional<std::u16string_view> newName,
             const settings::CategoryFilter& record, std::uint32_t viewBit);
  // Deletes NAME.qvf; an empty name does nothing.
  void Delete(std::u16string_view name);
  // Removes the first entry named exactly `name`, not its file; clears the loaded flag
  // when the list becomes empty. The count left.
  int Forget(std::u16string_view name);
  // Appends an entry (its name cut to kMaxFilterNameLength) and sorts the list.
  void Add(FilterEntry entry);
  // Adds one row per entry to the list view `listId` of `host` (rule 7); the index of
  // the selected row, or -1.
  int FillList(platform::DialogHost& host, int listId, std::uint32_t viewBit) const;
  // Rule 8: true with the entry's record in `out`; false, with `out` untouched, when no
  // entry applies.
  bool FilterForView(std::uint32_t viewBit, settings::CategoryFilter& out) const;
  // Always true: the entry of FilterForView, else the default filter.
  bool FilterForViewOrDefault(std::uint32_t viewBit, settings::CategoryFilter& out) const;
  // Rule 9: a filter with categories and no view bit gets `viewBit` in `record` and is
  // written under the view's default name.
  void Migrate(std::uint32_t viewBit, settings::CategoryFilter& record);

 private:
  void Sort();

  std::u16string folder_;
  std::vector<FilterEntry> entries_;
  bool loaded_ = false;
};

// What Find passes to LoadSettings: each filter handed over is written to `store` under
// its view's default name (rule 9). The store must outlive it.
class FilterStoreHandOver final : public settings::SavedFilterHandOver {
 public:
  explicit FilterStoreHandOver(FilterStore& store) : store_(store) {}
  void HandOver(std::uint32_t viewBit, const settings::CategoryFilter& filter) override;

 private:
  FilterStore& store_;
};

}  // namespace qv::find
