// Synthetic links for demos, tests and benchmarks: two-way links between random items of
// two different kinds (contact, appointment, task) of the device, as the suite's main
// application makes them.
//
// Rules kept on purpose:
//  1. The same seed on the same items makes the same links.
//  2. Each link is two records, one in each direction, with the lowest free link numbers
//     after those in use; all of them land in one store transaction, or none.
//
// Threading: runs on the calling thread and uses the store through it.
#pragma once

#include <cstdint>
#include <string>

namespace qv::devtools {

// The most two-way links a links database holds (two of its 65534 numbers each).
inline constexpr std::uint64_t kMaxGeneratedLinks = 32767;

// Adds `links` two-way item links. False, with `error` set and nothing written, when the
// device holds items of fewer than two kinds, the link numbers would run out, or the
// store fails.
bool GenerateLinks(std::uint64_t links, std::uint64_t seed, std::string* error);

}  // namespace qv::devtools
