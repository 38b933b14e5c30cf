// Loads the network layer cuts, made again by the page engines: on a busy machine GIO's own
// cancellation (G_IO_ERROR_CANCELLED, not the engine's WEBKIT_NETWORK_ERROR_CANCELLED that a stop or
// a newer navigation gives) ends a view's first HTTPS load where the page's certificate would have
// been reported, and WebKitGTK's default handler would put its own "Operation was cancelled" page in
// its place. Such a load is made again, three times at most for one URL until a page commits.
#pragma once

#include <gio/gio.h>

#include <string>

namespace platform::web {

class CutLoads {
public:
    // Whether the load of `uri` that failed with `error` was cut and is to be made again (counted).
    bool Again(const char* uri, const GError* error) {
        if (!uri || !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
        if (url_ != uri) {
            url_ = uri;
            count_ = 0;
        }
        return count_++ < kRetries;
    }
    // A page committed: the next cut starts a new count.
    void Committed() {
        url_.clear();
        count_ = 0;
    }

private:
    static constexpr int kRetries = 3;
    std::string url_;
    int count_ = 0;
};

}  // namespace platform::web
