/*
 * Keeps the search options and the history in one record and copies it from and to Find's registry
 * profile. Load and Save build their value names with the same function, so entry i of the history
 * is read from the name it was written under. AddToHistory changes only memory, and its result
 * lasts once Save is called.
 */
#include "find/options/search_options.h"

#include <algorithm>
#include <string>

namespace qv::find {

using settings::ProfileDeleteSection;
using settings::ProfileReadInt;
using settings::ProfileReadString;
using settings::ProfileWriteInt;
using settings::ProfileWriteString;

const settings::AppProfile& FindProfile() {
  static const settings::AppProfile profile{settings::kSuiteCompany, settings::kFindProgram};
  return profile;
}

std::u16string HistoryValueName(int index) {
  std::u16string name = u"String";
  for (const char digit : std::to_string(index))
    name += static_cast<char16_t>(digit);
  return name;
}

void SearchOptions::Load() {
  const settings::AppProfile& profile = FindProfile();
  match_.searchType =
      ProfileReadInt(profile, kOptionsSection, kSearchTypeValue, kSearchTextCategories);
  match_.searchCase = ProfileReadInt(profile, kOptionsSection, kSearchCaseValue, kCaseInsensitive);

  history_.clear();
  for (int i = 0; i < kHistorySize; ++i) {
    std::u16string entry = ProfileReadString(profile, kStringsSection, HistoryValueName(i), u"");
    if (entry.empty()) break;
    history_.push_back(std::move(entry));
  }
  if (!history_.empty()) currentString_ = history_.front();
}

void SearchOptions::Save() const {
  const settings::AppProfile& profile = FindProfile();
  ProfileWriteInt(profile, kOptionsSection, kSearchTypeValue, match_.searchType);
  ProfileWriteInt(profile, kOptionsSection, kSearchCaseValue, match_.searchCase);
  // Missing before the first save; that failure changes nothing.
  ProfileDeleteSection(profile, kStringsSection);
  for (std::size_t i = 0; i < history_.size(); ++i) {
    ProfileWriteString(profile, kStringsSection, HistoryValueName(static_cast<int>(i)),
                       history_[i]);
  }
}

void SearchOptions::AddToHistory(std::u16string_view text) {
  currentString_ = text;
  const auto found = std::find(history_.begin(), history_.end(), text);
  // The first condition is needed for an empty history, where end() equals begin(): without it the
  // first string would never be added.
  if (found != history_.end() && found == history_.begin()) return;
  if (found != history_.end()) {
    history_.erase(found);
  } else if (history_.size() >= static_cast<std::size_t>(kHistorySize)) {
    // Only a string that is new to a full history drops the oldest; one that moves has already
    // freed its own place. With s1 to s10 held, s11 drops s1, while s5 goes to the front and
    // nothing is lost.
    history_.pop_back();
  }
  history_.insert(history_.begin(), std::u16string(text));
}

void SearchOptions::FillList(ComboList& list) const {
  list.ResetContent();
  for (const std::u16string& entry : history_)
    list.AddString(entry);
}

SearchOptions& TheSearchOptions() {
  static SearchOptions options;
  return options;
}

}  // namespace qv::find
