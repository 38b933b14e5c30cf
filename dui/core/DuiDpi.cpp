/*
 * Keeps the horizontal and vertical DPI in two atomics shared by the whole program and scales
 * sizes by their ratio to 96, so sizes scaled before InitDpi has run come out unchanged.
 */
#include "dui/core/DuiDpi.h"

#include <atomic>

#include "platform/Gdi.h"
#include "platform/Types.h"

namespace {
std::atomic<int> g_dpiX{96};
std::atomic<int> g_dpiY{96};
}  // namespace

int ScaleByDpi(int& value) {
    // MulDiv rounds to the nearest integer: at DPI 120 a value of 10 gives 12.5, stored as 13.
    value = MulDiv(value, g_dpiX.load(), 96);
    return value;
}

int DpiScaled(int value) { return ScaleByDpi(value); }

void ScaleByDpi(int& x, int& y) {
    x = MulDiv(x, g_dpiX.load(), 96);
    y = MulDiv(y, g_dpiY.load(), 96);
}

void GetDpi(int& x, int& y) {
    x = g_dpiX.load();
    y = g_dpiY.load();
}

void InitDpi(int dpix, int dpiy) {
    if (HDC display = CreateCompatibleDC(nullptr)) {
        g_dpiX = GetDeviceCaps(display, LOGPIXELSX);
        g_dpiY = GetDeviceCaps(display, LOGPIXELSY);
        DeleteDC(display);
    }
    if (dpix != 0) g_dpiX = dpix;
    if (dpiy != 0) g_dpiY = dpiy;
}

void SetProcessDpiAware() {}
