// The text button and the hashtag chip: the messages of presses and releases, the four pictures (the
// marker bar, the state colours), the chip's outline and the room its title is measured with.
#include "dui/controls/DuiTextButton.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// A light grey that differs by more than 100 in at least one channel from the colours looked for
// below, so a pixel left undrawn cannot pass for a title, a bar or a pill.
constexpr COLORREF kBackground = RGB(240, 240, 240);

class DuiTextButtonTest : public ControlTest {
protected:
    // Hands the button to the parent, which holds it from then on, and returns a plain pointer
    // that is good until RemoveControl. The events recorded so far are cleared last, after
    // SetRect, so that a test reads only what its own actions send. The default rectangle is 100
    // by 24 pixels.
    template <class T = CTextButton>
    T* Make(CRect rc = CRect(10, 10, 110, 34)) {
        auto* button = parent_.AddControl(std::make_unique<T>(nullptr, &parent_));
        button->SetRect(rc);
        parent_.events.clear();
        return button;
    }
    CRecordingParent parent_;
};

TEST_F(DuiTextButtonTest, PressesAndReleasesOfBothKinds) {
    struct Case {
        const char* name;
        bool chip;
        bool disabled;
        CPoint down;
        CPoint up;
        std::vector<UINT> messages;
        int state;
    };
    // Points are in the parent's coordinates: with the button at (10, 10), the point (5, 5) lies
    // outside it. A press inside sends 1, and 2 follows only if the release is inside too. A
    // release inside without a press sends nothing, yet leaves the button hovered.
    const Case cases[] = {
        {"inside then inside", false, false, {20, 20}, {30, 15}, {1, 2}, CTextButton::kHover},
        {"inside then outside", false, false, {20, 20}, {200, 200}, {1}, CTextButton::kNormal},
        {"outside then inside", false, false, {5, 5}, {20, 20}, {}, CTextButton::kHover},
        {"chip inside then inside", true, false, {20, 20}, {30, 15}, {1, 2}, CTextButton::kHover},
        {"chip inside then outside", true, false, {20, 20}, {200, 200}, {1}, CTextButton::kNormal},
        {"disabled", false, true, {20, 20}, {30, 15}, {}, CTextButton::kDisabled},
        {"disabled chip", true, true, {20, 20}, {30, 15}, {}, CTextButton::kDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextButton* button = c.chip ? Make<CHashTagButton>() : Make();
        if (c.disabled) button->SetDisable(TRUE);
        button->OnControlLButtonDown(MK_LBUTTON, c.down);
        // A pressed button keeps its state while the pointer moves.
        button->OnControlMouseMove(MK_LBUTTON, CPoint(300, 300));
        // A case that expects messages is one whose press was taken, so only those must still be
        // down after the pointer has gone to (300, 300).
        if (!c.disabled && !c.messages.empty()) {
            EXPECT_EQ(button->GetButtonState(), CTextButton::kDown);
        }
        // The place of the release alone decides the final state of an enabled button: (30, 15)
        // gives hover although the last move was far outside.
        button->OnControlLButtonUp(0, c.up);
        EXPECT_EQ(parent_.TakeMessages(), c.messages);
        EXPECT_EQ(button->GetButtonState(), c.state);
        // The next case puts its button on the same rectangle, so this one has to go first; the
        // pointer must not be used after this.
        parent_.RemoveControl(button);
    }
}

TEST_F(DuiTextButtonTest, TheModeTakesItsTwoValuesOnly) {
    CTextButton* button = Make();
    // Success is any result that is not negative, as with an HRESULT; E_FAIL is negative.
    EXPECT_GE(button->SetAttribute(u"mode", u"hover-bold", TRUE), 0);
    EXPECT_TRUE(button->IsHoverBold());
    // The refused value is tried while hover-bold is on, so a silent return to the normal mode
    // would show in the next check.
    EXPECT_EQ(button->SetAttribute(u"mode", u"bold", TRUE), E_FAIL);
    EXPECT_TRUE(button->IsHoverBold());
    EXPECT_GE(button->SetAttribute(u"mode", u"normal", TRUE), 0);
    EXPECT_FALSE(button->IsHoverBold());
}

TEST_F(DuiTextButtonTest, EachStateShowsItsColourAndTheMarkerBarIsInEveryPicture) {
    CTextButton* button = Make(CRect(10, 10, 110, 40));
    button->SetAttribute(u"title", u"MMMM", TRUE);
    button->SetAttribute(u"fontwidth", u"20", TRUE);
    button->SetAttribute(u"text_type", u"1", TRUE);
    // Skin colours are written red, green, blue, while a COLORREF keeps red in its lowest byte;
    // the expected values therefore go through RGB().
    button->SetAttribute(u"text_crline", u"FF0000", TRUE);
    button->SetAttribute(u"crtext", u"0000FF", TRUE);
    button->SetAttribute(u"crhover", u"00FF00", TRUE);
    button->SetAttribute(u"crpush", u"FF00FF", TRUE);
    struct Step {
        std::function<void()> act;
        COLORREF text;
    };
    // The steps build on each other: the first leaves the button as made, the second hovers it,
    // the third presses the hovered button. Their order cannot be changed.
    const Step steps[] = {
        {[] {}, RGB(0, 0, 255)},
        {[&] { button->OnControlMouseMove(0, CPoint(50, 20)); }, RGB(0, 255, 0)},
        {[&] { button->OnControlLButtonDown(MK_LBUTTON, CPoint(50, 20)); }, RGB(255, 0, 255)},
    };
    for (const Step& step : steps) {
        step.act();
        // A new canvas for each step keeps the pixels of the state before out of the count.
        Canvas canvas(200, 80, kBackground);
        canvas.Draw(*button);
        // The bar: 3 pixels wide from y = 2 to y = height - 4, in every state.
        EXPECT_TRUE(Near(canvas.Pixel(11, 10 + 2), RGB(255, 0, 0)));
        // The button is 30 high, so the bar ends at y = 30 - 4 = 26 and row 25 is still inside it.
        // Column 13 below is the first one past its three columns, 10 to 12.
        EXPECT_TRUE(Near(canvas.Pixel(12, 10 + 25), RGB(255, 0, 0)));
        EXPECT_TRUE(Near(canvas.Pixel(11, 10 + 1), kBackground));
        EXPECT_TRUE(Near(canvas.Pixel(13, 20), kBackground));
        int hits = 0;
        // Row 25 crosses the middle of the title, and starting at x = 15 leaves out the bar. The
        // tolerance of 40 admits letter edges that are slightly blended with the background.
        for (int x = 15; x < 110; ++x) hits += Near(canvas.Pixel(x, 25), step.text, 40) ? 1 : 0;
        EXPECT_GT(hits, 10) << "the title is not drawn in the state's colour";
    }
}

// A disabled button shows its disabled picture (the "crdisable" colour) whatever the mouse does, and
// its normal one again once enabled; the skin's "disable" disables it from the start.
TEST_F(DuiTextButtonTest, ADisabledButtonShowsTheDisabledColour) {
    // Counts over the whole button instead of one row, so that a result of 0 means the colour
    // appears nowhere in it.
    auto titlePixels = [](CTextButton* button, COLORREF colour) {
        button->UpdateControl(TRUE, TRUE);
        Canvas canvas(200, 80, kBackground);
        canvas.Draw(*button);
        int hits = 0;
        for (int x = 10; x < 110; ++x) {
            for (int y = 10; y < 40; ++y) hits += Near(canvas.Pixel(x, y), colour, 40) ? 1 : 0;
        }
        return hits;
    };
    const COLORREF normal = RGB(0, 0, 255);
    // The same red as the bar of the test above, but no bar is asked for here, so red can only
    // come from the title.
    const COLORREF disabled = RGB(255, 0, 0);
    for (bool fromSkin : {false, true}) {
        SCOPED_TRACE(fromSkin ? "disable in the skin" : "SetControlDisable");
        CTextButton* button = Make(CRect(10, 10, 110, 40));
        button->SetAttribute(u"title", u"MMMM", TRUE);
        button->SetAttribute(u"fontwidth", u"20", TRUE);
        button->SetAttribute(u"crtext", u"0000FF", TRUE);
        button->SetAttribute(u"crdisable", u"FF0000", TRUE);
        if (fromSkin) {
            button->SetAttribute(u"disable", u"1", TRUE);
        } else {
            // Hovering first makes the button go from hover to disabled; enabling it later must
            // give the normal state, not the hover it had before.
            button->OnControlMouseMove(0, CPoint(50, 20));
            button->SetControlDisable(TRUE);
        }
        EXPECT_EQ(button->GetButtonState(), CTextButton::kDisabled);
        EXPECT_GT(titlePixels(button, disabled), 10);
        EXPECT_EQ(titlePixels(button, normal), 0);
        // Both handlers return FALSE, and neither the state's picture nor the parent's messages
        // may change.
        EXPECT_FALSE(button->OnControlMouseMove(0, CPoint(50, 20)));
        EXPECT_FALSE(button->OnControlLButtonDown(MK_LBUTTON, CPoint(50, 20)));
        EXPECT_GT(titlePixels(button, disabled), 10) << "the mouse leaves a disabled button as it is";
        EXPECT_TRUE(parent_.TakeMessages().empty());
        button->SetControlDisable(FALSE);
        EXPECT_EQ(button->GetButtonState(), CTextButton::kNormal);
        EXPECT_GT(titlePixels(button, normal), 10);
        EXPECT_EQ(titlePixels(button, disabled), 0);
        parent_.RemoveControl(button);
    }
}

TEST_F(DuiTextButtonTest, ChipShapes) {
    struct Case {
        int width;
        float chipWidth;
        float rx;
        float ry;
    };
    // The chip is 10 narrower than the control, 5 at each side. Up to a chip width of 40 the
    // horizontal radius is half of it (40 gives 20), while at 42 it is back to 10; the last two
    // rows hold both sides of that change.
    const Case cases[] = {
        {30, 20, 10, 10},   // a circle 20 across
        {100, 90, 10, 10},  // a capsule with 10-pixel ends
        {40, 30, 15, 10},   // a narrow chip: half its width across
        {50, 40, 20, 10},  {52, 42, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CHashTagButton::ChipShape shape = CHashTagButton::ComputeChipShape(0, c.width);
        EXPECT_EQ(shape.left, 5.0f);
        EXPECT_EQ(shape.width, c.chipWidth);
        EXPECT_EQ(shape.radiusX, c.rx);
        EXPECT_EQ(shape.radiusY, c.ry);
    }
}

TEST_F(DuiTextButtonTest, AChipMeasuresRoomForItsRoundedEnds) {
    struct Case {
        const char16_t* title;
        const char16_t* measured;
    };
    // Two characters get two underscores before and three after, three characters two on each
    // side. The surrogate pair row has three UTF-16 units but is padded like two characters, so
    // counting units would fail it.
    const Case cases[] = {
        {u"台積", u"__台積___"},
        {u"AB", u"__AB___"},
        {u"台積電", u"__台積電__"},
        {u"𠀋字", u"__𠀋字___"},  // two characters, one of them a surrogate pair
    };
    for (const Case& c : cases) {
        CHashTagButton* chip = Make<CHashTagButton>();
        chip->SetTitle(c.title);
        EXPECT_EQ(chip->GetChipMeasureText(), CString(c.measured));
        // A plain button serves as the ruler: given the padded text as its own title, it must
        // measure exactly as wide as the chip does with the bare one.
        CTextButton plain(nullptr, nullptr);
        plain.SetTitle(c.measured);
        EXPECT_EQ(chip->GetTitleSize().Width, plain.GetTitleSize().Width);
        parent_.RemoveControl(chip);
    }
}

TEST_F(DuiTextButtonTest, AChipIsBlackAndTurnsOrangeUnderThePointer) {
    CHashTagButton* chip = Make<CHashTagButton>(CRect(10, 10, 110, 34));
    // No attribute has been set, so centring is the chip's own default.
    EXPECT_EQ(chip->GetHAlign(), DUI_ALIGN_CENTER);
    Canvas normal(200, 80, kBackground);
    normal.Draw(*chip);
    // Inside the pill (left 15, width 90, rows 12 to 32), away from the title.
    EXPECT_TRUE(Near(normal.Pixel(20, 22), RGB(0, 0, 0), 30));
    // Column 12 belongs to the control but lies in the inset left of the pill, where the
    // background must stay.
    EXPECT_TRUE(Near(normal.Pixel(12, 22), kBackground));
    chip->OnControlMouseMove(0, CPoint(50, 20));
    Canvas hover(200, 80, kBackground);
    hover.Draw(*chip);
    EXPECT_TRUE(Near(hover.Pixel(20, 22), RGB(0xFF, 0xB6, 0x00), 30));
    // A chip narrower than its insets draws no pill.
    CHashTagButton* tiny = Make<CHashTagButton>(CRect(150, 10, 158, 34));
    Canvas small(200, 80, kBackground);
    small.Draw(*tiny);
    // The chip is 8 wide, and 8 - 10 leaves -2 for the pill; x = 154 is its middle, where a pill
    // drawn by mistake would most likely show.
    EXPECT_TRUE(Near(small.Pixel(154, 22), kBackground));
}

}  // namespace
