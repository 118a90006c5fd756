// The table of top-level windows of the device, shared by all its processes: what
// FindWindow searches to reach another program's window.
//
// Rules kept on purpose (tests pin each one):
//  1. A program enters each top-level window with its class, title and the path of the
//     socket that takes its messages; the entry lives as long as its WindowEntryHandle, and
//     no longer than its process: an entry whose process has ended in any way (kill -9
//     included) is never found, and the next search removes its file.
//  2. Window handles are unique on the device, from 1 up, never reused while the device
//     lives.
//  3. FindWindow matches class and title without regard to case, as names are matched
//     elsewhere on the device; either may be
//     left out (nullopt) to match any. Of several matches the newest window wins.
//  4. Each entry is a file "window-<handle>" in the run folder, written whole under a
//     temporary name and renamed into place, so a search never sees half an entry. Its
//     owner holds an flock on it while the entry lives; a search that can lock it knows
//     the owner is gone.
//
// Threading: any thread may call the functions; a WindowEntryHandle is used by one thread
// at a time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/handles.h"

namespace qv::platform {

struct WindowEntry {
  HWnd window = kNoWindow;
  std::u16string className;
  std::u16string title;
  pid_t processId = 0;
  std::string socketPath;  // host path
};

// A window's entry in the table; removes it when destroyed. Move-only.
class WindowEntryHandle {
 public:
  WindowEntryHandle() = default;
  ~WindowEntryHandle();
  WindowEntryHandle(WindowEntryHandle&& other) noexcept;
  WindowEntryHandle& operator=(WindowEntryHandle&& other) noexcept;
  WindowEntryHandle(const WindowEntryHandle&) = delete;
  WindowEntryHandle& operator=(const WindowEntryHandle&) = delete;

  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }
  HWnd window() const { return window_; }
  // Removes the entry; false when there was none.
  bool Remove();

 private:
  friend WindowEntryHandle AddTopLevelWindow(std::u16string_view, std::u16string_view,
                                             std::string_view);
  WindowEntryHandle(int fd, HWnd window, std::string file)
      : fd_(fd), window_(window), file_(std::move(file)) {}
  int fd_ = -1;
  HWnd window_ = kNoWindow;
  std::string file_;  // host path of the entry
};

// Enters a top-level window of this process (rule 1). An invalid handle, with the last
// error set, when the run folder cannot be written or a text holds NUL
// (ERROR_INVALID_PARAMETER).
WindowEntryHandle AddTopLevelWindow(std::u16string_view className, std::u16string_view title,
                                    std::string_view socketPath);

// The newest live top-level window matching class and title (rule 3); kNoWindow with
// ERROR_FILE_NOT_FOUND when there is none.
HWnd FindWindow(std::optional<std::u16string_view> className,
                std::optional<std::u16string_view> title);
// The entry of a live window; nothing (ERROR_INVALID_HANDLE) for one that is gone.
std::optional<WindowEntry> GetWindowEntry(HWnd window);
// Every live entry, oldest first.
std::vector<WindowEntry> ListTopLevelWindows();

}  // namespace qv::platform
