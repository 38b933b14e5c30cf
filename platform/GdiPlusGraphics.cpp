// GDI+ graphics over Cairo: state, images, shapes and text.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/Gdi.h"
#include "platform/GdiPlus.h"
#include "platform/internal/CairoSurface.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/GdiPlusImageData.h"
#include "platform/internal/GdiPlusPath.h"
#include "platform/internal/GdiPlusText.h"

namespace Gdiplus {

namespace cairo = platform::cairo;
namespace text = platform::text;

// Holds the Cairo context with the drawing settings. The settings are plain values that Cairo sees
// only when an operation starts, so changing one affects later calls and nothing already drawn. An
// empty `cr` marks an object whose construction failed: Begin returns null and drawing calls
// report InvalidParameter.
struct Graphics::Impl {
    cairo::SurfacePtr surface;
    cairo::ContextPtr cr;
    POINT origin{0, 0};  // logical origin in surface coordinates
    // In logical coordinates; empty means no clip beyond the one Open sets.
    std::optional<RectF> clip;
    SmoothingMode smoothing = SmoothingModeDefault;
    CompositingMode compositing = CompositingModeSourceOver;
    CompositingQuality compositingQuality = CompositingQualityDefault;
    TextRenderingHint hint = TextRenderingHintSystemDefault;
    InterpolationMode interpolation = InterpolationModeDefault;
    PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
    // Mutable so that the const measuring methods can record a failure too. Successful calls leave
    // it alone, so an earlier error stays until GetLastStatus fetches it.
    mutable Status last = Ok;

    // The clip made here sits outside any save and restore pair, so it holds for the life of the
    // context and later clips can only narrow it. Its rectangles are in surface coordinates, since
    // no translation is in force yet.
    void Open(platform::Surface& target, POINT o, const std::vector<RECT>* limit) {
        surface = cairo::Wrap(target);
        if (!surface) return;
        cr.reset(cairo_create(surface.get()));
        origin = o;
        if (limit) {
            // An empty list means nothing is visible, so the clip gets no area; a null `limit`
            // instead leaves the whole surface open.
            if (limit->empty()) cairo_rectangle(cr.get(), 0, 0, 0, 0);
            for (const RECT& r : *limit) cairo_rectangle(cr.get(), r.left, r.top, r.right - r.left, r.bottom - r.top);
            // The rectangles form one path and all run the same way, so under Cairo's default
            // winding rule the clip is their union, overlaps included.
            cairo_clip(cr.get());
        }
    }

    // Hands the status back so that callers can record and return it in one statement.
    Status Fail(Status s) const { return last = s; }

    // Starts an operation: the logical origin, the clip and the compositing mode; null when there is
    // nothing to draw into.
    cairo_t* Begin() {
        // Nothing has been saved at this point, so a caller that gets null must return without
        // calling End.
        if (!cr) return nullptr;
        cairo_t* c = cr.get();
        cairo_save(c);
        cairo_translate(c, origin.x, origin.y);
        // Comes after the translation so that the rectangle is read in logical coordinates: with
        // an origin of (10, 20), a clip at X = 5 starts at surface column 15. Cairo intersects it
        // with the clip from Open.
        if (clip) {
            cairo_rectangle(c, clip->X, clip->Y, clip->Width, clip->Height);
            cairo_clip(c);
        }
        cairo_set_operator(c, compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
        return c;
    }
    // Must follow each successful Begin exactly once. The restore drops the translation, clips,
    // operator, source, line settings and antialiasing set since then, so no operation inherits
    // them from the one before.
    void End() { cairo_restore(cr.get()); }

    // Vector shapes: GDI+ puts pixel centres on whole coordinates unless the offset mode is half.
    void BeginGeometry(cairo_t* c) {
        bool half = pixelOffset == PixelOffsetModeHalf || pixelOffset == PixelOffsetModeHighQuality;
        // Cairo's pixel centres lie at .5. With the shift, a vertical line at x = 10 and width 1
        // runs along 10.5 and covers exactly column 10; without it the line would straddle columns
        // 9 and 10.
        if (!half) cairo_translate(c, 0.5, 0.5);
        bool smooth = smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeHighQuality ||
                      smoothing == SmoothingModeAntiAlias8x8;
        cairo_set_antialias(c, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }

    // Both drawing and measuring pass this to LayoutString, so a string is measured with the same
    // quality it is drawn with. Hints other than the two single-bit ones, the default included,
    // give antialiased text.
    text::Quality TextQuality() const {
        return hint == TextRenderingHintSingleBitPerPixel || hint == TextRenderingHintSingleBitPerPixelGridFit
                   ? text::Quality::Aliased
                   : text::Quality::Antialiased;
    }
};

namespace {

// Passes straight, not premultiplied, components, as cairo_set_source_rgba expects. For example
// 0x80FF0000 becomes red 1.0 with alpha 128/255, about 0.5.
void SetColor(cairo_t* c, ARGB argb) {
    cairo_set_source_rgba(c, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

// Call between Begin and End, so that the line settings are undone afterwards.
void SetPen(cairo_t* c, const Pen& pen) {
    Color color;
    pen.GetColor(&color);
    SetColor(c, color.GetValue());
    // A width of zero or less draws as one unit, and the dash lengths below use this corrected
    // width as well.
    double w = pen.GetWidth() > 0 ? pen.GetWidth() : 1.0;
    cairo_set_line_width(c, w);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_MITER);
    // GDI+ dash patterns are in pen widths.
    std::vector<double> dashes;
    switch (pen.GetDashStyle()) {
        case DashStyleDash:
            dashes = {3, 1};
            break;
        case DashStyleDot:
            dashes = {1, 1};
            break;
        case DashStyleDashDot:
            dashes = {3, 1, 1, 1};
            break;
        case DashStyleDashDotDot:
            dashes = {3, 1, 1, 1, 1, 1};
            break;
        case DashStyleCustom:
            dashes.assign(pen.DashPattern().begin(), pen.DashPattern().end());
            break;
        // Other styles leave `dashes` empty, which means a solid line.
        default:
            break;
    }
    // Cairo wants lengths in user units: a dash-dot pen of width 2 turns {3, 1, 1, 1} into {6, 2,
    // 2, 2}.
    for (double& d : dashes) d *= w;
    // A count of zero switches dashing off; otherwise the pattern starts at its first dash.
    cairo_set_dash(c, dashes.empty() ? nullptr : dashes.data(), static_cast<int>(dashes.size()), 0);
}

// True when the matrix is the identity except for its alpha factor at [3][3], so that DrawImage
// can paint with a constant alpha instead of recomputing pixels. On false `*alpha` keeps the
// caller's value.
bool IsAlphaScale(const ColorMatrix& m, double* alpha) {
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            if (r == 3 && c == 3) continue;
            double want = (r == c) ? 1.0 : 0.0;
            // The tolerance lets rounding in float entries pass as exact ones and zeros.
            if (std::fabs(m.m[r][c] - want) > 1e-6) return false;
        }
    *alpha = std::clamp<double>(m.m[3][3], 0.0, 1.0);
    return true;
}

// The pixels of a rectangle of `src` transformed by a colour matrix.
platform::Surface ApplyColorMatrix(const platform::Surface& src, int x0, int y0, int x1, int y1, const ColorMatrix& m) {
    // The result is only as large as the rectangle, with (x0, y0) moved to (0, 0). The caller
    // keeps the rectangle inside the image; DrawImage has clipped it by then.
    platform::Surface out(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint32_t p = src.Pixel(x, y);
            double a = (p >> 24) / 255.0;
            // The constant 1 in the fifth place makes the matrix's last row an offset added to
            // each channel.
            double in[5] = {0, 0, 0, a, 1};
            // Stored colours are premultiplied while the matrix works on straight ones, so alpha
            // is divided out first: a red byte of 64 under alpha 128 gives 0.5. With alpha 0 there
            // is no colour to recover, and the test avoids dividing by zero.
            if (a > 0) {
                in[0] = ((p >> 16) & 0xFF) / 255.0 / a;
                in[1] = ((p >> 8) & 0xFF) / 255.0 / a;
                in[2] = (p & 0xFF) / 255.0 / a;
            }
            double o[4];
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                // The pixel is a row vector: row r is the input channel, column c the output
                // channel. The fifth column is not used.
                for (int r = 0; r < 5; ++r) v += in[r] * m.m[r][c];
                // Clamping keeps the rounded value within 0 to 255, so it cannot spill into a
                // neighbouring channel when packed.
                o[c] = std::clamp(v, 0.0, 1.0);
            }
            auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255)); };
            out.SetPixel(x - x0, y - y0, cairo::Premultiply(byte(o[3]), byte(o[0]), byte(o[1]), byte(o[2])));
        }
    return out;
}

}  // namespace

// ---- Construction and state -----------------------------------------------------------------------

Graphics::Graphics(HDC dc) : impl_(std::make_unique<Impl>()) {
    // A dead handle leaves the object without a context but still callable; the error waits in
    // `last`.
    if (!platform::gdi::IsLiveDc(dc)) {
        impl_->last = InvalidParameter;
        return;
    }
    // The clip and origin are copied at construction, so later changes to them in the device
    // context do not reach this object.
    const std::vector<RECT> limit = dc->EffectiveClip();
    impl_->Open(dc->Target(), dc->LogicalOrigin(), &limit);
}

// Draws in the image's own pixel coordinates, without origin or clip limit. A null image, or one
// without pixels, leaves the object in the same failed state as a dead device context.
Graphics::Graphics(Image* image) : impl_(std::make_unique<Impl>()) {
    platform::Surface* pixels = image ? image->Pixels() : nullptr;
    if (!pixels) {
        impl_->last = InvalidParameter;
        return;
    }
    impl_->Open(*pixels, POINT{0, 0}, nullptr);
}

// Defined here because unique_ptr can destroy Impl only where its type is complete.
Graphics::~Graphics() = default;

// Reading clears the status: after one failure the first call returns the error and the next
// returns Ok.
Status Graphics::GetLastStatus() const { return std::exchange(impl_->last, Ok); }

// An invalid mode is recorded as a failure and the previous one stays in force. The mode governs
// vector shapes only; text follows the rendering hint.
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (mode == SmoothingModeInvalid) return impl_->Fail(InvalidParameter);
    impl_->smoothing = mode;
    return Ok;
}
SmoothingMode Graphics::GetSmoothingMode() const { return impl_->smoothing; }
Status Graphics::SetCompositingMode(CompositingMode mode) {
    impl_->compositing = mode;
    return Ok;
}
CompositingMode Graphics::GetCompositingMode() const { return impl_->compositing; }
Status Graphics::SetCompositingQuality(CompositingQuality quality) {
    if (quality == CompositingQualityInvalid) return impl_->Fail(InvalidParameter);
    impl_->compositingQuality = quality;
    return Ok;
}
CompositingQuality Graphics::GetCompositingQuality() const { return impl_->compositingQuality; }
Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
    impl_->hint = hint;
    return Ok;
}
TextRenderingHint Graphics::GetTextRenderingHint() const { return impl_->hint; }
Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    if (mode == InterpolationModeInvalid) return impl_->Fail(InvalidParameter);
    impl_->interpolation = mode;
    return Ok;
}
InterpolationMode Graphics::GetInterpolationMode() const { return impl_->interpolation; }
// Affects only the shapes drawn through BeginGeometry; images and text are placed without the
// half-pixel shift.
Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
    if (mode == PixelOffsetModeInvalid) return impl_->Fail(InvalidParameter);
    impl_->pixelOffset = mode;
    return Ok;
}
PixelOffsetMode Graphics::GetPixelOffsetMode() const { return impl_->pixelOffset; }

// Replaces the previous rectangle rather than intersecting with it.
Status Graphics::SetClip(const RectF& rect) {
    impl_->clip = rect;
    return Ok;
}
Status Graphics::SetClip(const Rect& rect) {
    return SetClip(RectF(REAL(rect.X), REAL(rect.Y), REAL(rect.Width), REAL(rect.Height)));
}
// Removes only the rectangle given to SetClip; the clip fixed at construction remains.
Status Graphics::ResetClip() {
    impl_->clip.reset();
    return Ok;
}
// The display's resolution is reported whatever the target is, images included.
REAL Graphics::GetDpiX() const { return static_cast<REAL>(platform::GetDisplayDpi()); }
REAL Graphics::GetDpiY() const { return static_cast<REAL>(platform::GetDisplayDpi()); }

Status Graphics::Clear(const Color& color) {
    cairo_t* c = impl_->Begin();
    if (!c) return impl_->Fail(InvalidParameter);
    // Overrides the compositing mode, so a translucent colour replaces what was there instead of
    // blending with it. The paint still stops at the current clip.
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    SetColor(c, color.GetValue());
    cairo_paint(c);
    impl_->End();
    return Ok;
}

// ---- Images ---------------------------------------------------------------------------------------

Status Graphics::DrawImage(Image* image, const RectF& dst, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight, Unit,
                           const ImageAttributes* attributes) {
    // The other overloads end here. The source rectangle is taken in pixels whatever unit is
    // passed, and a negative width or height on one side mirrors the image along that axis.
    platform::Surface* pixels = image ? image->Pixels() : nullptr;
    if (!pixels) return impl_->Fail(InvalidParameter);
    // Nothing to draw counts as success, and the scales below can then neither divide by zero nor
    // become zero.
    if (dst.Width == 0 || dst.Height == 0 || srcWidth == 0 || srcHeight == 0) return Ok;
    const platform::Surface& src = *pixels;
    // Clip the source rectangle to the image and find where what remains lands.
    double sx0 = std::min(srcX, srcX + srcWidth), sx1 = std::max(srcX, srcX + srcWidth);
    // Sorted edges let the clipping below work for negative sizes too.
    double sy0 = std::min(srcY, srcY + srcHeight), sy1 = std::max(srcY, srcY + srcHeight);
    double cx0 = std::max(sx0, 0.0), cx1 = std::min(sx1, double(src.Width()));
    double cy0 = std::max(sy0, 0.0), cy1 = std::min(sy1, double(src.Height()));
    if (cx1 <= cx0 || cy1 <= cy0) return Ok;
    double scaleX = dst.Width / srcWidth, scaleY = dst.Height / srcHeight;
    // Trimming the source trims the destination in proportion. With srcX = -10, srcWidth = 20 and
    // a destination 40 wide at 0, the scale is 2 and the source starts at 0, so drawing covers 20
    // to 40 and leaves the left half untouched.
    double u0 = dst.X + (cx0 - srcX) * scaleX, u1 = dst.X + (cx1 - srcX) * scaleX;
    double v0 = dst.Y + (cy0 - srcY) * scaleY, v1 = dst.Y + (cy1 - srcY) * scaleY;
    // Widened to whole pixels so that partly used border pixels are kept: 2.5 to 7.2 becomes 2 to
    // 8. The ends stay inside the image because its sizes are whole numbers.
    int ix0 = static_cast<int>(std::floor(cx0)), ix1 = static_cast<int>(std::ceil(cx1));
    int iy0 = static_cast<int>(std::floor(cy0)), iy1 = static_cast<int>(std::ceil(cy1));

    double alpha = 1.0;
    // Declared before the surfaces, so it is destroyed after the view made from it.
    platform::Surface transformed;
    cairo::SurfacePtr whole, view;
    // A general matrix is applied to the pixels themselves and `alpha` stays 1; a pure alpha
    // factor skips that work and is applied at the final paint.
    if (attributes && attributes->hasMatrix && !IsAlphaScale(attributes->matrix, &alpha)) {
        transformed = ApplyColorMatrix(src, ix0, iy0, ix1, iy1, attributes->matrix);
        view = cairo::Wrap(transformed);
    } else {
        whole = cairo::Wrap(src);
        // Limiting the view to the source rectangle keeps filtering from pulling in neighbouring
        // pixels, such as the next picture in a strip.
        view.reset(cairo_surface_create_for_rectangle(whole.get(), ix0, iy0, ix1 - ix0, iy1 - iy0));
    }
    if (alpha <= 0) return Ok;

    cairo_t* c = impl_->Begin();
    if (!c) return impl_->Fail(InvalidParameter);
    // The padded pattern has no end, so this clip is what bounds the drawing. The minimum and
    // absolute values handle mirroring, where u1 lies left of u0.
    cairo_rectangle(c, std::min(u0, u1), std::min(v0, v1), std::fabs(u1 - u0), std::fabs(v1 - v0));
    cairo_clip(c);
    cairo::PatternPtr pattern(cairo_pattern_create_for_surface(view.get()));
    cairo_matrix_t m;
    // A Cairo pattern matrix maps from the drawing to the pattern, hence the inverse scale;
    // subtracting ix0 and iy0 accounts for the view's own origin. With dst.X = 100, scale 2 and
    // srcX = ix0 = 10, x = 104 maps to 52 + 10 - 50 - 10 = 2, the image's column 12.
    cairo_matrix_init(&m, 1 / scaleX, 0, 0, 1 / scaleY, srcX - dst.X / scaleX - ix0, srcY - dst.Y / scaleY - iy0);
    cairo_pattern_set_matrix(pattern.get(), &m);
    // At one to one, mirrored or not, with whole offsets each target pixel matches one source
    // pixel, so nearest sampling copies it without any softening.
    bool exact = std::fabs(scaleX) == 1 && std::fabs(scaleY) == 1 && dst.X == std::floor(dst.X) &&
                 dst.Y == std::floor(dst.Y) && srcX == std::floor(srcX) && srcY == std::floor(srcY);
    cairo_filter_t filter;
    switch (impl_->interpolation) {
        case InterpolationModeNearestNeighbor:
            filter = CAIRO_FILTER_NEAREST;
            break;
        case InterpolationModeHighQuality:
        case InterpolationModeBicubic:
        case InterpolationModeHighQualityBilinear:
        case InterpolationModeHighQualityBicubic:
            filter = CAIRO_FILTER_GOOD;
            break;
        default:
            filter = CAIRO_FILTER_BILINEAR;
            break;
    }
    cairo_pattern_set_filter(pattern.get(), exact ? CAIRO_FILTER_NEAREST : filter);
    // Edges repeat the source rectangle's own border pixels instead of fading out.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(c, pattern.get());
    if (alpha < 1.0)
        cairo_paint_with_alpha(c, alpha);
    else
        cairo_paint(c);
    impl_->End();
    return Ok;
}

Status Graphics::DrawImage(Image* image, const Rect& dst, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit,
                           const ImageAttributes* attributes) {
    return DrawImage(image, RectF(REAL(dst.X), REAL(dst.Y), REAL(dst.Width), REAL(dst.Height)), REAL(srcX), REAL(srcY),
                     REAL(srcWidth), REAL(srcHeight), unit, attributes);
}

// The destination takes the source's size, so the pixels are drawn unscaled.
Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit) {
    return DrawImage(image, Rect(x, y, srcWidth, srcHeight), srcX, srcY, srcWidth, srcHeight, unit, nullptr);
}

Status Graphics::DrawImage(Image* image, const RectF& dst) {
    // Checked here because the image's size is read before the main overload can test the pointer.
    if (!image || !image->Pixels()) return impl_->Fail(InvalidParameter);
    return DrawImage(image, dst, 0, 0, REAL(image->GetWidth()), REAL(image->GetHeight()), UnitPixel, nullptr);
}
Status Graphics::DrawImage(Image* image, const Rect& dst) {
    return DrawImage(image, RectF(REAL(dst.X), REAL(dst.Y), REAL(dst.Width), REAL(dst.Height)));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
    return DrawImage(image, RectF(x, y, width, height));
}
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, RectF(REAL(x), REAL(y), REAL(width), REAL(height)));
}
// Draws one image pixel per logical unit; the image's resolution plays no part.
Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
    if (!image || !image->Pixels()) return impl_->Fail(InvalidParameter);
    return DrawImage(image, RectF(x, y, REAL(image->GetWidth()), REAL(image->GetHeight())));
}
Status Graphics::DrawImage(Image* image, INT x, INT y) { return DrawImage(image, REAL(x), REAL(y)); }

// ---- Shapes ---------------------------------------------------------------------------------------

namespace {

// Runs `path` after the pixel shift and before the fill, so the callback may also set state such
// as the fill rule, which End then undoes. cairo_fill consumes the path. The brush is reduced to a
// single colour.
template <typename PathFn>
Status Fill(Graphics::Impl& g, const Brush* brush, PathFn path) {
    if (!brush) return g.Fail(InvalidParameter);
    cairo_t* c = g.Begin();
    if (!c) return g.Fail(InvalidParameter);
    g.BeginGeometry(c);
    path(c);
    SetColor(c, brush->PaintColor());
    cairo_fill(c);
    g.End();
    return Ok;
}

// Follows the same sequence as Fill, with the pen's settings applied just before the stroke. The
// line is centred on the path, half its width on each side.
template <typename PathFn>
Status Stroke(Graphics::Impl& g, const Pen* pen, PathFn path) {
    if (!pen) return g.Fail(InvalidParameter);
    cairo_t* c = g.Begin();
    if (!c) return g.Fail(InvalidParameter);
    g.BeginGeometry(c);
    path(c);
    SetPen(c, *pen);
    cairo_stroke(c);
    g.End();
    return Ok;
}

// Works for integer and float points alike. Closing joins the last point to the first with a
// proper corner, where an open line would show two butt ends.
template <typename P>
void PolyPath(cairo_t* c, const P* points, INT count, bool close) {
    for (INT i = 0; i < count; ++i)
        if (i == 0)
            cairo_move_to(c, points[i].X, points[i].Y);
        else
            cairo_line_to(c, points[i].X, points[i].Y);
    if (close) cairo_close_path(c);
}

}  // namespace

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    return Fill(*impl_, brush, [&](cairo_t* c) { cairo_rectangle(c, x, y, width, height); });
}
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillRectangle(brush, REAL(x), REAL(y), REAL(width), REAL(height));
}
// The outline reaches one pixel past the width: at x = 0 with width 10 and a pen of 1, in the
// default offset mode, the sides fall on columns 0 and 10, eleven columns in all.
Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    return Stroke(*impl_, pen, [&](cairo_t* c) { cairo_rectangle(c, x, y, width, height); });
}
Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
    return DrawRectangle(pen, REAL(x), REAL(y), REAL(width), REAL(height));
}
Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    return Fill(*impl_, brush, [&](cairo_t* c) { cairo::EllipsePath(c, x, y, width, height); });
}
Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillEllipse(brush, REAL(x), REAL(y), REAL(width), REAL(height));
}
Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    return Stroke(*impl_, pen, [&](cairo_t* c) { cairo::EllipsePath(c, x, y, width, height); });
}
Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height) {
    return DrawEllipse(pen, REAL(x), REAL(y), REAL(width), REAL(height));
}
Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    return Stroke(*impl_, pen, [&](cairo_t* c) {
        cairo_move_to(c, x1, y1);
        cairo_line_to(c, x2, y2);
    });
}
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
    return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}
Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count) {
    // The points are checked before Stroke, so a bad array fails without touching the context.
    if (!points || count < 2) return impl_->Fail(InvalidParameter);
    return Stroke(*impl_, pen, [&](cairo_t* c) { PolyPath(c, points, count, false); });
}
Status Graphics::DrawLines(const Pen* pen, const Point* points, INT count) {
    if (!points || count < 2) return impl_->Fail(InvalidParameter);
    return Stroke(*impl_, pen, [&](cairo_t* c) { PolyPath(c, points, count, false); });
}
Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode) {
    if (!points || count < 3) return impl_->Fail(InvalidParameter);
    return Fill(*impl_, brush, [&](cairo_t* c) {
        PolyPath(c, points, count, true);
        // Set inside the callback because the context has been saved by then. On a five-pointed
        // star drawn in one line, winding fills the centre and even-odd leaves it empty.
        cairo_set_fill_rule(c, mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    });
}
Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode) {
    if (!points || count < 3) return impl_->Fail(InvalidParameter);
    return Fill(*impl_, brush, [&](cairo_t* c) {
        PolyPath(c, points, count, true);
        cairo_set_fill_rule(c, mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    });
}
Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count) {
    // Two points are enough here, unlike for filling, since a closed line between them still
    // leaves a stroke.
    if (!points || count < 2) return impl_->Fail(InvalidParameter);
    return Stroke(*impl_, pen, [&](cairo_t* c) { PolyPath(c, points, count, true); });
}
Status Graphics::DrawPolygon(const Pen* pen, const Point* points, INT count) {
    if (!points || count < 2) return impl_->Fail(InvalidParameter);
    return Stroke(*impl_, pen, [&](cairo_t* c) { PolyPath(c, points, count, true); });
}
Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
    // Tested before the callback is made, because it dereferences the path.
    if (!path) return impl_->Fail(InvalidParameter);
    return Fill(*impl_, brush, [&](cairo_t* c) { AppendPath(c, *path); });
}
Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
    if (!path) return impl_->Fail(InvalidParameter);
    return Stroke(*impl_, pen, [&](cairo_t* c) { AppendPath(c, *path); });
}

// Copies the pattern and switches the style to custom, which makes SetPen use it. Entries are in
// pen widths: {4, 2} on a pen of width 3 gives dashes of 12 and gaps of 6. Bad input leaves the
// pen unchanged.
Status Pen::SetDashPattern(const REAL* pattern, INT count) {
    if (!pattern || count <= 0) return InvalidParameter;
    pattern_.assign(pattern, pattern + count);
    dash_ = DashStyleCustom;
    return Ok;
}

// ---- Text -----------------------------------------------------------------------------------------

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
    // `format` may be null, as the overload without one passes it.
    if (!string || !font || !brush) return impl_->Fail(InvalidParameter);
    // The same call as in MeasureString, with the same arguments, so text is drawn from the layout
    // that measuring reports on.
    StringLayout laid = LayoutString(TextOf(string, length), SpecOf(font->Face(), font->PixelSize(), font->GetStyle()),
                                     layout, format, impl_->TextQuality());
    cairo_t* c = impl_->Begin();
    if (!c) return impl_->Fail(InvalidParameter);
    // Clips to the layout rectangle only when the layout asks for it, on top of the clips already
    // in force.
    if (laid.clip) {
        cairo_rectangle(c, layout.X, layout.Y, layout.Width, layout.Height);
        cairo_clip(c);
    }
    SetColor(c, brush->PaintColor());
    // Pango puts the layout's top left corner, not its baseline, at the current point.
    cairo_move_to(c, laid.x, laid.y);
    pango_cairo_show_layout(c, laid.layout.get());
    impl_->End();
    return Ok;
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
    return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
    return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* box, INT* codepointsFitted, INT* linesFilled) const {
    // Needs no Cairo context, so measuring does not depend on whether there is anything to draw
    // into.
    if (!string || !font || !box) return impl_->Fail(InvalidParameter);
    StringLayout laid = LayoutString(TextOf(string, length), SpecOf(font->Face(), font->PixelSize(), font->GetStyle()),
                                     layout, format, impl_->TextQuality());
    *box = laid.box;
    // Both counts are optional.
    if (codepointsFitted) *codepointsFitted = laid.codepoints;
    if (linesFilled) *linesFilled = laid.lines;
    return Ok;
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                               RectF* box) const {
    return MeasureString(string, length, font, layout, nullptr, box);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* box) const {
    return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), format, box);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                               RectF* box) const {
    return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, box);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const SizeF& area,
                               const StringFormat* format, SizeF* size, INT* codepointsFitted, INT* linesFilled) const {
    if (!size) return impl_->Fail(InvalidParameter);
    RectF box;
    // Laid out at the origin, since only the size is wanted.
    Status s = MeasureString(string, length, font, RectF(0, 0, area.Width, area.Height), format, &box, codepointsFitted,
                             linesFilled);
    // On failure the caller's size keeps its old value.
    if (s == Ok) *size = SizeF(box.Width, box.Height);
    return s;
}

}  // namespace Gdiplus
