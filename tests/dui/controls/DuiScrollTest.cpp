// The scroll bars: the thumb's geometry, the model operations, dragging (through the dialog's capture),
// clicks into the channel and on the arrows, and what the parent hears.
#include "dui/controls/DuiScroll.h"

#include "dui/controls/DuiButton.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// Holds the recording parent that the direct tests hang their bars on. They call the bar's mouse
// methods themselves, without a window, so coordinates are those of the bar's rectangle.
class DuiScrollTest : public ControlTest {
protected:
    // The parent takes ownership of the new bar. The returned raw pointer is good until
    // RemoveControl or the end of the test.
    template <class Bar = CDuiScrollVertical>
    Bar* MakeBar(CRect rc, bool arrows = false) {
        auto* bar = parent_.AddControl(std::make_unique<Bar>(nullptr, &parent_));
        if (arrows) {
            WriteStrip("image/arrow.bmp", 14, 14, {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12)});
            // Each orientation has its own names for the two arrow images, so the choice has to
            // follow the bar's axis.
            bool horizontal = bar->IsHorizontal();
            EXPECT_GE(bar->SetAttribute(horizontal ? u"leftimg" : u"upimg", PathOf("image/arrow.bmp"), TRUE), 0);
            EXPECT_GE(bar->SetAttribute(horizontal ? u"rightimg" : u"downimg", PathOf("image/arrow.bmp"), TRUE), 0);
        }
        bar->SetRect(rc);
        // Adding, loading images and sizing may already have reported to the parent. Clearing here
        // lets a test compare the complete lists of what its own steps caused.
        parent_.events.clear();
        parent_.positions.clear();
        return bar;
    }

    CRecordingParent parent_;
};

// One row of the table: the bar's length and ranges go in, and the page, thumb height and
// visibility come out. A pagerange of 0 asks the bar to derive its page, while a positive one is
// kept as given.
struct GeometryCase {
    const char* name;
    int length;
    bool arrows;
    int maxrange;
    int pagerange;
    int derivedPage;
    // The height expected from GetThumbRect even when the thumb is hidden: page 200 of range 100
    // on 200 pixels gives 400, longer than the bar itself.
    int thumb;
    bool visible;
};

TEST_F(DuiScrollTest, ThumbGeometryTable) {
    const GeometryCase cases[] = {
        // Proportional: 200 / 400 of 200 pixels.
        {"200 px, 400", 200, false, 400, 0, 200, 100, true},
        // pagerange 400 (maxrange / 10) gives 20 pixels: too short, so min(100, max(15, 150)).
        {"200 px, 4000", 200, false, 4000, 0, 400, 100, true},
        {"300 px, page 200 of 400", 300, false, 400, 200, 200, 150, true},
        // Channel 32 with arrows of 14: a short thumb becomes 15 pixels.
        {"60 px with arrows", 60, true, 4000, 0, 400, 15, true},
        {"page covers the range", 200, false, 100, 0, 200, 400, false},
        {"no range", 200, false, 0, 0, 200, 100, false},
        // A bar shorter than its two arrows.
        {"20 px with arrows", 20, true, 400, 10, 10, 15, true},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar starts with no length and gets its real one only after the ranges are set, so
        // the final SetRect has to recompute the thumb.
        auto* bar = MakeBar(CRect(0, 0, 10, 0), c.arrows);
        // Set before SetMaxRange, so that a zero page is still zero when the range arrives and has
        // to be derived from it.
        bar->m_nPageRange = c.pagerange;
        bar->SetMaxRange(c.maxrange);
        bar->SetRect(CRect(0, 0, 10, c.length));
        EXPECT_EQ(bar->m_nPageRange, c.derivedPage);
        EXPECT_EQ(bar->GetThumbRect().Height(), c.thumb);
        EXPECT_EQ(bar->IsThumbVisible(), c.visible);
        // The arrow controls exist and follow the thumb's visibility even in rows without arrow
        // images, where their size is 0.
        EXPECT_EQ(bar->GetFirstArrow()->GetVisible(), c.visible);
        EXPECT_EQ(bar->GetSecondArrow()->GetVisible(), c.visible);
        EXPECT_EQ(bar->GetArrowSize(), c.arrows ? 14 : 0);
        parent_.RemoveControl(bar);
    }
}

TEST_F(DuiScrollTest, ThumbFollowsThePositionAndTheParentHearsCodeMoves) {
    auto* bar = MakeBar(CRect(0, 0, 10, 200));
    bar->SetMaxRange(1000);  // page 200: the thumb is 100 - min(100, max(15, 150))
    ASSERT_EQ(bar->GetThumbRect().Height(), 100);
    bar->SetCurPos(500);
    // The thumb of 100 leaves 100 pixels of travel in the bar of 200, so position 500 of 1000 puts
    // its top at 50.
    EXPECT_EQ(bar->GetThumbRect().top, 50);
    bar->SetCurPos(1000);
    EXPECT_EQ(bar->GetThumbRect().top, 100);
    // The leading 0 comes from SetMaxRange, as MakeBar emptied the list just before it.
    EXPECT_EQ(parent_.positions, (std::vector<int>{0, 500, 1000}));
    EXPECT_TRUE(parent_.events.empty());  // code moves send no message 5

    EXPECT_TRUE(bar->ScrollRows(1) == FALSE);  // already at the end
    // A row is 40 units here, so two rows back from 1000 give 920. A hundred rows back would pass
    // zero, and the position stops at 0.
    EXPECT_TRUE(bar->ScrollRows(-2));
    EXPECT_EQ(bar->m_nCurrentPos, 920);
    EXPECT_TRUE(bar->ScrollRows(-100));
    EXPECT_EQ(bar->m_nCurrentPos, 0);
}

TEST_F(DuiScrollTest, HorizontalBarPlacesItsThumbAndArrowsAcross) {
    auto* bar = MakeBar<CDuiScrollHorizontal>(CRect(0, 0, 200, 10), true);
    bar->SetMaxRange(400);
    EXPECT_EQ(bar->GetFirstArrow()->GetID(), static_cast<UINT>(DUI_ID_SCROLL_LEFT));
    // Arrows take their 14 pixels from the image along the bar and the bar's full 10 pixels across
    // it. The thumb then starts at 14, where the first arrow ends.
    EXPECT_EQ(bar->GetFirstArrow()->GetRect(), CRect(0, 0, 14, 10));
    EXPECT_EQ(bar->GetSecondArrow()->GetRect(), CRect(186, 0, 200, 10));
    EXPECT_EQ(bar->GetThumbRect().top, 0);
    EXPECT_EQ(bar->GetThumbRect().bottom, 10);
    EXPECT_EQ(bar->GetThumbRect().left, 14);
    EXPECT_EQ(bar->SetAttribute(u"upimg", u"x.bmp", TRUE), E_FAIL);  // not an attribute of "scrollh"
}

TEST_F(DuiScrollTest, DraggingBeyondTheEndStopsAtTheLastPosition) {
    auto* bar = MakeBar(CRect(0, 0, 10, 200));
    bar->SetMaxRange(1000);
    ASSERT_EQ(bar->GetThumbRect(), CRect(0, 0, 10, 100));
    EXPECT_TRUE(bar->OnControlLButtonDown(MK_LBUTTON, CPoint(5, 20)));
    EXPECT_EQ(bar->GetThumbState(), CDuiScroll::kThumbDragging);
    // 50 pixels down from the press at 20, over 100 pixels of travel for 1000 units, is position
    // 500.
    EXPECT_TRUE(bar->OnControlMouseMove(MK_LBUTTON, CPoint(5, 70)));
    EXPECT_EQ(bar->m_nCurrentPos, 500);
    // Only 50 pixels of travel are left, so the anchor goes from 70 to 120 and not to 900.
    EXPECT_TRUE(bar->OnControlMouseMove(MK_LBUTTON, CPoint(5, 900)));
    EXPECT_EQ(bar->m_nCurrentPos, 1000);
    EXPECT_EQ(bar->GetThumbRect(), CRect(0, 100, 10, 200));
    // The anchor advanced only as far as the thumb went: it stays on the thumb.
    EXPECT_EQ(bar->GetDragAnchor(), 120);
    EXPECT_TRUE(bar->GetThumbRect().PtInRect(CPoint(5, bar->GetDragAnchor())));
    bar->OnControlMouseMove(MK_LBUTTON, CPoint(5, 1000));  // nothing more to move: no message
    EXPECT_TRUE(bar->OnControlMouseMove(MK_LBUTTON, CPoint(5, -500)));
    EXPECT_EQ(bar->m_nCurrentPos, 0);
    // Four moves but three messages: the one to 1000 found the thumb already at its end.
    EXPECT_EQ(parent_.events,
              (std::vector<ChildEvent>{{bar->GetID(), 5, 500}, {bar->GetID(), 5, 1000}, {bar->GetID(), 5, 0}}));
    bar->OnControlLButtonUp(0, CPoint(5, 20));
    // The release point 20 lies on the thumb, which is back at 0 to 100, so it ends hot and not
    // normal.
    EXPECT_EQ(bar->GetThumbState(), CDuiScroll::kThumbHot);
    EXPECT_EQ(bar->GetDragAnchor(), -1);
}

TEST_F(DuiScrollTest, AClickInTheChannelMovesOnePage) {
    auto* bar = MakeBar(CRect(0, 0, 10, 300));
    bar->SetPageRowRange(200, 0);
    bar->SetMaxRange(400);  // thumb 150 of 300 pixels, page 150 pixels
    // 250 is below the thumb at 0 to 150, so it moves down one page of 150 pixels, which is also
    // its whole travel, and reaches 400. The second click, at 10, is above the thumb and brings it
    // back.
    EXPECT_TRUE(bar->OnControlLButtonDown(MK_LBUTTON, CPoint(5, 250)));
    EXPECT_EQ(bar->GetThumbRect().top, 150);
    EXPECT_EQ(bar->m_nCurrentPos, 400);
    EXPECT_TRUE(bar->OnControlLButtonDown(MK_LBUTTON, CPoint(5, 10)));
    EXPECT_EQ(bar->m_nCurrentPos, 0);
}

TEST_F(DuiScrollTest, AnArrowClickMovesTheThumbByTheRowStepInPixels) {
    auto* bar = MakeBar(CRect(0, 0, 10, 228), true);  // channel 200
    bar->SetMaxRange(4000);                           // thumb 100, travel 100 pixels for 4000
    ASSERT_EQ(bar->m_nRowRange, 40);
    ASSERT_EQ(bar->GetThumbRect().top, 14);
    // Through the control's own dispatch: the arrow is hit, pressed and released.
    bar->OnLButtonDown(MK_LBUTTON, CPoint(5, 220));
    bar->OnLButtonUp(0, CPoint(5, 220));
    // The thumb starts at 14, below the first arrow, and 40 of its 100 pixels of travel are worth
    // 40 / 100 of 4000, or 1600.
    EXPECT_EQ(bar->GetThumbRect().top, 54);  // 40 pixels, not 40 position units
    EXPECT_EQ(bar->m_nCurrentPos, 1600);
    // Press and release together make one message, so a click is not counted twice.
    EXPECT_EQ(parent_.events, (std::vector<ChildEvent>{{bar->GetID(), 5, 1600}}));
    bar->OnLButtonDown(MK_LBUTTON, CPoint(5, 3));
    bar->OnLButtonUp(0, CPoint(5, 3));
    EXPECT_EQ(bar->m_nCurrentPos, 0);
}

TEST_F(DuiScrollTest, AHiddenThumbIgnoresTheMouse) {
    auto* bar = MakeBar(CRect(0, 0, 10, 200));
    // The derived page of 200 covers a range of 100, which leaves nothing to scroll and hides the
    // thumb.
    bar->SetMaxRange(100);
    ASSERT_FALSE(bar->IsThumbVisible());
    EXPECT_FALSE(bar->OnControlLButtonDown(MK_LBUTTON, CPoint(5, 20)));
    EXPECT_FALSE(bar->OnControlMouseMove(0, CPoint(5, 20)));
    EXPECT_TRUE(parent_.events.empty());
}

TEST_F(DuiScrollTest, AttributesAndTheirFailures) {
    auto* bar = MakeBar(CRect(0, 0, 10, 200));
    EXPECT_EQ(bar->SetAttribute(u"maxrange", u"", TRUE), E_FAIL);
    // A failed attribute leaves the earlier value in place, here the 400 a new bar starts with.
    EXPECT_EQ(bar->m_nMaxRange, 400);
    EXPECT_EQ(bar->SetAttribute(u"maxrange", u"800", TRUE), TRUE);
    EXPECT_EQ(bar->SetAttribute(u"curpos", u"900", TRUE), TRUE);  // not clamped
    EXPECT_EQ(bar->m_nCurrentPos, 900);
    // The result repeats the third argument when the value is accepted, so FALSE is no failure
    // here: the row range did change. Failure is E_FAIL.
    EXPECT_EQ(bar->SetAttribute(u"rowrange", u"7", FALSE), FALSE);
    EXPECT_EQ(bar->m_nRowRange, 7);
    EXPECT_EQ(bar->SetAttribute(u"upimg", u"", TRUE), E_FAIL);
    EXPECT_EQ(bar->SetAttribute(u"upimg", u"skin:NO_SUCH_KEY", TRUE), E_FAIL);
    EXPECT_EQ(bar->SetAttribute(u"downimg", u"missing.png", TRUE), E_FAIL);
    // None of the failed images may leave a size behind, or the channel would lose room to arrows
    // that cannot be drawn.
    EXPECT_EQ(bar->GetArrowSize(), 0);
    EXPECT_EQ(bar->SetAttribute(u"leftimg", u"missing.png", TRUE), E_FAIL);
    EXPECT_EQ(bar->SetAttribute(u"nothing", u"1", TRUE), E_FAIL);
}

TEST_F(DuiScrollTest, DrawsTheChannelWhileHoveredAndTheThumbInItsLook) {
    // Four looks across (channel, normal, hot, dragging), three parts down.
    const COLORREF looks[] = {RGB(50, 50, 50), RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
    // Each look is 10 pixels wide and of one colour, so a single pixel tells which look was drawn.
    WriteBmp("image/scroll.bmp", 40, 30, [&](int x, int) { return looks[x / 10]; });
    auto* bar = MakeBar(CRect(0, 0, 10, 200));
    ASSERT_GE(bar->SetAttribute(u"image", PathOf("image/scroll.bmp"), TRUE), 0);
    bar->SetMaxRange(1000);
    Canvas canvas(20, 220, RGB(255, 255, 255));
    canvas.Draw(*bar);
    EXPECT_TRUE(Near(canvas.Pixel(5, 50), looks[1]));
    EXPECT_EQ(canvas.Pixel(5, 150), RGB(255, 255, 255));  // no channel while not hovered
    // 150 is in the channel below the thumb, which covers 0 to 100. The bar is hovered but the
    // thumb is not.
    bar->OnControlMouseMove(0, CPoint(5, 150));
    canvas.Draw(*bar);
    EXPECT_TRUE(Near(canvas.Pixel(5, 150), looks[0]));
    bar->OnControlMouseMove(0, CPoint(5, 50));
    canvas.Draw(*bar);
    EXPECT_TRUE(Near(canvas.Pixel(5, 50), looks[2]));
    bar->OnControlLButtonDown(MK_LBUTTON, CPoint(5, 50));
    canvas.Draw(*bar);
    EXPECT_TRUE(Near(canvas.Pixel(5, 50), looks[3]));
}

// In a dialog: the press on the thumb makes the bar the dialog's captured control, so moves far
// outside the bar and the release still reach it.
TEST_F(DuiScrollTest, DraggingGoesThroughTheDialogsCapture) {
    WriteDialog(300, 300, "<scrollv name=\"bar\" pos=\"100,0,110,200\" maxrange=\"1000\"/>");
    CDlgBase* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    auto* bar = dynamic_cast<CDuiScrollVertical*>(dialog->GetControl(u"bar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetThumbRect(), CRect(100, 0, 110, 100));
    HWND hwnd = dialog->GetSafeHwnd();
    SendMessage(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(105, 20));
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(105, 20));
    EXPECT_EQ(dialog->GetCapturedControl(), bar);
    // x is 140 pixels right of the bar, yet only the 50 pixels down count: the same 500 as in the
    // direct drag.
    SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 70));
    EXPECT_EQ(bar->m_nCurrentPos, 500);
    SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 290));
    EXPECT_EQ(bar->m_nCurrentPos, 1000);
    SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(250, 290));
    EXPECT_EQ(dialog->GetCapturedControl(), nullptr);
    // The release is outside the bar, so the thumb goes to normal, where a release over it leaves
    // it hot.
    EXPECT_EQ(bar->GetThumbState(), CDuiScroll::kThumbNormal);
}

}  // namespace
