// The date controls under the headless display: the picker's fields stepped and typed from the keys
// (every result a real day), the dates it refuses, its drop-down calendar, and the month calendar's
// choices and moves with the notifications each sends its parent.
#include <string>
#include <vector>

#include "platform/DateTimeCtrl.h"
#include "tests/platform/WindowTestSupport.h"

namespace {

using namespace wintest;
namespace hl = platform::headless;

constexpr unsigned kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53, kDown = 0xff54, kHome = 0xff50, kEnd = 0xff57,
                   kF4 = 0xffc1;

SYSTEMTIME Date(int year, int month, int day, int hour = 0, int minute = 0) {
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    return st;
}

std::string Text(const SYSTEMTIME& st) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
    return buffer;
}

// What the parent heard: the code and, for the date notifications, the date.
struct Heard {
    UINT code;
    std::string date;
    bool operator==(const Heard&) const = default;
};
void PrintTo(const Heard& h, std::ostream* os) { *os << "{" << static_cast<int>(h.code) << ", " << h.date << "}"; }

class DateTimeCtrlTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        top_ = MakeTop(100, 100, 400, 300);
        Handlers()[top_] = [this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
            if (msg != WM_NOTIFY) return false;
            auto* header = reinterpret_cast<const NMHDR*>(lParam);
            std::string date;
            if (header->code == DTN_DATETIMECHANGE) date = Text(reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st);
            if (header->code == MCN_SELECT || header->code == MCN_SELCHANGE) {
                date = Text(reinterpret_cast<const NMSELCHANGE*>(lParam)->stSelStart);
            }
            heard_.push_back({header->code, date});
            return true;
        };
        parent_.Attach(top_);
    }
    void TearDown() override {
        parent_.Detach();
        WindowTest::TearDown();
    }
    std::string Shown(CDateTimeCtrl& picker) {
        SYSTEMTIME st;
        return picker.GetTime(&st) == GDT_VALID ? Text(st) : "none";
    }
    std::vector<Heard> Take() { return std::exchange(heard_, {}); }

    HWND top_ = nullptr;
    CWnd parent_;
    std::vector<Heard> heard_;
};

TEST_F(DateTimeCtrlTest, KeysStepAndTypeTheFieldsAndEveryResultIsARealDay) {
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE, CRect(10, 10, 160, 34), &parent_, 7));
    ASSERT_TRUE(picker.SetFormat(u"yyyy/MM/dd"));
    SYSTEMTIME start = Date(2024, 1, 31, 9, 30);
    ASSERT_TRUE(picker.SetTime(&start));
    picker.SetFocus();
    Pump();
    EXPECT_TRUE(Take().empty());  // dates the program sets notify nothing

    struct Step {
        unsigned key;
        char16_t character;
        const char* expected;
    };
    const Step steps[] = {
        {kUp, 0, "2025-01-31"},  // the first field is the year
        {kDown, 0, "2024-01-31"},
        {kRight, 0, "2024-01-31"},  // on to the month
        {kUp, 0, "2024-02-29"},     // February 2024 has no 31st: its last day
        {kUp, 0, "2024-03-29"},
        {kRight, 0, "2024-03-29"},  // the day
        {kUp, 0, "2024-03-30"},
        {kUp, 0, "2024-03-31"},
        {kUp, 0, "2024-03-01"},  // the day wraps within its month
        {kDown, 0, "2024-03-31"},
        {kHome, 0, "2024-03-01"},
        {kEnd, 0, "2024-03-31"},
        {0, u'1', "2024-03-01"},  // typed: 1, then 15, which fills the day: on to the next field
        {0, u'5', "2024-03-15"},
        {kRight, 0, "2024-03-15"},  // from the year (the fields wrap) to the month
        {0, u'2', "2024-02-15"},    // no month 20 follows a 2: on to the day
        {0, u'2', "2024-02-02"},
        {0, u'9', "2024-02-29"},
        {0, u'2', "2024-02-29"},  // the year takes four digits before it changes
        {0, u'0', "2024-02-29"},
        {0, u'2', "2024-02-29"},
        {0, u'3', "2023-02-28"},  // 2023 is no leap year: its last day of February
    };
    for (const Step& step : steps) {
        if (step.key) {
            hl::TapKey(step.key);
        } else {
            hl::PressKey(step.character, 0, step.character);
            hl::ReleaseKey(step.character);
        }
        Pump();
        EXPECT_EQ(Shown(picker), step.expected)
            << "after key " << step.key << " '" << static_cast<char>(step.character) << "'";
    }
    // Every change was told with its date; the time of day stays.
    std::vector<Heard> heard = Take();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), (Heard{DTN_DATETIMECHANGE, "2023-02-28"}));
    SYSTEMTIME now;
    picker.GetTime(&now);
    EXPECT_EQ(now.wHour, 9);
    EXPECT_EQ(now.wMinute, 30);
}

TEST_F(DateTimeCtrlTest, DatesThatAreNoDayAreRefused) {
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE, CRect(10, 10, 160, 34), &parent_, 7));
    SYSTEMTIME good = Date(2024, 2, 29);
    ASSERT_TRUE(picker.SetTime(&good));
    const SYSTEMTIME refused[] = {Date(2023, 2, 29), Date(2024, 13, 1),  Date(2024, 0, 1),
                                  Date(2024, 4, 31), Date(1600, 12, 31), Date(2024, 1, 1, 24)};
    for (const SYSTEMTIME& date : refused) {
        EXPECT_FALSE(picker.SetTime(&date)) << Text(date);
        EXPECT_EQ(Shown(picker), "2024-02-29");
    }
    // "None" needs the style that offers it.
    EXPECT_FALSE(picker.SetTime(nullptr));

    CMonthCalCtrl calendar;
    ASSERT_TRUE(calendar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 50, 230, 240), &parent_, 8));
    EXPECT_FALSE(calendar.SetCurSel(Date(2023, 2, 29)));
    EXPECT_TRUE(calendar.SetCurSel(Date(2024, 2, 29)));
    SYSTEMTIME selected;
    ASSERT_TRUE(calendar.GetCurSel(&selected));
    EXPECT_EQ(Text(selected), "2024-02-29");
    EXPECT_EQ(selected.wDayOfWeek, 4);  // a Thursday
    EXPECT_FALSE(platform::ChooseMonthCalendarDate(calendar.GetSafeHwnd(), Date(2024, 2, 30)));
    EXPECT_FALSE(platform::ChooseMonthCalendarDate(picker.GetSafeHwnd(), Date(2024, 2, 3)));
}

TEST_F(DateTimeCtrlTest, ACalendarTellsAChosenDayAndAMoveToAnotherMonth) {
    CMonthCalCtrl calendar;
    ASSERT_TRUE(calendar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 50, 230, 240), &parent_, 8));
    ASSERT_TRUE(calendar.SetCurSel(Date(2024, 3, 5)));
    EXPECT_EQ(calendar.SetColor(MCSC_MONTHBK, RGB(96, 96, 96)), RGB(255, 255, 255));
    EXPECT_EQ(calendar.GetColor(MCSC_MONTHBK), RGB(96, 96, 96));

    ASSERT_TRUE(platform::ChooseMonthCalendarDate(calendar.GetSafeHwnd(), Date(2024, 3, 20)));
    EXPECT_TRUE(Take().empty());  // like input, it arrives with the messages
    Pump();
    EXPECT_EQ(Take(), (std::vector<Heard>{{MCN_SELCHANGE, "2024-03-20"}, {MCN_SELECT, "2024-03-20"}}));

    ASSERT_TRUE(platform::ChooseMonthCalendarDate(calendar.GetSafeHwnd(), Date(2024, 4, 20)));
    Pump();
    EXPECT_EQ(Take(), (std::vector<Heard>{{MCN_SELCHANGE, "2024-04-20"}}));
    SYSTEMTIME selected;
    calendar.GetCurSel(&selected);
    EXPECT_EQ(Text(selected), "2024-04-20");
}

TEST_F(DateTimeCtrlTest, TheDropDownCalendarGivesThePickerTheChosenDay) {
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE, CRect(10, 10, 160, 34), &parent_, 7));
    SYSTEMTIME start = Date(2024, 3, 5, 14, 45);
    ASSERT_TRUE(picker.SetTime(&start));
    picker.SetFocus();
    hl::TapKey(kF4);
    Pump();
    HWND dropDown = picker.GetMonthCalCtrl();
    ASSERT_TRUE(dropDown);
    EXPECT_TRUE(IsWindowVisible(dropDown));
    EXPECT_FALSE(GetWindowLongPtrW(dropDown, GWL_STYLE) & WS_CHILD);
    // Under the picker, in screen coordinates.
    RECT rcPicker, rcDrop;
    GetWindowRect(picker.GetSafeHwnd(), &rcPicker);
    GetWindowRect(dropDown, &rcDrop);
    EXPECT_EQ(rcDrop.left, rcPicker.left);
    EXPECT_EQ(rcDrop.top, rcPicker.bottom);
    SYSTEMTIME shown;
    SendMessageW(dropDown, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(Text(shown), "2024-03-05");
    // The picker keeps the keyboard.
    EXPECT_EQ(GetFocus(), picker.GetSafeHwnd());
    EXPECT_EQ(Take(), (std::vector<Heard>{{DTN_DROPDOWN, ""}}));

    ASSERT_TRUE(platform::ChooseMonthCalendarDate(dropDown, Date(2024, 3, 18)));
    Pump();
    EXPECT_FALSE(IsWindow(dropDown));
    EXPECT_EQ(picker.GetMonthCalCtrl(), nullptr);
    EXPECT_EQ(Take(), (std::vector<Heard>{{DTN_CLOSEUP, ""}, {DTN_DATETIMECHANGE, "2024-03-18"}}));
    SYSTEMTIME now;
    picker.GetTime(&now);
    EXPECT_EQ(now.wHour, 14);  // the time of day stays
    EXPECT_EQ(now.wMinute, 45);

    // Opened again, leaving the picker closes it without a change.
    hl::TapKey(kF4);
    Pump();
    ASSERT_TRUE(picker.GetMonthCalCtrl());
    SetFocus(top_);
    Pump();
    EXPECT_EQ(picker.GetMonthCalCtrl(), nullptr);
    EXPECT_EQ(Take(), (std::vector<Heard>{{DTN_DROPDOWN, ""}, {DTN_CLOSEUP, ""}}));
}

TEST_F(DateTimeCtrlTest, ABlankFormatShowsNoFieldsAndTheStyleFormatComesBack) {
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE, CRect(10, 10, 160, 34), &parent_, 7));
    SYSTEMTIME start = Date(2024, 3, 5);
    picker.SetTime(&start);
    picker.SetFormat(u" ");
    picker.SetFocus();
    hl::TapKey(kUp);
    Pump();
    EXPECT_EQ(Shown(picker), "2024-03-05");  // nothing to step
    EXPECT_TRUE(Take().empty());
    picker.SetFormat(nullptr);  // the short date: the year first
    hl::TapKey(kUp);
    Pump();
    EXPECT_EQ(Shown(picker), "2025-03-05");
}

}  // namespace
