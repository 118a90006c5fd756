#include "find/matching/text_search.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/platform/text.h"

namespace qv::find {

namespace {

static_assert(std::endian::native == std::endian::little, "stored texts are little-endian");

char16_t UnitAt(const std::uint8_t* units, std::size_t i) {
  char16_t unit;
  std::memcpy(&unit, units + 2 * i, 2);
  return unit;
}

template <bool Fold>
char16_t Compared(const std::uint8_t* units, std::size_t i) {
  const char16_t unit = UnitAt(units, i);
  return Fold ? platform::FoldUnit(unit) : unit;
}

// The units after the first of a candidate start at `i`.
template <bool Fold>
bool RestMatches(const std::uint8_t* units, std::size_t i, std::u16string_view search) {
  for (std::size_t k = 1; k < search.size(); ++k) {
    if (Compared<Fold>(units, i + k) != search[k]) return false;
  }
  return true;
}

#if defined(__SSE2__)
// Two bits per unit, set for each of the eight units from `at` that equals `first` once
// compared (lowered when Fold).
template <bool Fold>
unsigned Candidates(const std::uint8_t* units, std::size_t at, char16_t first) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * at));
  if constexpr (Fold) {
    const __m128i beyondAscii = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyondAscii, _mm_setzero_si128())) != 0xFFFF) {
      // Some unit needs the full table; so do all eight, one by one.
      unsigned mask = 0;
      for (unsigned j = 0; j < 8; ++j) {
        if (Compared<true>(units, at + j) == first) mask |= 3u << (2 * j);
      }
      return mask;
    }
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16('A' - 1)),
                                        _mm_cmplt_epi16(v, _mm_set1_epi16('Z' + 1)));
    v = _mm_add_epi16(v, _mm_and_si128(upper, _mm_set1_epi16(32)));
  }
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(first));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, wanted)));
}
#endif

template <bool Fold>
bool Contains(const std::uint8_t* units, std::size_t count, std::u16string_view search) {
  const std::size_t m = search.size();
  if (m == 0) return true;
  if (m > count) return false;
  const std::size_t lastStart = count - m;
  const char16_t first = search[0];
  std::size_t i = 0;
#if defined(__SSE2__)
  // Whole blocks of eight units first; the rest, shorter than a block, one by one.
  for (; i + 8 <= count && i <= lastStart; i += 8) {
    unsigned mask = Candidates<Fold>(units, i, first);
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
      const std::size_t start = i + bit / 2;
      if (start > lastStart) return false;
      if (RestMatches<Fold>(units, start, search)) return true;
      mask &= ~(3u << bit);
    }
  }
#endif
  for (; i <= lastStart; ++i) {
    if (Compared<Fold>(units, i) == first && RestMatches<Fold>(units, i, search)) return true;
  }
  return false;
}

}  // namespace

bool ContainsUnits(const std::uint8_t* units, std::size_t count, std::u16string_view search,
                   bool fold) {
  return fold ? Contains<true>(units, count, search) : Contains<false>(units, count, search);
}

}  // namespace qv::find
