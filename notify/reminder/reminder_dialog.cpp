/*
 * Runs the reminder window for one note file: it shows the note in an ink control, plays the sound
 * and carries out the user's choice. OnInitDialog builds the window, loads the note and then picks
 * the input mode from what was loaded. Menu choices, the close button and posted WM_COMMAND
 * messages all meet in OnCommand, which pauses the sound, changes the note file if the choice asks
 * for it, tells the main application and closes the dialog. Cancelling leaves the file alone and
 * tells nobody.
 */
#include "notify/reminder/reminder_dialog.h"

#include <memory>
#include <utility>
#include <vector>

#include "common/display/dpi_scale.h"
#include "common/display/images.h"
#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/message_box.h"
#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/ink/ink_model.h"
#include "common/platform/ui/menu/menu_resource.h"
#include "notify/store/note_files.h"
#include "resources/notify/notify_resources.h"

namespace qv::notify {

using namespace qv::platform;

namespace {

struct SnoozeChoice {
  int command;
  int value;
};

constexpr SnoozeChoice kSnoozeMinutes[] = {
    {42026, 5},  {42027, 10}, {42028, 15},  {42029, 30},  {42030, 45},
    {42031, 60}, {42041, 90}, {42032, 120}, {42033, 180},
};
constexpr SnoozeChoice kTomorrowHours[] = {
    {42035, 6}, {42036, 7}, {42037, 8}, {42038, 9}, {42039, 12},
};

// Returns 0 for a command that is not in the table. OnCommand uses that to recognise commands, so
// no entry may have the value 0.
template <std::size_t N>
int ValueOf(const SnoozeChoice (&table)[N], int command) {
  for (const SnoozeChoice& choice : table) {
    if (choice.command == command) return choice.value;
  }
  return 0;
}

// The red cross at the size of the screen: the large drawing from 192 dpi on, scaled to
// (dpi + 3) * 16 / 96 on each axis; the small one as drawn when that fails.
std::shared_ptr<const Bitmap> DeleteButtonImage() {
  const bool large = display::DpiX() >= display::kHighResolutionDpi;
  Bitmap bitmap = ParseBmp(NotifyBitmapFile(large ? kDeleteBitmapLarge : kDeleteBitmapSmall));
  // Integer division rounds down: 96 dpi gives 99 * 16 / 96 = 16 pixels, 192 dpi gives 195 * 16 /
  // 96 = 32.
  const int width = (display::DpiX() + 3) * 16 / 96;
  const int height = (display::DpiY() + 3) * 16 / 96;
  if (!display::ScaleBitmapStrip(bitmap, width, height, 1, 1)) {
    bitmap = ParseBmp(NotifyBitmapFile(kDeleteBitmapSmall));
    if (!bitmap.Valid()) return nullptr;
  }
  return std::make_shared<const Bitmap>(std::move(bitmap));
}

// Gives an empty vector for a file that cannot be opened or read, is empty, or is too long for the
// 32-bit count of ReadFile.
std::vector<std::uint8_t> ReadWholeFile(std::u16string_view path) {
  const FileHandle file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!file) return {};
  const std::optional<std::uint64_t> size = GetFileSize(file);
  if (!size || *size == 0 || *size > 0xFFFFFFFFu) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  std::uint32_t read = 0;
  if (!ReadFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &read)) return {};
  // A shorter read than the size promised leaves only the bytes that really arrived.
  bytes.resize(read);
  return bytes;
}

}  // namespace

int SnoozeMinutes(int command) {
  return ValueOf(kSnoozeMinutes, command);
}

int TomorrowHour(int command) {
  return ValueOf(kTomorrowHours, command);
}

// The host and the parts are kept by reference, so both must outlive the dialog.
ReminderDialog::ReminderDialog(DialogHost& host, ReminderParts& parts, ReminderSettings settings,
                               std::u16string notePath)
    : host_(host), parts_(parts), settings_(std::move(settings)), notePath_(std::move(notePath)) {}

void ReminderDialog::OnInitDialog() {
  host_.InitDialog(SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
  CreateMenuBar();

  DialogItem ink;
  ink.id = kInkControlId;
  ink.kind = ControlClass::Ink;
  ink.style = kInkControlStyle;
  ink.text = kInkControlText;
  host_.CreateControl(ink, {});
  PlaceInkControl(host_.ClientSize());
  // The inner control's id comes from the ink control, so this has to follow CreateControl and
  // precede every message sent to richInk_.
  richInk_ =
      static_cast<int>(host_.SendControlMessage(kInkControlId, {kInkGetRichInk, 0, 0, {}}).result);

  LoadNote();
  host_.SendControlMessage(richInk_, {kInkSetZoom, 0, ZoomPercent(settings_.ZoomIndex()), {}});
  // Clears the modified flag after loading and zooming, so that neither counts as an edit by the
  // user.
  host_.SendControlMessage(richInk_, {EM_SETMODIFY, 0, 0, {}});
  ChooseInkMode();

  const std::u16string title(NotifyString(kReminderTitleString));
  host_.SetWindowText(title + u" (0)");
  host_.SetNavBarText(title);
  parts_.BringToFront();

  parts_.StartSound(settings_.SoundPath(), settings_.RepeatCount());
}

void ReminderDialog::CreateMenuBar() {
  const Menu menu = ParseMenu(NotifyMenuText(kReminderMenu)).value_or(Menu{});
  hasMenuBar_ = host_.CreateMenuBar(SHCMBF_HIDESIPBUTTON, menu);
  if (!hasMenuBar_) return;
  host_.SetMenuBarButton(kSpacerCommand, {nullptr, 35});
  host_.SetMenuBarButton(kDeleteCommand, {DeleteButtonImage(), 0});
}

// Reaches one scaled pixel past the client area on every side: at a scale of 1, a client width of
// 240 gives -1 and -1 + 240 + 2 = 241.
void ReminderDialog::PlaceInkControl(Size client) {
  const int x = -display::Sx(1);
  const int y = -display::Sy(1);
  host_.MoveControl(kInkControlId,
                    {x, y, x + client.cx + display::Sx(2), y + client.cy + display::Sy(2)});
}

void ReminderDialog::LoadNote() {
  std::vector<std::uint8_t> bytes = ReadWholeFile(notePath_);
  if (bytes.empty()) return;
  // Taken before the bytes are moved into the message.
  const std::uint64_t size = bytes.size();
  host_.SendControlMessage(kInkControlId, {kInkLoad, size, 0, std::move(bytes)});
}

// Needs the note loaded first, since the stroke count of the control decides which mode the
// settings give.
void ReminderDialog::ChooseInkMode() {
  const bool hasInk =
      host_.SendControlMessage(kInkControlId, {kInkStrokeCount, 0, 0, {}}).result != 0;
  switch (settings_.InkMode(hasInk)) {
    case 0:
      host_.SendControlMessage(richInk_, {kInkSetMode, kInkModeTyping, 0, {}});
      // Posted instead of calling ShowInputPanel here; OnMessage shows the panel when the message
      // comes back, whereas OnActivate hides it.
      parts_.PostToWindow(kRaiseInputPanelMessage);
      break;
    case 2:
      host_.SendControlMessage(richInk_, {kInkSetMode, kInkModeWriting, 0, {}});
      break;
    default:
      host_.SendControlMessage(richInk_, {kInkSetMode, kInkModeDrawing, 0, {}});
      break;
  }
}

bool ReminderDialog::OnCommand(int id, int code) {
  if (code != 0) return false;
  if (id == IDCANCEL) {
    parts_.PauseSound();
    Close(IDCANCEL);
    return true;
  }
  if (id == IDOK || SnoozeMinutes(id) != 0) {
    parts_.PauseSound();
    SystemTime now;
    GetLocalTime(&now);
    // Snoozes end on a whole minute: 10:07:42 plus 5 minutes gives 10:12:00.
    now.wSecond = 0;
    now.wMilliseconds = 0;
    SnoozeTo(AddMinutes(now, id == IDOK ? kSnoozeOnOk : SnoozeMinutes(id)));
    Close(IDOK);
    return true;
  }
  if (TomorrowHour(id) != 0) {
    parts_.PauseSound();
    SystemTime midnight;
    GetLocalTime(&midnight);
    midnight.wHour = midnight.wMinute = midnight.wSecond = midnight.wMilliseconds = 0;
    // Counts from midnight of the next day: command 42035 gives hour 6, so 360 minutes, which is
    // 06:00 tomorrow.
    SnoozeTo(AddMinutes(AddDays(midnight, 1), TomorrowHour(id) * 60));
    Close(IDOK);
    return true;
  }
  if (id == kDismissCommand) {
    parts_.PauseSound();
    Dismiss();
    Close(IDOK);
    return true;
  }
  if (id == kDeleteCommand) {
    parts_.PauseSound();
    Delete();
    Close(IDOK);
    return true;
  }
  return false;
}

// A path that does not parse as a note path changes no file, but the main application is told all
// the same.
void ReminderDialog::SnoozeTo(const SystemTime& time) {
  if (const std::optional<NoteFileInfo> info = ParseNotePath(notePath_)) {
    RescheduleNoteFile(info->name, info->time, info->handle, time);
  }
  parts_.TellMainApplication();
}

void ReminderDialog::Dismiss() {
  if (const std::optional<NoteFileInfo> info = ParseNotePath(notePath_)) {
    DisarmNoteFile(info->name, info->time, info->handle);
  }
  parts_.TellMainApplication();
}

void ReminderDialog::Delete() {
  DeleteNoteFile(notePath_);
  parts_.TellMainApplication();
}

// The ink control is destroyed before the dialog ends, so callers must be done with it and with
// richInk_.
void ReminderDialog::Close(int result) {
  host_.DestroyControl(kInkControlId);
  host_.EndDialog(result);
}

void ReminderDialog::OnSize(Size client) {
  PlaceInkControl(client);
}

// Each activation fits the ink control to the client area again and hides the input panel.
void ReminderDialog::OnActivate(bool active) {
  if (!active) return;
  PlaceInkControl(host_.ClientSize());
  parts_.ShowInputPanel(false);
}

bool ReminderDialog::OnClose() {
  return OnCommand(IDCANCEL, 0);
}

bool ReminderDialog::OnMessage(Message& message) {
  if (message.message == WM_COMMAND) {
    // A command posted to the window acts as the same choice made on it.
    return OnCommand(static_cast<int>(message.wParam & 0xFFFF),
                     static_cast<int>(message.wParam >> 16 & 0xFFFF));
  }
  if (message.message != kRaiseInputPanelMessage) return false;
  parts_.ShowInputPanel(true);
  return true;
}

}  // namespace qv::notify
