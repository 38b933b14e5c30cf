/*
 * Binds C++ window objects to the window core's handles and runs the message loops that feed them.
 * Creating or subclassing a window stores the object in the core's WindowObject record and puts
 * CWndBridgeProc in place of the window's procedure, which m_pfnSuper keeps. A message goes from a
 * loop through pre-translation to dispatch, then to CWndBridgeProc, the virtual WindowProc and,
 * when not handled there, DefWindowProc and the saved procedure. WM_NCDESTROY undoes the link. The
 * message stack, the temporary objects and the application pointer are shared without locks;
 * creation, attachment and modal loops check for the UI thread first.
 */
#include "platform/Wnd.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/EditControl.h"
#include "platform/Notify.h"
#include "platform/Windowing.h"
#include "platform/window/Core.h"

using namespace platform::window;

namespace {

constexpr const char16_t* kDefaultClass = u"QvWnd";

// The messages being handled, innermost last, for Default().
std::vector<MSG>& CurrentMessages() {
    // Handlers nest: a message sent from inside a handler adds a second entry. A push can move the
    // entries, so no reference to one may be kept across a dispatch.
    static std::vector<MSG> stack;
    return stack;
}

// Owns the wrappers FromHandle() makes for windows without an attached object. A wrapper has only
// m_hWnd set; the window's record does not point back to it, so it receives no messages.
std::map<HWND, std::unique_ptr<CWnd>>& Temporaries() {
    static std::map<HWND, std::unique_ptr<CWnd>> temporaries;
    return temporaries;
}

void EnsureDefaultClass() {
    WNDCLASSEXW wc;
    // An existing registration is kept, so this can run before each creation that needs the class.
    if (GetClassInfoExW(nullptr, kDefaultClass, &wc)) return;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kDefaultClass;
    RegisterClassExW(&wc);
}

}  // namespace

// The object is looked up afresh for each message. Without one, as off the UI thread or after a
// bare Detach(), the message gets the system's default handling, not the saved class procedure.
LRESULT CWndBridgeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Pushed before the handler and popped after it, so Default() can find the parameters. The two
    // must stay paired, or Default() would replay a finished message.
    CurrentMessages().push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{}});
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    CurrentMessages().pop_back();
    // Must come last: PostNcDestroy() may delete the object, so `wnd` cannot be used after this
    // call.
    if (message == WM_NCDESTROY) wnd->OnNcDestroyed();
    return result;
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // The derived parts are gone: the window's last messages reach this base object only.
        ::DestroyWindow(m_hWnd);
    }
    // Destruction through the bridge has already cleared m_hWnd. This covers the other cases, such
    // as an object that was attached but never took over the procedure.
    if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    // On another thread the answer is null, the same as for a window with no object.
    if (!platform::IsUiThread()) return nullptr;
    WindowObject* w = Lookup(hwnd);
    return w ? w->wnd : nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (CWnd* w = FromHandlePermanent(hwnd)) return w;
    // A null handle ends here too, which lets GetFocus(), GetParent() and the like pass on a raw
    // result unchecked.
    if (!::IsWindow(hwnd)) return nullptr;
    auto& temps = Temporaries();
    // Only wrappers of dead windows may go: ~CWnd destroys a window that still exists, so erasing
    // a live entry would take the foreign window with it.
    std::erase_if(temps, [](const auto& entry) { return !::IsWindow(entry.first); });
    auto& slot = temps[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
    }
    return slot.get();
}

void CWnd::PrepareToAttach() {
    // m_hWnd is set here, during creation; CreateEx() does not store the handle it gets back.
    SetCreationHook([this](HWND hwnd) {
        WindowObject* w = Lookup(hwnd);
        if (!w) return;
        m_hWnd = hwnd;
        w->wnd = this;
        // Saved before the overwrite below. If m_pfnSuper held the bridge itself, DefWindowProc()
        // would call back into WindowProc() without end.
        m_pfnSuper = w->proc;
        w->proc = &CWndBridgeProc;
    });
}

// Overrides may change any field of `cs`, since CreateEx() creates from it and not from its own
// arguments. Returning FALSE cancels the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (cs.lpszClass == nullptr) {
        EnsureDefaultClass();
        cs.lpszClass = kDefaultClass;
    }
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    // An object holds one window at a time. This refusal does not call PostNcDestroy(), unlike the
    // one below.
    if (!CheckUiThread("CWnd::CreateEx") || m_hWnd) return FALSE;
    CREATESTRUCT cs;
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) {
        // An object that deletes itself in PostNcDestroy() is released here as well, so nothing
        // may touch its members afterwards.
        PostNcDestroy();
        return FALSE;
    }
    PrepareToAttach();
    HWND hwnd = CreateWindowInternal(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                     cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // The hook captures `this`, so it is removed before a later, unrelated creation could meet it.
    SetCreationHook(nullptr);
    return hwnd != nullptr ? TRUE : FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
    // A child window's id travels in the menu argument. Without WS_CHILD the id is dropped and the
    // window gets no menu.
    HMENU idOrMenu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, idOrMenu, param);
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    // Runs with m_hWnd set but the procedure not yet replaced, so messages sent from an override
    // still go to the old procedure.
    PreSubclassWindow();
    WindowObject* w = Lookup(hwnd);
    m_pfnSuper = w->proc;
    w->proc = &CWndBridgeProc;
    return TRUE;
}

HWND CWnd::UnsubclassWindow() {
    WindowObject* w = Lookup(m_hWnd);
    // The procedure goes back before Detach() forgets the handle. For an object that was only
    // attached, m_pfnSuper is null and the procedure stays as it is.
    if (w && m_pfnSuper) w->proc = m_pfnSuper;
    m_pfnSuper = nullptr;
    return Detach();
}

// Links object and window one to one: it fails if either already has a partner. The procedure is
// untouched, so WindowProc() sees no messages until SubclassWindow() is used instead.
BOOL CWnd::Attach(HWND hwnd) {
    if (!CheckUiThread("CWnd::Attach") || m_hWnd) return FALSE;
    WindowObject* w = Lookup(hwnd);
    if (!w || w->wnd) return FALSE;
    w->wnd = this;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    // A temporary wrapper can hold the handle of a window that belongs to another object; the
    // check keeps it from cutting that link.
    if (WindowObject* w = Lookup(hwnd); w && w->wnd == this) w->wnd = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::OnNcDestroyed() {
    // Destroying the main window ends the program's loop, as the framework does.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        PostQuitMessage(0);
        app->m_pMainWnd = nullptr;
    }
    // Done while m_hWnd is still set, because EndModalLoop() posts to it. A result of 0 becomes
    // -1, while one already set, say 5, is kept.
    if (m_nFlags & WF_CONTINUEMODAL) EndModalLoop(m_nModalResult == 0 ? -1 : m_nModalResult);
    Detach();
    m_pfnSuper = nullptr;
    // Last, with the object fully unlinked, because an override may delete it.
    PostNcDestroy();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = nullptr;
    // WM_COMMAND from a menu or accelerator has a zero lParam and so no control to ask.
    if ((message == WM_COMMAND || message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) && lParam) {
        control = reinterpret_cast<HWND>(lParam);
    } else if (message == WM_NOTIFY && lParam) {
        control = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
    }
    // The second test keeps a window from being offered its own message as if it were its child's.
    if (control && control != m_hWnd) {
        if (CWnd* child = FromHandlePermanent(control)) {
            LRESULT result = 0;
            if (child->OnChildNotify(message, wParam, lParam, &result)) return result;
        }
    }
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// Goes through the saved procedure so that a subclassed control keeps its built-in behaviour;
// m_pfnSuper is null when the object never took the procedure over.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    const auto& stack = CurrentMessages();
    // Searches by window because the innermost entry may belong to another one. If a parent
    // handling WM_COMMAND is called back from a child's handler, its Default() skips the child's
    // entry and finds WM_COMMAND. The parameters are those first received, and outside any message
    // the result is 0.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->hwnd == m_hWnd) return DefWindowProc(it->message, it->wParam, it->lParam);
    }
    return 0;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    // GetParent yields the owner for a popup, so the walk crosses from a dialog to its owner.
    // `stop` itself is asked before the break; a null `stop` lets the walk run to the top.
    for (HWND hwnd = msg->hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
        if (CWnd* wnd = FromHandlePermanent(hwnd); wnd && wnd->PreTranslateMessage(msg)) return TRUE;
        if (hwnd == stop) break;
    }
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }

void CWnd::EndModalLoop(int result) {
    m_nModalResult = result;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        // The loop may be blocked waiting for a message; this empty one wakes it so that it sees
        // the cleared flag.
        PostMessage(WM_NULL);
    }
}

int CWnd::RunModalLoop(DWORD flags) {
    if (!CheckUiThread("CWnd::RunModalLoop")) return -1;
    bool showIdle = (flags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
    // Kept apart because m_hWnd becomes null when the window dies. The object itself must outlive
    // the loop, which still reads its flags and result.
    HWND self = m_hWnd;
    MSG msg;
    for (;;) {
        // The peek only tests the queue; AfxPumpMessage() removes the message. Once the window has
        // been shown, an empty queue simply leads to a blocking wait there.
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && showIdle) {
            // The dialog shows itself the first time the queue is idle.
            ShowWindow(SW_SHOWNORMAL);
            UpdateWindow();
            showIdle = false;
        }
        do {
            // A window that died while its loop ran ends the loop instead of leaving it running.
            if (!ContinueModal() || !::IsWindow(self)) goto ExitModal;
            if (!AfxPumpMessage()) {
                // The pump has consumed WM_QUIT, so it is posted again for the enclosing loop to
                // end as well.
                PostQuitMessage(0);
                m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                return -1;
            }
            // Tested again right after the dispatch, so a handler that ends the loop leaves the
            // remaining messages to the outer one.
            if (!ContinueModal() || !::IsWindow(self)) goto ExitModal;
        } while (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
ExitModal:
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    if (!::IsWindow(self) && m_nModalResult == 0) m_nModalResult = -1;
    return m_nModalResult;
}

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT pt) const { ::ClientToScreen(m_hWnd, pt); }

void CWnd::ClientToScreen(LPRECT rect) const {
    // Maps the client origin and shifts the rectangle by it, keeping its size. With the origin at
    // screen (100, 50), {0, 0, 20, 10} becomes {100, 50, 120, 60}.
    POINT p{0, 0};
    ::ClientToScreen(m_hWnd, &p);
    ::OffsetRect(rect, p.x, p.y);
}

void CWnd::ScreenToClient(LPPOINT pt) const { ::ScreenToClient(m_hWnd, pt); }

void CWnd::ScreenToClient(LPRECT rect) const {
    // The screen origin in client coordinates is the negative shift: (-100, -50) for a client area
    // at (100, 50).
    POINT p{0, 0};
    ::ScreenToClient(m_hWnd, &p);
    ::OffsetRect(rect, p.x, p.y);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // A null object passes a null handle, which is HWND_TOP unless SWP_NOZORDER is given.
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}

BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }

void CWnd::CenterWindow(CWnd* alternate) {
    RECT self;
    ::GetWindowRect(m_hWnd, &self);
    HWND centerOn = alternate ? alternate->m_hWnd : nullptr;
    DWORD style = GetStyle();
    if (!centerOn) centerOn = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    // The monitor is that of the window centred on, so the window may move to another screen.
    HMONITOR monitor = ::MonitorFromWindow(centerOn ? centerOn : m_hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi;
    ::GetMonitorInfoW(monitor, &mi);
    RECT area = mi.rcWork;
    // Stays the work area when there is no owner, or a hidden or minimised one.
    RECT over = area;
    // A child is positioned in its parent's client coordinates, so the screen rectangles do not
    // apply to it.
    if (style & WS_CHILD) {
        ::GetClientRect(centerOn, &over);
        area = over;
    } else if (centerOn && ::IsWindowVisible(centerOn) && !::IsIconic(centerOn)) {
        ::GetWindowRect(centerOn, &over);
    }
    int width = self.right - self.left, height = self.bottom - self.top;
    // For an owner from 100 to 900 and a width of 300, x is 500 - 150 = 350.
    int x = (over.left + over.right) / 2 - width / 2;
    int y = (over.top + over.bottom) / 2 - height / 2;
    // Kept inside the work area (its top-left corner wins when the window is larger).
    if (!(style & WS_CHILD)) {
        // In an area from 0 to 1920, a 300 wide window wanted at 1700 goes to 1620. One 2000 wide
        // gets min(x, -80), which max raises to 0.
        x = std::max<int>(area.left, std::min<int>(x, area.right - width));
        y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
// The result is the window that had the focus before, possibly as a temporary object, or null.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
void CWnd::ShowOwnedPopups(BOOL show) { ::ShowOwnedPopups(m_hWnd, show); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, void* region, UINT flags) { return ::RedrawWindow(m_hWnd, rect, region, flags); }
void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowTextW(m_hWnd, text); }

void CWnd::GetWindowText(CString& text) const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    // One more than the length, for the terminator that GetWindowTextW writes; the resize then
    // cuts the buffer to what was really copied.
    std::u16string buffer(static_cast<size_t>(n) + 1, u'\0');
    int got = ::GetWindowTextW(m_hWnd, buffer.data(), n + 1);
    buffer.resize(static_cast<size_t>(std::max(got, 0)));
    text = CString(buffer);
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }

namespace {
BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, index));
    // Removal comes first, so a bit in both masks ends up set: 0x6 with remove 0x2 and add 0x1
    // gives 0x5.
    DWORD now = (style & ~remove) | add;
    // FALSE means that nothing changed, and then `flags` are not applied either.
    if (now == style) return FALSE;
    ::SetWindowLongPtrW(hwnd, index, static_cast<LONG>(now));
    if (flags)
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }

void CWnd::SetOwner(CWnd* owner) {
    ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner ? owner->m_hWnd : nullptr));
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
    // GA_ROOT climbs parents only, so owners are followed separately until a window has none.
    for (HWND owner = ::GetWindow(top, GW_OWNER); owner; owner = ::GetWindow(top, GW_OWNER)) top = owner;
    return FromHandle(top);
}

int CWnd::GetDlgCtrlID() const { return static_cast<int>(::GetWindowLongPtrW(m_hWnd, GWLP_ID)); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapseMs, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

namespace {
// The pre-translation of every loop: the application object's when there is one.
BOOL PreTranslateInLoop(MSG* msg) {
    CWinApp* app = AfxGetApp();
    return app ? app->PreTranslateMessage(msg) : AfxPreTranslateDefault(msg);
}
// The window core's own loops pre-translate on the same road.
const bool g_coreFilterSet = (platform::SetMessageFilter(&PreTranslateInLoop), true);
}  // namespace

BOOL AfxPumpMessage() {
    MSG msg;
    if (!::GetMessageW(&msg, nullptr, 0, 0)) return FALSE;
    // A message taken here is neither translated nor dispatched, so a key press taken this way
    // produces no WM_CHAR.
    if (!PreTranslateInLoop(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

HWND AfxGetSafeOwner(CWnd* parent, HWND* topToDisable) {
    HWND hwnd = parent ? parent->m_hWnd : nullptr;
    if (!hwnd) {
        if (CWnd* main = AfxGetMainWnd()) hwnd = main->m_hWnd;
    }
    // A popup cannot be owned by a child window.
    while (hwnd && (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = ::GetParent(hwnd);
    HWND top = hwnd;
    // Climbs through owners as well, to the outermost window.
    for (HWND up = hwnd; up; up = ::GetParent(up)) top = up;
    // Only for the default owner, and after `top` is found: a popup already open over the main
    // window becomes the owner, while `top` remains the window to disable.
    if (!parent && hwnd) hwnd = ::GetLastActivePopup(hwnd);
    if (topToDisable) {
        *topToDisable = nullptr;
        // Null is reported if the window was already disabled or is itself the owner. A non-null
        // result was disabled here, and the caller has to enable it again.
        if (top && ::IsWindowEnabled(top) && top != hwnd) {
            *topToDisable = top;
            ::EnableWindow(top, FALSE);
        }
    }
    return hwnd;
}

// ---- The application object ----------------------------------------------------------------------

namespace {
CWinApp*& TheApp() {
    // Being local, the pointer is ready even if a global application object is constructed before
    // this file's own globals.
    static CWinApp* app = nullptr;
    return app;
}
}  // namespace

CWinApp::CWinApp() { TheApp() = this; }

CWinApp::~CWinApp() {
    // If a later application object has replaced this one, its registration is left alone.
    if (TheApp() == this) TheApp() = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return AfxPreTranslateDefault(msg); }

int CWinApp::Run() {
    while (AfxPumpMessage()) {
    }
    return ExitInstance();
}

CWinApp* AfxGetApp() { return TheApp(); }

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    // Null until the application sets its main window, and again once that window is destroyed.
    return app ? app->m_pMainWnd : nullptr;
}

BOOL AfxPreTranslateDefault(MSG* msg) {
    if (!msg || msg->hwnd == nullptr) return FALSE;  // thread messages: the application's own business
    CWnd* main = AfxGetMainWnd();
    HWND mainHwnd = main ? main->m_hWnd : nullptr;
    if (CWnd::WalkPreTranslateTree(mainHwnd, msg)) return TRUE;
    // A window outside the main window's family: the main window still has its chance.
    if (main && mainHwnd && ::IsWindow(msg->hwnd)) {
        HWND top = ::GetAncestor(msg->hwnd, GA_ROOT);
        for (HWND owner = ::GetWindow(top, GW_OWNER); owner; owner = ::GetWindow(top, GW_OWNER)) top = owner;
        // When `top` is the main window, the walk above has already asked it, and a second call
        // would offer it the same message twice.
        if (top != mainHwnd) return main->PreTranslateMessage(msg);
    }
    return FALSE;
}
