// The application object of a program with windows: the Qt application, the program's
// command line, and the message loop that brings the UI thread's posted messages into
// Qt's event loop.
//
// Rules kept on purpose (ui_app_test pins each one):
//  1. The constructor records the command line from main's arguments
//     (SetCommandLineFromArgs) and gives Qt only the program name: the suite's command
//     line is data, never Qt options ("-style", "-platform" ...). Qt is set up from the
//     environment alone (QT_QPA_PLATFORM and the like).
//  2. Every message on the UI thread's queue (PostThreadMessage to UiThread(), and what
//     every WindowHost with the UI thread as receiver takes from other processes) reaches
//     the program's handler on the UI thread, one Qt event per message, in the order the
//     messages were posted and in order with the Qt events posted around them from the
//     same thread. A handler that runs a nested Qt loop (a modal dialog) keeps getting
//     messages in it. There is no polling: a queue wakeup (threads.h, rule 11) posts the
//     Qt event.
//  3. WM_QUIT ends Run() with its wParam as the exit code, whether it comes from
//     PostQuitMessage, another thread or another process; the messages behind it stay
//     queued for a later Run(). A WM_QUIT taken while Run() is not running (during a
//     processEvents before it) makes the next Run() return its code at once.
//  4. WM_QV_SETFOREGROUND shows (restoring a minimised window), raises and activates the
//     widget registered for the window handle in its wParam; it never reaches the
//     handler. One for an unknown or deleted widget is dropped.
//  5. Closing the last window does not end the loop: a program ends it with
//     PostQuitMessage, as its window's destruction asks.
//
// Threading:
//  1. An Application is made, run and destroyed on the program's main thread, which
//     becomes the UI thread; at most one lives at a time.
//  2. Messages may be posted to the UI thread from any thread at any time, also before
//     Run() and while the handler runs.
#pragma once

#include <functional>
#include <memory>

#include "common/platform/handles.h"
#include "common/platform/threads.h"

class QApplication;
class QWidget;

namespace qv::platform {

using MessageHandler = std::function<void(Message& message)>;

class Application {
 public:
  // `argc` and `argv` are main's (rule 1).
  Application(int argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The thread whose queue the loop serves: the one that made the application.
  ThreadId UiThread() const;
  QApplication& QtApp();

  // Called on the UI thread for every message but WM_QUIT and WM_QV_SETFOREGROUND
  // (rules 2 to 4). An empty handler drops them.
  void SetMessageHandler(MessageHandler handler);

  // The top-level widget of `window` (a WindowHost's handle), for WM_QV_SETFOREGROUND.
  // The widget stays owned by its Qt parent (or the program); a deleted one is forgotten.
  void RegisterWindow(HWnd window, QWidget* widget);
  void UnregisterWindow(HWnd window);

  // Runs the loop until WM_QUIT and gives its exit code (rule 3).
  int Run();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Installs the handlers the platform layer's Qt parts need for the whole program (the
// Qt message box and the month-calendar factory). Called by Application's constructor
// once the Qt application exists.
void InstallPlatformHandlers();

}  // namespace qv::platform
