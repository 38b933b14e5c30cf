// The drawing helpers: nine-grid pieces, fade alphas, the average colour, alignment, text sizes, the
// loaders (a failed decode is a failure) and the shapes.
#include <gtest/gtest.h>

#include <string>

#include "dui/core/DrawingHelpers.h"
#include "tests/dui/TestBmp.h"
#include "tests/platform/DrawingTestSupport.h"
#include "tests/platform/ProgramFolderFixture.h"

namespace {

using drawing_test::Near;

// The pointer borrows the string's buffer, so the string must outlive the loader call and stay
// unchanged; the tests keep theirs in named locals for that reason.
const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }
DWORD Length(const std::string& s) { return static_cast<DWORD>(s.size()); }

// A memory DC over a new w by h bitmap, cleared to `fill`.
class Canvas {
public:
    // The bitmap must exist before it can be selected, and the fill goes through the DC, so it
    // comes last. Every pixel therefore starts from a known colour, which the "untouched" checks
    // rely on.
    Canvas(int w, int h, COLORREF fill = RGB(0, 0, 0)) {
        bitmap.Attach(CreateCompatibleBitmap(nullptr, w, h));
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    // GDI does not delete a bitmap that is still selected into a DC, so the previous one goes back
    // in first. The members then go in reverse order of declaration: the DC before the bitmap.
    ~Canvas() { dc.SelectObject(old); }
    // Reads the bitmap's surface directly, as 0xAARRGGBB. That differs from a COLORREF, which
    // keeps red in the lowest byte.
    uint32_t Pixel(int x, int y) { return platform::BitmapSurface(bitmap.Handle())->Pixel(x, y); }

    CBitmap bitmap;
    CDC dc;
    HBITMAP old;
};

// ---- Nine-grid -----------------------------------------------------------------------------------------

// A 30 by 30 image of nine 10 by 10 blocks, each its own colour.
uint32_t BlockColour(int col, int row) {
    // Red grows with the column and green with the row, in steps of 0x30: 0x20, 0x50, 0x80. Block
    // (2, 1) is 0xFF805080. The steps are far wider than the tolerance of 2 used below, so a piece
    // taken from the wrong block cannot pass.
    return 0xFF000000u | static_cast<uint32_t>(0x20 + col * 0x30) << 16 |
           static_cast<uint32_t>(0x20 + row * 0x30) << 8 | 0x80;
}

TEST(DrawingHelpers, NineGridPiecesLandWhereTheyBelong) {
    std::unique_ptr<Gdiplus::Bitmap> image(new Gdiplus::Bitmap(30, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) image->SetPixel(x, y, Gdiplus::Color(BlockColour(x / 10, y / 10)));
    Canvas canvas(200, 150);
    // With a border of 10 the fixed columns are x 20-30 and 170-180, the fixed rows y 10-20 and
    // 120-130, and the stretched middle is x 30-170 by y 20-120.
    const CRect dest(20, 10, 180, 130);  // 160 by 120
    {
        // The inner scope ends the Graphics before the pixels are read, so that nothing it still
        // holds back is missed.
        Gdiplus::Graphics graphics(canvas.dc.GetSafeHdc());
        DrawImageFrame(graphics, image.get(), dest, 0, 0, 30, 30, 10);
    }
    // The centre of each destination piece shows its source piece: corners 10 by 10, edges and centre
    // stretched.
    struct Sample {
        int x, y, col, row;
    };
    // Each point is the middle of its piece, for instance 25 in 20-30 and 100 in 30-170, well away
    // from the seams, where stretching may mix neighbouring blocks.
    for (const Sample& s : {Sample{25, 15, 0, 0}, Sample{25, 70, 0, 1}, Sample{25, 125, 0, 2}, Sample{100, 15, 1, 0},
                            Sample{175, 15, 2, 0}, Sample{175, 70, 2, 1}, Sample{175, 125, 2, 2},
                            Sample{100, 125, 1, 2}, Sample{100, 70, 1, 1}}) {
        EXPECT_TRUE(Near(canvas.Pixel(s.x, s.y), BlockColour(s.col, s.row), 2))
            << s.x << "," << s.y << " shows " << drawing_test::Hex(canvas.Pixel(s.x, s.y));
    }
    EXPECT_EQ(canvas.Pixel(10, 5), 0xFF000000u);  // outside the destination: untouched
}

TEST(DrawingHelpers, NineGridWithFourBorders) {
    std::unique_ptr<Gdiplus::Bitmap> image(new Gdiplus::Bitmap(30, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) image->SetPixel(x, y, Gdiplus::Color(BlockColour(x / 10, y / 10)));
    Canvas canvas(100, 100);
    {
        Gdiplus::Graphics graphics(canvas.dc.GetSafeHdc());
        // Left 10, top 10, right 10, bottom 10 from the image, onto a destination with a tall centre.
        DrawImageFrameSides(graphics, image.get(), CRect(0, 0, 60, 90), 0, 0, 30, 30, 10, 10, 10, 10);
    }
    // The destination splits into columns 0-10, 10-50, 50-60 and rows 0-10, 10-80, 80-90. So (5,
    // 45) lies in the left edge, (30, 85) in the bottom edge and (55, 5) in the top right corner.
    EXPECT_TRUE(Near(canvas.Pixel(5, 45), BlockColour(0, 1), 2));
    EXPECT_TRUE(Near(canvas.Pixel(30, 85), BlockColour(1, 2), 2));
    EXPECT_TRUE(Near(canvas.Pixel(55, 5), BlockColour(2, 0), 2));
}

// ---- Fades ---------------------------------------------------------------------------------------------

struct FadeCase {
    // The percents are transparencies: 0 gives alpha 255 and 100 gives 0. Lines count from 0, so
    // the last one is lines - 1.
    int begin, end, lines, line;
    BYTE alpha;
};

class LinearFadeAlphas : public ::testing::TestWithParam<FadeCase> {};

TEST_P(LinearFadeAlphas, FollowTheLine) {
    const FadeCase& c = GetParam();
    EXPECT_EQ(LinearTransitionAlpha(c.begin, c.end, c.lines, c.line), c.alpha)
        << c.begin << "->" << c.end << " line " << c.line << " of " << c.lines;
}

INSTANTIATE_TEST_SUITE_P(
    Fades, LinearFadeAlphas,
    ::testing::Values(FadeCase{0, 100, 100, 0, 255}, FadeCase{0, 100, 100, 1, 252}, FadeCase{0, 100, 100, 2, 249},
                      FadeCase{0, 100, 100, 50, 127}, FadeCase{0, 100, 100, 98, 5}, FadeCase{0, 100, 100, 99, 2},
                      FadeCase{100, 0, 100, 0, 0}, FadeCase{100, 0, 100, 99, 252},  // the other way round
                      FadeCase{30, 30, 40, 0, 178}, FadeCase{30, 30, 40, 39, 178},  // equal percents
                      FadeCase{20, 60, 4, 0, 204}, FadeCase{20, 60, 4, 3, 127}));   // (100-20)% to (100-60)%

// The offsets i and j are measured from the corner where the fade is strongest; swapping them
// gives the same alpha.
struct CircleCase {
    int size, i, j;
    BYTE alpha;
};

class CircleFadeAlphas : public ::testing::TestWithParam<CircleCase> {};

TEST_P(CircleFadeAlphas, FadeAroundTheInnerCorner) {
    const CircleCase& c = GetParam();
    EXPECT_EQ(CircleTransitionAlpha(c.size, c.i, c.j), c.alpha) << c.i << "," << c.j;
}

// The alpha falls with the distance from the corner: 255 * (1 - distance / size), fraction
// dropped. (3, 4) is 5 away, half of 10, giving 127; (6, 8) is exactly 10 away and gives 0. (9, 9)
// lies beyond the size and stays at 0 instead of going negative. A size of 0 must give 0 without
// dividing by it.
INSTANTIATE_TEST_SUITE_P(Fades, CircleFadeAlphas,
                         ::testing::Values(CircleCase{10, 0, 0, 255}, CircleCase{10, 9, 0, 25},
                                           CircleCase{10, 0, 9, 25}, CircleCase{10, 6, 8, 0}, CircleCase{10, 9, 9, 0},
                                           CircleCase{10, 3, 4, 127}, CircleCase{0, 0, 0, 0}));

// White blended over black leaves the alpha itself in each colour channel, so the expected pixels
// are the alphas of the table above: 255, 127 (0x7F) and 2. The tolerance of 1 allows for rounding
// in the blend.
TEST(DrawingHelpers, HorizontalFadeBlendsEachColumnWithItsAlpha) {
    Canvas source(100, 4, RGB(255, 255, 255));
    Canvas dest(100, 4, RGB(0, 0, 0));
    DrawHorizontalTransition(dest.dc, &source.dc, CRect(0, 0, 100, 4), CRect(0, 0, 100, 4), 0, 100);
    EXPECT_TRUE(Near(dest.Pixel(0, 2), 0xFFFFFFFF, 1));
    EXPECT_TRUE(Near(dest.Pixel(50, 2), 0xFF7F7F7F, 1));
    EXPECT_TRUE(Near(dest.Pixel(99, 2), 0xFF020202, 1));
}

TEST(DrawingHelpers, VerticalFadeAndRoundFade) {
    Canvas source(10, 10, RGB(255, 255, 255));
    Canvas dest(10, 10, RGB(0, 0, 0));
    // The band has five rows, so each row loses 255 / 5 = 51.
    DrawVerticalTransition(dest.dc, &source.dc, CRect(0, 0, 10, 5), CRect(0, 0, 10, 5), 0, 100);
    EXPECT_TRUE(Near(dest.Pixel(3, 0), 0xFFFFFFFF, 1));
    EXPECT_TRUE(Near(dest.Pixel(3, 4), 0xFF333333, 1));  // 255 - 4 * 51
    EXPECT_EQ(dest.Pixel(3, 6), 0xFF000000u);            // below the band: untouched

    Canvas round(10, 10, RGB(0, 0, 0));
    DrawCircleTransition(round.dc, &source.dc, CRect(0, 0, 10, 10), 10);
    // The same alphas as in the circle table: full at the corner, 25 (0x19) nine pixels along the
    // edge, and nothing at (9, 9), which is farther away than the size.
    EXPECT_TRUE(Near(round.Pixel(0, 0), 0xFFFFFFFF, 1));
    EXPECT_TRUE(Near(round.Pixel(9, 0), 0xFF191919, 1));
    EXPECT_EQ(round.Pixel(9, 9), 0xFF000000u);
    DrawCircleTransition(round.dc, &source.dc, CRect(0, 0, 10, 10), 0);  // no size: nothing, no division
}

// With equal percents there is no slope to work out, yet the band must still be drawn. 30%
// transparent is alpha 178, or 0xB2, for white over black.
TEST(DrawingHelpers, FadeOfEqualPercentsBlendsTheWholeBandAlike) {
    Canvas source(20, 20, RGB(255, 255, 255));
    for (bool columns : {false, true}) {
        Canvas dest(20, 20, RGB(0, 0, 0));
        // Ten by six pixels at an offset, so the loop below also catches drawing that starts at
        // the canvas origin or spills over an edge. The source rectangle has the same size but
        // another origin.
        const CRect band(2, 3, 12, 9);
        if (columns) {
            DrawHorizontalTransition(dest.dc, &source.dc, band, CRect(5, 5, 15, 11), 30, 30);
        } else {
            DrawVerticalTransition(dest.dc, &source.dc, band, CRect(5, 5, 15, 11), 30, 30);
        }
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                // PtInRect leaves out the right and bottom edges: x 2 to 11 and y 3 to 8 are
                // inside. Outside, the tolerance is 0, since those pixels must not change at all.
                const bool inside = band.PtInRect(CPoint(x, y));
                EXPECT_TRUE(Near(dest.Pixel(x, y), inside ? 0xFFB2B2B2 : 0xFF000000, inside ? 1 : 0))
                    << (columns ? "columns " : "rows ") << x << "," << y;
            }
        }
        // An empty band draws nothing.
        DrawVerticalTransition(dest.dc, &source.dc, CRect(0, 0, 20, 0), CRect(0, 0, 20, 0), 30, 30);
        EXPECT_EQ(dest.Pixel(0, 0), 0xFF000000u);
    }
}

// ---- Bitmaps -------------------------------------------------------------------------------------------

TEST(DrawingHelpers, CreateDib32IsABottomUpSectionOfTheRectsSize) {
    // Only the rectangle's size counts: 25 - 5 = 20 wide and 15 - 5 = 10 high. CBitmap takes over
    // the handle and deletes it.
    CBitmap dib;
    dib.Attach(CreateDIB32(CRect(5, 5, 25, 15)));
    DIBSECTION section{};
    // GetObject fills a whole DIBSECTION only for a DIB section; for a plain bitmap it returns the
    // smaller size of a BITMAP, so the returned size proves the kind.
    ASSERT_EQ(GetObject(dib.Handle(), sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBm.bmWidth, 20);
    EXPECT_EQ(section.dsBm.bmHeight, 10);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    // A positive height in the header marks a bottom-up bitmap.
    EXPECT_GT(section.dsBmih.biHeight, 0);
}

TEST(DrawingHelpers, AverageColourOfEveryPixel) {
    CBitmap bitmap;
    bitmap.Attach(CreateDIB32(CRect(0, 0, 2, 2)));
    platform::Surface* pixels = platform::BitmapSurface(bitmap.Handle());
    // Each channel is 255 in two of the four pixels, once in its own colour and once in white: 510
    // / 4 = 127.5, which is cut to 127.
    pixels->SetPixel(0, 0, 0xFFFF0000);
    pixels->SetPixel(1, 0, 0xFF00FF00);
    pixels->SetPixel(0, 1, 0xFF0000FF);
    pixels->SetPixel(1, 1, 0xFFFFFFFF);
    CDC reference;
    reference.CreateCompatibleDC(nullptr);
    COLORREF average = 0x123456;
    ASSERT_TRUE(GetAverageColor(&reference, bitmap, CSize(2, 2), average));
    EXPECT_EQ(average, RGB(127, 127, 127));
    COLORREF untouched = 0x123456;
    // A size without pixels is refused, and the caller's colour keeps its earlier value.
    EXPECT_FALSE(GetAverageColor(&reference, bitmap, CSize(0, 2), untouched));  // nothing to divide by
    EXPECT_EQ(untouched, 0x123456u);
}

TEST(DrawingHelpers, AlignOffsets) {
    // The last two arguments choose the horizontal and the vertical alignment. 1 and 4 centre:
    // (100 - 40) / 2 = 30 and (50 - 10) / 2 = 20. 2 and 8 push to the far side: 100 - 40 = 60 and
    // 50 - 10 = 40.
    EXPECT_EQ(GetAlignOffset(100, 50, 40, 10, 0, 0), CPoint(0, 0));
    EXPECT_EQ(GetAlignOffset(100, 50, 40, 10, 1, 4), CPoint(30, 20));
    EXPECT_EQ(GetAlignOffset(100, 50, 40, 10, 2, 8), CPoint(60, 40));
    // (50 - 61) / 2 is -5 because integer division cuts towards zero; a shift or rounding down
    // would give -6.
    EXPECT_EQ(GetAlignOffset(100, 50, 140, 61, 1, 4), CPoint(-20, -5));        // larger content overhangs both sides
    EXPECT_EQ(GetAlignOffset(100, 50, 40, 10, 0x4000, 0x1000), CPoint(0, 0));  // other values: left, top
}

// ---- Text ----------------------------------------------------------------------------------------------

TEST(DrawingHelpers, TextSizes) {
    Gdiplus::Font font(u"Arial", 14, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    float h = font.GetHeight(96.0f);
    // One pixel more than the line height rounded up: 16.1 gives 18 and 16.0 gives 17. It is
    // computed from the font so that the test holds whichever face stands in for Arial.
    int expectedHeight = static_cast<int>(h != static_cast<int>(h) ? h + 2 : h + 1);
    Gdiplus::Size empty;
    GetTextSize(empty, font, nullptr, CString());
    // An empty text still measures 4 wide and one line high: the width is padding that GetTextSize
    // adds, and GetTextSizeNoWrap, checked below, leaves it out.
    EXPECT_EQ(empty.Width, 4);
    EXPECT_EQ(empty.Height, expectedHeight);

    Gdiplus::Size word;
    GetTextSize(word, font, nullptr, u"Hello");
    EXPECT_GT(word.Width, 20);
    Gdiplus::Size noWrap = GetTextSizeNoWrap(font, u"Hello");
    EXPECT_NEAR(noWrap.Width, word.Width - 4, 2);
    EXPECT_GE(noWrap.Height, static_cast<int>(h) + 1);

    // A long text in a narrow width wraps onto several lines: taller than one line.
    Gdiplus::Size wrapped;
    GetTextSizeInWidth(wrapped, font, nullptr, 40, u"one two three four five six");
    // The limit is the 40 asked for plus the 4 of padding, with one pixel to spare.
    EXPECT_LE(wrapped.Width, 45);
    EXPECT_GT(wrapped.Height, 2 * static_cast<int>(h));
}

// ---- Loaders -------------------------------------------------------------------------------------------

TEST(DrawingHelpers, LoadersDecodeBitmapsIconsAndImages) {
    // Only the first column is red, so reading it back also shows that the columns are not
    // mirrored.
    std::string bmp = Bmp(3, 2, [](int x, int) { return x == 0 ? 0xFF0000u : 0x00FF00u; });
    CBitmap bitmap;
    CSize size;
    ASSERT_TRUE(LoadBitmapFromMemory(Bytes(bmp), Length(bmp), bitmap, size));
    EXPECT_EQ(size, CSize(3, 2));
    // The picture's colours carry no alpha; the loaded pixel must come out opaque.
    EXPECT_EQ(platform::BitmapSurface(bitmap.Handle())->Pixel(0, 1), 0xFFFF0000u);

    HICON icon = nullptr;
    ASSERT_TRUE(LoadIconFromMemory(Bytes(bmp), Length(bmp), icon));
    EXPECT_EQ(platform::IconSurface(icon)->Width(), 3);
    // The loader hands the icon to the caller, who has to destroy it.
    DestroyIcon(icon);

    std::unique_ptr<Gdiplus::Image> image;
    ASSERT_TRUE(LoadImageFromMemory(Bytes(bmp), Length(bmp), FALSE, image));
    EXPECT_EQ(image->GetWidth(), 3u);
}

// A failed load must leave its outputs as they were, so a caller can keep showing the picture it
// already has. Empty handles stay empty too.
TEST(DrawingHelpers, AFailedDecodeIsAFailure) {
    const std::string junk = "this is not a picture";
    std::unique_ptr<Gdiplus::Image> image;
    EXPECT_FALSE(LoadImageFromMemory(Bytes(junk), Length(junk), FALSE, image));
    EXPECT_EQ(image, nullptr);

    std::string bmp = Bmp(2, 2, [](int, int) { return 0x0000FFu; });
    CBitmap bitmap;
    CSize size;
    ASSERT_TRUE(LoadBitmapFromMemory(Bytes(bmp), Length(bmp), bitmap, size));
    HBITMAP kept = bitmap.Handle();
    EXPECT_FALSE(LoadBitmapFromMemory(Bytes(junk), Length(junk), bitmap, size));
    EXPECT_EQ(bitmap.Handle(), kept);  // the old handle stays
    EXPECT_EQ(size, CSize(2, 2));

    HICON icon = nullptr;
    EXPECT_FALSE(LoadIconFromMemory(Bytes(junk), Length(junk), icon));
    EXPECT_EQ(icon, nullptr);
    EXPECT_FALSE(LoadImageFromMemory(nullptr, 0, FALSE, image));
    // No resource has this number, so these calls fail at the lookup, before there is anything to
    // decode.
    EXPECT_FALSE(LoadImageFromResource(4242, u"PNG", FALSE, image));
    EXPECT_FALSE(LoadBitmapFromResource(4242, bitmap, size, u"BMP"));
    EXPECT_FALSE(LoadIconFromResource(4242, icon));
}

// Only gives the file tests a suite name of their own on top of the program folder fixture.
class LoaderFileTest : public ProgramFolderTest {};

TEST_F(LoaderFileTest, FilesAreFoundThroughTheProgramsPaths) {
    WriteBytes("skin/pic.bmp", Bmp(4, 4, [](int, int) { return 0x102030u; }));
    // The file starts like a PNG but has no valid content, so this load fails in the decoder,
    // while missing.png below fails at finding the file.
    WriteBytes("skin/bad.png", "\x89PNG but broken");
    std::unique_ptr<Gdiplus::Image> image;
    // Written as skin/pic.bmp, asked for in capitals and with a backslash: the path lookup has to
    // bridge both, also where file names are case-sensitive.
    EXPECT_TRUE(LoadImageFromFile(u"SKIN\\PIC.BMP", FALSE, image));  // resolved without case
    EXPECT_EQ(image->GetHeight(), 4u);
    std::unique_ptr<Gdiplus::Image> broken;
    EXPECT_FALSE(LoadImageFromFile(u"skin\\bad.png", FALSE, broken));
    EXPECT_FALSE(LoadImageFromFile(u"skin\\missing.png", FALSE, broken));
    EXPECT_EQ(broken, nullptr);
    CBitmap bitmap;
    CSize size;
    EXPECT_TRUE(LoadBitmapFromFile(u"skin\\pic.bmp", bitmap, size));
    EXPECT_EQ(size, CSize(4, 4));
    HICON icon = nullptr;
    EXPECT_TRUE(LoadIconFromFile(u"skin\\pic.bmp", icon));
    DestroyIcon(icon);
}

// ---- Shapes --------------------------------------------------------------------------------------------

TEST(DrawingHelpers, ShapesFillWhereTheyShould) {
    Canvas canvas(60, 60);
    {
        Gdiplus::Graphics graphics(canvas.dc.GetSafeHdc());
        Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
        DrawRoundRect(graphics, Gdiplus::RectF(0, 0, 40, 40), 10, &white, nullptr);
        // The helper leaves these modes set on the caller's Graphics, so whatever is drawn with it
        // afterwards is smoothed and blended too.
        EXPECT_EQ(graphics.GetSmoothingMode(), Gdiplus::SmoothingModeHighQuality);
        EXPECT_EQ(graphics.GetCompositingMode(), Gdiplus::CompositingModeSourceOver);
        FillCircle(graphics, Gdiplus::PointF(50, 50), 5, white);
    }
    EXPECT_EQ(canvas.Pixel(20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(0, 0), 0xFF000000u);  // the rounded corner leaves the corner pixel
    EXPECT_EQ(canvas.Pixel(50, 50), 0xFFFFFFFFu);
    // Six pixels left of and above the centre is about 8.5 away, outside the radius of 5.
    EXPECT_EQ(canvas.Pixel(44, 44), 0xFF000000u);
}

TEST(DrawingHelpers, CentredStringsAreCentredOnThePoint) {
    Canvas canvas(200, 60);
    Gdiplus::Graphics graphics(canvas.dc.GetSafeHdc());
    Gdiplus::Font font(u"Arial", 16, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    // The point is the middle of the text, not its top left corner, so the measured box has to
    // extend equally to both sides of it.
    Gdiplus::RectF box = MeasureStringCentered(graphics, u"Centre", Gdiplus::PointF(100, 30), font);
    EXPECT_NEAR(box.X + box.Width / 2, 100, 1);
    EXPECT_NEAR(box.Y + box.Height / 2, 30, 1);
    Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
    DrawStringCentered(graphics, u"Centre", Gdiplus::PointF(100, 30), font, white);
    drawing_test::Ink ink = drawing_test::InkOf(*platform::BitmapSurface(canvas.bitmap.Handle()), 0xFF000000);
    ASSERT_TRUE(ink.Any());
    // The tolerance is wider than for the box because the ink is narrower than the measured text:
    // letters have uneven space at their sides.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 4);
}

}  // namespace
