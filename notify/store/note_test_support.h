// For tests: a note file as the main application leaves it, armed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/platform/files.h"
#include "notify/store/note_files.h"

namespace qv::notify::testing {

// Writes `bytes` as the unarmed note file (name, time) and arms it; its armed path, or
// an empty one when that failed (the test has failed then). `time` must lie ahead.
inline std::u16string WriteArmedNote(std::u16string_view name, const SystemTime& time,
                                     const std::vector<std::uint8_t>& bytes) {
  const std::u16string unarmed = BuildNotePath(name, time, {}).value_or(u"");
  platform::FileHandle file =
      platform::CreateFile(unarmed, platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
  EXPECT_TRUE(file);
  EXPECT_TRUE(
      platform::WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr));
  file.Close();
  const NotificationHandle handle = ArmNoteFile(name, time);
  EXPECT_NE(platform::ToUint(handle), 0u);
  if (platform::ToUint(handle) == 0) return {};
  return BuildNotePath(name, time, handle).value_or(u"");
}

}  // namespace qv::notify::testing
