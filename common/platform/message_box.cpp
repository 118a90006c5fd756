/*
 * Keeps one process-wide handler behind a mutex; each box goes to a copy of it, or to stderr with
 * a fixed answer when that copy is empty.
 */
#include "common/platform/message_box.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "common/platform/text.h"

namespace qv::platform {

namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built on first call, so static initializers in other files can already install a handler. Hold
// HandlerMutex() while using the reference.
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(HandlerMutex());
  return std::exchange(Handler(), std::move(handler));
}

int DefaultMessageBoxAnswer(std::uint32_t type) {
  // The mask drops icon and default-button bits: 0x124 & 0xF is 0x4, MB_YESNO, so IDNO.
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDCANCEL;
  }
}

int MessageBox(HWnd owner, std::u16string_view text, std::u16string_view caption,
               std::uint32_t type) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    // Copied so the call below runs unlocked; std::mutex is not recursive, and a handler showing a
    // box would deadlock.
    handler = Handler();
  }
  if (handler) {
    return handler(MessageBoxRequest{owner, std::u16string(text), std::u16string(caption), type});
  }
  const std::string line = ToUtf8(caption) + ": " + ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return DefaultMessageBoxAnswer(type);
}

}  // namespace qv::platform
