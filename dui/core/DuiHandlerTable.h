// DuiHandlerTable: the events a handler takes, as rows of {name, DUI message, action}. A handler binds
// its rows once (in its constructor, or when it attaches to its object) and CDuiHandler::OnDuiMessage
// runs the row of each message it receives, so a click goes from the router to the member that
// takes it. Names are a control's or a notice's; the message is one of dui/core/DuiEvents.h, or
// DUI_EVENT_ANY for a name that comes with any number (a notice, a request by name). UI thread.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

// What a bound action receives of a DUI message: the control's id and name, the message and its two
// values, as OnDuiMessage has them.
struct DuiEventArgs {
    UINT uID;
    const CString& strName;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// The event of a row that takes every message of its name.
constexpr UINT DUI_EVENT_ANY = static_cast<UINT>(-1);

class DuiHandlerTable {
public:
    using Action = std::function<LRESULT(const DuiEventArgs&)>;

    // Rows of one name are tried in the order they were added.
    void Add(const CString& strName, UINT uMsg, Action action);
    // Runs the first row of the message's name whose event is the message's or DUI_EVENT_ANY and
    // gives its answer in `result`; false, `result` untouched, when no row takes the message.
    bool Dispatch(const DuiEventArgs& args, LRESULT& result) const;
    bool IsEmpty() const { return m_rows.empty(); }

private:
    struct Row {
        UINT uMsg;
        Action action;
    };
    std::unordered_map<CString, std::vector<Row>> m_rows;
};
