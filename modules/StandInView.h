// The child window both stand-in modules show in place of the broker's views: it paints itself
// (`Paint`) and nothing else; a module makes one with `CreateStandInView`. Its text and spacing
// follow the display's scale as the skin windows around it do: `Paint` gets a device context with the
// program's text face at the display's size, and gives its paddings in pixels at 96 DPI through
// `Scaled`. Header-only, so each module
// keeps its own copy and neither depends on the other.
#pragma once

#include <memory>

#include "dui/core/DuiDpi.h"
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
            CFont font;
            font.CreateFont(-Scaled(kTextPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, kTextFace);
            HFONT oldFont = dc.SelectObject(&font);
            Paint(dc, client);
            dc.SelectObject(oldFont);
            return 0;
        }
        if (message == WM_ERASEBKGND) return 1;
        return CWnd::WindowProc(message, wParam, lParam);
    }

    // The text's face and its size at 96 DPI (the system's dialog text).
    static constexpr int kTextPixels = 12;
    static constexpr const char16_t* kTextFace = u"新細明體";

protected:
    virtual void Paint(CDC& dc, const CRect& client) = 0;
    // A size in pixels at 96 DPI, for the display.
    static int Scaled(int pixels) { return DpiScaled(pixels); }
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
