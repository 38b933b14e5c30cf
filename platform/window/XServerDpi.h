// The display's DPI as the X server gives it: the "Xft.dpi" resource (what X desktops set for their
// fonts) when the server's resource list holds one, else the screen's physical size (the pixels of
// its height against its millimetres, as Xft itself falls back to). Kept apart from the backend so
// that the rule can be tested without a display.
#pragma once

#include <string_view>

namespace platform {

// Plausible DPI values; anything outside is a broken resource or a screen size the server made up.
inline constexpr int kMinDisplayDpi = 48;
inline constexpr int kMaxDisplayDpi = 480;

// The "Xft.dpi" value of an X resource list (the text of the root window's RESOURCE_MANAGER
// property), rounded; 0 when it names none or an implausible one.
int DpiFromXResources(std::string_view resources);
// The DPI of a screen `pixels` high and `millimetres` high, rounded; 0 when the size gives none.
int DpiFromScreenSize(int pixels, int millimetres);
// The two in that order for the X server of an open GDK display (a `GdkDisplay*`); 96 when neither
// gives a value or the display is no X display.
int ReadXServerDpi(void* gdkDisplay);

}  // namespace platform
