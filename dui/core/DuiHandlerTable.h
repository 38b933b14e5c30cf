// DuiHandlerTable: the events a handler takes, as rows of {name or id, DUI message, action}. A handler
// binds its rows once (in its constructor) and CDuiHandler::OnDuiMessage runs the row of each message
// it receives, found by the control's id or name. Names are a control's or a notice's; an id keys a
// notice known by its id alone. The message is one of dui/core/DuiEvents.h, or DUI_EVENT_ANY for a key
// that comes with any number (a notice, a request by name). UI thread.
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

// The event of a row that takes every message of its key.
constexpr UINT DUI_EVENT_ANY = static_cast<UINT>(-1);

// The id of a notice known by its id alone: its row takes every message that comes with the id,
// whatever its name.
struct DuiEventId {
    UINT value;
};

// What a row is keyed by: a control's or notice's name, or an id.
class DuiRowKey {
public:
    DuiRowKey(const CString& name) : m_name(name) {}            // NOLINT: a name is a key
    DuiRowKey(const char16_t* name) : m_name(name) {}           // NOLINT
    DuiRowKey(DuiEventId id) : m_id(id.value), m_byId(true) {}  // NOLINT

    bool IsId() const { return m_byId; }
    UINT Id() const { return m_id; }
    const CString& Name() const { return m_name; }

private:
    CString m_name;
    UINT m_id = 0;
    bool m_byId = false;
};

class DuiHandlerTable {
public:
    // A row's action receives the message's values (an action that needs none ignores them).
    using Action = std::function<LRESULT(const DuiEventArgs&)>;
    struct Row {
        UINT uMsg;
        Action action;
        bool Takes(UINT uMessage) const { return uMsg == uMessage || uMsg == DUI_EVENT_ANY; }
    };

    // Rows of one key are tried in the order they were added.
    void Add(const DuiRowKey& key, UINT uMsg, Action action);
    // Runs the first row of the message's id that takes the message, else the first row of its name
    // whose event is the message's or DUI_EVENT_ANY, and gives its answer in `result`; false, `result`
    // untouched, when no row takes the message.
    bool Dispatch(const DuiEventArgs& args, LRESULT& result) const;
    bool IsEmpty() const { return m_rows.empty() && m_idRows.empty(); }

private:
    std::unordered_map<CString, std::vector<Row>> m_rows;
    std::unordered_map<UINT, std::vector<Row>> m_idRows;
};
