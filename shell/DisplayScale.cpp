/*
 * Works out the DPI declaration, the setting to store and the scale to report.
 * DecideDisplayScaling depends only on its arguments, while GetDisplayWidths reads the display.
 */
#include "shell/DisplayScale.h"

#include "platform/DC.h"
#include "platform/Gdi.h"
#include "platform/WinUser.h"

DisplayScaling DecideDisplayScaling(const CString& dpiAware, int modeWidth, int processWidth) {
    DisplayScaling result;
    if (dpiAware == u"unaware") return result;
    if (dpiAware == u"aware") {
        result.declareAware = true;
        return result;
    }
    if (processWidth <= 0) processWidth = modeWidth;
    float quotient = processWidth > 0 ? static_cast<float>(modeWidth) / static_cast<float>(processWidth) : 1.0f;
    // At 120 DPI a 1366 pixel wide mode gives a process width of 1093. The quotient 1.2498
    // truncates to 124, not 125, and the user is notified.
    result.scale = static_cast<int>(quotient * 100);
    result.store = true;
    if (modeWidth <= 1920) {
        result.declareAware = true;
        result.storedValue = u"aware";
    } else {
        result.storedValue = u"unaware";
    }
    result.notify = result.scale != 100;
    return result;
}

void GetDisplayWidths(int& modeWidth, int& processWidth) {
    modeWidth = GetSystemMetrics(SM_CXSCREEN);
    HDC dc = CreateCompatibleDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) DeleteDC(dc);
    if (dpi <= 0) dpi = 96;
    processWidth = MulDiv(modeWidth, 96, dpi);
}
