// The panel in a dialog on the headless display: scrolling through its content picture (offsets,
// mapped clicks, the wheel), its handler bound after its children, dropped tab pages (the XML it
// builds stays XML whatever the page's title holds) and its saved state.
#include <rapidjson/document.h>

#include "dui/controls/DuiScroll.h"
#include "dui/core/CoreParts.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/SkinLimits.h"
#include "platform/HeadlessDisplay.h"
#include "tests/dui/core/PopupTestSupport.h"

// A split-tab handler as a plug-in module supplies it: known to the panel by its class name only.
class CDuiHandlerSplitTab : public CDuiHandler {
public:
    void AddPageFromXml(CString strXml) override { pages.push_back(strXml.ToUtf8()); }
    std::vector<std::string> pages;
};

namespace {

namespace hd = platform::headless;

class DuiPanelTest : public PopupTest {
protected:
    // A dialog whose body is the panel element given.
    COwnerDialog* OpenPanelDialog(const std::string& panel) {
        dialogs_.clear();
        AddDialog("dlg_panel", "<dlg name=\"paneldlg\" width=\"400\" height=\"300\"><body>" + panel + "</body></dlg>");
        ReloadSkin();
        auto* dialog = static_cast<COwnerDialog*>(Open("dlg_panel"));
        dialog->SetWindowPos(HWND(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Pump();
        ProbeLog().clear();
        return dialog;
    }
    static CDuiPanel* Panel(CDlgBase* dialog, const char16_t* name = u"panel") {
        return dynamic_cast<CDuiPanel*>(dialog->GetControl(CString(name)));
    }
    // The presses that a click at the window point reports.
    std::vector<std::string> PressesAt(CDlgBase* dialog, int x, int y) {
        CPoint point = ScreenOf(dialog, x, y);
        MoveTo(point.x, point.y);
        ClickAt(point.x, point.y);
        std::vector<std::string> presses;
        for (const std::string& event : TakeEvents()) {
            if (event.find(" ldown ") != std::string::npos) presses.push_back(event);
        }
        return presses;
    }
    void WheelAt(CDlgBase* dialog, int x, int y, int delta) {
        CPoint point = ScreenOf(dialog, x, y);
        MoveTo(point.x, point.y);
        dialog->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, delta)), MAKELPARAM(point.x, point.y));
        Pump();
    }
};

TEST_F(DuiPanelTest, ScrollingTable) {
    struct Case {
        int virtualHeight;
        int scroll;
        int position;
        bool barShown;
        int offset;      // the vertical offset at that position
        int clickedY;    // where a click at window y 50 lands in the content
        int afterWheel;  // the bar's position after one wheel notch towards the user
    };
    const Case cases[] = {
        {500, 1, 50, true, 30, 80, 90},
        {500, 1, 0, true, 0, 50, 40},
        {500, 0, 50, false, 30, 50, 50},
        {200, 1, 50, false, 0, 50, 90},  // as tall as the panel: the hidden bar still takes the wheel
    };
    for (const Case& c : cases) {
        std::string panel = "<div name=\"panel\" pos=\"0,0,300,200\" scroll=\"" + std::to_string(c.scroll) +
                            "\" virtual-height=\"" + std::to_string(c.virtualHeight) +
                            "\"><probe name=\"child\" pos=\"50,40,150,100\"/></div>";
        COwnerDialog* dialog = OpenPanelDialog(panel);
        CDuiPanel* div = Panel(dialog);
        ASSERT_NE(div, nullptr);
        std::string label = "vh " + std::to_string(c.virtualHeight) + " scroll " + std::to_string(c.scroll);
        EXPECT_EQ(div->GetVScrollBar()->m_nMaxRange, c.virtualHeight) << label;
        div->GetVScrollBar()->SetCurPos(c.position);
        EXPECT_EQ(div->GetVScrollBar()->GetVisible() != FALSE, c.barShown) << label;
        EXPECT_EQ(div->GetVScrollOffset(), c.offset) << label;

        std::vector<std::string> presses = PressesAt(dialog, 60, 50);
        EXPECT_EQ(presses, std::vector<std::string>{"child ldown 60," + std::to_string(c.clickedY)}) << label;

        // Over no child: a child under the pointer would take the wheel first.
        WheelAt(dialog, 250, 150, -120);
        EXPECT_EQ(div->GetVScrollBar()->m_nCurrentPos, c.afterWheel) << label;
        system_->RemoveDuiDialog(dialog);
        Pump();
    }
}

// A skin may give a child any id, the bars' ids 1 and 2 too: the child is still placed, drawn and
// clicked as a child of the content, never taken for a bar.
TEST_F(DuiPanelTest, AChildGivenABarsIdIsNoBar) {
    for (const char* id : {"1", "2"}) {
        SCOPED_TRACE(id);
        COwnerDialog* dialog = OpenPanelDialog(std::string("<div name=\"panel\" pos=\"0,0,300,200\" scroll=\"1\" "
                                                           "virtual-height=\"500\"><probe name=\"child\" id=\"") +
                                               id + "\" pos=\"50,40,150,100\"/></div>");
        CDuiPanel* div = Panel(dialog);
        ASSERT_NE(div, nullptr);
        CControlBase* child = div->GetControl(CString(u"child"));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetRect(), CRect(50, 40, 150, 100));
        div->GetVScrollBar()->SetCurPos(50);
        std::vector<std::string> presses = PressesAt(dialog, 60, 50);
        EXPECT_EQ(presses, std::vector<std::string>{"child ldown 60,80"});  // mapped into the content
        system_->RemoveDuiDialog(dialog);
        Pump();
    }
}

// A bar of the panel's content, made in code, that records where the right button's release reaches it.
class CReleaseBar : public CDuiScrollBar {
public:
    CReleaseBar(HWND hWnd, CDuiObject* pParent, UINT uID, CRect rc, BOOL bHorizontal)
        : CDuiScrollBar(hWnd, pParent, uID, rc, TRUE, bHorizontal) {}
    BOOL OnControlRButtonUp(UINT, CPoint point) override {
        releases.push_back(point);
        return TRUE;
    }
    std::vector<CPoint> releases;
};

// A right release reaches a vertical bar at the window point and a horizontal bar at the content point
// (a right press gives every child the content point), whatever ids the bars have: a bar is known by
// its orientation, never by the id of the panel's own bars.
TEST_F(DuiPanelTest, ARightReleaseGoesToABarByItsOrientationNotItsId) {
    COwnerDialog* dialog =
        OpenPanelDialog("<div name=\"panel\" pos=\"0,0,300,200\" scroll=\"1\" virtual-height=\"500\"></div>");
    CDuiPanel* div = Panel(dialog);
    ASSERT_NE(div, nullptr);
    // Each bar lies under both the window point and the content point of the release.
    auto* vertical =
        div->AddControl(std::make_unique<CReleaseBar>(dialog->GetSafeHwnd(), div, 7, CRect(200, 0, 210, 200), FALSE));
    auto* horizontal =
        div->AddControl(std::make_unique<CReleaseBar>(dialog->GetSafeHwnd(), div, 1, CRect(0, 140, 100, 200), TRUE));
    div->GetVScrollBar()->SetCurPos(50);
    ASSERT_EQ(div->GetVScrollOffset(), 30);
    auto rightClick = [&](int x, int y) {
        const CPoint screen = ScreenOf(dialog, x, y);
        MoveTo(screen.x, screen.y);
        dialog->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
        dialog->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(x, y));
        Pump();
    };
    rightClick(205, 50);
    rightClick(50, 150);
    EXPECT_EQ(vertical->releases, std::vector<CPoint>{CPoint(205, 50)});
    EXPECT_EQ(horizontal->releases, std::vector<CPoint>{CPoint(50, 180)});
}

// A part whose maker is missing or makes nothing is reported, and the window still works: the panel
// scrolls with a plain bar, the dialog opens without its frame picture.
TEST_F(DuiPanelTest, APartWhoseMakerMakesNothingIsReportedNotUsed) {
    const DuiCoreParts saved = DuiCorePartMakers();
    struct Restore {
        DuiCoreParts parts;
        ~Restore() { DuiCorePartMakers() = parts; }
    } restore{saved};
    DuiCorePartMakers().scrollBar = [](BOOL, HWND, CDuiObject*, UINT, CRect, BOOL) {
        return std::unique_ptr<CDuiScrollBar>();
    };
    DuiCorePartMakers().framePicture = nullptr;
    LogToFile();
    dialogs_.clear();
    AddDialog("dlg_frame",
              "<dlg name=\"framedlg\" width=\"400\" height=\"300\" frame=\"frame.png\"><body>"
              "<div name=\"panel\" pos=\"0,0,300,200\" scroll=\"1\" virtual-height=\"500\">"
              "<probe name=\"child\" pos=\"0,0,100,20\"/></div></body></dlg>");
    ReloadSkin();
    auto* dialog = static_cast<COwnerDialog*>(Open("dlg_frame"));
    ASSERT_NE(dialog, nullptr);
    dialog->SetWindowPos(HWND(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    CDuiPanel* div = Panel(dialog);
    ASSERT_NE(div, nullptr);
    ASSERT_NE(div->GetVScrollBar(), nullptr);
    ASSERT_NE(div->GetHScrollBar(), nullptr);
    dialog->RedrawWindow();
    Pump();
    WheelAt(dialog, 250, 150, -120);
    EXPECT_EQ(div->GetVScrollOffset(), 24);
    EXPECT_TRUE(Logged("The maker of the scroll bar made nothing"));
    EXPECT_TRUE(Logged("No maker is set for the frame picture"));
}

TEST_F(DuiPanelTest, OneWheelRowMovesTheContentBy24) {
    COwnerDialog* dialog = OpenPanelDialog(
        "<div name=\"panel\" pos=\"0,0,300,200\" scroll=\"1\" virtual-height=\"500\">"
        "<probe name=\"child\" pos=\"0,0,100,20\"/></div>");
    CDuiPanel* div = Panel(dialog);
    EXPECT_EQ(div->GetVirtualRect(), CRect(0, 0, 300, 500));
    WheelAt(dialog, 250, 150, -120);
    EXPECT_EQ(div->GetVScrollOffset(), 24);
    // The children learn the offset for their tooltips; the paint draws the content picture.
    EXPECT_EQ(div->GetControl(CString(u"child"))->GetScrollOffset(), CPoint(0, 24));
    dialog->RedrawWindow();
    Pump();
    WheelAt(dialog, 250, 150, 120);
    EXPECT_EQ(div->GetVScrollOffset(), 0);
}

TEST_F(DuiPanelTest, ChildrenAreDrawnAgainWhenTheContentMovesAcrossOrDown) {
    COwnerDialog* dialog = OpenPanelDialog(
        "<div name=\"panel\" pos=\"0,0,300,200\" scroll=\"1\" virtual-width=\"600\" virtual-height=\"500\">"
        "<probe name=\"child\" pos=\"0,0,200,300\"/></div>");
    CDuiPanel* div = Panel(dialog);
    auto* child = dynamic_cast<CProbeControl*>(div->GetControl(CString(u"child")));
    ASSERT_NE(child, nullptr);
    dialog->RedrawWindow();
    Pump();
    struct Step {
        const char* name;
        std::function<void()> scroll;
    };
    const Step steps[] = {
        {"across", [&] { div->GetHScrollBar()->SetCurPos(100); }},
        {"down", [&] { div->GetVScrollBar()->SetCurPos(100); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        int renders = child->renders;
        step.scroll();
        dialog->RedrawWindow();
        Pump();
        EXPECT_EQ(child->renders, renders + 1);
    }
}

TEST_F(DuiPanelTest, TheHandlerIsBoundAfterTheChildrenExist) {
    COwnerDialog* dialog = OpenPanelDialog(
        "<div name=\"panel\" handler=\"outer\" pos=\"0,0,300,200\"><probe name=\"a\"/>"
        "<div name=\"inner\" handler=\"inner\"><probe name=\"b\"/><probe name=\"c\"/></div></div>");
    // Two scroll bars plus the children: the inner panel is bound first, with its own two.
    EXPECT_EQ(dialog->bindings, (std::vector<std::string>{"inner inner 4", "panel outer 4"}));
}

TEST_F(DuiPanelTest, DroppedPageXmlStaysXmlWhateverTheTitleHolds) {
    const CString title = u"報價 \"A\" & <B> 'c'";
    const CString xml = u"pages/a&b \"<x>\".xml";
    for (const char16_t* kind : {u"tab", u"view"}) {
        CString text = CDuiPanel::BuildDropPageXml(xml, kind, title);
        DuiXmlDocument doc;
        ASSERT_TRUE(doc.LoadString(text)) << text.ToUtf8();
        DuiXmlNode root = doc.Child(u"div");
        ASSERT_TRUE(root.IsValid());
        if (CString(kind) == u"tab") {
            EXPECT_EQ(root.Attribute(u"title").Value(), u"分頁");
            DuiXmlNode inner = root.Child(u"div");
            EXPECT_EQ(inner.Attribute(u"handler").Value(), u"DuiHandlerSplitTab");
            DuiXmlNode tabs = inner.Child(u"functabctrl");
            EXPECT_EQ(tabs.Attribute(u"name").Value(), u"split.tab.controls");
            DuiXmlNode tab = tabs.Child(u"tab");
            EXPECT_EQ(tab.Attribute(u"title").Value(), title);
            EXPECT_FALSE(tab.NextSibling(u"tab").IsValid()) << "one page";
            EXPECT_EQ(tab.Child(u"div").Attribute(u"xml").Value(), xml);
            EXPECT_EQ(tabs.NextSibling(u"imgbtn").Attribute(u"name").Value(), u"split.tab.add.btn");
        } else {
            EXPECT_EQ(root.Attribute(u"title").Value(), title);
            DuiXmlNode view = root.Child(u"div");
            EXPECT_EQ(view.Attribute(u"name").Value(), u"split.view.panel");
            EXPECT_EQ(view.Attribute(u"xml").Value(), xml);
            EXPECT_FALSE(view.NextSiblingAny().IsValid());
        }
    }
}

TEST_F(DuiPanelTest, ADroppedPageRebuildsTheSwapPanelOrGoesToItsSplitTabHandler) {
    WriteXml("page.xml", "<div title=\"持股 &quot;&amp;&lt; 明細\"><probe name=\"page.content\"/></div>");
    COwnerDialog* dialog = OpenPanelDialog(
        "<div name=\"panel\" swap=\"1\" pos=\"0,0,300,200\"><probe name=\"old\"/>"
        "<div name=\"tabs\"/></div>");
    CDuiPanel* div = Panel(dialog);
    ASSERT_TRUE(div->IsDropTarget());

    // A first "div" child with a split-tab handler takes a "tab" page and nothing else changes.
    auto* splitTab = system_->AddDuiHandler(std::make_unique<CDuiHandlerSplitTab>());
    CControlBase* tabs = div->GetControl(CString(u"tabs"));
    tabs->SetDuiHandler(splitTab);
    EXPECT_TRUE(div->OnDropPage(u"page.xml", u"tab"));
    EXPECT_EQ(splitTab->pages, (std::vector<std::string>{"page.xml"}));
    EXPECT_NE(div->GetControl(CString(u"old")), nullptr);

    // Any other kind rebuilds the panel around the page: a split view titled like the page.
    EXPECT_TRUE(div->OnDropPage(u"page.xml", u"view"));
    EXPECT_EQ(div->GetControl(CString(u"old")), nullptr);
    EXPECT_EQ(div->GetControl(CString(u"tabs")), nullptr);
    EXPECT_EQ(div->GetTitle(), u"持股 \"&< 明細");
    CControlBase* view = div->GetControl(CString(u"split.view.panel"));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->GetControl(CString(u"page.content")), nullptr);
    EXPECT_EQ(div->GetControls().size(), 3u) << "the two scroll bars and the view";

    // Without swap the page's file is loaded in place of the content.
    COwnerDialog* plain = OpenPanelDialog("<div name=\"panel\" pos=\"0,0,300,200\"><probe name=\"old\"/></div>");
    CDuiPanel* other = Panel(plain);
    EXPECT_TRUE(other->OnDropPage(u"page.xml", u"view"));
    EXPECT_EQ(other->GetControl(CString(u"old")), nullptr);
    EXPECT_NE(other->GetControl(CString(u"page.content")), nullptr);
    EXPECT_EQ(other->GetXmlFile(), u"page.xml");
    EXPECT_FALSE(other->OnDropPage(u"missing.xml", u"view"));
}

TEST_F(DuiPanelTest, SavedStateRoundTrip) {
    WriteXml("content.xml", "<div><probe name=\"p1\" value=\"5\"/></div>");
    COwnerDialog* dialog = OpenPanelDialog("<div name=\"panel\" xml=\"content.xml\" pos=\"0,0,300,200\"/>");
    CDuiPanel* div = Panel(dialog);
    ASSERT_EQ(div->GetXmlFile(), u"content.xml");
    rapidjson::Document state(rapidjson::kObjectType);
    div->SaveState(state, state.GetAllocator());
    ASSERT_TRUE(state.HasMember("panel"));
    EXPECT_STREQ(state["panel"]["xml"].GetString(), "content.xml");
    EXPECT_EQ(state["panel"]["p1"]["value"].GetInt(), 5);

    auto* probe = dynamic_cast<CProbeControl*>(div->GetControl(CString(u"p1")));
    probe->m_value = 0;
    div->LoadState(state);
    EXPECT_EQ(probe->m_value, 5);

    div->SetVisible(FALSE);
    rapidjson::Document hidden(rapidjson::kObjectType);
    div->SaveState(hidden, hidden.GetAllocator());
    EXPECT_FALSE(hidden.HasMember("panel"));
}

TEST_F(DuiPanelTest, XmlFilesThatComeRoundAgainAreRefused) {
    // "self.xml" names itself; "ping.xml" and "pong.xml" name each other (in another spelling). Each
    // is loaded where it is named and refused, with a log line, where it comes round on its own
    // chain: before, the panels loaded each other until the stack ran out.
    LogToFile();
    WriteXml("self.xml", "<div><probe name=\"self\"/><div name=\"again\" xml=\"self.xml\"/></div>");
    WriteXml("ping.xml", "<div><probe name=\"ping\"/><div name=\"to.pong\" xml=\"pong.xml\"/></div>");
    WriteXml("pong.xml", "<div><probe name=\"pong\"/><div name=\"to.ping\" xml=\".\\PING.XML\"/></div>");
    COwnerDialog* dialog = OpenPanelDialog(
        "<div name=\"panel\" xml=\"self.xml\" pos=\"0,0,200,100\"/>"
        "<div name=\"other\" xml=\"ping.xml\" pos=\"0,100,200,200\"/>");
    ASSERT_NE(dialog->GetControl(CString(u"self")), nullptr);
    ASSERT_NE(Panel(dialog, u"again"), nullptr);
    EXPECT_EQ(Panel(dialog, u"again")->GetControl(CString(u"self")), nullptr);
    ASSERT_NE(Panel(dialog, u"to.ping"), nullptr);
    EXPECT_NE(Panel(dialog, u"other")->GetControl(CString(u"pong")), nullptr);
    EXPECT_EQ(Panel(dialog, u"to.ping")->GetControl(CString(u"ping")), nullptr);
    EXPECT_TRUE(Logged("Skin XML xml=\"self.xml\" refused: it is already being loaded (a cycle)"));
    EXPECT_TRUE(Logged("xml=\".\\PING.XML\" refused: it is already being loaded (a cycle)"));
}

TEST_F(DuiPanelTest, SkinXmlIsHeldInDepthCountAndNesting) {
    LogToFile();
    // A chain of distinct files, each naming the next: with the dialog's own file, eight files deep.
    for (int i = 0; i < 12; ++i) {
        WriteXml("link" + std::to_string(i) + ".xml", "<div><probe name=\"probe" + std::to_string(i) +
                                                          "\"/><div xml=\"link" + std::to_string(i + 1) +
                                                          ".xml\"/></div>");
    }
    // 5000 controls in one panel: the load of a dialog makes at most 4096 (the panel is one of them).
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "<probe name=\"p" + std::to_string(i) + "\"/>";
    // Panels inside panels, 100 deep: controls nest at most 64 deep (the dialog is the first level).
    std::string nested;
    for (int i = 0; i < 100; ++i) nested += "<div name=\"n" + std::to_string(i) + "\">";
    for (int i = 0; i < 100; ++i) nested += "</div>";

    COwnerDialog* dialog = OpenPanelDialog("<div name=\"panel\" xml=\"link0.xml\" pos=\"0,0,200,100\"/>" + nested);
    EXPECT_NE(dialog->GetControl(CString(u"probe6")), nullptr);
    EXPECT_EQ(dialog->GetControl(CString(u"probe7")), nullptr);
    EXPECT_TRUE(Logged("link7.xml\" refused: files nest more than 8 deep"));
    EXPECT_NE(dialog->GetControl(CString(u"n63")), nullptr);
    EXPECT_EQ(dialog->GetControl(CString(u"n64")), nullptr);
    EXPECT_TRUE(Logged("Skin control <div> refused: controls nest more than 64 deep"));

    dialog = OpenPanelDialog("<div name=\"panel\" pos=\"0,0,200,100\">" + many + "</div>");
    EXPECT_NE(dialog->GetControl(CString(u"p4094")), nullptr);
    EXPECT_EQ(dialog->GetControl(CString(u"p4095")), nullptr);
    EXPECT_TRUE(Logged("Skin control <probe> refused"));
    EXPECT_TRUE(Logged("makes more than 4096 controls"));
}

TEST_F(DuiPanelTest, TheAttributeTextOfOneLoadIsBounded) {
    LogToFile();
    {
        // The edge: the bound's characters of attribute values are given, one more is not, and the
        // load then makes no further control. The next load has the whole bound again.
        CDuiXmlChain load(u"edge.xml", u"dlg", u"edge.xml");
        EXPECT_TRUE(CDuiXmlChain::AllowAttribute(u"title", CString(u'x', DUI_MAX_SKIN_LOAD_TEXT - 1)));
        EXPECT_TRUE(CDuiXmlChain::AllowAttribute(u"pos", u"1"));
        EXPECT_TRUE(CDuiXmlChain::AllowControl(u"probe", 0));
        EXPECT_FALSE(CDuiXmlChain::AllowAttribute(u"name", u"x"));
        EXPECT_FALSE(CDuiXmlChain::AllowAttribute(u"id", u""));
        EXPECT_FALSE(CDuiXmlChain::AllowControl(u"probe", 0));
    }
    EXPECT_TRUE(Logged("Skin attribute name refused: \"edge.xml\" gives its controls more than 4194304 characters"));
    {
        CDuiXmlChain load(u"next.xml", u"dlg", u"next.xml");
        EXPECT_TRUE(CDuiXmlChain::AllowAttribute(u"title", CString(u'x', DUI_MAX_SKIN_LOAD_TEXT)));
    }

    // Hidden panels that all name one file whose root has a title of 256 K characters: each panel
    // keeps the title as its own (4,000 of them took gigabytes). Sixteen titles would pass the bound:
    // fifteen panels have theirs, the sixteenth is refused it, and no panel after it is made.
    const int title = DUI_MAX_SKIN_LOAD_TEXT / 16;
    WriteXml("titled.xml", "<div title=\"" + std::string(static_cast<size_t>(title), 'x') + "\"><probe/></div>");
    std::string panels;
    for (int i = 0; i < 40; ++i) panels += "<div name=\"p" + std::to_string(i) + "\" show=\"0\" xml=\"titled.xml\"/>";
    COwnerDialog* dialog = OpenPanelDialog(panels);
    auto panel = [&](int i) { return Panel(dialog, CString::FromUtf8("p" + std::to_string(i))); };
    for (int i = 0; i < 15; ++i) {
        ASSERT_NE(panel(i), nullptr) << i;
        EXPECT_EQ(panel(i)->GetTitle().GetLength(), title) << i;
    }
    ASSERT_NE(panel(15), nullptr);
    EXPECT_TRUE(panel(15)->GetTitle().IsEmpty());
    EXPECT_EQ(panel(16), nullptr);
    EXPECT_TRUE(Logged("Skin attribute title refused: "));
    EXPECT_TRUE(Logged("gives its controls more than 4194304 characters"));
}

TEST_F(DuiPanelTest, LoadXmlFileReportsWhatFailed) {
    WriteXml("nodiv.xml", "<dlg/>");
    COwnerDialog* dialog = OpenPanelDialog("<div name=\"panel\" pos=\"0,0,300,200\"/>");
    CDuiPanel* div = Panel(dialog);
    EXPECT_FALSE(div->LoadXmlFile(u"absent.xml"));
    EXPECT_FALSE(div->LoadXmlFile(u"nodiv.xml"));
    EXPECT_EQ(div->SetXmlFile(u"", TRUE), E_FAIL);
    EXPECT_EQ(div->SetXmlFile(u"absent.xml", TRUE), TRUE) << "silent";
}

}  // namespace
