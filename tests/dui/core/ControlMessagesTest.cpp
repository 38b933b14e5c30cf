// Control events: the raw-event switches, key results, double clicks, actions and standard buttons,
// the task queue, and the font control base's attributes and image frames.
#include "tests/dui/core/DialogTestSupport.h"

namespace {

// Drives one probe control inside a small host dialog and checks what comes out: the return
// values, the messages a registered handler records, and the steps the dialogs log. Most tests
// call the control's event entry points directly, so no pointer or keyboard input is simulated.
// Results arrive through two separate logs: handlerLog_, filled by the recording handler and read
// by ControlMessages(), and the shared ProbeLog(), read by TakeEvents(). Both readers empty their
// log, so each check sees only what happened since the one before. Work that is posted or queued
// shows up only after Pump(), and task messages need DrainWorker() before that.
class ControlMessagesTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        AddDialog("dlg_host",
                  "<dlg name=\"host\" width=\"300\" height=\"200\"><body>"
                  "<probe name=\"ctl\" pos=\"10,10,110,60\"/></body></dlg>");
        AddDialog("dlg_child", "<dlg name=\"child\" width=\"100\" height=\"100\"/>");
        AddDialog("dlg_other", "<dlg name=\"other\" width=\"100\" height=\"100\"/>");
        // AddDialog() writes its files after the base SetUp() has read the resource list, so the
        // list must be read again before Open() can find these keys.
        ReloadSkin();
        host_ = Open("dlg_host");
        control_ = Probe(host_, u"ctl");
        handler_ =
            DuiSystem::RegisterHandler(host_, std::make_unique<RecordingHandler>(&handlerLog_), CString(), FALSE);
        // Building the host already logs its own steps and attributes; clearing here lets each
        // test start from an empty record.
        ProbeLog().clear();
    }

    // A message as ControlMessages() lists it.
    static std::string Message(UINT msg, WPARAM wParam) { return std::to_string(msg) + " " + std::to_string(wParam); }
    // The messages the handler saw from the probe control, as "msg wParam".
    std::vector<std::string> ControlMessages() {
        std::vector<std::string> messages;
        // The prefix carries both the control's ID and its name, so lines from other controls are
        // left out. With ID 5, "h 5 ctl 12 0" comes back as "12 0".
        std::string prefix = "h " + std::to_string(control_->GetID()) + " ctl ";
        for (const std::string& line : handlerLog_) {
            if (line.rfind(prefix, 0) == 0) messages.push_back(line.substr(prefix.size()));
        }
        // The whole log goes, including the lines that did not match, so a second call returns
        // only newer messages.
        handlerLog_.clear();
        return messages;
    }

    CProbeDialog* host_ = nullptr;
    CProbeControl* control_ = nullptr;
    RecordingHandler* handler_ = nullptr;
    std::vector<std::string> handlerLog_;
};

}  // namespace

TEST_F(ControlMessagesTest, MouseMoveSendsSevenInsideAndEightOnceOnLeaving) {
    control_->EnableDuiMessage(u"mousemove");
    // The control covers 10,10 to 110,60. The first two points are inside and give a move each,
    // 200,150 gives the one leave, 210,150 is still outside and gives nothing, and the return to
    // 20,20 gives a move again: four messages from five calls.
    for (CPoint point : {CPoint(20, 20), CPoint(30, 30), CPoint(200, 150), CPoint(210, 150), CPoint(20, 20)}) {
        control_->OnMouseMove(0, point);
    }
    std::vector<std::string> messages = ControlMessages();
    std::vector<std::string> numbers;
    // Only the message number is kept; the wParam after the space is not part of this check.
    for (const std::string& m : messages) numbers.push_back(m.substr(0, m.find(' ')));
    const std::string inside = std::to_string(DUI_MSG_MOUSE_MOVE), left = std::to_string(DUI_MSG_MOUSE_LEAVE);
    EXPECT_EQ(numbers, (std::vector<std::string>{inside, inside, left, inside}));
}

TEST_F(ControlMessagesTest, KeySwitchesDecideTheResult) {
    EXPECT_FALSE(control_->OnKeyDown('Q', 1, 0));
    control_->EnableDuiMessage(u"keydown");
    control_->EnableDuiMessage(u"keyup");
    // Key down with the switch counts as taken even when nothing consumed it; key up does not.
    EXPECT_TRUE(control_->OnKeyDown('Q', 1, 0x11));
    EXPECT_FALSE(control_->OnKeyUp('Q', 1, 0));
    // The wParam is the key code, 81 for 'Q'; the flags 0x11 do not appear in it. The key press
    // made before the switches were on left no message.
    EXPECT_EQ(ControlMessages(),
              (std::vector<std::string>{Message(DUI_MSG_KEY_DOWN, 81), Message(DUI_MSG_KEY_UP, 81)}));
    // A name that is not accepted as a switch is reported by FALSE.
    EXPECT_FALSE(control_->EnableDuiMessage(u"mousewheel"));
}

TEST_F(ControlMessagesTest, ADoubleClickOnAControlWithoutDoubleClicksIsASecondPress) {
    control_->EnableDuiMessage(u"mouseldblclk");
    control_->OnLButtonDblClk(0, CPoint(20, 20));
    // The probe logs "ldown" and not "ldbl", and the enabled double-click switch sends nothing.
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"ctl ldown 20,20"});
    EXPECT_TRUE(ControlMessages().empty());
}

TEST_F(ControlMessagesTest, ActionsAndStandardButtons) {
    std::vector<std::string> links, programs;
    DuiShellOps ops;
    // These lambdas write to vectors local to the test, so no action may call them once the test
    // body has returned.
    ops.openLink = [&](const CString& url) -> BOOL {
        links.push_back(url.ToUtf8());
        return TRUE;
    };
    ops.runProgram = [&](const CString& path, const CString& parameters, BOOL wait) -> BOOL {
        programs.push_back(path.ToUtf8() + "|" + parameters.ToUtf8() + (wait ? "&" : ""));
        return TRUE;
    };
    DuiSystem::SetShellOps(ops);
    // The target of the close-window cases. It is opened before onBuild is set, so it never counts
    // in the opened list.
    Open("dlg_other");
    struct Opened {
        CDuiObject* parent;
        bool modal;
    };
    std::vector<Opened> opened;
    // onBuild runs while the dialog is being made, early enough to plant onInit, which then
    // records the parent and the modal flag when the dialog is initialised.
    probes_.onBuild = [&](CProbeDialog* dialog) {
        dialog->onInit = [&opened](CProbeDialog* d) {
            opened.push_back({d->GetParentObject(), (d->m_nFlags & WF_CONTINUEMODAL) != 0});
            // A modal dialog runs its own message loop inside OnMessage(), so the end must be
            // posted from here or the call below would not return. IDOK is the 1 in "dlg end 1".
            if (d->m_nFlags & WF_CONTINUEMODAL) d->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
        };
    };

    struct Case {
        const char* name;  // control name; the probe keeps "ctl" unless a standard button is tested
        const char* action;
        DuiEventKind kind;
        std::vector<std::string> handler;  // messages reaching the handler
        std::vector<std::string> dialogs;  // end codes logged by dialogs
        // Dialogs initialised by the event; the two fields after it are compared only when this is
        // not 0.
        int opened;
        bool parentIsHost;
        bool modal;
    };
    // The order matters: the pressed close-window row must leave the other dialog open for the
    // clicked row that ends it. An action with an unknown prefix is not swallowed, its click
    // reaches the handler as a plain message.
    const Case cases[] = {
        {"ctl", "dlg:dlg_child", DuiEventKind::Pressed, {}, {}, 0, false, false},
        {"ctl", "dlg:dlg_child", DuiEventKind::Clicked, {}, {"dlg end 1", "dlg hidden"}, 1, true, true},
        {"ctl", "win:dlg_child", DuiEventKind::Clicked, {}, {}, 1, true, false},
        {"ctl", "win:dlg_child -nop", DuiEventKind::Clicked, {}, {}, 1, false, false},
        {"ctl", "link:https://example.test/a", DuiEventKind::Pressed, {}, {}, 0, false, false},
        {"ctl", "close-window:other", DuiEventKind::Pressed, {}, {}, 0, false, false},
        {"ctl", "close-window:other", DuiEventKind::Clicked, {}, {"dlg end 2", "dlg hidden"}, 0, false, false},
        {"ctl", "unknown:thing", DuiEventKind::Clicked, {Message(DUI_MSG_CLICKED, 0)}, {}, 0, false, false},
        {"ctl", "", DuiEventKind::MouseMove, {Message(DUI_MSG_MOUSE_MOVE, 0)}, {}, 0, false, false},
        {"button.ok", "", DuiEventKind::Pressed, {}, {}, 0, false, false},
        {"button.ok", "", DuiEventKind::Clicked, {}, {"dlg end 1", "dlg hidden"}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(DuiEventNumber(c.kind)));
        // The std::string makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (c.name != std::string("ctl")) {
            // A standard button of another dialog, so that ending it leaves the host running.
            CProbeDialog* owner = Open("dlg_host");
            CProbeControl* button = Probe(owner, u"ctl");
            // The control is found as "ctl" first and renamed afterwards, since the name alone
            // turns it into a standard button.
            button->SetName(CString::FromUtf8(c.name));
            ProbeLog().clear();
            handlerLog_.clear();
            button->OnMessage(DuiEvent(c.kind));
            Pump();
            EXPECT_EQ(TakeEvents(), c.dialogs);
            for (const std::string& line : handlerLog_) EXPECT_EQ(line.find(" button.ok "), std::string::npos);
            continue;
        }
        control_->SetAttribute(u"action", CString::FromUtf8(c.action), TRUE);
        ProbeLog().clear();
        opened.clear();
        control_->OnMessage(DuiEvent(c.kind));
        Pump();
        EXPECT_EQ(ControlMessages(), c.handler);
        // Opening a dialog logs many other steps, so only the end and hide records are compared.
        std::vector<std::string> ends;
        for (const std::string& line : TakeEvents()) {
            if (line.rfind("dlg end", 0) == 0 || line == "dlg hidden") ends.push_back(line);
        }
        EXPECT_EQ(ends, c.dialogs);
        // This must stop the test on a mismatch, because opened[0] is read next.
        ASSERT_EQ(static_cast<int>(opened.size()), c.opened);
        if (c.opened) {
            EXPECT_EQ(opened[0].parent, c.parentIsHost ? static_cast<CDuiObject*>(host_) : nullptr);
            EXPECT_EQ(opened[0].modal, c.modal);
        }
    }

    // Links open on a click and on a release; programs start on a click, with their parameters.
    control_->SetAttribute(u"action", u"link:https://example.test/a", TRUE);
    control_->OnMessage(DuiEvent(DuiEventKind::Clicked));
    control_->OnMessage(DuiEvent(DuiEventKind::LButtonUp));
    // The list has been filling since the start of the test, so exactly two entries also prove
    // that the pressed link row opened nothing.
    EXPECT_EQ(links, (std::vector<std::string>{"https://example.test/a", "https://example.test/a"}));
    control_->SetAttribute(u"action", u"run:Tool.exe|-a b&", TRUE);
    control_->OnMessage(DuiEvent(DuiEventKind::Pressed));
    control_->OnMessage(DuiEvent(DuiEventKind::Clicked));
    ASSERT_EQ(programs.size(), 1u);
    // Only the part from the bar on is compared, which leaves the form of the program path open.
    EXPECT_EQ(programs[0].substr(programs[0].find('|')), "|-a b&");
}

// A web address that no program of the desktop opens is not lost in silence: the user is told in a
// box naming it. An address that is no web page is only refused, without a box.
TEST_F(ControlMessagesTest, ALinkThatNoProgramOpensIsToldInABox) {
    std::vector<std::string> links;
    // Starts from the default operations and replaces only the link opener, which here always
    // fails.
    DuiShellOps ops = DuiSystem::DefaultShellOps();
    ops.openLink = [&](const CString& url) -> BOOL {
        links.push_back(url.ToUtf8());
        return FALSE;
    };
    DuiSystem::SetShellOps(ops);
    Open("dlg_host");
    control_->SetAttribute(u"action", u"link:https://example.test/help", TRUE);
    control_->OnMessage(DuiEvent(DuiEventKind::Clicked));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("https://example.test/help"), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find("瀏覽器"), std::string::npos) << boxes_[0];

    boxes_.clear();
    control_->SetAttribute(u"action", u"link:file:///etc/passwd", TRUE);
    control_->OnMessage(DuiEvent(DuiEventKind::Clicked));
    EXPECT_TRUE(boxes_.empty());
    // The file address reached openLink as well, so the missing box is due to the kind of address
    // and not to a call that was never made.
    EXPECT_EQ(links.size(), 2u);
}

TEST_F(ControlMessagesTest, TaskControlsSendTheirEventsThroughTheQueueWithoutAddresses) {
    control_->SetAttribute(u"taskmsg", u"1", TRUE);
    control_->EnableDuiMessage(u"mouseldown");
    control_->OnLButtonDown(0, CPoint(20, 20));
    // Nothing may reach the handler during the call itself; the message comes only after the
    // worker is drained and the window messages are pumped.
    EXPECT_TRUE(ControlMessages().empty());
    ASSERT_TRUE(DrainWorker());
    Pump();
    // The point's address would be stale by the time the task runs: it travels as 0.
    std::vector<std::string> messages = ControlMessages();
    EXPECT_EQ(messages, std::vector<std::string>{Message(DUI_MSG_LBUTTON_DOWN, 0)});
}

// ---- Font control base -------------------------------------------------------------------------------

TEST_F(ControlMessagesTest, FontControlAttributes) {
    // Values are case-sensitive: "Center" is refused and the alignment stays at left.
    EXPECT_EQ(control_->SetAttribute(u"align", u"Center", TRUE), E_FAIL);
    EXPECT_EQ(control_->GetHAlign(), DUI_ALIGN_LEFT);
    EXPECT_EQ(control_->SetAttribute(u"align", u"center", TRUE), 0);
    EXPECT_EQ(control_->GetHAlign(), DUI_ALIGN_CENTER);
    EXPECT_EQ(control_->SetAttribute(u"valign", u"bottom", TRUE), 0);
    // 9 equals DT_CENTER (1) combined with DT_BOTTOM (8).
    EXPECT_EQ(
        CControlBaseFont::GetHAlignFlag(control_->GetHAlign()) | CControlBaseFont::GetVAlignFlag(control_->GetVAlign()),
        9u);
    EXPECT_EQ(control_->SetAttribute(u"font", u"no.such.font", TRUE), E_FAIL);
    // An empty face name is accepted and stored as it is, while SetFont() below replaces an empty
    // face with the system's default one.
    EXPECT_EQ(control_->SetAttribute(u"fontname", u"", TRUE), 1);
    EXPECT_EQ(control_->GetFontFace(), u"");
    control_->SetFont(u"", 12, 1);
    EXPECT_EQ(control_->GetFontFace(), DuiSystem::GetFontFace(CString()));
    EXPECT_FALSE(control_->GetFontFace().IsEmpty());
    // A title in brackets is looked up among the string resources; SkinList() defines title_key.
    EXPECT_EQ(control_->SetAttribute(u"title", u"[title_key]", TRUE), TRUE);
    EXPECT_EQ(control_->GetTitle(), u"報價視窗");
    Gdiplus::Size size = control_->GetTitleSize();
    // Only lower bounds are checked, since the exact size depends on the font in use.
    EXPECT_GT(size.Width, 4);
    EXPECT_GT(size.Height, 0);
}

TEST_F(ControlMessagesTest, ImageFramesFollowTheCountAtLoadTime) {
    std::string strip = Bmp(120, 2, [](int, int) { return 0x7f7f7fu; });
    WriteBytes("strip.bmp", strip);
    extraResources_ = "<res type=\"img\" name=\"strip\" file=\"strip.bmp\"/>\n";
    ReloadSkin();

    EXPECT_EQ(control_->SetAttribute(u"skin", u"strip", TRUE), TRUE);
    // With no count set the strip is cut into four frames: 120 / 4 = 30.
    EXPECT_EQ(control_->GetImageFrameSize(), CSize(30, 2));
    control_->SetAttribute(u"img-count", u"3", TRUE);
    EXPECT_EQ(control_->GetImageFrameSize(), CSize(30, 2));  // the count counts at the next load
    EXPECT_EQ(control_->SetAttribute(u"image", u"skin:strip", TRUE), TRUE);
    // Loading again applies the count set above: 120 / 3 = 40.
    EXPECT_EQ(control_->GetImageFrameSize(), CSize(40, 2));
    // A count of 0 never divides: the whole image is one frame.
    control_->SetAttribute(u"img-count", u"0", TRUE);
    EXPECT_TRUE(control_->SetImage(u"strip.bmp"));
    EXPECT_EQ(control_->GetImageFrameSize(), CSize(120, 2));
    // Loading an image by file name leaves the skin name as it was.
    EXPECT_EQ(control_->GetSkin(), u"strip");
    // A missing image leaves none.
    EXPECT_EQ(control_->SetAttribute(u"image", u"missing.png", TRUE), E_FAIL);
    EXPECT_EQ(control_->GetImage(), nullptr);
    EXPECT_EQ(control_->SetAttribute(u"skin", u"", TRUE), E_FAIL);
}

TEST_F(ControlMessagesTest, SetTitleAndRedrawRepaintsOnlyAChange) {
    // Paints once so that the memory DC is current; without that the checks below would have no
    // known starting state.
    host_->UpdateWindow();
    ASSERT_TRUE(control_->IsMemDCCurrent());
    control_->SetTitleAndRedraw(control_->GetTitle());
    EXPECT_TRUE(control_->IsMemDCCurrent());
    // A different title makes the memory DC stale at once, but it is drawn again only by the next
    // UpdateWindow().
    control_->SetTitleAndRedraw(u"新標題");
    EXPECT_FALSE(control_->IsMemDCCurrent());
    host_->UpdateWindow();
    EXPECT_TRUE(control_->IsMemDCCurrent());
}
