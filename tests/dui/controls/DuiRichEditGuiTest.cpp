// The rich edit on the X display of the test run, with the gtk backend and GTK's simple input method:
// a click gives it the keyboard, typed letters and Traditional-Chinese characters composed with
// Ctrl+Shift+U and their code points (sent through XTest) land in its text through the dialog's own
// input method, the Enter that commits a composition breaks no line, and a multi-line text in two
// formats is drawn. The screen is kept as a test artifact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "dui/controls/DuiRichEdit.h"
#include "dui/core/DlgBase.h"
#include "tests/dui/TestBmp.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so these come last.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0x3366AA;

class DuiRichEditGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        // GTK's own method: Ctrl+Shift+U, a code point in hexadecimal, then space or Enter.
        setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("skin.bmp", Bmp(360, 200, [](int, int) { return kSkin; }));
        WriteBytes(
            "dlg_gui_rich.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<dlg name=\"gui_rich\" title=\"備註\" width=\"360\" height=\"200\" bkimg=\"skin.bmp\" wnd-drag=\"0\">"
            "<base></base><body><richedit name=\"gui.rich\" pos=\"40,40,320,160\" multiline=\"1\" wordwrap=\"1\" "
            "fontname=\"微軟正黑體\" fontwidth=\"18\" crtext=\"FFFFFF\"/></body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_gui_rich\" file=\"dlg_gui_rich.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }
};

TEST_F(DuiRichEditGuiTest, ComposedTraditionalChineseLandsAndTwoFormatsAreDrawn) {
    int state = 0;
    int wait = 0;
    CRect rcWindow;
    std::vector<uint32_t> shot;
    CString text;

    guitest::DialogSteps steps(display_, system_, {120, 90}, 20s);
    steps.Start([&](CDlgBase& dialog) {
        rcWindow = steps.Window();
        auto* rich = dynamic_cast<CDuiRichEdit*>(dialog.GetControl(CString(u"gui.rich")));
        if (!rich) return;
        text = rich->GetText();
        switch (state) {
            case 0: {
                std::vector<uint32_t> probe =
                    Grab(CRect(rcWindow.left + 10, rcWindow.top + 10, rcWindow.left + 11, rcWindow.top + 11));
                if (probe.empty() || probe[0] != kSkin) return;
                guitest::Click(display_, rcWindow.left + 180, rcWindow.top + 100);
                state = 1;
                return;
            }
            case 1:
                if (!rich->IsFocusControl() || ++wait < 4) return;
                Tap(XK_a);
                Tap(XK_b);
                Compose("53f0", XK_space);  // 台
                state = 2;
                return;
            case 2:
                if (text != u"ab台") return;
                Compose("7063", XK_Return);  // 灣, committed by Enter
                state = 3;
                wait = 0;
                return;
            case 3: {
                if (text != u"ab台灣" || ++wait < 4) return;
                // A second paragraph, and the first two characters in a second format.
                CHARRANGE end{-1, -1};
                rich->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end), nullptr);
                rich->TxSendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"\r加權指數 18,245"), nullptr);
                CHARRANGE first{0, 2};
                rich->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&first), nullptr);
                CHARFORMAT2W red;
                red.dwMask = CFM_COLOR | CFM_BOLD;
                red.dwEffects = CFE_BOLD;
                red.crTextColor = RGB(255, 40, 40);
                rich->TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&red), nullptr);
                CHARRANGE none{14, 14};
                rich->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&none), nullptr);
                state = 4;
                wait = 0;
                return;
            }
            case 4:
                if (++wait < 6) return;
                shot = Grab(rcWindow);
                dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
                state = 5;
                return;
            default:
                return;
        }
    });
    int result = DuiSystem::ShowDuiDialog(u"dlg_gui_rich", nullptr, CString(), TRUE, 999, nullptr);

    ASSERT_GE(state, 1) << "the dialog never showed on the screen";
    ASSERT_EQ(state, 5) << "stopped at step " << state << " with the text \"" << text.ToUtf8() << "\"";
    guitest::SaveArtifact(shot, rcWindow.Width(), rcWindow.Height(), "DuiRichEditGuiTest.png");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(text, CString(u"ab台灣\r加權指數 18,245"));
    // Both formats are on the screen: red strokes in the first line, white ones in both lines, over
    // the skin (no format paints a background of its own behind its characters).
    int red = 0, whiteFirst = 0, whiteSecond = 0, dark = 0;
    for (int y = 44; y < 120; ++y) {
        for (int x = 46; x < 300; ++x) {
            uint32_t p = shot[static_cast<size_t>(y * rcWindow.Width() + x)];
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > 200 && g < 120 && b < 120) ++red;
            if (y < 68 && r < 30 && g < 30 && b < 30) ++dark;  // the caret is in the second line
            if (r > 220 && g > 220 && b > 220) (y < 68 ? whiteFirst : whiteSecond)++;
        }
    }
    EXPECT_GT(red, 10);
    EXPECT_GT(whiteFirst, 10);
    EXPECT_GT(whiteSecond, 10);
    EXPECT_EQ(dark, 0);
}

}  // namespace
