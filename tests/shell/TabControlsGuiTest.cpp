// The tab controls and the hashtag buttons on the X display of the test run, with the gtk backend: a
// dialog with a tab strip, the application's function tabs and a row of hashtag chips. Clicks on tabs
// (through XTest) switch the pages the screen shows; the dialog as shown is kept as a test artifact.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dui/controls/DuiTabCtrl.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "shell/AppControls.h"
#include "shell/FunctionTabCtrl.h"
#include "tests/dui/TestBmp.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0xF0F0F0;
constexpr uint32_t kStrip = 0x1F3A5F;
constexpr uint32_t kPageColors[] = {0xC03030, 0x30A040, 0x3050C0};
constexpr uint32_t kFunctionPageColors[] = {0xE0A020, 0x8040A0};

class TabControlsGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("skin.bmp", Bmp(520, 330, [](int, int) { return kSkin; }));
        // The tab look: the hover and the current frame, each 80 by 28.
        WriteBytes("hover.bmp", Bmp(160, 28, [](int x, int y) {
                       bool edge = y >= 25;
                       return x < 80 ? (edge ? 0x5DA9F2u : 0x2A4A70u) : (edge ? 0xFFB600u : 0x2A4A70u);
                   }));
        auto page = [](const char* name, const char* title, uint32_t color) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06X", color);
            return std::string("<tab name=\"") + name + "\" title=\"" + title +
                   "\" pos=\"0,28,-0,-0\">"
                   "<rect pos=\"0,0,-0,-0\" color=\"" +
                   hex + "\"/></tab>";
        };
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<dlg name=\"tabs.gui\" title=\"分頁\" width=\"520\" height=\"330\" bkimg=\"skin.bmp\" "
            "wnd-drag=\"0\"><body>"
            "<rect pos=\"10,10,250,38\" color=\"1F3A5F\"/>"
            "<tabctrl name=\"tabs\" pos=\"10,10,250,170\" tab-height=\"28\" item-width=\"80\" "
            "img-hover=\"hover.bmp\" "
            "crtext=\"DDE3EB\" crpush=\"FFFFFF\" fontwidth=\"15\">" +
            page("t1", "報價", kPageColors[0]) + page("t2", "下單", kPageColors[1]) +
            page("t3", "帳務", kPageColors[2]) +
            "</tabctrl>"
            "<rect pos=\"270,10,510,38\" color=\"1F3A5F\"/>"
            "<functabctrl name=\"func\" pos=\"270,10,510,170\" tab-height=\"28\" item-width=\"80\" "
            "img-hover=\"hover.bmp\" "
            "crtext=\"DDE3EB\" crpush=\"FFFFFF\" fontwidth=\"15\">" +
            page("f1", "自選股", kFunctionPageColors[0]) + page("f2", "排行", kFunctionPageColors[1]) +
            "</functabctrl>"
            "<tagbtn name=\"tag1\" title=\"#半導體\" pos=\"10,200,110,226\" fontwidth=\"14\"/>"
            "<tagbtn name=\"tag2\" title=\"#航運\" pos=\"115,200,195,226\" fontwidth=\"14\"/>"
            "<tagbtn name=\"tag3\" title=\"#金融\" pos=\"200,200,280,226\" fontwidth=\"14\"/>"
            "<tagbtn name=\"tag4\" title=\"#AI\" pos=\"285,200,345,226\" fontwidth=\"14\"/>"
            "<textbtn name=\"more\" title=\"更多\" pos=\"360,200,420,226\" fontwidth=\"14\" "
            "valign=\"middle\"/>"
            "</body></dlg>";
        WriteBytes("dlg_tabs_gui.xml", xml);
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_tabs_gui\" file=\"dlg_tabs_gui.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        RegisterAppControlTypes(*system_);
    }
};

TEST_F(TabControlsGuiTest, ClicksOnTabsSwitchThePagesOnTheScreen) {
    int state = 0;
    std::vector<uint32_t> shot;
    std::vector<int> selections;

    guitest::DialogSteps steps(display_, system_, {60, 80, false}, 30s);
    steps.Start([&](CDlgBase& dialog) {
        const CRect& rcWindow = steps.Window();
        auto* tabs = dynamic_cast<CDuiTabCtrl*>(dialog.GetControl(CString(u"tabs")));
        auto* func = dynamic_cast<CFunctionTabCtrl*>(dialog.GetControl(CString(u"func")));
        ASSERT_TRUE(tabs && func);
        switch (state) {
            case 0:  // the first pages are on the screen: click the third tab of the strip
                if (steps.Pixel(100, 100) != kPageColors[0] || steps.Pixel(360, 100) != kFunctionPageColors[0]) return;
                steps.Click(CPoint(10 + 200, 10 + 14));
                state = 1;
                break;
            case 1:  // its page shows: click the second function tab
                if (steps.Pixel(100, 100) != kPageColors[2]) return;
                selections.push_back(tabs->GetSelectItem());
                steps.Click(CPoint(270 + 120, 10 + 14));
                state = 2;
                break;
            case 2:  // the function page shows: hover the chips, then keep the picture
                if (steps.Pixel(360, 100) != kFunctionPageColors[1]) return;
                selections.push_back(func->GetSelectItem());
                steps.MoveTo(CPoint(150, 213));
                state = 3;
                break;
            case 3:
                if ((steps.Pixel(125, 213) & 0xFF0000) != 0xFF0000) return;  // the hovered chip is orange
                shot = Grab(rcWindow);
                dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
                state = 4;
                break;
        }
    });
    int result = DuiSystem::ShowDuiDialog(u"dlg_tabs_gui", nullptr, CString(), TRUE, 999, nullptr);

    ASSERT_EQ(result, IDOK) << "stopped in state " << state;
    const CRect& rcWindow = steps.Window();
    ASSERT_EQ(shot.size(), static_cast<size_t>(rcWindow.Width() * rcWindow.Height()));
    guitest::SaveArtifact(shot, rcWindow.Width(), rcWindow.Height(), "TabControlsGuiTest.png");
    EXPECT_EQ(selections, (std::vector<int>{2, 1}));
    const int width = rcWindow.Width();
    auto at = [&](int x, int y) { return shot[static_cast<size_t>(y * width + x)]; };
    // The current tab's look: its frame of the hover picture, under the third tab.
    EXPECT_EQ(at(10 + 160 + 5, 10 + 26), 0xFFB600u);
    EXPECT_EQ(at(10 + 5, 10 + 26), kStrip);
    // The chips: black pills, the hovered one orange.
    EXPECT_EQ(at(10 + 8, 213), 0x000000u);
    EXPECT_EQ(at(200 + 8, 213), 0x000000u);
}

}  // namespace
