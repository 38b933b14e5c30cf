// The main window as the main loop builds it, pass after pass: the one place that knows which window
// class stands for the main window, how it is built in a layout mode, how the saved split page is put
// back and kept, and which mode the user asked for before it closed.
#pragma once

class CDlgBase;
class CQVApp;

// A new main window in `mode` (rebuild: not the first build of the loop): made the framework's and the
// application's main window, registered with the runtime, created, and (modes other than lite)
// maximised. Null when it could not be made.
CDlgBase* BuildMainWindow(CQVApp& app, int mode, bool rebuild);
// What the main window does for the start-up notes about to run: the stand-in has no quote
// connection to wait for, so it tells the notes at once that the start-up work has ended.
void PrepareStartupNotes();
// Puts the user's saved split page back into the layout of `mode`.
void RestoreMainLayout(CDlgBase& mainWindow, int mode);
// Keeps the page shown in the full layout for the user, and the quote module's layout of it.
void SaveMainLayout(CDlgBase& mainWindow);
// The mode the user asked the window to be rebuilt in; kMainModeNone when it closed for good.
int RequestedDialogMode(CDlgBase& mainWindow);
