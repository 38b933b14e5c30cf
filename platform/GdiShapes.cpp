// Pens, brushes, lines, rectangles, ellipses and 3-D edges. GDI draws these without anti-aliasing;
// so do we.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/Gdi.h"
#include "platform/internal/Gdi.h"

using namespace platform;
using namespace platform::gdi;

namespace {

// A null handle and a PS_NULL pen both draw nothing.
bool PenVisible(HPEN pen) { return pen && pen->style != PS_NULL; }
// Width 0 is stored as it is in the pen and drawn one pixel wide. The pen must not be null, so
// callers check PenVisible first.
int PenWidth(HPEN pen) { return std::max(1, pen->width); }
bool BrushVisible(HBRUSH brush) { return brush && brush->style == BS_SOLID; }

// The dash pattern of a cosmetic pen, in pixels.
void SetDash(cairo_t* cr, int style) {
    // The numbers alternate between drawn and skipped lengths. PS_DASHDOT, for example, repeats
    // every 9 + 6 + 3 + 6 = 24 pixels.
    static const double dash[] = {18, 6};
    static const double dot[] = {3, 3};
    static const double dashDot[] = {9, 6, 3, 6};
    static const double dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
        case PS_DASH:
            cairo_set_dash(cr, dash, 2, 0);
            break;
        case PS_DOT:
            cairo_set_dash(cr, dot, 2, 0);
            break;
        case PS_DASHDOT:
            cairo_set_dash(cr, dashDot, 4, 0);
            break;
        case PS_DASHDOTDOT:
            cairo_set_dash(cr, dashDotDot, 6, 0);
            break;
        default:
            // Solid pens clear any pattern that is still set on the context.
            cairo_set_dash(cr, nullptr, 0, 0);
            break;
    }
}

// Strokes the current path with the DC's pen, pixel-centred, without anti-aliasing.
void StrokeWithPen(cairo_t* cr, HPEN pen) {
    cairo::SetSourceColorRef(cr, pen->color);
    cairo_set_line_width(cr, PenWidth(pen));
    SetDash(cr, pen->style);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Stroking also clears the path, so a caller must build it anew for further drawing. The
    // colour, width, dash and antialias settings remain, which is why the callers wrap this in
    // save and restore.
    cairo_stroke(cr);
}

// Draws from a up to b. Horizontal and vertical solid lines become filled rectangles; slanted or
// dashed ones are stroked through Cairo.
void DrawLine(DeviceContext* dc, POINT a, POINT b) {
    HPEN pen = dc->state.pen;
    if (!PenVisible(pen)) return;
    int w = PenWidth(pen);
    bool solid = pen->style == PS_SOLID || pen->style == PS_INSIDEFRAME;
    if (solid && (a.y == b.y || a.x == b.x)) {
        // Straight solid lines as exact pixel runs, the end point left out as GDI does.
        if (a.y == b.y) {
            if (a.x == b.x) return;
            // The pixel at b is left out in both directions. From 2 to 5 the run covers 2, 3 and
            // 4; from 5 to 2 it is x0 = 3, x1 = 6 and covers 3, 4 and 5.
            int x0 = a.x < b.x ? a.x : b.x + 1, x1 = a.x < b.x ? b.x : a.x + 1;
            // The width is spread around the line: 3 pixels at y = 10 cover rows 9 to 11. An even
            // width puts the extra pixel below, so 2 pixels cover rows 10 and 11.
            FillSolidLogical(dc, x0, a.y - (w - 1) / 2, x1 - x0, w, pen->color);
        } else {
            int y0 = a.y < b.y ? a.y : b.y + 1, y1 = a.y < b.y ? b.y : a.y + 1;
            FillSolidLogical(dc, a.x - (w - 1) / 2, y0, w, y1 - y0, pen->color);
        }
        return;
    }
    cairo_t* cr = dc->Cairo();
    if (!cr) return;
    cairo_save(cr);
    // An odd width is centred on the middle of a pixel and an even one on a pixel boundary, so the
    // edges of the stroke fall on whole pixels.
    double off = (w % 2) ? 0.5 : 0.0;
    cairo_move_to(cr, a.x + off, a.y + off);
    cairo_line_to(cr, b.x + off, b.y + off);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    StrokeWithPen(cr, pen);
    cairo_restore(cr);
}

// Fills and outlines a closed shape given by `path`, drawn inside [l, r) x [t, b).
template <typename PathFn>
void DrawShape(DeviceContext* dc, int l, int t, int r, int b, PathFn path) {
    // Corners may come in any order; the insets below need l <= r and t <= b.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    cairo_t* cr = dc->Cairo();
    if (!cr || r - l < 1 || b - t < 1) return;
    HPEN pen = dc->state.pen;
    HBRUSH brush = dc->state.brush;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The fill comes first so that the outline is painted over its edge.
    if (BrushVisible(brush)) {
        // The interior covers the pixels inside the outline's centre line.
        path(cr, l + 0.5, t + 0.5, r - 0.5, b - 0.5);
        cairo::SetSourceColorRef(cr, brush->color);
        cairo_fill(cr);
    }
    if (PenVisible(pen)) {
        int w = PenWidth(pen);
        // Moving the path in by half the pen width keeps the outline inside the shape. From 0 to
        // 10 with a 3-pixel pen, the path runs at 1.5 and 8.5 and the stroke covers 0 to 3 and 7
        // to 10.
        double inset = w / 2.0;
        path(cr, l + inset, t + inset, r - inset, b - inset);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        StrokeWithPen(cr, pen);
    }
    cairo_restore(cr);
}

void RectPath(cairo_t* cr, double l, double t, double r, double b) { cairo_rectangle(cr, l, t, r - l, b - t); }

void EllipsePath(cairo_t* cr, double l, double t, double r, double b) { cairo::EllipsePath(cr, l, t, r - l, b - t); }

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double ew, double eh) {
    // ew and eh are the full width and height of the corner ellipse, so the radii are half of
    // them, capped at half the box. A corner width of 20 in a box 12 wide gives a radius of 6.
    double rx = std::min(ew / 2, (r - l) / 2), ry = std::min(eh / 2, (b - t) / 2);
    // Without a radius the corners are square. Returning here also avoids scaling by zero, which
    // would put the Cairo context into an error state.
    if (rx <= 0 || ry <= 0) return RectPath(cr, l, t, r, b);
    // Adds a quarter of a unit circle, stretched to rx by ry. The matrix is restored before
    // anything is stroked, so the pen's width is not stretched with it.
    auto corner = [cr, rx, ry](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    // The corners run clockwise from the top right. cairo_arc joins each arc to the previous point
    // with a straight line, which makes the sides, so the order matters.
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr);
}

}  // namespace

// The colours are a fixed palette, not read from the desktop. An index without a case gives black.
COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
            return RGB(0, 0, 0);
        case COLOR_HIGHLIGHT:
            return RGB(0, 120, 215);
        case COLOR_HIGHLIGHTTEXT:
            return RGB(255, 255, 255);
        case COLOR_GRAYTEXT:
            return RGB(109, 109, 109);
        case COLOR_3DFACE:
            return RGB(240, 240, 240);
        case COLOR_3DSHADOW:
            return RGB(160, 160, 160);
        case COLOR_3DHIGHLIGHT:
            return RGB(255, 255, 255);
        case COLOR_3DDKSHADOW:
            return RGB(105, 105, 105);
        case COLOR_3DLIGHT:
            return RGB(227, 227, 227);
        default:
            return RGB(0, 0, 0);
    }
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
    // Styled pens are cosmetic: wider ones draw solid, as on Windows.
    if (width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT) style = PS_SOLID;
    // A negative width becomes 0, which PenWidth later draws as 1. The mask keeps the three colour
    // bytes and drops the top one.
    return Adopt(new PenObject(style, std::max(0, width), color & 0xFFFFFF));
}

HBRUSH CreateSolidBrush(COLORREF color) { return Adopt(new BrushObject(BS_SOLID, color & 0xFFFFFF)); }

HBRUSH GetSysColorBrush(int index) {
    // One stock brush per system colour, made on first use and never deleted.
    static HBRUSH brushes[32] = {};
    // The check keeps the index inside both 32-entry arrays.
    if (index < 0 || index >= 32) return nullptr;
    static std::once_flag once[32];
    // One flag per index lets threads asking for the same colour at once share a single brush, and
    // the others wait until it is complete.
    std::call_once(once[index], [index] {
        brushes[index] = new BrushObject(BS_SOLID, GetSysColor(index));
        brushes[index]->MarkStock();
        RegisterObject(brushes[index]);
    });
    return brushes[index];
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = LiveDc(hdc);
    // Failure means a dead DC, a null rectangle or a dead brush. An empty rectangle or an
    // invisible brush draws nothing but still returns 1.
    if (!dc || !rect || !IsLiveObject(brush)) return 0;
    if (BrushVisible(brush) && rect->right > rect->left && rect->bottom > rect->top)
        FillSolidLogical(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, brush->color);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !rect || !IsLiveObject(brush)) return 0;
    const RECT& r = *rect;
    if (!BrushVisible(brush) || r.right <= r.left || r.bottom <= r.top) return 1;
    int w = r.right - r.left, h = r.bottom - r.top;
    FillSolidLogical(dc, r.left, r.top, w, 1, brush->color);
    // Right and bottom are exclusive, so the last row is bottom - 1 and the last column right - 1.
    // The frame is one pixel thick, and the strips may overlap because they share one colour.
    FillSolidLogical(dc, r.left, r.bottom - 1, w, 1, brush->color);
    FillSolidLogical(dc, r.left, r.top, 1, h, brush->color);
    FillSolidLogical(dc, r.right - 1, r.top, 1, h, brush->color);
    return 1;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    DrawLine(dc, dc->state.position, POINT{x, y});
    // The position moves to the end point even when the pen draws nothing. DrawLine left that
    // pixel out, and a following LineTo begins with it, so joined lines have no gap.
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    // Without a pen GDI's rectangle is one pixel smaller on the right and at the bottom.
    if (!PenVisible(dc->state.pen)) {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        // From 0 to 10 this fills pixels 0 to 8. A rectangle one pixel wide or high has nothing
        // left to fill, and the call still succeeds.
        if (BrushVisible(dc->state.brush) && right - left > 1 && bottom - top > 1)
            FillSolidLogical(dc, left, top, right - left - 1, bottom - top - 1, dc->state.brush->color);
        return TRUE;
    }
    DrawShape(dc, left, top, right, bottom, RectPath);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    DrawShape(dc, left, top, right, bottom, EllipsePath);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc) return FALSE;
    // DrawShape hands its path function only the four edges, so the corner size travels in the
    // capture.
    DrawShape(dc, left, top, right, bottom, [width, height](cairo_t* cr, double l, double t, double r, double b) {
        RoundRectPath(cr, l, t, r, b, width, height);
    });
    return TRUE;
}

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
    DeviceContext* dc = LiveDc(hdc);
    if (!dc || !rect) return FALSE;
    RECT r = *rect;
    // Each border is a one-pixel ring: the outer ring at the rectangle's edge, the inner one inside it.
    auto ring = [&](COLORREF topLeft, COLORREF bottomRight) {
        int w = r.right - r.left, h = r.bottom - r.top;
        if (w <= 0 || h <= 0) return;
        // Top and left are drawn first, so where they meet the bottom or right strip the shared
        // corner pixel takes the bottomRight colour.
        if (flags & BF_TOP) FillSolidLogical(dc, r.left, r.top, w, 1, topLeft);
        if (flags & BF_LEFT) FillSolidLogical(dc, r.left, r.top, 1, h, topLeft);
        if (flags & BF_BOTTOM) FillSolidLogical(dc, r.left, r.bottom - 1, w, 1, bottomRight);
        if (flags & BF_RIGHT) FillSolidLogical(dc, r.right - 1, r.top, 1, h, bottomRight);
        // Only the sides that were drawn move inwards, so the next ring still reaches the
        // rectangle's edge on an open side. With all four sides, 0 to 10 shrinks to 1 to 9 and
        // then to 2 to 8.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    };
    // The 3-D branch compares these for equality, so having both raised and sunken set draws no
    // ring there; the flat branch accepts any set bit.
    UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    if (flags & (BF_FLAT | BF_MONO)) {
        // BF_MONO wins when both flags are set.
        COLORREF c = (flags & BF_MONO) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_3DSHADOW);
        if (outer) ring(c, c);
        if (inner) ring(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DFACE));
    } else {
        if (outer == BDR_RAISEDOUTER) ring(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        if (outer == BDR_SUNKENOUTER) ring(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        if (inner == BDR_RAISEDINNER) ring(GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
        if (inner == BDR_SUNKENINNER) ring(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
    // By now r has shrunk past the rings, so the fill covers just the interior and leaves the
    // borders intact.
    if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
        FillSolidLogical(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, GetSysColor(COLOR_3DFACE));
    // The caller gets the area left inside the drawn borders, ready for its content.
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}
