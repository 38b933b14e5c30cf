// Helpers of the DirectUI tests: a temporary program folder with the fake clock, fixture skins
// copied into it, ".ui" packages zipped at run time, and a clean runtime state after each test.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dui/core/DuiDpi.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "foundation/SingletonManager.h"
#include "foundation/VersionControl.h"
#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "tests/platform/ProgramFolderFixture.h"

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

// The application's load callback as the tests see it: every reported library in order.
class RecordingLoadCallback : public IDuiLoadCallback {
public:
    void OnLoadValue(CString name, CString file) override { calls.emplace_back(name, file); }
    std::vector<std::pair<CString, CString>> calls;
};

class SkinTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        platform::SetClockForTesting(&clock_);
        platform::SetDisplayDpi(96);
        InitDpi(96, 96);
    }
    void TearDown() override {
        DuiSystem::Release();
        DuiLogManager::Close();
        Switches().m_keys.clear();
        platform::SetDisplayDpi(96);
        InitDpi(96, 96);
        platform::SetClockForTesting(nullptr);
        ProgramFolderTest::TearDown();
    }

    static CVersionControl& Switches() { return *CSingletonManager::Instance()->GetInstance<CVersionControl>(); }

    static std::filesystem::path Fixture(const std::string& name) {
        return std::filesystem::path(QV_SOURCE_DIR) / "tests" / "fixtures" / "dui" / name;
    }

    // Copies a fixture skin folder into the program folder.
    void CopyFixture(const std::string& name) const {
        std::filesystem::copy(
            Fixture(name), root_,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    using Entries = std::vector<std::pair<std::string, std::string>>;

    // Every file of a fixture folder, with "/" names relative to it.
    static Entries FolderEntries(const std::string& name) {
        Entries entries;
        std::filesystem::path base = Fixture(name);
        for (const auto& item : std::filesystem::recursive_directory_iterator(base)) {
            if (!item.is_regular_file()) continue;
            std::ifstream in(item.path(), std::ios::binary);
            entries.emplace_back(std::filesystem::relative(item.path(), base).generic_string(),
                                 std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        return entries;
    }

    // Writes a zip archive (deflated entries) into the program folder.
    void WriteZip(const std::string& relative, const Entries& entries) const {
        std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
        zipFile zip = zipOpen64(Native(relative).c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, bytes] : entries) {
            zip_fileinfo info{};
            ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                            Z_DEFAULT_COMPRESSION, bytes.size() >= 0xFFFFFFFFull ? 1 : 0),
                      ZIP_OK);
            ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    }

    void WriteText(const std::string& relative, const std::string& text) const { WriteBytes(relative, text); }

    platform::FakeClock clock_;
};
