// CRowIndex: the running tops of rows of differing heights, some of them hidden (height 0, not
// counted), kept as two Fenwick trees over the rows in display order. A row's top, the row at a given
// y, the number of shown rows before a row and the n-th shown row each cost O(log n), and one row's
// change (shown, hidden, a new height) costs O(log n): a control with tens of thousands of rows lays
// out and hit-tests only what changes or what is in view.
#pragma once

#include <cstdint>
#include <vector>

class CRowIndex {
public:
    // Rows 0..n-1 with their heights and whether each is shown (a hidden row counts as height 0).
    void Assign(const std::vector<int>& heights, const std::vector<char>& shown) {
        const size_t n = heights.size();
        m_height.assign(n + 1, 0);
        m_count.assign(n + 1, 0);
        m_rowHeight.assign(n, 0);
        m_rowShown.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            m_rowHeight[i] = shown[i] ? heights[i] : 0;
            m_rowShown[i] = shown[i] ? 1 : 0;
            m_height[i + 1] += m_rowHeight[i];
            m_count[i + 1] += m_rowShown[i];
            const size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
            if (parent <= n) {
                m_height[parent] += m_height[i + 1];
                m_count[parent] += m_count[i + 1];
            }
        }
    }

    int Size() const { return static_cast<int>(m_rowHeight.size()); }

    // Shows the row at `height`, or hides it.
    void Set(int row, bool shown, int height) {
        const int64_t newHeight = shown ? height : 0;
        const int newCount = shown ? 1 : 0;
        const int64_t dh = newHeight - m_rowHeight[static_cast<size_t>(row)];
        const int dc = newCount - m_rowShown[static_cast<size_t>(row)];
        if (dh == 0 && dc == 0) return;
        m_rowHeight[static_cast<size_t>(row)] = newHeight;
        m_rowShown[static_cast<size_t>(row)] = static_cast<char>(newCount);
        for (size_t i = static_cast<size_t>(row) + 1; i < m_height.size(); i += i & (~i + 1)) {
            m_height[i] += dh;
            m_count[i] += dc;
        }
    }

    bool IsShown(int row) const { return m_rowShown[static_cast<size_t>(row)] != 0; }
    int64_t Height(int row) const { return m_rowHeight[static_cast<size_t>(row)]; }

    // The height of rows 0..row-1 (the top of `row`).
    int64_t Top(int row) const {
        int64_t sum = 0;
        for (size_t i = static_cast<size_t>(row); i > 0; i -= i & (~i + 1)) sum += m_height[i];
        return sum;
    }
    // The shown rows among 0..row-1.
    int ShownBefore(int row) const {
        int sum = 0;
        for (size_t i = static_cast<size_t>(row); i > 0; i -= i & (~i + 1)) sum += m_count[i];
        return sum;
    }
    int64_t TotalHeight() const { return Top(Size()); }
    int ShownCount() const { return ShownBefore(Size()); }

    // The first row whose bottom lies below `y` (its top + height > y); -1 when none. Such a row is
    // always shown: hidden rows have no height.
    int RowBelow(int64_t y) const {
        size_t pos = 0;
        int64_t rest = y;
        for (size_t step = HighBit(); step > 0; step >>= 1) {
            if (pos + step < m_height.size() && m_height[pos + step] <= rest) {
                pos += step;
                rest -= m_height[pos];
            }
        }
        return pos < m_rowHeight.size() ? static_cast<int>(pos) : -1;
    }
    // The shown row at position `k` among the shown rows (0 first); -1 when none.
    int ShownAt(int k) const {
        if (k < 0) return -1;
        size_t pos = 0;
        int rest = k;
        for (size_t step = HighBit(); step > 0; step >>= 1) {
            if (pos + step < m_count.size() && m_count[pos + step] <= rest) {
                pos += step;
                rest -= m_count[pos];
            }
        }
        return pos < m_rowShown.size() ? static_cast<int>(pos) : -1;
    }

private:
    size_t HighBit() const {
        size_t step = 1;
        while (step * 2 < m_height.size()) step *= 2;
        return m_height.size() > 1 ? step : 0;
    }

    std::vector<int64_t> m_height;  // Fenwick sums of the heights, 1-based
    std::vector<int> m_count;       // Fenwick sums of the shown flags, 1-based
    std::vector<int64_t> m_rowHeight;
    std::vector<char> m_rowShown;
};
