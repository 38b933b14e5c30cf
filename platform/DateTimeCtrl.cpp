/*
 * Implements a month calendar and a date-time picker as two window classes driven by messages,
 * with thin framework classes that register them on creation and then send those messages. The
 * state of each window lives in a map keyed by its handle, from WM_NCCREATE to WM_NCDESTROY. The
 * picker parses its format into tokens, draws each token as text and lets keys and clicks edit one
 * token at a time; an edit goes through SetValue and is then reported to the parent by
 * NotifyChange. Its drop-down is a calendar window that is told to notify the picker, whose
 * WM_NOTIFY case copies the chosen day into the picker's date.
 */
#include "platform/DateTimeCtrl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Time.h"
#include "platform/WindowDC.h"
#include "platform/Windowing.h"
#include "platform/window/CalendarWidget.h"

using platform::window::CalendarWidget;
using platform::window::CalendarWidgetState;
using platform::window::kMonthCalUserChoice;
using platform::window::PackCalendarDate;
using platform::window::PackedDay;
using platform::window::PackedMonth;
using platform::window::PackedYear;

namespace platform {

// The month is checked before the day, so DaysInMonth is asked about a real month: 29 February
// 2023 fails because it answers 28. The time fields and wDayOfWeek are not looked at; a caller
// that accepts a time has to check it too, as DTM_SETSYSTEMTIME does.
bool IsValidCalendarDate(const SYSTEMTIME& date) {
    if (date.wYear < 1601 || date.wYear > 9999) return false;
    if (date.wMonth < 1 || date.wMonth > 12) return false;
    return date.wDay >= 1 && date.wDay <= DaysInMonth(date.wYear, date.wMonth);
}

// Answers 0 for a month outside 1 to 12, so no day fits in it. February has 29 days in 2024 and
// 2000, but 28 in 1900, which divides by 100 and not by 400.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Answers 0 for Sunday up to 6 for Saturday, as wDayOfWeek counts. For 29 February 2024 the year
// becomes 2023 and the sum is 2023 + 505 - 20 + 5 + 3 + 29 = 2545; modulo 7 that is 4, a Thursday.
int DayOfWeek(int year, int month, int day) {
    // Sakamoto's rule for the Gregorian calendar.
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day comes at the end of the
    // counted year and shifts only the dates after it.
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[(month - 1) % 12] + day) % 7;
}

}  // namespace platform

namespace {

using platform::DaysInMonth;
using platform::IsValidCalendarDate;

// Recomputes the weekday instead of taking the caller's, because a weekday field in the picker is
// drawn from it. An invalid date keeps the weekday it came with.
void FillDayOfWeek(SYSTEMTIME& st) {
    if (IsValidCalendarDate(st)) st.wDayOfWeek = static_cast<WORD>(platform::DayOfWeek(st.wYear, st.wMonth, st.wDay));
}

SYSTEMTIME Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

// Notifications carry the sender's window and id; the answer comes from the receiver.
LRESULT SendNotify(HWND target, HWND from, NMHDR& header, UINT code) {
    // The header has to be the first member of the caller's notification structure: the receiver
    // gets its address and casts it back to the whole, such as NMSELECT.
    header.hwndFrom = from;
    header.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(from, GWL_ID));
    header.code = code;
    // A missing or destroyed target gives 0, the same answer as from a receiver that does not
    // handle the notification.
    if (!target || !IsWindow(target)) return 0;
    // Sent and not posted, because the structure lives on the caller's stack and has to last until
    // the receiver is done with it.
    return SendMessageW(target, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void FillRectColor(HDC dc, const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// ==== Month calendar ====================================================================================

struct CalendarData {
    // Stays a valid calendar date: it starts as today, and the later writers check with
    // IsValidCalendarDate before they store.
    SYSTEMTIME selection;
    SYSTEMTIME today;
    // Windows' defaults: window background, black text, the title in the caption colours.
    COLORREF colors[6] = {RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 120, 215),
                          RGB(255, 255, 255), RGB(255, 255, 255), RGB(128, 128, 128)};
    HWND notifyTarget = nullptr;  // the picker of a drop-down; else the parent
    // Null when no native widget could be made; the calendar then still answers its messages and
    // paints its colours.
    std::unique_ptr<CalendarWidget> widget;
};

// The state of each window of a class, from WM_NCCREATE to WM_NCDESTROY. Looked up again after every
// message sent out: the receiver may destroy the window.
template <class Data>
std::map<HWND, std::unique_ptr<Data>>& WindowData() {
    // One map for each Data type, so a calendar's handle is not found among the pickers. There is
    // no lock, so the windows of a class have to be served by one thread.
    static std::map<HWND, std::unique_ptr<Data>> data;
    return data;
}

// Answers null for a window that has no state yet or has lost it. It searches with find, since
// operator[] would add an empty entry for an unknown window.
template <class Data>
Data* DataOf(HWND hwnd) {
    auto& all = WindowData<Data>();
    auto it = all.find(hwnd);
    return it == all.end() ? nullptr : it->second.get();
}

std::map<HWND, std::unique_ptr<CalendarData>>& Calendars() { return WindowData<CalendarData>(); }
CalendarData* CalendarOf(HWND hwnd) { return DataOf<CalendarData>(hwnd); }

// Sends the whole state, date and colours together, so a caller changes the data first and then
// calls this once. Without a widget there is nothing to do.
void ShowCalendarWidget(CalendarData* d) {
    if (!d->widget) return;
    CalendarWidgetState state;
    state.year = d->selection.wYear;
    state.month = d->selection.wMonth;
    state.day = d->selection.wDay;
    std::copy(std::begin(d->colors), std::end(d->colors), state.colors);
    d->widget->Show(state);
}

void PaintCalendar(HWND hwnd) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when the window has no state: they validate the update
    // region, and without them WM_PAINT would keep coming.
    HDC dc = BeginPaint(hwnd, &ps);
    CalendarData* d = CalendarOf(hwnd);
    if (dc && d) {
        // Under the native widget only its edges show; the headless display shows the month's colours.
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRectColor(dc, rc, d->colors[MCSC_MONTHBK]);
        RECT title = rc;
        // The title strip is 24 pixels high, or as high as the client area when that is smaller.
        title.bottom = std::min<LONG>(rc.bottom, rc.top + 24);
        FillRectColor(dc, title, d->colors[MCSC_TITLEBK]);
    }
    EndPaint(hwnd, &ps);
}

// The stored picker is tested on each use because it may have been destroyed since it was set; the
// notification then goes to the calendar's parent.
HWND CalendarNotifyTarget(HWND hwnd, CalendarData* d) {
    if (d->notifyTarget && IsWindow(d->notifyTarget)) return d->notifyTarget;
    return GetParent(hwnd);
}

// Handles a day picked by the user: the packed date is unpacked, checked, stored and shown, then
// reported as MCN_SELCHANGE. With `chosen` set, MCN_SELECT follows, and that is the one that makes
// a picker take the date and close its drop-down.
void OnUserChoice(HWND hwnd, bool chosen, LPARAM packed) {
    CalendarData* d = CalendarOf(hwnd);
    if (!d) return;
    SYSTEMTIME date;
    date.wYear = static_cast<WORD>(PackedYear(packed));
    date.wMonth = static_cast<WORD>(PackedMonth(packed));
    date.wDay = static_cast<WORD>(PackedDay(packed));
    if (!IsValidCalendarDate(date)) return;
    FillDayOfWeek(date);
    // Stored before a notification goes out, so that a receiver asking with MCM_GETCURSEL gets the
    // new date.
    d->selection = date;
    ShowCalendarWidget(d);
    NMSELCHANGE change;
    change.stSelStart = change.stSelEnd = date;
    SendNotify(CalendarNotifyTarget(hwnd, d), hwnd, change.nmhdr, MCN_SELCHANGE);
    // The receiver may have closed the calendar.
    if (!chosen || !(d = CalendarOf(hwnd))) return;
    NMSELECT select;
    select.stSelStart = select.stSelEnd = date;
    SendNotify(CalendarNotifyTarget(hwnd, d), hwnd, select.nmhdr, MCN_SELECT);
}

// Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no state and go to
// DefWindowProcW, so the cases below can rely on `d`.
LRESULT MonthCalProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto data = std::make_unique<CalendarData>();
        data->today = Today();
        data->selection = data->today;
        // The selection is a whole day, so its time is zeroed; `today` keeps the time it was read
        // with.
        data->selection.wHour = data->selection.wMinute = data->selection.wSecond = data->selection.wMilliseconds = 0;
        data->widget = platform::window::CreateGtkCalendarWidget(hwnd);
        // Taken before the move, which empties `data`; the object itself stays at the same address
        // inside the map.
        CalendarData* d = data.get();
        Calendars()[hwnd] = std::move(data);
        if (d->widget) {
            platform::AttachNativeWidget(hwnd, d->widget->Widget(), true);
            ShowCalendarWidget(d);
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    CalendarData* d = CalendarOf(hwnd);
    if (!d) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case MCM_GETCURSEL: {
            if (!lParam) return FALSE;
            auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
            *out = d->selection;
            return TRUE;
        }
        case MCM_SETCURSEL: {
            if (!lParam) return FALSE;
            // A date set by message is not reported to the parent, unlike a user's choice, so a
            // parent can set it from its own notification handler without starting a loop. An
            // invalid date leaves the selection as it was.
            SYSTEMTIME date = *reinterpret_cast<const SYSTEMTIME*>(lParam);
            if (!IsValidCalendarDate(date)) return FALSE;
            date.wHour = date.wMinute = date.wSecond = date.wMilliseconds = 0;
            FillDayOfWeek(date);
            d->selection = date;
            ShowCalendarWidget(d);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case MCM_SETCOLOR: {
            // MCSC_TRAILINGTEXT is the last index of `colors`. wParam is unsigned, so a negative
            // index from SetColor arrives as a huge number and is refused here as well.
            if (wParam > static_cast<WPARAM>(MCSC_TRAILINGTEXT)) return static_cast<LRESULT>(-1);
            COLORREF old = d->colors[wParam];
            d->colors[wParam] = static_cast<COLORREF>(lParam);
            ShowCalendarWidget(d);
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(old);
        }
        case MCM_GETCOLOR:
            if (wParam > static_cast<WPARAM>(MCSC_TRAILINGTEXT)) return static_cast<LRESULT>(-1);
            return static_cast<LRESULT>(d->colors[wParam]);
        case MCM_SETTODAY:
            // A null pointer goes back to the system's current date.
            d->today = lParam ? *reinterpret_cast<const SYSTEMTIME*>(lParam) : Today();
            return 0;
        case MCM_GETTODAY:
            if (!lParam) return FALSE;
            *reinterpret_cast<SYSTEMTIME*>(lParam) = d->today;
            return TRUE;
        case kMonthCalUserChoice:
            OnUserChoice(hwnd, wParam != 0, lParam);
            return 0;
        // The picker of a drop-down takes its notifications.
        case kMonthCalUserChoice + 1:
            // OpenDropDown sends this right after it creates the calendar. The number
            // kMonthCalUserChoice + 1 is taken by it, so a further private message needs another
            // one.
            d->notifyTarget = reinterpret_cast<HWND>(wParam);
            return 0;
        case WM_ERASEBKGND:
            // Reports the erasing as done: PaintCalendar fills the whole client area, and a
            // separate erase before it would only flicker.
            return TRUE;
        case WM_PAINT:
            PaintCalendar(hwnd);
            return 0;
        case WM_NCDESTROY: {
            // The window lets go of the widget while the widget still exists; it is destroyed
            // together with the state below.
            if (d->widget) platform::AttachNativeWidget(hwnd, nullptr);
            // `node` owns the state until this case returns, so it outlives the DefWindowProcW
            // call although CalendarOf no longer finds it.
            auto node = Calendars().extract(hwnd);  // the widget goes once the window is gone
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// ==== Date-time picker ==================================================================================

enum class FieldKind { Literal, Year, Month, Day, DayName, Hour24, Hour12, Minute, Second, AmPm };

struct FormatToken {
    FieldKind kind = FieldKind::Literal;
    // The run length selects the form: for the month May, M shows 5, MM shows 05 and MMM shows 5月.
    int width = 1;        // letters in the format
    std::u16string text;  // a literal's text
};

// A weekday follows from the date, so it is shown but cannot be edited.
bool Editable(FieldKind kind) { return kind != FieldKind::Literal && kind != FieldKind::DayName; }

// The picker's format grammar: runs of y, M, d, H, h, m, s, t are fields; text in single quotes ('' a
// quote) and every other character is shown as it is.
std::vector<FormatToken> ParseFormat(const std::u16string& format) {
    std::vector<FormatToken> tokens;
    // Appends to the last token when that is a literal, and opens a new one otherwise. So yyyy'年'M
    // becomes three tokens: a year of width 4, the literal 年 and a month of width 1.
    auto literal = [&](char16_t c) {
        if (tokens.empty() || tokens.back().kind != FieldKind::Literal) tokens.push_back(FormatToken{});
        tokens.back().text.push_back(c);
    };
    for (size_t i = 0; i < format.size();) {
        char16_t c = format[i];
        if (c == u'\'') {
            size_t j = i + 1;
            // Walks to the closing quote. A doubled quote inside adds one quote and is skipped as
            // a pair; without a closing quote the rest of the format is literal.
            for (; j < format.size(); ++j) {
                if (format[j] != u'\'') {
                    literal(format[j]);
                } else if (j + 1 < format.size() && format[j + 1] == u'\'') {
                    literal(u'\'');
                    ++j;
                } else {
                    break;
                }
            }
            // `j` has not moved when the closing quote follows the opening one directly. The end
            // test keeps a single quote at the very end of the format from being shown.
            if (j == i + 1 && j < format.size()) literal(u'\'');  // '' outside a quote
            i = j + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        FormatToken token;
        token.width = static_cast<int>(run);
        switch (c) {
            case u'y':
                token.kind = FieldKind::Year;
                break;
            case u'M':
                token.kind = FieldKind::Month;
                break;
            case u'd':
                // d and dd are the day's number; three or more letters are the weekday's name.
                token.kind = run >= 3 ? FieldKind::DayName : FieldKind::Day;
                break;
            case u'H':
                token.kind = FieldKind::Hour24;
                break;
            case u'h':
                token.kind = FieldKind::Hour12;
                break;
            case u'm':
                token.kind = FieldKind::Minute;
                break;
            case u's':
                token.kind = FieldKind::Second;
                break;
            case u't':
                token.kind = FieldKind::AmPm;
                break;
            default:
                for (size_t k = 0; k < run; ++k) literal(c);
                i += run;
                // The characters are already stored by `literal`, so this skips the push below,
                // which would add an empty token.
                continue;
        }
        tokens.push_back(token);
        i += run;
    }
    return tokens;
}

// Pads with zeros on the left and does not cut: Number(5, 2) gives 05 and Number(2024, 2) gives
// 2024.
std::u16string Number(int value, int digits) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return std::u16string(text.begin(), text.end());
}

std::u16string FieldText(const FormatToken& t, const SYSTEMTIME& st) {
    static const char16_t* const kDayNames[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                                u"星期四", u"星期五", u"星期六"};
    switch (t.kind) {
        case FieldKind::Literal:
            return t.text;
        case FieldKind::Year:
            // Three or more letters show the full year, fewer its last two digits: 2005 is 05 with
            // yy and 5 with y.
            return t.width >= 3 ? Number(st.wYear, 1) : Number(st.wYear % 100, t.width);
        case FieldKind::Month:
            return t.width >= 3 ? Number(st.wMonth, 1) + u"月" : Number(st.wMonth, t.width);
        case FieldKind::Day:
            return Number(st.wDay, t.width);
        case FieldKind::DayName:
            // The remainder keeps the index inside the table whatever weekday the time carries.
            return kDayNames[st.wDayOfWeek % 7];
        case FieldKind::Hour24:
            return Number(st.wHour, t.width);
        case FieldKind::Hour12:
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            return Number(st.wHour % 12 == 0 ? 12 : st.wHour % 12, t.width);
        case FieldKind::Minute:
            return Number(st.wMinute, t.width);
        case FieldKind::Second:
            return Number(st.wSecond, t.width);
        case FieldKind::AmPm:
            return st.wHour < 12 ? u"上午" : u"下午";
    }
    return {};
}

struct FieldRange {
    // Both ends belong to the range.
    int min, max;
};

// The day's upper end depends on the year and month in `st`, so ask again after either has
// changed. AM/PM counts as the numbers 0 and 1, which lets StepField toggle it like any other
// field that wraps.
FieldRange RangeOf(FieldKind kind, const SYSTEMTIME& st) {
    switch (kind) {
        case FieldKind::Year:
            return {1601, 9999};
        case FieldKind::Month:
            return {1, 12};
        case FieldKind::Day:
            return {1, DaysInMonth(st.wYear, st.wMonth)};
        case FieldKind::Hour24:
            return {0, 23};
        case FieldKind::Hour12:
            return {1, 12};
        case FieldKind::Minute:
        case FieldKind::Second:
            return {0, 59};
        case FieldKind::AmPm:
            return {0, 1};
        default:
            return {0, 0};
    }
}

// Reads a field in the units of RangeOf, the reverse of SetValue: 15:00 gives 3 for the 12-hour
// field and 1 for AM/PM.
int ValueOf(FieldKind kind, const SYSTEMTIME& st) {
    switch (kind) {
        case FieldKind::Year:
            return st.wYear;
        case FieldKind::Month:
            return st.wMonth;
        case FieldKind::Day:
            return st.wDay;
        case FieldKind::Hour24:
            return st.wHour;
        case FieldKind::Hour12:
            return st.wHour % 12 == 0 ? 12 : st.wHour % 12;
        case FieldKind::Minute:
            return st.wMinute;
        case FieldKind::Second:
            return st.wSecond;
        case FieldKind::AmPm:
            return st.wHour >= 12 ? 1 : 0;
        default:
            return 0;
    }
}

// Sets a field; a day past the end of the new month moves to its last day.
void SetValue(FieldKind kind, SYSTEMTIME& st, int value) {
    // The value has to lie in RangeOf's range already; StepField and TypeDigit see to that before
    // they call.
    switch (kind) {
        case FieldKind::Year:
            st.wYear = static_cast<WORD>(value);
            break;
        case FieldKind::Month:
            st.wMonth = static_cast<WORD>(value);
            break;
        case FieldKind::Day:
            st.wDay = static_cast<WORD>(value);
            break;
        case FieldKind::Hour24:
            st.wHour = static_cast<WORD>(value);
            break;
        case FieldKind::Hour12:
            // Keeps the half of the day: entering 12 at 15:00 gives 0 + 12 = 12, entering it at
            // 03:00 gives 0.
            st.wHour = static_cast<WORD>((value % 12) + (st.wHour >= 12 ? 12 : 0));
            break;
        case FieldKind::Minute:
            st.wMinute = static_cast<WORD>(value);
            break;
        case FieldKind::Second:
            st.wSecond = static_cast<WORD>(value);
            break;
        case FieldKind::AmPm:
            // Keeps the hour within its half: 15 becomes 3 for AM, and 0 becomes 12 for PM.
            st.wHour = static_cast<WORD>(st.wHour % 12 + (value ? 12 : 0));
            break;
        default:
            break;
    }
    // 31 January set to February 2023 becomes the 28th, and it stays the 28th when the month moves
    // on to March, since the earlier day is not remembered.
    int last = DaysInMonth(st.wYear, st.wMonth);
    if (st.wDay > last) st.wDay = static_cast<WORD>(last);
    FillDayOfWeek(st);
}

struct PickerData {
    // Keeps its last value while `valid` is false, so the next key starts from it.
    SYSTEMTIME time;
    bool valid = true;  // GDT_VALID; false: "none" (DTS_SHOWNONE)
    bool customFormat = false;
    std::u16string format;
    std::vector<FormatToken> tokens;
    int field = -1;  // the token that has the keys, -1 before the first
    int typed = 0;   // digits typed into the field so far
    // Has a meaning only while `typed` is above 0; resetting `typed` alone is therefore enough to
    // drop a half-typed number.
    int typedValue = 0;
    // Borrowed from the sender of WM_SETFONT and not deleted here; null means the default GUI
    // font.
    HFONT font = nullptr;
    HWND dropDown = nullptr;
    std::vector<RECT> tokenRects;  // where each token was drawn
};

std::map<HWND, std::unique_ptr<PickerData>>& Pickers() { return WindowData<PickerData>(); }
PickerData* PickerOf(HWND hwnd) { return DataOf<PickerData>(hwnd); }

// In Windows DTS_TIMEFORMAT contains the bit of DTS_UPDOWN, so the whole mask is compared; testing
// for a single common bit would turn an up-down date picker into a time picker.
std::u16string StyleFormat(DWORD style) {
    // The formats of a Traditional-Chinese desktop.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return u"tt hh:mm:ss";
    if (style & DTS_LONGDATEFORMAT) return u"yyyy'年'M'月'd'日'";
    return u"yyyy/M/d";
}

// A null format goes back to the one of the window's style. An old field index means nothing among
// new tokens, so the first editable token takes the keys; -1 remains when the format has none.
void SetFormatText(HWND hwnd, PickerData* d, const char16_t* format) {
    d->customFormat = format != nullptr;
    d->format = format ? std::u16string(format) : StyleFormat(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)));
    d->tokens = ParseFormat(d->format);
    d->field = -1;
    for (size_t i = 0; i < d->tokens.size(); ++i) {
        if (Editable(d->tokens[i].kind)) {
            d->field = static_cast<int>(i);
            break;
        }
    }
    d->typed = 0;
}

// Shared by PaintPicker and ClickPicker, so that the drawn button and the strip that reacts to
// clicks stay together.
constexpr int kButtonWidth = 18;

// Lays the tokens out from the left edge (client coordinates), measured with the picker's font.
void LayOut(HWND hwnd, PickerData* d, HDC dc) {
    // The picker's font must already be selected into `dc`, or the rectangles will not match the
    // text drawn later.
    RECT client;
    GetClientRect(hwnd, &client);
    d->tokenRects.clear();
    int x = client.left + 4;
    for (const FormatToken& t : d->tokens) {
        std::u16string text = FieldText(t, d->time);
        SIZE size;
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // One rectangle for each token, starting where the one before ended: widths of 30 and 10
        // give 4 to 34 and 34 to 44.
        d->tokenRects.push_back(RECT{x, client.top + 2, x + size.cx, client.bottom - 2});
        x += size.cx;
    }
}

void PaintPicker(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    PickerData* d = PickerOf(hwnd);
    if (dc && d) {
        RECT client;
        GetClientRect(hwnd, &client);
        bool enabled = IsWindowEnabled(hwnd);
        FillRectColor(dc, client, enabled ? RGB(255, 255, 255) : RGB(240, 240, 240));
        HBRUSH frame = CreateSolidBrush(RGB(122, 122, 122));
        FrameRect(dc, &client, frame);
        DeleteObject(frame);
        HGDIOBJ oldFont = SelectObject(dc, d->font ? static_cast<HGDIOBJ>(d->font) : GetStockObject(DEFAULT_GUI_FONT));
        // Has to come after the font is selected and before the loop below, which reads one
        // rectangle per token.
        LayOut(hwnd, d, dc);
        SetBkMode(dc, TRANSPARENT);
        bool focused = GetFocus() == hwnd;
        for (size_t i = 0; i < d->tokens.size(); ++i) {
            std::u16string text = FieldText(d->tokens[i], d->time);
            RECT rc = d->tokenRects[i];
            if (focused && static_cast<int>(i) == d->field) {
                FillRectColor(dc, rc, RGB(0, 120, 215));
                SetTextColor(dc, RGB(255, 255, 255));
            } else {
                SetTextColor(dc, enabled ? RGB(0, 0, 0) : RGB(109, 109, 109));
            }
            // DT_NOPREFIX shows an ampersand in a literal as it is, instead of underlining the
            // character after it.
            DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        SelectObject(dc, oldFont);
        // The drop-down button: a small arrow at the right end.
        RECT button{client.right - kButtonWidth, client.top + 1, client.right - 1, client.bottom - 1};
        FillRectColor(dc, button, d->dropDown ? RGB(204, 228, 247) : RGB(240, 240, 240));
        int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 2;
        for (int row = 0; row < 4; ++row) {
            // The rows are 9, 7, 5 and 3 pixels wide, each starting one pixel further right, which
            // makes a triangle pointing down around `cx`.
            RECT line{cx - 4 + row, cy + row, cx + 5 - row, cy + row + 1};
            FillRectColor(dc, line, RGB(64, 64, 64));
        }
    }
    EndPaint(hwnd, &ps);
}

// The time is sent along even when the picker is set to none; the flag tells the receiver which
// case it is. The receiver may destroy the picker, so callers have to look their data up again
// before they use it after this call.
void NotifyChange(HWND hwnd) {
    PickerData* d = PickerOf(hwnd);
    if (!d) return;
    NMDATETIMECHANGE change;
    change.dwFlags = d->valid ? GDT_VALID : GDT_NONE;
    change.st = d->time;
    InvalidateRect(hwnd, nullptr, TRUE);
    SendNotify(GetParent(hwnd), hwnd, change.nmhdr, DTN_DATETIMECHANGE);
}

void CloseDropDown(HWND hwnd) {
    PickerData* d = PickerOf(hwnd);
    if (!d || !d->dropDown) return;
    HWND calendar = d->dropDown;
    // Cleared before the calendar is destroyed: a message that comes back here during the
    // destruction finds no drop-down and returns, so DTN_CLOSEUP goes out once.
    d->dropDown = nullptr;
    if (IsWindow(calendar)) DestroyWindow(calendar);
    InvalidateRect(hwnd, nullptr, TRUE);
    NMHDR header;
    SendNotify(GetParent(hwnd), hwnd, header, DTN_CLOSEUP);
}

void OpenDropDown(HWND hwnd) {
    PickerData* d = PickerOf(hwnd);
    if (!d || d->dropDown) return;
    RECT rc;
    GetWindowRect(hwnd, &rc);
    constexpr int kWidth = 230, kHeight = 165;
    int x = rc.left, y = rc.bottom;
    // Kept on the picker's monitor: above the picker when there is no room below.
    MONITORINFO info;
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) {
        // With a work area ending at 1040 and a picker ending at 900, 900 + 165 = 1065 does not
        // fit, so the calendar ends at the picker's top edge instead.
        if (y + kHeight > info.rcWork.bottom) y = rc.top - kHeight;
        // The inner max keeps the upper bound from falling below the lower one on a work area
        // narrower than the calendar, which std::clamp does not allow.
        x = std::clamp<int>(x, info.rcWork.left, std::max<int>(info.rcWork.left, info.rcWork.right - kWidth));
    }
    // Created hidden and without activation. The picker must keep the focus, because its
    // WM_KILLFOCUS closes the drop-down.
    HWND calendar = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, MONTHCAL_CLASS, nullptr,
                                    WS_POPUP | WS_BORDER, x, y, kWidth, kHeight, hwnd, nullptr, nullptr, nullptr);
    // Creating a window sends messages, so the picker's data is looked up again before the handle
    // is stored.
    if (!calendar || !(d = PickerOf(hwnd))) return;
    d->dropDown = calendar;
    SendMessageW(calendar, kMonthCalUserChoice + 1, reinterpret_cast<WPARAM>(hwnd), 0);
    // A picker set to none leaves the calendar at its own starting date, today.
    if (d->valid) SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&d->time));
    NMHDR header;
    // Sent while the calendar is still hidden, so the parent can fetch it with DTM_GETMONTHCAL and
    // set it up first. The parent may also close it, so the next line shows it only if it is still
    // the open one.
    SendNotify(GetParent(hwnd), hwnd, header, DTN_DROPDOWN);
    if ((d = PickerOf(hwnd)) && d->dropDown == calendar && IsWindow(calendar)) ShowWindow(calendar, SW_SHOWNOACTIVATE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Goes round the tokens in the direction of `step` and stops at the first editable one. At k = n
// it is back at the start, so a lone editable field keeps the keys.
void MoveField(PickerData* d, int step) {
    int n = static_cast<int>(d->tokens.size());
    if (n == 0 || d->field < 0) return;
    for (int k = 1; k <= n; ++k) {
        // Adding n lifts a negative remainder: with 5 tokens, field 0 and step -1, -1 % 5 is -1,
        // and -1 + 5 gives token 4.
        int i = ((d->field + step * k) % n + n) % n;
        if (Editable(d->tokens[static_cast<size_t>(i)].kind)) {
            d->field = i;
            break;
        }
    }
    d->typed = 0;
}

// Answers Literal when no field has the keys; since that kind is not editable, callers need just
// the one test.
FieldKind CurrentField(PickerData* d) {
    if (d->field < 0 || d->field >= static_cast<int>(d->tokens.size())) return FieldKind::Literal;
    return d->tokens[static_cast<size_t>(d->field)].kind;
}

void StepField(HWND hwnd, PickerData* d, int step, bool toEnd) {
    FieldKind kind = CurrentField(d);
    if (!Editable(kind)) return;
    FieldRange range = RangeOf(kind, d->time);
    int value = ValueOf(kind, d->time);
    if (toEnd) {
        // Here only the sign of `step` counts: Home passes -1 for the lowest value, End 1 for the
        // highest.
        value = step > 0 ? range.max : range.min;
    } else if (kind == FieldKind::Year) {
        // A year stops at its ends; the other fields wrap round.
        value = std::clamp(value + step, range.min, range.max);
    } else {
        int span = range.max - range.min + 1;
        // Wraps without carrying into another field: month 12 plus 1 gives 1 + 12 % 12 = 1, and
        // month 1 minus 1 gives 1 + (-1 + 12) = 12, both in the same year.
        value = range.min + ((value - range.min + step) % span + span) % span;
    }
    d->typed = 0;
    d->valid = true;
    SetValue(kind, d->time, value);
    NotifyChange(hwnd);
}

// Collects digits into the current field, stores a value as soon as it lies in the field's range,
// and moves to the next field once no further digit can belong to this one. AM/PM takes no digits.
void TypeDigit(HWND hwnd, PickerData* d, int digit) {
    FieldKind kind = CurrentField(d);
    if (!Editable(kind) || kind == FieldKind::AmPm) return;
    FieldRange range = RangeOf(kind, d->time);
    if (kind == FieldKind::Year) {
        // A year takes its four digits before it changes.
        d->typedValue = d->typed ? d->typedValue * 10 + digit : digit;
        // The keys 2, 0, 2, 4 build 2, 20, 202 and 2024; the first three return here with the date
        // untouched.
        if (++d->typed < 4) return;
        int year = d->typedValue;
        d->typed = 0;
        // A year out of range, such as 1500, is dropped, and the field waits for four new digits.
        if (year < range.min || year > range.max) return;
        d->valid = true;
        SetValue(kind, d->time, year);
        NotifyChange(hwnd);
        if ((d = PickerOf(hwnd))) MoveField(d, 1);
        return;
    }
    int candidate = d->typed ? d->typedValue * 10 + digit : digit;
    // A digit that makes the number too large starts a new one: in a month, 1 and then 5 would be
    // 15, so the entry becomes 5.
    if (candidate > range.max) {
        candidate = digit;
        d->typed = 0;
    }
    d->typedValue = candidate;
    ++d->typed;
    // The second test ends the field early when no second digit could fit: 3 in a month would lead
    // to at least 30, so the keys move on at once, while 1 waits for a possible 10, 11 or 12.
    bool full = d->typed >= 2 || candidate * 10 > range.max;
    // A leading 0 in a day or month is below the range, so it is kept as typed but not stored; 0
    // and then 5 gives 5.
    if (candidate >= range.min && candidate <= range.max) {
        d->valid = true;
        SetValue(kind, d->time, candidate);
        NotifyChange(hwnd);
        if (!(d = PickerOf(hwnd))) return;
    }
    if (full) MoveField(d, 1);
}

void ClickPicker(HWND hwnd, PickerData* d, POINT p) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The button is tested before the tokens, so it wins where a long text runs beneath it.
    if (p.x >= client.right - kButtonWidth) {
        if (d->dropDown) {
            CloseDropDown(hwnd);
        } else {
            OpenDropDown(hwnd);
        }
        return;
    }
    // The rectangles date from the last paint and may not match tokens parsed since, so both sizes
    // limit the loop.
    for (size_t i = 0; i < d->tokenRects.size() && i < d->tokens.size(); ++i) {
        const RECT& rc = d->tokenRects[i];
        // The right edge is exclusive, so a click on the border between two tokens belongs to the
        // second one. The height is not tested.
        if (Editable(d->tokens[i].kind) && p.x >= rc.left && p.x < rc.right) {
            d->field = static_cast<int>(i);
            d->typed = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return;
        }
    }
}

LRESULT DateTimePickProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto data = std::make_unique<PickerData>();
        data->time = Today();
        data->time.wMilliseconds = 0;
        data->valid = true;
        Pickers()[hwnd] = std::move(data);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    PickerData* d = PickerOf(hwnd);
    if (!d) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_CREATE:
            // Without a custom format the picker takes the one its window style asks for.
            SetFormatText(hwnd, d, nullptr);
            return 0;
        case DTM_GETSYSTEMTIME:
            // When the picker is set to none, the caller's buffer is left unwritten; a null
            // pointer with a valid time just asks for the state.
            if (!d->valid) return GDT_NONE;
            if (lParam) *reinterpret_cast<SYSTEMTIME*>(lParam) = d->time;
            return GDT_VALID;
        case DTM_SETSYSTEMTIME: {
            if (wParam == static_cast<WPARAM>(GDT_NONE)) {
                if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & DTS_SHOWNONE)) return FALSE;
                d->valid = false;
            } else {
                if (!lParam) return FALSE;
                SYSTEMTIME st = *reinterpret_cast<const SYSTEMTIME*>(lParam);
                // One bad part rejects the whole value and the picker keeps its old time. The
                // weekday is not tested, since the next line computes it.
                if (!IsValidCalendarDate(st) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59) return FALSE;
                FillDayOfWeek(st);
                d->time = st;
                d->valid = true;
            }
            // A number half typed before the change must not continue into the new value. The
            // parent gets no DTN_DATETIMECHANGE for a time set by message.
            d->typed = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case DTM_SETFORMATW:
            SetFormatText(hwnd, d, reinterpret_cast<const char16_t*>(lParam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case DTM_GETMONTHCAL:
            return reinterpret_cast<LRESULT>(d->dropDown);
        case DTM_CLOSEMONTHCAL:
            CloseDropDown(hwnd);
            return 0;
        case WM_SETFONT:
            d->font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(d->font);
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_LEFT:
                    MoveField(d, -1);
                    InvalidateRect(hwnd, nullptr, TRUE);
                    return 0;
                case VK_RIGHT:
                    MoveField(d, 1);
                    InvalidateRect(hwnd, nullptr, TRUE);
                    return 0;
                case VK_UP:
                    StepField(hwnd, d, 1, false);
                    return 0;
                case VK_DOWN:
                    StepField(hwnd, d, -1, false);
                    return 0;
                case VK_PRIOR:
                    StepField(hwnd, d, 1, false);
                    return 0;
                case VK_NEXT:
                    StepField(hwnd, d, -1, false);
                    return 0;
                case VK_HOME:
                    StepField(hwnd, d, -1, true);
                    return 0;
                case VK_END:
                    StepField(hwnd, d, 1, true);
                    return 0;
                case VK_F4:
                    if (d->dropDown) {
                        CloseDropDown(hwnd);
                    } else {
                        OpenDropDown(hwnd);
                    }
                    return 0;
                case VK_ESCAPE:
                case VK_RETURN:
                    CloseDropDown(hwnd);
                    return 0;
                default:
                    // Other keys are consumed here; digits do their work when they arrive as
                    // WM_CHAR.
                    return 0;
            }
        case WM_CHAR:
            if (wParam >= u'0' && wParam <= u'9') TypeDigit(hwnd, d, static_cast<int>(wParam - u'0'));
            return 0;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // SetFocus sends messages to this window and to the one losing the focus, and their
            // handlers may destroy the picker.
            if (!(d = PickerOf(hwnd))) return 0;
            ClickPicker(hwnd, d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        case WM_SETFOCUS:
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_KILLFOCUS:
            d->typed = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            // Comes last because it notifies the parent, after which `d` may no longer exist.
            CloseDropDown(hwnd);
            return 0;
        case WM_SHOWWINDOW:
            // The drop-down is a popup window of its own, so hiding the picker has to close it
            // explicitly.
            if (!wParam) CloseDropDown(hwnd);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_NOTIFY: {
            // The drop-down calendar: a chosen day becomes the date (the time stays) and closes it.
            auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // MCN_SELCHANGE is ignored, so moving through the calendar leaves the picker's date
            // alone until a day is chosen.
            if (!header || header->hwndFrom != d->dropDown || header->code != MCN_SELECT) return 0;
            const SYSTEMTIME& chosen = reinterpret_cast<const NMSELECT*>(lParam)->stSelStart;
            d->time.wYear = chosen.wYear;
            d->time.wMonth = chosen.wMonth;
            d->time.wDay = chosen.wDay;
            FillDayOfWeek(d->time);
            d->valid = true;
            d->typed = 0;
            // The new date is stored by now, so a parent that reads the time on DTN_CLOSEUP
            // already gets it; DTN_DATETIMECHANGE follows. NotifyChange looks the state up itself,
            // in case the parent destroyed the picker in between.
            CloseDropDown(hwnd);
            NotifyChange(hwnd);
            return 0;
        }
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT:
            PaintPicker(hwnd);
            return 0;
        case WM_DESTROY:
            // Done here, while the state still exists; WM_NCDESTROY removes it afterwards.
            CloseDropDown(hwnd);
            return 0;
        case WM_NCDESTROY: {
            auto node = Pickers().extract(hwnd);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Both classes exist from their first use on (again after the window core restarts).
void EnsureClasses() {
    WNDCLASSEXW existing;
    // Asks the window core instead of keeping a flag here, which would go stale when the core
    // restarts without the classes.
    if (!GetClassInfoExW(nullptr, MONTHCAL_CLASS, &existing)) {
        WNDCLASSEXW wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &MonthCalProc;
        wc.lpszClassName = MONTHCAL_CLASS;
        RegisterClassExW(&wc);
    }
    if (!GetClassInfoExW(nullptr, DATETIMEPICK_CLASS, &existing)) {
        WNDCLASSEXW wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &DateTimePickProc;
        wc.lpszClassName = DATETIMEPICK_CLASS;
        RegisterClassExW(&wc);
    }
}

}  // namespace

namespace platform {

// Acts like a user's click on a day. The message is posted, so true means that it was queued, not
// that the date has changed yet.
bool ChooseMonthCalendarDate(HWND hwnd, const SYSTEMTIME& date) {
    if (!IsValidCalendarDate(date) || !IsWindow(hwnd)) return false;
    WCHAR name[32] = {};
    GetClassNameW(hwnd, name, 32);
    // The message number is private to the calendar class and could mean something else to another
    // window.
    if (std::u16string(name) != MONTHCAL_CLASS) return false;
    SYSTEMTIME shown;
    SendMessageW(hwnd, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
    // A day in the selected month counts as chosen and brings MCN_SELECT; a day in another month
    // only moves the selection there, so a picker's drop-down stays open.
    bool sameMonth = shown.wYear == date.wYear && shown.wMonth == date.wMonth;
    return PostMessageW(hwnd, kMonthCalUserChoice, sameMonth ? 1 : 0,
                        PackCalendarDate(date.wYear, date.wMonth, date.wDay)) != FALSE;
}

}  // namespace platform

// ==== The framework's classes ===========================================================================

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    EnsureClasses();
    return CWnd::Create(DATETIMEPICK_CLASS, nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR format) {
    // Null brings back the format of the window style. The text is copied into the picker's state,
    // so the caller need not keep it.
    return static_cast<BOOL>(::SendMessageW(m_hWnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format)));
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* time) const {
    // Answers GDT_VALID or GDT_NONE; with GDT_NONE `time` is not written.
    return static_cast<DWORD>(::SendMessageW(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
}

// A null time asks for none, which is refused with FALSE unless the picker has the DTS_SHOWNONE
// style.
BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* time) {
    return static_cast<BOOL>(
        ::SendMessageW(m_hWnd, DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(time)));
}

// Null while no drop-down is open. The calendar is destroyed on closing, so do not keep the handle
// beyond that.
HWND CDateTimeCtrl::GetMonthCalCtrl() const {
    return reinterpret_cast<HWND>(::SendMessageW(m_hWnd, DTM_GETMONTHCAL, 0, 0));
}

void CDateTimeCtrl::CloseMonthCal() { ::SendMessageW(m_hWnd, DTM_CLOSEMONTHCAL, 0, 0); }

BOOL CMonthCalCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    EnsureClasses();
    // The style is passed as given, without the WS_CHILD that CDateTimeCtrl adds, so the caller
    // has to include it.
    return CWnd::Create(MONTHCAL_CLASS, nullptr, style, rect, parent, id);
}

BOOL CMonthCalCtrl::GetCurSel(SYSTEMTIME* time) const {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(time)));
}

// FALSE for an invalid date, with the selection unchanged.
BOOL CMonthCalCtrl::SetCurSel(const SYSTEMTIME& time) {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&time)));
}

// Answers the colour it replaced. For an index out of range the -1 arrives as 0xFFFFFFFF, which no
// RGB value equals, since their top byte is zero.
COLORREF CMonthCalCtrl::SetColor(int colorIndex, COLORREF color) {
    return static_cast<COLORREF>(::SendMessageW(m_hWnd, MCM_SETCOLOR, static_cast<WPARAM>(colorIndex), color));
}

COLORREF CMonthCalCtrl::GetColor(int colorIndex) const {
    return static_cast<COLORREF>(::SendMessageW(m_hWnd, MCM_GETCOLOR, static_cast<WPARAM>(colorIndex), 0));
}
