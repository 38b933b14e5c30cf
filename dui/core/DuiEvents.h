// The DUI messages: the numbered events a control reports to its container and to its handler chain
// (CDuiHandler::OnDuiMessage receives them as `uMsg`, with the control's id and name), and the ones a
// dialog broadcasts to every handler. Each is defined here once, by what it means; the numbers are
// the ones the skins, the plug-in modules and their handlers use, so they never change.
//
// Inside the framework an event is a DuiEvent record (DuiEvent.h): its kind has one meaning even where
// meanings share a number here, and it holds its values by value. The shared numbers of a control's
// events:
//   1  a button's press (0, 0), a row's press (row, item), a tab's selection (tab, 0)
//   2  a button's click (0, 0), a row's click (row, item)
//   3  a left double click (flags, &point), a row's double click (row, item)
//   4  a menu check press (state, 1), a check box changed (node, -1 or 0; state), a row's check box
//      toggled (row, state)
//   6  an edit's part (part, down or up), the calendar's pick (id, &point), a tab's small button (tab, 0)
//   7  the pointer's move (flags, &point), the calendar's notice (id, &cursor)
//   11 the right button down (flags, &point), a row's right press (row, item)
//   12 the right button up (flags, &point), a row's right release (row, item)
// A notice (0) comes by name and uses its number for a meaning of its own. A control's numbers, and (wParam, lParam),
// are made from the record only where a handler receives it (ToHandlerMessage); an address among them (of a point, a
// pair, a text, a file name or a skin choice) points into the record and is valid during that call. A queued event
// holds the record, never an address of its sender's data.
#pragma once

#include "platform/Types.h"

// ---- A control's events (SendParentMessage, then the action, the standard buttons or the handler) ----

// A button went down (also a matched shortcut, just before DUI_MSG_CLICKED). (0, 0); a select box's
// pick, (0, &choice) of the event's skin choice record (DuiSkinChoice.h).
constexpr UINT DUI_MSG_PRESSED = 1;
// A row of a grid, list or tree was pressed with the left button. (the grid's or list's row or the
// tree's node id; the cell, the list's link (0, 1 or -1) or the node's item)
constexpr UINT DUI_MSG_ROW_PRESSED = 1;
// A button was released over itself, a shortcut matched, a menu entry was chosen. (0, 0)
constexpr UINT DUI_MSG_CLICKED = 2;
// A grid's row was released over itself. (row, cell)
constexpr UINT DUI_MSG_ROW_CLICKED = 2;
// "mouseldblclk": a left double click inside a control that has double clicks. (flags, &point)
constexpr UINT DUI_MSG_LBUTTON_DBLCLK = 3;
// A row of a list or grid was double-clicked. (row, cell or -1)
constexpr UINT DUI_MSG_ITEM_DBLCLK = 3;
// A check entry of a menu was pressed. (its check state before the press, 1)
constexpr UINT DUI_MSG_MENU_CHECK = 4;
// A check box of a tree's node or a grid's header was toggled by a click; a check box or radio
// button changed by its shortcut or the space key. (node id, -1 for a grid's header, or 0 for a check
// box or radio button; the new state 0 or 1)
constexpr UINT DUI_MSG_CHECK_CHANGED = 4;
// The check box of a list's or grid's row was toggled by a click. (row, the new state 0 or 1)
constexpr UINT DUI_MSG_ROW_CHECK_CHANGED = 4;
// A scroll bar's position or a slider's value changed. (position or value, 0)
constexpr UINT DUI_MSG_SCROLL_POSITION = 5;
// A part of an edit was pressed or released: wParam 1 the small image, 2 the text area; lParam 1
// down, 2 up.
constexpr UINT DUI_MSG_EDIT_PART = 6;
// A day was chosen in the date edit's calendar: (the control's id, &point where it was chosen, in the
// owner window's client coordinates). The control's own id as wParam tells it from an edit's part.
constexpr UINT DUI_MSG_CALENDAR_PICK = 6;
// "mousemove": the pointer moved inside the control. (flags, &point)
constexpr UINT DUI_MSG_MOUSE_MOVE = 7;
// The date edit's calendar window was created or took the pointer. (the control's id, &cursor position
// in screen coordinates)
constexpr UINT DUI_MSG_CALENDAR_NOTICE = 7;
// "mousemove": the first move outside after being inside. (flags, &point)
constexpr UINT DUI_MSG_MOUSE_LEAVE = 8;
// "mouseldown" / "mouselup": the left button went down inside, came up anywhere. (flags, &point)
constexpr UINT DUI_MSG_LBUTTON_DOWN = 9;
constexpr UINT DUI_MSG_LBUTTON_UP = 10;
// "mouserdown" / "mouserup": the same for the right button. (flags, &point)
constexpr UINT DUI_MSG_RBUTTON_DOWN = 11;
constexpr UINT DUI_MSG_RBUTTON_UP = 12;
// "keydown": a key went down. (virtual-key code, modifier code)
constexpr UINT DUI_MSG_KEY_DOWN = 13;
// An item of a combo box was chosen in its drop-down (the drop-down's id 1030, or 0 when the choice
// was restored from saved state; the item index).
constexpr UINT DUI_MSG_COMBO_ITEM_CHOSEN = 16;
// The delete button of a combo box's drop-down item was released over it. (1030, the item index)
constexpr UINT DUI_MSG_COMBO_ITEM_DELETED = 17;
// "mouserdblclk": a right double click inside a control that has double clicks. (flags, &point)
constexpr UINT DUI_MSG_RBUTTON_DBLCLK = 15;
// "dropfile": a file from the desktop was dropped on the control. (&point, &file name)
constexpr UINT DUI_MSG_FILE_DROPPED = 18;
// "focuschange": the control gained or lost the dialog's focus. (new state, 0)
constexpr UINT DUI_MSG_FOCUS_CHANGE = 19;
// "keyup": a key came up. (virtual-key code, modifier code)
constexpr UINT DUI_MSG_KEY_UP = 20;
// The control was placed again; straight to the handler chain. (width, height)
constexpr UINT DUI_MSG_SIZE_CHANGED = 21;
// "controldrag": a "drag" control moved one step. (&(dx, dy), &point)
constexpr UINT DUI_MSG_CONTROL_MOVED = 23;
// The pointer left an edit's small image. (1, 2)
constexpr UINT DUI_MSG_SMALL_IMAGE_LEAVE = 26;
// A page was chosen in a grid's page-number popup. (page, 0)
constexpr UINT DUI_MSG_PAGE_CHOSEN = 27;
// An edit's text changed. (0, 0)
constexpr UINT DUI_MSG_EDIT_TEXT_CHANGE = 28;
// A search box asks for a search: Enter, its search button, or typing that reached its auto-search
// length. (0, &text: the search text, empty when the box showed its default text)
constexpr UINT DUI_MSG_SEARCH = 29;
// A tab control's selection: a tab was selected with notification, also an outlink tab, which stays
// unselected. (the tab index, 0)
constexpr UINT DUI_MSG_TAB_SELECTED = DUI_MSG_PRESSED;
// A tab's own small button went down; the tab is not selected. (the tab index, 0)
constexpr UINT DUI_MSG_TAB_BUTTON = DUI_MSG_EDIT_PART;

// ---- The wke web view's events: what its page did (wParam), with the engine's data (lParam) ----

constexpr UINT DUI_MSG_WEB_VIEW_EVENT = 14;
// The page's address changed: the new URL (const char16_t*, valid during the call).
constexpr WPARAM DUI_WEB_VIEW_URL_CHANGED = 100;
// The page's title changed: the new title (const char16_t*, valid during the call).
constexpr WPARAM DUI_WEB_VIEW_TITLE_CHANGED = 101;
// The document is ready: the engine's frame handle.
constexpr WPARAM DUI_WEB_VIEW_DOCUMENT_READY = 102;
// Loading finished: a DuiWebViewLoadResult allocated with malloc; the receiver frees it with free
// (the view frees one that reached no handler, DuiHandoverWatch).
constexpr WPARAM DUI_WEB_VIEW_LOADING_FINISHED = 103;
// A navigation starts (always allowed): the target URL (const char16_t*, valid during the call).
constexpr WPARAM DUI_WEB_VIEW_NAVIGATION = 104;

// The record of DUI_WEB_VIEW_LOADING_FINISHED. Its texts lie in the same allocation, so they stay
// valid as long as the record.
struct DuiWebViewLoadResult {
    const char16_t* url;
    int result;  // 0 succeeded, 1 failed, 2 cancelled
    const char16_t* failedReason;
};

// ---- The web browser control's events ("duimsg" "invoke") ----

// Every event of the hosted browser reaches the handler with its DISPID as the message
// (DISPID_BEFORENAVIGATE2, DISPID_FILEDOWNLOAD, ... in platform/ComComponents.h), the event's
// arguments and its result as (DISPPARAMS*, VARIANT*); the handler's answer is the event's result.
// The DISPIDs of the browser's events lie in this range, apart from every other DUI message.
constexpr UINT DUI_MSG_BROWSER_EVENT_FIRST = 100;
constexpr UINT DUI_MSG_BROWSER_EVENT_LAST = 299;

// ---- What a dialog broadcasts to every handler (with the dialog's id and name) ----

// A left press in the dialog; also its deactivation with the pointer outside it. (0, 0)
constexpr UINT DUI_MSG_DLG_LBUTTON_DOWN = 22;
// The dialog was deactivated with the pointer outside its window. (0, 0)
constexpr UINT DUI_MSG_DLG_LEAVE_WINDOW = 24;
// A right release in the dialog. (0, 0)
constexpr UINT DUI_MSG_DLG_RBUTTON_UP = 25;

// ---- Requests and notices that reach handlers by name ----

// A notice known by its name alone (the name argument: "tp.login.first", "AddPatchNode", ...), sent to
// every handler or to one; wParam and lParam are the notice's own.
constexpr UINT DUI_MSG_NOTICE = 0;
