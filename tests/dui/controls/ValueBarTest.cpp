// The progress bar and the slider: their attributes, the value text, the filled part (a maximum or a
// width of 0 divides nothing), the progress bar's run mode on animation ticks, and the slider's
// presses, drags and messages.
#include "dui/controls/DuiProgress.h"
#include "dui/controls/DuiSlider.h"

#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// Drives the two bars without a window: each test sets skin attributes as text, calls the mouse or
// tick methods directly, then checks values, recorded parent events or sampled pixels. Controls
// that need a parent are handed to the fixture's recording parent, which collects what they
// report. Cases run in a loop share that parent, so each removes its control before the next is
// made. Value, maximum and bar width together decide the filled part, and for the slider the same
// proportion run backwards turns a pointer x into a value.
constexpr COLORREF kBackground = RGB(10, 20, 30);
constexpr COLORREF kTrack = RGB(200, 200, 200);
constexpr COLORREF kFill = RGB(0, 160, 0);

class ValueBarTest : public ControlTest {
protected:
    // The parent takes the control and the test keeps a plain pointer, which must not be used
    // after RemoveControl. Events are cleared last, so whatever adding and placing the control
    // reported does not count in a test's expectations.
    template <class T>
    T* Make(CRect rc = CRect(0, 0, 100, 20)) {
        auto* control = parent_.AddControl(std::make_unique<T>(nullptr, &parent_));
        control->SetRect(rc);
        parent_.events.clear();
        return control;
    }
    // Two one-colour bar images and a control strip of two frames (track, fill).
    void WriteImages() {
        // Each image is a single flat colour, so a sampled pixel tells track from fill however the
        // image is stretched. In the strip the order matters: the track is frame 0 and the fill
        // frame 1.
        WriteBmp("image/back.bmp", 10, 10, [](int, int) { return kTrack; });
        WriteBmp("image/fore.bmp", 10, 10, [](int, int) { return kFill; });
        WriteStrip("image/strip.bmp", 10, 10, {kTrack, kFill});
    }
    CRecordingParent parent_;
};

TEST_F(ValueBarTest, ValueTextTable) {
    struct Case {
        const char16_t* title;
        const char16_t* value;
        const char16_t* max;
        const char16_t* text;
    };
    // The percent sign goes with a maximum of exactly 100: 42 of 100 reads "42%", while 42 of 50
    // reads plain "42" and is not converted to 84%. The last row shows that the text prints the
    // value as set, with -3 neither raised to 0 nor hidden by a maximum of 0.
    const Case cases[] = {
        {u"進度", u"42", u"100", u"進度42%"},
        {u"進度", u"42", u"50", u"進度42"},
        {u"", u"7", u"100", u"7%"},
        {u"", u"-3", u"0", u"-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        CDuiProgress progress(nullptr, nullptr);
        CDuiSlider slider(nullptr, nullptr);
        // Both controls go through their common font base, so one loop proves that the same
        // attributes give the same text in each. The value is set before the maximum, so a value
        // has to survive a later change of maximum.
        for (CControlBaseFont* control :
             {static_cast<CControlBaseFont*>(&progress), static_cast<CControlBaseFont*>(&slider)}) {
            control->SetAttribute(u"title", c.title, TRUE);
            EXPECT_GE(control->SetAttribute(u"value", c.value, TRUE), 0);
            EXPECT_GE(control->SetAttribute(u"max-value", c.max, TRUE), 0);
        }
        EXPECT_EQ(progress.GetProgressText(), CString(c.text));
        EXPECT_EQ(slider.GetValueText(), CString(c.text));
    }
}

TEST_F(ValueBarTest, FillWidthNeverDividesByZeroAndStaysInTheBar) {
    struct Case {
        int value;
        int max;
        int fill;
    };
    // With a bar 100 wide the fill is 100 * value / max, held to 0..100: 50 of 200 gives 25, and
    // 150 of 100 gives 100 instead of 150. A maximum of 0 or below gives 0. In the last row 100 *
    // 2147483647 does not fit in a 32-bit int, so the result must come from wider arithmetic or
    // from limiting the value first.
    const Case cases[] = {{35, 100, 35}, {50, 200, 25}, {0, 100, 0}, {150, 100, 100},
                          {-5, 100, 0},  {5, 0, 0},     {5, -10, 0}, {2147483647, 1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << "/" << c.max);
        EXPECT_EQ(DuiBarFillWidth(100, c.value, c.max), c.fill);
    }
    EXPECT_EQ(DuiBarFillWidth(0, 5, 10), 0);
}

TEST_F(ValueBarTest, ProgressAttributesAndImages) {
    WriteImages();
    CDuiProgress progress(nullptr, nullptr);
    EXPECT_EQ(progress.GetHAlign(), DUI_ALIGN_CENTER);
    EXPECT_EQ(progress.GetVAlign(), DUI_VALIGN_MIDDLE);
    EXPECT_EQ(progress.GetImageCount(), 2);
    EXPECT_EQ(progress.GetMaxValue(), 100);
    EXPECT_EQ(progress.GetTimerCount(), 3);
    EXPECT_GE(progress.SetAttribute(u"img-back", PathOf("image/back.bmp"), TRUE), 0);
    // An empty name, an unknown skin key and a missing file are each refused with a negative
    // result, so a test for success has to be >= 0.
    EXPECT_LT(progress.SetAttribute(u"img-fore", u"", TRUE), 0);
    EXPECT_LT(progress.SetAttribute(u"img-fore", u"skin:NO_SUCH_KEY", TRUE), 0);
    EXPECT_LT(progress.SetAttribute(u"img-fore", PathOf("image/missing.bmp"), TRUE), 0);
    EXPECT_LT(progress.SetAttribute(u"run", u"", TRUE), 0) << "an empty run is refused";
    EXPECT_GE(progress.SetAttribute(u"run", u"1", TRUE), 0);
    EXPECT_FALSE(progress.IsRunning()) << "only \"true\" runs the bar";
    EXPECT_GE(progress.SetAttribute(u"run", u"true", TRUE), 0);
    EXPECT_TRUE(progress.IsRunning());
    progress.SetDisable(TRUE);
    EXPECT_LT(progress.SetAttribute(u"run", u"false", TRUE), 0) << "a disabled bar keeps its mode";
    EXPECT_TRUE(progress.IsRunning());
}

TEST_F(ValueBarTest, ProgressDrawsItsFillFromImagesOrStrip) {
    WriteImages();
    // Both ways of supplying the pictures must give the same pixels, so the samples below are
    // shared.
    for (bool images : {true, false}) {
        SCOPED_TRACE(images ? "back and fore images" : "control strip");
        auto* progress = Make<CDuiProgress>(CRect(10, 10, 110, 30));
        if (images) {
            ASSERT_GE(progress->SetAttribute(u"img-back", PathOf("image/back.bmp"), TRUE), 0);
            ASSERT_GE(progress->SetAttribute(u"img-fore", PathOf("image/fore.bmp"), TRUE), 0);
        } else {
            ASSERT_GE(progress->SetAttribute(u"image", PathOf("image/strip.bmp"), TRUE), 0);
        }
        progress->SetAttribute(u"value", u"30", TRUE);
        Canvas canvas(200, 50, kBackground);
        canvas.Draw(*progress);
        // The bar spans x 10 to 110, so a value of 30 ends the fill at x = 40. The samples at 36
        // and 44 sit four pixels either side of that edge, and 150 lies outside the control, where
        // the background must be untouched.
        EXPECT_TRUE(Near(canvas.Pixel(20, 20), kFill, 8));
        EXPECT_TRUE(Near(canvas.Pixel(36, 20), kFill, 8));
        EXPECT_TRUE(Near(canvas.Pixel(44, 20), kTrack, 8));
        EXPECT_TRUE(Near(canvas.Pixel(100, 20), kTrack, 8));
        EXPECT_TRUE(Near(canvas.Pixel(150, 20), kBackground));
        // A maximum of 0 draws the track alone.
        progress->SetAttribute(u"max-value", u"0", TRUE);
        progress->SetUpdate(FALSE);
        canvas.Draw(*progress);
        EXPECT_TRUE(Near(canvas.Pixel(20, 20), kTrack, 8));
        parent_.RemoveControl(progress);
    }
}

TEST_F(ValueBarTest, ProgressRunsOnTicksOnlyWhileShown) {
    auto* progress = Make<CDuiProgress>();
    EXPECT_FALSE(progress->IsAnimating());
    progress->SetAttribute(u"run", u"true", FALSE);
    // Running, it asks for its window's animation tick.
    EXPECT_TRUE(progress->IsAnimating());
    // Ticks per step 3, maximum 100: the value runs 0 .. 99 and starts again.
    std::vector<int> values;
    // 303 ticks at three per step make 101 steps. A tick returns true when it changes the value,
    // so the list holds one entry for each step and none for the ticks between.
    for (int tick = 0; tick < 3 * 101; ++tick) {
        if (progress->OnControlTimer()) values.push_back(progress->GetValue());
    }
    ASSERT_EQ(values.size(), 101u);
    // The first step already moves 0 to 1, so entry i holds i + 1: entry 98 is 99, entry 99 is the
    // wrap to 0 and entry 100 is 1 again. The value 100 itself is not reached.
    EXPECT_EQ(values.front(), 1);
    EXPECT_EQ(values[98], 99);
    EXPECT_EQ(values[99], 0);
    EXPECT_EQ(values[100], 1);
    // Hidden (by itself or by its parent): nothing changes.
    const int value = progress->GetValue();
    progress->SetVisible(FALSE);
    // Ten ticks are more than the three a step takes, so a bar that still counted while hidden
    // would change within the loop.
    for (int tick = 0; tick < 10; ++tick) EXPECT_FALSE(progress->OnControlTimer());
    progress->SetVisible(TRUE);
    parent_.SetVisible(FALSE);
    for (int tick = 0; tick < 10; ++tick) EXPECT_FALSE(progress->OnControlTimer());
    EXPECT_EQ(progress->GetValue(), value);
    parent_.SetVisible(TRUE);
    // A maximum of 0 keeps the value at 0.
    progress->SetAttribute(u"max-value", u"0", FALSE);
    // The value comes in as 1 from the run above. Nine ticks are three full steps, enough to show
    // that it goes to 0 and does not climb again.
    for (int tick = 0; tick < 9; ++tick) progress->OnControlTimer();
    EXPECT_EQ(progress->GetValue(), 0);
    // Stopped: the value stays.
    progress->SetAttribute(u"run", u"false", FALSE);
    EXPECT_FALSE(progress->IsAnimating());
    for (int tick = 0; tick < 9; ++tick) EXPECT_FALSE(progress->OnControlTimer());
}

TEST_F(ValueBarTest, SliderPressTable) {
    struct Case {
        const char* name;
        int max;
        int pressX;
        int value;
        std::vector<ChildEvent> events;
    };
    // The slider lies at (10, 10, 210, 30): 200 pixels wide.
    const Case cases[] = {
        {"middle", 100, 110, 50, {{0, 5, 50}}},   {"left edge", 100, 10, 0, {}},
        {"left of the control", 100, -50, 0, {}}, {"right of the control", 100, 400, 100, {{0, 5, 100}}},
        {"max 200", 200, 60, 50, {{0, 5, 50}}},   {"max 0", 0, 110, 0, {}},
        {"max negative", -5, 110, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* slider = Make<CDuiSlider>(CRect(10, 10, 210, 30));
        slider->SetAttribute(u"max-value", CString(std::to_string(c.max).c_str()), TRUE);
        slider->OnControlLButtonDown(MK_LBUTTON, CPoint(c.pressX, 20));
        EXPECT_EQ(slider->GetValue(), c.value);
        std::vector<ChildEvent> expected = c.events;
        // The table cannot know the id, since each slider is created inside the loop, so the 0
        // placeholder is replaced here before comparing.
        for (ChildEvent& e : expected) e.id = slider->GetID();
        EXPECT_EQ(parent_.events, expected);
        parent_.events.clear();
        parent_.RemoveControl(slider);
    }
}

TEST_F(ValueBarTest, SliderThumbStaysInsideAndDragFollowsThePointer) {
    // Four looks of 10 pixels side by side, which is why the thumb measures 10 wide although the
    // image is 40.
    WriteBmp("image/thumb.bmp", 40, 16, [](int x, int) { return RGB(60 * (x / 10), 0, 0); });
    auto* slider = parent_.AddControl(std::make_unique<CDuiSlider>(nullptr, &parent_));
    // The result depends on the last argument: 1 when it is TRUE and 0 when it is FALSE, both
    // meaning success.
    ASSERT_EQ(slider->SetAttribute(u"img-thumb", PathOf("image/thumb.bmp"), TRUE), 1);
    EXPECT_EQ(slider->SetAttribute(u"img-thumb", PathOf("image/thumb.bmp"), FALSE), 0);
    EXPECT_EQ(slider->SetAttribute(u"img-back", u"nothing.png", FALSE), E_FAIL);
    slider->SetAttribute(u"thumb-top", u"4", TRUE);
    slider->SetRect(CRect(10, 10, 210, 30));
    EXPECT_EQ(slider->GetThumbWidth(), 10);
    EXPECT_EQ(slider->GetThumbHeight(), 16);
    EXPECT_EQ(slider->GetSliderHeight(), 16) << "control height - thumb-top";
    // The thumb is centred on the value's x and then pushed back inside the control. Value 0 would
    // centre it on x = 10, giving 5..15, so it is moved to 10..20; the maximum would give 205..215
    // and becomes 200..210. At 50 the centre is 110 and 105..115 fits as it is.
    EXPECT_EQ(slider->GetThumbRect(), CRect(10, 10, 20, 26)) << "value 0: at the left edge";
    slider->SetValueFromPoint(1000);
    EXPECT_EQ(slider->GetThumbRect(), CRect(200, 10, 210, 26)) << "the maximum: at the right edge";
    slider->SetValueFromPoint(110);
    EXPECT_EQ(slider->GetThumbRect(), CRect(105, 10, 115, 26));
    parent_.events.clear();

    // A press on the thumb starts a drag; moves report each new value; the release ends it.
    EXPECT_TRUE(slider->OnControlLButtonDown(MK_LBUTTON, CPoint(110, 15)));
    EXPECT_EQ(slider->GetMouseState(), CDuiSlider::kDragging);
    // While dragging, just x counts: y = 80 is far below the control, yet x = 150 gives (150 - 10)
    // * 100 / 200 = 70. An x of -30 is held to the left edge, value 0.
    EXPECT_TRUE(slider->OnControlMouseMove(MK_LBUTTON, CPoint(150, 80)));
    EXPECT_TRUE(slider->OnControlMouseMove(MK_LBUTTON, CPoint(-30, 80)));
    EXPECT_EQ(slider->GetValue(), 0);
    std::vector<WPARAM> values;
    for (const ChildEvent& e : parent_.events) values.push_back(e.wParam);
    // The press itself is absent from the list because x = 110 matches the value of 50 already
    // set.
    EXPECT_EQ(values, (std::vector<WPARAM>{70, 0}));
    EXPECT_TRUE(slider->OnControlLButtonUp(0, CPoint(-30, 80)));
    EXPECT_EQ(slider->GetMouseState(), CDuiSlider::kNormal);
    // Hover over the thumb.
    EXPECT_TRUE(slider->OnControlMouseMove(0, CPoint(12, 12)));
    EXPECT_EQ(slider->GetMouseState(), CDuiSlider::kThumbHover);
    EXPECT_TRUE(slider->IsMouseInside());
    EXPECT_TRUE(slider->OnControlMouseMove(0, CPoint(300, 12)));
    EXPECT_FALSE(slider->IsMouseInside());
    // Disabled: nothing.
    slider->SetDisable(TRUE);
    // Enabled, this press would set the value to 50, so a value still at 0 shows that it was
    // ignored.
    EXPECT_FALSE(slider->OnControlLButtonDown(MK_LBUTTON, CPoint(110, 15)));
    EXPECT_EQ(slider->GetValue(), 0);
}

TEST_F(ValueBarTest, SliderDrawsTrackFillAndThumbLayer) {
    WriteImages();
    WriteBmp("image/thumb.bmp", 40, 20, [](int x, int) {
        // Each look gets its own colour, so one pixel at the thumb's centre tells the state: red
        // normal, yellow hover, magenta dragging.
        const COLORREF looks[] = {RGB(255, 0, 0), RGB(255, 255, 0), RGB(255, 0, 255), RGB(0, 0, 0)};
        return looks[x / 10];
    });
    auto* slider = parent_.AddControl(std::make_unique<CDuiSlider>(nullptr, &parent_));
    ASSERT_GE(slider->SetAttribute(u"img-back", PathOf("image/back.bmp"), TRUE), 0);
    ASSERT_GE(slider->SetAttribute(u"img-fore", PathOf("image/fore.bmp"), TRUE), 0);
    ASSERT_GE(slider->SetAttribute(u"img-thumb", PathOf("image/thumb.bmp"), TRUE), 0);
    slider->SetAttribute(u"value", u"50", TRUE);
    slider->SetRect(CRect(0, 0, 100, 20));
    Canvas canvas(120, 30, kBackground);
    canvas.Draw(*slider);
    // At value 50 the thumb covers x 45..55, so the samples at 20 and 80 see the bar beneath and
    // the one at 50 sees the thumb.
    EXPECT_TRUE(Near(canvas.Pixel(20, 10), kFill, 8));
    EXPECT_TRUE(Near(canvas.Pixel(80, 10), kTrack, 8));
    EXPECT_TRUE(Near(canvas.Pixel(50, 10), RGB(255, 0, 0), 8)) << "the thumb's normal look at 50";
    // Pressing at x = 50 keeps the value at 50, so the thumb stays under the sampled pixel and
    // just its look changes. The test does not call SetUpdate before drawing again, so the change
    // of state alone must bring out the new look.
    slider->OnControlLButtonDown(MK_LBUTTON, CPoint(50, 10));
    canvas.Draw(*slider);
    EXPECT_TRUE(Near(canvas.Pixel(50, 10), RGB(255, 0, 255), 8)) << "the dragging look";
    slider->OnControlLButtonUp(0, CPoint(50, 10));
    canvas.Draw(*slider);
    EXPECT_TRUE(Near(canvas.Pixel(50, 10), RGB(255, 255, 0), 8)) << "over the thumb after the release";
}

}  // namespace
