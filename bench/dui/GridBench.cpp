// The grid control: a full redraw of a 1920 by 1080 grid view (header and every row in view, eight
// columns of text) scrolled to its middle, with 10,000 and with 1,000,000 rows (the two cost the same
// when only the rows in view are laid out and drawn); a scroll step with its redraw; and the sort of
// 100,000 rows by a numeric and by a text column. Each run checks what it measures: the grid holds
// its rows and drew a screen of them, the scroll moved the view, the sort put the column in order.

#include <memory>
#include <string>

#include "bench/dui/BenchSupport.h"
#include "bench/support/BenchMain.h"
#include "dui/controls/DuiGridCtrl.h"
#include "dui/controls/DuiScroll.h"

namespace {

using bench::Canvas;
using bench::CBenchParent;
using bench::SharedRuntime;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kColumns = 8;

// A grid of `rows` quote-like rows: code, name, price, change, volume, time and two more numbers.
std::unique_ptr<CDuiGridCtrl> MakeGrid(CBenchParent& parent, int rows) {
    SharedRuntime();
    auto grid = std::make_unique<CDuiGridCtrl>(nullptr, &parent);
    grid->SetAttribute(u"header-height", u"32", TRUE);
    grid->SetAttribute(u"row-height", u"28", TRUE);
    grid->SetAttribute(u"crsep", u"D0D0D0", TRUE);
    grid->SetAttribute(u"crheader-bk", u"203040", TRUE);
    grid->SetRect(CRect(0, 0, kWidth, kHeight));
    static const char16_t* kTitles[kColumns] = {u"代號", u"名稱", u"成交", u"漲跌", u"總量", u"時間", u"買進", u"賣出"};
    for (const char16_t* title : kTitles) grid->InsertColumn(-1, title, kWidth / kColumns - 2);
    static const char16_t* kNames[] = {u"台積電", u"鴻海", u"聯發科", u"台達電", u"中華電"};
    CString text;
    for (int i = 0; i < rows; ++i) {
        const int row = grid->InsertRow(-1, CString());
        text.Format(u"%d", 1101 + i % 8000);
        grid->SetSubItem(row, 0, text);
        grid->SetSubItem(row, 1, kNames[i % 5]);
        text.Format(u"%d.%d", 100 + i % 900, i % 10);
        grid->SetSubItem(row, 2, text);
        grid->SetSubItem(row, 3, i % 3 ? u"+1.5" : u"-0.5");
        text.Format(u"%d", (i * 7919) % 100000);
        grid->SetSubItem(row, 4, text);
        grid->SetSubItem(row, 5, u"13:30:00");
        grid->SetSubItem(row, 6, u"99.9");
        grid->SetSubItem(row, 7, u"100.0");
    }
    grid->GetVScrollBar()->SetCurPos(grid->GetVScrollBar()->m_nMaxRange / 2);
    return grid;
}

void BM_GridPaint(benchmark::State& state) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiGridCtrl> grid = MakeGrid(parent, static_cast<int>(state.range(0)));
    Canvas canvas(kWidth, kHeight);
    const CRect all(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        grid->UpdateControl(TRUE, TRUE);
        grid->Draw(canvas.dc, all);
    }
    const int drawn = grid->GetLastViewRow() - grid->GetFirstViewRow() + 1;
    state.counters["rows_drawn"] = drawn;
    // A screen of rows from the middle of the whole list.
    if (grid->GetRowCount() != state.range(0) || drawn < (kHeight - 32) / 28 ||
        grid->GetFirstViewRow() < grid->GetRowCount() / 4) {
        state.SkipWithError("the grid did not draw a screen of rows from the middle of its list");
    }
}
BENCHMARK(BM_GridPaint)->Arg(10000)->Arg(bench::QuickOr(1000000, 20000))->Unit(benchmark::kMillisecond);

// One wheel notch down and the redraw it causes.
void BM_GridScrollStep(benchmark::State& state) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiGridCtrl> grid = MakeGrid(parent, static_cast<int>(state.range(0)));
    Canvas canvas(kWidth, kHeight);
    const CRect all(0, 0, kWidth, kHeight);
    int direction = 1;
    for (auto _ : state) {
        const int before = grid->GetFirstViewRow();
        if (!grid->OnControlScroll(TRUE, direction, CPoint(100, 100), 1)) direction = 1 - direction;
        grid->Draw(canvas.dc, all);
        if (grid->GetFirstViewRow() == before && direction == 1) {
            state.SkipWithError("a scroll step did not move the view");
            break;
        }
    }
}
BENCHMARK(BM_GridScrollStep)->Arg(10000)->Arg(bench::QuickOr(1000000, 20000))->Unit(benchmark::kMillisecond);

// Sorting 100,000 rows: numbers (with marks removed) and Chinese texts, each from the same order.
void BM_GridSort(benchmark::State& state) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiGridCtrl> grid = MakeGrid(parent, static_cast<int>(bench::QuickOr(100000, 5000)));
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        grid->SortColumn(column, CDuiGridCtrl::kSortAscending);
        state.PauseTiming();
        // The first rows in order (numbers by value, texts as the grid compares them: the same names
        // come together).
        const CString first = grid->GetSubItem(0, column)->strTitle;
        const CString second = grid->GetSubItem(1, column)->strTitle;
        const bool ordered = column == 4 ? wtoi16(first) <= wtoi16(second) : first == second;
        grid->SortColumn(0, CDuiGridCtrl::kSortDescending);
        state.ResumeTiming();
        if (!ordered) {
            state.SkipWithError("the sorted column is not in order");
            break;
        }
    }
}
BENCHMARK(BM_GridSort)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
