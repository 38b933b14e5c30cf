// DuiObjectRef: a checked reference to a DirectUI object or handler that someone else owns or that
// deletes itself (a popup window after its window is destroyed, a sub-menu, the control that opened a
// popup, a handler the runtime deletes when it is removed).
// It answers null once the object is gone, so a stored reference is never followed into freed memory.
#pragma once

#include <memory>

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
    T* operator->() const { return Get(); }
    bool operator==(const T* object) const { return Get() == object; }

private:
    T* m_pObject = nullptr;
    std::weak_ptr<void> m_alive;
};
