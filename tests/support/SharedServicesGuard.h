// What a test changes of the process's shared services (the seams that point a service at the test's
// own folders and objects: the program folder, the clock, the keyring, the message box, the log's
// handler...), put back when the guard goes, the last change first.
//
// CTest runs each test in a process of its own, but a run with a filter that names several tests
// shares one: a service left pointing at a removed folder or a destroyed object fails a later test
// there (the log writing into the folder of a test that has gone). A fixture makes each change through
// its guard, so that the undo is written where the change is and runs however the test ends.
#pragma once

#include <functional>
#include <utility>
#include <vector>

class SharedServicesGuard {
public:
    SharedServicesGuard() = default;
    SharedServicesGuard(const SharedServicesGuard&) = delete;
    SharedServicesGuard& operator=(const SharedServicesGuard&) = delete;
    ~SharedServicesGuard() { Restore(); }

    // Points a service elsewhere through its seam: `set(value)` now, `set(original)` when the guard
    // goes (by default the value that gives the service back its own behaviour: null, empty).
    template <class Value, class Set>
    void Redirect(Set set, Value value, Value original = Value()) {
        set(std::move(value));
        AtEnd([set = std::move(set), original = std::move(original)] { set(original); });
    }

    // Runs `undo` when the guard goes: for a change the code under test makes itself (the log started
    // on the test's program folder).
    void AtEnd(std::function<void()> undo) { undo_.push_back(std::move(undo)); }

    // Puts everything back now, for a fixture that must do so before it removes its folders.
    void Restore() {
        while (!undo_.empty()) {
            std::function<void()> undo = std::move(undo_.back());
            undo_.pop_back();
            undo();
        }
    }

private:
    std::vector<std::function<void()>> undo_;
};
