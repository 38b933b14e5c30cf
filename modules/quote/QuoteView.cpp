#include "modules/quote/QuoteView.h"

#include <memory>

#include "modules/StandInView.h"

namespace qvquote {
namespace {

class CQuoteBoardView : public standin::CStandInView {
public:
    explicit CQuoteBoardView(CString param) : m_param(std::move(param)) {}

protected:
    // The board's name, and below it what this module does not do, in words a trader reads at a
    // glance: no quote will ever appear here.
    // A board's edge is a lighter line, so that boards side by side in a split page stand apart.
    void Paint(CDC& dc, const CRect& client) override {
        dc.FillSolidRect(&client, kBoardEdge);
        CRect inside = client;
        inside.DeflateRect(1, 1);
        dc.FillSolidRect(&inside, kBoardBackground);
        dc.SetBkMode(TRANSPARENT);
        CRect text = client;
        text.DeflateRect(Scaled(12), 0);
        const int middle = client.top + client.Height() / 2;
        CRect title(text.left, middle - Scaled(30), text.right, middle - Scaled(4));
        dc.SetTextColor(RGB(230, 230, 230));
        dc.DrawText(m_param.IsEmpty() ? CString(u"報價") : u"報價 " + m_param, &title,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        CRect notice(text.left, middle + Scaled(2), text.right, client.bottom);
        dc.SetTextColor(RGB(150, 160, 175));
        dc.DrawText(kStandInNotice, &notice, DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    }

private:
    static constexpr COLORREF kBoardBackground = RGB(16, 24, 32);
    static constexpr COLORREF kBoardEdge = RGB(74, 90, 110);
    CString m_param;
};

}  // namespace

CWnd* CreateQuoteView(CWnd* parent, const CString& type, const CString& param) {
    if (type != kQuoteBoardView) return nullptr;
    return standin::CreateStandInView(std::make_unique<CQuoteBoardView>(param), parent);
}

}  // namespace qvquote
