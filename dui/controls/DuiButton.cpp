/*
 * Paints a push button once in all its looks and afterwards only chooses which one to show.
 * PaintCells fills a memory picture with one cell per button state, followed by m_nMaxIndex blends
 * from normal to hover. The mouse handlers set m_enButtonState, OnControlTimer moves m_nIndex
 * along the blends, and GetShownCell turns both into the cell DrawControl copies. The press,
 * release, move, disable and timer paths call FollowFade once the state and m_bRunTime are
 * settled, so that ticks run only while a fade can move. Presses and clicks go to the parent as
 * messages.
 */
#include "dui/controls/DuiButton.h"

#include <algorithm>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CDuiButton and CImageButton from their tags.
DUI_REGISTER_CONTROL(CDuiButton);
DUI_REGISTER_CONTROL(CImageButton);

namespace {

constexpr ARGB32 kFocusFrameColor = 0xFF808080;
constexpr ARGB32 kDisabledTextColor = 0xFF808080;
constexpr ARGB32 kCodeButtonTextColor = 0xE1404040;
// The state value is used directly as the cell number, in the memory picture and in the image
// strip alike. The fade cells start right after, so a further state would shift them.
constexpr int kStateCells = 4;

// Draws the whole frame of the strip stretched over the cell with a constant opacity.
void DrawFrameWithOpacity(Gdiplus::Graphics& graphics, Gdiplus::Image* image, const Gdiplus::Rect& cell, int frame,
                          CSize frameSize, float opacity) {
    Gdiplus::ColorMatrix matrix{};
    // An identity matrix leaves the colours alone; replacing the alpha entry multiplies every
    // pixel's opacity by the given share.
    for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1.0f;
    matrix.m[3][3] = opacity;
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix);
    graphics.DrawImage(image, cell, frame * frameSize.cx, 0, frameSize.cx, frameSize.cy, Gdiplus::UnitPixel,
                       &attributes);
}

}  // namespace

CDuiButton::CDuiButton(HWND hWnd, CDuiObject* pParent) : CDuiFocusControl(hWnd, pParent) { ApplyButtonDefaults(); }

CDuiButton::CDuiButton(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, CString strTitle, BOOL bIsVisible,
                       BOOL bIsDisable)
    : CDuiFocusControl(hWnd, pParent, uControlID, rc, strTitle, bIsVisible, bIsDisable, TRUE, CString(), 12, 0) {
    ApplyButtonDefaults();
    m_clrText = CColor(kCodeButtonTextColor);
    // SetDisable does nothing when the flag is unchanged, so a button created disabled needs its
    // state set here.
    if (bIsDisable) m_enButtonState = kDisabled;
}

CDuiButton::~CDuiButton() = default;

void CDuiButton::ApplyButtonDefaults() {
    m_bTabStop = TRUE;
    m_uAlignment = DUI_ALIGN_CENTER;
    m_uVAlignment = DUI_VALIGN_MIDDLE;
}

// Ten fade pictures by default, so the memory picture holds 14 cells.
CImageButton::CImageButton(HWND hWnd, CDuiObject* pParent) : CDuiButton(hWnd, pParent) {
    m_bAnimate = TRUE;
    m_nMaxIndex = 10;
}

// ---- Attributes ----------------------------------------------------------------------------------------

HRESULT CDuiButton::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiFocusControl::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    using A = DuiAttributes<CDuiButton>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Color<&CDuiButton::m_clrText>(u"crtext"),
        A::Flag<&CDuiButton::m_bAnimate, kLoading>(u"animate"),
        // The number of fade pictures sizes the memory picture: never below none, never more than
        // can differ from each other.
        A::Custom(u"maxindex",
                  [](CDuiButton& button, const CString& value, BOOL loading) -> HRESULT {
                      button.m_nMaxIndex = std::clamp(wtoi16(value), 0, kMaxFadePictures);
                      // Keeps the fade position inside the new range: at 10 when the count drops
                      // to 4, it becomes 4.
                      button.m_nIndex = std::min(button.m_nIndex, button.m_nMaxIndex);
                      return loading;
                  }),
        A::Custom(u"img-btn",
                  [](CDuiButton& button, const CString& value, BOOL loading) -> HRESULT {
                      button.m_pImageBtn = LoadDuiImageValue(value, button.m_nImageEcm);
                      // A picture that fails to load also clears the size, so PaintCells leaves no
                      // room for it.
                      button.m_nImgBtnWidth = button.m_pImageBtn ? static_cast<int>(button.m_pImageBtn->GetWidth()) : 0;
                      button.m_nImgBtnHeight =
                          button.m_pImageBtn ? static_cast<int>(button.m_pImageBtn->GetHeight()) : 0;
                      return button.m_pImageBtn ? loading : E_FAIL;
                  }),
        A::Int<&CDuiButton::m_nFrameSide, kLoading>(u"img_frame_side"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// ---- Painting ------------------------------------------------------------------------------------------

int CDuiButton::GetShownCell() const {
    // A selected button shows the pressed look whatever the mouse does, unless it is disabled.
    // Next comes a running fade: index 3 gives cell 6, the third after the four states. At index 0
    // or with the fade at rest, the state's own cell is shown.
    if (m_bSelected && m_enButtonState != kDisabled) return kDown;
    if (m_nIndex != 0 && m_bRunTime && m_bAnimate) return kStateCells - 1 + std::min(m_nIndex, m_nMaxIndex);
    return m_enButtonState;
}

void CDuiButton::SetSelected(BOOL bSelected) {
    // Any non-zero value becomes TRUE, so the comparison below does not take two different true
    // values for a change.
    bSelected = bSelected ? TRUE : FALSE;
    if (m_bSelected == bSelected) return;
    m_bSelected = bSelected;
    UpdateControl(FALSE);
}

void CDuiButton::PaintCells(CDC& dc, int nWidth, int nHeight) {
    // A button 80 wide with 10 fade pictures needs 14 cells, 1120 pixels.
    const int cells = kStateCells + m_nMaxIndex;
    UpdateMemDC(dc, nWidth * cells, nHeight);
    for (int cell = 0; cell < cells; ++cell) {
        // The background goes into every cell first, since the images and text are drawn over it
        // and may be partly transparent.
        m_memDC.BitBlt(cell * nWidth, 0, nWidth, nHeight, &dc, m_rc.left, m_rc.top, SRCCOPY);
    }

    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    Gdiplus::Image* strip = m_pImage.get();
    const CSize frame = m_sizeImage;
    if (strip) {
        for (int state = 0; state < kStateCells; ++state) {
            CRect cell(state * nWidth, 0, state * nWidth + nWidth, nHeight);
            DrawImageFrame(graphics, strip, cell, state * frame.cx, 0, frame.cx, frame.cy, m_nFrameSide);
        }
        // Picture 3 of 10 mixes normal at 0.7 with hover at 0.3, and the last one is hover alone.
        // With no fade pictures the loop does not run, so nothing is divided by zero.
        for (int k = 1; k <= m_nMaxIndex; ++k) {
            Gdiplus::Rect cell((kStateCells - 1 + k) * nWidth, 0, nWidth, nHeight);
            float share = static_cast<float>(k) / static_cast<float>(m_nMaxIndex);
            DrawFrameWithOpacity(graphics, strip, cell, kNormal, frame, 1.0f - share);
            DrawFrameWithOpacity(graphics, strip, cell, kHover, frame, share);
        }
    }
    if (m_bFocus && m_bShowFocus) {
        Gdiplus::Pen pen(Gdiplus::Color(kFocusFrameColor), 1.0f);
        pen.SetDashStyle(Gdiplus::DashStyleDot);
        // The frame stands three pixels in from each edge. The fade cells get none, so it is
        // absent while a blend is shown.
        for (int state = 0; state < kStateCells; ++state) {
            graphics.DrawRectangle(&pen, state * nWidth + 3, 3, nWidth - 7, nHeight - 7);
        }
    }

    const bool hasTitle = !m_strTitle.IsEmpty();
    if (m_pImageBtn) {
        int x = (nWidth - m_nImgBtnWidth) / 2;
        // With a title, 20 pixels of height are set aside for it: a picture 40 high in a button
        // 100 high starts at 20 instead of 30.
        int y = hasTitle ? (nHeight - 20 - m_nImgBtnHeight) / 2 : (nHeight - m_nImgBtnHeight) / 2;
        for (int cell = 0; cell < cells; ++cell) {
            // The pressed cell shifts its content one pixel right and down; the title below does
            // the same.
            int shift = cell == kDown ? 1 : 0;
            graphics.DrawImage(m_pImageBtn.get(), cell * nWidth + x + shift, y + shift);
        }
    }
    if (hasTitle) {
        Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        Gdiplus::StringFormat format;
        format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
        Gdiplus::Size size;
        GetTextSize(size, font, &format, m_strTitle);
        CPoint at = GetAlignOffset(nWidth, nHeight, size.Width, size.Height, GetHAlignFlag(m_uAlignment),
                                   GetVAlignFlag(m_uVAlignment));
        // Moves the title under the picture. In the same button, text 16 high and aligned to the
        // middle goes from 42 to 62, just below the picture's end at 60.
        if (m_pImageBtn) at.y += m_nImgBtnHeight / 2;
        Gdiplus::SolidBrush textBrush(Gdiplus::Color(m_clrText.GetColor()));
        Gdiplus::SolidBrush disabledBrush{Gdiplus::Color(kDisabledTextColor)};
        for (int cell = 0; cell < cells; ++cell) {
            int shift = cell == kDown ? 1 : 0;
            Gdiplus::PointF origin(static_cast<Gdiplus::REAL>(cell * nWidth + at.x + shift),
                                   static_cast<Gdiplus::REAL>(at.y + shift));
            graphics.DrawString(m_strTitle, m_strTitle.GetLength(), &font, origin, &format,
                                cell == kDisabled ? &disabledBrush : &textBrush);
        }
    }
}

void CDuiButton::DrawControl(CDC& dc, CRect) {
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    if (width <= 0 || height <= 0) return;
    // Hover, press and fade steps need only another cell, so the cells are painted again only
    // while m_bUpdate is not set.
    if (!m_bUpdate) PaintCells(dc, width, height);
    dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, GetShownCell() * width, 0, SRCCOPY);
}

// ---- State ---------------------------------------------------------------------------------------------

void CDuiButton::SetDisable(BOOL bIsDisable) {
    if (m_bIsDisable == bIsDisable) return;
    m_bIsDisable = bIsDisable;
    // Enabling returns to normal even under the pointer; the next mouse move brings the hover
    // state.
    m_enButtonState = bIsDisable ? kDisabled : kNormal;
    FollowFade();
    UpdateControl(FALSE, FALSE);
}

// ---- Input ---------------------------------------------------------------------------------------------

BOOL CDuiButton::OnControlMouseMove(UINT, CPoint point) {
    // A pressed button keeps its look until the release, even when the pointer is dragged off it.
    if (m_bIsDisable || m_enButtonState == kDown) return FALSE;
    const int old = m_enButtonState;
    m_enButtonState = m_rc.PtInRect(point) ? kHover : kNormal;
    if (m_enButtonState == old) return FALSE;
    // A fade starts only from one of its ends. If the pointer turns back midway, the running fade
    // simply reverses, because OnControlTimer takes its direction from the state.
    if (m_bAnimate && m_bIsVisible && (m_nIndex == 0 || m_nIndex == m_nMaxIndex) && (old == kNormal || old == kHover)) {
        // Entering begins at half strength: with 10 pictures the fade starts at 5 and is full
        // after five ticks.
        if (m_nIndex == 0) m_nIndex = m_nMaxIndex / 2;
        m_bRunTime = TRUE;
    }
    FollowFade();
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CDuiButton::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rc.PtInRect(point)) return FALSE;
    const int old = m_enButtonState;
    m_enButtonState = kDown;
    if (m_bAnimate) {
        // The fade is parked at its hover end. A release inside then shows plain hover at once,
        // and leaving later fades out from full strength.
        m_bRunTime = FALSE;
        m_nIndex = m_nMaxIndex;
    }
    FollowFade();
    m_bFocus = TRUE;
    // Kept in a local because the button may no longer exist once the message below returns.
    const BOOL changed = old != m_enButtonState;
    if (changed) UpdateControl(FALSE, FALSE);
    // Last: what the press does may close the window this button lives in.
    SendParentMessage(DuiEvent(DuiEventKind::Pressed));
    return changed;
}

BOOL CDuiButton::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const int old = m_enButtonState;
    const bool inside = m_rc.PtInRect(point);
    if (inside) {
        m_enButtonState = kHover;
    } else {
        m_enButtonState = kNormal;
        // A press that ends outside fades from the full hover picture back to normal.
        if (m_bAnimate) {
            m_nIndex = m_nMaxIndex;
            m_bRunTime = TRUE;
        }
    }
    FollowFade();
    if (m_enButtonState == old) return FALSE;
    UpdateControl(FALSE, FALSE);
    // A click needs both halves on this button: a release whose press began elsewhere only brings
    // the hover state.
    if (old == kDown && inside) SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    return TRUE;
}

// The button has no use for scrolling, so both handlers answer FALSE without asking the base
// class.
BOOL CDuiButton::OnControlScroll(BOOL, UINT, CPoint, int) { return FALSE; }
BOOL CDuiButton::OnControlPageScroll(BOOL, UINT, CPoint) { return FALSE; }

BOOL CDuiButton::OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // The keyboard sends the same two messages, in the same order, as a mouse press and release,
    // but leaves the button state alone. A non-zero nFlags leaves the key to the base class.
    if (m_bFocus && (nChar == VK_SPACE || nChar == VK_RETURN) && nFlags == 0) {
        SendParentMessage(DuiEvent(DuiEventKind::Pressed));
        SendParentMessage(DuiEvent(DuiEventKind::Clicked));
        return TRUE;
    }
    return CControlBaseFont::OnControlKeyDown(nChar, nRepCnt, nFlags);
}

BOOL CDuiButton::OnControlTimer() {
    if (!m_bRunTime) return FALSE;
    // The state gives the direction: down to 0 for normal, up to m_nMaxIndex for hover. Any other
    // state leaves the index where it is.
    if (m_enButtonState == kNormal) {
        m_nIndex = std::max(m_nIndex - 1, 0);
    } else if (m_enButtonState == kHover) {
        m_nIndex = std::min(m_nIndex + 1, m_nMaxIndex);
    }
    // At either end the fade stops, and GetShownCell goes back to the state's own cell, which
    // looks like the end just reached.
    if (m_nIndex == 0 || m_nIndex == m_nMaxIndex) m_bRunTime = FALSE;
    FollowFade();
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

// Reads the state and m_bRunTime as they are now, so call it after changing either. It does not
// clear m_bRunTime, so a fade interrupted by a state change can resume.
void CDuiButton::FollowFade() {
    // The fade moves only in the normal and the hover state; pressed or disabled it stands (and needs
    // no tick) until the state allows it again.
    SetAnimating(m_bRunTime && (m_enButtonState == kNormal || m_enButtonState == kHover));
}
