// The basic controls in a skin dialog on the X display of the test run, with the gtk backend: a
// picture, a push button with a Traditional-Chinese title, a coloured text and a scroll bar show as
// their skin says (read back from the X server and kept as a screenshot under
// build/<config>/artifacts/).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "platform/Fonts.h"
#include "platform/Windowing.h"
#include "tests/dui/TestBmp.h"
#include "tests/platform/ProgramFolderFixture.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiTestSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0xF0F0F0;
constexpr uint32_t kPicture = 0x3366AA;
constexpr uint32_t kButtonNormal = 0x2060C0;
constexpr uint32_t kThumb = 0x808890;

class ControlsGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("image/skin.bmp", Bmp(360, 200, [](int, int) { return kSkin; }));
        WriteBytes("image/picture.bmp",
                   Bmp(40, 30, [](int x, int y) { return (x + y) % 10 < 5 ? kPicture : 0xFFFFFF; }));
        // Four states: normal, hover, pressed, disabled, with a darker two-pixel border.
        const uint32_t states[] = {kButtonNormal, 0x3080E0, 0x104080, 0xA0A0A0};
        WriteBytes("image/button.bmp", Bmp(160, 30, [&](int x, int y) {
                       int cx = x % 40;
                       bool border = cx < 2 || cx >= 38 || y < 2 || y >= 28;
                       return border ? 0x102040u : states[x / 40];
                   }));
        // Channel and three thumb looks across, top cap, middle and bottom cap down.
        const uint32_t looks[] = {0xD8D8D8, kThumb, 0x606870, 0x404850};
        WriteBytes("image/scroll.bmp", Bmp(40, 30, [&](int x, int) { return looks[x / 10]; }));
        WriteBytes("xml/dlg_controls.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<dlg name=\"controls\" title=\"控制項\" width=\"360\" height=\"200\" bkimg=\"image/skin.bmp\">"
                   "<base></base><body>"
                   "<img name=\"pic\" image=\"image/picture.bmp\" mode=\"tile\" pos=\"10,10,110,70\"/>"
                   "<button name=\"btn\" image=\"image/button.bmp\" title=\"確定送出\" crtext=\"FFFFFF\" "
                   "fontwidth=\"16\" pos=\"130,10,250,46\"/>"
                   "<text name=\"txt\" title=\"&lt;#FF0000&gt;紅色警示&lt;#00A000&gt;綠色正常\" fontwidth=\"20\" "
                   "pos=\"10,90,300,130\"/>"
                   "<scrollv name=\"bar\" image=\"image/scroll.bmp\" maxrange=\"1000\" curpos=\"250\" "
                   "pos=\"330,10,340,190\"/>"
                   "</body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_controls\" file=\"xml/dlg_controls.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }
};

std::function<void()>* g_step = nullptr;
void StepTick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_step && *g_step) (*g_step)();
}

bool IsRed(uint32_t p) { return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90; }
bool IsGreen(uint32_t p) { return ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) > 120 && (p & 0xFF) < 90; }
bool IsWhite(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200; }

TEST_F(ControlsGuiTest, ButtonTextPictureAndScrollBarShowAsTheSkinSays) {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    std::vector<uint32_t> shot;
    CRect rcWindow;
    bool moved = false;
    std::function<void()> step = [&] {
        CDlgBase* dialog = system_->GetDuiDialog(0);
        if (!dialog || !dialog->GetSafeHwnd()) return;
        if (std::chrono::steady_clock::now() > deadline) {
            dialog->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
            return;
        }
        // Away from the screen's centre, where other GUI tests of the run put their windows.
        if (!moved) {
            dialog->SetWindowPos(static_cast<const CWnd*>(nullptr), 40, 60, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            moved = true;
            return;
        }
        dialog->GetWindowRect(&rcWindow);
        // Wait until the window shows the picture's first tile on the screen.
        std::vector<uint32_t> probe =
            Grab(CRect(rcWindow.left + 11, rcWindow.top + 10, rcWindow.left + 12, rcWindow.top + 11));
        if (probe.empty() || probe[0] != kPicture) return;
        shot = Grab(rcWindow);
        dialog->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
    };
    g_step = &step;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &StepTick);
    int result = DuiSystem::ShowDuiDialog(u"dlg_controls", nullptr, CString(), TRUE, 999, nullptr);
    ::KillTimer(nullptr, timer);
    g_step = nullptr;

    ASSERT_EQ(result, IDOK) << "the controls never showed on the screen";
    ASSERT_EQ(shot.size(), static_cast<size_t>(rcWindow.Width() * rcWindow.Height()));
    guitest::SaveArtifact(shot, rcWindow.Width(), rcWindow.Height(), "ControlsGuiTest.png");
    const int width = rcWindow.Width();
    auto at = [&](int x, int y) { return shot[static_cast<size_t>(y * width + x)]; };
    auto count = [&](CRect rc, bool (*test)(uint32_t)) {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) n += test(at(x, y)) ? 1 : 0;
        return n;
    };

    // The picture tiles its 40 by 30 image: the stripes repeat every 40 pixels.
    EXPECT_EQ(at(10, 10), kPicture);
    EXPECT_EQ(at(50, 10), kPicture);
    EXPECT_EQ(at(10 + 7, 10), 0xFFFFFFu);
    EXPECT_EQ(at(200, 80), kSkin);  // outside every control
    // The button in its normal look with a white title in the middle.
    EXPECT_EQ(at(135, 15), kButtonNormal);
    EXPECT_EQ(at(130, 10), 0x102040u);
    EXPECT_GT(count(CRect(140, 14, 240, 42), IsWhite), 30) << "the button's title did not show";
    // The coloured text: a red run, then a green one.
    EXPECT_GT(count(CRect(10, 90, 100, 130), IsRed), 30) << "the red run did not show";
    EXPECT_GT(count(CRect(90, 90, 300, 130), IsGreen), 30) << "the green run did not show";
    EXPECT_EQ(count(CRect(10, 90, 300, 130), IsGreen) > 0 && count(CRect(10, 90, 50, 130), IsGreen) == 0, true);
    // The scroll bar: its thumb (100 pixels of a 180-pixel bar at a quarter) and no channel.
    EXPECT_EQ(at(335, 10 + 20 + 50), kThumb);
    EXPECT_EQ(at(335, 12), kSkin);
    EXPECT_EQ(at(335, 185), kSkin);
}

}  // namespace
