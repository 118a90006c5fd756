/*
 * Checks the file dialogs from the caller's side: a Call supplies the structure and its buffers, a
 * ScriptedDialog supplies the answer and records the requests, and the test then looks at the
 * result, the last error and every character written. Sentinel values put in place beforehand tell
 * "left alone" apart from "written". The installed handler belongs to the whole process, so the
 * tests that replace it directly put the previous one back. Filter lists and default extensions
 * are also tested as plain functions, and the last test drives a real Qt dialog from a timer.
 */
#include "standins/hvfiledlg/hvfiledlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "standins/hvfiledlg/qt_file_dialog.h"
#include "standins/hvfiledlg/scripted_file_dialog.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::standins {
namespace {

using namespace qv::platform;
using namespace std::literals;

constexpr char16_t kSentinel = 0xBDBD;
// Set as the last error before a call, so that a later check proves whether the call itself
// changed it.
constexpr ErrorCode kSentinelError = 0x0BADBEEF;

// The caller's side of one dialog: the structure over a file and a title buffer, both
// filled with a sentinel so that a test sees every character written.
struct Call {
  explicit Call(std::uint32_t maxFile = kMaxPath) {
    file.fill(kSentinel);
    title.fill(kSentinel);
    // Makes the proposed name empty. Without it the dialog would take the sentinels for a name and
    // read on up to nMaxFile. It is also why the tests count untouched characters from index 1 on.
    file[0] = u'\0';
    ofn.lStructSize = kOpenFileNameSize;
    // The structure points into this very object, so a copied Call would still have its answer
    // written into the original's arrays.
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = maxFile;
    ofn.lpstrFileTitle = title.data();
    ofn.nMaxFileTitle = kMaxPath;
  }
  std::u16string File() const { return std::u16string(file.data()); }
  // Only for use after a successful dialog. Until then the title buffer is all sentinels with no
  // terminator, and this would read past its end; the cancel test looks at title[0] for that
  // reason.
  std::u16string Title() const { return std::u16string(title.data()); }
  // Characters from `from` on that still hold the sentinel.
  std::size_t UntouchedFrom(std::size_t from) const {
    return static_cast<std::size_t>(
        std::count(file.begin() + static_cast<std::ptrdiff_t>(from), file.end(), kSentinel));
  }

  // The 8 extra characters lie beyond the largest nMaxFile used, so a write past the limit shows
  // up as a missing sentinel.
  std::array<char16_t, kMaxPath + 8> file{};
  std::array<char16_t, kMaxPath> title{};
  OpenFileNameHV ofn;
};

using qv::standins::testing::ScriptedDialog;

bool AskFor(FileDialogKind kind, OpenFileNameHV* ofn, std::u16string_view appTitle = {}) {
  return kind == FileDialogKind::Save ? GetSaveFileNameHV(ofn, appTitle)
                                      : GetOpenFileNameHV(ofn, appTitle);
}

TEST(FileDialogTest, AStructureThatIsNotTheCallersIsRefusedUnasked) {
  struct Case {
    const char* what;
    std::uint32_t size;
    bool withBuffer;
    std::uint32_t maxFile;
  };
  // Each row breaks one condition and keeps the others good, so a refusal can be traced to that
  // condition. Sizes 75 and 77 show that the size must match exactly and is not a minimum.
  const Case cases[] = {
      {"size 0", 0, true, kMaxPath},
      {"size 75", 75, true, kMaxPath},
      {"size 77", 77, true, kMaxPath},
      {"this build's sizeof", static_cast<std::uint32_t>(sizeof(OpenFileNameHV)), true, kMaxPath},
      {"no buffer", kOpenFileNameSize, false, kMaxPath},
      {"empty buffer", kOpenFileNameSize, true, 0},
  };
  ScriptedDialog dialog(u"\\My Documents\\a.txt");
  for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
    for (const Case& c : cases) {
      Call call(c.maxFile);
      call.ofn.lStructSize = c.size;
      if (!c.withBuffer) call.ofn.lpstrFile = nullptr;
      SetLastError(kSentinelError);
      EXPECT_FALSE(AskFor(kind, &call.ofn)) << c.what;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
      EXPECT_EQ(call.UntouchedFrom(1), call.file.size() - 1) << c.what;
    }
  }
  SetLastError(kSentinelError);
  EXPECT_FALSE(GetOpenFileNameHV(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Two kinds times six cases, and the null structure, make 13 refused calls. None may reach the
  // handler, which shows that the structure is checked before anyone is asked. The good call that
  // follows proves the script was ready to answer all along.
  EXPECT_TRUE(dialog.requests.empty());
  // The one good structure is answered.
  Call good;
  EXPECT_TRUE(GetOpenFileNameHV(&good.ofn));
  EXPECT_EQ(dialog.requests.size(), 1u);
}

TEST(FileDialogTest, TheScriptedAnswerLandsInTheBufferAsADevicePath) {
  ScriptedDialog dialog(u"\\Storage Card\\Backups\\settings.qvs");
  Call call;
  const std::u16string filter =
      BuildFilterList({{u"Quorvane Settings (*.qvs)", u"*.qvs"}, {u"All", u"*.*"}});
  const std::u16string proposed = u"old.qvs";
  proposed.copy(call.file.data(), proposed.size());
  // The copy does not terminate the name, and the characters after it are sentinels that would be
  // read as part of it.
  call.file[proposed.size()] = u'\0';
  call.ofn.hwndOwner = HWnd{42};
  call.ofn.lpstrFilter = filter.c_str();
  call.ofn.nFilterIndex = 2;
  call.ofn.lpstrTitle = u"Select Quorvane Settings File";
  call.ofn.lpstrInitialDir = u"\\Storage Card\\Backups";
  call.ofn.lpstrDefExt = u"qvs";
  call.ofn.Flags = OFN_FILEMUSTEXIST;

  ASSERT_TRUE(GetOpenFileNameHV(&call.ofn, u"Quorvane Toolbox"));
  const std::u16string expected = u"\\Storage Card\\Backups\\settings.qvs";
  EXPECT_EQ(call.File(), expected);
  // The path has 34 characters and its terminator stands at index 34, so everything from index 35
  // on must be as it was.
  EXPECT_EQ(call.UntouchedFrom(expected.size() + 1), call.file.size() - expected.size() - 1);
  EXPECT_EQ(call.Title(), u"settings.qvs");
  // The last "\" is at index 21, so the name starts at 22. Its 8 letters reach to 29, the dot is
  // at 30 and the extension starts at 31.
  EXPECT_EQ(call.ofn.nFileOffset, 22);
  EXPECT_EQ(call.ofn.nFileExtension, 31);

  ASSERT_EQ(dialog.requests.size(), 1u);
  const FileDialogRequest& asked = dialog.requests[0];
  EXPECT_EQ(asked.kind, FileDialogKind::Open);
  EXPECT_EQ(asked.owner, HWnd{42});
  EXPECT_EQ(asked.title, u"Select Quorvane Settings File");
  EXPECT_EQ(asked.appTitle, u"Quorvane Toolbox");
  EXPECT_EQ(asked.initialFolder, u"\\Storage Card\\Backups");
  EXPECT_EQ(asked.fileName, u"old.qvs");
  // The list was flattened by BuildFilterList and read back on the way to the handler, so this
  // covers both directions.
  EXPECT_EQ(asked.filters,
            (std::vector<FileFilter>{{u"Quorvane Settings (*.qvs)", u"*.qvs"}, {u"All", u"*.*"}}));
  EXPECT_EQ(asked.filterIndex, 2u);
  EXPECT_EQ(asked.defaultExtension, u"qvs");
  EXPECT_EQ(asked.flags, OFN_FILEMUSTEXIST);
}

TEST(FileDialogTest, AnAnswerIsWrittenWholeOrNotAtAll) {
  struct Case {
    std::uint32_t maxFile;
    std::u16string answer;
    const char16_t* defaultExtension;
    std::optional<std::u16string> written;
  };
  const std::u16string name9 = u"\\abcd.txt";  // 9 characters
  // A path of n characters needs nMaxFile of n + 1, and the rows sit on both sides of that limit.
  // With nMaxFile 1 there is room for the terminator alone, so even "\" fails. With 13, a path of
  // 8 characters grows to 12 and fits, while one of 9 grows to 13 and does not.
  const Case cases[] = {
      {10, name9, nullptr, name9},
      {9, name9, nullptr, std::nullopt},
      {1, u"\\", nullptr, std::nullopt},
      {13, u"\\abcdefg", u"txt", u"\\abcdefg.txt"},  // 8 + 4 characters
      {13, u"\\abcdefgh", u"txt", std::nullopt},     // only the extension makes it too long
      {kMaxPath, std::u16string(kMaxPath - 1, u'x'), nullptr, std::u16string(kMaxPath - 1, u'x')},
      {kMaxPath, std::u16string(kMaxPath, u'x'), nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedDialog dialog(c.answer);
    Call call(c.maxFile);
    call.ofn.lpstrDefExt = c.defaultExtension;
    SetLastError(kSentinelError);
    const bool chosen = GetSaveFileNameHV(&call.ofn);
    EXPECT_EQ(chosen, c.written.has_value()) << c.maxFile;
    if (c.written) {
      EXPECT_EQ(call.File(), *c.written);
      // Success leaves the last error alone, so a caller may look at it only after a false result.
      EXPECT_EQ(GetLastError(), kSentinelError);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
      // The terminator set by Call is still there and nothing follows it, so a failed answer
      // leaves no partial path behind.
      EXPECT_EQ(call.file[0], u'\0');
      EXPECT_EQ(call.UntouchedFrom(1), call.file.size() - 1) << c.maxFile;
    }
    // Nothing past nMaxFile, whatever happened.
    EXPECT_EQ(call.UntouchedFrom(c.maxFile), call.file.size() - c.maxFile) << c.maxFile;
  }
}

TEST(FileDialogTest, ANameTooLongForTheTitleBufferLeavesTheTitleEmpty) {
  ScriptedDialog dialog(u"\\My Documents\\long name.txt");
  Call call;
  call.ofn.nMaxFileTitle = 13;  // "long name.txt" needs 14
  ASSERT_TRUE(GetSaveFileNameHV(&call.ofn));
  EXPECT_EQ(call.Title(), u"");
  // One character has changed, the terminator at the front. A name cut to 12 characters would have
  // replaced more of the sentinels.
  EXPECT_EQ(static_cast<std::size_t>(std::count(call.title.begin(), call.title.end(), kSentinel)),
            call.title.size() - 1);
}

TEST(FileDialogTest, CancelLeavesTheBufferAsItWas) {
  ScriptedDialog dialog(std::nullopt);
  for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
    Call call;
    call.file[0] = u'n';
    call.file[1] = u'\0';
    SetLastError(kSentinelError);
    EXPECT_FALSE(AskFor(kind, &call.ofn));
    // The sentinel is gone, so the cancel sets the error itself; a caller can tell it from a
    // refused structure or a buffer that is too small.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(call.File(), u"n");
    EXPECT_EQ(call.UntouchedFrom(2), call.file.size() - 2);
    EXPECT_EQ(call.title[0], kSentinel);
  }
  // Both kinds were put to the handler, so the false results above come from its answer and not
  // from an early refusal.
  EXPECT_EQ(dialog.requests.size(), 2u);
}

TEST(FileDialogTest, WithNoOneToAnswerTheDialogCancelsAndSaysSo) {
  // With no handler the outcome rests on QtFileDialogAvailable() being false. On a real screen
  // with a QApplication the test would open a dialog and wait for a user.
  const FileDialogHandler previous = SetFileDialogHandler({});
  struct Case {
    const char16_t* title;
    std::u16string_view appTitle;
    std::string line;
  };
  // The second row has a null title, which becomes an empty one in the request, so the caption
  // falls back to the application's title.
  const Case cases[] = {
      {u"Select Quorvane Links File", u"Quorvane Toolbox",
       "file dialog: Select Quorvane Links File: cancelled, no one to answer\n"},
      {nullptr, u"Quorvane Toolbox",
       "file dialog: Quorvane Toolbox: cancelled, no one to answer\n"},
  };
  for (const Case& c : cases) {
    Call call;
    call.ofn.lpstrTitle = c.title;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(GetOpenFileNameHV(&call.ofn, c.appTitle));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(call.File(), u"");
  }
  // The checks in the loop are EXPECT, which carry on after a failure, so this line is reached
  // even when one of them fails.
  SetFileDialogHandler(previous);
}

TEST(FileDialogTest, TheDefaultExtensionGoesOnlyOnANameWithoutAnyDot) {
  struct Case {
    std::u16string_view path;
    std::u16string_view extension;
    std::u16string_view result;
  };
  // A leading dot in the extension is dropped, so "txt" and ".txt" give the same result. Dots
  // count in the name alone: "\v1.2\report" still gets its extension, while "report." keeps its
  // bare dot. A path that ends in "\" has no name to extend.
  const Case cases[] = {
      {u"\\My Documents\\report", u"txt", u"\\My Documents\\report.txt"},
      {u"\\My Documents\\report", u".txt", u"\\My Documents\\report.txt"},
      {u"report", u"txt", u"report.txt"},
      {u"\\My Documents\\report.", u"txt", u"\\My Documents\\report."},
      {u"\\My Documents\\report.qvl", u"txt", u"\\My Documents\\report.qvl"},
      {u"\\v1.2\\report", u"txt", u"\\v1.2\\report.txt"},
      {u"\\My Documents\\report", u"", u"\\My Documents\\report"},
      {u"\\My Documents\\", u"txt", u"\\My Documents\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.result)
        << std::string(c.path.begin(), c.path.end());
  }

  // The dialog applies it to a chosen file, never to a chosen folder.
  ScriptedDialog dialog(u"\\My Documents\\Backups");
  // The scripted answer is the same both times, so the folder flag alone decides whether ".qvs" is
  // added.
  for (std::uint32_t flags : {0u, OFN_HV_CHOOSEFOLDER | OFN_FILEMUSTEXIST}) {
    Call call;
    call.ofn.lpstrDefExt = u"qvs";
    call.ofn.Flags = flags;
    ASSERT_TRUE(GetOpenFileNameHV(&call.ofn));
    EXPECT_EQ(call.File(),
              flags == 0 ? u"\\My Documents\\Backups.qvs" : u"\\My Documents\\Backups");
  }
}

TEST(FileDialogTest, FilterListsAreReadUpToTheEmptyText) {
  using Filters = std::vector<FileFilter>;
  // Written out with their terminators; the string literal adds one more at the end.
  struct Case {
    std::u16string_view list;
    Filters filters;
  };
  // The sv suffix matters here: it keeps the full length of each literal, while a view made from a
  // plain pointer would stop at the first terminator and lose the rest of the list.
  const Case cases[] = {
      {u""sv, {}},
      {u"Text\0*.txt\0"sv, {{u"Text", u"*.txt"}}},
      {u"Image Files\0*.bmp;*.jpg;*.jpeg;*.gif\0All\0*.*\0"sv,
       {{u"Image Files", u"*.bmp;*.jpg;*.jpeg;*.gif"}, {u"All", u"*.*"}}},
      // A description without its pattern is dropped.
      {u"Text\0*.txt\0Orphan\0"sv, {{u"Text", u"*.txt"}}},
      {u"Orphan\0"sv, {}},
      // An empty text ends the list, even with pairs after it.
      {u"Text\0*.txt\0\0Late\0*.l\0"sv, {{u"Text", u"*.txt"}}},
  };
  for (const Case& c : cases) {
    // Adds the empty text that ends a list. A row that ends in one terminator then ends in two,
    // and the empty row becomes a list that ends at once.
    const std::u16string list = std::u16string(c.list) + u'\0';
    EXPECT_EQ(ParseFilterList(list.c_str()), c.filters) << c.list.size();
  }
  EXPECT_TRUE(ParseFilterList(nullptr).empty());

  const Filters two = {{u"Links (*.qvl)", u"*.qvl"}, {u"All", u"*.*"}};
  EXPECT_EQ(BuildFilterList(two), u"Links (*.qvl)\0*.qvl\0All\0*.*\0\0"sv);
  // The temporary list lives until the end of this statement, long enough for the parser to copy
  // the texts out of it.
  EXPECT_EQ(ParseFilterList(BuildFilterList(two).c_str()), two);
}

TEST(FileDialogTest, FiltersBecomeQtNameFilters) {
  // The rows cover the separator, a description that already shows its pattern, the catch-all and
  // untidy input. Semicolons become blanks, "*.*" becomes "*", and the stray blanks and the empty
  // pattern in the last row disappear. A description with its own parentheses keeps them and still
  // gets the pattern added.
  const std::vector<FileFilter> filters = {
      {u"Image Files", u"*.bmp;*.jpg;*.jpeg;*.gif"},
      {u"Quorvane Links (*.qvl)", u"*.qvl"},
      {u"Everything", u"*.*"},
      {u"Spaced", u" *.a ; ;*.b "},
  };
  const QStringList expected = {
      QStringLiteral("Image Files (*.bmp *.jpg *.jpeg *.gif)"),
      QStringLiteral("Quorvane Links (*.qvl) (*.qvl)"),
      QStringLiteral("Everything (*)"),
      QStringLiteral("Spaced (*.a *.b)"),
  };
  EXPECT_EQ(QtNameFilters(filters), expected);
}

// The real Qt dialog, driven as a user would: it opens in the personal folder with the
// device's folders in its sidebar, and the file chosen there comes back as a device path
// with the default extension.
TEST(FileDialogQtTest, TheQtDialogAnswersADevicePath) {
  // Has to be set before the QApplication is constructed, because Qt chooses its platform plugin
  // there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qv::testing::TempDevice device;
  ASSERT_TRUE(device.ok()) << device.error();
  const std::filesystem::path card = device.root() / "card";
  std::filesystem::create_directories(card);
  qv::testing::ScopedEnv home("HOME", card.string());
  // QApplication keeps references to argc and argv, so they are declared before it and outlive it.
  int argc = 1;
  char name[] = "hvfiledlg_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  EXPECT_FALSE(QtFileDialogAvailable());  // offscreen: no one would see it

  const std::filesystem::path personal = *DeviceToHostPath(kPersonalFolder);
  // Installed as a handler because Ask tries the handler first. Left to itself it would find no
  // usable screen and cancel without opening the dialog.
  const FileDialogHandler previous = SetFileDialogHandler(ShowQtFileDialog);
  QString shownDirectory;
  QStringList shownFilters;
  QList<QUrl> sidebar;
  bool found = false;
  // Queued before the dialog opens, since the call below does not return until the dialog is
  // closed. The timer fires inside the dialog's own event loop and fills the locals captured by
  // reference.
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      found = true;
      shownDirectory = dialog->directory().absolutePath();
      shownFilters = dialog->nameFilters();
      sidebar = dialog->sidebarUrls();
      // Typed without an extension, so the ".txt" expected at the end has to come from
      // lpstrDefExt.
      dialog->selectFile(QStringLiteral("report"));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    }
  });

  Call call;
  const std::u16string filter = BuildFilterList({{u"Text Files", u"*.txt"}});
  call.ofn.lpstrFilter = filter.c_str();
  call.ofn.lpstrDefExt = u"txt";
  call.ofn.lpstrTitle = u"Export";
  call.ofn.Flags = OFN_OVERWRITEPROMPT;
  const bool chosen = GetSaveFileNameHV(&call.ofn);
  // Put back before the first ASSERT below, which would leave the test on failure and keep the Qt
  // handler installed.
  SetFileDialogHandler(previous);

  // Checked first: if the timer saw no dialog, the values compared below are merely their empty
  // defaults.
  ASSERT_TRUE(found);
  EXPECT_EQ(shownDirectory, QString::fromStdString(personal.string()));
  EXPECT_EQ(shownFilters, QStringList{QStringLiteral("Text Files (*.txt)")});
  EXPECT_TRUE(sidebar.contains(QUrl::fromLocalFile(QString::fromStdString(personal.string()))));
  EXPECT_TRUE(sidebar.contains(QUrl::fromLocalFile(QString::fromStdString(card.string()))));
  ASSERT_TRUE(chosen);
  // The dialog works on host folders, as the directory check above shows, so this also covers the
  // way back from a host path to a device path.
  EXPECT_EQ(call.File(), u"\\My Documents\\report.txt");
}

}  // namespace
}  // namespace qv::standins
