// CRowStore: the records of a control's rows (the grid's, the list's), reached by their row number in
// display order as a vector's elements are, but inserted anywhere without moving the others. A record
// stays where it was first put, in the order of insertion (a deque, so its address never changes);
// the display order is a CRowIndex over the records' keys (a key is the number of records inserted
// before it). An insertion anywhere and a record's row number cost O(log n) expected, the record at
// a row number O(log n): building a control of n rows, by appending or in the middle, costs
// O(n log n), where a vector of records moved the whole tail at every insertion in the middle.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "dui/controls/RowIndex.h"

template <class Row>
class CRowStore {
public:
    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }

    // The record at a row number (0 <= row < size()).
    Row& operator[](size_t row) { return m_records[static_cast<size_t>(m_order.KeyAt(static_cast<int>(row)))]; }
    const Row& operator[](size_t row) const {
        return m_records[static_cast<size_t>(m_order.KeyAt(static_cast<int>(row)))];
    }

    // Puts a record before `row`, or at the end when `row` is negative or past it; the row it now has.
    int Insert(int row, Row&& record) {
        const int count = static_cast<int>(m_records.size());
        if (row < 0 || row > count) row = count;
        m_records.push_back(std::move(record));
        m_order.Insert(row, true, 0);
        return row;
    }

    // Every record, in the order of insertion (not the display order): for what touches each row alike.
    std::deque<Row>& Records() { return m_records; }
    const std::deque<Row>& Records() const { return m_records; }

    // The keys of the rows in display order, in O(n); a record by its key.
    std::vector<int> KeysInOrder() const { return m_order.KeysInOrder(); }
    Row& AtKey(int key) { return m_records[static_cast<size_t>(key)]; }
    const Row& AtKey(int key) const { return m_records[static_cast<size_t>(key)]; }

    // Puts the rows in a new display order, given as the keys of all rows (a permutation of
    // KeysInOrder()), in O(n).
    void Arrange(const std::vector<int>& keysInOrder) { m_order.Arrange(keysInOrder); }

private:
    std::deque<Row> m_records;  // by key
    CRowIndex m_order;          // display order of the keys; heights are not used
};
