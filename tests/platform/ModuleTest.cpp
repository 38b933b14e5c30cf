/*
 * Loads a real test module by its path and then by its bare file name, calls an export, and checks
 * what failed loads and lookups return and leave as the last error. The library folder set for the
 * bare name is state of the whole process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/LastError.h"
#include "platform/Module.h"
#include "platform/Paths.h"

namespace {

CString ModulePath() { return platform::ToWindowsPath(TEST_MODULE_PATH); }

TEST(ModuleTest, LoadsByPathAndResolvesExports) {
    HMODULE module = LoadLibrary(ModulePath());
    ASSERT_NE(module, nullptr) << platform::LastModuleError();
    auto answer = platform::GetProcAddressAs<int (*)(int)>(module, "QvTestModuleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(1), 43);

    // Cleared first, so that the code read below can only come from the failed lookup.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "QvTestModuleMissing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(platform::LastModuleError().find("QvTestModuleMissing"), std::string::npos);
    // To glibc's dlsym a null handle means the global scope; here it must find nothing.
    EXPECT_EQ(GetProcAddress(nullptr, "QvTestModuleAnswer"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(ModuleTest, MissingFilesAndPlainNames) {
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(u"\\nowhere\\missing.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(platform::LastModuleError().empty());
    EXPECT_EQ(LoadLibrary(u""), nullptr);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);

    // A plain name is looked for only in the library folder, never in the system's folders.
    std::filesystem::path path(TEST_MODULE_PATH);
    CString name = CString::FromUtf8(path.filename().string());
    SetDllDirectory(nullptr);
    // The test program has libc loaded already, so a plain dlopen of this name would succeed.
    EXPECT_EQ(LoadLibrary(u"libc.so.6"), nullptr);
    EXPECT_EQ(LoadLibrary(name), nullptr);
    ASSERT_TRUE(SetDllDirectory(platform::ToWindowsPath(path.parent_path().string()) + u"\\"));
    HMODULE module = LoadLibrary(name);
    ASSERT_NE(module, nullptr) << platform::LastModuleError();
    EXPECT_NE(GetProcAddress(module, "QvTestModuleAnswer"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadLibrary(u"libc.so.6"), nullptr);  // not in that folder
    // Back to no library folder, since the setting outlives this test.
    SetDllDirectory(nullptr);
}

}  // namespace
