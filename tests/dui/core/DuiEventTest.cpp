// The event record and the one conversion to the numbered message a skin handler or a plug-in module
// receives: every kind's number, every payload's (wParam, lParam), and what a queue keeps.
#include "dui/core/DuiEvent.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct KindCase {
    DuiEventKind kind;
    UINT number;
};

// Every kind with the number handlers have always received for it.
const KindCase kKinds[] = {
    {DuiEventKind::Pressed, 1},          {DuiEventKind::Clicked, 2},
    {DuiEventKind::LButtonDblClk, 3},    {DuiEventKind::ItemDblClk, 3},
    {DuiEventKind::MenuCheck, 4},        {DuiEventKind::CheckChanged, 4},
    {DuiEventKind::ScrollPosition, 5},   {DuiEventKind::EditPart, 6},
    {DuiEventKind::CalendarPick, 6},     {DuiEventKind::TabButton, 6},
    {DuiEventKind::MouseMove, 7},        {DuiEventKind::CalendarNotice, 7},
    {DuiEventKind::MouseLeave, 8},       {DuiEventKind::LButtonDown, 9},
    {DuiEventKind::LButtonUp, 10},       {DuiEventKind::RButtonDown, 11},
    {DuiEventKind::RButtonUp, 12},       {DuiEventKind::KeyDown, 13},
    {DuiEventKind::WebViewEvent, 14},    {DuiEventKind::RButtonDblClk, 15},
    {DuiEventKind::ComboItemChosen, 16}, {DuiEventKind::ComboItemDeleted, 17},
    {DuiEventKind::FileDropped, 18},     {DuiEventKind::FocusChange, 19},
    {DuiEventKind::KeyUp, 20},           {DuiEventKind::SizeChanged, 21},
    {DuiEventKind::ControlMoved, 23},    {DuiEventKind::SmallImageLeave, 26},
    {DuiEventKind::PageChosen, 27},      {DuiEventKind::EditTextChange, 28},
    {DuiEventKind::Search, 29},          {DuiEventKind::TabSelected, 1},
    {DuiEventKind::RowPressed, 1},       {DuiEventKind::RowClicked, 2},
    {DuiEventKind::RowRButtonDown, 11},  {DuiEventKind::RowRButtonUp, 12},
    {DuiEventKind::RowCheckChanged, 4},  {DuiEventKind::BrowserEvent, 100},
};

TEST(DuiEventTest, EveryKindIsOneMeaningWithTheNumberHandlersKnow) {
    std::set<DuiEventKind> seen;
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.number);
        EXPECT_TRUE(seen.insert(c.kind).second);
        EXPECT_EQ(DuiEventNumber(c.kind), c.number);
        DuiEvent event(c.kind, 5, 6);
        if (c.kind == DuiEventKind::BrowserEvent) continue;
        const DuiHandlerMessage message = ToHandlerMessage(event);
        EXPECT_EQ(message.uMsg, c.number);
        EXPECT_EQ(message.wParam, 5u);
        EXPECT_EQ(message.lParam, 6);
    }
    // The table lists every kind: the last enumerator is the browser's event.
    EXPECT_EQ(seen.size(), static_cast<size_t>(DuiEventKind::BrowserEvent) + 1);
}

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

// A queue keeps plain values and everything else it holds by value; borrowed addresses travel as none.
TEST(DuiEventTest, AQueueKeepsTheRecordByValueAndDropsBorrowedAddresses) {
    const DuiEvent plain = DuiEvent(DuiEventKind::LButtonDown, 4, 0).From(70, u"ctl").Queued();
    EXPECT_EQ(plain.SenderId(), 70u);
    EXPECT_EQ(ToHandlerMessage(plain).wParam, 4u);
    const DuiEvent browser = DuiEvent::Browser(251, 1, 2).Queued();
    const DuiHandlerMessage message = ToHandlerMessage(browser);
    EXPECT_EQ(message.uMsg, 251u);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, 0);
}

// A "taskmsg" control's queued event keeps the calendar's pick and plain values by value; the values
// the dispatcher lent for its call, every event of a number that carries addresses and every row
// kind's index reach the handler as (0, 0).
TEST(DuiEventTest, ATaskMessageKeepsItsValuesAndDropsWhatWasLent) {
    struct QueueCase {
        const char* what;
        DuiEvent event;
        bool kept;
    };
    const std::vector<QueueCase> cases = {
        {"plain values", DuiEvent(DuiEventKind::CheckChanged, 3, 1), true},
        {"calendar place", DuiEvent(DuiEventKind::CalendarPick, DuiEventPlace{9, POINT{4, 5}}), true},
        {"pointer", DuiEvent(DuiEventKind::LButtonDown, DuiEventPointer{1, CPoint(2, 3)}), false},
        {"drag", DuiEvent(DuiEventKind::ControlMoved, DuiEventDrag{CPoint(1, 1), CPoint(2, 2)}), false},
        {"search text", DuiEvent(DuiEventKind::Search, DuiEventText{0, CString(u"x")}), false},
        {"file drop", DuiEvent(DuiEventKind::FileDropped, DuiEventFileDrop{CPoint(1, 1), CString(u"f")}), false},
        {"browser", DuiEvent::Browser(251, 1, 2), false},
        {"borrowed record", DuiEvent(DuiEventKind::Pressed, DuiEventBorrowed{0, 1234}), false},
        // Plain values of a number that carries addresses for its other meaning.
        {"row double click", DuiEvent(DuiEventKind::ItemDblClk, 3, -1), false},
        {"row right release", DuiEvent(DuiEventKind::RButtonUp, 3, 1), false},
        // A row's index names another row once the rows have moved under a queued task: one rule for
        // every row kind.
        {"row press", DuiEvent(DuiEventKind::RowPressed, 3, 1), false},
        {"row click", DuiEvent(DuiEventKind::RowClicked, 3, 1), false},
        {"row right press", DuiEvent(DuiEventKind::RowRButtonDown, 3, 1), false},
        {"row right release of a grid", DuiEvent(DuiEventKind::RowRButtonUp, 3, 1), false},
        {"row check box", DuiEvent(DuiEventKind::RowCheckChanged, 3, 1), false},
        {"calendar notice", DuiEvent(DuiEventKind::CalendarNotice, DuiEventPlace{9, POINT{4, 5}}), false},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.what);
        DuiEvent queued = DuiEvent(c.event).From(42, u"name").ForTaskMessage();
        EXPECT_EQ(queued.Kind(), c.event.Kind());
        EXPECT_EQ(queued.SenderId(), 42u);
        EXPECT_EQ(queued.SenderName(), u"name");
        const DuiHandlerMessage original = ToHandlerMessage(c.event);
        const DuiHandlerMessage message = ToHandlerMessage(queued);
        EXPECT_EQ(message.uMsg, original.uMsg);
        if (!c.kept) {
            EXPECT_EQ(message.wParam, 0u);
            EXPECT_EQ(message.lParam, 0);
        } else if (const POINT* point = c.event.Point()) {
            EXPECT_EQ(message.wParam, original.wParam);
            // The address is the queued record's own copy of the point.
            EXPECT_EQ(reinterpret_cast<const POINT*>(message.lParam), queued.Point());
            EXPECT_EQ(*reinterpret_cast<const POINT*>(message.lParam), *point);
        } else {
            EXPECT_EQ(message.wParam, original.wParam);
            EXPECT_EQ(message.lParam, original.lParam);
        }
    }
}

// Two kinds under one number are told apart by what they mean: the calendar's notice is traced while
// the pointer's move (one a mouse move) is not, though both reach a handler as 7; a row's right press
// and a pointer's right press share 11 and are two kinds; a row's press and click share 1 and 2 with a
// button's, and a queue keeps a button's values and no row's. A row's click is a click, as a button's.
TEST(DuiEventTest, KindsUnderOneNumberAreDecidedByTheirMeaning) {
    struct MeaningCase {
        DuiEventKind kind;
        UINT number;
        bool traced;
        bool queueDrops;
    };
    const MeaningCase cases[] = {
        {DuiEventKind::MouseMove, DUI_MSG_MOUSE_MOVE, false, true},
        {DuiEventKind::CalendarNotice, DUI_MSG_CALENDAR_NOTICE, true, true},
        {DuiEventKind::MouseLeave, DUI_MSG_MOUSE_LEAVE, true, true},
        {DuiEventKind::RButtonDown, DUI_MSG_RBUTTON_DOWN, true, true},
        {DuiEventKind::RowRButtonDown, DUI_MSG_RBUTTON_DOWN, true, true},
        {DuiEventKind::RowRButtonUp, DUI_MSG_RBUTTON_UP, true, true},
        {DuiEventKind::EditPart, DUI_MSG_EDIT_PART, true, false},
        {DuiEventKind::CalendarPick, DUI_MSG_CALENDAR_PICK, true, false},
        {DuiEventKind::Clicked, DUI_MSG_CLICKED, true, false},
        {DuiEventKind::Pressed, DUI_MSG_PRESSED, true, false},
        {DuiEventKind::RowPressed, DUI_MSG_ROW_PRESSED, true, true},
        {DuiEventKind::RowClicked, DUI_MSG_ROW_CLICKED, true, true},
        {DuiEventKind::RowCheckChanged, DUI_MSG_ROW_CHECK_CHANGED, true, true},
        {DuiEventKind::CheckChanged, DUI_MSG_CHECK_CHANGED, true, false},
        {DuiEventKind::ItemDblClk, DUI_MSG_ITEM_DBLCLK, true, true},
    };
    for (const MeaningCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(DuiEventNumber(c.kind), c.number);
        EXPECT_EQ(DuiEvent::IsTraced(c.kind), c.traced);
        EXPECT_EQ(DuiEvent::TaskMessageDropsValues(c.kind), c.queueDrops);
    }
    EXPECT_NE(DuiEventKind::RowRButtonDown, DuiEventKind::RButtonDown);
    EXPECT_EQ(DUI_MSG_ROW_PRESSED, DUI_MSG_PRESSED);
    EXPECT_EQ(DUI_MSG_ROW_CLICKED, DUI_MSG_CLICKED);
    EXPECT_TRUE(DuiEvent(DuiEventKind::RowClicked, 3, 1).IsClick());
    EXPECT_TRUE(DuiEvent(DuiEventKind::Clicked).IsClick());
    EXPECT_FALSE(DuiEvent(DuiEventKind::RowPressed, 3, 1).IsClick());
}

}  // namespace
