// Rectangle sets over Cairo's (pixman's) region arithmetic, which keeps the canonical banded form.
#include "platform/RectSet.h"

#include <cairo.h>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// Coordinates beyond half a billion pixels mean "everything"; clamping them keeps every width,
// height and far edge within an int, as the region code needs.
constexpr LONG kLimit = 1 << 29;

// With both ends held to 536,870,912 either side of zero, the widest span is 1,073,741,824, which
// still fits a 32-bit int.
LONG Clamp(LONG v) { return std::clamp<LONG>(v, -kLimit, kLimit); }

// Owns one cairo region from construction to destruction. Copying is deleted because two owners
// would destroy the same region twice.
class Region {
public:
    explicit Region(const std::vector<RECT>& rects) {
        std::vector<cairo_rectangle_int_t> boxes;
        boxes.reserve(rects.size());
        for (const RECT& r : rects) {
            LONG left = Clamp(r.left), top = Clamp(r.top), right = Clamp(r.right), bottom = Clamp(r.bottom);
            // Tested after clamping, so a rectangle wholly beyond the limit goes too: left
            // 600,000,000 and right 700,000,000 both become 536,870,912, leaving no width.
            if (right <= left || bottom <= top) continue;
            boxes.push_back(cairo_rectangle_int_t{left, top, right - left, bottom - top});
        }
        region_ = cairo_region_create_rectangles(boxes.data(), static_cast<int>(boxes.size()));
    }
    ~Region() { cairo_region_destroy(region_); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    cairo_region_t* Get() const { return region_; }

    // Turns cairo's position and size back into edges: x 10 with width 5 becomes left 10, right
    // 15.
    std::vector<RECT> Rects() const {
        std::vector<RECT> out;
        int n = cairo_region_num_rectangles(region_);
        out.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t c;
            cairo_region_get_rectangle(region_, i, &c);
            out.push_back(RECT{c.x, c.y, c.x + c.width, c.y + c.height});
        }
        return out;
    }

private:
    cairo_region_t* region_;
};

}  // namespace

RectSet::RectSet(const RECT& r) {
    if (r.right > r.left && r.bottom > r.top) rects_ = Region({r}).Rects();
}

RectSet::RectSet(const std::vector<RECT>& rects) : rects_(Region(rects).Rects()) {}

// The left and top edges belong to a rectangle, the right and bottom ones do not, so a point on
// the line between two neighbours lies in just one of them.
bool RectSet::Contains(POINT pt) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) {
        return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
    });
}

// The strict comparison means that rectangles which only share an edge do not intersect, and an
// empty x intersects nothing.
bool RectSet::Intersects(const RECT& x) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) {
        return std::max(r.left, x.left) < std::min(r.right, x.right) &&
               std::max(r.top, x.top) < std::min(r.bottom, x.bottom);
    });
}

bool RectSet::operator==(const RectSet& other) const {
    return rects_.size() == other.rects_.size() &&
           std::equal(rects_.begin(), rects_.end(), other.rects_.begin(), [](const RECT& a, const RECT& b) {
               return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
           });
}

void RectSet::Combine(const RectSet& other, Op op) {
    if (op == Op::Or && other.IsEmpty()) return;
    // And with an empty side, or Diff from an empty set, has no pixels whatever the other side
    // holds, so no region is built.
    if ((op == Op::And && other.IsEmpty()) || (IsEmpty() && op != Op::Or && op != Op::Xor)) {
        rects_.clear();
        return;
    }
    // Both operands are copied into regions before rects_ is replaced, so a set may be combined
    // with itself.
    Region mine(rects_);
    Region theirs(other.rects_);
    switch (op) {
        case Op::And:
            cairo_region_intersect(mine.Get(), theirs.Get());
            break;
        case Op::Or:
            cairo_region_union(mine.Get(), theirs.Get());
            break;
        case Op::Xor:
            cairo_region_xor(mine.Get(), theirs.Get());
            break;
        case Op::Diff:
            cairo_region_subtract(mine.Get(), theirs.Get());
            break;
    }
    rects_ = mine.Rects();
}

// Shifting every rectangle by the same amount keeps the order and the bands, so the list stays
// canonical without a rebuild.
void RectSet::Offset(int dx, int dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// A set of exactly `limit` rectangles is left alone.
void RectSet::FoldIfLarge(size_t limit) {
    if (rects_.size() > limit) rects_.assign(1, Bounds());
}

RECT RectSet::BoundsOf(const std::vector<RECT>& rects) {
    if (rects.empty()) return RECT{};
    // The box starts inside out, so the first rectangle replaces all four edges; the empty check
    // above keeps these start values from being returned.
    constexpr LONG kMax = std::numeric_limits<LONG>::max(), kMin = std::numeric_limits<LONG>::min();
    RECT box{kMax, kMax, kMin, kMin};
    for (const RECT& r : rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

}  // namespace platform
