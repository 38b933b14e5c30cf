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
// account it does not hold finds it full, a count that has ended leaves first; else the weakest count
// leaves (the fewest wrong passwords, then the soonest end), so an account under attack, and one that
// waits above all, is the last to go. What leaves is not forgotten: until its count would have ended,
// every account the table does not hold starts from the wrong passwords it had of its own (one fewer
// than the limit at most, so a right password still logs in). An account whose count left so comes back
// no weaker, and one that made-up accounts push out again and again gains a guess only for each
// table's worth of them. What an account starts from is not passed on when it leaves, so a long flood of
// made-up accounts with one wrong password each does not raise what every account starts from. Only
// when the table is full of waiting accounts does a wait give way, the one that ends first, and that
// account waits again at its next wrong password.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "platform/Clock.h"

namespace devservice {

class AccountLockout {
public:
    // The most accounts whose count is kept at once.
    static constexpr size_t kMaxTracked = 4096;
    // How long a count is kept after the last wrong password, at least.
    static constexpr std::chrono::minutes kCountWindow{15};

    // The answer to an account login: the refusal text of a wrong password or of a waiting account, or
    // nothing for a login the accounts file accepts (its fixture answers then).
    // `accounts`: the accounts file; without it nothing is counted and nothing is answered here.
    std::optional<std::string> Answer(const std::string& body, const std::optional<std::string>& accounts);

private:
    using Key = std::array<unsigned char, 32>;  // SHA-256 of the account
    using Monotonic = platform::Clock::Monotonic;
    struct Attempts {
        int wrong = 0;  // what it started from included
        int from = 0;   // what it started from: the wrong passwords of counts that left early
        // When the count ends: the end of the wait once the account waits, else of its count window.
        Monotonic end{};
    };
    // The table and its two orders; every change goes through Take and Put.
    std::optional<Attempts> Take(const Key& key);
    void Put(const Key& key, const Attempts& attempts);
    // Makes a place for one more account in the full table.
    void MakeRoom(Monotonic now, int attempts);

    std::mutex mutex_;
    std::map<Key, Attempts> accounts_;
    std::set<std::pair<Monotonic, Key>> byEnd_;
    std::set<std::tuple<int, Monotonic, Key>> byStrength_;  // the fewest wrong passwords first, then the soonest end
    // What every account the table does not hold starts from, until floorEnd_: the most wrong passwords
    // of its own that a count which left early had.
    int floor_ = 0;
    Monotonic floorEnd_{};
};

}  // namespace devservice
