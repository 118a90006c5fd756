/*
 * Builds the read-only dialog for an item, or a small notice when there is none. One overload
 * reads the item by identifier and passes the result to the other, which creates the widgets; a
 * failed read thus arrives as an empty optional and selects the notice. The dialog is returned
 * without being shown.
 */
#include "standins/quorvaneeditor/item_dialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/platform/ui/qt_text.h"

namespace qv::standins {

using platform::ToQString;

namespace {

QString WindowTitle(pim::ItemType type) {
  switch (type) {
    case pim::ItemType::Appointment:
      return QStringLiteral("Appointment");
    case pim::ItemType::Task:
      return QStringLiteral("Task");
    case pim::ItemType::Contact:
      return QStringLiteral("Contact");
    case pim::ItemType::None:
      break;
  }
  return QStringLiteral("Item");
}

}  // namespace

std::unique_ptr<QDialog> BuildItemDialog(const std::optional<EditorItem>& item, QWidget* parent) {
  auto dialog = std::make_unique<QDialog>(parent);
  // Without an item the type is unknown here, so the window is called "Item" whatever type was
  // asked for.
  dialog->setWindowTitle(WindowTitle(item ? item->type : pim::ItemType::None));
  auto* layout = new QVBoxLayout(dialog.get());

  // The widgets are created with a parent, so the dialog deletes them and the raw pointers need no
  // cleanup.
  auto* title = new QLabel(dialog.get());
  title->setObjectName(kItemTitleName);
  // QLabel would otherwise guess the format, and a title such as "<b>x</b>" would lose its tags
  // and appear bold.
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setText(item ? ToQString(item->title) : ToQString(kItemMissingText));
  layout->addWidget(title);

  if (item) {
    auto* lines = new QWidget(dialog.get());
    lines->setObjectName(kItemLinesName);
    auto* form = new QFormLayout(lines);
    form->setContentsMargins(0, 0, 0, 0);
    for (const ItemLine& line : item->lines) {
      auto* value = new QLabel(ToQString(line.value), lines);
      value->setTextFormat(Qt::PlainText);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      form->addRow(ToQString(line.label) + QStringLiteral(":"), value);
    }
    layout->addWidget(lines);

    auto* notes = new QPlainTextEdit(dialog.get());
    notes->setObjectName(kItemNotesName);
    notes->setReadOnly(true);
    notes->setPlainText(ToQString(item->notes));
    notes->setPlaceholderText(QStringLiteral("No notes"));
    // The stretch of 1 gives spare height to the notes when the dialog grows.
    layout->addWidget(notes, 1);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog.get());
  buttons->button(QDialogButtonBox::Close)->setObjectName(kItemCloseName);
  // Close has the reject role in Qt, so the box emits rejected, not accepted.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
  layout->addWidget(buttons);
  // The notice has no lines or notes, so 120 pixels of height replace 400.
  dialog->resize(320, item ? 400 : 120);
  return dialog;
}

std::unique_ptr<QDialog> BuildItemDialog(pim::ItemType type, platform::Oid oid,
                                         const platform::SystemTime* date, QWidget* parent) {
  return BuildItemDialog(ReadEditorItem(type, oid, date), parent);
}

}  // namespace qv::standins
