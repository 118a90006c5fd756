/*
 * Fills the file-dialog library's structure from the arguments, runs its open dialog and turns the
 * path buffer into a string, or into nothing when no path came back.
 */
#include "common/files/ask_open_path.h"

#include <array>

#include "common/platform/files.h"
#include "standins/hvfiledlg/hvfiledlg.h"

namespace qv::files {

std::optional<std::u16string> AskOpenPath(platform::HWnd owner, const char16_t* filter,
                                          const char16_t* initialFolder, const char16_t* title,
                                          std::uint32_t flags, std::u16string_view appTitle) {
  // Zeroed, so the dialog starts with no file name and the test of file[0] below reads a defined
  // value even if nothing was written.
  std::array<char16_t, platform::kMaxPath> file{};
  std::array<char16_t, platform::kMaxPath> fileTitle{};
  standins::OpenFileNameHV ofn;
  ofn.lStructSize = standins::kOpenFileNameSize;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = file.size();
  ofn.lpstrFileTitle = fileTitle.data();
  ofn.nMaxFileTitle = fileTitle.size();
  ofn.lpstrInitialDir = initialFolder;
  ofn.lpstrTitle = title;
  ofn.Flags = flags;
  if (!standins::GetOpenFileNameHV(&ofn, appTitle) || file[0] == u'\0') return std::nullopt;
  return std::u16string(file.data());
}

}  // namespace qv::files
