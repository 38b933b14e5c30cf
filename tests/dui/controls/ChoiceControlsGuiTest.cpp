// The choice and value controls in one skin dialog on the X display of the test run, with the gtk
// backend: check box, radio buttons, hide and link buttons, select box, slider, progress bar, animated
// image and combo box. A click opens the combo box's list; a choice by click and one by keys (in a
// list opened again) reach the dialog's handler and close the list. The dialog with the open list is kept as a
// screenshot under build/<config>/artifacts/ChoiceControlsGuiTest.png.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dui/controls/DuiComboBox.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "tests/dui/TestBmp.h"
#include "tests/dui/TestGif.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0xF0F0F0;

class ChoiceHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM, LPARAM lParam) override {
        if (strName == u"combo" && uMsg == DUI_MSG_COMBO_ITEM_CHOSEN) choices.push_back(static_cast<int>(lParam));
        return 0;
    }
    std::vector<int> choices;
};

// A two-frame GIF of 16 by 16: an orange frame, then a blue square in its middle.
std::string TwoFrameGif() {
    return TestGif(16, 16, {0xFFFFFF, 0xFF8000, 0x2060E0, 0x000000}, {{0, 0, 16, 16, 1, 10}, {4, 4, 8, 8, 2, 10}});
}

class ChoiceControlsGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("image/skin.bmp", Bmp(420, 300, [](int, int) { return kSkin; }));
        // Six box pictures (unchecked, hover, checked, disabled, checked hover, checked disabled).
        const uint32_t boxes[] = {0xFFFFFF, 0xD0E8FF, 0x2060C0, 0xC0C0C0, 0x3080E0, 0x8090A0};
        WriteBytes("image/check.bmp", Bmp(96, 16, [&](int x, int y) {
                       int cx = x % 16;
                       bool border = cx == 0 || cx == 15 || y == 0 || y == 15;
                       return border ? 0x404040u : boxes[x / 16];
                   }));
        WriteBytes("image/track.bmp", Bmp(20, 8, [](int, int) { return 0xC8C8C8u; }));
        WriteBytes("image/fill.bmp", Bmp(20, 8, [](int, int) { return 0x20A040u; }));
        WriteBytes("image/thumb.bmp", Bmp(48, 16, [](int x, int) { return x < 12 ? 0x2060C0u : 0x104080u; }));
        WriteBytes("image/anim.gif", TwoFrameGif());
        WriteBytes(
            "xml/dlg_choice.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<dlg name=\"choice\" title=\"選擇\" width=\"420\" height=\"300\" bkimg=\"image/skin.bmp\">"
            "<base></base><body>"
            "<chkbtn name=\"check\" image=\"image/check.bmp\" title=\"記住帳號\" check=\"true\" pos=\"10,10,140,30\"/>"
            "<radiobtn name=\"r1\" group=\"g\" image=\"image/check.bmp\" title=\"現股\" check=\"true\" "
            "pos=\"10,40,90,60\"/>"
            "<radiobtn name=\"r2\" group=\"g\" image=\"image/check.bmp\" title=\"融資\" pos=\"100,40,180,60\"/>"
            "<hidebtn name=\"hide\" text=\"說明\" title=\"展開\" pos=\"10,70,180,90\"/>"
            "<linkbtn name=\"link\" title=\"公告連結\" href=\"https://example.com/\" pos=\"10,100,180,120\"/>"
            "<selectbox name=\"colors\" col=\"4\" row=\"2\" pos=\"10,130,130,170\">"
            "<item color=\"FF0000\"/><item color=\"00A000\"/><item color=\"0000FF\"/><item color=\"FF8000\"/>"
            "<item color=\"800080\"/><item color=\"008080\"/><item color=\"000000\"/><item color=\"FFFFFF\"/>"
            "</selectbox>"
            "<slider name=\"slider\" img-back=\"image/track.bmp\" img-fore=\"image/fill.bmp\" "
            "img-thumb=\"image/thumb.bmp\" thumb-top=\"4\" slider-height=\"8\" value=\"40\" pos=\"10,180,190,196\"/>"
            "<progress name=\"progress\" img-back=\"image/track.bmp\" img-fore=\"image/fill.bmp\" value=\"65\" "
            "show-text=\"1\" title=\"下載 \" pos=\"10,206,190,226\"/>"
            "<animateimg name=\"anim\" img-gif=\"image/anim.gif\" pos=\"150,130,166,146\"/>"
            "<combobox name=\"combo\" value=\"2317\" title=\"鴻海\" pos=\"220,10,400,36\">"
            "<item name=\"台積電\" value=\"2330\"/><item name=\"鴻海\" value=\"2317\"/>"
            "<item name=\"聯發科\" value=\"2454\"/></combobox>"
            "</body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_choice\" file=\"xml/dlg_choice.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }
    void Click(int x, int y) { guitest::Click(display_, x, y); }
    void Key(KeySym sym) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), False, CurrentTime);
        XFlush(display_);
    }
};

TEST_F(ChoiceControlsGuiTest, ComboListOpensAndChoicesByClickAndByKeysReachTheHandler) {
    auto ownedHandler = std::make_unique<ChoiceHandler>();
    auto* handler = ownedHandler.get();
    int state = 0;
    std::vector<uint32_t> shot;
    CRect rcShot;
    HWND firstList = nullptr;
    HWND secondList = nullptr;

    guitest::DialogSteps steps(display_, system_, {60, 420}, 30s);
    steps.Start([&](CDlgBase& dialog) {
        auto* combo = dynamic_cast<CDuiComboBox*>(dialog.GetControl(CString(u"combo")));
        ASSERT_NE(combo, nullptr);
        const CRect rcDialog = steps.Window();
        const CRect rcCombo = combo->GetRect();
        if (state == 0) {
            DuiSystem::RegisterHandler(&dialog, std::move(ownedHandler), CString(), FALSE);
            state = 1;
        } else if (state == 1) {
            std::vector<uint32_t> probe =
                Grab(CRect(rcDialog.left + 200, rcDialog.top + 280, rcDialog.left + 201, rcDialog.top + 281));
            if (probe.empty() || probe[0] != kSkin) return;
            Click(rcDialog.left + rcCombo.CenterPoint().x, rcDialog.top + rcCombo.CenterPoint().y);
            state = 2;
        } else if (state == 2) {
            // The list is open and on the screen: keep the dialog with it, then click its third item.
            CPopupList* list = combo->GetPopupList();
            if (!list || !list->IsWindowVisible()) return;
            CRect rcList;
            list->GetWindowRect(&rcList);
            std::vector<uint32_t> corner =
                Grab(CRect(rcList.left + 3, rcList.top + 3, rcList.left + 4, rcList.top + 4));
            if (corner.empty() || corner[0] == kSkin) return;
            rcShot.UnionRect(&rcDialog, &rcList);
            shot = Grab(rcShot);
            firstList = list->GetSafeHwnd();
            const CRect item = list->GetItem(2).rcItem;
            XTestFakeMotionEvent(display_, -1, rcList.left + item.CenterPoint().x, rcList.top + item.CenterPoint().y,
                                 CurrentTime);
            XFlush(display_);
            state = 3;
        } else if (state == 3) {
            // Press and release where the pointer now rests, over the item.
            XTestFakeButtonEvent(display_, 1, True, CurrentTime);
            XTestFakeButtonEvent(display_, 1, False, CurrentTime);
            XFlush(display_);
            state = 4;
        } else if (state == 4) {
            if (handler->choices.empty() || ::IsWindow(firstList) || combo->GetPopupList()) return;
            // Open the list again; this time choose with the keys.
            Click(rcDialog.left + rcCombo.CenterPoint().x, rcDialog.top + rcCombo.CenterPoint().y);
            state = 5;
        } else if (state == 5) {
            CPopupList* list = combo->GetPopupList();
            if (!list || !list->IsWindowVisible() || ::GetActiveWindow() != list->GetSafeHwnd()) return;
            secondList = list->GetSafeHwnd();
            Key(XK_Up);
            Key(XK_Return);
            state = 6;
        } else if (state == 6) {
            if (handler->choices.size() < 2 || ::IsWindow(secondList)) return;
            dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
            state = 7;
        }
    });
    int result = DuiSystem::ShowDuiDialog(u"dlg_choice", nullptr, CString(), TRUE, 999, nullptr);

    ASSERT_GE(state, 3) << "the combo box's list never showed";
    guitest::SaveArtifact(shot, rcShot.Width(), rcShot.Height(), "ChoiceControlsGuiTest.png");
    EXPECT_EQ(result, IDOK) << "stopped at step " << state;
    // The click chose the third item; the keys moved up from it to the second and chose that.
    EXPECT_EQ(handler->choices, (std::vector<int>{2, 1}));
    EXPECT_FALSE(::IsWindow(firstList));
    EXPECT_FALSE(::IsWindow(secondList));
}

}  // namespace
