// The date controls on the X display of the test run, with the gtk backend. A click (through XTest)
// into the date edit opens its calendar, a GtkCalendar under the box; a click on a day of the shown
// month reaches the dialog's handler as the calendar's pick and the box shows the day. A click on the
// date picker's button drops its calendar down in a popup; a day clicked there becomes the picker's
// date in place of its blank start. The dialog with each calendar open is kept as a test artifact.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "platform/Time.h"
#include "shell/AppControls.h"
#include "shell/DuiDateTimeCtrl.h"
#include "shell/MFCDateTime.h"
#include "tests/dui/TestBmp.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0xF0F0F0;
// How far below a calendar's top its third week is drawn (the program's fonts at 96 dots per inch).
constexpr int kThirdWeek = 80;

// The picks the handler hears: (wParam, the box's title then).
class PickLog : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM) override {
        if (strName == u"day" && uMsg == DUI_MSG_CALENDAR_PICK && wParam == uID) picks.push_back(uID);
        return 0;
    }
    std::vector<UINT> picks;
};

class DateControlsGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("skin.bmp", Bmp(420, 320, [](int, int) { return kSkin; }));
        WriteBytes("dlg_dates_gui.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<dlg name=\"dates.gui\" title=\"日期\" width=\"420\" height=\"320\" bkimg=\"skin.bmp\" "
                   "wnd-drag=\"0\"><body>"
                   "<mfcdatetime name=\"day\" pos=\"20,20,220,50\" readonly=\"0\" datetime=\"2024-3-5 9:30:0\" "
                   "crtext=\"000000\" fontwidth=\"14\"/>"
                   "<datetimectrl name=\"picker\" pos=\"240,20,400,46\" default_empty=\"1\"/>"
                   "</body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_dates_gui\" file=\"dlg_dates_gui.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        RegisterAppControlTypes(*system_);
    }
};

TEST_F(DateControlsGuiTest, ADayClickedInTheCalendarReachesTheHandlerAndTheBox) {
    int state = 0;
    CRect rcCalendar;
    std::vector<uint32_t> shot, dropShot;
    CRect rcDropShot;
    CString before, after;
    bool hidden = false, blankBefore = false, blankAfter = true;
    SYSTEMTIME picked{};
    auto ownedLog = std::make_unique<PickLog>();
    auto* log = ownedLog.get();

    guitest::DialogSteps steps(display_, system_, {90, 120, false}, 30s);
    steps.Start([&](CDlgBase& dialog) {
        const CRect& rcWindow = steps.Window();
        auto* day = dynamic_cast<CMFCDateTime*>(dialog.GetControl(CString(u"day")));
        ASSERT_TRUE(day);
        rcCalendar = day->GetCalendarRect();
        switch (state) {
            case 0:  // the dialog is on the screen: press the box
                if (steps.Pixel(300, 200) != kSkin) return;
                before = day->GetTitle();
                steps.Click(CPoint(120, 35));
                state = 1;
                break;
            case 1: {  // the calendar shows under the box
                CMFCMonthCalCtrl* calendar = day->GetCalendar();
                if (!calendar || !::IsWindowVisible(calendar->GetSafeHwnd())) return;
                if (steps.Pixel(rcCalendar.CenterPoint().x, rcCalendar.CenterPoint().y) == kSkin) return;
                shot = Grab(rcWindow);
                // The Wednesday of the grid's third week, which is always a day of the shown month.
                steps.Click(CPoint(rcCalendar.CenterPoint().x, rcCalendar.top + kThirdWeek));
                state = 2;
                break;
            }
            case 2: {  // the pick reached the handler: now the picker's button
                if (log->picks.empty()) return;
                after = day->GetTitle();
                hidden = day->GetCalendar() && !::IsWindowVisible(day->GetCalendar()->GetSafeHwnd());
                auto* picker = dynamic_cast<CDuiDateTimeCtrl*>(dialog.GetControl(CString(u"picker")));
                ASSERT_TRUE(picker && picker->GetPicker());
                blankBefore = picker->GetPicker()->IsBlankShown() != FALSE;
                steps.Click(CPoint(400 - 8, 33));
                state = 3;
                break;
            }
            case 3: {  // its calendar drops down: a day in the middle of its month
                auto* picker = dynamic_cast<CDuiDateTimeCtrl*>(dialog.GetControl(CString(u"picker")));
                HWND drop = picker->GetPicker()->GetMonthCalCtrl();
                if (!drop || !::IsWindowVisible(drop)) return;
                CRect rcDrop;
                ::GetWindowRect(drop, &rcDrop);
                std::vector<uint32_t> centre = Grab(CRect(rcDrop.CenterPoint(), CSize(1, 1)));
                if (centre.empty() || centre[0] == kSkin || centre[0] == 0) return;
                rcDropShot = CRect(rcWindow.left, rcWindow.top, std::max(rcWindow.right, rcDrop.right),
                                   std::max(rcWindow.bottom, rcDrop.bottom));
                dropShot = Grab(rcDropShot);
                guitest::Click(display_, rcDrop.CenterPoint().x, rcDrop.top + kThirdWeek);
                state = 4;
                break;
            }
            case 4: {  // the day is the picker's date
                auto* picker = dynamic_cast<CDuiDateTimeCtrl*>(dialog.GetControl(CString(u"picker")));
                if (picker->GetPicker()->GetMonthCalCtrl()) return;
                blankAfter = picker->GetPicker()->IsBlankShown() != FALSE;
                picker->GetPicker()->GetTime(&picked);
                dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
                state = 5;
                break;
            }
        }
    });
    int result = DuiSystem::ShowDuiDialog(u"dlg_dates_gui", nullptr, CString(), TRUE, 999, [&](CDlgBase* dialog) {
        DuiSystem::RegisterHandler(dialog, std::move(ownedLog), CString(), FALSE);
    });

    ASSERT_EQ(result, IDOK) << "stopped in state " << state;
    const CRect& rcWindow = steps.Window();
    ASSERT_EQ(shot.size(), static_cast<size_t>(rcWindow.Width() * rcWindow.Height()));
    guitest::SaveArtifact(shot, rcWindow.Width(), rcWindow.Height(), "DateControlsGuiTest.png");
    EXPECT_EQ(before, u"2024-03-05");
    // A day of March 2024 other than the box's own, and the calendar put away.
    std::string title = after.ToUtf8();
    EXPECT_EQ(title.substr(0, 8), "2024-03-") << title;
    EXPECT_NE(title, "2024-03-05");
    EXPECT_TRUE(hidden);

    ASSERT_EQ(dropShot.size(), static_cast<size_t>(rcDropShot.Width() * rcDropShot.Height()));
    guitest::SaveArtifact(dropShot, rcDropShot.Width(), rcDropShot.Height(), "DateControlsGuiTest-picker.png");
    EXPECT_TRUE(blankBefore);
    EXPECT_FALSE(blankAfter);
    // A day from the third week of the month the drop-down showed (today's month).
    SYSTEMTIME today;
    GetLocalTime(&today);
    EXPECT_EQ(picked.wYear, today.wYear);
    EXPECT_EQ(picked.wMonth, today.wMonth);
    EXPECT_GE(picked.wDay, 8);
    EXPECT_LE(picked.wDay, 28);
}

}  // namespace
