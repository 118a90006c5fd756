#include "common/platform/notifications/notification_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/errors.h"
#include "common/platform/notifications/notification_test_support.h"
#include "common/platform/registry/registry.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using namespace qv::platform::testing;
using std::chrono::milliseconds;

// Only a guard against a hang: every wait below ends on an event long before it.
constexpr milliseconds kGuard{30'000};

// What a service fired, as its callback saw it; a test waits for a count.
class FiredLog {
 public:
  NotificationService::FiredCallback Callback() {
    return [this](const FiredNotification& one) {
      std::lock_guard lock(mutex_);
      handles_.push_back(ToUint(one.info.handle));
      changed_.notify_all();
    };
  }
  std::vector<std::uint32_t> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kGuard, [&] { return handles_.size() >= count; });
    return handles_;
  }
  std::vector<std::uint32_t> Handles() {
    std::lock_guard lock(mutex_);
    return handles_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint32_t> handles_;
};

class NotificationServiceTest : public qv::testing::DeviceTest {
 protected:
  // The local time the device reads now (real clock, or the pinned one).
  static SystemTime LocalNow() {
    SystemTime now;
    GetLocalTime(&now);
    now.wMilliseconds = 0;
    return now;
  }

  ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  SystemTime noon_ = Local(2004, 12, 31, 12, 0);
  FiredLog log_;
};

TEST_F(NotificationServiceTest, FiresWhatFellDueWhileItWasNotRunning) {
  ScopedClockOverride clock(UtcOf(noon_));
  Launches launches;
  const NotificationHandle old = Add(AddMinutes(noon_, -600), u"OpenAlarmNote old");
  const NotificationHandle recent = Add(AddMinutes(noon_, -1), u"OpenAlarmNote recent");
  const NotificationHandle future = Add(AddMinutes(noon_, 60), u"OpenAlarmNote future");

  NotificationService service(log_.Callback());
  ASSERT_TRUE(service.Start()) << LastErrorText();
  ASSERT_TRUE(service.WaitForPasses(1, kGuard));
  EXPECT_EQ(service.Fired(), 2u);
  EXPECT_EQ(log_.Handles(), (std::vector<std::uint32_t>{ToUint(old), ToUint(recent)}));
  EXPECT_EQ(launches.WaitFor(2),
            (std::vector<std::string>{"OpenAlarmNote old", "OpenAlarmNote recent"}));
  const auto left = ListNotifications().value();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].handle, future);
  // A pinned clock does not move by itself: no timer, the service waits for a change.
  EXPECT_EQ(service.TimerDeadline(), std::nullopt);
  EXPECT_EQ(service.LastFailure(), "");
}

TEST_F(NotificationServiceTest, WakesWhenTheTableChanges) {
  ScopedClockOverride clock(UtcOf(noon_));
  NotificationService service(log_.Callback());
  ASSERT_TRUE(service.Start()) << LastErrorText();
  ASSERT_TRUE(service.WaitForPasses(1, kGuard));
  EXPECT_EQ(service.Fired(), 0u);

  // A notification made due by this thread is written, seen, fired.
  const NotificationHandle due = Add(AddMinutes(noon_, -1), u"due", u"NoSuchProgram.exe");
  EXPECT_EQ(log_.WaitFor(1), std::vector<std::uint32_t>{ToUint(due)});
  EXPECT_EQ(ListNotifications().value(), std::vector<NotificationInfo>{});

  // A future one is not fired when its writing wakes the service, but once the pinned
  // clock is moved to it and the service told.
  const std::uint64_t passes = service.Passes();
  const NotificationHandle later = Add(AddMinutes(noon_, 5), u"later", u"NoSuchProgram.exe");
  ASSERT_TRUE(service.WaitForPasses(passes + 1, kGuard));
  EXPECT_EQ(log_.Handles().size(), 1u);
  clock.AdvanceSeconds(5 * 60);
  service.Wake();
  EXPECT_EQ(log_.WaitFor(2), (std::vector<std::uint32_t>{ToUint(due), ToUint(later)}));
  service.Stop();  // the count is taken after the callbacks of a pass
  EXPECT_EQ(service.Fired(), 2u);
}

TEST_F(NotificationServiceTest, TimerFollowsTheClockOffsetAndWakesWhenItChanges) {
  // The real clock: the timer is set to the host time at which the device reaches the
  // notification's local time.
  const SystemTime inAnHour = AddMinutes(LocalNow(), 60);
  const NotificationHandle handle = Add(inAnHour, u"in an hour", u"NoSuchProgram.exe");
  NotificationService service(log_.Callback());
  ASSERT_TRUE(service.Start()) << LastErrorText();
  ASSERT_TRUE(service.WaitForPasses(1, kGuard));
  EXPECT_EQ(service.Fired(), 0u);
  EXPECT_EQ(service.TimerDeadline(), UtcOf(inAnHour));

  // Half an hour on: the same local time comes half an hour sooner by the host's clock.
  const std::uint64_t passes = service.Passes();
  ASSERT_EQ(SetDeviceClockOffsetSeconds(30 * 60), ERROR_SUCCESS);
  const FileTime sooner{UtcOf(inAnHour).value - 30 * 60 * kFileTimePerSecond};
  for (std::uint64_t pass = passes + 1;
       service.TimerDeadline() != sooner && service.WaitForPasses(pass, kGuard); ++pass) {
  }
  EXPECT_EQ(service.TimerDeadline(), sooner);
  EXPECT_EQ(service.Fired(), 0u);

  // Two hours on: it is due, and fires without waiting for any timer.
  ASSERT_EQ(SetDeviceClockOffsetSeconds(2 * 3600), ERROR_SUCCESS);
  EXPECT_EQ(log_.WaitFor(1), std::vector<std::uint32_t>{ToUint(handle)});
}

TEST_F(NotificationServiceTest, SleepsWithoutWakingWhileNothingIsDue) {
  // One notification due now, which the service's own claim removes, and one a day
  // ahead: after the first pass nothing may wake it, not its own write either.
  Add(AddMinutes(LocalNow(), -1), u"due", u"NoSuchProgram.exe");
  const SystemTime tomorrow = AddMinutes(LocalNow(), 24 * 60);
  Add(tomorrow, u"tomorrow", u"NoSuchProgram.exe");
  NotificationService service(log_.Callback());
  ASSERT_TRUE(service.Start()) << LastErrorText();
  ASSERT_TRUE(service.WaitForPasses(1, kGuard));
  EXPECT_EQ(service.Fired(), 1u);
  EXPECT_EQ(service.TimerDeadline(), UtcOf(tomorrow));

  // The stretch: a second pass must not come.
  EXPECT_FALSE(service.WaitForPasses(2, milliseconds(1500)));
  EXPECT_EQ(service.WakeUps(), 0u);
  EXPECT_EQ(service.Passes(), 1u);

  // A write to the registry (an unrelated value) is a change it looks at once.
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Test", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegWriteString(key, u"Value", u"x"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(service.WaitForPasses(2, kGuard));
  EXPECT_GE(service.WakeUps(), 1u);
  EXPECT_EQ(service.Fired(), 1u);
}

TEST_F(NotificationServiceTest, TwoServicesFireEachNotificationOnce) {
  ScopedClockOverride clock(UtcOf(noon_));
  // One log for both: the callbacks come from both service threads.
  NotificationService first(log_.Callback());
  NotificationService second(log_.Callback());
  ASSERT_TRUE(first.Start()) << LastErrorText();
  ASSERT_TRUE(second.Start()) << LastErrorText();
  ASSERT_TRUE(first.WaitForPasses(1, kGuard));
  ASSERT_TRUE(second.WaitForPasses(1, kGuard));

  constexpr std::size_t kCount = 40;
  std::set<std::uint32_t> made;
  for (std::size_t i = 0; i < kCount; ++i)
    made.insert(ToUint(Add(AddMinutes(noon_, -1), u"n", u"NoSuchProgram.exe")));
  // A handle fired twice would stand in the first kCount entries in place of another.
  std::vector<std::uint32_t> all = log_.WaitFor(kCount);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, std::vector<std::uint32_t>(made.begin(), made.end()));
}

TEST_F(NotificationServiceTest, StopsAndStartsAgain) {
  ScopedClockOverride clock(UtcOf(noon_));
  NotificationService service(log_.Callback());
  ASSERT_TRUE(service.Start()) << LastErrorText();
  EXPECT_FALSE(service.Start());  // runs already
  service.Stop();
  const NotificationHandle due = Add(noon_, u"due", u"NoSuchProgram.exe");
  ASSERT_TRUE(service.Start()) << LastErrorText();
  EXPECT_EQ(log_.WaitFor(1), std::vector<std::uint32_t>{ToUint(due)});
}

}  // namespace
}  // namespace qv::platform
