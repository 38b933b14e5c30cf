// Regions: rectangle lists of the drawing layer, combined by the layer's one rectangle arithmetic.
#include <algorithm>

#include "platform/Gdi.h"
#include "platform/RectSet.h"
#include "platform/internal/Gdi.h"

namespace platform::gdi {

// Building the RectSet already merges and orders the rectangles of a, so RGN_COPY, which ignores
// b, serves the callers below as a plain clean-up of one list.
std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
    RectSet result(a);
    switch (mode) {
        case RGN_AND:
            result.Combine(RectSet(b), RectSet::Op::And);
            break;
        case RGN_OR:
            result.Combine(RectSet(b), RectSet::Op::Or);
            break;
        case RGN_XOR:
            result.Combine(RectSet(b), RectSet::Op::Xor);
            break;
        case RGN_DIFF:
            result.Combine(RectSet(b), RectSet::Op::Diff);
            break;
        default:
            break;  // RGN_COPY
    }
    return result.Rects();
}

std::vector<RECT> IntersectRects(const std::vector<RECT>& a, const RECT& r) { return CombineRects(a, {r}, RGN_AND); }

// Counts rectangles, so it needs a canonical list: two touching halves of one rectangle would
// otherwise be reported as COMPLEXREGION.
int RegionKind(const std::vector<RECT>& rects) {
    if (rects.empty()) return NULLREGION;
    return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT BoundingBox(const std::vector<RECT>& rects) { return RectSet::BoundsOf(rects); }

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

// An empty rectangle is dropped by the copy, so the caller gets a valid region without pixels, not
// a null handle.
HRGN NewRegion(const std::vector<RECT>& rects) {
    auto* region = new RegionObject();
    region->rects = CombineRects(rects, {}, RGN_COPY);
    return Adopt(region);
}

// Every function below passes its handles through this check before it reads their rectangles.
HRGN Live(HRGN region) { return IsLiveObject(region) ? region : nullptr; }

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Windows orders the corners of a region's rectangle.
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return NewRegion({r});
}

// Goes through CreateRectRgn so that swapped corners are put in order here too.
HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    if (!Live(region)) return FALSE;
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    // Only the contents change; the handle stays the same. Equal left and right edges leave the
    // region empty and still return TRUE.
    region->rects = CombineRects({r}, {}, RGN_COPY);
    return TRUE;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    // The range check matters because CombineRects treats an unknown mode as a copy.
    if (!Live(dst) || !Live(a) || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
    // RGN_COPY never looks at b, so b may be null for it.
    if (mode != RGN_COPY && !Live(b)) return RGN_ERROR;
    // The result is a new list, assigned only when finished, so dst may be the same region as a or
    // b.
    dst->rects = CombineRects(a->rects, mode == RGN_COPY ? std::vector<RECT>{} : b->rects, mode);
    return RegionKind(dst->rects);
}

int OffsetRgn(HRGN region, int dx, int dy) {
    if (!Live(region)) return RGN_ERROR;
    for (RECT& r : region->rects) ::OffsetRect(&r, dx, dy);
    return RegionKind(region->rects);
}

int GetRgnBox(HRGN region, RECT* box) {
    // An empty region is no error: the box becomes all zero and the result is NULLREGION.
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
    // Only the return value of IntersectRect counts; the overlap it stores in tmp is dropped.
    for (const RECT& r : region->rects)
        if (::IntersectRect(&tmp, &r, rect)) return TRUE;
    return FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    if (!Live(a) || !Live(b)) return FALSE;
    // Comparing lists is enough because regions are stored in canonical form and OffsetRgn keeps
    // it; two empty regions are equal.
    return a->rects == b->rects ? TRUE : FALSE;
}
