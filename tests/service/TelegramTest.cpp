#include "service/Telegram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/platform/TestSync.h"
#include "tests/service/ChannelTestSupport.h"

namespace {

class TelegramTest : public testing::Test {
protected:
    void SetUp() override { ClearTelegramFunctionsForTesting(); }
    void TearDown() override {
        OpenTelegramDispatch();
        ClearTelegramFunctionsForTesting();
    }

    // Hands a request to the dispatcher as the main window's worker does.
    static void Dispatch(SZRNTCPMessageInfo* request) {
        DispatchTelegram(std::unique_ptr<SZRNTCPMessageInfo>(request));
    }
};

TEST_F(TelegramTest, ARequestRunsItsFunctionAndHandsTheAnswerToItsCallback) {
    RegisterTelegramFunction(1025, [](const utility::CStream& params, utility::CStream& answer) {
        const CString* pid = params.Find<CString>(0);
        answer.Add(u"list", std::vector<CString>{pid ? *pid : CString(), u"2330"});
        return true;
    });
    bool called = false;
    auto* request = new SZRNTCPMessageInfo;
    request->functionId = 1025;
    request->params.Add(u"pid", CString(u"PLNX"));
    request->callback = [&](bool result, utility::CStream& answer) {
        called = true;
        EXPECT_TRUE(result);
        ASSERT_EQ(answer.GetCount(), 1u);
        EXPECT_EQ(answer.NameAt(0), CString(u"list"));
        const auto* list = answer.Find<std::vector<CString>>(0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(*list, (std::vector<CString>{u"PLNX", u"2330"}));
    };
    Dispatch(request);
    EXPECT_TRUE(called);
}

TEST_F(TelegramTest, AnUnknownIdIsLoggedAndItsCallbackNotCalled) {
    channeltest::LogCapture log;
    bool called = false;
    auto* request = new SZRNTCPMessageInfo;
    request->functionId = 1026;
    request->callback = [&](bool, utility::CStream&) { called = true; };
    Dispatch(request);
    EXPECT_FALSE(called);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, u'E');
    EXPECT_EQ(lines[0].second, "電文Function未註冊 id = 1026");
}

TEST_F(TelegramTest, TheFirstRegistrationOfAnIdStays) {
    RegisterTelegramFunction(1024, [](const utility::CStream&, utility::CStream&) { return true; });
    RegisterTelegramFunction(1024, [](const utility::CStream&, utility::CStream&) { return false; });
    bool result = false;
    auto* request = new SZRNTCPMessageInfo;
    request->functionId = 1024;
    request->callback = [&](bool r, utility::CStream&) { result = r; };
    Dispatch(request);
    EXPECT_TRUE(result);
}

TEST_F(TelegramTest, ARequestWithoutACallbackStillRuns) {
    int runs = 0;
    RegisterTelegramFunction(1024, [&](const utility::CStream&, utility::CStream&) { return ++runs > 0; });
    auto* request = new SZRNTCPMessageInfo;
    request->functionId = 1024;
    Dispatch(request);
    EXPECT_EQ(runs, 1);
}

// Nothing escapes the timer callback: a function that throws fails its request.
TEST_F(TelegramTest, AFunctionThatThrowsFails) {
    channeltest::LogCapture log;
    RegisterTelegramFunction(1024, [](const utility::CStream& params, utility::CStream&) -> bool {
        return boost::any_cast<int>(params.ValueAt(0)) > 0;  // the stream holds no value
    });
    bool result = true;
    auto* request = new SZRNTCPMessageInfo;
    request->functionId = 1024;
    request->callback = [&](bool r, utility::CStream&) { result = r; };
    Dispatch(request);
    EXPECT_FALSE(result);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(StreamTest, ValuesAreFoundByPositionAndType) {
    utility::CStream stream;
    const char16_t* pid = u"PLNX";
    stream.Add(u"pid", pid);
    stream.Add(u"count", 3);
    EXPECT_EQ(stream.GetCount(), 2u);
    ASSERT_NE(stream.Find<const char16_t*>(0), nullptr);
    EXPECT_EQ(*stream.Find<const char16_t*>(0), pid);
    EXPECT_EQ(stream.Find<CString>(0), nullptr);
    EXPECT_EQ(*stream.Find<int>(1), 3);
    EXPECT_EQ(stream.Find<int>(2), nullptr);
    EXPECT_THROW(stream.ValueAt(2), std::out_of_range);
}

TEST_F(TelegramTest, ClosingWaitsForTheRunningDispatchAndLaterOnesCallNoModuleCode) {
    // A function waiting for its answer, as one does while the channel shuts down.
    testsync::Gate answerCame;
    std::atomic<bool> running{false};
    RegisterTelegramFunction(1025, [&](const utility::CStream&, utility::CStream&) {
        running = true;
        answerCame.Wait();
        return false;
    });
    std::atomic<bool> calledBack{false};
    std::atomic<bool> closed{false};
    auto* first = new SZRNTCPMessageInfo;
    first->functionId = 1025;
    first->callback = [&](bool, utility::CStream&) {
        // The module's code runs before the modules may be freed.
        EXPECT_FALSE(closed.load());
        calledBack = true;
    };
    std::thread dispatcher([first] { Dispatch(first); });
    ASSERT_TRUE(testsync::Eventually([&] { return running.load(); }));

    std::thread closer([&] {
        EXPECT_TRUE(CloseTelegramDispatch(INFINITE));
        closed = true;
    });
    // Once the dispatch is closed a new request is turned away before its id is even looked up (an
    // unknown id is then not logged), while the closing waits for the dispatch that runs.
    channeltest::LogCapture log;
    ASSERT_TRUE(testsync::Eventually([&] {
        const size_t before = log.Lines().size();
        auto* probe = new SZRNTCPMessageInfo;
        probe->functionId = 9999;
        Dispatch(probe);
        return log.Lines().size() == before;
    }));
    EXPECT_FALSE(closed.load());
    answerCame.Open();
    dispatcher.join();
    closer.join();
    EXPECT_TRUE(calledBack.load());
    EXPECT_TRUE(closed.load());

    // A request dispatched after the close (a timer that fired late) never reaches its callback, and
    // is not destroyed either: its callback belongs to a module.
    bool lateCall = false;
    auto* late = new SZRNTCPMessageInfo;
    late->functionId = 1025;
    late->callback = [&](bool, utility::CStream&) { lateCall = true; };
    Dispatch(late);
    EXPECT_FALSE(lateCall);
    late->callback = nullptr;  // the test's own callback: the test may let it go
    delete late;
}

}  // namespace
