// Test support: answers every file dialog of the process with a fixed path (or cancel),
// records what was asked, and puts the previous handler back when it goes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standins/hvfiledlg/hvfiledlg.h"

namespace qv::standins::testing {

class ScriptedDialog {
 public:
  explicit ScriptedDialog(std::optional<std::u16string> answer)
      : previous_(SetFileDialogHandler(
            [this, answer = std::move(answer)](const FileDialogRequest& request) {
              requests.push_back(request);
              return answer;
            })) {}
  ~ScriptedDialog() { SetFileDialogHandler(previous_); }
  ScriptedDialog(const ScriptedDialog&) = delete;
  ScriptedDialog& operator=(const ScriptedDialog&) = delete;
  std::vector<FileDialogRequest> requests;

 private:
  FileDialogHandler previous_;
};

}  // namespace qv::standins::testing
