// The application's function controls in a dialog of the headless display: the function tab control
// builds only the current page and the view pages, tears a page down when it is left and gives its
// handler back the state it saved; the view tabs tell the main window when the order view is entered
// and left. The function button draws its "new" dot until it is used, records the use and carries its
// window XML in the drag it starts, with its title and key as XML text whatever they hold.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/Profile.h"
#include "platform/Wnd.h"
#include "shell/AppControls.h"
#include "shell/FunctionButton.h"
#include "shell/FunctionTabCtrl.h"
#include "shell/MainMessages.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// A handler that counts, saves its count as {"count": n} and takes it back.
class CounterHandler : public CDuiHandler {
public:
    explicit CounterHandler(std::vector<std::string>* loaded) : m_loaded(loaded) { ++alive; }
    ~CounterHandler() override { --alive; }
    void SaveState(rapidjson::Value& object,
                   rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) override {
        object.SetObject();
        object.AddMember("count", count, allocator);
    }
    void LoadState(const rapidjson::Value& value) override {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        m_loaded->push_back(buffer.GetString());
        if (value.IsObject() && value.HasMember("count") && value["count"].IsInt()) count = value["count"].GetInt();
    }
    int count = 0;
    static inline int alive = 0;

private:
    std::vector<std::string>* m_loaded;
};

// The dialog binds "counter" panels to a new counter handler, as the shell's dialog asks the modules.
class CounterDialog : public CTestDialog {
public:
    CounterDialog(UINT id, CWnd* parent, int flag, std::vector<std::string>* loaded)
        : CTestDialog(id, parent, flag), m_loaded(loaded) {}
    void BindPanelHandler(CControlBase* pPanel, const CString& strHandler) override {
        if (strHandler != u"counter" || !pPanel) return;
        auto* handler = DuiSystem::Instance()->AddDuiHandler(std::make_unique<CounterHandler>(m_loaded));
        pPanel->SetDuiHandler(handler);
    }

private:
    std::vector<std::string>* m_loaded;
};

class CounterBuilder : public IDuiDialogBuilder {
public:
    explicit CounterBuilder(std::vector<std::string>* loaded) : m_loaded(loaded) {}
    CDlgBase* BuildDialog(UINT id, CWnd* parent, int flag) override {
        return new CounterDialog(id, parent, flag, m_loaded);
    }

private:
    std::vector<std::string>* m_loaded;
};

// The application's main window: it records the order-view notices it receives.
class NoticeWindow : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_QV_EMBEDDED_ORDER_ENTER) notices.push_back("enter");
        if (message == WM_QV_EMBEDDED_ORDER_LEAVE) notices.push_back("leave");
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::string> notices;
};

class FunctionControlsTest : public ControlTest {
protected:
    std::string SkinList() const override {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
               "<res type=\"xml\" name=\"dlg_controls\" file=\"dlg_controls.xml\"/>\n"
               "<res type=\"xml\" name=\"page_counter\" file=\"page_counter.xml\"/>\n"
               "<res type=\"xml\" name=\"win_quote\" file=\"win_quote.xml\"/>\n"
               "<res type=\"xml\" name=\"win_text\" file=\"win_text.xml\"/>\n"
               "<res type=\"str\" name=\"TabWidth_6\" value=\"IDB_TAB_WIDE\"/>\n"
               "<res type=\"img\" name=\"IDB_TAB_EDIT\" file=\"tab_edit.bmp\"/>\n"
               "<res type=\"img\" name=\"IDB_TAB_WIDE\" file=\"tab_wide.bmp\"/>\n"
               "</root>\n";
    }
    void SetUp() override {
        ControlTest::SetUp();
        DuiSystem::SetDlgBuilder(&counterBuilder_);
        RegisterAppControlTypes(*system_);
        // The application's main window, which receives 1241 and 1242.
        mainWindow_.CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
        app_.m_pMainWnd = &mainWindow_;
        WriteText("page_counter.xml", "<div title=\"計數頁面\"><rect pos=\"0,0,-0,-0\" color=\"00FF00\"/></div>");
        WriteText("win_quote.xml", "<dlg title=\"${TITLE}\" name=\"${DIV}\"/>");
        WriteText("win_text.xml", "<dlg name=\"${DIV}\"><text title=\"${TITLE}\">${TITLE}</text></dlg>");
        WriteStrip("tab_edit.bmp", 60, 20, {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3)});
        WriteStrip("tab_wide.bmp", 120, 20, {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3)});
    }
    void TearDown() override {
        app_.m_pMainWnd = nullptr;
        mainWindow_.DestroyWindow();
        ControlTest::TearDown();
    }

    // A dialog with one "functabctrl" named "func" at (0, 0, 400, 200).
    CFunctionTabCtrl* OpenTabs(const std::string& tabs) {
        WriteDialog(500, 300,
                    "<functabctrl name=\"func\" pos=\"0,0,400,200\" tab-height=\"24\" item-width=\"80\">" + tabs +
                        "</functabctrl>");
        dialog_ = OpenDialog();
        if (!dialog_) return nullptr;
        return dynamic_cast<CFunctionTabCtrl*>(dialog_->GetControl(CString(u"func")));
    }
    // The order-view notices posted to the main window so far: "enter" or "leave".
    std::vector<std::string> Notices() {
        Pump();
        return std::exchange(mainWindow_.notices, {});
    }
    static CounterHandler* Counter(CFunctionTabCtrl& tabs, int item) {
        CControlBase* content = CFunctionTabCtrl::GetContentPanel(tabs.GetItemPage(item));
        return content ? dynamic_cast<CounterHandler*>(content->GetDuiHandler()) : nullptr;
    }
    static std::vector<int> Built(CFunctionTabCtrl& tabs) {
        std::vector<int> built;
        for (int i = 0; i < tabs.GetItemCount(); ++i) built.push_back(tabs.IsPageBuilt(i) ? 1 : 0);
        return built;
    }

    std::vector<std::string> loaded_;
    CounterBuilder counterBuilder_{&loaded_};
    CWinApp app_;
    NoticeWindow mainWindow_;
    CDlgBase* dialog_ = nullptr;
};

constexpr char kCounterTabs[] =
    "<tab name=\"a\" title=\"甲\" pos=\"0,24,-0,-0\"><div name=\"a.content\" pos=\"0,0,-0,-0\" "
    "handler=\"counter\"/></tab>"
    "<tab name=\"b\" title=\"乙\" pos=\"0,24,-0,-0\"><div name=\"b.content\" pos=\"0,0,-0,-0\" "
    "handler=\"counter\"/></tab>"
    "<tab name=\"order\" title=\"下單\" pos=\"0,24,-0,-0\"><div xml=\"view_main_order\"/></tab>"
    "<tab name=\"stock\" title=\"證券\" pos=\"0,24,-0,-0\"><div xml=\"view_stock_trade_query\"/></tab>";

TEST_F(FunctionControlsTest, OnlyTheCurrentAndTheViewPagesAreBuilt) {
    CFunctionTabCtrl* tabs = OpenTabs(kCounterTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetItemCount(), 4);
    ASSERT_EQ(tabs->GetRecords().size(), 4u);
    EXPECT_EQ(tabs->GetRecords()[2].pageXml, CString(u"view_main_order"));
    // The record keeps the whole element as a document: declaration first, a tab a level.
    EXPECT_EQ(tabs->GetRecords()[0].tabXml.Left(21), CString(u"<?xml version=\"1.0\"?>"));
    EXPECT_NE(tabs->GetRecords()[0].tabXml.Find(u"\n\t<div name=\"a.content\""), -1);
    EXPECT_EQ(Built(*tabs), (std::vector<int>{1, 0, 1, 1}));
    // The order view was built without being current: the main window hears that it is left.
    EXPECT_EQ(Notices(), (std::vector<std::string>{"leave"}));
    EXPECT_NE(Counter(*tabs, 0), nullptr);
    EXPECT_EQ(CounterHandler::alive, 1);
    EXPECT_EQ(tabs->GetItemInfo(1)->strText, CString(u"乙"));
}

TEST_F(FunctionControlsTest, APageLeftAndEnteredAgainGetsItsHandlersStateBack) {
    CFunctionTabCtrl* tabs = OpenTabs(kCounterTabs);
    ASSERT_NE(tabs, nullptr);
    Notices();
    Counter(*tabs, 0)->count = 7;
    struct Step {
        int select;
        std::vector<int> built;
        std::vector<std::string> loaded;
        std::vector<std::string> notices;
    };
    const Step steps[] = {
        // B is built fresh: its handler gets an empty object. A is torn down with its handler.
        {1, {0, 1, 1, 1}, {"{}"}, {}},
        // Back to A: a new handler gets exactly what A's handler saved.
        {0, {1, 0, 1, 1}, {"{\"count\":7}"}, {}},
        // The order view: entered and left again, never rebuilt.
        {2, {0, 0, 1, 1}, {}, {"enter"}},
        {3, {0, 0, 1, 1}, {}, {"leave"}},
        {1, {0, 1, 1, 1}, {"{\"count\":0}"}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.select);
        tabs->SetSelectItem(step.select);
        EXPECT_EQ(tabs->GetSelectItem(), step.select);
        EXPECT_EQ(Built(*tabs), step.built);
        EXPECT_EQ(std::exchange(loaded_, {}), step.loaded);
        EXPECT_EQ(Notices(), step.notices);
        EXPECT_TRUE(tabs->GetItemPage(step.select)->GetVisible());
    }
    EXPECT_EQ(Counter(*tabs, 0), nullptr);
    EXPECT_EQ(Counter(*tabs, 1)->count, 0);
    // Only the current page's handler lives.
    EXPECT_EQ(CounterHandler::alive, 1);
}

TEST_F(FunctionControlsTest, DeletingTheCurrentTabRebuildsTheNextOne) {
    CFunctionTabCtrl* tabs = OpenTabs(std::string("<tab name=\"z\"><div handler=\"counter\"/></tab>") + kCounterTabs);
    ASSERT_NE(tabs, nullptr);
    tabs->SetSelectItem(1);
    Counter(*tabs, 1)->count = 3;
    tabs->SetSelectItem(2);
    tabs->SetSelectItem(1);
    loaded_.clear();
    // A tab before the current one: the current index follows its tab.
    tabs->DeleteItem(0);
    EXPECT_EQ(tabs->GetSelectItem(), 0);
    EXPECT_EQ(tabs->GetRecords().size(), 4u);
    EXPECT_EQ(Counter(*tabs, 0)->count, 3);
    // The current tab: the next one takes its place, rebuilt, with its handler's state.
    tabs->DeleteItem(0);
    EXPECT_EQ(tabs->GetSelectItem(), 0);
    EXPECT_EQ(tabs->GetItemInfo(0)->strName, CString(u"b"));
    EXPECT_TRUE(tabs->IsPageBuilt(0));
    EXPECT_TRUE(tabs->GetItemPage(0)->GetVisible());
    EXPECT_EQ(loaded_, (std::vector<std::string>{"{\"count\":0}"}));
    tabs->DeleteItem(7);
    tabs->DeleteItem(-1);
    EXPECT_EQ(tabs->GetItemCount(), 3);
}

// An outlink tab is never current: a load passes over it to the next tab, and the tab that takes a
// deleted current tab's place is the next one that may be current, else the last one before it, with
// its page built and shown and its handler's state back.
TEST_F(FunctionControlsTest, AnOutlinkTabNeverBecomesCurrent) {
    auto tab = [](const char* name, const char* extra = "") {
        return std::string("<tab name=\"") + name + "\" " + extra + " pos=\"0,24,-0,-0\"><div name=\"" + name +
               ".content\" pos=\"0,0,-0,-0\" handler=\"counter\"/></tab>";
    };
    const std::string out = "<tab name=\"o\" outlink=\"1\" action=\"link:https://example.invalid/out\"/>";
    struct Case {
        const char* name;
        std::string tabs;
        const char* selected;  // made current after the load (nullptr: none)
        const char* deleted;   // nullptr: none
        const char* expected;
        std::vector<std::string> loaded;  // states handed back by the deletion
    };
    const Case cases[] = {
        {"loaded with an outlink first", out + tab("a") + tab("b"), nullptr, nullptr, "a", {}},
        {"loaded with an active outlink last",
         tab("a") + tab("b") + "<tab name=\"o\" outlink=\"1\" active=\"true\"/>",
         nullptr,
         nullptr,
         "b",
         {}},
        {"the current one deleted: over the outlink after it", tab("a") + out + tab("b"), "a", "a", "b", {"{}"}},
        {"the current last one deleted: over the outlink before it",
         tab("a") + out + tab("b"),
         "b",
         "b",
         "a",
         {"{\"count\":0}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFunctionTabCtrl* tabs = OpenTabs(c.tabs);
        ASSERT_NE(tabs, nullptr);
        if (c.selected) {
            tabs->SetSelectItem(tabs->GetItemIndex(CString::FromUtf8(c.selected)));
            loaded_.clear();
        }
        if (c.deleted) tabs->DeleteItemByName(CString::FromUtf8(c.deleted));
        const int expected = tabs->GetItemIndex(CString::FromUtf8(c.expected));
        EXPECT_EQ(tabs->GetSelectItem(), expected);
        EXPECT_TRUE(tabs->IsPageBuilt(expected));
        EXPECT_TRUE(tabs->GetItemPage(expected)->GetVisible());
        EXPECT_NE(Counter(*tabs, expected), nullptr);
        EXPECT_EQ(std::exchange(loaded_, {}), c.loaded);
        const int outlink = tabs->GetItemIndex(u"o");
        EXPECT_FALSE(tabs->GetItemPage(outlink)->GetVisible());
        system_->RemoveDuiDialog(dialog_);
    }
}

TEST_F(FunctionControlsTest, ATabTurnedIntoAPageOfAFile) {
    CFunctionTabCtrl* tabs = OpenTabs(kCounterTabs);
    ASSERT_NE(tabs, nullptr);
    const int oldWidth = tabs->GetItemInfo(0)->rc.Width();
    // A short title keeps the tab's image; the file's "div" gives the title.
    EXPECT_TRUE(tabs->SetItemXml(u"page_missing", 1));
    EXPECT_EQ(tabs->GetItemInfo(1)->strText, CString(u"新分頁"));
    EXPECT_EQ(tabs->GetItemInfo(1)->pImage, nullptr);
    EXPECT_TRUE(tabs->SetItemXml(u"page_counter", 0));
    EXPECT_EQ(tabs->GetItemInfo(0)->strText, CString(u"計數頁面"));
    EXPECT_EQ(tabs->GetRecords()[0].pageXml, CString(u"page_counter"));
    EXPECT_NE(tabs->GetRecords()[0].tabXml.Find(u"image=\"skin:IDB_TAB_EDIT\""), -1);
    EXPECT_NE(tabs->GetRecords()[0].tabXml.Find(u"<div pos=\"1,1,-1,-1\" xml=\"page_counter\" />"), -1);
    // The current tab's page was built at once.
    EXPECT_TRUE(tabs->IsPageBuilt(0));
    // A title of six characters takes the skin's wider image ("TabWidth_6").
    WriteText("page_long.xml", "<div title=\"六個字的標題\"/>");
    EXPECT_TRUE(tabs->SetItemXml(u"page_long.xml", 3));
    ASSERT_NE(tabs->GetItemInfo(3)->pImage, nullptr);
    EXPECT_EQ(tabs->GetItemInfo(3)->nItemWidth, 120);
    EXPECT_NE(tabs->GetRecords()[3].tabXml.Find(u"skin:IDB_TAB_WIDE"), -1);
    EXPECT_EQ(oldWidth, 80);
}

TEST_F(FunctionControlsTest, TheNewMarkOfAFunctionButtonGoesOnUse) {
    MakeFolder("USER/UPDATE");
    WritePrivateProfileString(u"Toolbar", u"seen", u"1", CFunctionButton::InstructionsFile());
    WriteDialog(500, 300,
                "<funcbtn name=\"quote\" title=\"報價\" pos=\"10,10,110,40\" crline=\"FF0000\" crtext=\"0000FF\" "
                "xml=\"win_quote\" div=\"quote.key\" type=\"tab\"/>"
                "<funcbtn name=\"old\" title=\"舊\" pos=\"10,50,110,80\" div=\"seen\"/>"
                "<funcbtn name=\"forced\" title=\"強\" pos=\"10,90,110,120\" div=\"seen\" isnew=\"true\"/>"
                "<funcbtn name=\"window\" title=\"視窗\" pos=\"10,130,110,160\" xml=\"win:Win_quote\"/>");
    dialog_ = OpenDialog();
    ASSERT_NE(dialog_, nullptr);
    auto* quote = dynamic_cast<CFunctionButton*>(dialog_->GetControl(CString(u"quote")));
    auto* old = dynamic_cast<CFunctionButton*>(dialog_->GetControl(CString(u"old")));
    auto* forced = dynamic_cast<CFunctionButton*>(dialog_->GetControl(CString(u"forced")));
    auto* window = dynamic_cast<CFunctionButton*>(dialog_->GetControl(CString(u"window")));
    ASSERT_TRUE(quote && old && forced && window);
    EXPECT_TRUE(quote->IsClass(u"textbtn"));
    EXPECT_TRUE(quote->IsNew());
    EXPECT_FALSE(old->IsNew());
    EXPECT_TRUE(forced->IsNew());
    EXPECT_EQ(window->GetWindowXml(), CString(u"Win_quote"));
    EXPECT_EQ(quote->GetWindowXml(), CString(u"<dlg title=\"${TITLE}\" name=\"${DIV}\"/>"));

    // The dot: red, in the normal picture only, right of the title.
    auto redDots = [](Canvas& canvas, int top) {
        int red = 0;
        for (int y = top; y < top + 8; ++y)
            for (int x = 10; x < 110; ++x) red += Near(canvas.Pixel(x, y), RGB(255, 0, 0), 40) && x > 14 ? 1 : 0;
        return red;
    };
    Canvas before(500, 300, RGB(255, 255, 255));
    quote->Draw(before.dc(), CRect(0, 0, 500, 300));
    EXPECT_GT(redDots(before, 10), 10);
    EXPECT_TRUE(Near(before.Pixel(11, 20), RGB(255, 0, 0)));  // the bar

    quote->OnLButtonDown(MK_LBUTTON, CPoint(20, 20));
    EXPECT_FALSE(quote->IsNew());
    EXPECT_EQ(quote->GetButtonState(), CTextButton::kDown);
    // The placeholders were replaced in the stored text; the drag carries it.
    EXPECT_EQ(quote->GetWindowXml(), CString(u"<dlg title=\"報價\" name=\"quote.key\"/>"));
    EXPECT_TRUE(dialog_->IsControlDragPending());
    EXPECT_EQ(dialog_->GetDragSource(), quote);
    char16_t value[16] = {};
    GetPrivateProfileString(u"Toolbar", u"quote.key", u"", value, 16, CFunctionButton::InstructionsFile());
    EXPECT_EQ(CString(value), CString(u"1"));
    quote->OnLButtonUp(0, CPoint(20, 20));
    quote->OnControlMouseMove(0, CPoint(300, 300));
    EXPECT_EQ(quote->GetButtonState(), CTextButton::kNormal);
    Canvas after(500, 300, RGB(255, 255, 255));
    quote->Draw(after.dc(), CRect(0, 0, 500, 300));
    EXPECT_EQ(redDots(after, 10), 0);
    // A new button made later reads the file: no dot.
    std::unique_ptr<CControlBase> again = DuiSystem::CreateControlByName(u"funcbtn", dialog_->GetSafeHwnd(), dialog_);
    ASSERT_NE(again, nullptr);
    again->SetAttribute(u"div", u"quote.key", TRUE);
    EXPECT_FALSE(dynamic_cast<CFunctionButton*>(again.get())->IsNew());
}

TEST_F(FunctionControlsTest, TheCarriedWindowXmlHoldsTheTitleAndKeyAsTheyAre) {
    MakeFolder("USER/UPDATE");
    // Each title and key as the skin writes it (escaped) and as the user reads it.
    struct Case {
        const char* skinTitle;
        const char16_t* title;
        const char* skinDiv;
        const char16_t* div;
    } cases[] = {
        {"A&amp;B", u"A&B", "k&amp;1", u"k&1"},
        {"&lt;報價&gt;", u"<報價>", "k&lt;2", u"k<2"},
        {"&quot;庫存&quot;", u"\"庫存\"", "k&quot;3", u"k\"3"},
        {"它&apos;s", u"它's", "k4", u"k4"},
        {"一般", u"一般", "k5", u"k5"},
    };
    std::string body;
    for (size_t i = 0; i < std::size(cases); ++i) {
        body += "<funcbtn name=\"f" + std::to_string(i) + "\" pos=\"10," + std::to_string(10 + 40 * i) + ",110," +
                std::to_string(40 + 40 * i) + "\" xml=\"win_text\" title=\"" + cases[i].skinTitle + "\" div=\"" +
                cases[i].skinDiv + "\"/>";
    }
    WriteDialog(300, 240, body);
    dialog_ = OpenDialog();
    ASSERT_NE(dialog_, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.skinTitle);
        auto* button = dynamic_cast<CFunctionButton*>(dialog_->GetControl(CString::FromUtf8("f" + std::to_string(i))));
        ASSERT_NE(button, nullptr);
        CPoint inside(20, 20 + 40 * static_cast<int>(i));
        button->OnLButtonDown(MK_LBUTTON, inside);
        button->OnLButtonUp(0, inside);
        // The carried page (title in an attribute and in a text) is XML that reads back the title and
        // the key unchanged.
        DuiXmlDocument document;
        ASSERT_TRUE(document.LoadString(button->GetWindowXml())) << button->GetWindowXml().ToUtf8();
        DuiXmlNode dlg = document.Child(u"dlg");
        EXPECT_EQ(dlg.Attribute(u"name").Value(), CString(c.div));
        EXPECT_EQ(dlg.Child(u"text").Attribute(u"title").Value(), CString(c.title));
    }
}

}  // namespace
