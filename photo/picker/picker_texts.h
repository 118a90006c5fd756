// The picker's texts in the user's language: the language code of the suite key ("Lang")
// chooses one of the string table's blocks, and every text is asked for by its number
// in the English block.
//
// Rules kept on purpose:
//  1. Only a code of exactly two characters is looked up, without regard to case, in the
//     table of codes (EN, DE, FR, ES, IT, NL); the first match gives the string holding
//     its block's number. The block is taken only when its marker (block + 998) reads as
//     a number other than 0; otherwise, and for any other code, English is used.
//  2. Text n is the chosen block's string at the same offset; when that string is
//     missing or is exactly "-", the English string n; when that is missing too, the
//     empty text.
//
// Threading: plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::photo {

// A decimal number as the C library's wide-to-long reads it: leading white space, an
// optional sign, then digits up to the first other character; 0 when there are none.
// Values beyond the 32-bit range stop at its ends.
std::int32_t ReadDecimal(std::u16string_view text);

class PickerTexts {
 public:
  // English.
  PickerTexts();
  // The language of `code` (rule 1).
  explicit PickerTexts(std::u16string_view code);
  // The language of the "Lang" value of the suite key, read once, at most 11
  // characters; English when it is missing or longer.
  static PickerTexts FromSettings();

  // The text with the English number `englishId` (rule 2).
  std::u16string_view Text(std::uint32_t englishId) const;
  // The text at `offset` of the block (kContactLabel ... kNoFileAs).
  std::u16string_view Entry(std::uint32_t offset) const;

  std::uint32_t block() const { return chosen_; }

 private:
  std::uint32_t base_;
  std::uint32_t chosen_;
};

}  // namespace qv::photo
