// The calls that other threads make into a plug-in module, guarded so that the module can be freed
// safely. A thread enters the gate for each call and leaves it when the call has returned; before the
// module is freed the gate is closed, which turns every later call away and waits until the calls
// already inside have returned. No code of the module can then run after FreeLibrary.
#pragma once

#include <mutex>

#include "platform/Types.h"

namespace platform {

class ModuleCallGate {
public:
    // Held for one call: while a pass exists the module stays loaded. An empty pass means the gate is
    // closed and the call must not be made.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Pass& operator=(Pass&&) = delete;
        ~Pass();
        explicit operator bool() const { return gate_ != nullptr; }

    private:
        friend class ModuleCallGate;
        explicit Pass(ModuleCallGate* gate) : gate_(gate) {}
        ModuleCallGate* gate_ = nullptr;
    };

    Pass Enter();

    // Closes the gate and waits up to `timeoutMs` of process-clock time (INFINITE: no limit) until no
    // call is inside; on the UI thread, messages sent to it run meanwhile, so a call that sends to a
    // window can return. True when none is inside any more: the module may be freed. A call that
    // closes the gate it is inside of waits for itself, so module code never closes its own gate.
    bool Close(DWORD timeoutMs);
    // Opens the gate again (a module was loaded).
    void Open();
    bool IsClosed() const;

private:
    void Leave();

    mutable std::mutex mutex_;
    int inside_ = 0;
    bool closed_ = false;
};

}  // namespace platform
