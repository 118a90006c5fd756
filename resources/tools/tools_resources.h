// Quorvane Tools' own resources: its string table, the main dialog's template and the
// menu bar, by the numbers the program asks for.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::tools {

inline constexpr std::uint32_t kToolsTitleString = 1;         // "Quorvane Toolbox"
inline constexpr std::uint32_t kToolsClassString = 3;         // "QuorvaneToolsClass"
inline constexpr std::uint32_t kToolsCaptionString = 1011;    // the dialog's caption
inline constexpr std::uint32_t kMessageCaptionString = 2033;  // "Quorvane Tools"
inline constexpr std::uint32_t kExitString = 40006;           // "Exit"

inline constexpr std::uint32_t kToolsDialogTemplate = 105;
inline constexpr std::uint32_t kToolsMenu = 103;
// 32 x 32, pure green (0, 255, 0) its transparent colour.
inline constexpr std::uint32_t kToolsIcon = 101;

// The text of string `id`; empty when the table has none.
std::u16string_view ToolsString(std::uint32_t id);
// The dialog template (dialog_template.h text form) or menu (menu_resource.h text form)
// `id`; empty when there is none.
std::u16string_view ToolsDialogText(std::uint32_t id);
std::u16string_view ToolsMenuText(std::uint32_t id);
// The BMP file of bitmap `id` (the icon); empty for any other number.
std::span<const std::uint8_t> ToolsBitmapFile(std::uint32_t id);

}  // namespace qv::tools
