// The grid control: a full redraw of a 1920 by 1080 grid view (header and every row in view, eight
// columns of text) scrolled to its middle, with 10,000 and with 1,000,000 rows (the two cost the same
// when only the rows in view are laid out and drawn); a scroll step with its redraw; and the sort of
// 100,000 rows by a numeric and by a text column. Each run checks what it measures: the grid holds
// its rows and drew a screen of them, the scroll moved the view, the sort put the column in order.
//
// Growth, each in turns with the same work at a tenth of the size (bench/support/InTurns.h): a grid of
// 10,000 rows built through InsertRow (appended, and each row inserted in the middle), against 1,000;
// a grid of 10,000 rows loaded from its XML, against 1,000; the sort of 10,000 rows by a numeric and
// by a text column, against 1,000. Building and loading grow linearly when an insertion costs no more
// in a larger grid (ratio <= 12 for 10x the rows); a sort grows as n log n (10 log(10n) / log(n):
// about 13.3 for 1,000 against 10,000 rows). Each run checks that the grid reached its row count, that
// the rows stand in the order their insertions give, and that the sorted column is in order. Each
// timed run starts from a heap handed back to the system (bench::ReturnFreeHeap).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/dui/BenchSupport.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InTurns.h"
#include "dui/controls/DuiGridCtrl.h"
#include "dui/controls/DuiScroll.h"

namespace {

using bench::Canvas;
using bench::CBenchParent;
using bench::SharedRuntime;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kColumns = 8;

const char16_t* const kTitles[kColumns] = {u"代號", u"名稱", u"成交", u"漲跌", u"總量", u"時間", u"買進", u"賣出"};
const char16_t* const kNames[] = {u"台積電", u"鴻海", u"聯發科", u"台達電", u"中華電"};

// The cell texts of quote-like row `i`: code, name, price, change, volume, time and two more numbers.
CString CellText(int i, int column) {
    CString text;
    switch (column) {
        case 0:
            text.Format(u"%d", 1101 + i % 8000);
            break;
        case 1:
            text = kNames[i % 5];
            break;
        case 2:
            text.Format(u"%d.%d", 100 + i % 900, i % 10);
            break;
        case 3:
            text = i % 3 ? u"+1.5" : u"-0.5";
            break;
        case 4:
            text.Format(u"%d", (i * 7919) % 100000);
            break;
        case 5:
            text = u"13:30:00";
            break;
        case 6:
            text = u"99.9";
            break;
        default:
            text = u"100.0";
            break;
    }
    return text;
}

// An empty grid of the eight columns, at 1920 by 1080.
std::unique_ptr<CDuiGridCtrl> MakeEmptyGrid(CBenchParent& parent) {
    SharedRuntime();
    auto grid = std::make_unique<CDuiGridCtrl>(nullptr, &parent);
    grid->SetAttribute(u"header-height", u"32", TRUE);
    grid->SetAttribute(u"row-height", u"28", TRUE);
    grid->SetAttribute(u"crsep", u"D0D0D0", TRUE);
    grid->SetAttribute(u"crheader-bk", u"203040", TRUE);
    grid->SetRect(CRect(0, 0, kWidth, kHeight));
    for (const char16_t* title : kTitles) grid->InsertColumn(-1, title, kWidth / kColumns - 2);
    return grid;
}

// Row `i` of quote-like texts, inserted before `index` (-1: appended) with the id `i`.
void InsertQuoteRow(CDuiGridCtrl& grid, int index, int i) {
    CString id;
    id.Format(u"%d", i);
    const int row = grid.InsertRow(index, id);
    for (int column = 0; column < kColumns; ++column) grid.SetSubItem(row, column, CellText(i, column));
}

// A grid of `rows` quote-like rows, scrolled to its middle.
std::unique_ptr<CDuiGridCtrl> MakeGrid(CBenchParent& parent, int rows) {
    std::unique_ptr<CDuiGridCtrl> grid = MakeEmptyGrid(parent);
    for (int i = 0; i < rows; ++i) InsertQuoteRow(*grid, -1, i);
    grid->GetVScrollBar()->SetCurPos(grid->GetVScrollBar()->m_nMaxRange / 2);
    return grid;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// ---- Growth, in turns with a tenth of the size -----------------------------------------------------------

constexpr int kGrowthRows = 10000;
constexpr int kGrowthQuickRows = 2000;

int GrowthRows() { return static_cast<int>(bench::QuickOr(kGrowthRows, kGrowthQuickRows)); }

// Where the rows of a build go: appended, or each before the middle row.
enum class Placement { End, Middle };

// The id of the row at `row` after `rows` rows with the ids 0, 1, ... were placed.
int ExpectedId(Placement placement, int rows, int row) {
    return placement == Placement::End ? row : bench::MiddleInsertionId(rows, row);
}

// Stops the program when the grid does not hold `rows` rows in the order their insertions give, with
// their cells.
void CheckBuiltGrid(CDuiGridCtrl& grid, Placement placement, int rows, const char* what) {
    bool good = grid.GetRowCount() == rows;
    for (int row = 0; good && row < rows; ++row) {
        const int id = ExpectedId(placement, rows, row);
        const GridRowInfo* info = grid.GetRowInfo(row);
        const GridItemInfo* cell = grid.GetSubItem(row, 4);
        good = info && wtoi16(info->strId) == id && cell && cell->strTitle == CellText(id, 4);
    }
    if (!good) {
        std::fprintf(stderr, "%s: the grid does not hold its %d rows in the order of their insertion (%d rows)\n", what,
                     rows, grid.GetRowCount());
        std::abort();
    }
}

// A grid of `rows` quote-like rows built through InsertRow and SetSubItem: the seconds of the build.
double BuildGrid(Placement placement, int rows) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiGridCtrl> grid = MakeEmptyGrid(parent);
    bench::ReturnFreeHeap();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) InsertQuoteRow(*grid, placement == Placement::End ? -1 : i / 2, i);
    const double seconds = SecondsSince(start);
    CheckBuiltGrid(*grid, placement, rows, "BM_GridBuildInTurns");
    return seconds;
}

// Building 10,000 rows against 1,000: appended (0) and in the middle (1).
void BM_GridBuildInTurns(benchmark::State& state) {
    const auto placement = static_cast<Placement>(state.range(0));
    const int rows = GrowthRows();
    bench::MeasureInTurns(
        state, [&] { return BuildGrid(placement, rows); }, [&] { return BuildGrid(placement, rows / 10); }, "rows_10x",
        "rows_1x");
}
BENCHMARK(BM_GridBuildInTurns)
    ->Arg(static_cast<int>(Placement::End))
    ->Arg(static_cast<int>(Placement::Middle))
    ->UseManualTime()
    ->Iterations(bench::Iterations(7))
    ->Unit(benchmark::kMillisecond);

// The XML of a grid of the eight columns and `rows` quote-like rows.
std::string GridXml(int rows) {
    std::string xml = "<gridctrl header-height=\"32\" row-height=\"28\" crsep=\"D0D0D0\">";
    for (const char16_t* title : kTitles) xml += "<column title=\"" + CString(title).ToUtf8() + "\" width=\"238\"/>";
    for (int i = 0; i < rows; ++i) {
        xml += "<row id=\"" + std::to_string(i) + "\">";
        for (int column = 0; column < kColumns; ++column) {
            xml += "<item title=\"" + CellText(i, column).ToUtf8() + "\"/>";
        }
        xml += "</row>";
    }
    return xml + "</gridctrl>";
}

// A parsed grid element of `rows` rows and the seconds of loading a new grid from it.
struct GridXmlLoad {
    explicit GridXmlLoad(int rows) : rows(rows) {
        SharedRuntime();
        if (!doc.LoadString(CString::FromUtf8(GridXml(rows)))) {
            std::fprintf(stderr, "BM_GridLoadXmlInTurns: the grid's XML does not parse\n");
            std::abort();
        }
    }
    double Load() {
        CBenchParent parent(kWidth, kHeight);
        auto grid = std::make_unique<CDuiGridCtrl>(nullptr, &parent);
        grid->SetRect(CRect(0, 0, kWidth, kHeight));
        bench::ReturnFreeHeap();
        const auto start = std::chrono::steady_clock::now();
        const BOOL loaded = grid->Load(doc.Child(u"gridctrl"), TRUE);
        const double seconds = SecondsSince(start);
        if (!loaded || grid->GetColumnCount() != kColumns) {
            std::fprintf(stderr, "BM_GridLoadXmlInTurns: the grid did not load its columns\n");
            std::abort();
        }
        CheckBuiltGrid(*grid, Placement::End, rows, "BM_GridLoadXmlInTurns");
        return seconds;
    }
    int rows;
    DuiXmlDocument doc;
};

void BM_GridLoadXmlInTurns(benchmark::State& state) {
    GridXmlLoad large(GrowthRows());
    GridXmlLoad small(GrowthRows() / 10);
    bench::MeasureInTurns(
        state, [&] { return large.Load(); }, [&] { return small.Load(); }, "rows_10x", "rows_1x");
}
BENCHMARK(BM_GridLoadXmlInTurns)->UseManualTime()->Iterations(bench::Iterations(7))->Unit(benchmark::kMillisecond);

// A grid of `rows` rows to sort by a column, from the same order each time.
struct GridSortRun {
    GridSortRun(int rows, int column)
        : parent(kWidth, kHeight), grid(MakeGrid(parent, rows)), rows(rows), column(column) {}

    // The sort, timed; then the column checked in order and the rows put back in the order the sort
    // starts from (by code, descending).
    double Sort() {
        bench::ReturnFreeHeap();
        const auto start = std::chrono::steady_clock::now();
        grid->SortColumn(column, CDuiGridCtrl::kSortAscending);
        const double seconds = SecondsSince(start);
        bool ordered = grid->GetRowCount() == rows;
        for (int row = 1; ordered && row < grid->GetRowCount(); ++row) {
            const CString& before = grid->GetSubItem(row - 1, column)->strTitle;
            const CString& after = grid->GetSubItem(row, column)->strTitle;
            ordered = column == 4 ? wtoi16(before) <= wtoi16(after) : !(after.View() < before.View());
        }
        if (!ordered) {
            std::fprintf(stderr, "BM_GridSortInTurns: column %d of %d rows is not in order\n", column,
                         grid->GetRowCount());
            std::abort();
        }
        grid->SortColumn(0, CDuiGridCtrl::kSortDescending);
        return seconds;
    }

    CBenchParent parent;
    std::unique_ptr<CDuiGridCtrl> grid;
    int rows;
    int column;
};

// Sorting 10,000 rows against 1,000 by the volume (numbers, 4) and by the name (texts, 1).
void BM_GridSortInTurns(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    GridSortRun large(GrowthRows(), column);
    GridSortRun small(GrowthRows() / 10, column);
    bench::MeasureInTurns(
        state, [&] { return large.Sort(); }, [&] { return small.Sort(); }, "rows_10x", "rows_1x");
}
BENCHMARK(BM_GridSortInTurns)
    ->Arg(4)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(bench::Iterations(7))
    ->Unit(benchmark::kMillisecond);

}  // namespace
