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

template <class T>
void Take(T& slot, FARPROC address) {
    slot = reinterpret_cast<T>(address);
}

// Loads the library of `path` and hands each export of `names`, in order, to `assign(index,
// address)`. A library that cannot be loaded, or lacks an export, is reported, freed and gives null.
template <size_t N, class Assign>
HMODULE LoadAndResolve(const CString& path, const char* const (&names)[N], Assign assign) {
    HMODULE module = LoadLibrary(path);
    if (!module) {
        ReportModuleFailure(u"ERROR: unable to load %s (%d)", path);
        return nullptr;
    }
    for (size_t i = 0; i < N; ++i) {
        FARPROC address = GetProcAddress(module, names[i]);
        if (!address) {
            ReportModuleFailure(u"ERROR: unable to find %s function (%d)", path);
            FreeLibrary(module);
            return nullptr;
        }
        assign(i, address);
    }
    return module;
}

}  // namespace

BOOL LoadQuoteModuleFrom(QuoteModuleApi& api, IDuiDialogBuilder* builder) {
    decltype(&QVDlg_SetSingletonManagerInstance) setRegistry = nullptr;
    QuoteModuleApi resolved;
    resolved.path = api.path;
    resolved.module = LoadAndResolve(api.path, kQuoteModuleExports, [&](size_t index, FARPROC address) {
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
    if (!resolved.module) return FALSE;
    api = resolved;
    api.SetDuiSystem(DuiSystem::Instance(), DuiSystem::GetDialogTemplateId());
    api.SetDlgBuilder(builder);
    setRegistry(CSingletonManager::Instance());
    return TRUE;
}

BOOL LoadTradeModuleFrom(TradeModuleApi& api) {
    decltype(&Ordrix_SetSingletonManagerInstance) setRegistry = nullptr;
    TradeModuleApi resolved;
    resolved.path = api.path;
    resolved.module = LoadAndResolve(api.path, kTradeModuleExports, [&](size_t index, FARPROC address) {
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
    if (!resolved.module) return FALSE;
    api = resolved;
    setRegistry(CSingletonManager::Instance());
    return TRUE;
}

void FreeQuoteModule(QuoteModuleApi& api) {
    if (api.module) FreeLibrary(api.module);
    api = QuoteModuleApi{api.path};
}

void FreeTradeModule(TradeModuleApi& api) {
    if (api.module) FreeLibrary(api.module);
    api = TradeModuleApi{api.path};
}
