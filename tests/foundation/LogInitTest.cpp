/*
 * Runs Log_init and the global write functions against the log held by the singleton registry,
 * with its files in a temporary folder. A writer puts queued lines into the files in the
 * background, so the tests poll a file until the expected text appears. Failures are caught by a
 * fatal-error handler that records the report and returns, which lets Log_init go on to return 0.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "platform/Clock.h"
#include "tests/foundation/TestSupport.h"
#include "tests/platform/TestSync.h"
#include "tests/support/SharedServicesGuard.h"

namespace {

// Waits (bounded) until the registry's writer has put `text` into the file.
bool WaitForText(const TempFolder& folder, const std::string& file, const std::string& text) {
    // The log files hold UTF-16LE, so the search text is turned into the same two-byte units and
    // compared as raw bytes: "D" becomes 44 00. Viewing char16_t memory this way relies on a
    // little-endian host.
    std::u16string wide = Utf8ToWide(text);
    std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    return testsync::Eventually([&] { return folder.Read(file).find(bytes) != std::string::npos; });
}

struct FatalReport {
    CString message;
    int exitCode = 0;
};

}  // namespace

// Each test ends the registry's log and leaves it as before Log_init (`services`, declared after the
// clock and the folders the log uses, so that it goes first).

TEST(LogInitTest, StartsTheRegistryLogAndRoutesTheWriteFunctions) {
    // SYSTEMTIME has the weekday third, so this is Monday 5 January 2026, 09:00, which gives the
    // 20260105 file names.
    platform::FakeClock clock(SYSTEMTIME{2026, 1, 1, 5, 9, 0, 0, 0});
    TempFolder folder;
    SharedServicesGuard services;
    services.Redirect(platform::SetClockForTesting, static_cast<platform::Clock*>(&clock));
    services.AtEnd(foundation::ResetLogForTesting);
    CLog_File& log = *CSingletonManager::Instance()->GetInstance<CLog_File>();

    // The size is compared with its earlier value, so the check does not depend on the queue being
    // empty.
    size_t queued = log.m_queue.size();
    WriteLog(u"before the log runs", u'M');
    EXPECT_EQ(log.m_queue.size(), queued);

    ASSERT_EQ(Log_init(folder.Wide(), folder.Wide() + u"\\extra"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Log"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "extra"));
    EXPECT_EQ(log.m_nRunning, 1);
    EXPECT_EQ(log.m_strLogFolder, folder.Wide() + u"\\Log");

    // The flag must count at the moment of the call: "shown" is expected in the file although the
    // flag is cleared again at once, while an error-level patch line is expected even with it off.
    DebugLogEnabled = false;
    WriteLoginLog(u"hidden");
    WritePatchLog(u"更新 switch.ini", u'E');
    DebugLogEnabled = true;
    WriteLoginLog(u"shown");
    WriteLog(u"last", u'D');
    DebugLogEnabled = false;

    // "last" is queued last, so once it is in the file the earlier lines are too, and the absence
    // of "hidden" below means something.
    ASSERT_TRUE(WaitForText(folder, "Log/20260105_msg.LOG", "= D = last\r\n"));
    std::string text = folder.Read("Log/20260105_msg.LOG");
    auto contains = [&](const std::string& s) {
        std::u16string w = Utf8ToWide(s);
        return text.find(std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2)) != std::string::npos;
    };
    EXPECT_TRUE(contains("2026/01/05 09:00:00 000 = E = [Patch]更新 switch.ini\r\n"));
    EXPECT_TRUE(contains("= M = [Login]shown\r\n"));
    EXPECT_FALSE(contains("hidden"));
    EXPECT_FALSE(contains("before the log runs"));
    // The error file gets its own wait, because its copy of the line may be written later than the
    // one in the day file.
    EXPECT_TRUE(WaitForText(folder, "Log/20260105_err.LOG", "= E = [Patch]更新 switch.ini\r\n"));
}

TEST(LogInitTest, MissingArgumentsOrFoldersAreFatalWithExitCode899) {
    // Declared outside the block because the handler captures it by reference and the checks read
    // it after the guard has gone.
    std::vector<FatalReport> reports;
    TempFolder folder;
    {
        SharedServicesGuard services;
        services.AtEnd(foundation::ResetLogForTesting);
        services.Redirect(foundation::SetFatalErrorHandler,
                          foundation::FatalErrorHandler([&](const CString& message, int code) {
                              reports.push_back({message, code});
                          }));
        EXPECT_EQ(Log_init(CString(), folder.Wide()), 0);
        EXPECT_EQ(Log_init(folder.Wide(), CString()), 0);
        EXPECT_EQ(Log_init(folder.Wide() + u"\\missing\\deeper", folder.Wide()), 0);  // "...\Log" cannot be made
    }
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.message, u"Log_init Err");
        EXPECT_EQ(report.exitCode, 899);
    }
}

TEST(LogInitTest, AWriterThatCannotStartIsFatalAndLeavesNoLinesPilingUp) {
    std::vector<FatalReport> reports;
    TempFolder folder;
    SharedServicesGuard services;
    services.AtEnd(foundation::ResetLogForTesting);
    {
        // A second guard, so that the handler and the forced start failure end with this block
        // while the failed log stays as it is for the checks below.
        SharedServicesGuard failing;
        failing.Redirect(foundation::SetFatalErrorHandler,
                         foundation::FatalErrorHandler([&](const CString& message, int code) {
                             reports.push_back({message, code});
                         }));
        failing.Redirect(foundation::FailLogWriterStartForTesting, true);
        EXPECT_EQ(Log_init(folder.Wide(), folder.Wide()), 0);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, u"Log_init Err");
    EXPECT_EQ(reports[0].exitCode, 899);

    // Both ways in are tried, the public write function and the direct queue call, since either
    // could leave lines that no writer would take.
    WriteLog(u"nobody writes this", u'E');
    foundation::QueueLogLine(u"nor this", u'E');
    CLog_File& log = *CSingletonManager::Instance()->GetInstance<CLog_File>();
    EXPECT_EQ(log.m_nRunning.load(), 0);
    std::lock_guard<std::mutex> lock(log.m_queueLock);
    EXPECT_TRUE(log.m_queue.empty());
}
