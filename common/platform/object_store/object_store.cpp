/*
 * Stores databases of property records in a SQLite file and lets callers create, open, seek, read
 * and change them through handles. A record's properties form one blob in `records`, and
 * `sortkeys` holds an entry for it under each sort order of its database, so both tables and the
 * record count change in one transaction. A handle keeps a position of sort key and identifier
 * that a seek sets, and a read takes the first record at or after it. Streaming handles buffer
 * rows ahead, and stamps of the change count show when buffered or kept rows are stale.
 */
#include "common/platform/object_store/object_store.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <unordered_map>

#include "common/platform/device/sqlite_db.h"
#include "common/platform/errors.h"
#include "common/platform/large_pages.h"
#include "common/platform/object_store/store_codec.h"
#include "common/platform/object_store/store_reads.h"
#include "common/platform/object_store/store_schema.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

using store::KeyBytes;
using store::Prefetcher;
using store::Run;
using store::Tuple;

// The mark of an object-store file ("QVOS") and its version.
constexpr std::int32_t kStoreApplicationId = 0x51564F53;
constexpr std::int32_t kStoreSchemaVersion = 0x51530001;
// Identifiers start well above the small numbers records carry (note and link numbers),
// so that mixing the two up shows at once.
constexpr std::int64_t kFirstOid = 0x00010001;
// The counter is a 64-bit SQLite integer, but identifiers have to stay within 32 bits; AllocateOid
// refuses to hand out anything above this limit.
constexpr std::int64_t kMaxOid = 0xFFFFFFFF;
// Streaming reads fetch this many records first and double up to the maximum: a read
// right after a seek (a re-check, a hit) fetches only the record it needs.
constexpr std::size_t kFirstBatch = 1;
// Undisturbed batches run 1, 2, 4 and so on to 256, so a stream has fetched 511 records in nine
// steps before its first batch of 512.
constexpr std::size_t kMaxBatch = 512;
constexpr int kStorePageSize = 32768;
// Memory that a handle may spend on records kept at its reader's request.
constexpr std::size_t kRetainBudget = 16u << 20;

// `records` and `sortkeys` are WITHOUT ROWID, so they are stored in primary key order: the first
// by identifier within a database, which is creation order because identifiers grow, the second by
// key and then identifier within one sort order. `ord` is the position of the sort order in the
// list held in `dbs.sorts`. A query names `records_oid` with INDEXED BY, and SQLite refuses to
// prepare it if that index is gone.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS dbs(
  oid INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  folded TEXT NOT NULL UNIQUE,
  type INTEGER NOT NULL,
  count INTEGER NOT NULL,
  sorts BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS records(
  db INTEGER NOT NULL,
  oid INTEGER NOT NULL,
  props BLOB NOT NULL,
  PRIMARY KEY(db, oid)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS records_oid ON records(oid);
CREATE TABLE IF NOT EXISTS sortkeys(
  db INTEGER NOT NULL,
  ord INTEGER NOT NULL,
  key BLOB NOT NULL,
  oid INTEGER NOT NULL,
  PRIMARY KEY(db, ord, key, oid)) WITHOUT ROWID;
)sql";

thread_local std::uint64_t tRecordsRead = 0;

std::shared_ptr<sql::Connection> Conn() {
  return sql::ThreadConnection(sql::Which::Store);
}

// Sets the last error and passes the result through, so that a failing path is one return
// statement. Paths that return a failure without it leave the last error as the failed call set
// it.
template <class T>
T Fail(ErrorCode code, T result) {
  SetLastError(code);
  return result;
}

struct DbRow {
  Oid oid = kNoOid;
  std::u16string name;
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  std::vector<SortOrderSpec> sorts;
};

// Loads a database's row by identifier or by name; false when there is none (last error
// set).
bool LoadDb(sql::Connection& conn, Oid oid, std::u16string_view name, DbRow* row) {
  // An empty name means lookup by identifier. Otherwise the name is case-folded and compared with
  // `folded`, and the identifier passed in is ignored.
  sql::Stmt s = name.empty()
                    ? conn.Prepare("SELECT oid, name, type, count, sorts FROM dbs WHERE oid=?1")
                    : conn.Prepare("SELECT oid, name, type, count, sorts FROM dbs WHERE folded=?2");
  if (!s) return false;
  auto folded = FoldCase(name);
  if (name.empty()) {
    s.Bind(1, ToUint(oid));
  } else {
    s.Bind(2, folded);
  }
  int rc = s.Step();
  // No row is an ordinary miss with its own error, which OidGetInfo looks for. Any other code is a
  // failure of SQLite.
  if (rc == SQLITE_DONE) return Fail(ERROR_FILE_NOT_FOUND, false);
  if (rc != SQLITE_ROW) return false;
  row->oid = static_cast<Oid>(s.Int(0));
  row->name = s.Text16(1);
  row->type = static_cast<std::uint32_t>(s.Int(2));
  row->count = static_cast<std::uint32_t>(s.Int(3));
  if (!codec::DecodeSortOrders(s.Blob(4), row->sorts)) return Fail(ERROR_BADDB, false);
  return true;
}

// Takes the next object identifier; 0 when the store cannot give one.
std::int64_t AllocateOid(sql::Connection& conn) {
  // SQLite carries out the whole UPDATE before it returns the first RETURNING row, so one step is
  // enough. The row gives the value before the increment: the first call leaves 65538 in the
  // counter and returns 65537. Databases and records draw on this same counter, so an identifier
  // names one object in the whole store.
  auto s = conn.Prepare("UPDATE meta SET value=value+1 WHERE name='next_oid' RETURNING value-1");
  if (!s || s.Step() != SQLITE_ROW) return 0;
  std::int64_t oid = s.Int(0);
  if (oid < kFirstOid || oid > kMaxOid) return Fail<std::int64_t>(ERROR_DISK_FULL, 0);
  return oid;
}

// The sort key of a stored record under one sort order.
bool RecordSortKey(std::span<const std::uint8_t> props, const SortOrderSpec& order,
                   std::string* key) {
  bool found = false;
  PropVal value;
  // A record without the property still gets a key, built from null, so it keeps a place in the
  // sort order. False means that the property bytes could not be searched.
  if (!codec::FindProp(props, order.propid, &found, &value)) return false;
  *key = codec::SortKey(found ? &value : nullptr, order.flags);
  return true;
}

bool InsertSortKeys(sql::Connection& conn, Oid db, std::int64_t oid,
                    std::span<const std::uint8_t> props, std::span<const SortOrderSpec> sorts) {
  // The index into `sorts` is stored as `ord`, and OpenDatabase computes a handle's `ord` from the
  // same list. The order of that list must therefore stay as it was when the database was created.
  for (std::size_t i = 0; i < sorts.size(); ++i) {
    std::string key;
    if (!RecordSortKey(props, sorts[i], &key)) return Fail(ERROR_BADDB, false);
    auto s = conn.Prepare("INSERT INTO sortkeys(db, ord, key, oid) VALUES(?1, ?2, ?3, ?4)");
    if (!s) return false;
    s.Bind(1, ToUint(db)).Bind(2, static_cast<std::int64_t>(i)).Bind(3, KeyBytes(key)).Bind(4, oid);
    if (!s.Run()) return false;
  }
  return true;
}

// The keys to delete are computed again from the properties, so `props` must be the bytes the
// record had when its keys were inserted. With newer bytes the DELETE would look for the wrong key
// and leave the old entry behind.
bool DeleteSortKeys(sql::Connection& conn, Oid db, std::int64_t oid,
                    std::span<const std::uint8_t> props, std::span<const SortOrderSpec> sorts) {
  for (std::size_t i = 0; i < sorts.size(); ++i) {
    std::string key;
    if (!RecordSortKey(props, sorts[i], &key)) return Fail(ERROR_BADDB, false);
    auto s = conn.Prepare("DELETE FROM sortkeys WHERE db=?1 AND ord=?2 AND key=?3 AND oid=?4");
    if (!s) return false;
    s.Bind(1, ToUint(db)).Bind(2, static_cast<std::int64_t>(i)).Bind(3, KeyBytes(key)).Bind(4, oid);
    if (!s.Run()) return false;
  }
  return true;
}

bool AdjustCount(sql::Connection& conn, Oid db, int delta) {
  auto s = conn.Prepare("UPDATE dbs SET count=count+?2 WHERE oid=?1");
  if (!s || !s.Bind(1, ToUint(db)).Bind(2, delta).Run()) return false;
  // No changed row means that the database is gone, for instance deleted while a handle to it was
  // still open. `records` has no foreign key, so this is the check that keeps a new record out of
  // a deleted database.
  if (sqlite3_changes(conn.raw()) == 0) return Fail(ERROR_FILE_NOT_FOUND, false);
  return true;
}

// The stored properties of a record of `db`; false when it is not there (last error
// set) or the store fails.
bool LoadRecord(sql::Connection& conn, Oid db, std::int64_t oid, std::vector<std::uint8_t>* props) {
  auto s = conn.Prepare("SELECT props FROM records WHERE db=?1 AND oid=?2");
  if (!s) return false;
  int rc = s.Bind(1, ToUint(db)).Bind(2, oid).Step();
  if (rc == SQLITE_DONE) return Fail(ERROR_NOT_FOUND, false);
  if (rc != SQLITE_ROW) return false;
  // The bytes are copied because memory of a SQLite column lasts only until its statement is
  // stepped, reset or finalized, and the statement ends with this function.
  auto blob = s.Blob(0);
  props->assign(blob.begin(), blob.end());
  return true;
}

// Applies a write to a record's properties: given ones replace or are appended,
// CEDB_PROPDELETE ones are removed.
void MergeProps(std::vector<PropVal>& record, std::span<const PropVal> changes) {
  // Changes apply in the order given, so if one property appears twice the later value wins.
  // Properties match on the whole `propid`, type included: the same number under another type is a
  // separate property. Deleting an absent property does nothing.
  for (const auto& change : changes) {
    auto it = std::find_if(record.begin(), record.end(),
                           [&](const PropVal& p) { return p.propid == change.propid; });
    if ((change.flags & CEDB_PROPDELETE) != 0) {
      if (it != record.end()) record.erase(it);
    } else if (it != record.end()) {
      it->val = change.val;
      it->flags = 0;
    } else {
      record.push_back({change.propid, 0, change.val});
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------
// Property values

bool IsKnownPropType(std::uint16_t type) {
  switch (type) {
    case CEVT_I2:
    case CEVT_I4:
    case CEVT_R8:
    case CEVT_BOOL:
    case CEVT_UI2:
    case CEVT_UI4:
    case CEVT_LPWSTR:
    case CEVT_FILETIME:
    case CEVT_BLOB:
      return true;
    default:
      return false;
  }
}

// The variant must hold exactly the type that the `propid` names; nothing is converted, so an
// int32 under CEVT_UI4 is refused. Unknown types match no value, which keeps them out of written
// records and value seeks.
bool PropTypeMatches(const PropVal& prop) {
  switch (TypeOfProp(prop.propid)) {
    case CEVT_I2:
      return std::holds_alternative<std::int16_t>(prop.val);
    case CEVT_UI2:
      return std::holds_alternative<std::uint16_t>(prop.val);
    case CEVT_I4:
      return std::holds_alternative<std::int32_t>(prop.val);
    case CEVT_UI4:
      return std::holds_alternative<std::uint32_t>(prop.val);
    case CEVT_LPWSTR:
      return std::holds_alternative<std::u16string>(prop.val);
    case CEVT_FILETIME:
      return std::holds_alternative<FileTime>(prop.val);
    case CEVT_BLOB:
      return std::holds_alternative<Blob>(prop.val);
    case CEVT_R8:
      return std::holds_alternative<double>(prop.val);
    case CEVT_BOOL:
      return std::holds_alternative<bool>(prop.val);
    default:
      return false;
  }
}

PropVal MakeProp(PropId id, PropValue value) {
  return PropVal{id, 0, std::move(value)};
}

// Null covers both a property that was not found and one of another type, so callers need a single
// check.
const std::u16string* PropVal::AsString() const {
  return found() ? std::get_if<std::u16string>(&val) : nullptr;
}

const Blob* PropVal::AsBlob() const {
  return found() ? std::get_if<Blob>(&val) : nullptr;
}

// ---------------------------------------------------------------------------------
// Schema

const sql::FileFormat& StoreFormat() {
  // Large pages: a search streams whole databases, and each page costs the reader a
  // system call.
  static const sql::FileFormat format{
      "object store",
      kStoreApplicationId,
      kStoreSchemaVersion,
      kSchema,
      "INSERT INTO meta(name, value) VALUES('next_oid', " + std::to_string(kFirstOid) + ");",
      kStorePageSize};
  // The format is built on the first call and shared afterwards; C++ makes the initialization of a
  // local static thread-safe.
  return format;
}

// ---------------------------------------------------------------------------------
// Handles

struct DbHandle::Impl {
  std::shared_ptr<sql::Connection> conn;
  Oid db = kNoOid;
  int ord = -1;  // index of the open sort order, -1 for creation order
  SortOrderSpec sort;
  std::vector<SortOrderSpec> sorts;  // every sort order of the database
  bool autoAdvance = false;

  // Position: the first record at or after `pos` in the handle's order.
  bool atEnd = false;
  // In creation order the key stays empty and the identifier alone decides. The record at `pos`
  // need not exist: a streaming read leaves the identifier one past the record it returned.
  Tuple pos;

  // Records fetched ahead for reads that stream forward.
  using Row = store::Row;
  Run run;
  // This reference points into the same object, so an Impl must not be copied or moved. DbHandle
  // owns it through a unique_ptr, and moving a handle leaves the Impl where it is.
  std::vector<Row>& ahead = run.rows;
  std::unique_ptr<Prefetcher> prefetcher;
  // The number of rows still valid for streaming. It is kept apart from the size of `ahead`
  // because seeks and single reads also use that vector, and their rows must not be streamed.
  std::size_t aheadCount = 0;
  std::size_t aheadNext = 0;
  // The change count under which the rows in `ahead` were read; RetainLastRead passes it on to the
  // kept copies.
  std::uint64_t aheadStamp = 0;
  std::size_t batch = kFirstBatch;

  // The row the last read returned (in `ahead` or `retained`), until the next seek or read.
  const Row* lastRead = nullptr;
  // Records kept in memory at the reader's request (RetainLastRead), exact while no change
  // is committed anywhere on the device.
  std::unordered_map<std::int64_t, Row> retained;
  // Holds the property bytes that the rows in `retained` point to, so the two must be cleared
  // together.
  LargePageBuffer retainedStore{kRetainBudget};
  std::size_t retainedBytes = 0;
  std::uint64_t retainedStamp = 0;
  // The kept record that a seek by identifier landed on, for the read that follows.
  const Row* retainedNext = nullptr;
  // Where a seek to the beginning lands, while nothing changes.
  bool firstKnown = false;
  Tuple first;
  std::uint64_t firstStamp = 0;

  bool sorted() const { return ord >= 0; }

  // Called by each seek once its handle and arguments pass the first checks. Setting the batch
  // back to one row keeps a seek followed by a single read cheap; the kept records survive.
  void DropAhead() {
    aheadCount = 0;
    aheadNext = 0;
    batch = kFirstBatch;
    lastRead = nullptr;
    retainedNext = nullptr;
  }

  // The kept copy of a record, or null.
  const Row* Retained(std::int64_t oid) {
    if (retained.empty()) return nullptr;
    // One change makes the whole kept set unusable, because nothing records which rows it touched.
    if (retainedStamp != conn->ChangeCount()) {
      ReleaseRetained();
      return nullptr;
    }
    auto it = retained.find(oid);
    return it == retained.end() ? nullptr : &it->second;
  }

  void ReleaseRetained() {
    retained.clear();
    retainedStore.Clear();
    retainedBytes = 0;
    retainedNext = nullptr;
    // The last row read may have been one of the kept rows just erased; a pointer into `ahead` is
    // still good and stays.
    if (!InAhead(lastRead)) lastRead = nullptr;
  }

  // Compares addresses without following the pointer, so it can be asked about a row that has
  // already been erased.
  bool InAhead(const Row* row) const {
    return !ahead.empty() && row >= ahead.data() && row < ahead.data() + ahead.size();
  }

  // The start for walks from the end. In a sort order this relies on keys from codec::SortKey
  // comparing below a single 0xFF byte; in creation order the largest 64-bit identifier lies
  // beyond any that AllocateOid gives out.
  Tuple MaxTuple() const {
    return sorted() ? Tuple{std::string(1, '\xFF'), 0}
                    : Tuple{std::string(), std::numeric_limits<std::int64_t>::max()};
  }

  // Yields the number of rows found, 0 when there are none and a negative number on failure; Land
  // and Current depend on this. Seeks pass `withProps` as false since they need just the position.
  int Fetch(bool forward, const Tuple& from, std::int64_t offset, std::size_t limit, bool withProps,
            std::vector<Row>& rows) {
    return store::FetchRows(*conn, db, ord, forward, from, offset, limit, withProps, rows,
                            *run.bytes);
  }

  // Moves to the row found, or past the end when there is none.
  Oid Land(int found, std::vector<Row>& rows) {
    // A miss and a failure both put the handle at the end, but a failure keeps its own last error.
    // `pos` keeps its old value and is ignored by reads while `atEnd` is set.
    if (found <= 0) {
      atEnd = true;
      if (found == 0) SetLastError(ERROR_NOT_FOUND);
      return kNoOid;
    }
    atEnd = false;
    pos.key = rows[0].key;
    pos.oid = rows[0].oid;
    SetLastError(ERROR_SUCCESS);
    return static_cast<Oid>(rows[0].oid);
  }

  // The record to read now, fetched ahead when streaming; null at the end or on error.
  const Row* Current() {
    if (atEnd) return nullptr;
    // The pointer serves a single read and is cleared first. If something changed since the seek,
    // the read falls through and fetches the record again from `pos`.
    if (retainedNext != nullptr) {
      const Row* row = retainedNext;
      retainedNext = nullptr;
      if (retainedStamp == conn->ChangeCount()) return row;
    }
    // Without auto-advance the position stays on the record, so repeated reads return it again,
    // freshly fetched each time. The zero count stops this row from being taken for a streamed
    // one.
    if (!autoAdvance) {
      aheadStamp = conn->ChangeCount();
      int n = Fetch(true, pos, 0, 1, true, ahead);
      aheadCount = 0;
      return n > 0 ? &ahead[0] : nullptr;
    }
    // A change also discards rows not yet read. Nothing is skipped or repeated by that, because
    // `pos` already stands just past the last record returned.
    if (aheadNext >= aheadCount || aheadStamp != conn->ChangeCount()) {
      conn->BeginRead();
      // The stamp is taken before the rows are fetched, so a change that arrives later shows as a
      // difference at the next read.
      aheadStamp = conn->ChangeCount();
      aheadCount = 0;
      aheadNext = 0;
      // Inside a write transaction the store differs from what other connections see.
      const bool shared = !conn->InWriteTransaction();
      if (!(shared && prefetcher && prefetcher->Take(pos, aheadStamp, run, &aheadCount))) {
        int n = Fetch(true, pos, 0, batch, true, ahead);
        if (n <= 0) return nullptr;
        aheadCount = static_cast<std::size_t>(n);
      }
      // A long stream: the next run is fetched while this one is read.
      if (shared && batch >= kMaxBatch) {
        if (!prefetcher) prefetcher = std::make_unique<Prefetcher>(conn->file(), conn, db, ord);
        const Row& last = ahead[aheadCount - 1];
        // The start must equal the position that FinishRead will leave after the last row, since
        // Take is asked for exactly that position. If the batch ends with key K and identifier
        // 70000, both sides use K and 70001.
        prefetcher->Request(Tuple{last.key, last.oid + 1}, kMaxBatch);
      }
      batch = std::min(batch * 2, kMaxBatch);
    }
    // The pointer leads into `ahead` and holds until the next seek or fetch overwrites the rows.
    return &ahead[aheadNext++];
  }
};

// These members are defined here because Impl must be a complete type where the unique_ptr may
// destroy it.
DbHandle::DbHandle() = default;
DbHandle::~DbHandle() = default;
DbHandle::DbHandle(DbHandle&&) noexcept = default;
DbHandle& DbHandle::operator=(DbHandle&&) noexcept = default;
DbHandle::DbHandle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Oid DbHandle::database() const {
  return impl_ ? impl_->db : kNoOid;
}
void DbHandle::Close() {
  impl_.reset();
}

// ---------------------------------------------------------------------------------
// Databases

Oid CreateDatabase(std::u16string_view name, std::uint32_t type,
                   std::span<const SortOrderSpec> sortOrders) {
  if (name.empty() || name.size() > kMaxDatabaseNameLength ||
      name.find(u'\0') != std::u16string_view::npos || sortOrders.size() > kMaxSortOrders) {
    return Fail(ERROR_INVALID_PARAMETER, kNoOid);
  }
  for (std::size_t i = 0; i < sortOrders.size(); ++i) {
    const auto& order = sortOrders[i];
    if (!IsKnownPropType(TypeOfProp(order.propid)) || (order.flags & ~kSortFlagsMask) != 0) {
      return Fail(ERROR_INVALID_PARAMETER, kNoOid);
    }
    // Handles choose a sort order by its property, so two orders on one property could not be told
    // apart.
    for (std::size_t j = 0; j < i; ++j) {
      if (sortOrders[j].propid == order.propid) return Fail(ERROR_INVALID_PARAMETER, kNoOid);
    }
  }
  auto conn = Conn();
  if (!conn) return kNoOid;
  sql::WriteTxn txn(*conn);
  if (!txn.ok()) return kNoOid;
  // The identifier is taken inside the transaction, together with the row that uses it.
  std::int64_t oid = AllocateOid(*conn);
  if (oid == 0) return kNoOid;
  auto s = conn->Prepare(
      "INSERT INTO dbs(oid, name, folded, type, count, sorts) VALUES(?1, ?2, ?3, ?4, 0, ?5)");
  if (!s) return kNoOid;
  auto folded = FoldCase(name);
  auto sorts = codec::EncodeSortOrders(sortOrders);
  s.Bind(1, oid).Bind(2, name).Bind(3, folded).Bind(4, type).Bind(5, sorts);
  if (s.Step() != SQLITE_DONE) {
    // The UNIQUE column `folded` detects the clash, so names that differ only in case count as the
    // same name. The general error is turned into the one for duplicate names.
    if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_DUP_NAME);
    return kNoOid;
  }
  if (!txn.Commit()) return kNoOid;
  SetLastError(ERROR_SUCCESS);
  return static_cast<Oid>(oid);
}

bool DeleteDatabase(Oid database) {
  auto conn = Conn();
  if (!conn) return false;
  sql::WriteTxn txn(*conn);
  if (!txn.ok()) return false;
  auto keys = conn->Prepare("DELETE FROM sortkeys WHERE db=?1");
  auto records = conn->Prepare("DELETE FROM records WHERE db=?1");
  auto dbs = conn->Prepare("DELETE FROM dbs WHERE oid=?1");
  if (!keys || !records || !dbs) return false;
  if (!keys.Bind(1, ToUint(database)).Run() || !records.Bind(1, ToUint(database)).Run() ||
      !dbs.Bind(1, ToUint(database)).Run()) {
    return false;
  }
  // sqlite3_changes reports on the latest statement, so the delete from `dbs` has to run last.
  // With another order an empty database would look as if it did not exist.
  if (sqlite3_changes(conn->raw()) == 0) return Fail(ERROR_FILE_NOT_FOUND, false);
  if (!txn.Commit()) return false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

DbHandle OpenDatabase(Oid* oid, std::u16string_view name, PropId sortProp, std::uint32_t flags,
                      const NotifyRequest* /*notify*/) {
  // `oid` serves both ways: it selects the database when the name is empty, and it receives the
  // identifier of the one opened. A null pointer is refused even when a name is given.
  if (oid == nullptr || (name.empty() && *oid == kNoOid)) {
    return Fail(ERROR_INVALID_PARAMETER, DbHandle());
  }
  auto conn = Conn();
  if (!conn) return DbHandle();
  conn->BeginRead();
  DbRow row;
  if (!LoadDb(*conn, *oid, name, &row)) return DbHandle();
  auto impl = std::make_unique<DbHandle::Impl>();
  // Zero asks for creation order and leaves `ord` at -1. Any other property must be among the sort
  // orders of the database, since no keys are stored for it otherwise.
  if (sortProp != 0) {
    auto it = std::find_if(row.sorts.begin(), row.sorts.end(),
                           [&](const SortOrderSpec& s) { return s.propid == sortProp; });
    if (it == row.sorts.end()) return Fail(ERROR_INVALID_PARAMETER, DbHandle());
    impl->ord = static_cast<int>(it - row.sorts.begin());
    impl->sort = *it;
  }
  impl->conn = std::move(conn);
  // `pos` and `atEnd` keep their defaults, so a new handle reads from the beginning without a
  // seek.
  impl->db = row.oid;
  impl->sorts = std::move(row.sorts);
  impl->autoAdvance = (flags & CEDB_AUTOINCREMENT) != 0;
  *oid = row.oid;
  SetLastError(ERROR_SUCCESS);
  return DbHandle(std::move(impl));
}

// ---------------------------------------------------------------------------------
// Seeking

Oid SeekDatabase(DbHandle& handle, SeekType type, std::int64_t count) {
  auto* d = handle.impl();
  if (d == nullptr) return Fail(ERROR_INVALID_HANDLE, kNoOid);
  d->DropAhead();
  std::vector<DbHandle::Impl::Row>& rows = d->ahead;
  int found = -1;
  switch (type) {
    case SeekType::Beginning:
      if (count < 0) break;
      // Rewinding an unchanged database costs no query. Only a rewind with count 0 that found a
      // record is remembered; an empty database is asked again each time.
      if (count == 0 && d->firstKnown && d->firstStamp == d->conn->ChangeCount()) {
        d->atEnd = false;
        d->pos = d->first;
        SetLastError(ERROR_SUCCESS);
        return static_cast<Oid>(d->first.oid);
      }
      d->firstStamp = d->conn->ChangeCount();
      found = d->Fetch(true, Tuple{}, count, 1, false, rows);
      d->firstKnown = count == 0 && found > 0;
      if (d->firstKnown) d->first = {rows[0].key, rows[0].oid};
      break;
    case SeekType::Current:
      if (count >= 0) {
        found = d->atEnd ? 0 : d->Fetch(true, d->pos, count, 1, false, rows);
      } else {
        // Walking back, a count of -1 becomes offset 0 and lands on the nearest earlier record,
        // while -3 becomes offset 2. From the end the walk starts at MaxTuple, so -1 gives the
        // last record.
        found = d->Fetch(false, d->atEnd ? d->MaxTuple() : d->pos, -count - 1, 1, false, rows);
      }
      break;
    case SeekType::End:
      // The sign of the count does not matter: 0 is the last record, and both 2 and -2 are two
      // records before it.
      found = d->Fetch(false, d->MaxTuple(), count < 0 ? -count : count, 1, false, rows);
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER, kNoOid);
  }
  if (found < 0 && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
  return d->Land(found, rows);
}

Oid SeekDatabase(DbHandle& handle, SeekType type, Oid oid) {
  auto* d = handle.impl();
  if (d == nullptr) return Fail(ERROR_INVALID_HANDLE, kNoOid);
  if (type != SeekType::Ceoid) return Fail(ERROR_INVALID_PARAMETER, kNoOid);
  d->DropAhead();
  // A record kept by RetainLastRead is found without a query. `retainedNext` then lets the
  // following read skip the store as well.
  if (const auto* kept = d->Retained(ToUint(oid))) {
    d->atEnd = false;
    d->pos.key = kept->key;
    d->pos.oid = kept->oid;
    d->retainedNext = kept;
    SetLastError(ERROR_SUCCESS);
    return oid;
  }
  // Set before the lookup, so that a seek that fails leaves the handle at the end and not on its
  // former record.
  d->atEnd = true;
  d->conn->BeginRead();
  std::string key;
  if (d->sorted()) {
    // In a sort order the position needs the record's key, and this is computed from its
    // properties, so they have to be loaded here.
    std::vector<std::uint8_t> props;
    if (!LoadRecord(*d->conn, d->db, ToUint(oid), &props)) return kNoOid;
    if (!RecordSortKey(props, d->sort, &key)) return Fail(ERROR_BADDB, kNoOid);
  } else {
    // The identifier index is small enough to stay in the page cache, unlike the
    // records themselves.
    auto s = d->conn->Prepare("SELECT db FROM records INDEXED BY records_oid WHERE oid=?1");
    if (!s) return kNoOid;
    int rc = s.Bind(1, ToUint(oid)).Step();
    // The index covers the whole store, so a record of another database can turn up here; for this
    // handle it counts as not found.
    if (rc == SQLITE_DONE || (rc == SQLITE_ROW && s.Int(0) != ToUint(d->db))) {
      return Fail(ERROR_NOT_FOUND, kNoOid);
    }
    if (rc != SQLITE_ROW) return kNoOid;
  }
  d->atEnd = false;
  d->pos.key = std::move(key);
  d->pos.oid = ToUint(oid);
  SetLastError(ERROR_SUCCESS);
  return oid;
}

Oid SeekDatabase(DbHandle& handle, SeekType type, const PropVal& value) {
  auto* d = handle.impl();
  if (d == nullptr) return Fail(ERROR_INVALID_HANDLE, kNoOid);
  // Just the type has to agree with the sort property, not the property number. The handle must
  // have been opened with a sort order, as creation order has no keys to compare.
  if (!d->sorted() || TypeOfProp(value.propid) != TypeOfProp(d->sort.propid) ||
      !PropTypeMatches(value)) {
    return Fail(ERROR_INVALID_PARAMETER, kNoOid);
  }
  d->DropAhead();
  // Built with the flags of the sort order, so that it compares byte for byte with the stored
  // keys. Smaller and greater below therefore mean earlier and later in that order.
  const std::string target = codec::SortKey(&value, d->sort.flags);
  std::vector<DbHandle::Impl::Row>& rows = d->ahead;
  int found = -1;
  switch (type) {
    case SeekType::ValueFirstEqual:
      // Identifier 0 lies before all real ones, so the walk starts at the first record with this
      // key or a later one. With ascending values 3, 5, 5, 8 and target 5 it lands on the first 5;
      // with target 6 it reaches 8, whose key differs, and reports a miss.
      found = d->Fetch(true, Tuple{target, 0}, 0, 1, false, rows);
      if (found > 0 && rows[0].key != target) found = 0;
      break;
    case SeekType::ValueNextEqual:
      // Offset 1 steps over the first record at or after `pos`. The next one counts only if it has
      // the target's key, so a run of equal values ends in a miss.
      found = d->atEnd ? 0 : d->Fetch(true, d->pos, 1, 1, false, rows);
      if (found > 0 && rows[0].key != target) found = 0;
      break;
    case SeekType::ValueSmaller:
      // Walks back from a point before all records with the target's key: among 3, 5, 5, 8 and
      // target 5 it lands on 3.
      found = d->Fetch(false, Tuple{target, 0}, 0, 1, false, rows);
      break;
    case SeekType::ValueGreater:
      // The largest identifier places the start behind all records with the target's key, so with
      // 3, 5, 5, 8 and target 5 it lands on 8.
      found = d->Fetch(true, Tuple{target, std::numeric_limits<std::int64_t>::max()}, 0, 1, false,
                       rows);
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER, kNoOid);
  }
  return d->Land(found, rows);
}

// ---------------------------------------------------------------------------------
// Records

namespace {

// The record a read returns now, or null (last error set) at the end or on a failure.
const DbHandle::Impl::Row* BeginRead(DbHandle& handle) {
  auto* d = handle.impl();
  if (d == nullptr) return Fail<const DbHandle::Impl::Row*>(ERROR_INVALID_HANDLE, nullptr);
  d->lastRead = nullptr;
  // Cleared first so that a null row can be judged: if the error is still clear the records have
  // run out, otherwise the fetch failed and its error stays.
  SetLastError(ERROR_SUCCESS);
  const DbHandle::Impl::Row* row = d->Current();
  if (row == nullptr && GetLastError() == ERROR_SUCCESS) {
    d->atEnd = true;
    SetLastError(ERROR_NO_MORE_ITEMS);
  }
  return row;
}

// Moves past the record just read, as the handle's flags ask.
Oid FinishRead(DbHandle& handle, const DbHandle::Impl::Row& row) {
  auto* d = handle.impl();
  d->lastRead = &row;
  d->pos.key = row.key;
  // One past the identifier is the smallest position after this record, so records with the same
  // key and a higher identifier still follow. The key comes from the row, because the old position
  // may have been only a starting point before it.
  d->pos.oid = d->autoAdvance ? row.oid + 1 : row.oid;
  ++tRecordsRead;
  return static_cast<Oid>(row.oid);
}

}  // namespace

Oid ReadRecordProps(DbHandle& handle, std::span<const PropId> props, std::vector<PropVal>& out) {
  const auto* row = BeginRead(handle);
  if (row == nullptr) return kNoOid;
  // An empty list asks for all properties. Decoding comes before FinishRead, but its result is
  // held back until the position has moved.
  bool ok = props.empty() ? codec::DecodeProps(row->props, out)
                          : codec::DecodeChosenProps(row->props, props, out);
  const Oid oid = FinishRead(handle, *row);  // a damaged record is passed over all the same
  return ok ? oid : Fail(ERROR_BADDB, kNoOid);
}

Oid ReadStoredRecord(DbHandle& handle, StoredRecord* out) {
  *out = StoredRecord{};
  const auto* row = BeginRead(handle);
  if (row == nullptr) return kNoOid;
  // The stored bytes are passed on without being decoded, so damage in them is not reported here.
  out->oid = FinishRead(handle, *row);
  out->props = row->props;
  return out->oid;
}

bool RetainLastRead(DbHandle& handle) {
  auto* d = handle.impl();
  if (d == nullptr || d->lastRead == nullptr) return false;
  if (!d->InAhead(d->lastRead)) return true;  // kept already
  const auto& row = *d->lastRead;
  // Kept rows share one stamp, so rows from an earlier state are dropped before this one is added.
  // The stamp is the one under which the row was fetched, not the current count, which might
  // already include a change that the row lacks.
  if (d->retained.empty() || d->retainedStamp != d->aheadStamp) {
    d->ReleaseRetained();
    d->retainedStamp = d->aheadStamp;
  }
  if (d->retained.contains(row.oid)) return true;
  const std::size_t size = row.props.size() + row.key.size() + sizeof(row);
  // A row that does not fit is refused, and the rows kept so far remain.
  if (d->retainedBytes + size > kRetainBudget) return false;
  const std::uint8_t* copy = d->retainedStore.Append(row.props);
  if (copy == nullptr) return false;
  d->retainedBytes += size;
  // References into an unordered_map survive rehashing, so `lastRead` and `retainedNext` may point
  // at kept rows while more are added. The properties must point at the copy, as the fetched bytes
  // are reused.
  DbHandle::Impl::Row& kept = d->retained[row.oid];
  kept.key = row.key;
  kept.oid = row.oid;
  kept.props = {copy, row.props.size()};
  return true;
}

void ReleaseRetained(DbHandle& handle) {
  if (auto* d = handle.impl()) d->ReleaseRetained();
}

Oid WriteRecordProps(DbHandle& handle, Oid oid, std::span<const PropVal> props) {
  auto* d = handle.impl();
  if (d == nullptr) return Fail(ERROR_INVALID_HANDLE, kNoOid);
  for (const auto& prop : props) {
    // A property marked for deletion needs no value, so its type is not checked.
    if ((prop.flags & CEDB_PROPDELETE) == 0 && !PropTypeMatches(prop)) {
      return Fail(ERROR_INVALID_PARAMETER, kNoOid);
    }
  }
  auto& conn = *d->conn;
  sql::WriteTxn txn(conn);
  if (!txn.ok()) return kNoOid;
  std::vector<PropVal> record;
  std::vector<std::uint8_t> oldBytes;
  std::vector<std::uint8_t> newBytes;
  std::int64_t id = ToUint(oid);
  // Identifier 0 asks for a new record, which starts with no properties. For an existing one the
  // old bytes are read before the update, because the old sort keys are worked out from them.
  if (id != 0) {
    if (!LoadRecord(conn, d->db, id, &oldBytes)) return kNoOid;
    if (!codec::DecodeProps(oldBytes, record)) return Fail(ERROR_BADDB, kNoOid);
  }
  MergeProps(record, props);
  if (!codec::EncodeProps(record, newBytes)) return Fail(ERROR_INVALID_PARAMETER, kNoOid);

  std::string oldKey;
  std::string newKey;
  if (id == 0) {
    id = AllocateOid(conn);
    if (id == 0) return kNoOid;
    auto s = conn.Prepare("INSERT INTO records(db, oid, props) VALUES(?1, ?2, ?3)");
    if (!s || !s.Bind(1, ToUint(d->db)).Bind(2, id).Bind(3, newBytes).Run()) return kNoOid;
    if (!AdjustCount(conn, d->db, 1) || !InsertSortKeys(conn, d->db, id, newBytes, d->sorts)) {
      return kNoOid;
    }
  } else {
    auto s = conn.Prepare("UPDATE records SET props=?3 WHERE db=?1 AND oid=?2");
    if (!s || !s.Bind(1, ToUint(d->db)).Bind(2, id).Bind(3, newBytes).Run()) return kNoOid;
    // The old entries go first, so that an unchanged key does not collide with itself in the
    // primary key of `sortkeys`.
    if (!DeleteSortKeys(conn, d->db, id, oldBytes, d->sorts) ||
        !InsertSortKeys(conn, d->db, id, newBytes, d->sorts)) {
      return kNoOid;
    }
    if (d->sorted() && (!RecordSortKey(oldBytes, d->sort, &oldKey) ||
                        !RecordSortKey(newBytes, d->sort, &newKey))) {
      return Fail(ERROR_BADDB, kNoOid);
    }
  }
  if (!txn.Commit()) return kNoOid;
  // A handle standing on the record it rewrote moves with it.
  if (!d->atEnd && d->pos.oid == id && d->pos.key == oldKey) d->pos.key = newKey;
  SetLastError(ERROR_SUCCESS);
  return static_cast<Oid>(id);
}

bool DeleteRecord(DbHandle& handle, Oid oid) {
  auto* d = handle.impl();
  if (d == nullptr) return Fail(ERROR_INVALID_HANDLE, false);
  auto& conn = *d->conn;
  sql::WriteTxn txn(conn);
  if (!txn.ok()) return false;
  std::vector<std::uint8_t> props;
  // Loaded before the delete, both to report a missing record and to find its sort keys. The
  // handle's position is not touched: if it stood on this record, the next read takes the one that
  // follows.
  if (!LoadRecord(conn, d->db, ToUint(oid), &props)) return false;
  auto s = conn.Prepare("DELETE FROM records WHERE db=?1 AND oid=?2");
  if (!s || !s.Bind(1, ToUint(d->db)).Bind(2, ToUint(oid)).Run()) return false;
  if (!DeleteSortKeys(conn, d->db, ToUint(oid), props, d->sorts) || !AdjustCount(conn, d->db, -1)) {
    return false;
  }
  if (!txn.Commit()) return false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

// ---------------------------------------------------------------------------------
// Object information

bool OidGetInfo(Oid oid, ObjectInfo* info) {
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER, false);
  *info = ObjectInfo{};
  auto conn = Conn();
  if (!conn) return false;
  conn->BeginRead();
  auto s = conn->Prepare("SELECT db FROM records WHERE oid=?1");
  if (!s) return false;
  int rc = s.Bind(1, ToUint(oid)).Step();
  // Records and databases share one number sequence, so a hit here settles the type, and the
  // databases are searched only after a miss.
  if (rc == SQLITE_ROW) {
    info->type = ObjType::Record;
    info->parent = static_cast<Oid>(s.Int(0));
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  if (rc != SQLITE_DONE) return false;
  DbRow row;
  if (!LoadDb(*conn, oid, {}, &row)) {
    // LoadDb reports a missing database; here the identifier matches no object of either type, so
    // the error becomes the general one.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_NOT_FOUND);
    return false;
  }
  info->type = ObjType::Database;
  info->database = {std::move(row.name), row.type, row.count, std::move(row.sorts)};
  SetLastError(ERROR_SUCCESS);
  return true;
}

std::uint64_t RecordsReadByThisThread() {
  return tRecordsRead;
}

std::vector<Oid> ListDatabases() {
  std::vector<Oid> out;
  auto conn = Conn();
  if (!conn) return out;
  conn->BeginRead();
  auto s = conn->Prepare("SELECT oid FROM dbs ORDER BY oid");
  if (!s) return out;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW)
    out.push_back(static_cast<Oid>(s.Int(0)));
  // Success is set only when the listing ran to its end. An empty or shortened list after a
  // failure can be told from a full one by the last error alone.
  if (rc == SQLITE_DONE) SetLastError(ERROR_SUCCESS);
  return out;
}

// ---------------------------------------------------------------------------------
// Transactions

struct StoreTransaction::Impl {
  std::shared_ptr<sql::Connection> conn;
  // Declared after `conn`, so it is destroyed first, while the connection still exists.
  std::optional<sql::WriteTxn> txn;
};

// A transaction may write many records (an import): a larger page cache keeps their
// pages in memory until the commit instead of writing them to the log again and again,
// and the savepoint of each write journals its pages in memory instead of in a
// temporary file.
constexpr const char* kBulkCache = "PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY";
// A negative cache size counts KiB: 2000 KiB here against 64 MiB during a bulk write.
constexpr const char* kNormalCache = "PRAGMA cache_size=-2000; PRAGMA temp_store=DEFAULT";

StoreTransaction::StoreTransaction() : impl_(std::make_unique<Impl>()) {
  impl_->conn = Conn();
  if (!impl_->conn) return;
  impl_->conn->EndRead();
  // Inside an outer transaction the settings are left alone; the outermost StoreTransaction on the
  // connection has already made them, and SQLite can refuse to change temp_store within a
  // transaction.
  if (!impl_->conn->InTransaction()) impl_->conn->Exec(kBulkCache);
  impl_->txn.emplace(*impl_->conn);
}

StoreTransaction::~StoreTransaction() {
  if (impl_->txn) {
    // The transaction must end before the check below. A nested object still finds the outer
    // transaction open and leaves the larger cache in place for it.
    impl_->txn.reset();
    if (!impl_->conn->InTransaction()) impl_->conn->Exec(kNormalCache);
  }
}

// False also when there was no connection, as `txn` is then empty. The constructor cannot return a
// failure, so callers have to ask here.
bool StoreTransaction::ok() const {
  return impl_->txn && impl_->txn->ok();
}

bool StoreTransaction::Commit() {
  if (!ok()) return false;
  return impl_->txn->Commit();
}

}  // namespace qv::platform
