#include "shell/PluginModules.h"

#include "dui/core/DuiSystem.h"
#include "foundation/SingletonManager.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"

namespace {

void ReportModuleFailure(const char16_t* format, const CString& path) {
    CString text;
    text.Format(format, path, static_cast<int>(GetLastError()));
    AfxMessageBox(text, MB_OK);
}

// Resolves `names` in order into the api through `assign`; FALSE at the first one missing.
template <class Assign>
bool ResolveAll(HMODULE module, const char* const* names, size_t count, Assign assign) {
    for (size_t i = 0; i < count; ++i) {
        FARPROC address = GetProcAddress(module, names[i]);
        if (!address) return false;
        assign(i, address);
    }
    return true;
}

template <class T>
void Take(T& slot, FARPROC address) {
    slot = reinterpret_cast<T>(address);
}

}  // namespace

BOOL LoadQuoteModuleFrom(QuoteModuleApi& api, IDuiDialogBuilder* builder) {
    HMODULE module = LoadLibrary(api.path);
    if (!module) {
        ReportModuleFailure(u"ERROR: unable to load %s (%d)", api.path);
        return FALSE;
    }
    decltype(&QVDlg_SetSingletonManagerInstance) setRegistry = nullptr;
    QuoteModuleApi resolved;
    bool complete = ResolveAll(module, kQuoteModuleExports, std::size(kQuoteModuleExports),
                               [&](size_t index, FARPROC address) {
                                   switch (index) {
                                       case 0: Take(resolved.SetZRNInfo, address); break;
                                       case 1: Take(resolved.SetAlertCondition, address); break;
                                       case 2: Take(resolved.SetDuiSystem, address); break;
                                       case 3: Take(resolved.Init, address); break;
                                       case 4: Take(resolved.Finish, address); break;
                                       case 5: Take(resolved.GetView, address); break;
                                       case 6: Take(resolved.GetPanelHandler, address); break;
                                       case 7: Take(resolved.DefWindowProc, address); break;
                                       case 8: Take(resolved.OnTimer, address); break;
                                       case 9: Take(resolved.SetDlgBuilder, address); break;
                                       case 10: Take(resolved.SaveLayoutSetting, address); break;
                                       case 11: Take(resolved.LoadLayoutSetting, address); break;
                                       case 12: Take(resolved.ControlFUZZYVIew, address); break;
                                       case 13: Take(resolved.GetAllStockProfile, address); break;
                                       case 14: Take(resolved.GetStockMarketType, address); break;
                                       case 15: Take(resolved.CreateDialog, address); break;
                                       case 16: Take(resolved.SetSystemInfo, address); break;
                                       case 17: Take(resolved.SetAppMainWnd, address); break;
                                       case 18: Take(resolved.WriteLog, address); break;
                                       case 19: Take(resolved.PreTranslateMessage, address); break;
                                       case 20: Take(resolved.FromHandlePermanent, address); break;
                                       case 21: Take(setRegistry, address); break;
                                       default: break;
                                   }
                               });
    if (!complete) {
        ReportModuleFailure(u"ERROR: unable to find %s function (%d)", api.path);
        FreeLibrary(module);
        return FALSE;
    }
    resolved.path = api.path;
    resolved.module = module;
    api = resolved;
    api.SetDuiSystem(DuiSystem::Instance(), DuiSystem::GetDialogTemplateId());
    api.SetDlgBuilder(builder);
    setRegistry(CSingletonManager::Instance());
    return TRUE;
}

BOOL LoadTradeModuleFrom(TradeModuleApi& api) {
    HMODULE module = LoadLibrary(api.path);
    if (!module) {
        ReportModuleFailure(u"ERROR: unable to load %s (%d)", api.path);
        return FALSE;
    }
    decltype(&Ordrix_SetSingletonManagerInstance) setRegistry = nullptr;
    TradeModuleApi resolved;
    bool complete = ResolveAll(module, kTradeModuleExports, std::size(kTradeModuleExports),
                               [&](size_t index, FARPROC address) {
                                   switch (index) {
                                       case 0: Take(resolved.SetZRNInfo, address); break;
                                       case 1: Take(resolved.SetDuiSystem, address); break;
                                       case 2: Take(resolved.Init, address); break;
                                       case 3: Take(resolved.SetDlgWnd, address); break;
                                       case 4: Take(resolved.Finish, address); break;
                                       case 5: Take(resolved.SetDlgBuilder, address); break;
                                       case 6: Take(resolved.GetView, address); break;
                                       case 7: Take(resolved.GetPanelHandler, address); break;
                                       case 8: Take(resolved.DefWindowProc, address); break;
                                       case 9: Take(resolved.SetAllStockProfile, address); break;
                                       case 10: Take(resolved.OnLoginDone, address); break;
                                       case 11: Take(resolved.GetDecrypt, address); break;
                                       case 12: Take(resolved.GetEncrypt, address); break;
                                       case 13: Take(resolved.GetAccount, address); break;
                                       case 14: Take(resolved.SendInventoryStock, address); break;
                                       case 15: Take(resolved.SendCloudDown, address); break;
                                       case 16: Take(setRegistry, address); break;
                                       default: break;
                                   }
                               });
    if (!complete) {
        ReportModuleFailure(u"ERROR: unable to find %s function (%d)", api.path);
        FreeLibrary(module);
        return FALSE;
    }
    resolved.path = api.path;
    resolved.module = module;
    api = resolved;
    setRegistry(CSingletonManager::Instance());
    return TRUE;
}

void FreeQuoteModule(QuoteModuleApi& api) {
    if (api.module) FreeLibrary(api.module);
    CString path = api.path;
    api = QuoteModuleApi();
    api.path = path;
}

void FreeTradeModule(TradeModuleApi& api) {
    if (api.module) FreeLibrary(api.module);
    CString path = api.path;
    api = TradeModuleApi();
    api.path = path;
}
