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

#include "platform/CommCtrl.h"
#include "platform/Types.h"
#include "platform/Wnd.h"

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
