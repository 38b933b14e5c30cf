// The shell's side of the plug-in interface: the two modules' handles and the entry points the
// application keeps, resolved by name from the files the main skin names (modules/PluginInterface.h
// declares every export). All exports are required: a module missing one is refused whole.
#pragma once

#include "modules/PluginInterface.h"
#include "platform/Module.h"
#include "platform/String.h"

// The quote module: its path (from the main skin's "qvquote" entry), handle and the 21 entry points
// kept (QVDlg_SetSingletonManagerInstance is called once while loading and not kept).
struct QuoteModuleApi {
    CString path;
    HMODULE module = nullptr;
    decltype(&QVDlg_SetZRNInfo) SetZRNInfo = nullptr;
    decltype(&QVDlg_SetAlertCondition) SetAlertCondition = nullptr;
    decltype(&QVDlg_SetDuiSystem) SetDuiSystem = nullptr;
    decltype(&QVDlg_Init) Init = nullptr;
    decltype(&QVDlg_Finish) Finish = nullptr;
    decltype(&QVDlg_GetView) GetView = nullptr;
    decltype(&QVDlg_GetPanelHandler) GetPanelHandler = nullptr;
    decltype(&QVDlg_DefWindowProc) DefWindowProc = nullptr;
    decltype(&QVDlg_OnTimer) OnTimer = nullptr;
    decltype(&QVDlg_SetDlgBuilder) SetDlgBuilder = nullptr;
    decltype(&QVDlg_SaveLayoutSetting) SaveLayoutSetting = nullptr;
    decltype(&QVDlg_LoadLayoutSetting) LoadLayoutSetting = nullptr;
    decltype(&QVDlg_ControlFUZZYVIew) ControlFUZZYVIew = nullptr;
    decltype(&QVDlg_GetAllStockProfile) GetAllStockProfile = nullptr;
    decltype(&QVDlg_GetStockMarketType) GetStockMarketType = nullptr;
    decltype(&QVDlg_CreateDialog) CreateDialog = nullptr;
    decltype(&QVDlg_SetSystemInfo) SetSystemInfo = nullptr;
    decltype(&QVDlg_SetAppMainWnd) SetAppMainWnd = nullptr;
    decltype(&QVDlg_WriteLog) WriteLog = nullptr;
    decltype(&QVDlg_PreTranslateMessage) PreTranslateMessage = nullptr;
    decltype(&QVDlg_FromHandlePermanent) FromHandlePermanent = nullptr;

    bool IsLoaded() const { return module != nullptr; }
};

// The trading module: path (from "ordrix"), handle (null when not loaded) and the 16 entry points
// kept (Ordrix_SetSingletonManagerInstance is called once and not kept).
struct TradeModuleApi {
    CString path;
    HMODULE module = nullptr;
    decltype(&Ordrix_SetZRNInfo) SetZRNInfo = nullptr;
    decltype(&Ordrix_SetDuiSystem) SetDuiSystem = nullptr;
    decltype(&Ordrix_Init) Init = nullptr;
    decltype(&Ordrix_SetDlgWnd) SetDlgWnd = nullptr;
    decltype(&Ordrix_Finish) Finish = nullptr;
    decltype(&Ordrix_SetDlgBuilder) SetDlgBuilder = nullptr;
    decltype(&Ordrix_GetView) GetView = nullptr;
    decltype(&Ordrix_GetPanelHandler) GetPanelHandler = nullptr;
    decltype(&Ordrix_DefWindowProc) DefWindowProc = nullptr;
    decltype(&Ordrix_SetAllStockProfile) SetAllStockProfile = nullptr;
    decltype(&Ordrix_OnLoginDone) OnLoginDone = nullptr;
    decltype(&Ordrix_GetDecrypt) GetDecrypt = nullptr;
    decltype(&Ordrix_GetEncrypt) GetEncrypt = nullptr;
    decltype(&Ordrix_GetAccount) GetAccount = nullptr;
    decltype(&Ordrix_SendInventoryStock) SendInventoryStock = nullptr;
    decltype(&Dlg_SendCloudDown) SendCloudDown = nullptr;

    bool IsLoaded() const { return module != nullptr; }
};

// Loads the module from `api.path` and resolves every export in the interface's order. On failure the
// application's message box says "ERROR: unable to load %s (%d)" or "ERROR: unable to find %s
// function (%d)" (the module path, not the export's name, and the last error code), a half-loaded
// library is freed, the handle stays null and the result is FALSE. On success the quote module has
// been given the runtime with its default template id, the dialog builder and then the shared
// registry, in that order; the trading module only the shared registry.
BOOL LoadQuoteModuleFrom(QuoteModuleApi& api, IDuiDialogBuilder* builder);
BOOL LoadTradeModuleFrom(TradeModuleApi& api);

// Frees the library and forgets every entry point (the path stays).
void FreeQuoteModule(QuoteModuleApi& api);
void FreeTradeModule(TradeModuleApi& api);
