// A handler's table of events: which row runs for a message and what it answers (rows keyed by a name
// or by an id), the trace that the delivery writes once per message (keys left out for a handler whose
// edits take passwords), a subclass that overrides OnDuiMessage and still sees every message, and the
// one road of a control's event into its handler's row: by the control's id or name, whenever the
// control was made and whatever it is named now.
#include "dui/core/DuiHandlerTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dui/core/DuiEvent.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/DuiHandler.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

namespace {

// Records which member ran. Rows: a click of "button.ok"; a pressed row of "list" (answers its
// wParam + 1); a key down in "edit.pwd"; the notice "notice" with any number; "twice" with a row for
// clicks before a row for any message.
class TableHandler : public CDuiHandler {
public:
    explicit TableHandler(bool passwordEdits = false, const char16_t* traceName = u"TableHandler") {
        if (traceName) TraceAs(traceName, passwordEdits ? KeyTrace::kWithoutKeys : KeyTrace::kWithKeys);
        BindEvent(u"button.ok", DUI_MSG_CLICKED, &TableHandler::OnOk);
        BindEvent(u"list", DUI_MSG_PRESSED, &TableHandler::OnRow);
        BindEvent(u"edit.pwd", DUI_MSG_KEY_DOWN, &TableHandler::OnKey);
        BindEvent(u"notice", DUI_EVENT_ANY, &TableHandler::OnNotice);
        BindEvent(u"twice", DUI_MSG_CLICKED, &TableHandler::OnTwiceClicked);
        BindEvent(u"twice", DUI_EVENT_ANY, &TableHandler::OnTwiceAny);
    }

    std::vector<std::string> calls;

private:
    LRESULT OnOk() {
        calls.push_back("ok");
        return 1;
    }
    LRESULT OnRow(const DuiEventArgs& args) {
        calls.push_back("row " + std::to_string(args.uID) + " " + args.strName.ToUtf8() + " " +
                        std::to_string(args.wParam) + " " + std::to_string(args.lParam));
        return static_cast<LRESULT>(args.wParam) + 1;
    }
    LRESULT OnKey() {
        calls.push_back("key");
        return 1;
    }
    LRESULT OnNotice(const DuiEventArgs& args) {
        calls.push_back("notice " + std::to_string(args.uMsg));
        return 0;
    }
    LRESULT OnTwiceClicked() {
        calls.push_back("twice clicked");
        return 2;
    }
    LRESULT OnTwiceAny() {
        calls.push_back("twice any");
        return 3;
    }
};

// A subclass that looks at every message before its table, as a plug-in module's handler may.
class OverridingHandler : public TableHandler {
public:
    OverridingHandler() : TableHandler(false, u"OverridingHandler") {}
    LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(strName.ToUtf8() + " " + std::to_string(uMsg));
        return TableHandler::OnDuiMessage(uID, strName, uMsg, wParam, lParam);
    }
    std::vector<std::string> seen;
};

// Rows keyed by id: 100 takes every message of its id, 7 only presses; and a name row, "apply".
class IdHandler : public CDuiHandler {
public:
    IdHandler() {
        BindEvent(DuiEventId{100}, DUI_EVENT_ANY, [this](const DuiEventArgs& args) {
            calls.push_back("id100 " + args.strName.ToUtf8() + " " + std::to_string(args.uMsg) + " " +
                            std::to_string(args.lParam));
            return LRESULT{1};
        });
        BindEvent(DuiEventId{7}, DUI_MSG_PRESSED, [this] {
            calls.push_back("id7");
            return LRESULT{2};
        });
        BindEvent(u"apply", DUI_MSG_CLICKED, [this] {
            calls.push_back("apply");
            return LRESULT{3};
        });
    }
    std::vector<std::string> calls;
};

struct RowCase {
    const char16_t* name;
    UINT msg;
    WPARAM wParam;
    const char* call;  // nullptr: no member runs
    LRESULT result;
};

TEST(DuiHandlerTableTest, ARowRunsForItsNameAndEventOnly) {
    const RowCase cases[] = {
        {u"button.ok", DUI_MSG_CLICKED, 0, "ok", 1},
        {u"button.ok", DUI_MSG_PRESSED, 0, nullptr, 0},  // the name is in the table, the event is not
        {u"button.ok", DUI_MSG_NOTICE, 0, nullptr, 0},
        {u"button.cancel", DUI_MSG_CLICKED, 0, nullptr, 0},
        {u"BUTTON.OK", DUI_MSG_CLICKED, 0, nullptr, 0},  // names match exactly
        {u"list", DUI_MSG_PRESSED, 4, "row 9 list 4 -2", 5},
        {u"list", DUI_MSG_CLICKED, 4, nullptr, 0},
        {u"notice", DUI_MSG_NOTICE, 0, "notice 0", 0},
        {u"notice", DUI_MSG_SCROLL_POSITION, 0, "notice 5", 0},
        {u"twice", DUI_MSG_CLICKED, 0, "twice clicked", 2},  // the first row of the name that takes it
        {u"twice", DUI_MSG_PRESSED, 0, "twice any", 3},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8() + " " + std::to_string(c.msg));
        TableHandler handler;
        EXPECT_EQ(handler.OnDuiMessage(9, c.name, c.msg, c.wParam, -2), c.result);
        if (c.call) {
            EXPECT_EQ(handler.calls, std::vector<std::string>{c.call});
        } else {
            EXPECT_TRUE(handler.calls.empty());
        }
    }
}

TEST(DuiHandlerTableTest, ASubclassOverrideSeesEveryMessageAndReachesItsTable) {
    OverridingHandler handler;
    EXPECT_EQ(handler.OnDuiMessage(1, u"button.ok", DUI_MSG_CLICKED, 0, 0), 1);
    EXPECT_EQ(handler.OnDuiMessage(1, u"button.ok", DUI_MSG_PRESSED, 0, 0), 0);
    EXPECT_EQ(handler.OnDuiMessage(2, u"elsewhere", DUI_MSG_MOUSE_MOVE, 0, 0), 0);
    EXPECT_EQ(handler.seen, (std::vector<std::string>{"button.ok 2", "button.ok 1", "elsewhere 7"}));
    EXPECT_EQ(handler.calls, std::vector<std::string>{"ok"});
}

TEST(DuiHandlerTableTest, AnIdRowTakesItsIdWhateverTheNameAndBeforeTheName) {
    struct IdCase {
        UINT id;
        const char16_t* name;
        UINT msg;
        const char* call;  // nullptr: no row runs
        LRESULT result;
    };
    const IdCase cases[] = {
        {100, u"", DUI_MSG_NOTICE, "id100  0 -2", 1},
        {100, u"apply", DUI_MSG_CLICKED, "id100 apply 2 -2", 1},  // the id before the name
        {100, u"anything", DUI_MSG_SCROLL_POSITION, "id100 anything 5 -2", 1},
        {7, u"apply", DUI_MSG_PRESSED, "id7", 2},
        {7, u"apply", DUI_MSG_CLICKED, "apply", 3},  // the id's row does not take it: the name's does
        {7, u"x", DUI_MSG_CLICKED, nullptr, 0},
        {8, u"apply", DUI_MSG_CLICKED, "apply", 3},
        {101, u"", DUI_MSG_NOTICE, nullptr, 0},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + CString(c.name).ToUtf8() + " " + std::to_string(c.msg));
        IdHandler handler;
        EXPECT_EQ(handler.OnDuiMessage(c.id, c.name, c.msg, 0, -2), c.result);
        EXPECT_EQ(handler.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
    DuiHandlerTable table;
    table.Add(DuiEventId{3}, DUI_EVENT_ANY, [](const DuiEventArgs&) { return LRESULT{9}; });
    EXPECT_FALSE(table.IsEmpty());
    const CString name = u"3";  // a name that looks like the id is no id
    LRESULT result = 0;
    EXPECT_TRUE(table.Dispatch(DuiEventArgs{3, CString(), DUI_MSG_NOTICE, 0, 0}, result));
    EXPECT_EQ(result, 9);
    result = 0;
    EXPECT_FALSE(table.Dispatch(DuiEventArgs{4, name, DUI_MSG_NOTICE, 0, 0}, result));
    EXPECT_EQ(result, 0);
}

TEST(DuiHandlerTableTest, EmptyTableTakesNothing) {
    DuiHandlerTable table;
    EXPECT_TRUE(table.IsEmpty());
    LRESULT result = 42;
    const CString name = u"x";
    EXPECT_FALSE(table.Dispatch(DuiEventArgs{1, name, DUI_MSG_CLICKED, 0, 0}, result));
    EXPECT_EQ(result, 42);
    table.Add(u"x", DUI_MSG_CLICKED, [](const DuiEventArgs& args) { return static_cast<LRESULT>(args.lParam); });
    EXPECT_FALSE(table.IsEmpty());
    EXPECT_TRUE(table.Dispatch(DuiEventArgs{1, name, DUI_MSG_CLICKED, 0, 0}, result));
    EXPECT_EQ(result, 0);  // a row's answer, 0 included
}

// The runtime with its log at the debug level in "trace.log" of the program folder.
class DuiHandlerTraceTest : public DuiRuntimeTest {
protected:
    std::string SkinList() const override {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
               "<res type=\"cfg\" name=\"logfile\" value=\"trace.log\"/>\n"
               "<res type=\"cfg\" name=\"loglevel\" value=\"1\"/>\n"
               "</root>\n";
    }
    // The trace lines of the log, from "<class>::OnDuiMessage" on.
    std::vector<std::string> TraceLines() const {
        std::vector<std::string> lines;
        const std::string log = ReadBytes("trace.log");
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(start, end - start);
            const size_t at = line.find(" : ");
            if (line.find("::OnDuiMessage:") != std::string::npos && at != std::string::npos) {
                lines.push_back(line.substr(at + 3));
            }
            start = end + 1;
        }
        return lines;
    }
};

TEST_F(DuiHandlerTraceTest, EachDeliveryIsTracedOnce) {
    auto* handler = system_->AddDuiHandler(std::make_unique<OverridingHandler>());
    system_->CallDuiHandler(3, u"button.ok", DUI_MSG_CLICKED, 1, 2);
    system_->CallDuiHandler(3, u"button.ok", DUI_MSG_MOUSE_MOVE, 0, 0);  // pointer moves are not traced
    system_->CallDuiHandler(4, u"edit.pwd", DUI_MSG_KEY_DOWN, 65, 0);

    TableHandler own;
    CControlBase control(nullptr, nullptr, 5, CRect());
    control.SetName(u"list");
    control.SetDuiHandler(&own);
    EXPECT_EQ(control.CallDuiHandler(DuiEvent(DuiEventKind::Pressed, 2, 0)), 3);  // the control's own handler
    EXPECT_EQ(own.calls, std::vector<std::string>{"row 5 list 2 0"});

    EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                                "OverridingHandler::OnDuiMessage:uID=3, name=button.ok, msg=2, wParam=1, lParam=2",
                                "OverridingHandler::OnDuiMessage:uID=4, name=edit.pwd, msg=13, wParam=65, lParam=0",
                                "TableHandler::OnDuiMessage:uID=5, name=list, msg=1, wParam=2, lParam=0",
                            }));
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"ok", "key"}));
    EXPECT_EQ(handler->seen.size(), 3u);  // the untraced move reached the handler too
}

TEST_F(DuiHandlerTraceTest, APasswordHandlerLeavesKeysOut) {
    auto* handler = system_->AddDuiHandler(std::make_unique<TableHandler>(true, u"PasswordHandler"));
    system_->CallDuiHandler(4, u"edit.pwd", DUI_MSG_KEY_DOWN, 65, 0);
    system_->CallDuiHandler(4, u"edit.pwd", DUI_MSG_KEY_UP, 65, 0);
    system_->CallDuiHandler(3, u"button.ok", DUI_MSG_CLICKED, 0, 0);
    EXPECT_EQ(TraceLines(), std::vector<std::string>{
                                "PasswordHandler::OnDuiMessage:uID=3, name=button.ok, msg=2, wParam=0, lParam=0"});
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"key", "ok"}));  // delivered all the same
}

TEST_F(DuiHandlerTraceTest, AHandlerWithoutATraceNameIsNotTraced) {
    auto* handler = system_->AddDuiHandler(std::make_unique<TableHandler>(false, nullptr));
    system_->CallDuiHandler(3, u"button.ok", DUI_MSG_CLICKED, 0, 0);
    EXPECT_TRUE(TraceLines().empty());
    EXPECT_EQ(handler->calls, std::vector<std::string>{"ok"});
}

// The calendar's notice and the pointer's move share number 7: a control's event is traced by what it
// means, so the notice shows in the trace and the move does not. A number alone (a broadcast) keeps
// leaving 7 out.
TEST_F(DuiHandlerTraceTest, AControlsEventIsTracedByItsKind) {
    TableHandler own;
    CControlBase control(nullptr, nullptr, 5, CRect());
    control.SetName(u"list");
    control.SetDuiHandler(&own);
    control.CallDuiHandler(DuiEvent(DuiEventKind::MouseMove, DuiEventPointer{1, CPoint(2, 3)}));
    control.CallDuiHandler(DuiEvent(DuiEventKind::CalendarNotice, DuiEventPlace{9, POINT{4, 5}}));
    system_->AddDuiHandler(std::make_unique<TableHandler>(false, u"Broadcast"));
    system_->CallDuiHandler(6, u"other", DUI_MSG_CALENDAR_NOTICE, 9, 0);
    const std::vector<std::string> lines = TraceLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("TableHandler::OnDuiMessage:uID=5, name=list, msg=7, wParam=9, lParam=", 0), 0u);
}

// A row may bind a callable that carries what the control stands for; the control's click reaches it
// once, through the control's own delivery, when its container leaves the event to it; a container
// that takes the event keeps it from the handler.
class DuiHandlerDeliveryTest : public DuiRuntimeTest {};

TEST_F(DuiHandlerDeliveryTest, ABoundCallableRunsOnTheControlsClick) {
    class ModeHandler : public CDuiHandler {
    public:
        ModeHandler() {
            for (const auto& [name, mode] : {std::pair{u"mode.full", 0}, std::pair{u"mode.lite", 2}}) {
                BindEvent(name, DUI_MSG_CLICKED, [this, mode = mode] {
                    modes.push_back(mode);
                    return LRESULT{1};
                });
            }
            BindEvent(u"mode.lite", DUI_MSG_PRESSED, [this](const DuiEventArgs& args) {
                pressedIds.push_back(args.uID);
                return LRESULT{4};
            });
        }
        std::vector<int> modes;
        std::vector<UINT> pressedIds;
    };
    class Container : public CControlBase {
    public:
        explicit Container(bool takes) : CControlBase(nullptr, nullptr, 1, CRect()), m_takes(takes) {}
        bool OnChildMessage(CControlBase*, const DuiEvent&) override {
            ++looks;
            return m_takes;
        }
        int looks = 0;

    private:
        bool m_takes;
    };

    for (const bool takes : {false, true}) {
        SCOPED_TRACE(takes ? "the container takes it" : "the container leaves it");
        ModeHandler handler;
        Container container(takes);
        container.SetDuiHandler(&handler);
        auto* full = container.AddControl(std::make_unique<CControlBase>(nullptr, &container, 7, CRect()));
        full->SetName(u"mode.full");
        auto* lite = container.AddControl(std::make_unique<CControlBase>(nullptr, &container, 8, CRect()));
        lite->SetName(u"mode.lite");

        EXPECT_EQ(lite->SendParentMessage(DuiEvent(DuiEventKind::Pressed)), takes ? 0 : 4);
        EXPECT_EQ(lite->SendParentMessage(DuiEvent(DuiEventKind::Clicked)), takes ? 0 : 1);
        EXPECT_EQ(full->SendParentMessage(DuiEvent(DuiEventKind::Clicked)), takes ? 0 : 1);
        EXPECT_EQ(container.looks, 3);
        EXPECT_EQ(handler.modes, takes ? std::vector<int>{} : (std::vector<int>{2, 0}));
        EXPECT_EQ(handler.pressedIds, takes ? std::vector<UINT>{} : std::vector<UINT>{8});
    }
}

// The one road of a control's event: its handler's DeliverDuiEvent (one trace line, one hand-over
// count) and OnDuiMessage, whose table finds the row by the control's id, then its name. A control
// made after the handler attached, a control renamed since and a control whose id an id row keys are
// found as every other; a subclass that overrides OnDuiMessage sees every message.
class ControlRoadTest : public DuiHandlerTraceTest {
protected:
    // A container that leaves its children's events to them (a plain control takes them).
    class Container : public CControlBase {
    public:
        explicit Container(UINT id) : CControlBase(nullptr, nullptr, id, CRect()) {}
        bool OnChildMessage(CControlBase*, const DuiEvent&) override { return false; }
        CControlBase* Add(UINT id, const char16_t* name) {
            auto* control = AddControl(std::make_unique<CControlBase>(nullptr, this, id, CRect()));
            control->SetName(name);
            return control;
        }
    };

    // A container with "twice" (5), "list" (6) and "other" (7, no row) made before the handler
    // attaches, and "notice" (8) after.
    struct Window {
        Container container{1};
        CControlBase* twice = nullptr;
        CControlBase* list = nullptr;
        CControlBase* other = nullptr;
        CControlBase* late = nullptr;

        explicit Window(CDuiHandler& handler) {
            twice = container.Add(5, u"twice");
            list = container.Add(6, u"list");
            other = container.Add(7, u"other");
            container.SetDuiHandler(&handler);
            late = container.Add(8, u"notice");
        }
    };

    // What the handler makes of a fixed series of events, each with a payload watched as the
    // runtime's senders watch theirs: "answer taken", one entry an event.
    static std::vector<std::string> Click(Window& window) {
        const std::pair<CControlBase*, DuiEvent> events[] = {
            {window.twice, DuiEvent(DuiEventKind::Clicked, 0, 0x51)},
            {window.twice, DuiEvent(DuiEventKind::Pressed, 0, 0x52)},
            {window.list, DuiEvent(DuiEventKind::Pressed, 4, 0x53)},
            {window.list, DuiEvent(DuiEventKind::Clicked, 0, 0x54)},  // no row of the name takes a click
            {window.other, DuiEvent(DuiEventKind::Clicked, 0, 0x55)},
            {window.late, DuiEvent(DuiEventKind::Clicked, 0, 0x56)},
        };
        std::vector<std::string> outcomes;
        for (const auto& [control, event] : events) {
            DuiHandoverWatch watch(ToHandlerMessage(event).lParam);
            const LRESULT answer = control->SendParentMessage(event);
            outcomes.push_back(std::to_string(answer) + (watch.Taken() ? " taken" : " handed back"));
        }
        return outcomes;
    }

    static const std::vector<std::string>& Outcomes() {
        static const std::vector<std::string> outcomes = {"2 taken",       "3 taken",       "5 taken",
                                                          "0 handed back", "0 handed back", "0 taken"};
        return outcomes;
    }
    static const std::vector<std::string>& Calls() {
        static const std::vector<std::string> calls = {"twice clicked", "twice any", "row 6 list 4 83", "notice 2"};
        return calls;
    }
};

TEST_F(ControlRoadTest, AControlsEventRunsItsRowByNameTracedAndCountedOnce) {
    TableHandler handler;
    Window window(handler);
    EXPECT_EQ(Click(window), Outcomes());
    EXPECT_EQ(handler.calls, Calls());
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                                "TableHandler::OnDuiMessage:uID=5, name=twice, msg=2, wParam=0, lParam=81",
                                "TableHandler::OnDuiMessage:uID=5, name=twice, msg=1, wParam=0, lParam=82",
                                "TableHandler::OnDuiMessage:uID=6, name=list, msg=1, wParam=4, lParam=83",
                                "TableHandler::OnDuiMessage:uID=6, name=list, msg=2, wParam=0, lParam=84",
                                "TableHandler::OnDuiMessage:uID=7, name=other, msg=2, wParam=0, lParam=85",
                                "TableHandler::OnDuiMessage:uID=8, name=notice, msg=2, wParam=0, lParam=86",
                            }));

    // Renamed, the control is found by its new name.
    window.twice->SetName(u"list");
    EXPECT_EQ(window.twice->SendParentMessage(DuiEvent(DuiEventKind::Pressed, 1, 0)), 2);
    EXPECT_EQ(handler.calls.back(), "row 5 list 1 0");
}

TEST_F(ControlRoadTest, AnIdRowTakesItsControlBeforeTheControlsName) {
    IdHandler ids;
    Container container(2);
    CControlBase* keyed = container.Add(100, u"apply");
    CControlBase* named = container.Add(101, u"apply");
    container.SetDuiHandler(&ids);
    EXPECT_EQ(keyed->SendParentMessage(DuiEvent(DuiEventKind::Clicked)), 1);
    EXPECT_EQ(named->SendParentMessage(DuiEvent(DuiEventKind::Clicked)), 3);
    EXPECT_EQ(ids.calls, (std::vector<std::string>{"id100 apply 2 0", "apply"}));
}

TEST_F(ControlRoadTest, ASubclassThatOverridesOnDuiMessageSeesEveryMessage) {
    OverridingHandler handler;
    Window window(handler);
    EXPECT_EQ(Click(window), Outcomes());
    EXPECT_EQ(handler.seen,
              (std::vector<std::string>{"twice 2", "twice 1", "list 1", "list 2", "other 2", "notice 2"}));
    EXPECT_EQ(handler.calls, Calls());
    EXPECT_EQ(TraceLines().size(), 6u);  // once a delivery, under the subclass's name
}

}  // namespace
