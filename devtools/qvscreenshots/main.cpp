// qvscreenshots: renders every window and dialog of the suite offscreen at one screen
// resolution into PNG files named PROGRAM-WINDOW-DPI.png. scripts/screenshots runs it at
// 96, 131 and 192 dpi.
//
// Each run makes a fresh device in a temporary folder, pins its resolution with
// HKLM\Platform\Device "ScreenDpi" and shows the windows with the demo state a user
// would see first; nothing of the user's own device is read or written.
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/registry/registry.h"
#include "common/platform/resources.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/platform/ui/dialogs/qt_message_box.h"
#include "common/platform/ui/gdi/screen.h"
#include "devtools/qvdevice/device_setup.h"
#include "devtools/qvscreenshots/screenshots.h"
#include "find/options/options_dialog.h"
#include "standins/hvfiledlg/hvfiledlg.h"
#include "standins/hvfiledlg/qt_file_dialog.h"

namespace qv::devtools {
namespace {

namespace fs = std::filesystem;
using platform::DialogTemplate;

// Grabs the modal window that opens next, then closes it.
void GrabNextModal(const fs::path& file, bool& saved) {
  // A zero timer fires only once an event loop runs, here the one the modal window starts, so this
  // must be called before the window is opened. The path is copied, but saved is held by reference
  // and must outlive that loop; the callers keep it as a local across the modal call.
  QTimer::singleShot(0, [file, &saved] {
    QWidget* modal = QApplication::activeModalWidget();
    // With no modal window up, saved keeps the caller's false and the shot counts as failed.
    if (modal == nullptr) return;
    saved = modal->grab().save(QString::fromStdString(file.string()), "PNG");
    // Ends the nested loop, so the caller's blocking call returns; 0 is QDialog::Rejected, as if
    // the user had cancelled.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(0);
  });
}

bool ShotMessageBox(const fs::path& file) {
  const auto box =
      platform::MakeQtMessageBox({platform::kNoWindow, u"Delete the selected alarm note?",
                                  u"Quorvane", platform::MB_YESNO | platform::MB_ICONQUESTION});
  // The box is grabbed without being shown, so nothing has fitted it to its text yet.
  box->adjustSize();
  return box->grab().save(QString::fromStdString(file.string()), "PNG");
}

bool ShotFileDialog(const fs::path& file) {
  standins::FileDialogRequest request;
  request.kind = standins::FileDialogKind::Save;
  request.flags = standins::OFN_OVERWRITEPROMPT;
  request.title = u"Save As";
  request.initialFolder = u"\\My Documents";
  request.filters = {{u"Archives (*.qvb)", u"*.qvb"}};
  request.defaultExtension = u"qvb";
  bool saved = false;
  // Has to come before the dialog call, which blocks until the timer closes the dialog.
  GrabNextModal(file, saved);
  standins::ShowQtFileDialog(request);
  return saved;
}

bool ShotOptionsDialog(const fs::path& file) {
  const auto layout =
      platform::LoadDialogTemplate(platform::SuiteResources(), find::kOptionsDialogTemplate);
  if (!layout) return false;
  find::SearchOptions options;
  platform::QtDialogHost host(*layout, u"Quorvane Find Options");
  // Works on default options local to this function, so nothing the dialog does reaches another
  // shot.
  find::OptionsDialog presenter(options, host);
  host.Attach(presenter);
  bool saved = false;
  GrabNextModal(file, saved);
  host.RunModal();
  return saved;
}

// One picture of a single window: take writes it to the given path and returns whether that
// worked.
struct Shot {
  const char* name;  // PROGRAM-WINDOW
  std::function<bool(const fs::path&)> take;
};

int Run(platform::Application& app, int dpi, const fs::path& out) {
  // ShotMainApplication also needs the application, so a lambda binds it to fit the one-argument
  // form of take.
  const std::vector<Shot> shots = {
      {"qvapp-main", [&app](const fs::path& file) { return ShotMainApplication(app, file); }},
      {"common-messagebox", ShotMessageBox},
      {"common-filedialog", ShotFileDialog},
      {"qvfind-options", ShotOptionsDialog},
      {"qvfind-editor", ShotEditor},
  };
  int failures = 0;
  for (const Shot& shot : shots) {
    // At 96 dpi the options dialog becomes qvfind-options-96.png.
    const fs::path file = out / (std::string(shot.name) + "-" + std::to_string(dpi) + ".png");
    // A failed shot is counted and the rest still run; standard output lists just the files that
    // were saved.
    if (shot.take(file)) {
      std::printf("%s\n", file.c_str());
    } else {
      std::fprintf(stderr, "qvscreenshots: %s could not be rendered\n", shot.name);
      ++failures;
    }
  }
  // The search form in several states, one file each.
  if (!ShotFindStates(app, out, std::to_string(dpi))) {
    std::fprintf(stderr, "qvscreenshots: the search form could not be rendered\n");
    ++failures;
  }
  // A group like this adds at most one failure, however many of its pictures are missing; the exit
  // status depends only on whether the count is zero.
  if (!ShotToolsStates(app, out, std::to_string(dpi))) {
    std::fprintf(stderr, "qvscreenshots: the Tools dialog could not be rendered\n");
    ++failures;
  }
  // Writes a null audio device to the registry and leaves it set for whatever runs later.
  if (!ShotReminderStates(app, out, std::to_string(dpi))) {
    std::fprintf(stderr, "qvscreenshots: the reminder could not be rendered\n");
    ++failures;
  }
  // Adds contacts and pictures to the device shared by all shots and switches the language for a
  // while, so a shot placed after it would start from a changed device.
  if (!ShotPhotoStates(app, out, std::to_string(dpi))) {
    std::fprintf(stderr, "qvscreenshots: the photo picker could not be rendered\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qv::devtools

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvscreenshots DPI FOLDER\n");
    return 2;
  }
  const int dpi = std::atoi(argv[1]);
  // Text that is not a number gives 0 from atoi and is refused by the lower bound.
  if (dpi < 48 || dpi > qv::platform::kMaxScreenDpi) {
    std::fprintf(stderr, "qvscreenshots: a resolution of 48 to %d dpi, not \"%s\"\n",
                 qv::platform::kMaxScreenDpi, argv[1]);
    return 2;
  }
  const fs::path out = argv[2];
  std::error_code error;
  fs::create_directories(out, error);
  // An existing folder sets no error, so repeated runs can write into the same one.
  if (error) {
    std::fprintf(stderr, "qvscreenshots: %s: %s\n", out.c_str(), error.message().c_str());
    return 1;
  }
  // A device of its own, removed at the end.
  char pattern[] = "/tmp/qvscreenshots-XXXXXX";
  // mkdtemp replaces the X characters in place, which is why pattern is a writable array and is
  // copied to a path only afterwards.
  if (mkdtemp(pattern) == nullptr) {
    std::perror("qvscreenshots: temporary device");
    return 1;
  }
  const fs::path device = pattern;
  // Stays 1 unless Run is reached, so a failed device setup also ends in a failing exit status.
  int result = 1;
  if (qv::devtools::InitDevice(device) && qv::platform::PinScreenDpi(dpi)) {
    // Qt reads the platform name while the application object is constructed, so it must be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own notes about the offscreen platform say nothing about the pictures.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((device / ".system" / "run").string()));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "qvscreenshots: %s\n", qPrintable(text));
      }
    });
    // Lives in this block so that it is destroyed before the device folder is removed.
    qv::platform::Application app(argc, argv);
    result = qv::devtools::Run(app, dpi, out);
  } else {
    std::fprintf(stderr, "qvscreenshots: the temporary device could not be made\n");
  }
  // A failed removal is ignored and leaves the exit status to the pictures.
  fs::remove_all(device, error);
  return result;
}
