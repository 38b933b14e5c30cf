/*
 * Gives every control its shared behaviour: attributes, placement, ownership of children, drawing,
 * focus, events and animation. A position text is kept and resolved against the parent's
 * rectangle, so a control can be placed again whenever the parent changes. Requests climb the
 * chain of parents, to the nearest dialog or animation host for example, while drawing, timer
 * ticks, loss of focus and window handles go down through the children. Children belong to their
 * parent and leave its list before they are destroyed. The event hooks at the end are defaults for
 * derived controls to override.
 */
#include "dui/core/ControlBase.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "dui/core/AnimationTick.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DlgPopup.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinParsers.h"

namespace {

// Ids of controls made with the short constructor: 1000 up to 20000, then again from 10000.
std::atomic<UINT> g_nextControlId{CControlBase::kFirstControlId};

// Works without a lock: when another thread moved the counter first, the failed exchange reloads
// `id` and the loop works out the successor again. The id 20000 is still handed out, with 10000
// stored for the next caller. After a wrap ids repeat, so an id is not unique for the life of the
// process.
UINT TakeControlId() {
    UINT id = g_nextControlId.load();
    UINT next;
    do {
        next = id + 1 > CControlBase::kLastControlId ? CControlBase::kControlIdWrap : id + 1;
    } while (!g_nextControlId.compare_exchange_weak(id, next));
    return id;
}

// An owner's scroll bars are drawn after every other child so that they stay on top.
bool IsScrollBar(const CControlBase* control) { return control->GetRole() == DuiControlRole::ScrollBar; }

struct CursorName {
    const char16_t* name;
    LPCTSTR cursor;
};

// The position of a name is its index in m_bRawEvent: EnableDuiMessage sets the flag at the place
// where it finds the name. A change of order here must go together with the index constants such
// as kFocusChange.
const char16_t* const kRawEventNames[] = {u"mousemove", u"mouseldown",   u"mouselup", u"mouseldblclk", u"mouserdown",
                                          u"mouserup",  u"mouserdblclk", u"keydown",  u"keyup",        u"focuschange"};

}  // namespace

// ---- Construction ------------------------------------------------------------------------------------

CControlBase::CControlBase(HWND hWnd, CDuiObject* pParent) : m_pParent(pParent), m_hWnd(hWnd) {
    m_uID = TakeControlId();
}

// A given id is used as it stands and does not move the counter, so keeping it distinct from the
// counted ids is up to the caller.
CControlBase::CControlBase(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible, BOOL bIsDisable,
                           BOOL bResponse)
    : m_pParent(pParent), m_hWnd(hWnd), m_bIsVisible(bIsVisible), m_bIsDisable(bIsDisable), m_bResponse(bResponse) {
    m_uID = uControlID;
    m_rc = rc;
}

CControlBase::~CControlBase() {
    // References to the control answer null from here on, while its children are taken down.
    ExpireAliveToken();
    while (!m_vecControl.empty()) RemoveControl(m_vecControl.back().get());
    m_vecArea.clear();
    ReleaseMemDC(m_memDC, m_bitmap, m_pOldBitmap);
    ReleaseMemDC(m_memDC2, m_bitmap2, m_pOldBitmap2);
    m_spOwnedObject.reset();
}

void CControlBase::SetNextControlIdForTesting(UINT next) { g_nextControlId = next; }

BOOL CControlBase::IsClass(LPCTSTR tag) const { return DuiTagEquals(tag, GetClassTag()); }
LPCTSTR CControlBase::GetClassName() const { return GetClassTag(); }
LPCTSTR CControlBase::GetBaseClassName() const { return nullptr; }

// ---- Attributes --------------------------------------------------------------------------------------

HRESULT CControlBase::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    // The base class is asked first. Any negative result, whatever its cause, sends the attribute
    // on to this class's own table.
    HRESULT hr = CDuiObject::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    using A = DuiAttributes<CControlBase>;
    using enum DuiAttributeResult;
    // "width" or "height": the size scaled for the display and held to the extent a skin may give, the
    // rectangle grown or shrunk to it from its left or top.
    static constexpr auto kSetSize = [](CControlBase& control, const CString& value, BOOL loading,
                                        bool width) -> HRESULT {
        if (value.IsEmpty()) return E_FAIL;
        int size = wtoi16(value);
        ScaleByDpi(size);
        // Limited after scaling, so that the bound holds for the size really used on the display.
        size = LimitSkinExtent(size, width ? u"width" : u"height");
        CRect rc = control.m_rc;
        // The size is stored as well as applied, because a two-item position takes its right and
        // bottom from m_nWidth and m_nHeight. With left at 10 and a final width of 150, right
        // becomes 160.
        if (width) {
            control.m_nWidth = size;
            rc.right = rc.left + size;
        } else {
            control.m_nHeight = size;
            rc.bottom = rc.top + size;
        }
        control.SetRect(rc);
        // The loading flag doubles as the result: 0 and 1 are both non-negative, so callers that
        // test for `>= 0` see success.
        return loading;
    };
    static constexpr A::Row kRows[] = {
        A::Bool<&CControlBase::m_bIsVisible>(u"show"),
        A::Custom(u"disable",
                  [](CControlBase& control, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      // Any number above zero disables the control; zero and negative numbers
                      // enable it.
                      control.SetDisable(wtoi16(value) > 0);
                      return loading;
                  }),
        A::Bool<&CControlBase::m_bResponse>(u"response"),
        A::Bool<&CControlBase::m_bTabStop>(u"tabstop"),
        A::Bool<&CControlBase::m_bDragEnable>(u"drag"),
        A::Bool<&CControlBase::m_bDropFileEnable>(u"dropfile"),
        A::Call<&CControlBase::SetPos>(u"pos"),
        A::Custom(u"width",
                  [](CControlBase& c, const CString& v, BOOL loading) { return kSetSize(c, v, loading, true); }),
        A::Custom(u"height",
                  [](CControlBase& c, const CString& v, BOOL loading) { return kSetSize(c, v, loading, false); }),
        A::Custom(u"menupos",
                  [](CControlBase& control, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      // At most 4 items are filled in; the stored count tells how many entries of
                      // m_posMenu came from this value.
                      control.m_nMenuPosCount = ParsePosItems(value, control.m_posMenu, 4);
                      return loading;
                  }),
        A::KeyedText<&CControlBase::m_strAction>(u"action"),
        A::Int<&CControlBase::m_uTaskMsg>(u"taskmsg"),
        A::Int<&CControlBase::m_nImageEcm>(u"img-ecm"),
        A::KeyedText<&CControlBase::m_strTooltip>(u"tip"),
        A::Int<&CControlBase::m_nTipWidth>(u"tip-width"),
        A::Custom(u"shortcut",
                  [](CControlBase& control, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      // Key and modifier flags are stored apart, since OnControlKeyDown compares
                      // both with the key event.
                      ParseShortcutKey(value, control.m_nShortcutKey, control.m_nShortcutFlag);
                      return loading;
                  }),
        A::Custom(u"cursor",
                  [](CControlBase& control, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      static const CursorName kCursors[] = {
                          {u"arrow", IDC_ARROW},   {u"wait", IDC_WAIT}, {u"cross", IDC_CROSS}, {u"sizewe", IDC_SIZEWE},
                          {u"sizens", IDC_SIZENS}, {u"hand", IDC_HAND}, {u"help", IDC_HELP}};
                      for (const CursorName& entry : kCursors) {
                          // A null instance loads a shared system cursor, which must not be
                          // destroyed. An unknown name leaves the previous cursor in place and
                          // still counts as success.
                          if (value == entry.name) control.m_hCursor = ::LoadCursor(nullptr, entry.cursor);
                      }
                      return loading;
                  }),
        A::Custom(u"duimsg",
                  [](CControlBase& control, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      // Splits the list at each bar. For "mousemove|keyup" the first bar is at 9,
                      // so the name is the 9 characters from 0; the search goes on from 10, finds
                      // no bar and takes the rest. Unknown names are skipped, as the result of
                      // EnableDuiMessage is not looked at.
                      int start = 0;
                      for (;;) {
                          int bar = value.Find(u'|', start);
                          control.EnableDuiMessage(bar < 0 ? value.Mid(start) : value.Mid(start, bar - start));
                          if (bar < 0) break;
                          start = bar + 1;
                      }
                      return loading;
                  }),
        A::Int<&CControlBase::m_nImgChange, kOne>(u"img-change"),
        A::KeyedText<&CControlBase::m_strSkin2>(u"skin2"),
        A::KeyedText<&CControlBase::m_strSkin1>(u"skin1"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// ---- Position ----------------------------------------------------------------------------------------

int CControlBase::ComputePos(const CString& strPos, CRect rcRef, CRect rcVirtualRef, BOOL bUseVirtual,
                             CRect& rcOut) const {
    DuiPositionItem items[4];
    // Two items give the left and top, with the size coming from m_nWidth and m_nHeight; four
    // items give all the sides. Any other count leaves `rcOut` untouched, so callers must check
    // the returned count before they use it.
    int count = ParsePosItems(strPos, items, 4);
    if (count == 2) {
        int left = ComputePosItem(items[0], rcRef.left, rcRef.right);
        int top = ComputePosItem(items[1], rcRef.top, rcRef.bottom);
        // The far side added in 64 bits: the near one may lie anywhere in the int range until the
        // rectangle is held below.
        auto farSide = [](int nearSide, int size) {
            // A plain int sum could overflow, which is undefined behaviour. A near side of
            // 2147483600 with a size of 100 ends at 2147483647 instead.
            return static_cast<int>(std::clamp<long long>(static_cast<long long>(nearSide) + size, INT_MIN, INT_MAX));
        };
        rcOut = CRect(left, top, farSide(left, m_nWidth), farSide(top, m_nHeight));
    } else if (count == 4) {
        // Only four-item positions follow the parent's virtual rectangle, and only when it is not
        // empty; two-item ones are placed in `rcRef` in either case.
        if (bUseVirtual && !rcVirtualRef.IsRectEmpty()) rcRef = rcVirtualRef;
        rcOut =
            CRect(ComputePosItem(items[0], rcRef.left, rcRef.right), ComputePosItem(items[1], rcRef.top, rcRef.bottom),
                  ComputePosItem(items[2], rcRef.left, rcRef.right), ComputePosItem(items[3], rcRef.top, rcRef.bottom));
    }
    if (count == 2 || count == 4) rcOut = LimitSkinRect(rcOut, strPos);
    return count;
}

HRESULT CControlBase::SetPos(CString strPos, BOOL bLoading) {
    if (strPos.IsEmpty()) return E_FAIL;
    // Stored before anything is computed, so a text that yields no usable rectangle now can still
    // be resolved later by RefreshPosition or SetPositionWithParent.
    m_strPos = strPos;
    CRect rcParent = m_pParent ? m_pParent->GetRect() : CRect();
    CRect rcVirtual = m_pParent ? m_pParent->GetVirtualRect() : CRect();
    CRect rc;
    int count = ComputePos(strPos, rcParent, rcVirtual, TRUE, rc);
    // A four-item position that comes out empty or inverted, as it may while the parent has no
    // size yet, is not applied and the control keeps its old rectangle. A two-item one is applied
    // whatever its size, because its width and height may be set later.
    if (count == 2 || (count == 4 && rc.Width() > 0 && rc.Height() > 0)) SetRect(rc);
    return bLoading;
}

// Resolves the stored text against the rectangle passed in instead of the parent's own. No virtual
// rectangle is used, and unlike SetPos it also applies a four-item result that is empty.
BOOL CControlBase::SetPositionWithParent(CRect rcParent) {
    if (m_strPos.IsEmpty()) return FALSE;
    CRect rc;
    int count = ComputePos(m_strPos, rcParent, CRect(), FALSE, rc);
    if (count != 2 && count != 4) return FALSE;
    SetRect(rc);
    return TRUE;
}

// The parent is told of the union of the old and new places, so that the area left behind is
// repainted too: a move from (0,0,10,10) to (20,0,30,10) reports (0,0,30,10). A hidden control
// moves without any report.
void CControlBase::SetRect(CRect rect) {
    CRect rcAll;
    rcAll.UnionRect(&m_rc, &rect);
    SetControlRect(rect);
    if (m_bIsVisible && m_pParent) m_pParent->OnControlUpdate(rcAll, TRUE, this);
}

void CControlBase::SetControlRect(CRect rc) { m_rc = rc; }

// The control's own rectangle is settled before its children are refreshed, since they resolve
// their positions against it. The size event follows last, when the subtree is in place, and is
// sent even if the size stayed the same.
void CControlBase::RefreshPosition() {
    SetPos(m_strPos, FALSE);
    // Goes by index and reads the size each round, so that a list changed during a child's refresh
    // leaves no dangling iterator.
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->RefreshPosition();
    CallDuiHandler(
        DuiEvent(DuiEventKind::SizeChanged, static_cast<WPARAM>(m_rc.Width()), static_cast<LPARAM>(m_rc.Height())));
}

// ---- Tree --------------------------------------------------------------------------------------------

void CControlBase::SetHWND(HWND hWnd) {
    m_hWnd = hWnd;
    for (auto& child : m_vecControl) child->SetHWND(hWnd);
    // An animating control that comes to a window (a page moved into a dialog of its own) asks that
    // window for its tick.
    if (m_bAnimating) RequestAnimationTick();
}

void CControlBase::PlaceControl(std::unique_ptr<CControlBase> control) {
    if (!control) return;
    // Asked before the move, after which `control` is null. A child that began to animate before
    // it was placed may not have reached a window, so the request is made again for it here.
    const bool animates = control->HasAnimation();
    m_vecControl.push_back(std::move(control));
    if (animates) RequestAnimationTick();
}

// Areas are a second owned list. GetControl searches it and Draw paints it, but the walks for
// window handles, timers, focus and animation go over m_vecControl only.
void CControlBase::AddArea(std::unique_ptr<CControlBase> area) {
    if (area) m_vecArea.push_back(std::move(area));
}

BOOL CControlBase::RemoveControl(CControlBase* pControl) {
    // Searched from the back: the destructor and content rebuilds remove the last child first, so
    // taking a control's children down stays linear in their number.
    auto it = std::find_if(m_vecControl.rbegin(), m_vecControl.rend(),
                           [pControl](const auto& child) { return child.get() == pControl; });
    if (it == m_vecControl.rend()) return FALSE;
    // Moved out and erased from the list before it is destroyed, so that code run by the child's
    // destructor no longer finds it, or a null slot, among the children.
    std::unique_ptr<CControlBase> removed = std::move(*it);
    // The base of a reverse iterator lies one element further on, hence the step. With `it` on the
    // last child, `it.base()` is the end of the list and `std::next(it).base()` is that last
    // child.
    m_vecControl.erase(std::next(it).base());
    removed.reset();
    return TRUE;
}

void CControlBase::SetHotChild(CControlBase* pControl) { m_hotChild = pControl; }

// Searches depth first: each child before its own subtree, and all children before the areas. The
// control itself is not tested, and the first match wins if an id occurs twice.
CControlBase* CControlBase::GetControl(UINT uControlID) {
    for (auto* list : {&m_vecControl, &m_vecArea}) {
        for (auto& child : *list) {
            if (child->GetID() == uControlID) return child.get();
            if (CControlBase* found = child->GetControl(uControlID)) return found;
        }
    }
    return nullptr;
}

// Same order as the search by id. Names need not be unique; the first control met is returned.
CControlBase* CControlBase::GetControl(const CString& strControlName) {
    for (auto* list : {&m_vecControl, &m_vecArea}) {
        for (auto& child : *list) {
            if (child->GetName() == strControlName) return child.get();
            if (CControlBase* found = child->GetControl(strControlName)) return found;
        }
    }
    return nullptr;
}

std::unique_ptr<CControlBase> CControlBase::CreateControl(LPCTSTR lpszTag) {
    // Uses the control's own window or, before it has one, that of the nearest ancestor with a
    // container window. Without a window handle nothing is created. The new control gets this one
    // as its parent but is not yet in the list: the caller owns it until it is handed to
    // PlaceControl or AddArea.
    HWND owner = m_hWnd;
    if (!owner) {
        for (CDuiObject* p = m_pParent; p; p = p->GetParentObject()) {
            if (CWnd* wnd = DuiContainerWindow(p)) {
                owner = wnd->GetSafeHwnd();
                break;
            }
        }
        if (!owner) return nullptr;
    }
    return DuiSystem::CreateControlByName(lpszTag, owner, this);
}

CDlgBase* CControlBase::GetParentDialog(BOOL bThroughPopup) const {
    for (CDuiObject* p = m_pParent; p; p = p->GetParentObject()) {
        if (auto* dialog = DuiCast<CDlgBase>(p)) return dialog;
        // Without `bThroughPopup` a popup ends the climb, so a control inside it gets null and not
        // the dialog beyond the popup.
        if (!bThroughPopup && DuiCast<CDlgPopup>(p)) return nullptr;
    }
    return nullptr;
}

// Finds the next focus stop in two passes over the children, reversed for a backward search. The
// first pass looks only behind `pCurrent`. The second wraps round to the start, or descends into
// the hot child when `pCurrent` lies deeper. With A, B and C all taking focus, forward from B
// gives C, and from C the second pass gives A. Null means that this subtree has no stop to offer.
CControlBase* CControlBase::TabSearch(CControlBase* pCurrent, bool forward) {
    std::vector<CControlBase*> order;
    order.reserve(m_vecControl.size());
    for (auto& child : m_vecControl) order.push_back(child.get());
    if (!forward) std::reverse(order.begin(), order.end());

    bool passed = false;
    for (CControlBase* child : order) {
        if (passed && child->TakesTabFocus()) return child;
        if (child == pCurrent) passed = true;
    }

    const bool hadHot = m_hotChild.Get() != nullptr;
    // With no hot child the first one is made hot, which gives the second pass a child to descend
    // into. `hadHot` keeps the earlier state, because in that case any child that takes focus is
    // accepted.
    if (!hadHot && !m_vecControl.empty()) m_hotChild = m_vecControl.front().get();
    CControlBase* hot = m_hotChild.Get();
    for (CControlBase* child : order) {
        if ((passed || !hadHot) && child->TakesTabFocus()) return child;
        if (child == hot) {
            if (CControlBase* inside = child->TabSearch(pCurrent, forward)) return inside;
        }
    }
    return nullptr;
}

BOOL CControlBase::MoveFocusWithin(bool) { return FALSE; }

CControlBase* CControlBase::GetNextTabControl(CControlBase* pCurrent) { return TabSearch(pCurrent, true); }
CControlBase* CControlBase::GetPrevTabControl(CControlBase* pCurrent) { return TabSearch(pCurrent, false); }

// ---- Drawing -----------------------------------------------------------------------------------------

void CControlBase::Draw(CDC& dc, CRect rcUpdate) {
    CRect meet;
    // The test is on this control's rectangle alone: if the update misses it, its areas and
    // children are not drawn either, even where they reach outside it.
    if (!m_bIsVisible || !meet.IntersectRect(&m_rc, &rcUpdate)) return;
    DrawControl(dc, rcUpdate);
    for (auto& area : m_vecArea) area->Draw(dc, rcUpdate);
    DrawSubControls(dc, rcUpdate);
}

void CControlBase::DrawControl(CDC&, CRect) {}

// Within each of the two passes children are drawn in list order, so a later one paints over an
// earlier one.
BOOL CControlBase::DrawSubControls(CDC& dc, CRect rcUpdate) {
    std::vector<CControlBase*> scrollBars;
    for (auto& child : m_vecControl) {
        if (IsScrollBar(child.get())) {
            scrollBars.push_back(child.get());
        } else if (child->IsControlVisible()) {
            child->Draw(dc, rcUpdate);
        }
    }
    for (CControlBase* bar : scrollBars) {
        if (bar->IsControlVisible()) bar->Draw(dc, rcUpdate);
    }
    return TRUE;
}

int CControlBase::CheckHoverPart(CPoint) { return 0; }

// The colour is only handed down; at this level just the flag is kept.
void CControlBase::SetUpdate(BOOL bUpdate, COLORREF clr) {
    m_bUpdate = bUpdate;
    for (auto& child : m_vecControl) child->SetUpdate(bUpdate, clr);
}

void CControlBase::UpdateMemDC(CDC& dc, int nWidth, int nHeight) {
    // Set before the early return, so the content is marked for redrawing even when the buffer is
    // kept.
    m_bUpdate = TRUE;
    if (nWidth == m_nDCWidth && nHeight == m_nDCHeight && m_memDC.GetSafeHdc()) return;
    ReleaseMemDC(m_memDC, m_bitmap, m_pOldBitmap);
    m_nDCWidth = nWidth;
    m_nDCHeight = nHeight;
    m_memDC.CreateCompatibleDC(&dc);
    // Made compatible with `dc`, not with the new memory DC: that one still holds its default
    // monochrome bitmap and would give a monochrome buffer.
    m_bitmap.CreateCompatibleBitmap(&dc, nWidth, nHeight);
    // The default bitmap is remembered because ReleaseMemDC has to select it back before the
    // buffer can be deleted.
    m_pOldBitmap = m_memDC.SelectObject(&m_bitmap);
}

// The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old one
// goes back first. Safe to repeat, since a DC that was never made is skipped and `old` is cleared.
void CControlBase::ReleaseMemDC(CDC& dc, CBitmap& bitmap, HBITMAP& old) {
    if (dc.GetSafeHdc()) {
        dc.SelectObject(old);
        dc.DeleteDC();
    }
    old = nullptr;
    bitmap.DeleteObject();
}

void CControlBase::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    if (m_hWnd) {
        ::InvalidateRect(m_hWnd, lpRect, bErase);
        return;
    }
    for (CDuiObject* p = m_pParent; p; p = p->GetParentObject()) {
        if (auto* dialog = DuiCast<CDlgBase>(p)) {
            dialog->InvalidateRect(lpRect, bErase);
            return;
        }
        // A popup has a window and coordinates of its own, so the rectangle must not be passed on
        // to the dialog behind it.
        if (DuiCast<CDlgPopup>(p)) return;
    }
}

void CControlBase::RepaintThroughParent(CRect rc) {
    if (m_pParent) m_pParent->OnControlUpdate(rc, TRUE, this);
}

// A hidden control reports nothing unless `bForce` is set; a control without a parent has nobody
// to report to.
void CControlBase::UpdateControl(BOOL bUpdate, BOOL bForce) {
    if ((!m_bIsVisible && !bForce) || !m_pParent) return;
    m_pParent->OnControlUpdate(m_rc, bUpdate, this);
}

void CControlBase::ShowControl(BOOL bIsVisible) {
    SetVisible(bIsVisible);
    // Not done through UpdateControl, which ignores a hidden control: after hiding, its place must
    // be repainted to show what lies beneath.
    RepaintThroughParent(m_rc);
}

void CControlBase::SetControlDisable(BOOL bIsDisable) {
    if (m_bIsDisable == bIsDisable) return;
    SetDisable(bIsDisable);
    if (m_bIsVisible) RepaintThroughParent(m_rc);
}

// ---- State -------------------------------------------------------------------------------------------

void CControlBase::SetVisible(BOOL bIsVisible) { m_bIsVisible = bIsVisible; }

// A control counts as visible only if each control above it is visible as well. The climb ends at
// the first parent that is not a control, so whether the window itself is shown plays no part.
BOOL CControlBase::IsControlVisible() {
    if (!m_bIsVisible) return FALSE;
    for (CDuiObject* p = m_pParent; p;) {
        auto* control = dynamic_cast<CControlBase*>(p);
        if (!control) break;
        if (!control->m_bIsVisible) return FALSE;
        p = control->m_pParent;
    }
    return TRUE;
}

void CControlBase::SetControlVisible(BOOL) {}
void CControlBase::SetDisable(BOOL bIsDisable) { m_bIsDisable = bIsDisable; }

// Left and top belong to the rectangle, right and bottom do not: with sides at 10 and 20, x = 10
// hits and x = 20 misses.
BOOL CControlBase::PtInRect(CPoint point) { return m_bIsVisible && m_rc.PtInRect(point); }

BOOL CControlBase::SetWindowFocus() {
    CDlgBase* dlg = OwningDialog();
    if (!dlg || !dlg->GetSafeHwnd()) return FALSE;
    dlg->SetFocus();
    return TRUE;
}

BOOL CControlBase::SetControlFocus(BOOL bFocus) {
    // Sent for gain and loss alike, but only once "focuschange" has been enabled, and before the
    // children are told.
    if (m_bRawEvent[kFocusChange])
        SendParentMessage(DuiEvent(DuiEventKind::FocusChange, static_cast<WPARAM>(bFocus), 0));
    // Only a loss is passed down, so that no descendant keeps the focus; a gain concerns this
    // control alone.
    if (!bFocus) {
        for (auto& child : m_vecControl) child->SetControlFocus(FALSE);
    }
    return FALSE;
}

// Takes the focus from the children as SetControlFocus does, but sends no event for this control.
// A call with TRUE does nothing.
BOOL CControlBase::ClearChildFocus(BOOL bFocus) {
    if (!bFocus) {
        for (auto& child : m_vecControl) child->SetControlFocus(FALSE);
    }
    return FALSE;
}

BOOL CControlBase::IsFocusControl() const {
    CDlgBase* dlg = OwningDialog();
    return dlg && dlg->GetFocusControl() == this;
}

HWND CControlBase::GetPaintHWnd() const {
    CDlgBase* dlg = OwningDialog();
    return dlg ? dlg->GetSafeHwnd() : nullptr;
}

void CControlBase::ClientToScreen(CPoint& point) const {
    if (CDlgBase* dlg = OwningDialog()) dlg->ClientToScreen(&point);
}

void CControlBase::TestMainThread() const {
    if (CDlgBase* dlg = OwningDialog()) dlg->TestMainThread();
}

void CControlBase::SetTooltip(CControlBase* pControl, const CString& strTooltip, CRect rc, BOOL bUseControlWidth,
                              int nTipWidth) {
    CDlgBase* dlg = OwningDialog();
    if (!dlg) return;
    // A control of a popup gives its place in the popup's window; the dialog's tool wants it in the
    // dialog's, else the tip would wait for the pointer over another part of the screen.
    const HWND dialogWindow = dlg->GetSafeHwnd();
    // Mapped only when both windows exist and differ. The rectangle is passed as two points, its
    // top left and bottom right corners, hence the 2.
    if (m_hWnd && dialogWindow && m_hWnd != dialogWindow && ::IsWindow(m_hWnd)) {
        ::MapWindowPoints(m_hWnd, dialogWindow, reinterpret_cast<POINT*>(&rc), 2);
    }
    dlg->SetTooltip(pControl, strTooltip, rc, bUseControlWidth, nTipWidth);
}

void CControlBase::ClearTooltip() {
    if (CDlgBase* dlg = OwningDialog()) dlg->ClearTooltip();
}

UINT CControlBase::GetTooltipControlId() const {
    CDlgBase* dlg = OwningDialog();
    return dlg ? dlg->GetTooltipControlId() : 0;
}

void CControlBase::SetTooltipControlId(UINT uControlID) {
    if (CDlgBase* dlg = OwningDialog()) dlg->SetTooltipControlId(uControlID);
}

// The offset is handed down unchanged, not added up level by level, so the whole subtree holds the
// same values.
void CControlBase::SetScrollOffset(int nOffsetX, int nOffsetY) {
    m_nScrollOffsetX = nOffsetX;
    m_nScrollOffsetY = nOffsetY;
    for (auto& child : m_vecControl) child->SetScrollOffset(nOffsetX, nOffsetY);
}

void CControlBase::RemoveDuiHandlers() {
    if (m_pDuiHandler) {
        // The member is cleared before the system is called, so a call that comes back here during
        // the removal finds no handler to remove twice. If the system object no longer exists, the
        // handler is merely forgotten.
        CDuiHandler* handler = std::exchange(m_pDuiHandler, nullptr).Get();
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->RemoveDuiHandler(handler);
    }
    for (auto& child : m_vecControl) child->RemoveDuiHandlers();
}

// ---- Events ------------------------------------------------------------------------------------------

BOOL CControlBase::IsThisObject(UINT uID, const CString& strName) const {
    if (uID == 0 || strName.IsEmpty()) return FALSE;
    return uID == m_uID || strName == m_strName;
}

// Names are compared exactly, including case. Flags are only ever switched on here, and FALSE
// reports a name that is not known. "controldrag" has a flag of its own outside the table.
BOOL CControlBase::EnableDuiMessage(const CString& strMessage) {
    for (int i = 0; i < kRawEventCount; ++i) {
        if (strMessage == kRawEventNames[i]) {
            m_bRawEvent[i] = TRUE;
            return TRUE;
        }
    }
    if (strMessage == u"controldrag") {
        m_bControlDrag = TRUE;
        return TRUE;
    }
    return FALSE;
}

// Ending an animation notifies nobody: the window finds out after a tick, when no control reports
// an animation any more.
void CControlBase::SetAnimating(BOOL bAnimating) {
    m_bAnimating = bAnimating ? TRUE : FALSE;
    if (m_bAnimating) RequestAnimationTick();
}

// Covers the whole subtree and takes no account of visibility, so a hidden control that animates
// keeps the answer TRUE.
BOOL CControlBase::HasAnimation() const {
    if (m_bAnimating) return TRUE;
    return std::any_of(m_vecControl.begin(), m_vecControl.end(),
                       [](const std::unique_ptr<CControlBase>& child) { return child->HasAnimation(); })
               ? TRUE
               : FALSE;
}

// The nearest host wins, so a control in a popup wakes the popup's tick and not that of the dialog
// behind it. If no parent is a host yet the request is lost; PlaceControl and SetHWND ask again
// once the control joins a tree or a window.
void CControlBase::RequestAnimationTick() const {
    for (CDuiObject* p = m_pParent; p; p = p->GetParentObject()) {
        if (auto* host = dynamic_cast<IAnimationHost*>(p)) {
            host->RequestAnimationTick();
            return;
        }
    }
}

// The control takes its own tick first, then each child gets one even after an earlier one
// reported a change: stopping early would freeze the remaining animations. The loop goes by index
// in case a tick alters the list.
BOOL CControlBase::OnTimer() {
    BOOL changed = OnControlTimer();
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        if (m_vecControl[i]->OnTimer()) changed = TRUE;
    }
    return changed;
}

BOOL CControlBase::OnControlKeyDown(UINT nChar, UINT, UINT nFlags) {
    // A key of 0 means that no shortcut is set. The modifier flags must match exactly, so a
    // shortcut with Ctrl alone does not answer to Ctrl and Shift together.
    if (m_nShortcutKey == 0 || nChar != m_nShortcutKey || nFlags != m_nShortcutFlag) return FALSE;
    // Every control of the dialog is offered the key: the shortcut of a control the user cannot see or
    // use (a hidden button group of a message box, a disabled button) is no shortcut.
    if (!IsControlVisible() || m_bIsDisable) return FALSE;
    // Pressed goes out before Clicked, so that a parent handling both sees them in this order;
    // TRUE then marks the key as used.
    SendParentMessage(DuiEvent(DuiEventKind::Pressed));
    SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    return TRUE;
}

// Without a cursor of its own, or with the point outside, the control answers FALSE and leaves the
// choice to the caller.
BOOL CControlBase::OnControlSetCursor(UINT, CPoint point) {
    if (!m_hCursor || !m_rc.PtInRect(point)) return FALSE;
    ::SetCursor(m_hCursor);
    return TRUE;
}

void CControlBase::HideNativeWindows() {
    for (auto& child : m_vecControl) child->HideNativeWindows();
}

void CControlBase::ShowNativeWindows() {
    for (auto& child : m_vecControl) child->ShowNativeWindows();
}

// Hooks whose base does nothing or consumes nothing; controls override what they need.
void CControlBase::OnMousePointChange(CPoint&) {}
// The exception among these hooks: by default a control does respond to the mouse at any point,
// and an override can exclude some.
BOOL CControlBase::OnCheckMouseResponse(UINT, CPoint) { return TRUE; }
BOOL CControlBase::OnControlMouseMove(UINT, CPoint) { return FALSE; }
BOOL CControlBase::OnControlLButtonDown(UINT, CPoint) { return FALSE; }
BOOL CControlBase::OnControlLButtonUp(UINT, CPoint) { return FALSE; }
BOOL CControlBase::OnControlLButtonDblClk(UINT, CPoint) { return FALSE; }
BOOL CControlBase::OnControlScroll(BOOL, UINT, CPoint, int) { return FALSE; }
BOOL CControlBase::OnControlPageScroll(BOOL, UINT, CPoint) { return FALSE; }
BOOL CControlBase::OnControlKeyUp(UINT, UINT, UINT) { return FALSE; }

BOOL CControlBase::OnControlTextInput(UINT, WPARAM, LPARAM) { return FALSE; }
BOOL CControlBase::OnControlRButtonDown(UINT, CPoint) { return FALSE; }
BOOL CControlBase::OnControlRButtonUp(UINT, CPoint) { return FALSE; }
BOOL CControlBase::OnControlRButtonDblClk(UINT, CPoint) { return FALSE; }
BOOL CControlBase::OnControlTimer() { return FALSE; }
void CControlBase::OnScrollPosChanged(int) {}
BOOL CControlBase::IsDropTarget() { return FALSE; }
BOOL CControlBase::OnDropPage(const CString&, const CString&) { return FALSE; }
void CControlBase::SaveState(rapidjson::Value&, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>&) {}
void CControlBase::LoadState(const rapidjson::Value&) {}
