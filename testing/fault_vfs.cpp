/*
 * Puts a SQLite VFS in front of the real one that can make a chosen write, truncate or sync fail
 * with an I/O error. Install registers it once as the default; files opened through it afterwards
 * get a ShimFile header whose methods forward to the real file. The write-type methods first ask
 * NextWriteFails, which counts the call and compares it with the armed number. The counters belong
 * to the whole process, so all files and connections using this VFS share one sequence of writes.
 */
#include "testing/fault_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <mutex>

namespace qv::testing {
namespace {

constexpr char kVfsName[] = "qv_fault";

// Armed fault: 0 = none, else the number of the write that fails.
std::atomic<int> gFailAt{0};
// When true, the writes after the chosen one fail too, as on a disk that stays broken.
std::atomic<bool> gPersistent{false};
// Goes on counting when no fault is armed, so a test can first measure how many writes an
// operation makes.
std::atomic<int> gWritesSeen{0};
std::atomic<int> gFaults{0};

// Static because SQLite keeps the pointer it is given at registration and does not copy the
// structure.
sqlite3_vfs gVfs{};
std::atomic<bool> gInstalled{false};
std::once_flag gInstallOnce;

// Counts one write-type call and says whether it fails.
bool NextWriteFails() {
  // fetch_add returns the old value, so adding 1 gives this call its own number, starting at 1.
  // Armed with 3, calls 1 and 2 pass and 3 fails; 4 passes again unless the fault is persistent.
  const int seen = gWritesSeen.fetch_add(1) + 1;
  const int failAt = gFailAt.load();
  if (failAt == 0) return false;
  if (seen == failAt || (seen > failAt && gPersistent.load())) {
    gFaults.fetch_add(1);
    return true;
  }
  return false;
}

// An open file: our header, then the real VFS's file in the same allocation.
struct ShimFile {
  // Must stay the first member: SQLite knows only this part, and Real() casts its pointer back to
  // the whole ShimFile.
  sqlite3_file base;
  // Points into the same allocation, which SQLite owns, so it is never freed separately.
  sqlite3_file* real;
};

sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}
sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<ShimFile*>(file)->real;
}

// Offset of the real file inside the allocation, aligned for any member it holds.
constexpr int kRealOffset = static_cast<int>((sizeof(ShimFile) + alignof(std::max_align_t) - 1) /
                                             alignof(std::max_align_t) * alignof(std::max_align_t));

// --- file methods: pass through, except the write-type ones may fail ---

int ShimClose(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  // The real file has no methods when its open never got that far, and then there is nothing to
  // close.
  int rc = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
  // A null pMethods is SQLite's sign for a file that is not open.
  file->pMethods = nullptr;
  return rc;
}

int ShimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xRead(real, buffer, amount, offset);
}

int ShimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  // The fault comes before the real call, so a failed write leaves the file untouched; partial
  // writes are not simulated.
  if (NextWriteFails()) return SQLITE_IOERR_WRITE;
  sqlite3_file* real = Real(file);
  return real->pMethods->xWrite(real, buffer, amount, offset);
}

int ShimTruncate(sqlite3_file* file, sqlite3_int64 size) {
  if (NextWriteFails()) return SQLITE_IOERR_TRUNCATE;
  sqlite3_file* real = Real(file);
  return real->pMethods->xTruncate(real, size);
}

int ShimSync(sqlite3_file* file, int flags) {
  // The data of earlier writes is already with the real file at this point; just the sync is
  // refused.
  if (NextWriteFails()) return SQLITE_IOERR_FSYNC;
  sqlite3_file* real = Real(file);
  return real->pMethods->xSync(real, flags);
}

int ShimFileSize(sqlite3_file* file, sqlite3_int64* size) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xFileSize(real, size);
}

int ShimLock(sqlite3_file* file, int level) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xLock(real, level);
}

int ShimUnlock(sqlite3_file* file, int level) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xUnlock(real, level);
}

int ShimCheckReservedLock(sqlite3_file* file, int* out) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xCheckReservedLock(real, out);
}

int ShimFileControl(sqlite3_file* file, int op, void* arg) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xFileControl(real, op, arg);
}

int ShimSectorSize(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xSectorSize(real);
}

int ShimDeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xDeviceCharacteristics(real);
}

// The shared-memory methods are used only on files whose table has version 2 or higher.
int ShimShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xShmMap(real, region, size, extend, out);
}

int ShimShmLock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xShmLock(real, offset, n, flags);
}

void ShimShmBarrier(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  real->pMethods->xShmBarrier(real);
}

int ShimShmUnmap(sqlite3_file* file, int deleteFlag) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xShmUnmap(real, deleteFlag);
}

// This one and xUnfetch belong to version 3 of the table.
int ShimFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xFetch(real, offset, amount, out);
}

int ShimUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xUnfetch(real, offset, page);
}

// One table per version, so a file never claims methods its real file lacks (SQLite
// only uses WAL when the version offers the shared-memory calls).
constexpr sqlite3_io_methods MakeMethods(int version) {
  // Every table holds all the pointers; the version number alone tells SQLite which of them it may
  // call.
  return sqlite3_io_methods{version,
                            ShimClose,
                            ShimRead,
                            ShimWrite,
                            ShimTruncate,
                            ShimSync,
                            ShimFileSize,
                            ShimLock,
                            ShimUnlock,
                            ShimCheckReservedLock,
                            ShimFileControl,
                            ShimSectorSize,
                            ShimDeviceCharacteristics,
                            ShimShmMap,
                            ShimShmLock,
                            ShimShmBarrier,
                            ShimShmUnmap,
                            ShimFetch,
                            ShimUnfetch};
}
// Indexed by version - 1. Static storage matters, because open files keep pointers into it.
constexpr sqlite3_io_methods kMethods[3] = {MakeMethods(1), MakeMethods(2), MakeMethods(3)};

// --- VFS methods: pass through ---

int VfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  // The real file follows our header at the aligned offset. With 8-byte pointers and 16-byte
  // alignment the header takes 16 bytes, so the offset is (16 + 15) / 16 * 16 = 16.
  shim->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  // Cleared first, because the memory may hold anything; the test after the open relies on null
  // meaning that the real VFS set no methods.
  shim->real->pMethods = nullptr;
  // The real VFS gets its own pointer, not ours, since it looks for its own data there.
  int rc = RealVfs(vfs)->xOpen(RealVfs(vfs), name, shim->real, flags, outFlags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open, and the
  // real file needs that close in the same case.
  const sqlite3_io_methods* realMethods = shim->real->pMethods;
  if (realMethods == nullptr) {
    file->pMethods = nullptr;
  } else {
    // Limits the version to 1 through 3, so the index below stays in the table: 0 becomes 1, 2
    // stays 2 and 4 becomes 3.
    int version =
        realMethods->iVersion < 1 ? 1 : (realMethods->iVersion > 3 ? 3 : realMethods->iVersion);
    file->pMethods = &kMethods[version - 1];
  }
  return rc;
}

int VfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  // Deleting a file is not counted and does not fail, so removing a rollback journal is not one of
  // the numbered writes.
  return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDir);
}

int VfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
}

int VfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
}

void* VfsDlOpen(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name);
}

void VfsDlError(sqlite3_vfs* vfs, int size, char* out) {
  RealVfs(vfs)->xDlError(RealVfs(vfs), size, out);
}

void (*VfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return RealVfs(vfs)->xDlSym(RealVfs(vfs), handle, symbol);
}

void VfsDlClose(sqlite3_vfs* vfs, void* handle) {
  RealVfs(vfs)->xDlClose(RealVfs(vfs), handle);
}

int VfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
  return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out);
}

int VfsSleep(sqlite3_vfs* vfs, int micros) {
  return RealVfs(vfs)->xSleep(RealVfs(vfs), micros);
}

int VfsCurrentTime(sqlite3_vfs* vfs, double* out) {
  return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out);
}

int VfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return RealVfs(vfs)->xGetLastError(RealVfs(vfs), size, out);
}

int VfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
}

int VfsSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return RealVfs(vfs)->xSetSystemCall(RealVfs(vfs), name, call);
}

sqlite3_syscall_ptr VfsGetSystemCall(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xGetSystemCall(RealVfs(vfs), name);
}

const char* VfsNextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return RealVfs(vfs)->xNextSystemCall(RealVfs(vfs), name);
}

void InstallOnce() {
  // The built-in VFSes have to be registered before one can be looked up.
  if (sqlite3_initialize() != SQLITE_OK) return;
  sqlite3_vfs* real = sqlite3_vfs_find("unix");
  // A null name asks for the default VFS, used where none is called "unix".
  if (real == nullptr) real = sqlite3_vfs_find(nullptr);
  // Leaves gInstalled false. call_once still counts this as done, so later Install calls return
  // false without trying again.
  if (real == nullptr) return;
  // Capped at 3 because this structure fills in no fields of a later version.
  gVfs.iVersion = real->iVersion < 3 ? real->iVersion : 3;
  // SQLite allocates this many bytes for each file, so it has to cover our header, the padding and
  // the real file.
  gVfs.szOsFile = kRealOffset + real->szOsFile;
  gVfs.mxPathname = real->mxPathname;
  gVfs.zName = kVfsName;
  gVfs.pAppData = real;
  gVfs.xOpen = VfsOpen;
  gVfs.xDelete = VfsDelete;
  gVfs.xAccess = VfsAccess;
  gVfs.xFullPathname = VfsFullPathname;
  // Methods the real VFS lacks stay null here too, so SQLite sees them as absent and no forwarder
  // calls a null pointer.
  gVfs.xDlOpen = real->xDlOpen != nullptr ? VfsDlOpen : nullptr;
  gVfs.xDlError = real->xDlError != nullptr ? VfsDlError : nullptr;
  gVfs.xDlSym = real->xDlSym != nullptr ? VfsDlSym : nullptr;
  gVfs.xDlClose = real->xDlClose != nullptr ? VfsDlClose : nullptr;
  gVfs.xRandomness = VfsRandomness;
  gVfs.xSleep = VfsSleep;
  gVfs.xCurrentTime = VfsCurrentTime;
  gVfs.xGetLastError = real->xGetLastError != nullptr ? VfsGetLastError : nullptr;
  // Fields added by version 2 or 3 may be read only when the real VFS is at least that version, as
  // an older structure may end before them.
  if (gVfs.iVersion >= 2) {
    gVfs.xCurrentTimeInt64 = real->xCurrentTimeInt64 != nullptr ? VfsCurrentTimeInt64 : nullptr;
  }
  if (gVfs.iVersion >= 3) {
    gVfs.xSetSystemCall = real->xSetSystemCall != nullptr ? VfsSetSystemCall : nullptr;
    gVfs.xGetSystemCall = real->xGetSystemCall != nullptr ? VfsGetSystemCall : nullptr;
    gVfs.xNextSystemCall = real->xNextSystemCall != nullptr ? VfsNextSystemCall : nullptr;
  }
  // The 1 makes this the default VFS, so databases opened without naming one use it. Connections
  // that are already open keep their old one.
  gInstalled = sqlite3_vfs_register(&gVfs, 1) == SQLITE_OK;
}

}  // namespace

bool FaultVfs::Install() {
  // Concurrent callers wait until the one running InstallOnce is done, so each returns the final
  // result.
  std::call_once(gInstallOnce, InstallOnce);
  return gInstalled;
}

bool FaultVfs::Installed() {
  return gInstalled;
}

// Numbering starts afresh: n = 1 fails the next write-type call. Values below 1 are taken as 1,
// because 0 stands for no fault.
void FaultVfs::FailNthWrite(int n, bool persistent) {
  gFailAt.store(0);
  gWritesSeen.store(0);
  gFaults.store(0);
  gPersistent.store(persistent);
  // Armed last, after the counters and the mode are set, so a write in between cannot meet the new
  // number with old counts.
  gFailAt.store(n < 1 ? 1 : n);
}

void FaultVfs::Reset() {
  gFailAt.store(0);
  gPersistent.store(false);
  gWritesSeen.store(0);
  gFaults.store(0);
}

void FaultVfs::Disarm() {
  // Keeps the counts, unlike Reset, so a test can let writes through again and still ask whether
  // the fault occurred.
  gFailAt.store(0);
}

int FaultVfs::WritesSeen() {
  return gWritesSeen.load();
}

bool FaultVfs::Triggered() {
  // Tells a test that its fault really happened; with n above the number of writes made, it stays
  // false.
  return gFaults.load() > 0;
}

int FaultVfs::FaultsInjected() {
  return gFaults.load();
}

}  // namespace qv::testing
