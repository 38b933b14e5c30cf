// A group of settings read from the program's settings files once, on first use from any thread, and
// replaceable by tests. The loader reports values of the wrong form as lines, which go to the log
// (QueueLogLine, so also before the log runs) outside the cache's lock.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "foundation/Log.h"
#include "platform/String.h"

namespace foundation {

template <class T>
class SettingsCache {
public:
    using Loader = T (*)(std::vector<CString>& problems);

    constexpr explicit SettingsCache(Loader load) : load_(load), current_() {}
    // The values are never destroyed: timer callbacks and workers, which are never joined, may still
    // read settings while the process exits.
    ~SettingsCache() {}
    SettingsCache(const SettingsCache&) = delete;
    SettingsCache& operator=(const SettingsCache&) = delete;

    // The values in force, loaded on the first call.
    T Get() {
        std::vector<CString> problems;
        T values;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!current_) current_ = load_(problems);
            values = *current_;
        }
        for (const CString& line : problems) QueueLogLine(line, u'E');
        return values;
    }

    // Replaces the values in force (nullptr: load them again on the next call).
    void SetForTesting(const T* values) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (values) {
            current_ = *values;
        } else {
            current_.reset();
        }
    }

private:
    Loader load_;
    std::mutex mutex_;
    union {
        std::optional<T> current_;
    };
};

}  // namespace foundation
