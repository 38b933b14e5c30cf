// The application's panels in dialogs of the headless display: the slider pane's pool of items (what
// a view that fills it sees when it scrolls and when its row count changes), the market panels'
// scales (equal bounds, negative values, a single value), the stack panel's layout, the search box's
// keys and search texts, and the login announcement panel with the list the login window makes of a
// service answer.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "dui/controls/DuiEdit.h"
#include "dui/controls/DuiScroll.h"
#include "modules/PluginInterface.h"
#include "service/Announcements.h"
#include "service/ZRN.h"
#include "shell/AppControls.h"
#include "shell/LoginAnnouncement.h"
#include "shell/MarketPanels.h"
#include "shell/SliderPane.h"
#include "shell/StackPanel.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// Common ground of the tests below: a skin list, the application's control types and a way to open
// one dialog and fetch a control from it. Tests that build a chart directly do without the dialog.
class AppPanelsTest : public ControlTest {
protected:
    // The names here are what the dialogs refer to: "rows" is the xml attribute of the stack panel
    // test, "hint" the text behind "[hint]" in the search box test. row.xml is written in SetUp
    // for every test, rows.xml just by the test that needs it.
    std::string SkinList() const override {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
               "<res type=\"xml\" name=\"dlg_controls\" file=\"dlg_controls.xml\"/>\n"
               "<res type=\"xml\" name=\"sliderpane_announcemect\" file=\"row.xml\"/>\n"
               "<res type=\"xml\" name=\"rows\" file=\"rows.xml\"/>\n"
               "<res type=\"str\" name=\"hint\" value=\"搜尋商品\"/>\n"
               "<res type=\"font\" name=\"default\" font=\"general\" size=\"13\"/>\n"
               "</root>\n";
    }
    void SetUp() override {
        // The base set-up has to run first, because the next line already dereferences system_.
        ControlTest::SetUp();
        RegisterAppControlTypes(*system_);
        // The row of an announcement list. Its height of 30 is what the list test below counts
        // with when it expects the last of n items at 30 * (n - 1), and item.title and item.date
        // are the names it looks the texts up by.
        WriteText(
            "row.xml",
            "<div height=\"30\"><rect name=\"item.bk\" pos=\"0,0,-0,-0\" show=\"0\"/>"
            "<text name=\"item.title\" pos=\"33,0,215,-0\"/><text name=\"item.date\" pos=\"224,0,-0,-0\"/></div>");
    }
    // Writes the body as the dialog, opens it and looks the control up by name. The result is null
    // when the dialog does not open, when no control has that name or when it is of another type
    // than T, so callers assert on it before use. The dialog keeps the control; the pointer is
    // just borrowed.
    template <class T>
    T* Open(int width, int height, const std::string& body, const char16_t* name) {
        WriteDialog(width, height, body);
        dialog_ = OpenDialog();
        if (!dialog_) return nullptr;
        return dynamic_cast<T*>(dialog_->GetControl(CString(name)));
    }
    // The dialog of the latest Open, null if that failed. Tests use it to reach a second control
    // of the same dialog.
    CDlgBase* dialog_ = nullptr;
};

// ---- Slider pane --------------------------------------------------------------------------------------

// The filling code's object for one row.
struct RowItem : SliderPaneItem {
    using SliderPaneItem::SliderPaneItem;
    // The row this item stands for; -1 until Show assigns one, so a fresh item matches no row in
    // Control.
    int row = -1;
};

// What a view that fills a slider pane does: it shows the rows [first, first + visible) of `rows`, each
// in an item placed at its row; rows that leave go back to the pool.
class RowFiller {
public:
    // The callback has to be set before the first AcquireItem: the item objects come from it, and
    // the casts to RowItem in Show and Control hold because it makes nothing else.
    RowFiller(CSliderPane& pane, int visible) : m_pane(pane), m_visible(visible) {
        pane.OnItemCreated = [](CControlBase* control) -> std::unique_ptr<SliderPaneItem> {
            return std::make_unique<RowItem>(control);
        };
    }
    // Rows that left are released before new ones are acquired, so their controls can carry the
    // rows coming in. With 5 visible of 50 rows, going from first 0 to first 1 gives last = min(1
    // + 5, 50) = 6: row 0 is released and row 5 takes its control. In the other order the pool
    // would be empty at that moment and a sixth control would be built.
    void Show(int first, int rows) {
        const int last = std::min(first + m_visible, rows);
        for (SliderPaneItem* item : m_pane.DisplayedItems()) {
            const int row = static_cast<RowItem*>(item)->row;
            if (row < first || row >= last) m_pane.ReleaseItem(item);
        }
        for (int row = first; row < last; ++row) {
            // A row that is still on show keeps its control; acquiring again would put the same
            // row in two items.
            if (Control(row)) continue;
            CControlBase* control = m_pane.AcquireItem();
            ASSERT_NE(control, nullptr);
            // AcquireItem returns the control alone. Its item object is taken from the end of
            // m_vecItems, so this line must follow the acquire directly, with no other item
            // acquired or released in between.
            auto* item = static_cast<RowItem*>(m_pane.m_vecItems.back().get());
            item->row = row;
            CString pos;
            // Positions are relative to the first visible row: with first = 1, row 3 gets
            // "0,40,-0,60". A reused control still has the position of the row it carried before,
            // so it has to be set on every acquire.
            pos.Format(u"0,%d,-0,%d", (row - first) * 20, (row - first + 1) * 20);
            control->SetPosStr(pos);
            control->RefreshPosition();
        }
    }
    // Changes nothing by itself; the next Show works with the new number.
    void SetVisibleRows(int visible) { m_visible = visible; }
    // Finds the control by the row stored in its item, not by place in the list, as the list is
    // not in row order after a scroll back. Null means the row is not on show, which Show takes as
    // the sign to acquire an item.
    CControlBase* Control(int row) const {
        for (SliderPaneItem* item : m_pane.DisplayedItems()) {
            if (static_cast<RowItem*>(item)->row == row) return item->control;
        }
        return nullptr;
    }

private:
    CSliderPane& m_pane;
    int m_visible;
};

// The pane is 200 by 100 pixels at (10, 10) and the template 20 high, so five rows fit and row n
// covers the window's y from 10 + 20n to 30 + 20n. The mouse points in the tests below are worked
// out from this. Both marker rectangles start hidden, so a visible one was shown by the pane.
constexpr char kPane[] =
    "<slider_pane name=\"pane\" pos=\"10,10,210,110\" item-bk-name=\"item.bk\" item-hover=\"item.hover\">"
    "<div name=\"template\" pos=\"0,0,200,20\"><rect name=\"item.bk\" pos=\"0,0,-0,-0\" show=\"0\"/>"
    "<rect name=\"item.hover\" pos=\"0,0,-0,-0\" show=\"0\"/></div></slider_pane>";

TEST_F(AppPanelsTest, TheTemplateIsMeasuredAndTakenOutAndItemCountItemsAreBuiltAtLoad) {
    std::string body = kPane;
    // The first '>' closes the slider_pane start tag, so the attribute lands on the pane and not
    // on its template.
    body.insert(body.find('>'), " item-count=\"3\"");
    CSliderPane* pane = Open<CSliderPane>(300, 200, body, u"pane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetItemWidth(), 200);
    EXPECT_EQ(pane->GetItemHeight(), 20);
    // m_vecItemsInUse holds controls and m_vecItems the item objects made by the callback. The two
    // sizes agree once a callback is set, but items built at load are counted in the first list
    // alone.
    EXPECT_EQ(pane->m_vecItemsInUse.size(), 3u);
    EXPECT_EQ(pane->GetBuiltItemCount(), 3);
    // Built before any callback existed: no item objects.
    EXPECT_TRUE(pane->m_vecItems.empty());
    // The template itself is no child any more; each item is a copy of it.
    EXPECT_EQ(pane->GetControls().size(), 2u + 3u);
    for (CControlBase* item : pane->m_vecItemsInUse) EXPECT_NE(item->GetControl(CString(u"item.bk")), nullptr);
}

// With no template to copy, an item falls back to a bare div. Item count still applies, so the
// pane has two items that are in use but have no content of their own.
TEST_F(AppPanelsTest, APaneWithoutATemplateBuildsEmptyItems) {
    CSliderPane* pane =
        Open<CSliderPane>(300, 200, "<slider_pane name=\"pane\" pos=\"0,0,200,100\" item-count=\"2\"/>", u"pane");
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->m_vecItemsInUse.size(), 2u);
    EXPECT_TRUE(DuiTagEquals(pane->m_vecItemsInUse[0]->GetClassName(), u"div"));
    EXPECT_EQ(pane->m_vecItemsInUse[0]->GetControls().size(), 2u);  // its own two scroll bars only
}

// The free items form a queue, first in, first out, and a new control is built when that queue is
// empty.
TEST_F(AppPanelsTest, ReleasedItemsAreHandedOutAgainOldestFirstBeforeAnyIsBuilt) {
    CSliderPane* pane = Open<CSliderPane>(300, 200, kPane, u"pane");
    ASSERT_NE(pane, nullptr);
    pane->OnItemCreated = [](CControlBase* control) -> std::unique_ptr<SliderPaneItem> {
        return std::make_unique<RowItem>(control);
    };
    CControlBase* a = pane->AcquireItem();
    CControlBase* b = pane->AcquireItem();
    ASSERT_TRUE(a && b);
    // Index 1 is released before index 0 on purpose: releasing removes the entry from m_vecItems,
    // so the other order would shift b to index 0. It also makes b the older one in the queue,
    // which is why b comes back first below.
    pane->ReleaseItem(pane->m_vecItems[1].get());  // b
    pane->ReleaseItem(pane->m_vecItems[0].get());  // a
    EXPECT_FALSE(b->GetVisible());
    EXPECT_EQ(pane->AcquireItem(), b);
    EXPECT_TRUE(b->GetVisible());
    EXPECT_EQ(pane->AcquireItem(), a);
    EXPECT_EQ(pane->GetBuiltItemCount(), 2);
    // Both released controls are out again and the queue is empty, so this third acquire raises
    // the built count from 2 to 3.
    EXPECT_NE(pane->AcquireItem(), nullptr);
    EXPECT_EQ(pane->GetBuiltItemCount(), 3);
}

TEST_F(AppPanelsTest, ScrollingAndChangingTheRowCountReuseThePoolsItems) {
    // One call of Show and the pool's state after it. In each row of the table built equals shown
    // plus queued, for instance 5 = 2 + 3 after the shrink: controls move between the two lists
    // and none is dropped.
    struct Step {
        const char* what;
        int first;
        int rows;
        int built;   // item controls built so far
        int shown;   // items in use
        int queued;  // items waiting in the free queue
        // A row shown now whose control showed another row before the step (-1: none checked).
        int row;
        int before;
    };
    // The steps build on each other, so their order matters. The page scroll goes from rows 1 to 5
    // to rows 6 to 10, and row 6 gets the control of row 1, the first released. The shrink
    // releases all five, takes two back and leaves three queued; four rows then take two of those,
    // leaving one. Six rows use up that last one and build a sixth.
    const Step steps[] = {
        {"first page", 0, 50, 5, 5, 0, -1, -1},
        {"scroll by one: the row that left carries the row that came", 1, 50, 5, 5, 0, 5, 0},
        {"scroll by a page: all five reused", 6, 50, 5, 5, 0, 6, 1},
        {"scroll back by one", 5, 50, 5, 5, 0, 5, 10},
        {"shrink to two rows", 0, 2, 5, 2, 3, -1, -1},
        {"grow to four rows: taken from the queue", 0, 4, 5, 4, 1, -1, -1},
        {"grow past the pool: one more is built", 0, 6, 6, 6, 0, -1, -1},
        {"no rows", 0, 0, 6, 0, 6, -1, -1},
    };
    CSliderPane* pane = Open<CSliderPane>(300, 200, kPane, u"pane");
    ASSERT_NE(pane, nullptr);
    // Five rows of 20 fill the pane's 100 pixels; the pane is then made taller by a row.
    RowFiller filler(*pane, 5);
    // Which control showed which row at the end of the previous step. Comparing addresses with it
    // proves that a control was reused, where the counts alone would not tell which one.
    std::map<int, CControlBase*> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The taller pane is recognised by the words "past the pool" in the step's description.
        // Rewording that entry without changing this line would leave five visible rows and fail
        // its counts.
        if (std::string(step.what).find("past the pool") != std::string::npos) filler.SetVisibleRows(6);
        filler.Show(step.first, step.rows);
        EXPECT_EQ(pane->GetBuiltItemCount(), step.built);
        EXPECT_EQ(static_cast<int>(pane->m_vecItemsInUse.size()), step.shown);
        EXPECT_EQ(static_cast<int>(pane->m_vecItems.size()), step.shown);
        EXPECT_EQ(static_cast<int>(pane->m_freeItems.size()), step.queued);
        if (step.row >= 0) {
            EXPECT_EQ(filler.Control(step.row), before[step.before]);
        }
        // Emptied for each step, so that a comparison looks back one step and not to a row shown
        // earlier.
        before.clear();
        for (int row = 0; row < step.rows; ++row) {
            if (CControlBase* control = filler.Control(row)) before[row] = control;
        }
        // Every control of the pane is an item or a scroll bar: nothing was built beside the pool.
        EXPECT_EQ(static_cast<int>(pane->GetControls().size()), 2 + step.built);
    }
}

TEST_F(AppPanelsTest, DraggingSwapsOnceAMoveAndTheWheelWaits) {
    CSliderPane* pane = Open<CSliderPane>(300, 200, kPane, u"pane");
    ASSERT_NE(pane, nullptr);
    RowFiller filler(*pane, 5);
    // Three rows with five visible: last = min(0 + 5, 3) = 3, so the rows cover 10..30, 30..50 and
    // 50..70 in the window and the pane has empty room below them.
    filler.Show(0, 3);
    std::vector<std::pair<int, int>> swaps;
    pane->OnItemsSwapped = [&](int a, int b) { swaps.emplace_back(a, b); };
    CControlBase* first = filler.Control(0);
    // The drag is started by setting the state directly, without a press, so the moves below test
    // the swapping alone. m_nDragIndex is the place of the dragged row among the items and changes
    // with each swap.
    pane->m_bDragging = TRUE;
    pane->m_nDragIndex = 0;
    // The dragged row is 10..30 (window): 25 pixels below its middle is more than half its height.
    pane->OnMouseMove(0, CPoint(50, 20 + 25));
    // While dragging the pane asks for its window's animation tick (it scrolls on the ticks while the
    // pointer is beyond its edge).
    EXPECT_TRUE(pane->IsAnimating());
    // The pointer at 45 is 25 below the row's middle at 20, past the half height of 10, and the
    // row changes places with its lower neighbour. One move gives one swap, however far the
    // pointer is.
    EXPECT_EQ(swaps, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(pane->m_nDragIndex, 1);
    // Rectangle and position string must both follow the swap: 20 within the pane plus the pane's
    // top of 10 makes 30. If the string kept the old place, the next layout would put the row
    // back.
    EXPECT_EQ(first->GetRect().top, 30);
    EXPECT_EQ(first->GetPosStr(), CString(u"0,20,-0,40"));
    // The wheel is ignored while dragging.
    const int position = pane->GetVScrollBar()->m_nCurrentPos;
    // TRUE says that the pane has taken the wheel event, although its position stays where it was.
    EXPECT_TRUE(pane->OnScroll(TRUE, 1, CPoint(50, 50), -120));
    EXPECT_EQ(pane->GetVScrollBar()->m_nCurrentPos, position);
    // Dragged down to the last row; there it swaps no more.
    pane->OnMouseMove(0, CPoint(50, 40 + 25));
    pane->OnMouseMove(0, CPoint(50, 60 + 25));
    // The second move finds the row at 30..50 with its middle at 40, and 65 is 25 below that, so
    // it swaps with the last row. After that its middle is 60 and 85 is far enough again, but
    // there is no row below to swap with.
    EXPECT_EQ(swaps, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(pane->m_nDragIndex, 2);
    // Letting go ends the drag: the flag is cleared and the index goes back to -1, which stands
    // for no dragged row.
    pane->OnLButtonUp(0, CPoint(50, 85));
    EXPECT_FALSE(pane->m_bDragging);
    EXPECT_EQ(pane->m_nDragIndex, -1);
    // The drag over, the next tick lets the animation tick go.
    pane->OnControlTimer();
    EXPECT_FALSE(pane->IsAnimating());
}

TEST_F(AppPanelsTest, MarkersFollowPressesAndThePointer) {
    CSliderPane* pane = Open<CSliderPane>(300, 200, kPane, u"pane");
    ASSERT_NE(pane, nullptr);
    RowFiller filler(*pane, 5);
    filler.Show(0, 3);
    std::vector<CControlBase*> clicked;
    pane->OnItemClick = [&](CControlBase* control) { clicked.push_back(control); };
    CControlBase* second = filler.Control(1);
    // One tick before the press, so that the pane is known to be at rest and the request for a
    // tick below can be put down to the press.
    pane->OnControlTimer();
    EXPECT_FALSE(pane->IsAnimating());
    // y = 35 lies in the second row (30..50). The click callback is expected from the press alone;
    // no button release is sent in this test.
    pane->OnLButtonDown(0, CPoint(50, 35));
    // The new marker is drawn again on the next tick, which the pane asks for once.
    EXPECT_TRUE(pane->IsAnimating());
    pane->OnControlTimer();
    EXPECT_FALSE(pane->IsAnimating());
    EXPECT_EQ(clicked, std::vector<CControlBase*>{second});
    ASSERT_NE(pane->GetSelectedMarker(), nullptr);
    EXPECT_EQ(pane->GetSelectedMarker(), second->GetControl(CString(u"item.bk")));
    EXPECT_TRUE(pane->GetSelectedMarker()->GetVisible());
    // Without a right-click callback a right press changes no selection.
    pane->OnRButtonDown(0, CPoint(50, 15));
    EXPECT_EQ(pane->GetSelectedMarker(), second->GetControl(CString(u"item.bk")));
    // The hover marker moves with the pointer and stays on the last row hovered when it leaves.
    pane->OnMouseMove(0, CPoint(50, 55));
    // y = 55 lies in the third row (50..70). Each row has its own item.hover, so the marker found
    // must be the one inside that row's control.
    CControlBase* hover = filler.Control(2)->GetControl(CString(u"item.hover"));
    EXPECT_EQ(pane->GetHoverMarker(), hover);
    // A point outside the pane, which ends at (210, 110).
    pane->OnMouseMove(0, CPoint(250, 150));
    EXPECT_EQ(pane->GetHoverMarker(), hover);
    EXPECT_TRUE(hover->GetVisible());
}

// ---- Market panels ------------------------------------------------------------------------------------

TEST_F(AppPanelsTest, TheStrategyChartScalesItsPointsToTheValueRange) {
    // Expected layout for one set of points. The heights follow from y = 103 - 100 * (value -
    // minimum) / (maximum - minimum): -6 within -10..-2 is halfway up and gives 53, the minimum
    // gives 103 and the maximum 3. With equal bounds that division has no answer, and the points
    // go to the middle at 53.
    struct Case {
        const char* what;
        int width;
        std::vector<double> values;
        double minimum, maximum;
        float step;
        int chartWidth;
        bool bar;
        std::vector<float> ys;  // expected heights of the first points (plot height 100 + 3)
    };
    const std::vector<double> hundred(100, 5.0);
    const std::vector<double> fiveHundred(500, 5.0);
    // A control 440 wide leaves 400 for the points, shared out evenly: 100 points are 4 apart, 3
    // points 133.3. For 500 points that would be 0.8, so the step is 2 instead, the chart grows to
    // 1000 and the scroll bar appears.
    const Case cases[] = {
        {"a hundred points fit", 440, hundred, 0, 10, 4.0f, 400, false, {53}},
        {"five hundred points scroll", 440, fiveHundred, 0, 10, 2.0f, 1000, true, {}},
        {"negative values", 440, {-10, -6, -2}, -10, -2, 400.0f / 3, 400, false, {103, 53, 3}},
        {"one value", 440, {7}, 0, 14, 400.0f, 400, false, {53}},
        {"equal bounds draw at the middle", 440, {7, 7, 8}, 7, 7, 400.0f / 3, 400, false, {53, 53, 53}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDuiTradeStrategyBuySellHistory chart(nullptr, nullptr);
        for (double value : c.values) chart.m_vecPoints.push_back({0, "", value});
        chart.m_dMinimum = c.minimum;
        chart.m_dMaximum = c.maximum;
        // The points and bounds go in before the rectangle, as the step, the width and the plot
        // points are read right after this call. Points added later would not be covered by what
        // is checked here.
        chart.SetControlRect(CRect(0, 0, c.width, 138));
        EXPECT_FLOAT_EQ(chart.m_fXStep, c.step);
        EXPECT_EQ(chart.GetChartWidth(), c.chartWidth);
        EXPECT_EQ(chart.GetHScrollBar()->GetVisible() != FALSE, c.bar);
        ASSERT_EQ(chart.m_vecPlotPoints.size(), c.values.size());
        // ys may be shorter than the list of points, or empty as for the 500 points; just the
        // heights it names are compared.
        for (size_t i = 0; i < c.ys.size(); ++i) EXPECT_NEAR(chart.m_vecPlotPoints[i].Y, c.ys[i], 0.01) << i;
        // An X or Y that came out of a division by zero would be infinite or not a number, and
        // this catches it for each point, also those without an expected height.
        for (const Gdiplus::PointF& p : chart.m_vecPlotPoints) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        // It draws whatever the scale, without any value that is not a number reaching the pixels.
        chart.m_mapMarkers["k"] = {0, 0};
        Canvas canvas(c.width, 138, RGB(0, 0, 0));
        canvas.Draw(chart);
    }
}

TEST_F(AppPanelsTest, TheStrategyChartMarksItsPointsByKind) {
    CDuiTradeStrategyBuySellHistory chart(nullptr, nullptr);
    for (double value : {2.0, 6.0, 4.0, 8.0}) chart.m_vecPoints.push_back({0, "", value});
    chart.m_dMinimum = 0;
    chart.m_dMaximum = 10;
    // A marker holds the index of its point and its kind. Kind 0 is drawn red and kind 1 green, as
    // the pixels below show; "hot" has kind 1 as well, so its orange can come from the highlight
    // key alone.
    chart.m_mapMarkers["buy"] = {1, 0};
    chart.m_mapMarkers["sell"] = {2, 1};
    chart.m_mapMarkers["hot"] = {3, 1};
    // Index 9 is beyond the four points. There is nothing to mark, and drawing has to get past it
    // without reading outside the list.
    chart.m_mapMarkers["nowhere"] = {9, 0};
    chart.m_strHighlightKey = "hot";
    chart.SetControlRect(CRect(0, 0, 440, 138));
    Canvas canvas(440, 138, RGB(0, 0, 0));
    canvas.Draw(chart);
    // Reads the pixel at the rounded centre of a plot point, where the marker covers the line. The
    // comparisons allow a tolerance of 40, which leaves room for smoothed edges.
    auto at = [&](int point) {
        const Gdiplus::PointF& p = chart.m_vecPlotPoints[static_cast<size_t>(point)];
        return canvas.Pixel(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y)));
    };
    EXPECT_TRUE(Near(at(1), RGB(255, 0, 0), 40)) << std::hex << at(1);
    EXPECT_TRUE(Near(at(2), RGB(0, 200, 0), 40)) << std::hex << at(2);
    // The highlighted key is orange whatever its kind.
    EXPECT_TRUE(Near(at(3), RGB(255, 182, 0), 40)) << std::hex << at(3);
}

TEST_F(AppPanelsTest, TheWinRateChartPlacesAndSizesItsBubbles) {
    CMainForceInvestPreferWinRate chart(nullptr, nullptr);
    chart.SetRect(CRect(0, 0, 269, 142));  // a plot of 200 by 100 from (53, 6)
    // After the name come the win rate, the value on the x axis and the size that sets the radius.
    // The three items sit at the low end, the high end and between, so the expected corners of the
    // plot can be read off directly.
    WinRateItem low{u"甲", 30, 0, 1.0f};
    WinRateItem high{u"乙", 80, 10, 5.0f};
    WinRateItem even{u"丙", 50, 5, 3.0f};
    // The chart is given the addresses of these locals, so they have to stay alive for every
    // calculation and drawing below.
    chart.m_vecItems = {&low, &high, &even};
    chart.m_nXMinimum = 0;
    chart.m_nXSpan = 10;
    chart.m_nYMinimum = 30;
    chart.m_nYMaximum = 80;
    chart.m_fSizeMinimum = 1;
    chart.m_fSizeMaximum = 5;
    // The x axis runs 200 pixels from 53 and the y axis 100 pixels up from 106. The low item is at
    // the start of both, hence (53, 106); the high one is at the end of both, hence (253, 6).
    EXPECT_FLOAT_EQ(chart.BubbleCentre(low).X, 53);
    EXPECT_FLOAT_EQ(chart.BubbleCentre(low).Y, 106);
    EXPECT_FLOAT_EQ(chart.BubbleCentre(high).X, 253);
    EXPECT_FLOAT_EQ(chart.BubbleCentre(high).Y, 6);
    // The radius grows evenly from 24 at the smallest size to 60 at the largest. Size 5 within
    // 1..9 is halfway and gives 24 + 36 / 2 = 42, the last case of the table below.
    EXPECT_FLOAT_EQ(chart.BubbleRadius(high), 60);
    EXPECT_FLOAT_EQ(chart.BubbleRadius(low), 24);
    float fifty = 0;
    EXPECT_TRUE(chart.FiftyLine(fifty));
    // 50 is 20 of the 50 steps between 30 and 80, so the line is 40 pixels above the bottom at
    // 106, which gives 66.
    EXPECT_FLOAT_EQ(fifty, 66);
    chart.m_nYMinimum = 55;
    chart.m_nYMaximum = 90;
    // With a range of 55 to 90 there is no 50 percent on the axis, and the call reports that by
    // returning FALSE. Callers must not use the output value then.
    EXPECT_FALSE(chart.FiftyLine(fifty));

    struct Case {
        const char* what;
        int xSpan, yMinimum, yMaximum;
        float sizeMinimum, sizeMaximum;
        float x, y, radius;  // of the 80% bubble, size 5
    };
    // Ranges in which a span is zero or the lower bound is negative. A plain division by the span
    // would fail in the first four, so each has a fixed place or radius to fall back on: the axis,
    // the bottom line, half height at 56, the radius of 60.
    const Case cases[] = {
        {"x span 0: at the axis", 0, 30, 80, 1, 5, 53, 6, 60},
        {"y maximum 0: on the bottom line", 10, 0, 0, 1, 5, 253, 106, 60},
        {"equal win-rate bounds: at half height", 10, 80, 80, 1, 5, 253, 56, 60},
        {"equal sizes: the largest radius", 10, 30, 80, 5, 5, 253, 6, 60},
        {"negative range", 10, -20, 80, 1, 9, 253, 6, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chart.m_nXSpan = c.xSpan;
        chart.m_nYMinimum = c.yMinimum;
        chart.m_nYMaximum = c.yMaximum;
        chart.m_fSizeMinimum = c.sizeMinimum;
        chart.m_fSizeMaximum = c.sizeMaximum;
        EXPECT_FLOAT_EQ(chart.BubbleCentre(high).X, c.x);
        EXPECT_FLOAT_EQ(chart.BubbleCentre(high).Y, c.y);
        EXPECT_FLOAT_EQ(chart.BubbleRadius(high), c.radius);
        chart.m_setYTicks = {c.yMinimum, 50, c.yMaximum};
        chart.SetUpdate(FALSE);
        Canvas canvas(269, 142, RGB(0, 0, 0));
        // No pixel is compared here; the drawing has to get through each of these ranges with the
        // ticks and the 50 percent line in place.
        canvas.Draw(chart);
    }
    // Twice the first width doubles every radius.
    chart.m_fSizeMinimum = 1;
    chart.m_fSizeMaximum = 5;
    // The width goes from 269 to 538 and the height stays, so the scale of 2 comes from the width
    // alone, and the largest radius becomes 60 * 2 = 120.
    chart.SetRect(CRect(0, 0, 538, 142));
    EXPECT_FLOAT_EQ(chart.m_fScale, 2.0f);
    EXPECT_FLOAT_EQ(chart.BubbleRadius(high), 120);
}

TEST_F(AppPanelsTest, TheWinRateBubblesTakeTheirColourFromFiftyPercent) {
    CMainForceInvestPreferWinRate chart(nullptr, nullptr);
    chart.SetRect(CRect(0, 0, 269, 142));
    WinRateItem even{u"", 50, 5, 1.0f};
    chart.m_vecItems = {&even};
    chart.m_nXSpan = 10;
    chart.m_nYMinimum = 0;
    chart.m_nYMaximum = 100;
    // Equal bounds give the largest radius. The bubble's centre is at x = 53 + 200 * 5 / 10 = 153
    // and y = 56, halfway up the plot, so the pixel checked at (153, 30) is 26 above the centre
    // and well inside.
    chart.m_fSizeMinimum = chart.m_fSizeMaximum = 1;  // radius 60
    // White makes the blend easy to work out: 0x66 is 102 of 255, or 0.4, so green is 0.4 * 182 +
    // 0.6 * 255 = 226 and blue 0.6 * 255 = 153. It also shows that a rate of exactly 50 gets the
    // orange.
    Canvas canvas(269, 142, RGB(255, 255, 255));
    canvas.Draw(chart);
    // 0x66 of FFB600 over white, away from the dashed line.
    EXPECT_TRUE(Near(canvas.Pixel(153, 30), RGB(255, 226, 153), 12)) << std::hex << canvas.Pixel(153, 30);
}

TEST_F(AppPanelsTest, TheFiveDayTitleScrollsAcrossWithItsPane) {
    const std::string body =
        "<main_force_5_days_title name=\"title\" pos=\"0,0,200,20\" virtual-width=\"400\"/>"
        "<main_force_5_days_panel name=\"days\" pos=\"0,20,200,120\" scroll=\"1\" virtual-width=\"400\"/>";
    auto* days = Open<CMainForce5DaysPanel>(300, 200, body, u"days");
    ASSERT_NE(days, nullptr);
    auto* title = dynamic_cast<CMainForce5DaysTitle*>(dialog_->GetControl(CString(u"title")));
    ASSERT_NE(title, nullptr);
    // Setting the position does not by itself tell the pane, so the test sends the bar's message
    // by hand on the next call. Both controls are 200 wide with a virtual width of 400, which
    // leaves room for a position of 120.
    days->GetHScrollBar()->SetCurPos(120);
    // No title set: nothing moves but the pane.
    days->OnChildMessage(days->GetHScrollBar(), DuiEvent(DuiEventKind::ScrollPosition, 120, 0));
    EXPECT_EQ(title->GetHScrollBar()->m_nCurrentPos, 0);
    // The pane passes its position on to the title it was given here. The position of 120 reached
    // before this call is not yet on the title; the message has to be sent again.
    days->SetTitle(title);
    days->OnChildMessage(days->GetHScrollBar(), DuiEvent(DuiEventKind::ScrollPosition, 120, 0));
    EXPECT_EQ(title->GetHScrollBar()->m_nCurrentPos, 120);
    // The user's move on the bar goes the same way; no handler hears the bar as the pane.
    HearScrollPositions(dialog_);
    auto* bar = dynamic_cast<CDuiScroll*>(days->GetHScrollBar());
    ASSERT_NE(bar, nullptr);
    // Moves the thumb as a user would, so the message takes the bar's own way to the pane. The bar
    // may not land on a position known beforehand, so the checks compare it with 120 and with the
    // title.
    ASSERT_NE(bar->MoveThumb(-20), 0);
    EXPECT_LT(bar->m_nCurrentPos, 120);
    EXPECT_EQ(title->GetHScrollBar()->m_nCurrentPos, bar->m_nCurrentPos);
    // The streamed entry is read just when the expectation fails, which means that the list has at
    // least one.
    EXPECT_TRUE(positionsHeard_.empty()) << positionsHeard_[0];
    EXPECT_GT(title->GetHScrollOffset(), 0);
    Canvas canvas(300, 200, RGB(0, 0, 0));
    canvas.Draw(*title);
}

// ---- Stack panel ------------------------------------------------------------------------------------

TEST_F(AppPanelsTest, AStackPlacesItsVisibleChildrenOneAfterAnother) {
    // One layout of three children sized 20, 30 and 40. A hidden child has an empty rectangle in
    // rects as a placeholder, so that the index stays that of the child; the loop below skips it.
    struct Case {
        const char* what;
        std::string attributes;
        std::string shows;  // "1" or "0" for the three children
        std::vector<CRect> rects;
    };
    // With a space of 5 the children start at 0, 20 + 5 = 25 and 55 + 5 = 60. Filling stretches
    // the last one from its 100 to the panel's 200. If the second is hidden, its gap goes too and
    // the third starts at 25. The horizontal case sets no space, so the children touch.
    const Case cases[] = {
        {"vertical", "space=\"5\"", "111", {{0, 0, 100, 20}, {0, 25, 100, 55}, {0, 60, 100, 100}}},
        {"last fill", "space=\"5\" last-fill=\"1\"", "111", {{0, 0, 100, 20}, {0, 25, 100, 55}, {0, 60, 100, 200}}},
        {"a hidden child takes no room",
         "space=\"5\" last-fill=\"true\"",
         "101",
         {{0, 0, 100, 20}, {}, {0, 25, 100, 200}}},
        {"a hidden last child: nothing fills",
         "space=\"5\" last-fill=\"1\"",
         "110",
         {{0, 0, 100, 20}, {0, 25, 100, 55}, {}}},
        {"horizontal", "direction=\"horizontal\"", "111", {{0, 0, 20, 200}, {20, 0, 50, 200}, {50, 0, 90, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string children;
        const int sizes[] = {20, 30, 40};
        for (int i = 0; i < 3; ++i) {
            const std::string size = std::to_string(sizes[i]);
            // Width and height are the same number, so one set of children serves both directions:
            // the stack takes the size along its direction and gives the child its full extent
            // across.
            children += "<rect name=\"c" + std::to_string(i) + "\" height=\"" + size + "\" width=\"" + size +
                        "\" show=\"" + c.shows[static_cast<size_t>(i)] + "\"/>";
        }
        auto* stack = Open<CDuiStackPanel>(
            300, 300,
            "<stack_panel name=\"stack\" pos=\"0,0,100,200\" " + c.attributes + ">" + children + "</stack_panel>",
            u"stack");
        ASSERT_NE(stack, nullptr);
        for (int i = 0; i < 3; ++i) {
            if (c.shows[static_cast<size_t>(i)] == '0') continue;
            CControlBase* child = stack->GetControl(CString(u"c") + CString(std::to_string(i).c_str()));
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(child->GetRect(), c.rects[static_cast<size_t>(i)]) << i;
        }
        // Closes this case's dialog before the next one opens; stack and child point into it and
        // must not be used after this.
        system_->ClearDialogsAndHandlers();
    }
}

TEST_F(AppPanelsTest, AStackFromAFileTakesTheFilesStackPanelElement) {
    // The file has to exist before Open, because the element's xml attribute leads to it while the
    // dialog loads, by way of the name "rows" in the skin list.
    WriteText(
        "rows.xml",
        "<stack_panel space=\"4\"><rect name=\"r1\" height=\"10\"/><rect name=\"r2\" height=\"12\"/></stack_panel>");
    auto* stack =
        Open<CDuiStackPanel>(300, 300, "<stack_panel name=\"stack\" pos=\"0,0,100,200\" xml=\"rows\"/>", u"stack");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetXmlFile(), CString(u"rows"));
    // The space is set in the file alone, so the file's outer stack_panel gives its attributes to
    // the element rather than becoming a child of it. The second child then starts at 10 + 4 = 14
    // and ends at 14 + 12 = 26.
    EXPECT_EQ(stack->GetSpace(), 4);
    ASSERT_NE(stack->GetControl(CString(u"r2")), nullptr);
    EXPECT_EQ(stack->GetControl(CString(u"r2"))->GetRect(), CRect(0, 14, 100, 26));
    // An empty file name is refused with E_FAIL.
    EXPECT_EQ(stack->SetAttribute(u"xml", u"", TRUE), E_FAIL);
}

// ---- Search box ---------------------------------------------------------------------------------------

class SearchBoxTest : public AppPanelsTest {
protected:
    // Adds the recording handler before the dialog opens, then opens a box with the given
    // attributes. Each call adds another handler, so a test that calls it in a loop clears the
    // handlers between rounds.
    CDuiSearchBox* OpenBox(const std::string& attributes) {
        auto* handler = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log_, "h"));
        handler->onMessage = [this](UINT, CString, UINT uMsg, WPARAM, LPARAM lParam) {
            // The search text arrives as an address in lParam. It is copied into a string right
            // here, while the message is being handled.
            if (uMsg == DUI_MSG_SEARCH)
                searches_.push_back(CString(reinterpret_cast<const char16_t*>(lParam)).ToUtf8());
        };
        return Open<CDuiSearchBox>(300, 100, "<search_box name=\"search\" pos=\"10,10,210,40\" " + attributes + "/>",
                                   u"search");
    }
    // The edit's own reports, as the native edit makes them.
    void Type(CDuiSearchBox& box, const char16_t* text) { box.GetEdit()->TakeTextFromEdit(text); }
    // A part's event, as the part reports it to the box.
    void Send(CDuiSearchBox&, CControlBase* from, DuiEventKind kind, WPARAM wParam = 0, LPARAM lParam = 0) {
        // The event goes from the part to its parent, the way by which the box hears its edit and
        // its buttons. The box argument is not used; it makes the calls read better.
        from->SendParentMessage(DuiEvent(kind, wParam, lParam));
    }
    // One line for each message the handler heard, in the format of RecordingHandler::Line, so
    // that lines can be counted by sender and message.
    std::vector<std::string> log_;
    // The search texts in the order they were sent, as UTF-8. An empty entry is a search for
    // nothing, which differs from no search at all.
    std::vector<std::string> searches_;
};

TEST_F(SearchBoxTest, TheDefaultTextLeavesWhenTheBoxIsUsedAndComesBackWhenItIsLeftEmpty) {
    CDuiSearchBox* box = OpenBox("default_txt=\"[hint]\"");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetEdit(), nullptr);
    EXPECT_EQ(box->GetTitle(), CString(u"搜尋商品"));
    EXPECT_FALSE(box->GetClearButton()->GetVisible());
    // This event from the edit puts the box in use, and the default text gives way. The focus
    // change with 0 ends that, and as nothing was typed the default text returns.
    Send(*box, box->GetEdit(), DuiEventKind::EditPart, 2, 1);
    EXPECT_EQ(box->GetTitle(), CString());
    Send(*box, box->GetEdit(), DuiEventKind::FocusChange, 0);
    EXPECT_EQ(box->GetTitle(), CString(u"搜尋商品"));
    // Enter on an empty box searches for nothing: the default text is no search text.
    Send(*box, box->GetEdit(), DuiEventKind::EditPart, 2, 1);
    Send(*box, box->GetEdit(), DuiEventKind::KeyDown, VK_RETURN);
    // Enter sends a search even when the box is empty, with an empty text. If the default text
    // were taken for input, the entry would hold the hint instead.
    EXPECT_EQ(searches_, std::vector<std::string>{""});
    EXPECT_EQ(box->GetTitle(), CString(u"搜尋商品"));
    // Every message of a part also reaches the handler as the part's own, once, and never as the box's.
    const std::string editLine =
        RecordingHandler::Line("h", box->GetEdit()->GetID(), "search_box.edit", DUI_MSG_KEY_DOWN, VK_RETURN);
    // The whole line is compared, with the sender's ID and name, so the same key press reported a
    // second time or under the box's name would show up in one of the two counts.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), editLine), 1);
    const std::string boxLine = RecordingHandler::Line("h", box->GetID(), "search", DUI_MSG_KEY_DOWN, VK_RETURN);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), boxLine), 0);
}

TEST_F(SearchBoxTest, TypingSearchesFromTheAutoSearchLengthAndTheButtonsActOnTheText) {
    struct Case {
        const char* what;
        std::string attributes;
        std::vector<const char16_t*> typed;
        std::vector<std::string> searches;
    };
    // With auto_search at 2, typing "2" is one character and starts nothing, while "23" and "233"
    // each start a search. Without the attribute typing starts none. In the last case the length
    // would be enough, but the text equals the default and counts as no input.
    const Case cases[] = {
        {"auto search 2", "auto_search=\"2\" default_txt=\"代號\"", {u"2", u"23", u"233"}, {"23", "233"}},
        {"auto search off", "default_txt=\"代號\"", {u"2", u"23"}, {}},
        {"the default text typed back is no search", "auto_search=\"1\" default_txt=\"代號\"", {u"代號"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        searches_.clear();
        CDuiSearchBox* box = OpenBox(c.attributes);
        ASSERT_NE(box, nullptr);
        for (const char16_t* text : c.typed) Type(*box, text);
        EXPECT_EQ(searches_, c.searches);
        // Removes the handler along with the dialog. Otherwise the handlers of earlier rounds
        // would still be there when the next box reports its searches.
        system_->ClearDialogsAndHandlers();
    }

    CDuiSearchBox* box = OpenBox("default_txt=\"代號\"");
    ASSERT_NE(box, nullptr);
    Send(*box, box->GetEdit(), DuiEventKind::EditPart, 2, 1);
    Type(*box, u"2330");
    EXPECT_TRUE(box->GetClearButton()->GetVisible());
    // Empties the record before the click, so that the one entry expected below is the button's.
    searches_.clear();
    Send(*box, box->GetSearchButton(), DuiEventKind::Clicked);
    EXPECT_EQ(searches_, std::vector<std::string>{"2330"});
    Send(*box, box->GetClearButton(), DuiEventKind::Clicked);
    EXPECT_EQ(box->GetTitle(), CString());
    // The edit's report of its now empty text is made by hand here; the clear button is checked
    // for being hidden after that report.
    Type(*box, u"");
    EXPECT_FALSE(box->GetClearButton()->GetVisible());
}

TEST_F(SearchBoxTest, TheBackColourReachesTheEditAsSixDigits) {
    // The top byte, the alpha, is dropped and each of the other three gives two digits with
    // leading zeros: 05, 0A and C8. That is the same colour as the "5,10,200" in the element
    // below.
    EXPECT_EQ(CDuiSearchBox::BackColorText(0xFF050AC8), CString(u"050AC8"));
    CDuiSearchBox* box = OpenBox("crback=\"5,10,200\" crtext=\"FFFFFF\" font=\"default\"");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetFontKey(), CString(u"default"));
    // An empty colour is refused with E_FAIL for both the background and the text.
    EXPECT_EQ(box->SetAttribute(u"crback", u"", FALSE), E_FAIL);
    EXPECT_EQ(box->SetAttribute(u"crtext", u"", FALSE), E_FAIL);
}

// ---- Login announcement panel --------------------------------------------------------------------

class LoginAnnouncementTest : public AppPanelsTest {
protected:
    void SetUp() override {
        AppPanelsTest::SetUp();
        ClearNotices();
        window_.CreateEx(0, nullptr, u"login", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
    }
    void TearDown() override {
        window_.DestroyWindow();
        ClearNotices();
        AppPanelsTest::TearDown();
    }
    static void ClearNotices() {
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.notice_list.clear(); });
    }
    // The lambda returns the list by value, so the caller gets a copy to fill the panel from and
    // no reference into the shared records leaves the read.
    static std::vector<ZRN::_notice> Notices() {
        return ZRN::ReadServiceRecords(
            [](const ZRN::ConstServiceRecords& records) { return records.info.notice_list; });
    }
    CDuiLoginAnnouncement* OpenPanel(
        const std::string& element = "<announcement name=\"ann\" pos=\"10,10,350,250\"/>") {
        return Open<CDuiLoginAnnouncement>(400, 300, element, u"ann");
    }
    static CString ItemText(CControlBase* item, const char16_t* name) {
        auto* text = dynamic_cast<CControlBaseFont*>(item->GetControl(CString(name)));
        // A missing text control gives "(none)", so a failed lookup cannot pass for an empty
        // title.
        return text ? text->GetTitle() : CString(u"(none)");
    }

    // Records the announcements the list reports as opened, freeing their texts as the login window does.
    class OpenedWindow : public CWnd {
    public:
        // Both parameters carry a CString on the heap that now belongs to the receiver. Taking
        // them into unique_ptr first frees both on every path, also if building the entry throws.
        // The entry has the form id/kind, such as "8/1".
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_TP_ANNOUNCEMENT_OPENED) {
                std::unique_ptr<CString> id(reinterpret_cast<CString*>(wParam));
                std::unique_ptr<CString> kind(reinterpret_cast<CString*>(lParam));
                opened.push_back(id->ToUtf8() + "/" + kind->ToUtf8());
                return 1;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
        std::vector<std::string> opened;
    };
    OpenedWindow window_;
};

TEST_F(LoginAnnouncementTest, ABareElementBuildsTheBoxTheTitleRowAndAnEmptyList) {
    CDuiLoginAnnouncement* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // The names are looked up letter by letter, "line.sperate" included; correcting the spelling
    // on one side alone would break the lookup.
    for (const char16_t* part : {u"rect.frame", u"rect.bk", u"rect.title_color", u"div.title_area", u"text.title",
                                 u"line.title", u"text.date", u"line.sperate", u"panel.announcement"}) {
        EXPECT_NE(panel->GetControl(CString(part)), nullptr) << CString(part).ToUtf8();
    }
    auto* title = dynamic_cast<CControlBaseFont*>(panel->GetControl(CString(u"text.title")));
    auto* date = dynamic_cast<CControlBaseFont*>(panel->GetControl(CString(u"text.date")));
    ASSERT_TRUE(title && date);
    EXPECT_EQ(title->GetTitle(), CString(u"公告訊息"));
    EXPECT_EQ(date->GetTitle(), CString(u"日期"));
    ASSERT_NE(panel->GetList(), nullptr);
    // The panel covers (10, 10) to (350, 250). The list stays one pixel inside it at the left,
    // right and bottom, and starts 29 below its top, where the title band ends at 39.
    EXPECT_EQ(panel->GetList()->GetRect(), CRect(11, 39, 349, 249));
    EXPECT_TRUE(panel->GetList()->m_vecItemsInUse.empty());
    EXPECT_EQ(panel->GetList()->GetVScrollBar()->m_nThumbInset, 4);
    EXPECT_EQ(panel->GetControl(CString(u"rect.title_color"))->GetRect(), CRect(10, 10, 350, 39));
}

TEST_F(LoginAnnouncementTest, TheTitleHeightMovesTheListButNotTheBandOrTheLine) {
    CDuiLoginAnnouncement* panel = OpenPanel(
        "<announcement name=\"ann\" pos=\"10,10,350,250\" title_height=\"40\">"
        "<text name=\"text.title\" title=\"最新公告\"/><rect name=\"extra\" pos=\"0,0,5,5\"/></announcement>");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetTitleHeight(), 40);
    // The list starts at the panel's top of 10 plus the title height of 40. The band still ends at
    // 39 and the line stays at 38, as with the default height.
    EXPECT_EQ(panel->GetList()->GetRect().top, 50);
    EXPECT_EQ(panel->GetControl(CString(u"rect.title_color"))->GetRect().bottom, 39);
    EXPECT_EQ(panel->GetControl(CString(u"line.sperate"))->GetRect().top, 38);
    // A child named after a part restyles it; another child is added.
    auto* title = dynamic_cast<CControlBaseFont*>(panel->GetControl(CString(u"text.title")));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetTitle(), CString(u"最新公告"));
    int titles = 0;
    // Counts the children by name, because a lookup by name would find a text.title even if the
    // restyled one had been added beside the built-in one.
    for (const auto& child : panel->GetTitleArea()->GetControls()) titles += child->GetName() == u"text.title" ? 1 : 0;
    EXPECT_EQ(titles, 1);
    EXPECT_NE(panel->GetControl(CString(u"extra")), nullptr);
    EXPECT_EQ(panel->SetAttribute(u"unknown", u"1", TRUE), E_FAIL);
}

TEST_F(LoginAnnouncementTest, TheTitleColourTurnsBothTitleTexts) {
    // Opens the panel, draws it and counts the dark and the light pixels in a part of the title
    // row. The grey of the band is 128 in each channel, neither below 90 nor above 200, so what is
    // counted belongs to the texts.
    auto darkPixels = [this](const std::string& element) {
        CDuiLoginAnnouncement* panel = OpenPanel(element);
        EXPECT_NE(panel, nullptr);
        Canvas canvas(400, 300, RGB(128, 128, 128));
        if (panel) canvas.Draw(*panel);
        int dark = 0, light = 0;
        for (int y = 11; y < 39; ++y) {
            for (int x = 43; x < 120; ++x) {
                const COLORREF c = canvas.Pixel(x, y);
                dark += Red(c) < 90 ? 1 : 0;
                light += Red(c) > 200 && Green(c) > 200 && Blue(c) > 200 ? 1 : 0;
            }
        }
        // The panel is gone after this; just the counts leave the lambda, and the next call opens
        // its own dialog.
        system_->ClearDialogsAndHandlers();
        return std::make_pair(dark, light);
    };
    // The band behind the title is grey here, so the texts' own colour shows.
    const auto plain = darkPixels(
        "<announcement name=\"ann\" pos=\"10,10,350,250\"><rect name=\"rect.title_color\" "
        "color=\"808080\"/></announcement>");
    const auto white = darkPixels(
        "<announcement name=\"ann\" pos=\"10,10,350,250\" title_clr=\"FFFFFF\"><rect name=\"rect.title_color\" "
        "color=\"808080\"/></announcement>");
    EXPECT_GT(plain.first, 10);
    EXPECT_EQ(plain.second, 0);
    EXPECT_GT(white.second, 10);
}

TEST_F(LoginAnnouncementTest, TheListShowsWhatTheServiceAnswered) {
    const std::string longTitle(120, 'x');
    // One notice as the service writes it. Odd ids get "1" for c and even ids "2", so the list has
    // both kinds.
    auto element = [](int id, const std::string& title, const std::string& time) {
        return "{\"id\":\"" + std::to_string(id) + "\",\"t\":\"" + title + "\",\"p\":\"2\",\"k\":\"\",\"c\":\"" +
               (id % 2 ? "1" : "2") + "\",\"sdt\":\"" + time + "\"}";
    };
    // Builds an answer whose notices get later by a day with each id, so the newest is the last
    // one sent: of 12 notices that is number 12, on day 22, and the list must turn the order
    // round. The day is 10 plus the id, so a count above 21 would run past the month's end.
    auto answer = [&](int count, const std::string& title) {
        std::string list;
        for (int i = 1; i <= count; ++i) {
            list += (i > 1 ? "," : "") +
                    element(i, title + std::to_string(i), "2026-12-" + std::to_string(10 + i) + " 09:00:00");
        }
        return "{\"code\":\"00000\",\"list\":[" + list + "]}";
    };
    struct Case {
        const char* what;
        std::string answer;
        size_t items;
        std::string firstTitle;  // the newest first
        std::string firstDate;
        bool scrolls;
    };
    // Whether the list scrolls follows from its height of 210, room for seven rows of 30. Twelve
    // rows need 360 and scroll, two need 60 and do not, however long their titles are.
    const Case cases[] = {
        {"empty", "{\"code\":\"00000\",\"list\":[]}", 0, "", "", false},
        {"one", answer(1, "系統維護公告"), 1, "系統維護公告1", "2026-12-11", false},
        {"many", answer(12, "公告"), 12, "公告12", "2026-12-22", true},
        {"long titles", answer(2, longTitle), 2, longTitle + "2", "2026-12-12", false},
    };
    // One panel serves all the cases, since the point is how its pool carries over from one
    // listing to the next.
    CDuiLoginAnnouncement* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    CSliderPane* list = panel->GetList();
    int built = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsing puts the notices into the shared records and Notices reads them from there.
        // Clearing first makes sure that what is shown comes from this answer, above all for the
        // empty one.
        ClearNotices();
        ParseAnnouncementReply(c.answer);
        FillLoginAnnouncements(*panel, Notices(), window_.GetSafeHwnd());
        ASSERT_EQ(list->m_vecItems.size(), c.items);
        EXPECT_EQ(list->m_vecItemsInUse.size(), c.items);
        // Items are built only when the pool has too few: never one per listing.
        built = std::max(built, static_cast<int>(c.items));
        EXPECT_EQ(list->GetBuiltItemCount(), built);
        EXPECT_EQ(list->GetVScrollBar()->GetVisible() != FALSE, c.scrolls);
        // With no items there is no first or last one to look at.
        if (c.items == 0) continue;
        CControlBase* first = list->m_vecItems[0]->control;
        EXPECT_EQ(ItemText(first, u"item.title").ToUtf8(), c.firstTitle);
        // The notice has a date and a time, and the row shows the date part.
        EXPECT_EQ(ItemText(first, u"item.date").ToUtf8(), c.firstDate);
        EXPECT_EQ(first->GetRect().top, list->GetRect().top);
        // Rows are placed 30 apart even beyond the visible part: the twelfth is 330 below the
        // list's top, past its height of 210, and is reached by scrolling.
        EXPECT_EQ(list->m_vecItems.back()->control->GetRect().top,
                  list->GetRect().top + 30 * static_cast<int>(c.items - 1));
    }
}

TEST_F(LoginAnnouncementTest, PressingAnItemTellsTheLoginWindowWhichWasOpened) {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        // The fields stand in the order of id, title, p, k, c and time, so the second notice
        // should be reported as id 8 with c "1". The first is the newer one, which keeps the
        // second at index 1 of the list.
        records.info.notice_list = {{u"7", u"第一則", u"2", u"", u"2", u"2026-12-10 09:00:00"},
                                    {u"8", u"第二則", u"2", u"", u"1", u"2026-12-09 09:00:00"}};
    });
    CDuiLoginAnnouncement* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    FillLoginAnnouncements(*panel, Notices(), window_.GetSafeHwnd());
    CSliderPane* list = panel->GetList();
    const CRect second = list->m_vecItems[1]->control->GetRect();
    list->OnLButtonDown(0, CPoint(second.left + 40, second.top + 10));
    list->OnLButtonUp(0, CPoint(second.left + 40, second.top + 10));
    // The message reaches the window when the queue is pumped, so the record is checked after
    // this.
    Pump();
    EXPECT_EQ(window_.opened, std::vector<std::string>{"8/1"});
    // Pressing below the last item opens nothing.
    list->OnLButtonDown(0, CPoint(second.left + 40, second.bottom + 40));
    // The point pressed is 40 below the last item but still inside the list, so the press reaches
    // the list and finds no item. Pumping again gives a stray message the chance to arrive before
    // the count is compared.
    Pump();
    EXPECT_EQ(window_.opened.size(), 1u);
}

}  // namespace
