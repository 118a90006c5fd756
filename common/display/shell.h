// The shell-level helpers of the display support: the wait cursor, starting a program,
// fitting a toolbar button beside the input-panel button, the platform tests and the
// shell's UI metrics.
//
// Rules kept on purpose:
//  1. WaitCursorOn shows the wait cursor over the application and remembers it in the
//     caller's WaitCursor; WaitCursorOff puts the previous cursor back once, however
//     often it is called. Without a Qt GUI application both do nothing.
//  2. StartProgram starts the program without waiting and lets go of it at once.
//  3. FitButtonBesideSip needs the input-panel button window (class "MS_SIPBUTTON").
//     Linux desktops have none, and the window table keeps no geometry of other
//     programs' windows: without its left edge nothing is changed and the result is
//     false. ButtonWidthBesideSip is the width arithmetic for a host that knows the
//     edge.
//  4. The platform tests are those of the device (device_info.h).
//  5. The shell has no UI metrics here: GetUIMetrics always fails with E_FAIL.
//
// Threading: the wait cursor on the user-interface thread; the rest on any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/platform/device/device_info.h"
#include "common/platform/ui/geometry.h"

namespace qv::display {

// Rule 1.
struct WaitCursor {
  bool shown = false;
};
void WaitCursorOn(WaitCursor& saved);
void WaitCursorOff(WaitCursor& saved);

// Rule 2. False, with the last error set, when the program cannot be started.
bool StartProgram(std::u16string_view path, std::u16string_view commandLine);

inline constexpr char16_t kSipButtonClass[] = u"MS_SIPBUTTON";

// The button's new width so that it reaches into the free space before the input-panel
// button: (first neighbour's left - button's left) + (sipLeft - second neighbour's right)
// - margin. All in the toolbar's coordinates.
int ButtonWidthBesideSip(int sipLeft, const platform::Rect& button,
                         const platform::Rect& firstNeighbour,
                         const platform::Rect& secondNeighbour, int margin);
// Rule 3: true when `button` got a new width (its right edge moved).
bool FitButtonBesideSip(platform::Rect& button, const platform::Rect& firstNeighbour,
                        const platform::Rect& secondNeighbour, int margin);

// Rule 4.
using platform::IsPhoneEdition;
using platform::IsPocketPC;
using platform::IsPocketPC2003;

// Rule 5.
using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
HRESULT GetUIMetrics(int metric, void* buffer, std::uint32_t bufferSize, std::uint32_t* required);

}  // namespace qv::display
