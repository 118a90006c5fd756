// The registry's tables (internal to the platform layer).
#pragma once

#include <filesystem>

#include "common/platform/sqlite_db.h"

namespace qv::platform {

// Creates (or checks) the registry file of a device.
bool CreateRegistryFile(const std::filesystem::path& file);
// True when the connection holds a registry of this version; sets the last error if not.
bool VerifyRegistrySchema(sql::Connection& conn);

}  // namespace qv::platform
