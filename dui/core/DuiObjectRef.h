// DuiObjectRef: a checked reference to a DirectUI object or handler that someone else owns or that
// deletes itself (a popup window after its window is destroyed, a sub-menu, the control that opened a
// popup, a handler the runtime deletes when it is removed).
// It answers null once the object is gone, so a stored reference is never followed into freed memory:
// Get() and the test as bool answer whether it is there; -> is for a reference known to hold its object,
// and stops the program with a message when it does not (an empty reference, or an object deleted),
// instead of a call through a null pointer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

// Stops the program: a DuiObjectRef was followed with -> to no object.
[[noreturn]] inline void DuiObjectRefFollowedToNothing(bool wasSet) {
    std::fprintf(stderr, "DirectUI: DuiObjectRef followed with -> %s\n",
                 wasSet ? "after its object was deleted" : "while empty");
    std::abort();
}

template <class T>
class DuiObjectRef {
public:
    DuiObjectRef() = default;
    DuiObjectRef(T* object) { Reset(object); }  // NOLINT: made from the pointer it checks

    DuiObjectRef& operator=(T* object) {
        Reset(object);
        return *this;
    }
    void Reset(T* object) {
        m_pObject = object;
        m_alive = object ? object->GetAliveToken() : std::weak_ptr<void>();
    }
    void Reset() {
        m_pObject = nullptr;
        m_alive.reset();
    }
    // The object while it exists, else null.
    T* Get() const { return m_alive.expired() ? nullptr : m_pObject; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const {
        T* object = Get();
        if (!object) DuiObjectRefFollowedToNothing(m_pObject != nullptr);
        return object;
    }
    bool operator==(const T* object) const { return Get() == object; }

private:
    T* m_pObject = nullptr;
    std::weak_ptr<void> m_alive;
};
