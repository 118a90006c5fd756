/*
 * Shows a file or folder request, given in device paths, as a Qt dialog over host folders and
 * hands the choice back as a device path. ShowQtFileDialog checks the thread, lets SetUpDialog
 * configure the dialog once, then runs it until the user cancels or picks something that maps to
 * the device. Device paths become host paths and then Qt strings on the way in, and the reverse on
 * the way out.
 */
#include "standins/hvfiledlg/qt_file_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QThread>
#include <QUrl>
#include <filesystem>
#include <string_view>

#include "common/platform/files.h"
#include "common/platform/ui/qt_text.h"

namespace qv::standins {

using namespace qv::platform;

namespace {

// Uses Qt's file-name encoding, as QStringToHost does in reverse, so a name comes back from the
// dialog as the same bytes.
QString HostToQString(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::filesystem::path QStringToHost(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The host folder of a device folder, when it exists.
std::optional<QString> HostFolder(std::u16string_view devicePath) {
  // An empty path counts as no folder, so a request without an initial folder takes the fallback
  // in SetUpDialog.
  if (devicePath.empty() || !DirectoryExists(devicePath)) return std::nullopt;
  const std::optional<std::filesystem::path> host = DeviceToHostPath(devicePath);
  if (!host) return std::nullopt;
  return HostToQString(*host);
}

QList<QUrl> SidebarUrls() {
  QList<QUrl> urls;
  for (const char16_t* folder :
       {kPersonalFolder, kStorageCardFolder, kWindowsFolder, kProgramFolder}) {
    // A folder that does not exist gets no sidebar entry.
    if (const std::optional<QString> host = HostFolder(folder)) {
      urls.append(QUrl::fromLocalFile(*host));
    }
  }
  return urls;
}

void SetUpDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  // Comes first because Qt wants this option set before other properties; the sidebar below needs
  // Qt's own dialog.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!request.Caption().empty()) dialog.setWindowTitle(ToQString(request.Caption()));
  const bool save = request.kind == FileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Choosing a folder wins over the other modes. OFN_FILEMUSTEXIST counts only when opening; a
  // save request with it still accepts a new name.
  if (request.ChoosesFolder()) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
  } else if (!save && (request.flags & OFN_FILEMUSTEXIST) != 0) {
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  // The sense is inverted: Qt asks before overwriting by default, so the option is set when the
  // flag is absent.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
  dialog.setSidebarUrls(SidebarUrls());

  std::optional<QString> start = HostFolder(request.initialFolder);
  if (!start) start = HostFolder(kPersonalFolder);
  // With neither folder present the dialog keeps Qt's own starting directory.
  if (start) dialog.setDirectory(*start);

  // Filters, suffix and proposed name concern files only.
  if (request.ChoosesFolder()) return;
  const QStringList filters = QtNameFilters(request.filters);
  if (!filters.isEmpty()) {
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    // The index counts from 1, and 0 is taken as 1: both select filters.at(0), while 3 selects
    // filters.at(2). With two filters, 3 is out of range and Qt's initial choice stays.
    const std::uint32_t index = request.filterIndex == 0 ? 1 : request.filterIndex;
    if (index <= static_cast<std::uint32_t>(filters.size())) {
      dialog.selectNameFilter(filters.at(static_cast<qsizetype>(index - 1)));
    }
  }
  // Qt completes the name before its overwrite prompt, so the prompt names the file
  // that will be written; the rule is the same as WithDefaultExtension's.
  std::u16string_view extension = request.defaultExtension;
  if (!extension.empty() && extension.front() == u'.') extension.remove_prefix(1);
  dialog.setDefaultSuffix(ToQString(extension));
  if (!request.fileName.empty()) {
    const std::u16string_view proposed = request.fileName;
    // A bare name is passed on as it is, and a device path as its host path. A path without a host
    // counterpart keeps only its last part: "\X\a.txt" proposes "a.txt".
    const std::size_t slash = proposed.rfind(u'\\');
    if (slash == std::u16string_view::npos) {
      dialog.selectFile(ToQString(proposed));
    } else if (const std::optional<std::filesystem::path> host = DeviceToHostPath(proposed)) {
      dialog.selectFile(HostToQString(*host));
    } else {
      dialog.selectFile(ToQString(proposed.substr(slash + 1)));
    }
  }
}

}  // namespace

bool QtFileDialogAvailable() {
  // The cast also gives null for a plain QCoreApplication, which cannot show widgets.
  const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QStringList QtNameFilters(const std::vector<FileFilter>& filters) {
  QStringList result;
  // "Sound" with "*.wav; *.mp3" becomes "Sound (*.wav *.mp3)". "*.*" is replaced since Qt would
  // match only names containing a dot.
  for (const FileFilter& filter : filters) {
    QStringList patterns;
    for (const QString& part : ToQString(filter.pattern).split(u';', Qt::SkipEmptyParts)) {
      const QString pattern = part.trimmed();
      if (pattern.isEmpty()) continue;
      patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    // A filter without patterns is kept as "*"; dropping it would shift the positions that
    // filterIndex refers to.
    if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
    result.append(ToQString(filter.description) + QStringLiteral(" (") + patterns.join(u' ') +
                  u')');
  }
  return result;
}

std::optional<std::u16string> ShowQtFileDialog(const FileDialogRequest& request) {
  const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) return std::nullopt;
  QFileDialog dialog(QApplication::activeWindow());
  SetUpDialog(dialog, request);
  // The same dialog object is shown again after a refusal, so it is not set up anew.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    if (std::optional<std::u16string> device = HostToDevicePath(QStringToHost(chosen.front()))) {
      return device;
    }
    QMessageBox::warning(&dialog, dialog.windowTitle(),
                         QStringLiteral("Please choose a place on the device: My Documents, "
                                        "Storage Card or one of their folders."));
  }
}

}  // namespace qv::standins
