// A skin dialog on the X display of the test run, with the gtk backend: it opens with its skin
// background and a Traditional-Chinese title (read back from the X server and kept as a screenshot
// under build/<config>/artifacts/), a click on its button reaches the button's handler, and message
// 1029 with 1 ends its modal loop with 1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "platform/Fonts.h"
#include "platform/Windowing.h"
#include "tests/dui/TestBmp.h"
#include "tests/platform/ProgramFolderFixture.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so these come last.
#include <X11/extensions/XTest.h>
#include "tests/dui/GuiTestSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0x3366AA;    // the skin picture's colour
constexpr uint32_t kButton = 0x20C040;  // the button's colour

// A title that draws its text in white, as the skin's title controls do.
class CGuiTitle : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"guititle", CControlBaseFont)

public:
    using CControlBaseFont::CControlBaseFont;
    void DrawControl(CDC& dc, CRect) override {
        LOGFONT lf{};
        lf.lfHeight = -m_nFontWidth;
        std::copy(m_strFont.GetString(), m_strFont.GetString() + std::min(m_strFont.GetLength(), LF_FACESIZE - 1),
                  lf.lfFaceName);
        CFont font;
        font.CreateFontIndirect(&lf);
        HFONT old = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        CRect rc = m_rc;
        dc.DrawText(m_strTitle, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(old);
    }
};

// The smallest button: a solid rectangle that reports 1 on press and 2 on a release over itself.
class CGuiButton : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"guibutton", CControlBaseFont)

public:
    using CControlBaseFont::CControlBaseFont;
    void DrawControl(CDC& dc, CRect) override {
        dc.FillSolidRect(&m_rc, RGB((kButton >> 16) & 0xFF, (kButton >> 8) & 0xFF, kButton & 0xFF));
    }
    BOOL OnControlLButtonDown(UINT, CPoint) override {
        SendParentMessage(DuiEvent(DuiEventKind::Pressed));
        return TRUE;
    }
    BOOL OnControlLButtonUp(UINT, CPoint point) override {
        if (m_rc.PtInRect(point)) SendParentMessage(DuiEvent(DuiEventKind::Clicked));
        return TRUE;
    }
};

class ClickHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM, LPARAM) override {
        if (strName == u"gui.button" && uMsg == DUI_MSG_CLICKED) {
            ++clicks;
            if (auto* dialog = dynamic_cast<CDlgBase*>(GetDuiObject())) dialog->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
        }
        return 0;
    }
    int clicks = 0;
};

class DlgBaseGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("skin.bmp", Bmp(360, 200, [](int, int) { return kSkin; }));
        WriteBytes(
            "dlg_gui.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<dlg name=\"gui\" title=\"報價視窗測試\" width=\"360\" height=\"200\" bkimg=\"skin.bmp\" wnd-drag=\"0\">"
            "<base><guititle name=\"title\" title=\"報價視窗測試\" fontwidth=\"20\" pos=\"10,5,350,40\"/></base>"
            "<body><guibutton name=\"gui.button\" pos=\"130,120,230,170\"/></body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_gui\" file=\"dlg_gui.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        system_->AddControlFactory(DuiFactoryEntry<CGuiTitle>());
        system_->AddControlFactory(DuiFactoryEntry<CGuiButton>());
    }
};

// The test's steps run from a thread timer inside the dialog's own modal loop.
struct GuiScript {
    DlgBaseGuiTest* test = nullptr;
    Display* display = nullptr;
    std::function<void()> step;
};
GuiScript* g_script = nullptr;

void ScriptTick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_script && g_script->step) g_script->step();
}

TEST_F(DlgBaseGuiTest, TheDialogShowsItsSkinAndTitleAndAClickEndsItWithOk) {
    auto ownedHandler = std::make_unique<ClickHandler>();
    auto* handler = ownedHandler.get();
    auto deadline = std::chrono::steady_clock::now() + 15s;
    int state = 0;
    bool skinSeen = false;
    int titlePixels = 0;
    std::vector<uint32_t> shot;
    CRect rcWindow;

    GuiScript script;
    script.display = display_;
    script.step = [&] {
        CDlgBase* dialog = system_->GetDuiDialog(0);
        if (!dialog || !dialog->GetSafeHwnd()) return;
        if (std::chrono::steady_clock::now() > deadline) {
            dialog->PostMessage(DUI_WM_END_DIALOG, 99, 0);
            return;
        }
        dialog->GetWindowRect(&rcWindow);
        if (state == 0) {
            if (!handler->GetDuiObject()) DuiSystem::RegisterHandler(dialog, std::move(ownedHandler), CString(), FALSE);
            std::vector<uint32_t> probe =
                Grab(CRect(rcWindow.left + 50, rcWindow.top + 80, rcWindow.left + 51, rcWindow.top + 81));
            if (probe.empty() || probe[0] != kSkin) return;
            skinSeen = true;
            shot = Grab(rcWindow);
            // The title: white strokes of the text over the skin, inside the title control.
            for (int y = 5; y < 40; ++y) {
                for (int x = 10; x < 350; ++x) {
                    uint32_t p = shot[y * rcWindow.Width() + x];
                    if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200) ++titlePixels;
                }
            }
            state = 1;
            XTestFakeMotionEvent(display_, -1, rcWindow.left + 180, rcWindow.top + 145, CurrentTime);
            XTestFakeButtonEvent(display_, 1, True, CurrentTime);
            XTestFakeButtonEvent(display_, 1, False, CurrentTime);
            XFlush(display_);
        }
    };
    g_script = &script;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &ScriptTick);

    int result = DuiSystem::ShowDuiDialog(u"dlg_gui", nullptr, CString(), TRUE, 999, nullptr);
    ::KillTimer(nullptr, timer);
    g_script = nullptr;

    ASSERT_TRUE(skinSeen) << "the skin never showed on the screen";
    guitest::SaveArtifact(shot, rcWindow.Width(), rcWindow.Height(), "DlgBaseGuiTest.png");
    EXPECT_GT(titlePixels, 40) << "the title's text did not show";
    // The button shows where the skin put it.
    uint32_t button = shot[145 * rcWindow.Width() + 180];
    EXPECT_EQ(button, kButton);
    EXPECT_EQ(handler->clicks, 1);
    EXPECT_EQ(result, IDOK);
}

}  // namespace
