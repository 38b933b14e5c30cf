/*
 * Keeps the current application object and runs its message loop. Constructing a CWinApp registers
 * it, and AfxGetMainWnd and the default pre-translation reach the main window through it, coping
 * with there being none.
 */
#include "platform/WinApp.h"

namespace {
CWinApp*& TheApp() {
    static CWinApp* app = nullptr;
    return app;
}
}  // namespace

CWinApp::CWinApp() { TheApp() = this; }

CWinApp::~CWinApp() {
    // A later object may have replaced this one and must stay registered.
    if (TheApp() == this) TheApp() = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return AfxPreTranslateDefault(msg); }

int CWinApp::Run() {
    while (AfxPumpMessage()) {
    }
    return ExitInstance();
}

CWinApp* AfxGetApp() { return TheApp(); }

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

BOOL AfxPreTranslateDefault(MSG* msg) {
    if (!msg || msg->hwnd == nullptr) return FALSE;  // thread messages: the application's own business
    CWnd* main = AfxGetMainWnd();
    HWND mainHwnd = main ? main->m_hWnd : nullptr;
    if (CWnd::WalkPreTranslateTree(mainHwnd, msg)) return TRUE;
    // A window outside the main window's family: the main window still has its chance.
    if (main && mainHwnd && ::IsWindow(msg->hwnd)) {
        HWND top = ::GetAncestor(msg->hwnd, GA_ROOT);
        // Climbs the owner chain to its outermost window; a popup owned by the main window ends
        // there and isn't offered to it again.
        for (HWND owner = ::GetWindow(top, GW_OWNER); owner; owner = ::GetWindow(top, GW_OWNER)) top = owner;
        if (top != mainHwnd) return main->PreTranslateMessage(msg);
    }
    return FALSE;
}
