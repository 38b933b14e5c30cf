// A window procedure's messages as a table: one row a message with the function that handles it,
// written in the order that reads best and sorted by message when the program is compiled, so that a
// message is found by a binary search and a message given two rows does not compile.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

#include "platform/Types.h"

namespace platform {

template <class Handler>
struct MessageRow {
    UINT msg;
    Handler handler;
};

// The rows sorted by message. Used in a constant expression: a message that appears twice stops the
// compilation there.
template <class Handler, size_t N>
consteval std::array<MessageRow<Handler>, N> SortedMessageTable(std::array<MessageRow<Handler>, N> rows) {
    std::ranges::sort(rows, {}, &MessageRow<Handler>::msg);
    if (std::ranges::adjacent_find(rows, {}, &MessageRow<Handler>::msg) != rows.end()) {
        throw "a message has two rows";
    }
    return rows;
}

// The rows and one more row for each of `messages`, all with `handler`: a list of messages kept
// elsewhere whose messages are handled alike joins the table (and its check for messages given twice).
template <class Handler, size_t N, size_t M>
consteval std::array<MessageRow<Handler>, N + M> WithRowsFor(std::array<MessageRow<Handler>, N> rows,
                                                             const UINT (&messages)[M],
                                                             std::type_identity_t<Handler> handler) {
    std::array<MessageRow<Handler>, N + M> all{};
    std::ranges::copy(rows, all.begin());
    for (size_t i = 0; i < M; ++i) all[N + i] = {messages[i], handler};
    return all;
}

// The handler of `msg`, or null when the table has no row for it.
template <class Handler, size_t N>
const Handler* FindMessageHandler(const std::array<MessageRow<Handler>, N>& table, UINT msg) {
    auto row = std::ranges::lower_bound(table, msg, {}, &MessageRow<Handler>::msg);
    return row != table.end() && row->msg == msg ? &row->handler : nullptr;
}

}  // namespace platform
