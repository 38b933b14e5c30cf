// CDuiText ("text"): the framework's static text. Beyond a plain title it offers a colour markup
// ("<#FF0000>red<#00FF00>green" shows two words in two colours), a "mask" substring drawn in a mark
// colour, a one-pixel drop shadow, a hover colour, a background fill or a partly transparent copy of
// what lies beneath, an image at the left, single-line or wrapping layout, and a vertical scroll bar of
// its own for text taller than the control (the consent text scrolls in one).
//
// A text that scrolls draws its whole text into a memory picture as tall as the laid-out text and shows
// the band its scroll bar selects; any other lays out its text only as far as its picture shows it.
#pragma once

#include <vector>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlBaseFont.h"
#include "foundation/ColorCenter.h"

// One run of the colour markup: the colour text of its tag and the text up to the next tag or the end
// of its line.
struct DuiTextSegment {
    CString strColor;
    CString strText;
};

// Splits a title written in the colour markup: every "<#" followed by letters and digits and ">"
// starts a run that ends before the next "<#" or at the end of its line. Text before the first tag, and
// text on a later line that does not begin with a tag, belongs to no run. No runs when the text has
// no tag.
std::vector<DuiTextSegment> ParseColorMarkup(const CString& strText);

class CDuiText : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"text", CControlBaseFont)

public:
    enum MouseState { kOutside = 0, kHover = 1, kPressed = 2 };

    CDuiText(HWND hWnd, CDuiObject* pParent);
    ~CDuiText() override;

    // The scroll bar is the text's part: its position (message 5) shows the band it selects, and the
    // text takes every event of its bar (no handler hears the bar as the text).
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    // Places the scroll bar at the right edge when scrolling is enabled.
    void SetControlRect(CRect rc) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    // The wheel scrolls the text three lines a notch while the bar is visible.
    BOOL OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) override;
    // While the bar is visible: the arrows, Page Up and Down, Home and End scroll the text.
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Parses the markup and stores the displayed title; no repaint.
    void SetTitle(CString strTitle) override;

    // The width of the title laid out in the control's width (less 8 with scrolling).
    int GetTextWidth();
    // The size of the title laid out as it would be drawn in a control `nControlWidth` wide.
    Gdiplus::Size MeasureTitleInWidth(int nControlWidth) override;
    BOOL IsTitleWrapped() const override { return TRUE; }
    // The height of the laid-out title; shows the scroll bar exactly when it exceeds the control and
    // gives the bar that height as its range. At least the control's height.
    int GetContentHeight();
    // The height of a line of the text's font.
    int GetLineHeight();
    // How far down the text is scrolled, in pixels (as last measured).
    int GetShownOffset();
    // How many times the title has been laid out for its measure. A measure is kept until the title,
    // the font, the alignment or the width the title is drawn in changes, so a paint or a notch of the
    // wheel over an unchanged text lays nothing out for it.
    int GetMeasuresTaken() const { return m_nMeasuresTaken; }

    const std::vector<DuiTextSegment>& GetSegments() const { return m_vecSegments; }
    int GetMouseState() const { return m_enMouseState; }
    BOOL IsScrollEnabled() const { return m_bScrollImage; }
    // The wheel goes to this control instead (no attribute sets it).

    CDuiScrollVertical* m_pControlScrollV = nullptr;  // child with id 1, owned by the child list

protected:
    HRESULT SetScrollImage(const CString& strValue);
    void DrawText(CDC& dc, int nWidth, int nDrawHeight, int nOffset);
    // The layout of the title measured for its size (GetTextWidth, GetContentHeight), in the width
    // it is drawn in.
    Gdiplus::Size MeasureTitle();
    // The layout of the title in a text width of `nWidth`, kept until the title, its font, its
    // alignment or that width changes.
    Gdiplus::Size MeasureTextInWidth(int nWidth);
    // The width the plain title is laid out in: the control's, less the image at its left and the
    // bar at its right when it scrolls.
    int GetLayoutWidth() const;
    int LayoutWidthFor(int nControlWidth) const;
    // After the bar moved: the band at its new place is shown. The picture holds the whole text, so
    // only a picture whose background is a copy of what lies under the band is drawn again.
    void ShowScrolledBand();
    // Moves the shown part of the text by that many pixels (down when positive), within the text;
    // whether it moved.
    bool ScrollTextBy(int nPixels);

    BOOL m_bScrollImage = FALSE;
    int m_nScrollWidth = 8;
    int m_nSingleLine = 0;
    int m_nAutoChangeLine = 0;
    BOOL m_bHoverColor = FALSE;
    BOOL m_bShadow = FALSE;
    BYTE m_bBackColor = 0;
    CColor m_clrBack{static_cast<ARGB32>(0xFF008000)};
    CColor m_clrText{static_cast<ARGB32>(0xFE000000)};
    CColor m_clrTextHover{static_cast<ARGB32>(0xFF805050)};
    CColor m_clrShadow{static_cast<ARGB32>(0xFF505050)};
    CColor m_clrMark{static_cast<ARGB32>(0xFFED801B)};
    CString m_strMark;
    int m_enMouseState = kOutside;
    int m_nContentHeight = 0;
    int m_nBkTransparent = 0;
    std::vector<DuiTextSegment> m_vecSegments;

private:
    // The last measure of the title and what it was taken of.
    struct TitleMeasure {
        CString title, font;
        int fontWidth = 0, fontStyle = 0, width = 0;
        UINT alignment = 0, vAlignment = 0;
        Gdiplus::Size size;
        bool taken = false;
    };
    TitleMeasure m_titleMeasure;
    int m_nMeasuresTaken = 0;
    int m_nPictureMeasure = -1;  // the measure the picture was drawn with
};
