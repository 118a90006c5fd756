/*
 * Runs the device file calls against a temporary device and checks their results on the host side
 * with plain standard library and POSIX calls, so a mistake in the layer cannot hide itself. The
 * fixture gives each test a device root and a separate folder that stands in for $HOME, then puts
 * the environment back. Most tests walk a table of cases: the last error is set to a marker value,
 * one call is made, and its result, the last error and the host files are compared. Sharing
 * between processes is tested with a forked child that reports through its exit code. Rows of some
 * tables build on the files left by earlier rows, so their order matters.
 */
#include "common/platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/platform/device/device.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Stored as the last error before a call under test. If it is still there afterwards, the call
// left the last error alone, which is what the successful folder calls are expected to do;
// otherwise the value seen was set by that call and is not left over from an earlier one.
constexpr ErrorCode kSentinelError = 0x0BADBEEF;

// A fresh device per test, plus a folder outside it for $HOME (the default storage card,
// so no test sees the real home) and for other storage card folders.
class FilesTest : public qv::testing::DeviceTest {
 protected:
  // The base class must run first because root() is needed to place the second folder. That folder
  // is created beside the device root, not inside it, so paths below it are outside the device.
  void SetUp() override {
    DeviceTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this check is needed
    // to stop here as well.
    if (HasFatalFailure()) return;
    root_ = root();
    // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to be a
    // writable string; afterwards it holds the real folder name.
    std::string pattern = (root_.parent_path() / "qv-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    home_ = base_ / "home";
    fs::create_directories(home_);
    // The value is copied before setenv runs, since the pointer from getenv may no longer be valid
    // once the variable changes. An unset HOME leaves savedHome_ empty, and TearDown then unsets
    // the variable again.
    if (const char* home = std::getenv("HOME")) savedHome_ = home;
    ::setenv("HOME", home_.c_str(), 1);
  }

  // Undoes SetUp in reverse: environment first, then the extra folder, then the device of the base
  // class.
  void TearDown() override {
    if (savedHome_) {
      ::setenv("HOME", savedHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    // base_ stays empty when the folder could not be created, and then there is nothing to remove.
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    if (!base_.empty()) {
      std::error_code ec;
      fs::remove_all(base_, ec);
    }
    DeviceTest::TearDown();
  }

  // Creates missing parent folders and replaces earlier content. The stream is a temporary that
  // closes at the end of the statement, so the bytes can be read through other handles as soon as
  // this returns.
  static void WriteHost(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, the same as an empty file, so tests that care about
  // the difference check for existence separately.
  static std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Returns void because the ASSERT macros need that. A failure in here ends the helper but not
  // the test that called it.
  static void SetStorageCard(const std::u16string& hostPath) {
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, kStorageCardValue, hostPath), ERROR_SUCCESS);
  }

  fs::path base_;
  fs::path root_;
  fs::path home_;
  std::optional<std::string> savedHome_;
};

// Each row is mapped to a host path and that result is mapped back. The way back gives the
// canonical spelling: existing folders in their own case, a leading separator, and no "." names,
// doubled separators or trailing separator.
TEST_F(FilesTest, MapsDevicePathsBothWays) {
  const fs::path card = base_ / "card";
  fs::create_directories(card);
  SetStorageCard(ToUtf16(card.string()));
  struct Case {
    std::u16string device;
    bool onCard;
    std::string host;  // below the root or the card
    std::u16string canonical;
  };
  // With the leading separator this makes 259 characters, the longest path below kMaxPath. The
  // refusal test uses one character more, so the two rows together pin the limit.
  const std::u16string longName(258, u'a');
  const Case cases[] = {
      {u"\\My Documents\\Quorvane.jnl", false, "My Documents/Quorvane.jnl",
       u"\\My Documents\\Quorvane.jnl"},
      {u"\\my documents\\A.txt", false, "My Documents/A.txt", u"\\My Documents\\A.txt"},
      {u"\\WINDOWS\\Alarm1.wav", false, "Windows/Alarm1.wav", u"\\Windows\\Alarm1.wav"},
      {u"\\program files\\QUORVANE\\Filters\\x.qvf", false, "Program Files/Quorvane/Filters/x.qvf",
       u"\\Program Files\\Quorvane\\Filters\\x.qvf"},
      {u"\\Program Files\\Other", false, "Program Files/Other", u"\\Program Files\\Other"},
      {u"\\Temp\\y", false, "Temp/y", u"\\Temp\\y"},
      {u"rel\\z.txt", false, "rel/z.txt", u"\\rel\\z.txt"},
      {u"\\a\\.\\b\\\\c\\", false, "a/b/c", u"\\a\\b\\c"},
      {u"\\", false, "", u"\\"},
      {u"\\My Documents\\QuorvaneAlarmNotes\\200412311230]0000002A]Shopping.pwi", false,
       "My Documents/QuorvaneAlarmNotes/200412311230]0000002A]Shopping.pwi",
       u"\\My Documents\\QuorvaneAlarmNotes\\200412311230]0000002A]Shopping.pwi"},
      {u"\\My Documents\\Gr\u00fc\u00dfe \u2713.txt", false,
       "My Documents/Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x9C\x93.txt",
       u"\\My Documents\\Gr\u00fc\u00dfe \u2713.txt"},
      {u"\\Storage Card", true, "", u"\\Storage Card"},
      {u"\\storage card\\Pictures\\me.jpg", true, "Pictures/me.jpg",
       u"\\Storage Card\\Pictures\\me.jpg"},
      {u"\\" + longName, false, ToUtf8(longName), u"\\" + longName},  // 259 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.device));
    // The place itself needs its own branch: joining an empty name to a path appends a separator,
    // and "root/" does not compare equal to "root".
    const fs::path expected =
        c.host.empty() ? (c.onCard ? card : root_) : (c.onCard ? card : root_) / c.host;
    auto host = DeviceToHostPath(c.device);
    ASSERT_TRUE(host.has_value()) << LastErrorText();
    EXPECT_EQ(*host, expected);
    auto back = HostToDevicePath(*host);
    ASSERT_TRUE(back.has_value()) << LastErrorText();
    EXPECT_EQ(ToUtf8(*back), ToUtf8(c.canonical));
  }
}

// Covers both directions: device paths that must not become host paths, and host paths that have
// no device path. Each refusal must also give the right error code, as callers can tell a bad name
// from a path that is too long.
TEST_F(FilesTest, RefusesPathsThatLeaveTheirPlace) {
  struct Case {
    std::u16string device;
    ErrorCode error;
  };
  // The row with a NUL passes its length, 4, because a string built from the bare literal would
  // end at the NUL and become the valid path "\a". The last row has 1 + 259 = 260 characters and
  // so just reaches the limit.
  const Case cases[] = {
      {u"", ERROR_INVALID_NAME},
      {u"\\My Documents\\..\\..\\etc\\passwd", ERROR_INVALID_NAME},
      {u"..\\x", ERROR_INVALID_NAME},
      {u"\\a\\..", ERROR_INVALID_NAME},
      {u"/etc/passwd", ERROR_INVALID_NAME},
      {u"\\My Documents/a.txt", ERROR_INVALID_NAME},
      {u"C:\\Windows", ERROR_INVALID_NAME},
      {u"\\.system\\registry.sqlite", ERROR_INVALID_NAME},
      {u".SYSTEM", ERROR_INVALID_NAME},
      {std::u16string(u"\\a\0b", 4), ERROR_INVALID_NAME},
      {u"\\a*.txt", ERROR_INVALID_NAME},
      {u"\\a?", ERROR_INVALID_NAME},
      {u"\\a<b", ERROR_INVALID_NAME},
      {u"\\a>b", ERROR_INVALID_NAME},
      {u"\\a|b", ERROR_INVALID_NAME},
      {u"\\a\"b", ERROR_INVALID_NAME},
      {u"\\a\tb", ERROR_INVALID_NAME},
      {u"\\" + std::u16string(259, u'a'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.device));
    SetLastError(kSentinelError);
    EXPECT_FALSE(DeviceToHostPath(c.device).has_value());
    EXPECT_EQ(GetLastError(), c.error);
    // Every call goes through the same gate.
    SetLastError(kSentinelError);
    // CREATE_ALWAYS is the harshest disposition to try, since a path that slipped through would
    // create a file or empty an existing one.
    EXPECT_FALSE(CreateFile(c.device, GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The loop above has tried to open the registry's device path with CREATE_ALWAYS; the file must
  // still be there.
  EXPECT_TRUE(fs::is_regular_file(RegistryFile(root_)));

  struct HostCase {
    fs::path host;
    ErrorCode error;
  };
  // The root with "2" appended begins with the same text as the root but is a different folder, so
  // comparing strings by prefix would wrongly accept it. "Storage Card" and "my documents"
  // directly below the root are refused because their device paths would lead to other host
  // folders: the card, and "My Documents". The last row is 14 + 250 = 264 characters as a device
  // path.
  const HostCase hostCases[] = {
      {"/etc/passwd", ERROR_PATH_NOT_FOUND},
      {root_ / "My Documents" / ".." / ".." / "etc", ERROR_PATH_NOT_FOUND},
      {fs::path(root_.string() + "2") / "a", ERROR_PATH_NOT_FOUND},
      {root_ / ".system" / "registry.sqlite", ERROR_INVALID_NAME},
      {root_ / "Storage Card" / "x", ERROR_INVALID_NAME},
      {root_ / "my documents" / "x", ERROR_INVALID_NAME},
      {root_ / "My Documents" / "a\\b", ERROR_INVALID_NAME},
      {root_ / "My Documents" / "a:b", ERROR_INVALID_NAME},
      {root_ / "My Documents" / "\xFF.txt", ERROR_INVALID_NAME},
      {root_ / "My Documents" / std::string(250, 'a'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : hostCases) {
    SCOPED_TRACE(c.host.string());
    SetLastError(kSentinelError);
    EXPECT_FALSE(HostToDevicePath(c.host).has_value());
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// The host tells "Shop.pwi" and "SHOP.PWI" apart, so the layer has to look for an existing entry
// itself, at each level of the path.
TEST_F(FilesTest, FindsExistingEntriesWhateverTheCase) {
  const fs::path note = root_ / "My Documents" / "QuorvaneAlarmNotes" / "Shop.pwi";
  WriteHost(note, "ink");
  // An optional compares equal to a plain value when it holds that value, so these checks also
  // fail when nothing was returned.
  EXPECT_EQ(DeviceToHostPath(u"\\MY DOCUMENTS\\quorvanealarmnotes\\SHOP.PWI"), note);
  // A new name keeps the case it was given, below the folder that exists.
  EXPECT_EQ(DeviceToHostPath(u"\\my documents\\QUORVANEALARMNOTES\\New.pwi"),
            note.parent_path() / "New.pwi");
  EXPECT_TRUE(FileExists(u"\\my documents\\quorvanealarmnotes\\shop.pwi"));
  SetLastError(kSentinelError);
  // Without the lookup by any case, CREATE_NEW would succeed here and leave two files whose device
  // names are the same.
  EXPECT_FALSE(
      CreateFile(u"\\My Documents\\QuorvaneAlarmNotes\\SHOP.pwi", GENERIC_WRITE, 0, CREATE_NEW));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

// The setting is changed several times within one test, and each change must take effect at the
// next call. A mapping remembered from an earlier call would fail here.
TEST_F(FilesTest, StorageCardIsHomeUnlessTheRegistrySaysOtherwise) {
  EXPECT_EQ(DeviceToHostPath(u"\\Storage Card\\a.jpg"), home_ / "a.jpg");
  EXPECT_EQ(HostToDevicePath(home_ / "a.jpg"), u"\\Storage Card\\a.jpg");

  SetStorageCard(u"relative/folder");  // not a host path: ignored
  EXPECT_EQ(DeviceToHostPath(u"\\Storage Card\\a.jpg"), home_ / "a.jpg");

  // This folder is never created, so mapping to and from the card must not depend on its
  // existence. The slash added to the setting must make no difference in either direction.
  const fs::path card = base_ / "card";
  SetStorageCard(ToUtf16(card.string()) + u"/");
  EXPECT_EQ(DeviceToHostPath(u"\\Storage Card\\a.jpg"), card / "a.jpg");
  EXPECT_EQ(HostToDevicePath(card / "b" / "c.jpg"), u"\\Storage Card\\b\\c.jpg");
  SetLastError(kSentinelError);
  // Once the card is elsewhere, the home folder lies in no device place and has no device path.
  EXPECT_FALSE(HostToDevicePath(home_ / "a.jpg"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // A card set to the device itself still does not reach the registry's folder, and the
  // device's own folders keep their device paths.
  SetStorageCard(ToUtf16(root_.string()));
  SetLastError(kSentinelError);
  EXPECT_FALSE(DeviceToHostPath(u"\\Storage Card\\.system\\registry.sqlite"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(HostToDevicePath(root_ / "Windows"), u"\\Windows");
  // A card that holds the device: the innermost place names a path.
  const fs::path outer = root_.parent_path();
  SetStorageCard(ToUtf16(outer.string()));
  EXPECT_EQ(HostToDevicePath(root_ / "Windows" / "Alarm1.wav"), u"\\Windows\\Alarm1.wav");
  EXPECT_EQ(HostToDevicePath(home_ / "x.jpg"),
            u"\\Storage Card\\" + ToUtf16(base_.filename().string()) + u"\\home\\x.jpg");
}

// Runs the five dispositions against an absent and a present file, then the opens that must be
// refused, and last a handle opened with no access.
TEST_F(FilesTest, CreateFileDispositions) {
  struct Case {
    const char* name;
    std::uint32_t disposition;
    bool exists;
    bool opens;
    ErrorCode error;
    // Compared when the file exists after the call, so the empty strings in the rows that fail on
    // an absent file are not checked.
    std::string contentAfter;  // of the host file
  };
  const Case cases[] = {
      {"CREATE_NEW, absent", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {"CREATE_NEW, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {"CREATE_ALWAYS, absent", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"CREATE_ALWAYS, present", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"OPEN_EXISTING, absent", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {"OPEN_EXISTING, present", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {"OPEN_ALWAYS, absent", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"OPEN_ALWAYS, present", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {"TRUNCATE_EXISTING, absent", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {"TRUNCATE_EXISTING, present", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  const fs::path host = root_ / "My Documents" / "f.bin";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a known state whatever the one before left. Removing an absent file is
    // no error, and the handle of the previous row was closed when its loop body ended.
    fs::remove(host);
    if (c.exists) WriteHost(host, "old");
    SetLastError(kSentinelError);
    FileHandle file =
        CreateFile(u"\\My Documents\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(file.IsValid(), c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    // A file must be there if it was there before or if the open succeeded. For "OPEN_EXISTING,
    // absent" both are false, so a failed open may not leave a new file behind.
    EXPECT_EQ(fs::exists(host), c.exists || c.opens);
    if (fs::exists(host)) {
      EXPECT_EQ(ReadHost(host), c.contentAfter);
    }
  }

  struct Refusal {
    std::u16string path;
    std::uint32_t access;
    std::uint32_t disposition;
    ErrorCode error;
  };
  // The last table row above left f.bin in place, so the two rows that name it fail because of
  // their arguments and not because the file is missing. 6 is the first value after the known
  // dispositions.
  const Refusal refusals[] = {
      {u"\\Missing\\f.bin", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"\\My Documents", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {u"\\My Documents", GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {u"\\My Documents\\f.bin", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
      {u"\\My Documents\\f.bin", GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(ToUtf8(r.path));
    SetLastError(kSentinelError);
    EXPECT_FALSE(CreateFile(r.path, r.access, 0, r.disposition));
    EXPECT_EQ(GetLastError(), r.error);
  }
  // The refused CREATE_ALWAYS must not create the missing parent folder on its way.
  EXPECT_FALSE(fs::exists(root_ / "Missing"));

  // Open only to query: the size is known, reading and writing are not allowed.
  WriteHost(host, "12345");
  FileHandle query = CreateFile(u"\\My Documents\\f.bin", 0, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_TRUE(query);
  EXPECT_EQ(GetFileSize(query), 5u);
  char byte;
  SetLastError(kSentinelError);
  EXPECT_FALSE(ReadFile(query, &byte, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Opens `path` for writing in a child process: 0 opened, 1 sharing violation, 2 other.
int OpenForWritingInChild(const std::u16string& path, std::uint32_t shareMode) {
  // A child process is needed to show that the hold works between processes and not just between
  // handles of one process.
  const pid_t pid = ::fork();
  // The child leaves through _exit, which skips the test framework and the fixture's teardown;
  // running those here would remove files the parent still uses. Its handle is gone with the
  // process, so a hold it gained has ended by the time waitpid returns.
  if (pid == 0) {
    FileHandle file = CreateFile(path, GENERIC_WRITE, shareMode, CREATE_ALWAYS);
    ::_exit(file ? 0 : GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 2);
  }
  int status = 0;
  // Covers a failed fork, a failed wait and a child ended by a signal. No caller expects -1, so
  // each of these fails the test.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(FilesTest, SecondWriterGetsSharingViolation) {
  const std::u16string path = u"\\My Documents\\Quorvane.jnl";
  const fs::path host = root_ / "My Documents" / "Quorvane.jnl";
  FileHandle first = CreateFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  ASSERT_TRUE(first);
  ASSERT_TRUE(WriteFile(first, "held", 4, nullptr));

  SetLastError(kSentinelError);
  // The second open allows other writers but the first did not, and one side refusing is enough.
  // CREATE_ALWAYS is used so that a file emptied before the hold is checked would show up in the
  // content check below.
  EXPECT_FALSE(CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(OpenForWritingInChild(path, FILE_SHARE_READ), 1);
  // The refused opens did not truncate the held file; readers are let in.
  EXPECT_EQ(ReadHost(host), "held");
  // The reader is a temporary and closes at the end of the statement, so it does not affect the
  // steps that follow.
  EXPECT_TRUE(CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));

  // Closing ends the hold at once. The child can then open the file, and after it exits this
  // process can open it again.
  first.Close();
  EXPECT_EQ(OpenForWritingInChild(path, FILE_SHARE_READ), 0);
  FileHandle again = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_TRUE(again);

  // Writers that all allow other writers may hold the file together, but not with one
  // that does not.
  again.Close();
  FileHandle sharedA = CreateFile(path, GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_TRUE(sharedA);
  // This handle closes at the end of the statement. Neither that nor the child's exit may release
  // sharedA's own hold, which is why the last open, without FILE_SHARE_WRITE, must still be
  // refused.
  EXPECT_TRUE(CreateFile(path, GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_EXISTING));
  EXPECT_EQ(OpenForWritingInChild(path, FILE_SHARE_WRITE), 0);
  EXPECT_EQ(OpenForWritingInChild(path, FILE_SHARE_READ), 1);
}

TEST_F(FilesTest, ReadWriteSeekAndSizeRoundTrip) {
  // The literal is split because a hex escape takes all hex digits that follow, so "\x1Aabc" would
  // be read as one escape. The length, 9, is given because the first byte is a NUL. The bytes
  // would expose any text conversion of line ends or high characters.
  const std::string bytes(
      "\x00\xFF\r\n\x1A"
      "abc\x80",
      9);
  FileHandle file =
      CreateFile(u"\\My Documents\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_TRUE(file);
  // Filled with a value no call here returns, so a call that fails to set the count is noticed.
  std::uint32_t count = 0xBDBDBDBD;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &count));
  EXPECT_EQ(count, bytes.size());
  EXPECT_EQ(GetFileSize(file), 9u);
  EXPECT_EQ(ReadHost(root_ / "My Documents" / "data.bin"), bytes);

  EXPECT_EQ(SetFilePointer(file, 2, FILE_BEGIN), 2u);
  EXPECT_EQ(SetFilePointer(file, 1, FILE_CURRENT), 3u);
  char buffer[16];
  // Reading from position 3 gives 9 - 3 = 6 bytes, so buffer[6] must keep its fill value. This
  // shows that a short read touches nothing beyond the bytes it reports.
  std::fill(std::begin(buffer), std::end(buffer), '\xBD');
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count));
  EXPECT_EQ(std::string(buffer, count), bytes.substr(3));
  EXPECT_EQ(buffer[count], '\xBD');
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count));  // at the end
  EXPECT_EQ(count, 0u);

  // A position before the start is refused and the position stays.
  SetLastError(kSentinelError);
  // The end is at 9, so -10 from there would be position -1.
  EXPECT_FALSE(SetFilePointer(file, -10, FILE_END));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetFilePointer(file, 0, FILE_CURRENT), 9u);

  // Writing past the end fills the gap with zeros; SetEndOfFile cuts at the position.
  EXPECT_EQ(SetFilePointer(file, 2, FILE_END), 11u);
  ASSERT_TRUE(WriteFile(file, "z", 1, nullptr));
  EXPECT_EQ(GetFileSize(file), 12u);
  EXPECT_EQ(ReadHost(root_ / "My Documents" / "data.bin"), bytes + std::string(2, '\0') + "z");
  EXPECT_EQ(SetFilePointer(file, 4, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_EQ(GetFileSize(file), 4u);
  EXPECT_EQ(ReadHost(root_ / "My Documents" / "data.bin"), bytes.substr(0, 4));

  // A handle does only what it was opened for; a moved-from handle does nothing.
  FileHandle reader = CreateFile(u"\\My Documents\\data.bin", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_TRUE(reader);
  SetLastError(kSentinelError);
  count = 0xBDBDBDBD;
  EXPECT_FALSE(WriteFile(reader, "x", 1, &count));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The count is set to 0 on a refused write too, so a caller that reads it after a failure does
  // not see an old value.
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(SetEndOfFile(reader));
  // The move hands over the descriptor: the old handle reports ERROR_INVALID_HANDLE, while the new
  // one still works on the same 4-byte file.
  FileHandle moved = std::move(file);
  SetLastError(kSentinelError);
  EXPECT_FALSE(ReadFile(file, buffer, 1, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetFileSize(moved), 4u);
}

// A plain host rename would silently replace the target, so both files are checked after each
// refusal. The steps build on one another, each using the names left by the one before.
TEST_F(FilesTest, MoveFileNeverReplacesTheTarget) {
  const fs::path notes = root_ / "My Documents" / "Notes";
  WriteHost(notes / "200412311230]Shop.pwi", "source");
  WriteHost(notes / "200412311230]0000002A]Shop.pwi", "target");

  SetLastError(kSentinelError);
  EXPECT_FALSE(MoveFile(u"\\My Documents\\Notes\\200412311230]Shop.pwi",
                        u"\\My Documents\\Notes\\200412311230]0000002A]Shop.pwi"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadHost(notes / "200412311230]Shop.pwi"), "source");
  EXPECT_EQ(ReadHost(notes / "200412311230]0000002A]Shop.pwi"), "target");
  // The target exists whatever the case it is named in.
  EXPECT_FALSE(MoveFile(u"\\My Documents\\Notes\\200412311230]Shop.pwi",
                        u"\\My Documents\\Notes\\200412311230]0000002a]SHOP.PWI"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  ASSERT_TRUE(MoveFile(u"\\My Documents\\Notes\\200412311230]Shop.pwi",
                       u"\\My Documents\\Notes\\200412311230]0000002B]Shop.pwi"));
  EXPECT_FALSE(fs::exists(notes / "200412311230]Shop.pwi"));
  EXPECT_EQ(ReadHost(notes / "200412311230]0000002B]Shop.pwi"), "source");

  // A change of case only is a rename of the same file.
  ASSERT_TRUE(MoveFile(u"\\My Documents\\Notes\\200412311230]0000002B]Shop.pwi",
                       u"\\My Documents\\Notes\\200412311230]0000002B]SHOP.pwi"));
  EXPECT_EQ(ReadHost(notes / "200412311230]0000002B]SHOP.pwi"), "source");
  // The old spelling must be gone, which shows a rename and not a second file beside the first.
  EXPECT_FALSE(fs::exists(notes / "200412311230]0000002B]Shop.pwi"));

  // Folders move too; a missing source is reported as such.
  ASSERT_TRUE(MoveFile(u"\\My Documents\\Notes", u"\\My Documents\\Old Notes"));
  EXPECT_TRUE(
      fs::is_regular_file(root_ / "My Documents" / "Old Notes" / "200412311230]0000002A]Shop.pwi"));
  SetLastError(kSentinelError);
  // The folder was renamed just above, so it is the parent that is missing. That gives
  // ERROR_PATH_NOT_FOUND, where a missing file in an existing folder would give
  // ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(MoveFile(u"\\My Documents\\Notes\\x.pwi", u"\\My Documents\\y.pwi"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, CopyFileWithAndWithoutOverwrite) {
  const std::string bytes("\x00\x01\xFE\xFF\r\n", 6);
  const fs::path from = root_ / "Program Files" / "Quorvane" / "Filters" / "a.qvf";
  const fs::path to = root_ / "My Documents" / "a.qvf";
  WriteHost(from, bytes);
  // UTIME_OMIT leaves the access time as it is. The half second in the write time catches a copy
  // that keeps whole seconds only.
  const timespec stamp[2] = {{0, UTIME_OMIT}, {1104496200, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), stamp, 0), 0);
  WriteHost(to, "older");

  SetLastError(kSentinelError);
  EXPECT_FALSE(
      CopyFile(u"\\Program Files\\Quorvane\\Filters\\a.qvf", u"\\My Documents\\a.qvf", true));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadHost(to), "older");

  ASSERT_TRUE(
      CopyFile(u"\\Program Files\\Quorvane\\Filters\\a.qvf", u"\\My Documents\\a.qvf", false));
  EXPECT_EQ(ReadHost(to), bytes);
  struct stat st;
  ASSERT_EQ(::stat(to.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1104496200);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
  // The same flag that refused the copy above is harmless when the target does not exist.
  ASSERT_TRUE(
      CopyFile(u"\\Program Files\\Quorvane\\Filters\\a.qvf", u"\\My Documents\\b.qvf", true));
  EXPECT_EQ(ReadHost(root_ / "My Documents" / "b.qvf"), bytes);

  // Onto itself (in any case) and onto a held file: refused, nothing lost.
  SetLastError(kSentinelError);
  // Opening the target for writing first would empty the source before it was read, so the copy
  // has to notice that both names mean one file.
  EXPECT_FALSE(CopyFile(u"\\My Documents\\a.qvf", u"\\MY DOCUMENTS\\A.QVF", false));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadHost(to), bytes);
  // A copy writes its target and so obeys the same hold as CreateFile; it must be refused before
  // the held file loses its content.
  FileHandle held = CreateFile(u"\\My Documents\\b.qvf", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_TRUE(held);
  SetLastError(kSentinelError);
  EXPECT_FALSE(CopyFile(u"\\My Documents\\a.qvf", u"\\My Documents\\b.qvf", false));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadHost(root_ / "My Documents" / "b.qvf"), bytes);
}

// The functions in the table take one path and return bool, so a plain function pointer can hold
// them all.
TEST_F(FilesTest, FolderCallsAndTheirErrors) {
  struct Case {
    const char* name;
    bool (*call)(std::u16string_view);
    std::u16string path;
    bool ok;
    ErrorCode error;
  };
  WriteHost(root_ / "My Documents" / "Full" / "f.txt", "x");
  // The order of the rows matters. "create" makes the folder that the next row finds taken, and
  // "delete" empties "Full" so that "remove emptied" can succeed after "remove non-empty" failed.
  // Successful rows expect the marker value, since success leaves the last error alone.
  const Case cases[] = {
      {"create", CreateDirectory, u"\\My Documents\\New", true, kSentinelError},
      {"create existing", CreateDirectory, u"\\my documents\\NEW", false, ERROR_ALREADY_EXISTS},
      {"create below missing", CreateDirectory, u"\\No\\Such", false, ERROR_PATH_NOT_FOUND},
      {"folder exists", DirectoryExists, u"\\MY DOCUMENTS\\new", true, kSentinelError},
      {"file is no folder", DirectoryExists, u"\\My Documents\\Full\\f.txt", false,
       ERROR_PATH_NOT_FOUND},
      {"folder is no file", FileExists, u"\\My Documents\\Full", false, ERROR_FILE_NOT_FOUND},
      {"remove non-empty", RemoveDirectory, u"\\My Documents\\Full", false, ERROR_DIR_NOT_EMPTY},
      {"delete a folder", DeleteFile, u"\\My Documents\\Full", false, ERROR_ACCESS_DENIED},
      {"delete missing", DeleteFile, u"\\My Documents\\Full\\g.txt", false, ERROR_FILE_NOT_FOUND},
      {"delete below missing", DeleteFile, u"\\No\\g.txt", false, ERROR_PATH_NOT_FOUND},
      {"delete", DeleteFile, u"\\My Documents\\full\\F.TXT", true, kSentinelError},
      {"remove emptied", RemoveDirectory, u"\\My Documents\\Full", true, kSentinelError},
      {"remove the root", RemoveDirectory, u"\\", false, ERROR_ACCESS_DENIED},
      {"remove the card", RemoveDirectory, u"\\Storage Card", false, ERROR_ACCESS_DENIED},
      {"delete the card", DeleteFile, u"\\Storage Card", false, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kSentinelError);
    EXPECT_EQ(c.call(c.path), c.ok);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(fs::is_directory(root_ / "My Documents" / "New"));
  EXPECT_FALSE(fs::exists(root_ / "My Documents" / "Full"));
  SetLastError(kSentinelError);
  // MoveFile takes two paths and does not fit the table. The card is the home folder in this test,
  // so a move that went through would carry off home_.
  EXPECT_FALSE(MoveFile(u"\\Storage Card", u"\\My Documents\\Home"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(home_));
}

// The files are chosen to differ in case, extension and type, so that matching, sorting and the
// reported data can be checked in one folder.
TEST_F(FilesTest, FindFilesByPattern) {
  const fs::path filters = root_ / "Program Files" / "Quorvane" / "Filters";
  WriteHost(filters / "beta.qvf", "12345");
  WriteHost(filters / "Alpha.QVF", "");
  WriteHost(filters / "gamma.txt", "");
  WriteHost(filters / "alpha.qvf.bak", "");
  WriteHost(filters / "README", "");
  fs::create_directories(filters / "Sub.qvf");
  WriteHost(filters / "bad:name.qvf", "");  // no device path can carry it
  const timespec stamp[2] = {{0, UTIME_OMIT}, {1104496200, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (filters / "beta.qvf").c_str(), stamp, 0), 0);

  auto names = [](const std::vector<FindData>& found) {
    std::vector<std::string> out;
    for (const auto& f : found)
      out.push_back(ToUtf8(f.fileName));
    return out;
  };
  using Names = std::vector<std::string>;

  auto found = FindFiles(u"\\program files\\quorvane\\FILTERS\\*.qvf");
  // Sorting by byte value would put "Sub.qvf" before "beta.qvf", because capitals come first; this
  // order ignores case. "alpha.qvf.bak" is absent because the pattern must match the whole name.
  EXPECT_EQ(names(found), (Names{"Alpha.QVF", "beta.qvf", "Sub.qvf"}));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_FALSE(found[1].isDirectory);
  EXPECT_EQ(found[1].size, 5u);
  // (1104496200 + 11644473600 seconds from 1601 to 1970) * 10000000 + 5000000 for the half second
  // gives this value.
  EXPECT_EQ(found[1].lastWriteTime, 127489698005000000u);  // 2004-12-31 12:30:00.5 UTC
  EXPECT_TRUE(found[2].isDirectory);
  // The host may report a size for a folder's own entry; it must not be passed on.
  EXPECT_EQ(found[2].size, 0u);

  EXPECT_EQ(names(FindFiles(u"\\Program Files\\Quorvane\\Filters\\?ETA.*")), (Names{"beta.qvf"}));
  // "README" has no dot and is still listed, unlike with a literal reading of the pattern.
  // "bad:name.qvf" stays out.
  EXPECT_EQ(names(FindFiles(u"\\Program Files\\Quorvane\\Filters\\*.*")),
            (Names{"Alpha.QVF", "alpha.qvf.bak", "beta.qvf", "gamma.txt", "README", "Sub.qvf"}));
  EXPECT_EQ(names(FindFiles(u"\\Program Files\\Quorvane\\Filters\\ALPHA.qvf")),
            (Names{"Alpha.QVF"}));
  // The root shows the card and hides the system folder.
  EXPECT_EQ(names(FindFiles(u"\\*")),
            (Names{"My Documents", "Program Files", "Storage Card", "Windows"}));

  struct Empty {
    std::u16string pattern;
    ErrorCode error;
  };
  // The third pattern has its wildcard in a folder name, which is refused as a bad name and not
  // searched. The fourth shows that the hidden folder cannot be listed by naming it.
  const Empty empties[] = {
      {u"\\Program Files\\Quorvane\\Filters\\*.qvc", ERROR_FILE_NOT_FOUND},
      {u"\\Program Files\\Quorvane\\Missing\\*.qvf", ERROR_PATH_NOT_FOUND},
      {u"\\Program Files\\*\\Filters\\*.qvf", ERROR_INVALID_NAME},
      {u"\\.system\\*", ERROR_INVALID_NAME},
  };
  for (const auto& e : empties) {
    SCOPED_TRACE(ToUtf8(e.pattern));
    SetLastError(kSentinelError);
    EXPECT_TRUE(FindFiles(e.pattern).empty());
    EXPECT_EQ(GetLastError(), e.error);
  }
}

TEST_F(FilesTest, ModuleDevicePathNamesTheRunningProgram) {
  // glibc sets this to the last part of the name the program was started with, so the expected
  // path does not depend on what the test binary is called.
  const std::string exeName = program_invocation_short_name;
  EXPECT_EQ(ToUtf8(ModuleDevicePath()), "\\Program Files\\Quorvane\\" + exeName + ".exe");

  std::optional<std::string> savedBin;
  if (const char* bin = std::getenv("QV_BIN_DIR")) savedBin = bin;
  ::unsetenv("QV_BIN_DIR");
  // Without the variable, the folder must be the one that holds this test's own executable.
  EXPECT_TRUE(fs::is_regular_file(ProgramHostFolder() / exeName));
  ::setenv("QV_BIN_DIR", base_.c_str(), 1);
  // The variable's folder is returned although it holds no programs.
  EXPECT_EQ(ProgramHostFolder(), base_);
  // The environment belongs to the whole process, so the earlier state, set or unset, is restored
  // for the tests that run after this one.
  if (savedBin) {
    ::setenv("QV_BIN_DIR", savedBin->c_str(), 1);
  } else {
    ::unsetenv("QV_BIN_DIR");
  }
}

}  // namespace
}  // namespace qv::platform
