#include "modules/trade/OrderView.h"

#include <memory>

#include "modules/StandInView.h"

namespace ordrix {
namespace {

// The notice in the order bar's colours: dark text on white, wrapped to the bar's width.
class COrderPanelView : public standin::CStandInView {
protected:
    void Paint(CDC& dc, const CRect& client) override {
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(95, 107, 122));
        CRect text = client;
        text.DeflateRect(Scaled(12), Scaled(8));
        dc.DrawText(kOrderPanelNotice, &text, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    }
};

}  // namespace

CWnd* CreateOrderView(CWnd* parent, const CString& type) {
    if (type != kOrderPanelView) return nullptr;
    return standin::CreateStandInView(std::make_unique<COrderPanelView>(), parent);
}

}  // namespace ordrix
