// The task queue of the DirectUI runtime. Control events that carry an action, and events that must
// reach a handler later, become tasks in a priority queue that one worker thread drains; a task marked
// for the UI thread is handed back to the UI thread as message 1027 to the first listed dialog, which
// runs it. CDuiActionTask carries one control event and executes its action text.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "dui/core/DuiEvent.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDuiObject;
class DuiTaskManager;

// Outcomes reported to IBaseTask::OnTaskStatus.
constexpr int DUI_TASK_FAILED = 1;     // ProcessTask returned FALSE
constexpr int DUI_TASK_CANCELLED = 2;  // taken out of the queue unrun when the manager stopped
constexpr int DUI_TASK_DONE = 3;

// Priority of action tasks; smaller numbers run first.
constexpr int DUI_ACTION_TASK_PRIORITY = 0x10000;

namespace DuiCore {

// A task of the queue. The queue, the worker and a posted message each hold one reference; the task
// deletes itself when the last is released (references change atomically, since the worker and the UI
// thread release the same task independently).
class IBaseTask {
public:
    IBaseTask() = default;
    virtual ~IBaseTask() = default;
    IBaseTask(const IBaseTask&) = delete;
    IBaseTask& operator=(const IBaseTask&) = delete;

    virtual BOOL ProcessTask(DuiTaskManager* pManager);
    virtual void OnTaskStatus(DuiTaskManager* pManager, int nStatus);

    int GetTaskNumber() const { return m_nTaskNumber; }
    int GetPriority() const { return m_nPriority; }
    void SetPriority(int nPriority) { m_nPriority = nPriority; }
    BOOL IsUIThreadTask() const { return m_bUIThread; }
    void SetUIThreadTask(BOOL bUIThread) { m_bUIThread = bUIThread; }
    int AddRef() { return ++m_nRef; }
    // Deletes the task when the count drops to 0; returns the count left.
    int Release();

protected:
    friend class ::DuiTaskManager;
    int m_nTaskNumber = 0;
    int m_nReserved = 0;
    int m_nPriority = 0;
    int m_bUIThread = 0;
    std::atomic<int> m_nRef{0};
};

}  // namespace DuiCore

class DuiTaskManager {
public:
    DuiTaskManager();
    // Stops the worker (cancelling what is queued).
    ~DuiTaskManager();
    DuiTaskManager(const DuiTaskManager&) = delete;
    DuiTaskManager& operator=(const DuiTaskManager&) = delete;

    // Takes a reference and gives the task the next task number; it goes behind every task of a
    // smaller or equal priority number. The caller holds QueueLock(). Returns the number, 0 for null.
    int AddTask(DuiCore::IBaseTask* pTask);
    std::mutex& QueueLock() { return m_lock; }
    // Hands the task to the queue (AddTask under the lock), then wakes the worker (any thread). The
    // task's references own it from then on. Returns its number, 0 for null.
    int QueueTask(std::unique_ptr<DuiCore::IBaseTask> pTask);
    // Wakes the worker (once per queued task; it drains the whole queue at each wake-up).
    void Signal();

    // Starts the worker; FALSE when one runs or the thread cannot be made. A worker started onto a
    // queue that already holds tasks drains it.
    BOOL Start(int nPriority);
    // Ends the worker (waiting for the task it runs), then cancels every queued task: status 2 and the
    // queue's reference released. FALSE without a worker. The manager is then as new.
    BOOL Stop();
    // UI thread only (the thread that starts and stops the worker).
    bool HasWorker() const { return m_worker.joinable(); }
    // Whether Stop has asked the worker to end (a long task may look, to end early).
    bool IsStopping() const { return m_nQuit != 0; }

    // The UI thread's side of message 1027: runs the task when its manager is still alive (status 3
    // or 1), then releases the message's reference. Returns ProcessTask's result (0 without a live
    // manager).
    static LRESULT RunPostedTask(DuiCore::IBaseTask* pTask, DuiTaskManager* pManager);
    // Whether the manager exists (a message may outlive the runtime that posted it).
    static bool IsLive(const DuiTaskManager* pManager);

private:
    void WorkerLoop();
    // Takes every queued task out: status 2, the queue's reference released.
    void CancelQueued();

    std::atomic<int> m_nQuit{0};
    int m_nNextTaskNumber = 1;
    std::thread m_worker;
    // The wake-up event: automatic reset.
    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_bSignalled = false;
    std::list<DuiCore::IBaseTask*> m_queue;
    std::mutex m_lock;
    int m_nDiscardHook = 0;
};

// One control event and its action text. Its action runs on the UI thread: "dlg:" (modal dialog),
// "win:" (modeless; " -nop" at the end: without parent), "link:" (open a web link), "run:" (start a
// program), "close-window:" and "show-window:" (a listed dialog by name); each acts only on message 2
// (a click). Without an action the event goes to the control with the id (its handler chain), else to
// every registered handler. The task holds the event's record by value (DuiEvent::Queued): it never
// keeps an address of its sender's data, and the handler's values point into the task's own record.
class CDuiActionTask : public DuiCore::IBaseTask {
public:
    // `event` names its sender's id and name (DuiEvent::From).
    CDuiActionTask(const DuiEvent& event, const CString& strAction, CDuiObject* pSource);

    BOOL ProcessTask(DuiTaskManager* pManager) override;
    void ExecuteAction();

    UINT GetUID() const { return m_event.SenderId(); }
    const DuiEvent& GetEvent() const { return m_event; }
    const CString& GetName() const { return m_event.SenderName(); }
    const CString& GetAction() const { return m_strAction; }

private:
    // The source when it still exists (it may have been deleted while the task waited).
    CDuiObject* LiveSource() const;
    void DeliverEvent();

    CDuiObject* m_pSource;
    std::weak_ptr<void> m_sourceAlive;
    DuiEvent m_event;
    CString m_strAction;
};

// A "run:" action text (after the prefix) taken apart: the program, its parameters as one text, and
// whether to wait for it and whether elevation was asked for.
struct DuiRunRequest {
    CString path;
    CString parameters;
    BOOL elevated = FALSE;
    BOOL wait = FALSE;
};
// FALSE when there is nothing to start (an empty text, or a string-table key without text).
BOOL ParseRunAction(const CString& strText, DuiRunRequest& request);

// The actions a control's event and an action task share: "dlg:" (a modal dialog), "win:" (modeless;
// " -nop" at the end: without parent), "link:", "run:" and "close-window:", each acting on a click
// (of a button or of a row, DuiEvent::IsClick); "link:" also on a left release when `bLinkOnRelease`. Dialogs get
// `pParent` as their parent object. TRUE when the text began with one of these prefixes, whether or not the message
// acted.
BOOL RunCommonDuiAction(const CString& strAction, DuiEventKind kind, CDuiObject* pParent, bool bLinkOnRelease = false);
