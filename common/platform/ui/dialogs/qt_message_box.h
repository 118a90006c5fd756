// Message boxes on QMessageBox, behind the message-box service (message_box.h).
//
// Rules kept on purpose:
//  1. The buttons, icon and default button of the box are those its type asks for; the
//     answer is the ID of the button pressed. Escape (or closing the box) answers as
//     the box's cancel button would: IDCANCEL where there is one, IDNO for MB_YESNO,
//     IDOK for MB_OK.
//  2. The installed handler never waits on a box that nobody can see: on the offscreen
//     platform it writes "caption: text" to standard error and takes the answer that
//     changes nothing (DefaultMessageBoxAnswer), as the service does with no handler.
//
// Threading: the GUI thread; a box shown from another thread is answered by rule 2.
#pragma once

#include <QMessageBox>
#include <memory>

#include "common/platform/message_box.h"

namespace qv::platform {

// The box for a request, ready to show (exec) or to render.
std::unique_ptr<QMessageBox> MakeQtMessageBox(const MessageBoxRequest& request);
// The answer for the button the user pressed in a box made by MakeQtMessageBox.
int AnswerOf(const QMessageBox& box, std::uint32_t type);
// Shows the box modally and returns the answer (rule 1).
int ShowQtMessageBox(const MessageBoxRequest& request);
// Installs the handler of the process (rules 1 and 2).
void InstallQtMessageBoxHandler();

}  // namespace qv::platform
