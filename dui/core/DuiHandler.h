// CDuiHandler: the logic of a dialog, popup or panel. It receives the DUI messages of the controls
// it is bound to, the ticks of named DUI timers and its initialisation. Handlers are made by the
// application or a plug-in module and handed to DuiSystem, which owns and deletes them. The plug-in
// modules derive from this class too, so the order of the virtual operations stays as it is; the
// hooks have no behaviour here and exist for subclasses.
//
// A handler names the events it takes in its table (BindEvent: a name or an id, a DUI message, a
// member or a callable) and OnDuiMessage runs them; a subclass that overrides OnDuiMessage still
// receives every message and reaches its table through the base. Every event and every message
// reaches a handler one way: a control's event through DeliverDuiEvent, a message known by its number
// through DeliverDuiMessage; each writes the trace the handler asked for (TraceAs) once, then calls
// OnDuiMessage, which finds the row by the control's id or name.
#pragma once

#include <rapidjson/fwd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include "dui/core/DuiHandlerTable.h"
#include "platform/String.h"
#include "platform/Types.h"

class CControlBase;
class CDlgBase;
class CDuiObject;
class DuiEvent;
struct DuiSkinChoice;

// Tells a sender whether a payload it hands to the handlers (as lParam of a DUI message) was taken by
// one. A payload that the receiver frees (an event record, a string "for the receiver") is the
// sender's to free when no handler took it: no handler on the way, an event queued as a task (which
// carries no addresses), an action that took the event instead, or handlers that received it and
// have no row for it in their table (CDuiHandler::OnDuiMessage hands it back). A handler that takes
// such a payload in its own OnDuiMessage frees it there and does not pass the message on to the
// base. While a watch lives, every delivery of a message with that lParam to a handler
// (CDuiHandler::DeliverDuiMessage, DeliverDuiEvent) and every hand-back counts. UI thread.
class DuiHandoverWatch {
public:
    explicit DuiHandoverWatch(LPARAM payload);
    ~DuiHandoverWatch();
    DuiHandoverWatch(const DuiHandoverWatch&) = delete;
    DuiHandoverWatch& operator=(const DuiHandoverWatch&) = delete;

    // A handler received the payload and kept it.
    bool Taken() const { return m_deliveries > m_handedBack; }

    // A handler is about to receive a message with this lParam.
    static void NoteDelivery(LPARAM lParam);
    // A handler that received it had no use for it.
    static void NoteHandedBack(LPARAM lParam);

private:
    LPARAM m_payload;
    int m_deliveries = 0;
    int m_handedBack = 0;
    DuiHandoverWatch* m_outer;
};

class CDuiHandler {
public:
    CDuiHandler();
    virtual ~CDuiHandler();
    CDuiHandler(const CDuiHandler&) = delete;
    CDuiHandler& operator=(const CDuiHandler&) = delete;

    // The operations named HookN are hooks whose use nothing in this program or in what the plug-in
    // modules are known to do describes: each is named by its place N in the order of the virtual
    // operations (counted from the destructor, 0), which is what a plug-in module's override relies on.
    virtual void SetName(CString strName);
    virtual void Hook2(CString, CString) {}
    virtual void Hook3(int) {}
    virtual void SetSecondText(CString strText);
    virtual void OnInit();
    virtual void Hook6() {}
    // FALSE keeps the dialog open when it would end with OK.
    virtual BOOL CanCloseOK();
    // Runs the row of the handler's table that takes the message and answers what it answers; 0
    // without one (a payload for the receiver is then handed back to its sender, DuiHandoverWatch).
    virtual LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // A tick of a named DUI timer; every handler receives every one.
    virtual void OnTimer(UINT uTimerID, CString strTimerName);
    virtual void Hook10(int, int) {}
    virtual void Hook11(CString) {}
    virtual void Hook12(CString) {}
    virtual void Hook13(int) {}
    // Adds a page for an XML file (a split-tab handler of a plug-in module takes dropped tab pages
    // here).
    virtual void AddPageFromXml(CString) {}
    // The handler's part of a dialog's saved state, under the key "handler".
    virtual void SaveState(rapidjson::Value& object,
                           rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator);
    virtual void LoadState(const rapidjson::Value& value);
    virtual void Hook17(CString, CString) {}
    // Before the close confirmation of a close button that asks first.
    virtual void OnCloseCheck();
    virtual void Hook19(int) {}
    virtual void Hook20(int) {}
    virtual void Hook21() {}
    virtual void Hook22() {}
    // A symbol was chosen in the main window's quote-symbol control (plug-in handlers act on it).
    virtual void OnSymbolSelected() {}
    virtual void Hook24(int) {}
    // Two texts a window hands its handler (plug-in handlers take them).
    virtual void SetTextPair(CString, CString) {}
    virtual RECT Hook26(int) { return RECT{-1, -1, -1, -1}; }
    // The one-shot path of a named DUI timer tick: runs the callable stored under the id once.
    virtual void OnTimer(UINT uTimerID);
    virtual int Hook28(int, int, int) { return 0; }
    // The skin choice the application keeps, asked of the first handler by DuiSystem: ReadSkinChoice
    // fills `choice` and answers TRUE when one is kept; KeepSkinChoice keeps a colour, a resource or a
    // picture file and answers TRUE. A handler that keeps no choice answers FALSE to both.
    virtual BOOL ReadSkinChoice(DuiSkinChoice& /*choice*/) { return FALSE; }
    virtual BOOL KeepSkinChoice(const DuiSkinChoice& /*choice*/) { return FALSE; }

    // The dialog, popup or control the handler is bound to.
    void SetDuiObject(CDuiObject* pDuiObject) { m_pDuiObject = pDuiObject; }
    CDuiObject* GetDuiObject() const { return m_pDuiObject; }
    // The control of that name under the bound object (the object itself when it is a control of
    // that name); null without an object or a match.
    CControlBase* GetControl(const CString& strName) const;
    // The dialog that owns the control with that id (through popups); the control is searched as
    // DuiSystem::GetControl searches by id, so other dialogs are searched too. Null without one.
    CDlgBase* GetControlDialog(UINT uControlID) const;
    const CString& GetName() const { return m_strName; }
    const CString& GetSecondText() const { return m_strSecondText; }
    // Expires when the handler is deleted: a window that keeps its handler across events holds a
    // DuiObjectRef to it, which answers null once the runtime has deleted the handler.
    std::weak_ptr<void> GetAliveToken() const { return m_alive; }

    // Runs `callable` once, `interval` ms from now, on a named DUI timer of the runtime. Returns the
    // timer id, 0 when no timer could be made (nothing is stored then).
    UINT AddOneShotTimer(UINT interval, CString strTimerName, std::function<void()> callable);

    // How the runtime hands a message known by its number to the handler (the broadcast to every
    // handler, a notice, a direct request): the trace the handler asked for, then OnDuiMessage, whose
    // answer it returns. A number alone has no kind: 7 is taken for the pointer's move.
    LRESULT DeliverDuiMessage(UINT uID, const CString& strName, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // How a control's event reaches the handler, heard as (uID, strName): the trace as the event's
    // kind asks (DuiEvent::IsTraced), then OnDuiMessage with the numbers made from the record
    // (ToHandlerMessage); an address among them points into `event` during the call.
    LRESULT DeliverDuiEvent(UINT uID, const CString& strName, const DuiEvent& event);

    // Writes the message to the runtime's log at the debug level as "<class>::OnDuiMessage:uID=..,
    // name=.., msg=.., wParam=.., lParam=..". Number 7, the pointer's move, is left out (one comes with
    // every move of the mouse); so are keys without `bWithKeys`, for a handler whose edits take
    // passwords (a key message carries the typed key).
    static void TraceDuiMessage(const char16_t* className, UINT uID, const CString& strName, UINT uMsg, WPARAM wParam,
                                LPARAM lParam, bool bWithKeys = true);

    // The skin message box, modal; 0 when it cannot be shown.
    int DuiMessageBox(CDuiObject* pParent, LPCTSTR lpszText, LPCTSTR lpszCaption = u"", UINT uType = 0, int nWidth = 0,
                      int nHeight = 0, LPCTSTR lpszPos = u"", LPCTSTR lpszVAlign = u"");

protected:
    // Whether key messages appear in the handler's trace: not for a handler whose edits take
    // passwords.
    enum class KeyTrace { kWithKeys, kWithoutKeys };

    // Every message delivered to the handler is traced under `className` (a string that outlives
    // the handler); a handler that names none is not traced.
    void TraceAs(const char16_t* className, KeyTrace keys = KeyTrace::kWithKeys) {
        m_pszTraceName = className;
        m_bTraceKeys = keys == KeyTrace::kWithKeys;
    }

    // Adds a row to the handler's table: `member` of this handler runs for the message `uMsg` (or any
    // message, DUI_EVENT_ANY) of the control or notice `key` names (a name, or DuiEventId for a notice
    // known by its id alone; rows of an id come before rows of a name), and its answer is
    // OnDuiMessage's. The member takes the message's values or nothing. Rows are bound before the
    // handler attaches to its object.
    template <class T>
    void BindEvent(const DuiRowKey& key, UINT uMsg, LRESULT (T::*member)(const DuiEventArgs&)) {
        m_eventTable.Add(key, uMsg, std::bind_front(member, BoundSelf<T>()));
    }
    template <class T>
    void BindEvent(const DuiRowKey& key, UINT uMsg, LRESULT (T::*member)()) {
        m_eventTable.Add(key, uMsg, [self = BoundSelf<T>(), member](const DuiEventArgs&) { return (self->*member)(); });
    }
    // A row that runs a callable: what the control stands for is bound with the row (a lambda that
    // captures this handler and the control's meaning), so the member it calls need not test the
    // control's name again. It takes the message's values or nothing.
    template <class F>
    requires(std::is_invocable_r_v<LRESULT, F&, const DuiEventArgs&> ||
             std::is_invocable_r_v<LRESULT, F&>) void BindEvent(const DuiRowKey& key, UINT uMsg, F callable) {
        if constexpr (std::is_invocable_r_v<LRESULT, F&, const DuiEventArgs&>) {
            m_eventTable.Add(key, uMsg, std::move(callable));
        } else {
            m_eventTable.Add(key, uMsg, [call = std::move(callable)](const DuiEventArgs&) mutable { return call(); });
        }
    }

    CDuiObject* m_pDuiObject = nullptr;
    CString m_strName;
    CString m_strSecondText;
    // One-shot callables by the id of the named DUI timer that runs them.
    std::map<UINT, std::function<void()>> m_mapOneShotTimers;
    // Kept for the subclass; released with the handler.
    std::shared_ptr<void> m_spShared;

private:
    // This handler as the class whose member a row binds; a debug build stops when the handler is not
    // one.
    template <class T>
    T* BoundSelf() {
        static_assert(std::is_base_of_v<CDuiHandler, T>, "a handler's table binds the handler's own members");
        T* self = static_cast<T*>(this);
#ifndef NDEBUG
        if (dynamic_cast<T*>(this) != self) {
            std::fprintf(stderr, "DirectUI: a handler bound a member of a class it is not\n");
            std::abort();
        }
#endif
        return self;
    }

    // The trace line, and what every delivery does before the handler's rows run: the trace line when
    // the handler asked for one and `bTraced`, then the hand-over count.
    static void WriteTrace(const char16_t* className, UINT uID, const CString& strName, UINT uMsg, WPARAM wParam,
                           LPARAM lParam, bool bWithKeys);
    void BeginDelivery(UINT uID, const CString& strName, UINT uMsg, WPARAM wParam, LPARAM lParam, bool bTraced);

    DuiHandlerTable m_eventTable;
    std::shared_ptr<void> m_alive = std::make_shared<char>();
    const char16_t* m_pszTraceName = nullptr;
    bool m_bTraceKeys = true;
};
