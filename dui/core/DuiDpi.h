// The display DPI of the DirectUI runtime: 96 by 96 until the resource list asks for DPI awareness,
// then the display's (or the list's own values). Every skin size scales with it.
#pragma once

// value = MulDiv(value, DPI X, 96); returns the new value.
int ScaleByDpi(int& value);
// The same for a value given by copy: MulDiv(value, DPI X, 96).
int DpiScaled(int value);
// x by DPI X, y by DPI Y.
void ScaleByDpi(int& x, int& y);
void GetDpi(int& x, int& y);
// Reads the display's DPI; a non-zero argument replaces the value read.
void InitDpi(int dpix, int dpiy);
// Asks the system not to scale the program's windows. The windows here are never scaled by the
// system, so there is nothing to ask; kept so the DPI modes read the same on every system.
void SetProcessDpiAware();
