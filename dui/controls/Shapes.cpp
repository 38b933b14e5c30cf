/*
 * Registers and paints five decorative figures and reads their skin attributes. SetAttribute
 * offers a name to the base control first, then to the figure's own table; the area and the
 * rectangle hand what is left to the shared gradient names. The painting fills the control's
 * memory picture and then shows it on the target. The rectangle and the line manage that picture
 * themselves and repaint it only while m_bUpdate is not set; the other three pass
 * DrawOverBackground a lambda that adds the figure to the picture.
 */
#include "dui/controls/Shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/CoreParts.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CArea, CRectangle, CDuiCircle, CDuiLine and CDuiStar from their tags.
DUI_REGISTER_CONTROL(CArea);
DUI_REGISTER_CONTROL(CRectangle);
DUI_REGISTER_CONTROL(CDuiCircle);
DUI_REGISTER_CONTROL(CDuiLine);
DUI_REGISTER_CONTROL(CDuiStar);

namespace {

// A menu's separator.
std::unique_ptr<CControlBase> MakeSeparator(HWND hWnd, CDuiObject* pParent, UINT uControlID, ARGB32 clr) {
    // The rect is empty, so the separator shows nothing until it is given a place:
    // CRectangle::DrawControl returns at a width or height of 0.
    return std::make_unique<CRectangle>(hWnd, pParent, uControlID, CRect(), clr, TRUE);
}
// The comma expression stores the maker in the core's table while statics are initialized and
// yields true; the bool exists just to make that happen. Code that has the table can then build a
// separator without naming CRectangle.
[[maybe_unused]] const bool g_separatorMakerSet = (DuiCorePartMakers().separator = &MakeSeparator, true);

}  // namespace

namespace {

// "horizontal" 0, "vertical" 1; -1 for anything else.
int ParseTransparentType(const CString& value) {
    if (value == u"horizontal") return 0;
    if (value == u"vertical") return 1;
    return -1;
}

// The attributes of a transparency gradient ("transparent-type", "begin-transparent",
// "end-transparent"); E_FAIL for any other name and for a direction other than "horizontal" or
// "vertical".
HRESULT SetGradientAttribute(const CString& name, const CString& value, BOOL bLoading, int& type, int& begin,
                             int& end) {
    if (name == u"transparent-type") {
        // The word is parsed into a local first, so a direction that is refused leaves the old one
        // in place.
        int parsed = ParseTransparentType(value);
        if (parsed < 0) return E_FAIL;
        type = parsed;
        // The loading flag itself is the result: 0 and 1 are both success codes, so callers that
        // test hr >= 0 accept either.
        return bLoading;
    }
    if (name == u"begin-transparent") {
        begin = wtoi16(value);
        return bLoading;
    }
    if (name == u"end-transparent") {
        end = wtoi16(value);
        return bLoading;
    }
    return E_FAIL;
}

// The dash styles' words; their values are the drawing layer's dash styles.
constexpr DuiWord<int> kRectangleDashWords[] = {{u"solid", 0},   {u"dash", 1},   {u"dot", 2},
                                                {u"dashdot", 3}, {u"dotdot", 4}, {u"custom", 5}};
// Not interchangeable with the rectangle's words: style 3 is "dash-dot" here and "dashdot" there,
// style 4 is "dash-dot-dot" here and "dotdot" there, and 5 has no word here.
constexpr DuiWord<int> kLineDashWords[] = {
    {u"solid", 0}, {u"dash", 1}, {u"dot", 2}, {u"dash-dot", 3}, {u"dash-dot-dot", 4}};

// A text read as a hexadecimal number, up to the first character that is no hexadecimal digit.
unsigned int ReadHexNumber(const CString& text) {
    // "1A2g" gives 0x1A2: each digit moves the value four bits up, and the "g" ends the reading. A
    // text without a leading hexadecimal digit gives 0, and of more than eight digits the last
    // eight remain.
    unsigned int value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        int digit = HexDigitValue(text[i]);
        if (digit < 0) break;
        value = (value << 4) | static_cast<unsigned int>(digit);
    }
    return value;
}

// The transparency gradient: the weight of the source goes from (100 - begin) % to (100 - end) %
// across (0) or down (1).
void BlendGradient(int direction, CDC& dest, CDC* source, const CRect& rcDest, const CRect& rcSource, int begin,
                   int end) {
    // A direction other than 0 runs down. With begin 30 and end 80 the source weighs 70 % at the
    // start and 20 % at the end.
    if (direction == 0) {
        DrawHorizontalTransition(dest, source, rcDest, rcSource, begin, end);
    } else {
        DrawVerticalTransition(dest, source, rcDest, rcSource, begin, end);
    }
}

}  // namespace

// ---- Area ----------------------------------------------------------------------------------------------

CArea::CArea(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}
CArea::~CArea() = default;

HRESULT CArea::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CArea>;
    static constexpr A::Row kRows[] = {
        A::Parsed<&CArea::m_clr, ParseColorRef>(u"color"),
    };
    // E_FAIL from the table lets the gradient names have their turn, and another result ends the
    // search. A row that fails with E_FAIL itself still ends in E_FAIL, since its name is none of
    // the gradient's.
    hr = A::Apply(kRows, *this, strName, strValue, bLoading);
    if (hr != E_FAIL) return hr;
    return SetGradientAttribute(strName, strValue, bLoading, m_nTransparentType, m_nBeginTransparent,
                                m_nEndTransparent);
}

void CArea::DrawControl(CDC& dc, CRect) {
    DrawOverBackground(*this, dc, m_memDC, [&](int width, int height) {
        CDC wash;
        CBitmap washBitmap;
        wash.CreateCompatibleDC(&dc);
        // Made compatible with the target and not with the new memory DC, which still holds a
        // monochrome bitmap and would yield a monochrome wash.
        washBitmap.CreateCompatibleBitmap(&dc, width, height);
        HBITMAP old = wash.SelectObject(&washBitmap);
        wash.FillSolidRect(0, 0, width, height, m_clr.GetColor());
        const CRect whole(0, 0, width, height);
        // The memory picture holds the background at this point, and the plain colour is mixed
        // into it. At the default percents of 50 and 50 both weigh the same over the whole area.
        BlendGradient(m_nTransparentType, m_memDC, &wash, whole, whole, m_nBeginTransparent, m_nEndTransparent);
        // washBitmap is destroyed before wash, as it was declared later, and GDI does not delete a
        // bitmap that is still selected into a DC.
        wash.SelectObject(old);
    });
}

// ---- Rectangle -----------------------------------------------------------------------------------------

CRectangle::CRectangle(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}

// Settings not passed here keep the header's defaults: both percents at 100 give the background a
// weight of 0, so the colour covers it, and the frame colour 0 has no alpha, so no frame is seen.
CRectangle::CRectangle(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, ARGB32 clr, BOOL bIsVisible)
    : CControlBase(hWnd, pParent, uControlID, rc, bIsVisible, FALSE, FALSE), m_clr(clr) {}

CRectangle::~CRectangle() = default;

HRESULT CRectangle::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CRectangle>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Color<&CRectangle::m_clr>(u"color"),
        A::Custom(u"crframe",
                  [](CRectangle& shape, const CString& value, BOOL loading) -> HRESULT {
                      shape.m_clrFrame = ParseColor(value, 0);
                      // DrawControl reads this flag for round corners alone. The straight
                      // rectangle strokes its frame whether or not it is set, and shows none as
                      // long as m_clrFrame has no alpha.
                      shape.m_bFrameColor = 1;
                      return loading;
                  }),
        A::Bool<&CRectangle::m_bRound, kLoading>(u"round"),
        A::Int<&CRectangle::m_nRoundRadius, kLoading>(u"round-radius"),
        A::KeyedText<&CRectangle::m_strDefaultColorKey, kLoading>(u"defclr"),
        A::Choice<&CRectangle::m_nDashStyle, kRectangleDashWords>(u"dashstyle"),
        A::Extent<u"frame-width", &CRectangle::m_nFrameWidth>(),
    };
    hr = A::Apply(kRows, *this, strName, strValue, bLoading);
    if (hr != E_FAIL) return hr;
    return SetGradientAttribute(strName, strValue, bLoading, m_nTransparentType, m_nBeginTransparent,
                                m_nEndTransparent);
}

// Turns the "defclr" key into the fill colour at the next repaint, not when the attribute is read.
// It therefore wins over a "color" set before that repaint, whichever of the two came first.
void CRectangle::ApplyDefaultColor() {
    if (m_strDefaultColorKey.IsEmpty()) return;
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (system) {
        unsigned int rgb = ReadHexNumber(system->GetString(m_strDefaultColorKey));
        // Only the low 24 bits of the text count and the alpha is forced to full: "FF8000" becomes
        // 0xFFFF8000. A text that reads as 0 gives opaque black.
        m_clr = CColor(static_cast<ARGB32>(0xFF000000u | (rgb & 0xFFFFFFu)));
    }
    // Emptied even when there is no DuiSystem, so the lookup is tried once per "defclr" and a
    // later "color" holds.
    m_strDefaultColorKey.Empty();
}

void CRectangle::DrawControl(CDC& dc, CRect) {
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    if (width <= 0 || height <= 0) return;
    // While m_bUpdate is set the picture from the last painting is still good, and only the copy
    // at the end runs.
    if (!m_bUpdate) {
        // Has to come before the brush is made, because it may replace m_clr.
        ApplyDefaultColor();
        UpdateMemDC(dc, width, height);
        Gdiplus::Pen pen(Gdiplus::Color(m_clrFrame.GetColor()), static_cast<Gdiplus::REAL>(m_nFrameWidth));
        pen.SetDashStyle(static_cast<Gdiplus::DashStyle>(m_nDashStyle));
        Gdiplus::SolidBrush brush(Gdiplus::Color(m_clr.GetColor()));
        if (m_bRound) {
            // Percents of 0 give the source its full weight, so this is a plain copy of the
            // background into the picture. The corners outside the round shape keep it.
            DrawVerticalTransition(m_memDC, &dc, CRect(0, 0, width, height), m_rc, 0, 0);
            Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
            // An outline also covers its right and bottom edge. In a picture 100 wide the framed
            // shape gets a width of 99, so its right edge falls on column 99, the last one;
            // without a frame the full size is filled.
            const int inset = m_bFrameColor ? 1 : 0;
            Gdiplus::RectF rect(0, 0, static_cast<Gdiplus::REAL>(width - inset),
                                static_cast<Gdiplus::REAL>(height - inset));
            // The gradient has no part in the round shape; how much shows through it depends on
            // the alpha of m_clr. Without "crframe" no pen is passed.
            DrawRoundRect(graphics, rect, static_cast<float>(m_nRoundRadius), &brush, m_bFrameColor ? &pen : nullptr);
        } else {
            const int f = m_nFrameWidth;
            {
                Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
                // Clear replaces the old pixels, alpha included, instead of blending over them, so
                // nothing of an earlier picture shows through a half-transparent colour.
                graphics.Clear(Gdiplus::Color(m_clr.GetColor()));
                // The frame's path keeps f pixels away from each side: with a width of 100 and f =
                // 3 it runs from 3 to 97.
                graphics.DrawRectangle(&pen, f, f, width - 2 * f, height - 2 * f);
            }
            // The percents are the fill's opacity: the background's weight is 255 - 2.55 x percent.
            BlendGradient(m_nTransparentType, m_memDC, &dc, CRect(f, f, width, height), m_rc, m_nBeginTransparent,
                          m_nEndTransparent);
        }
    }
    dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, 0, 0, SRCCOPY);
}

// ---- Circle --------------------------------------------------------------------------------------------

CDuiCircle::CDuiCircle(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}
CDuiCircle::~CDuiCircle() = default;

// No gradient names follow the table here, so its E_FAIL goes straight to the caller for an
// unknown name.
HRESULT CDuiCircle::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiCircle>;
    static constexpr A::Row kRows[] = {
        A::ColorValue<&CDuiCircle::m_clr>(u"color"),
        A::Custom(u"crframe",
                  [](CDuiCircle& shape, const CString& value, BOOL loading) -> HRESULT {
                      shape.m_clrFrame = ParseHexColor(value);
                      // Turns the outline on. Without "crframe" the default black of m_clrFrame is
                      // not drawn.
                      shape.m_bFrame = 1;
                      return loading;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// Drawn over what lies beneath, like the other figures, so the corners show the background.
void CDuiCircle::DrawControl(CDC& dc, CRect) {
    DrawOverBackground(*this, dc, m_memDC, [&](int width, int height) {
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        // m_clr starts at 0, which has no alpha, so the fill leaves the background as it is until
        // "color" is set.
        Gdiplus::SolidBrush brush{Gdiplus::Color(m_clr)};
        // One pixel less than the picture each way, because the outline includes its right and
        // bottom edge: at a width of 20 it spans columns 0 to 19. Fill and outline share the same
        // box so that they meet.
        graphics.FillEllipse(&brush, 0, 0, width - 1, height - 1);
        if (m_bFrame) {
            Gdiplus::Pen pen(Gdiplus::Color(m_clrFrame), 1.0f);
            graphics.DrawEllipse(&pen, 0, 0, width - 1, height - 1);
        }
    });
}

// ---- Line ----------------------------------------------------------------------------------------------

CDuiLine::CDuiLine(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}
CDuiLine::~CDuiLine() = default;

HRESULT CDuiLine::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiLine>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::ColorValue<&CDuiLine::m_clr>(u"color"),
        A::Choice<&CDuiLine::m_nDashStyle, kLineDashWords>(u"style"),
        A::Choice<&CDuiLine::m_nDirection, kDuiDirectionWords>(u"direction"),
        A::Extent<u"line-width", &CDuiLine::m_nLineWidth>(),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

HRESULT CDuiLine::SetPos(CString strPos, BOOL bLoading) {
    if (strPos.IsEmpty()) return E_FAIL;
    // The text is kept before it is tried. A position that gives no usable rect leaves the old
    // rect in place, yet the new text stays stored and the result is still a success.
    m_strPos = strPos;
    CRect rcParent = m_pParent ? m_pParent->GetRect() : CRect();
    CRect rcVirtual = m_pParent ? m_pParent->GetVirtualRect() : CRect();
    CRect rc;
    // The result is the number of items found. Two items are placed without a test of the size;
    // with four, a rect of (10, 20, 110, 20) passes with its height of 0, while (10, 20, 10, 20)
    // changes nothing.
    const int count = ComputePos(strPos, rcParent, rcVirtual, TRUE, rc);
    // Placed as any control is, but a line may be without width or without height (not both).
    if (count == 2 || (count == 4 && (rc.Width() > 0 || rc.Height() > 0))) SetRect(rc);
    return bLoading;
}

void CDuiLine::Draw(CDC& dc, CRect rcUpdate) {
    if (!m_bIsVisible) return;
    // The line comes first, so the areas and then the sub controls lie over it.
    DrawControl(dc, rcUpdate);
    for (auto& area : m_vecArea) area->Draw(dc, rcUpdate);
    DrawSubControls(dc, rcUpdate);
}

void CDuiLine::DrawControl(CDC& dc, CRect) {
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    if ((width == 0 && height == 0) || width < 0 || height < 0) return;
    // A line without thickness still shows its pen across the direction it does not run in.
    const int pen = std::max(1, m_nLineWidth);
    // The picture may be larger than the control. A vertical line of width 0, height 50 and line
    // width 3 gets 3 x 50 pixels; the side along the line is raised to 1 at the least.
    const int extentX = m_nDirection == 0 ? std::max(width, pen) : std::max(width, 1);
    const int extentY = m_nDirection == 1 ? std::max(height, pen) : std::max(height, 1);
    const CRect rcExtent(m_rc.left, m_rc.top, m_rc.left + extentX, m_rc.top + extentY);
    if (!m_bUpdate) {
        UpdateMemDC(dc, extentX, extentY);
        // The background is taken for the whole extent and not just for m_rc, since the copy at
        // the end puts every pixel of the picture on the target.
        CopyControlBackground(m_memDC, dc, rcExtent);
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        // Takes the width as set, not the raised one: GDI+ draws a pen of width 0 one pixel wide,
        // and the extent has room for that pixel.
        Gdiplus::Pen linePen(Gdiplus::Color(m_clr), static_cast<Gdiplus::REAL>(m_nLineWidth));
        linePen.SetDashStyle(static_cast<Gdiplus::DashStyle>(m_nDashStyle));
        if (m_nDirection == 0) {
            graphics.DrawLine(&linePen, 0, 0, 0, height);
        } else {
            graphics.DrawLine(&linePen, 0, 0, width, 0);
        }
    }
    // Copies the extent, because m_rc may have no width or height and would then show nothing.
    dc.BitBlt(rcExtent.left, rcExtent.top, extentX, extentY, &m_memDC, 0, 0, SRCCOPY);
}

// ---- Star ----------------------------------------------------------------------------------------------

CDuiStar::CDuiStar(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}
CDuiStar::~CDuiStar() = default;

HRESULT CDuiStar::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiStar>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Color<&CDuiStar::m_clr>(u"color"),
        A::Int<&CDuiStar::m_nRadius, kLoading>(u"radius"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

void CDuiStar::DrawControl(CDC& dc, CRect) {
    DrawOverBackground(*this, dc, m_memDC, [&](int width, int height) {
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        // Ten corners around the centre, the first straight up: outer points on half the smaller
        // side, inner corners on a quarter of it.
        Gdiplus::PointF points[10];
        // In a control of 100 x 60 the outer distance is 30 and the inner one 15, around the
        // centre (50, 30). Point 0 is then (50, 0) and point 5, an inner corner, is (50, 45).
        const double outer = std::min(width, height) / 2.0;
        for (int i = 0; i < 10; ++i) {
            // Steps of 36 degrees from -90. As y grows downwards, -90 points up and the corners
            // follow clockwise.
            double angle = i * 2.0 * std::numbers::pi / 10.0 - std::numbers::pi / 2.0;
            double distance = (i % 2 == 0) ? outer : outer / 2.0;
            points[i] = Gdiplus::PointF(static_cast<Gdiplus::REAL>(std::cos(angle) * distance + width / 2.0),
                                        static_cast<Gdiplus::REAL>(std::sin(angle) * distance + height / 2.0));
        }
        Gdiplus::Color color(m_clr.GetColor());
        Gdiplus::SolidBrush brush(color);
        // The pen lies centred on the edge in the fill's colour, so it widens the star by about
        // one pixel all round.
        Gdiplus::Pen pen(color, 2.0f);
        // The ten corners go round the outline without crossing it, so the fill mode does not
        // affect the result.
        graphics.FillPolygon(&brush, points, 10, Gdiplus::FillModeAlternate);
        graphics.DrawPolygon(&pen, points, 10);
    });
}
