#include "platform/Dialog.h"

#include <cstring>

#include "platform/Windowing.h"
#include "platform/Wnd.h"
#include "platform/window/Core.h"

namespace {

// The application's dialog resources are empty popups: the skin sizes, places and shows them. The
// header is followed by the empty menu, class and title words.

const DLGTEMPLATE* EmptyPopupTemplate() {
    static const EmptyDialogTemplate t = [] {
        EmptyDialogTemplate d;
        d.header.style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU;
        return d;
    }();
    return &t.header;
}

struct ParsedTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // pixels
    std::u16string title;
};

// Reads the fixed header and the menu, class and title that follow it (WORD aligned).
ParsedTemplate Parse(LPCDLGTEMPLATE t) {
    ParsedTemplate p;
    p.style = t->style;
    p.exStyle = t->dwExtendedStyle;
    SIZE base = GetDialogBaseUnitsPixels();
    int x = MulDiv(t->x, base.cx, 4), y = MulDiv(t->y, base.cy, 8);
    p.rect = RECT{x, y, x + MulDiv(t->cx, base.cx, 4), y + MulDiv(t->cy, base.cy, 8)};
    const auto* bytes = reinterpret_cast<const unsigned char*>(t) + sizeof(DLGTEMPLATE);
    auto word = [&](size_t i) {
        WORD w;
        std::memcpy(&w, bytes + i * 2, 2);
        return w;
    };
    size_t i = 0;
    // Menu, then class: 0 none, 0xFFFF and an ordinal, else a string.
    for (int field = 0; field < 2; ++field) {
        if (word(i) == 0) {
            ++i;
        } else if (word(i) == 0xFFFF) {
            i += 2;
        } else {
            while (word(i) != 0) ++i;
            ++i;
        }
    }
    while (word(i) != 0) p.title.push_back(static_cast<char16_t>(word(i++)));
    return p;
}

// A window of its own whose template gives it no place (0, 0, and not DS_ABSALIGN): it stands centred
// over its owner, or over its monitor's work area without one, as DS_CENTER asks, never in the corner
// of the screen or of its owner. The empty template stands for a window without a template of its
// own (a skin dialog), which places itself once it is made, from where it was made: the owner's
// origin.
bool IsUnplaced(LPCDLGTEMPLATE t, DWORD style) {
    return t != EmptyPopupTemplate() && t->x == 0 && t->y == 0 && !(style & (WS_CHILD | DS_ABSALIGN | DS_CENTERMOUSE));
}

}  // namespace

SIZE GetDialogBaseUnitsPixels() {
    int dpi = platform::GetScreenDpi();
    return SIZE{MulDiv(6, dpi, 96), MulDiv(13, dpi, 96)};
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent) { m_nIDHelp = templateId; }

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDHelp = templateId;
    m_pParentWnd = parent;
    return CreateFromTemplate(EmptyPopupTemplate(), parent ? parent->m_hWnd : nullptr, nullptr);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent, void* initParam) {
    m_pParentWnd = parent;
    return CreateFromTemplate(dialogTemplate, parent ? parent->m_hWnd : nullptr, initParam);
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent, void* initParam) {
    m_lpDialogTemplate = dialogTemplate;
    m_pParentWnd = parent;
    m_lpDialogInit = initParam;
    return TRUE;
}

BOOL CDialog::CreateFromTemplate(LPCDLGTEMPLATE dialogTemplate, HWND owner, void* initParam) {
    if (!dialogTemplate) return FALSE;
    ParsedTemplate t = Parse(dialogTemplate);
    RECT r = t.rect;
    if (owner && !(t.style & WS_CHILD)) {
        // Template positions are relative to the owner's client area.
        POINT o{0, 0};
        ::ClientToScreen(owner, &o);
        ::OffsetRect(&r, o.x, o.y);
    }
    if (!CreateEx(t.exStyle, WC_DIALOG_NAME, t.title.c_str(), t.style & ~WS_VISIBLE, r.left, r.top, r.right - r.left,
                  r.bottom - r.top, owner, nullptr, initParam)) {
        return FALSE;
    }
    HWND self = m_hWnd;
    if (t.style & DS_CENTER || IsUnplaced(dialogTemplate, t.style)) CenterWindow();
    LRESULT focusDefault = SendMessage(WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(initParam));
    if (!::IsWindow(self)) return FALSE;
    if (t.style & WS_VISIBLE) ::ShowWindow(self, SW_SHOWNORMAL);
    if (focusDefault && ::IsWindowVisible(self) && ::GetActiveWindow() == self) ::SetFocus(self);
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (!platform::IsUiThread()) return -1;
    HWND top = nullptr;
    HWND owner = AfxGetSafeOwner(m_pParentWnd, &top);
    bool enableOwner = false;
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        enableOwner = true;
    }
    m_nModalResult = -1;
    m_nFlags |= WF_CONTINUEMODAL;
    LPCDLGTEMPLATE t = m_lpDialogTemplate ? m_lpDialogTemplate : EmptyPopupTemplate();
    if (CreateFromTemplate(t, owner, m_lpDialogInit) && (m_nFlags & WF_CONTINUEMODAL)) {
        DWORD flags = MLF_SHOWONIDLE;
        if (GetStyle() & DS_NOIDLEMSG) flags |= MLF_NOIDLEMSG;
        RunModalLoop(flags);
    }
    m_nFlags &= ~WF_CONTINUEMODAL;
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (enableOwner) ::EnableWindow(owner, TRUE);
    if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    if (owner && ::GetActiveWindow() == nullptr && ::IsWindowVisible(owner)) ::SetActiveWindow(owner);
    DestroyWindow();
    if (top) ::EnableWindow(top, TRUE);
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(result);
    m_nModalResult = result;
    // The ended dialog disappears; its owner takes the activation back.
    if (m_hWnd && ::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            if (lParam == 0 && HIWORD(wParam) == 0) {
                if (LOWORD(wParam) == IDOK) {
                    OnOK();
                    return 0;
                }
                if (LOWORD(wParam) == IDCANCEL) {
                    OnCancel();
                    return 0;
                }
            }
            break;
        default:
            break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
