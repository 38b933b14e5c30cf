// The main window as the main loop builds it, pass after pass: the one place that knows which window
// class stands for the main window and which handler it gets, how it is built in a layout mode, how
// the saved split page is put back and kept, and which mode the user asked for before it closed.
#pragma once

class CDlgBase;
class CQVMainDlg;
class CWinApp;

// The skin dialog of each layout mode (any other number: the full layout's).
const char16_t* MainSkinOfMode(int mode);

// A new CQVMainDlg in `mode` (rebuild: not the first build of the loop), made the application's main
// window and attached: listed with the runtime on the mode's skin, its handler (a new CQVMainHandler)
// bound, and created (CQVMainDlg::CreateMainWindow). The runtime owns it, also when its window could
// not be created.
struct AttachedMainWindow {
    CQVMainDlg* window;
    bool created;
};
AttachedMainWindow AttachMainWindow(CWinApp& app, int mode, bool rebuild);
// AttachMainWindow, then (modes other than lite) maximised when it was created.
CDlgBase* BuildMainWindow(CWinApp& app, int mode, bool rebuild);
// Puts the user's saved split page (the first when none is saved) back into the layout of `mode`; the
// lite layout gets its own page.
void RestoreMainLayout(CDlgBase& mainWindow, int mode);
// Keeps the page shown in "layout_full" for the user, and the quote module's layout of it.
void SaveMainLayout(CDlgBase& mainWindow);
// The mode the user asked the window to be rebuilt in; kMainModeNone when it closed for good.
int RequestedDialogMode(CDlgBase& mainWindow);
