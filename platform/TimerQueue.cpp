/*
 * Turns queue and timer handles into entries of one registry and lets TimerPool do the timing.
 * Creating a timer checks its queue, takes a free number, adds the work to the pool with the queue
 * number as its group, and records the pool's id; deleting goes the other way, from the handle to
 * the pool's id or group. The registry mutex is held during calls into the pool, so the lock order
 * is registry first, pool second. Callbacks run with neither lock held, so they may call these
 * functions themselves.
 */
#include "platform/TimerQueue.h"

#include <cstdint>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/TimerPool.h"

namespace {

// Handles are numbers looked up here, so a deleted or foreign handle is refused. Queue numbers are
// also the pool's group numbers; the default queue (a null handle) has number 1, so its timers never
// share group 0 with the multimedia timers.
constexpr uintptr_t kDefaultQueue = 1;

// A one-shot keeps its entry after it has fired, so poolId can name a timer the pool has already
// dropped. The entry goes only when the timer or its queue is deleted.
struct QueueTimer {
    uintptr_t queue = 0;
    uint32_t poolId = 0;
};

struct Registry {
    std::mutex mutex;
    std::unordered_set<uintptr_t> queues{kDefaultQueue};
    std::unordered_map<uintptr_t, QueueTimer> timers;
    uintptr_t nextQueue = kDefaultQueue + 1;
    uintptr_t nextTimer = 1;
};

Registry& TheRegistry() {
    // Allocated once and never freed, because pool workers are detached and a callback may still
    // use the registry while the process exits.
    static Registry* registry = new Registry;
    return *registry;
}

uintptr_t QueueNumber(HANDLE queue) { return queue ? reinterpret_cast<uintptr_t>(queue) : kDefaultQueue; }

// Handle numbers stay below 2^31, so they fit the pool's 32-bit groups and never equal
// INVALID_HANDLE_VALUE.
uintptr_t NextNumber(uintptr_t& counter, uintptr_t first) {
    // The largest number handed out is 0x7FFFFFFE; the counter then starts again at first. After
    // that a number may still be in use, so the callers check each one.
    uintptr_t n = counter++;
    if (counter >= 0x7FFFFFFF) counter = first;
    return n;
}

}  // namespace

HANDLE CreateTimerQueue() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (int tries = 0; tries < 1000; ++tries) {
        uintptr_t n = NextNumber(r.nextQueue, kDefaultQueue + 1);
        // The insert fails when the number belongs to a queue that still exists, and the next
        // number is tried.
        if (r.queues.insert(n).second) return reinterpret_cast<HANDLE>(n);
    }
    return nullptr;
}

BOOL CreateTimerQueueTimer(PHANDLE newTimer, HANDLE queue, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueTime,
                           DWORD period, ULONG flags) {
    if (!newTimer || !callback) return FALSE;
    uintptr_t queueNumber = QueueNumber(queue);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.queues.count(queueNumber)) return FALSE;
    uintptr_t timerNumber = 0;
    // Zero stands for "none found yet", which works because timer numbers start at 1.
    for (int tries = 0; tries < 1000 && !timerNumber; ++tries) {
        uintptr_t n = NextNumber(r.nextTimer, 1);
        if (!r.timers.count(n)) timerNumber = n;
    }
    if (!timerNumber) return FALSE;
    platform::TimerSpec spec;
    spec.due = std::chrono::milliseconds(dueTime);
    // The pool takes a period of 0 as "run once", so the flag is translated by dropping the
    // period.
    bool once = period == 0 || (flags & WT_EXECUTEONLYONCE);
    spec.period = std::chrono::milliseconds(once ? 0 : period);
    // With a period of 1000 ms and a first callback that runs from 1000 to 3500, the ticks at 2000
    // and 3000 are owed and run straight after it.
    spec.missed = platform::MissedTicks::CatchUp;
    spec.group = static_cast<uint32_t>(queueNumber);
    spec.callback = [callback, parameter](uint32_t) { callback(parameter, TRUE); };
    // With a dueTime of 0 the callback can start on a worker before the handle is stored below.
    uint32_t poolId = platform::TimerPool::Instance().Add(std::move(spec));
    if (!poolId) return FALSE;
    r.timers[timerNumber] = QueueTimer{queueNumber, poolId};
    *newTimer = reinterpret_cast<HANDLE>(timerNumber);
    return TRUE;
}

BOOL DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent) {
    if (completionEvent) return FALSE;
    uintptr_t queueNumber = QueueNumber(queue);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.timers.find(reinterpret_cast<uintptr_t>(timer));
    if (it == r.timers.end() || it->second.queue != queueNumber) return FALSE;
    // The result is ignored: for a one-shot that has fired the pool returns false, yet its handle
    // is still valid here and must be removed.
    platform::TimerPool::Instance().Cancel(it->second.poolId);
    r.timers.erase(it);
    return TRUE;
}

BOOL DeleteTimerQueueEx(HANDLE queue, HANDLE completionEvent) {
    if (completionEvent || !queue) return FALSE;
    uintptr_t queueNumber = QueueNumber(queue);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A null handle was refused above; this also refuses the default queue's number passed as a
    // handle.
    if (queueNumber == kDefaultQueue || !r.queues.erase(queueNumber)) return FALSE;
    platform::TimerPool::Instance().CancelGroup(static_cast<uint32_t>(queueNumber));
    // The pool forgets its own timers, but the handles must go too, including those of one-shots
    // that have already fired.
    for (auto it = r.timers.begin(); it != r.timers.end();) {
        it = it->second.queue == queueNumber ? r.timers.erase(it) : std::next(it);
    }
    return TRUE;
}

BOOL DeleteTimerQueue(HANDLE queue) { return DeleteTimerQueueEx(queue, nullptr); }
