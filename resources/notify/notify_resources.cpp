#include "resources/notify/notify_resources.h"

#include "common/platform/resource_table.h"

namespace qv::notify {
namespace {

using platform::FindResourceText;
using Entry = platform::ResourceText;

constexpr Entry kStrings[] = {
    {kReminderTitleString, u"Quorvane Note Reminder"},
    {40005, u"Dismiss"},
    {40007, u"Snooze"},
};

// A full-screen dialog without controls: the program puts the ink control over its
// whole client area.
constexpr std::u16string_view kReminderDialog = u"DIALOG 160 135 \"\" FONT 8 \"Tahoma\"\n";

constexpr Entry kDialogs[] = {
    {kReminderDialogTemplate, kReminderDialog},
};

// The bar's buttons in order: the red cross (its image is added by the program), a
// spacer, "Dismiss", a second spacer, and "Snooze" with its pop-up. The spacers' texts
// (40009, 40011) are not in the string table, so they stay empty.
constexpr std::u16string_view kReminderMenuBar =
    u"ITEM 40012 \"\"\n"
    u"ITEM 40015 \"\" GRAYED\n"
    u"ITEM 42051 \"Dismiss\"\n"
    u"ITEM 40016 \"\" GRAYED\n"
    u"POPUP \"Snooze\"\n"
    u"  ITEM 42026 \"5 minutes\"\n"
    u"  ITEM 42027 \"10 minutes\"\n"
    u"  ITEM 42028 \"15 minutes\"\n"
    u"  ITEM 42029 \"30 minutes\"\n"
    u"  ITEM 42030 \"45 minutes\"\n"
    u"  ITEM 42031 \"1 hour\"\n"
    u"  ITEM 42041 \"1.5 hours\"\n"
    u"  ITEM 42032 \"2 hours\"\n"
    u"  ITEM 42033 \"3 hours\"\n"
    u"  SEPARATOR\n"
    u"  POPUP \"Tomorrow\"\n"
    u"    ITEM 42035 \"6 am\"\n"
    u"    ITEM 42036 \"7 am\"\n"
    u"    ITEM 42037 \"8 am\"\n"
    u"    ITEM 42038 \"9 am\"\n"
    u"    ITEM 42039 \"Noon\"\n"
    u"  END\n"
    u"END\n";

constexpr Entry kMenus[] = {
    {kReminderMenu, kReminderMenuBar},
};

}  // namespace

std::u16string_view NotifyString(std::uint32_t id) {
  return FindResourceText(kStrings, id);
}

std::u16string_view NotifyDialogText(std::uint32_t id) {
  return FindResourceText(kDialogs, id);
}

std::u16string_view NotifyMenuText(std::uint32_t id) {
  return FindResourceText(kMenus, id);
}

}  // namespace qv::notify
