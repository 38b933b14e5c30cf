// Time functions on the process clock (platform/Clock.h). Every reading of the wall time, the tick
// count and every Sleep goes through the clock, so a test that installs a FakeClock controls them all:
// "at 15:00", back-offs of 180 s and daily roll-overs run in milliseconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/Types.h"

// Local and UTC wall time with milliseconds.
void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);

// Milliseconds of the monotonic clock (since boot on the real clock); the 32-bit form wraps after
// 49.7 days as on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Blocks the calling thread for the given milliseconds of process-clock time. On a fake clock it
// returns once the test has advanced the clock past the deadline (or replaced the clock); Sleep(0)
// only yields.
void Sleep(DWORD milliseconds);

namespace platform {

// time(nullptr): whole seconds since 1970-01-01 UTC.
int64_t Time();

// localtime_s / gmtime_s: the broken-down local (clock's offset) or UTC time of `seconds` since the
// epoch. tm_isdst is 0 (Taiwan keeps no daylight saving; a fake clock has a fixed offset).
std::tm LocalTime(int64_t seconds);
std::tm GmTime(int64_t seconds);

// mktime: seconds since the epoch of a local broken-down time. Normalises *tm (out-of-range fields
// carry, tm_wday and tm_yday are filled) and returns -1 when the result cannot be represented.
// tm_isdst is ignored: local time is the clock's offset.
int64_t MkTime(std::tm* tm);

// The local time as the program writes it in files and requests, e.g. "%Y-%m-%d %H:%M:%S"
// (strftime conversions, without %Z and %z).
std::string FormatLocalTime(const char* format);

}  // namespace platform
