// A device with the organizer's databases for the links tests: items written as the
// organizer keeps them, links written straight into the links database, links archives
// written from ends, and the links database read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/outlook/outlook.h"
#include "common/platform/time.h"
#include "testing/temp_device.h"
#include "tools/archive/archive.h"
#include "tools/links/link_database.h"
#include "tools/links/link_end.h"

namespace qv::tools::testing {

using namespace qv::platform;
namespace ol = platform::outlook;

// A link record as compared: source, number, type, target, text.
using LinkRow = std::tuple<std::uint32_t, int, int, std::uint32_t, std::u16string>;

// Opening on the link number property makes that the order of the rows, and CEDB_AUTOINCREMENT
// moves to the next record after each read, so the loop needs no seek. A database that does not
// open gives an empty list, the same as one without links.
inline std::vector<LinkRow> ReadLinks() {
  std::vector<LinkRow> rows;
  Oid oid = kNoOid;
  DbHandle db = OpenDatabase(&oid, kLinksDbName, kPropLinkNumber, CEDB_AUTOINCREMENT);
  if (!db) return rows;
  LinkRecord record;
  while (ReadLinkRecord(db, &record)) {
    rows.emplace_back(ToUint(record.source), record.number, record.type, ToUint(record.target),
                      record.text);
  }
  return rows;
}

// Writes records straight into the links database (created when missing), all in one
// transaction: for setting up many links quickly.
inline bool WriteLinks(const std::vector<LinkRow>& rows) {
  // Declared before the database, so on an early return the database object is destroyed first. No
  // early return reaches Commit.
  StoreTransaction txn;
  LinksDatabase db;
  if (!txn.ok() || !db.Open(kPropLinkNumber, 0, true)) return false;
  for (const auto& [source, number, type, target, text] : rows) {
    // Number and type are written as given, without a check for duplicates. The type is narrowed
    // to 16 bits, so tests must keep it within that range: 70000 would be stored as 4464.
    if (WriteLinkRecord(db.handle(), Oid{source}, number, static_cast<std::int16_t>(type),
                        Oid{target}, text) == kNoOid) {
      return false;
    }
  }
  // Closed before the commit, so this function no longer has the database open when the
  // transaction ends.
  db.Close();
  return txn.Commit();
}

// The kind changes the header alone; the records are encoded as link ends whatever it is, so a
// test can also write an archive that announces another kind.
inline bool WriteLinksArchive(std::u16string_view path,
                              const std::vector<std::pair<LinkEnd, LinkEnd>>& records,
                              ArchiveKind kind = ArchiveKind::kLinks) {
  ArchiveFile archive;
  if (!archive.Create(path) || !archive.WriteHeader(kind, 1)) return false;
  // One buffer serves all records: the source end fills the first kLinkEndSize bytes and the
  // target end the bytes right after it.
  std::vector<std::uint8_t> bytes(kLinkRecordSize);
  for (const auto& [source, target] : records) {
    EncodeLinkEnd(source, std::span<std::uint8_t, kLinkEndSize>(bytes.data(), kLinkEndSize));
    EncodeLinkEnd(target,
                  std::span<std::uint8_t, kLinkEndSize>(bytes.data() + kLinkEndSize, kLinkEndSize));
    if (!archive.WriteBlock(bytes, true)) return false;
  }
  archive.Close();
  return true;
}

struct Appointment {
  std::u16string subject;
  std::u16string location;
  FileTime start;  // UTC
  std::int32_t busy = ol::olBusy;
  std::int32_t sensitivity = ol::olNormal;
  bool recurring = false;
};

struct Task {
  std::u16string subject;
  FileTime due;
  std::int32_t importance = ol::olImportanceNormal;
  std::int32_t sensitivity = ol::olNormal;
};

class OrganizerTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so the failure has to be
    // looked for here before the device is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(zone_.ok());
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
  void TearDown() override {
    // The shared application is closed while the device of this test is still set up, before the
    // base class takes it down.
    ol::Application::Shared().Close(true);
    DeviceTest::TearDown();
  }

  // The id is copied because OpenDatabase takes it by pointer. Passing kNoOid as the record adds a
  // new one. A failure is reported with EXPECT, as ASSERT cannot be used in a function that
  // returns a value; the caller then gets kNoOid and runs on.
  Oid Write(Oid database, const std::vector<PropVal>& props) {
    Oid oid = database;
    DbHandle db = OpenDatabase(&oid, u"", 0, 0);
    const Oid record = db ? WriteRecordProps(db, kNoOid, props) : kNoOid;
    EXPECT_NE(record, kNoOid);
    return record;
  }
  // The database is found from the record's own parent id, so this works for contacts,
  // appointments and tasks alike.
  void Delete(Oid record) {
    ObjectInfo info;
    ASSERT_TRUE(OidGetInfo(record, &info));
    Oid oid = info.parent;
    DbHandle db = OpenDatabase(&oid, u"", 0, 0);
    ASSERT_TRUE(DeleteRecord(db, record));
  }

  // Contact texts 1 to 5 (empty ones are left out of the record).
  Oid AddContact(const std::array<std::u16string, 5>& texts) {
    std::vector<PropVal> props;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Text i belongs to property i, so leaving one out does not shift the others: with the
      // second text empty, the third is still written under kContactTextProps[2].
      if (!texts[i].empty()) props.push_back(MakeProp(ol::kContactTextProps[i], texts[i]));
    }
    // Every contact gets this title, so even one with five empty texts has a property to write.
    props.push_back(MakeProp(pim::kPropTitle, std::u16string(u"not matched")));
    return Write(contacts_, props);
  }
  Oid AddAppointment(const Appointment& a) {
    std::vector<PropVal> props;
    // An empty subject or location is a missing property in the record, not an empty string.
    if (!a.subject.empty()) props.push_back(MakeProp(pim::kPropSubject, a.subject));
    if (!a.location.empty()) props.push_back(MakeProp(pim::kPropApptLocation, a.location));
    props.push_back(MakeProp(pim::kPropApptStart, a.start));
    props.push_back(MakeProp(pim::kPropApptAllDay, std::int32_t{0}));
    props.push_back(
        MakeProp(pim::kPropApptIsRecurring, static_cast<std::int16_t>(a.recurring ? 1 : 0)));
    props.push_back(MakeProp(ol::kPropBusyStatus, a.busy));
    props.push_back(MakeProp(ol::kPropSensitivity, a.sensitivity));
    return Write(appointments_, props);
  }
  Oid AddTask(const Task& t) {
    std::vector<PropVal> props;
    if (!t.subject.empty()) props.push_back(MakeProp(pim::kPropSubject, t.subject));
    props.push_back(MakeProp(ol::kPropTaskDueDate, t.due));
    props.push_back(MakeProp(ol::kPropImportance, t.importance));
    props.push_back(MakeProp(ol::kPropSensitivity, t.sensitivity));
    return Write(tasks_, props);
  }

  // Gives a UTC time in March 2004. Day(15, 8) is 08:00 UTC, which is 09:00 in Berlin; from the
  // 28th summer time applies, so Day(29, 8) is 10:00 there.
  static FileTime Day(int day, int hour = 0) {
    SystemTime st{2004, 3, 0, static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(hour),
                  0,    0, 0};
    FileTime ft;
    EXPECT_TRUE(SystemTimeToFileTime(st, &ft));
    return ft;
  }

  // Set when the fixture is constructed, before SetUp runs and checks it, so local times do not
  // depend on the host's zone.
  ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  Oid contacts_ = kNoOid;
  Oid appointments_ = kNoOid;
  Oid tasks_ = kNoOid;
};

}  // namespace qv::tools::testing
