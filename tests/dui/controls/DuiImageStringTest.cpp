// The image string: glyphs picked out of a strip through the mask, sampled in a 100 by 60 control.
#include "dui/controls/DuiImageString.h"

#include "tests/dui/controls/ControlTestSupport.h"

namespace {

const CRect kControl(10, 10, 110, 70);  // 100 by 60
constexpr COLORREF kBackground = RGB(0, 0, 0);

class ImageStringTest : public ControlTest {
protected:
    // Twelve glyphs of 5 by 10, each its own grey level: "0123456789.%".
    CDuiImageString* MakeDigits(const char16_t* title, const char16_t* align = u"left") {
        WriteBmp("image/digits.bmp", 60, 10, [](int x, int) {
            int level = 20 * (x / 5 + 1);
            return RGB(level, level, level);
        });
        auto* digits = parent_.AddControl(std::make_unique<CDuiImageString>(nullptr, &parent_));
        EXPECT_EQ(digits->SetAttribute(u"mask", u"0123456789.%", TRUE), TRUE);
        EXPECT_EQ(digits->SetAttribute(u"image", PathOf("image/digits.bmp"), TRUE), TRUE);
        EXPECT_EQ(digits->SetAttribute(u"align", align, TRUE), 0);
        EXPECT_EQ(digits->SetAttribute(u"valign", u"middle", TRUE), 0);
        digits->SetTitle(title);
        digits->SetRect(kControl);
        canvas_.Draw(*digits);
        return digits;
    }
    // The colour at (x, y) of the control against the expected glyph (or the background).
    void Expect(int x, int y, COLORREF colour) {
        COLORREF actual = canvas_.Pixel(kControl.left + x, kControl.top + y);
        EXPECT_EQ(actual, colour) << "(" << x << ", " << y << ")";
    }
    static COLORREF Glyph(int index) { return RGB(20 * (index + 1), 20 * (index + 1), 20 * (index + 1)); }

    CRecordingParent parent_;
    Canvas canvas_{200, 100, kBackground};
};

TEST_F(ImageStringTest, GlyphsComeFromTheMaskPositions) {
    MakeDigits(u"12.5%");
    // Centred down: rows 25 to 34; glyphs from the left edge.
    Expect(2, 30, Glyph(1));
    Expect(7, 30, Glyph(2));
    Expect(12, 30, Glyph(10));
    Expect(17, 30, Glyph(5));
    Expect(22, 30, Glyph(11));
    Expect(27, 30, kBackground);
    Expect(2, 20, kBackground);
}

TEST_F(ImageStringTest, ACharacterOutsideTheMaskLeavesAGap) {
    MakeDigits(u"1 2", u"right");
    // Right-aligned: three glyph places from x 85.
    Expect(87, 30, Glyph(1));
    Expect(92, 30, kBackground);
    Expect(97, 30, Glyph(2));
    Expect(80, 30, kBackground);
}

TEST_F(ImageStringTest, MaskSetsTheFrameCountAndAnEmptyMaskIsRefused) {
    CDuiImageString digits(nullptr, nullptr);
    EXPECT_EQ(digits.GetTitle(), CString(u"0"));
    EXPECT_EQ(digits.SetAttribute(u"mask", u"", TRUE), E_FAIL);
    EXPECT_EQ(digits.SetAttribute(u"mask", u"𠀀1", TRUE), TRUE);  // two characters, one a surrogate pair
    EXPECT_EQ(digits.GetImageCount(), 2);
}

}  // namespace
