#include "dui/core/DuiEvent.h"

#include <iterator>
#include <type_traits>

namespace {

// What a queued task keeps of an event's values: all of them, or nothing (its handler receives (0, 0)).
enum class Queued { Values, Nothing };
// Whether a handler's trace shows the event.
enum class Trace { Shown, Left };

// Each kind's number and what the framework does with its values, by what the kind means; in the
// order of the enumerators.
struct KindRow {
    DuiEventKind kind;
    UINT number;
    Queued queued;
    Trace trace;
};

// The values of the kinds queued as nothing mean something only during the sender's call: addresses
// of the dispatcher's data, and row indexes, which name another row once the rows have moved (every
// row kind is queued as nothing).
constexpr KindRow kKindRows[] = {
    {DuiEventKind::Pressed, DUI_MSG_PRESSED, Queued::Values, Trace::Shown},
    {DuiEventKind::Clicked, DUI_MSG_CLICKED, Queued::Values, Trace::Shown},
    {DuiEventKind::LButtonDblClk, DUI_MSG_LBUTTON_DBLCLK, Queued::Nothing, Trace::Shown},  // (flags, &point)
    {DuiEventKind::ItemDblClk, DUI_MSG_ITEM_DBLCLK, Queued::Nothing, Trace::Shown},        // a row's index
    {DuiEventKind::MenuCheck, DUI_MSG_MENU_CHECK, Queued::Values, Trace::Shown},
    {DuiEventKind::CheckChanged, DUI_MSG_CHECK_CHANGED, Queued::Values, Trace::Shown},
    {DuiEventKind::ScrollPosition, DUI_MSG_SCROLL_POSITION, Queued::Values, Trace::Shown},
    {DuiEventKind::EditPart, DUI_MSG_EDIT_PART, Queued::Values, Trace::Shown},
    // The calendar's pick holds its point by value: the handler gets the address of the task's copy.
    {DuiEventKind::CalendarPick, DUI_MSG_CALENDAR_PICK, Queued::Values, Trace::Shown},
    {DuiEventKind::TabButton, DUI_MSG_TAB_BUTTON, Queued::Values, Trace::Shown},
    // One comes with every move of the mouse: no trace shows it.
    {DuiEventKind::MouseMove, DUI_MSG_MOUSE_MOVE, Queued::Nothing, Trace::Left},
    {DuiEventKind::CalendarNotice, DUI_MSG_CALENDAR_NOTICE, Queued::Nothing, Trace::Shown},  // (id, &cursor)
    {DuiEventKind::MouseLeave, DUI_MSG_MOUSE_LEAVE, Queued::Nothing, Trace::Shown},
    {DuiEventKind::LButtonDown, DUI_MSG_LBUTTON_DOWN, Queued::Nothing, Trace::Shown},
    {DuiEventKind::LButtonUp, DUI_MSG_LBUTTON_UP, Queued::Nothing, Trace::Shown},
    {DuiEventKind::RButtonDown, DUI_MSG_RBUTTON_DOWN, Queued::Nothing, Trace::Shown},
    {DuiEventKind::RButtonUp, DUI_MSG_RBUTTON_UP, Queued::Nothing, Trace::Shown},
    {DuiEventKind::KeyDown, DUI_MSG_KEY_DOWN, Queued::Values, Trace::Shown},
    {DuiEventKind::KeyUp, DUI_MSG_KEY_UP, Queued::Values, Trace::Shown},
    {DuiEventKind::ComboItemChosen, DUI_MSG_COMBO_ITEM_CHOSEN, Queued::Values, Trace::Shown},
    {DuiEventKind::ComboItemDeleted, DUI_MSG_COMBO_ITEM_DELETED, Queued::Values, Trace::Shown},
    {DuiEventKind::RButtonDblClk, DUI_MSG_RBUTTON_DBLCLK, Queued::Nothing, Trace::Shown},
    {DuiEventKind::FileDropped, DUI_MSG_FILE_DROPPED, Queued::Nothing, Trace::Shown},
    {DuiEventKind::FocusChange, DUI_MSG_FOCUS_CHANGE, Queued::Values, Trace::Shown},
    {DuiEventKind::SizeChanged, DUI_MSG_SIZE_CHANGED, Queued::Values, Trace::Shown},
    {DuiEventKind::ControlMoved, DUI_MSG_CONTROL_MOVED, Queued::Nothing, Trace::Shown},
    {DuiEventKind::SmallImageLeave, DUI_MSG_SMALL_IMAGE_LEAVE, Queued::Values, Trace::Shown},
    {DuiEventKind::PageChosen, DUI_MSG_PAGE_CHOSEN, Queued::Values, Trace::Shown},
    {DuiEventKind::EditTextChange, DUI_MSG_EDIT_TEXT_CHANGE, Queued::Values, Trace::Shown},
    {DuiEventKind::Search, DUI_MSG_SEARCH, Queued::Nothing, Trace::Shown},  // (0, &text)
    {DuiEventKind::TabSelected, DUI_MSG_TAB_SELECTED, Queued::Values, Trace::Shown},
    {DuiEventKind::WebViewEvent, DUI_MSG_WEB_VIEW_EVENT, Queued::Nothing, Trace::Shown},        // the engine's data
    {DuiEventKind::RowPressed, DUI_MSG_ROW_PRESSED, Queued::Nothing, Trace::Shown},             // a row's index
    {DuiEventKind::RowClicked, DUI_MSG_ROW_CLICKED, Queued::Nothing, Trace::Shown},             // a row's index
    {DuiEventKind::RowRButtonDown, DUI_MSG_RBUTTON_DOWN, Queued::Nothing, Trace::Shown},        // a row's index
    {DuiEventKind::RowRButtonUp, DUI_MSG_RBUTTON_UP, Queued::Nothing, Trace::Shown},            // a row's index
    {DuiEventKind::RowCheckChanged, DUI_MSG_ROW_CHECK_CHANGED, Queued::Nothing, Trace::Shown},  // a row's index
    // Its own number is its DISPID; its values are the browser's, lent for the call.
    {DuiEventKind::BrowserEvent, DUI_MSG_BROWSER_EVENT_FIRST, Queued::Nothing, Trace::Shown},
};

constexpr bool RowsInEnumeratorOrder() {
    for (size_t i = 0; i < std::size(kKindRows); ++i) {
        if (static_cast<size_t>(kKindRows[i].kind) != i) return false;
    }
    return std::size(kKindRows) == static_cast<size_t>(DuiEventKind::BrowserEvent) + 1;
}
static_assert(RowsInEnumeratorOrder(), "one row for every kind, in the order of the enumerators");

const KindRow& Row(DuiEventKind kind) { return kKindRows[static_cast<size_t>(kind)]; }

}  // namespace

DuiEvent DuiEvent::Browser(UINT dispId, WPARAM params, LPARAM result) {
    DuiEvent event(DuiEventKind::BrowserEvent, DuiEventBorrowed{params, result});
    event.m_dispId = dispId;
    return event;
}

bool DuiEvent::TaskMessageDropsValues(DuiEventKind kind) { return Row(kind).queued == Queued::Nothing; }

bool DuiEvent::IsTraced(DuiEventKind kind) { return Row(kind).trace == Trace::Shown; }

DuiEvent DuiEvent::WithoutValues() const {
    DuiEvent event = *this;
    event.m_payload = std::monostate();
    return event;
}

DuiEvent DuiEvent::Queued() const {
    return std::holds_alternative<DuiEventBorrowed>(m_payload) ? WithoutValues() : *this;
}

DuiEvent DuiEvent::ForTaskMessage() const { return TaskMessageDropsValues(m_kind) ? WithoutValues() : Queued(); }

WPARAM DuiEvent::First() const {
    if (const auto* values = std::get_if<DuiEventValues>(&m_payload)) return values->wParam;
    if (const auto* borrowed = std::get_if<DuiEventBorrowed>(&m_payload)) return borrowed->wParam;
    return 0;
}

LPARAM DuiEvent::Second() const {
    if (const auto* values = std::get_if<DuiEventValues>(&m_payload)) return values->lParam;
    if (const auto* borrowed = std::get_if<DuiEventBorrowed>(&m_payload)) return borrowed->lParam;
    return 0;
}

const POINT* DuiEvent::Point() const {
    if (const auto* p = std::get_if<DuiEventPointer>(&m_payload)) return &p->point;
    if (const auto* d = std::get_if<DuiEventDrag>(&m_payload)) return &d->point;
    if (const auto* p = std::get_if<DuiEventPlace>(&m_payload)) return &p->point;
    if (const auto* f = std::get_if<DuiEventFileDrop>(&m_payload)) return &f->point;
    return nullptr;
}

UINT DuiEventNumber(DuiEventKind kind) { return Row(kind).number; }
