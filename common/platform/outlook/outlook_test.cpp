/*
 * Checks the organizer model against real databases that each test creates on a temporary device.
 * The fixture fixes the time zone, offers helpers that write records property by property, and
 * closes the shared connection afterwards. The tests then read the same records back through
 * Application, its folders and their collections, covering the counted logon, the getters with
 * their defaults, and folder order. Tests that read items call MakeOrganizer before Open, because
 * the logon needs all three databases.
 */
#include "common/platform/outlook/outlook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/time.h"
#include "testing/temp_device.h"

namespace qv::platform::outlook {
namespace {

double VariantOf(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                 std::uint16_t minute) {
  // The third field is the day of the week, left 0 because year, month and day already fix the
  // date.
  SystemTime st{year, month, 0, day, hour, minute, 0, 0};
  double v = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(st, &v));
  return v;
}

// The result carries no zone: the test decides whether the property it fills is meant as UTC or as
// local time.
FileTime FileTimeOf(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                    std::uint16_t minute) {
  SystemTime st{year, month, 0, day, hour, minute, 0, 0};
  FileTime ft;
  EXPECT_TRUE(SystemTimeToFileTime(st, &ft));
  return ft;
}

class OutlookTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be looked for
    // before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(zone_.ok());
  }
  void TearDown() override {
    // The connection belongs to the process and outlives the fixture. Forcing it closed clears any
    // logon that a test left behind when an assertion ended it early, so the next test starts from
    // a count of 0.
    Application::Shared().Close(true);
    DeviceTest::TearDown();
  }

  // The organizer's databases, sorted as the organizer keeps them (the folder order must
  // not follow a sort order).
  void MakeOrganizer() {
    contacts_ = CreateDatabase(pim::kContactsDbName, 0,
                               std::vector<SortOrderSpec>{{pim::kPropContactDisplayName, 0}});
    appointments_ = CreateDatabase(pim::kAppointmentsDbName, 0,
                                   std::vector<SortOrderSpec>{{pim::kPropApptStart, 0}});
    tasks_ =
        CreateDatabase(pim::kTasksDbName, 0, std::vector<SortOrderSpec>{{pim::kPropTaskFlag, 0}});
    ASSERT_NE(contacts_, kNoOid);
    ASSERT_NE(appointments_, kNoOid);
    ASSERT_NE(tasks_, kNoOid);
  }

  // Adds a record to the database with this identifier; passing kNoOid as the record makes a new
  // one. The checks are EXPECT because fatal assertions cannot be used in a function that returns
  // a value.
  Oid Write(Oid database, std::vector<PropVal> props) {
    Oid oid = database;
    DbHandle db = OpenDatabase(&oid, u"", 0, 0);
    EXPECT_TRUE(db.valid());
    const Oid record = WriteRecordProps(db, kNoOid, props);
    EXPECT_NE(record, kNoOid);
    return record;
  }
  Oid Contact(std::u16string displayName, std::u16string surname = u"") {
    std::vector<PropVal> props{MakeProp(pim::kPropContactDisplayName, std::move(displayName))};
    // An empty surname is not written at all, so the record lacks the property instead of holding
    // an empty text.
    if (!surname.empty()) props.push_back(MakeProp(pim::kPropSurname, std::move(surname)));
    return Write(contacts_, std::move(props));
  }

  // A zone with an offset from UTC, so that mixing up UTC and local time changes the result.
  ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  Oid contacts_ = kNoOid;
  Oid appointments_ = kNoOid;
  Oid tasks_ = kNoOid;
};

TEST_F(OutlookTest, LogonNeedsAllThreeDatabasesAndIsCounted) {
  Application& app = Application::Shared();
  // Only two of the three: no store to log on to, and the count stays 0.
  ASSERT_NE(CreateDatabase(pim::kContactsDbName, 0, {}), kNoOid);
  ASSERT_NE(CreateDatabase(pim::kTasksDbName, 0, {}), kNoOid);
  // The appointments database is the one that is absent.
  EXPECT_FALSE(app.Open());
  EXPECT_EQ(app.UseCount(), 0);
  EXPECT_FALSE(app.LoggedOn());
  EXPECT_EQ(app.GetDefaultFolder(olFolderContacts), nullptr);

  ASSERT_NE(CreateDatabase(pim::kAppointmentsDbName, 0, {}), kNoOid);
  // The same Application now logs on, which shows that the failed attempt left nothing behind.
  ASSERT_TRUE(app.Open());
  const auto folder = app.GetDefaultFolder(olFolderTasks);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->type(), ItemType::Task);
  EXPECT_EQ(app.GetDefaultFolder(olFolderTasks), folder) << "cached until the logoff";
  // 11 lies between the contacts number 10 and the tasks number 13 but names no folder.
  EXPECT_EQ(app.GetDefaultFolder(11), nullptr);

  ASSERT_TRUE(app.Open());
  EXPECT_EQ(app.UseCount(), 2);
  // Takes the count from 2 to 1, so neither the logon nor the cached folder may go.
  app.Close();
  EXPECT_TRUE(app.LoggedOn()) << "one user left";
  EXPECT_EQ(app.GetDefaultFolder(olFolderTasks), folder);
  app.Close();
  EXPECT_FALSE(app.LoggedOn());
  EXPECT_EQ(app.GetDefaultFolder(olFolderTasks), nullptr);

  ASSERT_TRUE(app.Open());
  // The second Open brings the count to 2, so the forced Close below has to clear more than a
  // plain Close would.
  ASSERT_TRUE(app.Open());
  const auto again = app.GetDefaultFolder(olFolderTasks);
  // The old folder is still held here, so its address cannot be reused and differing pointers do
  // prove a new object.
  EXPECT_NE(again, folder) << "the folders were dropped at the logoff";
  app.Close(true);
  EXPECT_FALSE(app.LoggedOn());
  EXPECT_EQ(app.UseCount(), 0);
}

TEST_F(OutlookTest, GettersReadTheRecordsWithTheirDefaults) {
  MakeOrganizer();
  // Berlin is UTC+1 in January: 09:30 UTC is 10:30 local.
  const Oid timed =
      Write(appointments_, {MakeProp(pim::kPropSubject, std::u16string(u"Dentist")),
                            MakeProp(pim::kPropApptLocation, std::u16string(u"Mitte")),
                            MakeProp(pim::kPropApptStart, FileTimeOf(2004, 1, 5, 9, 30)),
                            MakeProp(pim::kPropApptAllDay, std::int32_t{0}),
                            MakeProp(pim::kPropApptIsRecurring, std::int16_t{1}),
                            MakeProp(kPropBusyStatus, std::int32_t{olOutOfOffice}),
                            MakeProp(kPropSensitivity, std::int32_t{olPrivate})});
  // Has no subject, sensitivity or recurring flag, so those must come back as defaults. Its busy
  // status has the number 0x4205 but type I2, and olFree differs from the default olBusy, so a
  // missed property would show.
  const Oid allDay =
      Write(appointments_, {MakeProp(pim::kPropApptStart, FileTimeOf(2004, 1, 6, 0, 0)),
                            MakeProp(pim::kPropApptAllDay, std::int32_t{1}),
                            // Written with another integer type.
                            MakeProp(MakePropId(0x4205, CEVT_I2), std::int16_t{olFree})});
  const Oid task = Write(tasks_, {MakeProp(pim::kPropSubject, std::u16string(u"Call")),
                                  MakeProp(kPropTaskDueDate, FileTimeOf(2004, 2, 1, 0, 0)),
                                  MakeProp(kPropImportance, std::int32_t{olImportanceHigh})});
  // Holds only a property that the task decoder ignores, which leaves the due date and importance
  // at their defaults.
  const Oid bare = Write(tasks_, {MakeProp(pim::kPropTaskFlag, std::int16_t{0})});
  // The title is not among the five contact texts, so it must not turn up in any of them.
  const Oid contact =
      Write(contacts_, {MakeProp(pim::kPropContactDisplayName, std::u16string(u"Doe, Jane")),
                        MakeProp(pim::kPropContact4083, std::u16string(u"jane@example.org")),
                        MakeProp(pim::kPropSurname, std::u16string(u"Doe")),
                        MakeProp(pim::kPropGivenName, std::u16string(u"Jane")),
                        MakeProp(pim::kPropCompanyName, std::u16string(u"Acme")),
                        MakeProp(pim::kPropTitle, std::u16string(u"Boss"))});

  Application& app = Application::Shared();
  EXPECT_FALSE(app.GetItemFromOid(timed)) << "not logged on";
  ASSERT_TRUE(app.Open());

  auto item = app.GetItemFromOid(timed);
  ASSERT_TRUE(item);
  ASSERT_EQ(item->type(), ItemType::Appointment);
  const AppointmentItem* appt = item->AsAppointment();
  EXPECT_TRUE(appt->IsRecurring());
  EXPECT_EQ(appt->Subject(), u"Dentist");
  EXPECT_EQ(appt->Location(), u"Mitte");
  // Exact comparison of doubles works because both sides pass through the same conversion from the
  // same whole minute.
  EXPECT_EQ(appt->Start(), VariantOf(2004, 1, 5, 10, 30));
  EXPECT_EQ(appt->BusyStatus(), olOutOfOffice);
  EXPECT_EQ(appt->Sensitivity(), olPrivate);
  EXPECT_EQ(appt->ObjectId(), timed);

  item = app.GetItemFromOid(allDay);
  ASSERT_TRUE(item && item->AsAppointment());
  // Treating the stored midnight as UTC would give 01:00 in Berlin.
  EXPECT_EQ(item->AsAppointment()->Start(), VariantOf(2004, 1, 6, 0, 0)) << "stored local";
  EXPECT_EQ(item->AsAppointment()->BusyStatus(), olFree);
  EXPECT_EQ(item->AsAppointment()->Sensitivity(), olNormal);
  EXPECT_FALSE(item->AsAppointment()->IsRecurring());
  EXPECT_EQ(item->AsAppointment()->Subject(), u"");

  item = app.GetItemFromOid(task);
  ASSERT_TRUE(item && item->AsTask());
  EXPECT_EQ(item->AsTask()->Subject(), u"Call");
  // The due date is also stored local, so midnight on 1 February comes back unshifted.
  EXPECT_EQ(item->AsTask()->DueDate(), VariantOf(2004, 2, 1, 0, 0));
  EXPECT_EQ(item->AsTask()->Importance(), olImportanceHigh);
  EXPECT_EQ(item->AsTask()->Sensitivity(), olNormal);

  item = app.GetItemFromOid(bare);
  ASSERT_TRUE(item && item->AsTask());
  EXPECT_EQ(item->AsTask()->DueDate(), 0.0);
  EXPECT_EQ(item->AsTask()->Importance(), olImportanceNormal);

  item = app.GetItemFromOid(contact);
  ASSERT_TRUE(item && item->AsContact());
  const ContactItem* c = item->AsContact();
  EXPECT_EQ(c->ContactText(1), u"Doe, Jane");
  EXPECT_EQ(c->ContactText(2), u"jane@example.org");
  EXPECT_EQ(c->ContactText(3), u"Doe");
  EXPECT_EQ(c->ContactText(4), u"Jane");
  EXPECT_EQ(c->ContactText(5), u"Acme");
  // One past kContactTextCount, which gives an empty text rather than a failure.
  EXPECT_EQ(c->ContactText(6), u"");
  EXPECT_EQ(c->ObjectId(), contact);

  // A database, an unknown identifier and a record of another database are no items.
  const Oid other = CreateDatabase(u"QuorvaneLinks", 0, {});
  // A real record with a subject, so it can be turned away only for the database it lives in.
  const Oid foreign = Write(other, {MakeProp(pim::kPropSubject, std::u16string(u"x"))});
  EXPECT_FALSE(app.GetItemFromOid(contacts_));
  EXPECT_FALSE(app.GetItemFromOid(Oid{0x7FFFFFF0}));
  EXPECT_FALSE(app.GetItemFromOid(foreign));
}

// Sorted by name the contacts would read Adam, Bob, Mia, Zed; by creation they read Zed, Adam,
// Mia, Bob. The two orders differ at the first item already, so following the sort order would
// fail at once.
TEST_F(OutlookTest, FolderOrderIsCreationOrderForItemsAndBulkReads) {
  MakeOrganizer();
  // Written out of their display-name order, which is the database's sort order.
  const std::vector<Oid> written{Contact(u"Zed"), Contact(u"Adam"), Contact(u"Mia", u"Mia"),
                                 Contact(u"Bob")};
  Application& app = Application::Shared();
  ASSERT_TRUE(app.Open());
  const auto folder = app.GetDefaultFolder(olFolderContacts);
  ASSERT_NE(folder, nullptr);

  ItemCollection items;
  ASSERT_TRUE(folder->Items(&items));
  ASSERT_EQ(items.Count(), 4);
  std::vector<ContactItem> bulk;
  ASSERT_TRUE(folder->ReadAll(&bulk));
  ASSERT_EQ(bulk.size(), 4u);
  for (int i = 1; i <= 4; ++i) {
    auto item = items.Item(i);
    ASSERT_TRUE(item && item->AsContact());
    EXPECT_EQ(item->ObjectId(), written[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(bulk[static_cast<std::size_t>(i - 1)].oid, item->ObjectId());
    // Compares all five texts; Mia's surname gives one record a second text that is not empty.
    EXPECT_EQ(bulk[static_cast<std::size_t>(i - 1)].texts, item->AsContact()->texts);
  }
  // 0 and 5 are the nearest numbers outside the valid range of 1 to 4.
  EXPECT_FALSE(items.Item(0));
  EXPECT_FALSE(items.Item(5));

  // The bulk read of another kind is refused; an empty folder reads as no items.
  std::vector<TaskItem> tasks{TaskItem{}};
  // The vector starts with one item, so finding it empty proves that a refused read clears it.
  EXPECT_FALSE(folder->ReadAll(&tasks));
  EXPECT_TRUE(tasks.empty());
  // An empty database is a successful read with no items, unlike the refusal above, which returns
  // false.
  ASSERT_TRUE(app.GetDefaultFolder(olFolderTasks)->ReadAll(&tasks));
  EXPECT_TRUE(tasks.empty());

  // A record deleted after the collection was made is no item any more.
  Oid oid = contacts_;
  // The deletion goes through a handle of its own while the collection keeps its handle open.
  DbHandle db = OpenDatabase(&oid, u"", 0, 0);
  ASSERT_TRUE(DeleteRecord(db, written[1]));
  EXPECT_FALSE(items.Item(2));
  // The collection keeps its list of identifiers, so item 3 is still Mia and does not move up into
  // the gap.
  EXPECT_TRUE(items.Item(3));
}

}  // namespace
}  // namespace qv::platform::outlook
