/*
 * Turns the reminder's command line into a note path, and the notes values in the registry into
 * what the window needs. One read fills a struct with the raw notes block and the sound name; the
 * accessors then decode numbers from those bytes at each call, low byte first. A read that fails
 * keeps the struct's defaults.
 */
#include "notify/reminder/reminder_settings.h"

#include <vector>

#include "common/platform/registry/registry.h"
#include "launcher/main_app.h"

namespace qv::notify {

using namespace qv::platform;

namespace {

std::uint32_t ReadU32(const std::array<std::uint8_t, kNotesBlockSize>& block, std::size_t at) {
  return static_cast<std::uint32_t>(block[at]) | static_cast<std::uint32_t>(block[at + 1]) << 8 |
         static_cast<std::uint32_t>(block[at + 2]) << 16 |
         static_cast<std::uint32_t>(block[at + 3]) << 24;
}

// The largest sound name read, in bytes, its terminating zero included.
constexpr std::uint32_t kSoundNameBytes = 520;

}  // namespace

std::uint32_t ReminderSettings::ZoomIndex() const {
  return ReadU32(notes, settings::core_notes::kZoom);
}

std::uint16_t ReminderSettings::RepeatCount() const {
  constexpr std::size_t at = settings::core_notes::kSoundRepeat;
  return static_cast<std::uint16_t>(notes[at] | notes[at + 1] << 8);
}

std::u16string ReminderSettings::SoundPath() const {
  return u"\\Windows\\" + alarmSound;
}

std::optional<std::u16string> ReminderNotePath(std::u16string_view commandLine) {
  if (commandLine.find(launcher::kViewAlarmNoteCommand) == std::u16string_view::npos) {
    return std::nullopt;
  }
  const std::size_t blank = commandLine.find(u' ');
  if (blank == std::u16string_view::npos) return std::nullopt;
  return std::u16string(commandLine.substr(blank + 1));
}

ReminderSettings ReadReminderSettings() {
  ReminderSettings settings;
  HKey key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, settings::kSuiteKey, &key) != ERROR_SUCCESS) {
    return settings;
  }
  // Filled apart from the settings, so that a query that fails after writing some bytes cannot
  // leave half a value there.
  std::array<std::uint8_t, kNotesBlockSize> block{};
  std::uint32_t size = kNotesBlockSize;
  if (RegQueryValueEx(key, settings::kCoreNotesValue, nullptr, block.data(), &size) ==
      ERROR_SUCCESS) {
    settings.notes = block;
  }
  std::vector<std::uint8_t> name(kSoundNameBytes, 0);
  std::uint32_t type = 0;
  // The query replaces size with the number of bytes it found, so size is set again here and then
  // bounds the loop: with 7 bytes, i stops at 4 and the odd last byte is ignored.
  size = kSoundNameBytes;
  if (RegQueryValueEx(key, settings::kCoreNotesAlarmValue, &type, name.data(), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    std::u16string text;
    for (std::uint32_t i = 0; i + 1 < size; i += 2) {
      const char16_t c = static_cast<char16_t>(name[i] | name[i + 1] << 8);
      if (c == 0) break;
      text.push_back(c);
    }
    settings.alarmSound = text;
  }
  RegCloseKey(key);
  return settings;
}

int ZoomPercent(std::uint32_t index) {
  // A notes block that is all zero gives index 0 and so 75 percent; the 100 is for indexes of 5
  // and up.
  constexpr int kPercents[] = {75, 100, 150, 200, 300};
  return index < std::size(kPercents) ? kPercents[index] : 100;
}

}  // namespace qv::notify
