// What kind of handheld the device is: the platform tests the suite's defaults and
// its user interface depend on.
//
// A device declares itself in HKEY_LOCAL_MACHINE\Platform\Device (docs/device.md):
//   "PlatformType"   REG_SZ     the platform type, "PocketPC" on a Pocket PC
//   "OSMajorVersion" REG_DWORD  the system's major version (3 or 4 on a Pocket PC)
//   "PhoneEdition"   REG_DWORD  non-zero when the telephone library with its call
//                               function is installed
// `qvdevice init` writes a Pocket PC of major version 4 without telephone. A missing or
// mistyped value means "not a Pocket PC" or "no telephone".
//
// Threading: no state; any thread may call any function.
#pragma once

#include <cstdint>

namespace qv::platform {

inline constexpr char16_t kPlatformTypeValue[] = u"PlatformType";
inline constexpr char16_t kOsMajorVersionValue[] = u"OSMajorVersion";
inline constexpr char16_t kPhoneEditionValue[] = u"PhoneEdition";

inline constexpr char16_t kPocketPcPlatformType[] = u"PocketPC";

// Major version 3 or 4 and the platform type "PocketPC" (compared without regard to case).
bool IsPocketPC();
// Major version 4 and the platform type "PocketPC".
bool IsPocketPC2003();
// A Pocket PC with the telephone library.
bool IsPhoneEdition();

}  // namespace qv::platform
