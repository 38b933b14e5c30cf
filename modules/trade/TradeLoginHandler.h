// The trading module's login panel handler "DuiHandlerTradeLogin", which the login window's skin binds
// to its panel "Login.panel". So far it takes its place in the login window and answers nothing: the
// account login it will run comes with the login window.
#pragma once

#include "dui/core/DuiHandler.h"

class CControlBase;

namespace ordrix {

inline constexpr char16_t kTradeLoginHandlerName[] = u"DuiHandlerTradeLogin";

class CDuiHandlerTradeLogin : public CDuiHandler {
public:
    explicit CDuiHandlerTradeLogin(CControlBase* panel) : m_pPanel(panel) {}

    CControlBase* GetPanel() const { return m_pPanel; }
    bool IsInitialised() const { return m_bInitialised; }

    void OnInit() override;
    LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    CControlBase* m_pPanel;  // not owned
    bool m_bInitialised = false;
};

// A new handler for the name (owned by the caller, which registers it with the runtime); null for a
// name the module does not know.
CDuiHandler* CreatePanelHandler(CControlBase* control, const CString& name);

}  // namespace ordrix
