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
// no more than a short one). A login with the right password needs no place in it, so a flood of other
// accounts never refuses a customer who has no wrong password of their own. When a wrong password of an
// account it does not hold finds it full, counts that have ended leave first; when none has, the weakest
// count leaves (the fewest wrong passwords, then the soonest end), so an account under attack, and one
// that waits above all, is the last to go. What leaves is not forgotten: until its count would have
// ended, every account the table does not hold is taken to have had as many wrong passwords (one fewer
// than the limit at most, so a right password always logs in), so no traffic of other accounts buys an
// account more guesses. Only when the table is full of waiting accounts does a wait give way, the one
// that ends first, and that account waits again at its next wrong password.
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
        // When the count ends: the end of the wait once the account waits, else of its count window.
        platform::Clock::Monotonic end{};
    };
    // Makes a place for one more account in the full table (the lock is held).
    void MakeRoom(platform::Clock::Monotonic now, int attempts);

    std::mutex mutex_;
    std::map<Key, Attempts> accounts_;
    // The wrong passwords every account the table does not hold is taken to have had, until floorEnd_:
    // the most that a count made to leave early carried.
    int floor_ = 0;
    platform::Clock::Monotonic floorEnd_{};
};

}  // namespace devservice
