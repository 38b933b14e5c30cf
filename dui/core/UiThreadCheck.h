// The runtime's tables, skin package and package cache belong to the UI thread. A debug build stops
// with a message naming the call when one of their entry points runs elsewhere while the window core
// runs (before it starts, the thread that builds the runtime is the only one).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/Windowing.h"

inline void CheckDuiUiThread(const char* function) {
#ifndef NDEBUG
    if (platform::IsWindowingStarted() && !platform::IsUiThread()) {
        std::fprintf(stderr, "DirectUI: %s was called on thread %u, but the runtime belongs to the UI thread %u\n",
                     function, platform::CurrentThreadIdForWindows(), platform::UiThreadId());
        std::abort();
    }
#else
    (void)function;
#endif
}
