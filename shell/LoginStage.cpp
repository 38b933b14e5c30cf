#include "shell/LoginStage.h"

#include <memory>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "foundation/ColorCenter.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "platform/MultimediaTimer.h"
#include "platform/Registry.h"
#include "platform/Time.h"
#include "service/AlertCondition.h"
#include "service/CheckConnect.h"
#include "service/ConnectionProbe.h"
#include "service/ZRN.h"
#include "shell/DuiHandlerBillborad.h"
#include "shell/MainMessages.h"
#include "shell/MainWindowStage.h"
#include "shell/QVApp.h"
#include "shell/QVMainDlg.h"
#include "shell/SoftwareClock.h"
#include "shell/TradeLoginDlg.h"
#include "shell/UsageTime.h"
#include "shell/UserFiles.h"

namespace {

constexpr char16_t kBrowserEmulationKey[] =
    u"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr char16_t kProductName[] = u"雲杉七星";
constexpr DWORD kBrowserEmulationLevel = 11000;

}  // namespace

// ---- Browser emulation and message centre -----------------------------------------------------------

void EnsureBrowserEmulation() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kBrowserEmulationKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
    CString valueName;
    valueName.Format(u"%s.exe", kProductName);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    LSTATUS read = RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    if (read != ERROR_SUCCESS || type != REG_DWORD || value != kBrowserEmulationLevel) {
        const DWORD wanted = kBrowserEmulationLevel;
        RegSetValueEx(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted), sizeof wanted);
    }
    RegCloseKey(key);
}

void CreateMessageCenterWindows() {
    if (CDlgBase* center =
            DuiSystem::CreateDuiDialog(u"win_MessageCenter", nullptr, u"win_MessageCenter", FALSE, 0, 1)) {
        // Ended with 1029, it is removed from the runtime and deleted.
        center->SetModeless(TRUE);
        center->ShowWindow(SW_HIDE);
    }
    if (CDlgBase* messages =
            DuiSystem::CreateDuiDialog(u"win_messageCenter_msg", nullptr, u"win_messageCenter_msg", FALSE, 0, 1)) {
        messages->SetModeless(FALSE);
        messages->ShowWindow(SW_HIDE);
    }
}

// ---- The stages ---------------------------------------------------------------------------------------

BOOL CQVApp::RunLoginDialog() {
    EnsureBrowserEmulation();
    if (m_trade.IsLoaded() && m_trade.SetZRNInfo) m_trade.SetZRNInfo(ZRN::GetServiceInfo());

    // The login window becomes the main window and runs its loop as a created window.
    DuiSystem* system = DuiSystem::Instance();
    auto* login = system->AddDuiDialog(std::make_unique<CTradeLoginDlg>(kDefaultDialogTemplate, nullptr, 1));
    login->SetXmlFile(system->GetXmlFile(u"dlg_login"));
    m_pMainWnd = login;
    m_pLoginWnd = login;
    if (!login->Create(kDefaultDialogTemplate, nullptr)) return FALSE;

    // The connection check, at most five seconds; the quote module then gets both records.
    RunConnectionProbe(service::kConnectionProbeWaitMs);
    if (m_quote.SetZRNInfo) m_quote.SetZRNInfo(ZRN::GetServiceInfo(), checkconnect::GetCheckConnect());

    int result = login->RunModalLoop();
    // The caption's close button (cancel) and a confirmed 離開 are the user's choice to leave.
    if (result == IDCANCEL || login->UserChoseToLeave()) m_bUserLeft = true;
    CString loginId =
        ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.login_id; });
    if (result != IDOK || loginId.IsEmpty()) {
        // The window stays registered while it is the main window; the closing dialog deletes it
        // (destroying the main window would end the closing dialog's loop at once).
        return FALSE;
    }
    m_pMainWnd = nullptr;
    m_pLoginWnd = nullptr;
    system->RemoveDuiDialog(login);
    return TRUE;
}

void CQVApp::RunMainWindow() {
    if (m_quote.SetZRNInfo) m_quote.SetZRNInfo(ZRN::GetServiceInfo(), checkconnect::GetCheckConnect());
    int mode = shell::ReadDialogMode();
    StartUsageTimeTimer();

    for (bool firstPass = true;; firstPass = false) {
        CDlgBase* mainWindow = BuildMainWindow(*this, mode, !firstPass);
        m_pMainDlg = mainWindow;
        if (!mainWindow) return;
        m_bReachedMainWindow = true;
        if (firstPass && RunStartupNotes() != IDOK) return;
        if (mode != kMainModeLite) {
            // Rides the software clock's timer: one wake-up a second for both.
            shell::StartMainSecondTick();
            DuiSystem::AddDuiTimer(59000, u"WM_TIMER_GET_LAST_NEWS", 1);
        }
        RestoreMainLayout(*mainWindow, mode);
        if (firstPass && m_trade.IsLoaded() && m_trade.OnLoginDone && m_pMainWnd) {
            m_pMainWnd->PostMessage(WM_QV_LOGIN_DONE, 0, 0);
        }
        if (m_quote.SetAlertCondition) m_quote.SetAlertCondition(ZRN::GetAlertCondition());
        CreateMessageCenterWindows();

        mainWindow->RunModalLoop();

        SaveMainLayout(*mainWindow);
        int requested = RequestedDialogMode(*mainWindow);
        if (requested == kMainModeNone) return;
        // A rebuild: the window and every other dialog and handler go; the new mode is kept for the
        // user before the next window is built in it.
        m_pMainWnd = nullptr;
        DuiSystem* system = DuiSystem::Instance();
        system->RemoveDuiDialog(mainWindow);
        system->ClearDialogsAndHandlers();
        m_pMainDlg = nullptr;
        Sleep(1);
        shell::WriteDialogMode(requested);
        mode = requested;
    }
}

INT_PTR CQVApp::RunStartupNotes() {
    CDlgBase* notes = DuiSystem::CreateDuiDialog(u"dlg_billborad", nullptr, CString(), TRUE, 0, 1);
    if (!notes) return IDCANCEL;
    auto billboard = std::make_unique<CDuiHandlerBillborad>();
    billboard->m_pDlg = notes;
    CDuiHandler* handler = DuiSystem::RegisterHandler(notes, std::move(billboard), CString(), FALSE);
    m_pBillboardDlg = notes;
    INT_PTR result = notes->DoModal();
    m_pBillboardDlg = nullptr;
    DuiSystem* system = DuiSystem::Instance();
    system->RemoveDuiDialog(notes);
    system->RemoveDuiHandler(handler);
    return result;
}

void CQVApp::ReloadDialogMode() {
    if (m_quote.SetZRNInfo) m_quote.SetZRNInfo(ZRN::GetServiceInfo(), checkconnect::GetCheckConnect());
    int mode = shell::ReadDialogMode();
    CDlgBase* mainWindow = BuildMainWindow(*this, mode, false);
    m_pMainDlg = mainWindow;
    if (!mainWindow) return;
    mainWindow->ShowWindow(SW_HIDE);
    if (std::shared_ptr<CColorCenter> colors = CSingletonManager::Instance()->GetInstance<CColorCenter>()) {
        colors->m_hMainWnd = mainWindow->GetSafeHwnd();
    }
}
