// Write-fault injection for everything the process stores through SQLite.
//
// FaultVfs is an SQLite VFS that wraps the platform's real one and passes every call
// through, except that it can be told to fail the Nth write-type call (xWrite,
// xTruncate and xSync, counted together over all files: databases, WAL, journals) and,
// when persistent, every one after it, as a full disk or a failing card would.
//
// Usage:
//  1. Install() first, then make the device: only connections opened after Install go
//     through it (DeviceTest subclasses install in SetUp before the device is made).
//  2. Arm with FailNthWrite(n, persistent); Reset() disarms and clears the counters.
//  3. ForEachWriteFault runs an operation with the fault at write 1, 2, 3 ... until a run
//     in which no fault was injected, so a test can require, for every failure point,
//     either the full effect or a clean error with nothing changed.
//
// Threading: the counters are process-wide and atomic; arm and disarm from the test's
// main thread while no other thread writes.
#pragma once

#include <gtest/gtest.h>

#include <utility>

namespace qv::testing {

class FaultVfs {
 public:
  // Registers the VFS as the default one; later calls do nothing. False when SQLite
  // has no VFS to wrap or refuses the registration.
  static bool Install();
  static bool Installed();

  // Fails the nth write-type call from now on (n >= 1); with `persistent` every later
  // one fails too. Clears the counters.
  static void FailNthWrite(int n, bool persistent = false);
  // Disarms and clears the counters.
  static void Reset();
  // Stops injecting but keeps the counters, so a test can check and clean up.
  static void Disarm();

  // Write-type calls seen since the last FailNthWrite or Reset.
  static int WritesSeen();
  // True when a fault was injected since the last FailNthWrite or Reset.
  static bool Triggered();
  // How many faults were injected since the last FailNthWrite or Reset.
  static int FaultsInjected();
};

// Upper bound on the runs of a fault loop: an operation that keeps writing past it is
// a fault of its own.
inline constexpr int kMaxFaultRuns = 10000;

// Runs `prepare()` with no fault armed, then `op()` (which returns its result, e.g. an
// error code) with the nth write failing, then
// `check(result, n, injected)` with faults disarmed, for n = 1, 2, ... until a run in
// which no fault was injected (that last run is checked too). Returns the number of
// runs in which a fault was injected; tests expect it to be positive, so that an
// operation that never reached the disk cannot pass unnoticed.
template <class Prepare, class Op, class Check>
int ForEachWriteFault(Prepare&& prepare, Op&& op, Check&& check, bool persistent = false) {
  int faulted = 0;
  for (int n = 1; n <= kMaxFaultRuns; ++n) {
    FaultVfs::Reset();
    prepare();
    FaultVfs::FailNthWrite(n, persistent);
    auto result = op();
    const bool injected = FaultVfs::Triggered();
    FaultVfs::Reset();
    check(std::as_const(result), n, injected);
    if (::testing::Test::HasFatalFailure()) return faulted;
    if (!injected) return faulted;
    ++faulted;
  }
  ADD_FAILURE() << "the operation still wrote after " << kMaxFaultRuns << " faulted runs";
  return faulted;
}

// The short form: op(n) runs with the nth write failing and checks what it needs to
// while the fault is still armed (reads are never failed). Returns as the long form.
template <class F>
int ForEachWriteFault(F&& op, bool persistent = false) {
  int faulted = 0;
  for (int n = 1; n <= kMaxFaultRuns; ++n) {
    FaultVfs::FailNthWrite(n, persistent);
    op(n);
    const bool injected = FaultVfs::Triggered();
    FaultVfs::Reset();
    if (::testing::Test::HasFatalFailure() || !injected) return faulted;
    ++faulted;
  }
  ADD_FAILURE() << "the operation still wrote after " << kMaxFaultRuns << " faulted runs";
  return faulted;
}

}  // namespace qv::testing
