// The trading module's exports. This module keeps what the shell hands it, supplies the login window's
// panel handler with the account login and the order bar's view (which says that no order is sent),
// and answers every other request with "not mine" (a null view or handler, 0 for an unhandled message,
// no accounts), so the shell's own defaults apply.
#include "modules/trade/TradeModule.h"

#include "modules/trade/OrderView.h"
#include "modules/trade/TradeConnectionWatch.h"
#include "modules/trade/TradeLoginHandler.h"
#include "platform/Module.h"
#include "platform/Wnd.h"

QV_DEFINE_PRODUCT_VERSION(u"" QV_PRODUCT_VERSION);

namespace ordrix {

TradeModuleState& ModuleState() {
    static TradeModuleState state;
    return state;
}

}  // namespace ordrix

using ordrix::ModuleState;

int Ordrix_SetZRNInfo(ZRN::_ZRN& info) {
    ModuleState().serviceInfo = &info;
    return 0;
}

void Ordrix_SetDuiSystem(DuiSystem* system, UINT templateId) {
    ModuleState().duiSystem = system;
    ModuleState().dialogTemplateId = templateId;
}

void Ordrix_Init(CWnd* loginWnd) {
    ModuleState().loginWnd = loginWnd;
    ModuleState().loginHwnd = loginWnd ? loginWnd->GetSafeHwnd() : nullptr;
}

void Ordrix_SetDlgWnd(CWnd* mainWnd) {
    ModuleState().mainWnd = mainWnd;
    if (HWND window = mainWnd ? mainWnd->GetSafeHwnd() : nullptr) ordrix::RetargetConnectionWatch(window);
}

void Ordrix_Finish(CWnd*) {
    ordrix::StopConnectionWatch();
    ModuleState().mainWnd = nullptr;
    ModuleState().loginWnd = nullptr;
    ModuleState().loginHwnd = nullptr;
}

void Ordrix_SetDlgBuilder(IDuiDialogBuilder* builder) { ModuleState().dialogBuilder = builder; }

CWnd* Ordrix_GetView(CWnd* parent, LPCWSTR type, LPCWSTR) {
    return ordrix::CreateOrderView(parent, type ? CString(type) : CString());
}

CDuiHandler* Ordrix_GetPanelHandler(CControlBase* control, LPCWSTR handlerName) {
    // The export hands the handler over as a plain pointer; the shell takes ownership of it.
    return ordrix::CreatePanelHandler(control, handlerName ? CString(handlerName) : CString()).release();
}

int Ordrix_DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

void Ordrix_SetAllStockProfile(void* profile) { ModuleState().stockProfile = profile; }

// The main window runs: its status bar shows the trade server's state from now on.
void Ordrix_OnLoginDone() {
    CWnd* main = ModuleState().mainWnd;
    if (HWND window = main ? main->GetSafeHwnd() : nullptr)
        ordrix::StartConnectionWatch(window, ordrix::LastLoginServer());
}

CString Ordrix_GetDecrypt(LPCWSTR) { return CString(); }

CString Ordrix_GetEncrypt(LPCWSTR) { return CString(); }

void Ordrix_GetAccount(std::vector<CUserDetailInfo>&) {}

void Ordrix_SendInventoryStock(std::string, std::string, std::string, HWND) {}

void Dlg_SendCloudDown(std::vector<CUserDetailInfo>&, CString, HWND) {}

void Ordrix_SetSingletonManagerInstance(CSingletonManager* registry) { ModuleState().registry = registry; }
