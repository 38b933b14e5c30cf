#include "modules/quote/QuoteView.h"

#include <memory>

#include "platform/DC.h"
#include "platform/Wnd.h"
#include "platform/WindowDC.h"

namespace qvquote {
namespace {

class CQuoteBoardView : public CWnd {
public:
    explicit CQuoteBoardView(CString param) : m_param(std::move(param)) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            Paint();
            return 0;
        }
        if (message == WM_ERASEBKGND) return 1;
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    void Paint() {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(16, 24, 32));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(230, 230, 230));
        CString text = m_param.IsEmpty() ? CString(u"報價") : u"報價 " + m_param;
        dc.DrawText(text, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }

    CString m_param;
};

}  // namespace

CWnd* CreateQuoteView(CWnd* parent, const CString& type, const CString& param) {
    if (type != kQuoteBoardView || !parent || !parent->GetSafeHwnd()) return nullptr;
    auto view = std::make_unique<CQuoteBoardView>(param);
    if (!view->CreateEx(0, nullptr, u"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent->GetSafeHwnd(), nullptr)) {
        return nullptr;
    }
    return view.release();
}

}  // namespace qvquote
