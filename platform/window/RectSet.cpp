/*
 * Arithmetic on areas made of half-open rectangles, whose right and bottom edges lie outside.
 * SubtractRect is the base: it cuts a rectangle into the pieces another leaves uncovered, and both
 * adding to and subtracting from a set run through it. Adding stores only the uncovered pieces, so
 * stored rectangles do not overlap; the other operations cut, move or fold them and keep that
 * rule. Empty rectangles are dropped before they are stored.
 */
#include "platform/window/RectSet.h"

#include <algorithm>

namespace platform::window {

namespace {
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
}  // namespace

void SubtractRect(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    if (Empty(a)) return;
    RECT i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (Empty(i)) {
        out.push_back(a);
        return;
    }
    // The strips above and below take the full width and the sides only the height of the overlap,
    // so no two pieces share a pixel. Taking (3,3,6,6) from (0,0,10,10) gives (0,0,10,3),
    // (0,6,10,10), (0,3,3,6) and (6,3,10,6).
    if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

RECT RectSet::Bounds() const {
    if (rects_.empty()) return RECT{};
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool RectSet::Contains(POINT pt) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) {
        return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
    });
}

bool RectSet::Intersects(const RECT& x) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) {
        return std::max(r.left, x.left) < std::min(r.right, x.right) &&
               std::max(r.top, x.top) < std::min(r.bottom, x.bottom);
    });
}

void RectSet::Add(const RECT& r) {
    if (Empty(r)) return;
    // Keep the set disjoint: add only the parts of `r` that no rectangle covers yet.
    std::vector<RECT> pieces{r};
    // Each pass cuts what is left by one more stored rectangle: adding (0,0,4,2) to a set holding
    // (0,0,2,2) stores just (2,0,4,2).
    for (const RECT& have : rects_) {
        std::vector<RECT> next;
        for (const RECT& p : pieces) SubtractRect(p, have, next);
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void RectSet::FoldIfLarge(size_t limit) {
    if (rects_.size() > limit) {
        RECT b = Bounds();
        rects_.assign(1, b);
    }
}

void RectSet::Subtract(const RECT& r) {
    if (Empty(r)) return;
    std::vector<RECT> out;
    for (const RECT& have : rects_) SubtractRect(have, r, out);
    rects_.swap(out);
}

void RectSet::Intersect(const RECT& x) {
    std::vector<RECT> out;
    for (const RECT& r : rects_) {
        RECT i{std::max(r.left, x.left), std::max(r.top, x.top), std::min(r.right, x.right),
               std::min(r.bottom, x.bottom)};
        if (!Empty(i)) out.push_back(i);
    }
    rects_.swap(out);
}

void RectSet::Intersect(const RectSet& other) {
    RectSet result;
    for (const RECT& o : other.rects_) {
        // Intersect overwrites the set it runs on, so a fresh copy is cut for each rectangle of
        // `other`.
        RectSet part = *this;
        part.Intersect(o);
        result.Add(part);
    }
    *this = result;
}

void RectSet::Offset(int dx, int dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

}  // namespace platform::window
