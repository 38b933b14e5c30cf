// The skin chooser: it opens under the dialog's skin button, switches its two pages once per page,
// hands a picked picture or colour to the dialog before the press returns and posts the request for
// a picture file, which the dialog handles after the press.
#include <functional>

#include "dui/core/DlgSkin.h"
#include "platform/HeadlessDisplay.h"
#include "tests/dui/core/PopupTestSupport.h"

namespace {

// A box of pictures or colours: a press reports the pick (a colour), then logs that the report came
// back.
class CSkinBoxProbe : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"skinbox", CControlBaseFont)

public:
    using CControlBaseFont::CControlBaseFont;
    BOOL OnControlLButtonDown(UINT, CPoint point) override {
        if (!m_rc.PtInRect(point)) return FALSE;
        SendParentMessage(DuiEvent(DuiEventKind::Pressed, DuiSkinChoice::OfColor(RGB(0x33, 0x66, 0x99))));
        ProbeLog().push_back(m_strName.ToUtf8() + " returned");
        return TRUE;
    }
    void DrawControl(CDC& dc, CRect) override { dc.FillSolidRect(&m_rc, RGB(200, 200, 200)); }
};

// The application's handler: logs each choice it is given to keep.
class CSkinKeeper : public CDuiHandler {
public:
    BOOL KeepSkinChoice(const DuiSkinChoice& choice) override {
        ProbeLog().push_back("choice kept");
        kept.push_back(choice);
        return TRUE;
    }
    std::vector<DuiSkinChoice> kept;
};

class DlgSkinTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        keeper_ = system_->AddDuiHandler(std::make_unique<CSkinKeeper>());
        system_->AddControlFactory(DuiFactoryEntry<CSkinBoxProbe>());
        AddDialog("dlg_skinned",
                  "<dlg name=\"skinned\" width=\"400\" height=\"300\"><base>"
                  "<testbtn name=\"button.skin\" pos=\"300,0,330,20\"/></base><body/></dlg>");
        WriteXml("skin_chooser.xml",
                 "<popup width=\"200\" height=\"150\">"
                 "<testbtn name=\"skin.button.image\" pos=\"10,10,50,30\"/>"
                 "<testbtn name=\"skin.button.color\" pos=\"60,10,100,30\"/>"
                 "<testbtn name=\"skin.pic.select\" pos=\"10,32,50,34\"/>"
                 "<testbtn name=\"skin.button.customize\" pos=\"150,10,190,30\"/>"
                 "<skinbox name=\"skin.box.image\" pos=\"10,40,190,140\"/>"
                 "<skinbox name=\"skin.box.color\" pos=\"10,40,190,140\" show=\"0\"/></popup>");
        extraResources_ = "<res type=\"xml\" name=\"dlg_skin\" file=\"skin_chooser.xml\"/>\n";
        ReloadSkin();
    }

    // The chooser that the dialog's skin button opened (the active window).
    CDlgSkin* OpenChooser(COwnerDialog* dialog) {
        dialog->OnSkin();
        Pump();
        ProbeLog().clear();
        return dynamic_cast<CDlgSkin*>(CWnd::FromHandlePermanent(::GetActiveWindow()));
    }
    // What the chooser's controls and the dialog's 1025 handler logged, without the dialog's own steps.
    static std::vector<std::string> Steps() {
        std::vector<std::string> steps;
        for (const std::string& line : ProbeLog()) {
            if (line.rfind("dlg ", 0) != 0) steps.push_back(line);
        }
        return steps;
    }
    void ClickControl(CDlgSkin* chooser, const char16_t* name) {
        CRect rc = chooser->GetControl(CString(name))->GetRect();
        CPoint point = ScreenOf(chooser, rc.CenterPoint().x, rc.CenterPoint().y);
        MoveTo(point.x, point.y);
        ClickAt(point.x, point.y);
    }
    CSkinKeeper* keeper_ = nullptr;
};

TEST_F(DlgSkinTest, OpensUnderTheSkinButtonAndSwitchesEachPageOnce) {
    auto* dialog = static_cast<COwnerDialog*>(Open("dlg_skinned"));
    CDlgSkin* chooser = OpenChooser(dialog);
    ASSERT_NE(chooser, nullptr);
    CRect rc;
    chooser->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), ScreenOf(dialog, 300 - 95, 20));
    EXPECT_EQ(chooser->GetCurrentPage(), DUI_SKIN_PAGE_PICTURES);

    CControlBase* marker = chooser->GetControl(CString(u"skin.pic.select"));
    ClickControl(chooser, u"skin.button.color");
    ClickControl(chooser, u"skin.button.color");
    EXPECT_EQ(chooser->GetCurrentPage(), DUI_SKIN_PAGE_COLORS);
    EXPECT_EQ(marker->GetRect().left, 50) << "moved 40 to the right once";
    EXPECT_FALSE(chooser->GetControl(CString(u"skin.box.image"))->GetVisible());
    EXPECT_TRUE(chooser->GetControl(CString(u"skin.box.color"))->GetVisible());

    ClickControl(chooser, u"skin.button.image");
    EXPECT_EQ(chooser->GetCurrentPage(), DUI_SKIN_PAGE_PICTURES);
    EXPECT_EQ(marker->GetRect().left, 10);
    EXPECT_TRUE(chooser->GetControl(CString(u"skin.box.image"))->GetVisible());
}

TEST_F(DlgSkinTest, APickIsSentBeforeThePressReturnsAndTheFileRequestIsPosted) {
    auto* dialog = static_cast<COwnerDialog*>(Open("dlg_skinned"));
    dialog->onPrivate = [&](UINT message, WPARAM wParam, LPARAM) {
        if (message == DUI_WM_SKIN) ProbeLog().push_back("dialog 1025 " + std::to_string(wParam));
    };
    CDlgSkin* chooser = OpenChooser(dialog);
    ASSERT_NE(chooser, nullptr);
    ClickControl(chooser, u"skin.box.image");
    // The dialog shows and keeps the pick before the press returns; the chooser closes after it (its
    // close notice, 1025 with 1, comes last).
    EXPECT_EQ(Steps(), (std::vector<std::string>{"choice kept", "skin.box.image returned", "dialog 1025 1"}));
    EXPECT_EQ(keeper_->kept, std::vector<DuiSkinChoice>{DuiSkinChoice::OfColor(RGB(0x33, 0x66, 0x99))});
    EXPECT_EQ(dialog->GetBackgroundColor(), RGB(0x33, 0x66, 0x99));

    chooser = OpenChooser(dialog);
    ASSERT_NE(chooser, nullptr);
    CRect rc = chooser->GetControl(CString(u"skin.button.customize"))->GetRect();
    CPoint point = ScreenOf(chooser, rc.CenterPoint().x, rc.CenterPoint().y);
    MoveTo(point.x, point.y);
    platform::headless::PressButton(1);
    MSG msg;
    // Only the press: the posted request waits for the loop.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        bool press = msg.message == WM_LBUTTONDOWN;
        DispatchMessage(&msg);
        if (press) break;
    }
    EXPECT_EQ(Steps(), (std::vector<std::string>{"skin.button.customize press"}));
    platform::headless::ReleaseButton(1);
    Pump();
    std::vector<std::string> steps = Steps();
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[1], "dialog 1025 1002");
}

// The chooser closes once its pick has reached the dialog, once the file request is on its way, and on
// Escape without a pick.
TEST_F(DlgSkinTest, APickTheFileRequestOrEscapeClosesTheChooser) {
    auto* dialog = static_cast<COwnerDialog*>(Open("dlg_skinned"));
    std::vector<WPARAM> requests;
    dialog->onPrivate = [&](UINT message, WPARAM wParam, LPARAM) {
        if (message == DUI_WM_SKIN) requests.push_back(wParam);
    };
    struct Case {
        const char* what;
        std::function<void(CDlgSkin*)> act;
        size_t kept;                   // choices the dialog kept
        std::vector<WPARAM> requests;  // what reached the dialog's window, the chooser's close notice (1) last
    } cases[] = {
        {"a pick", [&](CDlgSkin* chooser) { ClickControl(chooser, u"skin.box.image"); }, 1, {1}},
        {"the file request",
         [&](CDlgSkin* chooser) { ClickControl(chooser, u"skin.button.customize"); },
         0,
         {DUI_SKIN_OPEN_FILE, 1}},
        {"Escape", [&](CDlgSkin*) { platform::headless::TapKey(0xff1b); }, 0, {1}},
    };
    for (const Case& c : cases) {
        CDlgSkin* chooser = OpenChooser(dialog);
        ASSERT_NE(chooser, nullptr) << c.what;
        const HWND window = chooser->GetSafeHwnd();
        requests.clear();
        keeper_->kept.clear();
        c.act(chooser);
        Pump();
        EXPECT_FALSE(::IsWindow(window)) << c.what;
        EXPECT_EQ(keeper_->kept.size(), c.kept) << c.what;
        EXPECT_EQ(requests, c.requests) << c.what;
    }
}

TEST_F(DlgSkinTest, WithoutASkinButtonNothingOpens) {
    auto* dialog = static_cast<COwnerDialog*>(Open("dlg_owner"));
    HWND active = ::GetActiveWindow();
    EXPECT_FALSE(DuiOpenSkinChooser(dialog));
    EXPECT_EQ(::GetActiveWindow(), active);
}

}  // namespace
