// The photo picker's string table: the six language blocks of its texts, the table of
// language codes, and the window's class and title; and its dialog.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::photo {

inline constexpr std::uint32_t kTitleString = 200;        // "Quorvane Photo Select"
inline constexpr std::uint32_t kWindowClassString = 300;  // "QuorvanePhotoPickerClass"
// Strings 1000-1005 hold the block numbers of English, German, French, Spanish, Italian
// and Dutch as text; 1006 holds one more ("8000") that no code names.
inline constexpr std::uint32_t kFirstLanguageString = 1000;
inline constexpr std::uint32_t kEnglishBlock = 2000;
// Offsets in a block.
inline constexpr std::uint32_t kContactLabel = 0;
inline constexpr std::uint32_t kCompanyLabel = 1;
inline constexpr std::uint32_t kFolderLabel = 2;
inline constexpr std::uint32_t kFolderButton = 3;
inline constexpr std::uint32_t kExplanation = 4;
inline constexpr std::uint32_t kSelectImage = 8;
inline constexpr std::uint32_t kNoCompanyName = 9;
inline constexpr std::uint32_t kNoFileAs = 10;
// A block whose marker (block + 998) reads "1" exists.
inline constexpr std::uint32_t kBlockMarker = 998;

// The picker's dialog, 156 x 164 dialog units.
inline constexpr std::uint32_t kPhotoDialogTemplate = 105;

// The text of string `id`; empty when the table has none.
std::u16string_view PhotoString(std::uint32_t id);
// The dialog template `id` (dialog_template.h text form); empty when there is none.
std::u16string_view PhotoDialogText(std::uint32_t id);

}  // namespace qv::photo
