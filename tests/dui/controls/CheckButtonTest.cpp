// Check boxes and radio buttons: the pictures of their six states, clicks and keys with the messages
// they report, the "check" attribute, disabling, and radio groups under one parent (hidden and
// disabled members and other parents left alone).
#include "dui/controls/CheckButton.h"

#include "dui/core/ControlBaseFont.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// Drives check boxes and radio buttons by calling their mouse, key and attribute methods directly,
// then checks state, messages and drawn pixels. Most tests add controls to a recording parent, act
// on them, and compare what the parent logged with what is expected. The log gathers messages
// until it is emptied, so a test empties it after its setup and before the step it measures.
// Picture tests paint a control onto a canvas of known colour and sample single pixels or count
// them. The last test loads its radio buttons from dialog markup instead, to show that grouping
// follows the parent found there.
constexpr COLORREF kBackground = RGB(10, 20, 30);
// The six box pictures: unchecked, hover, checked, disabled, checked hover, checked disabled.
const std::vector<COLORREF> kBoxColors = {RGB(200, 0, 0),   RGB(0, 200, 0),   RGB(0, 0, 200),
                                          RGB(200, 200, 0), RGB(0, 200, 200), RGB(200, 0, 200)};

class CheckButtonTest : public ControlTest {
protected:
    // The control is built with the same parent it is then added to, and the parent takes over
    // ownership, so the pointer returned must not be used after RemoveControl. The default
    // rectangle spans x 10 to 110 and y 10 to 30: the tests' point (20, 20) lies inside it, (200,
    // 200) and (300, 200) outside.
    template <class T>
    T* Make(CControlBase& parent, CRect rc = CRect(10, 10, 110, 30)) {
        auto* control = parent.AddControl(std::make_unique<T>(nullptr, &parent));
        control->SetRect(rc);
        return control;
    }
    // Returns the logged messages and empties the log. It clears lParams as well without returning
    // them, so a test that wants the lParams must read them before calling this.
    std::vector<ChildEvent> Events() {
        std::vector<ChildEvent> events = parent_.events;
        parent_.events.clear();
        parent_.lParams.clear();
        return events;
    }
    CRecordingParent parent_;
};

TEST_F(CheckButtonTest, ClassesAndDefaults) {
    CDuiCheckButton check(nullptr, nullptr);
    CDuiRadioButton radio(nullptr, nullptr);
    EXPECT_TRUE(check.IsClass(u"chkbtn") && check.IsClass(u"controlfont") && check.IsClass(u"control"));
    // Both kinds derive from "controlfont" and neither from the other, so a query for one class
    // name never matches the other kind.
    EXPECT_FALSE(check.IsClass(u"radiobtn"));
    EXPECT_TRUE(radio.IsClass(u"radiobtn") && !radio.IsClass(u"chkbtn"));
    EXPECT_EQ(CString(radio.GetBaseClassName()), CString(u"controlfont"));
    EXPECT_TRUE(check.IsTabStop());
    EXPECT_EQ(check.GetVAlign(), DUI_VALIGN_MIDDLE);
    EXPECT_EQ(check.GetImageCount(), 6);
    EXPECT_EQ(check.GetTextColor(), 0xFE000000u);
    EXPECT_TRUE(check.GetShowFocus());
}

TEST_F(CheckButtonTest, AttributesTable) {
    struct Case {
        const char16_t* name;
        const char16_t* value;
        BOOL checked;
        BOOL showFocus;
    };
    // For "check" only "true" of these values checks the box; "1" and the empty value leave it
    // unchecked. For "showfocus", which starts as TRUE, "0" and "no" turn it off.
    const Case cases[] = {
        {u"check", u"true", TRUE, TRUE},    {u"check", u"1", FALSE, TRUE},        {u"check", u"", FALSE, TRUE},
        {u"showfocus", u"0", FALSE, FALSE}, {u"showfocus", u"true", FALSE, TRUE}, {u"showfocus", u"no", FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8() + "=" + CString(c.value).ToUtf8());
        // A new control for each row, so both columns start from the defaults and no row inherits
        // the one before.
        CDuiCheckButton check(nullptr, nullptr);
        // A value that does not check the box, such as "1", is still accepted: the result is
        // negative only for a refused attribute, as with "group" below.
        EXPECT_GE(check.SetAttribute(c.name, c.value, TRUE), 0);
        EXPECT_EQ(check.GetCheck(), c.checked);
        EXPECT_EQ(check.GetShowFocus(), c.showFocus);
    }
    CDuiCheckButton check(nullptr, nullptr);
    EXPECT_GE(check.SetAttribute(u"crtext", u"FF8000", TRUE), 0);
    // The text is read as red, green, blue and gets FF as its top byte, so FF8000 becomes
    // 0xFFFF8000. The default colour has FE there.
    EXPECT_EQ(check.GetTextColor(), 0xFFFF8000u);
    EXPECT_LT(check.SetAttribute(u"group", u"a", TRUE), 0) << "only radio buttons have a group";
    // A disabled box ignores "check".
    check.SetDisable(TRUE);
    check.SetAttribute(u"check", u"true", TRUE);
    EXPECT_FALSE(check.GetCheck());

    CDuiRadioButton radio(nullptr, nullptr);
    // A name in brackets is replaced by its text before the value is stored, also when it is only
    // part of the value: "v-[orange]" becomes "v-FF8000".
    EXPECT_GE(radio.SetAttribute(u"group", u"[mark]", TRUE), 0);
    EXPECT_GE(radio.SetAttribute(u"value", u"v-[orange]", TRUE), 0);
    EXPECT_EQ(radio.GetGroup(), CString(u"同意"));
    EXPECT_EQ(radio.GetValue(), CString(u"v-FF8000"));
}

TEST_F(CheckButtonTest, CheckBoxMouseTable) {
    struct Case {
        const char* name;
        bool checkedBefore;
        CPoint down;
        CPoint up;
        std::vector<UINT> messages;
        BOOL checkedAfter;
        int state;
    };
    // A click counts only when press and release both fall inside the box. The hover part of the
    // final state follows the release point alone, so a press outside that is released inside ends
    // as unchecked hover without a message.
    const Case cases[] = {
        {"click toggles on", false, {20, 20}, {25, 20}, {2}, TRUE, CDuiCheckBase::kCheckedHover},
        {"click toggles off", true, {20, 20}, {25, 20}, {2}, FALSE, CDuiCheckBase::kUncheckedHover},
        {"released outside", false, {20, 20}, {300, 200}, {}, FALSE, CDuiCheckBase::kUnchecked},
        {"pressed outside", false, {300, 200}, {20, 20}, {}, FALSE, CDuiCheckBase::kUncheckedHover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* check = Make<CDuiCheckButton>(parent_);
        check->SetCheck(c.checkedBefore);
        // Drops whatever the setup reported, so that only the click's own messages are compared.
        Events();
        // The handlers are called for points outside too, since the control does its own hit test.
        check->OnControlLButtonDown(MK_LBUTTON, c.down);
        check->OnControlLButtonUp(0, c.up);
        std::vector<UINT> messages;
        for (const ChildEvent& e : Events()) messages.push_back(e.msg);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(check->GetCheck(), c.checkedAfter);
        EXPECT_EQ(check->GetState(), c.state);
        // The release ends the press wherever it happens, also in the row that releases outside.
        EXPECT_FALSE(check->IsPressed());
        parent_.RemoveControl(check);
    }
}

TEST_F(CheckButtonTest, HoverAndAPressOnAnUncheckedBoxDoesNotFocusIt) {
    auto* check = Make<CDuiCheckButton>(parent_);
    // The move handler answers TRUE when the move changes the hover state and FALSE when it does
    // not, as for the second move inside the box.
    EXPECT_TRUE(check->OnControlMouseMove(0, CPoint(20, 20)));
    EXPECT_EQ(check->GetState(), CDuiCheckBase::kUncheckedHover);
    EXPECT_FALSE(check->OnControlMouseMove(0, CPoint(21, 20)));
    check->OnControlMouseMove(0, CPoint(200, 200));
    EXPECT_EQ(check->GetState(), CDuiCheckBase::kUnchecked);
    check->OnControlLButtonDown(MK_LBUTTON, CPoint(20, 20));
    EXPECT_FALSE(check->IsFocused());
    check->OnControlLButtonUp(0, CPoint(20, 20));
    // The click just completed has checked the box, so this second press meets a checked one and
    // takes the focus that the first press did not.
    check->OnControlLButtonDown(MK_LBUTTON, CPoint(20, 20));
    EXPECT_TRUE(check->IsFocused()) << "a press on a checked box focuses it";
}

TEST_F(CheckButtonTest, KeysTable) {
    struct Case {
        const char* name;
        bool focused;
        const char16_t* shortcut;
        UINT key;
        UINT modifier;
        BOOL consumed;
        BOOL checkedAfter;
    };
    // Space needs both the focus and no modifier. A shortcut works without the focus but needs
    // exactly its own modifier, which is passed as a key code: 0x11 is the control key, 0x10
    // shift.
    const Case cases[] = {
        {"space on the focused box", true, nullptr, VK_SPACE, 0, TRUE, TRUE},
        {"space with shift", true, nullptr, VK_SPACE, 0x10, FALSE, FALSE},
        {"space unfocused", false, nullptr, VK_SPACE, 0, FALSE, FALSE},
        {"return", true, nullptr, VK_RETURN, 0, FALSE, FALSE},
        {"shortcut", false, u"CTRL+K", 'K', 0x11, TRUE, TRUE},
        {"shortcut without its modifier", false, u"CTRL+K", 'K', 0, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* check = Make<CDuiCheckButton>(parent_);
        if (c.shortcut) check->SetAttribute(u"shortcut", c.shortcut, TRUE);
        if (c.focused) check->SetControlFocus(TRUE);
        Events();
        EXPECT_EQ(check->OnControlKeyDown(c.key, 1, c.modifier), c.consumed);
        EXPECT_EQ(check->GetCheck(), c.checkedAfter);
        // Both lists stay empty for a key that is not consumed, so those rows also prove that
        // nothing is sent.
        std::vector<ChildEvent> expected;
        std::vector<LPARAM> states;
        if (c.consumed) {
            expected.push_back({check->GetID(), DUI_MSG_CHECK_CHANGED, 0});
            states.push_back(c.checkedAfter);
        }
        // Must come before the Events() call below, which clears lParams too.
        EXPECT_EQ(parent_.lParams, states) << "the message carries the new state";
        EXPECT_EQ(Events(), expected);
        parent_.RemoveControl(check);
    }
}

TEST_F(CheckButtonTest, DisablingKeepsTheStateAndShowsItsPicture) {
    // Six pictures of 12 by 12 side by side. The index into kBoxColors is the picture's place in
    // the strip, so the colour of one pixel tells which state was drawn.
    WriteStrip("image/box.bmp", 12, 12, kBoxColors);
    auto* check = Make<CDuiCheckButton>(parent_);
    ASSERT_GE(check->SetAttribute(u"image", PathOf("image/box.bmp"), TRUE), 0);
    check->SetCheck(TRUE);
    // The order matters: a disabled box refuses SetCheck, so it has to be checked first.
    check->SetDisable(TRUE);
    EXPECT_EQ(check->GetState(), CDuiCheckBase::kCheckedDisabled);
    EXPECT_FALSE(check->OnControlLButtonDown(MK_LBUTTON, CPoint(20, 20)));
    EXPECT_EQ(check->SetCheck(FALSE), TRUE) << "a disabled box keeps its state";
    Canvas canvas(200, 60, kBackground);
    canvas.Draw(*check);
    // The box picture is drawn at the left edge, centred vertically: (20 - 12) / 2 = 4 down.
    EXPECT_TRUE(Near(canvas.Pixel(14, 18), kBoxColors[5]));
    // The picture covers y 14 to 25, so y 12 is inside the control but above the picture.
    EXPECT_TRUE(Near(canvas.Pixel(14, 12), kBackground)) << "above the picture lies the background";
    check->SetDisable(FALSE);
    EXPECT_EQ(check->GetState(), CDuiCheckBase::kChecked);
    canvas.Draw(*check);
    EXPECT_TRUE(Near(canvas.Pixel(14, 18), kBoxColors[2]));
    check->OnControlMouseMove(0, CPoint(20, 20));
    canvas.Draw(*check);
    EXPECT_TRUE(Near(canvas.Pixel(14, 18), kBoxColors[4]));
}

TEST_F(CheckButtonTest, OnlyTheUncheckedDisabledPictureHasAGreyTitle) {
    auto* check = Make<CDuiCheckButton>(parent_, CRect(0, 0, 120, 24));
    // Solid block characters give large areas of pure text colour, which makes counting pixels
    // reliable.
    check->SetAttribute(u"title", u"■■■■", TRUE);
    check->SetAttribute(u"crtext", u"FF0000", TRUE);
    check->SetAttribute(u"fontwidth", u"16", TRUE);
    // Paints the title in one state and returns how many pixels are red and how many grey. The box
    // is enabled first because SetCheck has no effect on a disabled one; without that the second
    // call would keep the first call's state.
    auto titleColors = [&](BOOL checked, BOOL disabled) {
        check->SetDisable(FALSE);
        check->SetCheck(checked);
        check->SetDisable(disabled);
        check->SetUpdate(FALSE);
        Canvas canvas(120, 24, RGB(255, 255, 255));
        canvas.Draw(*check);
        int red = 0, grey = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 120; ++x) {
                COLORREF p = canvas.Pixel(x, y);
                // The white canvas fails this test through its green of 255, and the next one
                // because it is far from 128.
                if (Red(p) > 200 && Green(p) < 60) ++red;
                if (Near(p, RGB(128, 128, 128), 6)) ++grey;
            }
        }
        return std::make_pair(red, grey);
    };
    auto checkedDisabled = titleColors(TRUE, TRUE);
    auto uncheckedDisabled = titleColors(FALSE, TRUE);
    EXPECT_GT(checkedDisabled.first, 20);
    EXPECT_EQ(checkedDisabled.second, 0);
    EXPECT_EQ(uncheckedDisabled.first, 0);
    EXPECT_GT(uncheckedDisabled.second, 20);
}

// Neither button is given a group, so both belong to the empty one and checking b unchecks a.
TEST_F(CheckButtonTest, RadioClicksCheckAndReportEvenWhenAlreadyChecked) {
    auto* a = Make<CDuiRadioButton>(parent_, CRect(0, 0, 100, 20));
    auto* b = Make<CDuiRadioButton>(parent_, CRect(0, 30, 100, 50));
    a->SetCheck(TRUE);
    Events();
    // The second round clicks b when it is already checked: nothing changes, yet the click is
    // reported again.
    for (int i = 0; i < 2; ++i) {
        b->OnControlLButtonDown(MK_LBUTTON, CPoint(10, 40));
        b->OnControlLButtonUp(0, CPoint(10, 40));
        EXPECT_EQ(Events(), (std::vector<ChildEvent>{{b->GetID(), DUI_MSG_CLICKED, 0}}));
        EXPECT_TRUE(b->GetCheck());
        EXPECT_FALSE(a->GetCheck());
        EXPECT_EQ(a->GetState(), CDuiCheckBase::kUnchecked);
    }
    // Space never unchecks a radio button, and it reports the state.
    b->SetControlFocus(TRUE);
    EXPECT_TRUE(b->OnControlKeyDown(VK_SPACE, 1, 0));
    EXPECT_TRUE(b->GetCheck());
    // A key reports a changed check even though b was checked before, while a mouse click reports
    // DUI_MSG_CLICKED.
    EXPECT_EQ(Events(), (std::vector<ChildEvent>{{b->GetID(), DUI_MSG_CHECK_CHANGED, 0}}));
    a->SetControlFocus(TRUE);
    EXPECT_TRUE(a->OnControlKeyDown(VK_SPACE, 1, 0));
    EXPECT_TRUE(a->GetCheck());
    EXPECT_FALSE(b->GetCheck());
}

TEST_F(CheckButtonTest, RadioGroupsTable) {
    // One parent with groups "x" (three members: plain, hidden, disabled), "y" and the empty group;
    // another parent with an "x" of its own.
    CRecordingParent other;
    auto* x1 = Make<CDuiRadioButton>(parent_);
    auto* x2 = Make<CDuiRadioButton>(parent_);
    auto* xHidden = Make<CDuiRadioButton>(parent_);
    auto* xDisabled = Make<CDuiRadioButton>(parent_);
    auto* y1 = Make<CDuiRadioButton>(parent_);
    auto* e1 = Make<CDuiRadioButton>(parent_);
    auto* e2 = Make<CDuiRadioButton>(parent_);
    auto* xOther = Make<CDuiRadioButton>(other);
    // e1 and e2 are left out, so they keep the empty group name.
    for (auto* r : {x1, x2, xHidden, xDisabled, xOther}) r->SetAttribute(u"group", u"x", TRUE);
    y1->SetAttribute(u"group", u"y", TRUE);
    // Checking one unchecks the others of its group: the hidden and disabled members first.
    xHidden->SetCheck(TRUE);
    // Hidden before xDisabled is checked, because a visible member would be unchecked by that. In
    // the same way xDisabled is disabled before x2 is checked, so three members of "x" are checked
    // at once when x1's turn comes.
    xHidden->SetVisible(FALSE);
    xDisabled->SetCheck(TRUE);
    xDisabled->SetDisable(TRUE);
    for (auto* r : {x2, y1, e2, xOther}) r->SetCheck(TRUE);

    x1->SetCheck(TRUE);
    EXPECT_FALSE(x2->GetCheck()) << "the visible, enabled member of the group";
    EXPECT_TRUE(xHidden->GetCheck()) << "hidden members keep their state";
    EXPECT_TRUE(xDisabled->GetCheck()) << "disabled members keep their state";
    EXPECT_TRUE(y1->GetCheck()) << "another group";
    EXPECT_TRUE(e2->GetCheck()) << "the empty group is another group";
    EXPECT_TRUE(xOther->GetCheck()) << "the same group name under another parent";

    e1->SetCheck(TRUE);
    EXPECT_FALSE(e2->GetCheck()) << "empty names form one group";
    EXPECT_TRUE(x1->GetCheck());
    // Unchecking by code touches nobody else and sends nothing.
    Events();
    x1->SetCheck(FALSE);
    EXPECT_FALSE(x1->GetCheck());
    EXPECT_TRUE(Events().empty());
}

TEST_F(CheckButtonTest, RadioGroupInADialog) {
    WriteDialog(300, 200,
                "<radiobtn name=\"a\" group=\"g\" check=\"true\" pos=\"10,10,110,30\"/>"
                "<radiobtn name=\"b\" group=\"g\" pos=\"10,40,110,60\"/>"
                "<div name=\"panel\" pos=\"0,100,300,200\"><radiobtn name=\"c\" group=\"g\" check=\"true\" "
                "pos=\"10,110,110,130\"/></div>");
    CDlgBase* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    auto* a = dynamic_cast<CDuiRadioButton*>(dialog->GetControl(CString(u"a")));
    auto* b = dynamic_cast<CDuiRadioButton*>(dialog->GetControl(CString(u"b")));
    auto* c = dynamic_cast<CDuiRadioButton*>(dialog->GetControl(CString(u"c")));
    // The casts give null both for a name that is not found and for a control of another class, so
    // this covers either case.
    ASSERT_TRUE(a && b && c);
    // The markup also checks c, which comes later and has the same group name, but c sits in the
    // panel and leaves a alone.
    EXPECT_TRUE(a->GetCheck());
    b->SetCheck(TRUE);
    EXPECT_FALSE(a->GetCheck());
    EXPECT_TRUE(c->GetCheck()) << "a radio button inside a panel has other siblings";
}

}  // namespace
