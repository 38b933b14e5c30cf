// The display-scaling step of start-up: the user's choice ([SYS] "DPI_AWARE" of the user file
// "USER\SET\USER_SET.Ini": "aware", "unaware", or nothing yet) and, without one, the rule that
// decides it from the display and tells the user when the display is not at 100%.
#pragma once

#include "platform/String.h"

struct DisplayScaling {
    bool declareAware = false;  // the process is declared DPI-aware
    bool store = false;         // `storedValue` is written back as the user's choice
    CString storedValue;
    int scale = 100;      // percent, truncated
    bool notify = false;  // the user is told the scale
};

// `modeWidth`: the width in pixels of the display's current mode; `processWidth`: the screen width a
// process that is not DPI-aware sees. "unaware" does nothing, "aware" declares the process aware; any
// other value measures the scale (single-precision quotient, times 100, truncated), declares the process
// aware and stores "aware" for displays at most 1920 pixels wide, else stores "unaware", and notifies
// when the scale is not 100. A process width of 0 or less counts as the mode's own width.
DisplayScaling DecideDisplayScaling(const CString& dpiAware, int modeWidth, int processWidth);

// The two widths of the primary display: its pixels, and what a process unaware of the DPI sees there
// (the pixels at 96 DPI: the width times 96 divided by the display's DPI, rounded).
void GetDisplayWidths(int& modeWidth, int& processWidth);

// The notice shown when the scale is not 100% ("%d" is the scale).
inline constexpr char16_t kDisplayScaleNotice[] =
    u"您電腦顯示比例(DPI)為%d%%\n\n系統已調整成最適比例呈現,如欲進行調整,\n登入後可於[個人設定]->[系統設定]再次變更。";
