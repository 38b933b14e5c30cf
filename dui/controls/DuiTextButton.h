// CTextButton ("textbtn"): a button drawn from its title alone, in one of four colours (normal, hover,
// pressed, disabled), optionally bold while hovered or pressed ("mode" "hover-bold") and optionally
// with a coloured marker bar at its left edge ("text_type"). CHashTagButton ("tagbtn") is the same
// button drawn as a pill-shaped chip in a fixed black and orange scheme, for hashtag-like keywords.
//
// Both tell their parent 1 when the left button goes down on them and 2 when it comes up over them
// after such a press. A disabled text button shows its disabled picture and ignores the mouse; enabled
// again, it shows its normal one.
#pragma once

#include "dui/core/ControlBaseFont.h"
#include "foundation/ColorCenter.h"

class CTextButton : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"textbtn", CControlBaseFont)

public:
    enum ButtonState { kNormal = 0, kHover = 1, kDown = 2, kDisabled = 3 };
    static constexpr int kCells = 4;

    CTextButton(HWND hWnd, CDuiObject* pParent);
    ~CTextButton() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The state becomes the disabled one (or normal again) with the flag.
    void SetDisable(BOOL bIsDisable) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;

    int GetButtonState() const { return m_enButtonState; }
    BOOL HasMarker() const { return m_bMarker; }
    BOOL IsHoverBold() const { return m_nMode == 1; }
    // The title colour of a cell (0 normal ... 3 disabled), resolved now.
    ARGB32 GetCellColor(int nCell);

protected:
    // Paints the four cells (each W wide, side by side) into the memory DC, over the copied
    // background. Called only while the memory DC is out of date.
    virtual void PaintCells(int nWidth, int nHeight);
    // The memory DC sized for the four cells, each holding a copy of what lies under the control.
    void PrepareCells(CDC& dc, int nWidth, int nHeight);
    // Copies the cell of the current state to the control's rectangle.
    void ShowStateCell(CDC& dc, int nWidth, int nHeight);

    ARGB32 m_clrLine = 0xFF000000;  // "text_crline", resolved once when read
    BOOL m_bMarker = FALSE;         // "text_type"
    int m_nMode = 0;                // 0 "normal", 1 "hover-bold"
    CColor m_clrText{static_cast<ARGB32>(0xFF2786E6)};
    CColor m_clrHover{static_cast<ARGB32>(0xFF5DA9F2)};
    CColor m_clrPush{static_cast<ARGB32>(0xFF1570EB)};
    CColor m_clrDisable{static_cast<ARGB32>(0xFF808080)};
    int m_enButtonState = kNormal;
};

class CHashTagButton : public CTextButton {
    DUI_DECLARE_CLASS(u"tagbtn", CTextButton)

public:
    CHashTagButton(HWND hWnd, CDuiObject* pParent);

    // The title with room for the chip's rounded ends: "__" + title + "__", and one more "_" for a
    // title of exactly two characters.
    Gdiplus::Size GetTitleSize() override;
    // The text that GetTitleSize measures.
    CString GetChipMeasureText() const;

    // The chip's outline inside a cell: its left, width and the two corner radii (equal, or the
    // horizontal one half the width for a narrow chip). Exposed for the tests.
    struct ChipShape {
        float left;
        float width;
        float radiusX;
        float radiusY;
    };
    static ChipShape ComputeChipShape(int nCellX, int nWidth);

protected:
    void PaintCells(int nWidth, int nHeight) override;
};
