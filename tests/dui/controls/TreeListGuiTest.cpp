// A tree of 50,000 nodes and a list of 10,000 rows in a skin dialog on the X display of the test run,
// with the gtk backend: a click opens the tree's first node (10,000 children), the wheel scrolls the
// tree, a double click on a row reaches the dialog's handler, a press on a list row makes it current
// and reaches the handler, and the list's scroll bar scrolls it. What the screen showed is kept as
// test artifacts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dui/controls/DuiListCtrl.h"
#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiTreeCtrl.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "tests/dui/TestBmp.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSkin = 0x3366AA;
constexpr int kChildren = 9999;  // under the first node, which starts collapsed
constexpr int kRoots = 40000;    // more nodes after it, each a root with no children
constexpr int kListRows = 10000;

struct HeardEvent {
    CString name;
    UINT msg;
    long long wParam;
    long long lParam;
};

class TreeListHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (strName == u"tree" || strName == u"list") {
            heard.push_back(
                {strName, uMsg, static_cast<long long>(static_cast<int64_t>(wParam)), static_cast<long long>(lParam)});
        }
        return 0;
    }
    bool Heard(const char16_t* name, UINT msg) const {
        for (const auto& h : heard) {
            if (h.name == name && h.msg == msg) return true;
        }
        return false;
    }
    std::vector<HeardEvent> heard;
};

class TreeListGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        WriteBytes("skin.bmp", Bmp(700, 500, [](int, int) { return kSkin; }));
        const uint32_t looks[] = {0xD8D8D8, 0x808890, 0x606870, 0x404850};
        WriteBytes("scroll.bmp", Bmp(40, 30, [&](int x, int) { return looks[x / 10]; }));
        std::string nodes;
        nodes.reserve((kChildren + kRoots) * 60);
        nodes += "<node collapse=\"1\"><item title=\"全部商品\"/>";
        for (int i = 0; i < kChildren; ++i) nodes += "<node><item title=\"商品 " + std::to_string(i) + "\"/></node>";
        nodes += "</node>";
        for (int i = 0; i < kRoots; ++i) nodes += "<node><item title=\"群組 " + std::to_string(i) + "\"/></node>";
        std::string rows;
        rows.reserve(kListRows * 60);
        for (int i = 0; i < kListRows; ++i) {
            rows += "<row title=\"公告 " + std::to_string(i) + "\" time=\"09:" + std::to_string(10 + i % 50) + "\"/>";
        }
        WriteBytes("dlg_tree_gui.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<dlg name=\"tree.gui\" width=\"700\" height=\"500\" bkimg=\"skin.bmp\" wnd-drag=\"0\"><body>"
                   "<treectrl name=\"tree\" pos=\"10,20,350,480\" header-height=\"24\" row-height=\"24\" "
                   "crrowhover=\"FFE0A0\" "
                   "bk-transparent=\"100\" scroll-width=\"10\" img-scroll=\"scroll.bmp\"><column title=\"名稱\" "
                   "width=\"200\"/>" +
                       nodes +
                       "</treectrl>"
                       "<listctrl name=\"list\" pos=\"360,20,690,480\" row-height=\"30\" down-row=\"1\" "
                       "crrowcurrent=\"A0C0FF\" "
                       "crsep=\"C0C0C0\" bk-transparent=\"100\" scroll-width=\"10\" img-scroll=\"scroll.bmp\">" +
                       rows + "</listctrl></body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_tree_gui\" file=\"dlg_tree_gui.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }
};

TEST_F(TreeListGuiTest, ClickExpandScrollAndDoubleClick) {
    if (!Ready()) return;
    auto ownedHandler = std::make_unique<TreeListHandler>();
    auto* handler = ownedHandler.get();
    int state = 0;
    int waited = 0;
    int settled = 0;
    // The skin of 60,000 elements loads slowly under the sanitizers on a busy machine: the two minutes
    // for the steps count from the first step, once the dialog is up.
    guitest::DialogSteps steps(display_, system_, {90, 60}, 120s);
    std::vector<uint32_t> firstShot;
    std::vector<uint32_t> treeShot;
    std::vector<uint32_t> shot;
    // Whether two grabs of the dialog differ inside a client rectangle.
    auto differs = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const CRect& rc) {
        if (a.size() != b.size() || a.empty()) return true;
        const int width = steps.Window().Width();
        for (int y = rc.top; y < rc.bottom; ++y) {
            for (int x = rc.left; x < rc.right; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                if (i < a.size() && a[i] != b[i]) return true;
            }
        }
        return false;
    };
    const CRect treeArea(10, 20, 340, 480);
    const CRect listArea(360, 20, 680, 480);
    CDuiTreeCtrl* tree = nullptr;
    CDuiListCtrl* list = nullptr;

    steps.Start([&](CDlgBase& dialog) {
        const CRect& rcDialog = steps.Window();
        if (state == 0) {
            if (!handler->GetDuiObject())
                DuiSystem::RegisterHandler(&dialog, std::move(ownedHandler), CString(), FALSE);
            tree = dynamic_cast<CDuiTreeCtrl*>(dialog.GetControl(CString(u"tree")));
            list = dynamic_cast<CDuiListCtrl*>(dialog.GetControl(CString(u"list")));
            ASSERT_NE(tree, nullptr);
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(tree->GetNodeCount(), 1 + kChildren + kRoots);
            ASSERT_EQ(list->GetRowCount(), kListRows);
            if (steps.Pixel(3, 3) != kSkin) return;
            ASSERT_EQ(tree->GetVisibleRows(), 1 + kRoots);
            firstShot = Grab(rcDialog);
            // A click on the first node's item opens it.
            steps.Click(CPoint(100, 20 + 12));
            state = 1;
        } else if (state == 1) {
            if (tree->GetNode(1)->bCollapsed) return;
            ASSERT_EQ(tree->GetVisibleRows(), 1 + kChildren + kRoots);
            const CPoint inside = steps.Screen(CPoint(150, 250));
            guitest::WheelDown(display_, inside.x, inside.y);
            state = 2;
        } else if (state == 2) {
            // The wheel moved the bar and the rows in view. Each step that may be repeated without
            // harm (more scrolling, another double click, press or page) is sent again each second
            // until it has shown: on a busy machine an event can come before the window takes it.
            if (tree->GetScrollY() <= 0 || tree->GetFirstRow() <= 0) {
                if (++waited % 20 == 0) {
                    const CPoint inside = steps.Screen(CPoint(150, 250));
                    guitest::WheelDown(display_, inside.x, inside.y);
                }
                return;
            }
            // The screen shows a paint a little after the tree drew it: the shot waits up to two seconds
            // for the tree's pixels to change.
            treeShot = Grab(rcDialog);
            if (!differs(treeShot, firstShot, treeArea) && settled++ < 40) return;
            waited = 0;
            state = 3;
        } else if (state == 3) {
            // A double click right of the items, on the row at 250, reports (node, -1).
            if (handler->Heard(u"tree", DUI_MSG_ITEM_DBLCLK)) {
                waited = 0;
                state = 4;
            } else if (waited++ % 20 == 0) {
                steps.DoubleClick(CPoint(300, 250));
            }
        } else if (state == 4) {
            // A press on the third list row makes it current and reaches the handler.
            if (handler->Heard(u"list", DUI_MSG_PRESSED) && list->GetCurrentRow() == 2) {
                waited = 0;
                state = 5;
            } else if (waited++ % 20 == 0) {
                steps.MoveTo(CPoint(500, 20 + 2 * 30 + 15));
                steps.Click(CPoint(500, 20 + 2 * 30 + 15));
            }
        } else if (state == 5) {
            // A press in the list's bar below its thumb moves a page down.
            if (list->GetScrollY() <= 0 || list->GetFirstRow() <= 0) {
                if (waited++ % 20 == 0) {
                    const CRect bar = list->GetVScrollBar()->GetRect();
                    steps.Click(CPoint(bar.CenterPoint().x, bar.bottom - 20));
                }
                return;
            }
            shot = Grab(rcDialog);
            if (!differs(shot, treeShot, listArea) && settled++ < 80) return;
            dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
            state = 6;
        }
    });
    int result = DuiSystem::ShowDuiDialog(u"dlg_tree_gui", nullptr, CString(), TRUE, 999, nullptr);

    ASSERT_EQ(result, IDOK) << "stopped at step " << state << " after " << waited << " ticks";
    const CRect& rcDialog = steps.Window();
    guitest::SaveArtifact(treeShot, rcDialog.Width(), rcDialog.Height(), "TreeListGuiTest-tree.png");
    guitest::SaveArtifact(shot, rcDialog.Width(), rcDialog.Height(), "TreeListGuiTest.png");
    for (const auto& h : handler->heard) {
        if (h.name == u"tree" && h.msg == DUI_MSG_ITEM_DBLCLK) {
            EXPECT_GT(h.wParam, 1) << "a node below the first, scrolled into view";
            EXPECT_EQ(h.lParam, -1);
        }
        if (h.name == u"list" && h.msg == DUI_MSG_PRESSED) {
            EXPECT_EQ(h.wParam, 2);
            EXPECT_EQ(h.lParam, -1);
        }
    }
}

}  // namespace
