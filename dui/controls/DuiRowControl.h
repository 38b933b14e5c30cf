// CDuiRowControl: what the list and the tree share. Both are panels that draw their own rows with the
// same settings: a title font, the text and row colours of the hover and the current row, a row height,
// the veil of the picture under them ("bk-transparent"), wrapping, "down-row", a separator and a check
// image. Both drive their vertical bar themselves, and both read their data ("row", "node", ...) from
// child elements that make no control.
#pragma once

#include <cstdint>
#include <memory>

#include "dui/core/DuiPanel.h"
#include "foundation/ColorCenter.h"

class CDuiRowControl : public CDuiPanel {
public:
    CDuiRowControl(HWND hWnd, CDuiObject* pParent);
    ~CDuiRowControl() override;

    // The scroll bars are the control's own parts: their movement reaches its OnMessage.
    LRESULT OnChildMessage(CControlBase* pSender, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Plain child controls only: data elements make no control and are not counted against the skin's
    // control limit (a long list would use it up for the rest of the dialog).
    BOOL LoadChildControls(CRect rc, DuiXmlNode node) override;

    int GetRowHeight() const { return m_nRowHeight; }

protected:
    // Whether a child element is the control's data rather than a control.
    virtual bool IsDataElement(const CString& strName) const = 0;
    // The row height changed: the rows are laid out again.
    virtual void OnRowHeightChanged() = 0;

    // The attributes both controls read alike. FALSE for another name (the control's own).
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
};
