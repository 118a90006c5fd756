// Quorvane Find as a running program: the main window and its search form on real
// widgets, the search engine, the editor and dialer libraries, and the fonts and
// pictures of the screen, wired to the presenters of find_window.h and search_form.h.
//
// Rules kept on purpose:
//  1. Messages reach the program's windows through the application's one handler:
//     WM_CLOSE goes to the main window, every other message to the search form while it
//     exists (the engine's hits, QFM_SELECT_KIND); a message for a form that is gone is
//     dropped with its payload.
//  2. The engine's threads never post to a widget: their messages wait in the program's
//     own queue, in the order posted, and one message on the UI thread's queue tells of
//     them. The UI thread takes at most kEngineMessageBatch of them before its loop runs
//     again; having taken all, it looks once more kEngineMessageRecheck later before it
//     asks to be told of new ones. A search shows tens of thousands of hits, and a
//     message through the UI thread's queue for each would cost both threads a Qt event
//     and a wake-up apiece. A message other than a hit is always told at once.
//  3. The main window is entered in the device's window table as "Quorvane Find App", so
//     a second start finds it and brings it forward.
//
// Threading: the UI thread only, but for FormWindow::PostMessage (any thread).
#pragma once

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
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

// The program's private message on the UI thread's queue: the engine's messages wait
// (rule 2).
inline constexpr std::uint32_t QFM_ENGINE_MESSAGES = 2230;
inline constexpr std::size_t kEngineMessageBatch = 256;
inline constexpr std::chrono::milliseconds kEngineMessageRecheck{5};

// What Find loads before its window: the suite's settings, the filters that older
// settings kept handed over to the filter store beside the program, and Find's search
// options (TheSearchOptions), which it returns.
SearchOptions& LoadFindSettings(settings::Settings& settings);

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
  void TakeEngineMessages();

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
  // The engine's messages not yet taken, and whether the UI thread has been told of them
  // (rule 2).
  std::mutex engineMutex_;
  std::deque<platform::Message> engineMessages_;
  bool engineMessagesTold_ = false;
  QTimer engineRecheck_;
};

}  // namespace qv::find
