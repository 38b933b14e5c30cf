// CDuiDateTimeCtrl ("datetimectrl"): a date picker of the platform hosted in the dialog as a native
// child window. With "notify_duimsg" every key pressed in the picker reaches the handler as a key-down
// event; with "default_empty" the picker shows a blank until the user first changes its date, and its
// date from then on.
#pragma once

#include "dui/controls/NativeWnd.h"
#include "platform/DC.h"
#include "platform/DateTimeCtrl.h"

class CDuiDateTimeCtrl;

// The hosted picker window: it reports keys to its control and restores its date display at the
// first change after a blank start.
class CDateTimeCtrlDui : public CDateTimeCtrl {
public:
    CDateTimeCtrlDui(CDuiDateTimeCtrl* pOwner, BYTE bNotifyKeyDown);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // Starts with a blank display (one space as the format) until the date first changes.
    void ShowBlank();
    BOOL IsBlankShown() const { return m_bBlankShown; }

private:
    CDuiDateTimeCtrl* m_pOwner;  // not owned: the control owns this window
    BYTE m_bNotifyKeyDown;
    BYTE m_bBlankShown = 0;
};

class CDuiDateTimeCtrl : public CDuiNativeWnd {
    DUI_DECLARE_CLASS(u"datetimectrl", CDuiNativeWnd)

public:
    CDuiDateTimeCtrl(HWND hWnd, CDuiObject* pParent);
    ~CDuiDateTimeCtrl() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // Makes the picker in the nearest dialog's window, with its font and blank start, and hosts it.
    BOOL OnInit() override;

    CDateTimeCtrlDui* GetPicker() const { return dynamic_cast<CDateTimeCtrlDui*>(GetNativeWnd()); }
    bool IsNotifyKeyDown() const { return m_bNotifyKeyDown; }
    bool IsDefaultEmpty() const { return m_bDefaultEmpty; }

private:
    CFont m_font;
    bool m_bNotifyKeyDown = false;
    bool m_bDefaultEmpty = false;
};
