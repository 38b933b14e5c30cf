/*
 * Checks how the program learns what machine it runs on. Most tests write small copies of Linux's
 * sys, proc, etc and usr files under a temporary root, then read them back through a
 * SystemIdentity built on that root, so the results do not depend on the host. The os-release line
 * parser is tested alone with a table of lines. The last test asks the real machine, then swaps in
 * a fake identity for the whole process and reads it back through the registry, and finally undoes
 * both connections in that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/Identity.h"
#include "platform/Registry.h"
#include "tests/platform/ProgramFolderFixture.h"

namespace {

namespace fs = std::filesystem;

// A folder laid out like the root of a machine, filled by each test.
class IdentityTest : public ProgramFolderTest {
protected:
    void Write(const std::string& relative, const std::string& content) { WriteBytes(relative, content); }
    void Dir(const std::string& relative) { MakeFolder(relative); }
    std::string Root() const { return root_.string(); }
    // An interface: its type, address and whether a device backs it.
    void Interface(const std::string& name, int type, const std::string& address, bool device) {
        // The number in "type" tells a loopback (772 in these tests) from an ordinary adapter (1),
        // whatever the interface is called.
        Write("sys/class/net/" + name + "/type", std::to_string(type) + "\n");
        Write("sys/class/net/" + name + "/address", address + "\n");
        // An empty folder is enough: the entry's presence marks the interface as backed by
        // hardware.
        if (device) Dir("sys/class/net/" + name + "/device");
    }
    // Builds a new SystemIdentity at each call, so files written since the last one are seen. Each
    // byte becomes two upper-case hex digits, and no address gives an empty string.
    std::string Mac() {
        std::vector<uint8_t> mac = platform::SystemIdentity(Root()).MacAddress();
        std::string text;
        // Two digits and the terminator need three bytes; snprintf is held to the array's size.
        char b[4];
        for (uint8_t byte : mac) {
            std::snprintf(b, sizeof b, "%02X", byte);
            text += b;
        }
        return text;
    }
    std::string Uuid() { return platform::SystemIdentity(Root()).BoardUuid().ToUtf8(); }
};

// The interfaces pile up: each step adds to the folders of the steps before, so the order of the
// calls is part of the test.
TEST_F(IdentityTest, MacIsTheFirstNonLoopbackInterfaceWithDevicesFirst) {
    EXPECT_EQ(Mac(), "");  // no sys/class/net at all
    Interface("lo", 772, "00:00:00:00:00:00", false);
    EXPECT_EQ(Mac(), "");  // a machine without adapters
    Interface("docker0", 1, "02:42:ac:11:00:01", false);
    EXPECT_EQ(Mac(), "0242AC110001");  // only a virtual one: better than none
    Interface("wlp2s0", 1, "aa:bb:cc:dd:ee:02", true);
    Interface("enp3s0", 1, "11:22:33:44:55:66", true);
    Interface("eth9", 1, "00:00:00:00:00:00", true);  // no address
    Interface("eth8", 1, "garbage", true);
    // docker0 sorts before enp3s0 by name, so it is the device entry that puts enp3s0 ahead of it.
    // The all-zero and the unreadable address are passed over.
    EXPECT_EQ(Mac(), "112233445566");                  // devices first, then by name: enp3s0 before wlp2s0
    Interface("lo2", 772, "12:34:56:78:9a:bc", true);  // a loopback by type, whatever its name
    EXPECT_EQ(Mac(), "112233445566");
}

TEST_F(IdentityTest, BoardUuidFromFirmwareElseMachineId) {
    struct Case {
        const char* name;
        const char* productUuid;  // nullptr: missing; "<dir>": unreadable
        const char* machineId;    // nullptr: missing
        // What BoardUuid gives, in upper case. When it falls back to the machine id, the 32 digits
        // are split by dashes into groups of 8, 4, 4, 4 and 12.
        const char* expected;
        // What MachineId gives: the same grouping in lower case, or empty when the file is missing
        // or malformed.
        const char* machineGuid;
    } cases[] = {
        {"firmware", "4c4c4544-0033-3510-8047-b4c04f4e4d32\n", "0123456789abcdef0123456789abcdef\n",
         "4C4C4544-0033-3510-8047-B4C04F4E4D32", "01234567-89ab-cdef-0123-456789abcdef"},
        {"short firmware value kept as it is", "12ab\n", nullptr, "12AB", ""},
        {"unreadable firmware", "<dir>", "0123456789abcdef0123456789abcdef\n", "01234567-89AB-CDEF-0123-456789ABCDEF",
         "01234567-89ab-cdef-0123-456789abcdef"},
        {"empty firmware", "\n", "0123456789ABCDEF0123456789ABCDEF", "01234567-89AB-CDEF-0123-456789ABCDEF",
         "01234567-89ab-cdef-0123-456789abcdef"},
        {"missing firmware", nullptr, "fedcba9876543210fedcba9876543210\n", "FEDCBA98-7654-3210-FEDC-BA9876543210",
         "fedcba98-7654-3210-fedc-ba9876543210"},
        {"malformed machine id", nullptr, "not-a-machine-id\n", "", ""},
        {"neither", nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one root. Without the removal, "missing firmware" would still find the
        // product_uuid of an earlier case.
        fs::remove_all(root_ / "sys");
        fs::remove_all(root_ / "etc");
        if (c.productUuid && std::string(c.productUuid) == "<dir>") {
            // A folder in the file's place makes reading fail even for root, whom file permissions
            // would not stop.
            Dir("sys/class/dmi/id/product_uuid");
        } else if (c.productUuid) {
            Write("sys/class/dmi/id/product_uuid", c.productUuid);
        }
        if (c.machineId) Write("etc/machine-id", c.machineId);
        EXPECT_EQ(Uuid(), c.expected);
        // The machine id does not depend on the firmware: the first case takes its UUID from
        // product_uuid and its GUID from etc/machine-id.
        EXPECT_EQ(platform::SystemIdentity(Root()).MachineId().ToUtf8(), c.machineGuid);
    }
}

TEST_F(IdentityTest, SystemTextsFromTheirFiles) {
    // With no files at all, the system's name falls back to "Linux" and the other texts stay
    // empty.
    platform::SystemIdentity empty(Root());
    EXPECT_EQ(empty.OsName(), u"Linux");
    EXPECT_EQ(empty.OsVersion(), u"");
    EXPECT_EQ(empty.ProcessorName(), u"");
    EXPECT_EQ(empty.TotalMemoryBytes(), 0u);  // a fixture root never asks the live system
    EXPECT_EQ(empty.HostName(), u"");

    // The copy in usr/lib answers only while etc has none; once etc/os-release is written below,
    // "Fallback" no longer shows. VERSION_ID serves here because there is no VERSION.
    Write("usr/lib/os-release", "NAME=Fallback\nVERSION_ID=1\n");
    EXPECT_EQ(platform::SystemIdentity(Root()).OsName(), u"Fallback");
    EXPECT_EQ(platform::SystemIdentity(Root()).OsVersion(), u"1");
    Write("etc/os-release",
          "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
          "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n");
    Write("proc/cpuinfo",
          "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n\n"
          "processor\t: 1\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n");
    Write("proc/meminfo", "MemTotal:       16316412 kB\nMemFree:         1000000 kB\n");
    Write("proc/sys/kernel/hostname", "trader-pc.branch.example\n");
    platform::SystemIdentity id(Root());
    EXPECT_EQ(id.OsName(), u"Debian GNU/Linux");
    // VERSION wins over VERSION_ID, which would give just "12"; likewise the name above comes from
    // NAME and not PRETTY_NAME.
    EXPECT_EQ(id.OsVersion(), u"12 (bookworm)");
    EXPECT_EQ(id.ProcessorName(), u"Intel(R) Xeon(R) CPU @ 2.20GHz");
    // The file's kB are units of 1024 bytes: 16316412 kB makes 16708005888 bytes.
    EXPECT_EQ(id.TotalMemoryBytes(), 16316412ull * 1024);
    // The host name is cut at its first dot, and the line end is dropped.
    EXPECT_EQ(id.HostName(), u"trader-pc");

    // Some processors list no "model name"; the "Hardware" line then supplies the name.
    Write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n\nHardware\t: BCM2835\n");
    EXPECT_EQ(platform::SystemIdentity(Root()).ProcessorName(), u"BCM2835");
}

// Quotes of either kind are removed, backslash escapes inside double quotes are undone, and blanks
// around key and value are trimmed. An empty value is accepted, an empty key is not.
TEST(OsReleaseTest, LinesParseAsTheShellWouldRead) {
    struct Case {
        const char* line;
        bool ok;
        const char* key;
        const char* value;
    } cases[] = {
        {"NAME=Debian", true, "NAME", "Debian"},
        {"NAME=\"Debian GNU/Linux\"", true, "NAME", "Debian GNU/Linux"},
        {"VERSION='12 (bookworm)'", true, "VERSION", "12 (bookworm)"},
        {"NAME=\"say \\\"hi\\\" \\\\ ok\"", true, "NAME", "say \"hi\" \\ ok"},
        {"  ID = debian  ", true, "ID", "debian"},
        {"EMPTY=", true, "EMPTY", ""},
        {"# NAME=commented", false, "", ""},
        {"", false, "", ""},
        {"no equals sign", false, "", ""},
        {"=value", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string key, value;
        EXPECT_EQ(platform::ParseOsReleaseLine(c.line, &key, &value), c.ok);
        // For a rejected line only the result is checked; the test expects nothing of key and
        // value.
        if (c.ok) {
            EXPECT_EQ(key, c.key);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(LiveIdentityTest, TheMachineAnswersAndATestCanReplaceIt) {
    // Kept as a reference so the end of the test can check that this very object is back.
    platform::MachineIdentity& live = platform::GetMachineIdentity();
    EXPECT_GT(live.TotalMemoryBytes(), 0u);
    EXPECT_FALSE(live.HostName().IsEmpty());
    std::string ip = live.LocalIpv4().ToUtf8();
    // Three dots are all that can be expected of a dotted IPv4 address that differs from machine
    // to machine.
    EXPECT_EQ(std::count(ip.begin(), ip.end(), '.'), 3) << ip;

    // Fixed answers that a real machine is unlikely to give, so a match shows that the fake was
    // asked.
    struct Fake : platform::MachineIdentity {
        std::vector<uint8_t> MacAddress() const override { return {1, 2, 3, 4, 5, 6}; }
        CString BoardUuid() const override { return u"UUID"; }
        CString MachineId() const override { return u"6b9d0c2e-1111-2222-3333-444455556666"; }
        CString HostName() const override { return u"host"; }
        CString LocalIpv4() const override { return u"10.0.0.1"; }
        CString OsName() const override { return u"os"; }
        CString OsVersion() const override { return u"1"; }
        CString ProcessorName() const override { return u"cpu"; }
        uint64_t TotalMemoryBytes() const override { return 1; }
    } fake;
    platform::SetMachineIdentityForTesting(&fake);
    EXPECT_EQ(platform::GetMachineIdentity().BoardUuid(), u"UUID");

    // The registry's machine values answer from the identity once start-up connects them.
    platform::ConnectIdentityToRegistry();
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY, &key),
        ERROR_SUCCESS);
    char16_t guid[64] = {};
    // The registry counts bytes, not characters: 64 UTF-16 units are 128 bytes.
    DWORD size = sizeof guid;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueEx(key, u"MachineGuid", nullptr, &type, reinterpret_cast<LPBYTE>(guid), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The text is the fake's MachineId, so the registry value was answered through the identity.
    EXPECT_EQ(std::u16string(guid), u"6b9d0c2e-1111-2222-3333-444455556666");
    RegCloseKey(key);
    // Both values get an empty source before the fake is detached, so later reads do not go
    // through this test's wiring.
    platform::SetRegistrySystemValueSource(platform::RegistrySystemValue::MachineGuid, {});
    platform::SetRegistrySystemValueSource(platform::RegistrySystemValue::ProcessorName, {});
    // Null brings the live identity back, while the local fake still exists.
    platform::SetMachineIdentityForTesting(nullptr);
    EXPECT_EQ(&platform::GetMachineIdentity(), &live);
}

}  // namespace
