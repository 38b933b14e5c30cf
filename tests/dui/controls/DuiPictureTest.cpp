// The picture: its six drawing modes, the show-mode and mid-frame operations, and the dialog's frame
// picture.
#include "dui/controls/DuiPicture.h"

#include "dui/core/DlgBase.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// Differs from the three paint colours below, so a pixel the picture left alone can be told from
// one it painted.
constexpr COLORREF kBackground = RGB(1, 2, 3);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Tests write a bitmap, attach it to a picture, draw the picture on a canvas and compare rows of
// pixels as strings, so a wrong column shows up by its position in the failure text.
class DuiPictureTest : public ControlTest {
protected:
    // The bitmap is written before the image attribute names it. The parent takes over the
    // control, so the returned pointer is borrowed and must not be used after RemoveControl. The
    // attribute's result is checked as not negative, which rules out E_FAIL.
    CDuiPicture* MakePicture(CRect rc, const std::string& image, int width, int height,
                             const std::function<COLORREF(int, int)>& colour) {
        WriteBmp(image, width, height, colour);
        auto* picture = parent_.AddControl(std::make_unique<CDuiPicture>(nullptr, &parent_));
        EXPECT_GE(picture->SetAttribute(u"image", PathOf(image), TRUE), 0);
        picture->SetRect(rc);
        return picture;
    }
    // Reads columns from up to, but not including, to. Colours must match exactly: a blended or
    // otherwise unexpected pixel becomes '?', which no expected string contains.
    std::string Row(Canvas& canvas, int y, int from, int to) {
        std::string row;
        for (int x = from; x < to; ++x) {
            COLORREF c = canvas.Pixel(x, y);
            row.push_back(c == kRed ? 'r' : c == kGreen ? 'g' : c == kBlue ? 'b' : c == kBackground ? '.' : '?');
        }
        return row;
    }

    CRecordingParent parent_;
};

TEST_F(DuiPictureTest, TilesRepeatFromTheTopLeftAndTheLastOnesAreCut) {
    // A 30 by 10 image whose first column is red: tiles start at 0, 30, 60 and 90 across and 0, 10
    // down; the last column of tiles is 10 pixels wide and the last row 5 pixels high.
    CDuiPicture* picture =
        MakePicture(CRect(0, 0, 100, 25), "image/tile.bmp", 30, 10, [](int x, int) { return x == 0 ? kRed : kBlue; });
    ASSERT_EQ(picture->SetAttribute(u"mode", u"tile", TRUE), TRUE);
    Canvas canvas(120, 40, kBackground);
    canvas.Draw(*picture);
    // Three whole tiles of 30 and a cut one of 10 make the control's 100 columns; the last 20 lie
    // outside it.
    std::string expected = "r" + std::string(29, 'b') + "r" + std::string(29, 'b') + "r" + std::string(29, 'b') + "r" +
                           std::string(9, 'b') + std::string(20, '.');
    EXPECT_EQ(Row(canvas, 0, 0, 120), expected);
    // Row 24 is the control's last, inside the cut third row of tiles (20 to 24); row 25 must stay
    // untouched.
    EXPECT_EQ(Row(canvas, 24, 0, 120), expected);
    EXPECT_EQ(Row(canvas, 25, 0, 120), std::string(120, '.'));
}

// The image is 60 wide and the control 20, so (60 - 20) / 2 = 20 columns go on either side and
// image columns 20 to 39, the green band, remain.
TEST_F(DuiPictureTest, NormalModeCentresAndCutsALargerImageEquallyOnBothSides) {
    CDuiPicture* picture = MakePicture(CRect(10, 0, 30, 20), "image/wide.bmp", 60, 20, [](int x, int) {
        return x < 20 ? kRed : x < 40 ? kGreen : kBlue;
    });
    picture->SetAttribute(u"align", u"center", TRUE);
    Canvas canvas(40, 20, kBackground);
    canvas.Draw(*picture);
    EXPECT_EQ(Row(canvas, 5, 0, 40), std::string(10, '.') + std::string(20, 'g') + std::string(10, '.'));
    // Left alignment (the default) shows the image's top-left.
    picture->SetAttribute(u"align", u"left", TRUE);
    picture->SetUpdate(FALSE);
    canvas.Draw(*picture);
    // Image columns 0 to 19 now fill the control, and red has replaced the green of the first draw
    // on the same canvas.
    EXPECT_EQ(Row(canvas, 5, 10, 30), std::string(20, 'r'));
}

// The image keeps its proportions. The 10 by 10 square grows to the control's height, 20 by 20,
// and starts at column (100 - 20) / 2 = 40.
TEST_F(DuiPictureTest, RatioExtrudeFitsSquareImagesByHeightAndLandscapeOnesByWidth) {
    CDuiPicture* picture =
        MakePicture(CRect(0, 0, 100, 20), "image/square.bmp", 10, 10, [](int, int) { return kGreen; });
    picture->SetAttribute(u"mode", u"ratioextrude", TRUE);
    Canvas canvas(100, 40, kBackground);
    canvas.Draw(*picture);
    EXPECT_EQ(Row(canvas, 10, 0, 100), std::string(40, '.') + std::string(20, 'g') + std::string(40, '.'));

    // The second picture joins the same parent but is drawn on a canvas of its own, so the first
    // cannot show through.
    CDuiPicture* landscape =
        MakePicture(CRect(0, 0, 40, 40), "image/landscape.bmp", 20, 10, [](int, int) { return kBlue; });
    landscape->SetAttribute(u"mode", u"ratioextrude", TRUE);
    Canvas second(40, 40, kBackground);
    second.Draw(*landscape);
    EXPECT_EQ(Row(second, 20, 0, 40), std::string(40, 'b'));
    EXPECT_EQ(Row(second, 5, 0, 40), std::string(40, '.'));  // 40 by 20, centred: rows 10 to 29
    EXPECT_EQ(Row(second, 10, 0, 1), "b");
}

// The image is one flat colour, so the test does not depend on how a mode stretches borders and
// middle, just on the control being covered to its edges and no further.
TEST_F(DuiPictureTest, ExtrudeFrameAndMidCoverTheControl) {
    for (const char16_t* mode : {u"extrude", u"frame", u"mid"}) {
        CDuiPicture* picture =
            MakePicture(CRect(0, 0, 50, 30), "image/plain.bmp", 12, 12, [](int, int) { return kRed; });
        picture->SetAttribute(u"mode", mode, TRUE);
        picture->SetAttribute(u"width-lt", u"3", TRUE);
        picture->SetAttribute(u"height-rb", u"3", TRUE);
        Canvas canvas(60, 40, kBackground);
        canvas.Draw(*picture);
        EXPECT_EQ(Row(canvas, 15, 0, 60), std::string(50, 'r') + std::string(10, '.')) << CString(mode).ToUtf8();
        EXPECT_EQ(Row(canvas, 0, 0, 50), std::string(50, 'r')) << CString(mode).ToUtf8();
        // Each pass starts without the previous mode's picture; the pointer is dead from here on.
        parent_.RemoveControl(picture);
    }
}

// A word's place in the array is the mode number it must give. On success the call hands back its
// third argument here, FALSE in the loop and TRUE for framesize.
TEST_F(DuiPictureTest, ModeWordsAndNumbers) {
    CDuiPicture picture(nullptr, nullptr);
    const char16_t* words[] = {u"normal", u"tile", u"extrude", u"frame", u"mid", u"ratioextrude"};
    for (int mode = 0; mode < 6; ++mode) {
        EXPECT_EQ(picture.SetAttribute(u"mode", words[mode], FALSE), FALSE);
        EXPECT_EQ(picture.GetShowMode(), mode);
    }
    // Mode words are case-sensitive, and a refused word leaves the mode at 5, set by the loop's
    // last pass.
    EXPECT_EQ(picture.SetAttribute(u"mode", u"Tile", TRUE), E_FAIL);
    EXPECT_EQ(picture.GetShowMode(), 5);
    EXPECT_EQ(picture.SetAttribute(u"framesize", u"7", TRUE), TRUE);
    EXPECT_EQ(picture.GetFrameSize(), 7);
}

TEST_F(DuiPictureTest, SetShowModeTable) {
    // One SetShowMode call with its expected result and the frame size afterwards; the mode
    // afterwards is always the one asked for.
    struct Step {
        int mode;
        int frame;
        BOOL result;
        int frameAfter;
    };
    CDuiPicture* picture = MakePicture(CRect(0, 0, 10, 10), "image/p.bmp", 4, 4, [](int, int) { return kRed; });
    picture->SetAttribute(u"mode", u"extrude", TRUE);
    // The steps share one picture, so their order matters. The 3 in the first step is the frame
    // size a picture starts with, as nothing has set it. In the last step the mode is already 1,
    // so the 2 is ignored and 9 stays.
    const Step steps[] = {
        {2, 0, FALSE, 3},                                     // extrude already: nothing, the frame size untouched
        {3, 3, TRUE, 3},  {3, 3, FALSE, 3}, {3, 5, TRUE, 5},  // the same frame mode with another border repaints
        {1, 9, TRUE, 9},                                      // another mode takes the frame size too
        {1, 2, FALSE, 9},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.mode << "," << step.frame);
        Canvas canvas(10, 10, kBackground);
        // Drawing first makes the memory picture current. Without it, the check after the call
        // could not tell a change that asks for a repaint from a picture that was never drawn.
        canvas.Draw(*picture);
        ASSERT_TRUE(picture->IsMemDCCurrent());
        EXPECT_EQ(picture->SetShowMode(step.mode, step.frame), step.result);
        EXPECT_EQ(picture->GetShowMode(), step.mode);
        EXPECT_EQ(picture->GetFrameSize(), step.frameAfter);
        EXPECT_EQ(picture->IsMemDCCurrent(), !step.result);  // a change repaints the picture
    }
    // The call switches the mode by itself, from 1 here, and keeps the four numbers in left, top,
    // right, bottom order.
    EXPECT_TRUE(picture->SetMidFrame(1, 2, 3, 4));
    EXPECT_EQ(picture->GetShowMode(), CDuiPicture::kMid);
    EXPECT_EQ(picture->GetMidBorders(), CRect(1, 2, 3, 4));
}

// Drawing with no image attribute set must work and leave the canvas colour as it was.
TEST_F(DuiPictureTest, WithoutAnImageOnlyTheBackgroundShows) {
    auto* picture = parent_.AddControl(std::make_unique<CDuiPicture>(nullptr, &parent_));
    picture->SetRect(CRect(0, 0, 20, 20));
    Canvas canvas(20, 20, kBackground);
    canvas.Draw(*picture);
    EXPECT_EQ(Row(canvas, 10, 0, 20), std::string(20, '.'));
}

TEST_F(DuiPictureTest, TheDialogsFramePicture) {
    // A blue border 3 pixels thick surrounds a 6 by 6 green middle (columns and rows 3 to 8),
    // matching the frame size of 3 passed below.
    WriteBmp("image/frame.bmp", 12, 12,
             [](int x, int y) { return (x < 3 || y < 3 || x > 8 || y > 8) ? kBlue : kGreen; });
    // The caller owns the returned control, hence the unique_ptr. With the four border numbers at
    // 0 the picture gets frame mode and takes its border from the last argument.
    std::unique_ptr<CControlBase> frame(
        CreateFramePicture(nullptr, nullptr, CRect(0, 0, 100, 50), PathOf("image/frame.bmp"), 0, 0, 0, 0, 3));
    auto* picture = dynamic_cast<CDuiPicture*>(frame.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetID(), static_cast<UINT>(DUI_ID_FRAME));
    EXPECT_EQ(picture->GetShowMode(), CDuiPicture::kFrame);
    EXPECT_EQ(picture->GetFrameSize(), 3);
    Canvas canvas(100, 50, kBackground);
    canvas.Draw(*picture);
    // Column 1 lies within the 3-pixel left border, and column 50 in the stretched middle.
    EXPECT_EQ(canvas.Pixel(1, 25), kBlue);
    EXPECT_EQ(canvas.Pixel(50, 25), kGreen);

    // Borders of 3 instead of 0 select mid mode, although the last argument is unchanged.
    std::unique_ptr<CControlBase> mid(
        CreateFramePicture(nullptr, nullptr, CRect(0, 0, 100, 50), PathOf("image/frame.bmp"), 3, 3, 3, 3, 3));
    EXPECT_EQ(dynamic_cast<CDuiPicture*>(mid.get())->GetShowMode(), CDuiPicture::kMid);
}

}  // namespace
