// Sealed settings secrets: they open only on the machine and for the user that sealed them, only for
// their purpose, and only as written. The user's secret lies outside the program folder: in the
// desktop's keyring when one answers, else in a file of the user's data folder, so a copy of the whole
// program folder opens nothing under another home. The older form, sealed with a secret beside the
// settings, still opens where it was sealed, until that secret is removed.
#include "foundation/SealedSecret.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "foundation/Base64.h"
#include "foundation/SecretCipher.h"
#include "tests/foundation/TestSupport.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/FakeMachine.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPurpose[] = u"VNLLogin.ini[LOGIN]LOGIN_MACC_MM";
constexpr char16_t kMachine[] = u"4C4C4544-0033-3010-8052-B4C04F564433";
// "digest" for kPurpose on kMachine in the older form, sealed with the user's secret 00 01 02 ... 1f
// kept in "USER\SET\UserSecret.key" of the program folder.
constexpr char kOlderSealed[] = "S1:AQIDBAUGBwgJCgsMh96OsrhblNOqbjGre5kP28rnvtt/3Q==";

std::string OlderUserSecret() {
    std::string bytes;
    for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class SealedSecretTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        machine_.uuid = kMachine;
        platform::SetMachineIdentityForTesting(&machine_);
    }
    void TearDown() override {
        platform::SetMachineIdentityForTesting(nullptr);
        ProgramFolderTest::TearDown();
    }
    std::string SecretFile() const { return userData_ / "qv-shell/UserSecret.key"; }

    FakeMachine machine_;
};

TEST_F(SealedSecretTest, ASealedSecretOpensHereOnlyAsWrittenAndForItsPurpose) {
    EXPECT_EQ(foundation::UserSecretFilePath(), SecretFile());
    EXPECT_FALSE(fs::exists(SecretFile()));
    const CString secret = u"PuBJV1AGlvQuwr5v41yxzp2P9cPcIoeZ 台北";
    std::optional<CString> sealed = foundation::SealSecret(secret, kPurpose);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(foundation::IsSealedSecret(*sealed));
    EXPECT_FALSE(foundation::IsSealedInOlderForm(*sealed));
    EXPECT_EQ(sealed->ToUtf8().rfind("S2:", 0), 0u);
    EXPECT_EQ(sealed->ToUtf8().find("PuBJV1"), std::string::npos);
    // The user's secret: 32 random bytes in the user's data folder, the owner's alone in a folder of the
    // owner's alone, made once; nothing of it in the program folder.
    EXPECT_EQ(ReadFile(SecretFile()).size(), 32u);
    EXPECT_EQ(ModeOf(SecretFile()), 0600u);
    EXPECT_EQ(ModeOf(userData_ / "qv-shell"), 0700u);
    EXPECT_FALSE(Exists("USER/SET/UserSecret.key"));
    const std::string userSecret = ReadFile(SecretFile());
    std::optional<CString> again = foundation::SealSecret(secret, kPurpose);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *sealed);  // a fresh nonce each time
    EXPECT_EQ(ReadFile(SecretFile()), userSecret);

    EXPECT_EQ(foundation::OpenSealedSecret(*sealed, kPurpose), secret);
    EXPECT_EQ(foundation::OpenSealedSecret(*again, kPurpose), secret);
    // Nothing else opens: another purpose, a changed character, more or less text, another form's
    // prefix, the ini-secret cipher's form.
    std::string text = sealed->ToUtf8();
    std::string flipped = text;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const std::string refused[] = {flipped,
                                   text + "AAAA",
                                   text + "!",
                                   text.substr(0, text.size() - 4),
                                   "S1:" + text.substr(3),
                                   "S2:",
                                   "S2:@@@@",
                                   EncryptString(secret).ToUtf8(),
                                   ""};
    EXPECT_FALSE(foundation::OpenSealedSecret(*sealed, u"VNLLogin.ini[LOGIN]LOGIN_MACC"));
    for (const std::string& value : refused) {
        EXPECT_FALSE(foundation::OpenSealedSecret(CString::FromUtf8(value), kPurpose)) << value;
    }
    // The empty secret is a secret too.
    std::optional<CString> empty = foundation::SealSecret(CString(), kPurpose);
    ASSERT_TRUE(empty);
    EXPECT_EQ(foundation::OpenSealedSecret(*empty, kPurpose), CString());
}

// The user's data folder as the environment names it, and a copy of the whole program folder under
// another home: it opens for the same user on the same machine, and nowhere else.
struct HomeCase {
    const char* name;
    bool dataHome;             // $XDG_DATA_HOME set (else unset, or relative and so ignored)
    bool relativeData;         // $XDG_DATA_HOME set to a relative folder
    const char* secretFolder;  // where the secret lies, below the home
};

void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

class SealedSecretHomeTest : public SealedSecretTest, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(SealedSecretHomeTest, ACopyOfTheProgramFolderUnderAnotherHomeOpensNothing) {
    const HomeCase& c = GetParam();
    platform::SetUserDataFolderForTesting(std::string());  // the environment's, for real
    TempFolder home("qv-test-home");
    TempFolder otherHome("qv-test-home");
    ScopedEnvironment environment;
    auto liveIn = [&](const TempFolder& h) {
        environment.Set("HOME", h.Path().c_str());
        if (c.dataHome) {
            environment.Set("XDG_DATA_HOME", c.relativeData ? "data" : (h / "data").c_str());
        } else {
            environment.Set("XDG_DATA_HOME", nullptr);
        }
    };
    liveIn(home);
    std::optional<CString> sealed = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(foundation::UserSecretFilePath(), home / (std::string(c.secretFolder) + "/qv-shell/UserSecret.key"));
    EXPECT_EQ(ReadFile(foundation::UserSecretFilePath()).size(), 32u);
    WriteBytes("USER/SET/Sealed.txt", sealed->ToUtf8());

    // The whole program folder copied, as a backup or a synced folder carries it.
    TempFolder copy("qv-test-copy");
    fs::copy(root_, copy.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    platform::SetProgramFolderForTesting(copy.Wide());
    const CString copied = CString::FromUtf8(copy.Read("USER/SET/Sealed.txt"));

    liveIn(otherHome);
    EXPECT_FALSE(foundation::OpenSealedSecret(copied, kPurpose));
    // Opening makes no secret.
    EXPECT_FALSE(fs::exists(foundation::UserSecretFilePath()));

    liveIn(home);
    EXPECT_EQ(foundation::OpenSealedSecret(copied, kPurpose), CString(u"digest"));
}

INSTANTIATE_TEST_SUITE_P(Homes, SealedSecretHomeTest,
                         ::testing::Values(HomeCase{"DataHome", true, false, "data"},
                                           HomeCase{"HomeOnly", false, false, ".local/share"},
                                           HomeCase{"RelativeDataHomeIgnored", true, true, ".local/share"}),
                         [](const ::testing::TestParamInfo<HomeCase>& info) { return std::string(info.param.name); });

TEST_F(SealedSecretTest, ACopyIsUselessForAnotherUserOrOnAnotherMachine) {
    std::optional<CString> sealed = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(sealed);

    // On another machine, with this user's own secret.
    FakeMachine other;
    other.uuid = u"0E2D9C1A-7B41-4C0F-9A55-1D0C3E8F2B77";
    platform::SetMachineIdentityForTesting(&other);
    EXPECT_FALSE(foundation::OpenSealedSecret(*sealed, kPurpose));
    platform::SetMachineIdentityForTesting(&machine_);
    EXPECT_EQ(foundation::OpenSealedSecret(*sealed, kPurpose), CString(u"digest"));

    // Another user on this machine: their own data folder and secret. A secret of their own does not
    // open this user's value either.
    TempFolder otherUser("qv-test-data");
    platform::SetUserDataFolderForTesting(otherUser.Path());
    EXPECT_FALSE(foundation::OpenSealedSecret(*sealed, kPurpose));
    ASSERT_TRUE(foundation::SealSecret(u"theirs", kPurpose));
    EXPECT_TRUE(otherUser.Exists("qv-shell/UserSecret.key"));
    EXPECT_FALSE(foundation::OpenSealedSecret(*sealed, kPurpose));
    platform::SetUserDataFolderForTesting(userData_.Path());
    EXPECT_EQ(foundation::OpenSealedSecret(*sealed, kPurpose), CString(u"digest"));
}

TEST_F(SealedSecretTest, AUserSecretOthersCouldReadIsMadeTheOwnersAgainAndAWrongOneIsNotUsed) {
    std::optional<CString> sealed = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(sealed);
    chmod(SecretFile().c_str(), 0644);
    chmod((userData_ / "qv-shell").c_str(), 0755);
    EXPECT_EQ(foundation::OpenSealedSecret(*sealed, kPurpose), CString(u"digest"));
    EXPECT_EQ(ModeOf(SecretFile()), 0600u);

    // A secret of the wrong size opens nothing; the next seal makes a new one, and its folder the
    // owner's alone again.
    userData_.Write("qv-shell/UserSecret.key", "short");
    EXPECT_FALSE(foundation::OpenSealedSecret(*sealed, kPurpose));
    std::optional<CString> resealed = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(resealed);
    EXPECT_EQ(ReadFile(SecretFile()).size(), 32u);
    EXPECT_EQ(ModeOf(SecretFile()), 0600u);
    EXPECT_EQ(ModeOf(userData_ / "qv-shell"), 0700u);
    EXPECT_EQ(foundation::OpenSealedSecret(*resealed, kPurpose), CString(u"digest"));

    // A folder in the secret's place that is no folder: nothing is sealed rather than something weaker.
    fs::remove_all(userData_ / "qv-shell");
    userData_.Write("qv-shell", "not a folder");
    EXPECT_FALSE(foundation::SealSecret(u"digest", kPurpose));
}

TEST_F(SealedSecretTest, TheKeyringKeepsTheSecretWhenItAnswersAndTheFileWhenItDoesNot) {
    keyring_.SetAnswers(true);
    std::optional<CString> inKeyring = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(inKeyring);
    // In the keyring, as the base64 text of 32 bytes; no file made.
    ASSERT_EQ(keyring_.Items().size(), 1u);
    EXPECT_EQ(Base64Decode(keyring_.Items().begin()->second).size(), 32u);
    EXPECT_FALSE(fs::exists(SecretFile()));
    EXPECT_EQ(foundation::OpenSealedSecret(*inKeyring, kPurpose), CString(u"digest"));

    // A keyring that is locked, or does not answer, is not asked to unlock: the file takes the secret.
    keyring_.SetLocked(true);
    EXPECT_FALSE(foundation::OpenSealedSecret(*inKeyring, kPurpose));
    std::optional<CString> inFile = foundation::SealSecret(u"code", kPurpose);
    ASSERT_TRUE(inFile);
    EXPECT_EQ(ReadFile(SecretFile()).size(), 32u);
    EXPECT_EQ(keyring_.Items().size(), 1u);
    EXPECT_EQ(foundation::OpenSealedSecret(*inFile, kPurpose), CString(u"code"));

    // Answering again, the keyring's secret opens its values and the file's still opens its own.
    keyring_.SetLocked(false);
    EXPECT_EQ(foundation::OpenSealedSecret(*inKeyring, kPurpose), CString(u"digest"));
    EXPECT_EQ(foundation::OpenSealedSecret(*inFile, kPurpose), CString(u"code"));

    // A keyring item of another form is neither used nor replaced.
    const std::string foreign = keyring_.Items().begin()->first;
    keyring_.SetItem(foreign, "not a secret of ours");
    std::optional<CString> beside = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(beside);
    EXPECT_EQ(keyring_.Items().at(foreign), "not a secret of ours");
    EXPECT_EQ(foundation::OpenSealedSecret(*beside, kPurpose), CString(u"digest"));
}

TEST_F(SealedSecretTest, TheOlderFormOpensWhereItWasSealedUntilItsSecretIsRemoved) {
    const CString older = CString::FromUtf8(kOlderSealed);
    EXPECT_TRUE(foundation::IsSealedSecret(older));
    EXPECT_TRUE(foundation::IsSealedInOlderForm(older));
    // Without its secret beside the settings, nothing.
    EXPECT_FALSE(foundation::OpenSealedSecret(older, kPurpose));
    WriteBytes("USER/SET/UserSecret.key", OlderUserSecret());
    chmod(Native("USER/SET/UserSecret.key").c_str(), 0600);
    EXPECT_EQ(foundation::OpenSealedSecret(older, kPurpose), CString(u"digest"));
    EXPECT_FALSE(foundation::OpenSealedSecret(older, u"VNLLogin.ini[LOGIN]LOGIN_MACC"));
    // Only in its own form: the same bytes under the current prefix are another value.
    EXPECT_FALSE(foundation::OpenSealedSecret(u"S2:" + CString(older.View().substr(3)), kPurpose));
    FakeMachine other;
    other.uuid = u"0E2D9C1A-7B41-4C0F-9A55-1D0C3E8F2B77";
    platform::SetMachineIdentityForTesting(&other);
    EXPECT_FALSE(foundation::OpenSealedSecret(older, kPurpose));
    platform::SetMachineIdentityForTesting(&machine_);

    // Sealing never uses or makes the older secret.
    std::optional<CString> sealed = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(foundation::IsSealedInOlderForm(*sealed));
    EXPECT_EQ(ReadBytes("USER/SET/UserSecret.key"), OlderUserSecret());

    EXPECT_TRUE(foundation::RemoveOlderUserSecret());
    EXPECT_FALSE(Exists("USER/SET/UserSecret.key"));
    EXPECT_FALSE(foundation::OpenSealedSecret(older, kPurpose));
    EXPECT_TRUE(foundation::RemoveOlderUserSecret());
    EXPECT_EQ(foundation::OpenSealedSecret(*sealed, kPurpose), CString(u"digest"));
}

}  // namespace
