/*
 * Hands out one shared set of timer ids, created on first use.
 */
#include "shell/ShellTimers.h"

ShellTimerIds& GetShellTimerIds() {
    static ShellTimerIds* ids = new ShellTimerIds;
    return *ids;
}
