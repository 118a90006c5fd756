// Windows as message targets: a top-level window of this process that other threads and
// other processes post messages to, and the calls that post to any window of the device.
//
// Rules kept on purpose (tests pin each one):
//  1. CreateTopLevelWindow enters a window in the window table (window_table.h) and binds
//     a datagram socket "wsock-<random>" in the run folder that takes its messages from
//     other processes. A listener thread hands each record, in arrival order, to the
//     receiver thread's queue as Message{message, wParam, lParam}.
//  2. PostMessage to a window of this process queues the message straight on its receiver
//     thread, payload included. To a window of another process it sends one fixed-size
//     record (kPostRecordSize bytes, little-endian: mark "QVM1", message u32, wParam u64,
//     lParam i64) and does not wait for the message to be taken. Messages from one sender
//     thread to one window arrive in the order posted.
//  3. A payload cannot cross processes: PostMessage of a message with a payload to a
//     window of another process fails with ERROR_INVALID_PARAMETER and destroys it.
//  4. A window that is gone (destroyed, never made, its process ended in any way, its
//     socket missing; for a window of this process, its receiver thread ended) gives false
//     with ERROR_INVALID_WINDOW_HANDLE. A receiver whose socket stays full for
//     kPostTimeout gives false with ERROR_BUSY. A message that reaches another process
//     whose receiver thread has ended is dropped there: the sender does not wait to know.
//  5. SetForegroundWindow posts WM_QV_SETFOREGROUND (wParam: the window's handle number)
//     to the window's receiver, which raises and activates that window. It fails as
//     PostMessage does.
//  6. Destroying the WindowHost removes the table entry first (no search finds it any
//     more), then stops the listener and removes the socket; records not yet taken are
//     dropped.
//
// Threading:
//  1. PostMessage and SetForegroundWindow may be called from any thread.
//  2. A WindowHost is used by one thread at a time; its listener thread is its own and is
//     joined by Destroy or the destructor.
//  3. The receiver thread must have its queue (PeekMessage or GetMessage) before messages
//     come; CreateTopLevelWindow makes it when the caller is the receiver.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/platform/handles.h"
#include "common/platform/threads.h"

namespace qv::platform {

// Private number, in the system range below WM_USER that no program of the suite posts,
// asking the receiver to raise and activate the window whose handle is wParam.
inline constexpr std::uint32_t WM_QV_SETFOREGROUND = 0x03FE;

inline constexpr std::size_t kPostRecordSize = 24;
inline constexpr std::uint32_t kPostRecordMark = 0x314D5651;  // bytes "QVM1"
inline constexpr std::chrono::milliseconds kPostTimeout{5000};

// A top-level window of this process (rule 1). Move-only; destroying it destroys the
// window (rule 6).
class WindowHost {
 public:
  WindowHost();
  ~WindowHost();
  WindowHost(WindowHost&& other) noexcept;
  WindowHost& operator=(WindowHost&& other) noexcept;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  bool Valid() const { return state_ != nullptr; }
  explicit operator bool() const { return Valid(); }
  HWnd window() const;
  ThreadId receiver() const;
  // Destroys the window; false when there was none.
  bool Destroy();

  struct State;

 private:
  friend WindowHost CreateTopLevelWindow(std::u16string_view, std::u16string_view, ThreadId);
  explicit WindowHost(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Makes a window of class `className` and title `title` whose messages go to the queue of
// `receiver`. An invalid handle, with the last error set, for kNoThread or a text holding
// NUL (ERROR_INVALID_PARAMETER) or when the run folder cannot be used.
WindowHost CreateTopLevelWindow(std::u16string_view className, std::u16string_view title,
                                ThreadId receiver);

// Posts to `window` (rules 2 to 4).
bool PostMessage(HWnd window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
// Posts a message that may own a payload; one with a payload reaches only windows of this
// process (rule 3).
bool PostMessage(HWnd window, Message message);

// Asks the owner of `window` to bring it to the foreground (rule 5).
bool SetForegroundWindow(HWnd window);

}  // namespace qv::platform
