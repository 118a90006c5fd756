/*
 * Runs the save dialog and then prepares its answer: clean up the path, check its length, delete
 * what stands there, and only then hand it out. The order matters, because the length and the
 * deletion must concern the final path, and *path is assigned after the last step that can fail.
 */
#include "common/files/ask_save_file_name.h"

#include <array>

#include "common/platform/files.h"
#include "common/platform/resources.h"
#include "standins/hvfiledlg/hvfiledlg.h"

namespace qv::files {

using namespace qv::platform;
using namespace qv::standins;

bool AskSaveFileName(HWnd owner, std::u16string* path, std::uint32_t filterDescription,
                     std::uint32_t filterPattern, std::uint32_t defaultExtension) {
  if (path == nullptr) return false;
  // The structure holds bare pointers into `filter` and `extension`, so both strings must live
  // until the dialog returns.
  const std::u16string filter =
      BuildFilterList({{SuiteString(filterDescription), SuiteString(filterPattern)}});
  const std::u16string extension = SuiteString(defaultExtension);
  std::array<char16_t, kMaxPath> buffer{};

  OpenFileNameHV ofn;
  ofn.lStructSize = kOpenFileNameSize;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<std::uint32_t>(buffer.size());
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrDefExt = extension.c_str();
  ofn.Flags = OFN_OVERWRITEPROMPT;
  if (!GetSaveFileNameHV(&ofn)) return false;

  std::u16string chosen(buffer.data());
  if (chosen.starts_with(u"\\\\")) chosen.erase(0, 1);
  if (chosen.ends_with(u'.')) chosen += extension;
  // The limit counts the terminating zero, so 259 characters is the longest path accepted.
  if (chosen.size() >= kMaxPath) return false;
  if ((FileExists(chosen) || DirectoryExists(chosen)) && !DeleteFile(chosen)) return false;
  *path = std::move(chosen);
  return true;
}

}  // namespace qv::files
