/*
 * Tests the loading of resource libraries, the copying and formatting of their texts, and the
 * message box's handler hook. The library tests load the suite's real library from the programs'
 * folder, or point QV_BIN_DIR at a temporary folder to see a load fail. The formatting test is a
 * table of formats, arguments and results and needs no library. The message box tests share one
 * process-wide handler, which their fixture clears before each test and puts back after it.
 */
#include "common/platform/resources.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/message_box.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The tests count on the suite's library having a text for kCaption and none for kMissing; the
// first test checks both.
constexpr std::uint32_t kCaption = 10000;
constexpr std::uint32_t kMissing = 4711;
// Buffers are filled with this value beforehand, so that a place LoadString wrote can be told from
// one it left alone.
constexpr char16_t kSentinel = 0xBDBD;

// Points the programs' folder somewhere else while it lives.
class ScopedBinDir {
 public:
  explicit ScopedBinDir(const fs::path& dir) {
    // The old value is copied into a string because the pointer from getenv may no longer hold
    // after the setenv below.
    if (const char* old = std::getenv("QV_BIN_DIR")) previous_ = old;
    setenv("QV_BIN_DIR", dir.c_str(), 1);
  }
  ~ScopedBinDir() {
    // An empty previous_ stands for a variable that was not set, so it is removed rather than set
    // to an empty value.
    if (previous_.empty()) {
      unsetenv("QV_BIN_DIR");
    } else {
      setenv("QV_BIN_DIR", previous_.c_str(), 1);
    }
  }

 private:
  std::string previous_;
};

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and the pattern
    // then holds the real path. On failure path_ stays empty, which a test can check.
    std::string pattern = (fs::temp_directory_path() / "qvres-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // The overload with an error code does not report a failed removal by throwing, which would
    // end the process from a destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ResourceLibraryTest, LoadsTheSuiteLibraryFromTheProgramsFolder) {
  ResourceModule module = LoadResourceLibrary(kSuiteResourceLibrary);
  ASSERT_TRUE(module) << LastErrorText();
  EXPECT_FALSE(ResourceText(module, kCaption).empty());
  EXPECT_EQ(module.Find(kMissing), nullptr);
  EXPECT_TRUE(ResourceText(module, kMissing).empty());
  EXPECT_EQ(LoadResourceString(module, kCaption), ResourceText(module, kCaption));
}

TEST(ResourceLibraryTest, LoadStringCopiesWhatFitsWithATerminator) {
  ResourceModule module = LoadResourceLibrary(kSuiteResourceLibrary);
  ASSERT_TRUE(module) << LastErrorText();
  const std::u16string_view full = ResourceText(module, kCaption);
  // More than four characters are needed for the case with cch 5, which must cut the text down to
  // 4.
  ASSERT_GT(full.size(), 4u);
  const int whole = static_cast<int>(full.size());

  struct Case {
    std::uint32_t id;
    int cch;
    int expected;  // characters copied; a terminator follows whenever cch >= 1
  };
  const Case cases[] = {
      {kCaption, whole + 5, whole},  // room to spare
      {kCaption, whole + 1, whole},  // exactly the text and its terminator
      {kCaption, whole, whole - 1},  // one short: the last character goes
      {kCaption, 5, 4},
      {kCaption, 1, 0},  // room for the terminator only
      {kMissing, 8, 0},  // a missing number leaves an empty string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "id " << c.id << " cch " << c.cch);
    // Four extra places lie behind the size LoadString is told. With cch 5 the buffer has 9, and
    // places 5 to 8 must still hold the sentinel.
    std::vector<char16_t> buffer(static_cast<std::size_t>(c.cch) + 4, kSentinel);
    ASSERT_EQ(LoadString(module, c.id, buffer.data(), c.cch), c.expected);
    const auto copied = static_cast<std::size_t>(c.expected);
    // For the missing number the expected part is substr(0, 0), so the same check covers both ids.
    EXPECT_EQ(std::u16string_view(buffer.data(), copied),
              full.substr(0, c.id == kCaption ? copied : 0));
    EXPECT_EQ(buffer[copied], u'\0');
    for (std::size_t i = static_cast<std::size_t>(c.cch); i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], kSentinel) << "written past the buffer at " << i;
    }
  }

  // No room at all: nothing is written.
  char16_t untouched[2] = {kSentinel, kSentinel};
  // Sizes of 0 and below must return before the size is converted to an unsigned type, where -1
  // would become a huge count.
  EXPECT_EQ(LoadString(module, kCaption, untouched, 0), 0);
  EXPECT_EQ(LoadString(module, kCaption, untouched, -1), 0);
  EXPECT_EQ(untouched[0], kSentinel);
  EXPECT_EQ(LoadString(module, kCaption, nullptr, 8), 0);
}

TEST(ResourceLibraryTest, RefusesMissingLibrariesAndBadNames) {
  struct Case {
    std::u16string name;
    ErrorCode error;
  };
  // The third name needs its length of 13 spelled out: 11 letters, the NUL and the "x". Without it
  // the string would end at the NUL and name the real library.
  const Case cases[] = {
      {u"", ERROR_INVALID_NAME},
      {u"../bin/quorvaneres", ERROR_INVALID_NAME},
      {std::u16string(u"quorvaneres\0x", 13), ERROR_INVALID_NAME},
      {u"nosuchresources", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    // Clearing the error first keeps a code left by the case before from passing for this one's.
    SetLastError(ERROR_SUCCESS);
    ResourceModule module = LoadResourceLibrary(c.name);
    EXPECT_FALSE(module);
    EXPECT_EQ(GetLastError(), c.error);
    // The buffer starts with sentinels, so a NUL in its first place proves that LoadString wrote
    // an empty string even for an invalid module.
    char16_t buffer[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    EXPECT_EQ(LoadString(module, kCaption, buffer, 4), 0);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_TRUE(LoadResourceString(module, kCaption).empty());
  }
}

TEST(ResourceLibraryTest, RefusesALibraryWithoutTheEntryPoint) {
  // Any shared library without the entry point will do: the SQLite library this test
  // links, under a resource library's name in a programs' folder of its own.
  Dl_info info{};
  // dladdr finds the file that holds a given address, here the one with an SQLite function, and
  // returns 0 when it finds none.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // The path is made canonical because a relative link target would be looked up from the
  // temporary folder.
  fs::create_symlink(fs::canonical(info.dli_fname), folder.path() / "libnoentry.so");
  // The order of these locals matters: they are destroyed in reverse, so the module is unloaded
  // first, then the variable is restored, and the folder goes last.
  ScopedBinDir bin(folder.path());
  ResourceModule module = LoadResourceLibrary(u"noentry");
  EXPECT_FALSE(module);
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

// Goes through both ways of moving, construction into second and assignment into third. After
// each, the source must test false and the target must still give the same text, which shows that
// the library stayed loaded.
TEST(ResourceLibraryTest, MovingHandsTheLibraryOver) {
  ResourceModule first = LoadResourceLibrary(kSuiteResourceLibrary);
  ASSERT_TRUE(first);
  const std::u16string caption = LoadResourceString(first, kCaption);
  ResourceModule second = std::move(first);
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  ASSERT_TRUE(second);
  EXPECT_EQ(LoadResourceString(second, kCaption), caption);
  ResourceModule third;
  third = std::move(second);
  EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(LoadResourceString(third, kCaption), caption);
}

TEST(SuiteResourcesTest, GivesTheSuiteLibrarysTexts) {
  ResourceModule direct = LoadResourceLibrary(kSuiteResourceLibrary);
  ASSERT_TRUE(direct);
  EXPECT_TRUE(SuiteResources());
  // Two calls must give the same object, not merely equal texts.
  EXPECT_EQ(&SuiteResources(), &SuiteResources());
  EXPECT_EQ(SuiteString(kCaption), LoadResourceString(direct, kCaption));
  EXPECT_TRUE(SuiteString(kMissing).empty());
}

TEST(SuiteResourcesDeathTest, WithoutTheLibraryTextsAreEmpty) {
  // The library is loaded once per process: run in a fresh process whose programs'
  // folder lacks it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports its result through the exit code alone: 0 when the suite's module is invalid
  // and its text empty, 1 otherwise. SuiteResources must not be called before the folder is
  // switched, as its first call decides for the whole process.
  EXPECT_EXIT(
      {
        TempFolder empty;
        ScopedBinDir bin(empty.path());
        const bool missing = !SuiteResources() && SuiteString(kCaption).empty();
        std::_Exit(missing ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// FormatArg only refers to its text, so the texts in this table have to be literals, which outlive
// it. A temporary string would be gone before the loop reads it.
struct FormatCase {
  std::u16string_view format;
  std::vector<FormatArg> args;
  std::u16string_view expected;
};

// The rows cover signs and number limits, texts, foreign directives, and missing, mismatched and
// spare arguments. In "%d then %d" with a text and 2, the first directive uses up the text and is
// written as it stands, so the second one still gets the 2.
TEST(FormatMessageTextTest, FormatsOnlyItsOwnDirectives) {
  const FormatCase cases[] = {
      {u"Delete %d tasks?", {3}, u"Delete 3 tasks?"},
      {u"%d", {-5}, u"-5"},
      {u"%d", {std::numeric_limits<std::int64_t>::min()}, u"-9223372036854775808"},
      {u"%d", {std::numeric_limits<std::uint64_t>::max()}, u"18446744073709551615"},
      {u"%u", {7u}, u"7"},
      {u"%u", {-1}, u"4294967295"},  // an int, as the classic formatter shows it
      {u"%u", {std::int64_t{-5000000000}}, u"18446744068709551616"},
      {u"%d", {0}, u"0"},
      {u"Saved to %s.", {u"\\My Documents\\a.txt"}, u"Saved to \\My Documents\\a.txt."},
      {u"%s", {static_cast<const char16_t*>(nullptr)}, u""},
      {u"%s", {u"%d %s %n"}, u"%d %s %n"},  // a text argument is never read as a format
      {u"100%%", {}, u"100%"},
      {u"50%", {}, u"50%"},
      {u"%x %5d %n %ls", {1}, u"%x %5d %n %ls"},  // not ours: written as they stand
      {u"%x%d", {2}, u"%x2"},                     // ...and take no argument
      {u"%s and %d", {}, u"%s and %d"},           // missing arguments
      {u"%d%d", {1}, u"1%d"},
      {u"%d %s", {u"a", 2}, u"%d %s"},  // mismatched kinds are used up, not shown
      {u"%d then %d", {u"a", 2}, u"%d then 2"},
      {u"%d", {1, 2, 3}, u"1"},  // extra arguments are ignored
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.format));
    EXPECT_EQ(FormatMessageTextList(c.format, c.args), c.expected);
  }
  // Goes through the template, which builds the argument list from bare values. The temporary
  // string lives until the end of the full expression, long enough for the call.
  EXPECT_EQ(FormatMessageText(u"%s: %d of %u", std::u16string(u"Tasks"), -2, 9u),
            u"Tasks: -2 of 9");
}

// SetMessageBoxHandler returns the handler it replaces, so each test starts with none and the
// earlier one comes back afterwards. This matters because the tests' handlers refer to local
// variables that are gone once the test body ends.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = SetMessageBoxHandler(nullptr); }
  void TearDown() override { SetMessageBoxHandler(std::move(saved_)); }

 private:
  MessageBoxHandler saved_;
};

TEST_F(MessageBoxTest, TheHandlerSeesTheBoxAndGivesTheAnswer) {
  std::vector<MessageBoxRequest> asked;
  SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    asked.push_back(request);
    return IDYES;
  });
  EXPECT_EQ(MessageBox(HWnd{42}, u"Delete?", u"Quorvane", MB_YESNO | MB_ICONQUESTION), IDYES);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].owner, HWnd{42});
  EXPECT_EQ(asked[0].text, u"Delete?");
  EXPECT_EQ(asked[0].caption, u"Quorvane");
  EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONQUESTION);

  MessageBoxHandler previous = SetMessageBoxHandler([](const MessageBoxRequest&) { return IDNO; });
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous(MessageBoxRequest{}), IDYES);  // the handler installed before
  EXPECT_EQ(MessageBox(kNoWindow, u"Again?", u"", MB_YESNO), IDNO);
  // One entry comes from the first box and one from calling the old handler directly. The box
  // answered with IDNO went to the new handler and adds none.
  EXPECT_EQ(asked.size(), 2u);
}

// The running handler installs its successor before it returns. Its own answer must still count
// for the first box, and the second box must reach the successor, so seen stays at 1. A plain lock
// held by MessageBox during the call and also taken by SetMessageBoxHandler would hang here.
TEST_F(MessageBoxTest, AHandlerMayReplaceItselfWhileAnswering) {
  int seen = 0;
  SetMessageBoxHandler([&](const MessageBoxRequest&) {
    ++seen;
    SetMessageBoxHandler([](const MessageBoxRequest&) { return IDCANCEL; });
    return IDOK;
  });
  EXPECT_EQ(MessageBox(kNoWindow, u"first", u"", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBox(kNoWindow, u"second", u"", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(seen, 1);
}

// The fixture's SetUp has already removed the handler. Each set of buttons must then give its
// refusing answer, or IDOK where that is the only button, and the box's caption and text go to
// stderr as one line.
TEST_F(MessageBoxTest, WithoutAHandlerTheAnswerChangesNothing) {
  struct Case {
    std::uint32_t type;
    int answer;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONINFORMATION, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDNO},
      {MB_YESNO | MB_DEFBUTTON1, IDNO},  // never a yes, whatever the default button
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ::testing::internal::CaptureStderr();
    const int answer = MessageBox(kNoWindow, u"Delete 3 tasks?", u"Quorvane", c.type);
    // The capture is ended before the checks, so that it is closed whatever they find.
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(written, "Quorvane: Delete 3 tasks?\n");
  }
}

}  // namespace
}  // namespace qv::platform
