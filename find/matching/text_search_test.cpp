#include "find/matching/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/platform/text.h"

namespace qv::find {
namespace {

using platform::FoldCase;

// The plain definition: lower both texts unit by unit when folding, then look.
bool Reference(std::u16string_view text, std::u16string_view search, bool fold) {
  if (!fold) return text.find(search) != std::u16string_view::npos;
  return FoldCase(text).find(FoldCase(search)) != std::u16string::npos;
}

TEST(ContainsUnitsTest, AgreesWithLoweringBothTextsFirst) {
  // Units that fold in every way: ASCII letters around the A-Z range, Latin-1 and
  // Greek capitals, signs that lower to ASCII (Kelvin, dotted capital I), a surrogate
  // half, units above 0x8000 and the characters just outside A..Z.
  std::u16string alphabet = u"aAzZ@[`{kK\u212A\u0130i\u00C5\u00E5\u212B\u03A3\u03C3\uFF21\uFF41 0";
  alphabet += {char16_t{0xD83D}, char16_t{0xDE00}};
  std::mt19937 random(12345);
  auto pick = [&](std::size_t length) {
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(alphabet[random() % alphabet.size()]);
    return text;
  };
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::u16string text = pick(random() % 70);
    // Half of the searches are cut from the text itself, at any place.
    std::u16string search = pick(1 + random() % 3);
    if (round % 2 == 0 && !text.empty()) {
      const std::size_t at = random() % text.size();
      search = text.substr(at, 1 + random() % 4);
    }
    for (bool fold : {false, true}) {
      const std::u16string typed = fold ? FoldCase(search) : search;
      const bool expected = Reference(text, search, fold);
      found += expected ? 1 : 0;
      const auto* units = reinterpret_cast<const std::uint8_t*>(text.data());
      ASSERT_EQ(ContainsUnits(text, typed, fold), expected)
          << "round " << round << " fold " << fold << " text " << platform::ToUtf8(text)
          << " search " << platform::ToUtf8(search);
      ASSERT_EQ(detail::ContainsUnitsWithoutAvx2(units, text.size(), typed, fold), expected)
          << "without AVX2: round " << round;
    }
  }
  EXPECT_GT(found, 5000) << "the random cases must also find things";
}

TEST(MayContainStartTest, TrueExactlyWhenSomeUnitAnywhereCanStartTheSearch) {
  // Random bytes with the units of a small alphabet dropped in at even and odd offsets,
  // of lengths around the 32-byte blocks. The plain definition: some two bytes at any
  // offset form a unit that equals the search's first unit once compared.
  const std::u16string alphabet = u"aAkK\u212A\u00C5\u00E5\u212B\u0130iI";
  std::mt19937 random(777);
  int possible = 0;
  int ruledOut = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint8_t> bytes(random() % 100);
    for (auto& byte : bytes)
      byte = static_cast<std::uint8_t>(0x30 + random() % 16);  // never half of a letter
    for (int k = static_cast<int>(random() % 3); k > 0 && bytes.size() >= 2; --k) {
      const std::size_t at = random() % (bytes.size() - 1);
      const char16_t unit = alphabet[random() % alphabet.size()];
      bytes[at] = static_cast<std::uint8_t>(unit & 0xFF);
      bytes[at + 1] = static_cast<std::uint8_t>(unit >> 8);
    }
    const char16_t first = alphabet[random() % alphabet.size()];
    for (bool fold : {false, true}) {
      const std::u16string search =
          fold ? FoldCase(std::u16string(1, first)) + u"x" : std::u16string(1, first) + u"x";
      bool expected = false;
      for (std::size_t at = 0; at + 2 <= bytes.size(); ++at) {
        const auto unit = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
        expected = expected || (fold ? platform::FoldUnit(unit) : unit) == search[0];
      }
      ASSERT_EQ(MayContainStart(bytes, search, fold), expected)
          << "round " << round << " fold " << fold << " size " << bytes.size();
      ASSERT_EQ(detail::MayContainStartWithoutAvx2(bytes, search, fold), expected)
          << "without AVX2: round " << round << " fold " << fold << " size " << bytes.size();
      possible += expected ? 1 : 0;
      ruledOut += expected ? 0 : 1;
    }
  }
  EXPECT_GT(possible, 5000);
  EXPECT_GT(ruledOut, 5000);
}

TEST(ContainsUnitsTest, ReadsStoredUnitsAtAnyAlignmentAndNeverPastTheEnd) {
  // "xxxxSmit" as little-endian bytes, one byte into a buffer; the unit after the text
  // is an 'h' that must never be taken for part of it (eight units: one block).
  const std::u16string text = u"xxxxSmit";
  std::vector<std::uint8_t> bytes(1 + 2 * (text.size() + 1));
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char16_t unit = i < text.size() ? text[i] : u'h';
    bytes[1 + 2 * i] = static_cast<std::uint8_t>(unit & 0xFF);
    bytes[2 + 2 * i] = static_cast<std::uint8_t>(unit >> 8);
  }
  EXPECT_TRUE(ContainsUnits(bytes.data() + 1, text.size(), u"smit", true));
  EXPECT_FALSE(ContainsUnits(bytes.data() + 1, text.size(), u"smith", true));
  EXPECT_FALSE(ContainsUnits(bytes.data() + 1, text.size(), u"smit", false));
  EXPECT_TRUE(ContainsUnits(bytes.data() + 1, text.size(), u"Smit", false));
}

}  // namespace
}  // namespace qv::find
