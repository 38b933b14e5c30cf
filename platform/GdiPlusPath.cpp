// GDI+ paths: figures of lines, arcs and curves, text outlines, bounds.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/GdiPlus.h"
#include "platform/internal/CairoSurface.h"
#include "platform/internal/GdiPlusPath.h"
#include "platform/internal/GdiPlusText.h"

namespace Gdiplus {

namespace {

// Builds and measures outlines stored as a flat list of move, line, curve and close elements. The
// Add methods append to that list, and a shared flag, figureOpen_, decides whether the next point
// joins the current figure or begins a new one. Arcs become Bézier curves, and text is laid out by
// Pango, traced on a scratch Cairo context and copied back as elements. For drawing or measuring,
// AppendPath replays the list into a Cairo context, from which GetBounds takes its extents.
constexpr double kPi = 3.14159265358979323846;

PointF P(double x, double y) { return PointF(static_cast<REAL>(x), static_cast<REAL>(y)); }

// The parametric angle of the point of the ellipse (radii a, b) seen at `theta` from its centre,
// unwrapped to lie within a quarter turn of theta.
double Parametric(double theta, double a, double b) {
    // The point (a cos t, b sin t) is seen at theta when tan t = (a / b) tan theta. With radii 2
    // and 1, a theta of 45 degrees gives t of about 63.4.
    double t = std::atan2(a * std::sin(theta), b * std::cos(theta));
    // atan2 answers within half a turn of zero, so whole turns are put back: for theta 270 degrees
    // it gives -90, and one turn makes that 270 again.
    return t + 2 * kPi * std::round((theta - t) / (2 * kPi));
}

// A scratch Cairo context for path arithmetic.
// A context without bounds: Pango leaves out of a path the glyphs that lie outside the target's clip,
// so a bounded target would cut a long text's path (and its measured height) to the target's size.
cairo_t* ScratchContext() {
    // One surface per thread serves all calls, while each call makes a fresh context with an empty
    // path, which the caller must destroy.
    static thread_local platform::cairo::SurfacePtr surface(
        cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr));
    cairo_t* cr = cairo_create(surface.get());
    return cr;
}

}  // namespace

// Replaces whatever path the context held and also sets its fill rule, so a caller can fill
// straight afterwards. The points pass through the context's current transformation.
void AppendPath(cairo_t* cr, const GraphicsPath& path) {
    cairo_new_path(cr);
    for (const auto& e : path.Elements()) {
        switch (e.kind) {
            case GraphicsPath::Element::Move:
                cairo_move_to(cr, e.p[0].X, e.p[0].Y);
                break;
            case GraphicsPath::Element::Line:
                cairo_line_to(cr, e.p[0].X, e.p[0].Y);
                break;
            case GraphicsPath::Element::Curve:
                cairo_curve_to(cr, e.p[0].X, e.p[0].Y, e.p[1].X, e.p[1].Y, e.p[2].X, e.p[2].Y);
                break;
            case GraphicsPath::Element::Close:
                cairo_close_path(cr);
                break;
        }
    }
    cairo_set_fill_rule(cr, path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

// The first point of a figure is a Move and later ones are Lines, so consecutive AddLine or AddArc
// calls are joined by a straight line until the figure is started anew or closed.
void GraphicsPath::LineOrMove(PointF p) {
    elements_.push_back(Element{figureOpen_ ? Element::Line : Element::Move, {p}});
    figureOpen_ = true;
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
    LineOrMove(PointF(x1, y1));
    LineOrMove(PointF(x2, y2));
    return Ok;
}

Status GraphicsPath::AddLines(const PointF* points, INT count) {
    if (!points || count < 1) return InvalidParameter;
    for (INT i = 0; i < count; ++i) LineOrMove(points[i]);
    return Ok;
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep) {
    if (width <= 0 || height <= 0) return InvalidParameter;
    double a = width / 2.0, b = height / 2.0, cx = x + a, cy = y + b;
    sweep = std::clamp(sweep, -360.0f, 360.0f);
    double t0 = start * kPi / 180, total = sweep * kPi / 180;
    // Each piece spans at most a quarter turn, which one cubic follows closely: 100 degrees takes
    // 2 pieces, 360 takes 4. The small subtraction keeps rounding error from adding a piece to an
    // exact quarter, and a zero sweep still gets one.
    int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(total) / (kPi / 2) - 1e-9)));
    double p0 = Parametric(t0, a, b);
    LineOrMove(P(cx + a * std::cos(p0), cy + b * std::sin(p0)));
    for (int i = 1; i <= pieces; ++i) {
        double p1 = Parametric(t0 + total * i / pieces, a, b);
        // Keep the direction of the sweep across the wrap of the angle.
        while (total > 0 && p1 < p0) p1 += 2 * kPi;
        while (total < 0 && p1 > p0) p1 -= 2 * kPi;
        // Length of the control arms for a cubic that imitates an arc, about 0.5523 for a quarter
        // turn. It is negative for a negative sweep, which turns the arms round with the
        // direction.
        double k = 4.0 / 3.0 * std::tan((p1 - p0) / 4);
        double x0 = cx + a * std::cos(p0), y0 = cy + b * std::sin(p0);
        double x3 = cx + a * std::cos(p1), y3 = cy + b * std::sin(p1);
        // The control points lie along the ellipse's tangents, forward from the start point and
        // back from the end point.
        elements_.push_back(Element{Element::Curve,
                                    {P(x0 - k * a * std::sin(p0), y0 + k * b * std::cos(p0)),
                                     P(x3 + k * a * std::sin(p1), y3 - k * b * std::cos(p1)), P(x3, y3)}});
        p0 = p1;
    }
    return Ok;
}

Status GraphicsPath::AddRectangle(const RectF& r) {
    StartFigure();
    LineOrMove(PointF(r.X, r.Y));
    LineOrMove(PointF(r.X + r.Width, r.Y));
    LineOrMove(PointF(r.X + r.Width, r.Y + r.Height));
    LineOrMove(PointF(r.X, r.Y + r.Height));
    return CloseFigure();
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height) {
    StartFigure();
    // If the size is refused, no point has opened the figure, so CloseFigure adds nothing and the
    // arc's status is returned.
    Status s = AddArc(x, y, width, height, 0, 360);
    CloseFigure();
    return s;
}

Status GraphicsPath::AddPolygon(const PointF* points, INT count) {
    // Checked before StartFigure, so a refused call leaves the current figure open.
    if (!points || count < 3) return InvalidParameter;
    StartFigure();
    AddLines(points, count);
    return CloseFigure();
}

Status GraphicsPath::AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                               const PointF& origin, const StringFormat* format) {
    return AddString(text, length, family, style, emSize, RectF(origin.X, origin.Y, 0, 0), format);
}

Status GraphicsPath::AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                               const RectF& layout, const StringFormat* format) {
    if (!text || emSize <= 0) return InvalidParameter;
    StartFigure();
    platform::text::FontSpec spec = SpecOf(family ? family->Name() : std::u16string(), emSize, style);
    StringLayout laid = LayoutString(TextOf(text, length), spec, layout, format, platform::text::Quality::Antialiased);
    cairo_t* cr = ScratchContext();
    // Pango places the top left corner of the layout at the current point.
    cairo_move_to(cr, laid.x, laid.y);
    pango_cairo_layout_path(cr, laid.layout.get());
    cairo_path_t* path = cairo_copy_path(cr);
    // Each entry is a header followed by its points, and its length counts both: 2 for a move or
    // line, 4 for a curve, 1 for a close.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                elements_.push_back(Element{Element::Move, {P(d[1].point.x, d[1].point.y)}});
                break;
            case CAIRO_PATH_LINE_TO:
                elements_.push_back(Element{Element::Line, {P(d[1].point.x, d[1].point.y)}});
                break;
            case CAIRO_PATH_CURVE_TO:
                elements_.push_back(Element{
                    Element::Curve,
                    {P(d[1].point.x, d[1].point.y), P(d[2].point.x, d[2].point.y), P(d[3].point.x, d[3].point.y)}});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                elements_.push_back(Element{Element::Close, {}});
                break;
        }
    }
    cairo_path_destroy(path);
    cairo_destroy(cr);
    figureOpen_ = false;
    return Ok;
}

Status GraphicsPath::StartFigure() {
    figureOpen_ = false;
    return Ok;
}

Status GraphicsPath::CloseFigure() {
    // With no open figure there is nothing to close, so a repeated call adds no second Close.
    if (figureOpen_) elements_.push_back(Element{Element::Close, {}});
    figureOpen_ = false;
    return Ok;
}

Status GraphicsPath::Reset() {
    elements_.clear();
    figureOpen_ = false;
    fillMode_ = FillModeAlternate;
    return Ok;
}

Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* matrix, const Pen* pen) const {
    // Bounds under a matrix are not supported; any matrix, even identity, is refused.
    if (!bounds || matrix) return InvalidParameter;
    *bounds = RectF();
    bool any =
        std::any_of(elements_.begin(), elements_.end(), [](const Element& e) { return e.kind != Element::Close; });
    if (!any) return Ok;
    cairo_t* cr = ScratchContext();
    AppendPath(cr, *this);
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    // The extents ignore line width, so half the pen's width is added on each side: a pen of 4
    // turns a 10 by 10 box into 14 by 14.
    double grow = pen ? pen->GetWidth() / 2.0 : 0.0;
    *bounds = RectF(static_cast<REAL>(x1 - grow), static_cast<REAL>(y1 - grow), static_cast<REAL>(x2 - x1 + 2 * grow),
                    static_cast<REAL>(y2 - y1 + 2 * grow));
    return Ok;
}

Status GraphicsPath::GetBounds(Rect* bounds, const Matrix* matrix, const Pen* pen) const {
    if (!bounds) return InvalidParameter;
    RectF f;
    Status s = GetBounds(&f, matrix, pen);
    if (s != Ok) return s;
    // The edges are rounded outwards, not the size: X 1.5 with width 2 spans 1 to 4, giving width
    // 3, where rounding the width alone would cut off the right edge.
    INT x = static_cast<INT>(std::floor(f.X)), y = static_cast<INT>(std::floor(f.Y));
    *bounds =
        Rect(x, y, static_cast<INT>(std::ceil(f.X + f.Width)) - x, static_cast<INT>(std::ceil(f.Y + f.Height)) - y);
    return Ok;
}

INT GraphicsPath::GetPointCount() const {
    INT n = 0;
    // A curve's start belongs to the element before it, so an ellipse counts 1 + 4 * 3 = 13
    // points.
    for (const auto& e : elements_) n += e.kind == Element::Curve ? 3 : e.kind == Element::Close ? 0 : 1;
    return n;
}

}  // namespace Gdiplus
