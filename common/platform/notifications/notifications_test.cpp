/*
 * Exercises the notification table through its public calls against a test device: making,
 * changing, clearing, listing and firing, plus the mark file that timer changes close. Expected
 * lists are compared whole, so the tests count on a table that starts empty. Tests that fire pin
 * the clock first, through the fixture's zone, because an entry is due by comparing its stored
 * local time with the device's local time. The others never fire, so the current time does not
 * matter to them.
 */
#include "common/platform/notifications/notifications.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/notifications/notification_test_support.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using namespace qv::platform::testing;

// Berlin is an hour off UTC in winter: a due test that mixed up local and UTC time fails.
class NotificationTableTest : public qv::testing::DeviceTest {
 protected:
  // Must be in force before a test body calls UtcOf(noon_), which converts through the device's
  // zone just as the due check does.
  ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  // Local leaves the day of week unset, while a time read from the table has it filled in.
  // Comparisons therefore use WithDayOfWeek or AddMinutes, which both go through a file time.
  SystemTime noon_ = Local(2004, 12, 31, 12, 0);
};

// Keeps the order of the list, so a comparison checks the sorting as well as which notifications
// are present.
std::vector<NotificationHandle> Handles(const std::vector<NotificationInfo>& list) {
  std::vector<NotificationHandle> handles;
  for (const auto& info : list)
    handles.push_back(info.handle);
  return handles;
}

TEST_F(NotificationTableTest, HandlesAreNeverReused) {
  // With the clock at 12:00, the 11:55 entry is due and the 13:00 one is not.
  ScopedClockOverride clock(UtcOf(noon_));
  const NotificationHandle first = Add(AddMinutes(noon_, -5), u"first");
  const NotificationHandle cleared = Add(AddMinutes(noon_, 60), u"cleared");
  ASSERT_NE(first, kNoNotification) << LastErrorText();
  ASSERT_NE(cleared, kNoNotification) << LastErrorText();
  ASSERT_TRUE(CeClearUserNotification(cleared));
  // The last handle was cleared and the first fires: neither may come back.
  ASSERT_TRUE(FireDueNotifications().has_value());
  std::set<std::uint32_t> seen{ToUint(first), ToUint(cleared)};
  const NotificationHandle third = Add(noon_, u"third");
  // The set refuses a handle it already holds. In a fresh table the first two are 1 and 2; with
  // both rows gone, a plain SQLite row id would start again at 1, while AUTOINCREMENT goes on to
  // 3.
  EXPECT_TRUE(seen.insert(ToUint(third)).second);

  // Another thread, and a new connection once the device is chosen again: the numbers
  // come from the file, not from anything the process remembers.
  NotificationHandle fromThread = kNoNotification;
  std::thread([&] { fromThread = Add(noon_, u"thread"); }).join();
  EXPECT_TRUE(seen.insert(ToUint(fromThread)).second);
  SetDeviceRoot(DeviceRoot());
  // Removes the highest handle again, now through the reopened connection. With 3 left in the
  // table and 4 just cleared, numbering from the highest remaining row would hand out 4 a second
  // time.
  ASSERT_TRUE(CeClearUserNotification(fromThread));
  const NotificationHandle afterReopen = Add(noon_, u"reopened");
  EXPECT_TRUE(seen.insert(ToUint(afterReopen)).second);
  // A failed Add returns 0, which the set would accept once as new; this catches such a failure in
  // the later calls.
  EXPECT_EQ(seen.count(0), 0u);
}

TEST_F(NotificationTableTest, ChangeInPlaceKeepsTheHandle) {
  const NotificationHandle other = Add(AddMinutes(noon_, 30), u"other");
  const NotificationHandle handle = Add(noon_, u"OpenAlarmNote noinfo");
  ASSERT_NE(handle, kNoNotification) << LastErrorText();

  const SystemTime later = Local(2005, 1, 2, 8, 15, 30);
  // Moves the entry from noon to two days later, past the 12:30 one, so its place in the list must
  // change from first to second while its handle stays.
  EXPECT_EQ(Set(handle, later, u"\\Windows\\Other.exe", u"OpenAlarmNote \\My Documents\\a b.pwi"),
            handle);
  const auto list = ListNotifications();
  ASSERT_TRUE(list.has_value()) << LastErrorText();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->at(0).handle, other);
  EXPECT_EQ(list->at(0).arguments, u"other");
  const NotificationInfo expected{handle, WithDayOfWeek(later), u"\\Windows\\Other.exe",
                                  u"OpenAlarmNote \\My Documents\\a b.pwi"};
  EXPECT_EQ(list->at(1), expected);
}

TEST_F(NotificationTableTest, ClearRemovesOnlyThatNotification) {
  const NotificationHandle kept = Add(noon_, u"kept");
  // Shares its time with the kept one, so a removal that went by time instead of handle would take
  // both.
  const NotificationHandle cleared = Add(noon_, u"cleared");
  ASSERT_TRUE(CeClearUserNotification(cleared)) << LastErrorText();
  EXPECT_EQ(Handles(ListNotifications().value()), std::vector<NotificationHandle>{kept});

  // Gone is gone: clearing or changing it again is refused, as is a handle never made.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CeClearUserNotification(cleared));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(ERROR_SUCCESS);
  // The UPDATE matches no row, and that must be reported as an error, not turned into a new
  // notification.
  EXPECT_EQ(Set(cleared, noon_, u"x.exe", u""), kNoNotification);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CeClearUserNotification(NotificationHandle{0x7FFF0000}));
  EXPECT_FALSE(CeClearUserNotification(kNoNotification));
  EXPECT_EQ(Handles(ListNotifications().value()), std::vector<NotificationHandle>{kept});
}

TEST_F(NotificationTableTest, RefusesTriggersItCannotKeep) {
  struct Case {
    const char* what;
    std::uint32_t type;
    std::u16string program;
    std::u16string arguments;
    SystemTime start;
  };
  // The explicit length is needed: built from the pointer alone, the string would end before the
  // NUL and be valid.
  const std::u16string nul(u"a\0b", 3);
  const Case cases[] = {
      {"event trigger", CNT_EVENT, u"x.exe", u"", noon_},
      {"period trigger", CNT_PERIOD, u"x.exe", u"", noon_},
      {"no program", CNT_TIME, u"", u"", noon_},
      {"NUL in the program", CNT_TIME, nul, u"", noon_},
      {"NUL in the arguments", CNT_TIME, u"x.exe", nul, noon_},
      {"month 13", CNT_TIME, u"x.exe", u"", Local(2004, 13, 1, 0, 0)},
      {"hour 24", CNT_TIME, u"x.exe", u"", Local(2004, 12, 31, 24, 0)},
  };
  const NotificationHandle existing = Add(noon_, u"existing");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CeNotificationTrigger trigger;
    trigger.dwType = c.type;
    trigger.lpszApplication = c.program;
    trigger.lpszArguments = c.arguments;
    trigger.stStartTime = c.start;
    // Each trigger is tried as a new notification and as a change of an existing one, since both
    // must be refused before anything is written.
    for (NotificationHandle handle : {kNoNotification, existing}) {
      SetLastError(ERROR_SUCCESS);
      EXPECT_EQ(CeSetUserNotificationEx(handle, &trigger), kNoNotification);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
  }
  EXPECT_EQ(CeSetUserNotificationEx(kNoNotification, nullptr), kNoNotification);
  const auto list = ListNotifications().value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].arguments, u"existing");  // a refused change changed nothing
}

TEST_F(NotificationTableTest, ListIsByTimeThenHandle) {
  const NotificationHandle late = Add(AddMinutes(noon_, 1), u"late");
  const NotificationHandle sameA = Add(noon_, u"same a");
  const NotificationHandle early = Add(AddMinutes(noon_, -24 * 60), u"early");
  const NotificationHandle sameB = Add(noon_, u"same b");
  // A second matters: the order keeps the seconds of the time.
  const NotificationHandle secondLater = Add(Local(2004, 12, 31, 12, 0, 1), u"second");
  // Creation order differs from the expected order, and only the two noon entries fall back to the
  // handle to decide.
  EXPECT_EQ(Handles(ListNotifications().value()),
            (std::vector<NotificationHandle>{early, sameA, sameB, secondLater, late}));
  EXPECT_EQ(NextNotificationTime(), AddMinutes(noon_, -24 * 60));
  for (auto h : {late, sameA, early, sameB, secondLater})
    ASSERT_TRUE(CeClearUserNotification(h));
  // min(due) over an empty table still yields one row, holding NULL, which must come back as no
  // time and not as time zero.
  EXPECT_EQ(NextNotificationTime(), std::nullopt);
  EXPECT_EQ(ListNotifications().value(), std::vector<NotificationInfo>{});
}

TEST_F(NotificationTableTest, FireStartsExactlyTheDueOnesOnce) {
  // The device reads 12:00 local (11:00 UTC): 12:00 is due, 12:01 is not.
  ScopedClockOverride clock(UtcOf(noon_));
  Launches launches;
  const NotificationHandle before = Add(AddMinutes(noon_, -90), u"OpenAlarmNote before");
  const NotificationHandle atNoon = Add(noon_, u"OpenAlarmNote at noon");
  const NotificationHandle missing = Add(noon_, u"x", u"NoSuchProgram.exe");
  const NotificationHandle after = Add(AddMinutes(noon_, 1), u"OpenAlarmNote after");

  const auto fired = FireDueNotifications();
  ASSERT_TRUE(fired.has_value()) << LastErrorText();
  ASSERT_EQ(fired->size(), 3u);
  EXPECT_EQ(fired->at(0).info.handle, before);
  EXPECT_EQ(fired->at(1).info.handle, atNoon);
  EXPECT_EQ(fired->at(2).info.handle, missing);
  EXPECT_TRUE(fired->at(0).started) << fired->at(0).error;
  EXPECT_TRUE(fired->at(1).started) << fired->at(1).error;
  // A program that is not there does not start, and its notification is gone all the same.
  EXPECT_FALSE(fired->at(2).started);
  EXPECT_NE(fired->at(2).error.find("NoSuchProgram"), std::string::npos) << fired->at(2).error;
  // Sorted by text, not by start order, so "at noon" precedes "before" although the latter started
  // first. The programs run on their own, hence the wait.
  EXPECT_EQ(launches.WaitFor(2),
            (std::vector<std::string>{"OpenAlarmNote at noon", "OpenAlarmNote before"}));
  EXPECT_EQ(Handles(ListNotifications().value()), std::vector<NotificationHandle>{after});

  // Nothing fires twice; the next minute fires the last one.
  EXPECT_EQ(FireDueNotifications().value().size(), 0u);
  // The clock now reads exactly 12:01, the entry's own time, so this also checks that the limit is
  // inclusive.
  clock.AdvanceSeconds(60);
  const auto next = FireDueNotifications().value();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].info.handle, after);
  // Counts the records of the whole test: two from the first firing plus this one.
  EXPECT_EQ(launches.WaitFor(3).size(), 3u);
}

TEST_F(NotificationTableTest, ConcurrentFiringClaimsEachOnce) {
  ScopedClockOverride clock(UtcOf(noon_));
  constexpr int kCount = 60;
  std::set<std::uint32_t> made;
  for (int i = 0; i < kCount; ++i) {
    // Due times run from 12:00 back to 11:01, so all are due at once. The program does not exist,
    // but a failed start still counts as a claim.
    made.insert(ToUint(Add(AddMinutes(noon_, -i), u"n", u"NoSuchProgram.exe")));
  }
  // Four threads fire at once; each claim is a transaction of its own.
  std::vector<std::uint32_t> claimed[4];
  std::vector<std::thread> threads;
  for (auto& mine : claimed) {
    // Each thread appends to its own vector, so no lock is needed; the vectors are read only after
    // the joins.
    threads.emplace_back([&mine] {
      for (int round = 0; round < 20; ++round) {
        const auto fired = FireDueNotifications();
        if (!fired) continue;  // busy: the next round tries again
        for (const auto& one : *fired)
          mine.push_back(ToUint(one.info.handle));
      }
    });
  }
  for (auto& t : threads)
    t.join();
  // Picks up whatever is left if the threads' rounds came back without a claim.
  const auto rest = FireDueNotifications();
  ASSERT_TRUE(rest.has_value()) << LastErrorText();
  for (const auto& one : *rest)
    claimed[0].push_back(ToUint(one.info.handle));
  std::vector<std::uint32_t> all;
  for (const auto& mine : claimed)
    all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  // Duplicates are kept in the sorted list, so a handle claimed twice makes it longer than the set
  // and a lost one makes it shorter.
  EXPECT_EQ(all, std::vector<std::uint32_t>(made.begin(), made.end()));
}

// Each change of the timers closes the mark after its commit, so that the service, which
// reads after the mark's event, always sees the change (a database file's own events may
// come before the commit is visible).
TEST_F(NotificationTableTest, EveryTimerChangeClosesTheMarkAfterwards) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, SystemFolder(root()).c_str(), IN_CLOSE_WRITE), 0);
  // Reads all queued events and counts the closes of the mark, so each call reports only what
  // happened since the previous one. The descriptor does not block, so the loop ends once the
  // queue is empty.
  const auto marks = [watch] {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(watch, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name) == "timers-changed") ++count;
        // Records vary in length: the header is followed by len bytes of padded name, and the next
        // record starts after both.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  };
  const NotificationHandle handle = Add(noon_, u"x");
  EXPECT_EQ(marks(), 1) << "set";
  ASSERT_TRUE(CeClearUserNotification(handle));
  EXPECT_EQ(marks(), 1) << "clear";
  // No row is deleted, so the call returns before it reaches MarkTimersChanged.
  EXPECT_FALSE(CeClearUserNotification(handle));
  EXPECT_EQ(marks(), 0) << "a clear that changed nothing";
  // Moving the clock changes when entries fall due, so it has to signal just as a table change
  // does.
  ASSERT_EQ(SetDeviceClockOffsetSeconds(3600), ERROR_SUCCESS);
  EXPECT_EQ(marks(), 1) << "clock offset";
  ASSERT_EQ(ResetDeviceClock(), ERROR_SUCCESS);
  EXPECT_EQ(marks(), 1) << "clock reset";
  close(watch);
}

}  // namespace
}  // namespace qv::platform
