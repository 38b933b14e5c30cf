// A fresh temporary program folder for each test: the program-folder seam points at it, so relative
// paths of the code under test land there; it is removed afterwards. The user's own stores are the
// test's too: a data folder of its own, and a desktop keyring that does not answer (`keyring_`).
// Fixtures built on it make their own changes to the process's shared services through `services_`,
// which puts everything back at the end of TearDown, before the folders go.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "platform/Keyring.h"
#include "platform/Paths.h"
#include "platform/String.h"
#include "tests/platform/FakeKeyring.h"
#include "tests/support/SharedServicesGuard.h"
#include "tests/support/TempFolder.h"

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        services_.Redirect(platform::SetProgramFolderForTesting, programFolder_.Wide());
        services_.Redirect(platform::SetUserDataFolderForTesting, userData_.Path());
        services_.Redirect(platform::SetKeyringForTesting, static_cast<platform::Keyring*>(&keyring_));
    }
    void TearDown() override { services_.Restore(); }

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
    // Declared after the folders: whatever is left to put back goes before they are removed.
    SharedServicesGuard services_;
};
