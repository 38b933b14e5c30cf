// The state behind a Decision: the answer to give, and the one given when the owner drops the decision
// unanswered. Shared by the page engine's library and the platform library, where Decision lives.
#pragma once

#include <functional>

#include "platform/web/WebViewClient.h"

namespace platform::web {

struct Decision::State {
    std::function<void(bool)> answer;
    bool fallback = true;
    ~State() {
        if (answer) answer(fallback);
    }
};

}  // namespace platform::web
