// The local service refuses guessing as the service does, on the fake clock: a one-time code is void
// after five wrong tries, and an account waits after five wrong passwords, each with its own text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "devservice/AccountLockout.h"
#include "devservice/OtpCodes.h"
#include "platform/Clock.h"
#include "service/TolmClient.h"

namespace {

constexpr char kWrongCode[] = "{\"code\":\"10002\",\"message\":\"簡訊驗證碼有誤，請重新輸入\"}";
constexpr char kVoidCode[] = "{\"code\":\"10005\",\"message\":\"簡訊驗證碼錯誤次數過多，此驗證碼已失效，請重新取得\"}";
constexpr char kWrongPassword[] = "{\"code\":\"10001\",\"message\":\"帳號或密碼錯誤\"}";

std::string Waiting(int minutes) {
    return "{\"code\":\"10006\",\"message\":\"密碼錯誤次數過多，帳號已暫時鎖定，請於" + std::to_string(minutes) +
           "分鐘後再試\"}";
}

class GuessingTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClockForTesting(&clock_); }
    void TearDown() override { platform::SetClockForTesting(nullptr); }
    platform::FakeClock clock_;
};

TEST_F(GuessingTest, AOneTimeCodeIsVoidAfterFiveWrongTries) {
    const std::string accounts = R"({"otp":{"mobiles":["0912345678"],"lifetime":300}})";
    devservice::OtpCodes codes;
    std::string code;
    auto log = [&code](const std::string& line) { code = line.substr(line.find("code ") + 5, 6); };
    auto ask = [&] { return codes.Answer(tolm::kRequestOtp.api, R"({"mobile":"0912345678"})", accounts, log); };
    auto login = [&](const std::string& otp) {
        return codes.Answer(tolm::kOtpLogin.api, R"({"uid":"0912345678","otp":")" + otp + "\"}", accounts, nullptr);
    };
    auto wrongFor = [](const std::string& right) { return std::string(right == "000000" ? "111111" : "000000"); };
    ASSERT_EQ(ask(), std::optional<std::string>("{\"code\":\"00000\"}"));
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_EQ(login(wrongFor(code)), std::optional<std::string>(kWrongCode)) << attempt;
    }
    EXPECT_EQ(login(wrongFor(code)), std::optional<std::string>(kVoidCode));
    // Void: the right code no longer logs in either, however often it is tried.
    EXPECT_EQ(login(code), std::optional<std::string>(kVoidCode));
    EXPECT_EQ(login(code), std::optional<std::string>(kVoidCode));

    // A new code counts afresh, and four wrong tries leave it good.
    ASSERT_TRUE(ask());
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(login(wrongFor(code)), std::optional<std::string>(kWrongCode));
    EXPECT_EQ(login(code), std::nullopt);  // accepted: its fixture answers
    // Used once, it is gone.
    EXPECT_EQ(login(code), std::optional<std::string>(kWrongCode));
}

TEST_F(GuessingTest, AnAccountWaitsAfterFiveWrongPasswordsOnTheServicesClock) {
    const std::string accounts = R"({"accounts":[{"acc":"A123456789","upw":"good"}]})";
    devservice::AccountLockout lockout;
    auto login = [&](const std::string& account, const std::string& digest) {
        return lockout.Answer(R"({"acc":")" + account + R"(","upw":")" + digest + "\"}", accounts);
    };
    // Wrong passwords in a row; a good one between them clears the count.
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(login("A123456789", "bad"), std::optional<std::string>(kWrongPassword));
    EXPECT_EQ(login("A123456789", "good"), std::nullopt);
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(login("A123456789", "bad"), std::optional<std::string>(kWrongPassword));
    EXPECT_EQ(login("A123456789", "bad"), std::optional<std::string>(Waiting(15)));
    // Waiting: the right password is refused too, with the minutes left; other accounts are not held.
    EXPECT_EQ(login("A123456789", "good"), std::optional<std::string>(Waiting(15)));
    clock_.Advance(std::chrono::minutes(10));
    EXPECT_EQ(login("A123456789", "good"), std::optional<std::string>(Waiting(5)));
    clock_.Advance(std::chrono::minutes(5) - std::chrono::seconds(1));
    EXPECT_EQ(login("A123456789", "good"), std::optional<std::string>(Waiting(1)));
    clock_.Advance(std::chrono::seconds(1));
    EXPECT_EQ(login("A123456789", "good"), std::nullopt);

    // An account that is not listed counts the same way, so the answers name no account.
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(login("B000000000", "any"), std::optional<std::string>(kWrongPassword));
    EXPECT_EQ(login("B000000000", "any"), std::optional<std::string>(Waiting(15)));
    // Without the accounts file nothing is counted.
    EXPECT_EQ(lockout.Answer(R"({"acc":"B000000000","upw":"any"})", std::nullopt), std::nullopt);
}

TEST_F(GuessingTest, TheAccountsFileSetsTheLimits) {
    const std::string accounts = R"({"accounts":[],"lockout":{"attempts":2,"seconds":60}})";
    devservice::AccountLockout lockout;
    const std::string body = R"({"acc":"A1","upw":"x"})";
    EXPECT_EQ(lockout.Answer(body, accounts), std::optional<std::string>(kWrongPassword));
    EXPECT_EQ(lockout.Answer(body, accounts), std::optional<std::string>(Waiting(1)));
    clock_.Advance(std::chrono::seconds(60));
    EXPECT_EQ(lockout.Answer(body, accounts), std::optional<std::string>(kWrongPassword));
}

}  // namespace
