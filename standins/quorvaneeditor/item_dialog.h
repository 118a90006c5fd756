// The stand-in editor's window: a dialog that shows one item read-only, with a Close
// button. Built apart from showing it, so that tests and the screenshot tool can render
// it without running it modally.
//
// Threading: the user-interface thread, with a QApplication in place.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "standins/quorvaneeditor/editor_item.h"

class QWidget;

namespace qv::standins {

// Object names of the dialog's parts, for tests.
inline constexpr char kItemTitleName[] = "itemTitle";
inline constexpr char kItemLinesName[] = "itemLines";
inline constexpr char kItemNotesName[] = "itemNotes";
inline constexpr char kItemCloseName[] = "itemClose";

// The text shown for an item that could not be read.
inline constexpr char16_t kItemMissingText[] = u"This item no longer exists.";

// The dialog for `item`, or the missing-item notice when it is empty.
std::unique_ptr<QDialog> BuildItemDialog(const std::optional<EditorItem>& item,
                                         QWidget* parent = nullptr);

// Reads the item (ReadEditorItem) and builds its dialog.
std::unique_ptr<QDialog> BuildItemDialog(pim::ItemType type, platform::Oid oid,
                                         const platform::SystemTime* date = nullptr,
                                         QWidget* parent = nullptr);

}  // namespace qv::standins
