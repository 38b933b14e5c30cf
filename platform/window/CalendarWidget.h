// The native widget of a month calendar window (a GtkCalendar under gtk): it shows the calendar's
// month, selection and colours, takes the user's clicks and keys itself and reports the day the
// user chooses by posting kMonthCalUserChoice to the window, never from inside the toolkit's callback.
#pragma once

#include <memory>

#include "platform/Types.h"
#include "platform/WinUser.h"

namespace platform::window {

// Posted to a month calendar window: wParam 1 when the user chose a day of the shown month, 0 when
// the selection only moved with the month shown; lParam the date packed by PackCalendarDate.
constexpr UINT kMonthCalUserChoice = 0x10F0;

constexpr LPARAM PackCalendarDate(int year, int month, int day) {
    return static_cast<LPARAM>((year << 16) | (month << 8) | day);
}
constexpr int PackedYear(LPARAM packed) { return static_cast<int>((packed >> 16) & 0xFFFF); }
constexpr int PackedMonth(LPARAM packed) { return static_cast<int>((packed >> 8) & 0xFF); }
constexpr int PackedDay(LPARAM packed) { return static_cast<int>(packed & 0xFF); }

struct CalendarWidgetState {
    int year = 0, month = 0, day = 0;
    COLORREF colors[6] = {};  // MCSC_* order
};

class CalendarWidget {
public:
    virtual ~CalendarWidget() = default;
    virtual void* Widget() = 0;
    virtual void Show(const CalendarWidgetState& state) = 0;
};

// The GtkCalendar of a calendar window; null unless the gtk backend runs.
std::unique_ptr<CalendarWidget> CreateGtkCalendarWidget(HWND hwnd);

}  // namespace platform::window
