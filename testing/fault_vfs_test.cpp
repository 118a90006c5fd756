/*
 * Drives the fault injector against a real SQLite database in WAL mode and compares return codes
 * and row counts with what each injected fault should leave behind. The fixture installs the VFS,
 * then opens a scratch connection, and the tests go from plain writes through single and
 * persistent faults to both loop helpers. Row counts are read through the same connection that
 * took the fault, so they also show that it still works afterwards.
 */
#include "testing/fault_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <numeric>
#include <string>
#include <vector>

#include "testing/temp_device.h"

namespace qv::testing {
namespace {

// A scratch database of its own, opened through whatever VFS is the default.
class FaultVfsTest : public DeviceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FaultVfs::Install());
    DeviceTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the code below would go on with a half-made device.
    if (HasFatalFailure()) return;
    ASSERT_EQ(sqlite3_open(HostPath("scratch.sqlite").c_str(), &db_), SQLITE_OK);
    // Without extended codes a failed write would come back as plain SQLITE_IOERR and never match
    // SQLITE_IOERR_WRITE.
    sqlite3_extended_result_codes(db_, 1);
    ASSERT_EQ(Text("PRAGMA journal_mode=WAL"), "wal");
    ASSERT_EQ(Exec("CREATE TABLE t(x INTEGER)"), SQLITE_OK);
  }
  void TearDown() override {
    // Closing the last WAL connection can checkpoint and so write; a fault still armed would hit
    // that.
    FaultVfs::Reset();
    sqlite3_close(db_);
    DeviceTest::TearDown();
  }

  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  std::string Text(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return out;
  }
  // A failed query gives an empty text, on which stoi throws, so it cannot pass for zero rows.
  int Rows() { return std::stoi(Text("SELECT count(*) FROM t")); }

  sqlite3* db_ = nullptr;
};

TEST_F(FaultVfsTest, IsTheDefaultAndPassesWritesThrough) {
  EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, "qv_fault");
  FaultVfs::Reset();
  ASSERT_EQ(Exec("INSERT INTO t VALUES(1)"), SQLITE_OK);
  EXPECT_GT(FaultVfs::WritesSeen(), 0);
  EXPECT_FALSE(FaultVfs::Triggered());

  // A second connection reads the WAL through the shared-memory calls.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(HostPath("scratch.sqlite").c_str(), &other), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT count(*) FROM t", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
  sqlite3_finalize(stmt);
  sqlite3_close(other);
}

TEST_F(FaultVfsTest, FailsTheNthWriteOnceOrFromThenOn) {
  struct Case {
    bool persistent;
    int laterInsertsThatFail;
  };
  // Starting from 0 rows, the first case ends with 3 later inserts plus the final one, 4 in all.
  // The persistent case then starts at 4 and must still find 4 after its failures.
  for (const Case& c : {Case{false, 0}, Case{true, 3}}) {
    SCOPED_TRACE(c.persistent ? "persistent" : "once");
    const int before = Rows();
    FaultVfs::FailNthWrite(1, c.persistent);
    EXPECT_EQ(Exec("INSERT INTO t VALUES(1)"), SQLITE_IOERR_WRITE);
    EXPECT_EQ(FaultVfs::FaultsInjected(), 1);
    int failed = 0;
    for (int i = 0; i < 3; ++i)
      failed += Exec("INSERT INTO t VALUES(2)") != SQLITE_OK;
    EXPECT_EQ(failed, c.laterInsertsThatFail);
    EXPECT_EQ(FaultVfs::FaultsInjected() > 1, c.persistent);
    FaultVfs::Reset();
    EXPECT_EQ(Rows(), before + 3 - c.laterInsertsThatFail);
    EXPECT_EQ(Exec("INSERT INTO t VALUES(3)"), SQLITE_OK);
  }
}

TEST_F(FaultVfsTest, LoopReachesEveryWriteOfTheOperation) {
  for (bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "persistent" : "once");
    int expectedRows = 0;
    int lastN = 0;
    const int faulted = ForEachWriteFault(
        [&] { expectedRows = Rows(); },
        [&] { return Exec("BEGIN; INSERT INTO t VALUES(1); INSERT INTO t VALUES(2); COMMIT"); },
        [&](int rc, int n, bool injected) {
          lastN = n;
          // A failed statement can leave the transaction open, and this connection would then
          // count its own uncommitted rows. With no transaction open the ROLLBACK just fails,
          // which is ignored.
          Exec("ROLLBACK");
          EXPECT_EQ(rc == SQLITE_OK, !injected) << "write " << n;
          EXPECT_EQ(Rows(), expectedRows + (rc == SQLITE_OK ? 2 : 0)) << "write " << n;
        },
        persistent);
    EXPECT_GT(faulted, 0);
    // The clean last run is checked too: with faults at writes 1 to 3, the last n is 4.
    EXPECT_EQ(lastN, faulted + 1);
  }
}

TEST_F(FaultVfsTest, ShortLoopRunsUntilAnOperationWritesUnharmed) {
  std::vector<int> runs;
  const int faulted = ForEachWriteFault([&](int n) {
    runs.push_back(n);
    const int before = Rows();
    const int rc = Exec("INSERT INTO t VALUES(1)");
    EXPECT_EQ(Rows(), before + (rc == SQLITE_OK ? 1 : 0)) << "write " << n;
  });
  ASSERT_GT(faulted, 0);
  std::vector<int> expected(static_cast<std::size_t>(faulted) + 1);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(runs, expected);
  // Each faulted insert left nothing, so only the final clean run added a row.
  EXPECT_EQ(Rows(), 1);
}

}  // namespace
}  // namespace qv::testing
