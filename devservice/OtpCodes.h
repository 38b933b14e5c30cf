// The one-time codes of the demo member's SMS login. When the accounts file of the login channel
// (Fixtures.h) has an "otp" member, {"mobiles":["<number>",...],"lifetime":<seconds>}, the service
// keeps the SMS login for real: a code request (api 102) for a listed number makes a new six-digit
// code, which the service logs ("otp: code <code> for <number>") in place of sending an SMS, and a code
// login (api 142) is accepted only with the last code of that number, once, within its lifetime (on
// the process clock, platform/Clock.h); every other code is refused, an old one as expired. After
// "attempts" wrong codes (5 unless the "otp" member says otherwise) the code is void: every login with
// it, the right one too, is refused until a new code is asked for. Without the member, both are
// answered from their fixtures.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace devservice {

class OtpCodes {
public:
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
    std::mutex mutex_;
    std::map<std::string, Issued> codes_;
};

}  // namespace devservice
