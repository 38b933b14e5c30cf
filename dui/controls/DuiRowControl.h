// CDuiRowControl: what the grid, the list and the tree share. All are panels that draw their own rows
// with the same settings: a title font, the text and row colours of the hover and the current row, a row
// height, the veil of the picture under them ("bk-transparent"), wrapping, "down-row", a separator and a
// check image. All drive their scroll bars themselves and read their data ("row", "node", ...) from child
// elements. The grid and the tree also share header columns with the horizontal bar that follows them,
// and controls hosted over their cells, which each paint places.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dui/controls/RowStore.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiPanel.h"
#include "foundation/ColorCenter.h"

class CDuiRowControl : public CDuiPanel {
public:
    CDuiRowControl(HWND hWnd, CDuiObject* pParent);
    ~CDuiRowControl() override;

    // The scroll bars are the control's own parts: a move the user made on one (message 5) brings the
    // offsets and the rows in view up to date and repaints; the control takes every event of its bars
    // (no handler hears a bar as the control). Any other child's event is left to that child.
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override;
    // Plain child controls only: data elements make no control and are not counted against the skin's
    // control limit (a long list would use it up for the rest of the dialog).
    BOOL LoadChildControls(CRect rc, DuiXmlNode node) override;
    // A press on one of the control's rows (RowPressed, which only the control itself reports) that hit
    // a link queues the link's action as a click of that row from the control; then as any control's.
    LRESULT OnMessage(const DuiEvent& event) override;

    int GetRowHeight() const { return m_nRowHeight; }

    // The wheel over the rows: while they are taller than the control (WheelContentHeight), a notch moves
    // the vertical bar by one step, down for nFlags 1; FALSE when they fit. A wheel passed on by a tab
    // control moves one step.
    BOOL OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) override;
    BOOL OnControlPageScroll(BOOL bVertical, UINT nFlags, CPoint point) override;
    // The keys of a list, alike in the grid, the list and the tree, with "down-row" while the control
    // has the focus and no modifier is held: Up, Down, Page Up, Page Down, Home and End make another
    // row current (DuiListKeyTarget), keep it in view and report it as a press on the row (no part of
    // it, -1), so what the owner shows of the chosen row follows; Enter activates the current row as a
    // double click does (its press, then its double click); when no handler takes the double click,
    // Enter goes on to the window (its default button). A key that leads no further is still taken.
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    // Recomputes the offsets and the rows in view from the scroll bars. Every paint does, and so does
    // every move of a bar (by the user or by the program), at once: the hit tests and the keys read
    // the rows in view, so a click that comes before the repaint acts on the row now under the
    // pointer, not on the one that was there before the move.
    virtual void UpdateViewRange() = 0;
    void OnScrollPosChanged(int nPos) override;

protected:
    // The height of what the vertical bar scrolls, compared with the control's height by the wheel.
    virtual int64_t WheelContentHeight() = 0;
    // Whether a child element is the control's data rather than a control.
    virtual bool IsDataElement(const CString& strName) const = 0;
    // The row height changed through SetRowAttribute: the rows are laid out again.
    virtual void OnRowHeightChanged() = 0;
    // The action of the link that a row's press at (`row`, `part`) hit, as the control reports the
    // press (the grid's row and cell, the tree's node id and item, the list's row and link 0 or 1);
    // empty when the press hit no link with an action.
    virtual CString RowLinkAction(WPARAM row, LPARAM part) = 0;
    // The rows the keys walk: from `first`, `count` of them (a grid's page in view), the current one
    // (-1 for none) and how many a page of the view holds.
    struct KeyRows {
        int first = 0;
        int count = 0;
        int current = -1;
        int page = 1;
    };
    virtual KeyRows GetKeyRows() = 0;
    // Makes the row current, keeps it in view and repaints.
    virtual void SetKeyRow(int nRow) = 0;
    // Reports an event of the row as a press on it with no part of it would (the part -1); the
    // handler's answer.
    virtual LRESULT SendKeyRowEvent(DuiEventKind kind, int nRow) = 0;

    // A data element's attribute as it is; with the skin's [key] strings replaced; as a colour (0 when
    // empty).
    static CString Attribute(DuiXmlNode node, const char16_t* name) { return node.Attribute(name).Value(); }
    static CString SkinText(DuiXmlNode node, const char16_t* name);
    static ARGB32 ColourValue(const CString& text);
    // Rows counted by height reach past the int range only in a corner case: held there.
    static int ClampToInt(int64_t value);

    // The attributes the list and the tree read alike. FALSE for another name (the control's own) and
    // for a refused value (`result` E_FAIL).
    BOOL SetRowAttribute(const CString& strName, const CString& strValue, BOOL bLoading, HRESULT& result);
    // What lies under the control (in `dc`) blended into the memory picture at (x, y) with the white veil
    // of "bk-transparent" percent; the veil is the same on every line, so one blend does what a
    // line-by-line fade of equal ends would.
    void DrawVeil(CDC& dc, int x, int y, int width, int height);
    // Sets the vertical bar's position that gives the content offset wanted, for a content of `content`
    // pixels (the position is in range units, not pixels), rounded up or down.
    void ScrollToOffset(int64_t offset, int64_t content, bool roundUp);
    // The background of a row: the hover colour, else the current colour, else its own; 0 for none.
    ARGB32 RowBackground(bool hover, bool current, BOOL bBackColor, ARGB32 clrBack);
    // The colour of a cell's text: the hover text colour, else the current row's (each when set), else the
    // cell's own colour when set, else the row's when it has one, else the control's text colour.
    ARGB32 CellTextColour(bool hover, bool current, ARGB32 clrCell, BOOL bRowColor, ARGB32 clrRow);

    // Puts a record (a column) before `nIndex`, or at the end when `nIndex` is negative or past it; the
    // index it now has.
    template <class Record>
    static int InsertRecord(std::vector<Record>& records, int nIndex, Record&& record) {
        if (nIndex < 0 || nIndex >= static_cast<int>(records.size())) {
            records.push_back(std::move(record));
            return static_cast<int>(records.size()) - 1;
        }
        records.insert(records.begin() + nIndex, std::move(record));
        return nIndex;
    }
    // A click on the check box of row `nRow` of `rows`: with "single-check" the row becomes the one
    // checked among the rows that have a box, else its box toggles; a repaint, then check changed (row,
    // new state) to the parent.
    template <class Row>
    void ClickRowCheck(CRowStore<Row>& rows, int nRow, BOOL bSingleCheck) {
        Row& row = rows[static_cast<size_t>(nRow)];
        if (bSingleCheck) {
            for (Row& other : rows.Records()) {
                if (other.nCheck != -1) other.nCheck = 0;
            }
            row.nCheck = 1;
        } else {
            row.nCheck = row.nCheck == 1 ? 0 : 1;
        }
        UpdateControl(TRUE, FALSE);
        SendParentMessage(DuiEvent(DuiEventKind::RowCheckChanged, static_cast<WPARAM>(nRow), row.nCheck));
    }
    // A header column put in as InsertRecord does: the columns are laid out again for the control's
    // width under a header `headerHeight` high, the horizontal bar follows them and the control repaints.
    template <class Column>
    void InsertHeaderColumn(std::vector<Column>& columns, int nIndex, Column&& column, int headerHeight) {
        column.nWidth = LimitDuiColumnWidth(column.nWidth);
        InsertRecord(columns, nIndex, std::move(column));
        LayoutDuiColumns(columns, m_rc.Width(), headerHeight);
        UpdateColumnScrollBar(SumDuiColumnWidths(columns, m_rc.Width()));
        UpdateControl(TRUE, FALSE);
    }
    // The horizontal bar along the bottom (short of the vertical bar) when columns `columnsWidth` wide
    // are wider than the control; left where it is otherwise.
    void PlaceColumnScrollBar(int columnsWidth);
    // The horizontal bar for columns `columnsWidth` wide: shown, with that range, and placed while they
    // are wider than the control.
    void UpdateColumnScrollBar(int columnsWidth);
    // The vertical bar for rows `rowsHeight` high: shown while they are taller than the control, with
    // that range; a shorter content keeps the position within it.
    void UpdateRowScrollBar(int rowsHeight);

    // Hosted controls: a cell's child elements make controls that are children of this control (owned
    // there) and that each paint places over their cell. A paint takes the list of those the last one
    // showed (swapping it with an empty one), places the cells in view, and then hides the ones of that
    // list no longer shown.
    //
    // The controls of a cell element, each loaded and hidden; `attach(control)` puts it in its cell
    // (which the caller looks up again: loading a control may have moved the records).
    void LoadHostedControls(DuiXmlNode cell, const std::function<void(CControlBase*)>& attach);
    // Places a cell's controls with `rcParent` (window coordinates) as their parent rectangle;
    // `inView(rc)` says whether a control placed at rc shows. A control out of view is hidden, not
    // clipped. The control draws its children right after itself, so a moved control is only marked
    // out of date, no repaint is asked for.
    template <class InView>
    void PlaceHostedControls(const std::vector<CControlBase*>& controls, const CRect& rcParent, InView inView) {
        for (CControlBase* control : controls) {
            const CRect before = control->GetRect();
            control->SetPositionWithParent(rcParent);
            const CRect rc = control->GetRect();
            const bool show = inView(rc);
            if (rc != before) control->SetUpdate(FALSE);
            if (control->GetVisible() != (show ? TRUE : FALSE)) control->SetVisible(show);
            if (show) m_vecShownControls.emplace_back(control);
        }
    }
    // Hides the controls of `previous` (the last paint's) that this paint did not show. Only those can
    // be visible (the others were hidden when they were loaded or their rows left the view), so the
    // rows out of view need not be walked.
    void HideHostedControlsOutOfView(const std::vector<DuiObjectRef<CControlBase>>& previous);

    CString m_strFontTitle;
    int m_nFontTitleWidth = 12;
    int m_nFontTitleStyle = 0;
    CColor m_clrText{static_cast<ARGB32>(0xE1404040)};
    CColor m_clrTextHover{static_cast<ARGB32>(0xFF800000)};
    CColor m_clrTextDown{static_cast<ARGB32>(0xFF0070EB)};
    CColor m_clrTitle{static_cast<ARGB32>(0xFF202020)};
    CColor m_clrSeperator{static_cast<ARGB32>(0)};
    CColor m_clrRowHover{static_cast<ARGB32>(0x00808080)};
    CColor m_clrRowCurrent{static_cast<ARGB32>(0x00808080)};
    int m_nRowHeight = 50;
    int m_nBkTransparent = 30;
    BOOL m_bTextWrap = FALSE;
    BOOL m_bEnableDownRow = FALSE;
    std::unique_ptr<Gdiplus::Image> m_pImageSeperator;
    CSize m_sizeSeperator;
    std::unique_ptr<Gdiplus::Image> m_pImageCheck;
    CSize m_sizeCheck;  // one frame of 6
    // The hosted controls placed by the last paint.
    std::vector<DuiObjectRef<CControlBase>> m_vecShownControls;

private:
    bool m_bFollowingBars = false;  // inside OnScrollPosChanged's recomputation
};
