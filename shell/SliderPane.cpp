/*
 * Shows a pane of items built from a template, which can be selected, hovered, dragged into
 * another order and scrolled. LoadChildControls captures the template and fills the pane through
 * AcquireItem, which reuses a released item before it builds a control; ReleaseItem hides an item
 * and queues it for reuse. m_vecItems owns the displayed items in their order, while
 * m_vecItemsInUse lists their controls. Input is matched to items in content coordinates, and a
 * changed marker asks for a repaint on the next tick. A scrolling pane is painted through a bitmap
 * as large as its content.
 */
#include "shell/SliderPane.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"
#include "platform/WinUser.h"

void DrawPaneDropFrame(CDC& dc, const CRect& rc) {
    constexpr COLORREF kDropFrameColor = RGB(13, 144, 214);
    dc.FillSolidRect(rc.left, rc.top, rc.Width(), 1, kDropFrameColor);
    // The right and bottom of a rectangle lie just outside it, hence the - 1: in a pane from 0 to
    // 100 the last line is at 99.
    dc.FillSolidRect(rc.left, rc.bottom - 1, rc.Width(), 1, kDropFrameColor);
    dc.FillSolidRect(rc.left, rc.top, 1, rc.Height(), kDropFrameColor);
    dc.FillSolidRect(rc.right - 1, rc.top, 1, rc.Height(), kDropFrameColor);
}

CSliderPane::CSliderPane(HWND hWnd, CDuiObject* pParent) : CDuiPanel(hWnd, pParent) {}

CSliderPane::~CSliderPane() = default;

HRESULT CSliderPane::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiPanel::SetAttribute(strName, strValue, bLoading);
    // The base class has the first say; the table below sees only what it has refused with a
    // negative result.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CSliderPane>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Custom(u"direction",
                  [](CSliderPane& pane, const CString& value, BOOL loading) -> HRESULT {
                      if (!DuiAttributeDirection(value, pane.m_nDirection)) return E_FAIL;
                      // The loading flag serves as the result: 1 (S_FALSE) while loading and 0
                      // (S_OK) later, neither of them a failure.
                      return loading;
                  }),
        A::Text<&CSliderPane::m_strTemplate, kLoading>(u"template"),
        A::Text<&CSliderPane::m_strTemplateXml, kLoading>(u"template-xml"),
        A::Int<&CSliderPane::m_nItemCount, kLoading>(u"item-count"),
        A::Bool<&CSliderPane::m_bFitItemSize, kLoading>(u"fit-item-size"),
        A::Int<&CSliderPane::m_nSpace, kLoading>(u"space"),
        A::KeyedText<&CSliderPane::m_strItemBkName, kLoading>(u"item-bk-name"),
        A::KeyedText<&CSliderPane::m_strItemHover, kLoading>(u"item-hover"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CSliderPane::LoadChildControls(CRect rc, DuiXmlNode node) {
    BOOL result = CDuiPanel::LoadChildControls(rc, node);
    DuiForEachXmlChild(node, [this](DuiXmlNode child) {
        // The first child with the template's name wins. It is copied into a document that the
        // pane owns, because AcquireItem can also build items after this node's loading is over.
        if (m_templateDoc || child.Attribute(u"name").Value() != m_strTemplate) return;
        auto doc = std::make_unique<DuiXmlDocument>();
        if (doc->LoadString(child.SaveAsDocument())) m_templateDoc = std::move(doc);
    });
    for (const auto& child : m_vecControl) {
        if (!DuiTagEquals(child->GetClassName(), u"div") || child->GetName() != m_strTemplate) continue;
        CRect rcTemplate = child->GetRect();
        m_nItemWidth = rcTemplate.Width();
        m_nItemHeight = rcTemplate.Height();
        // The base class has built the template as an ordinary child. Its size is noted first,
        // then it is taken out so that it does not show as an item. The loop must end here, since
        // the removal changes the list it walks.
        RemoveControl(child.get());
        break;
    }
    if (m_nDirection == 0) {
        GetVScrollBar()->SetPageRowRange(0, m_rc.Height() / 3);
    } else {
        GetHScrollBar()->SetPageRowRange(0, m_rc.Width() / 3);
    }
    while (static_cast<int>(m_vecItemsInUse.size()) < m_nItemCount) {
        // Without this exit a control that cannot be created would keep the loop going for ever,
        // as the count would not grow.
        if (!AcquireItem()) break;
    }
    return result;
}

// ---- The pool ----------------------------------------------------------------------------------------

CControlBase* CSliderPane::AcquireItem() {
    // The item released longest ago is reused first. It joins the end of the order, whatever place
    // it had before.
    if (!m_freeItems.empty()) {
        std::unique_ptr<SliderPaneItem> item = std::move(m_freeItems.front());
        m_freeItems.pop();
        // Read before the move below leaves `item` empty.
        CControlBase* control = item->control;
        m_vecItemsInUse.push_back(control);
        m_vecItems.push_back(std::move(item));
        if (control) control->ShowControl(TRUE);
        return control;
    }
    std::unique_ptr<CControlBase> created = CreateControl(u"div");
    auto* control = dynamic_cast<CDuiPanel*>(created.get());
    // `created` still owns the control here, so giving up also frees it.
    if (!control) return nullptr;
    if (!m_strTemplateXml.IsEmpty()) {
        control->LoadXmlFile(m_strTemplateXml);
    } else {
        // Without a template element the item is an empty "div".
        DuiXmlNode templateNode = m_templateDoc ? m_templateDoc->Root().FirstChild() : DuiXmlNode();
        control->Load(templateNode, TRUE);
    }
    // The pane takes ownership; `control` goes on pointing to the same object.
    AddControl(std::move(created));
    ++m_nBuilt;
    m_vecItemsInUse.push_back(control);
    // Without a callback, or when it returns nothing, the control is in m_vecItemsInUse only: it
    // is drawn and reachable by key, but the hit test does not find it and ReleaseItem cannot take
    // it.
    if (OnItemCreated) {
        if (std::unique_ptr<SliderPaneItem> item = OnItemCreated(control)) m_vecItems.push_back(std::move(item));
    }
    return control;
}

std::vector<SliderPaneItem*> CSliderPane::DisplayedItems() const {
    std::vector<SliderPaneItem*> items;
    items.reserve(m_vecItems.size());
    for (const auto& item : m_vecItems) items.push_back(item.get());
    return items;
}

void CSliderPane::ReleaseItem(SliderPaneItem* pItem) {
    auto it =
        std::find_if(m_vecItems.begin(), m_vecItems.end(), [pItem](const auto& item) { return item.get() == pItem; });
    // Null or an item that is not displayed is ignored, so releasing the same item twice does
    // nothing the second time.
    if (!pItem || it == m_vecItems.end()) return;
    std::unique_ptr<SliderPaneItem> released = std::move(*it);
    m_vecItems.erase(it);
    auto used = std::find(m_vecItemsInUse.begin(), m_vecItemsInUse.end(), pItem->control);
    if (used != m_vecItemsInUse.end()) m_vecItemsInUse.erase(used);
    if (pItem->control) pItem->control->ShowControl(FALSE);
    // The item and its hidden control live on in the queue, so `pItem` stays valid until the item
    // is reused and beyond.
    m_freeItems.push(std::move(released));
}

void CSliderPane::SwapItems(int nFirst, int nSecond) {
    const int count = static_cast<int>(m_vecItems.size());
    if (nFirst < 0 || nSecond < 0 || nFirst >= count || nSecond >= count || nFirst == nSecond) return;
    CControlBase* first = m_vecItems[static_cast<size_t>(nFirst)]->control;
    CControlBase* second = m_vecItems[static_cast<size_t>(nSecond)]->control;
    if (first && second) {
        // The controls trade their positions here and the items trade their places in the vector
        // below; both are needed for the index order to match what is seen. The text is copied
        // because the next line overwrites it.
        const CString firstPos = first->GetPosStr();
        first->SetPosStr(second->GetPosStr());
        second->SetPosStr(firstPos);
        first->RefreshPosition();
        second->RefreshPosition();
    }
    std::swap(m_vecItems[static_cast<size_t>(nFirst)], m_vecItems[static_cast<size_t>(nSecond)]);
    // Called last, so that the listener finds the new order in place.
    if (OnItemsSwapped) OnItemsSwapped(nFirst, nSecond);
}

// ---- Markers -----------------------------------------------------------------------------------------

void CSliderPane::ShowMarker(CControlBase* marker, DuiObjectRef<CControlBase>& current) {
    CControlBase* previous = current.Get();
    // Spares a repaint for each mouse move within the same item.
    if (marker == previous) return;
    // A null marker only hides the previous one and leaves none current.
    if (marker) marker->SetVisible(TRUE);
    if (previous) previous->ShowControl(FALSE);
    current = marker;
    UpdateControl(TRUE, FALSE);
    // The flag and the running ticks together make OnControlTimer repaint once more.
    m_bRedraw = TRUE;
    SetAnimating(TRUE);
}

void CSliderPane::SelectItem(CControlBase* pItem) {
    // Kept even when the item has no marker, because the arrow keys start from it.
    m_current = pItem;
    CControlBase* marker = pItem && !m_strItemBkName.IsEmpty() ? pItem->GetControl(m_strItemBkName) : nullptr;
    ShowMarker(marker, m_selected);
}

void CSliderPane::UpdateHoverItem(CPoint point) {
    // Maps the point from the pane's to content coordinates, in place, which is what UpdateHoverAt
    // expects.
    OnMousePointChange(point);
    UpdateHoverAt(point);
}

void CSliderPane::UpdateHoverAt(CPoint contentPoint) {
    if (m_strItemHover.IsEmpty()) return;
    SliderPaneItem* item = HitItemInContent(contentPoint);
    // Between items the last hover marker stays; it moves only when another item is hit.
    if (!item || !item->control) return;
    ShowMarker(item->control->GetControl(m_strItemHover), m_hover);
}

// ---- Hit test ----------------------------------------------------------------------------------------

CRect CSliderPane::ItemArea(CControlBase* pControl) const {
    CRect rc = pControl->GetRect();
    // The strip under a visible scroll bar does not belong to the item: with a bar 10 wide, an
    // item from 0 to 200 answers to 0 up to 189.
    if (m_nDirection == 0 && GetVScrollBar()->GetVisible()) rc.right -= m_nScrollWidth;
    if (m_nDirection == 1 && GetHScrollBar()->GetVisible()) rc.bottom -= m_nScrollWidth;
    return rc;
}

SliderPaneItem* CSliderPane::HitItem(CPoint point) {
    OnMousePointChange(point);
    return HitItemInContent(point);
}

SliderPaneItem* CSliderPane::HitItemInContent(CPoint point) {
    for (const auto& item : m_vecItems) {
        // Hidden items are passed over, and where areas overlap the first in item order wins.
        if (item && item->control && item->control->GetVisible() && ItemArea(item->control).PtInRect(point))
            return item.get();
    }
    return nullptr;
}

// ---- Input -------------------------------------------------------------------------------------------

BOOL CSliderPane::OnLButtonDown(UINT nFlags, CPoint point) {
    BOOL result = CDuiPanel::OnLButtonDown(nFlags, point);
    if (SliderPaneItem* item = HitItem(point)) {
        // The control is taken out before the callback, which may change the item list; `item` is
        // not used after it.
        CControlBase* control = item->control;
        if (OnItemClick) OnItemClick(control);
        SelectItem(control);
    }
    return result;
}

BOOL CSliderPane::OnRButtonDown(UINT nFlags, CPoint point) {
    BOOL result = CDuiPanel::OnRButtonDown(nFlags, point);
    // Without a listener a right click does not change the selection either.
    if (!OnItemRClick) return result;
    if (SliderPaneItem* item = HitItem(point)) {
        CControlBase* control = item->control;
        OnItemRClick(control);
        SelectItem(control);
    }
    return result;
}

BOOL CSliderPane::OnMouseMove(UINT nFlags, CPoint point) {
    const int count = static_cast<int>(m_vecItems.size());
    if (m_bDragging && m_nDragIndex >= 0 && m_nDragIndex < count &&
        m_vecItems[static_cast<size_t>(m_nDragIndex)]->control) {
        CRect rc = m_vecItems[static_cast<size_t>(m_nDragIndex)]->control->GetRect();
        // The distance from the middle of the dragged item to the pointer, in content coordinates.
        // For an item from 100 to 140 and a scroll offset of 60, a pointer at 85 gives 145 - 120 =
        // 25, at least half the height of 20, so it swaps with the next item; a pointer at 75
        // gives 15 and nothing moves.
        const int d = GetVScrollOffset() + point.y - (rc.top + rc.bottom) / 2;
        if (std::abs(d) >= rc.Height() / 2) {
            if (d < 0 && m_nDragIndex > 0) {
                SwapItems(m_nDragIndex - 1, m_nDragIndex);
                // The index follows the dragged item, so that the next move measures the same one.
                // One mouse move shifts it by one place at most.
                --m_nDragIndex;
            } else if (d > 0 && m_nDragIndex < count - 1) {
                SwapItems(m_nDragIndex, m_nDragIndex + 1);
                ++m_nDragIndex;
            }
        }
    }
    // Kept unmapped, because OnControlTimer compares it with the pane's own rectangle.
    m_ptLastMove = point;
    // A drag (which the filling code starts) scrolls the pane on the ticks while the pointer is
    // beyond its edge.
    if (m_bDragging) SetAnimating(TRUE);
    // Takes the point by value, so the base class below still gets the unmapped one.
    UpdateHoverItem(point);
    return CDuiPanel::OnMouseMove(nFlags, point);
}

BOOL CSliderPane::OnControlMouseMove(UINT nFlags, CPoint point) {
    // The router has mapped the point to content coordinates already.
    UpdateHoverAt(point);
    return CDuiPanel::OnControlMouseMove(nFlags, point);
}

BOOL CSliderPane::OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CDlgBase* dialog = OwningDialog();
    const CControlBase* focus = dialog ? dialog->GetFocusControl() : nullptr;
    bool hasKeyboard = false;
    // The keyboard belongs to the pane when the focus is on it or on one of its ancestors; without
    // a dialog or a focused control the loop does not run.
    for (const CDuiObject* up = this; up && focus && !hasKeyboard; up = up->GetParentObject())
        hasKeyboard = up == focus;
    std::vector<CControlBase*> items;
    for (CControlBase* control : DisplayedControls()) {
        if (control->GetVisible()) items.push_back(control);
    }
    if (!hasKeyboard || nFlags != 0 || items.empty()) return CDuiPanel::OnControlKeyDown(nChar, nRepCnt, nFlags);
    const auto at = std::find(items.begin(), items.end(), m_current.Get());
    // -1 when nothing is selected or the selected item is no longer among the visible ones.
    const int current = at == items.end() ? -1 : static_cast<int>(at - items.begin());
    if (nChar == VK_RETURN) {
        if (current < 0) return FALSE;
        if (OnItemClick) OnItemClick(items[static_cast<size_t>(current)]);
        return TRUE;
    }
    const int extent = m_nDirection == 0 ? items.front()->GetRect().Height() : items.front()->GetRect().Width();
    const int view = m_nDirection == 0 ? m_rc.Height() : m_rc.Width();
    // The page is counted in whole items of the first one's size: a view of 300 with items of 40
    // gives 7. An item without extent counts as a page of 1, which avoids a division by zero.
    const int target = DuiListKeyTarget(nChar, current, static_cast<int>(items.size()), extent > 0 ? view / extent : 1);
    // A negative target means that the key moves nothing here, and the base class gets it.
    if (target < 0) return CDuiPanel::OnControlKeyDown(nChar, nRepCnt, nFlags);
    if (target != current) {
        CControlBase* item = items[static_cast<size_t>(target)];
        SelectItem(item);
        ScrollItemIntoView(item);
    }
    return TRUE;
}

void CSliderPane::ScrollItemIntoView(CControlBase* pItem) {
    const int overflow = m_nVirtualHeight - m_rc.Height();
    const int range = GetVScrollBar()->m_nMaxRange;
    // Besides leaving out panes with nothing to scroll, this keeps `overflow` from being zero in
    // the division below.
    if (m_nDirection != 0 || overflow <= 0 || range < 1) return;
    // The item's rectangle is in content coordinates: the pane shows the content from its offset down.
    const CRect rc = pItem->GetRect();
    int offset = GetVScrollOffset();
    // In a pane 300 high with content of 1000 and a range of 100, an item from 400 to 450 seen
    // from offset 0 needs offset 150, and the position becomes (15000 + 699) / 700 = 22. For an
    // item taller than the pane the second test decides, and its bottom edge is shown.
    if (rc.top - m_rc.top < offset) offset = rc.top - m_rc.top;
    if (rc.bottom - m_rc.top > offset + m_rc.Height()) offset = rc.bottom - m_rc.top - m_rc.Height();
    offset = std::clamp(offset, 0, overflow);
    // The position that gives the offset, rounded up so that the item shows whole.
    const int position = static_cast<int>((static_cast<long long>(offset) * range + overflow - 1) / overflow);
    GetVScrollBar()->SetCurPos(std::clamp(position, 0, range));
    GetVScrollBar()->UpdateControl(TRUE, FALSE);
    UpdateControl(TRUE, FALSE);
}

BOOL CSliderPane::OnLButtonUp(UINT nFlags, CPoint point) {
    // With the flag down, the next tick also ends the animation that the drag kept going.
    m_bDragging = FALSE;
    m_nDragIndex = -1;
    return CDuiPanel::OnLButtonUp(nFlags, point);
}

BOOL CSliderPane::OnScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) {
    // During a drag the pane scrolls on the ticks only, so other scrolling is swallowed.
    if (m_bDragging) return TRUE;
    // The content is about to move under a resting pointer, so the remembered child may no longer
    // be the one beneath it.
    m_hotChild.Reset();
    return CDuiPanel::OnScroll(bVertical, nFlags, point, nDelta);
}

BOOL CSliderPane::OnControlTimer() {
    BOOL changed = FALSE;
    if (m_bDragging) {
        BOOL moved = FALSE;
        // Uses the last reported point, so a pointer held still beyond the edge goes on scrolling
        // by one row a tick.
        if (m_ptLastMove.y < m_rc.top) {
            moved = GetVScrollBar()->ScrollRows(-1);
        } else if (m_ptLastMove.y > m_rc.bottom) {
            moved = GetVScrollBar()->ScrollRows(1);
        }
        if (moved) {
            GetVScrollBar()->UpdateControl(TRUE, FALSE);
            UpdateControl(TRUE, FALSE);
            changed = TRUE;
        }
    }
    if (m_bRedraw) {
        m_bRedraw = FALSE;
        UpdateControl(TRUE, FALSE);
        changed = TRUE;
    }
    // Only a drag needs further ticks; a marker change is done with this one.
    SetAnimating(m_bDragging);
    // The base class stands first in the expression, so that it runs even when `changed` is
    // already set.
    return CDuiPanel::OnControlTimer() || changed;
}

// ---- Drawing -----------------------------------------------------------------------------------------

std::vector<CControlBase*> CSliderPane::DisplayedControls() const {
    std::vector<CControlBase*> controls;
    for (const auto& item : m_vecItems) {
        if (item && item->control) controls.push_back(item->control);
    }
    // Controls without an item follow those that have one; the search keeps a control that is in
    // both lists from being drawn twice.
    for (CControlBase* control : m_vecItemsInUse) {
        if (std::find(controls.begin(), controls.end(), control) == controls.end()) controls.push_back(control);
    }
    return controls;
}

BOOL CSliderPane::DrawSubControls(CDC& dc, CRect rcUpdate) {
    // Held for the whole paint. The mutex is not recursive, so nothing called from here may lock
    // it again on this thread.
    std::lock_guard<std::mutex> guard(m_lock);
    const bool dragOver = IsPageDragOver();
    if (!dragOver && !m_bNeedScroll) return CDuiPanel::DrawSubControls(dc, rcUpdate);

    const int width = m_rc.Width();
    const int height = m_rc.Height();
    const int dy = GetVScrollOffset();
    const int dx = GetHScrollOffset();
    const int vbar = height < m_nVirtualHeight ? m_nScrollWidth : 0;
    const int hbar = width < m_nVirtualWidth ? m_nScrollWidth : 0;
    // The bitmap is addressed with the pane's own coordinates and so includes the space to its
    // left and above: a pane at left 20 with a virtual width of 500 needs 520.
    const int bitmapWidth = width < m_nVirtualWidth ? m_rc.left + m_nVirtualWidth : m_rc.right - vbar;
    const int bitmapHeight = height < m_nVirtualHeight ? m_rc.top + m_nVirtualHeight : m_rc.bottom - hbar;
    const int visibleWidth = width - vbar;
    const int visibleHeight = height - hbar;

    CDC memDC;
    CBitmap bitmap;
    // With no area to paint or no bitmap to be had, the base class paints instead.
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || visibleWidth <= 0 || visibleHeight <= 0 ||
        !memDC.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, bitmapWidth, bitmapHeight)) {
        return CDuiPanel::DrawSubControls(dc, rcUpdate);
    }
    HBITMAP oldBitmap = memDC.SelectObject(&bitmap);
    // Brings the background already in `dc` to the scrolled position, so that it lies behind items
    // that do not fill their area. With dy at 120 it lands 120 lower in the bitmap.
    memDC.BitBlt(m_rc.left + dx, m_rc.top + dy, visibleWidth, visibleHeight, &dc, m_rc.left, m_rc.top, SRCCOPY);

    // While an item is dragged it is drawn apart and laid over the others under the cursor.
    CControlBase* dragged = nullptr;
    if (m_bDragging && m_nDragIndex >= 0 && m_nDragIndex < static_cast<int>(m_vecItems.size())) {
        dragged = m_vecItems[static_cast<size_t>(m_nDragIndex)]->control;
    }
    CDC dragDC;
    CBitmap dragBitmap;
    HBITMAP oldDragBitmap = nullptr;
    if (dragged && dragDC.CreateCompatibleDC(&dc) &&
        dragBitmap.CreateCompatibleBitmap(&dc, bitmapWidth, bitmapHeight)) {
        oldDragBitmap = dragDC.SelectObject(&dragBitmap);
        dragDC.BitBlt(m_rc.left + dx, m_rc.top + dy, visibleWidth, visibleHeight, &dc, m_rc.left, m_rc.top, SRCCOPY);
    } else {
        // Without its own bitmap the dragged item is drawn in its place like the others.
        dragged = nullptr;
    }

    CRect rcContent = rcUpdate;
    rcContent.OffsetRect(dx, dy);
    // The two members hold the offsets of the last buffered paint, so this tells whether the
    // content has scrolled since.
    const bool moved = dy != m_nVirtualTop || dx != m_nVirtualLeft;
    CRect rcDragged;
    for (CControlBase* control : DisplayedControls()) {
        if (control == GetVScrollBar() || control == GetHScrollBar() || !control->IsControlVisible()) continue;
        if (moved) control->SetUpdate(FALSE);
        if (control == dragged) {
            control->Draw(dragDC, rcContent);
            rcDragged = control->GetRect();
        } else {
            control->Draw(memDC, rcContent);
        }
    }
    if (dragged) {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        ::ScreenToClient(m_hWnd, &cursor);
        // Centres the dragged item on the cursor vertically and leaves its left edge alone: a
        // cursor at 200, dy at 120 and a height of 40 give a top of 300.
        const int top = cursor.y + dy - rcDragged.Height() / 2;
        memDC.BitBlt(rcDragged.left, top, rcDragged.Width(), rcDragged.Height(), &dragDC, rcDragged.left, rcDragged.top,
                     SRCCOPY);
        dragDC.SelectObject(oldDragBitmap);
    }
    // The bars do not scroll with the content, so they go straight into `dc`. The copy below
    // leaves out their strips and does not cover them.
    GetVScrollBar()->Draw(dc, GetVScrollBar()->GetRect());
    GetHScrollBar()->Draw(dc, GetHScrollBar()->GetRect());
    m_nVirtualTop = dy;
    m_nVirtualLeft = dx;
    dc.BitBlt(m_rc.left, m_rc.top, visibleWidth, visibleHeight, &memDC, m_rc.left + dx, m_rc.top + dy, SRCCOPY);
    // A bitmap must not be deleted while it is selected into a device context, so the old one goes
    // back before the destructors run.
    memDC.SelectObject(oldBitmap);
    // Drawn after the copy, which would otherwise paint over the frame.
    if (dragOver) DrawPaneDropFrame(dc, m_rc);
    return TRUE;
}
