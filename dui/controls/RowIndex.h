// CRowIndex: the rows of a control in display order, each of its own height and shown or hidden (a
// hidden row counts as height 0 and is not counted among the shown rows). A row inserted anywhere gets a
// key, the number of rows inserted before it, which stays its key wherever later insertions move it.
//
// The rows are the in-order sequence of a treap (a binary search tree by position, balanced by a
// priority derived from each key); every tree node keeps the number of rows, of shown rows and the sum of
// heights of its subtree. Inserting a row, a row's display index and its key, one row's change, a row's
// top, the row at a given y, the number of shown rows before a row and the n-th shown row each cost
// O(log n) expected, whatever the order of insertions: a control with tens of thousands of rows inserts,
// lays out and hit-tests only what changes or what is in view. A new order of all rows (a sort) is built
// at once in O(n) (Arrange).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CRowIndex {
public:
    int Size() const { return static_cast<int>(m_node.size()); }

    // A new row before the row at `row` (0 <= row <= Size()); its key (the rows inserted before it).
    int Insert(int row, bool shown, int height) {
        const int key = Size();
        Node fresh;
        fresh.priority = Priority(static_cast<uint32_t>(key));
        fresh.shown = shown ? 1 : 0;
        fresh.height = shown ? height : 0;
        fresh.count = 1;
        fresh.shownCount = fresh.shown;
        fresh.heightSum = fresh.height;
        m_node.push_back(fresh);
        if (m_root < 0) {
            m_root = key;
            return key;
        }
        // Down to the empty place at the position; every subtree on the way takes the row.
        int at = m_root;
        int rest = row;
        for (;;) {
            Node& node = m_node[static_cast<size_t>(at)];
            node.count += 1;
            node.shownCount += fresh.shown;
            node.heightSum += fresh.height;
            const int before = CountOf(node.left);
            int& next = rest <= before ? node.left : node.right;
            if (rest > before) rest -= before + 1;
            if (next < 0) {
                next = key;
                m_node[static_cast<size_t>(key)].parent = at;
                break;
            }
            at = next;
        }
        // Up while its priority outranks its parent's.
        while (m_node[static_cast<size_t>(key)].parent >= 0 &&
               m_node[static_cast<size_t>(key)].priority > m_node[static_cast<size_t>(Parent(key))].priority) {
            RotateUp(key);
        }
        return key;
    }

    // Every row's shown flag and height at once, by key, in O(n).
    void AssignAll(const std::vector<int>& heightByKey, const std::vector<char>& shownByKey) {
        for (size_t key = 0; key < m_node.size(); ++key) {
            Node& node = m_node[key];
            node.shown = shownByKey[key] ? 1 : 0;
            node.height = node.shown ? heightByKey[key] : 0;
        }
        PullAll();
    }

    // Puts the rows in a new display order, given as the keys of all rows in that order (a permutation
    // of KeysInOrder()), in O(n); each row keeps its shown flag and height. The tree is built from the
    // sequence as the one treap its priorities give (a stack along its right spine), so its depth stays
    // what insertions would have given. A node's subtree is whole when it leaves the spine, and its sums
    // are finished then from its children, which were finished just before: the pass reads each node
    // once, in the order of the sequence, and the next nodes are fetched ahead (the nodes lie by key,
    // so after a sort the sequence reaches them all over the index).
    void Arrange(const std::vector<int>& keysInOrder) {
        constexpr size_t kAhead = 8;
        std::vector<int> spine;
        for (size_t i = 0; i < keysInOrder.size(); ++i) {
            if (i + kAhead < keysInOrder.size()) {
                __builtin_prefetch(&m_node[static_cast<size_t>(keysInOrder[i + kAhead])], 1);
            }
            const int key = keysInOrder[i];
            // The spine's nodes of lower priority become the new node's left subtree: each is whole.
            int below = -1;
            while (!spine.empty() && m_node[static_cast<size_t>(spine.back())].priority < Priority(key)) {
                below = spine.back();
                spine.pop_back();
                Pull(below);
            }
            Node& node = m_node[static_cast<size_t>(key)];
            node.left = below;
            node.right = -1;
            node.stale = 0;
            if (below >= 0) m_node[static_cast<size_t>(below)].parent = key;
            node.parent = spine.empty() ? -1 : spine.back();
            if (!spine.empty()) m_node[static_cast<size_t>(spine.back())].right = key;
            spine.push_back(key);
        }
        m_root = spine.empty() ? -1 : spine.front();
        while (!spine.empty()) {
            Pull(spine.back());
            spine.pop_back();
        }
    }

    // The keys of the rows in display order, in O(n).
    std::vector<int> KeysInOrder() const {
        std::vector<int> keys;
        keys.reserve(m_node.size());
        std::vector<int> stack;
        for (int at = m_root; at >= 0 || !stack.empty();) {
            if (at >= 0) {
                // The right subtree comes after the left one: its node is fetched meanwhile.
                const Node& node = m_node[static_cast<size_t>(at)];
                if (node.right >= 0) __builtin_prefetch(&m_node[static_cast<size_t>(node.right)]);
                stack.push_back(at);
                at = node.left;
            } else {
                at = stack.back();
                stack.pop_back();
                keys.push_back(at);
                at = m_node[static_cast<size_t>(at)].right;
            }
        }
        return keys;
    }

    // The key of the row at a display index, and the display index of a key; -1 outside.
    int KeyAt(int row) const {
        if (row < 0 || row >= Size()) return -1;
        int at = m_root;
        int rest = row;
        for (;;) {
            const Node& node = m_node[static_cast<size_t>(at)];
            const int before = CountOf(node.left);
            if (rest < before) {
                at = node.left;
            } else if (rest == before) {
                return at;
            } else {
                rest -= before + 1;
                at = node.right;
            }
        }
    }
    int RowOf(int key) const {
        if (key < 0 || key >= Size()) return -1;
        int row = CountOf(m_node[static_cast<size_t>(key)].left);
        for (int at = key, up = Parent(key); up >= 0; at = up, up = Parent(up)) {
            const Node& parent = m_node[static_cast<size_t>(up)];
            if (parent.right == at) row += CountOf(parent.left) + 1;
        }
        return row;
    }

    // The key of the row after the row with the key, -1 after the last; a walk over k rows in display
    // order costs O(k + log n).
    int NextKey(int key) const {
        int at = m_node[static_cast<size_t>(key)].right;
        if (at >= 0) {
            while (m_node[static_cast<size_t>(at)].left >= 0) at = m_node[static_cast<size_t>(at)].left;
            return at;
        }
        at = key;
        int up = Parent(at);
        while (up >= 0 && m_node[static_cast<size_t>(up)].right == at) {
            at = up;
            up = Parent(up);
        }
        return up;
    }

    // Shows the row with the key at `height`, or hides it.
    void SetKey(int key, bool shown, int height) {
        Node& node = m_node[static_cast<size_t>(key)];
        const int newShown = shown ? 1 : 0;
        const int newHeight = shown ? height : 0;
        const int dc = newShown - node.shown;
        const int64_t dh = static_cast<int64_t>(newHeight) - node.height;
        if (dc == 0 && dh == 0) return;
        node.shown = static_cast<char>(newShown);
        node.height = newHeight;
        for (int at = key; at >= 0; at = Parent(at)) {
            Node& up = m_node[static_cast<size_t>(at)];
            up.shownCount += dc;
            up.heightSum += dh;
        }
    }
    void Set(int row, bool shown, int height) { SetKey(KeyAt(row), shown, height); }

    // Many rows at once (a subtree opened or closed): each BatchSetKey changes one row's own flag and
    // height and marks the tree nodes above it; FinishBatch then brings the sums of the marked nodes up
    // to date, each once, so k neighbouring rows cost O(k + log n). Between the two only the positions
    // (KeyAt, RowOf, NextKey) are right; heights, tops and shown counts wait for FinishBatch.
    void BatchSetKey(int key, bool shown, int height) {
        Node& node = m_node[static_cast<size_t>(key)];
        node.shown = shown ? 1 : 0;
        node.height = shown ? height : 0;
        for (int at = key; at >= 0 && !m_node[static_cast<size_t>(at)].stale; at = Parent(at)) {
            m_node[static_cast<size_t>(at)].stale = 1;
        }
    }
    void FinishBatch() {
        if (m_root < 0 || !Stale(m_root)) return;
        // The marked nodes form a subtree at the root: each is brought up to date after its marked
        // children, walking down to the first marked leaf and up again by the parent links.
        int at = DeepestStale(m_root);
        for (;;) {
            Pull(at);
            m_node[static_cast<size_t>(at)].stale = 0;
            const int up = Parent(at);
            if (up < 0) return;
            const int right = m_node[static_cast<size_t>(up)].right;
            at = right != at && right >= 0 && Stale(right) ? DeepestStale(right) : up;
        }
    }

    bool IsShownKey(int key) const { return m_node[static_cast<size_t>(key)].shown != 0; }
    int64_t HeightOfKey(int key) const { return m_node[static_cast<size_t>(key)].height; }
    bool IsShown(int row) const { return IsShownKey(KeyAt(row)); }
    int64_t Height(int row) const { return HeightOfKey(KeyAt(row)); }

    // The height of rows 0..row-1 (the top of `row`).
    int64_t Top(int row) const {
        return SumBefore<int64_t>(
            row, [](const Node& node) { return node.height; }, &CRowIndex::HeightOf);
    }
    // The shown rows among 0..row-1.
    int ShownBefore(int row) const {
        return SumBefore<int>(
            row, [](const Node& node) { return static_cast<int>(node.shown); }, &CRowIndex::ShownOf);
    }
    int64_t TotalHeight() const { return HeightOf(m_root); }
    int ShownCount() const { return ShownOf(m_root); }

    // The first row whose bottom lies below `y` (its top + height > y); -1 when none. Such a row is
    // always shown: hidden rows have no height.
    int RowBelow(int64_t y) const {
        return RowAtSum<int64_t>(
            y < 0 ? 0 : y, [](const Node& node) { return node.height; }, &CRowIndex::HeightOf);
    }
    // The shown row at position `k` among the shown rows (0 first); -1 when none.
    int ShownAt(int k) const {
        if (k < 0) return -1;
        return RowAtSum<int>(
            k, [](const Node& node) { return static_cast<int>(node.shown); }, &CRowIndex::ShownOf);
    }

private:
    struct Node {
        int left = -1;
        int right = -1;
        int parent = -1;
        uint32_t priority = 0;
        int count = 0;       // rows of the subtree
        int shownCount = 0;  // shown rows of the subtree
        int height = 0;      // the row's own (0 when hidden)
        char shown = 0;
        char stale = 0;         // its sums wait for FinishBatch
        int64_t heightSum = 0;  // heights of the subtree's shown rows
    };

    // A fixed scramble of the key (the finaliser of MurmurHash3): priorities independent of where rows
    // go keep the tree's depth logarithmic in expectation, and the same insertions give the same tree.
    static uint32_t Priority(uint32_t key) {
        key ^= key >> 16;
        key *= 0x85EBCA6Bu;
        key ^= key >> 13;
        key *= 0xC2B2AE35u;
        key ^= key >> 16;
        return key;
    }
    int Parent(int at) const { return m_node[static_cast<size_t>(at)].parent; }
    bool Stale(int at) const { return m_node[static_cast<size_t>(at)].stale != 0; }
    // The first marked node without marked children below a marked node, left before right.
    int DeepestStale(int at) const {
        for (;;) {
            const Node& node = m_node[static_cast<size_t>(at)];
            if (node.left >= 0 && Stale(node.left)) {
                at = node.left;
            } else if (node.right >= 0 && Stale(node.right)) {
                at = node.right;
            } else {
                return at;
            }
        }
    }
    int CountOf(int at) const { return at < 0 ? 0 : m_node[static_cast<size_t>(at)].count; }
    int ShownOf(int at) const { return at < 0 ? 0 : m_node[static_cast<size_t>(at)].shownCount; }
    int64_t HeightOf(int at) const { return at < 0 ? 0 : m_node[static_cast<size_t>(at)].heightSum; }

    // One of the rows' quantities (height or shown flag) summed over rows 0..row-1: `own` is a row's,
    // `subtree` the sum over a tree node's subtree.
    template <class T, class Own>
    T SumBefore(int row, Own own, T (CRowIndex::*subtree)(int) const) const {
        T sum = 0;
        int at = m_root;
        int rest = row;
        while (at >= 0 && rest > 0) {
            const Node& node = m_node[static_cast<size_t>(at)];
            const int before = CountOf(node.left);
            if (rest <= before) {
                at = node.left;
            } else {
                sum += (this->*subtree)(node.left) + own(node);
                rest -= before + 1;
                at = node.right;
            }
        }
        return sum;
    }
    // The row whose share of a quantity covers `value` (the sum before it <= value < the sum with it);
    // -1 when `value` is not below the total.
    template <class T, class Own>
    int RowAtSum(T value, Own own, T (CRowIndex::*subtree)(int) const) const {
        int at = m_root;
        int base = 0;
        T rest = value;
        while (at >= 0) {
            const Node& node = m_node[static_cast<size_t>(at)];
            const T left = (this->*subtree)(node.left);
            if (rest < left) {
                at = node.left;
                continue;
            }
            rest -= left;
            if (rest < own(node)) return base + CountOf(node.left);
            rest -= own(node);
            base += CountOf(node.left) + 1;
            at = node.right;
        }
        return -1;
    }

    // The subtree sums of every node, parents after their children: the reverse of an order that puts
    // parents first.
    void PullAll() {
        std::vector<int> order;
        order.reserve(m_node.size());
        if (m_root >= 0) order.push_back(m_root);
        for (size_t i = 0; i < order.size(); ++i) {
            const Node& node = m_node[static_cast<size_t>(order[i])];
            if (node.left >= 0) order.push_back(node.left);
            if (node.right >= 0) order.push_back(node.right);
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) Pull(*it);
    }

    // The subtree sums of a node from its children's.
    void Pull(int at) {
        Node& node = m_node[static_cast<size_t>(at)];
        node.count = 1 + CountOf(node.left) + CountOf(node.right);
        node.shownCount = node.shown + ShownOf(node.left) + ShownOf(node.right);
        node.heightSum = node.height + HeightOf(node.left) + HeightOf(node.right);
    }

    // Moves a node above its parent, keeping the in-order sequence.
    void RotateUp(int at) {
        const int up = Parent(at);
        const int top = Parent(up);
        Node& node = m_node[static_cast<size_t>(at)];
        Node& parent = m_node[static_cast<size_t>(up)];
        if (parent.left == at) {
            parent.left = node.right;
            if (node.right >= 0) m_node[static_cast<size_t>(node.right)].parent = up;
            node.right = up;
        } else {
            parent.right = node.left;
            if (node.left >= 0) m_node[static_cast<size_t>(node.left)].parent = up;
            node.left = up;
        }
        parent.parent = at;
        node.parent = top;
        if (top < 0) {
            m_root = at;
        } else {
            Node& grand = m_node[static_cast<size_t>(top)];
            (grand.left == up ? grand.left : grand.right) = at;
        }
        Pull(up);
        Pull(at);
    }

    std::vector<Node> m_node;  // by key
    int m_root = -1;
};
