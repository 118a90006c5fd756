/*
 * Turns a caller's open-file structure into a request, has someone answer it and writes the answer
 * back into the caller's buffers. The open and save calls share one path: RunDialog checks the
 * structure, MakeRequest copies what it holds, Ask finds who answers, and Deliver stores the path.
 * Because the request owns copies of the texts, an answerer does not depend on the caller's
 * pointers. The state shared between calls is the installed handler, which is read and replaced
 * under one mutex.
 */
#include "standins/hvfiledlg/hvfiledlg.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "common/platform/errors.h"
#include "common/platform/text.h"
#include "standins/hvfiledlg/qt_file_dialog.h"

namespace qv::standins {

using namespace qv::platform;

namespace {

// A static inside a function is made on first use, so a handler can be installed even while other
// files' globals are still being initialized.
std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

FileDialogHandler& Handler() {
  static FileDialogHandler handler;
  return handler;
}

std::u16string TextOrEmpty(const char16_t* text) {
  return text != nullptr ? std::u16string(text) : std::u16string();
}

// What the buffer holds on the way in, never read past nMaxFile.
std::u16string ProposedName(const OpenFileNameHV& ofn) {
  std::u16string name;
  for (std::uint32_t i = 0; i < ofn.nMaxFile && ofn.lpstrFile[i] != u'\0'; ++i)
    name += ofn.lpstrFile[i];
  return name;
}

FileDialogRequest MakeRequest(FileDialogKind kind, const OpenFileNameHV& ofn,
                              std::u16string_view appTitle) {
  FileDialogRequest request;
  request.kind = kind;
  request.owner = ofn.hwndOwner;
  request.title = TextOrEmpty(ofn.lpstrTitle);
  request.appTitle = std::u16string(appTitle);
  request.initialFolder = TextOrEmpty(ofn.lpstrInitialDir);
  request.fileName = ProposedName(ofn);
  request.filters = ParseFilterList(ofn.lpstrFilter);
  request.filterIndex = ofn.nFilterIndex;
  request.defaultExtension = TextOrEmpty(ofn.lpstrDefExt);
  request.flags = ofn.Flags;
  return request;
}

std::optional<std::u16string> Ask(const FileDialogRequest& request) {
  FileDialogHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    // Copied so that it can run after the lock is released. A handler that itself opens a dialog
    // or installs another handler would otherwise wait for this mutex forever.
    handler = Handler();
  }
  if (handler) return handler(request);
  if (QtFileDialogAvailable()) return ShowQtFileDialog(request);
  const std::string line =
      "file dialog: " + ToUtf8(request.Caption()) + ": cancelled, no one to answer\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return std::nullopt;
}

std::size_t NameStart(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

// Copies `path` into the caller's buffers (rules 2 and 3).
bool Deliver(OpenFileNameHV& ofn, std::u16string_view path) {
  // Equal length fails too, because the terminator needs a place: 9 characters fit an nMaxFile of
  // 10, not of 9. The check comes before the first write.
  if (path.size() >= ofn.nMaxFile) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  path.copy(ofn.lpstrFile, path.size());
  ofn.lpstrFile[path.size()] = u'\0';

  const std::size_t nameStart = NameStart(path);
  const std::u16string_view name = path.substr(nameStart);
  const std::size_t dot = name.rfind(u'.');
  ofn.nFileOffset = static_cast<std::uint16_t>(nameStart);
  // For "\Docs\a.txt" the name starts at 6 and its dot is at 1 within the name, which gives 6 + 1
  // + 1 = 8, the "t".
  ofn.nFileExtension = static_cast<std::uint16_t>(
      dot == std::u16string_view::npos ? path.size() : nameStart + dot + 1);

  if (ofn.lpstrFileTitle != nullptr && ofn.nMaxFileTitle > 0) {
    // A name that does not fit is replaced by the empty text, not cut short, and the call still
    // succeeds.
    const std::u16string_view title =
        name.size() < ofn.nMaxFileTitle ? name : std::u16string_view();
    title.copy(ofn.lpstrFileTitle, title.size());
    ofn.lpstrFileTitle[title.size()] = u'\0';
  }
  return true;
}

bool RunDialog(FileDialogKind kind, OpenFileNameHV* ofn, std::u16string_view appTitle) {
  if (ofn == nullptr || ofn->lStructSize != kOpenFileNameSize || ofn->lpstrFile == nullptr ||
      ofn->nMaxFile == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const FileDialogRequest request = MakeRequest(kind, *ofn, appTitle);
  std::optional<std::u16string> answer = Ask(request);
  if (!answer) {
    // Clears an error left from before the call, which would make a cancel look like a failure.
    SetLastError(ERROR_SUCCESS);
    return false;
  }
  // Comes before Deliver so that the length check counts the added extension.
  if (!request.ChoosesFolder()) *answer = WithDefaultExtension(*answer, request.defaultExtension);
  return Deliver(*ofn, *answer);
}

}  // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  std::lock_guard lock(HandlerMutex());
  return std::exchange(Handler(), std::move(handler));
}

bool GetOpenFileNameHV(OpenFileNameHV* ofn, std::u16string_view appTitle) {
  return RunDialog(FileDialogKind::Open, ofn, appTitle);
}

bool GetSaveFileNameHV(OpenFileNameHV* ofn, std::u16string_view appTitle) {
  return RunDialog(FileDialogKind::Save, ofn, appTitle);
}

std::vector<FileFilter> ParseFilterList(const char16_t* list) {
  std::vector<FileFilter> filters;
  if (list == nullptr) return filters;
  const char16_t* at = list;
  while (*at != u'\0') {
    FileFilter filter;
    filter.description = at;
    at += filter.description.size() + 1;
    // Also guards the next step, which would otherwise walk past the end of the list.
    if (*at == u'\0') break;  // a description without its pattern ends the list
    filter.pattern = at;
    at += filter.pattern.size() + 1;
    filters.push_back(std::move(filter));
  }
  return filters;
}

std::u16string BuildFilterList(const std::vector<FileFilter>& filters) {
  std::u16string list;
  for (const FileFilter& filter : filters) {
    list += filter.description;
    list += u'\0';
    list += filter.pattern;
    list += u'\0';
  }
  // An empty description or pattern would put this end mark too early, and ParseFilterList would
  // drop that pair and those after it.
  list += u'\0';
  return list;
}

std::u16string WithDefaultExtension(std::u16string_view path, std::u16string_view extension) {
  if (!extension.empty() && extension.front() == u'.') extension.remove_prefix(1);
  std::u16string result(path);
  const std::u16string_view name = path.substr(NameStart(path));
  // An empty name means the path ends in "\"; adding to it would make a file called ".txt".
  if (extension.empty() || name.empty() || name.find(u'.') != std::u16string_view::npos) {
    return result;
  }
  result += u'.';
  result += extension;
  return result;
}

}  // namespace qv::standins
