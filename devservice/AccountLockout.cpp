#include "devservice/AccountLockout.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>

#include "devservice/Fixtures.h"

namespace devservice {

namespace {

constexpr int kDefaultAttempts = 5;
constexpr int kDefaultWaitSeconds = 900;

struct LockoutSettings {
    int attempts = kDefaultAttempts;
    std::chrono::seconds wait{kDefaultWaitSeconds};
    // How long a count lasts after its last wrong password.
    platform::Clock::Monotonic::duration CountWindow() const {
        return std::max<platform::Clock::Monotonic::duration>(wait, AccountLockout::kCountWindow);
    }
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
    Key key{};
    unsigned int keySize = 0;
    EVP_Digest(account.data(), account.size(), key.data(), &keySize, EVP_sha256(), nullptr);
    const platform::Clock::Monotonic now = platform::GetClock().MonotonicNow();
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = accounts_.find(key);
    // A count that has ended is gone: the account starts afresh.
    if (found != accounts_.end() && now >= found->second.end) {
        accounts_.erase(found);
        found = accounts_.end();
    }
    if (found != accounts_.end() && found->second.wrong >= settings.attempts) {
        return WaitingAnswer(now, found->second.end);
    }
    if (listed) {
        if (found != accounts_.end()) accounts_.erase(found);
        return std::nullopt;
    }
    if (found == accounts_.end()) {
        if (accounts_.size() >= kMaxTracked) MakeRoom(now, settings.attempts);
        found = accounts_.emplace(key, Attempts{now < floorEnd_ ? floor_ : 0, {}}).first;
    }
    Attempts& attempts = found->second;
    if (++attempts.wrong >= settings.attempts) {
        attempts.end = now + settings.wait;
        return WaitingAnswer(now, attempts.end);
    }
    attempts.end = now + settings.CountWindow();
    return RefusedAccountAnswer();
}

void AccountLockout::MakeRoom(platform::Clock::Monotonic now, int attempts) {
    const size_t before = accounts_.size();
    auto weakest = accounts_.end();
    for (auto entry = accounts_.begin(); entry != accounts_.end();) {
        if (now >= entry->second.end) {
            entry = accounts_.erase(entry);
            continue;
        }
        if (weakest == accounts_.end() ||
            std::pair(entry->second.wrong, entry->second.end) < std::pair(weakest->second.wrong, weakest->second.end)) {
            weakest = entry;
        }
        ++entry;
    }
    if (accounts_.size() < before || weakest == accounts_.end()) return;
    // Every account the table does not hold may be the one that leaves: each is taken to have its count
    // until that count would have ended.
    if (now >= floorEnd_) floor_ = 0;
    floor_ = std::max(floor_, std::min(weakest->second.wrong, attempts - 1));
    floorEnd_ = std::max(floorEnd_, weakest->second.end);
    accounts_.erase(weakest);
}

}  // namespace devservice
