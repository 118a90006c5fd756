// Quorvane Find as a running program: the main window and its search form on real
// widgets, the search engine, the editor and dialer libraries, and the fonts and
// pictures of the screen, wired to the presenters of find_window.h and search_form.h.
//
// Rules kept on purpose:
//  1. Messages reach the program's windows through the application's one handler:
//     WM_CLOSE goes to the main window, every other message to the search form while it
//     exists (the engine's hits, QFM_SELECT_KIND); a message for a form that is gone is
//     dropped with its payload.
//  2. The engine's threads post to the UI thread's queue, never to a widget.
//  3. The main window is entered in the device's window table as "Quorvane Find App", so
//     a second start finds it and brings it forward.
//
// Threading: the UI thread only, but for FormWindow::PostMessage (any thread).
#pragma once

#include <memory>
#include <string_view>

#include "common/platform/ui/app/application.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/settings/settings.h"
#include "find/app/find_window.h"
#include "find/editor/editor_library.h"
#include "find/engine/engine.h"
#include "find/form/find_look.h"
#include "find/form/row_drawing.h"
#include "find/form/search_form.h"
#include "find/options/search_options.h"

namespace qv::find {

inline constexpr char16_t kSearchFormClass[] = u"Quorvane Find Form";
inline constexpr char16_t kOptionsDialogClass[] = u"Quorvane Find Options";

class FindProgram final : public MainWindowParts,
                          public FormOwner,
                          public SearchRequests,
                          public FormWindow,
                          public ButtonPainter {
 public:
  // All but `look` must outlive the program.
  FindProgram(platform::Application& app, const settings::Settings& settings,
              SearchOptions& options, FindLook look);
  ~FindProgram() override;

  // Makes and shows the main window with its form and initialises the editor and dialer
  // libraries; false when the main window cannot be made.
  bool Open();
  platform::HWnd MainWindow() const { return mainHost_.Window(); }
  platform::QtDialogHost& mainHost() { return mainHost_; }
  platform::QtDialogHost* formHost() { return formHost_.get(); }
  SearchForm* form() { return form_.get(); }

  // ---- MainWindowParts ----
  bool CreateSearchForm() override;
  void SizeSearchForm(platform::Size client) override;
  void DestroySearchForm() override;
  void RunOptionsDialog() override;
  void PostClose() override;
  void PostQuit(int exitCode) override;
  bool EditorHandlesActivation(bool active) override;
  void ReleaseEditor() override;

  // ---- FormOwner ----
  void OpenAlarmNote(std::uint32_t reference) override;
  void OpenAppointment(platform::Oid oid, const platform::SystemTime& date) override;
  void OpenContact(platform::Oid oid) override;
  void OpenTask(platform::Oid oid, const platform::SystemTime& date) override;
  void EnableMenuBar(bool enable) override;
  void SetWaitCursor(bool on) override;
  void EndProgram() override;

  // ---- SearchRequests ----
  bool Start() override;
  void SetKinds(std::uint32_t mask) override { engine_.SetKinds(mask); }
  void Prefetch(std::u16string_view text) override { engine_.Prefetch(text); }
  void Search(std::u16string_view text) override { engine_.Search(text); }
  void Cancel() override { engine_.Cancel(); }

  // ---- FormWindow (rule 2) ----
  void PostMessage(platform::Message message) override;

  // ---- ButtonPainter ----
  void PaintFindButton(platform::CustomDraw& draw, std::u16string_view caption) override;
  void PaintArrowButton(platform::CustomDraw& draw) override;

 private:
  void Route(platform::Message& message);

  platform::Application& app_;
  SearchOptions& options_;
  FindLook look_;
  SearchEngine engine_;
  EditorLibrary editor_;
  DialerLibrary dialer_;
  platform::QtDialogHost mainHost_;
  FindMainWindow mainWindow_;
  ResultRowPainter rowPainter_;
  std::unique_ptr<platform::QtDialogHost> formHost_;
  std::unique_ptr<SearchForm> form_;
  bool waitCursor_ = false;
};

}  // namespace qv::find
