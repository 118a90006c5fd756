// Making a device ready for the suite, as the suite's installer leaves a handheld.
#pragma once

#include <filesystem>
#include <string>

namespace qv::devtools {

// The suite key the installer writes to.
inline constexpr char16_t kSuiteKey[] = u"SOFTWARE\\Halvorsk, Inc.\\Quorvane";
// Device path of the stand-in main application.
inline constexpr char16_t kMainAppDevicePath[] = u"\\Program Files\\Quorvane\\qvapp.exe";

// Creates the device folders and system databases under `root` and writes the
// installer's values of the suite key: "VerMajor" 6, "VerMinor", "VerSub", "Dist",
// "Lang" "EN" and "AppLocation"; and in HKLM\Platform\Device what kind of handheld it is
// (common/platform/device/device_info.h): a Pocket PC, major version 4, no telephone; and the
// sound settings of a device that plays reminder sounds, with the alarm sound
// \Windows\Alarm1.wav (docs/audio.md). A value or file that
// is already there is left as it is, so running it again changes nothing. Makes `root` the device
// of this process. False, with the platform's last error set, on failure.
bool InitDevice(const std::filesystem::path& root);

}  // namespace qv::devtools
