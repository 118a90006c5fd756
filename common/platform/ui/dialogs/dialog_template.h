// Dialog templates held as data: the controls of a window or dialog, each with its
// identifier, class, style bits, rectangle in dialog units and text (or the number of a
// resource it shows). The Qt host builds widgets from a template; the recording host
// keeps the same controls as state.
//
// A template is stored as text in a resource library (entry kDialogTemplateEntry) or in
// a program's own resources. docs/dialog-templates.md gives the format; in short:
//
//   DIALOG 240 294 "Options" FONT 8 "Tahoma"
//   RADIO 1010 7 10 226 12 "Search text, categories and notes"
//   BUTTON 1004 7 80 90 14 STYLE 0x1 "Clear history"
//   IMAGE -1 4 4 16 16 #140
//   ; a comment
//
// Rules kept on purpose:
//  1. Parsing is strict: an unknown class or keyword, a missing number, an unterminated
//     text, a size below 0 or a second DIALOG line gives no template and an error naming
//     the line. A template with no DIALOG line is an error too.
//  2. Identifier -1 is "no identifier" (static texts, group boxes); such controls cannot
//     be addressed by the host.
//  3. Dialog units become pixels through the dialog font's base units: x * baseX / 4
//     and y * baseY / 8, rounded to the nearest pixel (MulDiv).
//
// Threading: templates are plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/ui/geometry.h"

namespace qv::platform {

inline constexpr char kDialogTemplateEntry[] = "QvResourceDialog";
extern "C" {
using DialogTemplateEntry = const char16_t* (*)(std::uint32_t id);
}

inline constexpr int kNoControlId = -1;

enum class ControlClass {
  PushButton,       // BUTTON
  OwnerDrawButton,  // OWNERDRAW: drawn by the presenter
  CheckBox,         // CHECKBOX
  RadioButton,      // RADIO
  GroupBox,         // GROUPBOX
  Static,           // STATIC: plain text
  TapLabel,         // TAPLABEL: text that reports taps (STN_CLICKED)
  Edit,             // EDIT
  ComboBox,         // COMBOBOX: always-open list with an edit field
  DropDownCombo,    // DROPDOWN: editable drop-down
  DropDownList,     // DROPDOWNLIST: choose only
  ListView,         // LISTVIEW: report view, rows of one column
  ListBox,          // LISTBOX
  Tab,              // TAB
  Image,            // IMAGE: a bitmap or icon by resource number
  Ink,              // INK: the ink control, added by the reminder
};

struct DialogItem {
  int id = kNoControlId;
  ControlClass kind = ControlClass::Static;
  std::uint32_t style = 0;
  Rect units;  // in dialog units
  std::u16string text;
  std::uint32_t resource = 0;  // an image or text by number, 0 for none
};

struct DialogTemplate {
  std::uint32_t style = 0;
  Size units;  // the dialog's size in dialog units
  std::u16string title;
  std::u16string fontFace;
  int pointSize = 8;
  std::vector<DialogItem> items;

  const DialogItem* Find(int id) const;
};

// The keyword of a control class in the text form, and back.
std::u16string_view ControlClassName(ControlClass kind);
std::optional<ControlClass> ControlClassFromName(std::u16string_view name);

// Rule 1. On failure *error (when given) says what and where.
std::optional<DialogTemplate> ParseDialogTemplate(std::u16string_view text,
                                                  std::string* error = nullptr);

// The text form of a template; ParseDialogTemplate reads it back unchanged.
std::u16string FormatDialogTemplate(const DialogTemplate& dialogTemplate);

class ResourceModule;
// The template `id` of a resource library; nullopt when the library has none by that
// number or its text does not parse (the parse error is written to stderr once, naming
// the template: a broken template is a fault of the library, not of the user).
std::optional<DialogTemplate> LoadDialogTemplate(const ResourceModule& module, std::uint32_t id);

// The average character width and the height of the dialog font, in pixels.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// Rule 3.
Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base);
Size DialogUnitsToPixels(Size units, DialogBaseUnits base);

}  // namespace qv::platform
