#include "find/matching/text_search.h"

#include <array>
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

// The units of a text that can start a match: those that equal the search's first unit
// once compared. Without folding that is the unit itself; with folding, every unit that
// lowers to it, which is at most three in Unicode's simple case mappings ('i', 'I' and
// U+0130, 'k', 'K' and the Kelvin sign, ...). Looking for these few units in the raw
// text spares lowering every unit of it.
struct StartUnits {
  static constexpr std::size_t kCapacity = 3;
  char16_t first = 0;
  bool fold = false;
  bool known = false;
  std::size_t count = 0;
  std::array<char16_t, kCapacity> units{};
  // More units lower to `first` than there is room for: each unit is lowered and compared.
  bool many = false;
};

// Every text of a scan is searched for the same text, so one entry per thread serves.
thread_local StartUnits tStartUnits;

[[gnu::noinline]] const StartUnits& FindStartUnits(char16_t first, bool fold) {
  StartUnits found;
  found.first = first;
  found.fold = fold;
  found.known = true;
  if (!fold) {
    found.units[found.count++] = first;
  } else {
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
      if (platform::FoldUnit(static_cast<char16_t>(unit)) != first) continue;
      if (found.count == StartUnits::kCapacity) {
        found.many = true;
        break;
      }
      found.units[found.count++] = static_cast<char16_t>(unit);
    }
  }
  // The unused places repeat the first unit, so that every place can be compared.
  for (std::size_t k = found.count; k < StartUnits::kCapacity && found.count > 0; ++k)
    found.units[k] = found.units[0];
  tStartUnits = found;
  return tStartUnits;
}

inline const StartUnits& StartUnitsOf(char16_t first, bool fold) {
  const StartUnits& cached = tStartUnits;
  if (cached.known && cached.first == first && cached.fold == fold) return cached;
  return FindStartUnits(first, fold);
}

#if defined(__SSE2__)
// Two bits per unit, set for each of the eight units from `at` that is one of `starts`
// (padded to three by repeating the first).
unsigned Candidates(const std::uint8_t* units, std::size_t at, const __m128i starts[3]) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * at));
  const __m128i any =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, starts[0]), _mm_cmpeq_epi16(v, starts[1])),
                   _mm_cmpeq_epi16(v, starts[2]));
  return static_cast<unsigned>(_mm_movemask_epi8(any));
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
  const StartUnits& starts = StartUnitsOf(first, Fold);
  if (starts.count == 0) return false;  // nothing lowers to it
  if (!starts.many) {
    __m128i wanted[3];
    for (std::size_t k = 0; k < 3; ++k)
      wanted[k] = _mm_set1_epi16(static_cast<short>(starts.units[k]));
    const auto tryCandidates = [&](unsigned mask, std::size_t at) {
      while (mask != 0) {
        const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
        if (RestMatches<Fold>(units, at + bit / 2, search)) return true;
        mask &= ~(3u << bit);
      }
      return false;
    };
    // Whole blocks of eight units; candidates past the last possible start are dropped.
    for (; i + 8 <= count && i <= lastStart; i += 8) {
      unsigned mask = Candidates(units, i, wanted);
      if (lastStart - i < 7) mask &= (1u << (2 * (lastStart - i + 1))) - 1;
      if (tryCandidates(mask, i)) return true;
    }
    // The rest, shorter than a block, unit by unit against the same few units.
    const char16_t a = starts.units[0], b = starts.units[1], c = starts.units[2];
    for (; i <= lastStart; ++i) {
      const char16_t unit = UnitAt(units, i);
      if (((unit == a) | (unit == b) | (unit == c)) && RestMatches<Fold>(units, i, search))
        return true;
    }
    return false;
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
