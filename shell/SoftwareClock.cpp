#include "shell/SoftwareClock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Time.h"
#include "platform/TimerQueue.h"
#include "shell/MainMessages.h"
#include "shell/QVMainDlg.h"
#include "shell/ServiceWorkers.h"

namespace shell {

namespace {

constexpr int kDefaultClearTime = 820;
constexpr int kDefaultRandomCt = 180;
constexpr int kSmallestRandomCt = 6;
constexpr int kTextLength = 17;

// Shared with the timer-queue thread; never destroyed, so a tick that still runs at exit touches no
// destroyed object.
struct ClockState {
    std::mutex fieldsMutex;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::mutex timeMutex;
    int64_t clockTime = 0;
    bool clockSet = false;
    // The clock setting the running timer belongs to (its callback parameter); changed under both
    // mutexes, so a tick of a replaced timer sees the change under either.
    uintptr_t setting = 0;
    std::atomic<bool> clearOutSet{false};
    std::atomic<int> clearHour{8};
    std::atomic<int> clearMinute{20};
    std::atomic<int> clearSecond{0};
};

ClockState& State() {
    static auto* state = new ClockState;
    return *state;
}

int Digits(const CString& text, int start, int count) {
    int value = 0;
    for (int i = start; i < start + count; ++i) value = value * 10 + (text[i] - u'0');
    return value;
}

bool AllDigits(const CString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
    }
    return true;
}

}  // namespace

ClearOutTime ComputeClearOutTime(int clearTime, int randomCt, int randomValue, int* randomCtUsed) {
    if (randomCt < kSmallestRandomCt) randomCt = kDefaultRandomCt;
    if (randomCtUsed) *randomCtUsed = randomCt;
    ClearOutTime time;
    time.hour = clearTime / 100;
    if (time.hour >= 24 || time.hour < 0) time.hour = 8;
    time.minute = clearTime % 100;
    if (time.minute >= 60 || time.minute < 0) time.minute = 20;
    int delay = randomValue % randomCt;
    if (delay < 0) delay += randomCt;
    // A delay past the end of the hour carries, as the clock does; otherwise the time never matches.
    time.minute += delay / 60;
    time.second = delay % 60;
    time.hour = (time.hour + time.minute / 60) % 24;
    time.minute %= 60;
    return time;
}

void InitClearOutTime() {
    const CString file = platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini";
    const int clearTime = static_cast<int>(GetPrivateProfileInt(u"KELP", u"ClearTime", kDefaultClearTime, file));
    const int randomCt = static_cast<int>(GetPrivateProfileInt(u"KELP", u"Random_CT", kDefaultRandomCt, file));
    int randomCtUsed = randomCt;
    std::srand(static_cast<unsigned>(platform::Time()));
    const ClearOutTime time = ComputeClearOutTime(clearTime, randomCt, std::rand(), &randomCtUsed);
    CString line;
    line.Format(u"參數ClearTime:%d Random_CT:%d", clearTime, randomCtUsed);
    WriteQuoteLog(u'M', line);
    ClockState& state = State();
    state.clearHour = time.hour;
    state.clearMinute = time.minute;
    state.clearSecond = time.second;
    state.clearOutSet = true;
    line.Format(u"清盤斷線時間:%02d:%02d:%02d", time.hour, time.minute, time.second);
    WriteQuoteLog(u'M', line);
}

ClearOutTime GetClearOutTime() {
    ClockState& state = State();
    return ClearOutTime{state.clearHour.load(), state.clearMinute.load(), state.clearSecond.load()};
}

bool IsClearOutTimeSet() {
    return State().clearOutSet.load();
}

BOOL SetSoftwareClock(const CString& text, HANDLE queue, HANDLE& clockTimer) {
    // A text of another form would set the clock to nonsense: only 17 digits set it.
    if (text.GetLength() != kTextLength || !AllDigits(text) || !queue) return FALSE;
    // Deleting does not wait: a tick of the old timer that runs now finds its setting replaced.
    if (clockTimer) DeleteTimerQueueTimer(queue, clockTimer, nullptr);
    clockTimer = nullptr;
    ClockState& state = State();
    uintptr_t setting = 0;
    {
        std::lock_guard<std::mutex> fields(state.fieldsMutex);
        state.hour = Digits(text, 8, 2);
        state.minute = Digits(text, 10, 2);
        state.second = Digits(text, 12, 2);
        std::tm local{};
        local.tm_year = Digits(text, 0, 4) - 1900;
        local.tm_mon = Digits(text, 4, 2) - 1;
        local.tm_mday = Digits(text, 6, 2);
        local.tm_hour = state.hour;
        local.tm_min = state.minute;
        local.tm_sec = state.second;
        local.tm_isdst = 0;
        std::lock_guard<std::mutex> time(state.timeMutex);
        state.clockTime = platform::MkTime(&local);
        state.clockSet = true;
        setting = ++state.setting;
    }
    const DWORD due = static_cast<DWORD>(1000 - Digits(text, 14, 3));
    return CreateTimerQueueTimer(&clockTimer, queue, &ClockTimerProc, reinterpret_cast<PVOID>(setting), due, 1000, 0);
}

int64_t ReadSoftwareClock() {
    ClockState& state = State();
    std::lock_guard<std::mutex> time(state.timeMutex);
    return state.clockSet ? state.clockTime : platform::Time();
}

void ClockTimerProc(PVOID parameter, BOOLEAN) {
    const auto setting = reinterpret_cast<uintptr_t>(parameter);
    const HWND mainWindow = CurrentMainDlgWindow();
    ClockState& state = State();
    ClockFields now;
    {
        std::lock_guard<std::mutex> fields(state.fieldsMutex);
        if (setting != state.setting) return;
        if (++state.second >= 60) {
            state.second = 0;
            if (++state.minute >= 60) {
                state.minute = 0;
                if (++state.hour >= 24) state.hour = 0;
            }
        }
        now = ClockFields{state.hour, state.minute, state.second};
    }
    // Sent with no lock held: the window may read the clock (1332) while the tick waits.
    if (mainWindow) {
        CString text;
        text.Format(u"%02d:%02d:%02d", now.hour, now.minute, now.second);
        std::tm tick{};
        tick.tm_sec = now.second;
        tick.tm_min = now.minute;
        tick.tm_hour = now.hour;
        ::SendMessage(mainWindow, WM_QV_CLOCK_TICK, reinterpret_cast<WPARAM>(&text), reinterpret_cast<LPARAM>(&tick));
    }
    {
        std::lock_guard<std::mutex> time(state.timeMutex);
        if (setting == state.setting) ++state.clockTime;
    }
    if (!state.clearOutSet.load()) return;
    if (now.hour == state.clearHour.load() && now.minute == state.clearMinute.load() &&
        now.second == state.clearSecond.load()) {
        WriteQuoteLog(u'M', u"AP自發清盤");
        ReloadProductTree(CurrentMainDlgWindow(), nullptr);
    }
}

ClockFields GetSoftwareClockFields() {
    ClockState& state = State();
    std::lock_guard<std::mutex> fields(state.fieldsMutex);
    return ClockFields{state.hour, state.minute, state.second};
}

void ResetSoftwareClockForTesting() {
    ClockState& state = State();
    {
        std::lock_guard<std::mutex> fields(state.fieldsMutex);
        state.hour = state.minute = state.second = 0;
        std::lock_guard<std::mutex> time(state.timeMutex);
        state.clockTime = 0;
        state.clockSet = false;
        ++state.setting;
    }
    state.clearOutSet = false;
    state.clearHour = 8;
    state.clearMinute = 20;
    state.clearSecond = 0;
}

}  // namespace shell
