// Test support: a real X display, as a person has one. An X server of its own (Xvfb) on
// a free display number, the tools that act as the user on it (xdotool: real key strokes
// and clicks through the XTEST extension), window look-ups (xdotool, xprop) and screen
// grabs to PNG (xwd, xwdtopnm, pnmtopng). docs/testing-real-display.md shows the use.
//
// Rules kept on purpose:
//  1. The server is started with -displayfd, so it picks a free display number itself
//     and tells it once it takes connections: no guessing, no waiting on a timer.
//  2. When the server cannot start (not installed, refused) ok() is false and error()
//     says why; tests assert on ok() so that a machine without a display fails loudly.
//  3. Every tool runs without a shell, with DISPLAY set to this display, and is killed
//     when it does not end within its time-out. The clients it started and then the
//     server are ended (SIGTERM, then SIGKILL) and reaped by the destructor, which also
//     removes its scratch folder.
//  4. Programs started by the test reach the display through the environment: hold a
//     UseRealDisplay while starting them (DISPLAY and QT_QPA_PLATFORM=xcb).
//
// Threading: one thread uses a RealDisplay; it changes nothing of the process but its own
// children (UseRealDisplay changes the environment, so make it before other threads run).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/scoped_env.h"

namespace qv::testing {

// An X window id.
using XWindow = std::uint32_t;

class RealDisplay {
 public:
  explicit RealDisplay(int width = 800, int height = 600);
  ~RealDisplay();
  RealDisplay(const RealDisplay&) = delete;
  RealDisplay& operator=(const RealDisplay&) = delete;

  bool ok() const { return serverPid_ > 0; }
  const std::string& error() const { return error_; }
  // The display name, such as ":7".
  const std::string& name() const { return name_; }

  struct ToolResult {
    int exitCode = -1;  // -1 when it could not run or was killed for taking too long
    std::string output;
  };
  // Runs `argv` (found on PATH) on this display and gives its exit code and standard
  // output (rule 3).
  ToolResult RunTool(const std::vector<std::string>& argv,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  // Visible windows whose class, or title, matches the pattern (xdotool's regular
  // expressions), oldest first.
  std::vector<XWindow> FindWindowsByClass(std::string_view pattern) const;
  std::vector<XWindow> FindWindowsByTitle(std::string_view pattern) const;
  // The first window found by class within `timeout`, checked every 50 ms.
  std::optional<XWindow> WaitForWindowByClass(
      std::string_view pattern, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // True once no visible window has that class, within `timeout`.
  bool WaitForNoWindowByClass(std::string_view pattern,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  std::string WindowTitle(XWindow window) const;
  // WM_CLASS: instance name and class name; nothing when the window has none.
  std::optional<std::pair<std::string, std::string>> WindowClass(XWindow window) const;
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  std::optional<Geometry> WindowGeometry(XWindow window) const;

  // The top-level windows from the bottom of the stack to the top.
  std::vector<XWindow> StackingOrder() const;
  // True once `upper` lies above `lower` in the stack, within `timeout`.
  bool WaitUntilAbove(XWindow upper, XWindow lower,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  // Starts an X client (found on PATH) on this display, such as another program the user
  // has open; it runs until the display ends. False when it cannot start.
  bool StartClient(const std::vector<std::string>& argv);

  // The window that has the keyboard focus.
  std::optional<XWindow> FocusedWindow() const;
  // True once `window` has the keyboard focus, within `timeout`.
  bool WaitForFocus(XWindow window,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Gives `window` the keyboard focus (there is no window manager to ask).
  bool Focus(XWindow window) const;
  // A click with `button` (1 left, 3 right) at x, y inside `window`.
  bool Click(XWindow window, int x, int y, int button = 1) const;
  // Presses and releases keys as xdotool names them ("ctrl+q", "Return"), to the
  // focused window.
  bool Key(std::string_view keys) const;
  // Types text as key strokes, to the focused window.
  bool Type(std::string_view text) const;

  // Writes the whole screen as a PNG file.
  bool Screenshot(const std::filesystem::path& png) const;

 private:
  void Stop();

  pid_t serverPid_ = -1;
  std::vector<pid_t> clients_;
  std::string name_;
  std::string error_;
  std::filesystem::path scratch_;  // the server's log and the screen grabs on their way
};

// DISPLAY and QT_QPA_PLATFORM=xcb for this process and the programs it starts, for the
// life of the object (rule 4).
class UseRealDisplay {
 public:
  explicit UseRealDisplay(const RealDisplay& display)
      : display_("DISPLAY", display.name()), platform_("QT_QPA_PLATFORM", "xcb") {}

 private:
  ScopedEnv display_;
  ScopedEnv platform_;
};

}  // namespace qv::testing
