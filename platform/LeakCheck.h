// CheckLeaksNow: in a build with the address sanitizer, the first of a process's two leak checks;
// elsewhere it does nothing.
//
// A process is checked twice, so that a block lost at any time fails it:
// - CheckLeaksNow, at the end of `main` (or once a test program's tests are torn down), while the
//   timer, GLib and web engine threads still wait parked: a block lost until then is reported and
//   the process ends at once with status 1 (so it is not reported a second time at exit).
// - The sanitizer's own check at exit, which stays on and runs last of all: after every static
//   destructor and exit handler and the libraries' finalisers. It reports what was lost on the way
//   out: by a static destructor, an exit handler, or a thread that one of them ended and joined.
//
// Neither check runs while a thread ends: the exit check's tracer, which stops every thread to read
// its stack, crashed now and then when it met one on its way out. The project's threads that end at
// exit are joined by then (the log's writer, the TLS context's builder); the timer pool's workers, the
// abandoned workers, GLib's and the web engine's threads are never ended and wait parked.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace platform {

inline void CheckLeaksNow() {
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
#endif
}

}  // namespace platform
