// Test support: tools operations that record what they were asked, with their archive
// paths, and answer with the results a test sets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/platform/text.h"
#include "tools/app/tools_actions.h"

namespace qv::tools::testing {

using Calls = std::vector<std::string>;
using platform::ToUtf8;

// Records every operation with its archive, and answers with the results set.
class RecordedOperations final : public ToolsOperations {
 public:
  int BackupColors(std::u16string_view archive, const CategoryColorsQuestion& ask) override {
    Say("backup colors " + ToUtf8(archive));
    // The question is put only when askCategoryColors is set. Its answer is recorded after the
    // archive line, so a test finds it last in the list, and it does not change the result.
    if (askCategoryColors) Say(ask(u"Include?") ? "asked: yes" : "asked: no");
    return colorsResult;
  }
  int BackupSettings(std::u16string_view archive) override {
    Say("backup settings " + ToUtf8(archive));
    return settingsResult;
  }
  // counts must point to a real object: it is filled whether linksResult means success or failure.
  int BackupLinks(std::u16string_view archive, LinksBackupCounts* counts) override {
    Say("backup links " + ToUtf8(archive));
    *counts = linkCounts;
    return linksResult;
  }
  int RestoreColors(std::u16string_view archive, const CategoryColorsQuestion& ask) override {
    Say("restore colors " + ToUtf8(archive));
    if (askCategoryColors) Say(ask(u"Also?") ? "asked: yes" : "asked: no");
    return colorsResult;
  }
  int RestoreSettings(std::u16string_view archive) override {
    Say("restore settings " + ToUtf8(archive));
    return settingsResult;
  }
  int RestoreLinks(std::u16string_view archive, bool clearFirst, LinksRestoreCounts*) override {
    // clearFirst shows only as the ending " clearing"; the counts argument is left untouched.
    Say("restore links " + ToUtf8(archive) + (clearFirst ? " clearing" : ""));
    return linksResult;
  }
  void SetResetFlags(bool colors, bool settings) override {
    // A flag that is off adds no word, so a links-only reset records plain "reset flags".
    Say(std::string("reset flags") + (colors ? " colors" : "") + (settings ? " settings" : ""));
  }
  void RemoveAllLinks() override { Say("remove links"); }

  void Say(std::string line) { calls->push_back(std::move(line)); }

  // Not owned. Say writes through it, so it must be set before the first operation runs.
  Calls* calls = nullptr;
  // Answers both the backup and the restore of the colours; 0 is success.
  int colorsResult = 0;
  int settingsResult = 0;
  int linksResult = 0;
  LinksBackupCounts linkCounts;
  bool askCategoryColors = false;
};

}  // namespace qv::tools::testing
