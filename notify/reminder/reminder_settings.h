// What the reminder reads before its window opens: the note path from its command line,
// and the notes settings of the suite key (the ink modes, the zoom, the sound's repeat
// count, the alarm sound's file name).
//
// Rules kept on purpose:
//  1. The command line is taken when it holds "ViewAlarmNote" anywhere and a blank; the
//     path is everything after the first blank, whatever stands before it.
//  2. The notes block is read as 96 bytes and not checked: a value that is missing, or
//     longer than the block, leaves it all zero; a shorter one fills its start.
//  3. A sound name longer than 259 characters is not read; "Alarm1.wav" stays.
//
// Threading: the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings/settings_layout.h"

namespace qv::notify {

inline constexpr std::size_t kNotesBlockSize = settings::core_notes::kSize;
inline constexpr char16_t kDefaultAlarmSound[] = u"Alarm1.wav";

struct ReminderSettings {
  std::array<std::uint8_t, kNotesBlockSize> notes{};
  std::u16string alarmSound = kDefaultAlarmSound;

  // The mode byte for a note that has ink (the control counts strokes) or has none.
  std::uint8_t InkMode(bool hasInk) const {
    return notes[hasInk ? settings::core_notes::kSecondInkMode : settings::core_notes::kInkMode];
  }
  std::uint32_t ZoomIndex() const;
  std::uint16_t RepeatCount() const;
  // "\Windows\" and the sound's name.
  std::u16string SoundPath() const;
};

// Rule 1: the note path, or nothing when the program has nothing to do.
std::optional<std::u16string> ReminderNotePath(std::u16string_view commandLine);

// Rules 2 and 3; the suite key is made when missing.
ReminderSettings ReadReminderSettings();

// 75, 100, 150, 200 or 300 for the indexes 0 to 4; any other index is 100.
int ZoomPercent(std::uint32_t index);

}  // namespace qv::notify
