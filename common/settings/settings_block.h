// The building blocks of the settings record: fixed-size byte blocks that keep the exact
// layout of their registry values, and fixed-size texts.
//
// Rules kept on purpose:
//  1. Fields are read and written byte by byte, little-endian, at their offsets; nothing
//     is cast. A field that would reach past the block's end reads as 0 (or empty) and
//     is never written, so a wrong offset cannot overrun.
//  2. A text inside a block runs to its terminator, to the end of its room or to the end
//     of the block, whichever comes first; one written into it is cut to leave room for
//     the terminator, and the rest of its room is cleared.
//  3. A FixedText<N> holds at most N - 1 characters and always its terminator.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::settings {

template <std::size_t N>
struct Block {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};

  static constexpr bool Fits(std::size_t offset, std::size_t size) {
    return offset <= N && size <= N - offset;
  }

  std::uint32_t U32(std::size_t offset) const {
    if (!Fits(offset, 4)) return 0;
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
  }
  std::int32_t S32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  std::uint16_t U16(std::size_t offset) const {
    if (!Fits(offset, 2)) return 0;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
  }

  void SetU32(std::size_t offset, std::uint32_t value) {
    if (!Fits(offset, 4)) return;
    for (std::size_t i = 0; i < 4; ++i)
      bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  void SetS32(std::size_t offset, std::int32_t value) {
    SetU32(offset, static_cast<std::uint32_t>(value));
  }
  void SetU16(std::size_t offset, std::uint16_t value) {
    if (!Fits(offset, 2)) return;
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  // Rule 2; `room` counts characters, terminator included.
  std::u16string Text(std::size_t offset, std::size_t room) const {
    std::u16string text;
    if (offset > N) return text;
    const std::size_t units = std::min(room, (N - offset) / 2);
    for (std::size_t i = 0; i < units; ++i) {
      const std::size_t at = offset + 2 * i;
      const auto unit = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
      if (unit == u'\0') break;
      text.push_back(unit);
    }
    return text;
  }
  void SetText(std::size_t offset, std::size_t room, std::u16string_view text) {
    if (room == 0 || !Fits(offset, 2 * room)) return;
    const std::size_t length = std::min(text.size(), room - 1);
    for (std::size_t i = 0; i < room; ++i)
      SetU16(offset + 2 * i, i < length ? static_cast<std::uint16_t>(text[i]) : 0);
  }

  // `size` bytes at `offset`; empty when they do not fit.
  std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t size) const {
    if (!Fits(offset, size)) return {};
    return std::span<const std::uint8_t>(bytes).subspan(offset, size);
  }
  std::span<std::uint8_t> Bytes(std::size_t offset, std::size_t size) {
    if (!Fits(offset, size)) return {};
    return std::span<std::uint8_t>(bytes).subspan(offset, size);
  }

  void Clear() { bytes.fill(0); }

  bool operator==(const Block&) const = default;
};

template <std::size_t N>
class FixedText {
 public:
  static_assert(N > 0);
  static constexpr std::size_t kCapacity = N;  // characters, terminator included

  std::u16string_view View() const { return std::u16string_view(units_.data()); }
  bool Empty() const { return units_[0] == u'\0'; }
  // Cut to N - 1 characters; a NUL in `text` ends it.
  void Set(std::u16string_view text) {
    units_.fill(u'\0');
    const std::size_t length = std::min(text.substr(0, text.find(u'\0')).size(), N - 1);
    std::copy_n(text.begin(), length, units_.begin());
  }

  bool operator==(const FixedText&) const = default;

 private:
  std::array<char16_t, N> units_{};
};

}  // namespace qv::settings
