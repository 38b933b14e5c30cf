// A menu on the X display of the test run, with the gtk backend: a button of a test dialog opens it
// ("menu:" action), a click on one of its items reaches the dialog's handler, and the menu closes and
// deletes itself. The menu as the screen showed it is kept as a test artifact.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/MenuItem.h"
#include "tests/dui/TestBmp.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0x3366AA;  // the dialog's skin picture

class ChoiceHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM, LPARAM) override {
        if (strName.Left(5) == u"menu." && uMsg == DUI_MSG_CLICKED) choices.push_back(strName.ToUtf8());
        return 0;
    }
    std::vector<std::string> choices;
};

class DuiMenuGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("skin.bmp", Bmp(300, 200, [](int, int) { return kSkin; }));
        WriteBytes("dlg_menu_gui.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<dlg name=\"menu.gui\" width=\"300\" height=\"200\" bkimg=\"skin.bmp\" wnd-drag=\"0\">"
                   "<body><button name=\"open\" title=\"選單\" action=\"menu:menu_gui.xml\" pos=\"100,60,200,90\"/>"
                   "</body></dlg>");
        WriteBytes("menu_gui.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<menu width=\"160\"><menuitem name=\"menu.first\" title=\"第一項\"/>"
                   "<menuitem name=\"menu.second\" title=\"第二項\"/></menu>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_menu_gui\" file=\"dlg_menu_gui.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }
    void Click(int x, int y) { guitest::Click(display_, x, y); }
};

TEST_F(DuiMenuGuiTest, AButtonOpensTheMenuAndAClickOnAnItemReachesTheHandler) {
    auto ownedHandler = std::make_unique<ChoiceHandler>();
    auto* handler = ownedHandler.get();
    int state = 0;
    DuiObjectRef<CDlgPopup> menu;
    HWND menuWindow = nullptr;
    std::vector<uint32_t> shot;
    CRect rcMenu;

    guitest::DialogSteps steps(display_, system_, {70, 260}, 20s);
    steps.Start([&](CDlgBase& dialog) {
        const CRect rcDialog = steps.Window();
        if (state == 0) {
            if (!handler->GetDuiObject())
                DuiSystem::RegisterHandler(&dialog, std::move(ownedHandler), CString(), FALSE);
            // The dialog is on the screen: press its button.
            std::vector<uint32_t> probe =
                Grab(CRect(rcDialog.left + 20, rcDialog.top + 20, rcDialog.left + 21, rcDialog.top + 21));
            if (probe.empty() || probe[0] != kSkin) return;
            Click(rcDialog.left + 150, rcDialog.top + 75);
            state = 1;
        } else if (state == 1) {
            auto* active = dynamic_cast<CDlgPopup*>(CWnd::FromHandlePermanent(::GetActiveWindow()));
            if (!active || !active->IsClass(u"menu")) return;
            active->GetWindowRect(&rcMenu);
            // Wait until the menu's frame is on the screen.
            std::vector<uint32_t> corner = Grab(CRect(rcMenu.left, rcMenu.top, rcMenu.left + 1, rcMenu.top + 1));
            if (corner.empty() || corner[0] != 0x0093D1) return;
            menu = active;
            menuWindow = active->GetSafeHwnd();
            shot = Grab(rcMenu);
            auto* second = dynamic_cast<CMenuItem*>(active->GetControl(CString(u"menu.second")));
            ASSERT_NE(second, nullptr);
            CRect rcItem = second->GetRect();
            Click(rcMenu.left + rcItem.CenterPoint().x, rcMenu.top + rcItem.CenterPoint().y);
            state = 2;
        } else if (state == 2) {
            if (handler->choices.empty() || ::IsWindow(menuWindow)) return;
            dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
            state = 3;
        }
    });
    int result = DuiSystem::ShowDuiDialog(u"dlg_menu_gui", nullptr, CString(), TRUE, 999, nullptr);

    ASSERT_GE(state, 2) << "the menu never showed";
    guitest::SaveArtifact(shot, rcMenu.Width(), rcMenu.Height(), "DuiMenuGuiTest.png");
    EXPECT_EQ(handler->choices, (std::vector<std::string>{"menu.second"}));
    EXPECT_FALSE(::IsWindow(menuWindow));
    EXPECT_EQ(menu.Get(), nullptr) << "the menu deleted itself";
    EXPECT_EQ(result, IDOK);
}

}  // namespace
