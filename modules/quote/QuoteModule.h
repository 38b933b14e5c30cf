// The quote module's own state: what the shell has handed it so far. Everything here is touched on
// the UI thread only, as every export is called there.
#pragma once

#include "modules/PluginInterface.h"

namespace qvquote {

struct QuoteModuleState {
    DuiSystem* duiSystem = nullptr;
    UINT dialogTemplateId = 0;
    IDuiDialogBuilder* dialogBuilder = nullptr;
    CSingletonManager* registry = nullptr;
    CWnd* mainWnd = nullptr;
    ZRN::_ZRN* serviceInfo = nullptr;
    checkconnect::_checkConnect* connectionCheck = nullptr;
    ZRN::AlertCondition* alertCondition = nullptr;
    qvsystem::_systemInfo systemInfo;
    // Test hook: a restart is still to be asked for (QV_TEST_REQUEST_RESTART=1 at the first Init).
    bool restartPending = false;
    // Test hook: a crash is still to come (QV_TEST_CRASH=1 at the first Init).
    bool crashPending = false;
    bool clockSet = false;  // the main window's software clock has been set from this module
};

// The module's one state, alive while the module is loaded.
QuoteModuleState& ModuleState();

}  // namespace qvquote
