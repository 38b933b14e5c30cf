/*
 * Checks how the client's identity is derived from the machine's MAC address, board UUID, host
 * name and IP address, and which of those forms each login or log request carries. A fake machine
 * supplies the raw values, InitClientIdentity turns them into the process-wide ClientIdentity and
 * the service records, and the tests read both back. Settings tests write ini files into the
 * fixture's program folder before the code under test reads them. Password digests are compared
 * with the output of the openssl command.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/ConnectEnvironment.h"
#include "foundation/SingletonManager.h"
#include "platform/Identity.h"
#include "platform/Profile.h"
#include "service/ClientIdentity.h"
#include "service/ZRN.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/FakeMachine.h"

namespace {

constexpr char16_t kUuid[] = u"4C4C4544-0033-3510-8052-B4C04F384E32";

// The fake is installed by pointer, so a test changes machine_ and the next look-up sees the new
// value. TearDown uninstalls it before the member is destroyed.
class ClientIdentityTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        machine_.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
        machine_.uuid = kUuid;
        machine_.host = u"trader-pc";
        machine_.ip = u"10.0.0.5";
        platform::SetMachineIdentityForTesting(&machine_);
        // Null drops the key in use, so the next GetApplicationKey goes back to the settings file
        // or the default.
        SetApplicationKeyForTesting(nullptr);
    }
    void TearDown() override {
        platform::SetMachineIdentityForTesting(nullptr);
        SetApplicationKeyForTesting(nullptr);
        // The service records outlive the fixture; a default-constructed record replaces the
        // values this test left there.
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info = ZRN::_ZRN(); });
        ProgramFolderTest::TearDown();
    }

    // Takes a pointer to member so one helper serves every CString field. The lambda returns the
    // field by value, so the text stays valid after the read callback ends.
    static CString RecordText(CString ZRN::_ZRN::*member) {
        return ZRN::ReadServiceRecords(
            [member](const ZRN::ConstServiceRecords& records) { return records.info.*member; });
    }

    FakeMachine machine_;
};

// The SHA-512 of `bytes` in base64, as the openssl command computes it.
std::string OpensslDigest(const std::string& bytes) {
    // mkstemp overwrites the six X characters in place, so path then names the created file.
    std::string path = (std::filesystem::temp_directory_path() / "qv-digest-XXXXXX").string();
    int fd = mkstemp(path.data());
    // Failures come back as text, which cannot equal a digest, so the caller's comparison fails
    // and shows the cause.
    if (fd < 0) return "mkstemp failed";
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return "write failed";
    close(fd);
    // The -A option keeps the base64 on one line with no line end, so the output can be compared
    // as it is.
    std::string command = "openssl dgst -sha512 -binary '" + path + "' | openssl base64 -A";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    unlink(path.c_str());
    return out;
}

}  // namespace

// The MAC text needs six bytes: a seventh is ignored and three give an empty text. The record's
// hid is the MAC text, "_", then the UUID's first five and last five characters: "4C4C4" and
// "84E32" give "4C4C484E32", while the three-character "A-1" is taken whole twice. The device id
// joins the MAC text and the UUID without dashes. The device name is the host up to its first dot,
// in capitals, cut to 15 characters.
TEST_F(ClientIdentityTest, FormsOfTheMachineIdentity) {
    struct Case {
        const char* label;
        std::vector<uint8_t> mac;
        CString uuid;
        CString host;
        CString macText;
        CString recordHid;
        CString deviceId;
        CString deviceName;
    } cases[] = {
        {"adapter and UUID",
         {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x99},
         kUuid,
         u"trader-pc.example.com",
         u"001A2B3C4D5E",
         u"001A2B3C4D5E_4C4C484E32",
         u"001A2B3C4D5E4C4C4544003335108052B4C04F384E32",
         u"TRADER-PC"},
        {"no adapter", {}, kUuid, u"trader-pc", u"", u"_4C4C484E32", u"4C4C4544003335108052B4C04F384E32", u"TRADER-PC"},
        {"short UUID",
         {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa},
         u"A-1",
         u"pc",
         u"FFEEDDCCBBAA",
         u"FFEEDDCCBBAA_A-1A-1",
         u"FFEEDDCCBBAAA1",
         u"PC"},
        {"no UUID",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
         u"",
         u"a-very-long-host-name",
         u"010203040506",
         u"010203040506_",
         u"010203040506",
         u"A-VERY-LONG-HOS"},
        {"short address", {0x01, 0x02, 0x03}, u"ABCDEFGHIJ", u"", u"", u"_ABCDEFGHIJ", u"ABCDEFGHIJ", u""},
    };
    // The cases share one ClientIdentity, so an empty expected text also proves that a repeated
    // InitClientIdentity clears the previous case's value.
    for (Case& c : cases) {
        machine_.mac = c.mac;
        machine_.uuid = c.uuid;
        machine_.host = c.host;
        ASSERT_TRUE(InitClientIdentity());
        ClientIdentity& identity = GetClientIdentity();
        EXPECT_EQ(identity.MacText(), c.macText) << c.label;
        EXPECT_EQ(identity.DeviceId(), c.deviceId) << c.label;
        EXPECT_EQ(identity.DeviceName(), c.deviceName) << c.label;
        EXPECT_EQ(identity.BoardUuid(), c.uuid) << c.label;
        EXPECT_EQ(RecordText(&ZRN::_ZRN::mac_text), c.macText) << c.label;
        EXPECT_EQ(RecordText(&ZRN::_ZRN::hid), c.recordHid) << c.label;
    }
}

TEST_F(ClientIdentityTest, FillsTheProductTextsAndTheProgramFolders) {
    // The OS name has to be set before InitClientIdentity, which copies it into OsCopy.
    GetClientIdentity().SetOsName(u"Debian GNU/Linux 12 (bookworm)");
    ASSERT_TRUE(InitClientIdentity());
    ClientIdentity& identity = GetClientIdentity();
    EXPECT_EQ(identity.AppVersion(), u"39");
    EXPECT_EQ(identity.Platform(), u"WINDOWS");
    EXPECT_EQ(identity.OsCopy(), u"Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(identity.ProgramFolder(), platform::GetProgramFolder());
    EXPECT_EQ(RecordText(&ZRN::_ZRN::pid), u"PLNX");
    EXPECT_EQ(RecordText(&ZRN::_ZRN::app_key), kDefaultApplicationKey);
    EXPECT_TRUE(Exists("USER/UPDATE"));
}

TEST_F(ClientIdentityTest, ReadsTheConnectionEnvironmentSettings) {
    // The file must exist before InitClientIdentity, which loads it; DetectEnvironment then
    // matches the address against the develop entry.
    WriteBytes("SYS/SET/CoverEnvir.ini", "[ENVIR]\r\ndevelop=10.9.8.7:443\r\n");
    ASSERT_TRUE(InitClientIdentity());
    auto environment = CSingletonManager::Instance()->GetInstance<CConnectEnvironment>();
    environment->DetectEnvironment(u"10.9.8.7:443");
    EXPECT_EQ(environment->m_kind.load(), CConnectEnvironment::kDevelopment);
}

TEST_F(ClientIdentityTest, TheFirstLoginServerRequestDropsTheDashesOfTheStoredUuidOnly) {
    ASSERT_TRUE(InitClientIdentity());
    ClientIdentity& identity = GetClientIdentity();
    // Copied before the dashes are stripped, to show that the device id built earlier does not
    // change with the stored UUID.
    CString deviceId = identity.DeviceId();
    identity.StripBoardUuidDashes();
    EXPECT_EQ(identity.BoardUuid(), u"4C4C4544003335108052B4C04F384E32");
    EXPECT_EQ(identity.BoardUuidWithDashes(), kUuid);
    EXPECT_EQ(identity.DeviceId(), deviceId);
    EXPECT_EQ(RecordText(&ZRN::_ZRN::hid), u"001A2B3C4D5E_4C4C484E32");
}

TEST_F(ClientIdentityTest, AMachineWithoutUuidKeepsTheEarlierDashedCopy) {
    ASSERT_TRUE(InitClientIdentity());
    machine_.uuid = CString();
    // Called for its side effect: it looks the UUID up again and stores the empty result, but
    // leaves the dashed copy from InitClientIdentity in place.
    GetBoardUuid();
    EXPECT_TRUE(GetClientIdentity().BoardUuid().IsEmpty());
    EXPECT_EQ(GetClientIdentity().BoardUuidWithDashes(), kUuid);
}

TEST_F(ClientIdentityTest, EachRequestSendsItsForms) {
    ASSERT_TRUE(InitClientIdentity());
    ClientIdentity& identity = GetClientIdentity();
    identity.SetProductVersion(u"1.2.3");
    identity.SetAppVersionName(u"1.2.3.20240101");
    const CString mac = u"001A2B3C4D5E";
    const CString deviceId = u"001A2B3C4D5E4C4C4544003335108052B4C04F384E32";
    const CString fresh = u"10.0.0.5";
    // Requests differ in three ways: hid is either the MAC text or the longer device id, mac and
    // ip may be left empty, and the version name is the dated form, the plain product version or
    // nothing. The machine's address does not change here, so a stored and a newly looked-up
    // address are equal; the next test tells them apart.
    struct Case {
        IdentityRequest request;
        CString hid, mac, ip, versionName;
    } cases[] = {
        {IdentityRequest::HttpTPLogin, mac, u"", u"", u"1.2.3.20240101"},
        {IdentityRequest::TCPTPLogin, mac, u"", fresh, u"1.2.3.20240101"},
        {IdentityRequest::TCPTPKeyLogin, mac, u"", fresh, u"1.2.3"},
        {IdentityRequest::TCPLogin, deviceId, u"", u"", u"1.2.3.20240101"},
        {IdentityRequest::TCPRequestOtp, deviceId, u"", u"", u""},
        {IdentityRequest::TCPOtpLogin, deviceId, mac, fresh, u"1.2.3.20240101"},
        {IdentityRequest::TCPConfirmLogin, deviceId, mac, fresh, u"1.2.3.20240101"},
        {IdentityRequest::TCPTryLogin, deviceId, u"", fresh, u"1.2.3.20240101"},
        {IdentityRequest::HttpUseTimeLog, mac, mac, fresh, u"1.2.3"},
        {IdentityRequest::TCPUseTimeLog, deviceId, mac, fresh, u"1.2.3"},  // the address stored before
        {IdentityRequest::TCPPortfolio, deviceId, u"", u"", u""},
        {IdentityRequest::QueuedMemberRequest, mac, u"", u"", u""},
    };
    for (const Case& c : cases) {
        RequestIdentity values = IdentityForRequest(c.request);
        // The enum value as a number identifies the failing row.
        int index = static_cast<int>(c.request);
        EXPECT_EQ(values.hid, c.hid) << index;
        EXPECT_EQ(values.mac, c.mac) << index;
        EXPECT_EQ(values.ip, c.ip) << index;
        EXPECT_EQ(values.app_ver_name, c.versionName) << index;
    }
}

TEST_F(ClientIdentityTest, FreshRequestsLookTheAddressUpAndStoreIt) {
    ASSERT_TRUE(InitClientIdentity());
    ClientIdentity& identity = GetClientIdentity();
    machine_.ip = u"192.168.1.20";
    EXPECT_EQ(IdentityForRequest(IdentityRequest::TCPTPLogin).ip, u"192.168.1.20");
    machine_.ip = u"192.168.1.21";
    EXPECT_EQ(IdentityForRequest(IdentityRequest::TCPUseTimeLog).ip, u"192.168.1.20");  // last stored
    machine_.ip = CString();                                                            // no address: the look-up fails
    EXPECT_EQ(IdentityForRequest(IdentityRequest::TCPOtpLogin).ip, u"127.0.0.1");
    EXPECT_EQ(identity.LocalIp(), u"127.0.0.1");
    EXPECT_EQ(GetLocalIpText(), u"127.0.0.1");
}

TEST_F(ClientIdentityTest, ComputerKeyGoesToTheUserSettings) {
    SaveComputerKey(kUuid);  // USER\SET does not exist yet
    char16_t value[128] = {};
    // The default passed to the read is empty, so a key that was not written cannot pass as the
    // expected text. The second save must replace the first value.
    CString file = platform::GetProgramFolder() + u"\\USER\\SET\\UserEnvir.ini";
    GetPrivateProfileString(u"ComputerKey", u"key", u"", value, 128, file);
    EXPECT_EQ(CString(value), kUuid);
    SaveComputerKey(u"3009");
    GetPrivateProfileString(u"ComputerKey", u"key", u"", value, 128, file);
    EXPECT_EQ(CString(value), u"3009");
}

// A usable key has non-empty parts separated by dots and no quote or comma; an empty value,
// "nodots", "a..b" and the quoted text all give the default. The row without a file has to come
// first, because later rows leave SystemSetting.ini behind.
TEST_F(ClientIdentityTest, ApplicationKeyIsASettingWithTheBuiltInDefault) {
    struct Case {
        const char* file;  // content of SystemSetting.ini, or null for none
        CString expected;
    } cases[] = {
        {nullptr, kDefaultApplicationKey},
        {"[Service]\r\nAppKey=tw.example.trader\r\n", u"tw.example.trader"},
        {"[Service]\r\nAppKey=\r\n", kDefaultApplicationKey},
        {"[Service]\r\nAppKey=nodots\r\n", kDefaultApplicationKey},
        {"[Service]\r\nAppKey=a.b\",\"x\r\n", kDefaultApplicationKey},
        {"[Service]\r\nAppKey=a..b\r\n", kDefaultApplicationKey},
    };
    for (const Case& c : cases) {
        if (c.file) WriteBytes("SYS/SET/SystemSetting.ini", c.file);
        // Without this reset the key found for the previous row could be returned instead of the
        // new file's.
        SetApplicationKeyForTesting(nullptr);
        EXPECT_EQ(GetApplicationKey(), c.expected) << (c.file ? c.file : "no file");
    }
}

TEST(DigestPasswordTest, MatchesOpensslOverTheAnsiBytes) {
    // The Big5 bytes of the second literal are split before "1234" because a hex escape would take
    // those digits as its own. The emoji is two UTF-16 units but becomes one "?". The last
    // password has five units, of which the digest covers the two before the zero.
    struct Case {
        CString password;
        std::string ansiBytes;  // the password in the ANSI code page (Big5), written out by hand
    } cases[] = {
        {u"", ""},
        {u"abc123", "abc123"},
        {u"P@ss w0rd!\"\\", "P@ss w0rd!\"\\"},
        {u"密碼1234",
         "\xb1\x4b\xbd\x58"
         "1234"},
        {u"許功蓋", "\xb3\x5c\xa5\x5c\xbb\x5c"},  // trail bytes that are "\" in ASCII
        {u"pw😀", "pw?"},                          // outside the code page: "?" as Windows writes it
        {CString(u"ab\0cd", 5), "ab"},            // the bytes up to the terminating zero
    };
    for (const Case& c : cases) {
        CString digest = DigestPassword(c.password);
        // SHA-512 gives 64 bytes, which base64 writes as 22 groups of four characters, padding
        // included: 88.
        EXPECT_EQ(digest.GetLength(), 88);
        EXPECT_EQ(digest.ToUtf8(), OpensslDigest(c.ansiBytes)) << c.ansiBytes;
    }
}
