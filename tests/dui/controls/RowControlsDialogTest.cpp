// The grid, the list and the tree side by side in a dialog of the headless display, driven as a user
// drives them (pointer, wheel and keys through the display): a click on a row's link opens the link,
// a notch of the wheel over a control moves its bar by one step, and the down-arrow key moves the
// current row and keeps it in view; the other keys of a list choose and activate rows. The three
// answer alike.
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dui/controls/DuiGridCtrl.h"
#include "dui/controls/DuiListCtrl.h"
#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiTreeCtrl.h"
#include "platform/HeadlessDisplay.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

namespace hd = platform::headless;

constexpr unsigned kKeyDown = 0xFF54, kKeyUp = 0xFF52, kKeyPageUp = 0xFF55, kKeyPageDown = 0xFF56, kKeyHome = 0xFF50,
                   kKeyEnd = 0xFF57, kKeyReturn = 0xFF0D;
constexpr int kRows = 50;
constexpr int kRowHeight = 20;

// One of the three controls as the cases see it.
struct RowControl {
    CDuiPanel* control = nullptr;
    std::string url;                             // the action of the link in its first row
    std::function<CPoint()> link;                // where that link lies, in the dialog's client area
    std::function<int()> current;                // the current row
    std::function<int()> bottomOfCurrentInView;  // the current row's bottom from the top of the rows' view
    int viewHeight = 0;                          // the height of the rows' view
    std::function<int(CPoint)> rowAt;            // the row at a point of the dialog's client area
};

class RowControlsDialogTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        RecordLinks();

        std::string gridRows, listRows, treeNodes;
        for (int i = 0; i < kRows; ++i) {
            const std::string n = std::to_string(i);
            const bool first = i == 0;
            gridRows += "<row><item title=\"" + n + "\"/>" +
                        (first ? "<item link=\"下單\" linkaction=\"link:https://example.invalid/grid\"/>" : "") +
                        "</row>";
            listRows += "<row title=\"" + n + "\"" +
                        (first ? " link1=\"下單\" linkaction1=\"link:https://example.invalid/list\"" : "") + "/>";
            treeNodes += "<node><item title=\"" + n + "\"/>" +
                         (first ? "<item link=\"下單\" linkaction=\"link:https://example.invalid/tree\"/>" : "") +
                         "</node>";
        }
        WriteDialog(
            900, 400,
            "<gridctrl name=\"grid\" pos=\"10,10,290,390\" header-height=\"20\" row-height=\"20\" down-row=\"1\">"
            "<column title=\"代號\" width=\"100\"/><column title=\"動作\" width=\"100\"/>" +
                gridRows +
                "</gridctrl>"
                "<listctrl name=\"list\" pos=\"300,10,590,390\" row-height=\"20\" down-row=\"1\">" +
                listRows +
                "</listctrl>"
                "<treectrl name=\"tree\" pos=\"600,10,890,390\" row-height=\"20\" down-row=\"1\">"
                "<column width=\"100\"/><column width=\"100\"/>" +
                treeNodes + "</treectrl>");
        dialog_ = OpenDialog();
        ASSERT_NE(dialog_, nullptr);
        dialog_->SetWindowPos(static_cast<const CWnd*>(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dialog_->ShowWindow(SW_SHOW);
        Pump();
        grid_ = dynamic_cast<CDuiGridCtrl*>(dialog_->GetControl(CString(u"grid")));
        list_ = dynamic_cast<CDuiListCtrl*>(dialog_->GetControl(CString(u"list")));
        tree_ = dynamic_cast<CDuiTreeCtrl*>(dialog_->GetControl(CString(u"tree")));
        ASSERT_NE(grid_, nullptr);
        ASSERT_NE(list_, nullptr);
        ASSERT_NE(tree_, nullptr);
        Paint();
    }
    // What the dialog's paint does for the three (the list knows its links' places from its paint).
    void Paint() {
        Canvas canvas(900, 400, RGB(255, 255, 255));
        for (CControlBase* control : {static_cast<CControlBase*>(grid_), static_cast<CControlBase*>(list_),
                                      static_cast<CControlBase*>(tree_)}) {
            control->UpdateControl(TRUE, TRUE);
            canvas.Draw(*control);
        }
    }
    RowControl Subject(const std::string& name) {
        RowControl subject;
        if (name == "grid") {
            subject.control = grid_;
            subject.url = "https://example.invalid/grid";
            subject.link = [this] { return CPoint(grid_->GetRect().left + 150, grid_->GetRect().top + 20 + 10); };
            subject.current = [this] { return grid_->GetCurrentRow(); };
            subject.bottomOfCurrentInView = [this] {
                return (grid_->GetCurrentRow() + 1) * kRowHeight - grid_->GetVirtualTop();
            };
            subject.viewHeight = grid_->GetRect().Height() - 20;
            subject.rowAt = [this](CPoint point) { return grid_->RowAtPoint(point); };
        } else if (name == "list") {
            subject.control = list_;
            subject.url = "https://example.invalid/list";
            subject.link = [this] {
                CRect rc = list_->GetLinkRect(0, 0);
                rc.OffsetRect(list_->GetRect().left, list_->GetRect().top - list_->GetScrollY());
                return rc.CenterPoint();
            };
            subject.current = [this] { return list_->GetCurrentRow(); };
            subject.bottomOfCurrentInView = [this] {
                return list_->GetRowRect(list_->GetCurrentRow()).bottom - list_->GetScrollY();
            };
            subject.viewHeight = list_->GetRect().Height();
            subject.rowAt = [this](CPoint point) { return list_->RowAtPoint(point); };
        } else {
            subject.control = tree_;
            subject.url = "https://example.invalid/tree";
            subject.link = [this] {
                CRect rc = tree_->GetItemRect(tree_->GetNodeAt(0)->nNodeId, 1);
                rc.OffsetRect(tree_->GetRect().left, tree_->GetRect().top - tree_->GetScrollY());
                return rc.CenterPoint();
            };
            subject.current = [this] { return tree_->GetCurrentRow(); };
            subject.bottomOfCurrentInView = [this] {
                return tree_->GetRowRect(tree_->GetNodeAt(tree_->GetCurrentRow())->nNodeId).bottom -
                       tree_->GetScrollY();
            };
            subject.viewHeight = tree_->GetRect().Height();
            subject.rowAt = [this](CPoint point) { return tree_->RowAtPoint(point); };
        }
        return subject;
    }
    CPoint Screen(CPoint client) {
        dialog_->ClientToScreen(&client);
        return client;
    }
    CDlgBase* dialog_ = nullptr;
    CDuiGridCtrl* grid_ = nullptr;
    CDuiListCtrl* list_ = nullptr;
    CDuiTreeCtrl* tree_ = nullptr;
};

class RowControlsTable : public RowControlsDialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RowControlsTable, AClickOnARowsLinkOpensTheLink) {
    RowControl subject = Subject(GetParam());
    const CPoint link = Screen(subject.link());
    hd::MovePointer(link.x, link.y);
    Pump();
    hd::Click(link.x, link.y);
    Pump();
    ASSERT_TRUE(DrainWorker());
    EXPECT_EQ(Links(), std::vector<std::string>{subject.url});
    EXPECT_EQ(subject.current(), 0) << "the row with the link became current";
}

TEST_P(RowControlsTable, ANotchOfTheWheelMovesTheBarOneStep) {
    RowControl subject = Subject(GetParam());
    CDuiScrollBar* bar = subject.control->GetVScrollBar();
    ASSERT_TRUE(bar->GetVisible());
    ASSERT_EQ(bar->m_nCurrentPos, 0);
    const CPoint inside = Screen(subject.control->GetRect().CenterPoint());
    hd::MovePointer(inside.x, inside.y);
    Pump();
    hd::Wheel(-120);
    Pump();
    EXPECT_EQ(bar->m_nCurrentPos, bar->m_nRowRange);
    hd::Wheel(120);
    Pump();
    EXPECT_EQ(bar->m_nCurrentPos, 0);
}

// A move of the bar and then a click at once, before any repaint (a quick hand, a busy program, a move
// the program makes itself): the click acts on the row that the move brought under the pointer, which
// the next paint shows there.
TEST_P(RowControlsTable, AClickRightAfterTheBarMovesActsOnTheRowNowUnderThePointer) {
    RowControl subject = Subject(GetParam());
    // Two points a few rows apart, so that the second click makes no double click with the first.
    const CPoint point(subject.control->GetRect().CenterPoint().x, subject.control->GetRect().top + 65);
    const CPoint lower(point.x, point.y + 4 * kRowHeight);
    const int top = subject.rowAt(point);
    const int topLower = subject.rowAt(lower);
    ASSERT_GE(top, 0);
    ASSERT_GT(topLower, top);
    const CPoint screen = Screen(point);
    hd::MovePointer(screen.x, screen.y);
    Pump();

    for (int notch = 0; notch < 3; ++notch) hd::Wheel(-120);
    hd::Click(screen.x, screen.y);
    Pump();
    Paint();
    const int shown = subject.rowAt(point);
    EXPECT_GT(shown, top) << "the wheel moved the rows";
    EXPECT_EQ(subject.current(), shown);

    subject.control->GetVScrollBar()->SetCurPos(0);
    const CPoint screenLower = Screen(lower);
    hd::MovePointer(screenLower.x, screenLower.y);
    hd::Click(screenLower.x, screenLower.y);
    Pump();
    Paint();
    EXPECT_EQ(subject.rowAt(lower), topLower) << "the program put the rows back";
    EXPECT_EQ(subject.current(), topLower);
}

// A press in the bar's channel pages the rows. The bar is a part of the control: no handler hears its
// position as an event of the control (the control's id and name with 5).
TEST_P(RowControlsTable, APressOnTheBarPagesTheRowsAndIsNoEventOfTheControl) {
    RowControl subject = Subject(GetParam());
    HearScrollPositions(dialog_);
    CDuiScrollBar* bar = subject.control->GetVScrollBar();
    ASSERT_TRUE(bar->GetVisible());
    const CPoint point(subject.control->GetRect().left + 50, subject.control->GetRect().top + 65);
    const int top = subject.rowAt(point);
    const CPoint press = Screen(CPoint(bar->GetRect().CenterPoint().x, bar->GetRect().bottom - 40));
    hd::MovePointer(press.x, press.y);
    Pump();
    hd::Click(press.x, press.y);
    Pump();
    EXPECT_GT(bar->m_nCurrentPos, 0);
    Paint();
    EXPECT_GT(subject.rowAt(point), top) << "the rows moved with the bar";
    ASSERT_TRUE(DrainWorker());
    EXPECT_TRUE(positionsHeard_.empty()) << positionsHeard_[0];
}

// A "taskmsg" control queues its row's press as it queues every row event: the rows may move before
// the task runs, so the handler hears the press without the row's index, (0, 0).
TEST_P(RowControlsTable, AQueuedRowPressCarriesNoRowIndex) {
    RowControl subject = Subject(GetParam());
    subject.control->SetAttribute(u"taskmsg", u"1", TRUE);
    std::vector<std::string> heard;
    auto* handler = DuiSystem::RegisterHandler(dialog_, std::make_unique<RecordingHandler>(&heard));
    ASSERT_NE(handler, nullptr);
    heard.clear();
    const CPoint row = Screen(CPoint(subject.control->GetRect().left + 30, subject.control->GetRect().top + 65));
    hd::MovePointer(row.x, row.y);
    Pump();
    hd::Click(row.x, row.y);
    Pump();
    ASSERT_TRUE(DrainWorker());
    const std::string name = GetParam();
    const std::string press = RecordingHandler::Line("h", subject.control->GetID(), name, DUI_MSG_ROW_PRESSED, 0);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), press), 1) << ::testing::PrintToString(heard);
}

TEST_P(RowControlsTable, TheDownArrowMovesTheCurrentRowIntoView) {
    RowControl subject = Subject(GetParam());
    dialog_->SetActiveWindow();
    dialog_->SetFocusControl(subject.control);
    for (int i = 0; i < 30; ++i) hd::TapKey(kKeyDown);
    Pump();
    EXPECT_EQ(subject.current(), 29);
    Paint();
    const int bottom = subject.bottomOfCurrentInView();
    EXPECT_GT(bottom, kRowHeight - 1);
    EXPECT_LE(bottom, subject.viewHeight) << "the current row is wholly in view";
}

// The keys of a list, alike in the three: Up, Down, Page Up, Page Down, Home and End make another row
// current, each move heard as a press on the row (what the owner shows of the chosen row follows it),
// and Enter activates the current row as a double click does (its press, then its double click). A key
// that leads no further is taken without a word.
TEST_P(RowControlsTable, TheListKeysChooseARowAndEnterActivatesIt) {
    RowControl subject = Subject(GetParam());
    std::vector<std::string> heard;
    auto* handler = DuiSystem::RegisterHandler(dialog_, std::make_unique<RecordingHandler>(&heard));
    ASSERT_NE(handler, nullptr);
    dialog_->SetActiveWindow();
    dialog_->SetFocusControl(subject.control);
    // The rows a page of the view holds.
    const int page = subject.viewHeight / kRowHeight;
    struct Step {
        unsigned key;
        int current;
        std::vector<UINT> messages;
    };
    const Step steps[] = {
        {kKeyDown, 0, {DUI_MSG_ROW_PRESSED}},
        {kKeyEnd, kRows - 1, {DUI_MSG_ROW_PRESSED}},
        {kKeyDown, kRows - 1, {}},
        {kKeyHome, 0, {DUI_MSG_ROW_PRESSED}},
        {kKeyUp, 0, {}},
        {kKeyPageDown, page, {DUI_MSG_ROW_PRESSED}},
        {kKeyPageDown, 2 * page, {DUI_MSG_ROW_PRESSED}},
        {kKeyPageUp, page, {DUI_MSG_ROW_PRESSED}},
        {kKeyUp, page - 1, {DUI_MSG_ROW_PRESSED}},
        {kKeyReturn, page - 1, {DUI_MSG_ROW_PRESSED, DUI_MSG_ITEM_DBLCLK}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        heard.clear();
        hd::TapKey(step.key);
        Pump();
        EXPECT_EQ(subject.current(), step.current);
        std::vector<UINT> messages;
        for (const std::string& line : heard) {
            std::istringstream in(line);
            std::string label, id, name;
            UINT msg = 0;
            in >> label >> id >> name >> msg;
            if (name == GetParam()) messages.push_back(msg);
        }
        EXPECT_EQ(messages, step.messages);
    }
    Paint();
    EXPECT_LE(subject.bottomOfCurrentInView(), subject.viewHeight) << "the current row is wholly in view";
}

INSTANTIATE_TEST_SUITE_P(GridListTree, RowControlsTable, ::testing::Values("grid", "list", "tree"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
