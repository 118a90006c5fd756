#include "find/matching/text_search.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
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
[[gnu::always_inline]] inline bool RestMatches(const std::uint8_t* units, std::size_t i,
                                               std::u16string_view search) {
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
  // The unused places repeat the first unit, so that every place can be compared.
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

// Unit by unit from `i`: the way for what is left after the blocks, and for first units
// that too many units lower to.
template <bool Fold>
bool ContainsFrom(const std::uint8_t* units, std::size_t count, std::u16string_view search,
                  std::size_t i) {
  const char16_t first = search[0];
  for (; i + search.size() <= count; ++i) {
    if (Compared<Fold>(units, i) == first && RestMatches<Fold>(units, i, search)) return true;
  }
  return false;
}

// Whether one of `starts` lies at any byte offset of `bytes`, unit by unit.
inline bool AnyStartFrom(const std::uint8_t* bytes, std::size_t size, const StartUnits& starts,
                         std::size_t i) {
  for (; i + 2 <= size; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes + i, 2);
    if (unit == starts.units[0] || unit == starts.units[1] || unit == starts.units[2]) return true;
  }
  return false;
}

#if defined(__x86_64__)

// Most texts of a record (a name, a telephone number) are shorter than a block. Their
// last block is read whole, past the end of the text, when that stays within the text's
// 4 KB page, which therefore cannot fault; what lies beyond the text is never taken for
// a match. Sanitized builds read only the text.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMayReadPastText = false;
#else
constexpr bool kMayReadPastText = true;
#endif

inline bool LastBlockReadable(const std::uint8_t* at, std::size_t bytes) {
  return kMayReadPastText && (reinterpret_cast<std::uintptr_t>(at) & 4095) <= 4096 - bytes;
}

// Tries each candidate start that `mask` marks (two bits per unit, from unit `at`),
// keeping only those up to `lastStart`.
template <bool Fold>
[[gnu::always_inline]] inline bool TryCandidates(const std::uint8_t* units,
                                                 std::u16string_view search, unsigned mask,
                                                 std::size_t at, std::size_t lastStart,
                                                 std::size_t width) {
  if (lastStart - at < width - 1) mask &= (1u << (2 * (lastStart - at + 1))) - 1;
  while (mask != 0) {
    const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
    if (RestMatches<Fold>(units, at + bit / 2, search)) return true;
    mask &= ~(3u << bit);
  }
  return false;
}

// Eight units at a time (SSE2, which every x86-64 CPU has).
template <bool Fold>
bool ContainsSse2(const std::uint8_t* units, std::size_t count, std::u16string_view search,
                  const StartUnits& starts) {
  const std::size_t lastStart = count - search.size();
  const __m128i a = _mm_set1_epi16(static_cast<short>(starts.units[0]));
  const __m128i b = _mm_set1_epi16(static_cast<short>(starts.units[1]));
  const __m128i c = _mm_set1_epi16(static_cast<short>(starts.units[2]));
  std::size_t i = 0;
  for (; i <= lastStart; i += 8) {
    const std::uint8_t* at = units + 2 * i;
    if (i + 8 > count && !LastBlockReadable(at, 16))
      return ContainsFrom<Fold>(units, count, search, i);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)),
                                     _mm_cmpeq_epi16(v, c));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(any));
    if (TryCandidates<Fold>(units, search, mask, i, lastStart, 8)) return true;
  }
  return false;
}

// Sixteen units at a time, on CPUs with AVX2.
template <bool Fold>
[[gnu::target("avx2")]] bool ContainsAvx2(const std::uint8_t* units, std::size_t count,
                                          std::u16string_view search, const StartUnits& starts) {
  const std::size_t lastStart = count - search.size();
  const __m256i a = _mm256_set1_epi16(static_cast<short>(starts.units[0]));
  const __m256i b = _mm256_set1_epi16(static_cast<short>(starts.units[1]));
  const __m256i c = _mm256_set1_epi16(static_cast<short>(starts.units[2]));
  std::size_t i = 0;
  for (; i <= lastStart; i += 16) {
    const std::uint8_t* at = units + 2 * i;
    if (i + 16 > count && !LastBlockReadable(at, 32))
      return ContainsFrom<Fold>(units, count, search, i);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(v, a), _mm256_cmpeq_epi16(v, b)),
                        _mm256_cmpeq_epi16(v, c));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(any));
    if (TryCandidates<Fold>(units, search, mask, i, lastStart, 16)) return true;
  }
  return false;
}

// The units wholly inside the last `rest` bytes of a block: rest / 2 at even offsets,
// (rest - 1) / 2 at odd ones; as movemask bits, two per unit.
inline unsigned EvenUnitsIn(std::size_t rest) {
  return static_cast<unsigned>((std::uint64_t{1} << (2 * (rest / 2))) - 1);
}
inline unsigned OddUnitsIn(std::size_t rest) {
  return static_cast<unsigned>((std::uint64_t{1} << (2 * ((rest - 1) / 2))) - 1);
}

// The same, sixteen bytes at a time, each block at its even and at its odd offsets.
bool AnyStartSse2(const std::uint8_t* bytes, std::size_t size, const StartUnits& starts) {
  const __m128i a = _mm_set1_epi16(static_cast<short>(starts.units[0]));
  const __m128i b = _mm_set1_epi16(static_cast<short>(starts.units[1]));
  const __m128i c = _mm_set1_epi16(static_cast<short>(starts.units[2]));
  std::size_t i = 0;
  for (; i + 1 < size; i += 16) {
    const std::uint8_t* at = bytes + i;
    const std::size_t rest = size - i;
    if (rest < 17 && !LastBlockReadable(at, 17)) return AnyStartFrom(bytes, size, starts, i);
    const __m128i even = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    auto evenMask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(even, a), _mm_cmpeq_epi16(even, b)),
                     _mm_cmpeq_epi16(even, c))));
    auto oddMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(odd, a), _mm_cmpeq_epi16(odd, b)), _mm_cmpeq_epi16(odd, c))));
    if (rest < 17) {
      evenMask &= EvenUnitsIn(rest);
      oddMask &= OddUnitsIn(rest);
    }
    if ((evenMask | oddMask) != 0) return true;
  }
  return false;
}

// Whether one of `starts` lies at any byte offset of `bytes`: each block is compared at
// its even and at its odd offsets.
[[gnu::target("avx2")]] bool AnyStartAvx2(const std::uint8_t* bytes, std::size_t size,
                                          const StartUnits& starts) {
  const __m256i a = _mm256_set1_epi16(static_cast<short>(starts.units[0]));
  const __m256i b = _mm256_set1_epi16(static_cast<short>(starts.units[1]));
  const __m256i c = _mm256_set1_epi16(static_cast<short>(starts.units[2]));
  // Blocks of 32 bytes and the one after them shifted by a byte; the last block as the
  // last block of a text search (LastBlockReadable), its units past the end dropped.
  std::size_t i = 0;
  for (; i + 1 < size; i += 32) {
    const std::uint8_t* at = bytes + i;
    const std::size_t rest = size - i;
    if (rest < 33 && !LastBlockReadable(at, 33)) return AnyStartFrom(bytes, size, starts, i);
    const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    auto evenMask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(even, a), _mm256_cmpeq_epi16(even, b)),
                        _mm256_cmpeq_epi16(even, c))));
    auto oddMask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(odd, a), _mm256_cmpeq_epi16(odd, b)),
                        _mm256_cmpeq_epi16(odd, c))));
    if (rest < 33) {
      evenMask &= EvenUnitsIn(rest);
      oddMask &= OddUnitsIn(rest);
    }
    if ((evenMask | oddMask) != 0) return true;
  }
  return false;
}

const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

#else
constexpr bool kHasAvx2 = false;
#endif

template <bool Fold>
bool Contains(const std::uint8_t* units, std::size_t count, std::u16string_view search, bool wide) {
  if (search.empty()) return true;
  if (search.size() > count) return false;
#if defined(__x86_64__)
  const StartUnits& starts = StartUnitsOf(search[0], Fold);
  if (starts.count == 0) return false;  // nothing lowers to it
  if (!starts.many) {
    return wide ? ContainsAvx2<Fold>(units, count, search, starts)
                : ContainsSse2<Fold>(units, count, search, starts);
  }
#endif
  (void)wide;
  return ContainsFrom<Fold>(units, count, search, 0);
}

bool MayContain(std::span<const std::uint8_t> bytes, std::u16string_view search, bool fold,
                bool wide) {
  if (search.empty()) return true;
  const StartUnits& starts = StartUnitsOf(search[0], fold);
  if (starts.count == 0) return false;  // nothing lowers to it
  if (!starts.many) {
#if defined(__x86_64__)
    return wide ? AnyStartAvx2(bytes.data(), bytes.size(), starts)
                : AnyStartSse2(bytes.data(), bytes.size(), starts);
#else
    (void)wide;
    return AnyStartFrom(bytes.data(), bytes.size(), starts, 0);
#endif
  }
  for (std::size_t i = 0; i + 2 <= bytes.size(); ++i) {
    if (Compared<true>(bytes.data() + i, 0) == search[0]) return true;
  }
  return false;
}

}  // namespace

bool MayContainStart(std::span<const std::uint8_t> bytes, std::u16string_view search, bool fold) {
  return MayContain(bytes, search, fold, kHasAvx2);
}

bool ContainsUnits(const std::uint8_t* units, std::size_t count, std::u16string_view search,
                   bool fold) {
  return fold ? Contains<true>(units, count, search, kHasAvx2)
              : Contains<false>(units, count, search, kHasAvx2);
}

bool detail::MayContainStartWithoutAvx2(std::span<const std::uint8_t> bytes,
                                        std::u16string_view search, bool fold) {
  return MayContain(bytes, search, fold, false);
}

bool detail::ContainsUnitsWithoutAvx2(const std::uint8_t* units, std::size_t count,
                                      std::u16string_view search, bool fold) {
  return fold ? Contains<true>(units, count, search, false)
              : Contains<false>(units, count, search, false);
}

}  // namespace qv::find
