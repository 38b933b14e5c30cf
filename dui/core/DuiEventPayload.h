// What a queued event keeps of its values. An event queued as a task (a "taskmsg" control's, an
// action's) runs after its sender's call has returned, when the sender and everything it pointed at
// may be gone, so the queued record never keeps an address of a sender's data: it holds its payload by
// value, copied when the event is queued.
//
// - The events whose numbers carry addresses of the dispatcher's own data (DuiMessageCarriesAddresses:
//   the pointer events, a dropped file, a control drag, a search text, the web view's and the
//   browser's events) travel as 0, as they always have for a queued event.
// - A sender that hands the address of a point of its own as an event's lParam declares it for the
//   time of its call (DuiEventPointScope); a queue copies the point into the record, and the receiver
//   of the queued event gets the address of that copy, valid during its call.
// - Any other value travels as it is.
#pragma once

#include <optional>

#include "platform/Geometry.h"
#include "platform/Types.h"

// While it lives, the point at `point` is the payload of the event its owner is sending as
// (wParam, &point): a queue that takes that event copies the point. Senders nest on one thread.
class DuiEventPointScope {
public:
    explicit DuiEventPointScope(const POINT* point);
    ~DuiEventPointScope();
    DuiEventPointScope(const DuiEventPointScope&) = delete;
    DuiEventPointScope& operator=(const DuiEventPointScope&) = delete;

    // The point a running sender of this thread declared at that address; null when none did.
    static const POINT* Declared(LPARAM lParam);

private:
    const POINT* m_point;
    const DuiEventPointScope* m_outer;
};

// The two values of a queued event, held by value.
class DuiQueuedEventValues {
public:
    DuiQueuedEventValues() = default;
    // Plain values, kept as they are.
    DuiQueuedEventValues(WPARAM wParam, LPARAM lParam) : m_wParam(wParam), m_lParam(lParam) {}
    // The values of an event as a queue keeps them (a point its sender declared is copied); taken
    // while the sender's call runs.
    static DuiQueuedEventValues Take(WPARAM wParam, LPARAM lParam);

    WPARAM WParam() const { return m_wParam; }
    // The lParam handed to the receiver: the address of this record's own copy of a declared point,
    // else the value.
    LPARAM LParam() const;
    bool HoldsPoint() const { return m_point.has_value(); }

private:
    WPARAM m_wParam = 0;
    LPARAM m_lParam = 0;
    std::optional<POINT> m_point;
};
