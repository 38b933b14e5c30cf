// The dialog's input routing, driven through the headless display as a user would: hover, presses,
// capture, the wheel, keys with their modifier code, tab order, dragging the window and dragging a
// tab page, tooltips and the broadcasts of the pre-translation.
#include <algorithm>

#include "tests/dui/core/DialogTestSupport.h"

namespace {

namespace hd = platform::headless;

// These are X11 keysyms, the key values that the headless display's PressKey, ReleaseKey and
// TapKey are given in this file.
constexpr unsigned kShift = 0xffe1, kControl = 0xffe3, kAlt = 0xffe9, kTab = 0xff09;

// The fixture gives every test the same four skins and a pointer-driven vocabulary. The
// using-declarations in its public part let code outside a member function call Pump, MoveTo,
// Press and Release through a DialogInputTest reference, which the lambdas in MouseRouting depend
// on.
class DialogInputTest : public DialogTest {
public:
    using DialogTest::Pump;

    // The base set-up has to come first, since the dialogs are added to what it prepares.
    // ReloadSkin follows the last AddDialog, and a test that adds a dialog of its own calls it
    // again before opening that dialog.
    void SetUp() override {
        DialogTest::SetUp();
        // The rectangles are chosen for their overlaps. "base.btn" and "behind" share one
        // rectangle in two layers, "under" and "over" share the square 50,50 to 110,110, and "far"
        // stands alone, with a tip and with consume set. The spot 5,290 belongs to no control.
        AddDialog("dlg_input",
                  "<dlg width=\"400\" height=\"300\" wnd-drag=\"0\">"
                  "<base><probe name=\"base.btn\" pos=\"300,0,400,30\"/></base>"
                  "<body><probe name=\"behind\" pos=\"300,0,400,30\"/>"
                  "<probe name=\"under\" pos=\"10,10,110,110\"/>"
                  "<probe name=\"over\" pos=\"50,50,150,150\"/>"
                  "<probe name=\"far\" pos=\"200,200,300,280\" consume=\"1\" tip=\"說明\"/></body></dlg>");
        AddDialog("dlg_tabs",
                  "<dlg width=\"300\" height=\"100\"><body>"
                  "<probe name=\"e1\" pos=\"0,0,50,20\" tabstop=\"1\"/>"
                  "<probe name=\"e2\" pos=\"60,0,110,20\" tabstop=\"1\"/>"
                  "<probe name=\"e3\" pos=\"120,0,170,20\" tabstop=\"1\"/></body></dlg>");
        // This skin and the next differ only in wnd-drag, so a difference in how they move comes
        // from that attribute.
        AddDialog("dlg_drag", "<dlg width=\"200\" height=\"100\" wnd-drag=\"1\"/>");
        AddDialog("dlg_still", "<dlg width=\"200\" height=\"100\" wnd-drag=\"0\"/>");
        ReloadSkin();
    }

    // Opens the common dialog at a known place with an empty event log, so that a test's expected
    // lines begin with its own first action.
    CProbeDialog* OpenInput() {
        CProbeDialog* dialog = Open("dlg_input");
        // Away from the origin, client and screen points differ by 100, so a mix-up of the two
        // shows as wrong coordinates in the log. SWP_NOSIZE makes the two zeros for the size
        // ignored.
        dialog->SetWindowPos(HWND(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Pump();
        ProbeLog().clear();
        return dialog;
    }
    using DialogTest::MoveTo;
    using DialogTest::Press;
    using DialogTest::Release;
    // A wheel message as the window core would deliver it, for deltas the display would not.
    void SendWheel(CDlgBase* dialog, int delta) {
        POINT p;
        ::GetCursorPos(&p);
        // WM_MOUSEWHEEL carries the delta in the high word of wParam and the pointer in screen
        // coordinates in lParam, unlike the button messages, whose points are client ones. The low
        // word, the key flags, stays 0.
        dialog->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, delta)), MAKELPARAM(p.x, p.y));
    }
    // The focus changes only.
    std::vector<std::string> FocusEvents() {
        // Both words are searched with their leading space, because a log line is the control's
        // name, a space and then the event.
        std::vector<std::string> events;
        for (const std::string& line : TakeEvents()) {
            if (line.find(" focus") != std::string::npos || line.find(" blur") != std::string::npos)
                events.push_back(line);
        }
        return events;
    }
    // The events of the named controls only.
    std::vector<std::string> EventsOf(std::initializer_list<std::string> names) {
        // The result keeps the order of the log, not that of the names, so a test can check the
        // sequence across several controls.
        std::vector<std::string> events;
        for (const std::string& line : TakeEvents()) {
            for (const std::string& name : names) {
                // rfind with position 0 is a test for a prefix. The added space makes the whole
                // name count: "under" does not pick up the lines of a control called "under2".
                if (line.rfind(name + " ", 0) == 0) events.push_back(line);
            }
        }
        return events;
    }
};

}  // namespace

TEST_F(DialogInputTest, MouseRouting) {
    // One row is a gesture and the complete list of lines it may leave. The function receives the
    // fixture and the dialog as arguments, so the rows need no captures.
    struct Case {
        const char* name;
        std::function<void(DialogInputTest&, CDlgBase*)> act;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the later of two overlapping controls takes the press",
         [](DialogInputTest& t, CDlgBase* d) {
             // 60,60 lies inside both "under" (10 to 110) and "over" (50 to 150), and "over" comes
             // later in the skin.
             t.MoveTo(d, 60, 60);
             t.Press();
             t.Release();
         },
         {"over focus", "over ldown 60,60", "over lup 60,60"}},
        {"the base layer is hit before the body",
         [](DialogInputTest& t, CDlgBase* d) {
             // 350,10 lies inside "base.btn" and "behind" alike, so only the order of the layers
             // decides.
             t.MoveTo(d, 350, 10);
             t.Press();
             t.Release();
         },
         {"base.btn focus", "base.btn ldown 350,10", "base.btn lup 350,10"}},
        {"a press keeps its control until the release, wherever it is",
         [](DialogInputTest& t, CDlgBase* d) {
             t.MoveTo(d, 250, 250);
             t.Press();
             // 390,290 is outside "far", which ends at 300,280, yet the release is still expected
             // there, with the pointer's real position and not one clipped to the control.
             t.MoveTo(d, 390, 290);
             t.Release();
         },
         {"far focus", "far ldown 250,250", "far lup 390,290"}},
        {"right button",
         [](DialogInputTest& t, CDlgBase* d) {
             t.MoveTo(d, 20, 20);
             // Button 3 is the right button in X's numbering.
             t.Press(3);
             t.Release(3);
         },
         {"under focus", "under rdown 20,20", "under rup 20,20"}},
        {"double click",
         [](DialogInputTest& t, CDlgBase* d) {
             // Focus is expected once although there are two presses: the second one finds the
             // control already focused.
             t.MoveTo(d, 20, 20);
             t.Press();
             t.Release();
             t.Press();
             t.Release();
         },
         // Without double clicks of its own the second press is a press again.
         {"under focus", "under ldown 20,20", "under lup 20,20", "under ldown 20,20", "under lup 20,20"}},
        {"the wheel: notches, direction towards the user, a half notch is 0",
         [](DialogInputTest& t, CDlgBase* d) {
             // A notch is a delta of 120, so 120 gives count 1 and -240 gives count 2. The first
             // number is the direction, 0 for the positive notch and 1 for the negative. The delta
             // of 60 is expected as count 0 with direction 1, so the direction does not follow the
             // sign of the raw delta.
             t.MoveTo(d, 250, 250);
             hd::Wheel(120);
             t.Pump();
             hd::Wheel(-240);
             t.Pump();
             t.SendWheel(d, 60);
         },
         {"far wheel 0 1", "far wheel 1 2", "far wheel 1 0"}},
    };
    // Each row gets a fresh dialog, which is why each expected list can start with a focus line:
    // no focus is left over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeDialog* dialog = OpenInput();
        c.act(*this, dialog);
        // All five controls are listed, also those a row expects nothing from, so an event that
        // goes to a wrong control as well fails the row.
        EXPECT_EQ(EventsOf({"base.btn", "behind", "under", "over", "far"}), c.expected);
        // The next dialog opens at the same place. Parking the pointer outside the window's area,
        // 100,100 to 500,400, keeps it from starting under the pointer.
        hd::MovePointer(1900, 1000);
        Pump();
        system_->RemoveDuiDialog(dialog);
    }
}

TEST_F(DialogInputTest, ACapturedControlGetsEveryMoveAndTheRelease) {
    CProbeDialog* dialog = OpenInput();
    CProbeControl* under = Probe(dialog, u"under");
    under->captureOnPress = true;
    // Moves are logged only on request, which is why the lists in MouseRouting hold none although
    // the pointer travels there.
    under->logMoves = true;
    MoveTo(dialog, 20, 20);
    Press();
    ASSERT_EQ(dialog->GetCapturedControl(), under);
    ProbeLog().clear();
    // 380,290 is far outside "under", which ends at 110,110, so only the capture can bring the
    // move and the release to it.
    MoveTo(dialog, 380, 290);
    Release();
    std::vector<std::string> events = EventsOf({"under"});
    ASSERT_FALSE(events.empty());
    EXPECT_NE(std::find(events.begin(), events.end(), "under move 380,290"), events.end());
    EXPECT_EQ(events.back(), "under lup 380,290");
    // The release also ends the capture; otherwise later input would still go to this control.
    EXPECT_EQ(dialog->GetCapturedControl(), nullptr);
}

TEST_F(DialogInputTest, LeavingTheWindowDropsTheHoverControl) {
    CProbeDialog* dialog = OpenInput();
    MoveTo(dialog, 60, 60);
    EXPECT_EQ(dialog->GetHoverControl(), Probe(dialog, u"over"));
    hd::MovePointer(1900, 1000);
    Pump();
    EXPECT_EQ(dialog->GetHoverControl(), nullptr);
}

TEST_F(DialogInputTest, KeysCarryTheModifierCode) {
    struct Case {
        std::vector<unsigned> modifiers;
        UINT code;
    };
    // A single modifier gives its Windows virtual-key code. Control with Alt has a code of its
    // own, 0x13, and Shift drops out beside either of them: Shift with Control is 0x11, the same
    // as Control alone.
    const Case cases[] = {{{}, 0},
                          {{kShift}, 0x10},
                          {{kControl}, 0x11},
                          {{kAlt}, 0x12},
                          {{kControl, kAlt}, 0x13},
                          {{kShift, kControl}, 0x11},
                          {{kShift, kAlt}, 0x12}};
    // One dialog serves all rows, so each row must release the modifiers it pressed, or they would
    // count in the next row's code.
    CProbeDialog* dialog = OpenInput();
    MoveTo(dialog, 250, 250);  // the hover control gets the keys first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        for (unsigned modifier : c.modifiers) hd::PressKey(modifier);
        hd::PressKey('a', 'a', 0);
        hd::ReleaseKey('a', 'a');
        for (unsigned modifier : c.modifiers) hd::ReleaseKey(modifier);
        Pump();
        std::vector<std::string> keys;
        for (const std::string& line : EventsOf({"far"})) {
            // 65 is the virtual-key code of the letter A. The filter leaves out lines for the
            // modifier keys themselves, so exactly one line per row remains to compare.
            if (line.rfind("far key 65 ", 0) == 0) keys.push_back(line);
        }
        EXPECT_EQ(keys, std::vector<std::string>{"far key 65 " + std::to_string(c.code)});
    }
}

TEST_F(DialogInputTest, AShortcutActsAsAClick) {
    std::vector<std::string> log;
    CProbeDialog* dialog = OpenInput();
    auto* handler = DuiSystem::RegisterHandler(dialog, std::make_unique<RecordingHandler>(&log), CString(), FALSE);
    // The shortcut is set on the open dialog, in lower case and with spaces around the plus sign,
    // so this form has to be understood too.
    Probe(dialog, u"under")->SetAttribute(u"shortcut", u"ctrl + f5", TRUE);
    hd::PressKey(kControl);
    hd::PressKey(0xffc2);  // F5
    hd::ReleaseKey(0xffc2);
    hd::ReleaseKey(kControl);
    Pump();
    std::vector<std::string> clicks;
    for (const std::string& line : log) {
        if (line.find(" under ") != std::string::npos) clicks.push_back(line);
    }
    UINT id = Probe(dialog, u"under")->GetID();
    // The handler sees the same pair a mouse click gives, pressed and then clicked, once each,
    // although the pointer was never moved or pressed here.
    EXPECT_EQ(clicks, (std::vector<std::string>{RecordingHandler::Line("h", id, "under", DUI_MSG_PRESSED, 0),
                                                RecordingHandler::Line("h", id, "under", DUI_MSG_CLICKED, 0)}));
}

TEST_F(DialogInputTest, TabMovesTheFocusThroughTheTabStops) {
    CProbeDialog* forward = Open("dlg_tabs");
    // The control under the pointer is offered keys first, so the pointer is moved off the window
    // to leave only the tab order at work.
    hd::MovePointer(1900, 1000);
    Pump();
    ProbeLog().clear();
    // Four Tabs for three stops: the first, with nothing focused, takes e1, and the fourth wraps
    // from e3 back to e1.
    for (int i = 0; i < 4; ++i) hd::TapKey(kTab);
    Pump();
    EXPECT_EQ(FocusEvents(), (std::vector<std::string>{"e1 focus", "e1 blur", "e2 focus", "e2 blur", "e3 focus",
                                                       "e3 blur", "e1 focus"}));
    system_->RemoveDuiDialog(forward);

    Open("dlg_tabs");
    ProbeLog().clear();
    // With nothing focused yet, Shift+Tab enters the order at its end, so e3 is expected and not
    // e1.
    hd::PressKey(kShift);
    hd::TapKey(kTab);
    hd::ReleaseKey(kShift);
    Pump();
    EXPECT_EQ(FocusEvents(), std::vector<std::string>{"e3 focus"});
}

// A form in a panel beside a list: Tab goes from field to field inside the panel while the pointer
// rests over the list (a login window typed into without a click).
TEST_F(DialogInputTest, TabStaysInThePanelOfTheFocusWhereverThePointerRests) {
    AddDialog("dlg_form",
              "<dlg width=\"400\" height=\"200\"><body>"
              "<div name=\"form\" pos=\"0,0,200,200\"><probe name=\"f1\" pos=\"10,10,150,30\" tabstop=\"1\"/>"
              "<probe name=\"f2\" pos=\"10,50,150,70\" tabstop=\"1\"/></div>"
              "<probe name=\"list\" pos=\"200,0,400,200\" consume=\"1\"/></body></dlg>");
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_form");
    dialog->SetFocusControl(Probe(dialog, u"f1"));
    MoveTo(dialog, 300, 100);
    // The test means something only if the pointer really hovers over the list, hence the hard
    // stop here.
    ASSERT_EQ(dialog->GetHoverControl(), Probe(dialog, u"list"));
    ProbeLog().clear();
    hd::TapKey(kTab);
    Pump();
    EXPECT_EQ(FocusEvents(), (std::vector<std::string>{"f1 blur", "f2 focus"}));
}

TEST_F(DialogInputTest, ADialogWithoutActivationIsDraggedByTheMouse) {
    // The last argument is the activation: 0 here, 1 in the next test. The two cases take
    // different ways to move the window.
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_drag", nullptr, CString(), FALSE, 0, 0);
    dialog->SetWindowPos(HWND(nullptr), 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    MoveTo(dialog, 50, 50);
    Press();
    hd::MovePointer(355, 350);  // 5 pixels: not yet
    Pump();
    CRect rc;
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(300, 300));
    hd::MovePointer(370, 340);
    Pump();
    dialog->GetWindowRect(&rc);
    // Once the drag starts, the whole travel from the press counts, including the first 5 pixels.
    // The press was at screen 350,350, so 370,340 is +20,-10 and the corner goes from 300,300 to
    // 320,290.
    EXPECT_EQ(rc.TopLeft(), CPoint(320, 290));
    Release();
    hd::MovePointer(400, 400);
    Pump();
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(320, 290));
}

// An activatable dialog hands the drag to the window core's move loop: the window follows the pointer's
// travel, wherever it stands (away from the origin its client and screen points differ), and a double
// click moves it nowhere.
TEST_F(DialogInputTest, AnActivatableDialogMovesByThePointersTravel) {
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_drag", nullptr, CString(), FALSE, 0, 1);
    dialog->SetWindowPos(HWND(nullptr), 760, 380, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    // The press is at client 50,20. The pointer then travels 100,40 in two steps, which takes the
    // corner from 760,380 to 860,420.
    hd::MovePointer(760 + 50, 380 + 20);
    hd::PressButton(1);
    hd::MovePointer(760 + 100, 380 + 40);
    hd::MovePointer(760 + 150, 380 + 60);
    hd::ReleaseButton(1);
    Pump();
    CRect rc;
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(860, 420));

    // The window has moved, so the same client spot is now computed from its new corner.
    hd::MovePointer(860 + 50, 420 + 20);
    for (int click = 0; click < 2; ++click) {
        hd::PressButton(1);
        hd::ReleaseButton(1);
    }
    Pump();
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(860, 420));
}

// The caption ("win.caption") is the window's handle wherever no control of it takes the pointer, also
// over a panel lying on it (a system bar) away from the panel's buttons: a press there drags the window,
// a double click there maximises it and another restores it. A press or double click on a button there
// is the button's.
TEST_F(DialogInputTest, TheWholeEmptyCaptionDragsAndItsDoubleClickMaximises) {
    // Negative positions count from the right or bottom edge, and -0 is that edge itself. At y 20,
    // x 130 is on "bar.btn", 570 on "button.menu" and 300 on the empty part of "bar"; the calls
    // below use these spots.
    AddDialog(
        "dlg_caption",
        "<dlg width=\"600\" height=\"300\" resize=\"1\">"
        "<base><area name=\"win.caption\" pos=\"0,0,-0,40\"/>"
        "<probe name=\"button.menu\" pos=\"-60,5,-5,35\" consume=\"1\"/></base>"
        "<body><div name=\"bar\" pos=\"100,4,-100,36\"><probe name=\"bar.btn\" pos=\"0,2,70,-2\" consume=\"1\"/></div>"
        "<probe name=\"page\" pos=\"0,40,-0,-0\" consume=\"1\"/></body></dlg>");
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_caption");
    dialog->SetWindowPos(HWND(nullptr), 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    // Drags by 60,30 from a client point and returns the window's corner afterwards. The start is
    // converted to the screen at each call, so it stays right after an earlier drag has moved the
    // window.
    auto dragFrom = [&](int x, int y) {
        POINT start = Screen(dialog, x, y);
        hd::MovePointer(start.x, start.y);
        Pump();
        hd::PressButton(1);
        hd::MovePointer(start.x + 30, start.y + 15);
        hd::MovePointer(start.x + 60, start.y + 30);
        hd::ReleaseButton(1);
        Pump();
        CRect rc;
        dialog->GetWindowRect(&rc);
        return rc.TopLeft();
    };
    // The panel's empty part drags the window by the pointer's travel.
    EXPECT_EQ(dragFrom(300, 20), CPoint(360, 230));
    // Its button, and the caption's own button, take their presses.
    ProbeLog().clear();
    // The corner stays where the first drag left it, 300+60 and 200+30, so an unchanged 360,230
    // means that this press did not drag.
    EXPECT_EQ(dragFrom(130, 20), CPoint(360, 230));
    EXPECT_EQ(dragFrom(570, 20), CPoint(360, 230));
    std::vector<std::string> presses = EventsOf({"bar.btn", "button.menu"});
    EXPECT_NE(std::find(presses.begin(), presses.end(), "bar.btn ldown 130,20"), presses.end())
        << ::testing::PrintToString(presses);
    // Below the caption the page is no handle.
    EXPECT_EQ(dragFrom(300, 150), CPoint(360, 230));

    auto doubleClick = [&](int x, int y) {
        MoveTo(dialog, x, y);
        for (int click = 0; click < 2; ++click) {
            hd::PressButton(1);
            hd::ReleaseButton(1);
        }
        Pump();
        clock_.AdvanceMs(1000);  // the next pair is no triple click
        Pump();
    };
    doubleClick(130, 20);
    EXPECT_FALSE(dialog->IsZoomed()) << "a double click on a button of the caption maximised";
    doubleClick(570, 20);
    EXPECT_FALSE(dialog->IsZoomed());
    // The spot 300,20 serves for both double clicks: the bar keeps its distance of 100 from each
    // side, so its empty part is still there when the window is maximised.
    doubleClick(300, 20);
    EXPECT_TRUE(dialog->IsZoomed());
    doubleClick(300, 20);
    EXPECT_FALSE(dialog->IsZoomed());
    CRect rc;
    dialog->GetWindowRect(&rc);
    // Restoring brings back the place from before the maximising, and none of the presses in the
    // double clicks has shifted the window.
    EXPECT_EQ(rc.TopLeft(), CPoint(360, 230));
}

TEST_F(DialogInputTest, APressOnAnEmptySpotWithoutWndDragMovesNothing) {
    CProbeDialog* dialog = Open("dlg_still");
    dialog->SetWindowPos(HWND(nullptr), 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    MoveTo(dialog, 50, 50);
    Press();
    // The travel from the press at 350,350 is 50,70, far more than the drag of "dlg_drag" needs to
    // start, so distance is not what holds this window still.
    hd::MovePointer(400, 420);
    Pump();
    Release();
    CRect rc;
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(300, 300));
}

TEST_F(DialogInputTest, ADraggedPageStartsBeyondThreePixelsAndDropsOnATarget) {
    AddDialog("dlg_pages",
              "<dlg width=\"400\" height=\"300\" wnd-drag=\"0\"><body>"
              "<probe name=\"layout_full\" pos=\"0,0,400,150\"/>"
              "<probe name=\"target\" pos=\"0,150,400,300\" droptarget=\"1\"/></body></dlg>");
    ReloadSkin();
    std::vector<std::string> log;
    // This handler is added to the system and not to one dialog, and before the dialog opens.
    auto* handler = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log));
    CProbeDialog* dialog = Open("dlg_pages");
    dialog->SetWindowPos(HWND(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    MoveTo(dialog, 20, 20);
    Press();
    dialog->SetDragStartPoint(CPoint(20, 20));
    // StartControlDrag only arms the drag. It becomes active once the pointer is far enough from
    // the start point, which is set in client coordinates to the place of the press.
    dialog->StartControlDrag(Probe(dialog, u"layout_full"), CString(), u"page.xml", u"tab");
    ProbeLog().clear();
    // 23 is 3 pixels from the start at 20: still pending. One pixel more, 24, makes the drag
    // active.
    MoveTo(dialog, 23, 20);
    EXPECT_TRUE(dialog->IsControlDragPending());
    EXPECT_FALSE(dialog->IsControlDragActive());
    MoveTo(dialog, 24, 20);
    EXPECT_TRUE(dialog->IsControlDragActive());
    // The handlers get this message exactly once, when the drag turns active.
    EXPECT_EQ(std::count(log.begin(), log.end(), "h 0 visibleRect 0 0"), 1);
    std::vector<std::string> moves = EventsOf({"layout_full"});
    EXPECT_NE(std::find(moves.begin(), moves.end(), "layout_full dragmove 24,20"), moves.end());
    // 100,200 lies in "target", which covers y 150 to 300.
    MoveTo(dialog, 100, 200);
    Release();
    std::vector<std::string> events = EventsOf({"target"});
    ASSERT_FALSE(events.empty());
    // The drop hands over the file and the kind given to StartControlDrag, as the target's last
    // event.
    EXPECT_EQ(events.back(), "target droppage page.xml tab");
    EXPECT_FALSE(dialog->IsControlDragActive());
    EXPECT_FALSE(dialog->IsControlDragPending());
}

// The pointer leaves the window from a control with a tip: the tip goes at once (nothing inside the
// window moves any more to tell it). Coming back from outside straight onto the same control shows
// the tip again, one hover delay later.
TEST_F(DialogInputTest, ATipGoesWithThePointerAndComesBackWithIt) {
    CProbeDialog* dialog = OpenInput();
    // The first visit shows the tip for the first time; the later ones check that a tip once
    // hidden by leaving can return.
    for (int visit = 1; visit <= 3; ++visit) {
        SCOPED_TRACE(visit);
        MoveTo(dialog, 250, 250);
        // The clock is the test's own, so the hover delay of 500 ms passes without real waiting,
        // and Pump then lets the due timer run.
        clock_.AdvanceMs(500);
        Pump();
        ASSERT_TRUE(hd::CurrentTooltip().visible);
        hd::MovePointer(1900, 1000);
        hd::LeaveAllWindows();
        Pump();
        EXPECT_FALSE(hd::CurrentTooltip().visible);
        // Nothing brings it back while the pointer is away.
        clock_.AdvanceMs(1000);
        Pump();
        EXPECT_FALSE(hd::CurrentTooltip().visible);
    }
}

TEST_F(DialogInputTest, TooltipsAndPressBroadcasts) {
    std::vector<std::string> log;
    auto* handler = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log));
    CProbeDialog* dialog = OpenInput();
    // Entering the control adds the tool; its tip shows one hover delay after that one move.
    MoveTo(dialog, 250, 250);
    // 499 ms and then 1 more pin the delay to exactly 500 ms.
    clock_.AdvanceMs(499);
    Pump();
    EXPECT_FALSE(hd::CurrentTooltip().visible);
    clock_.AdvanceMs(1);
    Pump();
    EXPECT_TRUE(hd::CurrentTooltip().visible);
    EXPECT_EQ(hd::CurrentTooltip().text, u"說明");
    EXPECT_EQ(dialog->GetTooltipControlId(), Probe(dialog, u"far")->GetID());

    log.clear();
    // 5,290 is left of "under" and below "far", so no control takes the presses and the dialog
    // reports them itself, with its own id and an empty name.
    MoveTo(dialog, 5, 290);
    Press();
    Release();
    Press(3);
    Release(3);
    // Of the four button events only two are reported: the left button when it goes down and the
    // right one when it comes up.
    EXPECT_EQ(log,
              (std::vector<std::string>{RecordingHandler::Line("h", dialog->GetID(), "", DUI_MSG_DLG_LBUTTON_DOWN, 0),
                                        RecordingHandler::Line("h", dialog->GetID(), "", DUI_MSG_DLG_RBUTTON_UP, 0)}));
}
