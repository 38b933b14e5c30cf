// The edit control on the X display of the test run, with the gtk backend and GTK's simple input
// method: a click opens the native edit, typed letters and two Traditional-Chinese characters
// composed with Ctrl+Shift+U and their code points (sent through XTest) reach the control's title,
// and the Enter that commits the second composition is no Enter for the handler. The screen is kept
// as a test artifact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dui/controls/DuiEdit.h"
#include "dui/controls/VornelEdit4Dui.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "tests/dui/TestBmp.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so these come last.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/dui/GuiTestSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0x3366AA;

class EditHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM wParam, LPARAM) override {
        if (strName != u"gui.edit") return 0;
        if (uMsg == DUI_MSG_KEY_DOWN && wParam == VK_RETURN) ++enters;
        if (uMsg == DUI_MSG_KEY_DOWN && wParam == VK_PROCESSKEY) ++processed;
        if (uMsg == DUI_MSG_EDIT_TEXT_CHANGE) ++changes;
        return 0;
    }
    int enters = 0;
    int processed = 0;
    int changes = 0;
};

class DuiEditGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        // GTK's own method: Ctrl+Shift+U, a code point in hexadecimal, then space or Enter.
        setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("skin.bmp", Bmp(360, 160, [](int, int) { return kSkin; }));
        WriteBytes(
            "dlg_gui_edit.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<dlg name=\"gui_edit\" title=\"登入\" width=\"360\" height=\"160\" bkimg=\"skin.bmp\" wnd-drag=\"0\">"
            "<base></base><body><edit name=\"gui.edit\" pos=\"40,50,320,82\" fontname=\"微軟正黑體\" fontwidth=\"14\" "
            "crback=\"FFFFFF\" duimsg=\"keydown|edittextchange\"/></body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_gui_edit\" file=\"dlg_gui_edit.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }
};

std::function<void()>* g_step = nullptr;
void StepTick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_step && *g_step) (*g_step)();
}

TEST_F(DuiEditGuiTest, ComposedTraditionalChineseReachesTheTitle) {
    auto ownedHandler = std::make_unique<EditHandler>();
    auto* handler = ownedHandler.get();
    auto deadline = std::chrono::steady_clock::now() + 20s;
    int state = 0;
    int wait = 0;
    CRect rcWindow;
    std::vector<uint32_t> shot;
    CDuiEdit* edit = nullptr;

    std::function<void()> step = [&] {
        CDlgBase* dialog = system_->GetDuiDialog(0);
        if (!dialog || !dialog->GetSafeHwnd()) return;
        if (std::chrono::steady_clock::now() > deadline) {
            dialog->PostMessage(DUI_WM_END_DIALOG, 99, 0);
            return;
        }
        dialog->GetWindowRect(&rcWindow);
        edit = dynamic_cast<CDuiEdit*>(dialog->GetControl(CString(u"gui.edit")));
        if (!edit) return;
        switch (state) {
            case 0: {
                if (!handler->GetDuiObject())
                    DuiSystem::RegisterHandler(dialog, std::move(ownedHandler), CString(), FALSE);
                std::vector<uint32_t> probe =
                    Grab(CRect(rcWindow.left + 10, rcWindow.top + 10, rcWindow.left + 11, rcWindow.top + 11));
                if (probe.empty() || probe[0] != kSkin) return;
                XTestFakeMotionEvent(display_, -1, rcWindow.left + 180, rcWindow.top + 66, CurrentTime);
                XTestFakeButtonEvent(display_, 1, True, CurrentTime);
                XTestFakeButtonEvent(display_, 1, False, CurrentTime);
                XFlush(display_);
                state = 1;
                return;
            }
            case 1:
                // The native edit has the keyboard; a few ticks let GTK show it.
                if (!edit->GetEditWnd() || ::GetFocus() != edit->GetEditWnd()->GetSafeHwnd() || ++wait < 4) return;
                Tap(XK_a);
                Tap(XK_b);
                Compose("4e2d", XK_space);  // 中
                state = 2;
                return;
            case 2:
                if (edit->GetTitle() != u"ab中") return;
                Compose("53f0", XK_Return);  // 台, committed by Enter
                state = 3;
                wait = 0;
                return;
            case 3:
                if (edit->GetTitle() != u"ab中台" || ++wait < 4) return;
                shot = Grab(rcWindow);
                dialog->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
                state = 4;
                return;
            default:
                return;
        }
    };
    g_step = &step;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &StepTick);
    int result = DuiSystem::ShowDuiDialog(u"dlg_gui_edit", nullptr, CString(), TRUE, 999, nullptr);
    ::KillTimer(nullptr, timer);
    g_step = nullptr;

    ASSERT_GE(state, 1) << "the dialog never showed on the screen";
    ASSERT_EQ(state, 4) << "stopped at step " << state;
    guitest::SaveArtifact(shot, rcWindow.Width(), rcWindow.Height(), "DuiEditGuiTest.png");
    EXPECT_EQ(result, IDOK);
    // The keys of the compositions were the method's; Enter was one of them, never an Enter.
    EXPECT_EQ(handler->enters, 0);
    EXPECT_GE(handler->processed, 10);
    EXPECT_GE(handler->changes, 4);
    // The native edit shows the text: dark strokes on its white background.
    int dark = 0;
    for (int y = 54; y < 78; ++y) {
        for (int x = 48; x < 200; ++x) {
            uint32_t p = shot[static_cast<size_t>(y * rcWindow.Width() + x)];
            if (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) ++dark;
        }
    }
    EXPECT_GT(dark, 20);
}

}  // namespace
