// The animated image: image strips and animated GIF files (written by the test as small files of a
// few pixels), the frames and delays found in them, files cut short, frames that cover part of the
// screen, pictures too large to hold, and the animation on ticks while shown.
#include "dui/controls/DuiAnimateImage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PictureLimits.h"
#include "tests/dui/TestGif.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

constexpr COLORREF kBackground = RGB(10, 20, 30);
// The GIFs' four palette colours.
const COLORREF kPalette[4] = {RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};

std::string Gif(int width, int height, const std::vector<TestGifFrame>& frames, bool loopExtension = true) {
    std::array<uint32_t, 4> palette{};
    for (size_t i = 0; i < 4; ++i) {
        palette[i] = GetRValue(kPalette[i]) << 16 | GetGValue(kPalette[i]) << 8 | GetBValue(kPalette[i]);
    }
    return TestGif(width, height, palette, frames, loopExtension);
}

// Red, green and blue frames filling a 6 by 4 screen, with delays 10, 0 and 20.
std::vector<TestGifFrame> ThreeFrames() { return {{0, 0, 6, 4, 1, 10}, {0, 0, 6, 4, 2, 0}, {0, 0, 6, 4, 3, 20}}; }

class DuiAnimateImageTest : public ControlTest {
protected:
    CDuiAnimateImage* Make(CRect rc = CRect(10, 10, 16, 14)) {
        auto* image = parent_.AddControl(std::make_unique<CDuiAnimateImage>(nullptr, &parent_));
        image->SetRect(rc);
        return image;
    }
    // The colour at the control's point (x, y) after a paint.
    COLORREF ShownAt(CDuiAnimateImage& image, int x, int y) {
        Canvas canvas(100, 60, kBackground);
        canvas.Draw(image);
        return canvas.Pixel(image.GetRect().left + x, image.GetRect().top + y);
    }
    CRecordingParent parent_;
};

TEST_F(DuiAnimateImageTest, GifFramesDelaysAndTicks) {
    WriteBytes("anim.gif", Gif(6, 4, ThreeFrames()));
    CDuiAnimateImage* image = Make();
    ASSERT_EQ(image->SetAttribute(u"img-gif", PathOf("anim.gif"), TRUE), 1);
    ASSERT_TRUE(image->IsGifMode());
    EXPECT_EQ(image->GetFrameCount(), 3);
    const auto& frames = image->GetGifFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].delay, 10);
    EXPECT_EQ(frames[1].delay, 0);
    EXPECT_EQ(frames[2].delay, 20);
    EXPECT_EQ(frames[2].width, 6);
    for (const auto& frame : frames) EXPECT_NE(frame.image, nullptr);
    // Delay 10: (10 - 1) / 3 + 1 = 4 ticks.
    EXPECT_EQ(image->GetTicksPerFrame(), 4);
    EXPECT_TRUE(Near(ShownAt(*image, 2, 2), kPalette[1]));

    image->SetAttribute(u"run", u"1", FALSE);
    std::vector<int> changes;  // the tick at which each frame change happened
    for (int tick = 1; tick <= 30; ++tick) {
        if (image->OnControlTimer()) changes.push_back(tick);
    }
    // Frame 0 lasts 4 ticks, frame 1 (delay 0) 1 tick, frame 2 (delay 20) 7 ticks, and around again.
    EXPECT_EQ(changes, (std::vector<int>{4, 5, 12, 16, 17, 24, 28, 29}));
    EXPECT_EQ(image->GetCurrentFrame(), 2);
    EXPECT_TRUE(Near(ShownAt(*image, 2, 2), kPalette[3]));
}

TEST_F(DuiAnimateImageTest, DelayTable) {
    struct Case {
        int delay;
        int ticks;
    };
    const Case cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {10, 4}, {100, 34}};
    for (const Case& c : cases) EXPECT_EQ(CDuiAnimateImage::TicksForDelay(c.delay), c.ticks) << c.delay;
}

TEST_F(DuiAnimateImageTest, GifFilesTable) {
    const std::vector<TestGifFrame> frames = ThreeFrames();
    const std::string full = Gif(6, 4, frames);
    // Where the image descriptors of the second and third frame begin: after the frames before them
    // (without their trailer) and the frame's own graphic control extension of 8 bytes.
    const size_t second = Gif(6, 4, {frames[0]}).size() - 1 + 8;
    const size_t third = Gif(6, 4, {frames[0], frames[1]}).size() - 1 + 8;
    struct Case {
        const char* name;
        std::string bytes;
        HRESULT result;
        bool gif;
        int frames;
        COLORREF shown;  // at (2, 2) of the first frame
    };
    const Case cases[] = {
        {"cut in the third frame", full.substr(0, third + 14), 1, true, 2, kPalette[1]},
        {"cut before the trailer", full.substr(0, full.size() - 1), 1, true, 3, kPalette[1]},
        {"cut in the second frame: the first shows still", full.substr(0, second + 5), 1, false, 1, kPalette[1]},
        {"one frame", Gif(6, 4, {{0, 0, 6, 4, 2, 50}}), 1, false, 1, kPalette[2]},
        {"no graphic control extensions", Gif(6, 4, {{0, 0, 6, 4, 3}, {0, 0, 6, 4, 1}}, false), 1, true, 2,
         kPalette[3]},
        {"header alone", full.substr(0, 13 + 12), E_FAIL, false, 10, kBackground},
        {"cut in the header", full.substr(0, 8), E_FAIL, false, 10, kBackground},
        {"a block no GIF has after the first frame", full.substr(0, second) + "\x99garbage", 1, false, 1, kPalette[1]},
        {"frames too large together", Gif(16384, 16384, {{0, 0, 2, 2, 1, 5}, {0, 0, 2, 2, 2, 5}}), E_FAIL, false, 10,
         kBackground},
        {"three screens of 4096 by 4096 together",
         Gif(4096, 4096, {{0, 0, 2, 2, 1, 5}, {0, 0, 2, 2, 2, 5}, {0, 0, 2, 2, 3, 5}}), E_FAIL, false, 10, kBackground},
        {"a screen too large for one frame", Gif(65535, 65535, {{0, 0, 2, 2, 1, 5}}), E_FAIL, false, 10, kBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("case.gif", c.bytes);
        CDuiAnimateImage* image = Make();
        EXPECT_EQ(image->SetAttribute(u"img-gif", PathOf("case.gif"), TRUE), c.result);
        EXPECT_EQ(image->IsGifMode(), c.gif);
        EXPECT_EQ(image->GetFrameCount(), c.frames);
        EXPECT_TRUE(Near(ShownAt(*image, 2, 2), c.shown)) << std::hex << ShownAt(*image, 2, 2);
        // Running through every frame reads nothing past them.
        image->SetAttribute(u"run", u"1", FALSE);
        for (int tick = 0; tick < 200; ++tick) image->OnControlTimer();
        EXPECT_LT(image->GetCurrentFrame(), image->GetFrameCount());
        ShownAt(*image, 2, 2);
        parent_.RemoveControl(image);
    }
}

TEST_F(DuiAnimateImageTest, ABlocksSizeNeverReachesPastTheDataItMeasures) {
    // Every kind of block: the looping application extension, a comment, a plain text extension, graphic
    // control extensions, image descriptors and the trailer.
    const std::string full = Gif(6, 4, ThreeFrames());
    const std::string comment = std::string(
        "\x21\xFE\x05"
        "hello"
        "\x03"
        "abc",
        13);
    const std::string plainText = std::string("\x21\x01\x0C", 3) + std::string(12, '\x01') +
                                  std::string(
                                      "\x02"
                                      "hi",
                                      4);
    const std::string bytes = full.substr(0, 25) + comment + plainText + full.substr(25);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::vector<size_t> blocks;
    for (size_t pos = 25; pos < bytes.size();) {
        blocks.push_back(pos);
        const int64_t length = CDuiAnimateImage::GetBlockSize(data, bytes.size(), pos);
        ASSERT_GT(length, 0) << pos;
        pos += static_cast<size_t>(length);
    }
    ASSERT_EQ(blocks.size(), 10u);  // 3 extensions, 3 frames of 2 blocks, the trailer
    // Cut anywhere: a size is -1 or ends within what is left, for the block and for its sub-blocks.
    for (size_t pos : blocks) {
        for (size_t size = pos + 1; size <= bytes.size(); ++size) {
            const int64_t block = CDuiAnimateImage::GetBlockSize(data, size, pos);
            EXPECT_TRUE(block == -1 || (block > 0 && static_cast<size_t>(block) <= size - pos)) << pos << " " << size;
            const int64_t sub = CDuiAnimateImage::GetSubBlocksSize(data, size, pos + 1);
            EXPECT_TRUE(sub == -1 || (sub > 0 && static_cast<size_t>(sub) <= size - pos - 1)) << pos << " " << size;
        }
    }
    // A graphic control extension cut after 3 of its 8 bytes.
    EXPECT_EQ(CDuiAnimateImage::GetBlockSize(data, blocks[3] + 3, blocks[3]), -1);
    EXPECT_EQ(CDuiAnimateImage::GetBlockSize(data, blocks[3] + 8, blocks[3]), 8);
}

TEST_F(DuiAnimateImageTest, AGifOfMoreFramesThanAPictureMayHoldIsRefusedAndNotWalkedToItsEnd) {
    // One-pixel frames, a few bytes each: 3,000 of them, and as many as a picture may hold.
    std::vector<TestGifFrame> dots;
    for (int i = 0; i < 3000; ++i) dots.push_back({i % 6, i / 6 % 4, 1, 1, 1 + i % 3, 2});
    const std::string many = Gif(6, 4, dots);
    GifBlockLayout layout;
    ASSERT_TRUE(WalkGifBlocks(reinterpret_cast<const uint8_t*>(many.data()), many.size(), layout));
    EXPECT_EQ(layout.frames.size(), static_cast<size_t>(Gdiplus::kMaxPictureFrames) + 1);
    WriteBytes("many.gif", many);
    CDuiAnimateImage* image = Make();
    EXPECT_EQ(image->SetAttribute(u"img-gif", PathOf("many.gif"), TRUE), E_FAIL);
    EXPECT_FALSE(image->IsGifMode());
    EXPECT_TRUE(image->GetGifFrames().empty());

    dots.resize(static_cast<size_t>(Gdiplus::kMaxPictureFrames));
    WriteBytes("most.gif", Gif(6, 4, dots));
    ASSERT_EQ(image->SetAttribute(u"img-gif", PathOf("most.gif"), TRUE), 1);
    EXPECT_EQ(image->GetFrameCount(), Gdiplus::kMaxPictureFrames);
    EXPECT_EQ(image->GetGifFrames().size(), static_cast<size_t>(Gdiplus::kMaxPictureFrames));
}

TEST_F(DuiAnimateImageTest, APartialFrameIsDrawnAtItsPlaceOverTheBackground) {
    // Frame 1 fills the screen red; frame 2 is a green 2 by 2 square at (3, 1).
    WriteBytes("part.gif", Gif(6, 4, {{0, 0, 6, 4, 1, 5}, {3, 1, 2, 2, 2, 5}}));
    CDuiAnimateImage* image = Make();
    ASSERT_GE(image->SetAttribute(u"img-gif", PathOf("part.gif"), TRUE), 0);
    ASSERT_GE(image->SetAttribute(u"index", u"1", TRUE), 0);
    EXPECT_TRUE(Near(ShownAt(*image, 3, 1), kPalette[2]));
    EXPECT_TRUE(Near(ShownAt(*image, 4, 2), kPalette[2]));
    EXPECT_TRUE(Near(ShownAt(*image, 1, 1), kBackground)) << "not over the previous frame";
    EXPECT_TRUE(Near(ShownAt(*image, 5, 3), kBackground));

    // Stretched to a control twice the screen's size, the square lands at (6, 2) and is 4 wide.
    CDuiAnimateImage* big = Make(CRect(10, 10, 22, 18));
    ASSERT_GE(big->SetAttribute(u"img-gif", PathOf("part.gif"), TRUE), 0);
    big->SetAttribute(u"gif-extrude", u"true", TRUE);
    big->SetAttribute(u"index", u"1", TRUE);
    EXPECT_TRUE(Near(ShownAt(*big, 6, 2), kPalette[2]));
    EXPECT_TRUE(Near(ShownAt(*big, 9, 5), kPalette[2]));
    EXPECT_TRUE(Near(ShownAt(*big, 5, 2), kBackground));
    EXPECT_TRUE(Near(ShownAt(*big, 10, 2), kBackground));
}

TEST_F(DuiAnimateImageTest, AttributeTable) {
    WriteBytes("anim.gif", Gif(6, 4, ThreeFrames()));
    WriteStrip("strip.bmp", 6, 4, {kPalette[1], kPalette[2], kPalette[3], kPalette[0]});
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, std::string>> attributes;
        HRESULT last;
        int frames;
        int index;
        bool running;
    };
    const Case cases[] = {
        {"empty img-gif", {{u"img-gif", ""}}, E_FAIL, 10, 0, false},
        {"unknown skin key", {{u"img-gif", "skin:NOPE"}}, E_FAIL, 10, 0, false},
        {"a value without a dot loads nothing", {{u"img-gif", "12"}}, 1, 10, 0, false},
        {"missing file", {{u"img-gif", "missing.gif"}}, E_FAIL, 10, 0, false},
        {"maxindex above the GIF's frames", {{u"img-gif", "anim.gif"}, {u"maxindex", "9"}}, 1, 3, 0, false},
        {"maxindex 2 of a GIF", {{u"img-gif", "anim.gif"}, {u"maxindex", "2"}}, 1, 2, 0, false},
        {"maxindex without a picture", {{u"maxindex", "3"}}, E_FAIL, 10, 0, false},
        {"maxindex 0", {{u"image", "strip.bmp"}, {u"maxindex", "0"}}, E_FAIL, 10, 0, false},
        {"maxindex negative", {{u"image", "strip.bmp"}, {u"maxindex", "-4"}}, E_FAIL, 10, 0, false},
        {"maxindex empty", {{u"image", "strip.bmp"}, {u"maxindex", ""}}, E_FAIL, 10, 0, false},
        {"strip of 4", {{u"image", "strip.bmp"}, {u"maxindex", "4"}}, 1, 4, 0, false},
        {"index kept as given", {{u"index", "57"}}, 1, 10, 57, false},
        {"run 1", {{u"run", "1"}}, 1, 10, 0, true},
        {"run true stops", {{u"run", "1"}, {u"run", "true"}}, 1, 10, 0, false},
        {"run empty", {{u"run", ""}}, E_FAIL, 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuiAnimateImage* image = Make();
        HRESULT last = 0;
        for (const auto& [name, value] : c.attributes) {
            CString text = CString::FromUtf8(value);
            if (value.find('.') != std::string::npos && value.find(':') == std::string::npos) text = PathOf(value);
            last = image->SetAttribute(name, text, TRUE);
        }
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(image->GetFrameCount(), c.frames);
        EXPECT_EQ(image->GetCurrentFrame(), c.index);
        EXPECT_EQ(image->IsRunning(), c.running);
        parent_.RemoveControl(image);
    }
}

TEST_F(DuiAnimateImageTest, StripAnimatesOnTicksOnlyWhileShown) {
    WriteStrip("strip.bmp", 6, 4, {kPalette[1], kPalette[2], kPalette[3], kPalette[0]});
    CDuiAnimateImage* image = Make();
    ASSERT_GE(image->SetAttribute(u"image", PathOf("strip.bmp"), TRUE), 0);
    ASSERT_GE(image->SetAttribute(u"maxindex", u"4", TRUE), 0);
    image->SetAttribute(u"timer-count", u"2", TRUE);
    EXPECT_FALSE(image->OnControlTimer()) << "stopped";
    image->SetAttribute(u"run", u"1", FALSE);
    std::vector<COLORREF> shown;
    for (int tick = 0; tick < 10; ++tick) {
        if (image->OnControlTimer()) shown.push_back(ShownAt(*image, 3, 2));
    }
    ASSERT_EQ(shown.size(), 5u);
    const COLORREF expected[] = {kPalette[2], kPalette[3], kPalette[0], kPalette[1], kPalette[2]};
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(Near(shown[i], expected[i])) << i;

    // Hidden by itself or by its parent: the ticks change nothing.
    const int frame = image->GetCurrentFrame();
    image->SetVisible(FALSE);
    for (int tick = 0; tick < 6; ++tick) EXPECT_FALSE(image->OnControlTimer());
    image->SetVisible(TRUE);
    parent_.SetVisible(FALSE);
    for (int tick = 0; tick < 6; ++tick) EXPECT_FALSE(image->OnControlTimer());
    parent_.SetVisible(TRUE);
    EXPECT_EQ(image->GetCurrentFrame(), frame);

    // An index past the frames shows the first frame and the next tick starts again from it.
    image->SetAttribute(u"index", u"99", FALSE);
    EXPECT_TRUE(Near(ShownAt(*image, 3, 2), kPalette[1]));
    image->OnControlTimer();
    image->OnControlTimer();
    EXPECT_EQ(image->GetCurrentFrame(), 0);
}

TEST_F(DuiAnimateImageTest, TheDialogsAnimationTimerOnTheProcessClockDrivesItWhileShown) {
    WriteStrip("strip.bmp", 6, 4, {kPalette[1], kPalette[2], kPalette[3], kPalette[0]});
    WriteDialog(200, 100,
                "<div name=\"page\" pos=\"0,0,200,100\"><animateimg name=\"anim\" image=\"" + Native("strip.bmp") +
                    "\" maxindex=\"4\" timer-count=\"2\" run=\"1\" pos=\"10,10,16,14\"/></div>");
    CDlgBase* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    auto* image = dynamic_cast<CDuiAnimateImage*>(dialog->GetControl(CString(u"anim")));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->IsRunning());
    EXPECT_NE(dialog->GetAnimationTimerId(), 0u);
    auto advance = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            clock_.AdvanceMs(30);
            Pump();
        }
    };
    // Two 30 ms ticks a frame.
    advance(2);
    EXPECT_EQ(image->GetCurrentFrame(), 1);
    advance(4);
    EXPECT_EQ(image->GetCurrentFrame(), 3);
    // The page above it hidden: the ticks go on, the animation stands.
    dialog->GetControl(CString(u"page"))->SetVisible(FALSE);
    advance(10);
    EXPECT_EQ(image->GetCurrentFrame(), 3);
    dialog->GetControl(CString(u"page"))->SetVisible(TRUE);
    advance(2);
    EXPECT_EQ(image->GetCurrentFrame(), 0);
    // Stopped: after its next tick the dialog's animation tick stops too; run again, it starts.
    image->SetAttribute(u"run", u"0", FALSE);
    advance(1);
    EXPECT_EQ(dialog->GetAnimationTimerId(), 0u);
    image->SetAttribute(u"run", u"1", FALSE);
    EXPECT_NE(dialog->GetAnimationTimerId(), 0u);
    advance(2);
    EXPECT_EQ(image->GetCurrentFrame(), 1);
}

}  // namespace
