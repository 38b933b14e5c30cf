// DuiEvent: a control's event as the framework passes it on, from the control that reports it through
// its containers, its action, the standard buttons and the task queue, to the handler chain. It names
// what happened (DuiEventKind: one enumerator per meaning), who reported it (the id and name a handler
// hears) and holds its values by value, so a queued event never points into a control.
//
// The numbered messages of DuiEvents.h, and the (wParam, lParam) a skin handler or a plug-in module
// receives, are made from the record in one place only (ToHandlerMessage, in DuiHandler.cpp), where
// the handler is called; an address in them points into the record and is valid while the record is.
#pragma once

#include <variant>

#include "dui/core/DuiEvents.h"
#include "dui/core/DuiSkinChoice.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"

// What a control's event means. Two meanings that handlers tell apart by their values (a pointer move
// and the date edit's calendar notice, a button's press and a row's press) are two kinds, even where
// they reach the handler with one number. What the framework does with an event (whether
// a queue keeps its values, whether a handler's trace shows it) is decided by its kind, never by the
// number it shares.
enum class DuiEventKind {
    Pressed,
    Clicked,
    LButtonDblClk,
    ItemDblClk,
    MenuCheck,
    CheckChanged,
    ScrollPosition,
    EditPart,
    CalendarPick,
    TabButton,
    MouseMove,
    CalendarNotice,
    MouseLeave,
    LButtonDown,
    LButtonUp,
    RButtonDown,
    RButtonUp,
    KeyDown,
    KeyUp,
    ComboItemChosen,
    ComboItemDeleted,
    RButtonDblClk,
    FileDropped,
    FocusChange,
    SizeChanged,
    ControlMoved,
    SmallImageLeave,
    PageChosen,
    EditTextChange,
    Search,
    TabSelected,
    WebViewEvent,
    // A row of a grid, list or tree: a left press (row or node id, the cell, node item or link), a left
    // click on a grid's row (row, cell), a right press or release on a grid's or tree's row (row or node
    // id, cell or node item), a click on a list's or grid's row check box (row, new state); numbered as a
    // button's press and click, the pointer's right press and release and a check box's change.
    RowPressed,
    RowClicked,
    RowRButtonDown,
    RowRButtonUp,
    RowCheckChanged,
    BrowserEvent,
};

// ---- The payloads ----

// Two plain values, handed on as they are.
struct DuiEventValues {
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
// A pointer event: the mouse flags and where the pointer was. (flags, &point)
struct DuiEventPointer {
    UINT flags = 0;
    CPoint point;
};
// A "drag" control's step: how far it moved and where the pointer was. (&delta, &point)
struct DuiEventDrag {
    CPoint delta;
    CPoint point;
};
// A place the date edit's calendar reports, with the control's id. (id, &point)
struct DuiEventPlace {
    UINT id = 0;
    POINT point{};
};
// A text: a search box's search text, a web view's URL or title. (value, the text's characters)
struct DuiEventText {
    WPARAM wParam = 0;
    CString text;
};
// A file dropped from the desktop: where, and its name. (&point, &name)
struct DuiEventFileDrop {
    CPoint point;
    CString file;
};
// Values that are addresses of data the sender keeps for the time of its call (the hosted browser's
// arguments and result, a web view's engine frame or load record). A queue never keeps them.
struct DuiEventBorrowed {
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A select box's pick is a DuiSkinChoice (DuiSkinChoice.h), held by value: a picture of the skin's
// own or a colour. (0, &choice)
using DuiEventPayload = std::variant<std::monostate, DuiEventValues, DuiEventPointer, DuiEventDrag, DuiEventPlace,
                                     DuiEventText, DuiEventFileDrop, DuiEventBorrowed, DuiSkinChoice>;

class DuiEvent {
public:
    explicit DuiEvent(DuiEventKind kind) : m_kind(kind) {}
    // An event with one of the payloads above.
    template <class Payload>
    DuiEvent(DuiEventKind kind, Payload payload)
        : m_kind(kind), m_payload(std::in_place_type<Payload>, std::move(payload)) {}
    // An event with two plain values.
    DuiEvent(DuiEventKind kind, WPARAM wParam, LPARAM lParam) : DuiEvent(kind, DuiEventValues{wParam, lParam}) {}
    // The hosted browser's event: its DISPID (the handler's message) and its borrowed arguments and result.
    static DuiEvent Browser(UINT dispId, WPARAM params, LPARAM result);

    DuiEventKind Kind() const { return m_kind; }
    const DuiEventPayload& Payload() const { return m_payload; }
    // The hosted browser's DISPID (BrowserEvent only).
    UINT DispId() const { return m_dispId; }

    // Who reported it, as the handler hears it.
    UINT SenderId() const { return m_senderId; }
    const CString& SenderName() const { return m_senderName; }
    DuiEvent& From(UINT id, const CString& name) {
        m_senderId = id;
        m_senderName = name;
        return *this;
    }

    // The event as a queue keeps it until its task runs: everything by value; borrowed values, which
    // are addresses of the sender's data, travel as none.
    DuiEvent Queued() const;
    // The event as a "taskmsg" control queues it: as Queued, and without values for the kinds of
    // TaskMessageDropsValues, whose handlers receive (0, 0) from a queue.
    DuiEvent ForTaskMessage() const;
    // The kinds whose values mean something only during the sender's call, so a queued task, which
    // runs later, carries none: addresses of the dispatcher's data (the pointer events, the calendar's
    // notice, a dropped file, a control drag, a search text, the web view's and the browser's events)
    // and every row kind's index (a row's press, click, double click and right press and release: the
    // rows may be sorted, inserted or removed before the task runs, and the index would name another
    // row).
    static bool TaskMessageDropsValues(DuiEventKind kind);
    // Whether a handler's trace shows the kind: every kind but the pointer's move inside a control,
    // one of which comes with every move of the mouse.
    static bool IsTraced(DuiEventKind kind);

    // Helpers for the receivers inside the framework.
    bool Is(DuiEventKind kind) const { return m_kind == kind; }
    // A click of a button or of a row: what the actions and the standard buttons act on.
    bool IsClick() const { return IsClick(m_kind); }
    static bool IsClick(DuiEventKind kind) { return kind == DuiEventKind::Clicked || kind == DuiEventKind::RowClicked; }
    // The first and second plain or borrowed value (0 for another payload).
    WPARAM First() const;
    LPARAM Second() const;
    // The point of a pointer event, a drag, a calendar place or a file drop (null for another payload).
    const POINT* Point() const;

private:
    // The event without values: the same kind, DISPID and sender.
    DuiEvent WithoutValues() const;

    DuiEventKind m_kind;
    DuiEventPayload m_payload;
    UINT m_dispId = 0;
    UINT m_senderId = 0;
    CString m_senderName;
};

// What a skin handler or a plug-in module receives: the message number and its two values.
struct DuiHandlerMessage {
    UINT uMsg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The number of a kind, as DuiEvents.h defines it (BrowserEvent: the lowest of the browser's range;
// its event's own number is its DISPID).
UINT DuiEventNumber(DuiEventKind kind);

// The message a handler receives for an event. An address in it points into `event` and is valid
// while `event` is.
DuiHandlerMessage ToHandlerMessage(const DuiEvent& event);
DuiHandlerMessage ToHandlerMessage(const DuiEvent&& event) = delete;
