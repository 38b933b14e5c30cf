// CWinApp: the application object. Its PreTranslateMessage sees every message of every loop (modal
// loops included) before it is dispatched; thread messages (no window) reach only it.
#pragma once

#include "platform/Wnd.h"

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
