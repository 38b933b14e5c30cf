// A fresh temporary program folder for each test: the program-folder seam points at it, so relative
// paths of the code under test land there; it is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/String.h"

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        platform::SetProgramFolderForTesting(CString::FromUtf8(root_.string()));
    }
    void TearDown() override {
        platform::SetProgramFolderForTesting(CString());
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    // A path inside the program folder, in the file system's form.
    std::string Native(const std::string& relative) const { return (root_ / relative).string(); }

    void WriteBytes(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
        std::ofstream out(Native(relative), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string ReadBytes(const std::string& relative) const {
        std::ifstream in(Native(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(Native(relative)); }
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(Native(relative)); }

    // The bytes of a UTF-16 file: a little-endian byte-order mark and the text.
    static std::string Utf16File(std::u16string_view text) { return "\xFF\xFE" + WideToUtf16LeBytes(text); }

    std::filesystem::path root_;
};
