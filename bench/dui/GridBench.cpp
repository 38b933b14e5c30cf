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
// the rows stand in the order their insertions give, and, for a sort, that it holds the same rows with
// their cells, the column in order and rows of equal titles in the order they had. Each timed build
// and load starts from a heap handed back to the system (bench::ReturnFreeHeap); each sort runs both from such
// a heap and from the heap as the run before left it, as a user's sorts meet it.
//
// And the order a program meets: a grid of 10,000 rows built, then one of 1,000, on the heap as glibc
// leaves it, with the page faults of each build and the price of one first write to a fresh page.

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// Where a timed run starts: from a heap handed back to the system (bench::ReturnFreeHeap), or from the
// heap as the runs before left it, as in a user's program.
enum class Heap { Returned, AsLeft };

// The minor page faults of this thread so far (a first touch of a page, among others).
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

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

struct TimedBuild {
    double seconds;     // wall time
    double cpuSeconds;  // the thread's CPU time
    long faults;
};

// A grid of `rows` quote-like rows built through InsertRow and SetSubItem from the heap as `heap`
// says: the seconds and the page faults of the build.
TimedBuild BuildGrid(Placement placement, int rows, Heap heap, const char* what) {
    CBenchParent parent(kWidth, kHeight);
    std::unique_ptr<CDuiGridCtrl> grid = MakeEmptyGrid(parent);
    if (heap == Heap::Returned) bench::ReturnFreeHeap();
    const long faults = MinorFaults();
    const double cpuStart = bench::ThreadSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) InsertQuoteRow(*grid, placement == Placement::End ? -1 : i / 2, i);
    const TimedBuild build{SecondsSince(start), bench::ThreadSeconds() - cpuStart, MinorFaults() - faults};
    CheckBuiltGrid(*grid, placement, rows, what);
    return build;
}

// Building 10,000 rows against 1,000: appended (0) and in the middle (1).
void BM_GridBuildInTurns(benchmark::State& state) {
    const auto placement = static_cast<Placement>(state.range(0));
    const int rows = GrowthRows();
    bench::MeasureInTurns(
        state, [&] { return BuildGrid(placement, rows, Heap::Returned, "BM_GridBuildInTurns").seconds; },
        [&] { return BuildGrid(placement, rows / 10, Heap::Returned, "BM_GridBuildInTurns").seconds; }, "rows_10x",
        "rows_1x");
}
BENCHMARK(BM_GridBuildInTurns)
    ->Arg(static_cast<int>(Placement::End))
    ->Arg(static_cast<int>(Placement::Middle))
    ->UseManualTime()
    ->Iterations(bench::Iterations(7))
    ->Unit(benchmark::kMillisecond);

// ---- A small grid after a big one, as a program meets them ---------------------------------------------

// The seconds (the thread's CPU) of one first write to a fresh page: each page of a new anonymous
// mapping written once.
double SecondsPerFreshPage() {
    constexpr size_t kPages = 4096;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "BM_GridBuildBigThenSmall: no memory to time a first write to a page\n");
        std::abort();
    }
    madvise(memory, kPages * page, MADV_NOHUGEPAGE);  // one fault a page, whatever the system's default
    volatile char* bytes = static_cast<char*>(memory);
    const long faults = MinorFaults();
    const double start = bench::ThreadSeconds();
    for (size_t i = 0; i < kPages; ++i) bytes[i * page] = 1;
    const double seconds = bench::ThreadSeconds() - start;
    const long taken = MinorFaults() - faults;
    munmap(memory, kPages * page);
    if (taken < static_cast<long>(kPages) / 2) {
        std::fprintf(stderr, "BM_GridBuildBigThenSmall: %ld faults for %zu fresh pages\n", taken, kPages);
        std::abort();
    }
    return seconds / static_cast<double>(taken);
}

// A grid of 10,000 rows built, then one of 1,000 (each appended, each grid gone before the next), in
// that order only, as a program builds a small grid after a big one; the heap is never handed back.
// Timed in the thread's CPU time (the two builds differ 50-fold, and on a loaded machine a long run
// waits for a core more often than a short one). Beside the times and their ratio: the page faults of
// each build, the time of one first write to a fresh page in this process (fresh_page_us), and the
// share of the big build's time that its faults take at that price. Run with glibc keeping the pages
// it frees (GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.mmap_threshold=33554432)
// it shows the same builds without the page handling: no faults, and the two builds' own ratio.
void BM_GridBuildBigThenSmall(benchmark::State& state) {
    const int rows = GrowthRows();
    SharedRuntime();
    // The pair once untimed: the heap then stands as such a pair leaves it, whatever ran before.
    BuildGrid(Placement::End, rows, Heap::AsLeft, "BM_GridBuildBigThenSmall");
    BuildGrid(Placement::End, rows / 10, Heap::AsLeft, "BM_GridBuildBigThenSmall");
    double perPage = 0, big = 0, small = 0;
    long bigFaults = 0, smallFaults = 0;
    int n = 0;
    for (auto _ : state) {
        perPage += SecondsPerFreshPage();
        const TimedBuild large = BuildGrid(Placement::End, rows, Heap::AsLeft, "BM_GridBuildBigThenSmall");
        const TimedBuild tenth = BuildGrid(Placement::End, rows / 10, Heap::AsLeft, "BM_GridBuildBigThenSmall");
        state.SetIterationTime(large.cpuSeconds);
        big += large.cpuSeconds;
        small += tenth.cpuSeconds;
        bigFaults += large.faults;
        smallFaults += tenth.faults;
        ++n;
    }
    state.counters["rows_10x_ms"] = big / n * 1e3;
    state.counters["rows_1x_ms"] = small / n * 1e3;
    state.counters["ratio"] = big / small;
    state.counters["faults_10x"] = static_cast<double>(bigFaults) / n;
    state.counters["faults_1x"] = static_cast<double>(smallFaults) / n;
    perPage /= n;
    state.counters["fresh_page_us"] = perPage * 1e6;
    state.counters["fault_share_10x"] = static_cast<double>(bigFaults) * perPage / big;
}
BENCHMARK(BM_GridBuildBigThenSmall)->UseManualTime()->Iterations(bench::Iterations(7))->Unit(benchmark::kMillisecond);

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
    GridSortRun(int rows, int column, Heap heap)
        : parent(kWidth, kHeight), grid(MakeGrid(parent, rows)), rows(rows), column(column), heap(heap) {}

    // The order of two titles of the column as the sort orders them: < 0, 0 (a tie) or > 0.
    int Order(const CString& a, const CString& b) const {
        if (column != 4) return a.View().compare(b.View());
        const int x = wtoi16(a), y = wtoi16(b);
        return (x > y) - (x < y);
    }

    // The sort, timed in the thread's CPU time (a sort of 1,000 rows takes a tenth of a millisecond, and
    // on a loaded machine the wall time of such a short run is mostly waiting for a core) and its page
    // faults counted; then the rows checked: the same rows, the column in order, and rows of equal
    // titles in the order they had before (the sort is stable); then put back in the order the sort
    // starts from (by code, descending).
    double Sort() {
        std::vector<int> before(static_cast<size_t>(rows));  // each row's place before the sort, by id
        for (int row = 0; row < grid->GetRowCount(); ++row) {
            before[static_cast<size_t>(wtoi16(grid->GetRowInfo(row)->strId))] = row;
        }
        if (heap == Heap::Returned) bench::ReturnFreeHeap();
        const long faultsBefore = MinorFaults();
        const double start = bench::ThreadSeconds();
        grid->SortColumn(column, CDuiGridCtrl::kSortAscending);
        const double seconds = bench::ThreadSeconds() - start;
        faults += MinorFaults() - faultsBefore;
        ++sorts;
        std::vector<char> seen(static_cast<size_t>(rows));
        bool ordered = grid->GetRowCount() == rows;
        for (int row = 0; ordered && row < rows; ++row) {
            const int id = wtoi16(grid->GetRowInfo(row)->strId);
            const CString& title = grid->GetSubItem(row, column)->strTitle;
            ordered = id >= 0 && id < rows && !seen[static_cast<size_t>(id)] && title == CellText(id, column);
            if (ordered) seen[static_cast<size_t>(id)] = 1;
            if (ordered && row > 0) {
                const int previousId = wtoi16(grid->GetRowInfo(row - 1)->strId);
                const int order = Order(grid->GetSubItem(row - 1, column)->strTitle, title);
                ordered = order < 0 ||
                          (order == 0 && before[static_cast<size_t>(previousId)] < before[static_cast<size_t>(id)]);
            }
        }
        if (!ordered) {
            std::fprintf(stderr, "BM_GridSortInTurns: column %d of %d rows is not in order, or ties moved\n", column,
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
    Heap heap;
    long faults = 0;  // the page faults of the timed sorts
    int sorts = 0;
};

// Sorting 10,000 rows against 1,000 by the volume (numbers, 4) and by the name (texts, 1), each from a
// returned heap and from the heap as left.
void BM_GridSortInTurns(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const auto heap = static_cast<Heap>(state.range(1));
    GridSortRun large(GrowthRows(), column, heap);
    GridSortRun small(GrowthRows() / 10, column, heap);
    bench::MeasureInTurns(
        state, [&] { return large.Sort(); }, [&] { return small.Sort(); }, "rows_10x", "rows_1x");
    if (large.sorts > 0 && small.sorts > 0) {
        state.counters["faults_10x"] = static_cast<double>(large.faults) / large.sorts;
        state.counters["faults_1x"] = static_cast<double>(small.faults) / small.sorts;
    }
}
BENCHMARK(BM_GridSortInTurns)
    ->ArgsProduct({{4, 1}, {static_cast<int>(Heap::Returned), static_cast<int>(Heap::AsLeft)}})
    ->UseManualTime()
    ->Iterations(bench::Iterations(7))
    ->Unit(benchmark::kMillisecond);

}  // namespace
