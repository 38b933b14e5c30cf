/*
 * Hands out six-digit login codes for mobile numbers and checks them when a login follows. The
 * settings are parsed anew from the accounts text passed with each call, while the codes and the
 * times they were sent are kept per number behind one mutex. A returned text is the finished
 * reply; no value means there is nothing to object to and the caller goes on, which covers other
 * calls, accounts without an "otp" object and a correct code.
 */
#include "devservice/OtpCodes.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <random>
#include <vector>

#include "service/TolmClient.h"

namespace devservice {

namespace {

constexpr char kUnknownNumber[] = "{\"code\":\"10004\",\"message\":\"此手機號碼尚未註冊會員\"}";
constexpr char kWrongCode[] = "{\"code\":\"10002\",\"message\":\"簡訊驗證碼有誤，請重新輸入\"}";
constexpr char kExpiredCode[] = "{\"code\":\"10003\",\"message\":\"簡訊驗證碼已逾時，請重新取得\"}";
constexpr char kVoidCode[] = "{\"code\":\"10005\",\"message\":\"簡訊驗證碼錯誤次數過多，此驗證碼已失效，請重新取得\"}";
constexpr char kCodeSent[] = "{\"code\":\"00000\"}";

// The refusals of a code asked for too soon after the last one, and of one too many in the window,
// each with the time to wait (rounded up).
std::string TooSoonAnswer(long long seconds) {
    return "{\"code\":\"10007\",\"message\":\"驗證碼已發送，請於" + std::to_string(seconds) + "秒後再重新取得\"}";
}
std::string TooManyAnswer(long long minutes) {
    return "{\"code\":\"10008\",\"message\":\"驗證碼取得次數已達上限，請於" + std::to_string(minutes) + "分鐘後再試\"}";
}

long long CeilSeconds(platform::Clock::Monotonic::duration left) {
    // Rounds up, and to 1 at least, so a client that waits the stated time is not refused again:
    // 29.2 seconds are reported as 30, and 0.2 as 1.
    return std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(left).count());
}

std::string StringOf(const rapidjson::Value& object, const char* name) {
    // A missing member and one of another type both give "". FindMember needs an object, which the
    // callers check first.
    auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString()) return {};
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

struct OtpSettings {
    std::vector<std::string> mobiles;
    std::chrono::seconds lifetime{300};
    int attempts = 5;  // wrong codes that void a code
};

std::optional<OtpSettings> ReadSettings(const std::optional<std::string>& accounts) {
    if (!accounts) return std::nullopt;
    rapidjson::Document document;
    document.Parse(accounts->data(), accounts->size());
    if (document.HasParseError() || !document.IsObject()) return std::nullopt;
    auto otp = document.FindMember("otp");
    if (otp == document.MemberEnd() || !otp->value.IsObject()) return std::nullopt;
    // Each field that is missing or of the wrong type keeps its default; without a list of
    // mobiles, every number is unknown.
    OtpSettings settings;
    auto mobiles = otp->value.FindMember("mobiles");
    if (mobiles != otp->value.MemberEnd() && mobiles->value.IsArray()) {
        for (const rapidjson::Value& mobile : mobiles->value.GetArray()) {
            if (mobile.IsString()) settings.mobiles.emplace_back(mobile.GetString(), mobile.GetStringLength());
        }
    }
    auto lifetime = otp->value.FindMember("lifetime");
    if (lifetime != otp->value.MemberEnd() && lifetime->value.IsInt()) {
        // A negative lifetime becomes 0, with which each code has expired as soon as it is issued.
        settings.lifetime = std::chrono::seconds(std::max(0, lifetime->value.GetInt()));
    }
    auto attempts = otp->value.FindMember("attempts");
    if (attempts != otp->value.MemberEnd() && attempts->value.IsInt()) {
        // At least 1, because with 0 a fresh code would count as void before the first guess.
        settings.attempts = std::max(1, attempts->value.GetInt());
    }
    return settings;
}

std::string NewCode() {
    // The generator is shared and not safe for concurrent use; Answer calls this with its mutex
    // held. Digits are drawn one by one, so a code may start with zeros and still has six
    // characters.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 9);
    std::string code;
    for (int i = 0; i < 6; ++i) code += static_cast<char>('0' + digit(generator));
    return code;
}

}  // namespace

// Expects the caller to hold the mutex. It only checks; Answer records the time once a code is
// granted, so refused attempts do not prolong the wait.
std::optional<std::string> OtpCodes::RateRefusal(const std::string& mobile, platform::Clock::Monotonic now) {
    auto found = sent_.find(mobile);
    if (found == sent_.end()) return std::nullopt;
    std::deque<platform::Clock::Monotonic>& sent = found->second;
    while (!sent.empty() && now - sent.front() >= kCodesWindow) sent.pop_front();
    if (sent.size() >= static_cast<size_t>(kCodesPerWindow)) {
        // A place becomes free when the oldest code leaves the window. Adding 59 before the
        // division rounds up to minutes: 60 seconds give 1, 61 give 2.
        return TooManyAnswer((CeilSeconds(sent.front() + kCodesWindow - now) + 59) / 60);
    }
    if (!sent.empty() && now - sent.back() < kResendInterval) {
        return TooSoonAnswer(CeilSeconds(sent.back() + kResendInterval - now));
    }
    return std::nullopt;
}

std::optional<std::string> OtpCodes::Answer(uint32_t api, const std::string& body,
                                            const std::optional<std::string>& accounts,
                                            const std::function<void(const std::string&)>& log) {
    if (api != tolm::kRequestOtp.api && api != tolm::kOtpLogin.api) return std::nullopt;
    std::optional<OtpSettings> settings = ReadSettings(accounts);
    if (!settings) return std::nullopt;
    rapidjson::Document request;
    request.Parse(body.data(), body.size());
    if (request.HasParseError() || !request.IsObject()) return std::string(kWrongCode);
    const platform::Clock::Monotonic now = platform::GetClock().MonotonicNow();
    std::lock_guard lock(mutex_);
    if (api == tolm::kRequestOtp.api) {
        const std::string mobile = StringOf(request, "mobile");
        if (std::find(settings->mobiles.begin(), settings->mobiles.end(), mobile) == settings->mobiles.end()) {
            return std::string(kUnknownNumber);
        }
        if (std::optional<std::string> refused = RateRefusal(mobile, now)) return refused;
        sent_[mobile].push_back(now);
        Issued issued{NewCode(), now};
        if (log) log("otp: code " + issued.code + " for " + mobile);
        // Replaces an earlier code for the number, so only the latest one can log in.
        codes_[mobile] = issued;
        return std::string(kCodeSent);
    }
    auto found = codes_.find(StringOf(request, "uid"));
    if (found == codes_.end()) return std::string(kWrongCode);
    // A code guessed at too often is void: not even the right one logs in with it.
    if (found->second.wrong >= settings->attempts) return std::string(kVoidCode);
    // A login without an "otp" text compares as "" and counts as a wrong guess.
    if (found->second.code != StringOf(request, "otp")) {
        // With 5 attempts, the first four wrong guesses answer that the code is wrong and the
        // fifth that it is void. The entry stays, so later guesses meet the check above until a
        // new code is requested.
        return std::string(++found->second.wrong >= settings->attempts ? kVoidCode : kWrongCode);
    }
    // Worked out before the erase, which invalidates `found`. Expiry is looked at only after the
    // code matched, so a wrong guess at an expired code is reported as wrong.
    const bool expired = now - found->second.at >= settings->lifetime;
    // A code is good for one login, and an expired one for none.
    codes_.erase(found);
    if (expired) return std::string(kExpiredCode);
    return std::nullopt;
}

}  // namespace devservice
