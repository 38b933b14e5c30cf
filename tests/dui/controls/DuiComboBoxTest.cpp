// The combo box and its drop-down on the headless display: attributes and items, opening by a click
// and by the down-arrow key, choices by click and by keys reaching the handler (Enter on an empty
// list choosing no item and clearing the text), the drop-down's layout, scrolling, paging and
// deletion, and the saved state.
#include "dui/controls/DuiComboBox.h"

#include <rapidjson/document.h>

#include "dui/controls/DuiScroll.h"
#include "platform/HeadlessDisplay.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

namespace hd = platform::headless;

constexpr unsigned kKeyUp = 0xFF52;
constexpr unsigned kKeyDown = 0xFF54;
constexpr unsigned kKeyReturn = 0xFF0D;
constexpr unsigned kKeyPageDown = 0xFF56;
constexpr unsigned kKeyPageUp = 0xFF55;

class DuiComboBoxTest : public ControlTest {
protected:
    // A dialog with one combo box "combo" of `attributes` and `items`, shown at (100, 100), with a
    // recording handler.
    CDuiComboBox* Open(const std::string& attributes, const std::string& items) {
        WriteDialog(300, 300,
                    "<combobox name=\"combo\" " + attributes + " pos=\"20,20,180,44\">" + items + "</combobox>");
        dialog_ = OpenDialog();
        EXPECT_NE(dialog_, nullptr);
        if (!dialog_) return nullptr;
        dialog_->SetWindowPos(static_cast<const CWnd*>(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dialog_->ShowWindow(SW_SHOW);
        handler_ = DuiSystem::RegisterHandler(dialog_, std::make_unique<RecordingHandler>(&log_), CString(), FALSE);
        Pump();
        return dynamic_cast<CDuiComboBox*>(dialog_->GetControl(CString(u"combo")));
    }
    // A combo box made as Open makes it, its drop-down opened by a click; null when it did not open.
    CPopupList* OpenDropDown(const std::string& attributes, const std::string& items) {
        CDuiComboBox* combo = Open(attributes, items);
        if (!combo) return nullptr;
        ClickDialog(100, 30);
        return combo->GetPopupList();
    }
    // Clicks at a point of the dialog's client area.
    void ClickDialog(int x, int y) {
        CPoint point(x, y);
        dialog_->ClientToScreen(&point);
        hd::Click(point.x, point.y);
        Pump();
    }
    void Key(unsigned keyval) {
        hd::TapKey(keyval);
        Pump();
    }
    // The handler's lines for the combo's messages 16, as "16 wParam lParam".
    std::vector<std::string> Choices() {
        std::vector<std::string> out;
        for (const auto& [msg, w, l] : messages_) {
            if (msg == DUI_MSG_COMBO_ITEM_CHOSEN) out.push_back(std::to_string(w) + " " + std::to_string(l));
        }
        return out;
    }
    void Record() {
        handler_->onMessage = [this](UINT, CString name, UINT msg, WPARAM w, LPARAM l) {
            if (name == u"combo") messages_.emplace_back(msg, w, l);
        };
    }

    CDlgBase* dialog_ = nullptr;
    RecordingHandler* handler_ = nullptr;
    std::vector<std::string> log_;
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> messages_;
};

const char* kThreeItems =
    "<item name=\"台積電\" value=\"2330\"/><item name=\"鴻海\" value=\"2317\"/><item name=\"聯發科\" value=\"2454\"/>";

TEST_F(DuiComboBoxTest, AttributesAndItems) {
    CDuiComboBox* combo = Open(
        "value=\"2317\" list-height=\"50\" crhover=\"FF00FF00\" clrlist=\"FFFFEE00\" crdesc=\"FF0000FF\" "
        "readonly=\"1\"",
        kThreeItems);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->IsClass(u"combobox") && combo->IsClass(u"edit") && combo->IsClass(u"controlfont"));
    EXPECT_EQ(CString(combo->GetBaseClassName()), CString(u"edit"));
    EXPECT_EQ(combo->GetItems().size(), 3u);
    EXPECT_EQ(combo->GetTitle(), CString(u"鴻海")) << "the value given before the items picks their name";
    EXPECT_EQ(combo->FindValueIndex(), 1);
    EXPECT_EQ(combo->GetListHeight(), 50);
    EXPECT_EQ(combo->GetHoverColor(), 0xFF00FF00u);
    EXPECT_EQ(combo->GetListColor(), 0xFFFFEE00u);
    EXPECT_EQ(combo->GetDescColor(), 0xFF0000FFu);
    EXPECT_LT(combo->SetAttribute(u"head-image", u"", TRUE), 0);
    EXPECT_LT(combo->SetAttribute(u"del-image", u"skin:NO_KEY", TRUE), 0);
    EXPECT_GE(combo->SetAttribute(u"del-image", u"del.png", TRUE), 0);
    EXPECT_LT(combo->SetAttribute(u"no-such-attribute", u"1", TRUE), 0);
    EXPECT_EQ(combo->GetEditWnd(), nullptr) << "a read-only combo box never makes a native edit";

    // A value no item has empties the text; the value stays.
    combo->SetComboValue(u"9999");
    EXPECT_EQ(combo->GetTitle(), CString());
    EXPECT_EQ(combo->GetComboValue(), CString(u"9999"));
    EXPECT_EQ(combo->FindValueIndex(), -1);
    combo->SetComboValue(u"2454");
    EXPECT_EQ(combo->GetTitle(), CString(u"聯發科"));
    // Deleting the item of the current value clears the text, not the value; indexes outside change nothing.
    combo->DeleteItem(7);
    combo->DeleteItem(-1);
    EXPECT_EQ(combo->GetItems().size(), 3u);
    combo->DeleteItem(2);
    EXPECT_EQ(combo->GetTitle(), CString());
    EXPECT_EQ(combo->GetComboValue(), CString(u"2454"));
}

TEST_F(DuiComboBoxTest, AClickOpensTheListAndAClickOnAnItemChoosesIt) {
    CDuiComboBox* combo = Open("", kThreeItems);
    ASSERT_NE(combo, nullptr);
    Record();
    ClickDialog(100, 30);
    CPopupList* list = combo->GetPopupList();
    ASSERT_NE(list, nullptr) << "the drop-down opened";
    EXPECT_TRUE(list->IsWindowVisible());
    CRect rcList;
    list->GetWindowRect(&rcList);
    CRect rcCombo = combo->GetRect();
    CPoint below(rcCombo.left, rcCombo.bottom);
    dialog_->ClientToScreen(&below);
    EXPECT_EQ(rcList.TopLeft(), below) << "directly below the control";
    EXPECT_EQ(rcList.Width(), 160) << "as wide as the control";
    EXPECT_EQ(rcList.Height(), 76) << "three items of 24 and 4";
    EXPECT_EQ(list->GetItem(1).rcItem, CRect(2, 26, 158, 50));

    // A second press while it is open opens no second one.
    combo->OnMessage(DuiEvent(DuiEventKind::EditPart, 2, 1));
    EXPECT_EQ(combo->GetPopupList(), list);

    // Click the third item.
    HWND listWindow = list->GetSafeHwnd();
    hd::MovePointer(rcList.left + 50, rcList.top + 60);
    Pump();
    EXPECT_EQ(list->GetCurrentItem(), 2);
    hd::Click(rcList.left + 50, rcList.top + 60);
    Pump();
    EXPECT_EQ(Choices(), std::vector<std::string>{"1030 2"});
    EXPECT_EQ(combo->GetTitle(), CString(u"聯發科"));
    EXPECT_EQ(combo->GetComboValue(), CString(u"2454"));
    EXPECT_EQ(combo->GetPopupList(), nullptr);
    EXPECT_FALSE(::IsWindow(listWindow)) << "the drop-down closed";
}

// The drop-down's choice is the combo box's own event: its handler hears it under the combo box's id
// and name, also from the task queue of a "taskmsg" combo box, never under the drop-down's id.
TEST_F(DuiComboBoxTest, AChoiceIsHeardUnderTheComboBoxsOwnIdQueuedOrNot) {
    for (const char* attributes : {"", "taskmsg=\"1\""}) {
        SCOPED_TRACE(attributes);
        CDuiComboBox* combo = Open(attributes, kThreeItems);
        ASSERT_NE(combo, nullptr);
        std::vector<std::string> heard;
        handler_->onMessage = [&heard](UINT uID, CString name, UINT msg, WPARAM w, LPARAM l) {
            if (msg == DUI_MSG_COMBO_ITEM_CHOSEN) {
                heard.push_back(std::to_string(uID) + " " + name.ToUtf8() + " " + std::to_string(w) + " " +
                                std::to_string(l));
            }
        };
        ClickDialog(100, 30);
        CPopupList* list = combo->GetPopupList();
        ASSERT_NE(list, nullptr);
        CRect rcList;
        list->GetWindowRect(&rcList);
        hd::MovePointer(rcList.left + 50, rcList.top + 35);
        Pump();
        hd::Click(rcList.left + 50, rcList.top + 35);
        Pump();
        ASSERT_TRUE(DrainWorker());
        EXPECT_EQ(heard, std::vector<std::string>{std::to_string(combo->GetID()) + " combo 1030 1"});
        EXPECT_EQ(combo->GetComboValue(), CString(u"2317"));
        system_->RemoveDuiDialog(dialog_);
        Pump();
    }
}

TEST_F(DuiComboBoxTest, KeysOpenMoveChooseAndClose) {
    CDuiComboBox* combo = Open("value=\"2330\"", kThreeItems);
    ASSERT_NE(combo, nullptr);
    Record();
    // Focus the combo box with a press, and close what the press opened with VK_UP on the first item.
    ClickDialog(100, 30);
    ASSERT_NE(combo->GetPopupList(), nullptr);
    EXPECT_EQ(combo->GetPopupList()->GetCurrentItem(), 0) << "the current value's item";
    Key(kKeyUp);
    EXPECT_EQ(combo->GetPopupList(), nullptr) << "VK_UP on the first item closes without a choice";
    EXPECT_TRUE(Choices().empty());

    // The down-arrow key on the combo box that has the focus opens it again; down, down, Enter chooses
    // the third.
    dialog_->SetActiveWindow();
    dialog_->SetFocusControl(nullptr);
    dialog_->SetFocusControl(combo);
    Key(kKeyDown);
    CPopupList* list = combo->GetPopupList();
    ASSERT_NE(list, nullptr) << "the down-arrow key opened the list";
    Key(kKeyDown);
    Key(kKeyDown);
    Key(kKeyDown);  // past the last item: stays
    EXPECT_EQ(list->GetCurrentItem(), 2);
    Key(kKeyReturn);
    EXPECT_EQ(Choices(), std::vector<std::string>{"1030 2"});
    EXPECT_EQ(combo->GetTitle(), CString(u"聯發科"));
    EXPECT_EQ(combo->GetPopupList(), nullptr);
}

TEST_F(DuiComboBoxTest, DownArrowOpensOnlyWithoutModifiersOnTheFocusedActiveControl) {
    CDuiComboBox* combo = Open("", kThreeItems);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->OnControlKeyDown(VK_DOWN, 1, 0)) << "not focused";
    ClickDialog(100, 30);
    combo->GetPopupList()->CloseWindow();
    Pump();
    ASSERT_EQ(combo->GetPopupList(), nullptr);
    // A press on the text leaves the edit's active flag off: the key opens only after the focus came
    // by itself (the tab key).
    EXPECT_FALSE(combo->OnControlKeyDown(VK_DOWN, 1, 0));
    dialog_->SetFocusControl(nullptr);
    dialog_->SetFocusControl(combo);
    ASSERT_TRUE(combo->GetActiveFlag());
    EXPECT_FALSE(combo->OnControlKeyDown(VK_DOWN, 1, 0x10)) << "Shift";
    EXPECT_FALSE(combo->OnControlKeyDown(VK_RETURN, 1, 0)) << "Enter is no key of a combo box";
    EXPECT_TRUE(combo->OnControlKeyDown(VK_DOWN, 1, 0));
    EXPECT_NE(combo->GetPopupList(), nullptr);
}

// Enter on an empty list chooses "no item": the handler hears message 16 with -1, the combo box clears
// its text, keeps its value and closes the list.
TEST_F(DuiComboBoxTest, EnterOnAnEmptyListChoosesNoItemAndClearsTheText) {
    CDuiComboBox* combo = Open("value=\"x\"", "");
    ASSERT_NE(combo, nullptr);
    Record();
    ClickDialog(100, 30);
    CPopupList* list = combo->GetPopupList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCurrentItem(), -1);
    combo->SetTitle(u"keep");  // a text set while the list is open
    // The arrow and page keys change nothing.
    for (unsigned key : {kKeyDown, kKeyPageDown}) Key(key);
    EXPECT_EQ(list->GetCurrentItem(), -1);
    EXPECT_EQ(combo->GetTitle(), CString(u"keep"));
    Key(kKeyReturn);
    EXPECT_EQ(combo->GetPopupList(), nullptr) << "the list closed";
    EXPECT_EQ(Choices(), std::vector<std::string>{"1030 -1"});
    EXPECT_EQ(combo->GetTitle(), CString());
    EXPECT_EQ(combo->GetComboValue(), CString(u"x"));
    // A choice message with no item behind it does the same.
    ClickDialog(100, 30);
    ASSERT_NE(combo->GetPopupList(), nullptr);
    combo->SetTitle(u"again");
    combo->OnPopupEvent(DuiEvent(DuiEventKind::ComboItemChosen, DUI_ID_COMBO_POPUP, -1));
    EXPECT_EQ(Choices(), (std::vector<std::string>{"1030 -1", "1030 -1"}));
    EXPECT_EQ(combo->GetTitle(), CString());
    EXPECT_EQ(combo->GetComboValue(), CString(u"x"));
    EXPECT_EQ(combo->GetPopupList(), nullptr);
}

TEST_F(DuiComboBoxTest, LayoutWithDescriptions) {
    CDuiComboBox* combo = Open("value=\"b\"",
                               "<item name=\"A\" value=\"a\"/><item name=\"B\" desc=\"說明\" value=\"b\"/>"
                               "<item name=\"C\" value=\"c\"/>");
    ASSERT_NE(combo, nullptr);
    ClickDialog(100, 30);
    CPopupList* list = combo->GetPopupList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsSingleLine());
    EXPECT_EQ(list->GetContentHeight(), 114);
    EXPECT_EQ(list->GetItem(0).rcItem.Height(), 33);
    EXPECT_EQ(list->GetItem(1).rcItem.Height(), 44);
    EXPECT_EQ(list->GetItem(2).rcItem.Height(), 33);
}

TEST_F(DuiComboBoxTest, ScrollingListPagesAndWheel) {
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += "<item name=\"項目" + std::to_string(i) + "\" value=\"" + std::to_string(i) + "\"/>";
    CPopupList* list = OpenDropDown("list-height=\"100\" value=\"0\"", items);
    ASSERT_NE(list, nullptr);
    CDuiScrollVertical* bar = list->GetScrollBar();
    EXPECT_TRUE(bar->GetVisible());
    EXPECT_EQ(bar->GetRect(), CRect(160 - 8 - 1, 1, 159, 99)) << "at the right edge, 8 wide";
    EXPECT_EQ(list->GetItem(0).rcItem.right, 160 - 10) << "the items end 10 pixels from the right edge";
    EXPECT_EQ(bar->m_nMaxRange, 244);
    CRect rcList;
    list->GetWindowRect(&rcList);
    EXPECT_EQ(rcList.Height(), 100);
    // Page Down from item 0: 10 / (244 / 98) - 1 = 4.
    Key(kKeyPageDown);
    EXPECT_EQ(list->GetCurrentItem(), 4);
    EXPECT_GT(bar->m_nCurrentPos, 0) << "the current item scrolled into view";
    // A wheel notch moves the bar by 120 within its range.
    const int position = bar->m_nCurrentPos;
    list->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, -120)),
                      MAKELPARAM(rcList.left + 5, rcList.top + 5));
    EXPECT_EQ(bar->m_nCurrentPos, std::min(position + 120, 244));
    list->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, 600)),
                      MAKELPARAM(rcList.left + 5, rcList.top + 5));
    EXPECT_EQ(bar->m_nCurrentPos, 0);
}

// A list whose page holds one item: Page Down and Page Up still move by an item, within the list.
TEST_F(DuiComboBoxTest, PageKeysMoveByAtLeastOneItem) {
    CPopupList* list = OpenDropDown("list-height=\"30\" value=\"2330\"", kThreeItems);
    ASSERT_NE(list, nullptr);
    CDuiScrollVertical* bar = list->GetScrollBar();
    ASSERT_TRUE(bar->GetVisible());
    ASSERT_EQ(3 / (bar->m_nMaxRange / bar->m_nPageRange), 1) << "a page of one item";
    struct Step {
        unsigned key;
        int current;
    };
    for (const Step& step : {Step{kKeyPageDown, 1}, Step{kKeyPageDown, 2}, Step{kKeyPageDown, 2}, Step{kKeyPageUp, 1},
                             Step{kKeyPageUp, 0}, Step{kKeyPageUp, 0}}) {
        Key(step.key);
        EXPECT_EQ(list->GetCurrentItem(), step.current) << step.key;
    }
}

// The items of the drop-down's "xml" file are items of the combo box too: a choice among them is
// kept in the saved state (its index in the drop-down, as the handler heard it) and restored.
TEST_F(DuiComboBoxTest, AChoiceAmongTheXmlItemsIsSavedAndRestored) {
    WriteText("combo_items.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<popup><item name=\"X\" value=\"x\"/>"
              "<item name=\"Y\" value=\"y\"/></popup>");
    CDuiComboBox* combo = Open("xml=\"combo_items.xml\"", kThreeItems);
    ASSERT_NE(combo, nullptr);
    Record();
    ClickDialog(100, 30);
    CPopupList* list = combo->GetPopupList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 5);
    for (int i = 0; i < 4; ++i) Key(kKeyDown);
    Key(kKeyReturn);
    EXPECT_EQ(Choices(), std::vector<std::string>{"1030 4"});
    EXPECT_EQ(combo->GetTitle(), CString(u"Y"));
    EXPECT_EQ(combo->FindValueIndex(), 4);

    rapidjson::Document doc;
    doc.SetObject();
    combo->SaveState(doc, doc.GetAllocator());
    ASSERT_TRUE(doc.HasMember("combo"));
    EXPECT_EQ(doc["combo"]["select"].GetInt(), 4);

    combo->SetComboValue(u"2330");
    EXPECT_EQ(combo->GetTitle(), CString(u"台積電"));
    combo->LoadState(doc);
    EXPECT_EQ(combo->GetComboValue(), CString(u"y"));
    EXPECT_EQ(combo->GetTitle(), CString(u"Y"));
    EXPECT_EQ(Choices(), (std::vector<std::string>{"1030 4", "0 4"}));
    // The value of an xml item shows that item's name.
    combo->SetComboValue(u"x");
    EXPECT_EQ(combo->GetTitle(), CString(u"X"));
    // Past the xml items: nothing.
    rapidjson::Document beyond;
    beyond.Parse(R"({"combo":{"select":5}})");
    combo->LoadState(beyond);
    EXPECT_EQ(combo->GetComboValue(), CString(u"x"));
}

TEST_F(DuiComboBoxTest, ReversedListOpensAbove) {
    CDuiComboBox* combo = Open("isReverse=\"1\" object-height=\"30\" list-height=\"120\"", kThreeItems);
    ASSERT_NE(combo, nullptr);
    combo->SetRect(CRect(20, 176, 180, 200));
    ClickDialog(100, 190);
    CPopupList* list = combo->GetPopupList();
    ASSERT_NE(list, nullptr);
    CRect rcList;
    list->GetWindowRect(&rcList);
    CPoint top(0, 50);
    dialog_->ClientToScreen(&top);
    EXPECT_EQ(rcList.top, top.y) << "200 - 30 - 120";
}

TEST_F(DuiComboBoxTest, DeleteButtonRemovesTheItemFromBothLists) {
    WriteStrip("del.bmp", 10, 10, {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90)});
    CDuiComboBox* combo = Open("value=\"2454\" del-image=\"" + Native("del.bmp") + "\"", kThreeItems);
    ASSERT_NE(combo, nullptr);
    Record();
    ClickDialog(100, 30);
    CPopupList* list = combo->GetPopupList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->HasDelImage());
    EXPECT_EQ(list->GetCurrentItem(), 2);
    CRect del = list->GetDeleteRect();
    EXPECT_EQ(del, CRect(160 - 10 - 9, 50 + 7 + 1, 160 - 9, 50 + 8 + 10));
    CRect rcList;
    list->GetWindowRect(&rcList);
    const CPoint at(rcList.left + del.CenterPoint().x, rcList.top + del.CenterPoint().y);
    hd::MovePointer(at.x, at.y);
    Pump();
    EXPECT_EQ(list->GetDeleteState(), 1);
    hd::Click(at.x, at.y);
    Pump();
    ASSERT_EQ(combo->GetPopupList(), list) << "the drop-down stays open";
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(combo->GetItems().size(), 2u);
    EXPECT_EQ(list->GetCurrentItem(), 1) << "the current index moves to the new last item";
    EXPECT_EQ(combo->GetTitle(), CString()) << "the deleted value was the current value";
    EXPECT_TRUE(Choices().empty());
    bool deleted = false;
    for (const auto& [msg, w, l] : messages_) deleted = deleted || (msg == DUI_MSG_COMBO_ITEM_DELETED && l == 2);
    EXPECT_TRUE(deleted);
}

TEST_F(DuiComboBoxTest, SavedState) {
    CDuiComboBox* combo = Open("value=\"2454\"", kThreeItems);
    ASSERT_NE(combo, nullptr);
    Record();
    rapidjson::Document doc;
    doc.SetObject();
    combo->SaveState(doc, doc.GetAllocator());
    ASSERT_TRUE(doc.HasMember("combo"));
    EXPECT_EQ(doc["combo"]["select"].GetInt(), 2);

    combo->SetComboValue(u"2330");
    combo->LoadState(doc);
    EXPECT_EQ(combo->GetComboValue(), CString(u"2454"));
    EXPECT_EQ(combo->GetTitle(), CString(u"聯發科"));
    EXPECT_EQ(Choices(), std::vector<std::string>{"0 2"}) << "the handler hears the restored choice";

    // A saved index the list no longer has, and states of other shapes, change nothing.
    combo->DeleteItem(2);
    combo->SetComboValue(u"2330");
    for (const char* json : {R"({"combo":{"select":2}})", R"({"combo":{"select":-1}})", R"({"combo":{"select":"1"}})",
                             R"({"combo":3})", R"({"other":{"select":1}})"}) {
        rapidjson::Document state;
        state.Parse(json);
        combo->LoadState(state);
        EXPECT_EQ(combo->GetComboValue(), CString(u"2330")) << json;
    }
    // A hidden combo box saves nothing.
    combo->SetVisible(FALSE);
    rapidjson::Document hidden;
    hidden.SetObject();
    combo->SaveState(hidden, hidden.GetAllocator());
    EXPECT_FALSE(hidden.HasMember("combo"));
}

}  // namespace
