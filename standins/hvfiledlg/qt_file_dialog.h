// The Qt half of the file-dialog stand-in: a request shown as Qt's own (non-native)
// QFileDialog over the host folders behind the device paths.
//
// Rules kept on purpose:
//  1. The dialog only ever answers a device path: the sidebar offers the device's folders
//     and "\Storage Card", and a choice outside the device is refused with a notice and
//     the dialog shown again.
//  2. The start folder is the request's initial folder when it exists, else the personal
//     folder.
//  3. Each filter becomes a Qt name filter "Description (p1 p2)" whose pattern part is
//     hidden, so a description that already names its patterns does not show them twice;
//     "*.*" means every file.
//
// Threading: the user-interface thread of the QApplication only.
#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "standins/hvfiledlg/hvfiledlg.h"

namespace qv::standins {

// True when a user can answer: a QApplication exists, this is its thread and its
// platform draws on a real screen (not "offscreen" or "minimal").
bool QtFileDialogAvailable();

// The filters as Qt name filters (rule 3).
QStringList QtNameFilters(const std::vector<FileFilter>& filters);

// Shows the dialog and returns the chosen device path, or nothing when the user
// cancelled, there is no QApplication or this is not its thread. Usable as a FileDialogHandler,
// e.g. to show the real dialog on the offscreen platform.
std::optional<std::u16string> ShowQtFileDialog(const FileDialogRequest& request);

}  // namespace qv::standins
