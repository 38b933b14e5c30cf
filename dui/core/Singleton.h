// The process-wide instance pointer of a runtime class: set by the constructor, cleared by the
// destructor of the instance it points to. The class decides when the instance is made and released.
#pragma once

template <class T>
class Singleton {
public:
    static T* GetInstancePointer() { return static_cast<T*>(ms_instance); }

protected:
    Singleton() { ms_instance = this; }
    ~Singleton() {
        if (ms_instance == this) ms_instance = nullptr;
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    // The base part is recorded: the derived object is not built yet when this constructor runs.
    static inline Singleton* ms_instance = nullptr;
};
