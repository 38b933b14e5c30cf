/*
 * Loads a bar's images, turns a value into a filled width, and draws the track and the value text.
 * The functions keep no state: the images and their sizes stay in the caller's DuiBarImage. The
 * `fill` that the track drawing takes is a width in pixels, as DuiBarFillWidth returns it, and not
 * the value itself.
 */
#include "dui/controls/ValueBar.h"

#include <algorithm>
#include <cstdint>

#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"

BOOL LoadDuiBarImage(DuiBarImage& target, const CString& strValue, int ecm) {
    // Resets the size too, so a failed load leaves no old width or height beside the missing
    // image.
    target = DuiBarImage{};
    target.image = LoadDuiImageValue(strValue, ecm);
    if (!target.image) return FALSE;
    target.width = static_cast<int>(target.image->GetWidth());
    target.height = static_cast<int>(target.image->GetHeight());
    return TRUE;
}

int DuiBarFillWidth(int width, int value, int maximum) {
    if (maximum <= 0 || width <= 0) return 0;
    // The product is formed in 64 bits, as width * value can exceed an int. A width of 200 at 1 of
    // 3 gives 66, rounded down. A negative value ends at 0 and one above the maximum at the full
    // width.
    int64_t fill = int64_t{width} * value / maximum;
    return static_cast<int>(std::clamp<int64_t>(fill, 0, width));
}

void DrawDuiBarTrack(Gdiplus::Graphics& graphics, const DuiBarImage& back, const DuiBarImage& fore,
                     Gdiplus::Image* controlImage, CSize controlFrame, int headLen, const CRect& rc, int fill) {
    // The fore image alone decides the mode: a back image without one is not drawn.
    if (fore.image) {
        if (back.image) {
            DrawImageFrameSides(graphics, back.image.get(), rc, 0, 0, back.width, back.height, headLen, 0, headLen, 0);
        }
        // At 0 the step is left out, so no end caps are drawn into an empty rect.
        if (fill > 0) {
            CRect filled(rc.left, rc.top, rc.left + fill, rc.bottom);
            DrawImageFrameSides(graphics, fore.image.get(), filled, 0, 0, fore.width, fore.height, headLen, 0, headLen,
                                0);
        }
        return;
    }
    if (!controlImage) return;
    DrawImageFrame(graphics, controlImage, rc, 0, 0, controlFrame.cx, controlFrame.cy, 2);
    if (fill > 0) {
        CRect filled(rc.left, rc.top, rc.left + fill, rc.bottom);
        // The second frame lies to the right of the first, so it starts at controlFrame.cx.
        DrawImageFrame(graphics, controlImage, filled, controlFrame.cx, 0, controlFrame.cx, controlFrame.cy, 2);
    }
}

CString DuiBarValueText(const CString& strTitle, int value, int maximum) {
    CString text;
    // A value of 40 gives "40%" after the title at a maximum of 100, but "40" at 50.
    text.Format(u"%s%d%s", strTitle.GetString(), value, maximum == 100 ? u"%" : u"");
    return text;
}

void DrawDuiBarText(Gdiplus::Graphics& graphics, CControlBaseFont& control, const CString& strText, ARGB32 color,
                    const CRect& rc) {
    Gdiplus::Font font = MakeControlFont(control.GetFontFace(), control.GetFontSize(), control.GetFontStyle());
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::StringFormat format;
    format.SetAlignment(DuiHorizontalAlignment(control.GetHAlign()));
    format.SetLineAlignment(DuiVerticalAlignment(control.GetVAlign()));
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rc.left), static_cast<Gdiplus::REAL>(rc.top),
                          static_cast<Gdiplus::REAL>(rc.Width()), static_cast<Gdiplus::REAL>(rc.Height()));
    graphics.DrawString(strText, strText.GetLength(), &font, layout, &format, &brush);
}
