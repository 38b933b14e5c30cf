#include "shell/SoftwareClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "dui/core/DuiSystem.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Time.h"
#include "platform/WinUser.h"
#include "shell/MainMessages.h"
#include "shell/ServiceWorkers.h"

namespace shell {

namespace {

constexpr int kDefaultClearTime = 820;
constexpr int kDefaultRandomCt = 180;
constexpr int kSmallestRandomCt = 6;
constexpr int kTextLength = 17;
constexpr int kSecondsADay = 24 * 3600;
constexpr UINT kTickMs = 1000;
constexpr char16_t kMainSecondTickName[] = u"WM_TIMER_SEC";

struct ClockState {
    // The reading, for readers on any thread.
    std::mutex mutex;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int64_t clockTime = 0;
    bool clockSet = false;

    // The UI thread's own.
    UINT_PTR timer = 0;                       // the window-less timer of the tick, 0 while none runs
    platform::Clock::Monotonic nextSecond{};  // when the clock's next second begins
    platform::Clock::Monotonic lastNow{};     // the last reading of the process clock
    uint64_t generation = 0;                  // the process clock those two belong to
    HWND tickWindow = nullptr;                // the main window whose one-second tick rides the timer
    bool stopped = false;

    std::atomic<bool> clearOutSet{false};
    std::atomic<int> clearHour{8};
    std::atomic<int> clearMinute{20};
    std::atomic<int> clearSecond{0};
};

// Never destroyed, like the other process-wide records a tick reads at exit.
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

bool MainTickWanted(const ClockState& state) { return state.tickWindow && state.tickWindow == CurrentMainDlgWindow(); }

void TickProc(HWND, UINT, UINT_PTR, DWORD);

// (Re)starts the timer for the clock's next whole second, or a second from now while the clock has
// not been set; ends it when neither the clock nor a main window's tick needs it.
void ArmTimer(ClockState& state, platform::Clock::Monotonic now) {
    if (state.stopped || (!state.clockSet && !MainTickWanted(state))) {
        if (state.timer) KillTimer(nullptr, state.timer);
        state.timer = 0;
        return;
    }
    UINT delay = kTickMs;
    if (state.clockSet) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(state.nextSecond - now).count();
        delay = static_cast<UINT>(std::clamp<long long>(left, 1, kTickMs));
    }
    state.timer = SetTimer(nullptr, state.timer, delay, &TickProc);
}

// Moves the clock on by the whole seconds that have passed by `now`; returns their number.
int64_t StepClock(ClockState& state, platform::Clock::Monotonic now, ClockFields& shown, int& firstSecondOfDay) {
    if (state.generation != platform::ClockGeneration()) {
        state.nextSecond = platform::RebaseDeadline(state.generation, state.nextSecond, state.lastNow);
    }
    state.lastNow = now;
    if (now < state.nextSecond) return 0;
    const int64_t passed = 1 + std::chrono::duration_cast<std::chrono::seconds>(now - state.nextSecond).count();
    state.nextSecond += std::chrono::seconds(passed);
    std::lock_guard<std::mutex> lock(state.mutex);
    const int before = state.hour * 3600 + state.minute * 60 + state.second;
    firstSecondOfDay = (before + 1) % kSecondsADay;
    const int after = static_cast<int>((before + passed) % kSecondsADay);
    state.hour = after / 3600;
    state.minute = after / 60 % 60;
    state.second = after % 60;
    state.clockTime += passed;
    shown = ClockFields{state.hour, state.minute, state.second};
    return passed;
}

// Whether the clear-out second is one of the `passed` seconds from `firstSecondOfDay` on.
bool PassedClearOut(const ClockState& state, int firstSecondOfDay, int64_t passed) {
    if (!state.clearOutSet.load()) return false;
    const int clearOut = state.clearHour.load() * 3600 + state.clearMinute.load() * 60 + state.clearSecond.load();
    return (clearOut - firstSecondOfDay + kSecondsADay) % kSecondsADay < passed;
}

void TickProc(HWND, UINT, UINT_PTR id, DWORD) {
    ClockState& state = State();
    if (id != state.timer) return;
    const platform::Clock::Monotonic now = platform::GetClock().MonotonicNow();
    ClockFields shown;
    int firstSecondOfDay = 0;
    const int64_t passed = state.clockSet ? StepClock(state, now, shown, firstSecondOfDay) : 0;
    // Armed before anything runs: a handler below that runs a modal loop still gets the next ticks.
    ArmTimer(state, now);
    if (passed > 0) {
        if (const HWND mainWindow = CurrentMainDlgWindow()) {
            CString text;
            text.Format(u"%02d:%02d:%02d", shown.hour, shown.minute, shown.second);
            std::tm tick{};
            tick.tm_sec = shown.second;
            tick.tm_min = shown.minute;
            tick.tm_hour = shown.hour;
            ::SendMessage(mainWindow, WM_QV_CLOCK_TICK, reinterpret_cast<WPARAM>(&text),
                          reinterpret_cast<LPARAM>(&tick));
        }
        if (PassedClearOut(state, firstSecondOfDay, passed)) {
            WriteQuoteLog(u'M', u"AP自發清盤");
            ReloadProductTree(CurrentMainDlgWindow(), nullptr);
        }
    }
    if (MainTickWanted(state)) {
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) {
            system->CallDuiHandlerTimer(static_cast<UINT>(id), CString(kMainSecondTickName));
        }
    }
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

bool IsClearOutTimeSet() { return State().clearOutSet.load(); }

BOOL SetSoftwareClock(const CString& text) {
    // A text of another form would set the clock to nonsense: only 17 digits set it.
    if (text.GetLength() != kTextLength || !AllDigits(text)) return FALSE;
    ClockState& state = State();
    if (state.stopped) return FALSE;
    std::tm local{};
    local.tm_year = Digits(text, 0, 4) - 1900;
    local.tm_mon = Digits(text, 4, 2) - 1;
    local.tm_mday = Digits(text, 6, 2);
    local.tm_hour = Digits(text, 8, 2);
    local.tm_min = Digits(text, 10, 2);
    local.tm_sec = Digits(text, 12, 2);
    local.tm_isdst = 0;
    const int64_t time = platform::MkTime(&local);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.hour = local.tm_hour;
        state.minute = local.tm_min;
        state.second = local.tm_sec;
        state.clockTime = time;
        state.clockSet = true;
    }
    // The text's second began its milliseconds ago, so the next one begins 1000 less them from now.
    const platform::Clock::Monotonic now = platform::GetClock().MonotonicNow();
    state.generation = platform::ClockGeneration();
    state.lastNow = now;
    state.nextSecond = now + std::chrono::milliseconds(1000 - Digits(text, 14, 3));
    ArmTimer(state, now);
    return TRUE;
}

int64_t ReadSoftwareClock() {
    ClockState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.clockSet ? state.clockTime : platform::Time();
}

void StartMainSecondTick() {
    ClockState& state = State();
    state.tickWindow = CurrentMainDlgWindow();
    // A running timer keeps its time (the clock's second); otherwise one starts a second from now.
    if (!state.timer) ArmTimer(state, platform::GetClock().MonotonicNow());
}

void StopSoftwareClock() {
    ClockState& state = State();
    state.stopped = true;
    state.tickWindow = nullptr;
    ArmTimer(state, platform::GetClock().MonotonicNow());
}

ClockFields GetSoftwareClockFields() {
    ClockState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return ClockFields{state.hour, state.minute, state.second};
}

void ResetSoftwareClockForTesting() {
    ClockState& state = State();
    if (state.timer) KillTimer(nullptr, state.timer);
    state.timer = 0;
    state.tickWindow = nullptr;
    state.stopped = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.hour = state.minute = state.second = 0;
        state.clockTime = 0;
        state.clockSet = false;
    }
    state.clearOutSet = false;
    state.clearHour = 8;
    state.clearMinute = 20;
    state.clearSecond = 0;
}

}  // namespace shell
