// CMFCDateTime ("mfcdatetime"): a date shown as "2024-03-05" in an edit box, with a month calendar
// that opens under the box when it is pressed. The box is read-only unless the skin says "readonly" =
// "0", and a read-only box never opens its calendar. A day chosen in the calendar becomes the date and
// the calendar closes; then the handler hears of it as DUI_MSG_CALENDAR_PICK with the control's id.
// "value" names a day relative to today ("yestoday", "now", "tomorrow"); "datetime" gives the date.
//
// CMFCMonthCalCtrl is the calendar window (a platform month calendar, child of the dialog's window):
// it tells its owner (CControlBase::OnPopupEvent, the entrance of every popup) when it is created and
// when it takes the pointer (DUI_MSG_CALENDAR_NOTICE), and hands on the day the user chooses.
#pragma once

#include <memory>

#include "dui/controls/DuiEdit.h"
#include "platform/DateTimeCtrl.h"

class CMFCMonthCalCtrl : public CMonthCalCtrl {
public:
    // `kind` is the kind of the creation notice (CalendarPick until the window exists, then
    // CalendarNotice); the owner, the date control, is not owned.
    CMFCMonthCalCtrl(DuiEventKind kind, UINT uControlID, CControlBase* pOwner);
    ~CMFCMonthCalCtrl() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    // The owner's event (the kind, with the control's id and the point by value), to its OnPopupEvent.
    void NotifyOwner(DuiEventKind kind, const POINT& point);

    BYTE m_bCaptureToggle = 0;
    DuiEventKind m_kind;
    UINT m_uControlID;
    CControlBase* m_pOwner;
    POINT m_ptNotice;  // the point of the last notice
};

class CMFCDateTime : public CDuiEdit {
    DUI_DECLARE_CLASS(u"mfcdatetime", CDuiEdit)

public:
    CMFCDateTime(HWND hWnd, CDuiObject* pParent);
    ~CMFCDateTime() override;
    DuiControlRole GetRole() const override { return DuiControlRole::Picker; }

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    BOOL OnInit() override;
    void SetControlRect(CRect rc) override;
    void SetControlVisible(BOOL bIsVisible) override;
    BOOL SetControlFocus(BOOL bFocus) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    // A press on the box (6) opens the calendar, after the handler heard it.
    LRESULT OnMessage(const DuiEvent& event) override;
    // The calendar's notice shows it, its pick becomes the date; then the box reports the event.
    void OnPopupEvent(const DuiEvent& event) override;
    // The calendar's window text mirrors the title.
    void SetTitle(CString strTitle) override;

    // Opens the calendar under the box (made on first use); nothing for a read-only or disabled box.
    void ShowCalendar();
    // Takes the title back from the calendar and deletes it.
    void CloseCalendar();

    const SYSTEMTIME& GetDate() const { return m_date; }
    CRect GetCalendarRect() const { return m_rcCalendar; }
    CMFCMonthCalCtrl* GetCalendar() const { return m_pCalendar.get(); }
    int GetValueKeyword() const { return m_nValueKeyword; }
    BOOL IsKeywordMode() const { return m_bKeywordMode; }

    // The date as the box shows it: "%4d-%02d-%02d".
    static CString FormatDate(const SYSTEMTIME& date);
    // A "datetime" value: "year-month-day hour:minute:second" (the time may be left out) naming a real
    // day and time; false for anything else.
    static bool ParseDateTime(const CString& strValue, SYSTEMTIME& date);

private:
    // The calendar shown, raised over its siblings.
    void RaiseCalendar();
    // The day chosen in the calendar, at `point` (owner window client coordinates).
    void TakeCalendarPick(const POINT& point);
    // The title back from the calendar, which is hidden.
    void HideCalendar();
    // The title becomes the calendar's window text (which mirrors it).
    void TakeTitleFromCalendar();

    CRect m_rcCalendar;
    std::unique_ptr<CMFCMonthCalCtrl> m_pCalendar;
    BOOL m_bCalendarFocus = FALSE;
    SYSTEMTIME m_date;
    int m_nValueKeyword = 0;  // 0 none, 1 "yestoday", 2 "now", 3 "tomorrow"
    int m_nCalendarHeight = 170;
    int m_nCalendarWidth = 210;
    BOOL m_bPressInCalendar = FALSE;
    BOOL m_bKeywordMode = TRUE;
    bool m_bCreatingCalendar = false;
};
