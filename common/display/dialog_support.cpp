/*
 * Gives a live dialog the rectangles, titles and images of a template, and wraps a few list-view
 * calls of the dialog host. Relayout by number loads the template and hands it to the overload
 * that takes one, which turns the items into a list of moves and then walks that list, updating
 * the controls through the host. Nothing is stored here between calls.
 */
#include "common/display/dialog_support.h"

#include <memory>
#include <optional>
#include <vector>

#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/gdi/bitmap.h"

namespace qv::display {

using platform::ControlClass;
using platform::DialogHost;
using platform::DialogItem;

namespace {

// Style bits of an image title: an icon when either of the two lowest is set, else a
// bitmap when any of bits 1 to 3 is.
constexpr std::uint32_t kIconStyleBits = 0x3;
constexpr std::uint32_t kBitmapStyleBits = 0xE;

bool ShowsTitle(ControlClass kind) {
  switch (kind) {
    case ControlClass::PushButton:
    case ControlClass::OwnerDrawButton:
    case ControlClass::CheckBox:
    case ControlClass::RadioButton:
    case ControlClass::GroupBox:
    case ControlClass::Static:
    case ControlClass::TapLabel:
    case ControlClass::Image:
      return true;
    default:
      return false;
  }
}

bool KeepsSelection(ControlClass kind) {
  return kind == ControlClass::ListBox || kind == ControlClass::ComboBox ||
         kind == ControlClass::DropDownCombo || kind == ControlClass::DropDownList;
}

struct Move {
  int id;
  platform::Rect pixels;
  // Points into the layout's item list, so a Move must not outlive the template.
  const DialogItem* item;
};

}  // namespace

bool RelayoutDialog(const platform::ResourceModule& module, DialogHost& dialog,
                    std::uint32_t templateNumber) {
  const std::optional<platform::DialogTemplate> layout =
      platform::LoadDialogTemplate(module, templateNumber);
  // Without a template the && stops here, before the dialog is touched.
  return layout && RelayoutDialog(module, dialog, *layout);
}

bool RelayoutDialog(const platform::ResourceModule& module, DialogHost& dialog,
                    const platform::DialogTemplate& layout) {
  // Work out every move first, then apply them together.
  std::vector<Move> moves;
  int unnamed = 0;
  for (const DialogItem& item : layout.items) {
    // The counter both supplies the id and counts the unnamed items: the first gets 0, the second
    // 1, and the return value tests the total.
    const int id = item.id != platform::kNoControlId ? item.id : unnamed++;
    moves.push_back({id, platform::DialogUnitsToPixels(item.units, dialog.BaseUnits()), &item});
  }
  for (const Move& move : moves) {
    const DialogItem& item = *move.item;
    // Read before the control moves; -1 stands for a kind without a selection, which the last step
    // of the loop then skips.
    const int selection = KeepsSelection(item.kind) ? dialog.GetCurSel(move.id) : -1;
    dialog.MoveControl(move.id, move.pixels);
    if (ShowsTitle(item.kind) && item.resource != 0) {
      if ((item.style & (kIconStyleBits | kBitmapStyleBits)) != 0) {
        auto image =
            std::make_shared<platform::Bitmap>(platform::LoadBitmapResource(module, item.resource));
        // A bitmap that did not load is passed on as null instead of as an invalid object.
        dialog.SetImage(move.id, image->Valid() ? std::move(image) : nullptr);
      }
    } else if (ShowsTitle(item.kind)) {
      dialog.SetText(move.id, item.text);
    }
    if (KeepsSelection(item.kind) && selection >= 0) dialog.SetCurSel(move.id, selection);
  }
  return unnamed < 2;
}

void InitPocketDialog(DialogHost& dialog, bool withMenuBar, std::uint32_t flags) {
  dialog.InitDialog(flags);
  if (withMenuBar) dialog.CreateMenuBar(platform::SHCMBF_EMPTYBAR, platform::Menu());
}

void SetRowChecked(DialogHost& dialog, int id, int row, bool checked) {
  // The state image number sits in bits 12 to 15, so 2 becomes 0x2000 and 1 becomes 0x1000; the
  // mask keeps selection and focus out of the change.
  const std::uint32_t image = checked ? 2u : 1u;
  dialog.SetRowState(id, row, image << 12, platform::LVIS_STATEIMAGEMASK);
}

void SelectRow(DialogHost& dialog, int id, int row) {
  const std::uint32_t both = platform::LVIS_SELECTED | platform::LVIS_FOCUSED;
  dialog.SetRowState(id, row, both, both);
}

int FirstSelectedRow(const DialogHost& dialog, int id) {
  // The search begins after the given row, so -1 includes row 0.
  return dialog.NextRow(id, -1, platform::LVNI_SELECTED);
}

bool SetRowData(DialogHost& dialog, int id, int row, std::int64_t data) {
  return dialog.SetRowParam(id, row, data);
}

std::int64_t GetRowData(const DialogHost& dialog, int id, int row) {
  return dialog.RowParam(id, row);
}

int FindRowByText(const DialogHost& dialog, int id, int after, std::u16string_view text) {
  const int count = dialog.RowCount(id);
  // Any negative start means row 0; starting from the last row leaves nothing to search. The
  // comparison is exact, case included.
  for (int row = after < 0 ? 0 : after + 1; row < count; ++row) {
    if (dialog.RowText(id, row) == text) return row;
  }
  return -1;
}

}  // namespace qv::display
