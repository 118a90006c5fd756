/*
 * Turns the host's window events into calls on the parts around the window, so its behaviour does
 * not depend on real widgets. Minimising only posts a request, while the WM_CLOSE message and a
 * direct close both go straight to one teardown guarded by a flag. Alarm notes are opened apart
 * from the window, by starting another process on the note's file.
 */
#include "find/app/find_window.h"

#include <optional>
#include <string>

#include "common/platform/message_box.h"
#include "common/platform/process/process.h"
#include "common/platform/resources.h"
#include "common/platform/ui/menu/menu_resource.h"
#include "find/form/search_form.h"
#include "launcher/main_app.h"
#include "notify/store/alarm_note_store.h"
#include "notify/store/note_lookup.h"

namespace qv::find {

using namespace qv::platform;

void OpenAlarmNoteFromFind(HWnd /*mainWindow*/, std::uint32_t reference) {
  notify::AlarmNoteStore store;
  notify::AlarmNoteRecord record;
  if (!store.FindNote(reference, record)) return;
  // The lookup below needs only the local record, so the store is closed before another program
  // starts.
  store.CloseStore();
  const std::optional<std::u16string> path = notify::FindNoteFileOf(record);
  if (!path) return;
  CreateProcess(launcher::kReminderProgram,
                std::u16string(launcher::kViewAlarmNoteCommand) + u' ' + *path);
}

void FindMainWindow::OnInitDialog() {
  // The main window fills the screen, as a handheld program's does; the menu bar takes
  // its height from the client area.
  host_.InitDialog(SHIDIF_SIZEDLGFULLSCREEN);
  host_.SetWindowText(SuiteString(kProgramTitleString));
  if (!host_.CreateMenuBar(0, LoadMenuResource(SuiteResources(), kFindMenuBar))) {
    MessageBox(host_.Window(), u"SHCreateMenuBar Failed", u"Error", MB_OK);
  }
  // Measured after the menu bar has taken its height; an earlier measurement would make the form
  // too tall.
  if (parts_.CreateSearchForm()) parts_.SizeSearchForm(host_.ClientSize());
}

bool FindMainWindow::OnCommand(int id, int code) {
  if (code != 0 || id != kOptionsCommand) return false;
  parts_.RunOptionsDialog();
  return true;
}

void FindMainWindow::OnSize(Size client) {
  if (!destroyed_) parts_.SizeSearchForm(client);
}

void FindMainWindow::OnMinimize() {
  parts_.PostClose();
}

void FindMainWindow::OnActivate(bool active) {
  parts_.EditorHandlesActivation(active);
}

bool FindMainWindow::OnMessage(Message& message) {
  if (message.message != WM_CLOSE) return false;
  Destroy();
  return true;
}

bool FindMainWindow::OnClose() {
  Destroy();
  return true;
}

void FindMainWindow::Destroy() {
  if (destroyed_) return;
  // Set before the teardown, so a close or size that arrives during the calls below does nothing.
  destroyed_ = true;
  options_.Save();
  parts_.ReleaseEditor();
  parts_.DestroySearchForm();
  host_.DestroyMenuBar();
  host_.EndDialog(IDOK);
  parts_.PostQuit(0);
}

}  // namespace qv::find
