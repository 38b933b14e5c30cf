// The input router of a dialog, driven through the headless display as a user would: which control
// the pointer hovers, presses and their release, a control that captures the pointer across other
// controls, controls deleted while the router follows them (hovered, captured, focused, or a panel's
// hot child: the sanitizer run checks that nothing reaches them), and the tab order.
#include "dui/core/DuiPanel.h"
#include "tests/dui/core/DialogTestSupport.h"

namespace {

namespace hd = platform::headless;

constexpr unsigned kShift = 0xffe1, kTab = 0xff09;

class ControlHostTest : public DialogTest {
public:
    using DialogTest::Pump;

    void SetUp() override {
        DialogTest::SetUp();
        AddDialog("dlg_router",
                  "<dlg width=\"400\" height=\"300\" wnd-drag=\"0\"><body>"
                  "<probe name=\"a\" pos=\"10,10,110,110\" tabstop=\"1\"/>"
                  "<probe name=\"b\" pos=\"150,10,250,110\" tabstop=\"1\" consume=\"1\"/>"
                  "<probe name=\"hidden\" pos=\"10,150,60,200\" tabstop=\"1\" show=\"0\"/>"
                  "<probe name=\"off\" pos=\"70,150,120,200\" tabstop=\"1\" disable=\"1\"/>"
                  "<div name=\"panel\" pos=\"150,150,390,290\"><probe name=\"inner\" pos=\"10,10,110,110\" "
                  "consume=\"1\"/></div>"
                  "</body></dlg>");
        ReloadSkin();
    }

    CProbeDialog* OpenRouter() {
        CProbeDialog* dialog = Open("dlg_router");
        dialog->SetWindowPos(HWND(nullptr), 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        hd::MovePointer(1900, 1000);
        Pump();
        ProbeLog().clear();
        return dialog;
    }
    using DialogTest::MoveTo;
    using DialogTest::Press;
    using DialogTest::Release;
    void Tap(bool shift) {
        if (shift) hd::PressKey(kShift);
        hd::TapKey(kTab);
        if (shift) hd::ReleaseKey(kShift);
        Pump();
    }
    static std::string NameOf(CControlBase* control) { return control ? control->GetName().ToUtf8() : ""; }
};

}  // namespace

TEST_F(ControlHostTest, RoutingTable) {
    struct Case {
        const char* name;
        std::function<void(ControlHostTest&, CProbeDialog*)> act;
        std::vector<std::string> events;  // what the probes logged
        const char* hover;
        const char* captured;
        const char* focus;
    };
    const Case cases[] = {
        {"the hover control follows the pointer and leaves with it",
         [](ControlHostTest& t, CProbeDialog* d) {
             t.MoveTo(d, 20, 20);
             EXPECT_EQ(NameOf(d->GetHoverControl()), "a");
             t.MoveTo(d, 160, 20);
             EXPECT_EQ(NameOf(d->GetHoverControl()), "b");
             t.MoveTo(d, 130, 130);
             EXPECT_EQ(NameOf(d->GetHoverControl()), "");
             t.MoveTo(d, 20, 20);
             hd::MovePointer(1900, 1000);
             t.Pump();
         },
         {},
         "",
         "",
         ""},
        {"a press takes the focus and keeps its control until the release, wherever that is",
         [](ControlHostTest& t, CProbeDialog* d) {
             t.MoveTo(d, 20, 20);
             t.Press();
             t.MoveTo(d, 160, 20);
             EXPECT_EQ(NameOf(d->GetHoverControl()), "a");
             t.Release();
         },
         {"a focus", "a ldown 20,20", "a lup 160,20"},
         "",
         "",
         "a"},
        {"a captured control gets the moves over other controls and the release",
         [](ControlHostTest& t, CProbeDialog* d) {
             Probe(d, u"a")->captureOnPress = true;
             t.MoveTo(d, 20, 20);
             t.Press();
             EXPECT_EQ(NameOf(d->GetCapturedControl()), "a");
             Probe(d, u"a")->logMoves = true;
             Probe(d, u"b")->logMoves = true;
             t.MoveTo(d, 170, 30);
             t.Release();
             EXPECT_EQ(NameOf(d->GetCapturedControl()), "");
             Probe(d, u"a")->logMoves = false;
             t.MoveTo(d, 171, 31);
         },
         // The pressed control keeps the move as hover control, then as the captured one.
         {"a focus", "a ldown 20,20", "a move 170,30", "a move 170,30", "a lup 170,30", "a lup 170,30",
          "b move 171,31"},
         "b",
         "",
         "a"},
        {"a hovered control that is deleted is forgotten; the pointer, wheel and keys go on",
         [](ControlHostTest& t, CProbeDialog* d) {
             t.MoveTo(d, 20, 20);
             ASSERT_TRUE(d->DeleteBodyControl(Probe(d, u"a")));
             EXPECT_EQ(d->GetHoverControl(), nullptr);
             d->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, -120)), 0);
             hd::TapKey('q');
             t.MoveTo(d, 21, 21);
             t.Press();
             t.Release();
             t.MoveTo(d, 160, 20);
         },
         {"b key 81 0", "b keyup 81"},
         "b",
         "",
         ""},
        {"a captured control that is deleted while the button is held is forgotten",
         [](ControlHostTest& t, CProbeDialog* d) {
             Probe(d, u"a")->captureOnPress = true;
             t.MoveTo(d, 20, 20);
             t.Press();
             ASSERT_TRUE(d->DeleteBodyControl(Probe(d, u"a")));
             EXPECT_EQ(d->GetCapturedControl(), nullptr);
             EXPECT_EQ(d->GetFocusControl(), nullptr);
             t.MoveTo(d, 160, 20);
             t.Release();
             t.MoveTo(d, 161, 21);
         },
         {"a focus", "a ldown 20,20"},
         "b",
         "",
         ""},
        {"a panel's hot child that is deleted is forgotten; the panel takes the next press",
         [](ControlHostTest& t, CProbeDialog* d) {
             auto* panel = dynamic_cast<CDuiPanel*>(d->GetControl(CString(u"panel")));
             ASSERT_NE(panel, nullptr);
             t.MoveTo(d, 170, 170);
             EXPECT_EQ(NameOf(panel->GetHotChild()), "inner");
             ASSERT_TRUE(panel->RemoveControl(Probe(d, u"inner")));
             EXPECT_EQ(panel->GetHotChild(), nullptr);
             t.MoveTo(d, 171, 171);
             t.Press();
             t.Release();
         },
         {},
         "panel",
         "",
         "panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeDialog* dialog = OpenRouter();
        c.act(*this, dialog);
        std::vector<std::string> events;
        for (const std::string& line : TakeEvents()) {
            // The dialog's own steps are left out.
            if (line.rfind("dlg ", 0) != 0) events.push_back(line);
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(NameOf(dialog->GetHoverControl()), c.hover);
        EXPECT_EQ(NameOf(dialog->GetCapturedControl()), c.captured);
        EXPECT_EQ(NameOf(dialog->GetFocusControl()), c.focus);
        hd::ReleaseButton(1);
        hd::MovePointer(1900, 1000);
        Pump();
        system_->RemoveDuiDialog(dialog);
        Pump();
    }
}

TEST_F(ControlHostTest, TabOrderSkipsHiddenAndDisabledStopsAndWraps) {
    struct Case {
        const char* name;
        std::vector<bool> backwards;     // one Tab per entry, Shift+Tab for true
        std::vector<std::string> focus;  // the focus control after each
    };
    const Case cases[] = {
        {"forward from nothing, then around", {false, false, false}, {"a", "b", "a"}},
        {"backward from nothing starts at the last stop", {true, true, true}, {"b", "a", "b"}},
        {"back and forth", {false, false, true}, {"a", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeDialog* dialog = OpenRouter();
        std::vector<std::string> focus;
        for (bool backward : c.backwards) {
            Tap(backward);
            focus.push_back(NameOf(dialog->GetFocusControl()));
        }
        EXPECT_EQ(focus, c.focus);
        system_->RemoveDuiDialog(dialog);
        Pump();
    }
}

// Tab goes through the whole window in document order, as a desktop's windows take it: into a panel,
// through its stops, on to the stops after it and round to the first; Shift+Tab the other way. A
// control the pointer gave the focus without being a stop (here a press on "plain") is a starting
// point in its place.
TEST_F(ControlHostTest, TabGoesThroughThePanelsAndOnToTheStopsAfterThem) {
    AddDialog("dlg_panels",
              "<dlg width=\"400\" height=\"300\" wnd-drag=\"0\"><body>"
              "<probe name=\"a\" pos=\"10,10,110,60\" tabstop=\"1\"/>"
              "<div name=\"form\" pos=\"150,10,390,140\">"
              "<probe name=\"p1\" pos=\"10,10,110,60\" tabstop=\"1\"/>"
              "<probe name=\"p2\" pos=\"10,70,110,120\" tabstop=\"1\"/></div>"
              "<probe name=\"plain\" pos=\"10,150,110,200\" consume=\"1\"/>"
              "<div name=\"side\" pos=\"150,150,390,290\">"
              "<probe name=\"list\" pos=\"10,10,110,110\" tabstop=\"1\"/></div></body></dlg>");
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_panels");
    dialog->SetWindowPos(HWND(nullptr), 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    std::vector<std::string> forward;
    for (int i = 0; i < 5; ++i) {
        Tap(false);
        forward.push_back(NameOf(dialog->GetFocusControl()));
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"a", "p1", "p2", "list", "a"}));
    std::vector<std::string> backward;
    for (int i = 0; i < 2; ++i) {
        Tap(true);
        backward.push_back(NameOf(dialog->GetFocusControl()));
    }
    EXPECT_EQ(backward, (std::vector<std::string>{"list", "p2"}));
    // From the control a press gave the focus.
    MoveTo(dialog, 60, 175);
    Press();
    Release();
    ASSERT_EQ(NameOf(dialog->GetFocusControl()), "plain");
    Tap(false);
    EXPECT_EQ(NameOf(dialog->GetFocusControl()), "list");
    system_->RemoveDuiDialog(dialog);
    Pump();
}

TEST_F(ControlHostTest, ADeletedFocusControlIsNoTabStartingPoint) {
    CProbeDialog* dialog = OpenRouter();
    Tap(false);
    ASSERT_EQ(NameOf(dialog->GetFocusControl()), "a");
    ASSERT_TRUE(dialog->DeleteBodyControl(Probe(dialog, u"a")));
    EXPECT_EQ(dialog->GetFocusControl(), nullptr);
    Tap(false);
    EXPECT_EQ(NameOf(dialog->GetFocusControl()), "b");
}

// A key is offered to each control once, however the pointer and the focus lie (a control that reports
// its keys to a handler would report one key twice, and its handler act twice): first the control
// holding the focus control (the focus control itself first inside it), then the hover control (its hot
// child first), then the others in order.
TEST_F(ControlHostTest, AKeyReachesEachControlOnceTheFocusFirst) {
    AddDialog("dlg_keys",
              "<dlg width=\"400\" height=\"300\" wnd-drag=\"0\"><body>"
              "<probe name=\"a\" pos=\"10,10,110,110\" tabstop=\"1\"/>"
              "<div name=\"panel\" pos=\"150,10,390,290\">"
              "<probe name=\"p1\" pos=\"10,10,110,60\" tabstop=\"1\"/>"
              "<probe name=\"p2\" pos=\"10,100,110,160\" tabstop=\"1\"/></div>"
              "<probe name=\"z\" pos=\"10,150,110,250\"/></body></dlg>");
    ReloadSkin();
    struct Case {
        const char* name;
        CPoint pointer;     // where the pointer rests (client coordinates), (-1, -1): outside
        const char* focus;  // the focus control, "" for none
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"nothing focused or hovered", CPoint(-1, -1), "", {"a", "p1", "p2", "z"}},
        {"the pointer over a panel whose hot child is its second", CPoint(300, 250), "", {"p2", "p1", "a", "z"}},
        {"the focus in a panel, the pointer elsewhere", CPoint(20, 200), "p2", {"p2", "p1", "z", "a"}},
        {"the focus in the panel the pointer is over", CPoint(300, 250), "p1", {"p1", "p2", "a", "z"}},
        {"the focus outside the panel the pointer is over", CPoint(300, 250), "a", {"a", "p2", "p1", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeDialog* dialog = Open("dlg_keys");
        dialog->SetWindowPos(HWND(nullptr), 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        if (c.pointer.x >= 0) {
            MoveTo(dialog, c.pointer.x, c.pointer.y);
        } else {
            hd::MovePointer(1900, 1000);
            Pump();
        }
        auto* panel = dynamic_cast<CDuiPanel*>(dialog->GetControl(CString(u"panel")));
        ASSERT_NE(panel, nullptr);
        // The child that last took the pointer (a probe that keeps no move never becomes it by a move).
        if (dialog->GetHoverControl() == panel) panel->SetHotChild(Probe(dialog, u"p2"));
        if (*c.focus) dialog->SetFocusControl(Probe(dialog, CString::FromUtf8(c.focus)));
        ProbeLog().clear();
        hd::TapKey('q');
        Pump();
        std::vector<std::string> keys;
        for (const std::string& line : TakeEvents()) {
            const size_t at = line.find(" key 81 ");
            if (at != std::string::npos) keys.push_back(line.substr(0, at));
        }
        EXPECT_EQ(keys, c.keys);
        system_->RemoveDuiDialog(dialog);
        Pump();
    }
}
