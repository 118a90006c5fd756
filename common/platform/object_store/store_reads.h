// Runs of records fetched from the object store for a handle's reads (internal to the
// platform layer; see object_store.cpp).
//
// Threading: a Run belongs to one thread at a time. A Prefetcher is used by the thread
// of the handle that owns it; its own thread only fills the spare run, under its mutex,
// and the two runs change hands in Take.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/device/sqlite_db.h"
#include "common/platform/large_pages.h"
#include "common/platform/object_store/object_store.h"

namespace qv::platform::store {

// Room for the records of one fetch; a fetch that fills it ends early.
inline constexpr std::size_t kRunCapacity = 8u << 20;

// A position in a handle's order: the record with this key and identifier, or the gap
// where it would stand.
struct Tuple {
  std::string key;
  std::int64_t oid = 0;
};

inline std::span<const std::uint8_t> KeyBytes(const std::string& key) {
  return {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()};
}

// A record fetched for a read. Its property list is copied into the run's buffer (or,
// when it does not fit there, into the row itself).
struct Row {
  std::string key;
  std::int64_t oid = 0;
  std::span<const std::uint8_t> props;
  std::vector<std::uint8_t> own;
};

// The records of one fetch and the buffer their property lists are in.
struct Run {
  std::vector<Row> rows;
  std::unique_ptr<LargePageBuffer> bytes = std::make_unique<LargePageBuffer>(kRunCapacity);
};

// Up to `limit` rows of database `db` in sort order `ord` (-1: creation order), from
// `from` forward (at or after it) or backward (before it), skipping `offset`, with their
// property lists when asked (into `bytes`). Returns the number of rows, -1 on error;
// fewer than `limit` also when `bytes` fills.
int FetchRows(sql::Connection& conn, Oid db, int ord, bool forward, const Tuple& from,
              std::int64_t offset, std::size_t limit, bool withProps, std::vector<Row>& rows,
              LargePageBuffer& bytes);

// Fetches the next run of a long forward stream on a thread of its own, through a
// connection of its own to the same store file, while the handle's reader works through
// the current run. A run is handed over only if no change was committed on the device
// since it was fetched: `counts` is the handle's connection, whose change count is read.
class Prefetcher {
 public:
  Prefetcher(std::filesystem::path file, std::shared_ptr<sql::Connection> counts, Oid db, int ord);
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Asks for `limit` records from `from` on, in place of any earlier request.
  void Request(const Tuple& from, std::size_t limit);
  // Swaps the run asked for from `from` into `run`, waiting for it if need be, and sets
  // *count. False, with nothing swapped, when no run was asked for from there, its fetch
  // failed, or the change count is no longer `changeCount`, the one `run` was read at.
  bool Take(const Tuple& from, std::uint64_t changeCount, Run& run, std::size_t* count);

 private:
  enum class State { kIdle, kAsked, kFetching, kReady };
  void Loop();

  const std::filesystem::path file_;
  const std::shared_ptr<sql::Connection> counts_;
  const Oid db_;
  const int ord_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stop_ = false;
  State state_ = State::kIdle;
  Tuple from_;
  std::size_t limit_ = 0;
  std::uint64_t asked_ = 0;  // counts requests, so that one made during a fetch is seen
  Run spare_;
  std::uint64_t stamp_ = 0;
  int found_ = 0;
  std::thread thread_;
};

}  // namespace qv::platform::store
