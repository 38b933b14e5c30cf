// The tree and list controls: expanding a node with 10,000 children (alone, and in a tree of 50,000
// nodes: the two cost the same when only the subtree is laid out again), a full redraw of a 1920 by
// 1080 view of a 50,000-node tree scrolled to its middle (and of a 10,000-node one: the same again,
// since only the rows in view are drawn), one node inserted in the middle of a tree of 50,000 nodes
// and the paint that shows it, side by side with the same in a tree of 5,000 (the two cost about the
// same when an insertion costs O(log n) and the paint lays out only what changed), and a full redraw
// of a list of 10,000 rows. Each run checks that the tree holds its nodes and that a screen of rows was
// drawn.
//
// Growth, in turns with the same work at a tenth of the size (bench/support/InTurns.h): a tree of
// 50,000 nodes built by inserts in the middle (a tenth of them roots, the rest children of the roots
// of the middle half, in turns), against 5,000; a list of 10,000 rows built with each row inserted in
// the middle, against 1,000. Both grow linearly when an insertion costs no more in a larger control
// (ratio <= 12 for 10x); each run checks that every node and row stands where its insertion put it.
// Each timed build starts from a heap handed back to the system (bench::ReturnFreeHeap).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/dui/BenchSupport.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InTurns.h"
#include "dui/controls/DuiListCtrl.h"
#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiTreeCtrl.h"

namespace {

using bench::Canvas;
using bench::CBenchParent;
using bench::SharedRuntime;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A tree of two columns: node 1 with `children` children (collapsed), then `others` roots.
std::unique_ptr<CDuiTreeCtrl> MakeTree(CBenchParent& parent, int children, int others) {
    SharedRuntime();
    auto tree = std::make_unique<CDuiTreeCtrl>(nullptr, &parent);
    tree->SetAttribute(u"header-height", u"28", TRUE);
    tree->SetAttribute(u"row-height", u"28", TRUE);
    tree->SetAttribute(u"crrowhover", u"FFE0A0", TRUE);
    tree->SetRect(CRect(0, 0, kWidth, kHeight));
    tree->InsertColumn(-1, u"名稱", 600);
    tree->InsertColumn(-1, u"代號", 300);
    static const char16_t* kNames[] = {u"台積電", u"鴻海", u"聯發科", u"台達電", u"中華電"};
    CString text;
    TreeNodeInfo first;
    first.bCollapsed = TRUE;
    const int parentId = tree->InsertNode(0, first);
    tree->SetSubItem(parentId, 0, u"全部商品");
    for (int i = 0; i < children; ++i) {
        TreeNodeInfo node;
        const int id = tree->InsertNode(parentId, node);
        tree->SetSubItem(id, 0, kNames[i % 5]);
        text.Format(u"%d", 1101 + i);
        tree->SetSubItem(id, 1, text);
    }
    for (int i = 0; i < others; ++i) {
        TreeNodeInfo node;
        const int id = tree->InsertNode(0, node);
        text.Format(u"群組 %d", i);
        tree->SetSubItem(id, 0, text);
    }
    tree->RefreshNodes();
    return tree;
}

// Opening the node of 10,000 children (its closing is not timed).
void BM_TreeExpand(benchmark::State& state) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiTreeCtrl> tree = MakeTree(parent, 10000, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tree->SetNodeCollapsed(1, FALSE);
        state.PauseTiming();
        tree->SetNodeCollapsed(1, TRUE);
        state.ResumeTiming();
    }
    state.counters["nodes"] = tree->GetNodeCount();
    if (tree->GetNodeCount() != 10001 + state.range(0)) state.SkipWithError("the tree does not hold its nodes");
}
BENCHMARK(BM_TreeExpand)->Arg(0)->Arg(40000)->Unit(benchmark::kMicrosecond);

// A full redraw of the view of a tree of 10,000 nodes and `others` more (all open), scrolled to its
// middle.
void BM_TreePaint(benchmark::State& state) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiTreeCtrl> tree = MakeTree(parent, 10000, static_cast<int>(state.range(0)));
    tree->SetNodeCollapsed(1, FALSE);
    tree->GetVScrollBar()->SetCurPos(tree->GetVScrollBar()->m_nMaxRange / 2);
    Canvas canvas(kWidth, kHeight);
    const CRect all(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        tree->UpdateControl(TRUE, TRUE);
        tree->Draw(canvas.dc, all);
    }
    state.counters["nodes"] = tree->GetNodeCount();
    state.counters["rows_drawn"] = tree->GetRowsPainted();
    if (tree->GetRowsPainted() < (kHeight - 28) / 28) state.SkipWithError("no screen of rows was drawn");
}
BENCHMARK(BM_TreePaint)->Arg(0)->Arg(39999)->Unit(benchmark::kMillisecond);

// A tree of `roots` one-column roots, each to take children in the middle of the display order, with
// its picture current.
struct InsertionTree {
    InsertionTree(int roots) : parent(kWidth, kHeight), canvas(kWidth, kHeight) {
        SharedRuntime();
        tree = std::make_unique<CDuiTreeCtrl>(nullptr, &parent);
        tree->SetAttribute(u"header-height", u"28", TRUE);
        tree->SetAttribute(u"row-height", u"28", TRUE);
        tree->SetRect(CRect(0, 0, kWidth, kHeight));
        tree->InsertColumn(-1, u"名稱", 600);
        CString text;
        for (int i = 0; i < roots; ++i) {
            TreeNodeInfo node;
            const int id = tree->InsertNode(0, node);
            text.Format(u"群組 %d", i);
            tree->SetSubItem(id, 0, text);
        }
        tree->RefreshNodes();
        firstParent = roots / 4 + 1;
        parents = roots / 2;
    }

    // One child for the next root of the middle half (in turns), shown and painted: the seconds of the
    // insertion and its paint. The place it goes to is first scrolled into view and the picture made
    // current (not timed). Stops the program when the node did not land after its parent's last
    // descendant or the paint did not show it.
    double InsertAndPaint() {
        const int parentId = firstParent + turn++ % parents;
        const int last = tree->GetLastDescendant(parentId);
        const int expected = (last >= 0 ? last : tree->GetNodeIndex(parentId)) + 1;
        tree->EnsureVisible(tree->GetNodeAt(expected - 1)->nNodeId);
        tree->Draw(canvas.dc, all);
        const int count = tree->GetNodeCount();
        const auto start = std::chrono::steady_clock::now();
        TreeNodeInfo node;
        const int id = tree->InsertNode(parentId, node);
        tree->SetSubItem(id, 0, u"新商品");
        const bool stale = !tree->IsMemDCCurrent();
        tree->Draw(canvas.dc, all);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int row = tree->GetNodeIndex(id);
        if (tree->GetNodeCount() != count + 1 || row != expected || !stale || !tree->IsMemDCCurrent() ||
            tree->GetRowsPainted() == 0 || row < tree->GetFirstRow() || row > tree->GetLastRow()) {
            std::fprintf(stderr,
                         "BM_TreeInsertAndPaint: node %d was not inserted under %d and painted (row %d, rows %d..%d)\n",
                         id, parentId, row, tree->GetFirstRow(), tree->GetLastRow());
            std::abort();
        }
        return seconds;
    }

    CBenchParent parent;
    Canvas canvas;
    const CRect all{0, 0, kWidth, kHeight};
    std::unique_ptr<CDuiTreeCtrl> tree;
    int firstParent = 0;
    int parents = 0;
    int turn = 0;
};

// One node inserted in the middle of a tree of 50,000 nodes and the paint that shows it, in turns with
// the same in a tree of 5,000 nodes.
void BM_TreeInsertAndPaint(benchmark::State& state) {
    InsertionTree large(50000);
    InsertionTree small(5000);
    bench::MeasureInTurns(
        state, [&] { return large.InsertAndPaint(); }, [&] { return small.InsertAndPaint(); }, "nodes_50k", "nodes_5k",
        bench::TimeUnit::Microseconds);
}
BENCHMARK(BM_TreeInsertAndPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A tree of `nodes` one-column nodes built by insertions: `nodes` / 10 roots, then the rest as
// children of the roots of the middle half, one root after another, each with its text. The seconds
// of the build; stops the program when a node does not stand where its insertion put it (each root
// followed by its children in the order they came).
double BuildTreeInTheMiddle(int nodes) {
    CBenchParent parent(kWidth, kHeight);
    SharedRuntime();
    auto tree = std::make_unique<CDuiTreeCtrl>(nullptr, &parent);
    tree->SetAttribute(u"header-height", u"28", TRUE);
    tree->SetAttribute(u"row-height", u"28", TRUE);
    tree->SetRect(CRect(0, 0, kWidth, kHeight));
    tree->InsertColumn(-1, u"名稱", 600);
    const int roots = nodes / 10;
    const int firstParent = roots / 4 + 1;
    const int parents = roots / 2;
    CString text;
    bench::ReturnFreeHeap();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < roots; ++i) {
        TreeNodeInfo node;
        const int id = tree->InsertNode(0, node);
        text.Format(u"群組 %d", i);
        tree->SetSubItem(id, 0, text);
    }
    for (int i = 0; i < nodes - roots; ++i) {
        TreeNodeInfo node;
        const int id = tree->InsertNode(firstParent + i % parents, node);
        text.Format(u"%d", 1101 + i);
        tree->SetSubItem(id, 0, text);
    }
    const double seconds = SecondsSince(start);
    // Child i has the id roots + 1 + i and the parent firstParent + i % parents.
    bool good = tree->GetNodeCount() == nodes;
    int row = 0;
    for (int root = 1; good && root <= roots; ++root) {
        good = tree->GetNodeAt(row++)->nNodeId == root;
        const int first = root - firstParent;
        if (first < 0 || first >= parents) continue;
        for (int child = first; good && child < nodes - roots; child += parents) {
            const TreeNodeInfo* node = tree->GetNodeAt(row++);
            good = node && node->nNodeId == roots + 1 + child && node->nParentId == root;
        }
    }
    if (!good || row != nodes) {
        std::fprintf(
            stderr, "BM_TreeBuildInTurns: the tree of %d nodes does not stand in the order of its insertions\n", nodes);
        std::abort();
    }
    return seconds;
}

// Building 50,000 nodes against 5,000.
void BM_TreeBuildInTurns(benchmark::State& state) {
    const int nodes = static_cast<int>(bench::QuickOr(50000, 5000));
    bench::MeasureInTurns(
        state, [&] { return BuildTreeInTheMiddle(nodes); }, [&] { return BuildTreeInTheMiddle(nodes / 10); },
        "nodes_10x", "nodes_1x");
}
BENCHMARK(BM_TreeBuildInTurns)->UseManualTime()->Iterations(bench::Iterations(7))->Unit(benchmark::kMillisecond);

// An empty list of rows 40 pixels high, at 1920 by 1080.
std::unique_ptr<CDuiListCtrl> MakeList(CBenchParent& parent) {
    SharedRuntime();
    auto list = std::make_unique<CDuiListCtrl>(nullptr, &parent);
    list->SetAttribute(u"row-height", u"40", TRUE);
    list->SetRect(CRect(0, 0, kWidth, kHeight));
    return list;
}

// A list of `rows` rows built with each row inserted before the middle row: the seconds of the build.
// Stops the program when the rows do not stand in the order that gives (bench::MiddleInsertionId).
double BuildListInTheMiddle(int rows) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiListCtrl> list = MakeList(parent);
    CString id;
    bench::ReturnFreeHeap();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        id.Format(u"%d", i);
        list->InsertItem(i / 2, id, u"公告", u"台股盤後資訊", u"13:30", -1, 0, CString(), -1, CString(), u"詳情");
    }
    const double seconds = SecondsSince(start);
    bool good = list->GetRowCount() == rows;
    for (int row = 0; good && row < rows; ++row) {
        good = wtoi16(list->GetRowInfo(row)->strId) == bench::MiddleInsertionId(rows, row);
    }
    if (!good) {
        std::fprintf(stderr, "BM_ListBuildInTurns: the list of %d rows does not stand in the order of its insertions\n",
                     rows);
        std::abort();
    }
    return seconds;
}

// Building 10,000 rows against 1,000.
void BM_ListBuildInTurns(benchmark::State& state) {
    const int rows = static_cast<int>(bench::QuickOr(10000, 2000));
    bench::MeasureInTurns(
        state, [&] { return BuildListInTheMiddle(rows); }, [&] { return BuildListInTheMiddle(rows / 10); }, "rows_10x",
        "rows_1x");
}
BENCHMARK(BM_ListBuildInTurns)->UseManualTime()->Iterations(bench::Iterations(7))->Unit(benchmark::kMillisecond);

// A full redraw of the view of a 10,000-row list, scrolled to its middle.
void BM_ListPaint(benchmark::State& state) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiListCtrl> list = MakeList(parent);
    CString title;
    for (int i = 0; i < 10000; ++i) {
        title.Format(u"公告 %d", i);
        list->InsertItem(-1, CString(), title, u"台股盤後資訊", u"13:30", -1, 0, CString(), -1, CString(), u"詳情");
    }
    list->GetVScrollBar()->SetCurPos(list->GetVScrollBar()->m_nMaxRange / 2);
    Canvas canvas(kWidth, kHeight);
    const CRect all(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        list->UpdateControl(TRUE, TRUE);
        list->Draw(canvas.dc, all);
    }
    state.counters["rows_drawn"] = list->GetRowsPainted();
    if (list->GetRowsPainted() < kHeight / 40) state.SkipWithError("no screen of rows was drawn");
}
BENCHMARK(BM_ListPaint)->Unit(benchmark::kMillisecond);

}  // namespace
