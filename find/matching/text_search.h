// Finding a search text in a stored or in-memory UTF-16 text, unit by unit, with or
// without lowering each unit first (FoldUnit). The scan of a database runs this on every
// text property of every record, so it looks at eight units at a time where the CPU
// allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::find {

// Whether `search` occurs in the `count` UTF-16LE units at `units` (any alignment). With
// `fold`, each unit of the text is lowered before it is compared, and `search` must be
// lowered already. An empty search occurs in every text, even an empty one.
bool ContainsUnits(const std::uint8_t* units, std::size_t count, std::u16string_view search,
                   bool fold);

inline bool ContainsUnits(std::u16string_view text, std::u16string_view search, bool fold) {
  return ContainsUnits(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), search,
                       fold);
}

}  // namespace qv::find
