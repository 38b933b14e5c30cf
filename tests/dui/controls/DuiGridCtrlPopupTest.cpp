// The grid's page-number popup in a dialog of the headless display: it opens from the page-number
// area, its page choice reaches the grid, and it never outlives its grid, whichever goes first (run
// under AddressSanitizer, a popup that kept a plain pointer to its grid would read freed memory).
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
        for (int i = 0; i < 95; ++i) rows += "<row><item title=\"" + std::to_string(i) + "\"/></row>";
        WriteDialog(500, 400,
                    "<div name=\"holder\" pos=\"0,0,500,400\"><gridctrl name=\"grid\" pos=\"10,10,490,390\" header-height=\"30\" "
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
    EXPECT_EQ(grid_->GetFirstViewRow(), 0) << "drawn at the next paint";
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
