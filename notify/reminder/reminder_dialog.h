// The reminder window: one due alarm note shown in an ink control over the whole window,
// its sound started, and the ways out on the menu bar (snooze for a time, snooze until an
// hour tomorrow, dismiss, delete), each of which moves the note file, tells the main
// application and closes the window.
//
// Rules kept on purpose (the presenter tests pin each one):
//  1. Every way out pauses the sound first, then acts, then destroys the ink control
//     and ends the dialog. OK in the title bar snoozes 15 minutes; cancel touches no
//     file and tells nobody.
//  2. A snooze, dismiss or delete that fails (the path names no note file, the file is
//     gone) is not reported: the main application is told and the window closes all
//     the same.
//  3. Snooze times start from the current minute (seconds dropped); "tomorrow" from
//     today's midnight plus one day plus the hour.
//  4. The ink control lies one 96-dpi pixel, scaled, outside the client area on every
//     side, so its border does not show; it is placed again on every resize.
//  5. An empty or unreadable note file shows an empty note; the window opens anyway.
//
// Threading: the UI thread. The sound plays on the audio thread behind ReminderParts.
#pragma once

#include <cstdint>
#include <string>

#include "common/platform/time.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "notify/reminder/reminder_settings.h"

namespace qv::notify {

// The class of the reminder's window in the device's window table and on X11.
inline constexpr char16_t kReminderWindowClass[] = u"QuorvaneNoteReminder";

// The ink control's identifier, and the message the dialog posts itself to raise the
// input panel for a typed note.
inline constexpr int kInkControlId = 0;
inline constexpr std::uint32_t kRaiseInputPanelMessage = 0x13A1;
inline constexpr std::uint32_t kInkControlStyle = 0x50810480;
inline constexpr char16_t kInkControlText[] = u"QV.NoteEditor";
inline constexpr int kSnoozeOnOk = 15;

// What the window needs from the program around it.
class ReminderParts {
 public:
  virtual ~ReminderParts() = default;
  // Starts the reminder sound from the file at `soundPath`, `repeatCount` times (0: as
  // the user's settings say).
  virtual void StartSound(std::u16string_view soundPath, std::uint16_t repeatCount) = 0;
  virtual void PauseSound() = 0;
  // Posts "QuorvaneAlarmNoteInfoChange" to the main application, when it runs.
  virtual void TellMainApplication() = 0;
  // Activates the window and makes it the foreground window.
  virtual void BringToFront() = 0;
  // SipShowIM: raises or lowers the input panel.
  virtual void ShowInputPanel(bool up) = 0;
  // Posts `message` to the window itself, to be handled once the current message is.
  virtual void PostToWindow(std::uint32_t message) = 0;
};

// The minutes of each snooze command, and the hour of each "tomorrow" command; 0 when
// the command is neither.
int SnoozeMinutes(int command);
int TomorrowHour(int command);

class ReminderDialog final : public platform::DialogPresenter {
 public:
  // `host` and `parts` must outlive the dialog.
  ReminderDialog(platform::DialogHost& host, ReminderParts& parts, ReminderSettings settings,
                 std::u16string notePath);

  void OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  void OnSize(platform::Size client) override;
  void OnActivate(bool active) override;
  bool OnMessage(platform::Message& message) override;
  // Closing the window (its close box, the window manager) is cancel.
  bool OnClose() override;

 private:
  void CreateMenuBar();
  void PlaceInkControl(platform::Size client);
  void LoadNote();
  void ChooseInkMode();
  void SnoozeTo(const platform::SystemTime& time);
  void Dismiss();
  void Delete();
  void Close(int result);

  platform::DialogHost& host_;
  ReminderParts& parts_;
  ReminderSettings settings_;
  std::u16string notePath_;
  int richInk_ = platform::kNoControlId;
  bool hasMenuBar_ = false;
};

}  // namespace qv::notify
