// The one-time codes of the demo member's SMS login. When the accounts file of the login channel
// (Fixtures.h) has an "otp" member, {"mobiles":["<number>",...],"lifetime":<seconds>}, the service
// keeps the SMS login for real: a code request (api 102) for a listed number makes a new six-digit
// code, which the service logs ("otp: code <code> for <number>") in place of sending an SMS, and a code
// login (api 142) is accepted only with the last code of that number, once, within its lifetime (on
// the process clock, platform/Clock.h); every other code is refused, an old one as expired. After
// "attempts" wrong codes (5 unless the "otp" member says otherwise) the code is void: every login with
// it, the right one too, is refused until a new code is asked for. New codes are limited per number,
// so that asking again does not buy new tries without end: one every kResendInterval and
// kCodesPerWindow in kCodesWindow; a request beyond either is refused with the service's text and the
// time to wait, and the last code stays as it was. Without the member, both are answered from their
// fixtures.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace devservice {

class OtpCodes {
public:
    // The program's form lets a new code be asked for 59 s after the last one was sent (its count-down
    // of VERIFY_TIMER, 60000 as shipped); the interval stays below that, so a customer who waits out
    // the count-down never meets the refusal, while a client that ignores it gets about one a minute.
    static constexpr std::chrono::seconds kResendInterval{50};
    static constexpr int kCodesPerWindow = 5;
    static constexpr std::chrono::hours kCodesWindow{1};

    // The answer to a request of the login channel that this class owns, or nothing for any other
    // request or an accepted login (its fixture answers then). `accounts`: the accounts file, if any.
    std::optional<std::string> Answer(uint32_t api, const std::string& body, const std::optional<std::string>& accounts,
                                      const std::function<void(const std::string&)>& log);

private:
    struct Issued {
        std::string code;
        platform::Clock::Monotonic at;
        int wrong = 0;  // wrong codes tried against it
    };
    // The refusal of a code request for `mobile` now, or nothing when a code may be sent; forgets sends
    // that have left the window.
    std::optional<std::string> RateRefusal(const std::string& mobile, platform::Clock::Monotonic now);

    std::mutex mutex_;
    std::map<std::string, Issued> codes_;
    // When codes were sent to each number within the last window, oldest first. Only numbers of the
    // accounts file get codes, so this holds no more numbers than the file lists.
    std::map<std::string, std::deque<platform::Clock::Monotonic>> sent_;
};

}  // namespace devservice
