// Regions: rectangle sets combined through Cairo's (pixman's) region arithmetic.
#include <cairo.h>

#include <algorithm>
#include <climits>

#include "platform/Gdi.h"
#include "platform/internal/DeviceContext.h"

namespace platform::gdi {
namespace {

struct RegionPtr {
    cairo_region_t* r;
    explicit RegionPtr(const std::vector<RECT>& rects) : r(cairo_region_create()) {
        for (const RECT& rc : rects) {
            if (rc.right <= rc.left || rc.bottom <= rc.top) continue;
            cairo_rectangle_int_t c{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
            cairo_region_union_rectangle(r, &c);
        }
    }
    ~RegionPtr() { cairo_region_destroy(r); }
    RegionPtr(const RegionPtr&) = delete;
    RegionPtr& operator=(const RegionPtr&) = delete;
    std::vector<RECT> Rects() const {
        std::vector<RECT> out;
        int n = cairo_region_num_rectangles(r);
        out.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t c;
            cairo_region_get_rectangle(r, i, &c);
            out.push_back(RECT{c.x, c.y, c.x + c.width, c.y + c.height});
        }
        return out;
    }
};

}  // namespace

std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
    RegionPtr ra(a);
    if (mode == RGN_COPY) return ra.Rects();
    RegionPtr rb(b);
    switch (mode) {
        case RGN_AND: cairo_region_intersect(ra.r, rb.r); break;
        case RGN_OR: cairo_region_union(ra.r, rb.r); break;
        case RGN_XOR: cairo_region_xor(ra.r, rb.r); break;
        case RGN_DIFF: cairo_region_subtract(ra.r, rb.r); break;
        default: break;
    }
    return ra.Rects();
}

std::vector<RECT> IntersectRects(const std::vector<RECT>& a, const RECT& r) { return CombineRects(a, {r}, RGN_AND); }

int RegionKind(const std::vector<RECT>& rects) {
    if (rects.empty()) return NULLREGION;
    return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT BoundingBox(const std::vector<RECT>& rects) {
    if (rects.empty()) return RECT{};
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const RECT& r : rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

HRGN NewRegion(const std::vector<RECT>& rects) {
    auto* region = new RegionObject();
    region->rects = CombineRects(rects, {}, RGN_COPY);
    return Adopt(region);
}

HRGN Live(HRGN region) { return IsLiveObject(region) ? region : nullptr; }

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Windows orders the corners of a region's rectangle.
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return NewRegion({r});
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    if (!Live(region)) return FALSE;
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    region->rects = CombineRects({r}, {}, RGN_COPY);
    return TRUE;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    if (!Live(dst) || !Live(a) || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
    if (mode != RGN_COPY && !Live(b)) return RGN_ERROR;
    dst->rects = CombineRects(a->rects, mode == RGN_COPY ? std::vector<RECT>{} : b->rects, mode);
    return RegionKind(dst->rects);
}

int OffsetRgn(HRGN region, int dx, int dy) {
    if (!Live(region)) return RGN_ERROR;
    for (RECT& r : region->rects) ::OffsetRect(&r, dx, dy);
    return RegionKind(region->rects);
}

int GetRgnBox(HRGN region, RECT* box) {
    if (!Live(region) || !box) return RGN_ERROR;
    *box = BoundingBox(region->rects);
    return RegionKind(region->rects);
}

BOOL PtInRegion(HRGN region, int x, int y) {
    if (!Live(region)) return FALSE;
    for (const RECT& r : region->rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return TRUE;
    return FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    if (!Live(region) || !rect) return FALSE;
    RECT tmp;
    for (const RECT& r : region->rects)
        if (::IntersectRect(&tmp, &r, rect)) return TRUE;
    return FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    if (!Live(a) || !Live(b)) return FALSE;
    return a->rects == b->rects ? TRUE : FALSE;
}
