#include "dui/core/DuiTimer.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "foundation/Log.h"
#include "platform/LastError.h"

namespace {

// The owners of DUI timers in registration order. Add, remove and kill take the lock exclusively,
// the callback shared; no owner is ever called with it held, and neither is the window core (a call
// from a worker thread waits for the UI thread, which may be waiting for this lock in a tick).
struct TimerRegistry {
    std::shared_mutex lock;
    std::vector<CTimer*> owners;
};

TimerRegistry& Registry() {
    static TimerRegistry* registry = new TimerRegistry();
    return *registry;
}

void RegisterLocked(TimerRegistry& registry, CTimer* owner) {
    if (std::find(registry.owners.begin(), registry.owners.end(), owner) == registry.owners.end()) {
        registry.owners.push_back(owner);
    }
}

void KillTimers(const std::vector<UINT>& ids) {
    for (UINT id : ids) KillTimer(nullptr, id);
}

}  // namespace

CTimer::CTimer() {
    TimerRegistry& registry = Registry();
    std::unique_lock<std::shared_mutex> guard(registry.lock);
    RegisterLocked(registry, this);
}

CTimer::~CTimer() {
    std::vector<UINT> ids;
    {
        TimerRegistry& registry = Registry();
        std::unique_lock<std::shared_mutex> guard(registry.lock);
        for (const TimerInfo& timer : m_vecTimer) ids.push_back(timer.uTimerID);
        m_vecTimer.clear();
        auto it = std::find(registry.owners.begin(), registry.owners.end(), this);
        if (it != registry.owners.end()) registry.owners.erase(it);
    }
    KillTimers(ids);
}

void CTimer::OnTimer(UINT, CString) {}

UINT CTimer::AddDuiTimer(UINT interval, CString strTimerName, int named) {
    SetLastError(0);
    UINT id = static_cast<UINT>(SetTimer(nullptr, 0, interval, &CTimer::TimerProc));
    if (id == 0) {
        DWORD error = GetLastError();
        CString line;
        if (error != 0) {
            line.Format(u"AddDuiTimer SetTimer Failed!! Last Error : %lu", error);
        } else {
            line = u"AddDuiTimer SetTimer Failed!! No error code available.";
        }
        WriteLog(line, u'E');
    }
    TimerRegistry& registry = Registry();
    std::unique_lock<std::shared_mutex> guard(registry.lock);
    m_vecTimer.push_back(TimerInfo{id, strTimerName, named});
    RegisterLocked(registry, this);
    return id;
}

int CTimer::RemoveFirst(bool (*match)(const TimerInfo&, const void*), const void* key) {
    std::vector<UINT> ids;
    int left = 0;
    {
        std::unique_lock<std::shared_mutex> guard(Registry().lock);
        auto it = std::find_if(m_vecTimer.begin(), m_vecTimer.end(),
                               [&](const TimerInfo& timer) { return match(timer, key); });
        if (it != m_vecTimer.end()) {
            ids.push_back(it->uTimerID);
            m_vecTimer.erase(it);
        }
        left = static_cast<int>(m_vecTimer.size());
    }
    KillTimers(ids);
    return left;
}

int CTimer::RemoveDuiTimer(UINT uTimerID) {
    return RemoveFirst([](const TimerInfo& t, const void* key) { return t.uTimerID == *static_cast<const UINT*>(key); },
                       &uTimerID);
}

int CTimer::RemoveDuiTimer(CString strTimerName) {
    return RemoveFirst(
        [](const TimerInfo& t, const void* key) { return t.strTimerName == *static_cast<const CString*>(key); },
        &strTimerName);
}

void CTimer::RemoveAllDuiTimer() {
    std::vector<UINT> ids;
    {
        std::unique_lock<std::shared_mutex> guard(Registry().lock);
        for (const TimerInfo& timer : m_vecTimer) ids.push_back(timer.uTimerID);
        m_vecTimer.clear();
    }
    KillTimers(ids);
}

CTimer* CTimer::FindOwnerLocked(const std::vector<CTimer*>& owners, UINT id, const TimerInfo** entry) {
    for (auto it = owners.rbegin(); it != owners.rend(); ++it) {
        for (const TimerInfo& timer : (*it)->m_vecTimer) {
            if (timer.uTimerID == id) {
                if (entry) *entry = &timer;
                return *it;
            }
        }
    }
    return nullptr;
}

void CTimer::TimerProc(HWND, UINT, UINT_PTR idEvent, DWORD) {
    UINT id = static_cast<UINT>(idEvent);
    TimerRegistry& registry = Registry();

    CTimer* owner = nullptr;
    {
        std::shared_lock<std::shared_mutex> guard(registry.lock);
        owner = FindOwnerLocked(registry.owners, id, nullptr);
    }
    if (!owner) {
        // A tick that was already queued when its timer was removed.
        WriteLog(u"DuiTimer GetCTimer got NULL!!", u'E');
        return;
    }
    owner->OnTimer(id);

    // The tick may have removed the timer or destroyed its owner: the owner is looked up again,
    // never taken from before the call.
    CString name;
    {
        std::shared_lock<std::shared_mutex> guard(registry.lock);
        const TimerInfo* entry = nullptr;
        owner = FindOwnerLocked(registry.owners, id, &entry);
        if (!owner || !entry->named) return;
        name = entry->strTimerName;
    }
    owner->OnTimer(id, name);
}
