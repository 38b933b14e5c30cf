// The tab control in a dialog of the headless display: its tabs and pages from inline XML and from
// other files ("tabxml", a file naming itself refused), hidden and duplicate tabs, selection (actions,
// outlinks, messages), inserting and deleting tabs around the current one, keys reaching the current
// page, the tab widths, the tab buttons, the saved state, the strip's three looks and the page slide
// on the fake clock.
#include <rapidjson/document.h>

#include <chrono>

#include "dui/controls/DuiTabCtrl.h"
#include "dui/core/DuiPanel.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

class DuiTabCtrlTest : public ControlTest {
protected:
    std::string SkinList() const override {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
               "<res type=\"xml\" name=\"dlg_controls\" file=\"dlg_controls.xml\"/>\n"
               "<res type=\"xml\" name=\"tabs_more\" file=\"tabs_more.xml\"/>\n"
               "<res type=\"xml\" name=\"tabs_self\" file=\"tabs_self.xml\"/>\n"
               "<res type=\"xml\" name=\"tabs_ping\" file=\"tabs_ping.xml\"/>\n"
               "<res type=\"xml\" name=\"tabs_pong\" file=\"tabs_pong.xml\"/>\n"
               "<res type=\"xml\" name=\"page_c\" file=\"page_c.xml\"/>\n"
               "</root>\n";
    }
    void SetUp() override {
        ControlTest::SetUp();
        MakeFolder("Log");
        DuiLogManager::Instance().SetLogFile(DuiSystem::GetPlatPath() + u"Log\\dui.log");
        DuiLogManager::Instance().SetLevel(DUI_LOG_DEBUG);
        WriteText("tabs_more.xml",
                  "<tabctrl><tab name=\"m1\" title=\"更多一\" pos=\"0,24,-0,-0\"/>"
                  "<tab name=\"m2\" title=\"更多二\" pos=\"0,24,-0,-0\"/></tabctrl>");
        WriteText("tabs_self.xml", "<tabctrl><tab name=\"s1\" title=\"自己\"/><tab tabxml=\"tabs_self\"/></tabctrl>");
        WriteText("tabs_ping.xml", "<tabctrl><tab name=\"p1\" title=\"乒\"/><tab tabxml=\"tabs_pong\"/></tabctrl>");
        WriteText("tabs_pong.xml", "<tabctrl><tab name=\"p2\" title=\"乓\"/><tab tabxml=\"tabs_ping\"/></tabctrl>");
        RecordLinks();
        WriteText("page_c.xml", "<div><rect name=\"c.content\" pos=\"0,0,-0,-0\" color=\"00FF00\"/></div>");
    }
    bool Logged(const std::string& text) const { return ReadBytes("Log/dui.log").find(text) != std::string::npos; }

    // A dialog with one tab control "tabs" at (0, 0, 400, 200) made of `attributes` and `tabs`.
    CDuiTabCtrl* OpenTabs(const std::string& attributes, const std::string& tabs) {
        WriteDialog(500, 300, "<tabctrl name=\"tabs\" pos=\"0,0,400,200\" " + attributes + ">" + tabs + "</tabctrl>");
        dialog_ = OpenDialog();
        if (!dialog_) return nullptr;
        return dynamic_cast<CDuiTabCtrl*>(dialog_->GetControl(CString(u"tabs")));
    }
    static std::vector<std::string> Names(CDuiTabCtrl& tabs) {
        std::vector<std::string> names;
        for (int i = 0; i < tabs.GetItemCount(); ++i) names.push_back(tabs.GetItemInfo(i)->strName.ToUtf8());
        return names;
    }
    // Which pages are visible, tab by tab.
    static std::vector<int> Shown(CDuiTabCtrl& tabs) {
        std::vector<int> shown;
        for (int i = 0; i < tabs.GetItemCount(); ++i) {
            CControlBase* page = tabs.GetItemPage(i);
            shown.push_back(page && page->GetVisible() ? 1 : 0);
        }
        return shown;
    }
    // The events the dialog's handler saw, as "name msg wParam".
    void RecordEvents() {
        handler_ = DuiSystem::RegisterHandler(dialog_, std::make_unique<RecordingHandler>(&log_), CString(), FALSE);
    }
    std::vector<std::string> Events() { return std::exchange(log_, {}); }
    // Moves the fake clock by one animation tick of the dialog and runs what became due.
    void Tick() {
        clock_.Advance(std::chrono::milliseconds(30));
        Pump();
    }

    CDlgBase* dialog_ = nullptr;
    RecordingHandler* handler_ = nullptr;
    std::vector<std::string> log_;
};

constexpr char kThreeTabs[] =
    "<tab name=\"a\" title=\"甲\" pos=\"0,24,-0,-0\"><rect pos=\"0,0,-0,-0\" color=\"FF0000\"/></tab>"
    "<tab name=\"b\" title=\"乙\" pos=\"0,24,-0,-0\" action=\"link:https://example.invalid/b\"/>"
    "<tab name=\"c\" title=\"丙\" pos=\"0,24,-0,-0\" div=\"page_c\" "
    "action=\"link:https://example.invalid/c\"/>";

TEST_F(DuiTabCtrlTest, TabsAndPagesFromXml) {
    struct Case {
        const char* name;
        std::string tabs;
        std::vector<std::string> names;
        int current;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"inline pages", kThreeTabs, {"a", "b", "c"}, 0, {1, 0, 0}},
        {"active tab",
         "<tab name=\"a\"/><tab name=\"b\" active=\"true\"/><tab name=\"c\"/>",
         {"a", "b", "c"},
         1,
         {0, 1, 0}},
        {"pages from another file",
         "<tab name=\"a\"/><tab tabxml=\"tabs_more\"/><tab name=\"z\"/>",
         {"a", "m1", "m2", "z"},
         0,
         {1, 0, 0, 0}},
        {"a file naming itself", "<tab name=\"a\"/><tab tabxml=\"tabs_self\"/>", {"a", "s1"}, 0, {1, 0}},
        {"two files naming each other", "<tab tabxml=\"tabs_ping\"/>", {"p1", "p2"}, 0, {1, 0}},
        {"a missing file", "<tab name=\"a\"/><tab tabxml=\"tabs_none\"/>", {"a"}, 0, {1}},
        {"hidden first tab",
         "<tab name=\"a\" visible=\"0\"/><tab name=\"b\"/><tab name=\"c\"/>",
         {"a", "b", "c"},
         1,
         {0, 1, 0}},
        {"hidden by show", "<tab name=\"a\" show=\"false\"/><tab name=\"b\"/>", {"a", "b"}, 1, {0, 1}},
        // An outlink is never current: the current index passes over it as over a hidden tab.
        {"an outlink first tab",
         "<tab name=\"o\" outlink=\"1\"/><tab name=\"a\"/><tab name=\"b\"/>",
         {"o", "a", "b"},
         1,
         {0, 1, 0}},
        {"an active outlink",
         "<tab name=\"a\"/><tab name=\"o\" outlink=\"true\" active=\"true\"/><tab name=\"b\"/>",
         {"a", "o", "b"},
         2,
         {0, 0, 1}},
        {"an active outlink last: the last tab that may be current",
         "<tab name=\"a\"/><tab name=\"b\"/><tab name=\"o\" outlink=\"1\" active=\"true\"/>",
         {"a", "b", "o"},
         1,
         {0, 1, 0}},
        // The active tab is hidden and nothing after it may be current: no tab is.
        {"no tab may be current",
         "<tab name=\"a\" outlink=\"1\"/><tab name=\"b\" visible=\"0\" active=\"true\"/>",
         {"a", "b"},
         -1,
         {0, 0}},
        {"a name twice",
         "<tab name=\"a\" title=\"一\"/><tab name=\"a\" title=\"二\"/><tab name=\"b\"/>",
         {"a", "b"},
         0,
         {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuiTabCtrl* tabs = OpenTabs("tab-height=\"24\" item-width=\"80\"", c.tabs);
        ASSERT_NE(tabs, nullptr);
        EXPECT_TRUE(tabs->IsLoaded());
        EXPECT_EQ(Names(*tabs), c.names);
        EXPECT_EQ(tabs->GetSelectItem(), c.current);
        EXPECT_EQ(Shown(*tabs), c.shown);
        // Each tab's page is one of the control's children, named after the tab.
        for (int i = 0; i < tabs->GetItemCount(); ++i) {
            ASSERT_NE(tabs->GetItemPage(i), nullptr);
            EXPECT_EQ(tabs->GetItemPage(i)->GetName(), tabs->GetItemInfo(i)->strName);
        }
        system_->RemoveDuiDialog(dialog_);
    }
    EXPECT_TRUE(Logged("tabxml=\"tabs_self\" refused")) << ReadBytes("Log/dui.log");
    EXPECT_TRUE(Logged("tabxml=\"tabs_ping\" refused"));
}

TEST_F(DuiTabCtrlTest, APageTakesItsElementAndItsDivFile) {
    CDuiTabCtrl* tabs = OpenTabs("tab-height=\"24\" item-width=\"80\"", kThreeTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetItemInfo(0)->strText, CString(u"甲"));
    EXPECT_EQ(tabs->GetItemPage(0)->GetRect(), CRect(0, 24, 400, 200));
    EXPECT_EQ(tabs->GetItemPage(0)->GetControls().size(), 3u);  // the scroll bars and the rect
    EXPECT_NE(tabs->GetItemPage(2)->GetControl(CString(u"c.content")), nullptr);
    // The tabs are laid out along the strip.
    EXPECT_EQ(tabs->GetItemInfo(1)->rc, CRect(80, 0, 160, 24));
}

TEST_F(DuiTabCtrlTest, SelectionTable) {
    CDuiTabCtrl* tabs =
        OpenTabs("tab-height=\"24\" item-width=\"80\"",
                 std::string(kThreeTabs) +
                     "<tab name=\"out\" title=\"外\" outlink=\"1\" action=\"link:https://example.invalid/out\"/>");
    ASSERT_NE(tabs, nullptr);
    RecordEvents();
    struct Step {
        const char* name;
        int select;
        int returned;
        int current;
        int previous;
        std::vector<int> events;
        std::vector<int> shown;
    };
    const Step steps[] = {
        {"the current tab", 0, 0, 0, -1, {}, {1, 0, 0, 0}}, {"a negative index", -1, 0, 0, -1, {}, {1, 0, 0, 0}},
        {"past the end", 4, 0, 0, -1, {}, {1, 0, 0, 0}},    {"another tab", 2, 0, 2, 0, {2}, {0, 0, 1, 0}},
        {"an outlink", 3, 2, 2, 0, {3}, {0, 0, 1, 0}},      {"back", 0, 2, 0, 2, {0}, {1, 0, 0, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(tabs->SetSelectItem(step.select), step.returned);
        EXPECT_EQ(tabs->GetSelectItem(), step.current);
        EXPECT_EQ(tabs->GetPreviousItem(), step.previous);
        std::vector<std::string> expected;
        for (int index : step.events) expected.push_back(RecordingHandler::Line("h", tabs->GetID(), "tabs", 1, index));
        EXPECT_EQ(Events(), expected);
        EXPECT_EQ(Shown(*tabs), step.shown);
    }
    // The actions of the selected tabs ran, the outlink's too; the tab that stayed current ran none.
    ASSERT_TRUE(DrainWorker());
    EXPECT_EQ(Links(), (std::vector<std::string>{"https://example.invalid/c", "https://example.invalid/out"}));
}

TEST_F(DuiTabCtrlTest, ClicksSelectTabsAndTabButtonsReportWithoutSelecting) {
    WriteStrip("image/tabbtn.bmp", 10, 10, {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4)});
    CDuiTabCtrl* tabs =
        OpenTabs("tab-height=\"24\" item-width=\"80\" img-tabbtn=\"" + Native("image/tabbtn.bmp") + "\"", kThreeTabs);
    ASSERT_NE(tabs, nullptr);
    RecordEvents();
    const std::string id = std::to_string(tabs->GetID());
    // Tab 1 lies at x 80 to 160; its button at x 147 to 157 and y 6 to 16.
    EXPECT_EQ(tabs->GetItemInfo(1)->rcButton, CRect(147, 6, 157, 16));
    tabs->OnMouseMove(0, CPoint(100, 20));
    EXPECT_EQ(tabs->GetHoverItem(), 1);
    tabs->OnLButtonDown(MK_LBUTTON, CPoint(100, 20));
    EXPECT_EQ(tabs->GetSelectItem(), 1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"h " + id + " tabs 1 1"}));
    // The button of tab 2: message 6 with the tab's index, the selection stays.
    tabs->OnMouseMove(0, CPoint(230, 10));
    EXPECT_EQ(tabs->GetItemInfo(2)->nButtonState, 1);
    tabs->OnLButtonDown(MK_LBUTTON, CPoint(230, 10));
    EXPECT_EQ(tabs->GetItemInfo(2)->nButtonState, 2);
    EXPECT_EQ(tabs->GetSelectItem(), 1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"h " + id + " tabs 6 2"}));
    // A press on the current tab does nothing; the strip's empty part takes no mouse.
    tabs->OnMouseMove(0, CPoint(100, 20));
    EXPECT_EQ(tabs->GetHoverItem(), -1);
    tabs->OnLButtonDown(MK_LBUTTON, CPoint(100, 20));
    EXPECT_EQ(Events(), std::vector<std::string>{});
    EXPECT_FALSE(tabs->OnCheckMouseResponse(0, CPoint(300, 10)));
    EXPECT_TRUE(tabs->OnCheckMouseResponse(0, CPoint(20, 10)));
    EXPECT_TRUE(tabs->OnCheckMouseResponse(0, CPoint(300, 100)));
}

TEST_F(DuiTabCtrlTest, KeysReachTheCurrentPageOnly) {
    CDuiTabCtrl* tabs = OpenTabs("tab-height=\"24\" item-width=\"80\"",
                                 "<tab name=\"a\" duimsg=\"keydown\"/><tab name=\"b\" duimsg=\"keydown\"/>"
                                 "<tab name=\"c\" outlink=\"1\"/>");
    ASSERT_NE(tabs, nullptr);
    RecordEvents();
    struct Case {
        int select;
        UINT key;
        UINT modifier;
        const char* page;
    };
    const Case cases[] = {{0, VK_RETURN, 0, "a"}, {1, 'A', 0x11, "b"}, {2, VK_ESCAPE, 0x10, "b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        tabs->SetSelectItem(c.select);
        Events();
        EXPECT_TRUE(tabs->OnControlKeyDown(c.key, 1, c.modifier));
        CControlBase* page = tabs->GetItemPage(tabs->GetSelectItem());
        EXPECT_EQ(
            Events(),
            (std::vector<std::string>{RecordingHandler::Line("h", page->GetID(), c.page, DUI_MSG_KEY_DOWN, c.key)}));
    }
}

TEST_F(DuiTabCtrlTest, TabWidthsShareTheStripOnlyWithAMinimum) {
    struct Case {
        const char* attributes;
        int tabs;
        int width;
    };
    // The strip is 200 wide after the paddings.
    const Case cases[] = {
        {"item-width=\"80\"", 4, 80},
        {"item-width=\"80\" item-width-min=\"40\"", 2, 80},
        {"item-width=\"80\" item-width-min=\"40\"", 4, 50},
        {"item-width=\"80\" item-width-min=\"40\"", 8, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attributes << " " << c.tabs);
        std::string tabs;
        for (int i = 0; i < c.tabs; ++i) tabs += "<tab name=\"t" + std::to_string(i) + "\"/>";
        CDuiTabCtrl* control = OpenTabs(
            std::string("tab-height=\"24\" tab-left-pading=\"100\" tab-right-pading=\"100\" ") + c.attributes, tabs);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetTabItemWidth(), c.width);
        EXPECT_EQ(control->GetItemInfo(c.tabs - 1)->rc.left, 100 + (c.tabs - 1) * c.width);
        system_->RemoveDuiDialog(dialog_);
    }
}

TEST_F(DuiTabCtrlTest, TabsOwningPicturesMoveWhenTabsAreInsertedAndDeleted) {
    WriteStrip("image/tab.bmp", 30, 20, {RGB(10, 10, 10), RGB(20, 20, 20), RGB(30, 30, 30)});
    CDuiTabCtrl* tabs = OpenTabs("tab-height=\"24\"", "");
    ASSERT_NE(tabs, nullptr);
    // Each insertion in front moves every record; the pictures go with them, never copied.
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(tabs->InsertItemFromFile(0, i, CString::FromUtf8("t" + std::to_string(i)), u"x", CString(),
                                             PathOf("image/tab.bmp"), nullptr));
    }
    EXPECT_EQ(tabs->GetItemCount(), 12);
    for (int i = 0; i < 12; ++i) {
        const TabItemInfo* item = tabs->GetItemInfo(i);
        ASSERT_NE(item->pImage, nullptr);
        EXPECT_EQ(item->nItemWidth, 30);
        EXPECT_EQ(item->nItemID, 11 - i);
    }
    tabs->DeleteItem(3);
    tabs->DeleteItemByName(u"t0");
    EXPECT_EQ(tabs->GetItemCount(), 10);
    EXPECT_EQ(tabs->GetItemIndex(u"t0"), -1);
    EXPECT_EQ(tabs->GetItemIndex(u""), -1);
    EXPECT_EQ(tabs->GetItemInfo(3)->nItemID, 7);
}

// Deleting a tab keeps the page on view current: a tab before it moves the current index with the
// page. When the current tab itself goes, the next tab that may be current (shown, no outlink) becomes
// current, else the last such tab before it, and the handler hears the selection; with none left no tab
// is current.
TEST_F(DuiTabCtrlTest, DeletingATabKeepsThePageOnViewCurrent) {
    struct Case {
        const char* name;
        std::string tabs;
        const char* current;
        const char* deleted;
        const char* expected;  // nullptr: no tab current
        std::vector<int> events;
    };
    const std::string five =
        "<tab name=\"a\"/><tab name=\"b\"/><tab name=\"c\" outlink=\"1\"/><tab name=\"d\"/><tab name=\"e\"/>";
    const Case cases[] = {
        {"a tab before the current one", five, "d", "a", "d", {}},
        {"two tabs before it", five, "e", "b", "e", {}},
        {"a tab after it", five, "b", "d", "b", {}},
        {"the current one: the next, over an outlink", five, "b", "b", "d", {2}},
        {"the current last one: the one before it", five, "e", "e", "d", {3}},
        {"the current one: over a hidden tab",
         "<tab name=\"a\"/><tab name=\"h\" visible=\"0\"/><tab name=\"b\"/>",
         "a",
         "a",
         "b",
         {1}},
        {"the current one: only an outlink left",
         "<tab name=\"a\"/><tab name=\"o\" outlink=\"1\"/>",
         "a",
         "a",
         nullptr,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuiTabCtrl* tabs = OpenTabs("tab-height=\"24\" item-width=\"80\"", c.tabs);
        ASSERT_NE(tabs, nullptr);
        tabs->SetSelectItem(tabs->GetItemIndex(CString::FromUtf8(c.current)));
        ASSERT_EQ(tabs->GetSelectItem(), tabs->GetItemIndex(CString::FromUtf8(c.current)));
        RecordEvents();
        tabs->DeleteItemByName(CString::FromUtf8(c.deleted));
        const int expected = c.expected ? tabs->GetItemIndex(CString::FromUtf8(c.expected)) : -1;
        EXPECT_EQ(tabs->GetSelectItem(), expected);
        std::vector<int> shown(static_cast<size_t>(tabs->GetItemCount()), 0);
        if (expected >= 0) shown[static_cast<size_t>(expected)] = 1;
        EXPECT_EQ(Shown(*tabs), shown);
        std::vector<std::string> events;
        for (int index : c.events) events.push_back(RecordingHandler::Line("h", tabs->GetID(), "tabs", 1, index));
        EXPECT_EQ(Events(), events);
        system_->RemoveDuiHandler(handler_);
        system_->RemoveDuiDialog(dialog_);
    }
}

// Inserting a tab keeps the page on view current, as deleting does: a tab inserted before the current
// one, or at its index, moves the current index with the page; the new tab's page stays hidden, and a
// click on the new tab selects it (an outlink only reports itself and never becomes current).
TEST_F(DuiTabCtrlTest, InsertingATabKeepsThePageOnViewCurrent) {
    struct Case {
        const char* name;
        const char* current;
        int at;  // where the new tab "n" goes; -1 at the end
        bool outlink;
        const char* afterClick;  // the current tab after a click on "n"
    };
    const Case cases[] = {
        {"before the current tab", "b", 0, false, "n"},
        {"at the current tab's index", "b", 1, false, "n"},
        {"after the current tab", "b", 2, false, "n"},
        {"at the end", "b", -1, false, "n"},
        {"before the first tab, which is current", "a", 0, false, "n"},
        {"an outlink before the current tab", "b", 0, true, "b"},
        {"an outlink at the current tab's index", "b", 1, true, "b"},
        {"an outlink after the current tab", "b", 2, true, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuiTabCtrl* tabs =
            OpenTabs("tab-height=\"24\" item-width=\"80\"", "<tab name=\"a\"/><tab name=\"b\"/><tab name=\"c\"/>");
        ASSERT_NE(tabs, nullptr);
        tabs->SetSelectItem(tabs->GetItemIndex(CString::FromUtf8(c.current)));
        tabs->OnMouseMove(0, CPoint(390, 100));  // the pointer rests on the page: no tab under it
        CControlBase* page = tabs->AddControl(
            std::unique_ptr<CControlBase>(DuiSystem::CreateControlByName(u"div", dialog_->GetSafeHwnd(), tabs)));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->GetVisible());
        RecordEvents();
        ASSERT_TRUE(tabs->InsertItemFromFile(c.at, 9, u"n", u"新", CString(), CString(), page, -1, c.outlink, 80));
        EXPECT_EQ(Names(*tabs)[static_cast<size_t>(c.at < 0 ? 3 : c.at)], "n");
        const int current = tabs->GetItemIndex(CString::FromUtf8(c.current));
        EXPECT_EQ(tabs->GetSelectItem(), current);
        std::vector<int> shown(4, 0);
        shown[static_cast<size_t>(current)] = 1;
        EXPECT_EQ(Shown(*tabs), shown);
        EXPECT_EQ(Events(), std::vector<std::string>{});

        // A click on the new tab selects it as a click on any other tab would.
        const int added = tabs->GetItemIndex(u"n");
        const CPoint point = tabs->GetItemInfo(added)->rc.CenterPoint();
        tabs->OnMouseMove(0, point);
        tabs->OnLButtonDown(MK_LBUTTON, point);
        EXPECT_EQ(tabs->GetSelectItem(), tabs->GetItemIndex(CString::FromUtf8(c.afterClick)));
        EXPECT_EQ(Events(), std::vector<std::string>{RecordingHandler::Line("h", tabs->GetID(), "tabs", 1, added)});
        system_->RemoveDuiHandler(handler_);
        system_->RemoveDuiDialog(dialog_);
    }
}

// Into a control without a current tab (a new one, or one left with outlinks and hidden tabs only) the
// first tab inserted that may be current becomes current, wherever it goes; an outlink or a hidden tab
// never does, so with only those no tab is current: no page shows and the strip shows no tab as current.
TEST_F(DuiTabCtrlTest, OnlyATabThatMayBeCurrentBecomesCurrentWhenInserted) {
    enum Kind { kTab, kOutlink, kHidden, kDelete };
    struct Step {
        const char* name;
        int at;  // where the tab goes; -1 at the end
        Kind kind;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* current;  // nullptr: no tab current
    };
    const Case cases[] = {
        {"an outlink", {{"o", -1, kOutlink}}, nullptr},
        {"a hidden tab", {{"h", -1, kHidden}}, nullptr},
        {"two outlinks", {{"o", -1, kOutlink}, {"p", 0, kOutlink}}, nullptr},
        {"an outlink, then a tab", {{"o", -1, kOutlink}, {"a", -1, kTab}}, "a"},
        {"an outlink, then a tab before it", {{"o", -1, kOutlink}, {"a", 0, kTab}}, "a"},
        {"a hidden tab and an outlink, then a tab between them",
         {{"h", -1, kHidden}, {"o", -1, kOutlink}, {"a", 1, kTab}},
         "a"},
        {"a tab, then an outlink before it", {{"a", -1, kTab}, {"o", 0, kOutlink}}, "a"},
        {"a tab, then an outlink after it", {{"a", -1, kTab}, {"o", -1, kOutlink}}, "a"},
        {"a tab, then another before it", {{"a", -1, kTab}, {"b", 0, kTab}}, "a"},
        {"the current tab deleted beside an outlink, then a tab",
         {{"a", -1, kTab}, {"o", -1, kOutlink}, {"a", 0, kDelete}, {"b", -1, kTab}},
         "b"},
    };
    // The hover image: two frames, the hover and the current look.
    WriteStrip("image/hover.bmp", 80, 24, {RGB(0, 200, 0), RGB(0, 0, 200)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuiTabCtrl* tabs = OpenTabs("item-width=\"80\" img-hover=\"" + Native("image/hover.bmp") + "\"", "");
        ASSERT_NE(tabs, nullptr);
        ASSERT_TRUE(tabs->IsLoaded());
        for (const Step& step : c.steps) {
            if (step.kind == kDelete) {
                tabs->DeleteItemByName(CString::FromUtf8(step.name));
                continue;
            }
            TabItemInfo item;
            item.strName = CString::FromUtf8(step.name);
            item.bOutLink = step.kind == kOutlink;
            item.bVisible = step.kind != kHidden;
            item.pPage = tabs->AddControl(
                std::unique_ptr<CControlBase>(DuiSystem::CreateControlByName(u"div", dialog_->GetSafeHwnd(), tabs)));
            ASSERT_NE(item.pPage, nullptr);
            ASSERT_TRUE(tabs->InsertItem(step.at, std::move(item)));
        }
        const int current = c.current ? tabs->GetItemIndex(CString::FromUtf8(c.current)) : -1;
        EXPECT_EQ(tabs->GetSelectItem(), current);
        std::vector<int> shown(static_cast<size_t>(tabs->GetItemCount()), 0);
        if (current >= 0) shown[static_cast<size_t>(current)] = 1;
        EXPECT_EQ(Shown(*tabs), shown);
        // The current tab has the current look; every other shown tab, the pointer not having moved, the
        // normal one (nothing behind it).
        Canvas canvas(500, 300, RGB(255, 255, 255));
        tabs->SetUpdate(FALSE);
        canvas.Draw(*tabs);
        for (int i = 0; i < tabs->GetItemCount(); ++i) {
            const TabItemInfo* item = tabs->GetItemInfo(i);
            if (!item->bVisible) continue;
            ASSERT_GT(item->rc.Width(), 0);
            const COLORREF look = i == current ? RGB(0, 0, 200) : RGB(255, 255, 255);
            EXPECT_TRUE(Near(canvas.Pixel(item->rc.left + 2, item->rc.top + 2), look)) << item->strName.ToUtf8();
        }
        system_->RemoveDuiDialog(dialog_);
    }
}

// A vertical strip without "item-height" and without pictures gives its tabs the height of their text.
TEST_F(DuiTabCtrlTest, TabsOfAVerticalStripWithoutPicturesAreAsHighAsTheirText) {
    CDuiTabCtrl* tabs = OpenTabs("tab-type=\"vertical\" tab-width=\"80\" fontwidth=\"20\"",
                                 "<tab name=\"a\" title=\"甲\"/><tab name=\"b\" title=\"乙\"/>"
                                 "<tab name=\"c\" title=\"丙\"/>");
    ASSERT_NE(tabs, nullptr);
    const int height = tabs->GetItemInfo(0)->rc.Height();
    EXPECT_GE(height, 20);
    EXPECT_LT(height, 40);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs->GetItemInfo(i)->rc, CRect(0, i * height, 80, (i + 1) * height)) << i;
    // The tabs take the mouse.
    const CPoint middle = tabs->GetItemInfo(2)->rc.CenterPoint();
    tabs->OnMouseMove(0, middle);
    tabs->OnLButtonDown(MK_LBUTTON, middle);
    EXPECT_EQ(tabs->GetSelectItem(), 2);
}

TEST_F(DuiTabCtrlTest, SavedStateRestoresTheSelectionAsAClickWould) {
    CDuiTabCtrl* tabs = OpenTabs("tab-height=\"24\" item-width=\"80\"", kThreeTabs);
    ASSERT_NE(tabs, nullptr);
    tabs->SetSelectItem(2);
    rapidjson::Document saved;
    saved.SetObject();
    tabs->SaveState(saved, saved.GetAllocator());
    ASSERT_TRUE(saved.HasMember("tabs"));
    EXPECT_EQ(saved["tabs"]["select"].GetInt(), 2);
    // The visible page saved its own object; hidden pages save nothing.
    EXPECT_TRUE(saved["tabs"].HasMember("c"));
    EXPECT_FALSE(saved["tabs"].HasMember("a"));

    tabs->SetSelectItem(0);
    RecordEvents();
    rapidjson::Document state;
    state.Parse("{\"tabs\": {\"select\": 1}}");
    tabs->LoadState(state);
    EXPECT_EQ(tabs->GetSelectItem(), 1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"h " + std::to_string(tabs->GetID()) + " tabs 1 1"}));
    // Tab 1's action ran as a click's would.
    ASSERT_TRUE(DrainWorker());
    EXPECT_EQ(Links(), (std::vector<std::string>{"https://example.invalid/c", "https://example.invalid/b"}));
    // Nothing under another name, or of another type, changes the selection.
    for (const char* text : {"{\"other\": {\"select\": 2}}", "{\"tabs\": {\"select\": \"2\"}}", "{\"tabs\": 2}"}) {
        rapidjson::Document other;
        other.Parse(text);
        tabs->LoadState(other);
        EXPECT_EQ(tabs->GetSelectItem(), 1) << text;
    }
}

TEST_F(DuiTabCtrlTest, TheStripShowsTheCurrentTabOverTheHoverTab) {
    // The hover image: two frames, the hover and the current look.
    WriteStrip("image/hover.bmp", 80, 24, {RGB(0, 200, 0), RGB(0, 0, 200)});
    CDuiTabCtrl* tabs = OpenTabs("img-hover=\"" + Native("image/hover.bmp") + "\"", kThreeTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetStripHeight(), 24);
    EXPECT_EQ(tabs->GetItemInfo(2)->rc, CRect(160, 0, 240, 24));
    tabs->OnControlMouseMove(0, CPoint(100, 5));
    EXPECT_EQ(tabs->GetHoverItem(), 1);
    Canvas canvas(500, 300, RGB(255, 255, 255));
    // Painted again over the canvas (the dialog's paint made the strip over its own background).
    tabs->SetUpdate(FALSE);
    canvas.Draw(*tabs);
    EXPECT_TRUE(Near(canvas.Pixel(2, 2), RGB(0, 0, 200)));        // current: its look
    EXPECT_TRUE(Near(canvas.Pixel(82, 2), RGB(0, 200, 0)));       // hover
    EXPECT_TRUE(Near(canvas.Pixel(162, 2), RGB(255, 255, 255)));  // normal: nothing behind it
    // Hovering the current tab shows it as current.
    tabs->OnControlMouseMove(0, CPoint(10, 5));
    EXPECT_EQ(tabs->GetHoverItem(), -1);
    canvas.Draw(*tabs);
    EXPECT_TRUE(Near(canvas.Pixel(2, 2), RGB(0, 0, 200)));

    // A strip of no height paints nothing.
    CDuiTabCtrl* bare = OpenTabs("", "<tab name=\"a\"/>");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetStripHeight(), 0);
    Canvas blank(500, 300, RGB(255, 255, 255));
    bare->DrawControl(blank.dc(), CRect(0, 0, 500, 300));
    EXPECT_TRUE(Near(blank.Pixel(5, 5), RGB(255, 255, 255)));
}

TEST_F(DuiTabCtrlTest, ATitleCutByItsTabShowsWholeAsTheTooltip) {
    CDuiTabCtrl* tabs = OpenTabs("tab-height=\"24\" item-width=\"40\" fontwidth=\"14\"",
                                 "<tab name=\"a\" title=\"短\"/><tab name=\"b\" title=\"一個很長很長的標題\"/>"
                                 "<tab name=\"c\" title=\"丙\" tip=\"第三頁\"/>");
    ASSERT_NE(tabs, nullptr);
    Canvas canvas(500, 300, RGB(255, 255, 255));
    canvas.Draw(*tabs);
    EXPECT_FALSE(tabs->GetItemInfo(0)->bNeedTip);
    EXPECT_TRUE(tabs->GetItemInfo(1)->bNeedTip);
    tabs->OnControlMouseMove(0, CPoint(50, 5));
    tabs->OnControlMouseMove(0, CPoint(52, 5));
    EXPECT_EQ(tabs->GetTooltipItem(), 1);
    tabs->OnControlMouseMove(0, CPoint(90, 5));
    tabs->OnControlMouseMove(0, CPoint(92, 5));
    EXPECT_EQ(tabs->GetTooltipItem(), 2);  // the page's tip
    tabs->OnControlMouseMove(0, CPoint(450, 250));
    EXPECT_EQ(tabs->GetTooltipItem(), -1);
}

TEST_F(DuiTabCtrlTest, PagesSlideOneStepPerAnimationTick) {
    struct Case {
        const char* count;
        int from;
        int to;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {"4", 0, 2, {100, 200, 300, 400}},
        {"4", 2, 0, {-100, -200, -300, -400}},
        {"10", 0, 1, {40, 80, 120, 160, 200, 240, 280, 320, 360, 400}},
        // No step count: the whole way in one tick, never a division by zero.
        {"0", 0, 1, {400}},
        {"-3", 1, 0, {-400}},
        // More steps than pixels: one pixel a tick, so the slide still ends.
        {"1000", 0, 1, std::vector<int>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.from << " -> " << c.to);
        CDuiTabCtrl* tabs =
            OpenTabs(std::string("tab-height=\"24\" item-width=\"80\" animate=\"1\" animate-count=\"") + c.count + "\"",
                     "<tab name=\"a\"/><tab name=\"b\"/><tab name=\"c\"/>");
        ASSERT_NE(tabs, nullptr);
        if (c.from != 0) tabs->SetSelectItem(c.from);
        while (tabs->IsSliding()) Tick();
        Tick();
        EXPECT_EQ(dialog_->GetAnimationTimerId(), 0u) << "nothing slides";
        tabs->SetSelectItem(c.to);
        ASSERT_TRUE(tabs->IsSliding());
        EXPECT_NE(dialog_->GetAnimationTimerId(), 0u) << "the slide runs on the dialog's animation tick";
        EXPECT_EQ(tabs->GetSlideOffset(), CPoint(0, 0));
        std::vector<int> offsets;
        for (int tick = 0; tick < 500 && tabs->IsSliding(); ++tick) {
            // The dialog's animation ticks on the fake clock; a slide of hundreds of steps is
            // stepped directly.
            if (c.offsets.empty()) {
                tabs->OnControlTimer();
            } else {
                Tick();
            }
            offsets.push_back(tabs->GetSlideOffset().x);
        }
        EXPECT_FALSE(tabs->IsSliding());
        Tick();
        EXPECT_EQ(dialog_->GetAnimationTimerId(), 0u) << "the slide over, the tick stops";
        if (c.offsets.empty()) {
            EXPECT_EQ(offsets.size(), 400u);
        } else {
            EXPECT_EQ(offsets, c.offsets);
        }
        // Both pages were drawn each frame; the new one is the only one visible at the end.
        EXPECT_EQ(Shown(*tabs)[static_cast<size_t>(c.to)], 1);
        EXPECT_EQ(Shown(*tabs)[static_cast<size_t>(c.from)], 0);
        system_->RemoveDuiDialog(dialog_);
    }
}

TEST_F(DuiTabCtrlTest, ASlideDrawsTheOldPageLeavingAndTheNewOneEntering) {
    CDuiTabCtrl* tabs = OpenTabs("tab-height=\"24\" item-width=\"80\" animate=\"1\" animate-count=\"4\"",
                                 "<tab name=\"a\" pos=\"0,24,-0,-0\"><rect pos=\"0,0,-0,-0\" color=\"FF0000\"/></tab>"
                                 "<tab name=\"b\" pos=\"0,24,-0,-0\"><rect pos=\"0,0,-0,-0\" color=\"0000FF\"/></tab>");
    ASSERT_NE(tabs, nullptr);
    tabs->SetSelectItem(1);
    tabs->OnControlTimer();  // 100 pixels of 400
    Canvas canvas(500, 300, RGB(255, 255, 255));
    canvas.Draw(*tabs);
    EXPECT_TRUE(Near(canvas.Pixel(10, 100), RGB(255, 0, 0)));  // the old page, moved left
    EXPECT_TRUE(Near(canvas.Pixel(290, 100), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(canvas.Pixel(310, 100), RGB(0, 0, 255)));  // the new page's left edge at 300
    EXPECT_TRUE(Near(canvas.Pixel(399, 100), RGB(0, 0, 255)));
}

}  // namespace
