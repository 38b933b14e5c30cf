/*
 * Builds the main window for a layout mode, restores the saved split page into it and later saves
 * that page again. Building runs in a fixed order: the mode and skin are set, the runtime takes
 * ownership, the handler is bound, and the window is created last. Restoring and saving share one
 * convention, the two digits at the end of a split button's name, which also end the page's file
 * name and the menu button's skin name.
 */
#include "shell/MainWindowStage.h"

#include <memory>
#include <string>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "platform/Paths.h"
#include "shell/AppServices.h"
#include "shell/PluginModules.h"
#include "shell/QVMainDlg.h"
#include "shell/QVMainHandler.h"
#include "shell/ToolbarSplit.h"

namespace {

constexpr char16_t kLayoutFull[] = u"layout_full";
constexpr char16_t kFirstSplitButton[] = u"toolbar.split.01";

}  // namespace

const char16_t* MainSkinOfMode(int mode) {
    switch (mode) {
        case kMainModeSingleLine:
            return u"dlg_main_single_line";
        case kMainModeLite:
            return u"dlg_main_lite";
        default:
            return u"dlg_main";
    }
}

AttachedMainWindow AttachMainWindow(CWinApp& app, int mode, bool rebuild) {
    auto made = std::make_unique<CQVMainDlg>();
    made->m_nDialogMode = mode;
    made->m_strSkinName = MainSkinOfMode(mode);
    made->m_bRebuild = rebuild;
    // The application gets a plain pointer; moving the unique_ptr below hands over ownership but
    // leaves the object at the same address, so the pointer stays good.
    app.m_pMainWnd = made.get();
    DuiSystem* system = DuiSystem::Instance();
    // This has to come before the move below, which leaves `made` null.
    made->SetXmlFile(system->GetXmlFile(made->m_strSkinName));
    // The runtime owns the window from here on, also when it could not be created.
    CQVMainDlg* window = system->AddDuiDialog(std::move(made));
    const CString settings = platform::GetProgramFolder() + u"\\SYS\\SET\\QV.ini";
    // The handler is bound before CreateMainWindow, so it is already in place while the window is
    // being created.
    window->SetMainHandler(
        DuiSystem::RegisterHandler(window, std::make_unique<CQVMainHandler>(window, settings), CString(), FALSE));
    return {window, window->CreateMainWindow() != FALSE};
}

CDlgBase* BuildMainWindow(CWinApp& app, int mode, bool rebuild) {
    auto [window, created] = AttachMainWindow(app, mode, rebuild);
    if (created && mode != kMainModeLite) window->OnMaximize();
    return window;
}

void RestoreMainLayout(CDlgBase& mainWindow, int mode) {
    std::string saved;
    // A failed load and an empty saved name both fall back to the first button.
    CString button =
        LoadSplitButtonName(saved) && !saved.empty() ? CString::FromAnsi(saved) : CString(kFirstSplitButton);
    switch (mode) {
        case kMainModeFull:
            // The click is sent as if the user had pressed the button, so the page opens by the
            // same route.
            if (CControlBase* control = mainWindow.GetControl(button))
                control->SendParentMessage(DuiEvent(DuiEventKind::Clicked));
            break;
        case kMainModeSingleLine: {
            if (CControlBase* menuButton = mainWindow.GetControl(CString(u"dlg.split.btn"))) {
                // For "toolbar.split.03" the skin becomes "IDB_PC_NAVI_ICON_STYLE03".
                menuButton->SetAttribute(u"skin", u"IDB_PC_NAVI_ICON_STYLE" + button.Right(2), FALSE);
                menuButton->UpdateControl(TRUE);
            }
            ClickSplitButtonOnPanel(dynamic_cast<CDuiPanel*>(mainWindow.GetControl(CString(kLayoutFull))), 0, button);
            break;
        }
        case kMainModeLite:
            if (auto* panel = dynamic_cast<CDuiPanel*>(mainWindow.GetControl(CString(u"layout_lite")))) {
                panel->OnDropPage(u"view_stkgroup_vertical_lite_mode", CString());
            }
            break;
        default:
            break;
    }
}

void SaveMainLayout(CDlgBase& mainWindow) {
    auto* panel = dynamic_cast<CDuiPanel*>(mainWindow.GetControl(CString(kLayoutFull)));
    if (!panel) return;
    // The page in use is the panel's XML file, "layout_split_NN": its button is "toolbar.split.NN".
    SaveSplitButtonName((u"toolbar.split." + panel->GetXmlFile().Right(2)).ToAnsi());
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    // SaveLayoutSetting is tested before the call because a module may leave that entry empty.
    if (modules && modules->Quote().SaveLayoutSetting) modules->Quote().SaveLayoutSetting(panel);
}

int RequestedDialogMode(CDlgBase& mainWindow) {
    auto* main = dynamic_cast<CQVMainDlg*>(&mainWindow);
    return main ? main->m_nRequestedMode : kMainModeNone;
}
