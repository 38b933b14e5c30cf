// Hide and link buttons: what shows while the pointer is over them, presses and releases with their
// messages, and the addresses a link opens (http and https) or refuses with a log line.
#include "dui/controls/LinkButton.h"

#include <string>

#include "platform/Process.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// White fails the colour checks below (red, green and blue are all 255, so nothing is under 90),
// which keeps bare canvas out of the pixel counts.
constexpr COLORREF kBackground = RGB(255, 255, 255);

class LinkButtonTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Takes the place of opening a browser: the address lands in opened_, and true tells the
        // control that the launch worked.
        platform::SetUrlLauncherForTesting([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        // Each entry is the level character followed by the text, so logged_[0][0] is the level
        // and the message starts at index 1.
        platform::SetSystemLogHook(
            [this](char level, const CString& text) { logged_.push_back(level + text.ToUtf8()); });
    }
    // Both hooks hold this fixture's address, so they are cleared before the fixture goes; left in
    // place, a later call would write into destroyed vectors.
    void TearDown() override {
        platform::SetUrlLauncherForTesting(nullptr);
        platform::SetSystemLogHook(nullptr);
        ControlTest::TearDown();
    }
    // Adds a control to parent_ and paints it once, because callers ask for its link or title
    // rectangle straight away. The control belongs to the parent, and the returned pointer is only
    // borrowed. Events raised by the setup are dropped, so Messages() starts with what the test
    // itself does.
    template <class T>
    T* Make(const char16_t* title) {
        auto* control = parent_.AddControl(std::make_unique<T>(nullptr, &parent_));
        control->SetAttribute(u"title", title, TRUE);
        control->SetAttribute(u"fontwidth", u"16", TRUE);
        control->SetRect(CRect(10, 10, 210, 40));
        // The title's place is measured when the control paints.
        Canvas canvas(300, 100, kBackground);
        canvas.Draw(*control);
        parent_.events.clear();
        return control;
    }
    // Reading also empties the record, so each check sees just what happened since the one before
    // it.
    std::vector<UINT> Messages() {
        std::vector<UINT> messages;
        for (const ChildEvent& e : parent_.events) messages.push_back(e.msg);
        parent_.events.clear();
        return messages;
    }
    // Presses and releases at one point without a mouse move first. The handlers' results are
    // ignored, so this also serves where the press is expected to be refused.
    void Click(CControlBase& control, CPoint at) {
        control.OnControlLButtonDown(MK_LBUTTON, at);
        control.OnControlLButtonUp(0, at);
    }

    CRecordingParent parent_;
    std::vector<std::string> opened_;
    std::vector<std::string> logged_;
};

TEST_F(LinkButtonTest, LinkAddressTable) {
    struct Case {
        const char16_t* href;
        bool opens;
    };
    const Case cases[] = {
        {u"http://www.example.com.tw/news", true},
        {u"https://example.com/a?b=1#c", true},
        {u"HTTPS://EXAMPLE.COM/", true},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"news/today.html", false},
        {u"/usr/bin/xterm", false},
        {u"https://", false},
        {u"http:example.com", false},
        {u"https://exa mple.com/", false},
        {u"ftp://example.com/", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.href).ToUtf8());
        // The records are emptied for each row, so the sizes checked below belong to this address
        // alone.
        opened_.clear();
        logged_.clear();
        auto* link = Make<CLinkButton>(u"公告連結");
        link->SetAttribute(u"href", c.href, TRUE);
        CPoint on = link->GetLinkRect().CenterPoint();
        Click(*link, on);
        // 1 comes from the press and 2 from the release on the text; a refused address changes
        // neither.
        EXPECT_EQ(Messages(), (std::vector<UINT>{1, 2})) << "the click reaches the handler either way";
        EXPECT_EQ(opened_.size(), c.opens ? 1u : 0u);
        if (!c.opens && c.href[0] != 0) {
            // ASSERT rather than EXPECT, since the next lines index logged_[0] and must not run on
            // an empty vector.
            ASSERT_EQ(logged_.size(), 1u) << "a refused address is logged";
            EXPECT_EQ(logged_[0][0], 'W');
            EXPECT_NE(logged_[0].find("link refused"), std::string::npos) << logged_[0];
        }
        if (c.href[0] == 0) {
            EXPECT_TRUE(logged_.empty()) << "no address, nothing opened or refused";
        }
        parent_.RemoveControl(link);
    }
}

TEST_F(LinkButtonTest, LinkStatesAndPicture) {
    auto* link = Make<CLinkButton>(u"連結");
    // The digits are read as red, green, blue pairs, so 0000FF is blue. A COLORREF number has the
    // opposite order: RGB(0, 0, 255) is 0xFF0000.
    link->SetAttribute(u"crtext", u"0000FF", TRUE);
    link->SetAttribute(u"crhover", u"FF0000", TRUE);
    link->SetAttribute(u"href", u"https://example.com/", TRUE);
    link->SetAttribute(u"valign", u"middle", TRUE);
    link->SetUpdate(FALSE);
    Canvas canvas(300, 100, kBackground);
    // A second paint is needed because "valign" was set after the one in Make, and the link
    // rectangle follows from painting.
    canvas.Draw(*link);
    const CRect rcLink = link->GetLinkRect();
    EXPECT_EQ(rcLink.left, 10) << "the text starts at the control's left edge";
    EXPECT_GT(rcLink.top, 10) << "centred vertically";
    // The control is 200 wide (10 to 210); a narrower link rectangle shows that the active area is
    // the text and not the whole control.
    EXPECT_LT(rcLink.Width(), 200);

    // Hover only over the text; a press beside it does nothing.
    EXPECT_FALSE(link->OnControlMouseMove(0, CPoint(rcLink.right + 20, rcLink.CenterPoint().y)));
    EXPECT_TRUE(link->OnControlMouseMove(0, rcLink.CenterPoint()));
    EXPECT_EQ(link->GetState(), CLinkButton::kHover);
    // The point is 20 pixels right of the text, so the press is refused and the parent hears
    // nothing.
    EXPECT_FALSE(link->OnControlLButtonDown(MK_LBUTTON, CPoint(rcLink.right + 20, rcLink.CenterPoint().y)));
    EXPECT_TRUE(Messages().empty());
    // A press on the text released beside it: 1 only, nothing opened.
    link->OnControlLButtonDown(MK_LBUTTON, rcLink.CenterPoint());
    EXPECT_EQ(link->GetState(), CLinkButton::kDown);
    // The point lies outside the control (right 210, bottom 40), yet the pressed state holds until
    // the release.
    EXPECT_FALSE(link->OnControlMouseMove(0, CPoint(250, 90))) << "no hover change while pressed";
    link->OnControlLButtonUp(0, CPoint(250, 90));
    EXPECT_EQ(Messages(), std::vector<UINT>{1});
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(link->GetState(), CLinkButton::kNormal);

    // The pictures: blue text normally, red under the pointer, grey while disabled.
    auto textPixels = [&](bool (*test)(COLORREF)) {
        // Each count paints a fresh white canvas, so colours from an earlier state cannot leak
        // into the result.
        Canvas c(300, 100, kBackground);
        c.Draw(*link);
        int n = 0;
        for (int y = rcLink.top; y < rcLink.bottom; ++y)
            for (int x = rcLink.left; x < rcLink.right; ++x) n += test(c.Pixel(x, y)) ? 1 : 0;
        return n;
    };
    // The limits accept solid strokes and drop pale edges: blue mixed half and half with white is
    // about (128, 128, 255) and fails Red < 90.
    auto blue = [](COLORREF p) { return Blue(p) > 180 && Red(p) < 90; };
    auto red = [](COLORREF p) { return Red(p) > 180 && Blue(p) < 90; };
    auto grey = [](COLORREF p) { return Near(p, RGB(128, 128, 128), 10); };
    EXPECT_GT(textPixels(blue), 10);
    link->OnControlMouseMove(0, rcLink.CenterPoint());
    EXPECT_GT(textPixels(red), 10);
    // No blue may remain, which shows that the hover colour replaces the normal one for the whole
    // text.
    EXPECT_EQ(textPixels(blue), 0);
    // The pointer was left over the text by the move above, so grey here also shows that disabled
    // wins over hover.
    link->SetDisable(TRUE);
    EXPECT_GT(textPixels(grey), 10);
    EXPECT_FALSE(link->OnControlLButtonDown(MK_LBUTTON, rcLink.CenterPoint()));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LinkButtonTest, HideButtonShowsItsTitleOnlyWhileThePointerIsOver) {
    auto* hide = Make<CHideButton>(u"展開");
    hide->SetAttribute(u"text", u"[mark]說明", TRUE);
    hide->SetAttribute(u"crtip", u"00A000", TRUE);
    hide->SetAttribute(u"crtext", u"0000FF", TRUE);
    hide->SetAttribute(u"crhover", u"FF0000", TRUE);
    // The [mark] token is replaced inside the string and the rest is kept: "[mark]說明" reads back
    // as "同意說明".
    EXPECT_EQ(hide->GetText(), CString(u"同意說明"));
    hide->SetUpdate(FALSE);
    Canvas canvas(300, 100, kBackground);
    // The text was set after Make had painted, and the title stands behind it, so the title
    // rectangle is measured again before it is read.
    canvas.Draw(*hide);
    const CRect rcTitle = hide->GetTitleRect();
    // rcText below ends at rcTitle.left; a title at the left edge would leave no room in which to
    // count the text's pixels.
    ASSERT_GT(rcTitle.left, 20) << "the title stands after the text";
    // Takes the area as a parameter because text and title are counted separately, in their own
    // colours.
    auto count = [&](CRect rc, bool (*test)(COLORREF)) {
        Canvas c(300, 100, kBackground);
        c.Draw(*hide);
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) n += test(c.Pixel(x, y)) ? 1 : 0;
        return n;
    };
    // The lower bound is 120 because "crtip" is 00A000, whose green is 160; the 180 used for the
    // other two colours would miss it.
    auto green = [](COLORREF p) { return Green(p) > 120 && Red(p) < 90 && Blue(p) < 90; };
    auto blue = [](COLORREF p) { return Blue(p) > 180 && Red(p) < 90; };
    auto red = [](COLORREF p) { return Red(p) > 180 && Blue(p) < 90; };
    const CRect rcText(10, 10, rcTitle.left, 40);
    EXPECT_GT(count(rcText, green), 10) << "the text always shows";
    EXPECT_EQ(count(rcTitle, blue), 0) << "no title before the pointer comes";

    // Over the control but not the title: the title in its normal colour.
    EXPECT_TRUE(hide->OnControlMouseMove(0, CPoint(12, 12)));
    EXPECT_TRUE(hide->IsPointerOver());
    // Pointer-over and state are separate: anywhere on the control brings the title up, but only
    // the title itself gives kHover.
    EXPECT_EQ(hide->GetState(), CHideButton::kNormal);
    EXPECT_GT(count(rcTitle, blue), 5);
    // Over the title: the hover colour.
    EXPECT_TRUE(hide->OnControlMouseMove(0, rcTitle.CenterPoint()));
    EXPECT_EQ(hide->GetState(), CHideButton::kHover);
    EXPECT_GT(count(rcTitle, red), 5);
    // A click on the title: 1 and 2; a press on the text: nothing.
    Click(*hide, rcTitle.CenterPoint());
    EXPECT_EQ(Messages(), (std::vector<UINT>{1, 2}));
    // The point (12, 12) is on the control but left of the title, so neither the press nor the
    // release is reported.
    Click(*hide, CPoint(12, 12));
    EXPECT_TRUE(Messages().empty());
    // Leaving hides the title again.
    EXPECT_TRUE(hide->OnControlMouseMove(0, CPoint(280, 90)));
    EXPECT_FALSE(hide->IsPointerOver());
    EXPECT_EQ(hide->GetShownCell(), 0);
}

}  // namespace
