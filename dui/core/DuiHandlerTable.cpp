#include "dui/core/DuiHandlerTable.h"

#include <utility>

void DuiHandlerTable::Add(const CString& strName, UINT uMsg, Action action) {
    m_rows[strName].push_back(Row{uMsg, std::move(action)});
}

bool DuiHandlerTable::Dispatch(const DuiEventArgs& args, LRESULT& result) const {
    auto it = m_rows.find(args.strName);
    if (it == m_rows.end()) return false;
    for (const Row& row : it->second) {
        if (row.uMsg != args.uMsg && row.uMsg != DUI_EVENT_ANY) continue;
        result = row.action(args);
        return true;
    }
    return false;
}
