// CQVDlg: the window class of every DirectUI dialog the shell shows (the application's dialog builder
// makes one for every dialog the runtime or a plug-in module opens; the login and main windows derive
// from it). On top of CDlgBase it passes every window message the shell does not take to the trading
// module and then to the quote module, binds a skin panel's "handler" to a handler that a module
// supplies, opens a pop-out window for a view dragged off its page, and shows which page is dragged
// with a large cursor.
#pragma once

#include <array>
#include <memory>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiObjectRef.h"

// Private messages every shell dialog takes.
constexpr UINT WM_QV_FOCUS_VIEW = WM_USER + 296;         // 1320: wParam a plug-in view (CWnd*)
constexpr UINT WM_QV_ERROR_TEXT = WM_USER + 336;         // 1360: wParam a heap CString* or null
constexpr UINT WM_QV_ZRN_CONNECT_STATE = WM_USER + 350;  // 1374: wParam BYTE*, lParam server record*

class CQVDlg : public CDlgBase {
public:
    CQVDlg(UINT nIDTemplate, CWnd* pParent = nullptr, int flag = 1);
    ~CQVDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void EndControlDrag() override;
    void BindPanelHandler(CControlBase* pPanel, const CString& strHandlerName) override;
    // Minimises the dialog only; its owned pop-ups stay as they are.
    void OnMinimize() override;

    // Binds a handler that this dialog owns (it is not listed with the runtime, so no broadcast reaches
    // it): it lives exactly as long as the dialog, which suits the shell's own windows that end and
    // delete themselves (modeless), whose handler must neither outlive them nor go first. Its OnInit
    // runs at once when the window exists.
    void AdoptDuiHandler(std::unique_ptr<CDuiHandler> handler);

    // The drag cursor resource of a page title (0: none).
    static UINT DragCursorResourceForTitle(const CString& strTitle);
    // The number of the title's row in the cursor table, -1 when it is not there.
    static int DragCursorIndexForTitle(const CString& strTitle);

protected:
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnActivate(UINT nState, HWND hWndOther, BOOL bMinimized);

private:
    std::unique_ptr<CDuiHandler> m_pOwnedHandler;
    static constexpr size_t kDragCursorCount = 22;
    std::array<HCURSOR, kDragCursorCount> m_hDragCursors{};
    // The control whose focus mark the deactivation cleared: it has the focus again when the dialog is
    // active again (a box over it closed, the user came back with Alt+Tab), so typing goes on there.
    DuiObjectRef<CControlBase> m_focusBeforeDeactivation;
};
