// The push button: the messages it reports for presses, releases, Space and Enter, its states, the
// fade between the normal and the hover picture, the cells it paints, and a box's buttons answered by
// the keyboard.
#include "dui/controls/DuiButton.h"

#include <sstream>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "platform/HeadlessDisplay.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

constexpr COLORREF kBackground = RGB(10, 20, 30);
const std::vector<COLORREF> kStateColors = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};

class DuiButtonTest : public ControlTest {
protected:
    // A button at (10, 10, 50, 30) under the recording parent.
    CDuiButton* MakeButton(bool image = false) {
        auto* button = parent_.AddControl(std::make_unique<CDuiButton>(nullptr, &parent_));
        if (image) {
            WriteStrip("image/button.bmp", 20, 10, kStateColors);
            EXPECT_GE(button->SetAttribute(u"image", PathOf("image/button.bmp"), TRUE), 0);
        }
        button->SetRect(CRect(10, 10, 50, 30));
        parent_.events.clear();
        return button;
    }

    CRecordingParent parent_;
};

TEST_F(DuiButtonTest, DefaultsOfTheTwoTags) {
    CDuiButton button(nullptr, nullptr);
    CImageButton image(nullptr, nullptr);
    EXPECT_TRUE(button.IsTabStop());
    EXPECT_EQ(button.GetHAlign(), DUI_ALIGN_CENTER);
    EXPECT_EQ(button.GetVAlign(), DUI_VALIGN_MIDDLE);
    EXPECT_TRUE(image.IsClass(u"button"));
    EXPECT_TRUE(image.IsClass(u"imgbtn"));
    EXPECT_FALSE(button.IsClass(u"imgbtn"));
    EXPECT_EQ(CString(image.GetBaseClassName()), CString(u"button"));
}

struct PressCase {
    const char* name;
    CPoint down;
    CPoint up;
    std::vector<UINT> messages;
    int state;
};

TEST_F(DuiButtonTest, PressAndReleaseTable) {
    const PressCase cases[] = {
        {"inside then inside", {20, 20}, {25, 15}, {1, 2}, CDuiButton::kHover},
        {"inside then outside", {20, 20}, {100, 100}, {1}, CDuiButton::kNormal},
        {"outside then inside", {5, 5}, {20, 20}, {}, CDuiButton::kHover},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDuiButton* button = MakeButton();
        button->OnControlLButtonDown(MK_LBUTTON, c.down);
        button->OnControlLButtonUp(0, c.up);
        EXPECT_EQ(parent_.TakeMessages(), c.messages);
        EXPECT_EQ(button->GetButtonState(), c.state);
        parent_.RemoveControl(button);
    }
}

TEST_F(DuiButtonTest, APressFocusesTheButtonAndADisabledButtonIgnoresTheMouse) {
    CDuiButton* button = MakeButton();
    EXPECT_TRUE(button->OnControlLButtonDown(MK_LBUTTON, CPoint(20, 20)));
    EXPECT_TRUE(button->IsFocused());
    button->OnControlLButtonUp(0, CPoint(20, 20));
    parent_.TakeMessages();

    button->SetDisable(TRUE);
    EXPECT_EQ(button->GetButtonState(), CDuiButton::kDisabled);
    EXPECT_FALSE(button->OnControlMouseMove(0, CPoint(20, 20)));
    EXPECT_FALSE(button->OnControlLButtonDown(MK_LBUTTON, CPoint(20, 20)));
    EXPECT_FALSE(button->OnControlLButtonUp(0, CPoint(20, 20)));
    EXPECT_EQ(parent_.TakeMessages(), std::vector<UINT>{});
    EXPECT_EQ(button->GetShownCell(), CDuiButton::kDisabled);
    button->SetDisable(FALSE);
    EXPECT_EQ(button->GetButtonState(), CDuiButton::kNormal);
}

// Space and Enter press the focused button, as a desktop's dialogs do; with a modifier they are left
// to the shortcuts.
TEST_F(DuiButtonTest, SpaceOrEnterOnTheFocusedButtonClicksOnlyWithoutModifiers) {
    struct Case {
        bool focused;
        UINT key;
        UINT modifier;
        std::vector<UINT> messages;
        BOOL consumed;
    };
    const Case cases[] = {
        {true, VK_SPACE, 0, {1, 2}, TRUE},  {true, VK_SPACE, 0x10, {}, FALSE},  {true, VK_SPACE, 0x11, {}, FALSE},
        {true, VK_RETURN, 0, {1, 2}, TRUE}, {true, VK_RETURN, 0x12, {}, FALSE}, {false, VK_SPACE, 0, {}, FALSE},
        {false, VK_RETURN, 0, {}, FALSE},   {true, 'A', 0, {}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.modifier << " " << c.focused);
        CDuiButton* button = MakeButton();
        if (c.focused) button->SetControlFocus(TRUE);
        EXPECT_EQ(button->OnControlKeyDown(c.key, 1, c.modifier), c.consumed);
        EXPECT_EQ(parent_.TakeMessages(), c.messages);
        parent_.RemoveControl(button);
    }
}

TEST_F(DuiButtonTest, SpaceWithAModifierReachesTheShortcut) {
    CDuiButton* button = MakeButton();
    button->SetAttribute(u"shortcut", u"SHIFT+SPACE", TRUE);
    button->SetControlFocus(TRUE);
    EXPECT_TRUE(button->OnControlKeyDown(VK_SPACE, 1, 0x10));
    EXPECT_EQ(parent_.TakeMessages(), (std::vector<UINT>{1, 2}));
}

// The cell shown after each step: a move in, ticks, a move out, ticks.
std::vector<int> FadeSequence(CDuiButton& button, int ticksIn, int ticksOut) {
    std::vector<int> cells;
    button.OnControlMouseMove(0, CPoint(20, 20));
    cells.push_back(button.GetShownCell());
    for (int i = 0; i < ticksIn; ++i) {
        button.OnControlTimer();
        cells.push_back(button.GetShownCell());
    }
    button.OnControlMouseMove(0, CPoint(200, 200));
    cells.push_back(button.GetShownCell());
    for (int i = 0; i < ticksOut; ++i) {
        button.OnControlTimer();
        cells.push_back(button.GetShownCell());
    }
    return cells;
}

TEST_F(DuiButtonTest, FadeSequences) {
    struct Case {
        const char* maxindex;
        const char* animate;
        std::vector<int> cells;
    };
    // Cell 3 + k is the picture k of the way from normal to hover; cells 0 and 1 are the states.
    const Case cases[] = {
        // Entering shows pictures 5 ... 9 and then the hover state (picture 10), leaving 10 ... 0.
        {"10", "1", {8, 9, 10, 11, 12, 1, 1, 1, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 0, 0}},
        // No fade pictures: straight to the ends.
        {"0", "1", {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Fade off: the states only.
        {"10", "0", {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maxindex " << c.maxindex << " animate " << c.animate);
        CDuiButton* button = MakeButton();
        button->SetAttribute(u"maxindex", CString::FromUtf8(c.maxindex), TRUE);
        button->SetAttribute(u"animate", CString::FromUtf8(c.animate), TRUE);
        EXPECT_EQ(FadeSequence(*button, 7, 11), c.cells);
        EXPECT_FALSE(button->IsFadeRunning());
        // The fade over, the button no longer asks for its window's animation tick.
        EXPECT_FALSE(button->IsAnimating());
        parent_.RemoveControl(button);
    }
}

TEST_F(DuiButtonTest, ImageButtonFadesByDefaultAndAPressStopsTheFade) {
    auto* button = parent_.AddControl(std::make_unique<CImageButton>(nullptr, &parent_));
    button->SetRect(CRect(10, 10, 50, 30));
    EXPECT_FALSE(button->IsAnimating());
    button->OnControlMouseMove(0, CPoint(20, 20));
    EXPECT_TRUE(button->IsFadeRunning());
    EXPECT_TRUE(button->IsAnimating());
    EXPECT_EQ(button->GetFadeStep(), 5);
    button->OnControlLButtonDown(MK_LBUTTON, CPoint(20, 20));
    EXPECT_FALSE(button->IsFadeRunning());
    EXPECT_FALSE(button->IsAnimating());
    EXPECT_EQ(button->GetFadeStep(), 10);
    EXPECT_EQ(button->GetShownCell(), CDuiButton::kDown);
    // Released outside: the fade runs back to normal from the hover end.
    button->OnControlLButtonUp(0, CPoint(200, 200));
    EXPECT_TRUE(button->IsFadeRunning());
    EXPECT_TRUE(button->IsAnimating());
    EXPECT_EQ(button->GetShownCell(), 13);
    // Disabled half-way, the fade stands and needs no tick; enabled again, it goes on.
    button->SetDisable(TRUE);
    EXPECT_FALSE(button->IsAnimating());
    button->SetDisable(FALSE);
    EXPECT_TRUE(button->IsAnimating());
    for (int i = 0; i < 20 && button->IsFadeRunning(); ++i) button->OnControlTimer();
    EXPECT_FALSE(button->IsAnimating());
}

TEST_F(DuiButtonTest, OutOfRangeFadeCountsFromTheSkinAreKept) {
    CDuiButton* button = MakeButton(true);
    button->SetAttribute(u"animate", u"1", TRUE);
    button->SetAttribute(u"maxindex", u"-3", TRUE);
    Canvas canvas(100, 60, kBackground);
    canvas.Draw(*button);
    EXPECT_EQ(FadeSequence(*button, 2, 2), (std::vector<int>{1, 1, 1, 0, 0, 0}));
    button->SetAttribute(u"maxindex", u"100000", TRUE);
    button->SetUpdate(FALSE);
    canvas.Draw(*button);  // 255 fade pictures at most
    EXPECT_TRUE(Near(canvas.Pixel(30, 20), kStateColors[0]));
}

TEST_F(DuiButtonTest, PaintsTheFrameOfItsState) {
    CDuiButton* button = MakeButton(true);
    Canvas canvas(100, 60, kBackground);
    struct Step {
        std::function<void()> act;
        COLORREF centre;
    };
    const Step steps[] = {
        {[] {}, kStateColors[0]},
        {[&] { button->OnControlMouseMove(0, CPoint(20, 20)); }, kStateColors[1]},
        {[&] { button->OnControlLButtonDown(MK_LBUTTON, CPoint(20, 20)); }, kStateColors[2]},
        {[&] { button->SetDisable(TRUE); }, kStateColors[3]},
    };
    for (const Step& step : steps) {
        step.act();
        canvas.Draw(*button);
        EXPECT_TRUE(Near(canvas.Pixel(30, 20), step.centre)) << std::hex << canvas.Pixel(30, 20);
        EXPECT_EQ(canvas.Pixel(5, 5), kBackground);  // outside the button
    }
}

TEST_F(DuiButtonTest, FadePicturesBlendNormalIntoHover) {
    CDuiButton* button = MakeButton(true);
    button->SetAttribute(u"animate", u"1", TRUE);
    button->SetAttribute(u"maxindex", u"2", TRUE);
    Canvas canvas(100, 60, kBackground);
    button->OnControlMouseMove(0, CPoint(20, 20));  // picture 1 of 2: half way
    canvas.Draw(*button);
    COLORREF half = canvas.Pixel(30, 20);
    // Normal at half opacity over the background, then hover at half opacity over that.
    EXPECT_NEAR(Red(half), 66, 8);
    EXPECT_NEAR(Green(half), 132, 8);
}

TEST_F(DuiButtonTest, FocusFrameOnlyWithShowFocus) {
    for (const char16_t* showfocus : {u"1", u"false"}) {
        CDuiButton* button = MakeButton(true);
        button->SetAttribute(u"showfocus", showfocus, TRUE);
        button->SetControlFocus(TRUE);
        Canvas canvas(100, 60, kBackground);
        canvas.Draw(*button);
        // The dotted frame runs 3 pixels inside the button: (13, 13) to (46, 26).
        int grey = 0;
        for (int x = 13; x <= 46; ++x) grey += Near(canvas.Pixel(x, 13), RGB(128, 128, 128), 40) ? 1 : 0;
        if (CString(showfocus) == u"1") {
            EXPECT_GT(grey, 5);
        } else {
            EXPECT_EQ(grey, 0);
        }
        parent_.RemoveControl(button);
    }
}

TEST_F(DuiButtonTest, TheDisabledCellHasAGreyTitle) {
    CDuiButton* button = MakeButton();
    button->SetAttribute(u"crtext", u"FF0000", TRUE);
    button->SetTitle(u"確定");
    button->SetRect(CRect(0, 0, 80, 30));
    Canvas canvas(100, 60, RGB(255, 255, 255));
    auto count = [&canvas](COLORREF colour) {
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x) n += Near(canvas.Pixel(x, y), colour, 30) ? 1 : 0;
        return n;
    };
    canvas.Draw(*button);
    EXPECT_GT(count(RGB(255, 0, 0)), 10);
    button->SetDisable(TRUE);
    canvas.Draw(*button);
    EXPECT_EQ(count(RGB(255, 0, 0)), 0);
    EXPECT_GT(count(RGB(128, 128, 128)), 10);
}

}  // namespace

// A box's buttons by the keyboard, as a desktop's message boxes answer: the box opens with the focus
// on its default button (the one whose shortcut is Enter) and draws the focus frame there; Tab moves
// the focus and its frame to the next button; Enter and Space press the focused button, never the
// default one; Escape stays the cancel button's shortcut.
TEST_F(DuiButtonTest, ABoxsButtonsByTheKeyboard) {
    namespace hd = platform::headless;
    constexpr unsigned kTab = 0xff09, kReturn = 0xff0d, kEscape = 0xff1b, kShift = 0xffe1;
    WriteDialog(380, 190,
                "<text name=\"text\" pos=\"20,20,-20,-60\" title=\"重新載入商品？\"/>"
                "<div name=\"group\" pos=\"0,-52,-0,-0\">"
                "<button name=\"yes\" pos=\"100,10,180,40\" title=\"確定\" shortcut=\"RETURN\"/>"
                "<button name=\"no\" pos=\"200,10,280,40\" title=\"取消\" shortcut=\"ESC\"/></div>");
    struct Case {
        const char* name;
        std::vector<unsigned> keys;  // Shift stands for Shift+Tab; the last key answers
        const char* focus;           // the button with the focus (and its frame) before the last key
        const char* pressed;
    };
    const Case cases[] = {
        {"Enter", {kReturn}, "yes", "yes"},
        {"Tab, Enter", {kTab, kReturn}, "no", "no"},
        {"Tab, Space", {kTab, ' '}, "no", "no"},
        {"Tab, Tab, Enter", {kTab, kTab, kReturn}, "yes", "yes"},
        {"Shift+Tab, Enter", {kShift, kReturn}, "no", "no"},
        {"Escape", {kEscape}, "yes", "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgBase* box = OpenDialog();
        ASSERT_NE(box, nullptr);
        box->SetWindowPos(static_cast<const CWnd*>(nullptr), 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        std::vector<std::string> log;
        DuiSystem::RegisterHandler(box, std::make_unique<RecordingHandler>(&log), CString(), FALSE);
        Pump();
        for (size_t i = 0; i + 1 < c.keys.size(); ++i) {
            if (c.keys[i] == kShift) {
                hd::PressKey(kShift);
                hd::TapKey(kTab);
                hd::ReleaseKey(kShift);
            } else {
                hd::TapKey(c.keys[i]);
            }
            Pump();
        }
        for (const char* name : {"yes", "no"}) {
            auto* button = dynamic_cast<CDuiButton*>(box->GetControl(CString::FromUtf8(name)));
            ASSERT_NE(button, nullptr);
            const bool focused = std::string(name) == c.focus;
            EXPECT_EQ(box->GetFocusControl() == button, focused) << name;
            // The dotted frame on the screen, 3 pixels inside the button.
            const CRect rc = button->GetRect();
            int grey = 0;
            for (int x = rc.left + 3; x < rc.right - 4; ++x) {
                POINT at{x, rc.top + 3};
                ::ClientToScreen(box->GetSafeHwnd(), &at);
                const uint32_t pixel = hd::ScreenPixel(at.x, at.y);
                grey += Near(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF), RGB(128, 128, 128), 40);
            }
            EXPECT_EQ(grey > 5, focused) << name << ": " << grey << " grey pixels of a focus frame";
        }
        log.clear();
        hd::TapKey(c.keys.back());
        Pump();
        std::vector<std::string> clicks;
        for (const std::string& line : log) {
            std::istringstream in(line);
            std::string label, id, name, msg;
            in >> label >> id >> name >> msg;
            if (msg == std::to_string(DUI_MSG_CLICKED)) clicks.push_back(name);
        }
        EXPECT_EQ(clicks, std::vector<std::string>{c.pressed});
        DuiSystem::Instance()->RemoveDuiDialog(box);
        Pump();
    }
}
