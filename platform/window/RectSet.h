// A set of pixels kept as disjoint rectangles: the invalid area of a window, window shapes and the
// visible parts of windows. Small sets only (a window's invalid area rarely holds more than a few
// rectangles); every operation is linear in the count.
#pragma once

#include <vector>

#include "platform/Types.h"

namespace platform::window {

class RectSet {
public:
    RectSet() = default;
    explicit RectSet(const RECT& r) { Add(r); }
    explicit RectSet(const std::vector<RECT>& rects) {
        for (const RECT& r : rects) Add(r);
    }

    bool IsEmpty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    RECT Bounds() const;
    bool Contains(POINT pt) const;
    bool Intersects(const RECT& r) const;

    void Clear() { rects_.clear(); }
    void Add(const RECT& r);
    void Add(const RectSet& other) {
        for (const RECT& r : other.rects_) Add(r);
    }
    void Subtract(const RECT& r);
    void Intersect(const RECT& r);
    void Intersect(const RectSet& other);
    void Offset(int dx, int dy);
    // Replaces a set of more than `limit` rectangles by its bounds: an invalid area that keeps
    // growing in small pieces over-covers a little but stays cheap.
    void FoldIfLarge(size_t limit);

private:
    std::vector<RECT> rects_;
};

// The parts of `a` outside `b` (at most four rectangles), appended to `out`.
void SubtractRect(const RECT& a, const RECT& b, std::vector<RECT>& out);

}  // namespace platform::window
