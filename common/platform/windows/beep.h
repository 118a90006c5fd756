// MessageBeep: the sound that goes with a notice or a refused key.
//
// The platform layer makes no sound of its own: the program installs a beeper (the Qt
// programs ring the desktop's bell) and tests install one that records.
//
// Rules kept on purpose:
//  1. With no beeper installed, MessageBeep does nothing and succeeds: a program that
//     runs unattended is silent.
//  2. The type (MB_OK, MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION,
//     MB_ICONASTERISK, or 0xFFFFFFFF for the simple beep) reaches the beeper unchanged.
//
// Threading: any thread; the beeper is called on the calling thread without a lock held.
#pragma once

#include <cstdint>
#include <functional>

namespace qv::platform {

inline constexpr std::uint32_t kSimpleBeep = 0xFFFFFFFF;

using Beeper = std::function<void(std::uint32_t type)>;

// Installs the beeper of the process (an empty one removes it); returns the one before.
Beeper SetBeeper(Beeper beeper);

// Rules 1 and 2. Always true.
bool MessageBeep(std::uint32_t type);

}  // namespace qv::platform
