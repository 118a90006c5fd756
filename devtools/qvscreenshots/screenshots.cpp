/*
 * Renders the suite's main window with sample log lines into a PNG, pointing the process's
 * standard output at /dev/null while the window exists and restoring it before returning.
 */
#include "devtools/qvscreenshots/screenshots.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "common/platform/ui/gdi/screen.h"
#include "common/settings/settings.h"
#include "standins/qvapp/main_window.h"

namespace qv::devtools {

bool ShotMainApplication(platform::Application& app, const std::filesystem::path& file) {
  // The window writes what it records to standard output, where this tool lists its
  // files; those lines are not wanted there.
  std::fflush(stdout);
  // Keeps a second descriptor for the real output, since dup2 below closes the original one.
  const int savedStdout = dup(STDOUT_FILENO);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull >= 0) {
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
  }
  const settings::Settings settings;
  qvapp::MainWindow window(app, settings);
  window.Record(u"started: ");
  window.Record(u"ready: window 1");
  window.Record(u"received QuorvaneContactPhotoChange (0, 0)");
  window.Record(u"handed over: OpenAlarmNote \\My Documents\\Dentist.pwi NoActivate");
  window.Record(u"started the reminder: ViewAlarmNote \\My Documents\\Dentist.pwi");
  window.Record(u"stays behind: NoActivate");
  window.resize(platform::HandheldScreenSize());
  window.show();
  // Lets the events queued by show and resize run before the grab.
  QApplication::processEvents();
  const bool saved = window.grab().save(QString::fromStdString(file.string()), "PNG");
  // Buffered lines must leave while output still goes to /dev/null, or they would appear in the
  // file list.
  std::fflush(stdout);
  if (savedStdout >= 0) {
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
  }
  return saved;
}

}  // namespace qv::devtools
