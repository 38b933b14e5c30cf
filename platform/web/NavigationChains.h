// The frame loads under way in a page view, each as the pages it has passed through, so that an
// address a server's redirect sends a frame to can be judged by every page of the redirect chain.
// The engine asks again about a redirect's address (with the referrer of the navigation's start, the
// page that asked first), but says neither which load redirected nor from where. So a load is known
// from the navigation the owner allowed, follows the engine's resource of the same address once that
// starts, takes each address a redirect sends it on to, and ends with its final response, its end or
// its failure. With several loads under way, a redirect is judged by the pages of all of them.
//
// Addresses are compared without their fragment. Only http and https loads are kept: nothing else is
// answered with a redirect. UI thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

class NavigationChains {
public:
    // The owner allowed a navigation (not a redirect's) to `url`.
    void Allowed(const std::string& url) {
        std::string page = Page(url);
        if (!IsHttp(page)) return;
        loads_.push_back(Load{{page}, nullptr});
        size_t waiting = static_cast<size_t>(
            std::count_if(loads_.begin(), loads_.end(), [](const Load& load) { return !load.resource; }));
        if (waiting <= kMaxWaiting) return;
        // A page that asks for navigations without end (each change of a fragment is one): the oldest
        // that never started is let go, and what a redirect passed through may no longer be known.
        loads_.erase(std::find_if(loads_.begin(), loads_.end(), [](const Load& load) { return !load.resource; }));
        forgotten_ = true;
    }

    // The engine started loading `resource` for `url`. True when it is the load of an allowed
    // navigation that had not started yet: the caller then reports its redirects and its end.
    bool ResourceStarted(const void* resource, const std::string& url) {
        std::string page = Page(url);
        for (Load& load : loads_) {
            if (!load.resource && load.pages.front() == page) {
                load.resource = resource;
                return true;
            }
        }
        return false;
    }

    // A redirect sent the load of `resource` on to `url`.
    void Redirected(const void* resource, const std::string& url) {
        for (Load& load : loads_) {
            if (load.resource == resource) load.pages.push_back(Page(url));
        }
    }

    // The load of `resource` had its final response, or ended: no redirect comes from it any more.
    void Ended(const void* resource) {
        std::erase_if(loads_, [resource](const Load& load) { return load.resource == resource; });
    }

    // The view shows a new page: the frames of the one before are gone, and with them every
    // navigation that never started loading.
    void PageCommitted() {
        std::erase_if(loads_, [](const Load& load) { return !load.resource; });
        forgotten_ = false;
    }

    // The pages a redirect being decided now may have come through: every page of every load under
    // way, in the order they came, each once. Nothing when no load is known or one may be missing.
    std::optional<std::vector<std::string>> RedirectPages() const {
        if (forgotten_ || loads_.empty()) return std::nullopt;
        std::vector<std::string> pages;
        for (const Load& load : loads_) {
            for (const std::string& page : load.pages) {
                if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
            }
        }
        return pages;
    }

private:
    struct Load {
        std::vector<std::string> pages;  // the first address, then each a redirect sent it to
        const void* resource;            // the engine's resource, null until it starts
    };

    // Navigations kept while they have not started loading.
    static constexpr size_t kMaxWaiting = 64;

    static std::string Page(const std::string& url) { return url.substr(0, url.find('#')); }
    static bool IsHttp(std::string_view url) {
        auto starts = [url](std::string_view scheme) {
            return url.size() >= scheme.size() &&
                   std::equal(scheme.begin(), scheme.end(), url.begin(),
                              [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
        };
        return starts("http://") || starts("https://");
    }

    std::deque<Load> loads_;
    bool forgotten_ = false;
};

}  // namespace platform::web
