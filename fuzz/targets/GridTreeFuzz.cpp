// Grid sorting and paging, and tree collapse: a grid of the input's cell texts is sorted by its
// columns in every mode (by calls and by header clicks), paged (page buttons, the page-number message
// with any page, the wheel) and drawn; a tree of the input's nodes is collapsed and expanded node by
// node, scrolled to nodes and drawn.
//
// What must hold: a sort keeps every row and orders the column (numbers when every cleaned text is a
// number, else the texts by their code units); the current page stays a page that exists; a node is
// hidden exactly when one of its ancestors is collapsed.
//
// Input: eight operation bytes, then the text: rows cut at "\n", cells at "\t" (at most 64 rows of
// three cells); a row's first byte also places its tree node (under the node of that index, modulo).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dui/controls/DuiGridCtrl.h"
#include "dui/controls/DuiTreeCtrl.h"
#include "dui/core/DuiEvent.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/DuiObjectRef.h"
#include "fuzz/DuiFuzzSupport.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr char kDialog[] =
    "<dlg width=\"620\" height=\"300\"><body>"
    "<gridctrl name=\"grid\" pos=\"0,0,300,-0\" header-height=\"24\" row-height=\"20\" sort-click=\"1\"/>"
    "<treectrl name=\"tree\" pos=\"310,0,-0,-0\" header-height=\"20\" row-height=\"20\"/></body></dlg>";

bool IsNumberText(const CString& cleaned) {
    for (char16_t c : cleaned.View()) {
        if (std::u16string_view(u" -+.0123456789").find(c) == std::u16string_view::npos) return false;
    }
    return true;
}

CString Title(CDuiGridCtrl* grid, int row, int column) {
    GridItemInfo* item = grid->GetSubItem(row, column);
    return item ? item->strTitle : CString();
}

void CheckSorted(CDuiGridCtrl* grid, int column, int mode, const std::vector<CString>& idsBefore) {
    std::vector<CString> ids;
    for (int row = 0; row < grid->GetRowCount(); ++row) ids.push_back(grid->GetRowInfo(row)->strId);
    std::vector<CString> a = ids, b = idsBefore;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) fuzz::Fail("a sort lost or doubled rows");
    if (mode != 0 && mode != 1) return;
    bool numbers = true;
    for (int row = 0; row < grid->GetRowCount(); ++row) {
        numbers = numbers && IsNumberText(CDuiGridCtrl::RemoveNumberMarks(Title(grid, row, column)));
    }
    for (int row = 1; row < grid->GetRowCount(); ++row) {
        const CString x = Title(grid, row - 1, column), y = Title(grid, row, column);
        bool inOrder;
        if (numbers) {
            const double p = CDuiGridCtrl::ParseSortNumber(CDuiGridCtrl::RemoveNumberMarks(x));
            const double q = CDuiGridCtrl::ParseSortNumber(CDuiGridCtrl::RemoveNumberMarks(y));
            inOrder = mode == 1 ? !(q < p) : !(p < q);
        } else {
            inOrder = mode == 1 ? !(y.View() < x.View()) : !(x.View() < y.View());
        }
        if (!inOrder) fuzz::Fail("rows " + std::to_string(row - 1) + " and " + std::to_string(row) + " out of order");
    }
}

void CheckTree(CDuiTreeCtrl* tree) {
    for (int i = 0; i < tree->GetNodeCount(); ++i) {
        TreeNodeInfo* node = tree->GetNodeAt(i);
        bool collapsedAbove = false;
        for (int parent = node->nParentId; parent != 0;) {
            TreeNodeInfo* up = tree->GetNode(parent);
            if (!up) break;
            collapsedAbove = collapsedAbove || up->bCollapsed;
            parent = up->nParentId;
        }
        if (static_cast<bool>(node->bHidden) != collapsedAbove)
            fuzz::Fail("node " + std::to_string(node->nNodeId) + " hidden wrongly");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SkinRuntime& runtime = fuzz::SkinRuntime::Get();
    fuzz::InputReader input(data, size);
    uint8_t ops[8];
    for (uint8_t& op : ops) op = input.Byte();
    std::vector<std::vector<std::string_view>> rows;
    for (std::string_view line : fuzz::Split(input.Rest(), "\n", 64)) rows.push_back(fuzz::Split(line, "\t", 3));

    CDlgBase* opened = runtime.OpenDialogOf(kDialog);
    if (!opened) fuzz::Fail("the dialog did not open");
    DuiObjectRef<CDlgBase> dialog(opened);
    auto* grid = dynamic_cast<CDuiGridCtrl*>(opened->GetControl(CString(u"grid")));
    auto* tree = dynamic_cast<CDuiTreeCtrl*>(opened->GetControl(CString(u"tree")));
    if (!grid || !tree) fuzz::Fail("the grid or the tree is missing");

    // ---- The grid ----
    grid->SetAttribute(u"page-row-size", CString::FromUtf8(std::to_string(ops[0] % 8)), FALSE);
    for (int c = 0; c < 3; ++c) grid->InsertColumn(-1, CString(u"c") + CString::FromUtf8(std::to_string(c)), 90);
    std::vector<CString> ids;
    for (size_t r = 0; r < rows.size(); ++r) {
        const CString id = CString::FromUtf8(std::to_string(r));
        const int row = grid->InsertRow(-1, id);
        ids.push_back(id);
        for (size_t c = 0; c < rows[r].size(); ++c)
            grid->SetSubItem(row, static_cast<int>(c), CString::FromUtf8(rows[r][c]));
    }
    opened->UpdateWindow();
    const CRect rc = grid->GetRect();
    for (int k = 1; k < 7 && dialog; ++k) {
        const uint8_t op = ops[k];
        const int column = op % 3;
        switch ((op >> 2) % 6) {
            case 0:
            case 1: {
                const int mode = (op >> 5) % 3;
                grid->SortColumn(column, mode);
                CheckSorted(grid, column, mode, ids);
                break;
            }
            case 2: {  // a click on the column's header
                const CPoint point(rc.left + 45 + 90 * column, rc.top + 10);
                grid->OnLButtonDown(MK_LBUTTON, point);
                grid->OnLButtonUp(0, point);
                CheckSorted(grid, column, grid->GetSortMode(), ids);
                break;
            }
            case 3:  // the page-number popup's choice: any page
                grid->OnPopupEvent(
                    DuiEvent(DuiEventKind::PageChosen, static_cast<WPARAM>(static_cast<int8_t>(op) * 1000), 0));
                break;
            case 4: {  // the page buttons
                const CRect button = (op & 0x80) ? grid->GetPageDownRect() : grid->GetPageUpRect();
                grid->OnLButtonDown(MK_LBUTTON, button.CenterPoint());
                grid->OnLButtonUp(0, button.CenterPoint());
                break;
            }
            default:
                grid->OnControlScroll(TRUE, 0, rc.CenterPoint(), (op & 0x80) ? 120 : -120);
                grid->EnsureVisible(op % std::max(1, grid->GetRowCount()));
                break;
        }
        if (grid->GetCurrentPage() < 1 || grid->GetCurrentPage() > grid->GetPageCount())
            fuzz::Fail("a page that does not exist");
        opened->UpdateWindow();
        runtime.Pump();
    }

    // ---- The tree ----
    std::vector<int> nodeIds;
    for (size_t r = 0; r < rows.size() && dialog; ++r) {
        TreeNodeInfo node;
        node.strId = CString::FromUtf8(std::to_string(r));
        const uint8_t place = rows[r].empty() || rows[r][0].empty() ? 0 : static_cast<uint8_t>(rows[r][0][0]);
        const int parent = nodeIds.empty() || place % 4 == 0 ? 0 : nodeIds[place % nodeIds.size()];
        const int id = tree->InsertNode(parent, node);
        nodeIds.push_back(id);
        tree->SetSubItem(id, 0, CString::FromUtf8(rows[r].empty() ? std::string_view() : rows[r][0]));
    }
    if (!dialog) return 0;
    tree->InsertColumn(-1, u"名", 120);
    tree->RefreshNodes();
    CheckTree(tree);
    for (size_t k = 0; k < nodeIds.size() && dialog; ++k) {
        const uint8_t op = ops[7] ^ static_cast<uint8_t>(k * 37);
        const int id = nodeIds[op % nodeIds.size()];
        if (op & 0x40) {
            tree->EnsureVisible(id);
        } else {
            tree->SetNodeCollapsed(id, (op & 0x80) ? TRUE : FALSE);
        }
        CheckTree(tree);
        if (k % 8 == 0) opened->UpdateWindow();
    }
    if (dialog) opened->UpdateWindow();
    runtime.Clear();
    return 0;
}
