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

// The answer while the table is full of live counts: try later.
constexpr char kBusyAnswer[] = "{\"code\":\"10009\",\"message\":\"登入嘗試過於頻繁，請稍後再試\"}";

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
    // A count ends when its wait has passed, or its window after the last wrong password; then the
    // account starts afresh.
    auto endOf = [&](const Attempts& a) {
        return a.wrong >= settings.attempts ? a.waitUntil : a.lastWrong + settings.CountWindow();
    };
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = accounts_.find(key);
    if (found != accounts_.end() && now >= endOf(found->second)) {
        accounts_.erase(found);
        found = accounts_.end();
    }
    if (found != accounts_.end() && found->second.wrong >= settings.attempts) {
        return WaitingAnswer(now, found->second.waitUntil);
    }
    if (found == accounts_.end() && accounts_.size() >= kMaxTracked) {
        // Ended counts make room; the table is looked through only once one may have ended.
        if (now >= nextEnd_) {
            std::erase_if(accounts_, [&](const auto& entry) { return now >= endOf(entry.second); });
            nextEnd_ = platform::Clock::Monotonic::max();
            for (const auto& entry : accounts_) nextEnd_ = std::min(nextEnd_, endOf(entry.second));
        }
        // Still full: this account could not be counted, so its password is not tried at all.
        if (accounts_.size() >= kMaxTracked) return std::string(kBusyAnswer);
    }
    if (listed) {
        if (found != accounts_.end()) accounts_.erase(found);
        return std::nullopt;
    }
    if (found == accounts_.end()) found = accounts_.emplace(key, Attempts{}).first;
    Attempts& attempts = found->second;
    attempts.lastWrong = now;
    if (++attempts.wrong >= settings.attempts) attempts.waitUntil = now + settings.wait;
    nextEnd_ = std::min(nextEnd_, endOf(attempts));
    if (attempts.wrong < settings.attempts) return RefusedAccountAnswer();
    return WaitingAnswer(now, attempts.waitUntil);
}

}  // namespace devservice
