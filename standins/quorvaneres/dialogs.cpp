// Stand-in resource library: dialog templates and menus in their text form (see
// docs/dialog-templates.md). Placement and wording are our own; the identifiers are
// what the programs rely on.
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/menu/menu_resource.h"

namespace {

struct Entry {
  std::uint32_t id;
  const char16_t* text;
};

// Find's options dialog: SearchType as three radio buttons, SearchCase, clear history.
// Sizes in dialog units of the 8-point dialog font (7 x 13 pixels a unit pair at 96 dpi),
// so that the dialog fits the handheld's 240-pixel width below the title strip.
constexpr char16_t kOptionsDialog[] =
    u"DIALOG 136 180 \"Find Options\" FONT 8 \"Tahoma\"\n"
    u"GROUPBOX -1 4 4 128 64 \"Search in\"\n"
    u"RADIO 1010 10 16 118 12 \"Text, categories and notes\"\n"
    u"RADIO 1011 10 32 118 12 \"Text and categories\"\n"
    u"RADIO 1012 10 48 118 12 \"Notes only\"\n"
    u"CHECKBOX 1013 10 76 118 12 \"Match case\"\n"
    u"BUTTON 1004 10 96 70 14 \"Clear history\"\n";

// Find's search form, filling the main window above its menu bar: the search box and
// the kind chooser, each with the label and arrow that stand in its place while it is
// not in use, the Find button at the top right and the result list below. The form
// moves the controls to the window's width when it opens.
constexpr char16_t kSearchForm[] =
    u"DIALOG 137 181 \"Quorvane Find\" FONT 8 \"Tahoma\"\n"
    u"STATIC 1006 2 4 26 10 \"Text\"\n"
    u"DROPDOWN 1000 30 2 74 80\n"
    u"TAPLABEL 1015 30 4 64 10\n"
    u"OWNERDRAW 1014 95 3 9 10\n"
    u"STATIC 1007 2 19 26 10 \"In\"\n"
    u"DROPDOWNLIST 1001 30 17 74 80\n"
    u"TAPLABEL 1017 30 19 64 10\n"
    u"OWNERDRAW 1016 95 18 9 10\n"
    u"OWNERDRAW 1003 105 2 32 28 \"Find\"\n"
    u"LISTVIEW 1002 0 32 137 149\n";

constexpr Entry kDialogs[] = {
    {624, kSearchForm},
    {625, kOptionsDialog},
};

// Find's menu bar.
constexpr char16_t kFindMenu[] =
    u"POPUP \"Menu\"\n"
    u"  ITEM 42109 \"Options...\"\n"
    u"END\n";

constexpr Entry kMenus[] = {
    {109, kFindMenu},
};

const char16_t* Lookup(const Entry* first, const Entry* last, std::uint32_t id) {
  for (const Entry* entry = first; entry != last; ++entry) {
    if (entry->id == id) return entry->text;
  }
  return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char16_t* QvResourceDialog(
    std::uint32_t id) {
  return Lookup(std::begin(kDialogs), std::end(kDialogs), id);
}

extern "C" __attribute__((visibility("default"))) const char16_t* QvResourceMenu(std::uint32_t id) {
  return Lookup(std::begin(kMenus), std::end(kMenus), id);
}

static_assert(std::is_same_v<decltype(&QvResourceDialog), qv::platform::DialogTemplateEntry>);
static_assert(std::is_same_v<decltype(&QvResourceMenu), qv::platform::MenuEntry>);
