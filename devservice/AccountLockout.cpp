/*
 * Decides whether a login is refused and counts wrong passwords per account digest. Answer reads
 * the settings afresh on each call, takes the account's record out of the table, and puts one back
 * when the account waits or the password was wrong. The map holds the records, and two ordered
 * sets index the same keys by end and by strength, so all three must change together. The mutex
 * covers the table and the floor; parsing and hashing are done before it is taken.
 */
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
        // A wait of 60 seconds still keeps the count for 15 minutes; a wait of 3600 keeps it for
        // an hour.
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
        // At least 1, so that the highest floor MakeRoom can set, attempts - 1, never falls below
        // 0.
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
    // The explicit length keeps a name whole when it has a zero character inside.
    return std::string(account->value.GetString(), account->value.GetStringLength());
}

// The service's answer while an account waits, with the minutes still to wait (rounded up).
std::string WaitingAnswer(platform::Clock::Monotonic now, platform::Clock::Monotonic until) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(until - now).count();
    // 61 seconds left give (61 + 59) / 60 = 2 minutes; less than one second is cut to 0 and raised
    // to 1.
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
    const Monotonic now = platform::GetClock().MonotonicNow();
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<Attempts> attempts = Take(key);
    // A count that has ended is gone: the account starts afresh.
    if (attempts && now >= attempts->end) attempts.reset();
    // The record goes back unchanged, so tries during the wait do not prolong it.
    if (attempts && attempts->wrong >= settings.attempts) {
        Put(key, *attempts);
        return WaitingAnswer(now, attempts->end);
    }
    // A good password clears the count.
    if (listed) return std::nullopt;
    if (!attempts) {
        if (accounts_.size() >= kMaxTracked) MakeRoom(now, settings.attempts);
        // Read after MakeRoom, which may just have raised the floor. With a floor of 3 and a limit
        // of 5, this wrong password makes 4 and the next one starts the wait.
        const int from = now < floorEnd_ ? floor_ : 0;
        attempts = Attempts{from, from, {}};
    }
    const bool waits = ++attempts->wrong >= settings.attempts;
    attempts->end =
        now + (waits ? std::chrono::duration_cast<Monotonic::duration>(settings.wait) : settings.CountWindow());
    Put(key, *attempts);
    return waits ? WaitingAnswer(now, attempts->end) : RefusedAccountAnswer();
}

std::optional<AccountLockout::Attempts> AccountLockout::Take(const Key& key) {
    auto found = accounts_.find(key);
    if (found == accounts_.end()) return std::nullopt;
    const Attempts attempts = found->second;
    byEnd_.erase({attempts.end, key});
    byStrength_.erase({attempts.wrong, attempts.end, key});
    accounts_.erase(found);
    return attempts;
}

// The key must not be in the table, so Take comes first: otherwise the sets would keep entries
// under the old end and wrong count.
void AccountLockout::Put(const Key& key, const Attempts& attempts) {
    accounts_[key] = attempts;
    byEnd_.insert({attempts.end, key});
    byStrength_.insert({attempts.wrong, attempts.end, key});
}

// If the soonest end has not passed, no count has ended, and the weakest leaves instead. Only that
// second path touches the floor.
void AccountLockout::MakeRoom(Monotonic now, int attempts) {
    if (byEnd_.empty()) return;
    if (now >= byEnd_.begin()->first) {
        Take(byEnd_.begin()->second);
        return;
    }
    const Key weakest = std::get<Key>(*byStrength_.begin());
    const Attempts left = *Take(weakest);
    // Until its count would have ended, any account the table does not hold may be this one: each starts
    // from its own wrong passwords.
    if (now >= floorEnd_) floor_ = 0;
    // A count with wrong 4 and from 3 adds only its own 1. A waiting one with wrong 5 and from 0
    // is held to 4 at a limit of 5.
    floor_ = std::max(floor_, std::min(left.wrong - left.from, attempts - 1));
    floorEnd_ = std::max(floorEnd_, left.end);
}

}  // namespace devservice
