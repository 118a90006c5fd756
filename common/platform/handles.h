// Strong types for the handles that the window services pass around, so that a window
// handle is never mistaken for another integer.
#pragma once

#include <cstdint>

namespace qv::platform {

// A window: a message target of this or another process. HWnd{} (0) is none, e.g. a
// message box without an owner.
enum class HWnd : std::uint64_t {};
inline constexpr HWnd kNoWindow{};

constexpr std::uint64_t ToUint(HWnd window) {
  return static_cast<std::uint64_t>(window);
}

}  // namespace qv::platform
