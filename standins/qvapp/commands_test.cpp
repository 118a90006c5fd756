/*
 * Feeds whole command lines to PlanCommand and compares the resulting plan field by field. One
 * table covers the NoActivate ending and the note command, the other the photo command and its
 * identifier. Both loops name the command line in a trace, so a failure shows which row caused it.
 */
#include "standins/qvapp/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/platform/text.h"

namespace qv::qvapp {
namespace {

TEST(PlanCommand, NoActivateAndTheAlarmNoteCommand) {
  struct Case {
    std::u16string commandLine;
    bool activate;
    std::optional<std::u16string> reminder;
  };
  // With the ending removed, "OpenAlarmNote  NoActivate" leaves the word and one blank, which is
  // one character short of a path. "OpenAlarmNotes" begins with the right word but fails because
  // an "s" stands where the blank must be.
  const Case cases[] = {
      {u"OpenAlarmNote \\My Documents\\x.pwi NoActivate", false,
       u"ViewAlarmNote \\My Documents\\x.pwi"},
      {u"OpenAlarmNote \\My Documents\\x.pwi", true, u"ViewAlarmNote \\My Documents\\x.pwi"},
      // Only the last " NoActivate" is the launcher's; blanks inside the path stay.
      {u"OpenAlarmNote \\a b.pwi NoActivate NoActivate", false,
       u"ViewAlarmNote \\a b.pwi NoActivate"},
      {u"", true, std::nullopt},
      {u" NoActivate", false, std::nullopt},
      {u"NoActivate", true, std::nullopt},  // no blank: not the launcher's word
      {u"x NoActivateX", true, std::nullopt},
      {u"OpenAlarmNote", true, std::nullopt},
      {u"OpenAlarmNote NoActivate", false, std::nullopt},
      {u"OpenAlarmNote  NoActivate", false, std::nullopt},  // an empty path
      {u"openalarmnote \\x.pwi", true, std::nullopt},
      {u"OpenAlarmNotes \\x.pwi", true, std::nullopt},
      {u"[123]", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.commandLine));
    const CommandPlan plan = PlanCommand(c.commandLine);
    EXPECT_EQ(plan.activate, c.activate);
    EXPECT_EQ(plan.reminderCommandLine, c.reminder);
  }
}

TEST(PlanCommand, ContactPhotoStartsThePickerOnlyWithAValidRecordId) {
  struct Case {
    std::u16string commandLine;
    bool activate;
    std::optional<std::u16string> picker;
    bool withoutContact;
  };
  // 4294967295 is the largest 32-bit value and the next number is refused. "ContactPhoto
  // NoActivate" shrinks to the bare word, so it is reported as lacking a contact. "ContactPhotos
  // 12" passes the prefix test, but the "s" after it keeps it from being taken as the command at
  // all.
  const Case cases[] = {
      {u"ContactPhoto 42", true, u"[42]", false},
      {u"ContactPhoto 42 NoActivate", false, u"[42]", false},
      {u"ContactPhoto 4294967295", true, u"[4294967295]", false},
      {u"ContactPhoto 007", true, u"[7]", false},
      {u"ContactPhoto 4294967296", true, std::nullopt, true},
      {u"ContactPhoto 0", true, std::nullopt, true},
      {u"ContactPhoto", true, std::nullopt, true},
      {u"ContactPhoto NoActivate", false, std::nullopt, true},
      {u"ContactPhoto ", true, std::nullopt, true},
      {u"ContactPhoto 12x", true, std::nullopt, true},
      {u"ContactPhoto -12", true, std::nullopt, true},
      {u"ContactPhoto  12", true, std::nullopt, true},
      {u"ContactPhoto 12 ", true, std::nullopt, true},
      {u"ContactPhoto [12]", true, std::nullopt, true},
      // Not the word: nothing is started and nothing is reported.
      {u"ContactPhotos 12", true, std::nullopt, false},
      {u"contactphoto 12", true, std::nullopt, false},
      {u" ContactPhoto 12", true, std::nullopt, false},
      {u"[12]", true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.commandLine));
    const CommandPlan plan = PlanCommand(c.commandLine);
    EXPECT_EQ(plan.activate, c.activate);
    EXPECT_EQ(plan.photoPickerCommandLine, c.picker);
    EXPECT_EQ(plan.photoPickerWithoutContact, c.withoutContact);
    // Holds for every row: a photo command, good or bad, must not start the reminder manager as
    // well.
    EXPECT_EQ(plan.reminderCommandLine, std::nullopt);
  }
}

}  // namespace
}  // namespace qv::qvapp
