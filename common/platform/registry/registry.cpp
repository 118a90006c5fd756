/*
 * Stores a tree of named keys and typed values in an SQLite database and offers it through calls
 * in the style of the Windows registry. A call usually checks its arguments, takes the calling
 * thread's connection, turns names into their folded form and runs a few prepared statements. The
 * result goes out both as an error code and as the thread's last error. Changes that need several
 * statements run inside a write transaction, so an early return leaves nothing half done. The
 * list, read and write helpers near the end are mostly built on the core calls and add retrying
 * and byte order.
 */
#include "common/platform/registry/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/platform/device/sqlite_db.h"
#include "common/platform/registry/registry_schema.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

// The mark of a registry file ("QVRG") and its version.
constexpr std::int32_t kRegistryApplicationId = 0x51565247;
constexpr std::int32_t kRegistrySchemaVersion = 0x51520002;

// The unique index on (parent, folded) keeps two siblings from differing only in case, while
// `name` holds the spelling to show. No foreign key ties vals to keys, so the code itself must
// remove a key's values along with the key.
constexpr const char* kSchema = R"sql(
-- A key's id is its handle: AUTOINCREMENT never hands a deleted key's id to a new
-- key, so handles to deleted keys keep failing.
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded TEXT NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, folded);
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL,
  folded TEXT NOT NULL,
  seq INTEGER NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS vals_order ON vals(key, seq);
)sql";

// The ids must match HKEY_LOCAL_MACHINE{1} and HKEY_CURRENT_USER{2} in the header. Parent 0 is no
// key's id: it marks a root, and KeyDepth relies on it to leave the root out of its count.
constexpr const char* kFirstRows = R"sql(
INSERT INTO keys(id, parent, name, folded)
  VALUES(1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
        (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');
)sql";

// For refusals decided here. After a failed SQL call the functions return GetLastError() instead,
// relying on that layer to have set it.
ErrorCode Fail(ErrorCode code) {
  SetLastError(code);
  return code;
}

ErrorCode Fail(ErrorCode code, std::string_view text) {
  SetLastError(code, text);
  return code;
}

// The connection of this thread, or null with the last error set.
std::shared_ptr<sql::Connection> Conn() {
  return sql::ThreadConnection(sql::Which::Registry);
}

// An empty name passes, so a key can hold a value with an empty name; SplitPath refuses empty key
// names itself. Length is counted in UTF-16 units: 255 pass, 256 do not.
bool ValidName(std::u16string_view name) {
  return name.size() <= kMaxRegNameLength && name.find(u'\0') == std::u16string_view::npos;
}

// Splits a key path into its names; false for an empty name or one too long.
bool SplitPath(std::u16string_view path, std::vector<std::u16string_view>* parts) {
  // The parts are views into `path`, so they are valid only as long as the caller's text is.
  parts->clear();
  // No parts means the starting key itself, which is how an empty subKey opens its parent.
  if (path.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find(u'\\', start);
    auto part = path.substr(start, end == std::u16string_view::npos ? end : end - start);
    // This also catches a leading, doubled or trailing separator: "A\B\" gives A, then B, then an
    // empty part, and fails.
    if (part.empty() || !ValidName(part)) return false;
    parts->push_back(part);
    if (end == std::u16string_view::npos) return true;
    start = end + 1;
  }
}

// Why a new key may not have these names (a control character), or nothing.
std::optional<std::string> NewKeyNameProblem(const std::vector<std::u16string_view>& parts) {
  for (auto part : parts) {
    auto bad = std::find_if(part.begin(), part.end(), IsRegKeyControlCharacter);
    if (bad == part.end()) continue;
    char code[8];
    // Four hex digits and the terminator fit easily, as a char16_t is at most FFFF. A tab is
    // reported as U+0009.
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(*bad));
    return std::string("a key name holds a control character (U+") + code + ")";
  }
  return std::nullopt;
}

// How many levels key `id` lies below its root and how long its path there is (UTF-16
// units, separators included). The walk up stops past kMaxRegKeyDepth: only the
// refusal matters then. False, with the last error set, on a failed query.
bool KeyDepth(sql::Connection& conn, std::int64_t id, std::size_t* depth, std::size_t* length) {
  *depth = 0;
  *length = 0;
  // Row 0 is the key itself and each further row is its parent; the final filter drops the root.
  // For A\B below a root the rows are B and A, so depth is 2 and length is 1 + 1 + 1 = 3. A root
  // gives 0 and 0. A chain cut short has already yielded more than kMaxRegKeyDepth rows, so the
  // caller's depth test still refuses it.
  auto s = conn.Prepare(
      "WITH RECURSIVE up(id, parent, name, n) AS ("
      "SELECT id, parent, name, 0 FROM keys WHERE id=?1 UNION ALL "
      "SELECT k.id, k.parent, k.name, up.n + 1 FROM keys k JOIN up ON k.id = up.parent "
      "WHERE up.n <= ?2) "
      "SELECT name FROM up WHERE parent != 0");
  if (!s) return false;
  s.Bind(1, id).Bind(2, static_cast<std::int64_t>(kMaxRegKeyDepth));
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    *length += s.Text16(0).size() + (*depth == 0 ? 0 : 1);
    ++*depth;
  }
  // The loop also ends on an error, and then the counts are incomplete; only SQLITE_DONE means the
  // whole walk was read.
  return rc == SQLITE_DONE;
}

// The error for an operation on a key: invalid handle, deleted key, or a failed query.
ErrorCode CheckKey(sql::Connection& conn, HKey key) {
  // Id 0 has to be stopped here: the roots have parent 0, so lookups below a null handle would
  // otherwise find them.
  if (!key) return ERROR_INVALID_HANDLE;
  auto s = conn.Prepare("SELECT 1 FROM keys WHERE id=?1");
  if (!s) return GetLastError();
  int rc = s.Bind(1, key.id()).Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  return GetLastError();
}

// Finds a child key by name: its id, 0 when missing, -1 on a failed query.
std::int64_t FindChild(sql::Connection& conn, std::int64_t parent, std::u16string_view name) {
  // Must be the same folding that RegCreateKeyEx stores, or an existing key would not be found and
  // the insert would hit the unique index.
  auto folded = FoldCase(name);
  auto s = conn.Prepare("SELECT id FROM keys WHERE parent=?1 AND folded=?2");
  if (!s) return -1;
  s.Bind(1, parent).Bind(2, folded);
  int rc = s.Step();
  // Key ids start at 1, which leaves 0 and -1 free to mean missing and failed.
  if (rc == SQLITE_ROW) return s.Int(0);
  return rc == SQLITE_DONE ? 0 : -1;
}

// Copies a name into a caller's buffer of *cch characters (terminator included).
ErrorCode CopyName(std::u16string_view value, char16_t* name, std::uint32_t* cchName) {
  if (name == nullptr || cchName == nullptr) return ERROR_INVALID_PARAMETER;
  // The extra one is the terminator: "Run" needs *cchName of at least 4 and comes back with 3.
  // When the name does not fit, *cchName keeps the caller's number, unlike the size in CopyData.
  if (value.size() + 1 > *cchName) return ERROR_MORE_DATA;
  std::memcpy(name, value.data(), value.size() * sizeof(char16_t));
  name[value.size()] = u'\0';
  *cchName = static_cast<std::uint32_t>(value.size());
  return ERROR_SUCCESS;
}

// Hands out value data with the size rules of RegQueryValueEx.
ErrorCode CopyData(std::span<const std::uint8_t> value, std::uint8_t* data, std::uint32_t* cbData) {
  if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
  // With neither buffer nor size wanted, the call still succeeds, so a caller can ask just for the
  // type or whether the value exists.
  if (cbData == nullptr) return ERROR_SUCCESS;
  const auto size = static_cast<std::uint32_t>(value.size());
  if (data != nullptr) {
    if (*cbData < size) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    // An empty value may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0) std::memcpy(data, value.data(), size);
  }
  *cbData = size;
  return ERROR_SUCCESS;
}

}  // namespace

// The format is built on the first call and shared from then on; C++ makes the initialization of a
// local static safe across threads.
const sql::FileFormat& RegistryFormat() {
  static const sql::FileFormat format{
      "registry", kRegistryApplicationId, kRegistrySchemaVersion, kSchema, kFirstRows, 0};
  return format;
}

ErrorCode RegCreateKeyEx(HKey parent, std::u16string_view subKey, HKey* result, bool* existed) {
  if (result == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *result = HKey();
  std::vector<std::u16string_view> parts;
  if (!SplitPath(subKey, &parts)) return Fail(ERROR_INVALID_PARAMETER);
  // A key that exists is only opened: a write, even one that changes nothing, would
  // count as a change of the device and make every reader start its reads again.
  if (RegOpenKeyEx(parent, subKey, result) == ERROR_SUCCESS) {
    if (existed != nullptr) *existed = true;
    return ERROR_SUCCESS;
  }
  // Tested only after the open has failed, so an existing key with such a name still opens.
  if (auto problem = NewKeyNameProblem(parts)) return Fail(ERROR_INVALID_PARAMETER, *problem);
  auto conn = Conn();
  if (!conn) return GetLastError();
  // Everything from here to Commit is one unit. A return in between drops `txn` uncommitted, so
  // keys already inserted for the first parts of the path do not stay behind.
  sql::WriteTxn txn(*conn);
  if (!txn.ok()) return GetLastError();
  // Checked inside the transaction, so no other connection can delete the parent between this test
  // and the inserts.
  if (ErrorCode err = CheckKey(*conn, parent); err != ERROR_SUCCESS) return Fail(err);
  // The bounds count from the root, so a deep parent leaves less room below it.
  std::size_t depth = 0;
  std::size_t length = 0;
  if (!KeyDepth(*conn, parent.id(), &depth, &length)) return GetLastError();
  depth += parts.size();
  // SplitPath has ruled out empty names, so subKey.size() is exactly its names plus separators.
  // Parent A\B (3) with subKey C\D (3) gives 3 + 1 + 3 = 7, the length of A\B\C\D; directly below
  // a root no separator is added.
  length += (length == 0 ? 0 : 1) + subKey.size();
  if (depth > kMaxRegKeyDepth) {
    return Fail(ERROR_INVALID_PARAMETER, "the key would be " + std::to_string(depth) +
                                             " levels deep; at most " +
                                             std::to_string(kMaxRegKeyDepth));
  }
  if (length > kMaxRegKeyPathLength) {
    return Fail(ERROR_INVALID_PARAMETER, "the key's path would be " + std::to_string(length) +
                                             " characters long; at most " +
                                             std::to_string(kMaxRegKeyPathLength));
  }
  std::int64_t id = parent.id();
  // Stays true if the whole path turns up after all, because another thread or process created it
  // between the open above and the start of the transaction.
  bool found = true;
  for (auto part : parts) {
    std::int64_t child = FindChild(*conn, id, part);
    if (child < 0) return GetLastError();
    if (child == 0) {
      found = false;
      auto ins = conn->Prepare("INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
      auto folded = FoldCase(part);
      if (!ins || !ins.Bind(1, id).Bind(2, part).Bind(3, folded).Run()) return GetLastError();
      // The row id is kept per connection and each thread has its own, so another thread's insert
      // cannot be picked up here.
      child = conn->LastInsertRowId();
    }
    id = child;
  }
  // The handle is given out only after the commit; on any failure before it *result stays null.
  if (!txn.Commit()) return GetLastError();
  *result = HKey(id);
  if (existed != nullptr) *existed = found;
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

ErrorCode RegOpenKeyEx(HKey parent, std::u16string_view subKey, HKey* result) {
  if (result == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *result = HKey();
  std::vector<std::u16string_view> parts;
  if (!SplitPath(subKey, &parts)) return Fail(ERROR_INVALID_PARAMETER);
  auto conn = Conn();
  if (!conn) return GetLastError();
  // Needed even for an empty path, where the loop below does not run and the parent's id would
  // otherwise be returned unchecked.
  if (ErrorCode err = CheckKey(*conn, parent); err != ERROR_SUCCESS) return Fail(err);
  std::int64_t id = parent.id();
  for (auto part : parts) {
    std::int64_t child = FindChild(*conn, id, part);
    if (child < 0) return GetLastError();
    if (child == 0) return Fail(ERROR_FILE_NOT_FOUND);
    id = child;
  }
  *result = HKey(id);
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

ErrorCode RegCloseKey(HKey& key) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  // Only the caller's variable changes. Copies of the handle keep working, since a handle is just
  // the key's id.
  key = HKey();
  return ERROR_SUCCESS;
}

ErrorCode RegQueryValueEx(HKey key, std::u16string_view name, std::uint32_t* type,
                          std::uint8_t* data, std::uint32_t* cbData) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  if (!ValidName(name)) return Fail(ERROR_INVALID_PARAMETER);
  auto conn = Conn();
  if (!conn) return GetLastError();
  auto folded = FoldCase(name);
  // The key itself is not checked first. A value row implies a living key, because RegSetValueEx
  // writes only below an existing key and RegDeleteKey removes values and keys together.
  auto s = conn->Prepare("SELECT type, data FROM vals WHERE key=?1 AND folded=?2");
  if (!s) return GetLastError();
  s.Bind(1, key.id()).Bind(2, folded);
  int rc = s.Step();
  if (rc == SQLITE_DONE) {
    // No row can mean a missing value or a deleted key; the second query is spent only on this
    // path to tell them apart.
    ErrorCode err = CheckKey(*conn, key);
    return Fail(err == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : err);
  }
  if (rc != SQLITE_ROW) return GetLastError();
  ErrorCode err = CopyData(s.Blob(1), data, cbData);
  // The type is also reported when the buffer was too small, but not when the arguments were
  // refused.
  if (type != nullptr && (err == ERROR_SUCCESS || err == ERROR_MORE_DATA)) {
    *type = static_cast<std::uint32_t>(s.Int(0));
  }
  SetLastError(err);
  return err;
}

ErrorCode RegSetValueEx(HKey key, std::u16string_view name, std::uint32_t type,
                        const std::uint8_t* data, std::uint32_t cbData) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  // An empty name is accepted, but a null pointer with a nonzero size would make the span below
  // read from null.
  if (!ValidName(name) || (data == nullptr && cbData != 0)) return Fail(ERROR_INVALID_PARAMETER);
  auto conn = Conn();
  if (!conn) return GetLastError();
  auto folded = FoldCase(name);
  // One statement: the value is written only while its key exists, and keeps its place
  // in the enumeration order when it is replaced.
  auto s = conn->Prepare(
      "INSERT INTO vals(key, folded, seq, name, type, data) "
      "SELECT ?1, ?2, (SELECT coalesce(max(seq), 0) + 1 FROM vals WHERE key=?1), ?3, ?4, ?5 "
      "WHERE EXISTS(SELECT 1 FROM keys WHERE id=?1) "
      "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
  // On a conflict only type and data change, so the value also keeps the spelling it was created
  // with: setting "path" over "Path" still enumerates as "Path". New values take the highest seq
  // plus one: with a, b, c at 1, 2, 3, deleting b and setting it again puts it at 4, after c.
  if (!s) return GetLastError();
  s.Bind(1, key.id()).Bind(2, folded).Bind(3, name).Bind(4, type);
  s.Bind(5, std::span<const std::uint8_t>(data, cbData));
  if (!s.Run()) return GetLastError();
  // Replacing a value counts as a change even if the data is the same, so zero changes means the
  // EXISTS test found no key.
  if (sqlite3_changes(conn->raw()) == 0) return Fail(ERROR_KEY_DELETED);
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

ErrorCode RegDeleteValue(HKey key, std::u16string_view name) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  if (!ValidName(name)) return Fail(ERROR_INVALID_PARAMETER);
  auto conn = Conn();
  if (!conn) return GetLastError();
  auto folded = FoldCase(name);
  auto s = conn->Prepare("DELETE FROM vals WHERE key=?1 AND folded=?2");
  if (!s || !s.Bind(1, key.id()).Bind(2, folded).Run()) return GetLastError();
  // Nothing deleted is ambiguous in the same way as an empty lookup in RegQueryValueEx and is
  // resolved the same way.
  if (sqlite3_changes(conn->raw()) == 0) {
    ErrorCode err = CheckKey(*conn, key);
    return Fail(err == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : err);
  }
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

ErrorCode RegDeleteKey(HKey parent, std::u16string_view subKey) {
  // An empty path would open `parent` itself, so this test is what keeps the roots, and the
  // parent, from being deleted.
  if (subKey.empty()) return Fail(ERROR_INVALID_PARAMETER);
  auto conn = Conn();
  if (!conn) return GetLastError();
  sql::WriteTxn txn(*conn);
  if (!txn.ok()) return GetLastError();
  HKey key;
  // Uses the same thread connection, so the lookup runs inside the transaction and the key found
  // cannot vanish before the deletes.
  if (ErrorCode err = RegOpenKeyEx(parent, subKey, &key); err != ERROR_SUCCESS) return err;
  // Values must go first: the set of keys to clear is found by walking the keys table down from
  // the target. Were the keys deleted first, the walk would no longer reach the subkeys and their
  // values would stay behind.
  auto vals = conn->Prepare(
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
      "SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
      "DELETE FROM vals WHERE key IN sub");
  if (!vals || !vals.Bind(1, key.id()).Run()) return GetLastError();
  // The same walk again, which still sees the full subtree because only values have been removed
  // so far.
  auto keys = conn->Prepare(
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
      "SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
      "DELETE FROM keys WHERE id IN sub");
  if (!keys || !keys.Bind(1, key.id()).Run()) return GetLastError();
  if (!txn.Commit()) return GetLastError();
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

ErrorCode RegEnumValue(HKey key, std::uint32_t index, char16_t* name, std::uint32_t* cchName,
                       std::uint32_t* type, std::uint8_t* data, std::uint32_t* cbData) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  auto conn = Conn();
  if (!conn) return GetLastError();
  if (ErrorCode err = CheckKey(*conn, key); err != ERROR_SUCCESS) return Fail(err);
  // The index is a position among the present values, not a stored number. With a, b, c, index 1
  // is b; once a is deleted, index 1 is c. A caller that deletes while enumerating should
  // therefore not advance the index past a deleted entry.
  auto s = conn->Prepare(
      "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY seq LIMIT 1 OFFSET ?2");
  if (!s) return GetLastError();
  s.Bind(1, key.id()).Bind(2, index);
  int rc = s.Step();
  if (rc == SQLITE_DONE) return Fail(ERROR_NO_MORE_ITEMS);
  if (rc != SQLITE_ROW) return GetLastError();
  auto valueName = s.Text16(0);
  auto blob = s.Blob(2);
  // Check both buffers before writing either, so a failure writes nothing.
  if (cchName == nullptr || name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (valueName.size() + 1 > *cchName) return Fail(ERROR_MORE_DATA);
  // A null `data` skips this test, so the name can be read while cbData just receives the size.
  if (data != nullptr && (cbData == nullptr || *cbData < blob.size())) {
    if (cbData != nullptr) *cbData = static_cast<std::uint32_t>(blob.size());
    return Fail(ERROR_MORE_DATA);
  }
  // Neither copy can fail now, as both sizes were tested above, so their results are not looked
  // at.
  CopyName(valueName, name, cchName);
  CopyData(blob, data, cbData);
  if (type != nullptr) *type = static_cast<std::uint32_t>(s.Int(1));
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

ErrorCode RegEnumKeyEx(HKey key, std::uint32_t index, char16_t* name, std::uint32_t* cchName) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  auto conn = Conn();
  if (!conn) return GetLastError();
  if (ErrorCode err = CheckKey(*conn, key); err != ERROR_SUCCESS) return Fail(err);
  // Ids only grow, so ordering by id is creation order; no separate sequence column is needed as
  // it is for values.
  auto s = conn->Prepare("SELECT name FROM keys WHERE parent=?1 ORDER BY id LIMIT 1 OFFSET ?2");
  if (!s) return GetLastError();
  s.Bind(1, key.id()).Bind(2, index);
  int rc = s.Step();
  if (rc == SQLITE_DONE) return Fail(ERROR_NO_MORE_ITEMS);
  if (rc != SQLITE_ROW) return GetLastError();
  ErrorCode err = CopyName(s.Text16(0), name, cchName);
  SetLastError(err);
  return err;
}

ErrorCode RegQueryInfoKey(HKey key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLen,
                          std::uint32_t* values, std::uint32_t* maxValueNameLen,
                          std::uint32_t* maxValueLen) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  auto conn = Conn();
  if (!conn) return GetLastError();
  if (ErrorCode err = CheckKey(*conn, key); err != ERROR_SUCCESS) return Fail(err);
  // Name lengths are measured here in UTF-16 units, as callers size their buffers;
  // SQLite's length() counts characters, one for a surrogate pair.
  std::size_t keyCount = 0, keyNameMax = 0, valueCount = 0, valueNameMax = 0, dataMax = 0;
  auto k = conn->Prepare("SELECT name FROM keys WHERE parent=?1");
  if (!k) return GetLastError();
  k.Bind(1, key.id());
  int rc;
  // The longest name is measured without its terminator: for subkeys "a" and "Path" the result is
  // 4, and a caller needs a buffer of 5 for RegEnumKeyEx.
  while ((rc = k.Step()) == SQLITE_ROW) {
    ++keyCount;
    keyNameMax = std::max(keyNameMax, k.Text16(0).size());
  }
  // Any other code means the scan broke off. The outputs are written only after both scans finish,
  // so a failure leaves them all untouched.
  if (rc != SQLITE_DONE) return GetLastError();
  auto v = conn->Prepare("SELECT name, length(data) FROM vals WHERE key=?1");
  if (!v) return GetLastError();
  v.Bind(1, key.id());
  while ((rc = v.Step()) == SQLITE_ROW) {
    ++valueCount;
    valueNameMax = std::max(valueNameMax, v.Text16(0).size());
    dataMax = std::max(dataMax, static_cast<std::size_t>(v.Int(1)));
  }
  if (rc != SQLITE_DONE) return GetLastError();
  if (subKeys != nullptr) *subKeys = static_cast<std::uint32_t>(keyCount);
  if (maxSubKeyLen != nullptr) *maxSubKeyLen = static_cast<std::uint32_t>(keyNameMax);
  if (values != nullptr) *values = static_cast<std::uint32_t>(valueCount);
  if (maxValueNameLen != nullptr) *maxValueNameLen = static_cast<std::uint32_t>(valueNameMax);
  if (maxValueLen != nullptr) *maxValueLen = static_cast<std::uint32_t>(dataMax);
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

// The order of the members matters: they are destroyed in reverse, so the transaction ends while
// its connection is still held.
struct RegTransaction::Impl {
  std::shared_ptr<sql::Connection> conn;
  std::optional<sql::WriteTxn> txn;
};

// The registry calls made by this thread reach the same connection, which is what places them
// inside this transaction. Without a connection `txn` stays empty and ok() is false.
RegTransaction::RegTransaction() : impl_(std::make_unique<Impl>()) {
  impl_->conn = Conn();
  if (impl_->conn) impl_->txn.emplace(*impl_->conn);
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
// Destroying `txn` is what rolls back uncommitted changes.
RegTransaction::~RegTransaction() = default;

bool RegTransaction::ok() const {
  return impl_->txn && impl_->txn->ok();
}

bool RegTransaction::Commit() {
  // A transaction that never started reports false here instead of reaching into an empty
  // optional.
  return ok() && impl_->txn->Commit();
}

std::optional<RegValue> RegGetValue(HKey key, std::u16string_view name) {
  std::uint32_t size = 0;
  std::uint32_t type = 0;
  // The size may change between the two calls when another process writes; retry.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    // The result carries the name as the caller spelled it, whereas RegListValues returns the
    // stored spelling.
    RegValue value{std::u16string(name), type, std::vector<std::uint8_t>(size)};
    std::uint32_t got = size;
    ErrorCode err = RegQueryValueEx(key, name, &value.type, value.data.data(), &got);
    if (err == ERROR_SUCCESS) {
      // The value may have shrunk since its size was read: with 10 bytes reserved and 6 delivered,
      // the 4 unused bytes are cut off.
      value.data.resize(got);
      return value;
    }
    // Only a value that grew in between is worth another attempt; a deleted value or a failed
    // query ends the search.
    if (err != ERROR_MORE_DATA) return std::nullopt;
    size = got;
  }
  return std::nullopt;
}

std::vector<RegValue> RegListValues(HKey key) {
  std::vector<RegValue> out;
  auto conn = Conn();
  // An empty list stands for a key without values as well as for a null or deleted handle.
  if (!conn || CheckKey(*conn, key) != ERROR_SUCCESS) return out;
  auto s = conn->Prepare("SELECT name, type, data FROM vals WHERE key=?1 ORDER BY seq");
  if (!s) return out;
  s.Bind(1, key.id());
  while (s.Step() == SQLITE_ROW) {
    auto blob = s.Blob(2);
    out.push_back({s.Text16(0), static_cast<std::uint32_t>(s.Int(1)),
                   std::vector<std::uint8_t>(blob.begin(), blob.end())});
  }
  return out;
}

std::vector<std::u16string> RegListSubKeys(HKey key) {
  std::vector<std::u16string> out;
  auto conn = Conn();
  if (!conn || CheckKey(*conn, key) != ERROR_SUCCESS) return out;
  // The same order as RegEnumKeyEx, so a position in this list matches its index as long as the
  // subkeys do not change.
  auto s = conn->Prepare("SELECT name FROM keys WHERE parent=?1 ORDER BY id");
  if (!s) return out;
  s.Bind(1, key.id());
  while (s.Step() == SQLITE_ROW)
    out.push_back(s.Text16(0));
  return out;
}

std::optional<std::uint32_t> RegReadDword(HKey key, std::u16string_view name) {
  std::uint8_t bytes[4];
  std::uint32_t size = sizeof bytes;
  std::uint32_t type = 0;
  // A longer value already fails with ERROR_MORE_DATA, as the buffer holds four bytes. A shorter
  // one succeeds, so the size must be tested too, or unset bytes would be read.
  if (RegQueryValueEx(key, name, &type, bytes, &size) != ERROR_SUCCESS || type != REG_DWORD ||
      size != 4) {
    return std::nullopt;
  }
  // Lowest byte first: 78 56 34 12 gives 0x12345678. The top byte is widened before its shift,
  // because 0x80 or more shifted by 24 does not fit a signed int.
  return static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::optional<std::u16string> RegReadString(HKey key, std::u16string_view name) {
  auto value = RegGetValue(key, name);
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  std::u16string text;
  // Takes whole two-byte units, so an odd last byte is ignored: 5 bytes give the units at 0 and 2.
  // Writing the bound as i + 1 also avoids the wraparound that size() - 1 would have on empty
  // data, which yields an empty string.
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    auto unit = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

ErrorCode RegWriteDword(HKey key, std::u16string_view name, std::uint32_t value) {
  // The bytes are split by shifts, so the stored order matches RegReadDword whatever the byte
  // order of the machine.
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return RegSetValueEx(key, name, REG_DWORD, bytes, 4);
}

ErrorCode RegWriteString(HKey key, std::u16string_view name, std::u16string_view text,
                         std::uint32_t type) {
  std::vector<std::uint8_t> bytes;
  // Two bytes per unit plus two for the terminator: "Hi" is stored as 48 00 69 00 00 00, six
  // bytes.
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  // `type` is passed on unchecked, but RegReadString reads back only REG_SZ and REG_EXPAND_SZ. A
  // NUL inside the text is stored with all that follows, yet reading stops at it.
  return RegSetValueEx(key, name, type, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

bool ParseRootedKeyPath(std::u16string_view path, HKey* root, std::u16string* subKey) {
  auto slash = path.find(u'\\');
  // Without a separator `slash` is npos and the head is the whole path, so a bare "HKLM" is
  // accepted.
  auto head = path.substr(0, slash);
  if (EqualsNoCase(head, u"HKLM") || EqualsNoCase(head, u"HKEY_LOCAL_MACHINE")) {
    *root = HKEY_LOCAL_MACHINE;
  } else if (EqualsNoCase(head, u"HKCU") || EqualsNoCase(head, u"HKEY_CURRENT_USER")) {
    *root = HKEY_CURRENT_USER;
  } else {
    return false;
  }
  // "HKCU\A\B" leaves "A\B", while "HKLM" and "HKLM\" both leave an empty subKey, which opens the
  // root. The names in the rest are not checked here; that happens when the path is opened or
  // created.
  subKey->assign(slash == std::u16string_view::npos ? std::u16string_view()
                                                    : path.substr(slash + 1));
  return true;
}

}  // namespace qv::platform
