// CDuiNativeWnd ("nativewnd"): a windowless control that stands in the control tree for a real child
// window that other code creates and hands over with AttachNativeWnd. It keeps that window at its own
// rectangle (in the owner window's client coordinates), shows and hides it with its own visibility,
// passes Enter and Escape to it, and destroys it (or, with the user-delete flag, asks it to close)
// when it is released or the control dies. It draws nothing: the hosted window paints itself.
#pragma once

#include <memory>

#include "dui/core/ControlBase.h"

class CWnd;

class CDuiNativeWnd : public CControlBase {
    DUI_DECLARE_CLASS(u"nativewnd", CControlBase)

public:
    CDuiNativeWnd(HWND hWnd, CDuiObject* pParent);
    ~CDuiNativeWnd() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetControlRect(CRect rc) override;
    void SetControlVisible(BOOL bIsVisible) override;
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    // Takes over the window (released before: the one hosted so far). FALSE, with nothing changed,
    // for a null object or one without a window; FALSE also when its handle is not a live window (the
    // handle is then recorded, the object not taken).
    BOOL AttachNativeWnd(CWnd* pWnd);
    CWnd* GetNativeWnd() const { return m_pNativeWnd; }
    // The window of the nearest enclosing dialog (through popups); the parent of the windows that
    // subclasses create.
    CWnd* GetParentDlgWnd() const;
    // Destroys and deletes the hosted window, or with the user-delete flag posts it WM_CLOSE.
    void ReleaseNativeWnd();

    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(const CString& strTitle) { m_strTitle = strTitle; }
    bool IsDelayCreate() const { return m_bDelayCreate; }
    bool IsUserDelete() const { return m_bUserDelete; }

protected:
    void SetUserDelete(bool bUserDelete) { m_bUserDelete = bUserDelete; }

    // The hosted window object. Without the user-delete flag (as it stood at AttachNativeWnd) the
    // control owns it through m_ownedNativeWnd; with it, the window closes itself and whoever made it
    // deletes it.
    CWnd* m_pNativeWnd = nullptr;
    std::unique_ptr<CWnd> m_ownedNativeWnd;
    CString m_strTitle;
    bool m_bDelayCreate = false;
    bool m_bUserDelete = false;
};
