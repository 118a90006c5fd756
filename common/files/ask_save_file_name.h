// Asking the user for a path to save to, through the suite's file-dialog library.
//
// Rules kept on purpose (tests pin each one):
//  1. The dialog is the library's save dialog with the overwrite prompt, a 260-character
//     buffer, the filter made of the two texts and the default extension.
//  2. What the dialog answers is cleaned up as the suite always has: a path that begins
//     with two "\" loses the first, a path that ends in "." gets the default extension.
//  3. The path is made free to write: whatever stands at it is deleted first, and when
//     that fails (a folder of that name, a file that cannot be removed) the answer is
//     false. So is a path that no longer fits the buffer once the extension is on.
//  4. On false, *path is left as it was.
//
// Threading: the user-interface thread (the dialog may show a window).
#pragma once

#include <cstdint>
#include <string>

#include "common/platform/handles.h"

namespace qv::files {

// The three texts are numbers of the suite's resource library: the filter's description
// ("Text Files (*.txt)"), its pattern ("*.txt") and the default extension ("txt").
// True with the chosen path in *path when the user chose one that is free to write.
bool AskSaveFileName(platform::HWnd owner, std::u16string* path, std::uint32_t filterDescription,
                     std::uint32_t filterPattern, std::uint32_t defaultExtension);

}  // namespace qv::files
