/*
 * Checks where the program's key material comes from: built-in values, replaced one by one by what
 * the [Cipher] section of SYS/SET/SystemSetting.ini gives in a valid form. The fixture points the
 * program at an empty temporary folder and drops the settings already held, so a test's first
 * GetCipherSettings call reads the file that test wrote before it. Refused values are looked up as
 * lines in the shared log's queue. The last test runs in a child process, where detached threads
 * keep reading the settings during exit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "foundation/CipherSettings.h"
#include "foundation/Log.h"
#include "foundation/SecretCipher.h"
#include "foundation/SingletonManager.h"
#include "platform/Paths.h"
#include "tests/foundation/TestSupport.h"
#include "tests/support/SharedServicesGuard.h"

namespace {

// Reads the cipher settings afresh from the program folder of the test. The settings are read again
// after it, and what they queued on the log (read by the tests) is dropped.
class CipherSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        services_.Redirect(platform::SetProgramFolderForTesting, folder_.Wide());
        // The null pointer makes the next GetCipherSettings read the file again, so a test has to
        // write its file before that call.
        services_.Redirect(foundation::SetCipherSettingsForTesting,
                           static_cast<const foundation::CipherSettings*>(nullptr));
        services_.AtEnd(foundation::ResetLogForTesting);
    }

    // Copies the matching lines under the queue's own lock and leaves the queue as it is; a second
    // call would return the same lines again.
    static std::vector<std::string> CipherLogLines() {
        auto log = CSingletonManager::Instance()->GetInstance<CLog_File>();
        std::lock_guard<std::mutex> lock(log->m_queueLock);
        std::vector<std::string> lines;
        for (const auto& entry : log->m_queue) {
            std::string line = entry.line.ToUtf8();
            if (line.find("[Cipher]") != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    TempFolder folder_;
    // Declared after the folder so that it is destroyed first, while the folder still exists.
    SharedServicesGuard services_;
};

}  // namespace

TEST_F(CipherSettingsTest, WithoutTheSettingTheBuiltInValuesHold) {
    foundation::CipherSettings settings = foundation::GetCipherSettings();
    EXPECT_EQ(settings.tableKey, "qelvor1987061411");
    EXPECT_EQ(settings.tableIv, "7315946282957164");
    EXPECT_EQ(ToHex(settings.secretKey.data(), 32), "b7d412424b2374f043612ca6236a732cce1ea770c2b07cd9f5ec81e147530758");
    EXPECT_EQ(settings.dumpListKey, "Qv7sPl2nX9crAshR3port5DmpL1stK8y");
    EXPECT_EQ(settings.dumpListIv, "Dm9L1st4IvQv2026");
    // Pins the built-in secret key and the cipher's format together: 24 Base64 characters ending
    // in "==" are 16 bytes, one cipher block for the three letters.
    EXPECT_EQ(EncryptString(u"abc"), u"esKpp/77vYaYPGMJnnp4cg==");
}

TEST_F(CipherSettingsTest, TheSettingsFileReplacesThem) {
    // TableIV is written with blanks around its equals sign; they must not become part of the
    // value.
    folder_.Write(
        "SYS/SET/SystemSetting.ini",
        "[UPDATE]\r\nUpdateBefore=0\r\n[Cipher]\r\nTableKey=0123456789abcdef\r\nTableIV = fedcba9876543210\r\n"
        "SecretKey=" +
            std::string(64, 'A') + "\r\nDumpListKey=" + std::string(32, 'k') +
            "\r\nDumpListIV=" + std::string(16, 'v') + "\r\n");
    foundation::CipherSettings settings = foundation::GetCipherSettings();
    EXPECT_EQ(settings.dumpListKey, std::string(32, 'k'));
    EXPECT_EQ(settings.dumpListIv, std::string(16, 'v'));
    EXPECT_EQ(settings.tableKey, "0123456789abcdef");
    EXPECT_EQ(settings.tableIv, "fedcba9876543210");
    // The 64 hex digits are read in pairs, so "AA" gives the byte 0xAA and the whole text gives 32
    // bytes.
    EXPECT_EQ(settings.secretKey[0], 0xAA);
    EXPECT_NE(EncryptString(u"abc"), u"esKpp/77vYaYPGMJnnp4cg==");
    EXPECT_EQ(DecryptString(EncryptString(u"abc")), u"abc");
    EXPECT_TRUE(CipherLogLines().empty());
}

TEST_F(CipherSettingsTest, AValueOfTheWrongFormIsReportedAndKeepsItsDefault) {
    // Three values are wrong in different ways: a key that is too short, a text that is not hex,
    // and 16 characters where 32 are needed. The valid TableIV between them must still be taken.
    folder_.Write("SYS/SET/SystemSetting.ini",
                  "[Cipher]\r\nTableKey=short\r\nTableIV=fedcba9876543210\r\nSecretKey=not hex\r\n"
                  "DumpListKey=" +
                      std::string(16, 'k') + "\r\n");
    foundation::CipherSettings settings = foundation::GetCipherSettings();
    EXPECT_EQ(settings.tableKey, "qelvor1987061411");
    EXPECT_EQ(settings.tableIv, "fedcba9876543210");
    EXPECT_EQ(settings.secretKey, foundation::DefaultCipherSettings().secretKey);
    std::vector<std::string> lines = CipherLogLines();
    EXPECT_EQ(settings.dumpListKey, foundation::DefaultCipherSettings().dumpListKey);
    // DumpListIV is absent from the file and gives no line: a missing value is no error. The lines
    // come in the order the values are checked, with DumpListKey before SecretKey, not in the
    // order of the file.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("= E = [Cipher]TableKey 格式不符"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[Cipher]DumpListKey"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("[Cipher]SecretKey"), std::string::npos) << lines[2];
}

using CipherSettingsDeathTest = CipherSettingsTest;

TEST_F(CipherSettingsDeathTest, ThreadsReadingTheSettingsWhileTheProcessExitsStillSeeThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Timer callbacks are never joined: one may read the settings after the process began to exit.
    // The values read once stay; were they destroyed, the next read would load them again, and with
    // the settings file gone it would find the built-in key instead.
    EXPECT_EXIT(
        {
            folder_.Write("SYS/SET/SystemSetting.ini", "[Cipher]\r\nTableKey=0123456789abcdef\r\n");
            if (foundation::GetCipherSettings().tableKey != "0123456789abcdef") std::_Exit(2);
            std::filesystem::remove_all(folder_.Path());
            std::atomic<int> reads{0};
            for (int t = 0; t < 4; ++t) {
                // The threads use a local counter by reference. That holds because std::exit does
                // not unwind the stack of the thread that calls it.
                std::thread([&reads] {
                    for (;;) {
                        // _Exit ends the process at once without running exit handlers, so code 3
                        // reaches the parent instead of the expected 0.
                        if (foundation::GetCipherSettings().tableKey != "0123456789abcdef") std::_Exit(3);
                        ++reads;
                    }
                }).detach();
            }
            while (reads < 1000) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
