/*
 * Takes wall time, tick count and sleeps from the process clock and converts between epoch seconds
 * and broken-down time. Local time is UTC plus the clock's offset, broken down as if it were UTC,
 * so the C library's time zone plays no part in the conversion. MkTime goes the other way by
 * finding the offset to subtract.
 */
#include "platform/Time.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Clock.h"

namespace {

int64_t LocalMillis(platform::Clock& clock) {
    int64_t utc = clock.UtcMillis();
    return utc + clock.LocalOffsetMillis(utc);
}

// Floor division, so that times before 1970 break down like later ones.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::tm BreakDown(int64_t seconds, int64_t offsetSeconds) {
    time_t shifted = static_cast<time_t>(seconds + offsetSeconds);
    std::tm out{};
    gmtime_r(&shifted, &out);
    out.tm_isdst = 0;
    out.tm_gmtoff = static_cast<long>(offsetSeconds);
    out.tm_zone = "";
    return out;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* st) {
    if (st) *st = platform::MillisToSystemTime(LocalMillis(platform::GetClock()));
}

void GetSystemTime(SYSTEMTIME* st) {
    if (st) *st = platform::MillisToSystemTime(platform::GetClock().UtcMillis());
}

ULONGLONG GetTickCount64() {
    using namespace std::chrono;
    auto since = platform::GetClock().MonotonicNow().time_since_epoch();
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(since).count());
}

// Keeps the low 32 bits: 4294967296 ms reads as 0. Unsigned subtraction of two readings still
// gives the right interval across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    platform::ClockTimeout timeout{std::chrono::milliseconds(milliseconds)};
    std::mutex mutex;
    std::condition_variable cv;
    platform::ScopedClockWakeup wakeup(mutex, cv);
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate never holds, so a wake-up alone does not end the sleep.
    platform::WaitFor(cv, lock, timeout, [] { return false; });
}

namespace platform {

// Floors instead of truncating: -1 ms belongs to second -1, not 0.
int64_t Time() { return FloorDiv(GetClock().UtcMillis(), 1000); }

std::tm LocalTime(int64_t seconds) {
    return BreakDown(seconds, FloorDiv(GetClock().LocalOffsetMillis(seconds * 1000), 1000));
}

std::tm GmTime(int64_t seconds) { return BreakDown(seconds, 0); }

int64_t MkTime(std::tm* tm) {
    if (!tm) return -1;
    // Works on a copy, so a failure leaves the caller's *tm as it was.
    std::tm copy = *tm;
    time_t asUtc = timegm(&copy);  // normalises copy; -1 also for 1969-12-31 23:59:59 itself
    if (asUtc == static_cast<time_t>(-1) && !(copy.tm_year == 69 && copy.tm_mon == 11 && copy.tm_mday == 31 &&
                                              copy.tm_hour == 23 && copy.tm_min == 59 && copy.tm_sec == 59)) {
        return -1;
    }
    // The offset that applies at that local time: take it at the UTC guess, then once more at the
    // corrected instant (a zone whose offset changed in between is right after the second step).
    Clock& clock = GetClock();
    // With an offset of 8 hours, local 1970-01-01 08:00:00 gives asUtc 28800, offset 28800 and
    // result 0.
    int64_t offset = FloorDiv(clock.LocalOffsetMillis(static_cast<int64_t>(asUtc) * 1000), 1000);
    int64_t result = static_cast<int64_t>(asUtc) - offset;
    offset = FloorDiv(clock.LocalOffsetMillis(result * 1000), 1000);
    result = static_cast<int64_t>(asUtc) - offset;
    *tm = BreakDown(result, offset);
    return result;
}

std::string FormatLocalTime(const char* format) {
    std::tm local = LocalTime(Time());
    char buffer[256];
    // strftime returns 0 when the text and its terminator do not fit into 256 bytes; the result is
    // then an empty string.
    size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

}  // namespace platform
