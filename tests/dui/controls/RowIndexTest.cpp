// The row index of the tree: rows inserted anywhere, shown, hidden and given new heights one by one and
// in runs, in a table of insertion patterns, each compared after every step with a plain list of rows
// (display order, keys, tops, the row at a y, the shown rows before a row and the n-th shown row);
// then all rows put in a new order, and more rows inserted into that.
#include "dui/controls/RowIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/dui/controls/ControlTestSupport.h"

namespace {

struct ModelRow {
    int key;
    bool shown;
    int height;
};

// A plain list of rows.
struct Model {
    std::vector<ModelRow> rows;

    int64_t HeightAt(size_t i) const { return rows[i].shown ? rows[i].height : 0; }
};

struct IndexCase {
    const char* name;
    int steps;
    // Where the next row goes, for `size` rows so far.
    int (*place)(SeededChoices& choices, int size);
    // One step in this many changes a row instead of inserting one (0: never).
    int changeEvery;
};

void ExpectSame(const CRowIndex& index, const Model& model) {
    const int n = static_cast<int>(model.rows.size());
    ASSERT_EQ(index.Size(), n);
    std::vector<int> keys;
    for (const ModelRow& row : model.rows) keys.push_back(row.key);
    ASSERT_EQ(index.KeysInOrder(), keys);
    int64_t top = 0;
    int shownBefore = 0;
    for (int row = 0; row < n; ++row) {
        const ModelRow& expected = model.rows[static_cast<size_t>(row)];
        ASSERT_EQ(index.KeyAt(row), expected.key) << "row " << row;
        ASSERT_EQ(index.RowOf(expected.key), row) << "key " << expected.key;
        ASSERT_EQ(index.NextKey(expected.key), row + 1 < n ? model.rows[static_cast<size_t>(row) + 1].key : -1);
        ASSERT_EQ(index.IsShown(row), expected.shown);
        ASSERT_EQ(index.Height(row), model.HeightAt(static_cast<size_t>(row)));
        ASSERT_EQ(index.Top(row), top) << "row " << row;
        ASSERT_EQ(index.ShownBefore(row), shownBefore) << "row " << row;
        const int64_t height = model.HeightAt(static_cast<size_t>(row));
        if (height > 0) {
            // Every y from the row's top to its last line finds it.
            ASSERT_EQ(index.RowBelow(top), row);
            ASSERT_EQ(index.RowBelow(top + height - 1), row);
        }
        if (expected.shown) {
            ASSERT_EQ(index.ShownAt(shownBefore), row);
        }
        top += height;
        shownBefore += expected.shown ? 1 : 0;
    }
    const int64_t total = top;
    ASSERT_EQ(index.TotalHeight(), total);
    ASSERT_EQ(index.ShownCount(), shownBefore);
    EXPECT_EQ(index.RowBelow(total), -1);
    EXPECT_EQ(index.RowBelow(-1), index.RowBelow(0)) << "above the first row: the first row with a height";
    EXPECT_EQ(index.ShownAt(-1), -1);
    EXPECT_EQ(index.ShownAt(shownBefore), -1);
    EXPECT_EQ(index.KeyAt(-1), -1);
    EXPECT_EQ(index.KeyAt(n), -1);
    EXPECT_EQ(index.RowOf(n), -1);
}

class RowIndexTable : public ::testing::TestWithParam<IndexCase> {};

TEST_P(RowIndexTable, AgreesWithAPlainListAfterEveryStep) {
    const IndexCase& param = GetParam();
    SeededChoices choices{12345u};
    CRowIndex index;
    Model model;
    for (int step = 0; step < param.steps; ++step) {
        const int size = static_cast<int>(model.rows.size());
        if (param.changeEvery > 0 && size > 0 && choices.Below(param.changeEvery) == 0) {
            // A row shown or hidden, or given a new height (0 included); or a run of rows at once, some
            // of them left as they are, their positions right in the middle of the batch.
            const int first = choices.Below(size);
            const int run = choices.Below(2) == 0 ? 1 : 1 + choices.Below(std::min(size - first, 30));
            int key = index.KeyAt(first);
            for (int row = first; row < first + run; ++row, key = index.NextKey(key)) {
                ASSERT_EQ(index.RowOf(key), row);
                if (run > 1 && choices.Below(4) == 0) continue;
                ModelRow& changed = model.rows[static_cast<size_t>(row)];
                changed.shown = choices.Below(3) != 0;
                changed.height = choices.Below(40);
                if (run == 1) {
                    index.Set(row, changed.shown, changed.height);
                } else {
                    index.BatchSetKey(key, changed.shown, changed.height);
                }
            }
            index.FinishBatch();
        } else {
            const int row = param.place(choices, size);
            const bool shown = choices.Below(4) != 0;
            const int height = 1 + choices.Below(50);
            ASSERT_EQ(index.Insert(row, shown, height), size) << "a row's key is the rows inserted before it";
            model.rows.insert(model.rows.begin() + row, ModelRow{size, shown, shown ? height : 0});
        }
        ExpectSame(index, model);
        if (HasFatalFailure()) return;
    }
    // Every row set at once agrees too.
    std::vector<int> heights(model.rows.size());
    std::vector<char> shown(model.rows.size());
    for (ModelRow& row : model.rows) {
        row.shown = choices.Below(2) != 0;
        row.height = 1 + choices.Below(30);
        heights[static_cast<size_t>(row.key)] = row.height;
        shown[static_cast<size_t>(row.key)] = row.shown ? 1 : 0;
    }
    index.AssignAll(heights, shown);
    ExpectSame(index, model);
    if (HasFatalFailure()) return;
    // A new order of all rows (a sort), each keeping its height; then further insertions into it.
    for (size_t i = model.rows.size(); i > 1; --i) {
        std::swap(model.rows[i - 1], model.rows[static_cast<size_t>(choices.Below(static_cast<int>(i)))]);
    }
    std::vector<int> keys;
    for (const ModelRow& row : model.rows) keys.push_back(row.key);
    index.Arrange(keys);
    ExpectSame(index, model);
    for (int step = 0; step < 40 && !HasFatalFailure(); ++step) {
        const int size = static_cast<int>(model.rows.size());
        const int row = param.place(choices, size);
        ASSERT_EQ(index.Insert(row, true, 7), size);
        model.rows.insert(model.rows.begin() + row, ModelRow{size, true, 7});
        ExpectSame(index, model);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Insertions, RowIndexTable,
    ::testing::Values(
        IndexCase{"appended", 300, [](SeededChoices&, int size) { return size; }, 0},
        IndexCase{"always first", 300, [](SeededChoices&, int) { return 0; }, 0},
        IndexCase{"always in the middle", 300, [](SeededChoices&, int size) { return size / 2; }, 0},
        IndexCase{"anywhere", 400, [](SeededChoices& choices, int size) { return choices.Below(size + 1); }, 0},
        IndexCase{"anywhere, with rows shown, hidden and resized", 500,
                  [](SeededChoices& choices, int size) { return choices.Below(size + 1); }, 3},
        IndexCase{"after the same few rows, as children of a few parents", 400,
                  [](SeededChoices& choices, int size) { return std::min(size, 1 + choices.Below(4)); }, 5}),
    CaseName<IndexCase>);

TEST(RowIndexTest, AnEmptyIndexHasNoRows) {
    const CRowIndex index;
    EXPECT_EQ(index.Size(), 0);
    EXPECT_EQ(index.TotalHeight(), 0);
    EXPECT_EQ(index.ShownCount(), 0);
    EXPECT_EQ(index.RowBelow(0), -1);
    EXPECT_EQ(index.ShownAt(0), -1);
    EXPECT_EQ(index.KeyAt(0), -1);
    EXPECT_TRUE(index.KeysInOrder().empty());
}

TEST(RowIndexTest, ArrangesAnEmptyIndexAndASingleRow) {
    CRowIndex index;
    index.Arrange({});
    EXPECT_EQ(index.Size(), 0);
    EXPECT_EQ(index.KeyAt(0), -1);
    index.Insert(0, true, 5);
    index.Arrange({0});
    EXPECT_EQ(index.KeysInOrder(), std::vector<int>{0});
    EXPECT_EQ(index.TotalHeight(), 5);
    EXPECT_EQ(index.Insert(0, true, 3), 1);
    EXPECT_EQ(index.KeysInOrder(), (std::vector<int>{1, 0}));
    EXPECT_EQ(index.Top(1), 3);
}

TEST(RowIndexTest, HoldsAHundredThousandRowsEachPutFirst) {
    CRowIndex index;
    for (int i = 0; i < 100000; ++i) index.Insert(0, true, 1);
    EXPECT_EQ(index.RowOf(0), 99999);
    EXPECT_EQ(index.RowOf(99999), 0);
    EXPECT_EQ(index.Top(50000), 50000);
    EXPECT_EQ(index.RowBelow(77777), 77777);
    EXPECT_EQ(index.KeyAt(77777), 100000 - 1 - 77777);
}

}  // namespace
