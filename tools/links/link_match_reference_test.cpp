// The indexed resolution and restore against the item-by-item walk, on random data made
// to collide: few distinct texts, texts cut at their field's capacity, empty texts, equal
// dates and flags, equal items.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tools/links/link_match.h"
#include "tools/links/link_restore.h"
#include "tools/links/links_test_support.h"

namespace qv::tools {
namespace {

using namespace qv::tools::testing;

// Uses the slow folder walk as the oracle for the indexed lookup: expected results are computed by
// the walk, not written down. SetUp fills the stores from small pools of texts and dates, and
// RandomEnd draws link ends from those items or the same pools, so near and exact matches are
// frequent. One test compares single lookups, the other whole restores, including the link numbers
// and counts. All draws come from one seeded generator, so adding or moving a draw changes all the
// data after it.
constexpr char16_t kArchive[] = u"\\My Documents\\reference.qvl";

class LinkMatchReferenceTest : public OrganizerTest {
 protected:
  void SetUp() override {
    OrganizerTest::SetUp();
    if (HasFatalFailure()) return;
    const std::u16string long127(127, u'L');
    const std::u16string long63(63, u'S');
    // Whole texts that collide: equal, cut at 127 or 63, longer with the same start.
    longTexts_ = {
        u"", u"Ann", u"Bob", long127, long127 + u"x", long127 + u"yz", long127.substr(1) + u"Q"};
    shortTexts_ = {u"", u"Doe", u"Roe", long63, long63 + u"x", long63 + u"yz", long63 + long63};
    // Halves and quarters of a day are exact in binary, so these values add no rounding of their
    // own. The first two share a day and differ only in time.
    dates_ = {38000.0, 38000.5, 38001.25, 38002.0};
    // The pools above must be filled first, because the random helpers index them.
    for (int i = 0; i < 250; ++i)
      contactIds_.push_back(AddContact(RandomContactTexts()));
    for (int i = 0; i < 200; ++i)
      appointmentIds_.push_back(AddAppointment(RandomAppointment()));
    for (int i = 0; i < 150; ++i)
      taskIds_.push_back(AddTask(RandomTask()));
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool Chance(int percent) { return Pick(100) < percent; }
  // The 7 is the size of the pool, so it has to change together with the list in SetUp; the same
  // holds for ShortText.
  const std::u16string& LongText() { return longTexts_[static_cast<std::size_t>(Pick(7))]; }
  const std::u16string& ShortText() { return shortTexts_[static_cast<std::size_t>(Pick(7))]; }
  FileTime DateTime(double variant) {
    SystemTime st;
    EXPECT_TRUE(VariantTimeToSystemTime(variant, &st));
    FileTime local, utc;
    EXPECT_TRUE(SystemTimeToFileTime(st, &local));
    EXPECT_TRUE(LocalFileTimeToFileTime(local, &utc));
    return utc;
  }
  // Unlike DateTime, this stops before the conversion to UTC: a task's due date is stored in local
  // time, an appointment's start in UTC.
  FileTime LocalDate(double variant) {
    SystemTime st;
    EXPECT_TRUE(VariantTimeToSystemTime(variant, &st));
    FileTime local;
    EXPECT_TRUE(SystemTimeToFileTime(st, &local));
    return local;
  }

  std::array<std::u16string, 5> RandomContactTexts() {
    return {LongText(), LongText(), ShortText(), ShortText(), LongText()};
  }
  Appointment RandomAppointment() {
    Appointment a;
    a.subject = LongText();
    a.location = LongText();
    a.start = DateTime(dates_[static_cast<std::size_t>(Pick(4))]);
    a.busy = Pick(5);  // 4: a status the flags do not know
    a.sensitivity = Chance(30) ? ol::olPrivate : ol::olNormal;
    a.recurring = Chance(30);
    return a;
  }
  // There are only 7 * 4 * 3 * 2 = 168 different tasks, so among 150 of them equal ones are to be
  // expected.
  Task RandomTask() {
    Task t;
    t.subject = LongText();
    t.due = LocalDate(dates_[static_cast<std::size_t>(Pick(4))]);
    t.importance = Pick(3);
    t.sensitivity = Chance(30) ? ol::olPrivate : ol::olNormal;
    return t;
  }

  // An end as an archive could hold it: captured from a device item, perhaps changed in
  // one place, or made up from the same texts and dates (sometimes a whole field long).
  LinkEnd RandomEnd(std::uint32_t kind) {
    LinkEnd end;
    ol::Application& app = ol::Application::Shared();
    if (Chance(50)) {
      const std::vector<Oid>& items = kind == kEndContact       ? contactIds_
                                      : kind == kEndAppointment ? appointmentIds_
                                                                : taskIds_;
      // The fetched item is dereferenced at once, so the shared application must be open before
      // this is called.
      end = CaptureEnd(*app.GetItemFromOid(
          items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))]));
      if (Chance(50)) return end;
    } else {
      end.kind = kind;
      end.date = dates_[static_cast<std::size_t>(Pick(4))];
      // Exactly one bit is set: 1 to 32 for an appointment, 1 to 4 for the other kinds.
      end.flags = static_cast<std::uint32_t>(kind == kEndAppointment ? 1 << Pick(6) : 1 << Pick(3));
    }
    const auto fields = LinkEndFields(kind);
    const std::size_t f = static_cast<std::size_t>(Pick(static_cast<int>(fields.size())));
    std::u16string text = fields[f].capacity == 64 ? ShortText() : LongText();
    // Nine times in ten the text leaves room for a terminator. Otherwise it may fill the field:
    // with capacity 128, the 129 units of long127 + "yz" are cut to 128, ending in "y", instead of
    // 127.
    if (!Chance(10)) text = text.substr(0, fields[f].capacity - 1);
    end.texts[f] = text.substr(0, fields[f].capacity);
    switch (Pick(6)) {
      case 0:
        // -0.0 compares equal to 0.0 although its bits differ, which would expose a lookup keyed
        // on the bits. 38003.0 is a date no item has.
        end.date = Chance(50) ? -0.0 : 38003.0;
        break;
      case 1:
        end.flags ^= 1u << Pick(6);
        break;
      case 2:
        // NaN equals nothing, not even itself, so a lookup by date must not treat two NaNs as a
        // match.
        end.date = std::numeric_limits<double>::quiet_NaN();
        break;
      default:
        break;
    }
    return end;
  }

  // Puts the links database into a known state, so that both restores start from the same numbers
  // in use. With no rows the database is left absent.
  void ResetLinks(const std::vector<LinkRow>& rows) {
    ol::Application::Shared().Close(true);
    Oid oid = kNoOid;
    if (DbHandle db = OpenDatabase(&oid, kLinksDbName, 0, 0)) {
      db.Close();
      ASSERT_TRUE(DeleteDatabase(oid));
    }
    if (!rows.empty()) {
      ASSERT_TRUE(WriteLinks(rows));
    }
  }

  std::mt19937 random_{20040301};
  std::vector<std::u16string> longTexts_, shortTexts_;
  std::vector<double> dates_;
  std::vector<Oid> contactIds_, appointmentIds_, taskIds_;
};

TEST_F(LinkMatchReferenceTest, IndexFindsWhatTheWalkFinds) {
  ol::Application& app = ol::Application::Shared();
  ASSERT_TRUE(app.Open());
  // One index serves all three kinds, as in a restore, so anything it keeps from one lookup is
  // exercised by the later ones.
  EndIndex index(app);
  for (std::uint32_t kind : {kEndContact, kEndAppointment, kEndTask}) {
    int resolved = 0;
    const int ends = 300;
    for (int i = 0; i < ends; ++i) {
      const LinkEnd end = RandomEnd(kind);
      const Oid walked = ResolveEndByWalk(app, end);
      ASSERT_EQ(index.Resolve(end), walked) << "kind " << kind << " end " << i;
      resolved += walked != kNoOid;
    }
    // Both outcomes occur often enough for the comparison to mean something.
    EXPECT_GT(resolved, ends / 5) << kind;
    // Of 300 ends, at least 61 must resolve and at least one must not.
    EXPECT_LT(resolved, ends) << kind;
  }
  app.Close();
}

TEST_F(LinkMatchReferenceTest, IndexedRestoreEqualsWalkedRestore) {
  ASSERT_TRUE(ol::Application::Shared().Open());
  std::vector<std::pair<LinkEnd, LinkEnd>> records;
  for (int i = 0; i < 150; ++i) {
    const std::uint32_t sourceKind = Chance(5) ? 9 : static_cast<std::uint32_t>(Pick(3));
    LinkEnd source = RandomEnd(sourceKind > 2 ? kEndContact : sourceKind);
    // RandomEnd cannot build a kind it has no fields for, so the unknown kind 9 is put on a
    // finished contact end.
    source.kind = sourceKind;
    LinkEnd target;
    switch (const int k = Pick(10)) {
      case 7:
        target = TargetEnd(kEndText, u"text " + std::u16string(1, char16_t(u'a' + i % 26)));
        break;
      case 8:
        target = TargetEnd(kEndFile, u"\\My Documents\\f.txt");
        break;
      case 9:
        // An unknown target kind: the restore counts the record as unresolved.
        target.kind = 7;
        break;
      default:
        target = RandomEnd(static_cast<std::uint32_t>(k % 3));
        break;
    }
    records.emplace_back(source, target);
  }
  ol::Application::Shared().Close();
  ASSERT_TRUE(WriteLinksArchive(kArchive, records));

  // The gaps matter: without clearing, the first item link must take 3 and 4, the next 6 and 7.
  // After clearing, numbering starts at 1.
  const std::vector<LinkRow> existing{{ToUint(contactIds_[0]), 1, kLinkToText, 0, u"a"},
                                      {ToUint(contactIds_[1]), 2, kLinkToText, 0, u"b"},
                                      {ToUint(contactIds_[2]), 5, kLinkToText, 0, u"c"},
                                      {ToUint(contactIds_[3]), 9, kLinkToText, 0, u"d"}};
  for (bool clearFirst : {false, true}) {
    SCOPED_TRACE(clearFirst);
    ResetLinks(existing);
    LinksRestoreCounts walked;
    ASSERT_EQ(RestoreLinksWith(LinkMatching::kWalk, kArchive, clearFirst, &walked),
              kArchiveSuccess);
    const auto walkedRows = ReadLinks();

    ResetLinks(existing);
    LinksRestoreCounts indexed;
    // The 150 records stay below the batch size of 256, so the commit after the read loop is the
    // one that writes them.
    ASSERT_EQ(RestoreLinksWith(LinkMatching::kIndexed, kArchive, clearFirst, &indexed),
              kArchiveSuccess);
    EXPECT_EQ(ReadLinks(), walkedRows);
    EXPECT_EQ(indexed.restored, walked.restored);
    EXPECT_EQ(indexed.unresolved, walked.unresolved);
    // Each record is counted exactly once, as restored or unresolved, even though an item link
    // writes two rows.
    EXPECT_EQ(walked.restored + walked.unresolved, 150);
    EXPECT_GT(walked.restored, 30);
    EXPECT_GT(walked.unresolved, 10);
  }
}

}  // namespace
}  // namespace qv::tools
