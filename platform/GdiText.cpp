// GDI text: DrawText, text extents and metrics, through Pango.
#include <cmath>
#include <string_view>

#include "platform/Gdi.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/Text.h"

using namespace platform;
using namespace platform::gdi;

namespace {

std::u16string_view TextOf(LPCWSTR text, int length) {
    if (!text) return {};
    return length < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(length));
}

// A DC without a selected font falls back to the default one. The result refers into the font
// object, so it is valid only while that object lives.
const LOGFONTW& SelectedFont(DeviceContext* dc) {
    HFONT font = dc->state.font ? dc->state.font : DefaultFont();
    return font->logFont;
}

}  // namespace

int DrawText(HDC hdc, LPCWSTR text, int length, RECT* rect, UINT format) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !text || !rect) return 0;
    const LOGFONTW& lf = SelectedFont(dc);
    text::FontSpec font = text::FromLogFont(lf);
    bool singleLine = format & DT_SINGLELINE;
    bool calc = format & DT_CALCRECT;
    text::LayoutOptions options;
    options.singleParagraph = singleLine;
    // DT_SINGLELINE overrides DT_WORDBREAK.
    options.wrap = (format & DT_WORDBREAK) && !singleLine;
    // Measuring ignores the ellipsis flags, so DT_CALCRECT reports the size of the whole text and
    // not of a shortened one.
    if (!calc) {
        if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) options.ellipsize = PANGO_ELLIPSIZE_END;
        // Set last, so the middle ellipsis wins if an end ellipsis was requested too.
        if (format & DT_PATH_ELLIPSIS) options.ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    }
    int width = std::max<LONG>(0, rect->right - rect->left);
    bool fixedWidth = options.wrap || options.ellipsize != PANGO_ELLIPSIZE_NONE;
    if (fixedWidth) options.width = width;
    options.align = (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                    : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                          : PANGO_ALIGN_LEFT;
    options.prefix = !(format & DT_NOPREFIX);
    text::LayoutPtr layout = text::NewLayout(TextOf(text, length), font, options, text::QualityOf(lf));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    int textHeight = logical.height;

    if (calc) {
        // Left and top stay; right and bottom shrink or grow to the text, and nothing is drawn.
        // Wrapped text was still broken at the rectangle's original width.
        rect->right = rect->left + logical.width;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    int x = rect->left;
    // With a fixed width Pango has aligned the lines already. Otherwise the text is placed here:
    // 40 pixels centred in 100 start 30 from the left.
    if (!fixedWidth) {
        if (format & DT_CENTER)
            x = rect->left + (width - logical.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - logical.width;
    }
    int y = rect->top;
    // Vertical placement applies to single-line text only; other text starts at the top.
    if (singleLine && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - textHeight) / 2;
    else if (singleLine && (format & DT_BOTTOM))
        y = rect->bottom - textHeight;

    cairo_t* cr = dc->Cairo();
    if (cr) {
        cairo_save(cr);
        if (!(format & DT_NOCLIP)) {
            cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
            cairo_clip(cr);
        }
        // The background goes under the text's own extents, not the whole rectangle, and must be
        // painted before the glyphs. logical.x carries the shift from Pango's alignment.
        if (dc->state.bkMode == OPAQUE) {
            cairo::SetSourceColorRef(cr, dc->state.bkColor);
            cairo_rectangle(cr, x + logical.x, y + logical.y, logical.width, logical.height);
            cairo_fill(cr);
        }
        cairo::SetSourceColorRef(cr, dc->state.textColor);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout.get());
        cairo_restore(cr);
    }
    // The height is counted from the rectangle's top to the bottom of the text. Text 16 high
    // centred in 30 starts at 7, so the result is 23.
    if (singleLine && (format & (DT_VCENTER | DT_BOTTOM))) return y + textHeight - rect->top;
    return textHeight;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int length, SIZE* size) {
    DeviceContext* dc = LiveDc(hdc);
    // Null text is accepted only with length 0.
    if (!dc || !size || (!text && length != 0)) return FALSE;
    const LOGFONTW& lf = SelectedFont(dc);
    text::FontSpec font = text::FromLogFont(lf);
    text::LayoutOptions options;
    options.singleParagraph = true;
    text::LayoutPtr layout = text::NewLayout(TextOf(text, length), font, options, text::QualityOf(lf));
    text::FontMetrics m = text::Metrics(font);
    size->cx = text::LogicalSize(layout.get()).cx;
    // The height comes from the font, not the string, so an empty string has a full one. Rounding
    // the two parts separately matches tmHeight in GetTextMetrics.
    size->cy = std::lround(m.ascent) + std::lround(m.descent);
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRICW* tm) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !tm) return FALSE;
    const LOGFONTW& lf = SelectedFont(dc);
    text::FontSpec font = text::FromLogFont(lf);
    text::FontMetrics m = text::Metrics(font);
    *tm = TEXTMETRICW{};
    tm->tmAscent = std::lround(m.ascent);
    tm->tmDescent = std::lround(m.descent);
    // Adding the rounded parts keeps height equal to ascent plus descent: 14.4 and 3.4 give 14 + 3
    // = 17, although 17.8 would round to 18.
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - std::lround(font.pixelSize));
    tm->tmExternalLeading = std::max<LONG>(0, std::lround(m.lineHeight) - tm->tmHeight);
    // The width of "x" stands in for the average character width, and the em size below for the
    // maximum.
    SIZE x{};
    GetTextExtentPoint32(hdc, u"x", 1, &x);
    tm->tmAveCharWidth = x.cx;
    tm->tmMaxCharWidth = std::lround(font.pixelSize);
    tm->tmWeight = font.weight;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    return TRUE;
}
