// GDI+ fonts, font families, string formats and string layout.
#include <algorithm>
#include <cmath>

#include "platform/CodePage.h"
#include "platform/Gdi.h"
#include "platform/GdiPlus.h"
#include "platform/GdiPlusExtents.h"
#include "platform/internal/GdiPlusText.h"

namespace Gdiplus {

namespace text = platform::text;

// A negative length means the text ends at its null; otherwise exactly that many units are taken,
// embedded nulls included. Null text gives an empty view whatever the length. The view borrows the
// caller's buffer and must not outlive it.
std::u16string_view TextOf(const WCHAR* text, INT length) {
    if (!text) return {};
    return length < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(length));
}

// The size must already be in pixels, which is why callers holding a Font pass PixelSize() and not
// its raw size. Weight has two values here, 700 with the bold bit and 400 without it.
text::FontSpec SpecOf(const std::u16string& face, REAL pixelSize, INT style) {
    text::FontSpec f;
    f.family = WideToUtf8(face);
    f.pixelSize = pixelSize;
    f.weight = (style & FontStyleBold) ? 700 : 400;
    f.italic = style & FontStyleItalic;
    f.underline = style & FontStyleUnderline;
    f.strikeout = style & FontStyleStrikeout;
    return f;
}

// ---- FontFamily -----------------------------------------------------------------------------------

FontFamily::FontFamily(const WCHAR* name, const FontCollection*) : name_(name ? name : u"") {}

// The family is built on the first call and shared by later callers, so the returned pointer stays
// valid and must not be deleted. The serif and monospace versions work the same way.
const FontFamily* FontFamily::GenericSansSerif() {
    static const FontFamily family(u"sans-serif");
    return &family;
}
const FontFamily* FontFamily::GenericSerif() {
    static const FontFamily family(u"serif");
    return &family;
}
const FontFamily* FontFamily::GenericMonospace() {
    static const FontFamily family(u"monospace");
    return &family;
}

Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], LANGID) const {
    if (!name) return InvalidParameter;
    // At most 31 units are copied so that the terminator still fits into the 32-unit buffer. A
    // longer name is cut and the call still returns Ok.
    size_t n = std::min<size_t>(name_.size(), LF_FACESIZE - 1);
    std::copy_n(name_.begin(), n, name);
    name[n] = 0;
    return Ok;
}

namespace {
constexpr double kEm = 2048;
// Scales a pixel measure to the em square: 75 pixels at a 100-pixel em give 75 / 100 * 2048 =
// 1536. The result has to fit 16 bits.
UINT16 DesignUnits(double pixels, double em) { return static_cast<UINT16>(std::lround(pixels / em * kEm)); }
}  // namespace

// The other three metrics are expressed on this same scale, so a caller gets pixels from size *
// value / GetEmHeight().
UINT16 FontFamily::GetEmHeight(INT) const { return static_cast<UINT16>(kEm); }
// The font is measured at an em of 100 pixels, and the same 100 goes to DesignUnits. The two must
// agree, or the ratio would be wrong.
UINT16 FontFamily::GetCellAscent(INT style) const {
    return DesignUnits(text::Metrics(SpecOf(name_, 100, style)).ascent, 100);
}
UINT16 FontFamily::GetCellDescent(INT style) const {
    return DesignUnits(text::Metrics(SpecOf(name_, 100, style)).descent, 100);
}
// Takes the font's own line height, which need not equal ascent plus descent.
UINT16 FontFamily::GetLineSpacing(INT style) const {
    return DesignUnits(text::Metrics(SpecOf(name_, 100, style)).lineHeight, 100);
}

// ---- Font -----------------------------------------------------------------------------------------

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit, const FontCollection*)
    : face_(familyName ? familyName : u""), size_(emSize), style_(style), unit_(unit) {}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : face_(family ? family->Name() : u""), size_(emSize), style_(style), unit_(unit) {}

Font::Font(HDC, const LOGFONTW* lf) {
    // A null structure leaves the members at their class defaults.
    if (!lf) return;
    face_ = lf->lfFaceName;
    text::FontSpec spec = text::FromLogFont(*lf);
    // The spec's size is already in pixels, so the unit must be UnitPixel; with another unit
    // PixelSize() could scale it a second time.
    size_ = static_cast<REAL>(spec.pixelSize);
    unit_ = UnitPixel;
    // The weight shrinks to a single bold bit: 600 becomes regular, 700 and above become bold.
    style_ = (lf->lfWeight >= FW_BOLD ? FontStyleBold : 0) | (lf->lfItalic ? FontStyleItalic : 0) |
             (lf->lfUnderline ? FontStyleUnderline : 0) | (lf->lfStrikeOut ? FontStyleStrikeout : 0);
}

Font::Font(HDC dc, HFONT font) {
    LOGFONTW lf;
    // The structure is used only when GetObject filled all of it; otherwise the font keeps its
    // defaults and lf, which may be incomplete, is not read.
    if (GetObject(font, sizeof lf, &lf) == static_cast<int>(sizeof lf)) *this = Font(dc, &lf);
}

Status Font::GetFamily(FontFamily* family) const {
    if (!family) return InvalidParameter;
    *family = FontFamily(face_.c_str());
    return Ok;
}

// Converts at a fixed 96 pixels per inch, independent of any Graphics. A 12-point font gives 12 *
// 96 / 72 = 16 pixels, and 300 document units give 96.
REAL Font::PixelSize() const {
    switch (unit_) {
        case UnitPoint:
            return size_ * 96.0f / 72.0f;
        case UnitInch:
            return size_ * 96.0f;
        case UnitDocument:
            return size_ * 96.0f / 300.0f;
        case UnitMillimeter:
            return size_ * 96.0f / 25.4f;
        // Pixels, and any unit without a case above, pass through unscaled.
        default:
            return size_;
    }
}

REAL Font::GetHeight(REAL dpi) const {
    // The line height is measured at 96 dpi and then scaled: 20 pixels become 30 at 144 dpi.
    return static_cast<REAL>(text::Metrics(SpecOf(face_, PixelSize(), style_)).lineHeight * dpi / 96.0);
}

// Without a Graphics the height is the unscaled 96 dpi one.
REAL Font::GetHeight(const Graphics* graphics) const { return GetHeight(graphics ? graphics->GetDpiY() : 96.0f); }

Status Font::GetLogFontW(const Graphics*, LOGFONTW* lf) const {
    if (!lf) return InvalidParameter;
    *lf = LOGFONTW{};
    // A negative lfHeight asks for the em height, not the cell height, so a 16-pixel font is
    // stored as -16. Rounding drops fractions: 13.33 pixels come back as 13.
    lf->lfHeight = -static_cast<LONG>(std::lround(PixelSize()));
    lf->lfWeight = (style_ & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    lf->lfItalic = (style_ & FontStyleItalic) ? 1 : 0;
    lf->lfUnderline = (style_ & FontStyleUnderline) ? 1 : 0;
    lf->lfStrikeOut = (style_ & FontStyleStrikeout) ? 1 : 0;
    lf->lfCharSet = DEFAULT_CHARSET;
    size_t n = std::min<size_t>(face_.size(), LF_FACESIZE - 1);
    // The structure was cleared above and at most 31 units are copied, so the name stays
    // null-terminated.
    std::copy_n(face_.begin(), n, lf->lfFaceName);
    return Ok;
}

// ---- StringFormat ---------------------------------------------------------------------------------

StringFormat::StringFormat(const StringFormat* format) {
    if (format) *this = *format;
}

const StringFormat* StringFormat::GenericDefault() {
    static const StringFormat format;
    return &format;
}

const StringFormat* StringFormat::GenericTypographic() {
    static const StringFormat format = [] {
        StringFormat f(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
        f.trimming_ = StringTrimmingNone;
        // This makes LayoutString leave out the side padding it otherwise adds.
        f.typographic_ = true;
        return f;
    }();
    return &format;
}

// ---- Layout ---------------------------------------------------------------------------------------

StringLayout LayoutString(std::u16string_view s, const text::FontSpec& font, const RectF& rect,
                          const StringFormat* format, text::Quality quality) {
    // The reference may point at the shared default format, which outlives this call.
    const StringFormat& f = format ? *format : *StringFormat::GenericDefault();
    INT flags = f.GetFormatFlags();
    // Padding is a sixth of the font size on each side, so a 12-pixel font gets 2 pixels left and
    // 2 right.
    double pad = f.IsTypographic() ? 0.0 : font.pixelSize / 6.0;
    // Negative sizes count as zero, and zero means unbounded: a zero width turns off wrapping and
    // ellipses, and either zero turns off clipping. Alignment still applies, around the
    // rectangle's origin.
    double w = std::max(0.0f, rect.Width), h = std::max(0.0f, rect.Height);
    if (!(flags & StringFormatFlagsMeasureTrailingSpaces))
        while (!s.empty() && s.back() == u' ') s.remove_suffix(1);

    text::LayoutOptions options;
    options.wrap = !(flags & StringFormatFlagsNoWrap) && w > 0;
    StringTrimming trim = f.GetTrimming();
    // Character and word trimming are treated alike, both ending in an ellipsis; path trimming
    // below puts it in the middle.
    if (w > 0 && (trim == StringTrimmingEllipsisCharacter || trim == StringTrimmingEllipsisWord))
        options.ellipsize = PANGO_ELLIPSIZE_END;
    if (w > 0 && trim == StringTrimmingEllipsisPath) options.ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    bool fixedWidth = options.wrap || options.ellipsize != PANGO_ELLIPSIZE_NONE;
    // The text gets the width left between the paddings: a width of 100 with a padding of 2 leaves
    // 96. A box narrower than its padding gives 0, not a negative width.
    if (fixedWidth) options.width = static_cast<int>(std::max(0.0, std::floor(w - 2 * pad)));
    // The height limits the layout only when text both wraps and is trimmed. Otherwise extra lines
    // are kept and may run past the rectangle.
    if (options.wrap && options.ellipsize != PANGO_ELLIPSIZE_NONE && h > 0) options.height = static_cast<int>(h);
    options.align = f.GetAlignment() == StringAlignmentCenter ? PANGO_ALIGN_CENTER
                    : f.GetAlignment() == StringAlignmentFar  ? PANGO_ALIGN_RIGHT
                                                              : PANGO_ALIGN_LEFT;
    options.prefix = f.GetHotkeyPrefix() != HotkeyPrefixNone;

    StringLayout out;
    out.layout = text::NewLayout(s, font, options, quality);
    PangoRectangle logical;
    pango_layout_get_extents(out.layout.get(), nullptr, &logical);
    // Pango units are divided as doubles so that fractions of a pixel survive until the final
    // rounding.
    double lx = logical.x / double(PANGO_SCALE), lw = logical.width / double(PANGO_SCALE);
    double lh = logical.height / double(PANGO_SCALE);

    double x;
    if (fixedWidth) {
        x = rect.X + pad;  // Pango aligns the lines within the width
    } else {
        // With no width set, Pango has no box to align in, so the padded text is placed here. For
        // a width of 100, text of 40 and padding of 2, the box is 44: centred text starts at 28 +
        // 2 = 30, far text at 56 + 2 = 58.
        double boxWidth = lw + 2 * pad;
        switch (f.GetAlignment()) {
            case StringAlignmentCenter:
                x = rect.X + (w - boxWidth) / 2 + pad;
                break;
            case StringAlignmentFar:
                x = rect.X + w - boxWidth + pad;
                break;
            default:
                x = rect.X + pad;
                break;
        }
    }
    double y;
    // Text taller than the rectangle gives a negative offset: centred text then overflows at both
    // ends, far-aligned text over the top.
    switch (f.GetLineAlignment()) {
        case StringAlignmentCenter:
            y = rect.Y + (h - lh) / 2;
            break;
        case StringAlignmentFar:
            y = rect.Y + h - lh;
            break;
        default:
            y = rect.Y;
            break;
    }
    // Whole pixels keep the hinted glyphs sharp.
    out.x = std::round(x);
    out.y = std::round(y);
    // The box includes the padding, while out.x is where the layout's origin goes, hence the
    // subtraction. With a fixed width, lx adds the shift Pango made for alignment; without one, x
    // already contains the alignment.
    out.box = RectF(static_cast<REAL>(out.x + (fixedWidth ? lx : 0) - pad), static_cast<REAL>(out.y),
                    static_cast<REAL>(lw + 2 * pad), static_cast<REAL>(lh));
    out.lines = pango_layout_get_line_count(out.layout.get());
    out.codepoints = static_cast<INT>(s.size());
    out.clip = !(flags & StringFormatFlagsNoClip) && w > 0 && h > 0;
    return out;
}

// Lays the string out as LayoutString does but reports the text's logical rectangle without the
// padding that its box includes. Position and baseline are in the coordinates of the given layout
// rectangle.
Status MeasureStringExtents(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, RectF* extents, REAL* baseline) {
    if (!string || !font || !extents) return InvalidParameter;
    // The quality of the controls' text (grey anti-aliasing), whose advances the drawing uses.
    StringLayout laid = LayoutString(TextOf(string, length), SpecOf(font->Face(), font->PixelSize(), font->GetStyle()),
                                     layout, format, text::Quality::Antialiased);
    PangoRectangle logical;
    pango_layout_get_extents(laid.layout.get(), nullptr, &logical);
    *extents = RectF(static_cast<REAL>(laid.x + logical.x / double(PANGO_SCALE)),
                     static_cast<REAL>(laid.y + logical.y / double(PANGO_SCALE)),
                     static_cast<REAL>(logical.width / double(PANGO_SCALE)),
                     static_cast<REAL>(logical.height / double(PANGO_SCALE)));
    // The baseline is optional and is that of the first line.
    if (baseline) {
        *baseline = static_cast<REAL>(laid.y + pango_layout_get_baseline(laid.layout.get()) / double(PANGO_SCALE));
    }
    return Ok;
}

}  // namespace Gdiplus
