/*
 * Checks the journal down to its bytes: tests drive it through device paths and compare the host
 * file behind them. Fixed entry times make byte comparisons repeatable, and a message box recorder
 * stands in for the user. Most file tests build a journal through the append path, then cut,
 * overwrite or reopen it. A child process with a file size limit plays the full card. The event
 * tests add settings and database records on top, to check which flags let an event through and
 * what text it gets.
 */
#include "common/files/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/message_box.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/settings/settings.h"
#include "testing/temp_device.h"

namespace qv::files {
namespace {

using namespace qv::platform;
using Bytes = std::vector<std::uint8_t>;

constexpr char16_t kJournalPath[] = u"\\My Documents\\Quorvane.jnl";

// Seconds and milliseconds are fixed at 42 and 7, so they show up as 2A 00 07 00 in the byte test.
// The trip through FileTime is needed because the day of the week is stored in the file and takes
// part in comparing entries.
SystemTime At(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
              std::uint16_t minute) {
  SystemTime t;
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = 42;
  t.wMilliseconds = 7;
  FileTime ft;
  SystemTimeToFileTime(t, &ft);
  FileTimeToSystemTime(ft, &t);  // fills the day of the week
  return t;
}

// Each entry made here carries the same time, so entries differ only by kind, record and text.
JournalEntry Entry(std::uint32_t kind, std::uint32_t record, std::optional<std::u16string> text) {
  JournalEntry e;
  e.time = At(2004, 3, 15, 9, 5);
  e.kind = kind;
  e.record = Oid{record};
  e.text = std::move(text);
  return e;
}

// Records every message box and answers OK; puts the previous handler back.
class BoxRecorder {
 public:
  // The handler captures `this`, so the recorder must stay where it was built. `boxes` is declared
  // before `previous_` and therefore exists before the handler that fills it is installed.
  BoxRecorder()
      : previous_(SetMessageBoxHandler([this](const MessageBoxRequest& request) {
          boxes.push_back(request);
          return IDOK;
        })) {}
  ~BoxRecorder() { SetMessageBoxHandler(previous_); }
  // A copy would restore the previous handler a second time, while the installed one still pointed
  // at the first recorder.
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
  std::vector<MessageBoxRequest> boxes;

 private:
  MessageBoxHandler previous_;
};

class JournalTest : public qv::testing::DeviceTest {
 protected:
  // The path must map to a host path, as the result is dereferenced unchecked.
  std::filesystem::path Host(std::u16string_view devicePath) {
    return *DeviceToHostPath(devicePath);
  }
  // A file that can't be opened reads as no bytes, the same as an empty one.
  Bytes ReadBytes(std::u16string_view devicePath) {
    std::ifstream in(Host(devicePath), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Truncates first, so a shorter case leaves no tail of the one before. The stream closes on
  // return, which puts the bytes in the file before the journal opens it.
  void WriteBytes(std::u16string_view devicePath, const Bytes& bytes) {
    std::ofstream out(Host(devicePath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // A journal holding the given entries, written through the append path.
  void MakeJournal(const std::vector<JournalEntry>& entries) {
    Journal journal = JournalOpen(kJournalPath);
    ASSERT_TRUE(journal.usable);
    // The append's result is not checked, because an entry without text is written but reports
    // false.
    for (const JournalEntry& e : entries)
      JournalAppend(journal, e);
    JournalClose(journal);
  }
};

// The signature 0x00C42001 with its low byte first, then a count of 0.
const Bytes kEmptyJournal = {0x01, 0x20, 0xC4, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST_F(JournalTest, OpeningAMissingFileCreatesAnEmptyJournal) {
  Journal journal = JournalOpen(kJournalPath);
  EXPECT_TRUE(journal.usable);
  EXPECT_EQ(journal.count, 0u);
  JournalClose(journal);
  EXPECT_EQ(ReadBytes(kJournalPath), kEmptyJournal);
}

TEST_F(JournalTest, FilesWithoutAValidHeaderAreUnusableAndLeftAlone) {
  // A valid signature with its count cut short, a single byte, a wrong high byte in the signature,
  // and a wrong low byte in a file longer than the header.
  const std::vector<Bytes> files = {
      {0x01, 0x20, 0xC4, 0x00, 0x05},
      {0x01},
      {0x01, 0x20, 0xC4, 0x01, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x20, 0xC4, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},
  };
  for (const Bytes& bytes : files) {
    WriteBytes(kJournalPath, bytes);
    Journal journal = JournalOpen(kJournalPath);
    EXPECT_FALSE(journal.usable) << bytes.size();
    EXPECT_FALSE(JournalAppend(journal, Entry(7, 0, u"x")));
    // Closed before the path is opened again below: a file still held for writing would make that
    // opening fail for another reason than the bad header.
    JournalClose(journal);
    EXPECT_EQ(ReadBytes(kJournalPath), bytes);
    EXPECT_FALSE(JournalAddEntry(kJournalPath, At(2004, 1, 1, 0, 0), 7, kNoOid, u"x"));
    EXPECT_EQ(ReadBytes(kJournalPath), bytes);
  }
}

TEST_F(JournalTest, AFolderCannotBeOpenedAndItsErrorIsKept) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\j"));
  Journal journal = JournalOpen(u"\\My Documents\\j");
  EXPECT_FALSE(journal.usable);
  // The handle never opened, so the error kept in the Journal is what tells the caller why.
  EXPECT_EQ(journal.lastError, ERROR_ACCESS_DENIED);
}

TEST_F(JournalTest, AppendWritesTheEntryAndTheCountByteForByte) {
  Journal journal = JournalOpen(kJournalPath);
  ASSERT_TRUE(journal.usable);
  EXPECT_TRUE(JournalAppend(journal, Entry(2, 0x00010203, u"Hi\u00E9")));
  // False here does not mean nothing happened: the count below still rises to 2.
  EXPECT_FALSE(JournalAppend(journal, Entry(7, 0, std::nullopt)));
  EXPECT_EQ(journal.count, 2u);
  JournalClose(journal);

  // The text has three characters, so its length with terminator is 4 and it takes 8 bytes. The
  // entry without text has length 0 and ends after its 32-byte head.
  const Bytes expected = {0x01, 0x20, 0xC4, 0x00, 0x02, 0x00, 0x00,
                          0x00,  // signature, 2 entries
                                 // 2004-03-15 (a Monday) 09:05:42.007
                          0xD4, 0x07, 0x03, 0x00, 0x01, 0x00, 0x0F, 0x00, 0x09, 0x00, 0x05, 0x00,
                          0x2A, 0x00, 0x07, 0x00, 0x02, 0x00, 0x00, 0x00,  // kind
                          0x00, 0x00, 0x00, 0x00,                          // reserved
                          0x03, 0x02, 0x01, 0x00,                          // record
                          0x04, 0x00, 0x00, 0x00,                          // length with terminator
                          0x48, 0x00, 0x69, 0x00, 0xE9, 0x00, 0x00, 0x00,
                          // the entry without text: head only
                          0xD4, 0x07, 0x03, 0x00, 0x01, 0x00, 0x0F, 0x00, 0x09, 0x00, 0x05, 0x00,
                          0x2A, 0x00, 0x07, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(ReadBytes(kJournalPath), expected);

  Journal again = JournalOpen(kJournalPath);
  EXPECT_EQ(again.count, 2u);
  ASSERT_TRUE(JournalReadAll(again));
  ASSERT_EQ(again.entries.size(), 2u);
  EXPECT_EQ(again.entries[0], Entry(2, 0x00010203, u"Hi\u00E9"));
  EXPECT_EQ(again.entries[1], Entry(7, 0, std::nullopt));
}

// Appends one entry in a child process whose files may grow by at most `room` bytes, as
// on a nearly full card. The child's exit status: 0 when the append failed and the
// journal's count stayed, 1 when it reported success, 2 otherwise.
int AppendWithRoom(std::uint64_t room, const JournalEntry& entry) {
  // The limit is set in a child because a lowered hard limit can't be raised again by an ordinary
  // process and would hamper the tests that follow. SIGXFSZ is ignored there so that a write past
  // the limit fails with an error instead of killing the child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    Journal journal = JournalOpen(kJournalPath);
    // `_exit` skips destructors and exit handlers, so the child can't clean up test state that the
    // parent still uses.
    if (!journal.usable) ::_exit(2);
    const std::uint32_t before = journal.count;
    const auto size = GetFileSize(journal.file);
    if (!size) ::_exit(2);
    rlimit limit{};
    // The system limits a file's whole size, not its growth, so the room is added to the present
    // size. The limit is set after the journal is open, which leaves opening unaffected.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(*size + room);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const bool appended = JournalAppend(journal, entry);
    ::_exit(appended ? 1 : journal.count == before ? 0 : 2);
  }
  int status = 0;
  // -1 stands for a failed fork or wait, or a child ended by a signal, and so never passes for one
  // of the child's own results.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(JournalTest, AFailedAppendLeavesTheFileAsItWas) {
  MakeJournal({Entry(1, 5, u"first"), Entry(7, 0, u"second")});
  const Bytes before = ReadBytes(kJournalPath);
  // 31 characters and the terminator take 64 bytes, 96 with the head, so the largest room tried,
  // 40, ends 8 bytes into the text.
  const JournalEntry third = Entry(7, 0, u"a third entry that does not fit");
  // No room at all, room for part of the head, for the head and part of the text.
  for (std::uint64_t room : {0u, 10u, 40u}) {
    EXPECT_EQ(AppendWithRoom(room, third), 0) << room;
    EXPECT_EQ(ReadBytes(kJournalPath), before) << room;
  }

  Journal journal = JournalOpen(kJournalPath);
  ASSERT_TRUE(JournalReadAll(journal));
  ASSERT_EQ(journal.entries.size(), 2u);
  EXPECT_EQ(journal.entries[1].text, u"second");
  // Once there is room again the journal takes the entry where it belongs.
  EXPECT_TRUE(JournalAppend(journal, third));
  // Reading again starts the list afresh: the two entries already in memory are replaced, giving 3
  // and not 5. The append also had to find the end of the file itself after the first read.
  ASSERT_TRUE(JournalReadAll(journal));
  ASSERT_EQ(journal.entries.size(), 3u);
  EXPECT_EQ(journal.entries[2], third);
}

TEST_F(JournalTest, EnoughRoomForTheEntryIsEnough) {
  MakeJournal({Entry(1, 5, u"first")});
  const JournalEntry second = Entry(7, 0, u"ok");
  // 32 bytes of head and 6 for "ok" with its terminator. Raising the count needs no room, since it
  // overwrites bytes inside the header.
  EXPECT_EQ(AppendWithRoom(32 + 6, second), 1);
  Journal journal = JournalOpen(kJournalPath);
  ASSERT_TRUE(JournalReadAll(journal));
  ASSERT_EQ(journal.entries.size(), 2u);
  EXPECT_EQ(journal.entries[1], second);
}

TEST_F(JournalTest, ReadAllStopsAtADamagedEntryAndKeepsTheOnesBefore) {
  // The file is 98 bytes long: 8 of header, 32 + 12 for the first entry and 32 + 14 for the
  // second. The cuts below are worked out from this layout, so changing these texts moves them.
  MakeJournal({Entry(1, 5, u"first"), Entry(7, 0, u"second")});
  const Bytes whole = ReadBytes(kJournalPath);
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t kept;
  };
  Bytes cut = whole;
  // Leaves 95 bytes, which ends inside the second entry's text.
  cut.resize(whole.size() - 3);
  Bytes headCut = whole;
  // Keeps 20 of the 32 bytes of the second head.
  headCut.resize(8 + 32 + 12 + 20);
  Bytes hugeCount = whole;
  // The count becomes 0xFFFFFFFF. Both real entries are read before the third read fails.
  hugeCount[4] = hugeCount[5] = hugeCount[6] = hugeCount[7] = 0xFF;
  Bytes hugeLength = whole;
  // The length lies at offset 28 of the head, and its high byte 3 further on. The first entry's
  // length turns from 6 into 0x7F000006, so not even that entry is kept.
  hugeLength[8 + 28 + 3] = 0x7F;
  const std::vector<Case> cases = {
      {"text cut", cut, 1},
      {"head cut", headCut, 1},
      {"count past the end", hugeCount, 2},
      {"length past the end", hugeLength, 0},
  };
  for (const Case& c : cases) {
    WriteBytes(kJournalPath, c.bytes);
    Journal journal = JournalOpen(kJournalPath);
    // Opening looks at the header alone, so damage further on first shows when the entries are
    // read.
    ASSERT_TRUE(journal.usable) << c.what;
    EXPECT_FALSE(JournalReadAll(journal)) << c.what;
    EXPECT_EQ(journal.entries.size(), c.kept) << c.what;
  }
}

TEST_F(JournalTest, RewriteWritesTheEntriesInMemoryAnew) {
  // An empty text and no text are different entries: the first is stored with length 1 for its
  // terminator, the second with length 0. The comparison after reading would fail if they were
  // mixed up.
  const std::vector<JournalEntry> entries = {Entry(1, 5, u"first"), Entry(3, 9, std::nullopt),
                                             Entry(7, 0, u"")};
  MakeJournal({entries[0], entries[2]});
  // The bytes wanted after the rewrite: the same entries without the middle one, written by
  // appending.
  const Bytes expected = ReadBytes(kJournalPath);
  // Without this the next call would append to the existing journal instead of starting a new one.
  std::filesystem::remove(Host(kJournalPath));

  MakeJournal(entries);
  Journal journal = JournalOpen(kJournalPath);
  ASSERT_TRUE(JournalReadAll(journal));
  ASSERT_EQ(journal.entries, entries);
  // Bytes after the last entry, which the rewrite drops with the erased entry.
  ASSERT_TRUE(SetFilePointer(journal.file, 0, FILE_END));
  ASSERT_TRUE(WriteFile(journal.file, "junk", 4, nullptr));
  // Only the list in memory changes here; the file and its count follow with the rewrite.
  journal.entries.erase(journal.entries.begin() + 1);
  EXPECT_TRUE(JournalRewrite(journal));
  EXPECT_EQ(journal.count, 2u);
  JournalClose(journal);
  EXPECT_EQ(ReadBytes(kJournalPath), expected);
}

TEST(JournalExportPathTest, ReplacesOrAddsTheTextExtension) {
  struct Case {
    std::u16string journal;
    std::u16string exported;
  };
  // Only the last extension goes, and a dot in a folder name is not one. The last case ends in
  // ".TXT", which differs from ".txt" by letter case alone and would name the journal itself, so
  // ".txt" is added after it.
  const std::vector<Case> cases = {
      {u"\\My Documents\\Quorvane.jnl", u"\\My Documents\\Quorvane.txt"},
      {u"\\Journal", u"\\Journal.txt"},
      {u"\\My.Folder\\Journal", u"\\My.Folder\\Journal.txt"},
      {u"\\a\\j.old.jnl", u"\\a\\j.old.txt"},
      {u"\\a\\Journal.TXT", u"\\a\\Journal.TXT.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToUtf8(JournalExportPath(c.journal)), ToUtf8(c.exported));
}

TEST(ToCodePageTest, ConvertsToTheCodePageWithQuestionMarks) {
  struct Case {
    std::uint32_t codePage;
    std::u16string text;
    std::string bytes;
  };
  // The same character can fare differently by code page: U+0105 is "?" in 1252 but B9 in 1250.
  // Code page 932 shows one character becoming two bytes. Its literal is split because the "a"
  // would otherwise be read as another digit of the hex escape.
  const std::vector<Case> cases = {
      {1252, u"a\u20AC\u00E9\u0105\u4E2D", "a\x80\xE9??"},
      {1250, u"\u0105\u00E9", "\xB9\xE9"},
      {1251, u"\u0416\u00E9", "\xC6?"},
      {932, u"\u3042a",
       "\x82\xA0"
       "a"},
      {4242, u"\u20AC", "\x80"},  // unknown: taken as 1252
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToCodePage(c.text, c.codePage), c.bytes) << c.codePage;
}

TEST_F(JournalTest, ExportWritesOneLinePerEntryAndTellsWhere) {
  MakeJournal({Entry(1, 5, u"Deleted: Caf\u00E9 \u0105"), Entry(7, 0, std::nullopt)});
  Journal journal = JournalOpen(kJournalPath);
  ASSERT_TRUE(JournalReadAll(journal));
  // Must be in place before the export, or the notice would go to whichever handler was set
  // before.
  BoxRecorder recorder;
  ASSERT_TRUE(JournalExportText(journal, kNoWindow));

  const std::string text = [&] {
    const Bytes b = ReadBytes(u"\\My Documents\\Quorvane.txt");
    return std::string(b.begin(), b.end());
  }();
  // No code page is set yet, so 1252 applies and U+0105 becomes "?". The entry without text still
  // gets its line, ending in the space after the time.
  EXPECT_EQ(text, "3/15/2004 9:05 AM Deleted: Caf\xE9 ?\r\n3/15/2004 9:05 AM \r\n");
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(recorder.boxes[0].text),
            "The journal was exported to \\My Documents\\Quorvane.txt.");
  EXPECT_EQ(ToUtf8(recorder.boxes[0].caption), "Quorvane");
  EXPECT_EQ(recorder.boxes[0].type, MB_ICONINFORMATION);

  // The device's code page decides the bytes; an old export is replaced.
  HKey key;
  // The export must look the code page up anew on each call: the same Journal, still open, now
  // gives B9 where it gave "?".
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegWriteDword(key, kCodePageValue, 1250), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_TRUE(JournalExportText(journal, kNoWindow));
  const Bytes b = ReadBytes(u"\\My Documents\\Quorvane.txt");
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "3/15/2004 9:05 AM Deleted: Caf\xE9 \xB9\r\n3/15/2004 9:05 AM \r\n");
}

TEST_F(JournalTest, FailedExportShowsNothing) {
  // A folder in the way of the text file.
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\Quorvane.txt"));
  MakeJournal({Entry(7, 0, u"x")});
  Journal journal = JournalOpen(kJournalPath);
  ASSERT_TRUE(JournalReadAll(journal));
  BoxRecorder recorder;
  EXPECT_FALSE(JournalExportText(journal, kNoWindow));
  EXPECT_TRUE(recorder.boxes.empty());
  // The failure concerns the text file, yet its error is kept in the Journal, the one place a
  // caller can find it.
  EXPECT_EQ(journal.lastError, ERROR_ACCESS_DENIED);
}

// Adds settings that point at the test's journal and helpers for flags and records, so events run
// through the same settings that callers pass.
class JournalEventTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check
    // setup would go on without a working device.
    if (HasFatalFailure()) return;
    settings_.coreJournalFile.Set(kJournalPath);
  }
  void SetFlags(std::uint32_t flags) {
    settings_.coreJournal.SetU32(settings::core_journal::kFlags, flags);
  }
  // Creates the database as well, so call it once per database name in a test. The checks are
  // EXPECT because ASSERT can't be used in a function that returns a value.
  Oid AddRecord(std::u16string_view database, std::vector<PropVal> props) {
    Oid db = CreateDatabase(database, 0, {});
    EXPECT_NE(db, kNoOid) << LastErrorText();
    DbHandle handle = OpenDatabase(&db, {}, 0, 0);
    const Oid record = WriteRecordProps(handle, kNoOid, props);
    EXPECT_NE(record, kNoOid) << LastErrorText();
    return record;
  }
  // Opening creates a missing journal, so any check that the file does not exist has to come
  // before this call.
  std::vector<JournalEntry> Entries() {
    Journal journal = JournalOpen(kJournalPath);
    EXPECT_TRUE(JournalReadAll(journal));
    return journal.entries;
  }
  settings::Settings settings_;
};

TEST_F(JournalEventTest, EachKindNeedsJournalingAndItsOwnBit) {
  const Oid task =
      AddRecord(pim::kTasksDbName, {MakeProp(pim::kPropSubject, std::u16string(u"Call Bob"))});
  struct Case {
    std::uint32_t kind;
    std::uint32_t bit;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1, 0x04, "Deleted: Call Bob"},
      {2, 0x02, "Completed: Call Bob"},
      {5, 0x20, "Created: Call Bob"},
  };
  for (const Case& c : cases) {
    // Each kind starts without a journal, so exactly one entry is expected after its event.
    std::filesystem::remove(Host(kJournalPath));
    // For kind 1 these are 0x3B, every switch but its own; 0x04, its own without the main one; and
    // 0. Each must refuse the event.
    for (std::uint32_t flags : {0x3Fu & ~c.bit, c.bit, 0u}) {
      SetFlags(flags);
      EXPECT_FALSE(JournalItemEvent(settings_, task, c.kind)) << c.kind << " " << flags;
    }
    // Opening would have created the file, so its absence shows that the event was turned down
    // before the journal was opened.
    EXPECT_FALSE(std::filesystem::exists(Host(kJournalPath))) << c.kind;
    SetFlags(kJournalOn | c.bit);
    // Holds the clock still, so the time read here and the time the event is logged with are equal
    // to the millisecond.
    ScopedClockOverride clock(FileTime{127237983000000000});
    SystemTime now;
    GetLocalTime(&now);
    EXPECT_TRUE(JournalItemEvent(settings_, task, c.kind)) << c.kind;
    const std::vector<JournalEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u) << c.kind;
    EXPECT_EQ(entries[0].kind, c.kind);
    EXPECT_EQ(entries[0].record, task);
    EXPECT_EQ(entries[0].time, now);
    EXPECT_EQ(ToUtf8(entries[0].text.value_or(u"(none)")), c.text);
  }
}

TEST_F(JournalEventTest, ItemEventOfAnyKindTakesTheLabelOfItsType) {
  const Oid contact = AddRecord(
      pim::kContactsDbName, {MakeProp(pim::kPropContactDisplayName, std::u16string(u"Anna Berg"))});
  // 0x04 admits kind 1 and 0x08 kind 3. Kind 1 also served for a task in the test above, so the
  // label has to come from the record and not from the kind.
  SetFlags(kJournalOn | 0x04 | 0x08);
  EXPECT_TRUE(JournalItemEvent(settings_, contact, 1));
  EXPECT_TRUE(JournalItemEvent(settings_, contact, 3));
  // Kind 6 is no item event and is refused even with journaling on; the count of 2 below confirms
  // that it left no entry.
  EXPECT_FALSE(JournalItemEvent(settings_, contact, 6));
  const std::vector<JournalEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(ToUtf8(*entries[0].text), "Deleted: Anna Berg");
  EXPECT_EQ(ToUtf8(*entries[1].text), "Created: Anna Berg");
}

TEST_F(JournalEventTest, TextIsLoggedWhenJournalingIsOn) {
  // All the kinds' switches without the main one: text needs bit 0, and no other bit makes up for
  // it.
  SetFlags(0x3E);
  EXPECT_FALSE(JournalText(settings_, u"not logged"));
  EXPECT_FALSE(std::filesystem::exists(Host(kJournalPath)));
  SetFlags(kJournalOn);
  EXPECT_TRUE(JournalText(settings_, u"Synced"));
  const std::vector<JournalEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, kJournalTextEntry);
  // A text entry belongs to no item, so its record is kNoOid.
  EXPECT_EQ(entries[0].record, kNoOid);
  EXPECT_EQ(entries[0].text, u"Synced");
}

}  // namespace
}  // namespace qv::files
