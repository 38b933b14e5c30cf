/*
 * Turns an event record into the numbered message a handler understands and passes it to the
 * handler's event table. Both delivery entry points go through BeginDelivery, which writes the
 * optional trace and tells the thread's handover watches that the payload is about to be
 * delivered. OnDuiMessage then dispatches it and reports the payload as handed back when the table
 * did not handle it, so a watch living around a send collects both counts. The rest serves the
 * handlers themselves: one-shot timers that run a stored callable, lookups of controls, and
 * message boxes.
 */
#include "dui/core/DuiHandler.h"

#include <rapidjson/document.h>

#include "dui/core/ControlBase.h"
#include "dui/core/DuiEvent.h"
#include "dui/core/DuiMessageBox.h"
#include "dui/core/DuiSystem.h"

namespace {
// Head of this thread's chain of living watches, linked through m_outer; a delivery on another
// thread is not seen by them.
thread_local DuiHandoverWatch* t_innermostWatch = nullptr;

// Merges several lambdas into one callable, so std::visit picks the lambda by the payload's type.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The result carries no lifetime: pass only parts of the event itself, since the address of a
// temporary would dangle once this returns.
template <class T>
LPARAM AddressOf(const T& value) {
    return reinterpret_cast<LPARAM>(&value);
}
}  // namespace

// The numbers a handler receives are made from the record here, where the handler receives it.
DuiHandlerMessage ToHandlerMessage(const DuiEvent& event) {
    DuiHandlerMessage message;
    // The table holds just the lowest number of the browser's range for BrowserEvent, so the
    // event's own DISPID is used instead.
    message.uMsg = event.Kind() == DuiEventKind::BrowserEvent ? event.DispId() : DuiEventNumber(event.Kind());
    // An event without values leaves both at 0. A payload type that no lambda accepts does not
    // compile, so a new one has to be given its mapping here.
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
                              // The handler gets the characters themselves here, whereas a dropped
                              // file's name goes out as the address of its CString.
                              message.lParam = reinterpret_cast<LPARAM>(t.text.GetString());
                          },
                          [&](const DuiEventFileDrop& f) {
                              message.wParam = static_cast<WPARAM>(AddressOf(f.point));
                              message.lParam = AddressOf(f.file);
                          },
                          [&](const DuiEventBorrowed& b) {
                              message.wParam = b.wParam;
                              message.lParam = b.lParam;
                          },
                          [&](const DuiSkinChoice& c) { message.lParam = AddressOf(c); }},
               event.Payload());
    return message;
}

// Watches must end in the reverse order of their creation, on the thread that created them,
// because the destructor simply puts the outer one back as head.
DuiHandoverWatch::DuiHandoverWatch(LPARAM payload) : m_payload(payload), m_outer(t_innermostWatch) {
    t_innermostWatch = this;
}

DuiHandoverWatch::~DuiHandoverWatch() { t_innermostWatch = m_outer; }

// Walks the whole chain rather than stopping at the first match: if two nested senders watch the
// same payload, both counts rise.
void DuiHandoverWatch::NoteDelivery(LPARAM lParam) {
    for (DuiHandoverWatch* watch = t_innermostWatch; watch; watch = watch->m_outer) {
        if (watch->m_payload == lParam) ++watch->m_deliveries;
    }
}

void DuiHandoverWatch::NoteHandedBack(LPARAM lParam) {
    for (DuiHandoverWatch* watch = t_innermostWatch; watch; watch = watch->m_outer) {
        if (watch->m_payload == lParam) ++watch->m_handedBack;
    }
}

CDuiHandler::CDuiHandler() = default;

CDuiHandler::~CDuiHandler() = default;

void CDuiHandler::SetName(CString strName) { m_strName = strName; }

void CDuiHandler::SetSecondText(CString strText) { m_strSecondText = strText; }

void CDuiHandler::OnInit() {}

BOOL CDuiHandler::CanCloseOK() { return TRUE; }

LRESULT CDuiHandler::OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // An unhandled message returns 0, but so can a handled one; only Dispatch's return value tells
    // them apart, and it decides whether the payload counts as handed back.
    if (!m_eventTable.Dispatch(DuiEventArgs{uID, strName, uMsg, wParam, lParam}, result)) {
        DuiHandoverWatch::NoteHandedBack(lParam);
    }
    return result;
}

LRESULT CDuiHandler::DeliverDuiMessage(UINT uID, const CString& strName, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Only the number is known here, so a calendar notice, which shares 7 with the pointer's move,
    // is left out of the trace too; DeliverDuiEvent decides by kind and shows it.
    BeginDelivery(uID, strName, uMsg, wParam, lParam, uMsg != DUI_MSG_MOUSE_MOVE);
    return OnDuiMessage(uID, strName, uMsg, wParam, lParam);
}

LRESULT CDuiHandler::DeliverDuiEvent(UINT uID, const CString& strName, const DuiEvent& event) {
    // The values may point into the event, which the caller's reference keeps alive until
    // OnDuiMessage returns; a handler must not keep them longer.
    const auto [uMsg, wParam, lParam] = ToHandlerMessage(event);
    BeginDelivery(uID, strName, uMsg, wParam, lParam, DuiEvent::IsTraced(event.Kind()));
    return OnDuiMessage(uID, strName, uMsg, wParam, lParam);
}

void CDuiHandler::BeginDelivery(UINT uID, const CString& strName, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                bool bTraced) {
    // A null trace name turns tracing off. The delivery is counted either way, before the handler
    // runs.
    if (m_pszTraceName && bTraced) WriteTrace(m_pszTraceName, uID, strName, uMsg, wParam, lParam, m_bTraceKeys);
    DuiHandoverWatch::NoteDelivery(lParam);
}

void CDuiHandler::TraceDuiMessage(const char16_t* className, UINT uID, const CString& strName, UINT uMsg, WPARAM wParam,
                                  LPARAM lParam, bool bWithKeys) {
    // Writes a trace under the given class name without counting a delivery, so the watches are
    // not affected.
    if (uMsg != DUI_MSG_MOUSE_MOVE) WriteTrace(className, uID, strName, uMsg, wParam, lParam, bWithKeys);
}

void CDuiHandler::WriteTrace(const char16_t* className, UINT uID, const CString& strName, UINT uMsg, WPARAM wParam,
                             LPARAM lParam, bool bWithKeys) {
    // Testing the number is enough, as no other event kind shares the two key numbers.
    if (!bWithKeys && (uMsg == DUI_MSG_KEY_DOWN || uMsg == DUI_MSG_KEY_UP)) return;
    DuiLogEvent(DUI_LOG_DEBUG, u"%s::OnDuiMessage:uID=%d, name=%s, msg=%d, wParam=%d, lParam=%d", className, uID,
                strName, uMsg, static_cast<long long>(wParam), static_cast<long long>(lParam));
}

void CDuiHandler::OnTimer(UINT, CString) {}

void CDuiHandler::SaveState(rapidjson::Value&, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>&) {}

void CDuiHandler::LoadState(const rapidjson::Value&) {}

void CDuiHandler::OnCloseCheck() {}

void CDuiHandler::OnTimer(UINT uTimerID) {
    auto it = m_mapOneShotTimers.find(uTimerID);
    // Timers not started through AddOneShotTimer, or already run, are ignored.
    if (it == m_mapOneShotTimers.end()) return;
    // The timer goes first, so the callable runs once even if the timer would tick again; the entry
    // goes before the call, which may add timers or remove this handler.
    DuiSystem::RemoveDuiTimer(uTimerID);
    // Moved into a local because erasing the entry destroys the stored function; the local keeps
    // its captures alive during the call.
    std::function<void()> callable = std::move(it->second);
    m_mapOneShotTimers.erase(it);
    if (callable) callable();
}

CControlBase* CDuiHandler::GetControl(const CString& strName) const {
    // Without an attached object there is nothing to search from, so the answer is null.
    return m_pDuiObject ? DuiSystem::GetControl(m_pDuiObject, strName) : nullptr;
}

CDlgBase* CDuiHandler::GetControlDialog(UINT uControlID) const {
    CControlBase* control = m_pDuiObject ? DuiSystem::GetControl(m_pDuiObject, uControlID) : nullptr;
    return control ? control->GetParentDialog(TRUE) : nullptr;
}

UINT CDuiHandler::AddOneShotTimer(UINT interval, CString strTimerName, std::function<void()> callable) {
    UINT id = DuiSystem::AddDuiTimer(interval, strTimerName, 1);
    // An id of 0 stores nothing: the callable is dropped and will never run, and the caller sees
    // the 0.
    if (id != 0) m_mapOneShotTimers[id] = std::move(callable);
    return id;
}

int CDuiHandler::DuiMessageBox(CDuiObject* pParent, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT uType, int nWidth,
                               int nHeight, LPCTSTR lpszPos, LPCTSTR lpszVAlign) {
    return RunDuiMessageBox(
        BuildDuiMessageBox(pParent, lpszText, lpszCaption, uType, nWidth, nHeight, lpszPos, lpszVAlign));
}
