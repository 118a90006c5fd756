// A fresh device per test with helpers to store and read values of the suite key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/colours/colours.h"
#include "common/platform/registry/registry.h"
#include "common/settings/settings.h"
#include "common/settings/settings_fields.h"
#include "testing/temp_device.h"

namespace qv::settings {

using Bytes = std::vector<std::uint8_t>;

// Little-endian numbers of 1, 2 or 4 bytes inside a byte vector.
inline std::uint32_t GetLe(const Bytes& bytes, std::size_t offset, int width) {
  // Byte i fills the bits from 8 * i up, so the bytes 34 12 at width 2 read as 0x1234. The width
  // must stay at 4 or below, since shifting a 32-bit value by 32 or more is undefined.
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
  return value;
}
// Overwrites bytes in place and does not grow the vector: at() throws for a byte past the end.
// Bits above the width are dropped, so 0x12345 at width 2 stores 45 23.
inline void SetLe(Bytes& bytes, std::size_t offset, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i)
    bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The low byte of each unit goes first: u"A" gives 41 00 00 00 with the terminator and 41 00
// without it.
inline Bytes Utf16Bytes(std::u16string_view text, bool terminator = true) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

inline Bytes BlockBytes(const Settings& settings, std::u16string_view valueName) {
  const BlockInfo* block = FindSettingsBlock(valueName);
  // ADD_FAILURE is used because a fatal ASSERT cannot stand in a function that returns a value.
  // The test goes on with an empty vector, on which GetLe then throws.
  if (block == nullptr) {
    ADD_FAILURE() << "no block";
    return {};
  }
  const auto bytes = block->bytes(settings);
  return Bytes(bytes.begin(), bytes.end());
}

class SettingsTest : public qv::testing::DeviceTest {
 protected:
  // The colour values are process-wide: every test starts from a program's start.
  void SetUp() override {
    // This override replaces the base set-up, so that has to be called by hand.
    qv::testing::DeviceTest::SetUp();
    colours::ResetColorsToStartup();
  }

  static platform::HKey Suite() {
    platform::HKey key;
    EXPECT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kSuiteKey, &key),
              platform::ERROR_SUCCESS);
    return key;
  }
  // A failed ASSERT leaves only this helper; the calling test runs on, already marked as failed.
  static void Put(std::u16string_view name, std::uint32_t type, const Bytes& data) {
    ASSERT_EQ(platform::RegSetValueEx(Suite(), name, type, data.data(),
                                      static_cast<std::uint32_t>(data.size())),
              platform::ERROR_SUCCESS);
  }
  static void PutBinary(std::u16string_view name, const Bytes& data) {
    Put(name, platform::REG_BINARY, data);
  }
  static void PutDword(std::u16string_view name, std::uint32_t value) {
    ASSERT_EQ(platform::RegWriteDword(Suite(), name, value), platform::ERROR_SUCCESS);
  }
  static void PutString(std::u16string_view name, std::u16string_view text) {
    ASSERT_EQ(platform::RegWriteString(Suite(), name, text), platform::ERROR_SUCCESS);
  }
  // The result is dropped, so a test may delete a value without first knowing that it is stored.
  static void Delete(std::u16string_view name) { platform::RegDeleteValue(Suite(), name); }
  static std::optional<platform::RegValue> Stored(std::u16string_view name) {
    return platform::RegGetValue(Suite(), name);
  }
  static std::optional<std::uint32_t> StoredDword(std::u16string_view name) {
    return platform::RegReadDword(Suite(), name);
  }

  // The record as a starting program loads it.
  static Settings Loaded(SavedFilterHandOver* handOver = nullptr) {
    Settings settings;
    LoadSettings(settings, handOver);
    return settings;
  }
  // A block with every default, as ApplyDefaultSettings makes it on this device.
  static Bytes DefaultBlock(std::u16string_view valueName) {
    Settings settings;
    ApplyDefaultSettings(settings);
    return BlockBytes(settings, valueName);
  }
};

}  // namespace qv::settings
