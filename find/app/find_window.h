// Find's main window: the top-level window that carries the menu bar at the bottom and
// the search form, which fills its client area.
//
// Rules kept on purpose:
//  1. On opening the window makes its menu bar from menu 109 of the resource library (a
//     failure says "SHCreateMenuBar Failed" and the program goes on without one), then
//     the search form, sized to the client area.
//  2. Minimising the window asks it to close: minimising Find ends it.
//  3. Closing destroys the window. On the way the search options are saved, the editor
//     library is released, the form and the menu bar are destroyed, and the message loop
//     is asked to end with 0, in that order.
//  4. An activation change is offered to the editor library first; there is no soft
//     input panel here to raise or lower otherwise.
//  5. Command 42109 opens the options dialog, modal, owned by this window.
//
// Threading: the UI thread only.
#pragma once

#include <cstdint>

#include "common/platform/ui/dialogs/dialog_host.h"
#include "find/options/search_options.h"

namespace qv::find {

inline constexpr char16_t kFindWindowClass[] = u"Quorvane Find App";
inline constexpr char16_t kFindInstanceMutex[] = u"QuorvaneFindAppMtx";
inline constexpr std::uint32_t kFindMenuBar = 109;
inline constexpr int kOptionsCommand = 42109;

// What the main window asks of the program around it.
class MainWindowParts {
 public:
  virtual ~MainWindowParts() = default;
  // The search form as a modeless child of the main window, shown; false when it cannot
  // be made.
  virtual bool CreateSearchForm() = 0;
  virtual void SizeSearchForm(platform::Size client) = 0;
  virtual void DestroySearchForm() = 0;
  // Runs the options dialog (template 625) until the user is done with it.
  virtual void RunOptionsDialog() = 0;
  // Posts WM_CLOSE to the main window.
  virtual void PostClose() = 0;
  // Asks the message loop to end with `exitCode` (PostQuitMessage).
  virtual void PostQuit(int exitCode) = 0;
  // The editor library's share of the main window's life.
  virtual bool EditorHandlesActivation(bool active) = 0;
  virtual void ReleaseEditor() = 0;
};

// Opens alarm note `reference` (its number) from a hit, for the main window: the reminder
// shows the note's file, found by the record's handle or content. A note without a file
// opens nothing.
void OpenAlarmNoteFromFind(platform::HWnd mainWindow, std::uint32_t reference);

class FindMainWindow final : public platform::DialogPresenter {
 public:
  // All three must outlive the presenter.
  FindMainWindow(platform::DialogHost& host, SearchOptions& options, MainWindowParts& parts)
      : host_(host), options_(options), parts_(parts) {}

  void OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  void OnSize(platform::Size client) override;
  void OnMinimize() override;
  void OnActivate(bool active) override;
  bool OnMessage(platform::Message& message) override;
  bool OnClose() override;

  bool destroyed() const { return destroyed_; }

 private:
  void Destroy();

  platform::DialogHost& host_;
  SearchOptions& options_;
  MainWindowParts& parts_;
  bool destroyed_ = false;
};

}  // namespace qv::find
