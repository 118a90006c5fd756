// The reminder as a running program: the dialog on real widgets, always on top, its
// sound on the wave-output device, and the main application told of changes.
//
// Rules kept on purpose:
//  1. Every message posted to the UI thread goes to the dialog: a WM_COMMAND posted by
//     another process acts as the choice made on the window.
//  2. The sound player lives as long as the program; closing the window pauses it.
//
// Threading: the UI thread; the player's callback runs on the audio thread.
#pragma once

#include <memory>
#include <string>

#include "common/platform/ui/app/application.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "notify/reminder/reminder_dialog.h"
#include "notify/sound/reminder_sound.h"

namespace qv::notify {

class ReminderProgram final : public ReminderParts {
 public:
  // `app` must outlive the program.
  ReminderProgram(platform::Application& app, std::u16string notePath);
  ~ReminderProgram() override;

  // Makes the window; false when it cannot be made.
  bool Open();
  // Shows the window without waiting (for pictures of it).
  void Show();
  // Shows the window, waits until it closes and gives the exit code (always 0).
  int Run();

  platform::QtDialogHost* dialogHost() { return host_.get(); }

  // ---- ReminderParts ----
  void StartSound(std::u16string_view soundPath, std::uint16_t repeatCount) override;
  void PauseSound() override;
  void TellMainApplication() override;
  void BringToFront() override;
  void ShowInputPanel(bool up) override;
  void PostToWindow(std::uint32_t message) override;

 private:
  platform::Application& app_;
  std::u16string notePath_;
  std::uint32_t changeMessage_ = 0;
  SoundPlayer player_;
  std::unique_ptr<platform::QtDialogHost> host_;
  std::unique_ptr<ReminderDialog> dialog_;
};

}  // namespace qv::notify
