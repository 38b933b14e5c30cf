#include "dui/core/DuiEvent.h"

#include <type_traits>

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

template <class T>
LPARAM AddressOf(const T& value) {
    return reinterpret_cast<LPARAM>(&value);
}

}  // namespace

DuiEvent DuiEvent::Browser(UINT dispId, WPARAM params, LPARAM result) {
    DuiEvent event(DuiEventKind::BrowserEvent, DuiEventBorrowed{params, result});
    event.m_dispId = dispId;
    return event;
}

bool DuiEvent::TaskMessageDropsValues(DuiEventKind kind) {
    switch (kind) {
        case DuiEventKind::LButtonDblClk:
        case DuiEventKind::ItemDblClk:
        case DuiEventKind::MouseMove:
        case DuiEventKind::CalendarNotice:
        case DuiEventKind::MouseLeave:
        case DuiEventKind::LButtonDown:
        case DuiEventKind::LButtonUp:
        case DuiEventKind::RButtonDown:
        case DuiEventKind::RButtonUp:
        case DuiEventKind::RButtonDblClk:
        case DuiEventKind::FileDropped:
        case DuiEventKind::ControlMoved:
        case DuiEventKind::Search:
        case DuiEventKind::WebViewEvent:
        case DuiEventKind::BrowserEvent:
            return true;
        default:
            return false;
    }
}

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
    return std::visit(Overloaded{[](const DuiEventPointer& p) -> const POINT* { return &p.point; },
                                 [](const DuiEventDrag& d) -> const POINT* { return &d.point; },
                                 [](const DuiEventPlace& p) -> const POINT* { return &p.point; },
                                 [](const DuiEventFileDrop& f) -> const POINT* { return &f.point; },
                                 [](const auto&) -> const POINT* { return nullptr; }},
                      m_payload);
}

UINT DuiEventNumber(DuiEventKind kind) {
    switch (kind) {
        case DuiEventKind::Pressed:
            return DUI_MSG_PRESSED;
        case DuiEventKind::Clicked:
            return DUI_MSG_CLICKED;
        case DuiEventKind::LButtonDblClk:
            return DUI_MSG_LBUTTON_DBLCLK;
        case DuiEventKind::ItemDblClk:
            return DUI_MSG_ITEM_DBLCLK;
        case DuiEventKind::MenuCheck:
            return DUI_MSG_MENU_CHECK;
        case DuiEventKind::CheckChanged:
            return DUI_MSG_CHECK_CHANGED;
        case DuiEventKind::ScrollPosition:
            return DUI_MSG_SCROLL_POSITION;
        case DuiEventKind::EditPart:
            return DUI_MSG_EDIT_PART;
        case DuiEventKind::CalendarPick:
            return DUI_MSG_CALENDAR_PICK;
        case DuiEventKind::TabButton:
            return DUI_MSG_TAB_BUTTON;
        case DuiEventKind::MouseMove:
            return DUI_MSG_MOUSE_MOVE;
        case DuiEventKind::CalendarNotice:
            return DUI_MSG_CALENDAR_NOTICE;
        case DuiEventKind::MouseLeave:
            return DUI_MSG_MOUSE_LEAVE;
        case DuiEventKind::LButtonDown:
            return DUI_MSG_LBUTTON_DOWN;
        case DuiEventKind::LButtonUp:
            return DUI_MSG_LBUTTON_UP;
        case DuiEventKind::RButtonDown:
            return DUI_MSG_RBUTTON_DOWN;
        case DuiEventKind::RButtonUp:
            return DUI_MSG_RBUTTON_UP;
        case DuiEventKind::KeyDown:
            return DUI_MSG_KEY_DOWN;
        case DuiEventKind::KeyUp:
            return DUI_MSG_KEY_UP;
        case DuiEventKind::ComboItemChosen:
            return DUI_MSG_COMBO_ITEM_CHOSEN;
        case DuiEventKind::ComboItemDeleted:
            return DUI_MSG_COMBO_ITEM_DELETED;
        case DuiEventKind::RButtonDblClk:
            return DUI_MSG_RBUTTON_DBLCLK;
        case DuiEventKind::FileDropped:
            return DUI_MSG_FILE_DROPPED;
        case DuiEventKind::FocusChange:
            return DUI_MSG_FOCUS_CHANGE;
        case DuiEventKind::SizeChanged:
            return DUI_MSG_SIZE_CHANGED;
        case DuiEventKind::ControlMoved:
            return DUI_MSG_CONTROL_MOVED;
        case DuiEventKind::SmallImageLeave:
            return DUI_MSG_SMALL_IMAGE_LEAVE;
        case DuiEventKind::PageChosen:
            return DUI_MSG_PAGE_CHOSEN;
        case DuiEventKind::EditTextChange:
            return DUI_MSG_EDIT_TEXT_CHANGE;
        case DuiEventKind::Search:
            return DUI_MSG_SEARCH;
        case DuiEventKind::TabSelected:
            return DUI_MSG_TAB_SELECTED;
        case DuiEventKind::WebViewEvent:
            return DUI_MSG_WEB_VIEW_EVENT;
        case DuiEventKind::BrowserEvent:
            return DUI_MSG_BROWSER_EVENT_FIRST;
    }
    return 0;
}

DuiHandlerMessage ToHandlerMessage(const DuiEvent& event) {
    DuiHandlerMessage message;
    message.uMsg = event.Kind() == DuiEventKind::BrowserEvent ? event.DispId() : DuiEventNumber(event.Kind());
    std::visit(Overloaded{[](const std::monostate&) {},
                          [&](const DuiEventValues& v) {
                              message.wParam = v.wParam;
                              message.lParam = v.lParam;
                          },
                          [&](const DuiEventPointer& p) {
                              message.wParam = p.flags;
                              message.lParam = AddressOf(p.point);
                          },
                          [&](const DuiEventDrag& d) {
                              message.wParam = static_cast<WPARAM>(AddressOf(d.delta));
                              message.lParam = AddressOf(d.point);
                          },
                          [&](const DuiEventPlace& p) {
                              message.wParam = p.id;
                              message.lParam = AddressOf(p.point);
                          },
                          [&](const DuiEventText& t) {
                              message.wParam = t.wParam;
                              message.lParam = reinterpret_cast<LPARAM>(t.text.GetString());
                          },
                          [&](const DuiEventFileDrop& f) {
                              message.wParam = static_cast<WPARAM>(AddressOf(f.point));
                              message.lParam = AddressOf(f.file);
                          },
                          [&](const DuiEventBorrowed& b) {
                              message.wParam = b.wParam;
                              message.lParam = b.lParam;
                          }},
               event.Payload());
    return message;
}
