// GDI+ graphics on in-memory pictures: images with source rectangles, colour matrices, state, shapes,
// paths and strings.
#include <gtest/gtest.h>

#include <memory>

#include "platform/DC.h"
#include "platform/Fonts.h"
#include "platform/GdiPlus.h"
#include "tests/platform/DrawingTestSupport.h"

using namespace Gdiplus;
using drawing_test::Hex;
using drawing_test::Ink;
using drawing_test::InkOf;
using drawing_test::Near;

namespace {

// A strip of four 2 by 2 frames in the colours of `colors`.
std::unique_ptr<Bitmap> Strip(const uint32_t colors[4]) {
    auto strip = std::make_unique<Bitmap>(8, 2);
    // Frame f fills columns 2f and 2f + 1, so frame 2 is at x = 4 and 5; callers find a frame with
    // a source x of frame * 2.
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) strip->Pixels()->SetPixel(f * 2 + x, y, colors[f]);
    return strip;
}

class GdiPlusGraphicsTest : public testing::Test {
protected:
    // Runs once before the tests of the suite, since the text tests below need the configured
    // fonts to find their family by name.
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
    }
};

}  // namespace

TEST_F(GdiPlusGraphicsTest, DrawImageTakesTheSourceRectangleAndKeepsItsEdges) {
    const uint32_t colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto strip = Strip(colors);
    // Frame 2 of the strip at its size, and frame 1 stretched to 6 by 6 with smoothing: the stretched
    // frame shows no colour of its neighbours and does not fade at its edges.
    struct Case {
        const char* name;
        InterpolationMode mode;
        Rect dst;
        int frame;
    } cases[] = {
        {"unscaled", InterpolationModeDefault, Rect(1, 1, 2, 2), 2},
        {"bilinear", InterpolationModeBilinear, Rect(1, 1, 6, 6), 1},
        {"high quality", InterpolationModeHighQualityBicubic, Rect(1, 1, 6, 6), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap target(8, 8);
        // Opaque black makes a fading edge visible: a blend with the target would darken the
        // frame's colour and fail the exact comparison.
        target.Pixels()->Fill(0xFF000000);
        Graphics g(&target);
        g.SetInterpolationMode(c.mode);
        // Frame 1 is read from x = 2 to 3, between a red and a blue neighbour. Smoothing that
        // sampled past the source rectangle would mix those colours in.
        ASSERT_EQ(g.DrawImage(strip.get(), c.dst, c.frame * 2, 0, 2, 2, UnitPixel), Ok);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Contains leaves out the right and bottom edges, so Rect(1, 1, 6, 6) means pixels
                // 1 to 6, and the ring of pixels around it must stay black.
                bool inside = c.dst.Contains(x, y);
                EXPECT_EQ(Hex(target.Pixels()->Pixel(x, y)), Hex(inside ? colors[c.frame] : 0xFF000000u))
                    << x << "," << y;
            }
    }
}

TEST_F(GdiPlusGraphicsTest, ColorMatrixScalesAlpha) {
    const uint32_t colors[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    auto strip = Strip(colors);
    // Red is drawn over opaque blue. At alpha 0.5 each gives 127.5 of 255, which may round to 0x80
    // or 0x7F, hence the tolerance of 1 in the comparison.
    struct Case {
        REAL alpha;
        uint32_t want;
    } cases[] = {{0.0f, 0xFF0000FF}, {0.5f, 0xFF80007F}, {1.0f, 0xFFFF0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        Bitmap target(2, 2);
        target.Pixels()->Fill(0xFF0000FF);
        Graphics g(&target);
        // Rows are the input channels and columns the outputs, in the order red, green, blue,
        // alpha, with a last row for constants. The entry at row 3, column 3 therefore scales
        // alpha and leaves the colours alone.
        ColorMatrix m = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, c.alpha, 0}, {0, 0, 0, 0, 1}}};
        ImageAttributes attributes;
        attributes.SetColorMatrix(&m);
        ASSERT_EQ(g.DrawImage(strip.get(), Rect(0, 0, 2, 2), 0, 0, 2, 2, UnitPixel, &attributes), Ok);
        EXPECT_PRED3(Near, target.Pixels()->Pixel(1, 1), c.want, 1) << Hex(target.Pixels()->Pixel(1, 1));
    }
    // Any other matrix is applied to the colours: this one swaps red and blue.
    Bitmap target(2, 2);
    Graphics g(&target);
    // Row 0 has its 1 in column 2, so red input becomes blue output, and row 2 does the reverse.
    // The strip is still all red, so the picture must come out blue.
    ColorMatrix swap = {{{0, 0, 1, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}};
    ImageAttributes attributes;
    attributes.SetColorMatrix(&swap);
    g.DrawImage(strip.get(), Rect(0, 0, 2, 2), 0, 0, 2, 2, UnitPixel, &attributes);
    EXPECT_EQ(Hex(target.Pixels()->Pixel(0, 0)), Hex(0xFF0000FFu));
}

TEST_F(GdiPlusGraphicsTest, GraphicsKeepsItsStateAndDrawsThroughTheDcOriginAndClip) {
    platform::Surface surface(20, 20);
    // The point is where the DC's (0, 0) lands on the surface, and the rectangle is the clip in
    // surface pixels, with right and bottom left out: pixels 5 to 14 can be drawn.
    HDC dc = platform::CreateSurfaceDC(surface, POINT{5, 5}, RECT{5, 5, 15, 15});
    Graphics g(dc);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeDefault);
    // These two settings are read back further down, after drawing and after another setting has
    // changed, to show that they hold independently.
    g.SetCompositingMode(CompositingModeSourceCopy);
    g.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
    SolidBrush brush(Color(255, 255, 255, 255));
    // Far larger than the clip: it starts at surface pixel (5, 5) through the origin and must stop
    // at 14 through the clip.
    g.FillRectangle(&brush, 0, 0, 100, 100);
    EXPECT_EQ(surface.Pixel(4, 4), 0u);
    EXPECT_EQ(surface.Pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(surface.Pixel(14, 14), 0xFFFFFFFFu);
    EXPECT_EQ(surface.Pixel(15, 15), 0u);
    // Source copy replaces, alpha included.
    SolidBrush half(Color(128, 0, 0, 0));
    // Covers surface pixels 5 and 6 both ways, so (7, 7) stays white. Blending would have left an
    // opaque grey at (5, 5) instead of the brush's own alpha.
    g.FillRectangle(&half, 0, 0, 2, 2);
    EXPECT_EQ(Hex(surface.Pixel(5, 5)), Hex(0x80000000u));
    EXPECT_EQ(Hex(surface.Pixel(7, 7)), Hex(0xFFFFFFFFu));
    // Smoothing set once holds for later calls: with pixel centres on whole coordinates, as in GDI+,
    // an anti-aliased rectangle on whole coordinates covers its first pixels by half.
    g.SetSmoothingMode(SmoothingModeHighQuality);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeHighQuality);
    EXPECT_EQ(g.GetCompositingMode(), CompositingModeSourceCopy);
    EXPECT_EQ(g.GetTextRenderingHint(), TextRenderingHintClearTypeGridFit);
    // Needed before the next fill: partly covered pixels must blend with the white beneath them to
    // give grey.
    g.SetCompositingMode(CompositingModeSourceOver);
    SolidBrush black(Color(255, 0, 0, 0));
    // The left edge falls on surface x = 9, the centre of pixel 9, which spans 8.5 to 9.5. Half of
    // it is covered, so black over white gives 0x80, and pixel 10 is covered whole.
    g.FillRectangle(&black, 4, 0, 4, 4);
    EXPECT_PRED3(Near, surface.Pixel(9, 6), 0xFF808080u, 1);
    EXPECT_EQ(surface.Pixel(10, 6), 0xFF000000u);
    // Moves pixel centres to half coordinates, so a rectangle on whole coordinates covers whole
    // pixels: x = 8 plus the origin's 5 fills pixel 13 and leaves 14 untouched, even with
    // smoothing still on.
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    g.FillRectangle(&black, 8, 0, 1, 1);
    EXPECT_EQ(surface.Pixel(13, 5), 0xFF000000u);
    EXPECT_EQ(surface.Pixel(14, 5), 0xFFFFFFFFu);
    platform::ReleaseSurfaceDC(dc);
}

TEST_F(GdiPlusGraphicsTest, AliasedShapesAreCrispAndSmoothOnesAreNot) {
    Bitmap target(12, 12);
    Graphics g(&target);
    SolidBrush white(Color(255, 255, 255, 255));
    // Without smoothing, a width of 3 from x = 1 fills pixels 1 to 3 and leaves the right and
    // bottom edges out.
    g.FillRectangle(&white, 1, 1, 3, 3);
    EXPECT_EQ(target.Pixels()->Pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(target.Pixels()->Pixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(target.Pixels()->Pixel(4, 4), 0u);
    EXPECT_EQ(target.Pixels()->Pixel(0, 0), 0u);
    // A one-pixel pen on whole coordinates lights one row of pixels.
    Pen pen(Color(255, 255, 0, 0), 1);
    g.DrawLine(&pen, 0, 8, 11, 8);
    EXPECT_EQ(target.Pixels()->Pixel(5, 8), 0xFFFF0000u);
    EXPECT_EQ(target.Pixels()->Pixel(5, 7), 0u);
    EXPECT_EQ(target.Pixels()->Pixel(5, 9), 0u);
    // An anti-aliased circle has partly covered pixels on its rim.
    Bitmap round(10, 10);
    Graphics r(&round);
    r.SetSmoothingMode(SmoothingModeAntiAlias);
    r.FillEllipse(&white, 0, 0, 9, 9);
    // The top byte is alpha. White on a transparent bitmap leaves its coverage there, so a value
    // strictly between 0 and 255 means a partly covered pixel.
    uint32_t rim = round.Pixels()->Pixel(1, 1) >> 24;
    EXPECT_GT(rim, 0u);
    EXPECT_LT(rim, 255u);
    EXPECT_EQ(round.Pixels()->Pixel(5, 5), 0xFFFFFFFFu);
}

TEST_F(GdiPlusGraphicsTest, PathsHaveTheBoundsOfWhatTheyHold) {
    GraphicsPath rounded;
    // The rounded rectangle of the chart panels: four arcs of diameter 10 in (2, 3, 40, 20).
    rounded.AddArc(2.0f, 3.0f, 10.0f, 10.0f, 180, 90);
    // The arcs must follow one another clockwise, because each AddArc joins its start to the end
    // of the previous arc with a straight side. The corner boxes end at 32 + 10 = 42 and 13 + 10 =
    // 23, which are the right and bottom of the whole shape.
    rounded.AddArc(32.0f, 3.0f, 10.0f, 10.0f, 270, 90);
    rounded.AddArc(32.0f, 13.0f, 10.0f, 10.0f, 0, 90);
    rounded.AddArc(2.0f, 13.0f, 10.0f, 10.0f, 90, 90);
    // Adds the remaining left side, from the last arc's end at (2, 18) up to the first arc's start
    // at (2, 8).
    rounded.CloseFigure();
    RectF b;
    ASSERT_EQ(rounded.GetBounds(&b), Ok);
    EXPECT_NEAR(b.X, 2, 0.01);
    EXPECT_NEAR(b.Y, 3, 0.01);
    EXPECT_NEAR(b.Width, 40, 0.01);
    EXPECT_NEAR(b.Height, 20, 0.01);
    Pen pen(Color::Black, 2);
    // Half of the pen's width lies outside the outline on each side, so 40 grows to 40 + 1 + 1 =
    // 42.
    ASSERT_EQ(rounded.GetBounds(&b, nullptr, &pen), Ok);
    EXPECT_NEAR(b.Width, 42, 0.01);

    GraphicsPath empty;
    // An empty path succeeds with an empty rectangle; b still holds the width of 42 from above, so
    // this also shows that it is overwritten.
    ASSERT_EQ(empty.GetBounds(&b), Ok);
    EXPECT_EQ(b.Width, 0);

    // Text outlines: wider for longer text, as tall as the glyphs.
    FontFamily family(u"微軟正黑體");
    GraphicsPath one, two;
    one.AddString(u"台", -1, &family, FontStyleRegular, 20, PointF(0, 0), nullptr);
    two.AddString(u"台積", -1, &family, FontStyleRegular, 20, PointF(0, 0), nullptr);
    RectF b1, b2;
    one.GetBounds(&b1);
    two.GetBounds(&b2);
    EXPECT_GT(b1.Width, 10);
    EXPECT_LT(b1.Width, 21);
    // A full-width character advances by one em, here 20, so the second one adds about that much.
    // The slack allows for the differing blank margins of the two glyphs.
    EXPECT_NEAR(b2.Width - b1.Width, 20, 3);
    EXPECT_GT(b1.Height, 10);
    EXPECT_LE(b1.Height, 22);

    // Filling the rounded rectangle leaves the corners empty.
    Bitmap target(50, 30);
    Graphics g(&target);
    SolidBrush white(Color::White);
    g.FillPath(&white, &rounded);
    // This pixel is inside the bounding rectangle but outside the corner's arc.
    EXPECT_EQ(target.Pixels()->Pixel(2, 3), 0u);
    EXPECT_EQ(target.Pixels()->Pixel(20, 12), 0xFFFFFFFFu);
}

TEST_F(GdiPlusGraphicsTest, FontsMeasureInPixels) {
    Font pixels(u"微軟正黑體", 14, FontStyleRegular, UnitPixel);
    // A point is 1/72 inch, so at 96 pixels an inch 10.5 * 96 / 72 = 14 pixels, the same size as
    // the font above.
    Font points(u"微軟正黑體", 10.5f, FontStyleRegular, UnitPoint);
    EXPECT_FLOAT_EQ(pixels.PixelSize(), 14);
    EXPECT_FLOAT_EQ(points.PixelSize(), 14);
    EXPECT_FLOAT_EQ(pixels.GetHeight(96.0f), points.GetHeight(96.0f));
    EXPECT_GT(pixels.GetHeight(96.0f), 14);
    EXPECT_LT(pixels.GetHeight(96.0f), 28);
    FontFamily family(u"微軟正黑體");
    // The family's metrics are in the font's design units, 2048 to the em, and do not depend on a
    // font size.
    EXPECT_EQ(family.GetEmHeight(FontStyleRegular), 2048);
    EXPECT_GT(family.GetLineSpacing(FontStyleRegular), 2048);
    // Line spacing covers ascent and descent together; the 1 allows for rounding of the separate
    // values.
    EXPECT_GE(family.GetLineSpacing(FontStyleRegular),
              family.GetCellAscent(FontStyleRegular) + family.GetCellDescent(FontStyleRegular) - 1);
    WCHAR name[LF_FACESIZE];
    family.GetFamilyName(name);
    EXPECT_EQ(std::u16string(name), u"微軟正黑體");
}

TEST_F(GdiPlusGraphicsTest, StringsMeasureStablyAndDrawWhereTheFormatSays) {
    Bitmap target(200, 40);
    Graphics g(&target);
    g.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
    Font font(u"微軟正黑體", 14, FontStyleRegular, UnitPixel);
    StringFormat format(StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces);
    RectF a, b, spaced;
    ASSERT_EQ(g.MeasureString(u"委託成交 2330", -1, &font, PointF(0, 0), &format, &a), Ok);
    ASSERT_EQ(g.MeasureString(u"委託成交 2330", -1, &font, PointF(0, 0), &format, &b), Ok);
    EXPECT_GT(a.Width, 0);
    EXPECT_GT(a.Height, 0);
    // Compared exactly, not within a tolerance: measuring the same text again must not shift a
    // layout.
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    // Trailing blanks count only with MeasureTrailingSpaces.
    g.MeasureString(u"委託成交 2330  ", -1, &font, PointF(0, 0), &format, &spaced);
    EXPECT_GT(spaced.Width, a.Width);
    RectF trimmed;
    // With no format given, the two blanks are dropped, so the width must equal that of the text
    // without them.
    g.MeasureString(u"委託成交 2330  ", -1, &font, PointF(0, 0), nullptr, &trimmed);
    EXPECT_EQ(trimmed.Width, a.Width);

    // Two 14-pixel characters are 28 wide, so their centre is 14 from the edge they are aligned
    // to. The rectangle runs from x = 10 to 190, which gives 24, 100 and 176.
    struct Case {
        StringAlignment align;
        int wantCentre;
    } cases[] = {{StringAlignmentNear, 10 + 14}, {StringAlignmentCenter, 100}, {StringAlignmentFar, 190 - 14}};
    SolidBrush white(Color::White);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        // Clears the ink of the previous alignment, which would otherwise widen the measured
        // extent.
        target.Pixels()->Fill(0);
        StringFormat f(StringFormatFlagsNoWrap);
        f.SetAlignment(c.align);
        f.SetLineAlignment(StringAlignmentCenter);
        ASSERT_EQ(g.DrawString(u"台積", -1, &font, RectF(10, 0, 180, 40), &f, &white), Ok);
        Ink ink = InkOf(*target.Pixels(), 0);
        ASSERT_TRUE(ink.Any());
        EXPECT_NEAR((ink.left + ink.right) / 2.0, c.wantCentre, 5);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 20, 4);
    }

    // No wrapping with an ellipsis: one line that ends inside the rectangle.
    target.Pixels()->Fill(0);
    StringFormat ellipsis(StringFormatFlagsNoWrap);
    ellipsis.SetTrimming(StringTrimmingEllipsisCharacter);
    RectF box;
    const WCHAR* longText = u"一二三四五六七八九十一二三四五六七八九十";
    // Twenty characters of 14 pixels need about 280, far more than 80, so trimming must happen. A
    // height under 25 rules out a second line, as one line is already taller than 14.
    g.MeasureString(longText, -1, &font, RectF(0, 0, 80, 40), &ellipsis, &box);
    EXPECT_LE(box.Width, 80);
    EXPECT_LT(box.Height, 25);
    g.DrawString(longText, -1, &font, RectF(0, 0, 80, 40), &ellipsis, &white);
    Ink ink = InkOf(*target.Pixels(), 0);
    EXPECT_LE(ink.right, 80);
    EXPECT_LT(ink.bottom - ink.top, 20);
    // Wrapping in the same width takes several lines.
    INT lines = 0;
    // The height of 0 sets no limit on the lines. Five characters fit in 80 pixels, so twenty take
    // about four lines; the check asks for three at least.
    g.MeasureString(longText, -1, &font, RectF(0, 0, 80, 0), nullptr, &box, nullptr, &lines);
    EXPECT_GE(lines, 3);
    EXPECT_LE(box.Width, 80);
}
