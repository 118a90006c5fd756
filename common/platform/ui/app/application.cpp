#include "common/platform/ui/app/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/platform/process/process.h"
#include "common/platform/windows/window_host.h"

namespace qv::platform {

struct Application::State {
  // Qt keeps references to argc and argv for its lifetime.
  std::string programName;
  int qtArgc = 1;
  char* qtArgv[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app;
  // The context of the queued calls that take messages: its pending events go with it.
  std::unique_ptr<QObject> pump;
  ThreadId uiThread{};
  MessageHandler handler;
  std::map<std::uint64_t, QPointer<QWidget>> windows;
  bool running = false;
  // WM_QUIT was taken in this Run(): what follows it waits for the next one, and the Qt
  // events of those messages are counted here to be posted again then.
  bool quitting = false;
  int heldBack = 0;
  std::optional<int> pendingQuit;  // a WM_QUIT taken while no Run() was running

  // Takes the first queued message, if any (each posted message has posted one call).
  void TakeOne() {
    if (quitting) {
      ++heldBack;
      return;
    }
    Message message;
    if (!PeekMessage(&message, true)) return;
    if (message.message == WM_QUIT) {
      const int code = static_cast<int>(static_cast<std::int64_t>(message.wParam));
      quitting = true;
      if (running) {
        QCoreApplication::exit(code);
      } else {
        pendingQuit = code;
      }
      return;
    }
    if (message.message == WM_QV_SETFOREGROUND) {
      Raise(HWnd{message.wParam});
      return;
    }
    // A copy: the handler may replace itself.
    if (MessageHandler call = handler) {
      // A nested loop that the handler may start (a modal dialog) would otherwise not
      // look at the Qt events posted before this one until something new arrives: Qt's
      // glib dispatcher takes posted events only after a wake-up.
      QAbstractEventDispatcher::instance()->wakeUp();
      call(message);
    }
  }

  void Raise(HWnd window) {
    const auto found = windows.find(ToUint(window));
    if (found == windows.end() || found->second.isNull()) return;
    QWidget* widget = found->second.data();
    if (widget->isMinimized()) widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    widget->raise();
    widget->activateWindow();
  }

  // One Qt event per posted message keeps messages in order with the Qt events posted
  // around them.
  void ScheduleTake() {
    QMetaObject::invokeMethod(
        pump.get(), [this] { TakeOne(); }, Qt::QueuedConnection);
  }
};

Application::Application(int argc, char** argv) : state_(std::make_unique<State>()) {
  SetCommandLineFromArgs(argc, argv);
  state_->programName = argc > 0 && argv[0] != nullptr ? argv[0] : "quorvane";
  state_->qtArgv[0] = state_->programName.data();
  state_->app = std::make_unique<QApplication>(state_->qtArgc, state_->qtArgv);
  QApplication::setQuitOnLastWindowClosed(false);
  state_->pump = std::make_unique<QObject>();
  state_->uiThread = GetCurrentThreadId();
  SetQueueWakeup([state = state_.get()] { state->ScheduleTake(); });
  InstallPlatformHandlers();
}

Application::~Application() {
  // No post may reach the pump once it is gone: SetQueueWakeup waits for calls under way.
  SetQueueWakeup({});
  state_->pump.reset();
  state_->windows.clear();
  state_->app.reset();
}

ThreadId Application::UiThread() const {
  return state_->uiThread;
}

QApplication& Application::QtApp() {
  return *state_->app;
}

void Application::SetMessageHandler(MessageHandler handler) {
  state_->handler = std::move(handler);
}

void Application::RegisterWindow(HWnd window, QWidget* widget) {
  state_->windows[ToUint(window)] = widget;
}

void Application::UnregisterWindow(HWnd window) {
  state_->windows.erase(ToUint(window));
}

int Application::Run() {
  if (state_->pendingQuit) return *std::exchange(state_->pendingQuit, std::nullopt);
  state_->quitting = false;
  state_->running = true;
  // The messages that waited behind the last WM_QUIT get their Qt events back.
  for (; state_->heldBack > 0; --state_->heldBack)
    state_->ScheduleTake();
  const int code = QApplication::exec();
  state_->running = false;
  return code;
}

}  // namespace qv::platform
