// The trading module's own state: what the shell has handed it so far. Everything here is touched on
// the UI thread only, as every export is called there.
#pragma once

#include "modules/PluginInterface.h"

namespace ordrix {

struct TradeModuleState {
    DuiSystem* duiSystem = nullptr;
    UINT dialogTemplateId = 0;
    IDuiDialogBuilder* dialogBuilder = nullptr;
    CSingletonManager* registry = nullptr;
    CWnd* loginWnd = nullptr;
    HWND loginHwnd = nullptr;  // the login window's handle, checked before loginWnd is used
    CWnd* mainWnd = nullptr;
    ZRN::_ZRN* serviceInfo = nullptr;
    void* stockProfile = nullptr;
};

// The module's one state, alive while the module is loaded.
TradeModuleState& ModuleState();

}  // namespace ordrix
