// Stand-in resource library: dialog templates and menus in their text form (see
// docs/dialog-templates.md). Placement and wording are our own; the identifiers are
// what the programs rely on.
#include <cstdint>
#include <type_traits>

#include "common/platform/ui/dialogs/dialog_template.h"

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

constexpr Entry kDialogs[] = {
    {625, kOptionsDialog},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char16_t* QvResourceDialog(
    std::uint32_t id) {
  for (const Entry& entry : kDialogs) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

static_assert(std::is_same_v<decltype(&QvResourceDialog), qv::platform::DialogTemplateEntry>);
