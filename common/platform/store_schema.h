// The object store's tables (internal to the platform layer).
#pragma once

#include <filesystem>

#include "common/platform/sqlite_db.h"

namespace qv::platform {

// Creates (or checks) the object-store file of a device.
bool CreateStoreFile(const std::filesystem::path& file);
// True when the connection holds an object store of this version; sets the last error
// if not.
bool VerifyStoreSchema(sql::Connection& conn);

}  // namespace qv::platform
