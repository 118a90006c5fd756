#include "resources/tools/tools_resources.h"

#include "common/platform/resource_table.h"

namespace qv::tools {
namespace {

using platform::FindResourceText;
using Entry = platform::ResourceText;

// The table holds no caption for the dialog (string 1011); the program shows the
// message caption in its place.
constexpr Entry kStrings[] = {
    {kToolsTitleString, u"Quorvane Toolbox"},
    {kToolsClassString, u"QuorvaneToolsClass"},
    {kMessageCaptionString, u"Quorvane Tools"},
    {kExitString, u"Exit"},
};

// The main dialog in dialog units of the 8-point dialog font, sized for the handheld's
// 240-pixel width. The three pages share the group box: the restore buttons sit where
// the check boxes are, and the program shows one set or the other. The texts that
// change with the page are set by the program.
constexpr std::u16string_view kToolsDialog =
    u"DIALOG 136 182 \"Quorvane Tools\" FONT 8 \"Tahoma\"\n"
    u"STATIC 1012 4 7 50 10 \"Select action\"\n"
    u"DROPDOWNLIST 1001 56 5 76 60\n"
    u"GROUPBOX 1018 4 24 128 120 \"\"\n"
    u"CHECKBOX 1003 12 38 112 12 \"Links\"\n"
    u"CHECKBOX 1004 12 52 112 12 \"User Settings\"\n"
    u"CHECKBOX 1005 12 66 112 12 \"Colors\"\n"
    u"BUTTON 1015 12 40 112 16 \"Links\"\n"
    u"BUTTON 1016 12 62 112 16 \"User Settings\"\n"
    u"BUTTON 1017 12 84 112 16 \"Colors\"\n"
    u"BUTTON 1007 12 86 112 14 \"Select backup folder...\"\n"
    u"STATIC 1019 12 106 112 10 \"Currently selected:\"\n"
    u"STATIC 1008 12 117 112 24 \"\"\n"
    u"OWNERDRAW 1013 4 152 128 18 \"Backup selected items\"\n";

constexpr Entry kDialogs[] = {
    {kToolsDialogTemplate, kToolsDialog},
};

constexpr std::u16string_view kToolsMenuBar = u"ITEM 40010 \"Exit\"\n";

constexpr Entry kMenus[] = {
    {kToolsMenu, kToolsMenuBar},
};

}  // namespace

std::u16string_view ToolsString(std::uint32_t id) {
  return FindResourceText(kStrings, id);
}

std::u16string_view ToolsDialogText(std::uint32_t id) {
  return FindResourceText(kDialogs, id);
}

std::u16string_view ToolsMenuText(std::uint32_t id) {
  return FindResourceText(kMenus, id);
}

}  // namespace qv::tools
