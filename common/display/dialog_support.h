// The dialog side of display support, over the host interface: giving a live dialog the
// layout of another template, the handheld dialog set-up, and the list-view shortcuts.
//
// Rules kept on purpose:
//  1. RelayoutDialog moves every control the template names to the template's
//     rectangle, all moves worked out first and then applied together. Buttons and
//     statics whose title is a resource number get that image loaded again (the old one
//     goes with the new one's arrival); those with a text title get the text; list
//     boxes and combo boxes keep their selection.
//  2. Controls of the template without an identifier are numbered from 0 in template
//     order; two or more of them make the result false (the layout is still applied).
//     A template that cannot be found gives false and changes nothing.
//
// Threading: the user-interface thread, like the host.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/platform/resources.h"
#include "common/platform/ui/dialogs/dialog_host.h"

namespace qv::display {

// Rules 1 and 2.
bool RelayoutDialog(const platform::ResourceModule& module, platform::DialogHost& dialog,
                    std::uint32_t templateNumber);
// The same with the template at hand; images come from `module`.
bool RelayoutDialog(const platform::ResourceModule& module, platform::DialogHost& dialog,
                    const platform::DialogTemplate& layout);

// SHInitDialog with `flags`, then, when asked, an empty menu bar (SHCreateMenuBar with
// SHCMBF_EMPTYBAR).
void InitPocketDialog(platform::DialogHost& dialog, bool withMenuBar, std::uint32_t flags);

// The list-view shortcuts, on list view `id` of the dialog.
// The row's state image: checked (2) or unchecked (1), under LVIS_STATEIMAGEMASK.
void SetRowChecked(platform::DialogHost& dialog, int id, int row, bool checked);
// Selected and focused.
void SelectRow(platform::DialogHost& dialog, int id, int row);
// The first selected row, -1 for none.
int FirstSelectedRow(const platform::DialogHost& dialog, int id);
bool SetRowData(platform::DialogHost& dialog, int id, int row, std::int64_t data);
std::int64_t GetRowData(const platform::DialogHost& dialog, int id, int row);
// The first row after `after` (-1: from the top) whose text is `text`, or -1.
int FindRowByText(const platform::DialogHost& dialog, int id, int after, std::u16string_view text);

}  // namespace qv::display
