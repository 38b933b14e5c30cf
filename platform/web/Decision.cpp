/*
 * A one-shot yes or no for a question the engine waits on: the first answer empties the stored
 * function, so neither a second call nor the state's destructor can answer again.
 */
#include <utility>

#include "platform/web/DecisionState.h"

namespace platform::web {

Decision::Decision() = default;
Decision::Decision(std::unique_ptr<State> state) : state_(std::move(state)) {}
Decision::Decision(Decision&&) noexcept = default;
// Replacing a decision drops its old state, which gives its fallback if still unanswered.
Decision& Decision::operator=(Decision&& other) noexcept {
    if (this != &other) state_ = std::move(other.state_);
    return *this;
}
Decision::~Decision() = default;

void Decision::Allow() {
    if (!state_ || !state_->answer) return;
    std::exchange(state_->answer, nullptr)(true);
}

void Decision::Refuse() {
    if (!state_ || !state_->answer) return;
    std::exchange(state_->answer, nullptr)(false);
}

Decision::operator bool() const { return state_ && state_->answer; }

}  // namespace platform::web
