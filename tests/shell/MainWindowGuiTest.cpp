// The main window on the real skin, on the X display of the test run with the gtk backend: each of the
// three layouts opens with its caption, its Traditional-Chinese title, the quote module's boards and the
// status bar's connection text, and is kept as a screenshot among the test artifacts (MainWindowGuiTest_<layout>.png);
// the quote detail a screen asks for opens beside the asking control (MainWindowGuiTest_quote_detail.png).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiSystem.h"
#include "shell/AppControls.h"
#include "shell/MainMessages.h"
#include "shell/MainWindowStage.h"
#include "shell/QVApp.h"
#include "shell/QVMainDlg.h"
#include "shell/QuoteDetail.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/shell/RoadWindows.h"

// Xlib's macros clash with the headers above, so these come last.
#include "tests/dui/GuiTestSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kCaption = 0x1F3A5F;  // the caption's colour in the skin

using roadtest::QuoteModuleApp;

class MainWindowGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        MakeFolder("SYS/SET");
        std::filesystem::copy_file(std::filesystem::path(QV_STAGE_DIR) / "SYS/SET/QV.ui", Native("SYS/SET/QV.ui"));
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\QV.ui", kAppMessageId, kDefaultDialogTemplate,
                                    CString());
        DuiSystem::SetDlgBuilder(&app_);
        RegisterAppControlTypes(*DuiSystem::Instance());
        ASSERT_TRUE(app_.LoadStagedQuoteModule());
    }
    void TearDown() override {
        DuiSystem::SetDlgBuilder(nullptr);
        app_.m_pMainWnd = nullptr;
        GtkDialogTest::TearDown();
    }
    QuoteModuleApp app_;
};

TEST_F(MainWindowGuiTest, EveryLayoutShowsItsCaptionTitleAndStatus) {
    if (!Ready()) return;
    const struct {
        int mode;
        const char16_t* skin;
        const char* artifact;
    } layouts[] = {
        {kMainModeFull, u"dlg_main", "MainWindowGuiTest_full.png"},
        {kMainModeSingleLine, u"dlg_main_single_line", "MainWindowGuiTest_single_line.png"},
        {kMainModeLite, u"dlg_main_lite", "MainWindowGuiTest_lite.png"},
    };
    for (const auto& layout : layouts) {
        const AttachedMainWindow attached = AttachMainWindow(app_, layout.mode, layout.mode != kMainModeFull);
        ASSERT_TRUE(attached.created);
        CQVMainDlg* dialog = attached.window;
        ASSERT_EQ(dialog->m_strSkinName, CString(layout.skin));
        RestoreMainLayout(*dialog, layout.mode);
        dialog->SetWindowPos(HWND(nullptr), 40, 40, layout.mode == kMainModeLite ? 360 : 1100, 640,
                             SWP_NOZORDER | SWP_SHOWWINDOW);
        dialog->SendMessage(WM_QV_TRADE_SERVER_STATE, reinterpret_cast<WPARAM>(new CString(u"(10.20.30.40:9000)")), 1);
        auto* status = dynamic_cast<CControlBaseFont*>(dialog->GetControl(CString(u"status.text")));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->GetTitle(), CString(u"交帳主機連線成功(30.40)"));

        const auto deadline = std::chrono::steady_clock::now() + 15s;
        std::vector<uint32_t> shot;
        CRect rcWindow;
        int titlePixels = 0;
        bool captionSeen = false;
        {
            guitest::StepTimer step([&] {
                dialog->GetWindowRect(&rcWindow);
                if (std::chrono::steady_clock::now() > deadline) {
                    dialog->EndModalLoop(IDCANCEL);
                    return;
                }
                std::vector<uint32_t> probe =
                    Grab(CRect(rcWindow.left + 4, rcWindow.top + 4, rcWindow.left + 5, rcWindow.top + 5));
                if (probe.empty() || probe[0] != kCaption) return;
                captionSeen = true;
                shot = Grab(rcWindow);
                // The title "雲杉七星": white strokes in the caption.
                for (int y = 4; y < 32; ++y) {
                    for (int x = 40; x < 160; ++x) {
                        uint32_t p = shot[y * rcWindow.Width() + x];
                        if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200) ++titlePixels;
                    }
                }
                dialog->EndModalLoop(IDOK);
            });
            dialog->RunModalLoop();
        }
        ASSERT_TRUE(captionSeen) << "the caption of " << layout.artifact << " never showed";
        guitest::SaveArtifact(shot, rcWindow.Width(), rcWindow.Height(), layout.artifact);
        EXPECT_GT(titlePixels, 30) << layout.artifact;
        // A rebuild: the modules are not finished; the next window is the main window, so the closing
        // of this one does not end the program's loops.
        dialog->m_nRequestedMode = layout.mode;
        app_.m_pMainWnd = nullptr;
        system_->RemoveDuiDialog(dialog);
    }
}

// A control in the lower right of the screen asks for the stock detail (1537): the detail opens above
// it, right-aligned with it, and shows the symbol.
TEST_F(MainWindowGuiTest, TheQuoteDetailOpensBesideTheAskingControl) {
    if (!Ready()) return;
    const AttachedMainWindow attached = AttachMainWindow(app_, kMainModeFull, false);
    ASSERT_TRUE(attached.created);
    CQVMainDlg* dialog = attached.window;
    RestoreMainLayout(*dialog, kMainModeFull);
    const int screenWidth = ::GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = ::GetSystemMetrics(SM_CYFULLSCREEN);
    dialog->SetWindowPos(HWND(nullptr), screenWidth - 1100 - 60, screenHeight - 640 - 40, 1100, 640,
                         SWP_NOZORDER | SWP_SHOWWINDOW);
    CControlBase* owner = dialog->GetControl(CString(u"statusbar_btn_order"));
    ASSERT_NE(owner, nullptr);

    const auto deadline = std::chrono::steady_clock::now() + 15s;
    CRect rcOwner;
    CRect rcDetail;
    CRect rcShot;
    std::vector<uint32_t> shot;
    CString title;
    bool shown = false;
    {
        guitest::StepTimer step([&] {
            CDlgBase* detail = nullptr;
            for (int i = 0; i < system_->GetDuiDialogCount(); ++i) {
                CDlgBase* candidate = system_->GetDuiDialog(i);
                if (candidate && dynamic_cast<CDialogPrice*>(candidate->GetDuiHandler())) detail = candidate;
            }
            if (!detail || !detail->GetSafeHwnd()) return;
            if (std::chrono::steady_clock::now() > deadline) {
                detail->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
                return;
            }
            detail->GetWindowRect(&rcDetail);
            // The detail's caption shows once it is drawn.
            std::vector<uint32_t> probe =
                Grab(CRect(rcDetail.left + 4, rcDetail.top + 4, rcDetail.left + 5, rcDetail.top + 5));
            if (probe.empty() || probe[0] != kCaption) return;
            shown = true;
            rcOwner = owner->GetRect();
            dialog->ClientToScreen(&rcOwner);
            if (auto* stock = dynamic_cast<CControlBaseFont*>(detail->GetControl(CString(u"view_adstkref_stkID")))) {
                title = stock->GetTitle();
            }
            CRect main;
            dialog->GetWindowRect(&main);
            rcShot.UnionRect(&main, &rcDetail);
            rcShot.IntersectRect(&rcShot,
                                 CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
            shot = Grab(rcShot);
            detail->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
        });
        dialog->SendMessage(WM_QV_STOCK_DETAIL, reinterpret_cast<WPARAM>(owner), reinterpret_cast<LPARAM>(u"2330"));
    }
    ASSERT_TRUE(shown) << "the quote detail never showed";
    ASSERT_FALSE(shot.empty()) << rcShot.left << "," << rcShot.top << "," << rcShot.right << "," << rcShot.bottom;
    guitest::SaveArtifact(shot, rcShot.Width(), rcShot.Height(), "MainWindowGuiTest_quote_detail.png");
    EXPECT_EQ(rcDetail.Width(), 800);
    EXPECT_EQ(rcDetail.Height(), 420);
    EXPECT_EQ(rcDetail.bottom, rcOwner.top);
    EXPECT_EQ(rcDetail.right, rcOwner.right);
    EXPECT_EQ(title, CString(u"2330"));
    dialog->m_nRequestedMode = kMainModeFull;
    app_.m_pMainWnd = nullptr;
    system_->RemoveDuiDialog(dialog);
}

}  // namespace
