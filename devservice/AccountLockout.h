// Password guessing at the account login (api 139 of the login channel), as the service refuses it.
// While the accounts file (Fixtures.h) is there, every account login counts: after `attempts` wrong
// passwords in a row (5 unless the file's "lockout" member says otherwise,
// {"lockout":{"attempts":5,"seconds":900}}) the account waits `seconds` (900 unless set): every login
// for it, the right password too, is answered with the service's lockout text until the time has
// passed on the process clock (platform/Clock.h, so tests move it with a fake clock). A good password
// before that clears the count. Accounts that are not listed count the same way, so the answers tell
// nobody which accounts exist.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace devservice {

class AccountLockout {
public:
    // The most accounts whose count is kept; beyond it the ones not waiting are forgotten.
    static constexpr size_t kMaxTracked = 4096;

    // The answer to an account login: the refusal text of a wrong password or of a waiting account, or
    // nothing for a login the accounts file accepts (its fixture answers then). `accounts`: the
    // accounts file; without it nothing is counted and nothing is answered here.
    std::optional<std::string> Answer(const std::string& body, const std::optional<std::string>& accounts);

private:
    struct Attempts {
        int wrong = 0;
        platform::Clock::Monotonic waitUntil{};
    };
    std::mutex mutex_;
    std::map<std::string, Attempts> accounts_;
};

}  // namespace devservice
