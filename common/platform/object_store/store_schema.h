// The object store's file (internal to the platform layer).
#pragma once

#include "common/platform/device/device_files.h"

namespace qv::platform {

// How the object-store file of a device is made and recognised.
const sql::FileFormat& StoreFormat();

}  // namespace qv::platform
