// Deciding whether one record of a searched database contains the search string.
//
// Threading: runs on the search workers. A WorkerContext and the handles it names
// belong to one worker thread; only the cancel flag is written by another thread (the
// search coordinator), and it is read without a lock at every record, property and
// exception field.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/platform/object_store/object_store.h"
#include "find/matching/find_hit.h"

namespace qv::find {

// SearchType: what is searched.
inline constexpr int kSearchTextCategoriesNotes = 0;
inline constexpr int kSearchTextCategories = 1;  // the default
inline constexpr int kSearchNotesOnly = 2;
// SearchCase.
inline constexpr int kCaseInsensitive = 0;  // the default
inline constexpr int kCaseSensitive = 1;

// The two search options the matcher reads.
struct MatchOptions {
  int searchType = kSearchTextCategories;
  int searchCase = kCaseInsensitive;

  bool textSearch() const { return searchType == 0 || searchType == 1; }
  bool notesSearch() const { return searchType == 0 || searchType == 2; }
};

// Category identifier -> name. Identifiers outside 0..1023 cannot be bits of a
// category bitmap, so the table holds only those.
class CategoryTable {
 public:
  static constexpr int kSize = 1024;
  void Clear() { names_.fill({}); }
  void Set(int id, std::u16string name);
  // The name of a category, empty when the table has none.
  const std::u16string& Name(int id) const;

 private:
  std::array<std::u16string, kSize> names_;
};

// What a worker hands the matcher.
struct WorkerContext {
  int index = 0;  // 0 is the alarm-note worker, which always searches notes
  MatchOptions options;
  CategoryTable categories;
  // The open categories database (sorted on the name), or null for a worker that does
  // not search categories.
  platform::DbHandle* categoriesDb = nullptr;
  const std::atomic<int>* cancel = nullptr;

  bool Cancelled() const {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0;
  }
};

// Lowers a search text unit by unit, as the worker does when SearchCase is 0.
std::u16string FoldSearchText(std::u16string_view text);

// The text test: `search` (already folded when case-insensitive) occurs in `value`
// (folded here when case-insensitive). An empty value never matches.
bool TextTest(std::u16string_view value, std::u16string_view search, int searchCase);

// True for the text properties that are searched.
bool IsTextProperty(platform::PropId id);
// True for the subject group: a match there does not end the walk of the record.
bool IsSubjectProperty(platform::PropId id);

// The category test: the names of the categories whose bits are set, joined with ","
// (at most 1023 characters), tested with the text test.
bool CategoryTest(const CategoryTable& table, std::span<const std::uint8_t> bitmap,
                  std::u16string_view search, int searchCase);

// The notes test: the ink note's text tested with the text test; a note without text
// never matches.
bool NotesTest(std::span<const std::uint8_t> blob, std::u16string_view search, int searchCase);

// Reads the record at the handle's position (moving past it) and tests it.
bool MatchCurrentRecord(const WorkerContext& ctx, platform::DbHandle& handle,
                        std::u16string_view search, MatchResult* result);

// Tests one record by identifier again; a record that is gone does not match.
bool RecheckRecord(const WorkerContext& ctx, platform::DbHandle& handle, platform::Oid database,
                   platform::Oid record, std::u16string_view search, MatchResult* result);

// Refills the category table from the categories database; false (keeping the old
// table) when it is missing or empty, false (keeping what was read) when a read fails.
bool LoadCategoryTable(WorkerContext& ctx);

}  // namespace qv::find
