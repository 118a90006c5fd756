// The object store: named databases of records, each record a list of typed properties,
// every database and record addressed by an object identifier unique across the store.
//
// Rules kept on purpose (tests pin each one):
//  1. Object identifiers are never 0, never reused while the device lives, and shared by
//     databases and records.
//  2. A record holds each property identifier at most once, in the order its writer
//     gave them; rewriting a record replaces or appends the given properties and keeps
//     the others in place. A property written with CEDB_PROPDELETE in its flags is
//     removed.
//  3. Order of a handle: with no sort property, creation order. With a sort property
//     (one of the database's sort orders), records are ordered by that property's value;
//     records without it come after the others, or before them with
//     CEDB_SORT_UNKNOWNFIRST; strings compare unit by unit without regard to case
//     unless CEDB_SORT_CASESENSITIVE; CEDB_SORT_DESCENDING reverses the order of the
//     values; records with equal values keep their creation order, also when
//     descending. The flags are the sort order's own, fixed when the database is made.
//  4. Position: a handle stands on a record, or past the end. Opening stands on the
//     first record. A read with CEDB_AUTOINCREMENT moves to the record after the one
//     read. A seek that finds nothing leaves the handle past the end (reads fail until
//     the next seek). If the record the handle stands on is deleted (by any handle), the
//     handle stands on the record that followed it; if this handle rewrites it so that
//     it sorts elsewhere, the handle moves with it; writing a new record, or another
//     record, does not move the handle. A read of a damaged record fails with
//     ERROR_BADDB and moves past it all the same, so a scan is never stuck on it.
//  5. Seeks by value compare with the handle's sort order rules (3): "equal" means the
//     same sort position, so a case-insensitive order finds "SMITH" for "smith";
//     smaller and greater mean before and after in the handle's order. Value seeks need
//     a sort property.
//  6. Every write is committed when the call returns (or with the enclosing
//     StoreTransaction) and seen by every read that starts after it, in any thread or
//     process. Reads that stream forward with auto-advance fetch records ahead in
//     batches; a batch is dropped as soon as any change is committed anywhere on the
//     device, so streaming never returns a record as it was before a committed change.
//
// Threading:
//  1. A DbHandle belongs to the thread that opened it and is used only there; it is
//     move-only and closes itself when destroyed.
//  2. Free functions may be called from any thread; each thread works through its own
//     connection to the store.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/platform/object_store/stored_record.h"
#include "common/platform/time.h"

namespace qv::platform {

// Object identifier of a database or a record; Oid{} (0) is none.
enum class Oid : std::uint32_t {};
inline constexpr Oid kNoOid{};
constexpr std::uint32_t ToUint(Oid oid) {
  return static_cast<std::uint32_t>(oid);
}

// True for the value types above.
bool IsKnownPropType(std::uint16_t type);

// Flags of a property value.
inline constexpr std::uint16_t CEDB_PROPNOTFOUND = 0x0100;
inline constexpr std::uint16_t CEDB_PROPDELETE = 0x0200;

// Open flag: each read moves the handle to the next record.
inline constexpr std::uint32_t CEDB_AUTOINCREMENT = 0x00000001;

// Sort order flags.
inline constexpr std::uint32_t CEDB_SORT_DESCENDING = 0x00000001;
inline constexpr std::uint32_t CEDB_SORT_CASESENSITIVE = 0x00000002;
inline constexpr std::uint32_t CEDB_SORT_UNKNOWNFIRST = 0x00000004;
inline constexpr std::uint32_t kSortFlagsMask = 0x00000007;

inline constexpr std::size_t kMaxSortOrders = 4;
// Database names hold at most this many characters.
inline constexpr std::size_t kMaxDatabaseNameLength = 31;

using Blob = std::vector<std::uint8_t>;

// The value of a property; the alternative follows the identifier's type:
// I2 int16_t, UI2 uint16_t, I4 int32_t, UI4 uint32_t, LPWSTR u16string, FILETIME
// FileTime, BLOB Blob, R8 double, BOOL bool. monostate for a property not found.
using PropValue = std::variant<std::monostate, std::int16_t, std::uint16_t, std::int32_t,
                               std::uint32_t, std::u16string, FileTime, Blob, double, bool>;

struct PropVal {
  PropId propid = 0;
  std::uint16_t flags = 0;
  PropValue val;

  bool found() const { return (flags & CEDB_PROPNOTFOUND) == 0; }
  // Typed access; null when the property was not found or holds another type.
  const std::u16string* AsString() const;
  const Blob* AsBlob() const;
};

// Builds a property value of the type its identifier names; false when the identifier's
// type does not match the value's.
PropVal MakeProp(PropId id, PropValue value);
// True when the value's alternative is the one the identifier's type asks for.
bool PropTypeMatches(const PropVal& prop);

struct SortOrderSpec {
  PropId propid = 0;
  std::uint32_t flags = 0;
  constexpr bool operator==(const SortOrderSpec&) const = default;
};

struct DatabaseInfo {
  std::u16string name;
  std::uint32_t type = 0;
  std::uint32_t numRecords = 0;
  std::vector<SortOrderSpec> sortOrders;
};

enum class ObjType { Unknown, Database, Record };

struct ObjectInfo {
  ObjType type = ObjType::Unknown;
  Oid parent = kNoOid;    // a record's database
  DatabaseInfo database;  // filled for a database
};

// A change-notification request. Accepted by OpenDatabase; nothing is sent yet.
struct NotifyRequest {
  std::uint64_t window = 0;
  std::uint32_t param = 0;
};

enum class SeekType {
  Beginning,        // value: n records after the first
  Current,          // value: n records forward (or back, when negative)
  End,              // value: n records back from the last
  Ceoid,            // the record with this identifier
  ValueFirstEqual,  // the first record whose sort property equals the value
  ValueNextEqual,   // the record after the current one, when its value equals
  ValueSmaller,     // the last record that sorts before the value
  ValueGreater,     // the first record that sorts after the value
};

class DbHandle {
 public:
  DbHandle();
  ~DbHandle();
  DbHandle(DbHandle&&) noexcept;
  DbHandle& operator=(DbHandle&&) noexcept;
  DbHandle(const DbHandle&) = delete;
  DbHandle& operator=(const DbHandle&) = delete;

  bool valid() const { return impl_ != nullptr; }
  explicit operator bool() const { return valid(); }
  // The database this handle is open on.
  Oid database() const;
  void Close();

  struct Impl;
  explicit DbHandle(std::unique_ptr<Impl> impl);
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Creates a database; its identifier, or kNoOid when the name is taken or invalid, a
// sort order is malformed, or the store cannot be written.
Oid CreateDatabase(std::u16string_view name, std::uint32_t type,
                   std::span<const SortOrderSpec> sortOrders);
// Deletes a database with all its records.
bool DeleteDatabase(Oid database);
// Opens a database by name (when `name` is not empty; *oid receives its identifier) or
// by *oid. `sortProp` is 0 or one of the database's sort orders. Invalid handle on
// failure.
DbHandle OpenDatabase(Oid* oid, std::u16string_view name, PropId sortProp, std::uint32_t flags,
                      const NotifyRequest* notify = nullptr);

// Seeks; the identifier of the record landed on, or kNoOid. See the rules above.
Oid SeekDatabase(DbHandle& handle, SeekType type, std::int64_t count);
Oid SeekDatabase(DbHandle& handle, SeekType type, Oid oid);
Oid SeekDatabase(DbHandle& handle, SeekType type, const PropVal& value);

// Reads the record at the handle's position into `out` (its elements are reused):
// every property in stored order when `props` is empty, else one entry per asked
// identifier, flagged CEDB_PROPNOTFOUND where the record lacks it. The record's
// identifier, or kNoOid when there is none.
Oid ReadRecordProps(DbHandle& handle, std::span<const PropId> props, std::vector<PropVal>& out);

// A record read in place: its identifier and its stored property list (stored_record.h).
// The bytes stay valid until the next call on the handle that read them. The list is
// handed over unchecked: walking it with StoredPropReader finds a malformed one (bad()),
// which the caller treats as a record that cannot be read.
struct StoredRecord {
  Oid oid = kNoOid;
  std::span<const std::uint8_t> props;
};

// Reads the record at the handle's position as ReadRecordProps does with no chosen
// properties, without decoding it: for scans that only test records.
Oid ReadStoredRecord(DbHandle& handle, StoredRecord* out);

// Keeps the record that the handle's last read returned in the handle's memory, so that
// a later seek to it by identifier and the read after that are answered without the
// store (a search re-checks its earlier matches this way). Kept records are dropped as
// soon as any change is committed on the device, so they never differ from the store.
// False when there was no read just before, or the handle's budget (16 MB) is spent.
bool RetainLastRead(DbHandle& handle);
// Drops the records the handle keeps.
void ReleaseRetained(DbHandle& handle);

// Writes a new record (oid kNoOid) or updates an existing record of the handle's
// database (rule 2). The record's identifier, or kNoOid on failure (nothing written).
Oid WriteRecordProps(DbHandle& handle, Oid oid, std::span<const PropVal> props);
bool DeleteRecord(DbHandle& handle, Oid oid);

// What an identifier is: a database, a record (with its database), or unknown.
bool OidGetInfo(Oid oid, ObjectInfo* info);

// All databases of the store, in creation order. The last error is ERROR_SUCCESS after
// a whole listing; on failure the list is empty or short and the last error says why.
std::vector<Oid> ListDatabases();

// How many records ReadRecordProps has returned on the calling thread: lets tests prove
// how much a search read.
std::uint64_t RecordsReadByThisThread();

// Groups the writes of this thread into one transaction: all of them land, or none.
class StoreTransaction {
 public:
  StoreTransaction();
  ~StoreTransaction();  // rolls back unless committed
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;
  bool ok() const;
  bool Commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
