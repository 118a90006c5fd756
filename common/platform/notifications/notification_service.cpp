#include "common/platform/notifications/notification_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/platform/clock.h"
#include "common/platform/device/device.h"
#include "common/platform/errors.h"

namespace qv::platform {
namespace {

// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr std::uint64_t kFileTimeAt1970 = 116'444'736'000'000'000ULL;
// A pass that could not read or write the table is tried again after this long, in case
// nothing else changes that would wake the service.
constexpr std::uint64_t kRetryAfterFailure = 5 * kFileTimePerSecond;

// The files whose writes matter: the mark that the timers changed, written after each
// commit, and for writers that do not set it (another tool editing the registry) the
// table and the registry (the clock's offset) with their write-ahead logs. The
// shared-memory index is left out: readers touch it.
bool WatchedName(std::string_view name) {
  if (name == "timers-changed") return true;
  for (std::string_view base : {"notifications.sqlite", "registry.sqlite"}) {
    if (name.substr(0, base.size()) != base) continue;
    const std::string_view rest = name.substr(base.size());
    if (rest.empty() || rest == "-wal" || rest == "-journal") return true;
  }
  return false;
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// When the host clock reaches the device's local time `local`; nothing when it cannot
// be said. A pinned clock does not move (rule 4): a time it has reached is now (a
// notification written between a pass's claim and its drain of the watch is due, and
// its event was thrown away), a later one never.
std::optional<FileTime> HostTimeOfLocal(FileTime local) {
  if (ClockOverride()) {
    FileTime now;
    if (!FileTimeToLocalFileTime(GetSystemTimeAsFileTime(), &now)) return std::nullopt;
    if (local.value <= now.value) return HostSystemTimeAsFileTime();
    return std::nullopt;
  }
  FileTime deviceUtc;
  if (!LocalFileTimeToFileTime(local, &deviceUtc)) return std::nullopt;
  const auto offset = static_cast<std::uint64_t>(DeviceClockOffsetSeconds()) * kFileTimePerSecond;
  return FileTime{deviceUtc.value - offset};  // wraps like the clock's own addition
}

bool ArmTimer(int fd, std::optional<FileTime> hostUtc) {
  itimerspec spec{};
  if (hostUtc) {
    // A time already past (or before 1970) fires at once: it_value must not be zero.
    const std::uint64_t units =
        hostUtc->value > kFileTimeAt1970 ? hostUtc->value - kFileTimeAt1970 : 0;
    spec.it_value.tv_sec = static_cast<time_t>(units / kFileTimePerSecond);
    spec.it_value.tv_nsec = static_cast<long>((units % kFileTimePerSecond) * 100);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
  }
  return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

}  // namespace

NotificationService::NotificationService(FiredCallback onFired) : onFired_(std::move(onFired)) {}

NotificationService::~NotificationService() {
  Stop();
}

bool NotificationService::OpenHandles() {
  // The table's file must exist before the first pass: the watch names it.
  if (!OpenNotificationTable()) return false;
  const std::filesystem::path folder = SystemFolder(DeviceRoot());
  watchFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  timerFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (watchFd_ < 0 || wakeFd_ < 0 || timerFd_ < 0 ||
      inotify_add_watch(watchFd_, folder.c_str(),
                        IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE) < 0) {
    SetLastError(ERROR_ACCESS_DENIED,
                 "cannot watch " + folder.string() + ": " + std::strerror(errno));
    CloseHandles();
    return false;
  }
  return true;
}

void NotificationService::CloseHandles() {
  CloseFd(&watchFd_);
  CloseFd(&wakeFd_);
  CloseFd(&timerFd_);
}

bool NotificationService::Start() {
  {
    std::lock_guard lock(mutex_);
    if (running_ || thread_.joinable()) {
      SetLastError(ERROR_BUSY, "the notification service runs already");
      return false;
    }
  }
  if (!OpenHandles()) return false;
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    stopping_ = false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void NotificationService::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
  }
  thread_.join();
  std::lock_guard lock(mutex_);
  CloseHandles();
}

void NotificationService::Wake() {
  std::lock_guard lock(mutex_);
  if (!running_ || wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
}

std::uint64_t NotificationService::WakeUps() const {
  std::lock_guard lock(mutex_);
  return wakeUps_;
}

std::uint64_t NotificationService::Passes() const {
  std::lock_guard lock(mutex_);
  return passes_;
}

std::uint64_t NotificationService::Fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

std::optional<FileTime> NotificationService::TimerDeadline() const {
  std::lock_guard lock(mutex_);
  return deadline_;
}

std::string NotificationService::LastFailure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

bool NotificationService::WaitForPasses(std::uint64_t count,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return passes_ >= count || !running_; }) &&
         passes_ >= count;
}

// Throws away every queued event.
void NotificationService::DrainWatch() {
  alignas(inotify_event) std::array<char, 4096> buffer;
  while (read(watchFd_, buffer.data(), buffer.size()) > 0) {
  }
}

void NotificationService::Pass() {
  std::string failure;
  const auto fired = FireDueNotifications();
  if (!fired) failure = "cannot fire the due notifications: " + LastErrorText();
  // Events up to here, the service's own claim among them, are answered by the reads
  // below: a notification written after the claim and before the drain is due, and the
  // timer is set to fire at once. A write after the drain queues a new event and wakes
  // the thread again.
  DrainWatch();
  std::optional<FileTime> deadline;
  if (const auto next = NextNotificationLocalFileTime()) deadline = HostTimeOfLocal(*next);
  if (!failure.empty()) {
    const FileTime retry{HostSystemTimeAsFileTime().value + kRetryAfterFailure};
    if (!deadline || deadline->value > retry.value) deadline = retry;
  }
  if (!ArmTimer(timerFd_, deadline)) {
    failure = std::string("cannot set the timer: ") + std::strerror(errno);
    deadline.reset();
  }
  if (fired) {
    for (const FiredNotification& one : *fired) {
      if (onFired_) onFired_(one);
    }
  }
  std::lock_guard lock(mutex_);
  if (fired) fired_ += fired->size();
  deadline_ = deadline;
  failure_ = failure;
  ++passes_;
  changed_.notify_all();
}

void NotificationService::Run() {
  Pass();
  for (;;) {
    std::array<pollfd, 3> fds{{{watchFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {timerFd_, POLLIN, 0}}};
    const int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno != EINTR) break;
    bool look = false;
    {
      std::lock_guard lock(mutex_);
      ++wakeUps_;
      if (stopping_) break;
    }
    if (ready <= 0) continue;
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      (void)!read(wakeFd_, &count, sizeof count);
      look = true;
    }
    if ((fds[2].revents & POLLIN) != 0) {
      std::uint64_t expirations = 0;
      (void)!read(timerFd_, &expirations, sizeof expirations);  // ECANCELED: clock was set
      look = true;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      alignas(inotify_event) std::array<char, 4096> buffer;
      ssize_t n;
      while ((n = read(watchFd_, buffer.data(), buffer.size())) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
          if (event->len > 0 && WatchedName(event->name)) look = true;
          if ((event->mask & IN_Q_OVERFLOW) != 0) look = true;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    }
    if (look) Pass();
  }
  std::lock_guard lock(mutex_);
  running_ = false;
  changed_.notify_all();
}

}  // namespace qv::platform
