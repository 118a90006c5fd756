// The widgets behind the Qt host's controls: one per control class of a template, each
// turning its user's acts into the host's notifications. Internal to the Qt host.
#pragma once

#include <QWidget>

#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/dialogs/qt_host.h"

class QButtonGroup;

namespace qv::platform {

struct QtDialogHost::Control {
  ControlClass kind = ControlClass::Static;
  QWidget* widget = nullptr;  // owned by the client area
};

// Makes the widget of `item` as a child of `parent`, wired to `host`. Radio buttons join
// `radioGroup` (a new run starts when it is null, see the host's rule 2).
QWidget* MakeControlWidget(QtDialogHost& host, const DialogItem& item, QWidget* parent,
                           QButtonGroup*& radioGroup);

// The virtual key of a Qt key, 0 for keys the suite does not look at.
int VirtualKeyOf(int qtKey);

}  // namespace qv::platform
