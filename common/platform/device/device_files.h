// The device's own files in `.system/`: how the registry and the object store files are
// made, recognised and opened (internal to the platform layer).
//
// What the device promises about them:
//  1. A file that is not one of ours (another program's database, a file of another
//     version, a damaged or truncated one) is refused with an error that names it and
//     says why; its bytes are left as they were: it is looked at read-only first, and
//     nothing is written to it, not even a change of its journal mode.
//  2. Nothing in `.system/` is reached through a symbolic link: the folder, the run
//     folder, the databases and the change-count file are refused when they are links.
//  3. A device that this user may read but not write is an error, not an empty device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/platform/device/sqlite_db.h"

namespace qv::platform::sql {

// One kind of device database.
struct FileFormat {
  const char* kind;            // for messages: "registry", "object store"
  std::int32_t applicationId;  // SQLite's application_id of every file of this kind
  std::int32_t version;        // its user_version
  const char* schema;          // the statements that make the empty tables
  std::string firstRows;       // statements that fill a new file's tables
  int pageSize;                // of a new file; 0 for SQLite's default
};

// Opens a device database for reading and writing once its folder, its mark and its
// tables say it is a file of `format` and this user may write it; null, with the last
// error naming the file and the reason, otherwise. A file of ours made before files
// carried their mark is marked on the way.
std::unique_ptr<Connection> OpenDeviceFile(const std::filesystem::path& file,
                                           const FileFormat& format);

// Checks a device database that exists, read-only and whole, its pages included (a
// device being set up can afford to read every page). True for a missing or empty
// file; false, with the last error set, when it is not a sound file of `format`.
bool CheckExistingDeviceFile(const std::filesystem::path& file, const FileFormat& format);

// Makes a device database of `format` when it is missing or empty, then opens it as
// OpenDeviceFile does. False, with the last error set, on failure.
bool CreateDeviceFile(const std::filesystem::path& file, const FileFormat& format);

// Fails, with the last error set, when `path` is a symbolic link or not a folder.
// A missing folder is made when `create` is set.
bool CheckSystemFolder(const std::filesystem::path& path, bool create);

// Opens (creating it when missing) a small file of the run folder for reading and
// writing without following links; -1, with the last error set, when it or its
// folder is a link or not what it should be.
int OpenRunFile(const std::filesystem::path& runFolder, const char* name);

}  // namespace qv::platform::sql
