// The main road's windows on the X display of the test run, at whatever DPI the display has: the
// suite's own display is at 96, and tests/shell/CMakeLists.txt runs this program again on displays
// of 144 and 192 DPI. Each window (the update dialog and its question, the scale notice and the other
// message boxes, the consent, login and notes dialogs, the main window in its three layouts, the main
// menu) is shown with the gtk backend; the screen must come to show what the window drew, and it is
// kept as a screenshot HiDpi<dpi>_<window>.png among the artifacts. The same window is laid out at
// 96 DPI first (the program told its display is at 96): at the display's DPI every control stands
// where it stands at 96, scaled within a pixel, and no one-line title is wider than its control.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dui/core/DuiMenu.h"
#include "platform/Gdi.h"
#include "platform/Surface.h"
#include "platform/WinUser.h"
#include "platform/Windowing.h"
#include "shell/AppControls.h"
#include "tests/shell/RoadWindows.h"

// Xlib's macros clash with the headers above, so these come last.
#include "tests/dui/GuiTestSupport.h"

namespace {

using namespace std::chrono_literals;

using roadtest::Look;

class HighDpiGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        dpi_ = platform::GetScreenDpi();
        MakeFolder("SYS/SET");
        for (const char* package : {"Patch.ui", "QV.ui"}) {
            std::filesystem::copy_file(std::filesystem::path(QV_STAGE_DIR) / "SYS/SET" / package,
                                       Native(std::string("SYS/SET/") + package));
        }
    }
    void TearDown() override {
        if (display_) platform::SetDisplayDpi(dpi_);
        GtkDialogTest::TearDown();
    }

    // The runtime on a staged skin, with the program told that its display is at `dpi`.
    DuiSystem* Open(const char* package, int dpi) {
        if (DuiSystem::GetInstancePointer()) {
            DuiSystem::Instance()->ClearDialogsAndHandlers();
            DuiSystem::Release();
        }
        platform::SetDisplayDpi(dpi);
        system_ =
            &DuiSystem::Start(nullptr, nullptr, 0, CString(u".\\SYS\\SET\\") + CString(package), 1116, 102, CString());
        return system_;
    }

    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

    // Waits, inside the window's own modal loop, until the screen shows the pixels the window drew
    // (native edit widgets, which the display draws itself, left out); then keeps the screenshot. A
    // failure when it never did within 15 seconds (the screenshot is kept anyway).
    bool ShowsWhatItDrew(CWnd* window, const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        bool shown = false;
        std::string mismatch;
        std::vector<uint32_t> shot;
        CRect rc;
        {
            guitest::StepTimer step([&] {
                window->GetWindowRect(&rc);
                shot = Grab(rc);
                mismatch = Mismatch(window->GetSafeHwnd(), rc, shot);
                if (mismatch.empty()) {
                    shown = true;
                    window->EndModalLoop(IDOK);
                } else if (std::chrono::steady_clock::now() > deadline) {
                    window->EndModalLoop(IDCANCEL);
                }
            });
            window->RunModalLoop();
        }
        if (!shot.empty())
            guitest::SaveArtifact(shot, rc.Width(), rc.Height(), "HiDpi" + std::to_string(dpi_) + "_" + name + ".png");
        EXPECT_TRUE(shown) << name << " never showed what it drew: " << mismatch;
        return shown;
    }

    // How the grabbed pixels of the window's rectangle differ from the window's own surface, apart from
    // the native edits' areas; empty when they do not.
    static std::string Mismatch(HWND hwnd, const CRect& rc, const std::vector<uint32_t>& shot) {
        platform::WindowPaintTarget target;
        if (shot.empty()) return "nothing grabbed";
        if (!platform::GetWindowPaintTarget(hwnd, &target) || !target.surface) return "no surface";
        const platform::Surface& surface = *target.surface;
        if (surface.Width() != rc.Width() || surface.Height() != rc.Height()) {
            return "a surface of " + std::to_string(surface.Width()) + "x" + std::to_string(surface.Height()) +
                   " for a window of " + std::to_string(rc.Width()) + "x" + std::to_string(rc.Height());
        }
        std::vector<CRect> skipped;
        for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            char16_t name[32] = {};
            ::GetClassNameW(child, name, 32);
            if (CString(name).CompareNoCase(u"Edit") != 0) continue;
            CRect edit;
            ::GetWindowRect(child, &edit);
            edit.OffsetRect(-rc.left, -rc.top);
            // The display lays the widget out at its own least height, which at a large DPI passes the
            // window's rectangle by a pixel (a focused field shows its widget from the start).
            edit.InflateRect(0, 2);
            skipped.push_back(edit);
        }
        long differing = 0, black = 0, compared = 0;
        for (int y = 0; y < rc.Height(); ++y) {
            for (int x = 0; x < rc.Width(); ++x) {
                bool skip = false;
                for (const CRect& r : skipped) skip = skip || r.PtInRect(CPoint(x, y));
                if (skip) continue;
                ++compared;
                const uint32_t drawn = surface.Pixel(x, y) & 0xFFFFFF;
                const uint32_t seen = shot[static_cast<size_t>(y) * rc.Width() + x];
                if (guitest::Near(seen, drawn)) continue;
                ++differing;
                if (seen == 0) ++black;
            }
        }
        if (differing == 0) return std::string();
        return std::to_string(differing) + " of " + std::to_string(compared) + " pixels differ, " +
               std::to_string(black) + " of them black on the screen";
    }

    // A skin dialog of the road at `dpi`: laid out, and, at the display's DPI, shown on the screen.
    Look LookAt(const roadtest::RoadWindow& window, int dpi) {
        Look look;
        Open(window.package, dpi);
        CDlgBase* dialog = window.make();
        EXPECT_NE(dialog, nullptr) << window.name;
        if (!dialog) return look;
        roadtest::Show(dialog, 60, 60);
        Pump();
        if (dpi == dpi_) ShowsWhatItDrew(dialog, window.name);
        look = roadtest::ReadLook(*dialog);
        system_->RemoveDuiDialog(dialog);
        Pump();
        return look;
    }

    // 96 for the reference, then the display's own when it is another.
    std::vector<int> Dpis() const { return dpi_ == 96 ? std::vector<int>{96} : std::vector<int>{96, dpi_}; }

    int dpi_ = 96;
};

TEST_F(HighDpiGuiTest, RoadWindowsShowScaledAtTheDisplaysDpi) {
    if (!Ready()) return;
    for (const roadtest::RoadWindow& window : roadtest::RoadWindows()) {
        SCOPED_TRACE(window.name);
        Look at96;
        for (int dpi : Dpis()) {
            const Look at = LookAt(window, dpi);
            for (const std::string& cut : at.cut) ADD_FAILURE() << "at " << dpi << ": " << cut;
            if (dpi == 96) {
                at96 = at;
            } else {
                roadtest::ExpectScaled(at96.boxes, at96.client, at.boxes, at.client, dpi);
            }
        }
    }
}

// The main window in its three layouts, at the same size scaled by the display's DPI, and the main
// menu with its sub-menus opened over the full layout.
TEST_F(HighDpiGuiTest, MainWindowAndMenuShowScaledAtTheDisplaysDpi) {
    if (!Ready()) return;
    for (const roadtest::MainLayout& layout : roadtest::MainLayouts()) {
        SCOPED_TRACE(layout.name);
        Look at96;
        roadtest::MenuLook menu96;
        for (int dpi : Dpis()) {
            SCOPED_TRACE(dpi);
            Open("QV.ui", dpi);
            Look at;
            roadtest::MenuLook menuLook;
            {
                roadtest::QuoteModuleApp app;
                DuiSystem::SetDlgBuilder(&app);
                RegisterAppControlTypes(*DuiSystem::Instance());
                ASSERT_TRUE(app.LoadStagedQuoteModule());
                CQVMainDlg* dialog = roadtest::OpenMainWindow(app, layout, dpi, 40, 40);
                ASSERT_NE(dialog, nullptr);
                Pump();
                if (dpi == dpi_) ShowsWhatItDrew(dialog, layout.name);
                at = roadtest::ReadLook(*dialog);
                if (layout.mode == kMainModeFull) {
                    CDuiMenu* menu = roadtest::OpenMainMenu(dialog, 300, 200);
                    ASSERT_NE(menu, nullptr);
                    Pump();
                    if (dpi == dpi_) ShowsWhatItDrew(menu, "main_menu");
                    roadtest::ReadMenu(*menu, "menu_main", menuLook);
                    // Closed before the messages of its closed sub-menus run (the menu is gone after them).
                    menu->CloseWindow();
                    Pump();
                }
                roadtest::CloseMainWindow(app, dialog);
                Pump();
                DuiSystem::Instance()->ClearDialogsAndHandlers();
                DuiSystem::SetDlgBuilder(nullptr);
            }
            for (const std::string& cut : at.cut) ADD_FAILURE() << "at " << dpi << ": " << cut;
            for (const std::string& cut : menuLook.cut) ADD_FAILURE() << "at " << dpi << ": " << cut;
            if (dpi == 96) {
                at96 = at;
                menu96 = menuLook;
            } else {
                roadtest::ExpectScaled(at96.boxes, at96.client, at.boxes, at.client, dpi);
                roadtest::ExpectScaled(menu96.boxes, CRect(), menuLook.boxes, CRect(), dpi);
            }
        }
    }
}

}  // namespace
