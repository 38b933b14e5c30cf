// CWnd: the framework's window object over a window of the core. Classes derive from it and switch
// on the messages they handle in WindowProc (no message maps); what they do not handle goes to
// CWnd::WindowProc and from there to the virtual DefWindowProc (the window's own class procedure).
// CWinApp, the application object, owns the main window and sees every message of every loop first.
#pragma once

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/WinUser.h"

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    // The procedure the window had before the object took it over (the class procedure).
    WNDPROC m_pfnSuper = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The object attached to a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // The attached object, or a temporary one (kept until its window dies) for a foreign window.
    static CWnd* FromHandle(HWND hwnd);

    // Creation. A null class name takes the framework's default class (double clicks, arrow cursor).
    virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, LPVOID param = nullptr);
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow() {}
    // Attaches the object to an existing window and takes over its procedure.
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();
    BOOL Attach(HWND hwnd);
    HWND Detach();
    virtual BOOL DestroyWindow();
    // Called after WM_NCDESTROY, when the object no longer has a window (may delete the object).
    virtual void PostNcDestroy() {}

    // Messages.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled now.
    LRESULT Default();
    // A control's notification to this window (WM_COMMAND from the control, WM_CTLCOLOREDIT,
    // WM_CTLCOLORSTATIC) is first offered to the control's own object, as the framework reflects it:
    // TRUE when the control took it, with its answer in `result`; the parent then does nothing more.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Lets each window from the message's window up (through parents and owners) pre-translate it,
    // stopping after `stop`; TRUE when one of them took it.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Modal loops: run until EndModalLoop (or the window dies), dispatching every window's messages
    // with pre-translation. Nested loops end innermost first.
    int RunModalLoop(DWORD flags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int result);

    // Geometry and state.
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT pt) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT pt) const;
    void ScreenToClient(LPRECT rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL ShowWindow(int cmd);
    // Centres the window over its owner (or `alternate`), else over the work area of its monitor,
    // kept inside that work area.
    void CenterWindow(CWnd* alternate = nullptr);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    CWnd* SetActiveWindow();
    static CWnd* GetActiveWindow();
    BOOL SetForegroundWindow();
    void BringWindowToTop();
    void ShowOwnedPopups(BOOL show = TRUE);
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rect = nullptr, void* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    CWnd* GetTopLevelParent() const;
    int GetDlgCtrlID() const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // The framework's state bits of the object (modal loop flags).
    DWORD m_nFlags = 0;
    int m_nModalResult = 0;

protected:
    // Attaches the object to a window being created (through the core's creation hook).
    void PrepareToAttach();
    friend LRESULT CWndBridgeProc(HWND, UINT, WPARAM, LPARAM);

private:
    void OnNcDestroyed();
};

// The framework's modal-loop flags.
constexpr DWORD MLF_NOIDLEMSG = 0x0001;
constexpr DWORD MLF_NOKICKIDLE = 0x0002;
constexpr DWORD MLF_SHOWONIDLE = 0x0004;
constexpr DWORD WF_MODALLOOP = 0x0004;
constexpr DWORD WF_CONTINUEMODAL = 0x0008;

// The window procedure of every window with a CWnd attached.
LRESULT CWndBridgeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// One message of the loop: gets it, lets the application pre-translate it, else translates and
// dispatches it. FALSE on WM_QUIT.
BOOL AfxPumpMessage();
// The owner a modal window takes: the top-level window of `parent`, else the application's main
// window's last active popup; `topToDisable` receives the top-level window to disable (or null).
HWND AfxGetSafeOwner(CWnd* parent, HWND* topToDisable);

// CWinApp: the application object. Its PreTranslateMessage sees every message of every loop (modal
// loops included) before it is dispatched; thread messages (no window) reach only it.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The window whose loop is the program's (login window, main window, closing dialog).
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Default: the message's window and its parents (owners for popups) up to the main window, then
    // the main window when the message was not for one of its own windows. Thread messages: FALSE.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // The thread's message loop until WM_QUIT; returns ExitInstance().
    virtual int Run();
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// What CWinApp::PreTranslateMessage does, for loops that run without an application object.
BOOL AfxPreTranslateDefault(MSG* msg);
