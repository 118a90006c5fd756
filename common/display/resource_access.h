// The resource library and the program's own resources as the display support reaches
// them: texts without a copy, menu items from texts, message boxes with texts by number,
// and the filter lists of the file dialogs.
//
// Rules kept on purpose:
//  1. The program sets the two instances at start-up; the module stays loaded and owned
//     by the program. Without a resource instance every text is empty and the callers
//     carry on with empty texts.
//  2. ResourceString returns a view into the loaded library, valid while it stays loaded.
//  3. MenuItemCount counts at most kMaxMenuItems items; an invalid menu has none.
//  4. MenuItemText copies at most length - 1 characters and a terminator and returns the
//     number copied; a missing item or a separator gives 0 and, when there is room, an
//     empty string. A null buffer or a length below 1 writes nothing and gives 0.
//
// Threading: the instances are set once on the user-interface thread at start-up and
// only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/handles.h"
#include "common/platform/resources.h"
#include "common/platform/ui/menu/menu.h"

namespace qv::display {

inline constexpr int kMaxMenuItems = 256;

// Rule 1. Null clears an instance.
void SetResourceInstance(const platform::ResourceModule* module);
const platform::ResourceModule* GetResourceInstance();
void SetProgramInstance(const platform::ResourceModule* module);
const platform::ResourceModule* GetProgramInstance();

// Rule 2: text `id` of the resource library; empty when it or the text is missing.
std::u16string_view ResourceString(std::uint32_t id);

// Appends a command whose text is string `stringId` of the resource library.
bool AppendResourceMenuItem(platform::Menu& menu, std::uint32_t flags, int command,
                            std::uint32_t stringId);
// Rule 3.
int MenuItemCount(const platform::Menu& menu);
// Rule 4: the text of the item at a position or with a command.
int MenuItemText(const platform::Menu& menu, int item, char16_t* buffer, int length,
                 bool byPosition);

// Message boxes with their texts from the resource library: text and caption by number,
// text given and caption by number, text by number and caption given. The box's answer.
int ResourceMessageBox(platform::HWnd owner, std::uint32_t textId, std::uint32_t captionId,
                       std::uint32_t style);
int MessageBoxResourceCaption(platform::HWnd owner, std::u16string_view text,
                              std::uint32_t captionId, std::uint32_t style);
int MessageBoxResourceText(platform::HWnd owner, std::uint32_t textId, std::u16string_view caption,
                           std::uint32_t style);

// The description, a terminator, the pattern and two terminators: the filter list of a
// file dialog with one entry.
std::u16string BuildFilterString(std::uint32_t descriptionId, std::uint32_t patternId);

}  // namespace qv::display
