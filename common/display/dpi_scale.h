// The display scale: the screen's dpi across and down, read once per program, and the
// table of measures of the 96-dpi design scaled to it.
//
// Rules kept on purpose:
//  1. Sx(n) = (n * dpiX + 48) / 96 and Sy(n) likewise for n = 1 to 12, kept in a table;
//     Sx(-1) = -Sx(1). Any other n is scaled by the same rule (ScaleToDpi).
//  2. InitDpiScale reads the screen (ScreenDpiX / ScreenDpiY, screen.h) once; a second
//     call does nothing. Until it runs, the table is that of a 96-dpi screen.
//  3. The screen is high-resolution when dpiX is at least 192: the suite then takes its
//     high-resolution bitmaps.
//
// Threading: InitDpiScale runs once on the user-interface thread at start-up, before
// other threads start; afterwards every thread only reads.
#pragma once

namespace qv::display {

inline constexpr int kDpiTableSize = 12;
inline constexpr int kHighResolutionDpi = 192;

// Rule 2.
void InitDpiScale();

int DpiX();
int DpiY();
// Rule 1.
int Sx(int n);
int Sy(int n);
// Rule 3.
bool IsHighResolution();

// Forgets the screen, so that the next InitDpiScale reads it again. For tests that pin
// a resolution through the device registry.
void ResetDpiScaleForTests();

}  // namespace qv::display
