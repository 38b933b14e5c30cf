// CDuiListCtrl ("listctrl"): a vertical list of rows of equal height. A row may show a check box, a
// left image, a title with an optional content line below it, a time text, up to two links with their
// own actions and a right image. The list keeps a hover row (under the mouse) and a current row, can
// act as a single-choice check list, shows cut-off titles and contents as tooltips, and reports to its
// parent: pressed (row, link 0 or 1 or -1), double click (row, -1) and check changed (row, new state).
// A press on a link with an action also queues that action.
//
// A list is a tab stop; its keys are the row controls' (CDuiRowControl::OnControlKeyDown).
//
// Row i lies at i * row height, so a row's rectangle is computed when asked for and only the rows in
// view are painted or hit-tested. The check-box and link rectangles are those of the last paint: a
// new layout (an insertion) makes every row's stale at once without walking the rows. The rows are a
// CRowStore: a row inserted anywhere costs O(log n) and moves no other record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dui/controls/DuiRowControl.h"
#include "dui/controls/RowStore.h"

// What a row's line shows of one of its texts in a font and a width, kept while the three stay: how
// much of the text the line is drawn from, and whether the whole text is wider than the line.
struct ListLineFit {
    CString text;
    std::u16string face;
    int size = 0, style = 0, width = -1;
    int shown = 0;
    bool wider = false;
};

// The fit of `text` in a line of `width` pixels in `font`, ended with an ellipsis when it does not fit:
// a text that runs far past the line is drawn from a start of whole characters that already ends
// the line's ellipsis (a news item's whole summary is not laid out at each paint); a short one whole.
ListLineFit FitListLine(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font, int width);

struct ListRowInfo {
    CString strId;
    CString strTitle;
    CString strContent;
    CString strTime;
    int nCheck = -1;  // -1 no check box, 0 unchecked, 1 checked
    int nImageIndex = -1;
    std::unique_ptr<Gdiplus::Image> pImage;
    int nImageWidth = 0;
    int nImageHeight = 0;
    int nRightImageIndex = -1;
    std::unique_ptr<Gdiplus::Image> pRightImage;
    int nRightImageWidth = 0;
    int nRightImageHeight = 0;
    BOOL bTextColor = FALSE;
    ARGB32 clrText = 0;
    BOOL bBackColor = FALSE;
    ARGB32 clrBack = 0;
    CString strLink1;
    CString strLinkAction1;
    CString strLink2;
    CString strLinkAction2;
    int nHoverLink = -1;  // 0 first link, 1 second, -1 none
    BOOL bTitleTruncated = FALSE;
    BOOL bContentTruncated = FALSE;
    // The title's and the content's lines as drawn and as measured for their tooltips.
    ListLineFit fitTitle, fitContent, fitTitleTip, fitContentTip;
    // Content coordinates, set by the paint of layout `nLayout` (stale for any other).
    CRect rcCheck;
    CRect rcLink1;
    CRect rcLink2;
    CRect rcTitle;    // the first line's text
    CRect rcContent;  // the second line's (empty in a list of one-line rows)
    unsigned nLayout = 0;
};

class CDuiListCtrl : public CDuiRowControl {
    DUI_DECLARE_CLASS(u"listctrl", CDuiRowControl)

public:
    CDuiListCtrl(HWND hWnd, CDuiObject* pParent);
    ~CDuiListCtrl() override;

    // ---- CDuiObject / CControlBase ----
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The panel's loading (attributes and plain child controls), then the "row" elements.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetControlRect(CRect rc) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDblClk(UINT nFlags, CPoint point) override;

    // Before nIndex, or appended when it is negative or past the end; the new row's index. The current
    // row stays on its record; the hover row is found again under the pointer.
    int InsertItem(int nIndex, const CString& strId, const CString& strTitle, const CString& strContent = CString(),
                   const CString& strTime = CString(), int nImageIndex = -1, ARGB32 clrText = 0,
                   const CString& strImage = CString(), int nRightImageIndex = -1,
                   const CString& strRightImage = CString(), const CString& strLink1 = CString(),
                   const CString& strLinkAction1 = CString(), const CString& strLink2 = CString(),
                   const CString& strLinkAction2 = CString(), int nCheck = -1, ARGB32 clrBack = 0);
    // The row layout: the rows' check and link rectangles go stale; the scroll range.
    void RefreshRows();
    BOOL EnsureVisible(int nRow);

    int GetRowCount() const { return static_cast<int>(m_vecRow.size()); }
    ListRowInfo* GetRowInfo(int nRow);
    CRect GetRowRect(int nRow) const;
    // The rectangles of the last paint, empty before it or after a new layout.
    CRect GetCheckRect(int nRow) const;
    CRect GetLinkRect(int nRow, int nLink) const;
    // Where the row's title (line 0) or content (line 1) is drawn, and the size of that text on one
    // line in the font it is drawn with.
    CRect GetLineRect(int nRow, int nLine) const;
    Gdiplus::Size GetLineTextSize(int nRow, int nLine) const;

    // ---- Hit tests (window point, row) ----
    BOOL PtInRow(CPoint point, int nRow) const;
    BOOL PtInRowCheck(CPoint point, int nRow) const;
    int PtInRowLink(CPoint point, int nRow) const;
    int RowAtPoint(CPoint point) const;

    void ShowRowTip(int nRow, const CString& strText);
    void ClearRowTip();

    int GetHoverRow() const { return m_nHoverRow; }
    int GetCurrentRow() const { return m_nCurrentRow; }
    // Makes a row the current one (shown as chosen, kept in view), as a press on it would without the
    // message (no row is the hover row until the pointer moves); -1 or a row that is not there chooses
    // none.
    void SetCurrentRow(int nRow);
    int GetFirstRow() const { return m_nFirstRow; }
    int GetLastRow() const { return m_nLastRow; }
    int GetScrollY() const { return m_nScrollY; }
    BOOL IsSingleLine() const { return m_bSingleLine; }
    int GetRowsPainted() const { return m_nRowsPainted; }
    void UpdateViewRange() override;

protected:
    bool IsDataElement(const CString& strName) const override { return strName == u"row"; }
    void OnRowHeightChanged() override { RefreshRows(); }
    CString RowLinkAction(WPARAM row, LPARAM part) override;
    KeyRows GetKeyRows() override;
    void SetKeyRow(int nRow) override { SetCurrentRow(nRow); }
    LRESULT SendKeyRowEvent(DuiEventKind kind, int nRow) override;
    int64_t WheelContentHeight() override { return static_cast<int64_t>(GetRowCount()) * m_nRowHeight; }
    int ViewWidth() const { return m_rc.Width() - m_nScrollWidth; }
    BOOL IsRowValid(int nRow) const { return nRow >= 0 && nRow < GetRowCount(); }
    int ImageOffset(int ih) const;
    void UpdateVScrollBar();
    void PaintRow(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const Gdiplus::Font& titleFont,
                  const Gdiplus::StringFormat& left, const Gdiplus::StringFormat& right, int nRow, int y);
    void UpdateHoverLink(int nRow, CPoint point, BOOL& bChanged);
    // The hover row, its link and tooltip for the pointer at `point`; true when it stayed on the hover row.
    bool TrackHoverRow(CPoint point, BOOL& bChanged);
    void HandleRowTip(int nRow);

    CRowStore<ListRowInfo> m_vecRow;
    unsigned m_nLayout = 1;

    BOOL m_bSingleCheck = FALSE;
    BOOL m_bRowTooltip = TRUE;

    int m_nHoverRow = 0;  // before the first mouse move the first row counts as hovered
    int m_nCurrentRow = -1;
    BOOL m_bSingleLine = TRUE;
    int m_nFirstRow = -1;  // -1 without rows: nothing is painted
    int m_nLastRow = -1;
    int m_nScrollY = 0;
    int m_nRowsPainted = 0;
    int m_nTipRow = -1;
    int m_nTipScrollY = 0;
    CPoint m_ptPointer;  // where the last move put the pointer (window coordinates)
    BOOL m_bPointerSeen = FALSE;
};
