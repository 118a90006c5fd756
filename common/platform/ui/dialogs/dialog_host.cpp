/*
 * Walks an identifier range, both ends included, and sets each control the dialog has.
 */
#include "common/platform/ui/dialogs/dialog_host.h"

namespace qv::platform {

void DialogHost::CheckRadioButton(int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    if (HasControl(id)) CheckDlgButton(id, id == check);
  }
}

}  // namespace qv::platform
