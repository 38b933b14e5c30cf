// The common controls' Win32 face: the window classes, styles, messages, notifications and structures
// of the tooltip window and of the date controls (the date-time picker and the month calendar). The
// window core runs the tooltip class (platform/window/Tooltip.cpp), DateTimeCtrl.cpp the date
// controls (DateTimeCtrl.h tells how they behave); MFC's classes over them are in ToolTipCtrl.h and
// DateTimeCtrl.h.
#pragma once

#include <string>

#include "platform/Notify.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

// ---- Tooltip ----
//
// The tooltip window of the dialogs: tools are rectangles of a window with a text; the window that
// owns the tooltip relays its mouse messages (TTM_RELAYEVENT) and the tip shows after the pointer
// rests in a tool, below the pointer, until it leaves, presses or the tip has shown for a while. The
// backend shows the text (a native tooltip under gtk).

inline constexpr const char16_t* TOOLTIPS_CLASS = u"tooltips_class32";

struct TOOLINFOW {
    UINT cbSize = sizeof(TOOLINFOW);
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    UINT_PTR uId = 0;
    RECT rect;
    HINSTANCE hinst = nullptr;
    LPWSTR lpszText = nullptr;
    LPARAM lParam = 0;
    void* lpReserved = nullptr;
};
using TOOLINFO = TOOLINFOW;

constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
constexpr UINT TTM_DELTOOLW = WM_USER + 51;
constexpr UINT TTM_NEWTOOLRECTW = WM_USER + 52;
constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;
constexpr UINT TTM_ADDTOOL = TTM_ADDTOOLW;
constexpr UINT TTM_DELTOOL = TTM_DELTOOLW;
constexpr UINT TTM_NEWTOOLRECT = TTM_NEWTOOLRECTW;
constexpr UINT TTM_UPDATETIPTEXT = TTM_UPDATETIPTEXTW;
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr WPARAM TTDT_AUTOMATIC = 0;
constexpr WPARAM TTDT_RESHOW = 1;
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;

namespace platform {
// The text a tooltip window shows now (empty when hidden), for tests.
std::u16string TooltipTextShown(HWND tooltip);
}  // namespace platform

constexpr const char16_t* DATETIMEPICK_CLASS = u"SysDateTimePick32";
constexpr const char16_t* MONTHCAL_CLASS = u"SysMonthCal32";

// ---- Month calendar ----

constexpr DWORD MCS_DAYSTATE = 0x0001;
constexpr DWORD MCS_MULTISELECT = 0x0002;
constexpr DWORD MCS_WEEKNUMBERS = 0x0004;
constexpr DWORD MCS_NOTODAYCIRCLE = 0x0008;
constexpr DWORD MCS_NOTODAY = 0x0010;

constexpr UINT MCM_FIRST = 0x1000;
constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1;  // (0, SYSTEMTIME*) -> TRUE
constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2;  // (0, const SYSTEMTIME*) -> FALSE for a date that is no day
constexpr UINT MCM_SETCOLOR = MCM_FIRST + 10;  // (MCSC_*, COLORREF) -> the previous colour
constexpr UINT MCM_GETCOLOR = MCM_FIRST + 11;  // (MCSC_*, 0) -> the colour
constexpr UINT MCM_SETTODAY = MCM_FIRST + 12;  // (0, const SYSTEMTIME* or null for the clock's day)
constexpr UINT MCM_GETTODAY = MCM_FIRST + 13;  // (0, SYSTEMTIME*) -> TRUE

// The colours of MCM_SETCOLOR.
constexpr int MCSC_BACKGROUND = 0;
constexpr int MCSC_TEXT = 1;
constexpr int MCSC_TITLEBK = 2;
constexpr int MCSC_TITLETEXT = 3;
constexpr int MCSC_MONTHBK = 4;
constexpr int MCSC_TRAILINGTEXT = 5;

constexpr UINT MCN_FIRST = 0U - 746U;
constexpr UINT MCN_SELECT = MCN_FIRST;         // the user chose a day (NMSELCHANGE)
constexpr UINT MCN_SELCHANGE = MCN_FIRST - 3;  // the selection moved (NMSELCHANGE)

struct NMSELCHANGE {
    NMHDR nmhdr;
    SYSTEMTIME stSelStart;
    SYSTEMTIME stSelEnd;
};
using NMSELECT = NMSELCHANGE;

// ---- Date-time picker ----

constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
constexpr DWORD DTS_UPDOWN = 0x0001;
constexpr DWORD DTS_SHOWNONE = 0x0002;
constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
constexpr DWORD DTS_TIMEFORMAT = 0x0009;

constexpr UINT DTM_FIRST = 0x1000;
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;  // (0, SYSTEMTIME*) -> GDT_VALID or GDT_NONE
constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;  // (GDT_VALID or GDT_NONE, const SYSTEMTIME*) -> TRUE/FALSE
constexpr UINT DTM_GETMONTHCAL = DTM_FIRST + 8;    // -> the dropped-down calendar's window, or null
constexpr UINT DTM_CLOSEMONTHCAL = DTM_FIRST + 13;
constexpr UINT DTM_SETFORMATW = DTM_FIRST + 50;  // (0, format or null for the style's own)

constexpr LRESULT GDT_ERROR = -1;
constexpr LRESULT GDT_VALID = 0;
constexpr LRESULT GDT_NONE = 1;

constexpr UINT DTN_FIRST2 = 0U - 753U;
constexpr UINT DTN_CLOSEUP = DTN_FIRST2;             // the drop-down calendar closed (NMHDR)
constexpr UINT DTN_DROPDOWN = DTN_FIRST2 - 1;        // the drop-down calendar opened (NMHDR)
constexpr UINT DTN_DATETIMECHANGE = DTN_FIRST2 - 6;  // the date changed (NMDATETIMECHANGE)

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags = 0;  // GDT_VALID or GDT_NONE
    SYSTEMTIME st;
};
