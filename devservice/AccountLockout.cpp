#include "devservice/AccountLockout.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "devservice/Fixtures.h"

namespace devservice {

namespace {

constexpr int kDefaultAttempts = 5;
constexpr int kDefaultWaitSeconds = 900;

struct LockoutSettings {
    int attempts = kDefaultAttempts;
    std::chrono::seconds wait{kDefaultWaitSeconds};
};

LockoutSettings ReadSettings(const std::string& accounts) {
    LockoutSettings settings;
    rapidjson::Document document;
    document.Parse(accounts.data(), accounts.size());
    if (document.HasParseError() || !document.IsObject()) return settings;
    auto lockout = document.FindMember("lockout");
    if (lockout == document.MemberEnd() || !lockout->value.IsObject()) return settings;
    auto attempts = lockout->value.FindMember("attempts");
    if (attempts != lockout->value.MemberEnd() && attempts->value.IsInt()) {
        settings.attempts = std::max(1, attempts->value.GetInt());
    }
    auto seconds = lockout->value.FindMember("seconds");
    if (seconds != lockout->value.MemberEnd() && seconds->value.IsInt()) {
        settings.wait = std::chrono::seconds(std::max(0, seconds->value.GetInt()));
    }
    return settings;
}

std::string AccountOf(const std::string& body) {
    rapidjson::Document login;
    login.Parse(body.data(), body.size());
    if (login.HasParseError() || !login.IsObject()) return {};
    auto account = login.FindMember("acc");
    if (account == login.MemberEnd() || !account->value.IsString()) return {};
    return std::string(account->value.GetString(), account->value.GetStringLength());
}

// The service's answer while an account waits, with the minutes still to wait (rounded up).
std::string WaitingAnswer(platform::Clock::Monotonic now, platform::Clock::Monotonic until) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(until - now).count();
    const long long minutes = std::max<long long>(1, (left + 59) / 60);
    return "{\"code\":\"10006\",\"message\":\"密碼錯誤次數過多，帳號已暫時鎖定，請於" + std::to_string(minutes) +
           "分鐘後再試\"}";
}

}  // namespace

std::optional<std::string> AccountLockout::Answer(const std::string& body, const std::optional<std::string>& accounts) {
    if (!accounts) return std::nullopt;
    const LockoutSettings settings = ReadSettings(*accounts);
    const bool listed = AccountListed(*accounts, body);
    const std::string account = AccountOf(body);
    const platform::Clock::Monotonic now = platform::GetClock().MonotonicNow();
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = accounts_.find(account);
    if (found != accounts_.end() && found->second.wrong >= settings.attempts) {
        if (now < found->second.waitUntil) return WaitingAnswer(now, found->second.waitUntil);
        accounts_.erase(found);  // the wait is over: a fresh count
        found = accounts_.end();
    }
    if (listed) {
        if (found != accounts_.end()) accounts_.erase(found);
        return std::nullopt;
    }
    if (found == accounts_.end()) {
        if (accounts_.size() >= kMaxTracked) {
            for (auto it = accounts_.begin(); it != accounts_.end();) {
                it = it->second.wrong < settings.attempts ? accounts_.erase(it) : std::next(it);
            }
        }
        found = accounts_.emplace(account, Attempts{}).first;
    }
    if (++found->second.wrong < settings.attempts) return RefusedAccountAnswer();
    found->second.waitUntil = now + settings.wait;
    return WaitingAnswer(now, found->second.waitUntil);
}

}  // namespace devservice
