// Finding a search text in a stored or in-memory UTF-16 text, unit by unit, with or
// without lowering each unit first (FoldUnit). The scan of a database runs this on every
// text property of every record, so it compares blocks of eight units (SSE2) or sixteen
// (AVX2, where the CPU has it) against the few units that can start the search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::find {

// Whether `search` occurs in the `count` UTF-16LE units at `units` (any alignment). With
// `fold`, each unit of the text is lowered before it is compared, and `search` must be
// lowered already. An empty search occurs in every text, even an empty one.
bool ContainsUnits(const std::uint8_t* units, std::size_t count, std::u16string_view search,
                   bool fold);

// Whether a text among `bytes` can hold `search` at all: false only when no unit that
// starts it (once compared as ContainsUnits does) lies anywhere in `bytes`, at even or
// odd offsets. A scan runs this once over a whole record, so that a record without any
// such unit spares the test of each of its texts.
bool MayContainStart(std::span<const std::uint8_t> bytes, std::u16string_view search, bool fold);

namespace detail {
// The same without the wider blocks that CPUs with AVX2 get, so that tests check both
// ways on any CPU.
bool ContainsUnitsWithoutAvx2(const std::uint8_t* units, std::size_t count,
                              std::u16string_view search, bool fold);
bool MayContainStartWithoutAvx2(std::span<const std::uint8_t> bytes, std::u16string_view search,
                                bool fold);
}  // namespace detail

inline bool ContainsUnits(std::u16string_view text, std::u16string_view search, bool fold) {
  return ContainsUnits(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), search,
                       fold);
}

}  // namespace qv::find
