#include "tools/links/links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "common/platform/clock.h"
#include "tools/archive/archive.h"
#include "tools/archive/link_cipher.h"
#include "tools/links/link_database.h"
#include "tools/links/links_test_support.h"

namespace qv::tools {
namespace {

using namespace qv::tools::testing;

constexpr char16_t kArchive[] = u"\\My Documents\\QuorvaneLinks.qvl";
constexpr char kArchiveHost[] = "My Documents/QuorvaneLinks.qvl";

class LinksTest : public OrganizerTest {
 protected:
  bool ArchiveExists() const { return std::filesystem::exists(HostPath(kArchiveHost)); }
  std::uintmax_t ArchiveSize() const { return std::filesystem::file_size(HostPath(kArchiveHost)); }

  static LinkRow Row(Oid source, int number, int type, Oid target, std::u16string text = u"") {
    return {ToUint(source), number, type, ToUint(target), std::move(text)};
  }

  // Backs up the links, clears them, restores them; the restore's counts.
  LinksRestoreCounts BackupAndRestore(const LinksBackupCounts& expectedBackup) {
    LinksBackupCounts backup{-1, -1, -1};
    EXPECT_EQ(BackupLinks(kArchive, &backup), kArchiveSuccess);
    EXPECT_EQ(backup.backedUp, expectedBackup.backedUp);
    EXPECT_EQ(backup.unresolved, expectedBackup.unresolved);
    EXPECT_EQ(backup.filesNotFound, expectedBackup.filesNotFound);
    LinksRestoreCounts restore{-1, -1};
    EXPECT_EQ(RestoreLinks(kArchive, true, &restore), kArchiveSuccess);
    return restore;
  }
};

TEST_F(LinksTest, ItemFileAndTextLinksRoundTripWithTheirNumbers) {
  const Oid contact = AddContact({u"Doe, Jane", u"jane@example.org", u"Doe", u"Jane", u"Acme"});
  const Oid appt = AddAppointment({u"Dentist", u"Mitte", Day(5, 9)});
  const Oid task = AddTask({u"Call Jane", Day(7)});
  ASSERT_TRUE(AddItemLink(contact, kLinkToAppointment, appt));
  ASSERT_TRUE(AddItemLink(task, kLinkToContact, contact));
  ASSERT_NE(AddLink(contact, kLinkToFile, kNoOid, u"\\My Documents\\gone.txt"), kNoOid);
  std::ofstream(HostPath("My Documents/here.txt")) << "x";
  ASSERT_NE(AddLink(appt, kLinkToFile, kNoOid, u"\\My Documents\\here.txt"), kNoOid);
  ASSERT_NE(AddLink(task, kLinkToText, kNoOid, u"See the plan"), kNoOid);
  const std::vector<LinkRow> before{
      Row(contact, 1, kLinkToAppointment, appt),
      Row(appt, 2, kLinkToContact, contact),  // the reverse typed by the source's kind
      Row(task, 3, kLinkToContact, contact),
      Row(contact, 4, kLinkToTask, task),
      Row(contact, 5, kLinkToFile, kNoOid, u"\\My Documents\\gone.txt"),
      Row(appt, 6, kLinkToFile, kNoOid, u"\\My Documents\\here.txt"),
      Row(task, 7, kLinkToText, kNoOid, u"See the plan"),
  };
  ASSERT_EQ(ReadLinks(), before);

  // Each two-way link is one archive record; the missing file is counted and kept.
  const LinksRestoreCounts counts = BackupAndRestore({5, 0, 1});
  EXPECT_EQ(ArchiveSize(), kArchiveHeaderSize + 5 * kLinkRecordSize);
  EXPECT_EQ(counts.restored, 5);
  EXPECT_EQ(counts.unresolved, 0);
  // Restored in archive order into an empty database: the same records, numbered 1 to 7.
  EXPECT_EQ(ReadLinks(), before);

  // Restoring again without clearing adds after the numbers in use.
  LinksRestoreCounts again;
  ASSERT_EQ(RestoreLinks(kArchive, false, &again), kArchiveSuccess);
  EXPECT_EQ(again.restored, 5);
  const auto rows = ReadLinks();
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[7], Row(contact, 8, kLinkToAppointment, appt));
  EXPECT_EQ(rows[13], Row(task, 14, kLinkToText, kNoOid, u"See the plan"));
}

TEST_F(LinksTest, BackupCountsWhatItCannotDescribe) {
  const Oid contact = AddContact({u"Doe, Jane", u"", u"Doe", u"", u""});
  const Oid nameless = AddContact({u"Someone", u"some@x", u"", u"Given", u""});  // not usable
  const Oid gone = AddTask({u"Deleted later", Day(3)});
  const Oid task = AddTask({u"Call", Day(4)});
  const Oid other = AddTask({u"Other", Day(5)});
  const Oid third = AddTask({u"Third", Day(6)});
  const std::u16string longPath = u"\\My Documents\\" + std::u16string(300, u'p');
  ASSERT_TRUE(WriteLinks({
      Row(gone, 1, kLinkToContact, contact),        // source deleted: unresolved
      Row(nameless, 2, kLinkToTask, task),          // source not usable: unresolved
      Row(contact, 3, kLinkToContact, other),       // the target is no contact: unresolved
      Row(other, 4, kLinkToContact, contact),       // the same pair: passed over, not counted
      Row(task, 5, kLinkToContact, contact),        // written
      Row(contact, 6, kLinkToTask, task),           // its reverse: passed over, not counted
      Row(contact, 7, 9, third),                    // unknown type: written, empty target
      Row(task, 8, kLinkToFile, kNoOid, longPath),  // missing, its path cut in the archive
  }));
  Delete(gone);

  LinksBackupCounts backup;
  ASSERT_EQ(BackupLinks(kArchive, &backup), kArchiveSuccess);
  EXPECT_EQ(backup.backedUp, 3);
  EXPECT_EQ(backup.unresolved, 3);
  EXPECT_EQ(backup.filesNotFound, 1);

  // The empty target end resolves to nothing: one link unresolved on restore.
  LinksRestoreCounts restore;
  ASSERT_EQ(RestoreLinks(kArchive, true, &restore), kArchiveSuccess);
  EXPECT_EQ(restore.restored, 2);
  EXPECT_EQ(restore.unresolved, 1);
  const std::vector<LinkRow> expected{
      Row(task, 1, kLinkToContact, contact),
      Row(contact, 2, kLinkToTask, task),
      Row(task, 3, kLinkToFile, kNoOid, longPath.substr(0, 255)),
  };
  EXPECT_EQ(ReadLinks(), expected);
}

TEST_F(LinksTest, AFailedWriteLeavesNoArchiveOrDropsOnlyItsRecord) {
  const Oid contact = AddContact({u"Doe, Jane", u"", u"Doe", u"", u""});
  const std::vector<std::u16string> texts{u"first", u"second", u"third"};
  for (const std::u16string& text : texts) {
    ASSERT_NE(AddLink(contact, kLinkToText, kNoOid, text), kNoOid);
  }
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    LinksBackupCounts backup;
    int result = 0;
    {
      ScopedArchiveWriteFault fault(failAt);
      result = BackupLinks(kArchive, &backup);
      if (!fault.injected()) break;
    }
    if (failAt == 1) {
      // The header: nothing is left behind.
      EXPECT_EQ(result, kArchiveFileError);
      EXPECT_FALSE(ArchiveExists());
      continue;
    }
    // A record: it alone is dropped, and the records after it stay readable.
    ASSERT_EQ(result, kArchiveSuccess);
    EXPECT_EQ(backup.backedUp, 2);
    EXPECT_EQ(ArchiveSize(), kArchiveHeaderSize + 2 * kLinkRecordSize);
    LinksRestoreCounts restore;
    ASSERT_EQ(RestoreLinks(kArchive, false, &restore), kArchiveSuccess);
    EXPECT_EQ(restore.restored, 2);
    std::vector<std::u16string> restored;
    for (const LinkRow& row : ReadLinks()) {
      if (std::get<1>(row) > 3) restored.push_back(std::get<4>(row));
    }
    std::vector<std::u16string> expected = texts;
    expected.erase(expected.begin() + (failAt - 2));
    EXPECT_EQ(restored, expected);
    // Back to the three links the next run starts from.
    RemoveAllLinks();
    for (const std::u16string& text : texts) {
      ASSERT_NE(AddLink(contact, kLinkToText, kNoOid, text), kNoOid);
    }
  }
}

// The bytes of one archive as the backup writes them: the header as it is, the record
// as each field of it is laid out, once deciphered.
TEST_F(LinksTest, TheArchiveHoldsTheHeaderAndTheRecordFieldByField) {
  ScopedClockOverride clock(Day(10, 14));
  const Oid contact = AddContact({u"Doe, Jane", u"jane@example.org", u"Doe", u"Jane", u"Acme"});
  const Oid task = AddTask({u"Call Jane", Day(7)});
  ASSERT_TRUE(AddItemLink(task, kLinkToContact, contact));
  LinksBackupCounts counts;
  ASSERT_EQ(BackupLinks(kArchive, &counts), kArchiveSuccess);
  ASSERT_EQ(counts.backedUp, 1);

  std::ifstream in(HostPath(kArchiveHost), std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), kArchiveHeaderSize + kLinkRecordSize);
  const ArchiveHeader header = ParseArchiveHeader(
      std::span<const std::uint8_t, kArchiveHeaderSize>(file.data(), kArchiveHeaderSize));
  EXPECT_EQ(header.title, "Halvorsk Software - Quorvane Links Archive");
  EXPECT_EQ(header.kind, 0x0C00u);
  EXPECT_EQ(header.formatVersion, 2u);
  EXPECT_EQ(header.enciphered, 1u);
  double now = 0;
  // The device's local time: Berlin, UTC+1 in March.
  ASSERT_TRUE(SystemTimeToVariantTime(SystemTime{2004, 3, 0, 10, 15, 0, 0, 0}, &now));
  EXPECT_EQ(header.time, now);

  std::vector<std::uint8_t> plain(file.begin() + kArchiveHeaderSize, file.end());
  ApplyLinkCipher(MakeLinkCipherKey(kDefaultLinkKeyText), plain);
  std::vector<std::uint8_t> expected(kLinkRecordSize, 0);
  auto put32 = [&expected](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      expected[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  auto putText = [&expected](std::size_t at, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      expected[at + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
      expected[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
  };
  // The task first (the record's source), then the contact.
  put32(0, 2);
  putText(4, u"Call Jane");
  double due = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(SystemTime{2004, 3, 0, 7, 0, 0, 0, 0}, &due));
  std::uint64_t dueBits = 0;
  std::memcpy(&dueBits, &due, sizeof due);
  put32(1032, static_cast<std::uint32_t>(dueBits));
  put32(1036, static_cast<std::uint32_t>(dueBits >> 32));
  put32(1040, 0x01);  // importance normal
  const std::size_t target = kLinkEndSize;
  put32(target, 0);
  putText(target + 4, u"Doe, Jane");
  putText(target + 260, u"jane@example.org");
  putText(target + 516, u"Doe");
  putText(target + 644, u"Jane");
  putText(target + 772, u"Acme");
  EXPECT_EQ(plain, expected);
}

TEST_F(LinksTest, WithoutLinksDatabaseBackupSucceedsAndLeavesNoFile) {
  std::ofstream(HostPath(kArchiveHost)) << "an older archive";
  LinksBackupCounts backup{7, 7, 7};
  EXPECT_EQ(BackupLinks(kArchive, &backup), kArchiveSuccess);
  EXPECT_EQ(backup.backedUp, 0);
  EXPECT_EQ(backup.unresolved, 0);
  EXPECT_EQ(backup.filesNotFound, 0);
  EXPECT_FALSE(ArchiveExists());
}

TEST_F(LinksTest, HeaderOnlyWrongKindAndUnreadableArchives) {
  const Oid contact = AddContact({u"Doe", u"", u"Doe", u"", u""});
  const Oid task = AddTask({u"Call", Day(4)});
  const std::vector<LinkRow> existing{Row(contact, 1, kLinkToTask, task),
                                      Row(task, 2, kLinkToContact, contact)};
  struct Case {
    const char* what;
    ArchiveKind kind;
    bool clearFirst;
    int result;
    bool linksKept;
  };
  const Case cases[] = {
      {"links archive, clear first", ArchiveKind::kLinks, true, kArchiveSuccess, false},
      {"links archive, keep", ArchiveKind::kLinks, false, kArchiveSuccess, true},
      {"settings archive", ArchiveKind::kSettings, true, kArchiveWrongKind, true},
      {"colours archive", ArchiveKind::kColors, true, kArchiveWrongKind, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAllLinks();
    ASSERT_TRUE(WriteLinks(existing));
    ASSERT_TRUE(WriteLinksArchive(kArchive, {}, c.kind));
    LinksRestoreCounts counts{-1, -1};
    EXPECT_EQ(RestoreLinks(kArchive, c.clearFirst, &counts), c.result);
    EXPECT_EQ(counts.restored, 0);
    EXPECT_EQ(counts.unresolved, 0);
    EXPECT_EQ(ReadLinks(), c.linksKept ? existing : std::vector<LinkRow>{});
  }

  // Too short for a header, or missing: 1, nothing touched.
  std::ofstream(HostPath(kArchiveHost), std::ios::trunc) << std::string(700, 'x');
  EXPECT_EQ(RestoreLinks(kArchive, true, nullptr), kArchiveFileError);
  EXPECT_EQ(RestoreLinks(u"\\My Documents\\none.qvl", true, nullptr), kArchiveFileError);
  EXPECT_EQ(ReadLinks(), existing);
}

TEST_F(LinksTest, ResolvingPicksTheBestAndEarliestItem) {
  // The end of each link's source is what the archive keeps; then the device changes.
  const std::u16string longA(150, u'a'), longB(140, u'b'), longC(200, u'c');
  const Oid task = AddTask({u"Anchor", Day(1)});
  const Oid dentist = AddAppointment({u"Dentist", u"Mitte", Day(5, 9), ol::olBusy});
  const Oid cut = AddContact({longA, longB, u"Doe", u"Jane", longC});
  ASSERT_TRUE(WriteLinks({Row(dentist, 1, kLinkToTask, task), Row(cut, 2, kLinkToTask, task)}));
  ASSERT_EQ(BackupLinks(kArchive, nullptr), kArchiveSuccess);
  Delete(dentist);
  Delete(cut);

  struct Case {
    const char* what;
    bool makeAppointment;
    Appointment appointment;
    std::array<std::u16string, 5> contact;
    bool resolves;
  };
  const Case cases[] = {
      // Subject and start equal, location and flags not: 4, below 5.
      {"appointment scoring 4", true, {u"Dentist", u"Elsewhere", Day(5, 9), ol::olFree}, {}, false},
      // The same with equal flags: 6.
      {"appointment scoring 6", true, {u"Dentist", u"Elsewhere", Day(5, 9), ol::olBusy}, {}, true},
      // Texts 1, 2 and 5 were cut: 1 each, 3 in all, below 4.
      {"cut texts only", false, {}, {longA, longB, u"Roe", u"Joan", longC}, false},
      // With an equal text 3: 3 + 2.
      {"cut texts and surname", false, {}, {longA, longB, u"Doe", u"Joan", longC}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Oid item = c.makeAppointment ? AddAppointment(c.appointment) : AddContact(c.contact);
    LinksRestoreCounts counts;
    ASSERT_EQ(RestoreLinks(kArchive, true, &counts), kArchiveSuccess);
    EXPECT_EQ(counts.restored, c.resolves ? 1 : 0);
    EXPECT_EQ(counts.unresolved, c.resolves ? 1 : 2);
    const auto rows = ReadLinks();
    if (c.resolves) {
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(std::get<0>(rows[0]), ToUint(item));
    } else {
      EXPECT_TRUE(rows.empty());
    }
    Delete(item);
  }
}

TEST_F(LinksTest, EqualScoresGoToTheEarliestItemAndCandidatesAreNotCapped) {
  const Oid task = AddTask({u"Anchor", Day(1)});
  // 300 contacts that score 4 against the stored end (surname and company), then one
  // that scores 10 and one equal to it.
  std::vector<Oid> weak;
  for (int i = 0; i < 300; ++i) {
    weak.push_back(AddContact({u"Other " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)),
                               u"", u"Doe", u"", u"Acme"}));
  }
  const Oid best = AddContact({u"Doe, Jane", u"jane@x", u"Doe", u"Jane", u"Acme"});
  const Oid twin = AddContact({u"Doe, Jane", u"jane@x", u"Doe", u"Jane", u"Acme"});
  ASSERT_TRUE(WriteLinks({Row(twin, 1, kLinkToTask, task), Row(weak[5], 2, kLinkToTask, task)}));
  ASSERT_EQ(BackupLinks(kArchive, nullptr), kArchiveSuccess);

  LinksRestoreCounts counts;
  ASSERT_EQ(RestoreLinks(kArchive, true, &counts), kArchiveSuccess);
  EXPECT_EQ(counts.restored, 2);
  const auto rows = ReadLinks();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(std::get<0>(rows[0]), ToUint(best)) << "the earlier of two equal contacts";
  // weak[5]'s end ("Other F", surname, company) scores 6 against weak[5] and the other
  // "Other F" contacts; weak[5] is the first of them.
  EXPECT_EQ(std::get<0>(rows[2]), ToUint(weak[5]));
}

TEST_F(LinksTest, ManyItemLinksAndANumberRunningOut) {
  // 1100 two-way links (more than any fixed pair table of 1024 would hold).
  std::vector<Oid> contacts, tasks;
  for (int i = 0; i < 110; ++i)
    contacts.push_back(
        AddContact({u"", u"", u"Name" + std::u16string(1, char16_t(0x100 + i)), u"", u"Co"}));
  for (int i = 0; i < 10; ++i)
    tasks.push_back(AddTask({u"Task" + std::u16string(1, char16_t(0x100 + i)), Day(1 + i)}));
  std::vector<LinkRow> rows;
  int number = 1;
  for (Oid c : contacts) {
    for (Oid t : tasks) {
      rows.push_back(Row(c, number++, kLinkToTask, t));
      rows.push_back(Row(t, number++, kLinkToContact, c));
    }
  }
  ASSERT_TRUE(WriteLinks(rows));
  LinksBackupCounts backup;
  ASSERT_EQ(BackupLinks(kArchive, &backup), kArchiveSuccess);
  EXPECT_EQ(backup.backedUp, 1100);
  LinksRestoreCounts restore;
  ASSERT_EQ(RestoreLinks(kArchive, true, &restore), kArchiveSuccess);
  EXPECT_EQ(restore.restored, 1100);
  EXPECT_EQ(ReadLinks(), rows);

  // Every number but 65534 taken: an item link needs two numbers and is not added (no
  // half of it stays); a text link takes the last number.
  RemoveAllLinks();
  std::vector<LinkRow> full;
  for (int n = 1; n < kMaxLinkNumber; ++n)
    full.push_back(Row(contacts[0], n, kLinkToText, kNoOid, u"t"));
  ASSERT_TRUE(WriteLinks(full));
  ASSERT_TRUE(ol::Application::Shared().Open());
  const LinkEnd source = CaptureEnd(*ol::Application::Shared().GetItemFromOid(contacts[1]));
  const LinkEnd target = CaptureEnd(*ol::Application::Shared().GetItemFromOid(tasks[0]));
  ol::Application::Shared().Close();
  ASSERT_TRUE(
      WriteLinksArchive(kArchive, {{source, target}, {source, TargetEnd(kEndText, u"last")}}));
  ASSERT_EQ(RestoreLinks(kArchive, false, &restore), kArchiveSuccess);
  EXPECT_EQ(restore.restored, 1);
  EXPECT_EQ(restore.unresolved, 1);
  const auto after = ReadLinks();
  ASSERT_EQ(after.size(), static_cast<std::size_t>(kMaxLinkNumber));
  EXPECT_NE(std::find(after.begin(), after.end(),
                      Row(contacts[1], kMaxLinkNumber, kLinkToText, kNoOid, u"last")),
            after.end());
}

// Without the organizer's databases there is no store to log on to.
class LinksWithoutOrganizerTest : public qv::testing::DeviceTest {};

TEST_F(LinksWithoutOrganizerTest, LogonFailureReturns6) {
  ASSERT_TRUE(WriteLinks({{1234, 1, kLinkToText, 0, u"text"}}));
  LinksBackupCounts backup{7, 7, 7};
  EXPECT_EQ(BackupLinks(kArchive, &backup), kArchiveNoItemStore);
  EXPECT_EQ(backup.backedUp, 0);
  EXPECT_FALSE(std::filesystem::exists(HostPath(kArchiveHost)));

  ASSERT_TRUE(WriteLinksArchive(kArchive, {}));
  EXPECT_EQ(RestoreLinks(kArchive, true, nullptr), kArchiveNoItemStore);
  EXPECT_EQ(ReadLinks().size(), 1u) << "nothing cleared";
}

}  // namespace
}  // namespace qv::tools
