#include "shell/MFCDateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "platform/Time.h"

namespace {

constexpr int kValueYesterday = 1;
constexpr int kValueNow = 2;
constexpr int kValueTomorrow = 3;
constexpr COLORREF kCalendarBack = RGB(96, 96, 96);
constexpr COLORREF kCalendarText = RGB(255, 255, 255);

// The day before or after, across months and years.
SYSTEMTIME AddDays(SYSTEMTIME date, int days) {
    for (; days > 0; --days) {
        if (date.wDay < platform::DaysInMonth(date.wYear, date.wMonth)) {
            ++date.wDay;
        } else {
            date.wDay = 1;
            if (++date.wMonth > 12) {
                date.wMonth = 1;
                ++date.wYear;
            }
        }
    }
    for (; days < 0; ++days) {
        if (date.wDay > 1) {
            --date.wDay;
        } else {
            if (--date.wMonth < 1) {
                date.wMonth = 12;
                --date.wYear;
            }
            date.wDay = static_cast<WORD>(platform::DaysInMonth(date.wYear, date.wMonth));
        }
    }
    date.wDayOfWeek = static_cast<WORD>(platform::DayOfWeek(date.wYear, date.wMonth, date.wDay));
    return date;
}

}  // namespace

// ---- The calendar window --------------------------------------------------------------------------------

CMFCMonthCalCtrl::CMFCMonthCalCtrl(DuiEventKind kind, UINT uControlID, CControlBase* pOwner)
    : m_kind(kind), m_uControlID(uControlID), m_pOwner(pOwner) {}

CMFCMonthCalCtrl::~CMFCMonthCalCtrl() {
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

void CMFCMonthCalCtrl::NotifyOwner(DuiEventKind kind, const POINT& point) {
    if (!m_pOwner) return;
    // The event holds the point by value: the owner may delete this calendar while it handles it.
    m_pOwner->OnPopupEvent(DuiEvent(kind, DuiEventPlace{m_uControlID, point}));
}

LRESULT CMFCMonthCalCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            m_kind = DuiEventKind::CalendarNotice;
            ::GetCursorPos(&m_ptNotice);
            NotifyOwner(m_kind, m_ptNotice);
            break;
        case WM_CAPTURECHANGED:
            m_bCaptureToggle = m_bCaptureToggle ? 0 : 1;
            if (m_bCaptureToggle) {
                ::GetCursorPos(&m_ptNotice);
                NotifyOwner(m_kind, m_ptNotice);
            }
            break;
        // Double clicks and moves do nothing of the calendar's own.
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
            return 0;
        default:
            break;
    }
    return CMonthCalCtrl::WindowProc(message, wParam, lParam);
}

BOOL CMFCMonthCalCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_NOTIFY || !lParam || reinterpret_cast<const NMHDR*>(lParam)->code != MCN_SELECT) {
        return CMonthCalCtrl::OnChildNotify(message, wParam, lParam, pResult);
    }
    // The user chose a day: the owner hears where, in its window's client coordinates: the pointer
    // when it is over the calendar (a click), else the calendar's centre (a key).
    *pResult = 0;
    RECT window;
    GetWindowRect(&window);
    POINT cursor;
    ::GetCursorPos(&cursor);
    bool over =
        cursor.x >= window.left && cursor.x < window.right && cursor.y >= window.top && cursor.y < window.bottom;
    m_ptNotice = over ? cursor : POINT{(window.left + window.right) / 2, (window.top + window.bottom) / 2};
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&m_ptNotice);
    // The owner may delete this calendar while it handles the choice: nothing of it is used after.
    NotifyOwner(DuiEventKind::CalendarPick, m_ptNotice);
    return TRUE;
}

// ---- The date edit --------------------------------------------------------------------------------------

CMFCDateTime::CMFCDateTime(HWND hWnd, CDuiObject* pParent) : CDuiEdit(hWnd, pParent) {
    GetLocalTime(&m_date);
    m_bReadOnly = TRUE;
}

CMFCDateTime::~CMFCDateTime() {
    // Nothing is taken back from the calendar now: no event may leave a control that is going away.
    m_pCalendar.reset();
}

CString CMFCDateTime::FormatDate(const SYSTEMTIME& date) {
    CString text;
    text.Format(u"%4d-%02d-%02d", date.wYear, date.wMonth, date.wDay);
    return text;
}

namespace {

// Reads the fields of "%d-%d-%d %d:%d:%d" as the C library's scanner reads them (blanks before a
// number, a sign, then digits; a blank in the pattern takes any number of blanks), up to the first
// field that does not match. A number that does not fit an int is no number of a date: -1.
int ScanDateFields(std::u16string_view text, int (&fields)[6]) {
    size_t at = 0;
    auto isBlank = [&](size_t i) {
        return i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'));
    };
    auto number = [&](int& out) -> int {  // 1 read, 0 no number, -1 too large
        while (isBlank(at)) ++at;
        size_t i = at;
        bool negative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
        const size_t digits = i;
        int64_t value = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            value = value * 10 + (text[i] - u'0');
            if (value > INT32_MAX) return -1;
        }
        if (i == digits) return 0;
        at = i;
        out = static_cast<int>(negative ? -value : value);
        return 1;
    };
    static const char16_t kSeparators[] = {u'-', u'-', u' ', u':', u':'};
    int count = 0;
    for (int field = 0; field < 6; ++field) {
        if (field > 0) {
            const char16_t separator = kSeparators[field - 1];
            if (separator == u' ') {
                while (isBlank(at)) ++at;
            } else if (at < text.size() && text[at] == separator) {
                ++at;
            } else {
                break;
            }
        }
        const int read = number(fields[field]);
        if (read < 0) return -1;
        if (read == 0) break;
        ++count;
    }
    return count;
}

}  // namespace

bool CMFCDateTime::ParseDateTime(const CString& strValue, SYSTEMTIME& date) {
    int fields[6] = {};
    if (ScanDateFields(strValue.View(), fields) < 3) return false;
    const auto [year, month, day, hour, minute, second] = fields;
    if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1 || day > platform::DaysInMonth(year, month)) {
        return false;
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    SYSTEMTIME parsed;
    parsed.wYear = static_cast<WORD>(year);
    parsed.wMonth = static_cast<WORD>(month);
    parsed.wDay = static_cast<WORD>(day);
    parsed.wHour = static_cast<WORD>(hour);
    parsed.wMinute = static_cast<WORD>(minute);
    parsed.wSecond = static_cast<WORD>(second);
    parsed.wDayOfWeek = static_cast<WORD>(platform::DayOfWeek(year, month, day));
    date = parsed;
    return true;
}

HRESULT CMFCDateTime::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiEdit::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CMFCDateTime>;
    static constexpr A::Row kRows[] = {
        A::Custom(u"value",
                  [](CMFCDateTime& box, const CString& value, BOOL loading) -> HRESULT {
                      if (value == u"yestoday") {
                          box.m_nValueKeyword = kValueYesterday;
                      } else if (value == u"now") {
                          box.m_nValueKeyword = kValueNow;
                      } else if (value == u"tomorrow") {
                          box.m_nValueKeyword = kValueTomorrow;
                      } else {
                          return E_FAIL;
                      }
                      return loading;
                  }),
        // A value that names no real day is refused like an empty one: the box keeps its date.
        A::Custom(u"datetime",
                  [](CMFCDateTime& box, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty() || !ParseDateTime(value, box.m_date)) return E_FAIL;
                      box.m_bKeywordMode = FALSE;
                      box.SetTitle(FormatDate(box.m_date));
                      return loading;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CMFCDateTime::OnInit() {
    BOOL result = CDuiEdit::OnInit();
    if (m_bKeywordMode) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        if (m_nValueKeyword == kValueNow) m_date = now;
        // The day before or after today, as the keyword says.
        if (m_nValueKeyword == kValueYesterday) m_date = AddDays(now, -1);
        if (m_nValueKeyword == kValueTomorrow) m_date = AddDays(now, 1);
    }
    SetTitle(FormatDate(m_date));
    return result;
}

void CMFCDateTime::SetControlRect(CRect rc) {
    CDuiEdit::SetControlRect(rc);
    m_rcCalendar = CRect(m_rcText.left, m_rcText.bottom + 2, m_rcText.left + m_nCalendarWidth,
                         m_rcText.bottom + m_nCalendarHeight);
    // Made again at the new place when it opens next.
    if (m_pCalendar) CloseCalendar();
}

void CMFCDateTime::SetControlVisible(BOOL bIsVisible) {
    CDuiEdit::SetControlVisible(bIsVisible);
    if (bIsVisible) {
        ShowCalendar();
    } else {
        HideCalendar();
    }
}

BOOL CMFCDateTime::SetControlFocus(BOOL bFocus) {
    BOOL result = (!m_bCalendarFocus || m_bPressInCalendar) ? TRUE : FALSE;
    CDuiEdit::SetControlFocus(bFocus);
    m_bCalendarFocus = TRUE;
    return result;
}

BOOL CMFCDateTime::OnControlLButtonDown(UINT nFlags, CPoint point) {
    m_bPressInCalendar = m_rcCalendar.PtInRect(point);
    return CDuiEdit::OnControlLButtonDown(nFlags, point);
}

LRESULT CMFCDateTime::OnMessage(const DuiEvent& event) {
    LRESULT result = CDuiEdit::OnMessage(event);
    if (event.Is(DuiEventKind::EditPart) && (event.First() == 1 || event.First() == 2)) ShowCalendar();
    return result;
}

void CMFCDateTime::OnPopupEvent(const DuiEvent& event) {
    const auto* place = std::get_if<DuiEventPlace>(&event.Payload());
    if (place && place->id == m_uID) {
        if (event.Is(DuiEventKind::CalendarPick)) {
            TakeCalendarPick(place->point);
        } else if (event.Is(DuiEventKind::CalendarNotice) && !m_bCreatingCalendar) {
            // While the calendar is being made its maker shows it once it exists.
            if (m_hWnd && ::IsWindow(m_hWnd)) {
                ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            }
            ShowCalendar();
        }
    }
    // Reported once the box has taken the day: the handler reads the new date.
    CDuiEdit::OnPopupEvent(event);
}

void CMFCDateTime::TakeCalendarPick(const POINT& point) {
    if (m_rcCalendar.PtInRect(CPoint(point.x, point.y)) && m_pCalendar && m_pCalendar->GetSafeHwnd()) {
        SYSTEMTIME chosen;
        if (m_pCalendar->GetCurSel(&chosen)) {
            m_date = chosen;
            m_date.wHour = m_date.wMinute = m_date.wSecond = m_date.wMilliseconds = 0;
            SetTitle(FormatDate(m_date));
            UpdateControl(FALSE, FALSE);
        }
    }
    HideCalendar();
}

void CMFCDateTime::TakeTitleFromCalendar() {
    CString text;
    m_pCalendar->GetWindowText(text);
    // The same text again would tell the handler of a change that is none.
    if (text != m_strTitle) CDuiEdit::SetTitle(text);
}

void CMFCDateTime::HideCalendar() {
    if (!m_pCalendar) return;
    if (HWND calendar = m_pCalendar->GetSafeHwnd(); calendar && ::IsWindow(calendar)) {
        TakeTitleFromCalendar();
        m_pCalendar->ShowWindow(SW_HIDE);
    }
    m_bCalendarFocus = FALSE;
}

void CMFCDateTime::SetTitle(CString strTitle) {
    CDuiEdit::SetTitle(strTitle);
    if (m_pCalendar && m_pCalendar->GetSafeHwnd()) m_pCalendar->SetWindowText(strTitle);
}

void CMFCDateTime::RaiseCalendar() {
    HWND calendar = m_pCalendar ? m_pCalendar->GetSafeHwnd() : nullptr;
    if (!calendar || !::IsWindow(calendar)) return;
    m_pCalendar->SetForegroundWindow();
    m_pCalendar->BringWindowToTop();
    m_pCalendar->SetWindowPos(static_cast<const CWnd*>(nullptr), 0, 0, 0, 0,
                              SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
    if (m_pCalendar) m_pCalendar->ShowWindow(SW_SHOW);
}

void CMFCDateTime::ShowCalendar() {
    if (m_bReadOnly || m_bIsDisable || m_bCreatingCalendar) return;
    if (m_pCalendar) {
        RaiseCalendar();
        return;
    }
    CWnd* owner = m_hWnd ? CWnd::FromHandle(m_hWnd) : nullptr;
    if (!owner) return;
    m_pCalendar = std::make_unique<CMFCMonthCalCtrl>(DuiEventKind::CalendarPick, m_uID, this);
    m_bCreatingCalendar = true;
    BOOL created = m_pCalendar->Create(WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | MCS_NOTODAYCIRCLE | MCS_NOTODAY,
                                       m_rcCalendar, owner, m_uID);
    m_bCreatingCalendar = false;
    if (!created || !m_pCalendar) {
        m_pCalendar.reset();
        return;
    }
    m_pCalendar->SetColor(MCSC_TITLEBK, kCalendarBack);
    m_pCalendar->SetColor(MCSC_MONTHBK, kCalendarBack);
    m_pCalendar->SetColor(MCSC_TITLETEXT, kCalendarText);
    m_pCalendar->SetColor(MCSC_TEXT, kCalendarText);
    // The calendar opens on the day the box shows.
    m_pCalendar->SetCurSel(m_date);
    m_pCalendar->SetWindowText(m_strTitle);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RaiseCalendar();
}

void CMFCDateTime::CloseCalendar() {
    if (!m_pCalendar) return;
    if (HWND calendar = m_pCalendar->GetSafeHwnd(); calendar && ::IsWindow(calendar)) TakeTitleFromCalendar();
    m_pCalendar.reset();
    m_bCalendarFocus = FALSE;
}
