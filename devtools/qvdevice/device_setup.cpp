#include "devtools/qvdevice/device_setup.h"

#include "devtools/qvdevice/alarm_sound.h"

#include "common/platform/device/device.h"
#include "common/platform/device/device_info.h"
#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/registry/registry.h"

namespace qv::devtools {

using namespace qv::platform;

namespace {

bool WriteDwordOnce(HKey key, std::u16string_view name, std::uint32_t value) {
  std::uint32_t size = 0;
  if (RegQueryValueEx(key, name, nullptr, nullptr, &size) == ERROR_SUCCESS) return true;
  return RegWriteDword(key, name, value) == ERROR_SUCCESS;
}

bool WriteStringOnce(HKey key, std::u16string_view name, std::u16string_view text) {
  std::uint32_t size = 0;
  if (RegQueryValueEx(key, name, nullptr, nullptr, &size) == ERROR_SUCCESS) return true;
  return RegWriteString(key, name, text) == ERROR_SUCCESS;
}

// A device that sounds its reminders: sound on in the reminder options, volume up and
// the sound classes the reminders use enabled; and the alarm sound they play.
bool WriteSoundSettings() {
  HKey reminders;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, u"ControlPanel\\Notifications\\Reminders", &reminders) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool ok = WriteDwordOnce(reminders, u"Options", 1);
  RegCloseKey(reminders);
  HKey volume;
  if (!ok || RegCreateKeyEx(HKEY_CURRENT_USER, u"ControlPanel\\Volume", &volume) != ERROR_SUCCESS) {
    return false;
  }
  ok = WriteDwordOnce(volume, u"Volume", 0xFFFFFFFF) && WriteDwordOnce(volume, u"Mute", 3);
  RegCloseKey(volume);
  if (!ok || FileExists(kAlarmSoundPath)) return ok;
  const std::vector<std::uint8_t> wave = MakeAlarmWave();
  FileHandle file = CreateFile(kAlarmSoundPath, GENERIC_WRITE, 0, CREATE_NEW);
  std::uint32_t written = 0;
  return file && WriteFile(file, wave.data(), static_cast<std::uint32_t>(wave.size()), &written) &&
         written == wave.size() && file.Close();
}

}  // namespace

bool InitDevice(const std::filesystem::path& root) {
  if (!CreateDevice(root)) return false;
  SetDeviceRoot(root);
  HKey suite;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &suite) != ERROR_SUCCESS) return false;
  // The installer's version of the suite: 6.0.0; "Dist" names the distribution.
  bool ok = WriteDwordOnce(suite, u"VerMajor", 6) && WriteDwordOnce(suite, u"VerMinor", 0) &&
            WriteDwordOnce(suite, u"VerSub", 0) && WriteStringOnce(suite, u"Dist", u"Linux") &&
            WriteStringOnce(suite, u"Lang", u"EN") &&
            WriteStringOnce(suite, u"AppLocation", kMainAppDevicePath);
  RegCloseKey(suite);
  if (!ok) return false;
  // The handheld it stands for: a Pocket PC of the 2003 generation without telephone.
  HKey platform;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &platform) != ERROR_SUCCESS) {
    return false;
  }
  ok = WriteStringOnce(platform, kPlatformTypeValue, kPocketPcPlatformType) &&
       WriteDwordOnce(platform, kOsMajorVersionValue, 4) &&
       WriteDwordOnce(platform, kPhoneEditionValue, 0);
  RegCloseKey(platform);
  return ok && WriteSoundSettings();
}

}  // namespace qv::devtools
