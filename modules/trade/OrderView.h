// The trading module's view for the order bar and the stand-alone order window ("OrderPanel"): it says
// that this module places no orders (the broker's own trading module stands in its place in a real
// installation), so an order bar that opens is never mistaken for one that will send an order.
#pragma once

#include "platform/String.h"

class CWnd;

namespace ordrix {

inline constexpr char16_t kOrderPanelView[] = u"OrderPanel";
inline constexpr char16_t kOrderPanelNotice[] =
    u"此為示範用下單模組，不會送出任何委託，也不會查詢帳務。實際下單請使用券商提供的正式交易模組。";

// A new view of that type as a child of `parent`, owned by the caller (the shell's view host); null
// for another type or when the window cannot be made.
CWnd* CreateOrderView(CWnd* parent, const CString& type);

}  // namespace ordrix
