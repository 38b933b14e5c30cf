// The application's focus-highlight edit and date controls in a skin dialog of the headless display.
// The highlight edit's looks follow the focus and the pointer as its table says; the date edit shows
// its date, checks the dates a skin gives, opens its calendar when pressed (never while read-only, nor
// when its page is shown) and takes the day chosen there; the date picker is a native child of the
// dialog that reports its keys when asked and shows a blank until its date first changes.
#include <memory>
#include <string>
#include <vector>

#include "dui/controls/VornelEdit4Dui.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiPanel.h"
#include "platform/DateTimeCtrl.h"
#include "shell/AppControls.h"
#include "shell/DuiDateTimeCtrl.h"
#include "shell/FocusHighLightEdit.h"
#include "shell/MFCDateTime.h"
#include "tests/dui/TestBmp.h"
#include "tests/dui/core/DialogTestSupport.h"

namespace {

namespace hl = platform::headless;

constexpr unsigned kUp = 0xff52, kF4 = 0xffc1;

SYSTEMTIME Date(int year, int month, int day, int hour = 0) {
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    return st;
}

// Records the controls' events as "name msg wParam" (pointer moves and the dialog's broadcasts left out).
class EventLog : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM wParam, LPARAM) override {
        if (uMsg == DUI_MSG_MOUSE_LEAVE || uMsg == DUI_MSG_SIZE_CHANGED || uMsg == DUI_MSG_DLG_LBUTTON_DOWN) return 0;
        // 7 is the date edit's calendar notice; from other controls it is a pointer move.
        if (uMsg == DUI_MSG_MOUSE_MOVE && strName != u"day") return 0;
        events.push_back(strName.ToUtf8() + " " + std::to_string(uMsg) + " " + std::to_string(wParam));
        return 0;
    }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

class DateControlsTest : public DialogTest {
protected:
    DateControlsTest() {
        AddDialog("dlg_dates",
                  "<dlg name=\"dates\" width=\"420\" height=\"360\" wnd-drag=\"0\"><base></base><body>"
                  "<fhl_edit name=\"acct\" pos=\"20,20,220,50\" duimsg=\"focuschange\"/>"
                  "<fhl_edit name=\"pwd\" pos=\"20,60,220,90\" small-image=\"eye.bmp\" password=\"1\"/>"
                  "<probe name=\"other\" pos=\"250,20,350,50\"/>"
                  "<datetimectrl name=\"picker\" pos=\"20,100,180,126\" default_empty=\"1\" notify_duimsg=\"1\"/>"
                  "<datetimectrl name=\"quiet\" pos=\"200,100,360,126\" notify_duimsg=\"0\"/>"
                  "<mfcdatetime name=\"day\" pos=\"20,140,220,170\" readonly=\"0\" "
                  "datetime=\"2024-3-5 9:7:2\" value=\"tomorrow\" duimsg=\"mousemove\"/>"
                  "<mfcdatetime name=\"fixed\" pos=\"240,140,380,170\"/>"
                  "</body></dlg>");
        // A date edit on a page (a panel) that is hidden and shown.
        AddDialog("dlg_page_date",
                  "<dlg name=\"paged\" width=\"420\" height=\"360\" wnd-drag=\"0\"><body>"
                  "<div name=\"page\" pos=\"0,0,420,360\"><mfcdatetime name=\"onpage\" pos=\"20,140,220,170\" "
                  "readonly=\"0\" datetime=\"2024-3-5 9:7:2\"/></div>"
                  "</body></dlg>");
        // A date edit that queues its events as tasks ("taskmsg").
        AddDialog("dlg_queued_date",
                  "<dlg name=\"queued\" width=\"420\" height=\"360\" wnd-drag=\"0\"><body>"
                  "<mfcdatetime name=\"queued\" pos=\"20,140,220,170\" readonly=\"0\" "
                  "datetime=\"2024-3-5 9:7:2\" taskmsg=\"1\"/>"
                  "</body></dlg>");
    }
    void SetUp() override {
        DialogTest::SetUp();
        // The small image: four frames of 16 by 16.
        WriteBytes("eye.bmp", Bmp(64, 16, [](int x, int) { return 0x102030u * static_cast<uint32_t>(x / 16 + 1); }));
        RegisterAppControlTypes(*system_);
        dialog_ = Open("dlg_dates");
        ASSERT_TRUE(dialog_);
        // The tests start from fields the user has not entered yet (the dialog gave its first one the
        // keyboard when it opened).
        dialog_->SetFocusControl(nullptr);
        Pump();
        log_ = DuiSystem::RegisterHandler(dialog_, std::make_unique<EventLog>(), CString(), FALSE);
    }
    template <class T>
    T* Control(const char16_t* name) {
        return dynamic_cast<T*>(dialog_->GetControl(CString(name)));
    }
    void ClickAt(int x, int y) {
        MoveTo(dialog_, x, y);
        Press();
        Release();
    }

    // Opens the date edit's calendar and chooses the day with the pointer away from it, so that the
    // pick is at the calendar's centre (`centre`). Only the calendar's own messages run: a queued
    // task waits for the next pump. FALSE when no calendar opened or the day could not be chosen.
    bool PickAwayFromTheCalendar(CMFCDateTime* day, SYSTEMTIME date, CPoint& centre) {
        hl::MovePointer(0, 0);
        Pump();
        day->ShowCalendar();
        if (!day->GetCalendar()) return false;
        centre = day->GetCalendarRect().CenterPoint();
        HWND calendar = day->GetCalendar()->GetSafeHwnd();
        if (!platform::ChooseMonthCalendarDate(calendar, date)) return false;
        MSG msg;
        while (PeekMessage(&msg, calendar, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        return true;
    }

    CProbeDialog* dialog_ = nullptr;
    EventLog* log_ = nullptr;
};

// ---- The focus-highlight edit ----------------------------------------------------------------------------

TEST_F(DateControlsTest, TheHighlightFollowsFocusAndPointerAsItsTableSays) {
    auto* acct = Control<CFocusHighLightEdit>(u"acct");
    auto* other = dialog_->GetControl(CString(u"other"));
    ASSERT_TRUE(acct && other);
    EXPECT_EQ(CString(acct->GetClassName()), u"fhl_edit");
    EXPECT_EQ(CString(acct->GetBaseClassName()), u"edit");
    EXPECT_TRUE(acct->IsClass(u"edit"));

    struct Step {
        const char* what;
        std::function<void()> act;
        int active, look;  // A, and S = B
        bool editing;
    };
    const Step steps[] = {
        {"pointer elsewhere", [&] { MoveTo(dialog_, 300, 35); }, 0, 0, false},
        // Tabbing in: the focus arrives without a press.
        {"focus gained", [&] { dialog_->SetFocusControl(acct); }, 1, 1, true},
        {"pointer over it", [&] { MoveTo(dialog_, 100, 35); }, 1, 1, true},
        {"pointer leaves the focused box", [&] { MoveTo(dialog_, 300, 35); }, 1, 1, true},
        {"pointer back", [&] { MoveTo(dialog_, 100, 35); }, 1, 1, true},
        // Tabbing out with the pointer still over it: the normal look until the pointer moves.
        {"focus lost", [&] { dialog_->SetFocusControl(other); }, 0, 0, false},
        {"pointer moves inside", [&] { MoveTo(dialog_, 110, 35); }, 0, 1, false},
        {"pointer leaves, not the focus", [&] { MoveTo(dialog_, 300, 35); }, 0, 0, false},
        // A click: the focus sets A, the press in the text area clears it.
        {"click into it", [&] { ClickAt(100, 35); }, 0, 1, false},
        {"disabled", [&] { acct->SetDisable(TRUE); }, 0, 3, false},
        {"pointer over it while disabled", [&] { MoveTo(dialog_, 120, 35); }, 0, 3, false},
        {"enabled again, still the focus", [&] { acct->SetDisable(FALSE); }, 0, 1, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(acct->GetActiveFlag(), step.active) << step.what;
        EXPECT_EQ(acct->GetImageState(), step.look) << step.what;
        EXPECT_EQ(acct->GetBackState(), step.look) << step.what;
        EXPECT_EQ(acct->IsEditing() != FALSE, step.editing) << step.what;
    }
}

TEST_F(DateControlsTest, TheHighlightEditOpensItsNativeEditAndReportsItsParts) {
    auto* acct = Control<CFocusHighLightEdit>(u"acct");
    auto* pwd = Control<CFocusHighLightEdit>(u"pwd");
    ASSERT_TRUE(acct && pwd);
    dialog_->SetFocusControl(acct);
    ASSERT_TRUE(acct->GetEditWnd());
    EXPECT_TRUE(::IsWindowVisible(acct->GetEditWnd()->GetSafeHwnd()));
    EXPECT_EQ(::GetFocus(), acct->GetEditWnd()->GetSafeHwnd());
    EXPECT_EQ(log_->Take(), (std::vector<std::string>{"acct 19 1"}));
    // Disabling takes the native edit away.
    acct->SetDisable(TRUE);
    EXPECT_EQ(acct->GetEditWnd(), nullptr);
    acct->SetDisable(FALSE);

    // The small image (right end, 16 pixels): over it and off it no event; a press toggles A and
    // hides the native edit, a press in the text area clears A.
    MoveTo(dialog_, 210, 75);
    MoveTo(dialog_, 100, 75);
    MoveTo(dialog_, 210, 75);
    MoveTo(dialog_, 300, 75);
    EXPECT_TRUE(log_->Take().empty());
    ClickAt(100, 75);
    EXPECT_EQ(pwd->GetActiveFlag(), 0);
    ASSERT_TRUE(pwd->GetEditWnd());
    MoveTo(dialog_, 210, 75);
    Press();
    EXPECT_TRUE(pwd->IsSmallImagePressed());
    EXPECT_EQ(pwd->GetActiveFlag(), 1);
    EXPECT_FALSE(::IsWindowVisible(pwd->GetEditWnd()->GetSafeHwnd()));
    Release();
    EXPECT_FALSE(pwd->IsSmallImagePressed());
    ClickAt(210, 75);
    EXPECT_EQ(pwd->GetActiveFlag(), 0);
    std::vector<std::string> events = log_->Take();
    EXPECT_EQ(events, (std::vector<std::string>{"acct 19 0", "pwd 6 2", "pwd 6 2", "pwd 6 1", "pwd 6 1", "pwd 6 1",
                                                "pwd 6 1"}));
}

// ---- The date edit -------------------------------------------------------------------------------------

TEST_F(DateControlsTest, DatesFromTheSkinAreCheckedAndShownAsYearMonthDay) {
    auto* day = Control<CMFCDateTime>(u"day");
    ASSERT_TRUE(day);
    // "datetime" 2024-3-5 9:7:2; the "value" after it does not change the date.
    EXPECT_EQ(day->GetTitle(), u"2024-03-05");
    EXPECT_FALSE(day->IsKeywordMode());
    EXPECT_EQ(day->GetValueKeyword(), 3);

    struct Case {
        const char* value;
        bool accepted;
        const char* title;
    };
    const Case cases[] = {
        {"2024-2-29", true, "2024-02-29"},
        {"2024-12-31 23:59:59", true, "2024-12-31"},
        {"", false, nullptr},
        {"2023-2-29", false, nullptr},  // no such day
        {"2024-13-1 0:0:0", false, nullptr},
        {"2024-4-31", false, nullptr},
        {"2024-3-5 24:00:00", false, nullptr},
        {"2024/3/5", false, nullptr},
        {"昨天", false, nullptr},
        // Numbers too large for any date are refused, not wrapped into one (2^32 + 2001 would read as
        // the year 2001).
        {"4294969297-01-01", false, nullptr},
        {"2001-4294967297-01", false, nullptr},
        {"2001-01-4294967297", false, nullptr},
        {"2001-01-01 4294967296:00:00", false, nullptr},
        {"2001-01-01 00:00:99999999999999999999", false, nullptr},
    };
    for (const Case& c : cases) {
        CMFCDateTime edit(dialog_->GetSafeHwnd(), dialog_);
        edit.SetTitle(u"before");
        HRESULT hr = edit.SetAttribute(u"datetime", CString::FromUtf8(c.value), TRUE);
        EXPECT_EQ(hr >= 0, c.accepted) << c.value;
        EXPECT_EQ(edit.GetTitle().ToUtf8(), c.accepted ? c.title : "before") << c.value;
        EXPECT_EQ(edit.IsKeywordMode() == FALSE, c.accepted) << c.value;
    }
    CMFCDateTime edit(dialog_->GetSafeHwnd(), dialog_);
    EXPECT_LT(edit.SetAttribute(u"value", u"today", TRUE), 0);
    EXPECT_EQ(edit.SetAttribute(u"value", u"yestoday", TRUE), 1);
    EXPECT_EQ(edit.GetValueKeyword(), 1);
}

TEST_F(DateControlsTest, KeywordsNameTodayAndTheDaysAroundIt) {
    // The first of March of a leap year: yesterday is the 29th of February.
    clock_.SetLocalTime(Date(2024, 3, 1, 10));
    struct Case {
        const char16_t* keyword;
        const char* title;
    };
    const Case cases[] = {{u"now", "2024-03-01"}, {u"yestoday", "2024-02-29"}, {u"tomorrow", "2024-03-02"}};
    for (const Case& c : cases) {
        CMFCDateTime edit(dialog_->GetSafeHwnd(), dialog_);
        ASSERT_EQ(edit.SetAttribute(u"value", c.keyword, TRUE), 1);
        edit.OnInit();
        EXPECT_EQ(edit.GetTitle().ToUtf8(), c.title) << CString(c.keyword).ToUtf8();
    }
    // Without a keyword the box shows the day it was made.
    CMFCDateTime plain(dialog_->GetSafeHwnd(), dialog_);
    clock_.SetLocalTime(Date(2024, 12, 31, 23));
    plain.OnInit();
    EXPECT_EQ(plain.GetTitle(), u"2024-03-01");
    EXPECT_EQ(CMFCDateTime::FormatDate(Date(987, 1, 2)), u" 987-01-02");
}

TEST_F(DateControlsTest, ADayChosenInTheCalendarReachesTheHandlerAndTheBox) {
    auto* day = Control<CMFCDateTime>(u"day");
    ASSERT_TRUE(day);
    EXPECT_EQ(day->GetCalendar(), nullptr);
    // The calendar goes under the text area: 210 wide, from 2 below the text to 170 below it.
    EXPECT_EQ(day->GetCalendarRect(), CRect(26, 168, 236, 336));
    // Its pointer moves (the same event number as the calendar's notice) open nothing.
    MoveTo(dialog_, 100, 155);
    MoveTo(dialog_, 110, 156);
    EXPECT_EQ(day->GetCalendar(), nullptr);

    ClickAt(100, 155);
    CMFCMonthCalCtrl* calendar = day->GetCalendar();
    ASSERT_TRUE(calendar);
    HWND hwnd = calendar->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_EQ(::GetParent(hwnd), dialog_->GetSafeHwnd());
    CRect rc;
    ::GetWindowRect(hwnd, &rc);
    dialog_->ScreenToClient(&rc);
    EXPECT_EQ(rc, day->GetCalendarRect());
    EXPECT_EQ(calendar->GetColor(MCSC_TITLEBK), RGB(96, 96, 96));
    EXPECT_EQ(calendar->GetColor(MCSC_MONTHBK), RGB(96, 96, 96));
    EXPECT_EQ(calendar->GetColor(MCSC_TEXT), RGB(255, 255, 255));
    SYSTEMTIME shown;
    ASSERT_TRUE(calendar->GetCurSel(&shown));
    EXPECT_EQ(shown.wDay, 5);  // it opens on the box's day
    CString text;
    calendar->GetWindowText(text);
    EXPECT_EQ(text, u"2024-03-05");
    const std::string id = std::to_string(day->GetID());
    std::vector<std::string> events = log_->Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "day 7 " + id), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "day 6 2"), events.end());

    // A move to another month is no choice.
    ASSERT_TRUE(platform::ChooseMonthCalendarDate(hwnd, Date(2024, 4, 5)));
    Pump();
    EXPECT_EQ(day->GetTitle(), u"2024-03-05");
    EXPECT_TRUE(::IsWindowVisible(hwnd));

    // A day of the shown month: the handler hears it, the box shows it, the calendar hides.
    ASSERT_TRUE(platform::ChooseMonthCalendarDate(hwnd, Date(2024, 4, 20)));
    Pump();
    EXPECT_EQ(log_->Take(), (std::vector<std::string>{"day 6 " + id}));
    EXPECT_EQ(day->GetTitle(), u"2024-04-20");
    EXPECT_EQ(day->GetDate().wMonth, 4);
    EXPECT_EQ(day->GetDate().wHour, 0);
    EXPECT_FALSE(::IsWindowVisible(hwnd));

    // Left and pressed again (while it has the focus its native edit takes the presses), the same
    // calendar shows; a new layout deletes it.
    ClickAt(300, 35);
    ClickAt(100, 155);
    EXPECT_EQ(day->GetCalendar(), calendar);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    day->SetControlRect(CRect(20, 150, 220, 180));
    EXPECT_EQ(day->GetCalendar(), nullptr);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(day->GetTitle(), u"2024-04-20");
}

// The calendar's pick carries the address of a point of the calendar's own, and the date edit
// deletes its calendar with a new layout. Queued, the pick outlives the calendar: the handler that
// runs it later reads a copy of the point, never the deleted calendar.
TEST_F(DateControlsTest, AQueuedCalendarPickOutlivesTheCalendar) {
    struct PickPoints : CDuiHandler {
        LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
            if (strName == u"queued" && uMsg == DUI_MSG_CALENDAR_PICK && wParam == uID && lParam) {
                points.push_back(*reinterpret_cast<const POINT*>(lParam));
            }
            return 0;
        }
        std::vector<POINT> points;
    };
    CProbeDialog* dialog = Open("dlg_queued_date");
    ASSERT_TRUE(dialog);
    auto* picks = DuiSystem::RegisterHandler(dialog, std::make_unique<PickPoints>(), CString(), FALSE);
    auto* day = dynamic_cast<CMFCDateTime*>(dialog->GetControl(CString(u"queued")));
    ASSERT_TRUE(day);
    CPoint centre;
    ASSERT_TRUE(PickAwayFromTheCalendar(day, Date(2024, 3, 20), centre));
    // The box took the day at once; the handler hears of it only when the task runs.
    EXPECT_EQ(day->GetTitle(), u"2024-03-20");
    EXPECT_TRUE(picks->points.empty());
    // A new layout deletes the calendar before the queued pick runs.
    day->SetControlRect(CRect(20, 150, 220, 180));
    ASSERT_EQ(day->GetCalendar(), nullptr);
    ASSERT_TRUE(DrainWorker());
    ASSERT_EQ(picks->points.size(), 1u);
    EXPECT_EQ(picks->points[0].x, centre.x);
    EXPECT_EQ(picks->points[0].y, centre.y);
}

// The queued pick holds its record by value: the date edit that sent it, its calendar and its dialog
// are all deleted before the task runs, and every registered handler still hears the pick with the
// sender's id and name and the point, read from the task's own record.
TEST_F(DateControlsTest, AQueuedCalendarPickOutlivesItsSender) {
    struct PickPoints : CDuiHandler {
        LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
            if (strName == u"queued" && uMsg == DUI_MSG_CALENDAR_PICK && lParam) {
                picks.push_back({uID, wParam, *reinterpret_cast<const POINT*>(lParam)});
            }
            return 0;
        }
        struct Pick {
            UINT id;
            WPARAM wParam;
            POINT point;
        };
        std::vector<Pick> picks;
    };
    CProbeDialog* dialog = Open("dlg_queued_date");
    ASSERT_TRUE(dialog);
    auto* picks = system_->AddDuiHandler(std::make_unique<PickPoints>());
    auto* day = dynamic_cast<CMFCDateTime*>(dialog->GetControl(CString(u"queued")));
    ASSERT_TRUE(day);
    const UINT id = day->GetID();
    CPoint centre;
    ASSERT_TRUE(PickAwayFromTheCalendar(day, Date(2024, 3, 21), centre));
    EXPECT_TRUE(picks->picks.empty());
    // The sender goes: its dialog, the date edit and the calendar are deleted.
    system_->RemoveDuiDialog(dialog);
    ASSERT_TRUE(DrainWorker());
    Pump();
    ASSERT_EQ(picks->picks.size(), 1u);
    EXPECT_EQ(picks->picks[0].id, id);
    EXPECT_EQ(picks->picks[0].wParam, id);
    EXPECT_EQ(picks->picks[0].point.x, centre.x);
    EXPECT_EQ(picks->picks[0].point.y, centre.y);
}

// A panel that is shown shows its controls as they are, but every edit's native part (the date edit's
// calendar, as an edit's native box) only while it is used: showing the page opens no calendar, and a
// calendar left open closes when its page is shown again, the day it shows kept.
TEST_F(DateControlsTest, ShowingItsPageNeverOpensTheCalendar) {
    CProbeDialog* dialog = Open("dlg_page_date");
    ASSERT_TRUE(dialog);
    auto* page = dynamic_cast<CDuiPanel*>(dialog->GetControl(CString(u"page")));
    auto* day = dynamic_cast<CMFCDateTime*>(dialog->GetControl(CString(u"onpage")));
    ASSERT_TRUE(page && day);
    page->ShowControl(FALSE);
    page->ShowControl(TRUE);
    Pump();
    EXPECT_EQ(day->GetCalendar(), nullptr);

    day->ShowCalendar();
    ASSERT_TRUE(day->GetCalendar());
    HWND calendar = day->GetCalendar()->GetSafeHwnd();
    ASSERT_TRUE(::IsWindowVisible(calendar));
    page->ShowControl(TRUE);
    Pump();
    EXPECT_FALSE(::IsWindowVisible(calendar));
    EXPECT_EQ(day->GetTitle(), u"2024-03-05");
}

TEST_F(DateControlsTest, AReadOnlyDateEditNeverOpensACalendar) {
    auto* fixed = Control<CMFCDateTime>(u"fixed");
    ASSERT_TRUE(fixed);
    ClickAt(300, 155);
    EXPECT_EQ(fixed->GetCalendar(), nullptr);
    EXPECT_EQ(fixed->GetEditWnd(), nullptr);
    fixed->ShowCalendar();
    EXPECT_EQ(fixed->GetCalendar(), nullptr);
    std::vector<std::string> events = log_->Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "fixed 6 2"), events.end());
}

// ---- The date picker -----------------------------------------------------------------------------------

TEST_F(DateControlsTest, ThePickerIsANativeChildThatStartsBlankAndReportsItsKeys) {
    auto* picker = Control<CDuiDateTimeCtrl>(u"picker");
    auto* quiet = Control<CDuiDateTimeCtrl>(u"quiet");
    ASSERT_TRUE(picker && quiet);
    EXPECT_EQ(CString(picker->GetBaseClassName()), u"nativewnd");
    CDateTimeCtrlDui* window = picker->GetPicker();
    ASSERT_TRUE(window);
    HWND hwnd = window->GetSafeHwnd();
    EXPECT_EQ(::GetParent(hwnd), dialog_->GetSafeHwnd());
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    CRect rc;
    ::GetWindowRect(hwnd, &rc);
    dialog_->ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(20, 100, 180, 126));
    LOGFONTW font{};
    ASSERT_TRUE(::GetObject(reinterpret_cast<HGDIOBJ>(window->SendMessage(WM_GETFONT)), sizeof font, &font));
    EXPECT_EQ(font.lfHeight, 18);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"微軟正黑體");
    EXPECT_TRUE(window->IsBlankShown());
    EXPECT_FALSE(quiet->GetPicker()->IsBlankShown());

    // Keys in the picker: reported only with "notify_duimsg".
    window->SetFocus();
    hl::TapKey(kUp);
    Pump();
    quiet->GetPicker()->SetFocus();
    hl::TapKey(kUp);
    Pump();
    EXPECT_EQ(log_->Take(), (std::vector<std::string>{"picker 13 " + std::to_string(VK_UP)}));

    // The blank stays until the date changes (the drop-down's day); then the date shows for good.
    window->SetFocus();
    hl::TapKey(kF4);
    Pump();
    HWND dropDown = window->GetMonthCalCtrl();
    ASSERT_TRUE(dropDown);
    EXPECT_TRUE(window->IsBlankShown());
    SYSTEMTIME today;
    ::SendMessageW(dropDown, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&today));
    today.wDay = today.wDay == 1 ? 2 : 1;
    ASSERT_TRUE(platform::ChooseMonthCalendarDate(dropDown, today));
    Pump();
    EXPECT_FALSE(window->IsBlankShown());
    SYSTEMTIME chosen;
    ASSERT_EQ(window->GetTime(&chosen), static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(chosen.wDay, today.wDay);
}

}  // namespace
