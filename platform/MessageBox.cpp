/*
 * Shows a text with a single button and waits until the user ends it. A call goes to the installed
 * hook if there is one, else to the system log while windowing has not started, else to a modal
 * dialog that sizes itself to the text and paints its own caption, body and button. The hook and
 * the application name are shared by the whole process and guarded by one lock.
 */
#include "platform/MessageBox.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/DC.h"
#include "platform/Dialog.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/WindowDC.h"
#include "platform/Windowing.h"
#include "platform/Wnd.h"

namespace {

// Allocated on first use and never deleted, like the two slots below, so a box raised from a
// static destructor at exit still finds them alive. Hold this lock while using a reference to
// either slot.
std::mutex& StateLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

CString& ApplicationNameSlot() {
    static CString* name = new CString;
    return *name;
}

platform::MessageBoxHook& HookSlot() {
    static platform::MessageBoxHook* hook = new platform::MessageBoxHook;
    return *hook;
}

// The look: a dark caption band, a light body, the text wrapped in at most kMaxTextWidth pixels and
// one button at the bottom right.
constexpr int kCaptionHeight = 30;
constexpr int kMargin = 20;
constexpr int kMinTextWidth = 240;
constexpr int kMaxTextWidth = 480;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
constexpr COLORREF kCaptionColour = RGB(91, 97, 100);
constexpr COLORREF kCaptionTextColour = RGB(235, 235, 235);
constexpr COLORREF kBodyColour = RGB(245, 246, 248);
constexpr COLORREF kTextColour = RGB(20, 20, 20);
constexpr COLORREF kButtonColour = RGB(31, 58, 95);
constexpr COLORREF kFrameColour = RGB(120, 124, 128);
constexpr char16_t kFace[] = u"微軟正黑體";
constexpr char16_t kButtonText[] = u"確定";

class CSystemMessageBox : public CDialog {
public:
    CSystemMessageBox(CString text, CString caption) : m_text(std::move(text)), m_caption(std::move(caption)) {
        m_template.header.style = WS_POPUP | WS_BORDER | WS_SYSMENU | DS_MODALFRAME;
        m_template.header.dwExtendedStyle = WS_EX_TOPMOST;
        // A provisional size: OnInitDialog replaces it once the text is measured.
        m_template.header.cx = 150;
        m_template.header.cy = 60;
        m_font.CreateFont(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFace);
    }

    INT_PTR Run(HWND owner) {
        InitModalIndirect(&m_template.header, owner ? CWnd::FromHandle(owner) : nullptr);
        return DoModal();
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(m_caption);
        // The text decides the size: wrapped in at most kMaxTextWidth pixels.
        CClientDC dc(this);
        dc.SelectObject(&m_font);
        CRect measure(0, 0, kMaxTextWidth, 0);
        // DT_CALCRECT draws nothing and fits the rectangle to the text. The wrapping, prefix and
        // tab flags and the font must match those in Paint, or the text would break differently
        // from the space reserved for it.
        dc.DrawText(m_text, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        m_textSize = CSize(std::max<int>(measure.Width(), kMinTextWidth), std::max<int>(measure.Height(), 20));
        int width = m_textSize.cx + 2 * kMargin;
        // A text measured at 300 by 40 gives a width of 300 + 40 = 340 and a height of 30 + 20 +
        // 40 + 20 + 28 + 20 = 158.
        int height = kCaptionHeight + kMargin + m_textSize.cy + kMargin + kButtonHeight + kMargin;
        SetWindowPos(static_cast<HWND>(nullptr), 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Centred after the resize, since the centred position depends on the final size.
        CenterWindow();
        return TRUE;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_PAINT:
                Paint();
                return 0;
            case WM_ERASEBKGND:
                // Claims the background as erased: Paint fills the whole client area, so erasing
                // first would only flicker.
                return 1;
            case WM_NCHITTEST: {
                // This message carries screen coordinates, unlike WM_LBUTTONUP below, whose point
                // is already relative to the client area. Reporting the painted band as HTCAPTION
                // lets the window be dragged by it.
                CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                ScreenToClient(&point);
                if (point.y >= 0 && point.y < kCaptionHeight) return HTCAPTION;
                return HTCLIENT;
            }
            case WM_LBUTTONUP: {
                CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                // The button is painted, not a child window, so the click is tested against its
                // rectangle here.
                if (ButtonRect().PtInRect(point)) EndDialog(IDOK);
                return 0;
            }
            case WM_KEYDOWN:
                if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_SPACE) {
                    EndDialog(IDOK);
                    return 0;
                }
                break;
            case WM_CLOSE:
                EndDialog(IDOK);
                return 0;
            default:
                break;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

private:
    // Anchored to the bottom right corner and used for both painting and the click test, so the
    // two can't drift apart. In a client area of 340 by 158 it spans 232 to 320 across and 110 to
    // 138 down.
    CRect ButtonRect() const {
        CRect client;
        GetClientRect(&client);
        return CRect(client.right - kMargin - kButtonWidth, client.bottom - kMargin - kButtonHeight,
                     client.right - kMargin, client.bottom - kMargin);
    }

    void Paint() {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        // The frame colour goes over everything first; the body, one pixel smaller on each side,
        // leaves it showing as a thin border.
        dc.FillSolidRect(&client, kFrameColour);
        CRect inner = client;
        inner.DeflateRect(1, 1);
        dc.FillSolidRect(&inner, kBodyColour);
        CRect caption(inner.left, inner.top, inner.right, client.top + kCaptionHeight);
        dc.FillSolidRect(&caption, kCaptionColour);
        dc.SelectObject(&m_font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kCaptionTextColour);
        CRect captionText = caption;
        captionText.DeflateRect(10, 0);
        dc.DrawText(m_caption, &captionText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc.SetTextColor(kTextColour);
        // Uses the size OnInitDialog measured, placed below the caption band and one margin.
        CRect text(kMargin, kCaptionHeight + kMargin, kMargin + m_textSize.cx,
                   kCaptionHeight + kMargin + m_textSize.cy);
        dc.DrawText(m_text, &text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        CRect button = ButtonRect();
        dc.FillSolidRect(&button, kButtonColour);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.DrawText(CString(kButtonText), &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    CString m_text;
    CString m_caption;
    CFont m_font;
    CSize m_textSize;
    EmptyDialogTemplate m_template;
};

}  // namespace

// The type reaches the hook alone; without a hook the answer is IDOK. A null text becomes an empty
// one.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    CString boxText = text ? CString(text) : CString();
    CString boxCaption = caption ? CString(caption) : CString(u"Error");
    platform::MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(StateLock());
        // Copied under the lock and called after its release, so a hook may open another box or
        // replace itself without deadlocking.
        hook = HookSlot();
    }
    if (hook) return hook(boxText, boxCaption, type);
    if (!platform::IsWindowingStarted()) {
        platform::SystemLog('E', boxCaption + u": " + boxText);
        return IDOK;
    }
    CSystemMessageBox box(boxText, boxCaption);
    box.Run(owner);
    return IDOK;
}

int AfxMessageBox(LPCWSTR text, UINT type) {
    CWnd* main = AfxGetMainWnd();
    HWND owner = main ? main->GetSafeHwnd() : nullptr;
    // A main window that is already destroyed is not passed on as owner.
    return MessageBoxW(owner && ::IsWindow(owner) ? owner : nullptr, text, platform::GetApplicationName(), type);
}

namespace platform {

void SetApplicationName(const CString& name) {
    std::lock_guard<std::mutex> lock(StateLock());
    ApplicationNameSlot() = name;
}

CString GetApplicationName() {
    {
        std::lock_guard<std::mutex> lock(StateLock());
        // An empty name counts as unset, so setting one brings back the name derived from the
        // program's path.
        if (!ApplicationNameSlot().IsEmpty()) return ApplicationNameSlot();
    }
    CString path = GetProgramPath();
    int slash = path.ReverseFind(u'\\');
    CString name = slash >= 0 ? path.Mid(slash + 1) : path;
    int dot = name.ReverseFind(u'.');
    // A path ending in "\tool.v2.exe" gives "tool.v2". A name without a dot, or with its only dot
    // in front, is kept whole.
    return dot > 0 ? name.Left(dot) : name;
}

// A call that has already copied the previous hook still runs it.
void SetMessageBoxHookForTesting(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(StateLock());
    HookSlot() = std::move(hook);
}

}  // namespace platform
