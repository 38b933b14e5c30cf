// Password guessing at the account login (api 139 of the login channel), as the service refuses it.
// While the accounts file (Fixtures.h) is there, every account login counts: after `attempts` wrong
// passwords in a row (5 unless the file's "lockout" member says otherwise,
// {"lockout":{"attempts":5,"seconds":900}}) the account waits `seconds` (900 unless set): every login
// for it, the right password too, is answered with the service's lockout text until the time has
// passed on the process clock (platform/Clock.h, so tests move it with a fake clock). A good password
// before that clears the count, and so does a pause: the count is kept for kCountWindow after the last
// wrong password (for the wait when that is longer), so rounds of guesses spaced out to avoid the wait
// get no more tries than the wait allows. Accounts that are not listed count the same way, so the
// answers tell nobody which accounts exist.
//
// The table is bounded (kMaxTracked accounts, each held by the digest of its name, so a long name costs
// no more than a short one), and an account leaves it only when its own wait or count window has
// passed: no traffic of other accounts makes it forget one. While it is full of live counts, a login
// for an account it does not hold is refused with the service's busy text, the right password too, so
// no password is ever tried uncounted; the table makes room again as counts end.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace devservice {

class AccountLockout {
public:
    // The most accounts whose count is kept at once.
    static constexpr size_t kMaxTracked = 4096;
    // How long a count is kept after the last wrong password, at least.
    static constexpr std::chrono::minutes kCountWindow{15};

    // The answer to an account login: the refusal text of a wrong password, of a waiting account or of
    // a full table, or nothing for a login the accounts file accepts (its fixture answers then).
    // `accounts`: the accounts file; without it nothing is counted and nothing is answered here.
    std::optional<std::string> Answer(const std::string& body, const std::optional<std::string>& accounts);

private:
    using Key = std::array<unsigned char, 32>;  // SHA-256 of the account
    struct Attempts {
        int wrong = 0;
        platform::Clock::Monotonic lastWrong{};
        platform::Clock::Monotonic waitUntil{};
    };
    std::mutex mutex_;
    std::map<Key, Attempts> accounts_;
    // No count of the table ends before this (it may be earlier than the first end, never later).
    platform::Clock::Monotonic nextEnd_ = platform::Clock::Monotonic::min();
};

}  // namespace devservice
