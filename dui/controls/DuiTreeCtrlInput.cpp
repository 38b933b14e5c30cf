// CDuiTreeCtrl: hit tests, hover and tooltips, mouse, wheel and keys, and the events the tree reports.
#include <algorithm>

#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiTreeCtrl.h"

// ---- Hit tests -------------------------------------------------------------------------------------------

BOOL CDuiTreeCtrl::PtInRow(CPoint point, int nRow) {
    CRect rc = RowRect(nRow);
    if (rc.IsRectNull()) return FALSE;
    // Rows do not move sideways with the horizontal offset.
    rc.OffsetRect(m_rc.left, m_rc.top - m_nScrollY);
    // Row rectangles are in content coordinates, so the scroll offset is subtracted: with m_rc.top
    // 100 and m_nScrollY 40, a row at 60 to 80 is hit from y 120 up to, but not including, 140.
    return rc.PtInRect(point);
}

BOOL CDuiTreeCtrl::PtInRowCheck(CPoint point, int nRow) {
    CRect rc = CheckRect(nRow);
    if (rc.IsRectNull()) return FALSE;
    // Unlike the row itself, the check box moves with the horizontal offset, so both offsets
    // apply.
    rc.OffsetRect(m_rc.left - m_nScrollX, m_rc.top - m_nScrollY);
    return rc.PtInRect(point);
}

BOOL CDuiTreeCtrl::PtInToggleBox(CPoint point, int nRow) {
    const CRect row = RowRect(nRow);
    // Tested before NodeAtRow, which returns a reference and so cannot answer that there is no
    // such row.
    if (row.IsRectNull()) return FALSE;
    const TreeNodeInfo& node = NodeAtRow(nRow);
    if (!m_pImageToggle || node.nChildCount == 0) return FALSE;
    // The box is one toggle width wide, indented by the level and as tall as the row: with
    // m_sizeToggle.cx 16, level 2 covers 32 to 48 before the offsets. PtInRect leaves out the
    // right edge, so the boxes of neighbouring levels do not overlap.
    CRect box(node.nLevel * m_sizeToggle.cx, row.top, (node.nLevel + 1) * m_sizeToggle.cx, row.bottom);
    box.OffsetRect(m_rc.left - m_nScrollX, m_rc.top - m_nScrollY);
    return box.PtInRect(point);
}

BOOL CDuiTreeCtrl::PtInRowToggle(CPoint point, int nRow) {
    // The items count as toggle areas too.
    return PtInToggleBox(point, nRow) || PtInRowItem(point, nRow) >= 0;
}

int CDuiTreeCtrl::PtInRowItem(CPoint point, int nRow) {
    const TreeNodeInfo* node = GetNodeAt(nRow);
    if (!node || RowRect(nRow).IsRectNull()) return -1;
    // Items beyond the column count cannot be hit, even if the node holds more of them.
    const int items = std::min(static_cast<int>(node->vecItem.size()), GetColumnCount());
    for (int i = 0; i < items; ++i) {
        CRect rc = ItemRect(nRow, i);
        rc.OffsetRect(m_nLeftPos + m_rc.left - m_nScrollX, m_rc.top - m_nScrollY);
        if (rc.PtInRect(point)) return i;
    }
    return -1;
}

int CDuiTreeCtrl::RowAtPoint(CPoint point) {
    EnsureLayout();
    if (!m_rc.PtInRect(point)) return -1;
    // The window y becomes a content y: with m_rc.top 100, m_nScrollY 250 and y 130, the lookup
    // gets 280. The cast comes first so that the sum is done in 64 bits.
    const int row = m_rows.RowBelow(static_cast<int64_t>(point.y) - m_rc.top + m_nScrollY);
    // PtInRow has the last word on the row found: a point outside its rectangle answers -1.
    return row >= 0 && PtInRow(point, row) ? row : -1;
}

// ---- Tooltips --------------------------------------------------------------------------------------------

void CDuiTreeCtrl::ShowItemTip(int nNodeId, int nItem, const CString& strText) {
    if (!GetNode(nNodeId)) return;
    // The vertical offset is part of the key because the tip's rectangle is in window coordinates:
    // after a scroll the same item needs a new one.
    if (nNodeId == m_nTipNodeId && nItem == m_nTipItem && m_nScrollY == m_nTipScrollY) return;
    const TreeItemInfo* item = GetSubItem(nNodeId, nItem);
    if (item && (item->bTitleTruncated || item->bContentTruncated)) {
        CRect rc = GetItemRect(nNodeId, nItem);
        rc.OffsetRect(m_rc.left - m_nScrollX, m_rc.top - m_nScrollY);
        SetTooltip(this, strText, rc, TRUE, 0);
    } else {
        ClearTooltip();
    }
    // Recorded even when no tip was set, so that a repeated call for the same item returns early.
    m_nTipNodeId = nNodeId;
    m_nTipItem = nItem;
    m_nTipScrollY = m_nScrollY;
}

void CDuiTreeCtrl::ClearItemTip() {
    // Only a tip of the tree's own is cleared: a move over the tree leaves other tips alone.
    if (m_nTipNodeId == 0 && m_nTipItem == -1 && m_nTipScrollY == 0) return;
    ClearTooltip();
    m_nTipNodeId = 0;
    m_nTipItem = -1;
    m_nTipScrollY = 0;
}

// Reads the nHoverItem that UpdateHoverItem stored, so that must run first for the row. If both
// title and content are truncated, the title wins.
void CDuiTreeCtrl::HandleItemTip(int nRow) {
    const TreeNodeInfo* node = GetNodeAt(nRow);
    const TreeItemInfo* item = node ? GetSubItem(node->nNodeId, node->nHoverItem) : nullptr;
    if (item && item->bTitleTruncated) {
        ShowItemTip(node->nNodeId, node->nHoverItem, item->strTitle);
    } else if (item && item->bContentTruncated) {
        ShowItemTip(node->nNodeId, node->nHoverItem, item->strContent);
    } else {
        ClearItemTip();
    }
}

// ---- Mouse -----------------------------------------------------------------------------------------------

void CDuiTreeCtrl::UpdateHoverItem(int nRow, CPoint point, BOOL& bChanged) {
    TreeNodeInfo* node = GetNodeAt(nRow);
    if (!node) return;
    const int item = PtInRowItem(point, nRow);
    // bChanged is raised here but not cleared, so the caller has to start it at FALSE.
    if (item != node->nHoverItem) bChanged = TRUE;
    node->nHoverItem = item;
}

void CDuiTreeCtrl::SendNodeMessage(DuiEventKind kind, int nRow, int nItem) {
    // The parent gets the node id, not the row number; nItem is -1 when the pointer was on no
    // item.
    SendParentMessage(DuiEvent(kind, static_cast<WPARAM>(NodeAtRow(nRow).nNodeId), nItem));
}

BOOL CDuiTreeCtrl::OnControlMouseMove(UINT, CPoint point) {
    if (m_vecNode.empty()) return FALSE;
    EnsureLayout();
    const int oldHover = m_nHoverRow;
    BOOL changed = FALSE;
    if (!m_rc.PtInRect(point)) {
        m_nHoverRow = -1;
    } else if (IsRowValid(m_nHoverRow) && PtInRow(point, m_nHoverRow)) {
        // Still on the same row: no row search is needed, and the answer is FALSE even if the item
        // changed and a repaint was asked for.
        UpdateHoverItem(m_nHoverRow, point, changed);
        if (changed) UpdateControl(TRUE, FALSE);
        if (m_bGridTooltip) HandleItemTip(m_nHoverRow);
        return FALSE;
    } else {
        m_nHoverRow = -1;
        if (IsRowValid(m_nCurrentRow) && PtInRow(point, m_nCurrentRow)) {
            // The current row is never the hover row.
            UpdateHoverItem(m_nCurrentRow, point, changed);
            if (m_bGridTooltip) HandleItemTip(m_nCurrentRow);
        } else if (const int row = RowAtPoint(point); row >= 0) {
            // The tip for a newly entered row waits for the next move inside it, which takes the
            // branch for an unchanged hover row.
            m_nHoverRow = row;
            UpdateHoverItem(row, point, changed);
        }
    }
    // Moving from hover row 3 to the current row leaves m_nHoverRow at -1, which differs from 3
    // and so repaints.
    if (m_nHoverRow == oldHover && !changed) return FALSE;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

BOOL CDuiTreeCtrl::PressRow(CPoint point, DuiEventKind kind) {
    if (m_vecNode.empty()) return FALSE;
    SetWindowFocus();
    BOOL unused = FALSE;
    if (IsRowValid(m_nHoverRow)) {
        // Kept in a local because m_nHoverRow may be reset below while the row is still needed for
        // the event.
        const int row = m_nHoverRow;
        // A press on the toggle box only opens or closes the node (at its release); a press on an item
        // selects the row and reports the item, as in the grid and the list.
        if (!PtInRow(point, row) || PtInRowCheck(point, row) || PtInToggleBox(point, row)) return FALSE;
        UpdateHoverItem(row, point, unused);
        if (row == m_nCurrentRow) return FALSE;
        // Without this flag the press is still reported, but the current row stays as it was.
        if (m_bEnableDownRow) {
            m_nCurrentRow = row;
            m_nHoverRow = -1;
        }
        UpdateControl(TRUE, FALSE);
        SendNodeMessage(kind, row, NodeAtRow(row).nHoverItem);
        return TRUE;
    }
    if (IsRowValid(m_nCurrentRow)) {
        const int row = m_nCurrentRow;
        if (!PtInRow(point, row) || PtInRowCheck(point, row)) return FALSE;
        UpdateHoverItem(row, point, unused);
        SendNodeMessage(kind, row, NodeAtRow(row).nHoverItem);
        return TRUE;
    }
    return FALSE;
}

BOOL CDuiTreeCtrl::OnControlLButtonDown(UINT, CPoint point) { return PressRow(point, DuiEventKind::RowPressed); }

BOOL CDuiTreeCtrl::OnControlRButtonDown(UINT, CPoint point) { return PressRow(point, DuiEventKind::RowRButtonDown); }

BOOL CDuiTreeCtrl::OnControlLButtonUp(UINT, CPoint point) {
    if (m_vecNode.empty()) return FALSE;
    // A press that selected the row turned it from hover row into current row, so the release then
    // finds it through m_nCurrentRow.
    const int row = IsRowValid(m_nHoverRow) ? m_nHoverRow : (IsRowValid(m_nCurrentRow) ? m_nCurrentRow : -1);
    if (row < 0 || !PtInRow(point, row)) return FALSE;
    TreeNodeInfo& node = NodeAtRow(row);
    if (PtInRowCheck(point, row)) {
        // Any state other than 1 becomes 1: a node at 2 goes to 1 first and to 0 on the next
        // click.
        node.nCheck = node.nCheck == 1 ? 0 : 1;
        UpdateControl(TRUE, FALSE);
        SendParentMessage(DuiEvent(DuiEventKind::CheckChanged, static_cast<WPARAM>(node.nNodeId), node.nCheck));
        return TRUE;
    }
    if (PtInRowToggle(point, row)) {
        // Only the node's subtree is laid out again.
        SetNodeCollapsed(node.nNodeId, !node.bCollapsed);
        return TRUE;
    }
    return FALSE;
}

BOOL CDuiTreeCtrl::OnControlLButtonDblClk(UINT, CPoint point) {
    if (m_vecNode.empty() || !m_rc.PtInRect(point)) return FALSE;
    // The row is looked up from the point, so this does not depend on an earlier mouse move having
    // set the hover row.
    const int row = RowAtPoint(point);
    if (row < 0 || PtInRowCheck(point, row) || PtInToggleBox(point, row)) return FALSE;
    SendNodeMessage(DuiEventKind::ItemDblClk, row, PtInRowItem(point, row));
    return TRUE;
}

// ---- Keys ------------------------------------------------------------------------------------------------

CDuiRowControl::KeyRows CDuiTreeCtrl::GetKeyRows() {
    EnsureLayout();
    // The last value is how many rows of the standard height fit the view: 300 / 24 gives 12. The
    // lower bound of 1 avoids a division by zero.
    return KeyRows{0, GetNodeCount(), m_nCurrentRow, m_rc.Height() / std::max(m_nRowHeight, 1)};
}

void CDuiTreeCtrl::SetKeyRow(int nRow) {
    // Set before EnsureVisible and the repaint, so both work with the new current row. No event is
    // sent to the parent from here.
    m_nCurrentRow = nRow;
    EnsureVisible(NodeAtRow(nRow).nNodeId);
    UpdateControl(TRUE, FALSE);
}

// ---- Messages --------------------------------------------------------------------------------------------

CString CDuiTreeCtrl::RowLinkAction(WPARAM row, LPARAM part) {
    // Despite its name, row carries a node id, the same value SendNodeMessage puts into its
    // events.
    const TreeItemInfo* item = GetSubItem(static_cast<int>(row), static_cast<int>(part));
    return item ? item->strLinkAction : CString();
}
