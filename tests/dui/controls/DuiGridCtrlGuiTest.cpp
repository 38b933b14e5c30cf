// A grid of 10,000 rows in a skin dialog on the X display of the test run, with the gtk backend: the
// wheel and the scroll bar scroll it, a header click sorts it and a double click on a row reaches the
// dialog's handler; the grid as the screen showed it is kept as a test artifact.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dui/controls/DuiGridCtrl.h"
#include "dui/controls/DuiScroll.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "tests/dui/TestBmp.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0x3366AA;
constexpr int kRows = 10000;

class GridHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM wParam, LPARAM) override {
        if (strName == u"grid" && uMsg == DUI_MSG_ITEM_DBLCLK) doubleClicked.push_back(static_cast<int>(wParam));
        return 0;
    }
    std::vector<int> doubleClicked;
};

class DuiGridCtrlGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("skin.bmp", Bmp(600, 460, [](int, int) { return kSkin; }));
        const uint32_t looks[] = {0xD8D8D8, 0x808890, 0x606870, 0x404850};
        WriteBytes("scroll.bmp", Bmp(40, 30, [&](int x, int) { return looks[x / 10]; }));
        // Row i shows 10000 - i first: sorted ascending, row 0 shows "1".
        std::string rows;
        rows.reserve(kRows * 120);
        for (int i = 0; i < kRows; ++i) {
            rows += "<row><item title=\"" + std::to_string(kRows - i) + "\"/><item title=\"第" + std::to_string(i) +
                    "列\"/><item title=\"台積電\"/></row>";
        }
        WriteBytes(
            "dlg_grid_gui.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<dlg name=\"grid.gui\" width=\"600\" height=\"460\" bkimg=\"skin.bmp\" wnd-drag=\"0\"><body>"
            "<gridctrl name=\"grid\" pos=\"10,20,590,440\" header-height=\"30\" row-height=\"24\" sort-click=\"1\" "
            "crheader-bk=\"203040\" crheader=\"FFFFFF\" crsep=\"C0C0C0\" crrowhover=\"FFE0A0\" bk-transparent=\"100\" "
            "scroll-width=\"10\" img-scroll=\"scroll.bmp\">"
            "<column title=\"編號\" width=\"150\"/><column title=\"名稱\" width=\"200\"/><column title=\"公司\"/>" +
                rows + "</gridctrl></body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_grid_gui\" file=\"dlg_grid_gui.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }
};

TEST_F(DuiGridCtrlGuiTest, WheelScrollBarHeaderAndDoubleClick) {
    if (!Ready()) return;
    auto ownedHandler = std::make_unique<GridHandler>();
    auto* handler = ownedHandler.get();
    int state = 0;
    int barPosition = 0;
    std::vector<uint32_t> shot;
    CDuiGridCtrl* grid = nullptr;

    // Loading 10,000 rows under the sanitizers on a busy machine takes a while: the minute for the
    // steps counts from the first step, once the dialog is up.
    guitest::DialogSteps steps(display_, system_, {60, 80}, 60s);
    steps.Start([&](CDlgBase& dialog) {
        if (state == 0) {
            if (!handler->GetDuiObject())
                DuiSystem::RegisterHandler(&dialog, std::move(ownedHandler), CString(), FALSE);
            grid = dynamic_cast<CDuiGridCtrl*>(dialog.GetControl(CString(u"grid")));
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(grid->GetRowCount(), kRows);
            if (steps.Pixel(3, 3) != kSkin) return;
            const CPoint inside = steps.Screen(CPoint(200, 200));
            guitest::WheelDown(display_, inside.x, inside.y);
            state = 1;
        } else if (state == 1) {
            // The wheel moved the bar and the rows in view.
            if (grid->GetVScrollBar()->m_nCurrentPos <= 0 || grid->GetFirstViewRow() <= 0) return;
            barPosition = grid->GetVScrollBar()->m_nCurrentPos;
            // A press in the bar's channel, below its thumb, moves a page down.
            const CRect bar = grid->GetVScrollBar()->GetRect();
            steps.Click(CPoint(bar.CenterPoint().x, bar.bottom - 20));
            state = 2;
        } else if (state == 2) {
            if (grid->GetVScrollBar()->m_nCurrentPos <= barPosition) return;
            // The header of the first column sorts it ascending (numbers as numbers).
            steps.Click(CPoint(80, 35));
            state = 3;
        } else if (state == 3) {
            if (grid->GetSortColumn() != 0 || grid->GetSubItem(0, 0)->strTitle != u"1") return;
            ASSERT_EQ(grid->GetSubItem(kRows - 1, 0)->strTitle, CString(u"10000"));
            // Back to the top, then a double click on the third row.
            grid->GetVScrollBar()->SetCurPos(0);
            grid->UpdateControl(TRUE, FALSE);
            steps.DoubleClick(CPoint(200, 20 + 30 + 2 * 24 + 12));
            state = 4;
        } else if (state == 4) {
            if (handler->doubleClicked.empty()) return;
            shot = Grab(steps.Window());
            dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
            state = 5;
        }
    });
    int result = DuiSystem::ShowDuiDialog(u"dlg_grid_gui", nullptr, CString(), TRUE, 999, nullptr);

    ASSERT_EQ(result, IDOK) << "stopped at step " << state;
    guitest::SaveArtifact(shot, steps.Window().Width(), steps.Window().Height(), "DuiGridCtrlGuiTest.png");
    EXPECT_EQ(handler->doubleClicked.front(), 2);
}

}  // namespace
