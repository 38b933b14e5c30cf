/*
 * Checks the registry calls against a store kept as an ini file, USER/Registry.ini in the test's
 * program folder, where a section is a key and its lines are the values. Tests seed that file,
 * open a key and work through the handle, and the round trip also compares the bytes written back.
 * The machine GUID and processor name come instead from callbacks registered for the whole
 * process, so they answer without a store and have to be cleared after a test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Registry.h"
#include "tests/platform/ProgramFolderFixture.h"

namespace {

const char16_t kEmulationKey[] =
    u"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

}  // namespace

class RegistryTest : public ProgramFolderTest {
protected:
    // A source left registered would answer in later tests, and the machine GUID test starts by
    // expecting its key to be missing. An empty function removes the source.
    void TearDown() override {
        platform::SetRegistrySystemValueSource(platform::RegistrySystemValue::MachineGuid, {});
        platform::SetRegistrySystemValueSource(platform::RegistrySystemValue::ProcessorName, {});
        ProgramFolderTest::TearDown();
    }
    // Writes UTF-16 with a byte-order mark; a later write to the store keeps that encoding, as the
    // round trip's byte comparison shows.
    void Seed(std::u16string_view text) { WriteBytes("USER/Registry.ini", Utf16File(text)); }
};

TEST_F(RegistryTest, BrowserEmulationValueRoundTrip) {
    HKEY key = nullptr;
    // No store yet: the key is missing and nothing is created.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kEmulationKey, 0, KEY_READ | KEY_WRITE, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(Exists("USER/Registry.ini"));

    // A section without values is enough for the key to exist and be opened.
    Seed(
        u"[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet "
        u"Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION]\r\n");
    // The path differs from the seeded one in case only, and must still find it.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER,
                           u"SOFTWARE\\microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                           u"feature_browser_emulation",
                           0, KEY_READ | KEY_WRITE, &key),
              ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueEx(key, u"雲杉七星.exe", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    DWORD wanted = 11000;
    ASSERT_EQ(RegSetValueEx(key, u"雲杉七星.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted), 4),
              ERROR_SUCCESS);
    // The size goes in as the buffer's capacity and comes out as the data's length, so it is set
    // again after the failed query.
    size = sizeof value;
    ASSERT_EQ(RegQueryValueEx(key, u"雲杉七星.EXE", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 11000u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // The section and value name keep the spelling they were first written with, not that of later
    // lookups. 11000 is 0x2af8, stored as eight lowercase hex digits.
    EXPECT_EQ(ReadBytes("USER/Registry.ini"),
              Utf16File(u"[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                        u"FEATURE_BROWSER_EMULATION]\r\n雲杉七星.exe=dword:00002af8\r\n"));
    // Parent keys of a stored key exist.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Microsoft", 0, KEY_READ, &key), ERROR_SUCCESS);
    // This handle was opened for reading only, and its key exists only as a parent of the stored
    // one.
    EXPECT_EQ(RegSetValueEx(key, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted), 4), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // A parent matches by whole path components: "Micro" begins "Microsoft" but is not a key.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Micro", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TextValuesAndBuffers) {
    Seed(u"[HKEY_CURRENT_USER\\Software\\QV]\r\n");
    HKEY key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\QV", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // These texts would not survive as plain ini lines: outer spaces would be trimmed, and the
    // line breaks would start a section [b]. The empty name is the key's default value.
    struct Case {
        const char16_t* name;
        DWORD type;
        std::u16string text;
    } cases[] = {
        {u"Path", REG_SZ, u"/opt/雲杉/player.so"},
        {u"", REG_SZ, u"default value"},
        {u"Padded", REG_SZ, u"  both ends  "},
        {u"Lines", REG_EXPAND_SZ, u"a\r\n[b]\r\nc=1"},
        {u"Empty", REG_SZ, u""},
    };
    // All values are written before the first is read back, so one that spilled into its
    // neighbours would show up.
    for (const Case& c : cases) {
        std::u16string data = c.text + u'\0';
        ASSERT_EQ(RegSetValueEx(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size() * 2)),
                  ERROR_SUCCESS);
    }
    for (const Case& c : cases) {
        DWORD type = 0, size = 0;
        // A null buffer asks for the size alone, in bytes and with the terminating null: the empty
        // text needs 2.
        ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, (c.text.size() + 1) * 2);
        std::u16string out(size / 2, u'#');
        ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, reinterpret_cast<BYTE*>(out.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(out, c.text + u'\0') << CString(c.name).ToUtf8();
    }
    // Too small a buffer: ERROR_MORE_DATA and the size needed.
    char16_t small[4];
    // The buffer holds 8 bytes, while the 17 characters of the path and their null need 36.
    DWORD size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, u"Path", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, (cases[0].text.size() + 1) * 2);
    // The A form gives ANSI text.
    char ansi[64];
    size = sizeof ansi;
    ASSERT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(ansi), &size), ERROR_SUCCESS);
    // The size now counts bytes of the converted text, still including the null.
    EXPECT_EQ(std::string(ansi, size), WideToAnsi(cases[0].text) + '\0');
    // Names an ini line cannot carry are refused.
    DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(key, u"a=b", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_INVALID_PARAMETER);
    // Here the name is acceptable but the data is not: a REG_DWORD takes four bytes and three are
    // given.
    EXPECT_EQ(RegSetValueEx(key, u"bad", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 3),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    EXPECT_EQ(RegQueryValueEx(key, u"Path", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EnumeratesValuesOfAKey) {
    // Covers three stored forms: "sz:" marks text, a line without a type reads as REG_SZ in full,
    // and hex(3) lists the bytes of a REG_BINARY.
    Seed(
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Macromedia\\FlashPlayerActiveX]\r\n"
        u"Version=sz:32.0\r\n"
        u"PlayerPath=/usr/lib/flash/player.so\r\n"  // written by hand, without a type
        u"Blob=hex(3):01,ff\r\n");
    HKEY key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Macromedia\\FlashPlayerActiveX", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    std::vector<std::pair<std::u16string, DWORD>> seen;
    for (DWORD i = 0;; ++i) {
        char16_t name[1024];
        BYTE data[2048];
        // Both lengths are overwritten by the call, so they have to be reset to the full
        // capacities for each index.
        DWORD nameLength = 1024, dataSize = sizeof data, type = 0;
        LSTATUS status = RegEnumValue(key, i, name, &nameLength, nullptr, &type, data, &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        seen.emplace_back(name, type);
        if (std::u16string(name) == u"PlayerPath") {
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"/usr/lib/flash/player.so");
        }
        if (std::u16string(name) == u"Blob") {
            // Binary data has no terminator added, so "01,ff" is two bytes.
            EXPECT_EQ(dataSize, 2u);
            EXPECT_EQ(data[1], 0xFF);
        }
    }
    // Values are enumerated in the order of the file.
    EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, DWORD>>{
                        {u"Version", REG_SZ}, {u"PlayerPath", REG_SZ}, {u"Blob", REG_BINARY}}));
    char16_t tiny[4];
    DWORD tinyLength = 4;
    // Index 1 is "PlayerPath": ten characters and a null do not fit in four, and the length
    // needed, 11, is reported.
    EXPECT_EQ(RegEnumValue(key, 1, tiny, &tinyLength, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(tinyLength, 11u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MachineGuidAnswersFromTheMachineIdentity) {
    HKEY key;
    const char16_t* crypto = u"SOFTWARE\\Microsoft\\Cryptography";
    // No identity source: the value does not exist (the caller falls back to "3009").
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, crypto, 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_FILE_NOT_FOUND);

    // With a source registered the key opens although this test never seeds a store.
    platform::SetRegistrySystemValueSource(platform::RegistrySystemValue::MachineGuid,
                                           [] { return CString(u"4c4c4544-0042-3510-8051-b4c04f4d3232"); });
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, crypto, 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
    char guid[2048];
    DWORD size = sizeof guid, type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(guid), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(guid, "4c4c4544-0042-3510-8051-b4c04f4d3232");
    // The GUID has 36 characters, and the null makes 37.
    EXPECT_EQ(size, 37u);
    DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(key, u"MachineGuid", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    // A source that returns empty text differs from no source at all: the key still opens, but the
    // value is reported as missing.
    platform::SetRegistrySystemValueSource(platform::RegistrySystemValue::MachineGuid, [] { return CString(); });
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, crypto, 0, KEY_READ, &key), ERROR_SUCCESS);
    size = sizeof guid;
    EXPECT_EQ(RegQueryValueExA(key, "MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(guid), &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    platform::SetRegistrySystemValueSource(platform::RegistrySystemValue::ProcessorName,
                                           [] { return CString(u"Intel(R) Core(TM) i7"); });
    ASSERT_EQ(
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    char16_t cpu[100];
    // The size is in bytes, so 200 for these 100 characters.
    size = sizeof cpu;
    ASSERT_EQ(RegQueryValueEx(key, u"ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(cpu), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(CString(cpu), u"Intel(R) Core(TM) i7");
    RegCloseKey(key);
}
