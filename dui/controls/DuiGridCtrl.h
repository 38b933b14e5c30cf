// CDuiGridCtrl ("gridctrl"): a table with a header row of columns and a list of rows, one cell per
// column. A cell shows a title (with an optional second line), or a link text, an optional image and
// any controls hosted over it; a row may carry a check box, a left and a right image and its own
// colours. The header groups columns under captions ("hdgroup") and may show a check box for every
// row. A header click sorts by that column ("sort-click"), rows can be shown a page at a time
// ("page-row-size") with page buttons and a page-number popup, columns resize by dragging their edge,
// and cut-off cell texts show as tooltips.
//
// Everything the grid shows comes from its XML or from the insertion operations; everything it reports
// goes to its parent as control messages: pressed (row, cell), clicked (row, cell), double click (row,
// cell), check changed (row or -1 for the header, new state), right button down and up (row, cell).
//
// Rows are laid out by index: row i lies at i * row height in content coordinates, so a row's, a
// cell's and a check box's rectangle are computed when asked for, and only the rows in view are
// drawn or hit-tested. A paint and a scroll step cost the same for ten rows or a million. The rows
// are a CRowStore: a row inserted anywhere costs O(log n) and moves no other record, and a sort
// rearranges their order without moving the records.
#pragma once

#include <memory>
#include <vector>

#include "dui/controls/DuiRowControl.h"
#include "dui/controls/RowStore.h"
#include "dui/core/DlgPopup.h"
#include "foundation/ColorCenter.h"

class CPopupPageNum;

// The page-number popup's control id.
constexpr UINT DUI_ID_GRID_PAGE_POPUP = 1031;

// One header column.
struct GridColumnInfo {
    CRect rcHeader;  // content coordinates: running x, 0, x + width, header height
    CString strTitle;
    ARGB32 clrText = 0;                 // 0: the grid's "crheader"
    int nWidth = -1;                    // -1: the rest of the control's width
    UINT uAlignment = 0xFFFF;           // 0, 0x4000, 0x8000; 0xFFFF for any other word
    UINT uVAlignment = 0xFFFF;          // 0, 0x1000, 0x2000; 0xFFFF for any other word
    std::vector<CString> vecGroupKeys;  // group path: key k joins the names from the last down to k
    BOOL bControlSort = FALSE;          // sortable although its cells host controls
    CString strSepDraw;                 // "1": a data column separator after this column
};

// What a cell rarely has, kept apart so that a plain text cell stays small.
struct GridItemExtra {
    CString strContent;
    CString strLink;
    CString strLinkAction;
    std::unique_ptr<Gdiplus::Image> pImage;
    std::vector<CControlBase*> vecControls;  // hosted controls: children of the grid, owned there
};

// One cell.
struct GridItemInfo {
    CString strTitle;
    int nImageIndex = -1;  // frame of the grid's image strip, -1 none
    CSize sizeImage;       // the cell image's size (own image or a frame)
    ARGB32 clrText = 0;    // 0: not set
    BOOL bTitleTruncated = FALSE;
    BOOL bContentTruncated = FALSE;
    BOOL bUseTitleFont = FALSE;
    std::unique_ptr<GridItemExtra> pExtra;

    const CString& Content() const;
    const CString& Link() const;
    const CString& LinkAction() const;
    Gdiplus::Image* Image() const { return pExtra ? pExtra->pImage.get() : nullptr; }
    size_t HostedCount() const { return pExtra ? pExtra->vecControls.size() : 0; }
    GridItemExtra& Extra();
};

// One row.
struct GridRowInfo {
    CString strId;
    int nCheck = -1;       // -1 no check box, 0 unchecked, 1 checked
    int nImageIndex = -1;  // left frame of the grid's image strip
    int nRightImageIndex = -1;
    std::unique_ptr<Gdiplus::Image> pImage;       // own left image
    std::unique_ptr<Gdiplus::Image> pRightImage;  // own right image
    CSize sizeImage;
    CSize sizeRightImage;
    BOOL bRowColor = FALSE;
    ARGB32 clrText = 0;
    BOOL bRowBackColor = FALSE;
    ARGB32 clrBack = 0;
    int nHoverItem = -1;  // the cell last hit by the pointer in this row
    std::vector<GridItemInfo> vecItems;
};

class CDuiGridCtrl : public CDuiRowControl {
    DUI_DECLARE_CLASS(u"gridctrl", CDuiRowControl)

public:
    // Sort modes: ascending, descending, and the handler's default order.
    enum SortMode { kSortDescending = 0, kSortAscending = 1, kSortDefault = 2 };

    CDuiGridCtrl(HWND hWnd, CDuiObject* pParent);
    ~CDuiGridCtrl() override;

    // ---- CDuiObject / CControlBase ----
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The panel's loading, then the "column" and "row" elements; the layout last.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetControlRect(CRect rc) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDblClk(UINT nFlags, CPoint point) override;
    BOOL OnControlRButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlRButtonUp(UINT nFlags, CPoint point) override;
    // The page popup's choice shows that page; then the grid reports it as its own (27, page).
    void OnPopupEvent(const DuiEvent& event) override;

    // ---- Columns, rows and cells ----
    // Before `nIndex`, or appended when it is negative or past the end.
    BOOL InsertColumn(int nIndex, const CString& strTitle, int nWidth = -1, ARGB32 clrText = 0,
                      UINT uAlignment = 0xFFFF, UINT uVAlignment = 0xFFFF, const CString& strGroup = CString(),
                      const CString& strSepDraw = CString(), BOOL bControlSort = FALSE);
    // The new row's index. The current row stays on its record.
    int InsertRow(int nIndex, const CString& strId, int nImageIndex = -1, ARGB32 clrText = 0,
                  const CString& strImage = CString(), int nRightImageIndex = -1,
                  const CString& strRightImage = CString(), int nCheck = -1, ARGB32 clrBack = 0);
    // FALSE when the row or the column does not exist; missing cells up to `nItem` are made blank.
    BOOL SetSubItem(int nRow, int nItem, const CString& strTitle, const CString& strContent = CString(),
                    BOOL bUseTitleFont = FALSE, int nImageIndex = -1, ARGB32 clrText = 0,
                    const CString& strImage = CString());
    BOOL SetSubItemLink(int nRow, int nItem, const CString& strLink, const CString& strLinkAction = CString(),
                        int nImageIndex = -1, ARGB32 clrText = 0, const CString& strImage = CString());
    GridItemInfo* GetSubItem(int nRow, int nItem);
    GridRowInfo* GetRowInfo(int nRow);
    int GetRowCount() const { return static_cast<int>(m_vecRowInfo.size()); }
    int GetColumnCount() const { return static_cast<int>(m_vecColumnInfo.size()); }
    const GridColumnInfo* GetColumnInfo(int nColumn) const;
    // Sum of the widths; -1 counts as the rest of the control's width (100 when none is left).
    int GetColumnsWidth() const;
    // Stores the width and lays the grid out again; the laid-out width of the next column (0: none).
    int SetColumnWidth(int nColumn, int nWidth);
    // The row layout: scroll ranges, paging strip and page bounds.
    void CalcRowsPos();
    // Scrolls so that the row is in view; TRUE.
    BOOL EnsureVisible(int nRow);

    // Rectangles in content coordinates, computed from the index (empty for a row that does not exist).
    CRect GetRowRect(int nRow) const;
    CRect GetItemRect(int nRow, int nItem) const;
    // The row's check box: empty without a check box or without the check image.
    CRect GetRowCheckRect(int nRow) const;

    // ---- Sorting ----
    // Sorts the rows by the column in the mode (mode 2 asks the handler for its default order); TRUE.
    BOOL SortColumn(int nColumn, int nMode);
    // Rows nLow..nHigh (-1: the last row), stable; FALSE for a column that does not exist or a range of
    // fewer than two rows. The current row moves with its record; the hover row is the row under the
    // pointer again.
    BOOL SortNumber(int nColumn, int nMode, int nLow, int nHigh);
    BOOL SortText(int nColumn, int nMode, int nLow, int nHigh);
    // The text without ",", "/", ":", "\n" and "%".
    static CString RemoveNumberMarks(const CString& strText);
    // A cleaned cell title as a number: leading blanks, a sign, digits and a point, up to the first
    // character that does not fit; 0 when none fits. The decimal point is "." in every locale.
    static double ParseSortNumber(const CString& strText);
    int GetSortColumn() const { return m_nSortColumn; }
    int GetSortMode() const { return m_nSortMode; }

    // ---- Paging ----
    BOOL IsPaging() const;
    int GetPageCount() const;
    int GetCurrentPage() const { return m_nCurrentPage; }
    // Kept within 1..page count (1 without paging); the layout follows.
    void SetCurrentPage(int nPage);
    CPopupPageNum* GetPagePopup() const;
    CRect GetPageUpRect() const { return m_rcPageUp; }
    CRect GetPageDownRect() const { return m_rcPageDown; }
    CRect GetPageNumRect() const { return m_rcPageNum; }

    // ---- State ----
    int GetHoverRow() const { return m_nHoverRow; }
    int GetCurrentRow() const { return m_nDownRow; }
    int GetHeaderHeight() const { return m_nHeaderHeight; }
    int GetHeaderCheck() const { return m_nHeaderCheck; }
    int GetFirstViewRow() const { return m_nFirstViewRow; }
    int GetLastViewRow() const { return m_nLastViewRow; }
    int GetVirtualTop() const { return m_nVirtualTop; }
    int GetVirtualLeft() const { return m_nVirtualLeft; }
    int GetSeparatorState() const { return m_nSepState; }
    BOOL IsHeaderHit() const { return m_bHeaderHit; }
    void UpdateViewRange() override;
    // The row at a window point (its check box included), -1 when none.
    int RowAtPoint(CPoint point) const;
    // The cell of the row at a window point, -1 when none.
    int PtInRowItem(CPoint point, int nRow) const;
    BOOL PtInRow(CPoint point, int nRow) const;
    BOOL PtInRowCheck(CPoint point, int nRow) const;
    // The column whose separator zone holds the window point, -1 when none.
    int SeparatorAtPoint(CPoint point) const;

    // ---- Tooltips ----
    void ShowItemTip(int nRow, int nItem, const CString& strTip);
    void ClearItemTip();

protected:
    // Every child element goes through the panel's child pass ("column" and "row" make no control).
    // "column" and "row" are the grid's data, read by its own loading: they make no child control and
    // so do not count against the skin's element limit.
    bool IsDataElement(const CString& strName) const override { return strName == u"column" || strName == u"row"; }
    // The grid reads "row-height" itself: its rows follow at the next layout.
    void OnRowHeightChanged() override {}
    CString RowLinkAction(WPARAM row, LPARAM part) override;
    KeyRows GetKeyRows() override;
    void SetKeyRow(int nRow) override;
    LRESULT SendKeyRowEvent(DuiEventKind kind, int nRow) override {
        return SendParentMessage(DuiEvent(kind, static_cast<WPARAM>(nRow), -1));
    }
    // The header and the rows of the page in view.
    int64_t WheelContentHeight() override { return static_cast<int64_t>(RowsOnPage()) * RowHeight() + m_nHeaderHeight; }
    // Rows drawn and hit-tested by index: the row height is never below 1.
    int RowHeight() const { return m_nRowHeight > 0 ? m_nRowHeight : 1; }
    int ScrollWidth() const { return m_nScrollWidth; }
    int FirstPageRow() const;
    int RowsOnPage() const;
    // Offset from content to window coordinates of the rows: (control left, HH + top - VY), moved up by
    // the rows of the pages before.
    CPoint RowOrigin() const;
    void LayoutColumns();
    HRESULT SetGridImage(const CString& strValue, std::unique_ptr<Gdiplus::Image>& image, CSize& size, int frames);
    // A row's or a cell's image value: an image file, or else a frame index of the image strip.
    void LoadRowImage(const CString& strValue, std::unique_ptr<Gdiplus::Image>& image, CSize& size, int& nIndex);
    void LoadColumns(DuiXmlNode node);
    void LoadRows(DuiXmlNode node);
    GridItemInfo* PrepareItem(int nRow, int nItem, BOOL bUseTitleFont);
    void SetItemImage(GridItemInfo& item, int nImageIndex, const CString& strImage);
    // The stable sort of rows low..high by a key that `makeKey` makes of each row's title in the column
    // (an empty text for a missing cell).
    template <class Key, class MakeKey>
    BOOL SortRows(int nColumn, int nMode, int nLow, int nHigh, MakeKey makeKey);
    void ResizeColumnTo(int nColumn, int x);
    void UpdateHoverItem(int nRow, CPoint point);
    // The hover row (and its cell) for the pointer at a window point; over the current row there is none.
    void TrackHoverRow(CPoint point);
    // The rows hold other records: the tooltip goes and the hover row is found again under the pointer.
    void RetrackHoverRow();
    void HandleItemTip(int nRow);
    BOOL PressRow(CPoint point, DuiEventKind kind, bool bRight);
    BOOL HeaderClickSort(CPoint point);
    BOOL PageButtonsDown(CPoint point);
    void OpenPagePopup();
    void SendRowMessage(DuiEventKind kind, int nRow, int nItem) {
        SendParentMessage(DuiEvent(kind, static_cast<WPARAM>(nRow), nItem));
    }
    BOOL IsRowValid(int nRow) const { return nRow >= 0 && nRow < GetRowCount(); }
    // Pressed on the row outside its check box.
    BOOL PtInRowBody(CPoint point, int nRow) const { return PtInRow(point, nRow) && !PtInRowCheck(point, nRow); }

    // Drawing steps (DuiGridCtrlDraw.cpp).
    void DrawGrid(CDC& dc);
    void DrawHeader(Gdiplus::Graphics& graphics, const Gdiplus::Font& titleFont);
    void DrawRow(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const Gdiplus::Font& titleFont, int nRow);
    void DrawFrame(Gdiplus::Graphics& graphics, Gdiplus::Image* image, CSize frame, int nFrames, int nIndex, int x,
                   int y) const;
    void PlaceCellControls(GridItemInfo& item, int nColumn, const CRect& rcCell);
    void CopyToWindow(CDC& dc);
    void DrawPagingStrip(CDC& dc);

    // Columns and rows.
    std::vector<GridColumnInfo> m_vecColumnInfo;
    CRowStore<GridRowInfo> m_vecRowInfo;

    // Settings of the grid's own (the shared ones are the row control's).
    UINT m_uAlignmentHeader = 0x4000;
    UINT m_uVAlignmentHeader = 0x1000;
    BOOL m_bUseHeaderAlign = FALSE;
    CColor m_clrHeader{static_cast<ARGB32>(0xFF202020)};
    CColor m_clrHeaderBk{static_cast<ARGB32>(0)};
    BOOL m_bHeaderBkSet = FALSE;
    ARGB32 m_clrRowSep = 0xFF000000;
    ARGB32 m_clrRowOdd = 0xFF000000;
    ARGB32 m_clrRowEven = 0xFF000000;
    int m_nHeaderHeight = 0;
    int m_nHeaderCheck = -1;
    int m_nLeftPos = 0;
    BOOL m_bGridTooltip = TRUE;
    BOOL m_bShowColumnSep = FALSE;
    BOOL m_bShowDataColumnSep = FALSE;
    BOOL m_bModifyColumnWidth = FALSE;
    BOOL m_bSortClick = FALSE;
    BOOL m_bSingleCheck = FALSE;
    int m_nPageRowSize = 0;
    int m_nFixedColumnCount = 0;
    BOOL m_bHeaderRowSep = FALSE;
    BOOL m_bGridEdge = FALSE;
    BOOL m_bGridHeaderEdge = FALSE;
    BOOL m_bGridRowColor = FALSE;
    std::unique_ptr<Gdiplus::Image> m_pImageHeader;
    CSize m_sizeHeader;
    std::unique_ptr<Gdiplus::Image> m_pImageSort;
    CSize m_sizeSort;  // one frame of 8
    std::unique_ptr<Gdiplus::Image> m_pImageColumnSep;
    CSize m_sizeColumnSep;
    std::unique_ptr<Gdiplus::Image> m_pImageDataColumnSep;
    CSize m_sizeDataColumnSep;

    // Run-time state.
    int m_nHoverRow = -1;
    int m_nDownRow = -1;
    CPoint m_ptPointer;  // where the last move put the pointer (window coordinates)
    BOOL m_bPointerSeen = FALSE;
    int m_nFirstViewRow = 0;
    int m_nLastViewRow = 0;
    int m_nVirtualTop = 0;   // VY
    int m_nVirtualLeft = 0;  // HX
    int m_nDrawHeight = 0;   // the memory picture's height: the header and the rows in view
    CRect m_rcHeaderCheck;
    BOOL m_bHeaderCheckHover = FALSE;
    int m_nSepState = 0;  // 0 idle, 1 released over a separator, 2 dragging
    BOOL m_bHoverSep = FALSE;
    int m_nResizeColumn = -1;
    BOOL m_bHeaderHit = FALSE;
    int m_nSortColumn = -1;
    int m_nSortMode = kSortAscending;
    int m_nCurrentPage = 1;
    CRect m_rcPageUp;
    CRect m_rcPageNum;
    CRect m_rcPageDown;
    DuiObjectRef<CPopupPageNum> m_pagePopup;
    int m_nFixedHeaderWidth = 0;
    int m_nFixedRowWidth = 0;
    int m_nTipRow = -1;
    int m_nTipItem = -1;
    int m_nTipVirtualTop = 0;
};

// The page-number popup: a slider of the grid's pages. A press on the track, a drag of the knob or a
// wheel turn chooses a page, which goes to the grid's OnPopupEvent as message 27 (page, 0).
// The popup and the grid reach each other only through checked references: either may go first.
class CPopupPageNum : public CDlgPopup {
public:
    CPopupPageNum(CDuiGridCtrl* pGrid, int nPageCount, int nCurrentPage);
    ~CPopupPageNum() override;

    void DrawWindow(CDC& dc, CRect rcClient) override;
    BOOL OnMouseMoveHook(CPoint point) override;
    BOOL OnLButtonDownHook(CPoint point) override;
    BOOL OnLButtonUpHook(CPoint point) override;

    // The track as drawn for a client rectangle (every paint places it first).
    void LayoutTrack(const CRect& rcClient);
    // The page under an x of the track (1 left of it, the page count right of it).
    int PageAtX(int x) const;
    // The x of a page on the track.
    int XOfPage(int nPage) const;
    // The pages that get a tick and a label, in order: 1, 1 + step, ..., the page count.
    std::vector<int> TickPages() const;
    // Moves the page by one notch of the wheel (a downward turn: the next page); whether it changed.
    BOOL WheelPage(int nDelta);
    int GetCurrentPage() const { return m_nCurrentPage; }
    int GetPageCount() const { return m_nPageCount; }
    BOOL IsDragging() const { return m_bDragging; }
    CRect GetKnobRect() const { return m_rcKnob; }
    CDuiGridCtrl* GetGrid() const { return m_grid.Get(); }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Chooses the page and tells the grid; FALSE when it was already the current page.
    BOOL ChoosePage(int nPage);

    DuiObjectRef<CDuiGridCtrl> m_grid;
    int m_nPageCount = 1;
    int m_nCurrentPage = 1;
    int m_nTrackStartX = 0;
    int m_nTrackY = 0;
    int m_nTrackEndX = 0;
    int m_nTrackEndY = 0;
    BOOL m_bDragging = FALSE;
    CRect m_rcKnob;
};
