// CWindowWnd: a small wrapper of a native window with a class of its own (or a superclass of an
// existing class) whose messages reach the object's WindowProc; and CActiveXWnd, the child window of
// a dialog in which the ActiveX host activates a hosted control in place.
#pragma once

#include "platform/WinUser.h"

class CActiveXCtrl;

class CWindowWnd {
public:
    CWindowWnd() = default;
    virtual ~CWindowWnd() = default;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Registers the window's class (or the superclass), then creates the window with this object as
    // its creation parameter; the handle, or null.
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                HMENU hMenu = nullptr);
    // Puts back the window procedure a subclassing replaced.
    void Unsubclass();

protected:
    virtual LPCTSTR GetWindowClass() const { return nullptr; }
    virtual LPCTSTR GetSuperClass() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    // The five messages below go to their handlers with the handled flag set; a message nobody
    // handled goes to the saved window procedure.
    virtual LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnWindowDestroyed() {}
    virtual LRESULT OnMouseActivate(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    virtual LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    virtual LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    virtual LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    virtual LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

    HWND m_hWnd = nullptr;
    WNDPROC m_OldWndProc = &DefWindowProcW;
    bool m_bSubclassed = false;

private:
    bool RegisterWindowClass();
    bool RegisterSuperclass();
    // The class's procedure binds the object (window user data) and routes to WindowProc.
    static LRESULT __WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The superclass's procedure binds it under the window property "WndX".
    static LRESULT __ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // WM_NCDESTROY: the saved procedure, then the binding is undone.
    static LRESULT Unbind(CWindowWnd* pThis, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};

class CActiveXWnd : public CWindowWnd {
public:
    explicit CActiveXWnd(CActiveXCtrl* pOwner) : m_pOwner(pOwner) {}
    // Creates the window as a child of `hWndParent` ("DuiActiveX", at the origin, no size).
    HWND Init(HWND hWndParent);

protected:
    LPCTSTR GetWindowClass() const override { return u"ActiveXWnd"; }
    LRESULT OnMouseActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnEraseBkgnd(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    // The hosted control's verb, with this window as its parent and the owner control's rect.
    void DoVerb(LONG iVerb);

    CActiveXCtrl* m_pOwner;  // the site, which owns this window
};
