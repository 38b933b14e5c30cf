/*
 * Runs popup windows such as menus and drop-downs, from loading their XML to deleting themselves.
 * Loading applies the attributes and builds the controls, normally before any window exists;
 * Create then makes the window, and OnCreate hands its handle to the areas and controls and lays
 * them out. Painting puts background, areas and controls into one bitmap, which becomes the
 * content of a layered window. The opener owns the object until Create succeeds; from then on the
 * end of the window deletes it, so a raw pointer kept by anyone may go stale at any close.
 */
#include "dui/core/DlgPopup.h"

#include <algorithm>
#include <cstdint>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/UiThreadCheck.h"
#include "platform/WindowDC.h"
#include "platform/Windowing.h"

namespace {

// The words of "bkmode".
constexpr DuiWord<int> kBkModeWords[] = {
    {u"image", DUI_POPUP_BK_IMAGE}, {u"frame", DUI_POPUP_BK_FRAME}, {u"mid", DUI_POPUP_BK_MID}};

}  // namespace

CDlgPopup::CDlgPopup()
    : CControlContainerWindow(CControlContainer::Options{}), m_host(CControlHost::Options{true, false}) {
    CControlHost::Hooks hooks;
    // Reads m_bAutoClose at the moment of the call, because the attribute is set only after
    // construction. The answer tells the host whether the popup is closing.
    hooks.autoClose = [this] {
        if (!m_bAutoClose) return false;
        CloseWindow();
        return true;
    };
    m_host.Attach(this, {&m_vecControl}, nullptr, std::move(hooks));
    m_controls.Attach(this, [this](CPoint point) { m_host.MouseMove(0, point, false); });
}

CDlgPopup::~CDlgPopup() {
    // References to the popup answer null from here on.
    ExpireAliveToken();
    // DestroyWindow below leads to PostNcDestroy, which would delete the object a second time if
    // this flag were still set.
    m_bSelfDelete = false;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // Deleted by its opener while its window lives: the window goes first, while the popup is whole.
        ::DestroyWindow(m_hWnd);
    }
    RemoveAllDuiTimer();
    m_controls.Clear();
    // A handler bound to the popup (a tray menu's) is the runtime's and outlives it.
    if (m_pDuiHandler && m_pDuiHandler->GetDuiObject() == this) m_pDuiHandler->SetDuiObject(nullptr);
}

// ---- Loading -----------------------------------------------------------------------------------------

BOOL CDlgPopup::LoadXmlFile(const CString& strXmlFile) {
    m_strXmlFile = strXmlFile;
    DuiXmlDocument doc;
    CString file;
    if (DuiLoadSkinXml(doc, strXmlFile, &file)) {
        CDuiXmlChain chain(file, u"popup", strXmlFile);
        DuiXmlNode node = doc.Child(u"popup");
        if (node.IsValid() && !chain.Refused()) Load(node, TRUE);
    }
    // TRUE also when the file could not be read, has no "popup" node or was refused by the chain;
    // the popup then gets no content from it.
    return TRUE;
}

// The attributes go first because the width and height they set make the rectangle the controls
// are loaded into. With an invalid node no control is built, yet the handler's OnInit still runs.
// The result is that of the attributes alone: a control that fails to load does not change it.
BOOL CDlgPopup::Load(DuiXmlNode node, BOOL bLoadSubControl) {
    BOOL result = CDuiObject::Load(node, TRUE);
    if (bLoadSubControl) {
        SetRect(CRect(0, 0, m_nWidth, m_nHeight));
        if (node.IsValid()) InitUI(m_rc, node);
        if (m_pDuiHandler) m_pDuiHandler->OnInit();
    }
    return result;
}

void CDlgPopup::InitUI(CRect, DuiXmlNode node) {
    DuiForEachXmlChild(node, [this](DuiXmlNode child) {
        std::unique_ptr<CControlBase> control = DuiMakeControl(child.Name(), m_hWnd, this);
        // A child that cannot be made or loaded is dropped here and its siblings are still loaded.
        if (!control) return;
        if (!control->Load(child, TRUE)) return;
        TakeControl(std::move(control));
    });
    m_bOpen = TRUE;
}

// The table of the popup's own attributes is reached only when the base class answers with a
// failure code (below 0).
HRESULT CDlgPopup::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiObject::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDlgPopup>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Choice<&CDlgPopup::m_nBkMode, kBkModeWords, kZero>(u"bkmode"),
        A::Custom(u"bkimg",
                  [](CDlgPopup& popup, const CString& value, BOOL loading) -> HRESULT {
                      // "img-ecm" counts only if it was set before this value is. A picture that
                      // cannot be loaded leaves the previous one and its size in place.
                      std::unique_ptr<Gdiplus::Image> image = LoadDuiImageValue(value, popup.m_bImageEcm);
                      if (!image) return E_FAIL;
                      popup.m_pImage = std::move(image);
                      popup.m_nImageWidth = static_cast<int>(popup.m_pImage->GetWidth());
                      popup.m_nImageHeight = static_cast<int>(popup.m_pImage->GetHeight());
                      if (popup.m_hWnd) popup.Invalidate();
                      // The BOOL serves as an HRESULT: TRUE is 1 (S_FALSE) and FALSE is 0 (S_OK),
                      // so both pass a test for hr >= 0.
                      return loading;
                  }),
        A::Extent<u"translucent", &CDlgPopup::m_nTranslucent, kZero>(),
        A::Extent<u"width", &CDlgPopup::m_nWidth, kOne>(),
        A::Extent<u"height", &CDlgPopup::m_nHeight, kOne>(),
        A::Extent<u"framesize", &CDlgPopup::m_nFrameSize, kOne>(),
        A::Extent<u"width-lt", &CDlgPopup::m_nWLT, kOne>(),
        A::Extent<u"height-lt", &CDlgPopup::m_nHLT, kOne>(),
        A::Extent<u"width-rb", &CDlgPopup::m_nWRB, kOne>(),
        A::Extent<u"height-rb", &CDlgPopup::m_nHRB, kOne>(),
        A::Flag<&CDlgPopup::m_bBkAlpha, kZero>(u"bkalpha"),
        A::Flag<&CDlgPopup::m_bImageEcm, kZero>(u"img-ecm"),
        A::Flag<&CDlgPopup::m_bAutoClose, kOne>(u"autoclose"),
        A::Flag<&CDlgPopup::m_bTopMost, kOne>(u"topmost"),
        A::Flag<&CDlgPopup::m_bNoFrame, kOne>(u"noframe"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// ---- The window --------------------------------------------------------------------------------------

BOOL CDlgPopup::Create(CWnd* pOwner, CRect rc, UINT uMessageID) {
    CheckDuiUiThread("CDlgPopup::Create");
    m_nX = rc.left;
    m_nY = rc.top;
    m_uMessageID = uMessageID;
    // One missing dimension is enough to take both from `rc`: a popup with width 0 and height 200
    // opened on a 120 x 80 rectangle starts from 120 x 80. Only the size is scaled afterwards; the
    // position is used as given.
    if (m_nWidth == 0 || m_nHeight == 0) {
        m_nWidth = rc.Width();
        m_nHeight = rc.Height();
    }
    ScaleByDpi(m_nWidth, m_nHeight);
    m_hWndOwner = pOwner ? pOwner->GetSafeHwnd() : nullptr;
    DWORD style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_THICKFRAME;
    DWORD exStyle = WS_EX_TOOLWINDOW | (m_bTopMost ? WS_EX_TOPMOST : 0);
    if (!CreateEx(exStyle, nullptr, u"", style, m_nX, m_nY, m_nWidth, m_nHeight, m_hWndOwner, nullptr)) return FALSE;
    // Set only after success, so that a popup whose window could not be made still belongs to the
    // caller.
    m_bSelfDelete = true;
    return TRUE;
}

// For a popup on the heap that is no longer wanted, with or without a window. With one, its
// destruction leads to PostNcDestroy, which does the deleting; either way the caller must not use
// the pointer afterwards.
void CDlgPopup::Discard() {
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        DestroyWindow();
        return;
    }
    delete this;
}

void CDlgPopup::OnCreate() {
    // A menu or drop-down: where a window manager runs, it neither places, frames nor focuses the popup
    // (marked before anything shows it).
    platform::SetTransientPopup(m_hWnd, true);
    // In this mode the picture decides the size, overriding the attributes and the rectangle given
    // to Create.
    if (m_nBkMode == DUI_POPUP_BK_IMAGE && m_pImage) {
        SetWindowPos(static_cast<HWND>(nullptr), m_nX, m_nY, m_nImageWidth, m_nImageHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        m_nWidth = m_nImageWidth;
        m_nHeight = m_nImageHeight;
    }
    Invalidate();
    m_bCreated = TRUE;
    CRect rcClient;
    GetClientRect(&rcClient);
    InitWindow(rcClient);
    m_animation.Open(AnyControlAnimating());
    m_bOpen = TRUE;
}

void CDlgPopup::InitWindow(CRect rcClient) {
    // Controls loaded before the window was created were made with a null handle, so they get the
    // real one now, before the layout.
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->SetHWND(m_hWnd);
    for (size_t i = 0; i < m_vecArea.size(); ++i) m_vecArea[i]->SetHWND(m_hWnd);
    LayOutForWindow(rcClient);
}

void CDlgPopup::LayOutForWindow(CRect rcClient) {
    // A popup loaded at 200 x 100 whose client area is also 200 x 100 keeps the layout from
    // loading; a client area of 300 x 150 replaces m_rc and makes every area and control work out
    // its position again.
    if (m_rc.EqualRect(&rcClient)) return;
    CDuiObject::SetRect(rcClient);
    for (auto* list : {&m_vecArea, &m_vecControl}) {
        for (size_t i = 0; i < list->size(); ++i) (*list)[i]->RefreshPosition();
    }
}

void CDlgPopup::OnTimer(UINT uTimerID) {
    if (!m_animation.IsTick(uTimerID)) return;
    m_controls.Tick();
    // Asked again because the controls' own code ran in between and may have ended the animation.
    if (m_animation.IsTick(uTimerID)) m_animation.AfterTick(AnyControlAnimating());
}

bool CDlgPopup::AnyControlAnimating() const {
    return std::any_of(m_vecControl.begin(), m_vecControl.end(),
                       [](const std::unique_ptr<CControlBase>& control) { return control->HasAnimation(); });
}

void CDlgPopup::PostNcDestroy() {
    m_bCreated = FALSE;
    if (!m_bSelfDelete) return;
    // A message of this popup is still being handled further up the stack; deleting now would free
    // the object under its own running method, so the deletion is only noted.
    if (m_nDispatchDepth > 0) {
        m_bDeletePending = true;
        return;
    }
    delete this;
}

void CDlgPopup::OnCloseRequest() {
    m_bOpen = FALSE;
    // Kept in a local because the owner's handler may destroy the window, and the popup with it;
    // no member may be touched after SendMessage.
    HWND self = m_hWnd;
    if (m_hWndOwner && m_uMessageID) ::SendMessage(m_hWndOwner, m_uMessageID, 1, 0);
    // The owner's answer may have closed the window already.
    if (::IsWindow(self)) ::DestroyWindow(self);
}

BOOL CDlgPopup::CloseWindow() {
    // Posted, not sent: the caller may be a method of the popup or of one of its controls, which
    // must return before the window goes. m_bOpen drops at once all the same.
    if (m_hWnd) PostMessage(WM_CLOSE, 0, 0);
    m_bOpen = FALSE;
    return TRUE;
}

BOOL CDlgPopup::OnNcActivate(BOOL bActive) {
    if (bActive) {
        m_bActive = TRUE;
        return TRUE;
    }
    // When the host closed the popup there is nothing left to mark inactive or repaint.
    if (m_host.Deactivate() == CControlHost::DeactivateResult::kClosed) return TRUE;
    m_bActive = FALSE;
    Invalidate();
    return TRUE;
}

// ---- Painting ----------------------------------------------------------------------------------------

void CDlgPopup::OnPaint() {
    // Made even when nothing is drawn yet: it validates the update region, without which WM_PAINT
    // would keep coming.
    CPaintDC dc(this);
    if (m_bCreated) Render(dc);
}

// Draws at once through a client DC instead of waiting for a WM_PAINT; before OnCreate has marked
// the window created, it does nothing.
void CDlgPopup::RedrawNow() {
    if (!m_bCreated || !m_hWnd) return;
    CClientDC dc(this);
    Render(dc);
}

void CDlgPopup::Render(CDC& target) {
    CRect rcClient;
    GetClientRect(&rcClient);
    if (rcClient.Width() <= 0 || rcClient.Height() <= 0) return;
    CDC memDC;
    memDC.CreateCompatibleDC(&target);
    CBitmap bitmap;
    bitmap.Attach(CreateDIB32(rcClient));
    if (!bitmap.GetSafeHandle()) return;
    HBITMAP oldBitmap = memDC.SelectObject(&bitmap);
    memDC.SetBkMode(TRANSPARENT);

    if (m_pImage) {
        // Lives only inside this block, so GDI+ is finished with the DC before the areas and
        // controls draw on it.
        Gdiplus::Graphics graphics(memDC.GetSafeHdc());
        if (m_nBkMode == DUI_POPUP_BK_FRAME) {
            DrawImageFrame(graphics, m_pImage.get(), rcClient, 0, 0, m_nImageWidth, m_nImageHeight, m_nFrameSize);
        } else if (m_nBkMode == DUI_POPUP_BK_MID) {
            DrawImageFrameSides(graphics, m_pImage.get(), rcClient, 0, 0, m_nImageWidth, m_nImageHeight, m_nWLT, m_nHLT,
                                m_nWRB, m_nHRB);
        } else {
            // Drawn at its own size from the top left corner, neither stretched nor centred.
            graphics.DrawImage(m_pImage.get(), 0, 0, m_nImageWidth, m_nImageHeight);
        }
    } else if (m_bNoFrame) {
        memDC.FillSolidRect(&rcClient, RGB(255, 255, 255));
    } else {
        memDC.FillSolidRect(&rcClient, RGB(0, 147, 209));
        CRect rcFace = rcClient;
        // Leaves a one-pixel border of the first fill: a 200 x 100 client area gets a 198 x 98
        // white face at (1, 1).
        rcFace.DeflateRect(1, 1);
        memDC.FillSolidRect(&rcFace, RGB(255, 255, 255));
    }

    DrawWindow(memDC, rcClient);
    DrawWindowTop(memDC, rcClient);
    // Later drawing covers earlier: areas lie under controls, and a control under those after it
    // in m_vecControl. OnControlUpdate relies on this order. The whole client area is passed
    // because the bitmap starts afresh each time.
    for (size_t i = 0; i < m_vecArea.size(); ++i) m_vecArea[i]->Draw(memDC, rcClient);
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->Draw(memDC, rcClient);

    ModifyStyleEx(0, WS_EX_LAYERED);
    CPoint ptWindow(0, 0);
    ClientToScreen(&ptWindow);
    CSize size(rcClient.Width(), rcClient.Height());
    CPoint ptSource(0, 0);
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.BlendFlags = 0;
    // Clamped before the cast, since a BYTE would wrap: 300 would become 44 instead of 255.
    blend.SourceConstantAlpha = static_cast<BYTE>(std::clamp(m_nTranslucent, 0, 255));
    blend.AlphaFormat = AC_SRC_ALPHA;
    DWORD flags = 0;
    // ULW_ALPHA blends by the pixels' own alpha and the constant one; ULW_COLORKEY leaves out
    // pixels of the key colour, black here.
    if (m_bBkAlpha) flags = m_pImage ? ULW_ALPHA : ULW_COLORKEY;
    ::UpdateLayeredWindow(m_hWnd, target.GetSafeHdc(), &ptWindow, &size, memDC.GetSafeHdc(), &ptSource, RGB(0, 0, 0),
                          &blend, flags);
    // The bitmap is destroyed before memDC, being declared after it, and must not still be
    // selected then.
    memDC.SelectObject(oldBitmap);
}

void CDlgPopup::DrawWindow(CDC&, CRect) {}
void CDlgPopup::DrawWindowTop(CDC&, CRect) {}

void CDlgPopup::ClearControlsUpdate() { m_controls.ClearUpdate(); }

LRESULT CDlgPopup::OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) {
    if (!pControl) return 0;
    if (bUpdate) pControl->SetUpdate(FALSE);
    if (m_bOpen) {
        bool after = false;
        for (size_t i = 0; i < m_vecControl.size(); ++i) {
            CControlBase* control = m_vecControl[i].get();
            if (control == pControl) {
                after = true;
                continue;
            }
            // `rect` grows with each control found, so overlaps chain: with a change at x 0-10, a
            // control at 5-20 widens it to 0-20, and a later one at 15-30 is then redrawn too,
            // though it never met the change itself. Controls before the sender lie beneath it and
            // are not marked.
            if (!after || !control->GetVisible()) continue;
            CRect overlap;
            CRect rcControl = control->GetRect();
            if (!overlap.IntersectRect(&rcControl, &rect)) continue;
            control->SetUpdate(FALSE);
            rect.UnionRect(&rect, &rcControl);
        }
    }
    if (m_hWnd) InvalidateRect(&rect, TRUE);
    return 0;
}

// ---- Messages ----------------------------------------------------------------------------------------

bool CDlgPopup::OnChildMessage(CControlBase* pSender, const DuiEvent& event) {
    // True means the event is dealt with here; OnControlEvent gets the events of every sender but
    // the close button.
    if (!pSender) return true;
    if (!pSender->IsThisObject(DUI_POPUP_ID_CLOSE, u"button.close")) return OnControlEvent(*pSender, event);
    // Posted because the button is still delivering its event and must outlive this call. It
    // closes the popup whatever m_bAutoClose says.
    if (m_hWnd) PostMessage(WM_CLOSE, 0, 0);
    m_bOpen = FALSE;
    return true;
}

bool CDlgPopup::OnControlEvent(CControlBase&, const DuiEvent&) { return false; }

void CDlgPopup::SendMessageToParent(const DuiEvent& event) {
    // An opener that is not a control, or that no longer exists, gets no event.
    if (auto* opener = DuiCast<CControlBase>(m_parentObject.Get())) opener->OnPopupEvent(event);
}

// ---- The popup of a control --------------------------------------------------------------------------

CDlgPopup* CControlBase::OpenPopup(std::unique_ptr<CDlgPopup> popup, CRect rc, UINT uMessageID, BOOL bShow) {
    // A control has at most one popup open through here, so the previous one is closed even if the
    // new one then fails.
    ClosePopup();
    if (!popup) return nullptr;
    CPoint topLeft(rc.left, rc.top);
    if (m_hWnd) ::ClientToScreen(m_hWnd, &topLeft);
    // Moves the rectangle from client to screen coordinates and keeps its size: with the client
    // area at (300, 400), (10, 20, 110, 70) becomes (310, 420, 410, 470).
    rc.OffsetRect(topLeft.x - rc.left, topLeft.y - rc.top);
    if (!popup->GetParentObject()) popup->SetParentObject(this);
    // A popup whose window cannot be made is still the opener's: it goes with `popup`.
    if (!popup->Create(CWnd::FromHandle(m_hWnd), rc, uMessageID)) return nullptr;
    // Its window exists: from now on the popup deletes itself after the window is destroyed.
    CDlgPopup* opened = popup.release();
    m_popup = opened;
    if (bShow) opened->ShowWindow(SW_SHOW);
    return opened;
}

void CControlBase::ClosePopup() {
    // Sent, not posted, so the close has been handled before a new popup opens. m_popup answers
    // null for a popup that has already deleted itself.
    if (CDlgPopup* popup = m_popup.Get(); popup && ::IsWindow(popup->GetSafeHwnd())) {
        ::SendMessage(popup->GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    m_popup.Reset();
}
