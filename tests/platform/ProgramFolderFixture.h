// A fresh temporary program folder for each test: the program-folder seam points at it, so relative
// paths of the code under test land there; it is removed afterwards. The user's own stores are the
// test's too: a data folder of its own, and a desktop keyring that does not answer (`keyring_`).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "platform/Keyring.h"
#include "platform/Paths.h"
#include "platform/String.h"
#include "tests/platform/FakeKeyring.h"
#include "tests/support/TempFolder.h"

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramFolderForTesting(programFolder_.Wide());
        platform::SetUserDataFolderForTesting(userData_.Path());
        platform::SetKeyringForTesting(&keyring_);
    }
    void TearDown() override {
        platform::SetKeyringForTesting(nullptr);
        platform::SetUserDataFolderForTesting(std::string());
        platform::SetProgramFolderForTesting(CString());
    }

    // A path inside the program folder, in the file system's form.
    std::string Native(const std::string& relative) const { return (root_ / relative).string(); }

    void WriteBytes(const std::string& relative, const std::string& bytes) const {
        programFolder_.Write(relative, bytes);
    }
    std::string ReadBytes(const std::string& relative) const { return programFolder_.Read(relative); }
    bool Exists(const std::string& relative) const { return programFolder_.Exists(relative); }
    void MakeFolder(const std::string& relative) const { programFolder_.MakeFolder(relative); }

    // The bytes of a UTF-16 file: a little-endian byte-order mark and the text.
    static std::string Utf16File(std::u16string_view text) { return "\xFF\xFE" + WideToUtf16LeBytes(text); }

    TempFolder programFolder_;
    std::filesystem::path root_{programFolder_.Path()};
    TempFolder userData_{"qv-test-data"};
    FakeKeyring keyring_;
};
