/*
 * Two buttons that paint all four of their states once, side by side in a memory bitmap, and then
 * only copy out the one that applies. While m_bUpdate is false, DrawControl first has PrepareCells
 * copy the background into each cell, then has the virtual PaintCells draw over it, and
 * ShowStateCell brings the cell of m_enButtonState to the screen. The mouse handlers and
 * SetDisable just move that state and ask for a redraw. The chip button replaces PaintCells and
 * the measuring, and inherits input, attributes and caching.
 */
#include "dui/controls/DuiTextButton.h"

#include <algorithm>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CTextButton and CHashTagButton from their tags.
DUI_REGISTER_CONTROL(CTextButton);
DUI_REGISTER_CONTROL(CHashTagButton);

namespace {

constexpr ARGB32 kChipOrange = 0xFFFFB600;
constexpr ARGB32 kChipBlack = 0xFF000000;
// The chip orange at alpha 0x66, 102 of 255 or 40 percent, so the outline blends with whatever was
// painted under it.
constexpr ARGB32 kChipOutline = 0x66FFB600;
constexpr int kMarkerWidth = 3;
// Text starts 5 pixels in, which leaves a gap of 2 beside the 3 pixel marker.
constexpr int kMarkerIndent = 5;
constexpr int kChipInset = 5;
constexpr int kChipHeight = 20;
// Half of kChipHeight, so the ends of a wide chip are true half circles.
constexpr float kChipRadius = 10.0f;

Gdiplus::RectF CellRect(int x, int y, int width, int height) {
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                          static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height));
}

// The words of "mode": 1 shows the title bold under the pointer.
constexpr DuiWord<int> kModeWords[] = {{u"normal", 0}, {u"hover-bold", 1}};

}  // namespace

CTextButton::CTextButton(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {}

CTextButton::~CTextButton() = default;

CHashTagButton::CHashTagButton(HWND hWnd, CDuiObject* pParent) : CTextButton(hWnd, pParent) {
    // These are only starting values: crtext, crhover and crpush can still replace them, while the
    // chip's fill comes from the constants above. The disabled title keeps the base class colour.
    m_clrText = CColor(kChipOrange);
    m_clrHover = CColor(kChipBlack);
    m_clrPush = CColor(kChipBlack);
    m_uAlignment = DUI_ALIGN_CENTER;
    m_uVAlignment = DUI_VALIGN_MIDDLE;
}

// ---- Attributes ----------------------------------------------------------------------------------------

HRESULT CTextButton::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // Zero or more means the base class took the attribute, so the table below sees only what it
    // declined.
    if (hr >= 0) return hr;

    using A = DuiAttributes<CTextButton>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Bool<&CTextButton::m_bMarker, kLoading>(u"text_type"),
        A::ColorValue<&CTextButton::m_clrLine>(u"text_crline"),
        A::Color<&CTextButton::m_clrText>(u"crtext"),
        A::Color<&CTextButton::m_clrHover>(u"crhover"),
        A::Color<&CTextButton::m_clrPush>(u"crpush"),
        A::Color<&CTextButton::m_clrDisable>(u"crdisable"),
        A::Choice<&CTextButton::m_nMode, kModeWords>(u"mode"),
    };
    hr = A::Apply(kRows, *this, strName, strValue, bLoading);
    // Every look is painted again with the new setting.
    if (hr != E_FAIL) m_bUpdate = FALSE;
    return hr;
}

// ---- Painting ------------------------------------------------------------------------------------------

ARGB32 CTextButton::GetCellColor(int nCell) {
    switch (nCell) {
        case kHover:
            return m_clrHover.GetColor();
        case kDown:
            return m_clrPush.GetColor();
        case kDisabled:
            return m_clrDisable.GetColor();
        // Normal, and also any number outside the four states.
        default:
            return m_clrText.GetColor();
    }
}

// Must run before PaintCells, because the copy overwrites whole cells. The background becomes part
// of each picture, so antialiased edges blend with the real pixels under the control. A width of
// 80 gives a 320 pixel bitmap with cells at 0, 80, 160 and 240.
void CTextButton::PrepareCells(CDC& dc, int nWidth, int nHeight) {
    UpdateMemDC(dc, nWidth * kCells, nHeight);
    for (int cell = 0; cell < kCells; ++cell) {
        m_memDC.BitBlt(cell * nWidth, 0, nWidth, nHeight, &dc, m_rc.left, m_rc.top, SRCCOPY);
    }
}

void CTextButton::ShowStateCell(CDC& dc, int nWidth, int nHeight) {
    // Keeps the source inside the bitmap whatever the state holds; state 2 at width 80 copies from
    // x 160.
    const int cell = std::clamp(m_enButtonState, 0, kCells - 1);
    dc.BitBlt(m_rc.left, m_rc.top, nWidth, nHeight, &m_memDC, cell * nWidth, 0, SRCCOPY);
}

void CTextButton::DrawControl(CDC& dc, CRect) {
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    // An empty rectangle returns before the cells are touched, so they are still built at the
    // first draw that has a real size.
    if (width <= 0 || height <= 0) return;
    if (!m_bUpdate) {
        PrepareCells(dc, width, height);
        PaintCells(width, height);
    }
    ShowStateCell(dc, width, height);
}

void CTextButton::PaintCells(int nWidth, int nHeight) {
    if (m_bMarker) {
        // m_clrLine holds red in its high colour byte and COLORREF holds it in the lowest, so the
        // channels are taken apart and rebuilt. 0xFFFFB600 becomes RGB(255, 182, 0); the alpha is
        // dropped.
        const COLORREF marker = RGB((m_clrLine >> 16) & 0xFF, (m_clrLine >> 8) & 0xFF, m_clrLine & 0xFF);
        for (int cell = 0; cell < kCells; ++cell) {
            // The bar starts 2 pixels from the top and ends 4 above the bottom: in a cell 30 high
            // it covers 24 rows.
            m_memDC.FillSolidRect(cell * nWidth, 2, kMarkerWidth, nHeight - 6, marker);
        }
    }
    // Without a title the cells are still valid pictures: the background, plus the marker if there
    // is one.
    if (m_strTitle.IsEmpty()) return;

    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    Gdiplus::Font bold = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle + 1);
    Gdiplus::StringFormat format;
    format.SetAlignment(DuiHorizontalAlignment(m_uAlignment));
    format.SetLineAlignment(DuiVerticalAlignment(m_uVAlignment));
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    if (m_nEllipsis == 1) format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);

    for (int cell = 0; cell < kCells; ++cell) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(GetCellColor(cell))};
        const int left = cell * nWidth + (m_bMarker ? kMarkerIndent : 0);
        // A marker rules out the bold title. Pressed counts as hovered here, so the weight does
        // not jump back when the button goes down.
        const bool useBold = !m_bMarker && m_nMode == 1 && (cell == kHover || cell == kDown);
        graphics.DrawString(m_strTitle, m_strTitle.GetLength(), useBold ? &bold : &font,
                            CellRect(left, 0, nWidth, nHeight), &format, &brush);
    }
}

// ---- Input ---------------------------------------------------------------------------------------------

void CTextButton::SetDisable(BOOL bIsDisable) {
    // A repeated flag must not reset the state, or a hovered or pressed button would lose its
    // look.
    if (m_bIsDisable == bIsDisable) return;
    m_bIsDisable = bIsDisable;
    // Enabling gives normal even with the pointer on the button; the next mouse move brings hover
    // back. Disabling also forgets a press, so its release is not reported as a click.
    m_enButtonState = bIsDisable ? kDisabled : kNormal;
    UpdateControl(FALSE, FALSE);
}

BOOL CTextButton::OnControlMouseMove(UINT, CPoint point) {
    // A pressed button keeps its pressed look while the pointer is dragged off and back; only the
    // release, or disabling, ends it.
    if (m_bIsDisable || m_enButtonState == kDown) return FALSE;
    const int old = m_enButtonState;
    m_enButtonState = m_rc.PtInRect(point) ? kHover : kNormal;
    if (m_enButtonState == old) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CTextButton::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rc.PtInRect(point)) return FALSE;
    const int old = m_enButtonState;
    m_enButtonState = kDown;
    // Worked out before the message is sent, so that the return value needs nothing from the
    // button afterwards. A press on a button already down gives FALSE here but is still reported
    // to the parent.
    const BOOL changed = old != m_enButtonState;
    if (changed) UpdateControl(FALSE, FALSE);
    // Last: what the press does may close the window this button lives in.
    SendParentMessage(DuiEvent(DuiEventKind::Pressed));
    return changed;
}

BOOL CTextButton::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    // Kept because the state is overwritten before the click test. A release over the button after
    // a press elsewhere finds hover or normal here and sends no click.
    const int old = m_enButtonState;
    const bool inside = m_rc.PtInRect(point);
    m_enButtonState = inside ? kHover : kNormal;
    if (m_enButtonState != old) UpdateControl(FALSE, FALSE);
    // Last, as for the press.
    if (inside && old == kDown) SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    return m_enButtonState != old;
}

// ---- The chip ------------------------------------------------------------------------------------------

CString CHashTagButton::GetChipMeasureText() const {
    // The underscores are only measured, never drawn: "cat" is measured as "__cat__" and "ok" as
    // "__ok___". An empty title still measures four underscores.
    CString text = u"__" + m_strTitle + u"__";
    if (SplitCharacters(m_strTitle).size() == 2) text += u"_";
    return text;
}

Gdiplus::Size CHashTagButton::GetTitleSize() {
    // Font and format flags match those in PaintCells, so the measured title agrees with the drawn
    // one.
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::Size size;
    return GetTextSize(size, font, &format, GetChipMeasureText());
}

// For cell 1 at width 80, left is 85, width 70 and half 35, so both radii are 10. At width 40 the
// chip is 30 wide and half is 15, which gives radii 15 and 10: two half ellipses that meet in the
// middle.
CHashTagButton::ChipShape CHashTagButton::ComputeChipShape(int nCellX, int nWidth) {
    ChipShape shape{};
    shape.left = static_cast<float>(nCellX + kChipInset);
    const int width = nWidth - 2 * kChipInset;
    shape.width = static_cast<float>(width);
    const int half = width / 2;
    if (half >= 0 && half <= kChipHeight) {
        shape.radiusX = static_cast<float>(half);
        shape.radiusY = kChipRadius;
    } else {
        // Reached with half above 20, which gives 10, or below zero, where the negative radius
        // tells PaintCells to skip the chip. Width 4 gives a chip width of -6 and a radius of -3.
        shape.radiusX = shape.radiusY = std::min(kChipRadius, static_cast<float>(half));
    }
    return shape;
}

// All chips are painted before any title, so the text lies on top of its fill.
void CHashTagButton::PaintCells(int nWidth, int nHeight) {
    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
    Gdiplus::Pen outline(Gdiplus::Color(kChipOutline), 1.0f);
    Gdiplus::Pen blackPen(Gdiplus::Color(kChipBlack), 1.0f);
    Gdiplus::SolidBrush orange{Gdiplus::Color(kChipOrange)};
    Gdiplus::SolidBrush black{Gdiplus::Color(kChipBlack)};

    for (int cell = 0; cell < kCells; ++cell) {
        const ChipShape shape = ComputeChipShape(cell * nWidth, nWidth);
        // A cell narrower than the chip's insets has no chip.
        if (shape.width <= 0 || shape.radiusX <= 0) continue;
        // The pressed chip sits one pixel lower; the title moves by the same pixel further down.
        const float top = cell == kDown ? 3.0f : 2.0f;
        const float rx = shape.radiusX;
        const float ry = shape.radiusY;
        const float x = shape.left;
        const float right = x + shape.width;
        const float bottom = top + static_cast<float>(kChipHeight);
        Gdiplus::GraphicsPath path;
        // The outline runs clockwise from the top edge, each arc filling a box of twice the radii.
        // With x 5, width 70, top 2 and radii 10, the top edge goes from 15 to 65 and the first
        // arc's box starts at 55. The vertical sides then have no length, since both of their ends
        // lie at y 12.
        path.AddLine(x + rx, top, right - rx, top);
        path.AddArc(right - 2 * rx, top, 2 * rx, 2 * ry, 270.0f, 90.0f);
        path.AddLine(right, top + ry, right, bottom - ry);
        path.AddArc(right - 2 * rx, bottom - 2 * ry, 2 * rx, 2 * ry, 0.0f, 90.0f);
        path.AddLine(right - rx, bottom, x + rx, bottom);
        path.AddArc(x, bottom - 2 * ry, 2 * rx, 2 * ry, 90.0f, 90.0f);
        path.AddLine(x, bottom - ry, x, top + ry);
        path.AddArc(x, top, 2 * rx, 2 * ry, 180.0f, 90.0f);
        path.CloseFigure();
        if (cell == kHover || cell == kDown) {
            // Filling after the outline covers its inner half, leaving a soft orange rim outside
            // the fill.
            graphics.DrawPath(&outline, &path);
            graphics.FillPath(&orange, &path);
        } else {
            // The black stroke goes under the translucent outline, so that one blends with black
            // and not with the background. The outline comes last, as the fill would hide its
            // inner half.
            graphics.DrawPath(&blackPen, &path);
            graphics.FillPath(&black, &path);
            graphics.DrawPath(&outline, &path);
        }
    }
    // An untitled button still shows its chip.
    if (m_strTitle.IsEmpty()) return;

    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::Size size;
    // Measures the bare title, without the underscores, so that alignment follows the glyphs
    // actually drawn.
    GetTextSize(size, font, &format, m_strTitle);
    // The offset is relative to a cell and serves all four; the cell's own left edge is added when
    // drawing.
    const CPoint at = GetAlignOffset(nWidth, nHeight, size.Width, size.Height, GetHAlignFlag(m_uAlignment),
                                     GetVAlignFlag(m_uVAlignment));
    for (int cell = 0; cell < kCells; ++cell) {
        const int shift = cell == kDown ? 2 : 1;
        const int x = at.x + shift;
        const int y = at.y + shift;
        // Clipped to what is left of the cell right of the text's start.
        const int remaining = nWidth - x;
        // With width 80 and x 21, 59 pixels remain and the text area ends exactly at the cell's
        // edge, short of the next state's picture. Nothing is drawn when the text would start at
        // or past that edge.
        if (remaining <= 0) continue;
        Gdiplus::SolidBrush brush{Gdiplus::Color(GetCellColor(cell))};
        graphics.DrawString(m_strTitle, m_strTitle.GetLength(), &font,
                            CellRect(cell * nWidth + x, y, remaining, nHeight - y), &format, &brush);
    }
}
