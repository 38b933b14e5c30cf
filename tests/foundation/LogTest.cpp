/*
 * Exercises CLog_File objects directly, each test with its own temporary folder and fake clock.
 * AddLog queues a line and a writer thread appends it to the day's _msg file, and for the levels
 * E, W, e and w to the _err file as well. The files may be read only once the writer is done, so
 * tests first let the log go out of scope, call Shutdown or call WaitUntilWritten.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/Log.h"
#include "platform/Clock.h"
#include "tests/foundation/TestSupport.h"

namespace {

// The text of a UTF-16LE log file without its byte-order mark, and whether the mark opens it.
struct LogText {
    bool bom = false;
    // Counts marks anywhere in the file, so a second one written in the middle by a restart shows
    // up.
    int bomCount = 0;
    std::string text;
};

LogText ReadLog(const TempFolder& folder, const std::string& name) {
    std::string bytes = folder.Read(name);
    LogText result;
    // The casts matter where char is signed: the byte 0xFF would otherwise compare as -1 and never
    // match.
    result.bom = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                 static_cast<unsigned char>(bytes[1]) == 0xFE;
    std::u16string units = Utf16LeBytesToWide(bytes);
    for (char16_t c : units) result.bomCount += c == 0xFEFF;
    // Just the opening mark is removed. A later one stays in the text and makes an exact
    // comparison fail.
    if (result.bom) units.erase(0, 1);
    result.text = WideToUtf8(units);
    return result;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClockForTesting(&clock_); }
    void TearDown() override {
        // The clock and the handler are global settings. The clock must be cleared here, before
        // clock_ is destroyed, and the handler because it may refer to locals of a finished test.
        platform::SetClockForTesting(nullptr);
        foundation::SetFatalErrorHandler(nullptr);
    }

    platform::FakeClock clock_{SYSTEMTIME{2026, 1, 1, 5, 9, 0, 0, 0}};
    TempFolder folder_;
};

}  // namespace

TEST_F(LogTest, StartingCreatesBothDayFilesHoldingOnlyAByteOrderMark) {
    {
        // The inner block ends the log, and with it the writer, before the files are read.
        CLog_File log;
        ASSERT_TRUE(log.Start(folder_.Wide()));
    }
    EXPECT_EQ(folder_.Read("20260105_msg.LOG"), "\xFF\xFE");
    EXPECT_EQ(folder_.Read("20260105_err.LOG"), "\xFF\xFE");
}

TEST_F(LogTest, LinesHaveTheFixedFormatAndErrorLevelsAlsoGoToTheErrorFile) {
    {
        CLog_File log;
        ASSERT_TRUE(log.Start(folder_.Wide()));
        // 3723045 ms is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 45 ms, which takes
        // 09:00:00.000 to 10:02:03.045.
        clock_.AdvanceMs(3723045);  // 10:02:03.045
        for (char16_t level : {u'E', u'W', u'e', u'w', u'M', u'D'}) {
            log.AddLog(CString(u"行 ") + CString(level, 1), level);
        }
    }
    LogText day = ReadLog(folder_, "20260105_msg.LOG");
    LogText errors = ReadLog(folder_, "20260105_err.LOG");
    EXPECT_TRUE(day.bom);
    EXPECT_EQ(day.text,
              "2026/01/05 10:02:03 045 = E = 行 E\r\n"
              "2026/01/05 10:02:03 045 = W = 行 W\r\n"
              "2026/01/05 10:02:03 045 = e = 行 e\r\n"
              "2026/01/05 10:02:03 045 = w = 行 w\r\n"
              "2026/01/05 10:02:03 045 = M = 行 M\r\n"
              "2026/01/05 10:02:03 045 = D = 行 D\r\n");
    EXPECT_EQ(errors.text,
              "2026/01/05 10:02:03 045 = E = 行 E\r\n"
              "2026/01/05 10:02:03 045 = W = 行 W\r\n"
              "2026/01/05 10:02:03 045 = e = 行 e\r\n"
              "2026/01/05 10:02:03 045 = w = 行 w\r\n");
}

TEST_F(LogTest, ARestartOnTheSameDayAppendsWithoutASecondMark) {
    // Each pass builds and destroys its own log, so the second Start finds files that already hold
    // a mark and a line.
    for (const char16_t* text : {u"first run", u"second run"}) {
        CLog_File log;
        ASSERT_TRUE(log.Start(folder_.Wide()));
        log.AddLog(text, u'E');
    }
    for (const char* name : {"20260105_msg.LOG", "20260105_err.LOG"}) {
        LogText log = ReadLog(folder_, name);
        EXPECT_EQ(log.bomCount, 1) << name;
        EXPECT_EQ(log.text,
                  "2026/01/05 09:00:00 000 = E = first run\r\n"
                  "2026/01/05 09:00:00 000 = E = second run\r\n")
            << name;
    }
}

TEST_F(LogTest, LinesAfterMidnightGoToTheNewDaysFiles) {
    clock_.SetLocalTime(SYSTEMTIME{2026, 1, 1, 5, 23, 59, 59, 900});
    {
        CLog_File log;
        ASSERT_TRUE(log.Start(folder_.Wide()));
        log.AddLog(u"before", u'M');
        // 23:59:59.900 plus 150 ms is 00:00:00.050 on the 6th. "before" must keep its old stamp
        // and file even if the writer reaches it after this step, so the time has to be taken when
        // the line is added.
        clock_.AdvanceMs(150);
        log.AddLog(u"after", u'M');
        log.AddLog(u"after error", u'E');
    }
    EXPECT_EQ(ReadLog(folder_, "20260105_msg.LOG").text, "2026/01/05 23:59:59 900 = M = before\r\n");
    LogText newDay = ReadLog(folder_, "20260106_msg.LOG");
    EXPECT_TRUE(newDay.bom);
    EXPECT_EQ(newDay.bomCount, 1);
    EXPECT_EQ(newDay.text,
              "2026/01/06 00:00:00 050 = M = after\r\n"
              "2026/01/06 00:00:00 050 = E = after error\r\n");
    LogText newErrors = ReadLog(folder_, "20260106_err.LOG");
    EXPECT_TRUE(newErrors.bom);
    EXPECT_EQ(newErrors.text, "2026/01/06 00:00:00 050 = E = after error\r\n");
}

TEST_F(LogTest, ALogHasOneWriter) {
    CLog_File log;
    ASSERT_TRUE(log.Start(folder_.Wide()));
    // A second Start is refused while the first writer runs, and the exact text below shows that
    // the line was written once.
    EXPECT_FALSE(log.Start(folder_.Wide()));
    log.AddLog(u"once", u'M');
    log.Shutdown();
    EXPECT_EQ(ReadLog(folder_, "20260105_msg.LOG").text, "2026/01/05 09:00:00 000 = M = once\r\n");
}

TEST_F(LogTest, WithWritingDisabledLinesAreTakenAndDropped) {
    {
        CLog_File log;
        // Set before Start so that it holds from the first line on. Both files are still created
        // with their marks.
        log.m_nWriteEnabled = 0;
        ASSERT_TRUE(log.Start(folder_.Wide()));
        log.AddLog(u"dropped", u'E');
    }
    EXPECT_EQ(folder_.Read("20260105_msg.LOG"), "\xFF\xFE");
    EXPECT_EQ(folder_.Read("20260105_err.LOG"), "\xFF\xFE");
}

TEST_F(LogTest, EverythingQueuedIsWrittenWhenTheLogEndsAndNothingAfter) {
    CLog_File log;
    // AddLog keeps a line that arrives before Start; the writer takes it once it runs.
    log.AddLog(u"queued before the writer runs", u'M');
    ASSERT_TRUE(log.Start(folder_.Wide()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i) log.AddLog(FormatWideArgs(u"t%d line %d", t, i), u'M');
        });
    }
    for (auto& thread : threads) thread.join();
    // Shutdown must return only after the queue is written out, since the file is read right
    // afterwards. The second call below has to be harmless.
    log.Shutdown();
    log.AddLog(u"after the end", u'M');
    log.Shutdown();

    std::string text = ReadLog(folder_, "20260105_msg.LOG").text;
    size_t lines = 0;
    // Moving on by 2 steps past the "\r\n" just found. The total expected is 4 threads x 500 lines
    // + 1 early line = 2001.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 2001u);
    EXPECT_NE(text.find("queued before the writer runs"), std::string::npos);
    EXPECT_NE(text.find("t3 line 499\r\n"), std::string::npos);
    EXPECT_EQ(text.find("after the end"), std::string::npos);
}

// Waiting until the log is written leaves every line in the file and the files closed while the log
// still runs, so the folder can go: with nothing queued, the writer never opens a file in it again.
TEST_F(LogTest, OnceWrittenTheFolderCanGoWhileTheLogRuns) {
    std::filesystem::create_directories(folder_ / "Log");
    // Atomic because the writer thread may call the handler while the test thread is running.
    std::atomic<int> fatalReports{0};
    foundation::SetFatalErrorHandler([&](const CString&, int) { ++fatalReports; });
    CLog_File log;
    log.WaitUntilWritten();  // no writer yet: nothing to wait for
    ASSERT_TRUE(log.Start(CString::FromUtf8(folder_ / "Log")));
    for (int i = 0; i < 1000; ++i) log.AddLog(FormatWideArgs(u"line %d", i), u'M');
    log.WaitUntilWritten();

    std::string text = folder_.Read("Log/20260105_msg.LOG");
    EXPECT_NE(WideToUtf8(Utf16LeBytesToWide(text)).find("line 999\r\n"), std::string::npos);
    // If the writer tried to open a file after this, the missing folder would make it fail and
    // raise the count checked at the end.
    std::filesystem::remove_all(folder_ / "Log");
    log.Shutdown();
    EXPECT_EQ(fatalReports.load(), 0);
}

TEST_F(LogTest, AFileThatCannotBeOpenedIsReportedWithExitCode899) {
    std::filesystem::create_directories(folder_ / "20260105_err.LOG");  // a folder where the file should be
    // These are declared before the log so that they outlive it: the handler uses them from the
    // writer's side.
    std::mutex mutex;
    std::condition_variable reported;
    CString message;
    int exitCode = 0;
    foundation::SetFatalErrorHandler([&](const CString& text, int code) {
        std::lock_guard<std::mutex> lock(mutex);
        message = text;
        exitCode = code;
        reported.notify_all();
    });
    CLog_File log;
    ASSERT_TRUE(log.Start(folder_.Wide()));
    std::unique_lock<std::mutex> lock(mutex);
    // The condition also covers a report made before the wait began. The test goes on as soon as
    // the handler releases the mutex, so the stop flag checked below must be set before the
    // handler is called.
    ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(10), [&] { return exitCode != 0; }));
    EXPECT_EQ(exitCode, 899);
    EXPECT_EQ(message.Find(u"無法開檔案 "), 0);
    EXPECT_GT(message.Find(u"20260105_err.LOG"), 0);
    // A handler that returns leaves the log stopped: later lines are not kept for a writer that ended.
    EXPECT_NE(log.m_nStop.load(), 0);
    log.AddLog(u"after the failure", u'E');
    {
        std::lock_guard<std::mutex> queueLock(log.m_queueLock);
        EXPECT_TRUE(log.m_queue.empty());
    }
    // The handler needs this mutex, so holding it while waiting for the log could block the writer
    // being waited for.
    lock.unlock();
    log.WaitUntilWritten();  // a writer that ended leaves nothing to wait for
}
