// The stand-in editor's item dialog, built offscreen from items of a temporary device.
#include "standins/quorvaneeditor/item_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "common/platform/ink/ink.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/platform/ui/qt_test_environment.h"
#include "find/editor/editor_abi.h"
#include "find/editor/editor_library.h"
#include "standins/quorvaneeditor/test_items.h"
#include "testing/temp_device.h"

namespace qv::standins {
namespace {

using platform::MakeProp;
using platform::Oid;

// gtest owns the environment it is given.
::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new platform::testing::QtTestEnvironment<QApplication>);

// A missing title gives a placeholder instead of a null dereference, so a dialog without one fails
// the caller's comparison with a readable message.
QString TitleOf(const QDialog& dialog) {
  const auto* title = dialog.findChild<QLabel*>(kItemTitleName);
  return title != nullptr ? title->text() : QStringLiteral("<no title>");
}

// The "label:" / value pairs of the dialog's lines, in order.
QStringList LabelTexts(const QDialog& dialog) {
  // Stays empty when the lines widget is absent, so a contains() check on the result fails instead
  // of crashing.
  QStringList texts;
  if (const auto* lines = dialog.findChild<QWidget*>(kItemLinesName)) {
    // findChildren searches the whole subtree, so labels inside nested widgets are collected too.
    for (const QLabel* label : lines->findChildren<QLabel*>())
      texts << label->text();
  }
  return texts;
}

class ItemDialogTest : public qv::testing::DeviceTest {};

TEST_F(ItemDialogTest, AContactShowsItsNameTelephoneCategoriesAndNotes) {
  test::AddRecord(pim::kCategoriesDbName,
                  {MakeProp(pim::kPropCategoryName, std::u16string(u"Work")),
                   MakeProp(pim::kPropCategoryId, std::int16_t{3})});
  test::AddRecord(pim::kCategoriesDbName,
                  {MakeProp(pim::kPropCategoryName, std::u16string(u"Home")),
                   MakeProp(pim::kPropCategoryId, std::int16_t{4})});
  test::AddRecord(pim::kCategoriesDbName,
                  {MakeProp(pim::kPropCategoryName, std::u16string(u"Golf")),
                   MakeProp(pim::kPropCategoryId, std::int16_t{200})});
  // The categories blob is a bit mask with one bit per category id, lowest bit first within each
  // byte. Byte 0 is 0x08, which sets bit 3 (Work); the last byte, index 25, is 0x01, which sets
  // bit 25 * 8 + 0 = 200 (Golf). Home, id 4, would need 0x10 in byte 0 and is left unset.
  const Oid contact = test::AddRecord(
      pim::kContactsDbName,
      {MakeProp(pim::kPropContactDisplayName, std::u16string(u"Ada Lovelace")),
       MakeProp(pim::kPropMobileTelephone, std::u16string(u"+44 20 7946 0018")),
       MakeProp(pim::kPropCompanyName, std::u16string(u"Analytical Engines")),
       MakeProp(pim::kPropCategories, platform::Blob{0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                     0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}),
       MakeProp(pim::kPropNotes, platform::MakeInkNote(u"Met at the exhibition", {}))});

  const std::unique_ptr<QDialog> dialog = BuildItemDialog(pim::ItemType::Contact, contact);

  EXPECT_EQ(TitleOf(*dialog), QStringLiteral("Ada Lovelace"));
  const QStringList labels = LabelTexts(*dialog);
  EXPECT_TRUE(labels.contains(QStringLiteral("+44 20 7946 0018")))
      << labels.join('|').toStdString();
  EXPECT_TRUE(labels.contains(QStringLiteral("Analytical Engines")));
  // contains() compares whole labels, so this also fails if Home is listed or the order of the two
  // names changes.
  EXPECT_TRUE(labels.contains(QStringLiteral("Work, Golf"))) << labels.join('|').toStdString();
  const auto* notes = dialog->findChild<QPlainTextEdit*>(kItemNotesName);
  // An ASSERT, since the next line dereferences the pointer.
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->toPlainText(), QStringLiteral("Met at the exhibition"));
  EXPECT_NE(dialog->findChild<QPushButton*>(kItemCloseName), nullptr);
}

// An identifier that is no item of the asked type (gone, another database's, or none)
// gives the notice and nothing else.
TEST_F(ItemDialogTest, AnIdentifierThatIsNoItemOfTheTypeShowsTheNotice) {
  const Oid task = test::AddTask(u"Write report");
  const Oid contact = test::AddContact(u"Ada", u"1");
  struct Case {
    pim::ItemType type;
    Oid oid;
  };
  // The first two identifiers belong to existing records of another type; the last two name no
  // record made here.
  const Case cases[] = {{pim::ItemType::Contact, task},
                        {pim::ItemType::Appointment, contact},
                        {pim::ItemType::Task, Oid{999999}},
                        {pim::ItemType::Task, platform::kNoOid}};
  for (const Case& c : cases) {
    // Adds the identifier to any failure message, as all the cases share the same expectations.
    SCOPED_TRACE(platform::ToUint(c.oid));
    const std::unique_ptr<QDialog> dialog = BuildItemDialog(c.type, c.oid);
    EXPECT_EQ(TitleOf(*dialog), QStringLiteral("This item no longer exists."));
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(kItemNotesName), nullptr);
  }
  // The task rejected as a contact above opens under its own type, so the notice came from the
  // type and not from a failed write.
  const std::unique_ptr<QDialog> found = BuildItemDialog(pim::ItemType::Task, task);
  EXPECT_EQ(TitleOf(*found), QStringLiteral("Write report"));
}

TEST_F(ItemDialogTest, AnAppointmentShowsTheDateItIsOpenedForAndItsLocation) {
  // The record holds only a subject and a location, so the date expected below can come only from
  // the argument.
  const Oid appointment = test::AddAppointment(u"Review", u"Room 4");
  // The day of the week stands before the day: 2026, month 3, weekday 3 (Wednesday, counting from
  // Sunday as 0), day 4, then 10:30. Swapping the two would make the label 3/3/2026.
  const platform::SystemTime date{2026, 3, 3, 4, 10, 30, 0, 0};
  const std::unique_ptr<QDialog> dialog =
      BuildItemDialog(pim::ItemType::Appointment, appointment, &date);
  EXPECT_EQ(TitleOf(*dialog), QStringLiteral("Review"));
  const QStringList labels = LabelTexts(*dialog);
  EXPECT_TRUE(labels.contains(QStringLiteral("Room 4")));
  EXPECT_TRUE(labels.contains(QStringLiteral("3/4/2026"))) << labels.join('|').toStdString();
}

// Called through the library, as Find calls it: offscreen the editor shows nothing and
// returns at once (a dialog waiting for a click would hang here), 1 for an item it
// found, 0 for one it did not.
TEST_F(ItemDialogTest, TheLibraryReturnsAtOnceOffscreen) {
  const platform::ProgramLibrary library =
      platform::LoadProgramLibrary(platform::ToUtf16(find::abi::kEditorLibrary));
  ASSERT_TRUE(library.loaded());
  // The lookup is by name, so nothing checks the given function type against the export; the two
  // must agree.
  const auto editContact =
      library.Function<QuorvaneEditorEditContactFn>(find::abi::kEditorEditContact);
  const auto editTask = library.Function<QuorvaneEditorEditDatedFn>(find::abi::kEditorEditTask);
  ASSERT_NE(editContact, nullptr);
  ASSERT_NE(editTask, nullptr);
  // These records are written after the library is loaded. Each edit call follows the current
  // device before reading, which is how the library's own platform layer finds them.
  const Oid contact = test::AddContact(u"Ada", u"1");
  const Oid task = test::AddTask(u"Write report");
  const QvEditorSystemTime date{2026, 3, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(editContact(1, platform::ToUint(contact), 1, 0, 0), 1);
  EXPECT_EQ(editTask(1, &date, platform::ToUint(task), 1, 0, 0), 1);
  // An existing identifier of the wrong type counts as not found.
  EXPECT_EQ(editContact(1, platform::ToUint(task), 1, 0, 0), 0);
  // A null date is accepted: it is logged as "null" and the item is read without one.
  EXPECT_EQ(editTask(1, nullptr, 424242, 1, 0, 0), 0);
  // The result depends only on whether the item was read, so this separately checks that each
  // dialog was destroyed before its call returned.
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

}  // namespace
}  // namespace qv::standins
