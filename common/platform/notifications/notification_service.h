// The notification service: one thread that starts each timed notification
// (notifications.h) when the device clock reaches its time, and otherwise sleeps.
//
// Rules kept on purpose (tests pin each one):
//  1. Each pass fires everything due (FireDueNotifications: claimed and removed, then
//     started), then reads the first time left and sleeps until then. The first pass runs
//     at Start, so what fell due while no service ran fires at once.
//  2. The sleep is a host timer set to the absolute host time at which the device clock
//     reaches the first notification (the clock's offset and zone taken into account),
//     which also ends when the host's clock is set. No time-out besides it: with nothing
//     due the thread sleeps until something changes.
//  3. It wakes at once when the notification table or the registry (where the clock's
//     offset lives) is written by any process: it watches their files in `.system/`
//     (inotify). Its own writes do not wake it.
//  4. While the device clock is pinned (ScopedClockOverride) the clock does not move by
//     itself, so no timer is set for a later time; a test that moves the pinned clock
//     calls Wake(). A notification the pinned clock has reached but the pass did not
//     claim (written just after the claim, its event drained) sets the timer to now.
//  5. Every return from the sleep counts as one wake-up (WakeUps()); each finished pass
//     counts in Passes(). Tests wait for a pass (WaitForPasses), never for a time.
//
// Threading:
//  1. Start, Stop and the destructor are called by the owner's thread. Wake, the counters,
//     WaitForPasses and TimerDeadline may be called from any thread.
//  2. The callback runs on the service's thread, once per claimed notification, after its
//     program was started or failed to start.
//  3. The service works on the device that is current when Start is called; the owner
//     does not change the process's device while it runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/platform/notifications/notifications.h"
#include "common/platform/time.h"

namespace qv::platform {

class NotificationService {
 public:
  using FiredCallback = std::function<void(const FiredNotification&)>;

  explicit NotificationService(FiredCallback onFired = {});
  ~NotificationService();  // stops and joins
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // Starts the thread on the current device. False, with the last error set, when the
  // table or the watch cannot be set up, or when it runs already.
  bool Start();
  // Ends the thread and waits for it; nothing when it does not run.
  void Stop();
  // Makes the thread look again now (a moved clock override, rule 4).
  void Wake();

  std::uint64_t WakeUps() const;
  std::uint64_t Passes() const;
  std::uint64_t Fired() const;
  // Waits until at least `count` passes have finished; false on time-out or when the
  // thread has ended.
  bool WaitForPasses(std::uint64_t count, std::chrono::milliseconds timeout) const;
  // The host UTC time the timer is set to after the last pass; nothing when none is set.
  std::optional<FileTime> TimerDeadline() const;
  // The last failure of a pass (the table could not be read or written), empty when none.
  std::string LastFailure() const;

 private:
  void Run();
  void Pass();
  bool OpenHandles();
  void CloseHandles();
  void DrainWatch();

  FiredCallback onFired_;
  std::thread thread_;
  int watchFd_ = -1;
  int wakeFd_ = -1;
  int timerFd_ = -1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool running_ = false;
  bool stopping_ = false;
  std::uint64_t wakeUps_ = 0;
  std::uint64_t passes_ = 0;
  std::uint64_t fired_ = 0;
  std::optional<FileTime> deadline_;
  std::string failure_;
};

}  // namespace qv::platform
