// The local service refuses guessing as the service does, on the fake clock: a one-time code is void
// after five wrong tries and new codes are limited per number, and an account waits after five wrong
// passwords, whatever other accounts do; each with its own text.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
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

    // A new code (once the service lets one be sent) counts afresh, and four wrong tries leave it good.
    clock_.Advance(devservice::OtpCodes::kResendInterval);
    ASSERT_EQ(ask(), std::optional<std::string>("{\"code\":\"00000\"}"));
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(login(wrongFor(code)), std::optional<std::string>(kWrongCode));
    EXPECT_EQ(login(code), std::nullopt);  // accepted: its fixture answers
    // Used once, it is gone.
    EXPECT_EQ(login(code), std::optional<std::string>(kWrongCode));
}

// Asking again does not buy new tries without end: a code every 50 seconds at most, and five in an
// hour, per number; a refused request sends nothing and leaves the last code as it was.
TEST_F(GuessingTest, NewCodesAreLimitedPerNumber) {
    const std::string accounts = R"({"otp":{"mobiles":["0912345678","0987654321"],"lifetime":3600}})";
    devservice::OtpCodes codes;
    int sent = 0;
    auto ask = [&](const char* mobile) {
        return codes
            .Answer(tolm::kRequestOtp.api, std::string(R"({"mobile":")") + mobile + "\"}", accounts,
                    [&sent](const std::string&) { ++sent; })
            .value_or("<none>");
    };
    const std::string ok = "{\"code\":\"00000\"}";
    auto tooSoon = [](int seconds) {
        return "{\"code\":\"10007\",\"message\":\"驗證碼已發送，請於" + std::to_string(seconds) + "秒後再重新取得\"}";
    };
    auto tooMany = [](int minutes) {
        return "{\"code\":\"10008\",\"message\":\"驗證碼取得次數已達上限，請於" + std::to_string(minutes) +
               "分鐘後再試\"}";
    };
    struct Step {
        std::chrono::seconds after;  // since the step before
        const char* mobile;
        std::string answer;
    } steps[] = {
        {std::chrono::seconds(0), "0912345678", ok},
        {std::chrono::seconds(0), "0912345678", tooSoon(50)},
        {std::chrono::seconds(0), "0987654321", ok},  // another number has its own limits
        {std::chrono::seconds(49), "0912345678", tooSoon(1)},
        {std::chrono::seconds(1), "0912345678", ok},             // 50 s
        {std::chrono::seconds(50), "0912345678", ok},            // 100 s
        {std::chrono::seconds(50), "0912345678", ok},            // 150 s
        {std::chrono::seconds(50), "0912345678", ok},            // 200 s: the fifth in the hour
        {std::chrono::seconds(50), "0912345678", tooMany(56)},   // 250 s: the first leaves at 3600 s
        {std::chrono::seconds(3300), "0912345678", tooMany(1)},  // 3550 s
        {std::chrono::seconds(50), "0912345678", ok},            // 3600 s
        {std::chrono::seconds(0), "0912345678", tooMany(1)},     // five in the hour again until 3650 s
        {std::chrono::seconds(50), "0912345678", ok},
    };
    int expectedSent = 0;
    for (const Step& step : steps) {
        clock_.Advance(step.after);
        EXPECT_EQ(ask(step.mobile), step.answer) << step.mobile << " after " << step.after.count() << " s";
        expectedSent += step.answer == ok ? 1 : 0;
        EXPECT_EQ(sent, expectedSent);
    }

    // A refused request leaves the last code good.
    std::string code;
    auto log = [&code](const std::string& line) { code = line.substr(line.find("code ") + 5, 6); };
    ASSERT_EQ(codes.Answer(tolm::kRequestOtp.api, R"({"mobile":"0987654321"})", accounts, log), ok);
    const std::string last = code;
    EXPECT_EQ(codes.Answer(tolm::kRequestOtp.api, R"({"mobile":"0987654321"})", accounts, log), tooSoon(50));
    EXPECT_EQ(code, last);
    EXPECT_EQ(codes.Answer(tolm::kOtpLogin.api, R"({"uid":"0987654321","otp":")" + last + "\"}", accounts, nullptr),
              std::nullopt);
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

// Made-up accounts cannot make the table forget a count: 40 wrong passwords in rounds of four, with
// the table filled between the rounds, make the account wait at the fifth. The full table refuses
// nobody: an account it does not hold logs in with its right password and has its wrong ones counted.
TEST_F(GuessingTest, OtherAccountsCannotMakeTheTableForgetACount) {
    const std::string accounts = R"({"accounts":[{"acc":"A123456789","upw":"good"},{"acc":"C1","upw":"good"}]})";
    devservice::AccountLockout lockout;
    auto login = [&](const std::string& account, const std::string& digest) {
        return lockout.Answer(R"({"acc":")" + account + R"(","upw":")" + digest + "\"}", accounts).value_or("<none>");
    };
    // Made-up accounts with long names (the table holds each by a digest of fixed size).
    int madeUp = 0;
    auto fill = [&] {
        std::map<std::string, int> answers;
        for (size_t i = 0; i < devservice::AccountLockout::kMaxTracked; ++i) {
            ++answers[login("X" + std::to_string(madeUp++) + std::string(200, 'x'), "bad")];
        }
        return answers;
    };
    for (int attempt = 1; attempt <= 4; ++attempt) EXPECT_EQ(login("A123456789", "bad"), kWrongPassword);
    // Every made-up account is counted, those past the table's size too.
    std::map<std::string, int> answers = fill();
    EXPECT_EQ(
        answers,
        (std::map<std::string, int>{{kWrongPassword, static_cast<int>(devservice::AccountLockout::kMaxTracked)}}));
    EXPECT_EQ(login("A123456789", "bad"), Waiting(15));
    for (int round = 0; round < 8; ++round) {
        fill();
        EXPECT_EQ(login("A123456789", "bad"), Waiting(15)) << round;
    }
    // Full: an account that is not held logs in; one that is held goes on being counted.
    EXPECT_EQ(login("C1", "good"), "<none>");
    EXPECT_EQ(login("X" + std::to_string(madeUp - 1) + std::string(200, 'x'), "bad"), kWrongPassword);

    // The wait ends on its own time.
    clock_.Advance(std::chrono::minutes(14));
    EXPECT_EQ(login("A123456789", "good"), Waiting(1));
    clock_.Advance(std::chrono::minutes(1));
    EXPECT_EQ(login("A123456789", "good"), "<none>");
}

// Floods of made-up accounts, each with as many wrong passwords as a case says, after an account has had
// four wrong passwords and another has been made to wait. None refuses a customer's right password, and
// none buys the account under attack a guess: its next wrong password makes it wait. The wait goes on
// through every flood but one of more waiting accounts than the table holds; then the wait that ends
// first gives way, and that account waits again at its next wrong password.
TEST_F(GuessingTest, AFloodOfOtherAccountsRefusesNoCustomerAndBuysNoGuess) {
    const std::string accounts = R"({"accounts":[{"acc":"A1","upw":"good"},{"acc":"L1","upw":"good"},)"
                                 R"({"acc":"C1","upw":"good"},{"acc":"D1","upw":"good"}]})";
    struct Case {
        int wrongEach;     // wrong passwords of each made-up account, in a row
        bool waitKept;     // the waiting account still waits after the flood
        std::string typo;  // the answer to a customer's first wrong password after it
    } cases[] = {
        {1, true, kWrongPassword},
        {4, true, Waiting(15)},  // the counts that left had four: one more makes an account wait
        {5, false, Waiting(15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrongEach);
        devservice::AccountLockout lockout;
        auto login = [&](const std::string& account, const std::string& digest) {
            return lockout.Answer(R"({"acc":")" + account + R"(","upw":")" + digest + "\"}", accounts)
                .value_or("<none>");
        };
        for (int attempt = 1; attempt <= 4; ++attempt) ASSERT_EQ(login("A1", "bad"), kWrongPassword);
        for (int attempt = 1; attempt <= 4; ++attempt) ASSERT_EQ(login("L1", "bad"), kWrongPassword);
        ASSERT_EQ(login("L1", "bad"), Waiting(15));
        clock_.Advance(std::chrono::seconds(1));
        for (size_t i = 0; i < devservice::AccountLockout::kMaxTracked; ++i) {
            for (int wrong = 0; wrong < c.wrongEach; ++wrong) login("X" + std::to_string(i), "bad");
        }
        EXPECT_EQ(login("C1", "good"), "<none>");
        EXPECT_EQ(login("A1", "bad"), Waiting(15));
        if (c.waitKept) {
            EXPECT_EQ(login("L1", "good"), Waiting(15));
        }
        EXPECT_EQ(login("L1", "bad"), Waiting(15));
        EXPECT_EQ(login("D1", "bad"), c.typo);
        clock_.Advance(std::chrono::hours(1));
    }
}

}  // namespace
