/*
 * Keeps one beeper for the process behind a mutex; MessageBeep rings a copy of it.
 */
#include "common/platform/windows/beep.h"

#include <mutex>
#include <utility>

namespace qv::platform {

namespace {

std::mutex& BeeperMutex() {
  static std::mutex mutex;
  return mutex;
}

Beeper& InstalledBeeper() {
  static Beeper beeper;
  return beeper;
}

}  // namespace

Beeper SetBeeper(Beeper beeper) {
  std::lock_guard lock(BeeperMutex());
  return std::exchange(InstalledBeeper(), std::move(beeper));
}

bool MessageBeep(std::uint32_t type) {
  Beeper beeper;
  {
    std::lock_guard lock(BeeperMutex());
    // Calling a copy after unlocking lets a beeper call SetBeeper without deadlocking on this
    // mutex.
    beeper = InstalledBeeper();
  }
  if (beeper) beeper(type);
  return true;
}

}  // namespace qv::platform
