// The edit control on the X display of the test run, with the gtk backend and GTK's simple input
// method: a click opens the native edit, typed letters and two Traditional-Chinese characters
// composed with Ctrl+Shift+U and their code points (sent through XTest) reach the control's title,
// and the Enter that commits the second composition is no Enter for the handler. A field left shows
// its Chinese text on the rows the native edit showed it on. The screens are kept as test artifacts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dui/controls/DuiEdit.h"
#include "dui/controls/VornelEdit4Dui.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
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
        // Two fields in the skin's own font ("general", 13 pixels at 96 DPI) and height, the first holding
        // a name in Chinese.
        WriteBytes("dlg_gui_names.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<dlg name=\"gui_names\" title=\"姓名\" width=\"360\" height=\"160\" bkimg=\"skin.bmp\" "
                   "wnd-drag=\"0\"><base></base><body>"
                   "<edit name=\"gui.name\" pos=\"40,50,320,72\" fontname=\"general\" fontwidth=\"13\" "
                   "crtext=\"000000\" crback=\"FFFFFF\" title=\"王小明\"/>"
                   "<edit name=\"gui.phone\" pos=\"40,100,320,122\" fontname=\"general\" fontwidth=\"13\" "
                   "crtext=\"000000\" crback=\"FFFFFF\" title=\"HIT\"/></body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_gui_edit\" file=\"dlg_gui_edit.xml\"/>"
                   "<res type=\"xml\" name=\"dlg_gui_names\" file=\"dlg_gui_names.xml\"/></root>\n");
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

// The first and the last screen row of an area that hold ink (the black text's strokes: every channel
// below half, which neither the white field nor the blue skin around it is); -1 when none does.
std::pair<int, int> InkRows(const std::vector<uint32_t>& pixels, const CRect& area) {
    std::pair<int, int> rows{-1, -1};
    for (int y = 0; y < area.Height(); ++y) {
        for (int x = 0; x < area.Width(); ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y * area.Width() + x)];
            if (((p >> 16) & 0xFF) >= 128 || ((p >> 8) & 0xFF) >= 128 || (p & 0xFF) >= 128) continue;
            if (rows.first < 0) rows.first = area.top + y;
            rows.second = area.top + y;
            break;
        }
    }
    return rows;
}

// A field left shows its text as it stood while the field was edited: the glyphs of 王小明 (taller than
// the native edit's rect) and of HIT (shorter, centred; letters with flat feet on the baseline), over
// their first characters, clear of the caret, lie on the same screen rows in the native edit and, once
// the focus has gone to the other field, in the field's own drawing, at 96, 144 and 192 DPI.
TEST_F(DuiEditGuiTest, ALeftFieldShowsItsChineseOnTheRowsItHadWhileEdited) {
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        InitDpi(dpi, dpi);
        auto deadline = std::chrono::steady_clock::now() + 20s;
        int state = 0;
        int wait = 0;
        std::pair<int, int> edited{-1, -1}, left{-1, -1}, editedLetters{-1, -1}, leftLetters{-1, -1};
        CDuiEdit* name = nullptr;
        CDuiEdit* phone = nullptr;
        // The rows of the field's first characters (four thirds of an em), clear of the caret at the end
        // of its text.
        auto rows = [&](CDlgBase* dialog, CDuiEdit* edit) {
            CRect window;
            dialog->GetWindowRect(&window);
            const CRect native = edit->GetNativeRect();
            const CRect rc = edit->GetRect();
            const CRect area(window.left + native.left, window.top + rc.top - 6,
                             window.left + native.left + edit->GetFontSize() * 4 / 3, window.top + rc.bottom + 6);
            return InkRows(Grab(area), area);
        };
        auto click = [&](CDlgBase* dialog, CDuiEdit* edit) {
            CRect window;
            dialog->GetWindowRect(&window);
            const CPoint centre = edit->GetRect().CenterPoint();
            guitest::Click(display_, window.left + centre.x + edit->GetRect().Width() / 4, window.top + centre.y);
        };
        // The native edit of `edit` has the keyboard, and a few ticks have let GTK draw it.
        auto editing = [&](CDuiEdit* edit) {
            return edit->GetEditWnd() && ::GetFocus() == edit->GetEditWnd()->GetSafeHwnd() && ++wait >= 6;
        };
        // Keeps the window's picture as DuiEditGuiTest-<name>-<dpi>.png, then clicks the field `next`
        // and goes on to the next step.
        auto keepAndClick = [&](CDlgBase* dialog, const std::string& shot, CDuiEdit* next) {
            CRect window;
            dialog->GetWindowRect(&window);
            guitest::SaveArtifact(Grab(window), window.Width(), window.Height(),
                                  "DuiEditGuiTest-" + shot + "-" + std::to_string(dpi) + ".png");
            click(dialog, next);
            ++state;
            wait = 0;
        };
        guitest::StepTimer steps([&] {
            CDlgBase* dialog = system_->GetDuiDialog(0);
            if (!dialog || !dialog->GetSafeHwnd()) return;
            if (std::chrono::steady_clock::now() > deadline) {
                dialog->PostMessage(DUI_WM_END_DIALOG, 99, 0);
                return;
            }
            name = dynamic_cast<CDuiEdit*>(dialog->GetControl(CString(u"gui.name")));
            phone = dynamic_cast<CDuiEdit*>(dialog->GetControl(CString(u"gui.phone")));
            if (!name || !phone) return;
            CRect window;
            dialog->GetWindowRect(&window);
            switch (state) {
                case 0: {
                    std::vector<uint32_t> probe =
                        Grab(CRect(window.left + 10, window.top + 10, window.left + 11, window.top + 11));
                    if (probe.empty() || probe[0] != kSkin) return;
                    click(dialog, name);
                    state = 1;
                    return;
                }
                case 1:
                    if (!editing(name)) return;
                    edited = rows(dialog, name);
                    keepAndClick(dialog, "edited", phone);
                    return;
                case 2:
                    if (!editing(phone)) return;
                    left = rows(dialog, name);
                    editedLetters = rows(dialog, phone);
                    keepAndClick(dialog, "left", name);
                    return;
                case 3:
                    if (!editing(name)) return;
                    leftLetters = rows(dialog, phone);
                    dialog->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
                    state = 4;
                    return;
                default:
                    return;
            }
        });
        int result = DuiSystem::ShowDuiDialog(u"dlg_gui_names", nullptr, CString(), TRUE, 999, nullptr);
        ASSERT_EQ(state, 4) << "stopped at step " << state;
        EXPECT_EQ(result, IDOK);
        ASSERT_GE(edited.first, 0) << "the native edit showed no name";
        ASSERT_GE(editedLetters.first, 0) << "the native edit showed no letters";
        EXPECT_EQ(left, edited) << "the name's rows " << left.first << "-" << left.second << " left, " << edited.first
                                << "-" << edited.second << " edited";
        // The letters stand on the same baseline; the two renderers' hinting may round the height of a
        // capital one row apart.
        EXPECT_EQ(leftLetters.second, editedLetters.second)
            << "the letters' rows " << leftLetters.first << "-" << leftLetters.second << " left, "
            << editedLetters.first << "-" << editedLetters.second << " edited";
        EXPECT_NEAR(leftLetters.first, editedLetters.first, 1);
    }
    InitDpi(96, 96);
}

}  // namespace
