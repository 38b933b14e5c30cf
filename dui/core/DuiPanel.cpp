/*
 * Implements a container that builds its children from skin XML, scrolls them with two bars of its
 * own, and can take a page dropped on it. Children keep content coordinates: the scroll offset is
 * added to mouse points on the way in and taken off again when the picture is copied to the
 * window. Loading applies attributes, creates the children and binds the handler last.
 * SetControlRect derives the virtual rectangle and places the bars, while RefreshPosition lays out
 * the children and decides whether drawing takes the off-screen path. Saved state nests in the
 * same way as the controls do.
 */
#include "dui/core/DuiPanel.h"

#include <cxxabi.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DlgPopup.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinParsers.h"
#include "platform/CodePage.h"

// The control factory makes CDuiPanel from its tag.
DUI_REGISTER_CONTROL(CDuiPanel);

namespace {

constexpr COLORREF kDropFrameColor = RGB(13, 146, 214);
// Title for a dropped page whose root div names none, and for the divs wrapped around a tab page.
constexpr const char16_t* kDefaultPageTitle = u"分頁";

// The split-tab handler comes from a plug-in module; it is known by its class name alone.
bool IsSplitTabHandler(CDuiHandler* handler) {
    if (!handler) return false;
    int status = 0;
    // typeid on the dereferenced pointer gives the handler's dynamic type. __cxa_demangle returns
    // a buffer from malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*handler).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name && std::string(name.get()) == "CDuiHandlerSplitTab";
}

// SaveState and LoadState both make their keys here, so a control name gives the same JSON key in
// both directions.
std::string AnsiKey(const CString& text) { return WideToAnsi(text.View()); }

}  // namespace

// Compares the exact type, so a class derived from CDuiPanel answers false, whereas DuiCast would
// accept it.
bool DuiIsPlainPanel(const CControlBase* control) { return control && typeid(*control) == typeid(CDuiPanel); }

CDuiPanel::CDuiPanel(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    m_bDblClk = TRUE;
    // The bars' thickness is a skin size: it follows the display's DPI like every other.
    ScaleByDpi(m_nScrollWidth);
    auto vertical = DuiMakeScrollBar(FALSE, hWnd, this, DUI_ID_SCROLL_VERTICAL, CRect(0, 0, m_nScrollWidth, 0), TRUE);
    auto horizontal =
        DuiMakeScrollBar(TRUE, hWnd, this, DUI_ID_SCROLL_HORIZONTAL, CRect(0, 0, m_nScrollWidth, 0), TRUE);
    // The child list owns the bars and these members only point at them. Because they are added
    // before any XML child, they hold the first two places, and RemoveContent counts on that.
    m_pVScroll = AddControl(std::move(vertical));
    m_pHScroll = AddControl(std::move(horizontal));
}

CDuiPanel::~CDuiPanel() {
    // The reference tests false when the runtime has already deleted the handler, so it is not
    // removed a second time. The runtime itself may be gone by now, hence the null check on the
    // instance.
    if (m_pDuiHandler) {
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->RemoveDuiHandler(m_pDuiHandler.Get());
        m_pDuiHandler = nullptr;
    }
}

// ---- Attributes and loading --------------------------------------------------------------------------

HRESULT CDuiPanel::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // A result of 0 or more means handled. The setters below return the loading flag, which is 1
    // or 0 and so counts as handled either way; E_FAIL is negative.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiPanel>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Call<&CDuiPanel::SetVScrollImage>(u"img-scroll"),
        A::Call<&CDuiPanel::SetHScrollImage>(u"img-scrollh"),
        A::Custom(u"scroll-width",
                  [](CDuiPanel& panel, const CString& value, BOOL) -> HRESULT {
                      // Only the stored thickness changes here. The bars' rectangles follow when
                      // UpdateScrollBars next places them.
                      panel.m_nScrollWidth = DuiSkinExtent<u"scroll-width">(value);
                      ScaleByDpi(panel.m_nScrollWidth);
                      return 1;
                  }),
        A::Call<&CDuiPanel::SetXmlFile>(u"xml"),
        A::Int<&CDuiPanel::m_nScroll, kOne>(u"scroll"),
        A::Bool<&CDuiPanel::m_bSwap, kOne>(u"swap"),
        A::Custom(u"handler",
                  [](CDuiPanel& panel, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      // The dialog does the binding. With no dialog above the panel nothing is
                      // bound, yet the attribute still counts as handled.
                      if (CDlgBase* dialog = panel.GetParentDialog(TRUE)) dialog->BindPanelHandler(&panel, value);
                      return loading;
                  }),
        A::Extent<u"virtual-height", &CDuiPanel::m_nVirtualHeight, kOne>(),
        A::Extent<u"virtual-width", &CDuiPanel::m_nVirtualWidth, kOne>(),
        A::Custom(u"normal_scroll_skin",
                  [](CDuiPanel& panel, const CString& value, BOOL loading) -> HRESULT {
                      // A value that reads as 0 leaves the present pictures and thickness alone.
                      if (wtoi16(value) != 0) {
                          panel.SetVScrollImage(u"skin:IDB_SCROLL_V_NORMAL", loading);
                          panel.m_pVScroll->SetUpArrowImage(u"skin:IDB_SCROLL_ARROW_UP");
                          panel.m_pVScroll->SetDownArrowImage(u"skin:IDB_SCROLL_ARROW_DOWN");
                          panel.SetHScrollImage(u"skin:IDB_SCROLL_H_NORMAL", loading);
                          panel.m_pHScroll->SetDownArrowImage(u"skin:IDB_SCROLL_ARROW_R");
                          panel.m_pHScroll->SetUpArrowImage(u"skin:IDB_SCROLL_ARROW_L");
                          // Replaces a "scroll-width" that came earlier in the element; one that
                          // comes later replaces this in turn.
                          panel.m_nScrollWidth = 10;
                          ScaleByDpi(panel.m_nScrollWidth);
                          // The rectangle stays the same; the call is there to place the bars
                          // again with the new thickness.
                          panel.SetControlRect(panel.m_rc);
                      }
                      return loading;
                  }),
        A::Custom(u"arrow-up",
                  [](CDuiPanel& panel, const CString& value, BOOL loading) -> HRESULT {
                      panel.m_pVScroll->SetUpArrowImage(value);
                      return loading;
                  }),
        A::Custom(u"arrow-down",
                  [](CDuiPanel& panel, const CString& value, BOOL loading) -> HRESULT {
                      panel.m_pVScroll->SetDownArrowImage(value);
                      return loading;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

HRESULT CDuiPanel::SetVScrollImage(const CString& strValue, BOOL bLoading) {
    if (!DuiSetScrollBarImage(m_pVScroll, strValue)) return E_FAIL;
    // A new bar picture also resets both arrows, so "arrow-up" and "arrow-down" must come after
    // "img-scroll" in the element or they are overwritten.
    m_pVScroll->SetUpArrowImage(u"skin:IDB_SCROLL_ARROW_UP");
    m_pVScroll->SetDownArrowImage(u"skin:IDB_SCROLL_ARROW_DOWN");
    return bLoading;
}

// Unlike the vertical setter, this leaves the arrow pictures as they are.
HRESULT CDuiPanel::SetHScrollImage(const CString& strValue, BOOL bLoading) {
    if (!DuiSetScrollBarImage(m_pHScroll, strValue)) return E_FAIL;
    return bLoading;
}

// Sets the arrow size of both bars. The thickness they are placed with is m_nScrollWidth, which
// does not change here.
void CDuiPanel::SetScrollWidth(int nWidth) {
    m_pVScroll->SetArrowSize(nWidth);
    m_pHScroll->SetArrowSize(nWidth);
}

// Replaces the base Load instead of extending it: "handler" is held back rather than "pos", OnInit
// is not called, and the loading flag given to SetAttribute is TRUE whatever the caller passed.
BOOL CDuiPanel::Load(DuiXmlNode node, BOOL) {
    CString handler;
    for (DuiXmlAttribute attribute = node.FirstAttribute(); attribute.IsValid();
         attribute = attribute.NextAttribute()) {
        CString name = attribute.Name();
        CString value = attribute.Value();
        if (!CDuiXmlChain::AllowAttribute(name, value)) continue;
        if (name == u"handler") {
            handler = std::move(value);
            continue;
        }
        // An "xml" attribute loads its file into this same panel at this point. Attributes that
        // follow it therefore override those of the file's root, and the file's children come
        // before the inline ones.
        SetAttribute(name, value, TRUE);
    }
    if (node.IsValid()) LoadChildControls(m_rc, node);
    // The handler is bound once the children it works with exist.
    if (!handler.IsEmpty()) SetAttribute(u"handler", handler, TRUE);
    return TRUE;
}

BOOL CDuiPanel::LoadChildControls(CRect, DuiXmlNode node) {
    DuiForEachXmlChild(node, [this](DuiXmlNode child) { AddChildFromXml(child); });
    // Sets only visibility and range; the bars get their rectangles from SetControlRect.
    UpdateScrollBars(false);
    // Until this is set, OnControlUpdate skips its search for overlapping siblings, which is of no
    // use while the children are first being made.
    m_bInit = TRUE;
    return TRUE;
}

BOOL CDuiPanel::AddChildFromXml(DuiXmlNode node) {
    // The owner window: the panel's, else the nearest dialog's or popup's (a popup's window may not
    // exist yet: its controls get it when it is created).
    HWND owner = m_hWnd;
    // Kept apart from the handle because a container may be found whose window handle is still
    // null; the child is then made with a null owner.
    bool found = owner != nullptr;
    for (CDuiObject* p = m_pParent; !found && p; p = p->GetParentObject()) {
        if (CWnd* wnd = DuiContainerWindow(p)) {
            owner = wnd->GetSafeHwnd();
            found = true;
        }
    }
    if (!found) return FALSE;
    std::unique_ptr<CControlBase> control = DuiMakeControl(node.Name(), owner, this);
    // An element for which the factory makes no control is skipped. LoadChildControls ignores this
    // result and goes on with the siblings.
    if (!control) return FALSE;
    // The control loads before it joins the child list, so an update it reports meanwhile matches
    // no entry in OnControlUpdate and marks no siblings.
    control->Load(node, TRUE);
    if (control->GetRole() == DuiControlRole::Area) {
        AddArea(std::move(control));
    } else {
        AddControl(std::move(control));
    }
    // Every child is placed again against the current virtual rect.
    if (m_nVirtualHeight > 0 || m_nVirtualWidth > 0) RefreshPosition();
    return TRUE;
}

HRESULT CDuiPanel::SetXmlFile(const CString& strXmlFile, BOOL bLoading) {
    return LoadXmlFileRoot(strXmlFile, bLoading, u"div");
}

// A file that does not load, or one without the root tag, still counts as a handled attribute and
// is not logged here. Only an empty name gives E_FAIL. LoadXmlFile is the variant that reports
// failure.
HRESULT CDuiPanel::LoadXmlFileRoot(const CString& strXmlFile, BOOL bLoading, LPCTSTR lpszRootTag) {
    if (strXmlFile.IsEmpty()) return E_FAIL;
    DuiXmlDocument doc;
    CString file;
    if (DuiLoadSkinXml(doc, strXmlFile, &file)) {
        CDuiXmlChain chain(file, u"xml", strXmlFile);
        // A refused file leaves the panel's content and m_strXmlFile untouched.
        if (chain.Refused()) return bLoading;
        m_strXmlFile = strXmlFile;
        DuiXmlNode root = doc.Child(lpszRootTag);
        if (root.IsValid()) Load(root, TRUE);
    }
    return bLoading;
}

// Adds to the children already present, so a caller that wants to replace the content calls
// RemoveContent first, as OnDropPage does.
BOOL CDuiPanel::LoadXmlFile(const CString& strXmlFile) {
    DuiXmlDocument doc;
    CString file;
    if (!DuiLoadSkinXml(doc, strXmlFile, &file)) {
        DuiLogEvent(DUI_LOG_ERROR, u"CDuiPanel::LoadXmlFile %s failed", strXmlFile);
        return FALSE;
    }
    CDuiXmlChain chain(file, u"xml", strXmlFile);
    if (chain.Refused()) return FALSE;
    m_strXmlFile = strXmlFile;
    return LoadRootDiv(doc, strXmlFile);
}

// Shared by LoadXmlFile and OnDropPage; the name serves only the log messages.
BOOL CDuiPanel::LoadRootDiv(DuiXmlDocument& doc, const CString& strName) {
    DuiXmlNode div = doc.Child(u"div");
    if (!div.IsValid()) {
        DuiLogEvent(DUI_LOG_ERROR, u"CDuiPanel::LoadXmlFile %s failed, not found div node", strName);
        return FALSE;
    }
    if (!Load(div, TRUE)) {
        DuiLogEvent(DUI_LOG_ERROR, u"CDuiPanel::LoadXmlFile %s failed, load div node fail", strName);
        return FALSE;
    }
    return TRUE;
}

// ---- Scrolling ---------------------------------------------------------------------------------------

int CDuiPanel::GetVScrollOffset() {
    int height = m_rc.Height();
    int range = m_pVScroll->m_nMaxRange;
    // Content that fits has no offset, and the range test keeps the division below from dividing
    // by zero.
    if (height >= m_nVirtualHeight || range < 1) return 0;
    // Maps the bar's position onto the hidden part of the content. With height 200, virtual height
    // 600 and range 600, position 300 gives 400 * 300 / 600 = 200, and position 600 gives 400,
    // which shows the last 200 pixels. The product is taken in 64 bits so that large sizes do not
    // overflow.
    return static_cast<int>(static_cast<long long>(m_nVirtualHeight - height) * m_pVScroll->m_nCurrentPos / range);
}

int CDuiPanel::GetHScrollOffset() {
    int width = m_rc.Width();
    int range = m_pHScroll->m_nMaxRange;
    if (width >= m_nVirtualWidth || range < 1) return 0;
    // The same mapping across: width 300, virtual width 500, range 500 and position 250 give 200 *
    // 250 / 500 = 100.
    return static_cast<int>(static_cast<long long>(m_nVirtualWidth - width) * m_pHScroll->m_nCurrentPos / range);
}

void CDuiPanel::UpdateScrollBars(bool bPlace) {
    if (bPlace) {
        for (const auto& child : m_vecControl) {
            if (child.get() == m_pVScroll) {
                // The vertical bar takes the full height and the horizontal one stops short of the
                // corner. For a panel of (0,0,300,200) and thickness 10 they are (290,0,300,200)
                // and (0,190,290,200).
                child->SetRect(CRect(m_rc.right - m_nScrollWidth, m_rc.top, m_rc.right, m_rc.bottom));
            } else if (child.get() == m_pHScroll) {
                child->SetRect(
                    CRect(m_rc.left, m_rc.bottom - m_nScrollWidth, m_rc.right - m_nScrollWidth, m_rc.bottom));
            }
        }
    }
    // A bar shows only while the panel scrolls: without "scroll" it would move nothing.
    m_pVScroll->ShowControl(m_nScroll && m_rc.Height() < m_nVirtualHeight);
    // The range is the whole virtual size, not just the hidden part; the offset functions scale
    // the position down to the hidden part.
    m_pVScroll->SetMaxRange(m_nVirtualHeight);
    m_pHScroll->ShowControl(m_nScroll && m_rc.Width() < m_nVirtualWidth);
    m_pHScroll->SetMaxRange(m_nVirtualWidth);
}

void CDuiPanel::SetControlRect(CRect rc) {
    m_rc = rc;
    if (m_nScroll) {
        // Empty stands for content that fits, and GetPressArea then falls back to the panel's own
        // rectangle.
        m_rcVirtual = CRect();
        if (rc.Height() < m_nVirtualHeight || rc.Width() < m_nVirtualWidth) {
            m_rcVirtual = rc;
            // Only the axis that overflows is stretched. A panel of (0,0,300,200) with virtual
            // height 600 and no virtual width gets (0,0,300,600).
            if (rc.Height() < m_nVirtualHeight) m_rcVirtual.bottom = rc.top + m_nVirtualHeight;
            if (m_rcVirtual.Width() < m_nVirtualWidth) m_rcVirtual.right = rc.left + m_nVirtualWidth;
        }
    }
    UpdateScrollBars(true);
}

void CDuiPanel::RefreshPosition() {
    // Every child moves: marking, for each one, the children drawn above it would be quadratic in
    // their number, so the pass marks them all out of date once when it ends.
    m_bLayingOut = true;
    // Updates reported by children during this call return early from OnControlUpdate because
    // m_bLayingOut is set.
    CControlBaseFont::RefreshPosition();
    m_bLayingOut = false;
    for (const auto& child : m_vecControl) child->SetUpdate(FALSE);
    if (m_bIsVisible) InvalidateRect(&m_rc, TRUE);
    // Remembered for two users: DrawSubControls takes its off-screen path when it is set, and
    // AfterInputRouted repaints the panel after input.
    m_bNeedScroll = m_nScroll && (m_rc.Height() < m_nVirtualHeight || m_rc.Width() < m_nVirtualWidth);
    SetScrollOffset(GetHScrollOffset(), GetVScrollOffset());
}

// The position passed in is not used; the offsets are worked out again from the bars' current
// positions.
void CDuiPanel::OnScrollPosChanged(int) { SetScrollOffset(GetHScrollOffset(), GetVScrollOffset()); }

void CDuiPanel::OnMousePointChange(CPoint& point) {
    if (!m_nScroll) return;
    if (m_rc.Height() >= m_nVirtualHeight && m_rc.Width() >= m_nVirtualWidth) return;
    // Turns a window point into a content point: with the content scrolled down by 200, a click at
    // y 50 becomes y 250, where the child's own rectangle lies.
    point.x += GetHScrollOffset();
    point.y += GetVScrollOffset();
}

BOOL CDuiPanel::OnControlScroll(BOOL, UINT nFlags, CPoint, int) {
    if (!m_nScroll || m_nVirtualHeight < m_rc.Height()) return FALSE;
    // A flag value of 1 scrolls one row forward and every other value one row back. Repainting is
    // needed only if ScrollRows reports a change.
    if (m_pVScroll->ScrollRows(nFlags == 1 ? 1 : -1)) {
        UpdateControl(TRUE, FALSE);
        m_pVScroll->UpdateControl(TRUE, FALSE);
    }
    // The event counts as taken even when the bar did not move.
    return TRUE;
}

// ---- Drawing -----------------------------------------------------------------------------------------

bool CDuiPanel::IsPageDragOver() const {
    if (!m_bSwap) return false;
    CDlgBase* dialog = GetParentDialog(TRUE);
    return dialog && dialog->IsControlDragActive() && m_rc.PtInRect(dialog->GetDragCurrentPoint());
}

BOOL CDuiPanel::DrawSubControls(CDC& dc, CRect rcUpdate) {
    bool dragOver = IsPageDragOver();
    // Without scrolling or a drag frame to draw, the children can be drawn straight onto the
    // target.
    if (!dragOver && !m_bNeedScroll) return CControlBaseFont::DrawSubControls(dc, rcUpdate);

    int width = m_rc.Width();
    int height = m_rc.Height();
    int dy = GetVScrollOffset();
    int dx = GetHScrollOffset();
    int vbar = height < m_nVirtualHeight ? m_nScrollWidth : 0;
    int hbar = width < m_nVirtualWidth ? m_nScrollWidth : 0;
    // Children draw at their own coordinates without translation, so the bitmap starts at the
    // window's origin and includes the panel's left and top. For a panel of (20,30,320,230),
    // virtual size 300 by 600 and thickness 10, the bitmap is 310 by 630 and the visible part 290
    // by 200.
    int bitmapWidth = width < m_nVirtualWidth ? m_rc.left + m_nVirtualWidth : m_rc.right - vbar;
    int bitmapHeight = height < m_nVirtualHeight ? m_rc.top + m_nVirtualHeight : m_rc.bottom - hbar;
    int visibleWidth = width - vbar;
    int visibleHeight = height - hbar;

    CDC memDC;
    CBitmap bitmap;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || visibleWidth <= 0 || visibleHeight <= 0 ||
        !memDC.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, bitmapWidth, bitmapHeight)) {
        // Nothing to scroll into (or a content picture too large to hold): drawn in place.
        return CControlBaseFont::DrawSubControls(dc, rcUpdate);
    }
    HBITMAP oldBitmap = memDC.SelectObject(&bitmap);
    // Copies the background already painted on the target to the spot the visible part will be
    // taken from, so the children are drawn over it and it survives the copy back.
    memDC.BitBlt(m_rc.left + dx, m_rc.top + dy, visibleWidth, visibleHeight, &dc, m_rc.left, m_rc.top, SRCCOPY);

    CRect rcContent = rcUpdate;
    // The update rectangle arrives in window coordinates, while the children compare it with
    // content coordinates.
    rcContent.OffsetRect(dx, dy);
    // The content moved under the children, across or down: their pictures are drawn again.
    bool moved = dy != m_nVirtualTop || dx != m_nVirtualLeft;
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        // The bars do not scroll with the content, so they are left out here and drawn directly on
        // the target below.
        if (child == m_pVScroll || child == m_pHScroll || !child->IsControlVisible()) continue;
        if (moved) child->SetUpdate(FALSE);
        child->Draw(memDC, rcContent);
    }
    m_pVScroll->Draw(dc, m_pVScroll->GetRect());
    m_pHScroll->Draw(dc, m_pHScroll->GetRect());
    // Kept for the next pass, which compares them with the new offsets to tell whether the content
    // moved.
    m_nVirtualTop = dy;
    m_nVirtualLeft = dx;

    // The copy leaves out the strips of the bars in use, so it does not paint over the bars just
    // drawn.
    dc.BitBlt(m_rc.left, m_rc.top, visibleWidth, visibleHeight, &memDC, m_rc.left + dx, m_rc.top + dy, SRCCOPY);
    // A bitmap must not be deleted while it is selected into a device context, and this one is
    // destroyed before memDC.
    memDC.SelectObject(oldBitmap);

    // The one-pixel frame comes last, since the copy above would cover it.
    if (dragOver) {
        dc.FillSolidRect(m_rc.left, m_rc.top, width, 1, kDropFrameColor);
        dc.FillSolidRect(m_rc.left, m_rc.bottom - 1, width, 1, kDropFrameColor);
        dc.FillSolidRect(m_rc.left, m_rc.top, 1, height, kDropFrameColor);
        dc.FillSolidRect(m_rc.right - 1, m_rc.top, 1, height, kDropFrameColor);
    }
    return TRUE;
}

LRESULT CDuiPanel::OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) {
    if (!pControl) return 0;
    if (bUpdate) pControl->SetUpdate(FALSE);
    if (m_bLayingOut) return 0;  // RefreshPosition marks every child and the panel at its end
    int dy = GetVScrollOffset();
    int dx = GetHScrollOffset();
    if (m_bInit) {
        bool after = false;
        for (size_t i = 0; i < m_vecControl.size(); ++i) {
            CControlBase* child = m_vecControl[i].get();
            if (child == pControl) {
                // Children are drawn in list order, so only those after the sender can lie on top
                // of it; earlier ones keep their pictures.
                after = true;
                continue;
            }
            if (!after || !child->IsControlVisible()) continue;
            CRect rcChild = child->GetRect();
            CRect overlap;
            if (!overlap.IntersectRect(&rcChild, &rect)) continue;
            child->SetUpdate(FALSE);
            // The area grows with each child marked, so overlaps carry on up the list. If the
            // sender covers rows 0 to 20, one sibling 10 to 40 and the next 30 to 50, the last is
            // marked too, although it does not touch the sender.
            rect.UnionRect(&rect, &rcChild);
        }
    }
    // Takes the area back from content to window coordinates before the window is told to repaint.
    rect.OffsetRect(-dx, -dy);
    // At least the whole panel is repainted, however small the child's change.
    rect.UnionRect(&rect, &m_rc);
    InvalidateRect(&rect, TRUE);
    return 0;
}

// ---- Visibility --------------------------------------------------------------------------------------

void CDuiPanel::SetVisible(BOOL bIsVisible) {
    m_bIsVisible = bIsVisible;
    SetControlVisible(bIsVisible);
}

void CDuiPanel::SetControlVisible(BOOL) {
    // The argument is not used: apart from the fields, each child is handed its own current
    // visibility, so the panel does not force one state on all of them.
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        // A field shows its native edit box itself, only while editing.
        const DuiControlRole role = child->GetRole();
        const bool field = role == DuiControlRole::TextField || role == DuiControlRole::Picker;
        child->SetControlVisible(field ? FALSE : child->IsControlVisible());
    }
}

void CDuiPanel::SetDisable(BOOL bIsDisable) {
    m_bIsDisable = bIsDisable;
    // The panel's state overwrites that of each child, so enabling the panel also enables a child
    // that had been disabled on its own.
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->SetDisable(bIsDisable);
}

// ---- Input -------------------------------------------------------------------------------------------

BOOL CDuiPanel::AfterInputRouted(BOOL bResult) {
    // Children of a scrolled panel hold content coordinates, which differ from where they show, so
    // the whole panel is repainted. The routing result passes through unchanged.
    if (m_bNeedScroll) InvalidateRect(&m_rc, TRUE);
    return bResult;
}

// Presses are tested after OnMousePointChange has shifted them: y 250 lies outside a panel of
// height 200 but inside its virtual height of 600.
CRect CDuiPanel::GetPressArea() const { return m_nScroll && !m_rcVirtual.IsRectEmpty() ? m_rcVirtual : m_rc; }

CControlBase* CDuiPanel::ChooseLeftPressChild(CControlBase* hit, CPoint original) {
    if (!m_nScroll) return hit;
    // The scroll bars lie over the content in window coordinates: they win wherever they are.
    for (CControlBase* bar : {static_cast<CControlBase*>(m_pVScroll), static_cast<CControlBase*>(m_pHScroll)}) {
        // A bar that is hidden, disabled or not responding does not take the press, and the
        // content child found under the point keeps it.
        if (bar->PtInRect(original) && bar->GetVisible() && !bar->GetDisable() && bar->GetResponse()) return bar;
    }
    return hit;
}

BOOL CDuiPanel::OnControlKeyDown(UINT, UINT, UINT) { return FALSE; }

BOOL CDuiPanel::OnDragMouseMove(UINT nFlags, CPoint point) {
    if (!m_bSwap) return CControlBaseFont::OnDragMouseMove(nFlags, point);
    BOOL over = PtInRect(point);
    // Repaints only when the pointer crosses the panel's edge, not on each move inside it.
    if (over != m_bDragHover) {
        m_bDragHover = over;
        // The panel passes itself as the sender. It is not in its own child list, so no child is
        // marked and the panel's area is simply repainted.
        OnControlUpdate(m_rc, TRUE, this);
    }
    return TRUE;
}

// Replaces the base answer, which takes each event: a plain panel has no action of its own for its
// children's events.
bool CDuiPanel::OnChildMessage(CControlBase*, const DuiEvent&) { return false; }

// ---- Dropped tab pages -------------------------------------------------------------------------------

BOOL CDuiPanel::IsDropTarget() { return m_bSwap; }

CString CDuiPanel::BuildDropPageXml(const CString& strXml, const CString& strKind, const CString& strTitle) {
    std::u16string out = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    auto attribute = [&out](const char16_t* name, const CString& value) {
        out += u' ';
        out += name;
        out += u"=\"";
        // Escaping keeps quotes and ampersands in a title or path from breaking the markup built
        // here.
        out += DuiXmlEscapeAttribute(value).View();
        out += u'"';
    };
    // Any kind other than "tab" gets the simple form: an outer div, whose attributes go to the
    // drop panel itself, around one panel that fills it and loads the dropped file.
    if (strKind != u"tab") {
        out += u"<div";
        attribute(u"title", strTitle);
        out += u"><div";
        attribute(u"name", u"split.view.panel");
        attribute(u"pos", u"0,0,-0,-0");
        attribute(u"xml", strXml);
        out += u"/></div>";
        return CString(out);
    }
    out += u"<div";
    attribute(u"title", kDefaultPageTitle);
    out += u"><div";
    attribute(u"title", kDefaultPageTitle);
    attribute(u"pos", u"0,0,-0,-0");
    // This handler marks the inner panel as a tab host. A later "tab" drop recognises it through
    // IsSplitTabHandler and adds a page instead of rebuilding the content.
    attribute(u"handler", u"DuiHandlerSplitTab");
    out += u"><functabctrl";
    attribute(u"name", u"split.tab.controls");
    attribute(u"tabbtnpos", u"-15,3");
    attribute(u"font", u"bold");
    attribute(u"crtext", u"FFFFFF");
    attribute(u"crhover", u"FFFFFF");
    attribute(u"crpush", u"FFFFFF");
    attribute(u"animate", u"0");
    attribute(u"pos", u"0,0,-0,-0");
    attribute(u"img-tabbtn", u"skin:IDB_TAB_ICON_CLOSE");
    out += u"><tab";
    attribute(u"name", u"split.tab.control.1");
    attribute(u"image", u"skin:IDB_TAB_EDIT");
    attribute(u"title", strTitle);
    attribute(u"pos", u"0,25,-0,-0");
    attribute(u"active", u"true");
    out += u"><rect";
    attribute(u"pos", u"0,0,-0,-0");
    attribute(u"color", u"5B6164");
    out += u"/><div";
    attribute(u"pos", u"1,1,-1,-1");
    // The dropped file is only named here; it is read when this innermost div is loaded.
    attribute(u"xml", strXml);
    out += u"/></tab></functabctrl><imgbtn";
    attribute(u"name", u"split.tab.add.btn");
    attribute(u"pos", u"90,2,109,21");
    attribute(u"skin", u"IDB_TAB_ADD");
    attribute(u"showfocus", u"0");
    attribute(u"show", u"1");
    out += u"/></div></div>";
    return CString(out);
}

void CDuiPanel::RemoveContent() {
    if (m_pDuiHandler) {
        // The pointer is taken and the panel's reference cleared before the runtime removes the
        // handler, so the panel no longer leads to it during removal. The handler goes before the
        // children, the reverse of Load, which binds it after they exist.
        CDuiHandler* handler = m_pDuiHandler.Get();
        m_pDuiHandler.Reset();
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->RemoveDuiHandler(handler);
    }
    // The two scroll bars (the first two children) stay.
    while (m_vecControl.size() > 2) {
        // Working from the back keeps the bars in their places. RemoveControl has to shrink the
        // list on each pass, or the loop would not end.
        CControlBase* child = m_vecControl.back().get();
        child->RemoveDuiHandlers();
        RemoveControl(child);
    }
}

BOOL CDuiPanel::OnDropPage(const CString& strXml, const CString& strKind) {
    if (!m_bSwap) {
        // A panel without "swap" simply replaces its content with the dropped file, whatever the
        // kind.
        RemoveContent();
        return LoadXmlFile(strXml);
    }
    CString title = kDefaultPageTitle;
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) {
        DuiXmlDocument page;
        // The file is read here for its title alone. If it cannot be read or has no title, the
        // default title stays.
        if (system->LoadXmlFile(page, strXml)) {
            CString pageTitle = page.Child(u"div").Attribute(u"title").Value();
            if (!pageTitle.IsEmpty()) title = pageTitle;
        }
    }
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        if (!DuiIsPlainPanel(child)) continue;
        if (strKind == u"tab" && IsSplitTabHandler(child->GetDuiHandler())) {
            child->GetDuiHandler()->AddPageFromXml(strXml);
            return TRUE;
        }
        // Only the first plain panel among the children is considered, because the built page
        // places its content panel there.
        break;
    }
    CString text = BuildDropPageXml(strXml, strKind, title);
    // The old content goes before the new text is parsed, so a failure from here on leaves the
    // panel with just its scroll bars.
    RemoveContent();
    DuiXmlDocument doc;
    if (!doc.LoadString(text)) {
        DuiLogEvent(DUI_LOG_ERROR, u"CDuiPanel::LoadXmlFile %s failed", strXml);
        return FALSE;
    }
    // The built page has no file of its own, so it enters the chain under a prefixed name,
    // distinct from that of the dropped file which its inner div then loads.
    CDuiXmlChain chain(u"drop:" + strXml, u"drop", strXml);
    return chain.Refused() ? FALSE : LoadRootDiv(doc, strXml);
}

// ---- Saved state -------------------------------------------------------------------------------------

void CDuiPanel::SaveState(rapidjson::Value& object,
                          rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) {
    // A hidden panel writes nothing, and LoadState later finds no entry for it and leaves it as it
    // is.
    if (!IsControlVisible()) return;
    rapidjson::Value state(rapidjson::kObjectType);
    std::string xml = AnsiKey(m_strXmlFile);
    // The allocator makes rapidjson copy the text, which must outlive the local string.
    state.AddMember("xml", rapidjson::Value(xml.c_str(), static_cast<rapidjson::SizeType>(xml.size()), allocator),
                    allocator);
    // Children write into this panel's object, so their names need to differ only within the
    // panel. They share it with "xml" and "handler", which are therefore not usable as child
    // names.
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->SaveState(state, allocator);
    if (m_pDuiHandler) {
        rapidjson::Value handler;
        m_pDuiHandler->SaveState(handler, allocator);
        // The value starts as null and is stored only if the handler turned it into an object.
        if (handler.IsObject()) state.AddMember("handler", handler, allocator);
    }
    std::string key = AnsiKey(m_strName);
    // AddMember moves the value, so the state is empty afterwards and must be complete before this
    // call.
    object.AddMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size()), allocator), state,
                     allocator);
}

void CDuiPanel::LoadState(const rapidjson::Value& object) {
    if (!object.IsObject()) return;
    std::string key = AnsiKey(m_strName);
    // The lookup value refers to the local key without copying it, which is enough for a search.
    auto it = object.FindMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size())));
    if (it == object.MemberEnd() || !it->value.IsObject()) return;
    const rapidjson::Value& state = it->value;
    // The saved "xml" is not read here: state goes to the children already loaded, so the content
    // must be in place before this call.
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->LoadState(state);
    if (m_pDuiHandler) {
        auto handler = state.FindMember("handler");
        if (handler != state.MemberEnd() && handler->value.IsObject()) m_pDuiHandler->LoadState(handler->value);
    }
}
