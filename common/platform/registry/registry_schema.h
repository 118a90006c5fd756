// The registry's file (internal to the platform layer).
#pragma once

#include "common/platform/device/device_files.h"

namespace qv::platform {

// How the registry file of a device is made and recognised.
const sql::FileFormat& RegistryFormat();

}  // namespace qv::platform
