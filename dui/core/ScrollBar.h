// The scroll bar's model, as its owners hold it: the maximum range, the current position, the page and
// the row step, and the operations that panels, menus, lists and the shell's panes call on it. The
// bar that draws it, with its thumb and arrow buttons, is a control (CDuiScroll, "scrollv" and
// "scrollh") made for the core by the maker it registers (CoreParts.h), so the core names no class of
// the controls.
#pragma once

#include <memory>

#include "dui/core/ControlBaseFont.h"

class CDuiScrollBar : public CControlBaseFont {
public:
    ~CDuiScrollBar() override;
    DuiControlRole GetRole() const override { return DuiControlRole::ScrollBar; }

    // Operations of the owning controls; each notifies the parent and places the thumb again.
    BOOL SetCurPos(int nPos);
    BOOL SetMaxRange(int nMax);
    BOOL SetPageRowRange(int nPage, int nRow);
    // Moves by rows * the row step, kept within 0 .. maxrange; whether the position changed.
    BOOL ScrollRows(int nRows);

    // With `bNotify`, the parent control's OnScrollPosChanged; a bar that draws a thumb then places it
    // again. Returns the position.
    virtual int OnPositionChanged(BOOL bNotify);

    // Arrow images ("upimg"/"leftimg", "downimg"/"rightimg"): FALSE for a bar without arrows.
    virtual BOOL SetUpArrowImage(const CString& strImage);
    virtual BOOL SetDownArrowImage(const CString& strImage);
    int GetArrowSize() const { return m_nArrowLen; }
    // A horizontal bar runs across its owner's bottom edge, a vertical one down its right edge.
    BOOL IsHorizontal() const { return m_bHorizontal; }
    // The arrow size of a bar whose owner sizes it (a panel's "scroll width").
    void SetArrowSize(int nSize) { m_nArrowLen = nSize; }
    BOOL IsAutoPageRange() const { return m_bAutoCalcRange; }

    // The model, read directly by the owning controls.
    int m_nMaxRange = 400;
    int m_nCurrentPos = 0;
    int m_nPageRange = 0;  // 0: derived from the bar's length
    int m_nRowRange = 40;

    // Narrows a vertical thumb by this many pixels on either side (the login announcement uses 4).
    int m_nThumbInset = 0;

protected:
    CDuiScrollBar(HWND hWnd, CDuiObject* pParent, BOOL bHorizontal)
        : CControlBaseFont(hWnd, pParent), m_bHorizontal(bHorizontal) {}
    CDuiScrollBar(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible, BOOL bHorizontal)
        : CControlBaseFont(hWnd, pParent, uControlID, rc, CString(), bIsVisible), m_bHorizontal(bHorizontal) {}

    BOOL m_bHorizontal;
    int m_nArrowLen = 0;
    BOOL m_bAutoCalcRange = FALSE;  // the page is derived from the bar's length
};

// A panel's or a menu's bar, made by the controls' maker (CoreParts.h). When that fails (logged), a
// plain bar stands in: the model alone, drawn as nothing, so its owner still scrolls by the wheel and
// the keys and never holds a null bar.
std::unique_ptr<CDuiScrollBar> DuiMakeScrollBar(BOOL bHorizontal, HWND hWnd, CDuiObject* pParent, UINT uControlID,
                                                CRect rc, BOOL bIsVisible);

// The image of a scroll bar from a skin value: a "skin:" key, a resource id (no ".": PNG, then BMP)
// or a file. FALSE, leaving the bar without image, when nothing loads.
BOOL DuiSetScrollBarImage(CDuiScrollBar* pScroll, const CString& strValue);
