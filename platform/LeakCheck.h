// CheckLeaksNow: in a build with the address sanitizer, runs the leak check at once instead of at the
// process's exit; elsewhere it does nothing.
//
// At exit, the process's static destructors end threads (the timer threads, GLib's and the web
// engine's) while the leak checker stops every thread to read their stacks, and its tracer then met
// threads on their way out now and then, and crashed. Called at the end of `main` (or of a test
// program's run), when those threads wait parked, the check sees a still process; the checker then
// does not check again at exit. It reports what the exit check would, but for memory that a parked
// thread still holds and would free as it ends.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

inline void CheckLeaksNow() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

}  // namespace platform
