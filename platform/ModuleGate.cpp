/*
 * Counts the calls inside a module under one mutex: Enter hands out a Pass, whose destructor calls
 * Leave, and Close shuts the gate and waits for the count to reach zero.
 */
#include "platform/ModuleGate.h"

#include "platform/Thread.h"
#include "platform/Windowing.h"

namespace platform {

ModuleCallGate::Pass::~Pass() {
    // A refused or moved-from pass holds no count to give back.
    if (gate_) gate_->Leave();
}

ModuleCallGate::Pass ModuleCallGate::Enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return Pass();
    ++inside_;
    return Pass(this);
}

void ModuleCallGate::Leave() {
    bool lastOut;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastOut = --inside_ == 0 && closed_;
    }
    // Woken after the lock is released, because the condition that Close waits on takes the same
    // mutex.
    if (lastOut) WakeWindowWaiters();
}

bool ModuleCallGate::Close(DWORD timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Nothing inside: no wait, and so no sent message runs in the middle of the caller's work.
        if (inside_ == 0) return true;
    }
    return WaitWithSentMessages(
        [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return inside_ == 0;
        },
        timeoutMs);
}

void ModuleCallGate::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
}

bool ModuleCallGate::IsClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace platform
