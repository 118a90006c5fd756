/*
 * Keeps two folder paths as strings under the suite key. The readers and writers share one pair of
 * helpers that opens the key, moves a single string and closes the key again, so a change is seen
 * by the next call. Writers report failure as false, while readers fall back to the default folder
 * or to empty text.
 */
#include "photo/picker/picker_settings.h"

#include <optional>

#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "launcher/main_app.h"

namespace qv::photo {
namespace {

using namespace qv::platform;

std::optional<std::u16string> ReadSuiteString(std::u16string_view name) {
  HKey suite;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, launcher::kSuiteKey, &suite) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::u16string> value = RegReadString(suite, name);
  RegCloseKey(suite);
  // Leaves room for a terminator: the longest value accepted has kMaxPath - 1 characters.
  if (value && value->size() >= kMaxPath) return std::nullopt;
  return value;
}

bool WriteSuiteString(std::u16string_view name, std::u16string_view text) {
  HKey suite;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, launcher::kSuiteKey, &suite) != ERROR_SUCCESS) {
    return false;
  }
  const bool written = RegWriteString(suite, name, text) == ERROR_SUCCESS;
  RegCloseKey(suite);
  return written;
}

}  // namespace

std::u16string PictureFolder() {
  if (std::optional<std::u16string> stored = ReadSuiteString(kPictureFolderValue);
      stored && !stored->empty()) {
    return *stored;
  }
  std::u16string folder = std::u16string(kPersonalFolder) + u"\\" + kDefaultPictureFolderName;
  // The path is returned whether or not the folder could be made.
  CreateDirectory(folder);
  return folder;
}

bool StorePictureFolder(std::u16string_view folder) {
  return WriteSuiteString(kPictureFolderValue, folder);
}

std::u16string LastImageSource() {
  return ReadSuiteString(kLastImageSourceValue).value_or(u"");
}

bool StoreLastImageSource(std::u16string_view folder) {
  return WriteSuiteString(kLastImageSourceValue, folder);
}

}  // namespace qv::photo
