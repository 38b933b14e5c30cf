#include "shell/MainWindowStage.h"

#include "dui/core/DlgBase.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "foundation/Log.h"
#include "shell/LoginStage.h"
#include "shell/QVApp.h"
#include "shell/QVMainDlg.h"

// Until the main window class exists, the main window is a shell dialog on the mode's skin, or on the
// skin "dlg_main_pending" while the main skin has no main window; it closes for good.

CDlgBase* BuildMainWindow(CQVApp& app, int mode, bool) {
    DuiSystem* system = DuiSystem::Instance();
    CString xml = system->GetXmlFile(MainSkinOfMode(mode));
    if (xml.IsEmpty()) {
        WriteLog(u"[Startup]The main skin has no main window yet; the pending main window is shown.", 'W');
        xml = system->GetXmlFile(u"dlg_main_pending");
    }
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
