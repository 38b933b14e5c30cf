/*
 * Keeps a handler's rows in two maps, by id and by name, and runs at most one row per message: the
 * id's rows are tried first, the name's only when none of those takes it.
 */
#include "dui/core/DuiHandlerTable.h"

#include <utility>

namespace {

// The one place a row runs: the first of the key's rows that takes the message.
bool RunTakingRow(const std::vector<DuiHandlerTable::Row>& rows, const DuiEventArgs& args, LRESULT& result) {
    for (const DuiHandlerTable::Row& row : rows) {
        if (!row.Takes(args.uMsg)) continue;
        result = row.action(args);
        return true;
    }
    return false;
}

}  // namespace

void DuiHandlerTable::Add(const DuiRowKey& key, UINT uMsg, Action action) {
    auto& rows = key.IsId() ? m_idRows[key.Id()] : m_rows[key.Name()];
    rows.push_back(Row{uMsg, std::move(action)});
}

bool DuiHandlerTable::Dispatch(const DuiEventArgs& args, LRESULT& result) const {
    if (!m_idRows.empty()) {
        auto byId = m_idRows.find(args.uID);
        // An id whose rows all want other messages falls through to the name.
        if (byId != m_idRows.end() && RunTakingRow(byId->second, args, result)) return true;
    }
    auto byName = m_rows.find(args.strName);
    return byName != m_rows.end() && RunTakingRow(byName->second, args, result);
}
