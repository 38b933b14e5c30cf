// Blits, pattern fills and single pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Gdi.h"
#include "platform/internal/Gdi.h"

using namespace platform;
using namespace platform::gdi;

namespace {

// Copies, blends and fills rectangles of pixels through Cairo, and reads and writes single pixels
// directly. The public functions turn handles into device contexts with LiveDc, describe the
// operation in a Blit and hand it to DoBlit, while raster operations without a source go through
// PatternFill to FillSolid. DoBlit first clips each axis to the source with ClipAxis, then paints
// the remaining pixels through a scaling pattern. Destination coordinates reach Cairo as the
// caller gave them, but source and single-pixel coordinates get the logical origin added here,
// because they index a surface directly.
enum class BlitKind { Copy, Blend, BlendPerPixel, ColorKey };

// The defaults describe a plain SRCCOPY, which is what BitBlt passes. `alpha` has no effect on
// Copy, and `key` is read for ColorKey alone.
struct Blit {
    BlitKind kind = BlitKind::Copy;
    double alpha = 1.0;
    bool smooth = false;
    COLORREF key = 0;
};

// One axis of a blit: the destination span [d, d + dn) shows the source span [s, s + sn) (either may
// be negative to mirror). Clips the source span to [0, limit) and answers the destination span that
// shows what remains, in whole pixels; false when nothing remains.
bool ClipAxis(double d, double dn, double s, double sn, int limit, int* outD0, int* outD1, int* outS0, int* outS1) {
    // With d=10, dn=20, s=-5, sn=10 and limit=100, the source keeps [0, 5), the scale is 2 and the
    // destination becomes [20, 30). Mirrored, with d=0, dn=8, s=8, sn=-8 and limit=6, the source
    // keeps [0, 6) and the destination [2, 8).
    double s0 = std::min(s, s + sn), s1 = std::max(s, s + sn);
    double c0 = std::max(s0, 0.0), c1 = std::min(s1, static_cast<double>(limit));
    if (c1 <= c0) return false;
    // `sn` must not be 0 here; DoBlit returns before calling when a size is 0. The sign of the
    // scale carries the mirroring, so e0 may lie right of e1.
    double scale = dn / sn;
    double e0 = d + (c0 - s) * scale, e1 = d + (c1 - s) * scale;
    double lo = std::min(e0, e1), hi = std::max(e0, e1);
    // The ends are clamped to the requested span so that floating-point error cannot push them
    // past it before rounding.
    double dlo = std::min(d, d + dn), dhi = std::max(d, d + dn);
    *outD0 = static_cast<int>(std::lround(std::max(lo, dlo)));
    *outD1 = static_cast<int>(std::lround(std::min(hi, dhi)));
    *outS0 = static_cast<int>(std::floor(c0));
    *outS1 = static_cast<int>(std::ceil(c1));
    // A strong reduction can round to nothing: d=0, dn=1, s=-9, sn=10 leaves 0.9 to 1.0, both ends
    // round to 1, and the blit is skipped.
    return *outD1 > *outD0;
}

// A copy of a rectangle of `src` whose pixels of the colour `key` are transparent and all others
// opaque, for TransparentBlt.
Surface KeyedCopy(const Surface& src, int x0, int y0, int x1, int y1, COLORREF key) {
    Surface out(x1 - x0, y1 - y0);
    // The key arrives as 0x00BBGGRR and is put in pixel order, so a red key 0x0000FF is compared
    // as 0xFF0000.
    uint32_t keyRgb = cairo::OpaqueFromColorRef(key) & 0xFFFFFF;
    for (int y = y0; y < y1; ++y) {
        const uint32_t* in = src.Row(y);
        uint32_t* o = out.Row(y - y0);
        for (int x = x0; x < x1; ++x) {
            uint32_t p = in[x];
            // The way through COLORREF drops the alpha byte, so pixels match the key by colour
            // alone.
            uint32_t rgb = cairo::OpaqueFromColorRef(cairo::ColorRefFromPixel(p)) & 0xFFFFFF;
            // A zero pixel adds nothing under the OVER operator, so the destination shows through
            // where the key matched.
            o[x - x0] = rgb == keyRgb ? 0u : (0xFF000000u | rgb);
        }
    }
    return out;
}

BOOL DoBlit(DeviceContext* dst, int x, int y, int cx, int cy, DeviceContext* src, int x1, int y1, int cx1, int cy1,
            const Blit& how) {
    // Nothing to draw counts as success. The test also keeps zero out of the divisions in ClipAxis
    // and in the scale below.
    if (cx == 0 || cy == 0 || cx1 == 0 || cy1 == 0) return TRUE;
    Surface& source = src->Target();
    if (source.IsEmpty()) return TRUE;
    POINT so = src->LogicalOrigin();
    // Source rectangle in source surface coordinates, clipped to the source.
    int d0x, d1x, s0x, s1x, d0y, d1y, s0y, s1y;
    if (!ClipAxis(x, cx, x1 + so.x, cx1, source.Width(), &d0x, &d1x, &s0x, &s1x)) return TRUE;
    if (!ClipAxis(y, cy, y1 + so.y, cy1, source.Height(), &d0y, &d1y, &s0y, &s1y)) return TRUE;

    cairo_t* cr = dst->Cairo();
    if (!cr) return TRUE;

    // The pixels the blit reads, as a surface of their own: a view of the source, or a copy when the
    // source is the destination's own picture (so that overlapping copies read the old pixels) or
    // when a colour key must be applied.
    Surface copy;
    // `copy` is declared before these surfaces and so destroyed after them, which keeps its pixels
    // alive while a view refers to them.
    cairo::SurfacePtr whole;
    cairo::SurfacePtr view;
    // Two Surface objects can share one block of pixels, so the data pointers are compared as well
    // as the objects.
    bool sameMemory = &source == &dst->Target() || source.Data() == dst->Target().Data();
    // The colour key is tested first because KeyedCopy makes a separate copy anyway, which also
    // covers overlapping rectangles.
    if (how.kind == BlitKind::ColorKey) {
        copy = KeyedCopy(source, s0x, s0y, s1x, s1y, how.key);
        view = cairo::Wrap(copy);
    } else if (sameMemory) {
        copy = Surface(s1x - s0x, s1y - s0y);
        for (int row = s0y; row < s1y; ++row)
            std::memcpy(copy.Row(row - s0y), source.Row(row) + s0x, static_cast<size_t>(s1x - s0x) * 4);
        view = cairo::Wrap(copy, how.kind == BlitKind::Blend);
    } else {
        whole = cairo::Wrap(source, how.kind == BlitKind::Blend);
        // This view starts at (s0x, s0y) just as the copies do, so one pattern matrix serves all
        // three cases.
        view.reset(cairo_surface_create_for_rectangle(whole.get(), s0x, s0y, s1x - s0x, s1y - s0y));
    }

    cairo_save(cr);
    cairo_rectangle(cr, d0x, d0y, d1x - d0x, d1y - d0y);
    cairo_clip(cr);
    cairo::PatternPtr pattern(cairo_pattern_create_for_surface(view.get()));
    // Pattern space is the view: destination u shows source s = x1 + (u - x) * cx1 / cx.
    double sx = static_cast<double>(cx1) / cx, sy = static_cast<double>(cy1) / cy;
    cairo_matrix_t m;
    // For x=10, cx=20 and a source of 0 with cx1=10, sx is 0.5 and the offset -5, so destination
    // 10 reads source 0 and destination 30 reads source 10. Subtracting s0x and s0y moves the
    // result into the clipped view.
    cairo_matrix_init(&m, sx, 0, 0, sy, x1 + so.x - x * sx - s0x, y1 + so.y - y * sy - s0y);
    cairo_pattern_set_matrix(pattern.get(), &m);
    // The absolute value lets a mirrored blit of equal size count as unscaled, so it keeps exact
    // pixels instead of being filtered.
    bool unscaled = std::fabs(sx) == 1.0 && std::fabs(sy) == 1.0;
    cairo_pattern_set_filter(pattern.get(), (how.smooth && !unscaled) ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Samples just past the view repeat its edge pixels; otherwise smoothing would mix
    // transparency into the borders.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern.get());
    switch (how.kind) {
        case BlitKind::Copy:
            // SOURCE replaces the destination pixels, alpha included, instead of blending with
            // them.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            break;
        case BlitKind::Blend:
        case BlitKind::BlendPerPixel:
        case BlitKind::ColorKey:
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            // For ColorKey the alpha keeps its default of 1.0, so the pixels that did not match
            // cover the destination fully.
            cairo_paint_with_alpha(cr, how.alpha);
            break;
    }
    // Restoring drops the clip, the operator and the pattern from the shared context, so it no
    // longer refers to the local surfaces when they are destroyed.
    cairo_restore(cr);
    return TRUE;
}

void FillSolid(DeviceContext* dc, int x, int y, int cx, int cy, COLORREF color) {
    // A negative size extends to the left or upwards: x=10 with cx=-4 fills from 6 to 10.
    if (cx < 0) {
        x += cx;
        cx = -cx;
    }
    if (cy < 0) {
        y += cy;
        cy = -cy;
    }
    cairo_t* cr = dc->Cairo();
    if (!cr || cx == 0 || cy == 0) return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo::SetSourceColorRef(cr, color);
    cairo_rectangle(cr, x, y, cx, cy);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The raster operations that need no source.
bool PatternFill(DeviceContext* dc, int x, int y, int cx, int cy, DWORD rop) {
    // The result says whether the operation is known, not whether anything was painted; callers
    // turn false into FALSE.
    switch (rop) {
        case BLACKNESS:
            FillSolid(dc, x, y, cx, cy, RGB(0, 0, 0));
            return true;
        case WHITENESS:
            FillSolid(dc, x, y, cx, cy, RGB(255, 255, 255));
            return true;
        case PATCOPY: {
            HBRUSH brush = dc->state.brush;
            // With no brush, or one that is not solid, the destination stays as it is and the call
            // still succeeds.
            if (brush && brush->style == BS_SOLID) FillSolid(dc, x, y, cx, cy, brush->color);
            return true;
        }
        default:
            return false;
    }
}

bool InsideClip(DeviceContext* dc, int sx, int sy) {
    // Takes surface coordinates, so callers add the logical origin first. Right and bottom edges
    // are outside: a rectangle from 0 to 10 holds 9 but not 10.
    for (const RECT& r : dc->EffectiveClip())
        if (sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom) return true;
    return false;
}

}  // namespace

BOOL BitBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int x1, int y1, DWORD rop) {
    DeviceContext* dst = LiveDc(hdst);
    if (!dst) return FALSE;
    // The source handle is not looked at for these operations, so a fill works without a source
    // DC.
    if (rop != SRCCOPY) return PatternFill(dst, x, y, cx, cy, rop) ? TRUE : FALSE;
    DeviceContext* src = LiveDc(hsrc);
    if (!src) return FALSE;
    // The destination size doubles as the source size, so the scale is 1 on both axes even when a
    // size is negative.
    return DoBlit(dst, x, y, cx, cy, src, x1, y1, cx, cy, Blit{});
}

BOOL StretchBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int x1, int y1, int cx1, int cy1, DWORD rop) {
    DeviceContext* dst = LiveDc(hdst);
    if (!dst) return FALSE;
    if (rop != SRCCOPY) return PatternFill(dst, x, y, cx, cy, rop) ? TRUE : FALSE;
    DeviceContext* src = LiveDc(hsrc);
    if (!src) return FALSE;
    Blit how;
    // The stretch mode is taken from the destination DC; modes other than HALFTONE pick the
    // nearest pixel.
    how.smooth = dst->state.stretchMode == HALFTONE;
    return DoBlit(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, how);
}

BOOL AlphaBlend(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int x1, int y1, int cx1, int cy1,
                BLENDFUNCTION blend) {
    DeviceContext* dst = LiveDc(hdst);
    DeviceContext* src = LiveDc(hsrc);
    if (!dst || !src || blend.BlendOp != AC_SRC_OVER) return FALSE;
    if (cx < 0 || cy < 0 || cx1 < 0 || cy1 < 0) return FALSE;  // AlphaBlend does not mirror
    Blit how;
    how.kind = (blend.AlphaFormat & AC_SRC_ALPHA) ? BlitKind::BlendPerPixel : BlitKind::Blend;
    // Maps the byte to 0 to 1, so 255 is full strength and 128 about 0.5.
    how.alpha = blend.SourceConstantAlpha / 255.0;
    how.smooth = true;
    // Tested after the arguments are checked, so a bad call fails even when nothing would show.
    if (blend.SourceConstantAlpha == 0) return TRUE;
    return DoBlit(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, how);
}

BOOL TransparentBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int x1, int y1, int cx1, int cy1,
                    UINT transparent) {
    DeviceContext* dst = LiveDc(hdst);
    DeviceContext* src = LiveDc(hsrc);
    if (!dst || !src || cx < 0 || cy < 0 || cx1 < 0 || cy1 < 0) return FALSE;
    Blit how;
    how.kind = BlitKind::ColorKey;
    // The top byte is not part of a COLORREF colour and is cleared. Smoothing stays off, so
    // scaling cannot blend key-coloured pixels into their neighbours.
    how.key = transparent & 0xFFFFFF;
    return DoBlit(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, how);
}

BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD rop) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    return PatternFill(dc, x, y, cx, cy, rop) ? TRUE : FALSE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return CLR_INVALID;
    POINT o = dc->LogicalOrigin();
    int sx = x + o.x, sy = y + o.y;
    if (!InsideClip(dc, sx, sy)) return CLR_INVALID;
    return cairo::ColorRefFromPixel(dc->Target().Pixel(sx, sy));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return CLR_INVALID;
    POINT o = dc->LogicalOrigin();
    int sx = x + o.x, sy = y + o.y;
    if (!InsideClip(dc, sx, sy)) return CLR_INVALID;
    // Writes the pixel without going through Cairo, so the origin and the clip had to be applied
    // by hand above.
    dc->Target().SetPixel(sx, sy, cairo::OpaqueFromColorRef(color));
    return color & 0xFFFFFF;
}

// Exposed for FillRect and the shapes.
namespace platform::gdi {
// Gives other source files a way to FillSolid, which is local to this one; negative sizes are
// handled there.
void FillSolidLogical(DeviceContext* dc, int x, int y, int cx, int cy, COLORREF color) {
    FillSolid(dc, x, y, cx, cy, color);
}
}  // namespace platform::gdi
