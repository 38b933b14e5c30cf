#include "shell/MainWindowStage.h"

#include "dui/core/DlgBase.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "shell/LoginStage.h"
#include "shell/QVApp.h"
#include "shell/QVMainDlg.h"

// Until this stage builds the main window class, the main window is a shell dialog on the skin
// "dlg_main_pending" (the layouts' own skins need the main window's class and handler); it closes for
// good and has no quote connection to wait for.

CDlgBase* BuildMainWindow(CQVApp& app, int mode, bool) {
    DuiSystem* system = DuiSystem::Instance();
    WriteLog(FormatString(u"[Startup]The main window of \"%s\" is shown as the pending main window.", MainSkinOfMode(mode)),
             'W');
    const CString xml = system->GetXmlFile(u"dlg_main_pending");
    CDlgBase* window = app.BuildDialog(kDefaultDialogTemplate, nullptr, 1);
    if (!window) return nullptr;
    window->SetXmlFile(xml);
    system->AddDuiDialog(window);
    app.m_pMainWnd = window;
    app.m_pMainDlg = window;
    if (!window->Create(kDefaultDialogTemplate, nullptr)) return window;
    if (mode != kMainModeLite) window->OnMaximize();
    return window;
}

void PrepareStartupNotes() {
    // A window-less timer fires once the notes' modal loop runs, after their handler's OnInit.
    ::SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->CallDuiHandler(0, u"EndPatchNode", 0, 0, 0);
    });
}

void RestoreMainLayout(CDlgBase&, int) {}

void SaveMainLayout(CDlgBase& mainWindow) {
    CQVApp* app = GetQVApp();
    auto* panel = dynamic_cast<CDuiPanel*>(mainWindow.GetControl(CString(u"layout_full")));
    if (app && panel && app->Quote().SaveLayoutSetting) app->Quote().SaveLayoutSetting(panel);
}

int RequestedDialogMode(CDlgBase&) {
    return kMainModeNone;
}
