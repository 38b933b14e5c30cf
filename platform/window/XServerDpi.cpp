/*
 * Finds the display's dots per inch from an X server. The resource list is asked first and the
 * screen's physical size second, and 96 is the answer when both fail. Each source signals failure
 * with 0, so the reader just moves on to the next. A configured value is kept apart in one atomic,
 * which the reading functions here do not consult.
 */
#include "platform/window/XServerDpi.h"

#include "platform/DisplayDpiSetting.h"

// Xlib's macros clash with the layer's headers, so these come last.

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

namespace {
std::atomic<int> g_configuredDpi{0};

// Rounding comes before the range check: 47.6 becomes 48 and passes, 480.5 becomes 481 and gives
// 0. Infinity and NaN are turned away first because lround has no defined result for them.
int Plausible(double dpi) {
    if (!std::isfinite(dpi)) return 0;
    const long rounded = std::lround(dpi);
    return rounded >= kMinDisplayDpi && rounded <= kMaxDisplayDpi ? static_cast<int>(rounded) : 0;
}
}  // namespace

int DpiFromXResources(std::string_view resources) {
    if (resources.empty()) return 0;
    XrmInitialize();
    // Xrm needs a zero-terminated string, which a string_view does not promise.
    const std::string text(resources);
    XrmDatabase database = XrmGetStringDatabase(text.c_str());
    if (!database) return 0;
    int dpi = 0;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        // Copied out because value.addr points into the database, which is destroyed below.
        const std::string number(value.addr, value.size);  // may end in the terminating zero
        char* end = nullptr;
        const double parsed = std::strtod(number.c_str(), &end);
        if (end != number.c_str()) dpi = Plausible(parsed);
    }
    XrmDestroyDatabase(database);
    return dpi;
}

// For example, 1080 pixels over 286 mm give 1080 * 25.4 / 286 = 95.9, so 96.
int DpiFromScreenSize(int pixels, int millimetres) {
    if (pixels <= 0 || millimetres <= 0) return 0;
    return Plausible(pixels * 25.4 / millimetres);
}

int ReadXServerDpi(void* gdkDisplay) {
    auto* gdk = static_cast<GdkDisplay*>(gdkDisplay);
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return 96;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk);
    if (const char* resources = XResourceManagerString(display)) {
        if (int dpi = DpiFromXResources(resources)) return dpi;
    }
    const int screen = DefaultScreen(display);
    if (int dpi = DpiFromScreenSize(DisplayHeight(display, screen), DisplayHeightMM(display, screen))) return dpi;
    return 96;
}

// A value out of range is stored as 0, the same as no configured value.
void SetConfiguredDisplayDpi(int dpi) { g_configuredDpi = dpi >= kMinDisplayDpi && dpi <= kMaxDisplayDpi ? dpi : 0; }

int GetConfiguredDisplayDpi() { return g_configuredDpi.load(); }

}  // namespace platform
