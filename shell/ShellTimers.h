// The shell's multimedia timers that the closing's shutdown work kills (0: not started): the parts of
// the shell that start them (the login-server keep-alive and reconnection in ServiceWorkers.cpp, the
// usage time and its retry in UsageTime.cpp) keep their ids here.
#pragma once

#include <atomic>

#include "platform/Types.h"

struct ShellTimerIds {
    std::atomic<UINT> tolmKeepAlive{0};
    std::atomic<UINT> usageTime{0};
    std::atomic<UINT> usageTimeRetry{0};
    std::atomic<UINT> tolmReconnect{0};
};
ShellTimerIds& GetShellTimerIds();
