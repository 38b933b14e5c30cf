/*
 * Keeps tasks in priority order, has one worker thread process them or pass them to the UI thread,
 * and carries out the action texts of control events. QueueTask stores a task and raises the
 * signal; WorkerLoop pops from the front, processes or posts the task, then drops the queue's
 * reference. A posted task comes back through RunPostedTask, which runs it only while its manager
 * is still registered as live. An action task then goes through RunCommonDuiAction or, when its
 * text is empty, hands its event to a control or to the registered handlers.
 */
#include "dui/core/DuiTask.h"

#include <chrono>
#include <mutex>
#include <set>
#include <vector>

#include "dui/core/ControlBase.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiObject.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinAccess.h"
#include "platform/Windowing.h"

namespace {

std::mutex g_liveManagersLock;
// Looked up by address only, so a stale manager pointer from an old message can be tested without
// being dereferenced.
std::set<const DuiTaskManager*> g_liveManagers;

bool StartsWithNoCase(const CString& text, const char16_t* prefix) {
    // A text shorter than the prefix yields a shorter head and so never matches.
    CString head = text.Left(static_cast<int>(wcslen16(prefix)));
    return head.CompareNoCase(prefix) == 0;
}

}  // namespace

// ---- IBaseTask ---------------------------------------------------------------------------------------

namespace DuiCore {

BOOL IBaseTask::ProcessTask(DuiTaskManager*) { return FALSE; }
void IBaseTask::OnTaskStatus(DuiTaskManager*, int) {}

int IBaseTask::Release() {
    // The decrement's own result decides: of two threads releasing together only one sees 0 and
    // deletes. Reading m_nRef again could let both see it.
    int left = --m_nRef;
    if (left == 0) delete this;
    return left;
}

}  // namespace DuiCore

// ---- DuiTaskManager ----------------------------------------------------------------------------------

DuiTaskManager::DuiTaskManager() {
    {
        std::lock_guard<std::mutex> lock(g_liveManagersLock);
        g_liveManagers.insert(this);
    }
    // A run-task message whose dialog died before it was dispatched still holds a reference.
    m_nDiscardHook = platform::AddDiscardHook([this](const MSG& msg) {
        // Comparing lParam limits each manager's hook to its own messages; with two managers
        // alive, a discarded message would otherwise be released twice.
        if (msg.message == DUI_WM_RUN_TASK && msg.lParam == reinterpret_cast<LPARAM>(this) && msg.wParam) {
            reinterpret_cast<DuiCore::IBaseTask*>(msg.wParam)->Release();
        }
    });
}

DuiTaskManager::~DuiTaskManager() {
    // The worker uses this object's queue, locks and event, so it has to be joined before they are
    // destroyed.
    Stop();
    // Tasks queued while no worker ran go too.
    CancelQueued();
    // The hook captures this and must not outlive the object.
    platform::RemoveDiscardHook(m_nDiscardHook);
    std::lock_guard<std::mutex> lock(g_liveManagersLock);
    g_liveManagers.erase(this);
}

bool DuiTaskManager::IsLive(const DuiTaskManager* pManager) {
    std::lock_guard<std::mutex> lock(g_liveManagersLock);
    return g_liveManagers.count(pManager) != 0;
}

int DuiTaskManager::AddTask(DuiCore::IBaseTask* pTask) {
    if (!pTask) return 0;
    pTask->AddRef();
    pTask->m_nTaskNumber = m_nNextTaskNumber++;
    // Behind the last task whose priority number is not larger: ascending order, equal priorities in
    // their order of arrival.
    auto it = m_queue.end();
    while (it != m_queue.begin() && (*std::prev(it))->GetPriority() > pTask->GetPriority()) --it;
    // With priorities 1, 5, 5 queued, a new 3 steps back past both fives and lands second, while a
    // new 5 stays at the end.
    m_queue.insert(it, pTask);
    return pTask->m_nTaskNumber;
}

int DuiTaskManager::QueueTask(std::unique_ptr<DuiCore::IBaseTask> pTask) {
    int number;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The queue's reference replaces the caller's ownership.
        number = AddTask(pTask.release());
    }
    // The worker, when there is one, wakes; before it starts the signal waits for it.
    if (number != 0) Signal();
    return number;
}

void DuiTaskManager::Signal() {
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        // Set under the lock so that the worker cannot miss it between testing the flag and
        // falling asleep. It is a flag, not a count: several signals may merge into one wake-up,
        // which is why the worker drains the whole queue.
        m_bSignalled = true;
    }
    m_event.notify_one();
}

BOOL DuiTaskManager::Start(int) {
    // The thread stays joinable until Stop joins it, so this refuses a second worker.
    if (m_worker.joinable()) return FALSE;
    try {
        m_worker = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        // m_worker is still empty here and the queue untouched, so a later Start can try again.
        return FALSE;
    }
    bool pending;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Tasks put in through AddTask alone raised no signal; without this check the new worker
        // would sleep on them.
        pending = !m_queue.empty();
    }
    if (pending) Signal();
    return TRUE;
}

void DuiTaskManager::WorkerLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_eventLock);
            m_event.wait(lock, [this] { return m_bSignalled; });
            // Cleared before the drain: a task queued meanwhile raises the flag again, at worst
            // costing one pass over an empty queue.
            m_bSignalled = false;
        }
        if (m_nQuit) return;
        while (!m_nQuit) {
            DuiCore::IBaseTask* task;
            {
                // Held just for the pop, so a running task can queue further tasks without
                // deadlocking on m_lock.
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_queue.empty()) break;
                task = m_queue.front();
                m_queue.pop_front();
            }
            if (!task) break;
            if (task->IsUIThreadTask()) {
                DuiSystem::PostTaskToUIThread(task, this);
            } else {
                BOOL ok = task->ProcessTask(this);
                task->OnTaskStatus(this, ok ? DUI_TASK_DONE : DUI_TASK_FAILED);
            }
            // Gives back the queue's reference only; a posted message has its own, which
            // RunPostedTask releases.
            task->Release();
        }
    }
}

BOOL DuiTaskManager::Stop() {
    if (!m_worker.joinable()) return FALSE;
    // Must precede the signal: a worker that woke first could still read 0, go back to sleep and
    // leave the join waiting forever.
    m_nQuit = 1;
    Signal();
    // The worker may be inside a task that sends to the UI thread: the UI thread keeps running sent
    // messages while it waits.
    if (platform::IsWindowingStarted() && platform::IsUiThread()) {
        std::atomic<bool> done{false};
        // The blocking join moves to a helper thread, leaving this one able to serve sent
        // messages. The helper sets done before waking the wait, so the condition is already true
        // when it is tested.
        std::thread waker([this, &done] {
            m_worker.join();
            done = true;
            platform::WakeWindowWaiters();
        });
        platform::WaitRunningSentMessages([&done] { return done.load(); }, std::chrono::hours(24 * 365));
        // The helper refers to done on this stack frame and may still be inside the wake call, so
        // it has to end before the frame does.
        waker.join();
    } else {
        m_worker.join();
    }
    CancelQueued();
    // Reset only after the join; a worker still running would otherwise miss the request to quit.
    // With the flag back at 0, Start can be used again.
    m_nQuit = 0;
    m_nNextTaskNumber = 1;
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_bSignalled = false;
    }
    return TRUE;
}

void DuiTaskManager::CancelQueued() {
    std::list<DuiCore::IBaseTask*> cancelled;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The swap empties the queue under the lock, and the callbacks run outside it, so
        // OnTaskStatus may queue a task without deadlocking.
        cancelled.swap(m_queue);
    }
    for (DuiCore::IBaseTask* task : cancelled) {
        if (!task) continue;
        task->OnTaskStatus(this, DUI_TASK_CANCELLED);
        task->Release();
    }
}

LRESULT DuiTaskManager::RunPostedTask(DuiCore::IBaseTask* pTask, DuiTaskManager* pManager) {
    if (!pTask) return 0;
    LRESULT result = 0;
    if (pManager && IsLive(pManager)) {
        BOOL ok = pTask->ProcessTask(pManager);
        pTask->OnTaskStatus(pManager, ok ? DUI_TASK_DONE : DUI_TASK_FAILED);
        result = ok;
    }
    // Released even when the manager is gone, since the message's reference would otherwise leak
    // the task.
    pTask->Release();
    return result;
}

// ---- Action tasks ------------------------------------------------------------------------------------

CDuiActionTask::CDuiActionTask(const DuiEvent& event, const CString& strAction, CDuiObject* pSource)
    : m_pSource(pSource), m_event(event.Queued()), m_strAction(strAction) {
    if (pSource) m_sourceAlive = pSource->GetAliveToken();
    m_nReserved = 1;
    m_nPriority = DUI_ACTION_TASK_PRIORITY;
    m_bUIThread = 1;
}

BOOL CDuiActionTask::ProcessTask(DuiTaskManager*) {
    ExecuteAction();
    // Reports success whatever the action did, so a text that is not recognised also ends as
    // DUI_TASK_DONE.
    return TRUE;
}

CDuiObject* CDuiActionTask::LiveSource() const {
    // An expired token means that m_pSource dangles. The token is tested but not locked, so the
    // result does not keep the source alive.
    if (!m_pSource || m_sourceAlive.expired()) return nullptr;
    return m_pSource;
}

void CDuiActionTask::ExecuteAction() {
    if (m_strAction.IsEmpty()) {
        DeliverEvent();
        return;
    }
    // bLinkOnRelease keeps its default here, so a "link:" text in a task needs a click.
    if (RunCommonDuiAction(m_strAction, m_event.Kind(), LiveSource())) return;
    if (m_strAction.Left(12) == u"show-window:") {
        CString name = m_strAction.Mid(12);
        DuiSystem* system = DuiSystem::GetInstancePointer();
        if (!m_event.IsClick() || name.IsEmpty() || !system) return;
        if (CDlgBase* dlg = system->GetDuiDialogByName(name)) {
            dlg->SetForegroundWindow();
            dlg->ShowWindow(SW_SHOWNORMAL);
            dlg->ShowWindow(SW_SHOW);
            dlg->UpdateWindow();
            dlg->BringWindowToTop();
        }
    }
}

BOOL RunCommonDuiAction(const CString& strAction, DuiEventKind kind, CDuiObject* pParent, bool bLinkOnRelease) {
    const bool click = DuiEvent::IsClick(kind);
    if (strAction.Left(4) == u"dlg:") {
        CString xml = strAction.Mid(4);
        if (click && !xml.IsEmpty()) DuiSystem::ShowDuiDialog(xml, pParent, CString(), TRUE, 999, nullptr);
    } else if (strAction.Left(4) == u"win:") {
        CString xml = strAction.Mid(4);
        CDuiObject* parent = pParent;
        if (strAction.Find(u" -nop") >= 0) {
            // The suffix has to stand at the end, because the last five characters are cut: "a.xml
            // -nop" becomes "a.xml".
            xml = xml.Left(xml.GetLength() - 5);
            parent = nullptr;
        }
        if (click && !xml.IsEmpty()) DuiSystem::ShowDuiDialog(xml, parent, CString(), FALSE, 999, nullptr);
    } else if (strAction.Left(5) == u"link:") {
        CString url = strAction.Mid(5);
        const bool release = bLinkOnRelease && kind == DuiEventKind::LButtonUp;
        if ((click || release) && !url.IsEmpty()) DuiSystem::OpenLink(url);
    } else if (strAction.Left(4) == u"run:") {
        DuiRunRequest request;
        if (click && ParseRunAction(strAction.Mid(4), request)) {
            DuiSystem::RunProcess(request.path, request.parameters, request.elevated, request.wait);
        }
    } else if (strAction.Left(13) == u"close-window:") {
        CString name = strAction.Mid(13);
        DuiSystem* system = DuiSystem::GetInstancePointer();
        if (!click || name.IsEmpty() || !system) return TRUE;
        // Posted rather than sent, so this call returns before the dialog acts on it, even when
        // the click came from that dialog.
        if (CDlgBase* dlg = system->GetDuiDialogByName(name)) dlg->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
    } else {
        // Only an unknown prefix gets here; ExecuteAction relies on the FALSE to go on to
        // "show-window:".
        return FALSE;
    }
    return TRUE;
}

void CDuiActionTask::DeliverEvent() {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (CDuiObject* source = LiveSource()) {
        CControlBase* target = nullptr;
        const UINT id = m_event.SenderId();
        // The cast gives null when the source is not a control; the search then widens to the
        // source's controls and last to all dialogs.
        if (source->GetID() == id) target = dynamic_cast<CControlBase*>(source);
        if (!target) target = source->GetControl(id);
        if (!target && system) target = system->FindControlInDialogs(id);
        if (target) {
            target->CallDuiHandler(m_event);
            return;
        }
    }
    // Also reached when the source lives but no control with the id was found.
    if (!system) return;
    // The sender is gone: every registered handler hears it by the sender's id and name.
    system->CallDuiHandler(m_event.SenderId(), m_event.SenderName(), m_event);
}

// ---- "run:" ------------------------------------------------------------------------------------------

BOOL ParseRunAction(const CString& strText, DuiRunRequest& request) {
    // Clears values left from an earlier use, so a FALSE return does not leave an old path behind.
    request = DuiRunRequest();
    CString text = strText;
    if (text.IsEmpty()) return FALSE;
    if (StartsWithNoCase(text, u"admin@")) {
        text = text.Mid(6);
        request.elevated = TRUE;
    }
    int amp = text.Find(u'&');
    // Only an ampersand that is both first and last asks for waiting: "a.exe&" does, while
    // "a.exe|x&y" keeps its text whole.
    if (amp >= 0 && amp == text.GetLength() - 1) {
        text = text.Left(amp);
        request.wait = TRUE;
    }
    CString lower = text;
    lower.MakeLower();
    // Tested on the lowered copy, so "TOOL.EXE" counts as a program and text keeps its case.
    if (lower.Find(u".exe") < 0) {
        // A key of the string table; such keys are written in lower case.
        DuiSystem* system = DuiSystem::GetInstancePointer();
        text = system ? system->GetString(lower) : CString();
    }
    // Done after the table lookup, so a text from the table may also begin with the placeholder,
    // which is ten characters long.
    if (StartsWithNoCase(text, u"{platpath}")) text = DuiProgramFolder() + text.Mid(10);
    int bar = text.Find(u'|');
    if (bar >= 0) {
        request.parameters = text.Mid(bar + 1);
        request.path = text.Left(bar);
    } else {
        request.path = text;
    }
    DuiSystem::CanonicalizePath(request.path);
    return request.path.IsEmpty() ? FALSE : TRUE;
}
