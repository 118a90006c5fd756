#include "common/platform/windows/window_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/platform/device/device.h"
#include "common/platform/device/device_files.h"
#include "common/platform/errors.h"
#include "common/platform/windows/window_table.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

constexpr char kSocketPrefix[] = "wsock-";

// ---- Windows of this process ----

// Handle number -> receiver, so that posts to our own windows skip the socket and keep
// their payloads.
std::mutex& LocalMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<std::uint64_t, ThreadId>& LocalWindows() {
  static std::unordered_map<std::uint64_t, ThreadId> windows;
  return windows;
}

std::optional<ThreadId> LocalReceiver(HWnd window) {
  std::lock_guard lock(LocalMutex());
  const auto found = LocalWindows().find(ToUint(window));
  if (found == LocalWindows().end()) return std::nullopt;
  return found->second;
}

bool WindowGone(HWnd window) {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE,
               "window " + std::to_string(ToUint(window)) + " does not exist");
  return false;
}

// ---- The record ----

void PutLe(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLe(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | in[i];
  return value;
}

void EncodeRecord(unsigned char (&out)[kPostRecordSize], std::uint32_t message,
                  std::uint64_t wParam, std::int64_t lParam) {
  PutLe(out, kPostRecordMark, 4);
  PutLe(out + 4, message, 4);
  PutLe(out + 8, wParam, 8);
  PutLe(out + 16, static_cast<std::uint64_t>(lParam), 8);
}

std::optional<Message> DecodeRecord(const unsigned char* in, std::size_t size) {
  if (size != kPostRecordSize || GetLe(in, 4) != kPostRecordMark) return std::nullopt;
  Message message;
  message.message = static_cast<std::uint32_t>(GetLe(in + 4, 4));
  message.wParam = GetLe(in + 8, 8);
  message.lParam = static_cast<std::int64_t>(GetLe(in + 16, 8));
  return message;
}

// ---- Socket addresses ----

// The run folder's path may be longer than sun_path allows (a deep $TMPDIR or home), so
// sockets are always reached through "/proc/self/fd/<fd>/...": the fd is the run folder
// opened without following links, the address stays short, and unlike fchdir it is safe
// with other threads. An abstract-namespace name would not be tied to the device folder
// or its permissions, nor go away with it.
bool FdAddress(sockaddr_un* address, int fd, const char* name) {
  *address = {};
  address->sun_family = AF_UNIX;
  const int length = name != nullptr ? std::snprintf(address->sun_path, sizeof address->sun_path,
                                                     "/proc/self/fd/%d/%s", fd, name)
                                     : std::snprintf(address->sun_path, sizeof address->sun_path,
                                                     "/proc/self/fd/%d", fd);
  return length > 0 && static_cast<std::size_t>(length) < sizeof address->sun_path;
}

// The run folder, checked and opened without following links; -1 with the last error set.
int OpenRunFolder(bool create) {
  const fs::path runFolder = RunFolder(DeviceRoot());
  if (!sql::CheckSystemFolder(runFolder, create)) return -1;
  const int fd = open(runFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) SetLastError(ERROR_ACCESS_DENIED, runFolder.string() + ": " + std::strerror(errno));
  return fd;
}

std::string RandomSocketName() {
  unsigned char bytes[8] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  std::string name = kSocketPrefix;
  char hex[3];
  for (unsigned char byte : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    name += hex;
  }
  return name;
}

// Sends one record to the socket named by another process's window entry.
bool SendRecord(const WindowEntry& entry, std::uint32_t message, std::uint64_t wParam,
                std::int64_t lParam) {
  // Only our own sockets in our own run folder are reached, whatever the entry names.
  const std::string name = fs::path(entry.socketPath).filename().string();
  if (!name.starts_with(kSocketPrefix)) return WindowGone(entry.window);
  const int folder = OpenRunFolder(false);
  if (folder < 0) return false;
  const int target = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  close(folder);
  struct stat st {};
  if (target < 0 || fstat(target, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    if (target >= 0) close(target);
    return WindowGone(entry.window);
  }
  const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    close(target);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY, std::string("socket: ") + std::strerror(errno));
    return false;
  }
  // A receiver that does not drain its socket holds the sender at most this long.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kPostTimeout);
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(seconds.count());
  timeout.tv_usec = static_cast<suseconds_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(kPostTimeout - seconds).count());
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  sockaddr_un address;
  bool sent = false;
  int error = 0;
  if (FdAddress(&address, target, nullptr) &&
      connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    unsigned char record[kPostRecordSize];
    EncodeRecord(record, message, wParam, lParam);
    ssize_t n;
    do {
      n = send(sock, record, sizeof record, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    sent = n == static_cast<ssize_t>(sizeof record);
    if (!sent) error = errno;
  } else {
    error = errno;
  }
  close(sock);
  close(target);
  if (sent) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  if (error == EAGAIN || error == EWOULDBLOCK) {
    SetLastError(ERROR_BUSY, "window " + std::to_string(ToUint(entry.window)) +
                                 " takes no messages: its queue stays full");
    return false;
  }
  if (error == ECONNREFUSED || error == ENOENT || error == ENOTSOCK) {
    return WindowGone(entry.window);
  }
  SetLastError(ERROR_WRITE_FAULT, std::string("post: ") + std::strerror(error));
  return false;
}

}  // namespace

// ---- WindowHost ----

struct WindowHost::State {
  HWnd window = kNoWindow;
  ThreadId receiver = kNoThread;
  WindowEntryHandle entry;
  int folder = -1;  // the run folder the socket was bound in
  int socket = -1;
  int wake = -1;  // eventfd that stops the listener
  std::string socketName;
  std::thread listener;

  ~State() {
    entry.Remove();
    if (window != kNoWindow) {
      std::lock_guard lock(LocalMutex());
      LocalWindows().erase(ToUint(window));
    }
    if (listener.joinable()) {
      const std::uint64_t one = 1;
      while (write(wake, &one, sizeof one) < 0 && errno == EINTR) {
      }
      listener.join();
    }
    if (socket >= 0) close(socket);
    if (folder >= 0 && !socketName.empty()) unlinkat(folder, socketName.c_str(), 0);
    if (folder >= 0) close(folder);
    if (wake >= 0) close(wake);
  }

  // Turns each record into a message on the receiver's queue, in arrival order.
  void Listen() const {
    for (;;) {
      pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) return;
      for (;;) {
        unsigned char record[kPostRecordSize + 1];
        // MSG_TRUNC gives the true length, so a longer datagram is not taken for a record.
        const ssize_t n = recv(socket, record, sizeof record, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
          if (errno == EINTR) continue;
          break;
        }
        if (auto message = DecodeRecord(record, static_cast<std::size_t>(n))) {
          // A receiver that has ended drops it, as the sender no longer waits.
          PostThreadMessage(receiver, std::move(*message));
        }
      }
    }
  }
};

WindowHost::WindowHost() = default;
WindowHost::WindowHost(std::unique_ptr<State> state) : state_(std::move(state)) {}
WindowHost::~WindowHost() = default;
WindowHost::WindowHost(WindowHost&& other) noexcept = default;
WindowHost& WindowHost::operator=(WindowHost&& other) noexcept = default;

HWnd WindowHost::window() const {
  return state_ ? state_->window : kNoWindow;
}

ThreadId WindowHost::receiver() const {
  return state_ ? state_->receiver : kNoThread;
}

bool WindowHost::Destroy() {
  if (!state_) return false;
  state_.reset();
  return true;
}

WindowHost CreateTopLevelWindow(std::u16string_view className, std::u16string_view title,
                                ThreadId receiver) {
  if (receiver == kNoThread || className.find(u'\0') != std::u16string_view::npos ||
      title.find(u'\0') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER, "a window needs a receiver and texts without NUL");
    return {};
  }
  if (receiver == GetCurrentThreadId()) PeekMessage(nullptr, false);  // makes its queue

  auto state = std::make_unique<WindowHost::State>();
  state->receiver = receiver;
  state->folder = OpenRunFolder(true);
  if (state->folder < 0) return {};
  state->socketName = RandomSocketName();
  state->socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  state->wake = eventfd(0, EFD_CLOEXEC);
  sockaddr_un address;
  if (state->socketName.empty() || state->socket < 0 || state->wake < 0 ||
      !FdAddress(&address, state->folder, state->socketName.c_str())) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY, std::string("window socket: ") + std::strerror(errno));
    state->socketName.clear();
    return {};
  }
  if (bind(state->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    SetLastError(ERROR_ACCESS_DENIED,
                 "window socket " + state->socketName + ": " + std::strerror(errno));
    state->socketName.clear();  // not ours to remove
    return {};
  }
  // Only this user posts to it, whatever the umask.
  fchmodat(state->folder, state->socketName.c_str(), 0600, 0);

  const std::string socketPath = (RunFolder(DeviceRoot()) / state->socketName).string();
  state->entry = AddTopLevelWindow(className, title, socketPath);
  if (!state->entry) return {};
  state->window = state->entry.window();
  {
    std::lock_guard lock(LocalMutex());
    LocalWindows()[ToUint(state->window)] = receiver;
  }
  try {
    state->listener = std::thread([raw = state.get()] { raw->Listen(); });
  } catch (const std::system_error& e) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY, std::string("listener thread: ") + e.what());
    return {};
  }
  SetLastError(ERROR_SUCCESS);
  return WindowHost(std::move(state));
}

// ---- Posting ----

bool PostMessage(HWnd window, Message message) {
  if (window == kNoWindow) return WindowGone(window);
  if (const auto receiver = LocalReceiver(window)) {
    if (!PostThreadMessage(*receiver, std::move(message))) return WindowGone(window);
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  const auto entry = GetWindowEntry(window);
  if (!entry) return WindowGone(window);
  if (message.payload != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER, "a message with a payload cannot reach window " +
                                              std::to_string(ToUint(window)) +
                                              " of another process");
    return false;  // the payload goes with `message`
  }
  return SendRecord(*entry, message.message, message.wParam, message.lParam);
}

bool PostMessage(HWnd window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
  Message posted;
  posted.message = message;
  posted.wParam = wParam;
  posted.lParam = lParam;
  return PostMessage(window, std::move(posted));
}

bool SetForegroundWindow(HWnd window) {
  return PostMessage(window, WM_QV_SETFOREGROUND, ToUint(window), 0);
}

}  // namespace qv::platform
