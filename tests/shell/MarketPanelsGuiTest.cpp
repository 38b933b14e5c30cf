// The application's market panels on the X display of the test run, with the gtk backend: a test skin
// holding a slider pane filled with rows, the trade-strategy chart, the win-rate bubbles and the
// five-day title over its item pane, each filled the way the view that owns it fills it. The dialog as
// the screen shows it is kept as a test artifact.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "dui/controls/DuiScroll.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "shell/AppControls.h"
#include "shell/MarketPanels.h"
#include "shell/SliderPane.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

// Same colour as the full-size rectangle at the bottom of the test skin, so a pixel that differs
// from it was painted by a control above.
constexpr uint32_t kBackground = 0x101418;
// The first value equals the colour already written in the row template, so the second row is the
// one that shows whether the per-row colour took effect.
constexpr uint32_t kRowColors[] = {0x23354D, 0x2C4466};

class MarketPanelsGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        // Both panes use this one row template; FillRows finds its parts by the names row.bk and
        // row.name, so a rename has to be made in both places.
        const std::string row =
            "<div name=\"template\" pos=\"0,0,-0,30\"><rect name=\"row.bk\" pos=\"0,0,-0,-0\" color=\"23354D\"/>"
            "<text name=\"row.name\" pos=\"10,0,-0,-0\" font=\"default\" crtext=\"FFFFFF\" valign=\"middle\"/></div>";
        // The title and the pane below it are both 290 wide (340 to 630) with a virtual width of
        // 500, which leaves 210 to scroll sideways. Keep the two widths equal, or the headings and
        // columns no longer match.
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<dlg name=\"panels.gui\" title=\"市場面板\" width=\"640\" height=\"400\" wnd-drag=\"0\"><body>"
            "<rect pos=\"0,0,-0,-0\" color=\"101418\"/>"
            "<slider_pane name=\"pane\" pos=\"10,10,210,190\" scroll=\"1\" item-bk-name=\"row.bk\">" +
            row +
            "</slider_pane>"
            "<tradestrategy_buysell_history name=\"chart\" pos=\"220,10,630,190\"/>"
            "<main_force_invest_prefer_win_rate name=\"winrate\" pos=\"10,200,330,390\" font=\"default\"/>"
            "<main_force_5_days_title name=\"days.title\" pos=\"340,200,630,226\" virtual-width=\"500\">"
            "<rect pos=\"0,0,500,-0\" color=\"2A2F36\"/>"
            "<text pos=\"10,0,120,-0\" title=\"日期\" font=\"default\" crtext=\"A3AEB2\" valign=\"middle\"/>"
            "<text pos=\"130,0,240,-0\" title=\"買賣超\" font=\"default\" crtext=\"A3AEB2\" valign=\"middle\"/>"
            "<text pos=\"250,0,360,-0\" title=\"均價\" font=\"default\" crtext=\"A3AEB2\" valign=\"middle\"/>"
            "</main_force_5_days_title>"
            "<main_force_5_days_panel name=\"days\" pos=\"340,226,630,390\" scroll=\"1\" virtual-width=\"500\">" +
            row +
            "</main_force_5_days_panel>"
            "</body></dlg>";
        WriteBytes("dlg_panels_gui.xml", xml);
        // Ties the name that the test passes to ShowDuiDialog to the file written above, and
        // supplies the font that the skin calls default.
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"font\" name=\"default\" font=\"general\" size=\"13\"/>"
                   "<res type=\"xml\" name=\"dlg_panels_gui\" file=\"dlg_panels_gui.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        // Has to come before the dialog is shown, because the skin uses the application's own
        // tags, such as slider_pane.
        RegisterAppControlTypes(*system_);
    }

    // Rows in a pane as its view fills it: one item each, placed one under the other.
    static void FillRows(CSliderPane& pane, const std::vector<CString>& names) {
        // Running top edge: the third row gets "0,60,-0,90", and eight rows end at 240, more than
        // the 180 the slider pane shows.
        int top = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            CControlBase* item = pane.AcquireItem();
            ASSERT_NE(item, nullptr);
            CString pos;
            pos.Format(u"0,%d,-0,%d", top, top + 30);
            item->SetPosStr(pos);
            top += 30;
            // Six hex digits and the terminating zero need seven bytes; 0x2C4466 becomes "2C4466",
            // the notation the skin uses.
            char color[8];
            std::snprintf(color, sizeof color, "%06X", kRowColors[i % 2]);
            item->GetControl(CString(u"row.bk"))->SetAttribute(u"color", CString::FromUtf8(color), FALSE);
            if (auto* text = dynamic_cast<CControlBaseFont*>(item->GetControl(CString(u"row.name")))) {
                text->SetTitleAndRedraw(names[i]);
            }
        }
        CString height;
        height.Format(u"%d", top);
        // The total height is known only after the loop, so one refresh at the end serves all the
        // new rows.
        pane.SetAttribute(u"virtual-height", height, FALSE);
        pane.RefreshPosition();
    }

    static void FillChart(CDuiTradeStrategyBuySellHistory& chart) {
        // The 80 values run from about 597 to 704, inside the range of 540 to 720 set below.
        for (int i = 0; i < 80; ++i) chart.m_vecPoints.push_back({0, "", 600 + 40 * std::sin(i / 8.0) + i});
        chart.m_dMinimum = 540;
        chart.m_dMaximum = 720;
        // Gives labels at the points 0, 20, 40 and 60, reading 1日, 21日, 41日 and 61日.
        for (int i = 0; i < 80; i += 20)
            chart.m_vecLabels.push_back({u"", 0, CString::FromUtf8(std::to_string(i + 1) + "日"), i});
        // Listed from high to low in steps of 45; the ends must agree with the maximum and minimum
        // above.
        chart.m_vecYLabels = {u"720", u"675", u"630", u"585", u"540"};
        chart.m_mapMarkers["b1"] = {10, 0};
        chart.m_mapMarkers["s1"] = {30, 1};
        chart.m_mapMarkers["b2"] = {52, 0};
        chart.m_mapMarkers["s2"] = {70, 1};
        // Must be one of the marker keys inserted above.
        chart.m_strHighlightKey = "b2";
        chart.SetControlRect(chart.GetRect());
    }
};

TEST_F(MarketPanelsGuiTest, TheFilledPanelsShowOnTheScreen) {
    if (!Ready()) return;
    int state = 0;
    CRect rcWindow;
    std::vector<uint32_t> shot;
    // The win-rate control receives pointers to these elements, so the vector must not grow and
    // must outlive the dialog's use of them.
    std::vector<WinRateItem> bubbles = {
        {u"外資", 72, 18, 900}, {u"投信", 58, 12, 400}, {u"自營商", 50, 8, 250}, {u"主力", 35, 5, 120}};
    // Takes window coordinates, so rcWindow must be set first; a failed grab yields 0, which
    // equals neither row colour.
    auto pixel = [&](int x, int y) {
        std::vector<uint32_t> p =
            Grab(CRect(rcWindow.left + x, rcWindow.top + y, rcWindow.left + x + 1, rcWindow.top + y + 1));
        return p.empty() ? 0u : p[0];
    };

    // Set up before the dialog is shown, because ShowDuiDialog blocks until the dialog ends and
    // the steps run during that call.
    guitest::DialogSteps steps(display_, system_, {90, 110, false}, 30s);
    steps.Start([&](CDlgBase& dialog) {
        switch (state) {
            case 0: {
                auto* pane = dynamic_cast<CSliderPane*>(dialog.GetControl(CString(u"pane")));
                auto* chart = dynamic_cast<CDuiTradeStrategyBuySellHistory*>(dialog.GetControl(CString(u"chart")));
                auto* winRate = dynamic_cast<CMainForceInvestPreferWinRate*>(dialog.GetControl(CString(u"winrate")));
                auto* title = dynamic_cast<CMainForce5DaysTitle*>(dialog.GetControl(CString(u"days.title")));
                auto* days = dynamic_cast<CMainForce5DaysPanel*>(dialog.GetControl(CString(u"days")));
                // A failure here leaves only the lambda, with state still 0.
                ASSERT_TRUE(pane && chart && winRate && title && days);
                FillRows(*pane, {u"2330 台積電", u"2317 鴻海", u"2454 聯發科", u"2412 中華電", u"2881 富邦金",
                                 u"2882 國泰金", u"1301 台塑", u"2002 中鋼"});
                // Needs the rows from FillRows, since it picks the second item in use.
                pane->SelectItem(pane->m_vecItemsInUse[1]);
                FillChart(*chart);
                for (WinRateItem& bubble : bubbles) winRate->m_vecItems.push_back(&bubble);
                // The ranges enclose the bubbles' values, and the size limits are exactly the
                // smallest and largest third numbers, 120 and 900.
                winRate->m_nXMinimum = 0;
                winRate->m_nXSpan = 20;
                winRate->m_nYMinimum = 20;
                winRate->m_nYMaximum = 90;
                winRate->m_fSizeMinimum = 120;
                winRate->m_fSizeMaximum = 900;
                winRate->m_setYTicks = {20, 40, 60, 80};
                winRate->SetUpdate(FALSE);
                FillRows(*days, {u"12/09  +1,520", u"12/10  -830", u"12/11  +2,140", u"12/12  +460"});
                days->SetTitle(title);
                // The position and the message carry the same offset, 100, which lies within the
                // 210 available.
                days->GetHScrollBar()->SetCurPos(100);
                days->OnMessage(DUI_ID_SCROLL_HORIZONTAL, DuiEvent(DuiEventKind::ScrollPosition, 100, 0));
                dialog.InvalidateRect(nullptr, TRUE);
                // The grab waits for a later step, so the dialog can paint what was just filled
                // in.
                state = 1;
                break;
            }
            case 1:
                rcWindow = steps.Window();
                // Point (110, 15) lies in the first row of the pane that starts at (10, 10). Until
                // the window is in place and that row is painted, the step returns with state
                // unchanged and the next one looks again.
                if (rcWindow.left != 90 || pixel(10 + 100, 10 + 5) != kRowColors[0]) return;
                shot = Grab(rcWindow);
                dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
                state = 2;
                break;
        }
    });
    int result = DuiSystem::ShowDuiDialog(u"dlg_panels_gui", nullptr, CString(), TRUE, 999, nullptr);

    ASSERT_EQ(result, IDOK) << "stopped in state " << state;
    // Guards the indexing in the lambda below, which reads the shot row by row without a bounds
    // check.
    ASSERT_EQ(shot.size(), static_cast<size_t>(rcWindow.Width() * rcWindow.Height()));
    guitest::SaveArtifact(shot, rcWindow.Width(), rcWindow.Height(), "MarketPanelsGuiTest.png");
    const int width = rcWindow.Width();
    auto at = [&](int x, int y) { return shot[static_cast<size_t>(y * width + x)]; };
    // The second row covers 30 to 60 within the pane, so 35 down falls inside it.
    EXPECT_EQ(at(10 + 100, 10 + 30 + 5), kRowColors[1]);
    // The chart's grid and line, the bubbles: the panels drew over the dark background.
    int drawn = 0;
    // This area of 260 by 190 pixels lies wholly inside the win-rate control; 2000 is about four
    // percent of its 49400 pixels.
    for (int y = 200; y < 390; ++y) {
        for (int x = 60; x < 320; ++x) drawn += at(x, y) != kBackground ? 1 : 0;
    }
    EXPECT_GT(drawn, 2000);
}

}  // namespace
