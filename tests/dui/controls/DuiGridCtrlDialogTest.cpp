// The grid in a dialog of the headless display: controls hosted in its cells show only while their
// row is in view; the page-number popup opens from the page-number area, its page choice reaches the
// grid, and it never outlives its grid, whichever goes first (run under AddressSanitizer, a popup that
// kept a plain pointer to its grid would read freed memory).
#include <string>

#include "dui/controls/DuiGridCtrl.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DlgPopup.h"
#include "dui/core/DuiPanel.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

class DuiGridCtrlPopupTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        std::string rows;
        for (int i = 0; i < 95; ++i) {
            rows += "<row><item title=\"" + std::to_string(i) + "\"><button name=\"cell." + std::to_string(i) +
                    "\" pos=\"100,2,140,18\"/></item></row>";
        }
        WriteDialog(500, 400,
                    "<div name=\"holder\" pos=\"0,0,500,400\"><gridctrl name=\"grid\" pos=\"10,10,490,390\" "
                    "header-height=\"30\" "
                    "row-height=\"20\" page-row-size=\"10\"><column title=\"序\" width=\"200\"/>" +
                        rows + "</gridctrl></div>");
        dialog_ = OpenDialog();
        ASSERT_NE(dialog_, nullptr);
        holder_ = dynamic_cast<CDuiPanel*>(dialog_->GetControl(CString(u"holder")));
        grid_ = dynamic_cast<CDuiGridCtrl*>(dialog_->GetControl(CString(u"grid")));
        ASSERT_NE(holder_, nullptr);
        ASSERT_NE(grid_, nullptr);
        ASSERT_EQ(grid_->GetPageCount(), 10);
    }
    // Presses the page-number area: the popup opens over the dialog.
    CPopupPageNum* OpenPopup() {
        grid_->OnControlLButtonDown(0, grid_->GetPageNumRect().CenterPoint());
        Pump();
        return grid_->GetPagePopup();
    }

    CDlgBase* dialog_ = nullptr;
    CDuiPanel* holder_ = nullptr;
    CDuiGridCtrl* grid_ = nullptr;
};

// A grid's rows are data, not controls: a grid of more rows than a skin may have elements leaves the
// controls after it in the dialog.
TEST_F(ControlTest, AGridsRowsDoNotUseUpTheDialogsControls) {
    std::string rows;
    for (int i = 0; i < 5000; ++i) rows += "<row><item title=\"" + std::to_string(i) + "\"/></row>";
    WriteDialog(500, 400,
                "<div name=\"holder\" pos=\"0,0,500,400\"><gridctrl name=\"grid\" pos=\"10,10,490,360\" "
                "row-height=\"20\"><column title=\"序\" width=\"200\"/>" +
                    rows + "</gridctrl><button name=\"after\" pos=\"10,365,90,395\"/></div>");
    CDlgBase* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    auto* grid = dynamic_cast<CDuiGridCtrl*>(dialog->GetControl(CString(u"grid")));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetRowCount(), 5000);
    EXPECT_NE(dialog->GetControl(CString(u"after")), nullptr);
}

TEST_F(DuiGridCtrlPopupTest, HostedControlsShowOnlyWhileTheirRowIsInView) {
    auto button = [&](int i) { return dialog_->GetControl(CString::FromUtf8("cell." + std::to_string(i))); };
    ASSERT_NE(button(0), nullptr);
    ASSERT_EQ(grid_->GetSubItem(0, 0)->HostedCount(), 1u);
    EXPECT_EQ(button(0)->GetParent(), grid_);
    auto draw = [&] {
        grid_->UpdateControl(TRUE, TRUE);
        Canvas canvas(500, 400, RGB(255, 255, 255));
        canvas.Draw(*grid_);
    };
    draw();
    // Page 1 shows rows 0 to 9 in 380 - 30 pixels: every one of its buttons, placed in its cell.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(button(i)->GetVisible()) << i;
    EXPECT_FALSE(button(10)->GetVisible());
    EXPECT_EQ(button(1)->GetRect(), CRect(10 + 100, 10 + 30 + 20 + 1 + 2, 10 + 140, 10 + 30 + 20 + 1 + 18));
    grid_->SetCurrentPage(2);
    draw();
    EXPECT_FALSE(button(0)->GetVisible());
    EXPECT_TRUE(button(10)->GetVisible());
    EXPECT_EQ(button(10)->GetRect().top, 10 + 30 + 1 + 2);
    // A column of hosted controls is not sorted by a header click.
    grid_->SetAttribute(u"sort-click", u"1", TRUE);
    grid_->OnControlLButtonUp(0, CPoint(60, 20));
    EXPECT_EQ(grid_->GetSortColumn(), -1);
}

TEST_F(DuiGridCtrlPopupTest, ThePopupOpensOnceAndItsPageReachesTheGrid) {
    CPopupPageNum* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    HWND window = popup->GetSafeHwnd();
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_EQ(popup->GetID(), DUI_ID_GRID_PAGE_POPUP);
    EXPECT_EQ(popup->GetPageCount(), 10);
    EXPECT_EQ(popup->GetCurrentPage(), 1);
    // 400 by 70, ending at the strip's left edge and the grid's bottom.
    CRect rc;
    popup->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 400);
    EXPECT_EQ(rc.Height(), 70);
    // A second press does not open another.
    grid_->OnControlLButtonDown(0, grid_->GetPageNumRect().CenterPoint());
    EXPECT_EQ(grid_->GetPagePopup(), popup);

    popup->RedrawNow();
    EXPECT_TRUE(popup->OnLButtonDownHook(CPoint(popup->XOfPage(7), 35)));
    EXPECT_EQ(grid_->GetCurrentPage(), 7);
    EXPECT_EQ(grid_->GetFirstViewRow(), 60) << "page 7's rows are in view at once, before the next paint";
    EXPECT_FALSE(popup->OnLButtonDownHook(CPoint(popup->XOfPage(7), 35))) << "the same page again";

    // Closing forgets it: the grid can open a new one.
    popup->CloseWindow();
    Pump();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(grid_->GetPagePopup(), nullptr);
    EXPECT_NE(OpenPopup(), nullptr);
}

TEST_F(DuiGridCtrlPopupTest, ThePopupGoesWithItsGrid) {
    CPopupPageNum* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    DuiObjectRef<CPopupPageNum> ref(popup);
    HWND window = popup->GetSafeHwnd();
    ASSERT_TRUE(holder_->RemoveControl(grid_));
    grid_ = nullptr;
    Pump();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(ref.Get(), nullptr) << "the popup deleted itself";
}

TEST_F(DuiGridCtrlPopupTest, ThePopupGoesWithTheDialog) {
    CPopupPageNum* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    DuiObjectRef<CPopupPageNum> ref(popup);
    HWND window = popup->GetSafeHwnd();
    system_->RemoveDuiDialog(dialog_);
    dialog_ = nullptr;
    Pump();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(DuiGridCtrlPopupTest, APopupWhoseGridIsGoneTellsNobody) {
    // A popup made for the grid but never opened outlives it: its page choice reaches nothing.
    auto popup = std::make_unique<CPopupPageNum>(grid_, 10, 1);
    popup->LayoutTrack(CRect(0, 0, 400, 70));
    ASSERT_TRUE(holder_->RemoveControl(grid_));
    grid_ = nullptr;
    EXPECT_EQ(popup->GetGrid(), nullptr);
    EXPECT_EQ(popup->GetParentObject(), nullptr);
    EXPECT_TRUE(popup->WheelPage(-120));
    EXPECT_EQ(popup->GetCurrentPage(), 2);
}

}  // namespace
