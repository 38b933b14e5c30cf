/*
 * Draws a horizontal slider and converts between its value and the pointer's x coordinate.
 * PlaceThumb turns the value into the hit rectangle, and SetValueFromPoint goes the other way and
 * tells the parent when the value changes. DrawControl renders the whole control once per mouse
 * state into stacked layers of a memory bitmap, then copies the layer for m_nMouseState to the
 * screen. The mouse handlers choose that state, and dragging starts only from a press on the
 * thumb.
 */
#include "dui/controls/DuiSlider.h"

#include <algorithm>
#include <cstdint>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CDuiSlider from its tag.
DUI_REGISTER_CONTROL(CDuiSlider);

namespace {

// Counts both the frames side by side in the thumb picture and the layers of the memory bitmap;
// DrawControl pairs them by index.
constexpr int kThumbFrames = 4;

}  // namespace

CDuiSlider::CDuiSlider(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    m_uAlignment = DUI_ALIGN_CENTER;
    m_uVAlignment = DUI_VALIGN_MIDDLE;
    m_nImagePicCount = 2;
}

CDuiSlider::~CDuiSlider() = default;

HRESULT CDuiSlider::SetImageValue(DuiBarImage& target, const CString& strValue, BOOL bLoading) {
    if (!LoadDuiBarImage(target, strValue, m_nImageEcm)) return E_FAIL;
    // The width is cut to one frame, because it serves both as the default thumb width and as the
    // source step in DrawControl. A picture 80 wide gives frames of 20.
    if (&target == &m_thumb) target.width /= kThumbFrames;
    return bLoading ? 1 : 0;
}

HRESULT CDuiSlider::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiSlider>;
    using enum DuiAttributeResult;
    // The sizes and values move the thumb's hit area at once (the picture follows at the next paint).
    static constexpr A::Row kRows[] = {
        A::IntThen<&CDuiSlider::m_nValue, &CDuiSlider::PlaceThumb, kOne>(u"value"),
        A::IntThen<&CDuiSlider::m_nMaxValue, &CDuiSlider::PlaceThumb, kOne>(u"max-value"),
        A::IntThen<&CDuiSlider::m_nSliderHeight, &CDuiSlider::PlaceThumb, kOne>(u"slider-height"),
        A::IntThen<&CDuiSlider::m_nThumbWidth, &CDuiSlider::PlaceThumb, kOne>(u"thumb-width"),
        A::IntThen<&CDuiSlider::m_nThumbHeight, &CDuiSlider::PlaceThumb, kOne>(u"thumb-height"),
        A::IntThen<&CDuiSlider::m_nThumbTop, &CDuiSlider::PlaceThumb, kOne>(u"thumb-top"),
        A::IntThen<&CDuiSlider::m_nHeadLength, &CDuiSlider::PlaceThumb, kOne>(u"head-len"),
        A::Color<&CDuiSlider::m_clrText, kOne>(u"crtext"),
        A::Bool<&CDuiSlider::m_bShowText>(u"show-text"),
        A::Custom(u"img-back", [](CDuiSlider& slider, const CString& value,
                                  BOOL loading) { return slider.SetImageValue(slider.m_back, value, loading); }),
        A::Custom(u"img-fore", [](CDuiSlider& slider, const CString& value,
                                  BOOL loading) { return slider.SetImageValue(slider.m_fore, value, loading); }),
        A::Custom(u"img-thumb", [](CDuiSlider& slider, const CString& value,
                                   BOOL loading) { return slider.SetImageValue(slider.m_thumb, value, loading); }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// Returns the thumb's left edge relative to the control, centred on the value and kept inside the
// width. With a width of 200, a maximum of 100 and a thumb of 20, value 25 gives 50 - 10 = 40;
// value 0 is raised from -10 to 0 and value 100 is cut from 190 to 180. A maximum of 0 or less
// gives 0 and avoids the division.
int CDuiSlider::ThumbX(int width) const {
    int x = 0;
    if (m_nMaxValue > 0) x = static_cast<int>(int64_t{width} * m_nValue / m_nMaxValue) - m_nThumbWidth / 2;
    return std::max(0, std::min(x, width - m_nThumbWidth));
}

void CDuiSlider::PlaceThumb() {
    const int x = m_rc.left + ThumbX(m_rc.Width());
    // The thumb begins at the control's top edge, just as DrawControl paints it; m_nThumbTop
    // shifts the track, not the thumb.
    m_rcThumb = CRect(x, m_rc.top, x + m_nThumbWidth, m_rc.top + m_nThumbHeight);
}

void CDuiSlider::SetControlRect(CRect rc) {
    m_rc = rc;
    // Zero stands for a size not yet set. It is filled from the control or the thumb picture, and
    // once it is nonzero a later resize keeps it. PlaceThumb has to follow, since it uses the
    // thumb sizes.
    if (m_nSliderHeight == 0) m_nSliderHeight = rc.Height() - m_nThumbTop;
    if (m_nThumbWidth == 0) m_nThumbWidth = m_thumb.width;
    if (m_nThumbHeight == 0) m_nThumbHeight = m_thumb.height;
    PlaceThumb();
}

int CDuiSlider::SetValueFromPoint(int x) {
    const int width = m_rc.Width();
    int value = 0;
    if (width > 0 && m_nMaxValue > 0) {
        // With the left edge at 10, a width of 200 and a maximum of 100, x = 60 gives 50 * 100 /
        // 200 = 25. The clamp lets a drag run past either end and hold 0 or the maximum.
        value = static_cast<int>(std::clamp<int64_t>(int64_t{x - m_rc.left} * m_nMaxValue / width, 0, m_nMaxValue));
    }
    // An unchanged value causes neither a repaint nor an event, so small moves within one step
    // stay silent.
    if (value != m_nValue) {
        m_nValue = value;
        PlaceThumb();
        UpdateControl(TRUE, FALSE);
        SendParentMessage(DuiEvent(DuiEventKind::ScrollPosition, m_nValue, 0));
    }
    return m_nValue;
}

void CDuiSlider::DrawControl(CDC& dc, CRect) {
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    if (width <= 0 || height <= 0) return;
    if (!m_bUpdate) {
        UpdateMemDC(dc, width, height * kThumbFrames);
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        const int fill = DuiBarFillWidth(width, m_nValue, m_nMaxValue);
        const int thumbX = ThumbX(width);
        for (int layer = 0; layer < kThumbFrames; ++layer) {
            const int y = layer * height;
            // Every layer starts from the background already in the target, so the final copy can
            // be opaque.
            m_memDC.BitBlt(0, y, width, height, &dc, m_rc.left, m_rc.top, SRCCOPY);
            const int top = y + m_nThumbTop;
            DrawDuiBarTrack(graphics, m_back, m_fore, m_pImage.get(), m_sizeImage, m_nHeadLength,
                            CRect(0, top, width, top + m_nSliderHeight), fill);
            if (m_thumb.image) {
                graphics.DrawImage(m_thumb.image.get(), Gdiplus::Rect(thumbX, y, m_nThumbWidth, m_nThumbHeight),
                                   layer * m_thumb.width, 0, m_thumb.width, m_thumb.height, Gdiplus::UnitPixel);
            }
            if (m_bShowText)
                DrawDuiBarText(graphics, *this, GetValueText(), m_clrText.GetColor(), CRect(0, y, width, y + height));
        }
    }
    // The clamp keeps the source row inside the bitmap. At a height of 30, layer 2 is copied from
    // y = 60.
    const int layer = std::clamp(m_nMouseState, 0, kThumbFrames - 1);
    dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, 0, layer * height, SRCCOPY);
}

BOOL CDuiSlider::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const int old = m_nMouseState;
    // Tested before the value changes, because SetValueFromPoint moves the thumb towards the
    // pointer. A press on the track therefore jumps the value without starting a drag.
    if (m_rcThumb.PtInRect(point)) m_nMouseState = kDragging;
    SetValueFromPoint(point.x);
    // The result reports a change of state only; a jump of the value has already been repainted
    // and sent by SetValueFromPoint.
    if (old == m_nMouseState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CDuiSlider::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const int old = m_nMouseState;
    // The thumb rectangle has followed the drag, so the release point decides between hover and
    // normal.
    m_nMouseState = m_rcThumb.PtInRect(point) ? kThumbHover : kNormal;
    if (old == m_nMouseState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CDuiSlider::OnControlMouseMove(UINT nFlags, CPoint point) {
    if (m_bIsDisable) return FALSE;
    if (m_nMouseState == kDragging) {
        SetValueFromPoint(point.x);
        return TRUE;
    }
    const bool inside = m_rc.PtInRect(point) != FALSE;
    // A held button that is not dragging the thumb leaves the look alone while the pointer is
    // inside; outside, the state still falls back to normal.
    if ((nFlags & MK_LBUTTON) && inside) return FALSE;
    const int oldState = m_nMouseState;
    const BOOL oldInside = m_bMouseInside;
    m_bMouseInside = inside ? TRUE : FALSE;
    m_nMouseState = inside && m_rcThumb.PtInRect(point) ? kThumbHover : kNormal;
    if (oldState == m_nMouseState && oldInside == m_bMouseInside && m_bUpdate) return FALSE;
    SetUpdate(FALSE);
    UpdateControl(FALSE, FALSE);
    return TRUE;
}
