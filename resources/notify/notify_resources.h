// The reminder's own resources: its string table, the dialog template, the menu bar with
// its "Snooze" pop-up, and the red cross of the delete button in two sizes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::notify {

inline constexpr std::uint32_t kReminderTitleString = 45000;  // "Quorvane Note Reminder"
inline constexpr std::uint32_t kReminderDialogTemplate = 610;
inline constexpr std::uint32_t kReminderMenu = 131;
// 16 x 16, 16 colours: the red cross for displays below 192 dpi.
inline constexpr std::uint32_t kDeleteBitmapSmall = 104;
// 32 x 32, 24 bits: the same cross drawn larger, for 192 dpi and more.
inline constexpr std::uint32_t kDeleteBitmapLarge = 105;

// The menu bar's commands.
inline constexpr int kDeleteCommand = 40012;
inline constexpr int kSpacerCommand = 40015;
inline constexpr int kDismissCommand = 42051;
inline constexpr int kSecondSpacerCommand = 40016;
inline constexpr int kSnoozeMenuCommand = 41009;

// The text of string `id`; empty when the table has none (40009 and 40011, the two
// spacers' texts, are not in it).
std::u16string_view NotifyString(std::uint32_t id);
// The dialog template (dialog_template.h text form) or menu (menu_resource.h text form)
// `id`; empty when there is none.
std::u16string_view NotifyDialogText(std::uint32_t id);
std::u16string_view NotifyMenuText(std::uint32_t id);
// The BMP file of bitmap `id`; empty for any other number.
std::span<const std::uint8_t> NotifyBitmapFile(std::uint32_t id);

}  // namespace qv::notify
