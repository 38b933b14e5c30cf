/*
 * Draws one image to fill or sit inside a control's rectangle, in one of six ways chosen by a show
 * mode. Attributes from the XML or the two setters store the mode and its border sizes; nothing is
 * computed then, since DrawPicture reads these fields afresh at each paint. Static initialisation
 * registers the class with the control factory and hands CreateFramePicture to the core's table of
 * makers, so the core can obtain a dialog's frame picture through a pointer.
 */
#include "dui/controls/DuiPicture.h"

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/CoreParts.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"

// The control factory makes CDuiPicture from its tag.
DUI_REGISTER_CONTROL(CDuiPicture);
// A dialog's frame picture.
[[maybe_unused]] static const bool g_framePictureMakerSet =
    (DuiCorePartMakers().framePicture = &CreateFramePicture, true);

CDuiPicture::CDuiPicture(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) { SetImageCount(1); }

CDuiPicture::CDuiPicture(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible)
    : CControlBaseFont(hWnd, pParent, uControlID, rc, CString(), bIsVisible) {
    SetImageCount(1);
}

CDuiPicture::~CDuiPicture() = default;

namespace {

// The words of "mode".
constexpr DuiWord<int> kShowModeWords[] = {
    {u"normal", CDuiPicture::kNormal}, {u"tile", CDuiPicture::kTile}, {u"extrude", CDuiPicture::kExtrude},
    {u"frame", CDuiPicture::kFrame},   {u"mid", CDuiPicture::kMid},   {u"ratioextrude", CDuiPicture::kRatioExtrude}};

}  // namespace

HRESULT CDuiPicture::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // A result of zero or more from the base class ends the search, so a name it accepts never
    // reaches the table below.
    if (hr >= 0) return hr;

    using A = DuiAttributes<CDuiPicture>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Choice<&CDuiPicture::m_nShowMode, kShowModeWords>(u"mode"),
        A::Int<&CDuiPicture::m_nFrameSize, kLoading>(u"framesize"),
        A::Int<&CDuiPicture::m_nWLT, kLoading>(u"width-lt"),
        A::Int<&CDuiPicture::m_nHLT, kLoading>(u"height-lt"),
        A::Int<&CDuiPicture::m_nWRB, kLoading>(u"width-rb"),
        A::Int<&CDuiPicture::m_nHRB, kLoading>(u"height-rb"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiPicture::SetShowMode(int nMode, int nFrameSize) {
    // The frame size counts only in kFrame. A call with kTile while already in kTile returns FALSE
    // whatever size it brings, and that size is not stored.
    if (nMode == m_nShowMode && (nMode != kFrame || nFrameSize == m_nFrameSize)) return FALSE;
    m_nShowMode = nMode;
    m_nFrameSize = nFrameSize;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// Switches to kMid as well as storing the four sizes; unlike SetShowMode it compares nothing, so
// each call asks for an update and returns TRUE.
BOOL CDuiPicture::SetMidFrame(int nWLT, int nHLT, int nWRB, int nHRB) {
    m_nWLT = nWLT;
    m_nHLT = nHLT;
    m_nWRB = nWRB;
    m_nHRB = nHRB;
    m_nShowMode = kMid;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

void CDuiPicture::DrawPicture(Gdiplus::Graphics& graphics, int W, int H) {
    Gdiplus::Image* image = m_pImage.get();
    const int w = m_sizeImage.cx;
    const int h = m_sizeImage.cy;
    // The tile and ratio modes divide by w and h, so an empty image size has to leave here.
    if (!image || w <= 0 || h <= 0) return;
    switch (m_nShowMode) {
        case kNormal: {
            // Any alignment other than left or right centres. An image larger than the control
            // then gets a negative offset: w 140 in W 100 gives x -20, cutting both sides equally.
            int x = m_uAlignment == DUI_ALIGN_LEFT ? 0 : m_uAlignment == DUI_ALIGN_RIGHT ? W - w : (W - w) / 2;
            int y = m_uVAlignment == DUI_VALIGN_TOP ? 0 : m_uVAlignment == DUI_VALIGN_BOTTOM ? H - h : (H - h) / 2;
            graphics.DrawImage(image, Gdiplus::Rect(x, y, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
            break;
        }
        case kTile:
            // The <= adds a last, partial column and row: W 100 with w 40 gives x 0, 40 and 80,
            // the last 20 wide.
            for (int i = 0; i <= W / w; ++i) {
                for (int j = 0; j <= H / h; ++j) {
                    const int x = i * w;
                    const int y = j * h;
                    const int cw = std::min(w, W - x);
                    const int ch = std::min(h, H - y);
                    // When W is an exact multiple of w the extra column has no width left and is
                    // skipped; rows likewise.
                    if (cw <= 0 || ch <= 0) continue;
                    graphics.DrawImage(image, Gdiplus::Rect(x, y, cw, ch), 0, 0, cw, ch, Gdiplus::UnitPixel);
                }
            }
            break;
        case kExtrude:
            graphics.DrawImage(image, Gdiplus::Rect(0, 0, W, H), 0, 0, w, h, Gdiplus::UnitPixel);
            break;
        case kFrame:
            DrawImageFrame(graphics, image, CRect(0, 0, W, H), 0, 0, w, h, m_nFrameSize);
            break;
        case kMid:
            DrawImageFrameSides(graphics, image, CRect(0, 0, W, H), 0, 0, w, h, m_nWLT, m_nHLT, m_nWRB, m_nHRB);
            break;
        case kRatioExtrude: {
            // The image's own shape picks the side to fit: a wide one fills the width, a square or
            // tall one the height. A 200x100 image in 100x80 gets scale 0.5, so it is drawn 100x50
            // at y 15.
            const double scale = h < w ? static_cast<double>(W) / w : static_cast<double>(H) / h;
            const int sw = static_cast<int>(w * scale);
            const int sh = static_cast<int>(h * scale);
            const int x = sw < W ? (W - sw) / 2 : 0;
            const int y = sh < H ? (H - sh) / 2 : 0;
            graphics.DrawImage(image, Gdiplus::Rect(x, y, sw, sh), 0, 0, w, h, Gdiplus::UnitPixel);
            break;
        }
        default:
            break;
    }
}

void CDuiPicture::DrawControl(CDC& dc, CRect) {
    DrawOverBackground(*this, dc, m_memDC, [&](int width, int height) {
        // Built inside the callback, so it is destroyed before DrawOverBackground goes on with the
        // memory DC.
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        DrawPicture(graphics, width, height);
    });
}

std::unique_ptr<CControlBase> CreateFramePicture(HWND hWnd, CDuiObject* pParent, CRect rc, const CString& frame,
                                                 int wlt, int hlt, int wrb, int hrb, int frameSize) {
    auto picture = std::make_unique<CDuiPicture>(hWnd, pParent, DUI_ID_FRAME, rc, TRUE);
    picture->SetImageAttribute(frame, TRUE);
    // wlt alone chooses the mode: when it is 0 the other three sizes are ignored and frameSize
    // serves for kFrame.
    if (wlt != 0) {
        picture->SetMidFrame(wlt, hlt, wrb, hrb);
    } else {
        picture->SetShowMode(CDuiPicture::kFrame, frameSize);
    }
    return picture;
}
