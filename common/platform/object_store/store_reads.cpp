/*
 * Reads runs of records by position, and can read the next run ahead on a second thread. FetchRows
 * picks one statement by order, direction and whether property lists are wanted, then fills the
 * caller's rows. Prefetcher runs it in Loop: Request posts a position and wakes the thread, and
 * Take waits for the result and swaps it with the caller's run. Each Take that matches the request
 * uses it up, so another Request must come before the next one.
 */
#include "common/platform/object_store/store_reads.h"

namespace qv::platform::store {

// Forward includes `from` and backward excludes it, so the two meet without overlap: from oid 2
// among 1, 2, 3, forward gives 2, 3 and backward gives 1. The oid breaks ties between equal keys.
// `rows` is never shrunk, so only the returned number of elements is valid.
int FetchRows(sql::Connection& conn, Oid db, int ord, bool forward, const Tuple& from,
              std::int64_t offset, std::size_t limit, bool withProps, std::vector<Row>& rows,
              LargePageBuffer& bytes) {
  const bool sorted = ord >= 0;
  const char* sql = nullptr;
  if (sorted) {
    if (forward) {
      // SQLite keeps the left table of a CROSS JOIN as the outer loop, so sortkeys drives the
      // scan.
      sql = withProps ? "SELECT s.key, s.oid, r.props FROM sortkeys AS s CROSS JOIN records AS r "
                        "ON r.db=s.db AND r.oid=s.oid WHERE s.db=?1 AND s.ord=?2 "
                        "AND (s.key, s.oid) >= (?3, ?4) ORDER BY s.key, s.oid LIMIT ?5 OFFSET ?6"
                      : "SELECT key, oid FROM sortkeys WHERE db=?1 AND ord=?2 "
                        "AND (key, oid) >= (?3, ?4) ORDER BY key, oid LIMIT ?5 OFFSET ?6";
    } else {
      sql = withProps ? "SELECT s.key, s.oid, r.props FROM sortkeys AS s CROSS JOIN records AS r "
                        "ON r.db=s.db AND r.oid=s.oid WHERE s.db=?1 AND s.ord=?2 "
                        "AND (s.key, s.oid) < (?3, ?4) ORDER BY s.key DESC, s.oid DESC "
                        "LIMIT ?5 OFFSET ?6"
                      : "SELECT key, oid FROM sortkeys WHERE db=?1 AND ord=?2 "
                        "AND (key, oid) < (?3, ?4) ORDER BY key DESC, oid DESC LIMIT ?5 OFFSET ?6";
    }
  } else {
    if (forward) {
      sql = withProps ? "SELECT NULL, oid, props FROM records WHERE db=?1 "
                        "AND oid >= ?4 ORDER BY oid LIMIT ?5 OFFSET ?6"
                      : "SELECT NULL, oid FROM records WHERE db=?1 "
                        "AND oid >= ?4 ORDER BY oid LIMIT ?5 OFFSET ?6";
    } else {
      sql = withProps ? "SELECT NULL, oid, props FROM records WHERE db=?1 "
                        "AND oid < ?4 ORDER BY oid DESC LIMIT ?5 OFFSET ?6"
                      : "SELECT NULL, oid FROM records WHERE db=?1 "
                        "AND oid < ?4 ORDER BY oid DESC LIMIT ?5 OFFSET ?6";
    }
  }
  conn.BeginRead();
  auto s = conn.Prepare(sql);
  if (!s) return -1;
  // The creation-order statements don't use ?2 and ?3, but SQLite numbers parameters up to the
  // highest index, so these binds stay in range.
  s.Bind(1, ToUint(db)).Bind(2, ord).Bind(3, KeyBytes(from.key)).Bind(4, from.oid);
  s.Bind(5, static_cast<std::int64_t>(limit)).Bind(6, offset);
  if (withProps) bytes.Clear();
  std::size_t n = 0;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    if (n == rows.size()) rows.emplace_back();
    Row& row = rows[n];
    if (sorted) {
      auto key = s.Blob(0);
      row.key.assign(reinterpret_cast<const char*>(key.data()), key.size());
    } else {
      row.key.clear();  // creation order has no key
    }
    row.oid = s.Int(1);
    row.props = {};
    if (withProps) {
      auto props = s.Blob(2);
      // When the buffer already holds records, the fetch ends here without counting this row. With
      // nothing in it, the record goes into the row's own vector, so one too large for the buffer
      // is still returned and the reader moves on.
      if (const std::uint8_t* copy = bytes.Append(props)) {
        row.props = {copy, props.size()};
      } else if (n > 0 && bytes.used() > 0) {
        break;  // the buffer is full: the next fetch starts at this record
      } else {
        row.own.assign(props.begin(), props.end());
        row.props = row.own;
      }
    }
    ++n;
  }
  // SQLITE_ROW remains when the loop was left early on a full buffer, which is no error.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return -1;
  return static_cast<int>(n);
}

// The thread starts inside the initialiser list, so thread_ must stay the last member: Loop uses
// the mutex, conditions and state at once.
Prefetcher::Prefetcher(std::filesystem::path file, std::shared_ptr<sql::Connection> counts, Oid db,
                       int ord)
    : file_(std::move(file)), counts_(std::move(counts)), db_(db), ord_(ord), thread_([this] {
        Loop();
      }) {}

// Joining waits for a fetch in progress to finish; Loop sees stop_ when it next waits.
Prefetcher::~Prefetcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Replaces a finished run not yet taken, and raising asked_ makes Loop discard a fetch under way.
void Prefetcher::Request(const Tuple& from, std::size_t limit) {
  {
    std::lock_guard lock(mutex_);
    from_ = from;
    limit_ = limit;
    ++asked_;
    state_ = State::kAsked;
  }
  wake_.notify_all();
}

bool Prefetcher::Take(const Tuple& from, std::uint64_t changeCount, Run& run, std::size_t* count) {
  std::unique_lock lock(mutex_);
  if (state_ == State::kIdle || from_.oid != from.oid || from_.key != from.key) return false;
  done_.wait(lock, [&] { return state_ == State::kReady; });
  // The request is spent even if the run is refused below.
  state_ = State::kIdle;
  if (found_ <= 0 || stamp_ != changeCount) return false;
  // The caller's old rows and buffer become the spare, which the next fetch overwrites.
  std::swap(run.rows, spare_.rows);
  std::swap(run.bytes, spare_.bytes);
  *count = static_cast<std::size_t>(found_);
  return true;
}

void Prefetcher::Loop() {
  // Its own connection: connections never cross threads. Each fetch is one statement,
  // so the connection holds no read transaction between fetches.
  std::unique_ptr<sql::Connection> conn;
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stop_ || state_ == State::kAsked; });
    if (stop_) return;
    state_ = State::kFetching;
    const std::uint64_t asked = asked_;
    const Tuple from = from_;
    const std::size_t limit = limit_;
    // Unlocked so that Request need not wait for the fetch. The spare run is still Loop's alone,
    // as Take touches it only in kReady.
    lock.unlock();
    if (!conn) conn = sql::Connection::Open(file_, sql::OpenMode::kReadWrite);
    // The count is taken before the fetch's statement fixes its view of the store.
    const std::uint64_t stamp = counts_->ChangeCount();
    const int found =
        conn ? FetchRows(*conn, db_, ord_, true, from, 0, limit, true, spare_.rows, *spare_.bytes)
             : -1;
    lock.lock();
    // Request has set kAsked again, so the wait above returns at once.
    if (asked != asked_) continue;  // asked again meanwhile: fetch that instead
    stamp_ = stamp;
    found_ = found;
    state_ = State::kReady;
    done_.notify_all();
  }
}

}  // namespace qv::platform::store
