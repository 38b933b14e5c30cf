// The popup window on the headless display: its layered face, its size rules, input to its controls,
// autoclose, and closing: the owner hears the close message, the popup deletes itself, and nothing
// that opened it keeps a pointer to it (the sanitizer run checks every access).
#include "dui/core/DuiDpi.h"
#include "platform/HeadlessDisplay.h"
#include "tests/dui/core/PopupTestSupport.h"

namespace {

namespace hd = platform::headless;

constexpr UINT kCloseMessage = WM_USER + 50;

class DlgPopupTest : public PopupTest {
protected:
    // A popup of the XML, created over the owner at the screen point and shown.
    CCountedPopup* OpenPopup(COwnerDialog* owner, const std::string& xml, CPoint at, CSize size = CSize(120, 80)) {
        WriteXml("popup_test.xml", xml);
        auto* popup = new CCountedPopup(&deleted_);
        popup->SetParentObject(owner);
        popup->LoadXmlFile(u"popup_test.xml");
        EXPECT_TRUE(popup->Create(owner, CRect(at, size), kCloseMessage));
        popup->ShowWindow(SW_SHOW);
        Pump();
        ProbeLog().clear();
        return popup;
    }
    static CRect WindowRect(CWnd* window) {
        CRect rc;
        window->GetWindowRect(&rc);
        return rc;
    }

    int deleted_ = 0;
};

TEST_F(DlgPopupTest, WithoutPictureAOnePixelBlueFrameAroundAWhiteFaceAndBlackShowsThrough) {
    COwnerDialog* owner = OpenOwner();
    // Over the owner's face, away from its buttons.
    CCountedPopup* popup = OpenPopup(owner,
                                     "<popup width=\"120\" height=\"80\">"
                                     "<testbtn name=\"hole\" color=\"0\" pos=\"40,40,60,60\"/></popup>",
                                     CPoint(300, 250));
    CRect rc = WindowRect(popup);
    EXPECT_EQ(rc, CRect(300, 250, 420, 330));
    EXPECT_EQ(hd::ScreenPixel(300, 250) & 0xFFFFFF, 0x0093D1u);
    EXPECT_EQ(hd::ScreenPixel(419, 329) & 0xFFFFFF, 0x0093D1u);
    EXPECT_EQ(hd::ScreenPixel(301, 251) & 0xFFFFFF, 0xFFFFFFu);
    // Black is the colour key: the black control's pixels are transparent.
    EXPECT_EQ(hd::ScreenPixel(350, 300), 0u);
    popup->DestroyWindow();
    Pump();
    EXPECT_EQ(deleted_, 1);
}

TEST_F(DlgPopupTest, ImageModeTakesThePictureSizeWhateverTheAttributesSay) {
    WriteBytes("face.bmp", Bmp(50, 30, [](int, int) { return 0x336699u; }));
    COwnerDialog* owner = OpenOwner();
    CCountedPopup* popup =
        OpenPopup(owner, "<popup bkmode=\"image\" bkimg=\"face.bmp\" width=\"200\" height=\"100\"/>", CPoint(600, 400));
    EXPECT_EQ(WindowRect(popup), CRect(600, 400, 650, 430));
    EXPECT_EQ(popup->GetPopupSize(), CSize(50, 30));
    EXPECT_EQ(hd::ScreenPixel(610, 410) & 0xFFFFFF, 0x336699u);
}

TEST_F(DlgPopupTest, AMissingSideTakesBothFromTheRectangleScaledToTheDisplay) {
    InitDpi(120, 120);
    COwnerDialog* owner = OpenOwner();
    CCountedPopup* popup = OpenPopup(owner, "<popup width=\"200\"/>", CPoint(600, 400), CSize(100, 60));
    EXPECT_EQ(WindowRect(popup).Size(), CSize(125, 75));
}

TEST_F(DlgPopupTest, TheCloseButtonClosesTellsTheOwnerAndNothingKeepsThePopup) {
    COwnerDialog* owner = OpenOwner();
    CControlBase* opener = owner->GetControl(CString(u"opener"));
    WriteXml("popup_test.xml",
             "<popup width=\"120\" height=\"80\"><testbtn name=\"button.close\" pos=\"90,0,120,20\"/></popup>");
    // Opened by a control, then again by the dialog: each holds a checked reference only.
    auto firstPopup = std::make_unique<CCountedPopup>(&deleted_);
    firstPopup->LoadXmlFile(u"popup_test.xml");
    CDlgPopup* first = opener->OpenPopup(std::move(firstPopup), CRect(0, 40, 120, 120), kCloseMessage, TRUE);
    Pump();
    ASSERT_EQ(opener->GetPopup(), first);
    EXPECT_EQ(first->GetParentObject(), opener);

    CRect rc = WindowRect(first);
    ClickAt(rc.left + 100, rc.top + 10);
    EXPECT_EQ(deleted_, 1);
    EXPECT_TRUE(owner->Received(kCloseMessage, 1));
    EXPECT_EQ(opener->GetPopup(), nullptr);
    opener->ClosePopup();  // a second close finds nothing

    auto secondPopup = std::make_unique<CCountedPopup>(&deleted_);
    secondPopup->LoadXmlFile(u"popup_test.xml");
    CDlgPopup* second = owner->OpenDlgPopup(std::move(secondPopup), CRect(0, 0, 120, 80), kCloseMessage, TRUE);
    Pump();
    ASSERT_EQ(owner->GetCurrentPopup(), second);
    rc = WindowRect(second);
    ClickAt(rc.left + 100, rc.top + 10);
    EXPECT_EQ(deleted_, 2);
    EXPECT_EQ(owner->GetCurrentPopup(), nullptr);
    owner->CloseDlgPopup();

    // A popup still open when the dialog closes it: closed through WM_CLOSE, the owner told once.
    auto thirdPopup = std::make_unique<CCountedPopup>(&deleted_);
    thirdPopup->LoadXmlFile(u"popup_test.xml");
    CDlgPopup* third = owner->OpenDlgPopup(std::move(thirdPopup), CRect(0, 0, 120, 80), kCloseMessage, TRUE);
    ASSERT_NE(third, nullptr);
    owner->received.clear();
    owner->CloseDlgPopup();
    Pump();
    EXPECT_EQ(deleted_, 3);
    EXPECT_EQ(owner->received, (std::vector<std::pair<UINT, WPARAM>>{{kCloseMessage, 1}}));
}

TEST_F(DlgPopupTest, APopupWhoseOwnerGoesAwayDeletesItself) {
    COwnerDialog* owner = OpenOwner();
    CCountedPopup* popup = OpenPopup(owner, "<popup width=\"120\" height=\"80\" autoclose=\"0\"/>", CPoint(600, 400));
    owner->OpenDlgPopup(nullptr, CRect(), 0);  // nothing to open
    HWND window = popup->GetSafeHwnd();
    system_->RemoveDuiDialog(owner);
    Pump();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(deleted_, 1);
}

TEST_F(DlgPopupTest, AutocloseClosesOnDeactivationAndWithoutItThePressedControlIsReleased) {
    COwnerDialog* owner = OpenOwner();
    CCountedPopup* popup = OpenPopup(owner, "<popup width=\"120\" height=\"80\"/>", CPoint(600, 400));
    EXPECT_EQ(::GetActiveWindow(), popup->GetSafeHwnd());
    owner->SetActiveWindow();
    Pump();
    EXPECT_EQ(deleted_, 1);
    EXPECT_TRUE(owner->Received(kCloseMessage, 1));

    popup = OpenPopup(owner,
                      "<popup width=\"120\" height=\"80\" autoclose=\"0\">"
                      "<testbtn name=\"held\" pos=\"10,10,60,40\"/></popup>",
                      CPoint(600, 400));
    MoveTo(620, 420);
    hd::PressButton(1);
    Pump();
    owner->SetActiveWindow();
    Pump();
    EXPECT_EQ(deleted_, 1);
    EXPECT_TRUE(::IsWindow(popup->GetSafeHwnd()));
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"held press", "held release -1,-1"}));
    hd::ReleaseButton(1);
    popup->DestroyWindow();
    Pump();
    EXPECT_EQ(deleted_, 2);
}

TEST_F(DlgPopupTest, APressedControlKeepsTheMouseUntilTheRelease) {
    COwnerDialog* owner = OpenOwner();
    CCountedPopup* popup =
        OpenPopup(owner,
                  "<popup width=\"200\" height=\"80\" autoclose=\"0\"><probe name=\"a\" pos=\"0,0,100,80\"/>"
                  "<probe name=\"b\" pos=\"100,0,200,80\"/></popup>",
                  CPoint(600, 400));
    MoveTo(650, 440);
    hd::PressButton(1);
    Pump();
    MoveTo(750, 440);  // over b, with the button held
    ASSERT_NE(popup->GetHoverControl(), nullptr);
    EXPECT_EQ(popup->GetHoverControl()->GetName(), u"a");
    hd::ReleaseButton(1);
    Pump();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"a ldown 50,40", "a lup 150,40"}));
}

TEST_F(DlgPopupTest, AHalfNotchIsZeroStepsDownwards) {
    COwnerDialog* owner = OpenOwner();
    CCountedPopup* popup = OpenPopup(
        owner, "<popup width=\"120\" height=\"80\"><probe name=\"w\" pos=\"0,0,120,80\" consume=\"1\"/></popup>",
        CPoint(600, 400));
    MoveTo(620, 420);
    TakeEvents();
    popup->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, 60)), MAKELPARAM(620, 420));
    popup->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, 240)), MAKELPARAM(620, 420));
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"w wheel 1 0", "w wheel 0 2"}));
}

// A click handler that runs a loop of its own (a dialog opened from a popup's button) while the popup
// closes: the popup is deleted only when its window procedure has returned.
class ModalInClickHandler : public CDuiHandler {
public:
    explicit ModalInClickHandler(std::function<void()> whileInside) : m_whileInside(std::move(whileInside)) {}
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM, LPARAM) override {
        if (strName == u"go" && uMsg == DUI_MSG_CLICKED) m_whileInside();
        return 0;
    }

private:
    std::function<void()> m_whileInside;
};

TEST_F(DlgPopupTest, APopupClosedWhileItsOwnClickRunsIsDeletedAfterwards) {
    COwnerDialog* owner = OpenOwner();
    CCountedPopup* popup =
        OpenPopup(owner, "<popup width=\"120\" height=\"80\"><testbtn name=\"go\" pos=\"0,0,120,80\"/></popup>",
                  CPoint(600, 400));
    HWND window = popup->GetSafeHwnd();
    int deletedInside = -1;
    auto* handler = system_->AddDuiHandler(std::make_unique<ModalInClickHandler>([&] {
        // What a modal dialog's loop does meanwhile: the popup loses the activation and closes.
        owner->SetActiveWindow();
        Pump();
        deletedInside = deleted_;
        EXPECT_FALSE(::IsWindow(window));
    }));
    popup->SetDuiHandler(handler);
    ClickAt(620, 420);
    EXPECT_EQ(deletedInside, 0);
    EXPECT_EQ(deleted_, 1);
    EXPECT_TRUE(owner->Received(kCloseMessage, 1));
}

// A control of a popup shows its tip through the dialog under the popup. When the pointer leaves the
// popup (onto the desktop, where nothing of the program moves any more to tell the tip), the tip goes
// at once; coming back straight onto the same control shows it again, one hover delay later.
TEST_F(DlgPopupTest, ATipOfAPopupGoesWithThePointerAndComesBackWithIt) {
    COwnerDialog* owner = OpenOwner();
    OpenPopup(owner,
              "<popup width=\"120\" height=\"80\" autoclose=\"0\">"
              "<testbtn name=\"tipped\" tip=\"加入自選\" pos=\"10,10,110,70\"/></popup>",
              CPoint(600, 400));
    for (int visit = 1; visit <= 3; ++visit) {
        SCOPED_TRACE(visit);
        MoveTo(640, 430);
        MoveTo(650, 440);
        clock_.AdvanceMs(500);
        Pump();
        ASSERT_TRUE(hd::CurrentTooltip().visible);
        EXPECT_EQ(hd::CurrentTooltip().text, u"加入自選");
        MoveTo(1900, 1000);
        hd::LeaveAllWindows();
        Pump();
        EXPECT_FALSE(hd::CurrentTooltip().visible);
        // Nothing brings it back while the pointer is away.
        clock_.AdvanceMs(1000);
        Pump();
        EXPECT_FALSE(hd::CurrentTooltip().visible);
    }
}

// A popup ticks its controls' animations only while one of them animates, as a dialog does.
TEST_F(DlgPopupTest, TheAnimationTickRunsOnlyWhileAControlAnimates) {
    COwnerDialog* owner = OpenOwner();
    CCountedPopup* popup =
        OpenPopup(owner,
                  "<popup width=\"120\" height=\"80\"><probe name=\"spin\" animate=\"2\" pos=\"0,0,10,10\"/>"
                  "<probe name=\"still\" pos=\"20,0,30,10\"/></popup>",
                  CPoint(300, 250));
    auto* spin = dynamic_cast<CProbeControl*>(popup->GetControl(CString(u"spin")));
    auto* still = dynamic_cast<CProbeControl*>(popup->GetControl(CString(u"still")));
    ASSERT_TRUE(spin && still);
    EXPECT_NE(popup->GetAnimationTimerId(), 0u);
    for (int i = 0; i < 10; ++i) {
        clock_.AdvanceMs(30);
        Pump();
    }
    EXPECT_EQ(spin->ticks, 2);
    EXPECT_EQ(still->ticks, 2);
    EXPECT_EQ(popup->GetAnimationTimerId(), 0u);
    still->AnimateFor(1);
    EXPECT_NE(popup->GetAnimationTimerId(), 0u);
    clock_.AdvanceMs(30);
    Pump();
    EXPECT_EQ(still->ticks, 3);
    EXPECT_EQ(popup->GetAnimationTimerId(), 0u);
    popup->DestroyWindow();
    Pump();
}

TEST_F(DlgPopupTest, AttributesAndTheirResults) {
    CCountedPopup popup(&deleted_);
    struct Case {
        const char16_t* name;
        const char16_t* value;
        HRESULT result;
    };
    const Case cases[] = {
        {u"bkmode", u"mid", 0},
        {u"bkmode", u"tile", E_FAIL},
        {u"bkimg", u"", E_FAIL},
        {u"bkimg", u"skin:none", E_FAIL},
        {u"bkimg", u"missing.png", E_FAIL},
        {u"bkalpha", u"0", 0},
        {u"translucent", u"128", 0},
        {u"width", u"90", 1},
        {u"framesize", u"2", 1},
        {u"width-lt", u"3", 1},
        {u"img-ecm", u"1", 0},
        {u"autoclose", u"0", 1},
        {u"topmost", u"0", 1},
        {u"noframe", u"1", 1},
        {u"name", u"pp", 1},
        {u"unknown", u"1", E_FAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(popup.SetAttribute(c.name, c.value, TRUE), c.result) << CString(c.name).ToUtf8();
    }
    EXPECT_EQ(popup.GetBkMode(), DUI_POPUP_BK_MID);
    EXPECT_FALSE(popup.GetAutoClose());
    EXPECT_FALSE(popup.IsTopMost());
    EXPECT_EQ(popup.GetPopupSize().cx, 90);
}

}  // namespace
