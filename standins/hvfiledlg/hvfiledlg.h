// Stand-in for the suite's file-dialog library: GetOpenFileNameHV and GetSaveFileNameHV
// take the classic open-file structure, ask the user for a device path and return it in
// the caller's file buffer.
//
// Who answers: a handler the program installs (tests script the answers and record what
// was asked), else Qt's own file dialog when the process has a QApplication on a real
// screen, else no one (see rule 5). qt_file_dialog.h holds the Qt part; nothing here
// needs a window.
//
// Rules kept on purpose (tests pin each one):
//  1. lStructSize must be kOpenFileNameSize (76, the structure's size on the handheld,
//     not sizeof here) and lpstrFile must be a buffer of nMaxFile >= 1 characters;
//     otherwise the call fails with ERROR_INVALID_PARAMETER and asks no one.
//  2. The answer is written whole or not at all: a path of nMaxFile characters or more
//     fails with ERROR_INSUFFICIENT_BUFFER and leaves the buffer as it was. Nothing is
//     ever written past nMaxFile (nor past nMaxFileTitle in the title buffer).
//  3. On success the buffer holds the device path as answered (no cleaning up: a doubled
//     leading "\" stays for the caller to deal with), nFileOffset and nFileExtension
//     index its name and extension, and lpstrFileTitle (when given) gets the name part,
//     or the empty text when the name does not fit it.
//  4. The default extension is the dialog's: it is appended, after a ".", to an answer
//     whose name part holds no "." at all. A name ending in "." is left as it is (the
//     user asked for no extension), and a folder choice never gets one.
//  5. Cancel returns false with the last error ERROR_SUCCESS and the buffer untouched.
//     With no handler and no real screen (no QApplication, the "offscreen" platform, or
//     a thread other than the QApplication's), the dialog cancels at once and writes
//     "file dialog: <title>: cancelled, no one to answer" to stderr, so that a test or a
//     script never waits for a user.
//
// Threading: any thread may call the dialogs or install a handler. The handler is called
// on the calling thread without any lock held; a dialog being answered keeps the handler
// it started with. The Qt dialog is only shown on the QApplication's thread (rule 5).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/handles.h"

namespace qv::standins {

// The value lStructSize must hold.
inline constexpr std::uint32_t kOpenFileNameSize = 76;

// Flags the suite passes.
inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x00001000;
// The library's own flag: choose a folder instead of a file.
inline constexpr std::uint32_t OFN_HV_CHOOSEFOLDER = 0x00400000;

// The structure the callers fill. Only the fields the suite uses are kept; the buffers
// belong to the caller.
struct OpenFileNameHV {
  std::uint32_t lStructSize = 0;
  platform::HWnd hwndOwner = platform::kNoWindow;
  // Pairs of description and pattern ("Text (*.txt)\0*.txt\0"), ended by an empty text;
  // a pattern may list several, separated by ";". Null for none.
  const char16_t* lpstrFilter = nullptr;
  // 1-based index of the filter shown first; 0 takes the first.
  std::uint32_t nFilterIndex = 0;
  // In: the name proposed (or the empty text). Out: the chosen device path.
  char16_t* lpstrFile = nullptr;
  std::uint32_t nMaxFile = 0;
  // Out, when given: the name part of the chosen path.
  char16_t* lpstrFileTitle = nullptr;
  std::uint32_t nMaxFileTitle = 0;
  const char16_t* lpstrInitialDir = nullptr;  // device path; null for the personal folder
  const char16_t* lpstrTitle = nullptr;       // the dialog's caption; null for the default
  std::uint32_t Flags = 0;
  // Out: where the name and its extension start in lpstrFile (the extension's index is
  // that of the terminator when there is none).
  std::uint16_t nFileOffset = 0;
  std::uint16_t nFileExtension = 0;
  const char16_t* lpstrDefExt = nullptr;  // without the "."; null for none
};

// One entry of the filter list.
struct FileFilter {
  std::u16string description;
  std::u16string pattern;  // "*.bmp;*.jpg"
  bool operator==(const FileFilter&) const = default;
};

enum class FileDialogKind { Open, Save };

// One dialog as it was asked for.
struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  platform::HWnd owner = platform::kNoWindow;
  std::u16string title;          // lpstrTitle; empty when none
  std::u16string appTitle;       // the application's title passed beside the structure
  std::u16string initialFolder;  // lpstrInitialDir; empty when none
  std::u16string fileName;       // what lpstrFile held on the way in
  std::vector<FileFilter> filters;
  std::uint32_t filterIndex = 0;
  std::u16string defaultExtension;  // lpstrDefExt; empty when none
  std::uint32_t flags = 0;

  bool ChoosesFolder() const { return (flags & OFN_HV_CHOOSEFOLDER) != 0; }
  // The caption to show: the title, else the application's title.
  std::u16string_view Caption() const { return title.empty() ? appTitle : title; }
};

// Answers a dialog: the device path chosen, as the user gave it, or nothing for cancel.
using FileDialogHandler =
    std::function<std::optional<std::u16string>(const FileDialogRequest& request)>;

// Installs the handler that answers every file dialog of the process (an empty one
// removes it); returns the handler that was installed before.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// Asks for a file (or a folder, with OFN_HV_CHOOSEFOLDER) to open, resp. a path to save
// to. True when a path was chosen and stands in ofn->lpstrFile (rules 1 to 5).
// `appTitle` is the calling program's title.
bool GetOpenFileNameHV(OpenFileNameHV* ofn, std::u16string_view appTitle = {});
bool GetSaveFileNameHV(OpenFileNameHV* ofn, std::u16string_view appTitle = {});

// The filter list of the structure: pairs up to the first empty text; a description
// without its pattern is dropped. Empty for null.
std::vector<FileFilter> ParseFilterList(const char16_t* list);
// The list as the structure carries it: each description and pattern terminated, and one
// more terminator at the end, held in the text itself, so c_str() serves as lpstrFilter.
std::u16string BuildFilterList(const std::vector<FileFilter>& filters);

// Rule 4 on one path.
std::u16string WithDefaultExtension(std::u16string_view path, std::u16string_view extension);

}  // namespace qv::standins
