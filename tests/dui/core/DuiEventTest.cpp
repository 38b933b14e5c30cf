// The event record and what a handler receives of it: each payload's (wParam, lParam), what a queue
// keeps, and, driven as a user drives the controls, the number and values a handler hears from a
// control itself and from a "taskmsg" control through the task queue.
#include "dui/core/DuiEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/HeadlessDisplay.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

TEST(DuiEventTest, EachPayloadBecomesTheValuesItsMessageHasAlwaysCarried) {
    const DuiEvent none(DuiEventKind::Clicked);
    const DuiEvent pointer(DuiEventKind::MouseMove, DuiEventPointer{3, CPoint(10, 20)});
    const DuiEvent drag(DuiEventKind::ControlMoved, DuiEventDrag{CPoint(1, -2), CPoint(30, 40)});
    const DuiEvent place(DuiEventKind::CalendarPick, DuiEventPlace{77, POINT{5, 6}});
    const DuiEvent text(DuiEventKind::Search, DuiEventText{0, CString(u"2330")});
    const DuiEvent drop(DuiEventKind::FileDropped, DuiEventFileDrop{CPoint(7, 8), CString(u"/tmp/a.txt")});
    int args = 0, result = 0;
    const DuiEvent browser = DuiEvent::Browser(250, reinterpret_cast<WPARAM>(&args), reinterpret_cast<LPARAM>(&result));

    DuiHandlerMessage m = ToHandlerMessage(none);
    EXPECT_EQ(m.uMsg, DUI_MSG_CLICKED);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);

    m = ToHandlerMessage(pointer);
    EXPECT_EQ(m.uMsg, DUI_MSG_MOUSE_MOVE);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(*reinterpret_cast<const CPoint*>(m.lParam), CPoint(10, 20));
    EXPECT_EQ(reinterpret_cast<const POINT*>(m.lParam), pointer.Point());

    m = ToHandlerMessage(drag);
    EXPECT_EQ(m.uMsg, DUI_MSG_CONTROL_MOVED);
    EXPECT_EQ(*reinterpret_cast<const CPoint*>(m.wParam), CPoint(1, -2));
    EXPECT_EQ(*reinterpret_cast<const CPoint*>(m.lParam), CPoint(30, 40));

    m = ToHandlerMessage(place);
    EXPECT_EQ(m.uMsg, DUI_MSG_CALENDAR_PICK);
    EXPECT_EQ(m.wParam, 77u);
    EXPECT_EQ(*reinterpret_cast<const POINT*>(m.lParam), (POINT{5, 6}));

    m = ToHandlerMessage(text);
    EXPECT_EQ(m.uMsg, DUI_MSG_SEARCH);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(CString(reinterpret_cast<const char16_t*>(m.lParam)), u"2330");

    m = ToHandlerMessage(drop);
    EXPECT_EQ(m.uMsg, DUI_MSG_FILE_DROPPED);
    EXPECT_EQ(*reinterpret_cast<const CPoint*>(m.wParam), CPoint(7, 8));
    EXPECT_EQ(*reinterpret_cast<const CString*>(m.lParam), u"/tmp/a.txt");

    m = ToHandlerMessage(browser);
    EXPECT_EQ(m.uMsg, 250u);
    EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(&args));
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&result));
}

// A queue keeps plain values and everything else it holds by value (an address the handler receives
// points into the queued record); borrowed addresses travel as none.
TEST(DuiEventTest, AQueueKeepsTheRecordByValueAndDropsBorrowedAddresses) {
    const DuiEvent plain = DuiEvent(DuiEventKind::LButtonDown, 4, 0).From(70, u"ctl").Queued();
    EXPECT_EQ(plain.SenderId(), 70u);
    EXPECT_EQ(ToHandlerMessage(plain).wParam, 4u);
    const DuiEvent place = DuiEvent(DuiEventKind::CalendarPick, DuiEventPlace{9, POINT{4, 5}}).Queued();
    const DuiHandlerMessage pick = ToHandlerMessage(place);
    EXPECT_EQ(pick.wParam, 9u);
    EXPECT_EQ(reinterpret_cast<const POINT*>(pick.lParam), place.Point());
    EXPECT_EQ(*reinterpret_cast<const POINT*>(pick.lParam), (POINT{4, 5}));
    const DuiEvent browser = DuiEvent::Browser(251, 1, 2).Queued();
    const DuiHandlerMessage message = ToHandlerMessage(browser);
    EXPECT_EQ(message.uMsg, 251u);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, 0);
}

namespace hd = platform::headless;

constexpr unsigned kKeySpace = 0x20;

// What the user does to the control.
enum class Gesture { LeftClick, RightClick, SpaceKey };

// A control named "c" in a dialog, a gesture on it, and what its handler hears as "msg wParam lParam":
// from the control itself, and from the task queue when the control says "taskmsg". A queue keeps a
// button's and a check box's values; a row's index names another row once the rows have moved under
// a queued task, so every row event reaches the handler from a queue as (0, 0), under the number it
// shares with a button's press and click, a check box's change or the pointer's right press.
struct HeardCase {
    const char* name;
    std::string control;
    Gesture gesture;
    CPoint at;  // in the dialog's client area
    std::vector<std::string> direct;
    std::vector<std::string> queued;
};

void PrintTo(const HeardCase& c, std::ostream* os) { *os << c.name; }

std::string GridRows() {
    std::string rows;
    for (int i = 0; i < 4; ++i) rows += "<row><item title=\"" + std::to_string(i) + "\"/><item title=\"x\"/></row>";
    return rows;
}

std::string ListRows() {
    std::string rows;
    for (int i = 0; i < 4; ++i) rows += "<row title=\"" + std::to_string(i) + "\"/>";
    return rows;
}

const HeardCase kHeardCases[] = {
    {"button click",
     "<button name=\"c\" pos=\"10,10,110,40\" title=\"OK\"/>",
     Gesture::LeftClick,
     {60, 25},
     {"1 0 0", "2 0 0"},
     {"1 0 0", "2 0 0"}},
    {"check box by space",
     "<chkbtn name=\"c\" pos=\"10,10,110,40\" title=\"同意\"/>",
     Gesture::SpaceKey,
     {60, 25},
     {"4 0 1"},
     {"4 0 1"}},
    // Row 1, cell 1 (the rows start under the 20-pixel header).
    {"grid row click",
     "<gridctrl name=\"c\" pos=\"10,10,290,190\" header-height=\"20\" row-height=\"20\">"
     "<column width=\"100\"/><column width=\"100\"/>" +
         GridRows() + "</gridctrl>",
     Gesture::LeftClick,
     {160, 60},
     {"1 1 1", "2 1 1"},
     {"1 0 0", "2 0 0"}},
    {"grid row right click",
     "<gridctrl name=\"c\" pos=\"10,10,290,190\" header-height=\"20\" row-height=\"20\">"
     "<column width=\"100\"/><column width=\"100\"/>" +
         GridRows() + "</gridctrl>",
     Gesture::RightClick,
     {160, 60},
     {"11 1 1", "12 1 1"},
     {"11 0 0", "12 0 0"}},
    // Row 2 of the list, on no link (-1).
    {"list row press",
     "<listctrl name=\"c\" pos=\"10,10,290,190\" row-height=\"20\">" + ListRows() + "</listctrl>",
     Gesture::LeftClick,
     {60, 60},
     {"1 2 -1"},
     {"1 0 0"}},
};

class DuiEventHeardTest : public ControlTest, public ::testing::WithParamInterface<std::tuple<HeardCase, bool>> {};

TEST_P(DuiEventHeardTest, AHandlerHearsTheNumberAndTheValuesTheEventKeeps) {
    const auto& [c, taskmsg] = GetParam();
    std::string control = c.control;
    if (taskmsg) control.insert(control.find(" name="), " taskmsg=\"1\"");
    WriteDialog(300, 200, control);
    CDlgBase* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SetWindowPos(static_cast<const CWnd*>(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog->ShowWindow(SW_SHOW);
    Pump();
    CControlBase* subject = dialog->GetControl(CString(u"c"));
    ASSERT_NE(subject, nullptr);
    // What the dialog's paint does for the control (the rows' places come from it).
    Canvas canvas(300, 200, RGB(255, 255, 255));
    subject->UpdateControl(TRUE, TRUE);
    canvas.Draw(*subject);

    std::vector<std::string> heard;
    std::vector<std::string> unused;
    auto* handler = DuiSystem::RegisterHandler(dialog, std::make_unique<RecordingHandler>(&unused));
    ASSERT_NE(handler, nullptr);
    handler->onMessage = [&heard, subject](UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (uID != subject->GetID() || strName != u"c") return;
        heard.push_back(std::to_string(uMsg) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    };

    CPoint at = c.at;
    dialog->ClientToScreen(&at);
    hd::MovePointer(at.x, at.y);
    Pump();
    switch (c.gesture) {
        case Gesture::LeftClick:
            hd::Click(at.x, at.y);
            break;
        case Gesture::RightClick:
            hd::Click(at.x, at.y, 3);
            break;
        case Gesture::SpaceKey:
            dialog->SetActiveWindow();
            dialog->SetFocusControl(subject);
            hd::TapKey(kKeySpace);
            break;
    }
    Pump();
    ASSERT_TRUE(DrainWorker());
    EXPECT_EQ(heard, taskmsg ? c.queued : c.direct);
}

INSTANTIATE_TEST_SUITE_P(Controls, DuiEventHeardTest,
                         ::testing::Combine(::testing::ValuesIn(kHeardCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<HeardCase, bool>>& info) {
                             std::string name = std::string(std::get<0>(info.param).name) +
                                                (std::get<1>(info.param) ? " queued" : " direct");
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
