// A set of pixels kept as rectangles, the one rectangle arithmetic of the layer: the drawing layer's
// regions and clips (HRGN, SelectClipRgn, ...) and the window core's invalid areas, window shapes
// and visible parts. The rectangles are always in one canonical form (bands from top to bottom, the
// rectangles of a band from left to right, touching neighbours merged), so two sets hold the same
// pixels exactly when their rectangle lists are equal.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Types.h"

namespace platform {

class RectSet {
public:
    enum class Op { And, Or, Xor, Diff };

    RectSet() = default;
    explicit RectSet(const RECT& r);
    // Any rectangles: overlapping ones are merged, empty ones ignored.
    explicit RectSet(const std::vector<RECT>& rects);

    bool IsEmpty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    // The smallest rectangle around the set; an empty rectangle for an empty set.
    RECT Bounds() const { return BoundsOf(rects_); }
    bool Contains(POINT pt) const;
    bool Intersects(const RECT& r) const;
    bool operator==(const RectSet& other) const;

    void Clear() { rects_.clear(); }
    void Combine(const RectSet& other, Op op);
    void Add(const RECT& r) { Combine(RectSet(r), Op::Or); }
    void Add(const RectSet& other) { Combine(other, Op::Or); }
    void Subtract(const RECT& r) { Combine(RectSet(r), Op::Diff); }
    void Subtract(const RectSet& other) { Combine(other, Op::Diff); }
    void Intersect(const RECT& r) { Combine(RectSet(r), Op::And); }
    void Intersect(const RectSet& other) { Combine(other, Op::And); }
    void Offset(int dx, int dy);
    // Replaces a set of more than `limit` rectangles by its bounds: an invalid area that keeps
    // growing in small pieces over-covers a little but stays cheap.
    void FoldIfLarge(size_t limit);

    // The bounds of any rectangle list (empty rectangles count too, as they are given).
    static RECT BoundsOf(const std::vector<RECT>& rects);

private:
    std::vector<RECT> rects_;
};

}  // namespace platform
