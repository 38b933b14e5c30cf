#include "modules/trade/TradeLoginHandler.h"

#include <new>

#include "dui/core/DuiSystem.h"

namespace ordrix {

void CDuiHandlerTradeLogin::OnInit() {
    m_bInitialised = true;
}

LRESULT CDuiHandlerTradeLogin::OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (LRESULT handled = CDuiHandler::OnDuiMessage(uID, strName, uMsg, wParam, lParam)) return handled;
    if (uMsg != 7) {
        DuiSystem::LogEvent(1, u"%s::OnDuiMessage:uID=%d, name=%s, msg=%d, wParam=%d, lParam=%d",
                            u"CDuiHandlerTradeLogin", uID, strName, uMsg, static_cast<int>(wParam),
                            static_cast<int>(lParam));
    }
    return 0;
}

CDuiHandler* CreatePanelHandler(CControlBase* control, const CString& name) {
    if (name == kTradeLoginHandlerName) return new (std::nothrow) CDuiHandlerTradeLogin(control);
    return nullptr;
}

}  // namespace ordrix
