// The date controls: the date-time picker (class "SysDateTimePick32") and the month calendar (class
// "SysMonthCal32") with Windows' messages and notifications, and MFC's CDateTimeCtrl and CMonthCalCtrl
// over them. The core keeps the dates and the rules, so both behave the same under every backend.
//
// The picker is a child window that draws its date in the fields of its format, takes the keys while
// it has the focus (Left and Right choose a field, Up and Down step it, digits type it, F4 or the
// button at its right end drops its calendar down) and tells its parent every change with
// DTN_DATETIMECHANGE. Its drop-down is a month calendar in a popup window that never takes the
// activation.
//
// The month calendar shows one month and lets the user choose a day: under gtk the window holds a
// GtkCalendar that takes its own clicks and keys; the headless display keeps only the state, and a
// test chooses a day with ChooseMonthCalendarDate in the user's place. A day chosen in the shown month
// tells the parent MCN_SELCHANGE, then MCN_SELECT; moving to another month tells it MCN_SELCHANGE
// only. Dates set by the program notify nothing.
//
// Every date the controls take is checked: a day that its month does not have, a month outside 1..12
// or a year outside 1601..9999 is refused (the message answers FALSE and nothing changes); a step or
// a typed value that would leave the day past the end of its month puts it on the month's last day.
#pragma once

#include "platform/Notify.h"
#include "platform/Types.h"
#include "platform/Wnd.h"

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

class CDateTimeCtrl : public CWnd {
public:
    // A child picker of `parent` with the picker styles in `style` (WS_CHILD is added).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The format of the fields ("yyyy/MM/dd", "HH:mm", text in single quotes); null: the style's own.
    BOOL SetFormat(LPCTSTR format);
    // GDT_VALID with the date, or GDT_NONE.
    DWORD GetTime(SYSTEMTIME* time) const;
    BOOL SetTime(const SYSTEMTIME* time);
    // The drop-down calendar's window while it is open, else null.
    HWND GetMonthCalCtrl() const;
    void CloseMonthCal();
};

class CMonthCalCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL GetCurSel(SYSTEMTIME* time) const;
    BOOL SetCurSel(const SYSTEMTIME& time);
    COLORREF SetColor(int colorIndex, COLORREF color);
    COLORREF GetColor(int colorIndex) const;
};

namespace platform {

// Whether the date part names a real day (years 1601 to 9999).
bool IsValidCalendarDate(const SYSTEMTIME& date);
// The days of a month (0 for a month outside 1..12).
int DaysInMonth(int year, int month);
// 0 Sunday to 6 Saturday.
int DayOfWeek(int year, int month, int day);

// The user chose `date` in the month calendar `hwnd` (what its native widget reports; a test of the
// headless display calls it in the user's place). Queued like input: it takes effect when the
// window's messages are next run. False for a date that is no day or a window that is no calendar.
bool ChooseMonthCalendarDate(HWND hwnd, const SYSTEMTIME& date);

}  // namespace platform
