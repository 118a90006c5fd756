// Asking the user for a file or a folder to open, through the suite's file-dialog
// library, with the structure filled as every program of the suite fills it: buffers of
// 260 characters for the path and its name.
//
// Threading: the user-interface thread (the dialog may show a window).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/handles.h"

namespace qv::files {

// `filter` (the library's list of pairs), `initialFolder` and `title` may be null; `flags`
// are the library's OFN_ flags. The path chosen, or nothing when the user chose none.
std::optional<std::u16string> AskOpenPath(platform::HWnd owner, const char16_t* filter,
                                          const char16_t* initialFolder, const char16_t* title,
                                          std::uint32_t flags, std::u16string_view appTitle);

}  // namespace qv::files
