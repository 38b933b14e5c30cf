// CDuiGridCtrl: hit tests, mouse, wheel and keys, the events the grid reports, column resizing, the
// sorting header click and the paging strip.
#include <algorithm>

#include "dui/controls/DuiGridCtrl.h"
#include "dui/controls/DuiScroll.h"
#include "dui/core/DlgBase.h"

namespace {

// The grab zone reaches this far to both sides of a separator. Without a separator image it is
// still 4 pixels wide: a header ending at 100 can be grabbed from 98 to 101.
constexpr int kSeparatorSlack = 2;
constexpr int kPopupWidth = 400;
constexpr int kPopupHeight = 70;

}  // namespace

// ---- Hit tests -------------------------------------------------------------------------------------------

CPoint CDuiGridCtrl::RowOrigin() const {
    // The origin is where row 0 of the whole grid would stand, so that rectangles counted from row
    // 0 can be shifted by it. With a header of 30, a top of 100, no scroll, a first page row of 20
    // and rows of 25, it is 130 - 500 = -370, and row 20, at 500, lands at 130, just under the
    // header. The product is taken in 64 bits because a long grid can pass the range of int.
    const int64_t y = static_cast<int64_t>(m_nHeaderHeight) + m_rc.top - m_nVirtualTop -
                      static_cast<int64_t>(FirstPageRow()) * RowHeight();
    // The horizontal scroll is left out here: fixed columns do not move with it, so callers
    // subtract m_nVirtualLeft where it applies.
    return CPoint(m_rc.left, static_cast<int>(std::clamp<int64_t>(y, INT_MIN, INT_MAX)));
}

BOOL CDuiGridCtrl::PtInRow(CPoint point, int nRow) const {
    // Only the rows of the page in view, and only below the header: a row scrolled under the header
    // or one of another page is not under the pointer.
    if (!IsRowValid(nRow) || nRow < FirstPageRow() || nRow >= FirstPageRow() + RowsOnPage()) return FALSE;
    if (point.y < m_rc.top + m_nHeaderHeight || point.y >= m_rc.bottom) return FALSE;
    // The row's rectangle is in grid coordinates and must be shifted by the origin before it is
    // compared with the pointer.
    CRect rc = GetRowRect(nRow);
    const CPoint origin = RowOrigin();
    rc.OffsetRect(origin.x, origin.y);
    return rc.PtInRect(point);
}

// The row comes from a division instead of a search, so the cost does not grow with the row count:
// 60 pixels below the origin with rows of 25 is row 2. PtInRow then turns down rows of another
// page and rows hidden by the header, which the division cannot tell apart.
int CDuiGridCtrl::RowAtPoint(CPoint point) const {
    const int64_t dy = static_cast<int64_t>(point.y) - RowOrigin().y;
    // The sign is tested before dividing because integer division rounds towards zero: -10 / 25
    // would give row 0.
    if (dy < 0 || GetRowCount() == 0) return -1;
    const int64_t row = dy / RowHeight();
    if (row >= GetRowCount()) return -1;
    return PtInRow(point, static_cast<int>(row)) ? static_cast<int>(row) : -1;
}

// This tests the check box rectangle alone, neither the page nor the header edge, so a caller that
// needs those asks PtInRow as well.
BOOL CDuiGridCtrl::PtInRowCheck(CPoint point, int nRow) const {
    CRect rc = GetRowCheckRect(nRow);
    if (rc.IsRectEmpty()) return FALSE;
    const CPoint origin = RowOrigin();
    rc.OffsetRect(origin.x - m_nVirtualLeft, origin.y);
    // With a fixed column the check box stays in place, so the scroll just subtracted is added
    // back: a scroll of 40 gives -40 + 40 = 0.
    if (m_nFixedColumnCount > 0 && m_nVirtualLeft > 0) rc.OffsetRect(m_nVirtualLeft, 0);
    return rc.PtInRect(point);
}

// Gives the column of the cell under the pointer, or -1. Columns are tried from the left, so where
// a scrolled cell lies beneath a fixed one the fixed one, having the lower index, wins. The page
// and the header are not checked here.
int CDuiGridCtrl::PtInRowItem(CPoint point, int nRow) const {
    if (!IsRowValid(nRow)) return -1;
    // A row may hold fewer cells than the grid has columns, or more; the smaller count keeps both
    // lookups in range.
    const int cells =
        std::min(static_cast<int>(m_vecRowInfo[static_cast<size_t>(nRow)].vecItems.size()), GetColumnCount());
    const CPoint origin = RowOrigin();
    for (int j = 0; j < cells; ++j) {
        CRect rc = GetItemRect(nRow, j);
        rc.OffsetRect(origin.x - m_nVirtualLeft, origin.y);
        if (j < m_nFixedColumnCount && m_nVirtualLeft > 0) rc.OffsetRect(m_nVirtualLeft, 0);
        // The first cell starts m_nLeftPos further in, so a point in the room before it belongs to
        // no cell.
        if (j == 0) rc.left += m_nLeftPos;
        if (rc.PtInRect(point)) return j;
    }
    return -1;
}

// Where the zones of two narrow columns overlap, the left column is taken. The zone is as high as
// the header, so a grid with a header height of 0 offers no separator to drag.
int CDuiGridCtrl::SeparatorAtPoint(CPoint point) const {
    const int width = m_pImageColumnSep ? m_sizeColumnSep.cx : 0;
    for (int j = 0; j < GetColumnCount(); ++j) {
        const CRect& header = m_vecColumnInfo[static_cast<size_t>(j)].rcHeader;
        // With a header ending at 100 and a separator image 3 wide the zone is 98 to 105, the
        // right end excluded.
        CRect zone(header.right - kSeparatorSlack, 0, header.right + width + kSeparatorSlack, m_nHeaderHeight);
        zone.OffsetRect(m_rc.left - m_nVirtualLeft, m_rc.top);
        if (zone.PtInRect(point)) return j;
    }
    return -1;
}

// The hot cell is kept in the row itself, and -1 is stored when the pointer is beside the cells.
// An invalid row is ignored.
void CDuiGridCtrl::UpdateHoverItem(int nRow, CPoint point) {
    if (GridRowInfo* row = GetRowInfo(nRow)) row->nHoverItem = PtInRowItem(point, nRow);
}

// The row already hovered is tried first, then the current row, and only then is the row searched
// for. The current row gets its hot cell and tip but does not become the hover row; PressRow
// relies on that to tell a press on it from a press on another row.
void CDuiGridCtrl::TrackHoverRow(CPoint point) {
    if (!m_rc.PtInRect(point)) {
        m_nHoverRow = -1;
    } else if (IsRowValid(m_nHoverRow) && PtInRow(point, m_nHoverRow)) {
        UpdateHoverItem(m_nHoverRow, point);
        HandleItemTip(m_nHoverRow);
    } else {
        m_nHoverRow = -1;
        if (IsRowValid(m_nDownRow) && PtInRow(point, m_nDownRow)) {
            UpdateHoverItem(m_nDownRow, point);
            HandleItemTip(m_nDownRow);
        } else if (int row = RowAtPoint(point); row >= 0) {
            m_nHoverRow = row;
            UpdateHoverItem(row, point);
        }
    }
}

// ---- Tooltips --------------------------------------------------------------------------------------------

void CDuiGridCtrl::ShowItemTip(int nRow, int nItem, const CString& strTip) {
    // Moves within one cell end here, so the tooltip is not set again for each of them. The scroll
    // position is part of the test because scrolling moves the cell's rectangle while its row and
    // column stay the same.
    if (nRow == m_nTipRow && nItem == m_nTipItem && m_nVirtualTop == m_nTipVirtualTop) return;
    const GridItemInfo* item = GetSubItem(nRow, nItem);
    if (item && (item->bTitleTruncated || item->bContentTruncated)) {
        CRect rc = GetItemRect(nRow, nItem);
        const CPoint origin = RowOrigin();
        // A fixed column is drawn without the horizontal scroll, so its tip rectangle must not be
        // shifted by it either.
        rc.OffsetRect(origin.x - (nItem < m_nFixedColumnCount ? 0 : m_nVirtualLeft), origin.y);
        SetTooltip(this, strTip, rc, TRUE, 0);
    } else {
        ClearTooltip();
    }
    m_nTipRow = nRow;
    m_nTipItem = nItem;
    m_nTipVirtualTop = m_nVirtualTop;
}

void CDuiGridCtrl::ClearItemTip() {
    // The values -1, -1 and 0 together mean that no cell is noted. Leaving here in that state
    // keeps a plain mouse move from clearing a tooltip the grid did not set.
    if (m_nTipRow == -1 && m_nTipItem == -1 && m_nTipVirtualTop == 0) return;
    ClearTooltip();
    m_nTipRow = -1;
    m_nTipItem = -1;
    m_nTipVirtualTop = 0;
}

// The title goes before the content: when both are cut off, the tip shows the title. A pointer
// beside the cells, or on a cell shown in full, clears the tip.
void CDuiGridCtrl::HandleItemTip(int nRow) {
    if (!m_bGridTooltip) return;
    const GridRowInfo* row = GetRowInfo(nRow);
    const GridItemInfo* item = row ? GetSubItem(nRow, row->nHoverItem) : nullptr;
    if (item && item->bTitleTruncated) {
        ShowItemTip(nRow, row->nHoverItem, item->strTitle);
    } else if (item && item->bContentTruncated) {
        ShowItemTip(nRow, row->nHoverItem, item->Content());
    } else {
        ClearItemTip();
    }
}

// ---- Mouse -----------------------------------------------------------------------------------------------

BOOL CDuiGridCtrl::OnControlMouseMove(UINT nFlags, CPoint point) {
    if (GetRowCount() == 0) return FALSE;
    // The hover state is copied before TrackHoverRow changes it. The comparison at the end
    // repaints only when something visible differs, which matters because moves arrive in great
    // numbers.
    const int oldHover = m_nHoverRow;
    auto hotOf = [this](int row) { return IsRowValid(row) ? m_vecRowInfo[static_cast<size_t>(row)].nHoverItem : -1; };
    const int oldHot = hotOf(m_nHoverRow);
    const int oldCurrentHot = hotOf(m_nDownRow);
    const int oldSepState = m_nSepState;
    const BOOL oldCheckHover = m_bHeaderCheckHover;
    const BOOL oldHoverSep = m_bHoverSep;
    const bool inside = m_rc.PtInRect(point) != FALSE;
    m_ptPointer = point;
    m_bPointerSeen = TRUE;
    TrackHoverRow(point);

    // The header check box is kept relative to the control and does not follow the horizontal
    // scroll. An m_nHeaderCheck of -1 means the header has none.
    CRect check = m_rcHeaderCheck;
    check.OffsetRect(m_rc.left, m_rc.top);
    m_bHeaderCheckHover = inside && check.PtInRect(point) && m_nHeaderCheck != -1 && m_nHeaderHeight > 0;

    if (m_bModifyColumnWidth && inside) {
        if (m_nSepState == 2) {
            // The pointer is turned into the coordinates of the header rectangles: at 250, with
            // the control at 10 and a scroll of 40, x is 280.
            ResizeColumnTo(m_nResizeColumn, point.x + m_nVirtualLeft - m_rc.left);
            return TRUE;
        }
        // While the left button is held without a drag, the separator state and the cursor stay as
        // they are, so pulling from a row across a separator does not look like a resize.
        if (!(nFlags & MK_LBUTTON)) {
            m_nSepState = 0;
            m_bHoverSep = SeparatorAtPoint(point) >= 0;
            m_hCursor = ::LoadCursor(nullptr, m_bHoverSep ? IDC_SIZEWE : IDC_ARROW);
            if (m_bHoverSep != oldHoverSep) ::SetCursor(m_hCursor);
        }
    }

    if (m_nHoverRow == oldHover && hotOf(m_nHoverRow) == oldHot && hotOf(m_nDownRow) == oldCurrentHot &&
        m_nSepState == oldSepState && m_bHeaderCheckHover == oldCheckHover && m_bHoverSep == oldHoverSep) {
        return FALSE;
    }
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// A press of either button on the rows: the hover row, else the current row, outside its check box.
// With "down-row" the hover row becomes the current row. FALSE when no row took it.
BOOL CDuiGridCtrl::PressRow(CPoint point, DuiEventKind kind, bool bRight) {
    // No hover row usually means the pointer is on the current row, which TrackHoverRow keeps out
    // of m_nHoverRow. A repeated left or right press there is still handled, but needs no repaint
    // because the choice does not change.
    if (!IsRowValid(m_nHoverRow)) {
        if (!IsRowValid(m_nDownRow) || !PtInRowBody(point, m_nDownRow)) return FALSE;
        UpdateHoverItem(m_nDownRow, point);
        SendRowMessage(kind, m_nDownRow, m_vecRowInfo[static_cast<size_t>(m_nDownRow)].nHoverItem);
        return TRUE;
    }
    // A right press on the current row reports nothing.
    if ((bRight && m_nHoverRow == m_nDownRow) || !PtInRowBody(point, m_nHoverRow)) return FALSE;
    UpdateHoverItem(m_nHoverRow, point);
    // The hot cell is read before the block below sets m_nHoverRow to -1; afterwards the index
    // would be lost.
    const int hot = m_vecRowInfo[static_cast<size_t>(m_nHoverRow)].nHoverItem;
    if (m_bEnableDownRow && m_nHoverRow != m_nDownRow) {
        m_nDownRow = m_nHoverRow;
        m_nHoverRow = -1;
    }
    const int row = m_bEnableDownRow ? m_nDownRow : m_nHoverRow;
    UpdateControl(TRUE, FALSE);
    // The event goes out last, with the rows already updated and repainted. A handler may change
    // the rows, so nothing after it uses a row index.
    SendRowMessage(kind, row, hot);
    return TRUE;
}

BOOL CDuiGridCtrl::OnControlLButtonDown(UINT, CPoint point) {
    SetWindowFocus();
    // Separators come before the rows and before the test for an empty grid, so the columns of a
    // grid without rows can be grabbed too.
    if (!m_bIsDisable && m_bModifyColumnWidth) {
        const int column = SeparatorAtPoint(point);
        if (column >= 0) {
            const bool changed = m_nSepState != 2;
            m_nSepState = 2;
            m_nResizeColumn = column;
            if (changed) UpdateControl(FALSE, FALSE);
            return TRUE;
        }
    }
    if (GetRowCount() == 0) return FALSE;
    return PressRow(point, DuiEventKind::RowPressed, false) || PageButtonsDown(point);
}

// The order of the tests decides who gets the release: the end of a drag, the header check box, a
// sorting header, a row's check box, and last the row itself.
BOOL CDuiGridCtrl::OnControlLButtonUp(UINT, CPoint point) {
    if (!m_bIsDisable && m_bModifyColumnWidth) {
        const bool dragging = m_nSepState == 2;
        // The column is copied because the member is reset before the last resize uses it.
        const int column = m_nResizeColumn;
        m_nResizeColumn = -1;
        if (dragging) ResizeColumnTo(column, m_nVirtualLeft + point.x - m_rc.left);
        // Over a separator of the columns as they now are.
        m_nSepState = SeparatorAtPoint(point) >= 0 ? 1 : 0;
        // The release that ends a drag only ends it: it is no header click.
        if (dragging) return TRUE;
    }

    CRect check = m_rcHeaderCheck;
    check.OffsetRect(m_rc.left, m_rc.top);
    if (m_nHeaderCheck != -1 && m_nHeaderHeight > 0 && m_rc.PtInRect(point) && check.PtInRect(point)) {
        m_nHeaderCheck = m_nHeaderCheck == 1 ? 0 : 1;
        for (GridRowInfo& row : m_vecRowInfo.Records()) {
            // Rows with -1 have no check box and must keep that value, or one would appear in
            // them.
            if (row.nCheck != -1) row.nCheck = m_nHeaderCheck;
        }
        UpdateControl(TRUE, FALSE);
        // A row index of -1 tells the parent that the header's box was clicked and that the new
        // state applies to all rows with a box.
        SendParentMessage(DuiEvent(DuiEventKind::CheckChanged, static_cast<WPARAM>(-1), m_nHeaderCheck));
        return TRUE;
    }

    if (HeaderClickSort(point)) return TRUE;
    if (GetRowCount() == 0) return FALSE;

    const int checkRow = IsRowValid(m_nHoverRow) ? m_nHoverRow : (IsRowValid(m_nDownRow) ? m_nDownRow : -1);
    // PtInRow is needed beside PtInRowCheck, since a box scrolled under the header would otherwise
    // still take the click.
    if (checkRow >= 0 && PtInRow(point, checkRow) && PtInRowCheck(point, checkRow)) {
        ClickRowCheck(m_vecRowInfo, checkRow, m_bSingleCheck);
        return TRUE;
    }

    // HeaderClickSort can set m_bHeaderHit and still return FALSE, for a column of hosted
    // controls. The hover row is then passed over, so a click on that header is not credited to
    // it.
    const int clickRow = (!IsRowValid(m_nHoverRow) || m_bHeaderHit) ? m_nDownRow : m_nHoverRow;
    if (IsRowValid(clickRow) && PtInRowBody(point, clickRow)) {
        UpdateHoverItem(clickRow, point);
        SendRowMessage(DuiEventKind::RowClicked, clickRow, m_vecRowInfo[static_cast<size_t>(clickRow)].nHoverItem);
        return TRUE;
    }
    return FALSE;
}

// The row is looked up from the point, not taken from the hover state. A double click inside the
// control counts as handled even when it meets no row; one on a check box sends no event.
BOOL CDuiGridCtrl::OnControlLButtonDblClk(UINT, CPoint point) {
    if (GetRowCount() == 0 || !m_rc.PtInRect(point)) return FALSE;
    const int row = RowAtPoint(point);
    if (row >= 0 && !PtInRowCheck(point, row)) SendRowMessage(DuiEventKind::ItemDblClk, row, PtInRowItem(point, row));
    return TRUE;
}

BOOL CDuiGridCtrl::OnControlRButtonDown(UINT, CPoint point) {
    // Unlike a left press, a right press on an empty grid does not take the focus.
    if (GetRowCount() == 0) return FALSE;
    SetWindowFocus();
    return PressRow(point, DuiEventKind::RowRButtonDown, true);
}

BOOL CDuiGridCtrl::OnControlRButtonUp(UINT, CPoint point) {
    if (GetRowCount() == 0) return FALSE;
    const int row = IsRowValid(m_nHoverRow) ? m_nHoverRow : (IsRowValid(m_nDownRow) ? m_nDownRow : -1);
    if (row < 0 || !PtInRowBody(point, row)) return FALSE;
    UpdateHoverItem(row, point);
    UpdateControl(TRUE, FALSE);
    SendRowMessage(DuiEventKind::RowRButtonUp, row, m_vecRowInfo[static_cast<size_t>(row)].nHoverItem);
    return TRUE;
}

// Here x is in header coordinates, and the column grows by the distance from its right edge to x:
// a width of 120, an edge at 300 and x at 330 give 150.
void CDuiGridCtrl::ResizeColumnTo(int nColumn, int x) {
    const GridColumnInfo* column = GetColumnInfo(nColumn);
    if (!column) return;
    int width = column->nWidth;
    // A width of -1 stands for the rest of the control, so it is made a number first: 500 wide
    // with the column starting at 320 gives 180. A column starting beyond the right edge counts as
    // 100.
    if (width == -1) {
        width = m_rc.Width() - column->rcHeader.left;
        if (width < 0) width = 100;
    }
    const int64_t resized = static_cast<int64_t>(width) + (x - column->rcHeader.right);
    // Dragging past the column's left edge is ignored, so the last accepted width stays.
    if (resized < 0) return;
    SetColumnWidth(nColumn, static_cast<int>(std::min<int64_t>(resized, INT_MAX)));
}

// ---- Keys ------------------------------------------------------------------------------------------------

CDuiRowControl::KeyRows CDuiGridCtrl::GetKeyRows() {
    // The keys walk the rows of the page in view.
    const int height = std::max(RowHeight(), 1);
    // The last value is how many whole rows fit under the header: (330 - 30) / 25 = 12.
    return KeyRows{FirstPageRow(), RowsOnPage(), m_nDownRow, (m_rc.Height() - m_nHeaderHeight) / height};
}

// The row is scrolled into view before the repaint, so the picture is made at the new scroll
// position. No event is sent from here.
void CDuiGridCtrl::SetKeyRow(int nRow) {
    m_nDownRow = nRow;
    EnsureVisible(nRow);
    UpdateControl(TRUE, FALSE);
}

// ---- Messages --------------------------------------------------------------------------------------------

CString CDuiGridCtrl::RowLinkAction(WPARAM row, LPARAM part) {
    // The column may be -1, from a press beside the cells; a missing cell gives an empty action.
    const GridItemInfo* item = GetSubItem(static_cast<int>(row), static_cast<int>(part));
    return item ? item->LinkAction() : CString();
}

void CDuiGridCtrl::OnPopupEvent(const DuiEvent& event) {
    if (event.Is(DuiEventKind::PageChosen)) {
        // A page outside 1..page count is taken as the nearest page.
        SetCurrentPage(static_cast<int>(std::clamp<WPARAM>(event.First(), 0, INT_MAX)));
    }
    CDuiRowControl::OnPopupEvent(event);
}

// ---- Header click and paging -----------------------------------------------------------------------------

BOOL CDuiGridCtrl::HeaderClickSort(CPoint point) {
    // This exit leaves m_bHeaderHit as it was; past it, each click sets the flag anew.
    if (m_bIsDisable || !m_bSortClick || m_nHeaderHeight <= 0) return FALSE;
    m_bHeaderHit = FALSE;
    for (int j = 0; j < GetColumnCount(); ++j) {
        const CRect& header = m_vecColumnInfo[static_cast<size_t>(j)].rcHeader;
        CRect rc(header.left, 0, header.right, m_nHeaderHeight);
        rc.OffsetRect(m_rc.left - (j < m_nFixedColumnCount ? 0 : m_nVirtualLeft), m_rc.top);
        if (!rc.PtInRect(point)) continue;
        m_bHeaderHit = TRUE;
        int mode = kSortAscending;
        // Clicks on the sorted column go from ascending to descending to default and back to
        // ascending. Another column starts at ascending.
        if (j == m_nSortColumn) {
            if (m_nSortMode == kSortAscending)
                mode = kSortDescending;
            else if (m_nSortMode == kSortDescending)
                mode = kSortDefault;
            else if (m_nSortMode == kSortDefault)
                mode = kSortAscending;
            else
                mode = kSortDescending;
        }
        // One hosted control in one row is enough to refuse the sort, unless the column has
        // bControlSort set. Rows too short to have this column are skipped.
        if (!m_vecColumnInfo[static_cast<size_t>(j)].bControlSort) {
            for (const GridRowInfo& row : m_vecRowInfo.Records()) {
                if (j < static_cast<int>(row.vecItems.size()) &&
                    row.vecItems[static_cast<size_t>(j)].HostedCount() > 0) {
                    return FALSE;  // a column of hosted controls is not sorted
                }
            }
        }
        SortColumn(j, mode);
        return TRUE;
    }
    return FALSE;
}

BOOL CDuiGridCtrl::PageButtonsDown(CPoint point) {
    if (!IsPaging()) return FALSE;
    if (m_rcPageUp.PtInRect(point)) {
        if (m_nCurrentPage <= 1) return FALSE;
        SetCurrentPage(m_nCurrentPage - 1);
        return TRUE;
    }
    if (m_rcPageDown.PtInRect(point)) {
        // Pages count from 1, and a next page exists when rows remain after this one. With 45 rows
        // and 20 to a page, page 2 leaves 5 and may advance; page 3 leaves -15 and may not.
        // Exactly 40 rows leave 0 on page 2, which is the last.
        if (static_cast<int64_t>(GetRowCount()) - static_cast<int64_t>(m_nPageRowSize) * m_nCurrentPage < 1)
            return FALSE;
        SetCurrentPage(m_nCurrentPage + 1);
        return TRUE;
    }
    if (m_rcPageNum.PtInRect(point) && !m_pagePopup) {
        OpenPagePopup();
        return TRUE;
    }
    return FALSE;
}

void CDuiGridCtrl::OpenPagePopup() {
    auto popup = std::make_unique<CPopupPageNum>(this, GetPageCount(), m_nCurrentPage);
    // The reference is taken before the popup is moved away, since the local pointer is empty
    // afterwards. While it answers non-null, PageButtonsDown opens no second popup.
    m_pagePopup = popup.get();
    // The popup ends at the left edge of the page-down button with the bottoms level: a button at
    // left 600 and bottom 500 gives 200 to 600 across and 430 to 500 down.
    const CRect rc(m_rcPageDown.left - kPopupWidth, m_rcPageDown.bottom - kPopupHeight, m_rcPageDown.left,
                   m_rcPageDown.bottom);
    // A popup whose window cannot be made is deleted by the opener: the reference then answers null.
    if (CDlgBase* dialog = GetParentDialog(TRUE)) {
        dialog->OpenDlgPopup(std::move(popup), rc, DUI_ID_GRID_PAGE_POPUP, TRUE);
    } else {
        OpenPopup(std::move(popup), rc, DUI_ID_GRID_PAGE_POPUP, TRUE);
    }
}
