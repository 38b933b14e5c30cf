// CMainWindowHandler: the handler of the main window as the window itself sees it. The window hands
// it the messages that belong to the handler (a module's tree-reload request, the reload's result,
// the embedded order's busy state, the layout to keep on a right click) and knows nothing more of it;
// the main-window stage (shell/MainWindowStage.h) makes the handler (CQVMainHandler) and binds it.
#pragma once

#include "dui/core/DuiHandler.h"

class CMainWindowHandler : public CDuiHandler {
public:
    // 1356: the held result callback of a tree reload gets the result once and is destroyed; nothing
    // when none is held.
    virtual void CompletePendingReload(bool ok) = 0;
    // Mirrors the main window's embedded-order flag.
    virtual void SetBusy(bool bBusy) = 0;
    // Saves the full layout's module layout and the split toolbar's selected button (each when the
    // main window has it).
    virtual void SaveLayoutState() = 0;
};
