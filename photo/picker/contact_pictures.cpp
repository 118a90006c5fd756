#include "photo/picker/contact_pictures.h"

#include <array>
#include <span>
#include <vector>

#include "common/files/file_names.h"
#include "common/pim/pim_schema.h"
#include "common/platform/files.h"
#include "common/platform/object_store/object_store.h"
#include "photo/picker/picker_texts.h"

namespace qv::photo {
namespace {

using namespace qv::platform;

// The picture extensions a base path may carry, in the order old pictures are removed.
constexpr std::array<std::u16string_view, 4> kOldExtensions = {u".gif", u".bmp", u".jpg", u".jpeg"};

// The copy waits under this name in the picture folder until it is whole.
constexpr char16_t kPendingCopyName[] = u"~qvphoto-copy.tmp";

std::u16string Cut(std::u16string_view text) {
  return std::u16string(text.substr(0, kMaxPictureName));
}

std::u16string_view FolderOf(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

}  // namespace

std::uint32_t ContactIdFromCommandLine(std::u16string_view commandLine) {
  const std::size_t open = commandLine.find(u'[');
  const std::size_t close = commandLine.find(u']');
  if (open == std::u16string_view::npos || close == std::u16string_view::npos) return 0;
  // The number ends at the "]" when it follows the "["; digits end there anyway.
  std::u16string_view number = commandLine.substr(open + 1);
  if (close > open) number = number.substr(0, close - open - 1);
  return static_cast<std::uint32_t>(ReadDecimal(number));
}

ContactNames ReadContactNames(std::uint32_t recordId) {
  ContactNames names;
  if (recordId == 0) return names;
  Oid database = kNoOid;
  DbHandle contacts = OpenDatabase(&database, pim::kContactsDbName, 0, CEDB_AUTOINCREMENT);
  if (!contacts) return names;
  const Oid record = static_cast<Oid>(recordId);
  if (SeekDatabase(contacts, SeekType::Ceoid, record) != record) return names;
  std::vector<PropVal> props;
  if (ReadRecordProps(contacts, {}, props) != record) return names;
  for (const PropVal& prop : props) {
    const std::u16string* text = prop.AsString();
    if (text == nullptr) continue;
    if (prop.propid == pim::kPropContactDisplayName) names.fileAs = Cut(*text);
    if (prop.propid == pim::kPropCompanyName) names.company = Cut(*text);
  }
  return names;
}

std::u16string PictureBasePath(std::u16string_view folder, std::u16string_view name) {
  std::u16string cleaned = Cut(name);
  // A name the cleaning leaves alone (over 250 characters) must still stay in the folder.
  if (!files::MakeValidFileName(cleaned) && cleaned.find_first_of(u"\\/") != std::u16string::npos) {
    return {};
  }
  if (cleaned.empty()) return {};
  std::u16string base = std::u16string(folder) + u"\\" + cleaned;
  if (base.size() > kMaxPictureName) return {};
  return base;
}

std::u16string_view ChosenExtension(std::u16string_view chosenPath) {
  const std::size_t slash = chosenPath.rfind(u'\\');
  const std::u16string_view name =
      slash == std::u16string_view::npos ? chosenPath : chosenPath.substr(slash + 1);
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

bool StoreChosenPicture(std::u16string_view chosenPath, std::u16string_view basePath) {
  if (basePath.empty()) return false;
  const std::u16string target =
      std::u16string(basePath) + std::u16string(ChosenExtension(chosenPath));
  if (target.size() > kMaxPictureName) return false;
  const std::u16string pending = std::u16string(FolderOf(basePath)) + u"\\" + kPendingCopyName;
  if (!CopyFile(chosenPath, pending, false)) {
    DeleteFile(pending);
    return false;
  }
  // The copy is whole: the old pictures may go. The file system ignores case, so
  // "logo.GIF" goes with ".gif".
  for (std::u16string_view extension : kOldExtensions) {
    DeleteFile(std::u16string(basePath) + std::u16string(extension));
  }
  if (FileExists(target)) DeleteFile(target);
  if (!MoveFile(pending, target)) {
    DeleteFile(pending);
    return false;
  }
  return true;
}

}  // namespace qv::photo
