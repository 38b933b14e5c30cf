/*
 * Checks a set of pixels held as rectangles by comparing its rectangle list with an exact string.
 * That works because sets covering the same pixels hold the same list, however they were built,
 * which the equality test proves with one shape made three ways. The last test covers extreme
 * coordinates, folding into the bounding box and offsetting.
 */
#include "platform/RectSet.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using platform::RectSet;

// Rectangles are written in list order, so a comparison checks the order as well as the
// coordinates; an empty list gives an empty string.
std::string Text(const std::vector<RECT>& rects) {
    std::string out;
    for (const RECT& r : rects) {
        out += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    }
    return out;
}

// Expected lists run top to bottom, then left to right, in bands cut where the covered columns
// change. In the overlapping union, rows 0 to 5 cover columns 0 to 10, rows 5 to 10 cover 0 to 15,
// and rows 10 to 15 cover 5 to 15.
TEST(RectSetTest, CombinesIntoTheCanonicalBands) {
    const RECT square{0, 0, 30, 30};
    const RECT hole{10, 10, 20, 20};
    struct {
        const char* label;
        std::vector<RECT> a;
        std::vector<RECT> b;
        RectSet::Op op;
        const char* expected;
    } cases[] = {
        {"overlapping union", {{0, 0, 10, 10}}, {{5, 5, 15, 15}}, RectSet::Op::Or, "(0,0,10,5)(0,5,15,10)(5,10,15,15)"},
        {"touching rectangles merge", {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, RectSet::Op::Or, "(0,0,20,10)"},
        {"hole", {square}, {hole}, RectSet::Op::Diff, "(0,0,30,10)(0,10,10,20)(20,10,30,20)(0,20,30,30)"},
        {"intersection", {square}, {{20, 20, 40, 40}}, RectSet::Op::And, "(20,20,30,30)"},
        {"disjoint intersection", {square}, {{40, 40, 50, 50}}, RectSet::Op::And, ""},
        {"intersection with nothing", {square}, {}, RectSet::Op::And, ""},
        {"xor", {{0, 0, 10, 10}}, {{5, 0, 15, 10}}, RectSet::Op::Xor, "(0,0,5,10)(10,0,15,10)"},
        {"union with nothing", {square}, {}, RectSet::Op::Or, "(0,0,30,30)"},
        {"nothing minus a rectangle", {}, {square}, RectSet::Op::Diff, ""},
        {"empty and inverted rectangles are nothing",
         {{5, 5, 5, 9}, {9, 9, 1, 1}},
         {square},
         RectSet::Op::Xor,
         "(0,0,30,30)"},
    };
    for (const auto& c : cases) {
        RectSet set(c.a);
        set.Combine(RectSet(c.b), c.op);
        EXPECT_EQ(Text(set.Rects()), c.expected) << c.label;
    }
}

TEST(RectSetTest, SamePixelsGiveEqualSets) {
    // One L shape built three ways.
    RectSet added;
    added.Add(RECT{0, 0, 10, 20});
    added.Add(RECT{0, 10, 20, 20});
    RectSet reversed(std::vector<RECT>{{10, 10, 20, 20}, {0, 0, 10, 10}, {0, 10, 10, 20}});
    // Cutting the top right quarter out of the full square leaves the same L.
    RectSet carved(RECT{0, 0, 20, 20});
    carved.Subtract(RECT{10, 0, 20, 10});
    EXPECT_EQ(added, reversed);
    EXPECT_EQ(added, carved);
    EXPECT_FALSE(added == RectSet(RECT{0, 0, 20, 20}));
    EXPECT_TRUE(added.Contains(POINT{15, 15}));
    EXPECT_FALSE(added.Contains(POINT{15, 5}));
    EXPECT_FALSE(added.Contains(POINT{20, 15}));  // right and bottom edges are outside
    // Column 9 of row 0 belongs to the L, so this overlaps; the next rectangle exactly fills the
    // notch and shares only edges with it.
    EXPECT_TRUE(added.Intersects(RECT{9, 0, 11, 1}));
    EXPECT_FALSE(added.Intersects(RECT{10, 0, 20, 10}));
    RECT bounds = added.Bounds();
    EXPECT_EQ(Text({bounds}), "(0,0,20,20)");
    EXPECT_EQ(Text({RectSet().Bounds()}), "(0,0,0,0)");
}

TEST(RectSetTest, HugeRectanglesAndFolding) {
    constexpr LONG kMax = std::numeric_limits<LONG>::max(), kMin = std::numeric_limits<LONG>::min();
    // The width of this rectangle does not fit in a LONG, so code that computes right minus left
    // would overflow here.
    RectSet everything(RECT{kMin, kMin, kMax, kMax});
    EXPECT_TRUE(everything.Contains(POINT{0, 0}));
    everything.Intersect(RECT{-5, -5, 10, 10});
    EXPECT_EQ(Text(everything.Rects()), "(-5,-5,10,10)");

    RectSet pieces;
    for (int i = 0; i < 5; ++i) pieces.Add(RECT{i * 10, i * 10, i * 10 + 5, i * 10 + 5});
    ASSERT_EQ(pieces.Rects().size(), 5u);
    pieces.FoldIfLarge(5);
    EXPECT_EQ(pieces.Rects().size(), 5u);
    // Five rectangles exceed a limit of 4 but not the limit of 5 above. Folding adds the pixels
    // between them: the last square starts at 40 and is 5 wide, so the box ends at 45.
    pieces.FoldIfLarge(4);
    EXPECT_EQ(Text(pieces.Rects()), "(0,0,45,45)");
    pieces.Offset(1, -1);
    EXPECT_EQ(Text(pieces.Rects()), "(1,-1,46,44)");
}

}  // namespace
