// Find's search options and its history of search strings, kept in the program's
// registry profile (HKLM\software\Halvorsk, Inc.\Quorvane Find):
//   "Options"  SearchType, SearchCase   REG_DWORD
//   "Strings"  String0 .. String9       REG_SZ, String0 the most recent
//
// Rules kept on purpose:
//  1. Load stops at the first missing or empty String<i>: a gap hides every later value.
//     It replaces the history, and the current string too unless the history is empty.
//  2. Save deletes the "Strings" section and writes the history again, so the section
//     holds exactly the history and nothing left over from before.
//  3. The history has at most kHistorySize entries, most recent first, no two equal;
//     entries compare exactly, case included ("Abc" and "abc" are two entries).
//  4. SearchType and SearchCase are kept as read, even outside their ranges; the matcher
//     then searches neither text nor notes (SearchType) or any non-zero SearchCase is
//     case-sensitive. Only the options dialog puts them back in range.
//  5. Registry failures are silent: a failed read leaves the default, a failed write the
//     old value.
//
// Threading:
//  1. A SearchOptions belongs to the user-interface thread, which loads, saves and
//     changes it.
//  2. The search engine reads SearchType and SearchCase through EngineOptions() on this
//     thread, when it posts a prefetch or a search, and hands the workers that copy. So
//     the options dialog may change them at any time: a request already queued keeps
//     the options it was made with, and no worker reads the record itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/settings/app_profile.h"
#include "find/matching/match.h"

namespace qv::find {

inline constexpr int kHistorySize = 10;

inline constexpr char16_t kOptionsSection[] = u"Options";
inline constexpr char16_t kSearchTypeValue[] = u"SearchType";
inline constexpr char16_t kSearchCaseValue[] = u"SearchCase";
inline constexpr char16_t kStringsSection[] = u"Strings";

// Find's registry profile.
const settings::AppProfile& FindProfile();

// The value name of history entry `index`: "String0", "String1", ...
std::u16string HistoryValueName(int index);

// The list of a combo box, as the history fills it; the search box implements it.
class ComboList {
 public:
  virtual ~ComboList() = default;
  // CB_RESETCONTENT: empties the list.
  virtual void ResetContent() = 0;
  // CB_ADDSTRING: adds one entry at the end (the list is not sorted).
  virtual void AddString(std::u16string_view text) = 0;
};

class SearchOptions {
 public:
  // The defaults: SearchType 1, SearchCase 0, no current string, no history.
  SearchOptions() = default;

  int searchType() const { return match_.searchType; }
  int searchCase() const { return match_.searchCase; }
  const std::u16string& currentString() const { return currentString_; }
  // Most recent first.
  const std::vector<std::u16string>& history() const { return history_; }

  void SetSearchType(int searchType) { match_.searchType = searchType; }
  void SetSearchCase(int searchCase) { match_.searchCase = searchCase; }

  // The two options as the matcher takes them, unchanged (rule 4).
  MatchOptions ToMatchOptions() const { return match_; }
  // The same options in place, for the engine, which keeps the pointer and copies the
  // options into each request on this thread (threading point 2).
  const MatchOptions* EngineOptions() const { return &match_; }

  // Fills the record from the registry (rules 1, 4, 5).
  void Load();
  // Writes the record to the registry (rules 2, 5).
  void Save() const;
  // Makes `text` the current string and the most recent entry (rule 3). Callers pass
  // only usable strings: an empty entry would end the stored history at the next load.
  void AddToHistory(std::u16string_view text);
  // Replaces the list's entries by the history, most recent first.
  void FillList(ComboList& list) const;
  // Empties the history; the current string stays.
  void ClearHistory() { history_.clear(); }

 private:
  MatchOptions match_;
  std::u16string currentString_;
  std::vector<std::u16string> history_;
};

// Find's one record, constructed with the defaults when first used; the program loads it
// at start-up.
SearchOptions& TheSearchOptions();

}  // namespace qv::find
