// The child window both stand-in modules show in place of the broker's views: it paints itself
// (`Paint`) and nothing else; a module makes one with `CreateStandInView`. Header-only, so each module
// keeps its own copy and neither depends on the other.
#pragma once

#include <memory>

#include "platform/DC.h"
#include "platform/WindowDC.h"
#include "platform/Wnd.h"

namespace standin {

class CStandInView : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            CPaintDC dc(this);
            CRect client;
            GetClientRect(&client);
            Paint(dc, client);
            return 0;
        }
        if (message == WM_ERASEBKGND) return 1;
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    virtual void Paint(CDC& dc, const CRect& client) = 0;
};

// The view as a hidden child of `parent`, owned by the caller; null when the parent has no window or
// the window cannot be made.
inline CWnd* CreateStandInView(std::unique_ptr<CStandInView> view, CWnd* parent) {
    if (!view || !parent || !parent->GetSafeHwnd()) return nullptr;
    if (!view->CreateEx(0, nullptr, u"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent->GetSafeHwnd(), nullptr)) {
        return nullptr;
    }
    return view.release();
}

}  // namespace standin
