// Sealed settings secrets: they open only on the machine and for the user that sealed them, only for
// their purpose, and only as written; the user's secret is made once, the owner's alone.
#include "foundation/SealedSecret.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/SecretCipher.h"
#include "tests/foundation/TestSupport.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/FakeMachine.h"

namespace {

constexpr char16_t kPurpose[] = u"VNLLogin.ini[LOGIN]LOGIN_MACC_MM";

class SealedSecretTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        machine_.uuid = u"4C4C4544-0033-3010-8052-B4C04F564433";
        platform::SetMachineIdentityForTesting(&machine_);
    }
    void TearDown() override {
        platform::SetMachineIdentityForTesting(nullptr);
        ProgramFolderTest::TearDown();
    }
    mode_t SecretMode() const {
        struct stat st {};
        EXPECT_EQ(stat(Native("USER/SET/UserSecret.key").c_str(), &st), 0);
        return st.st_mode & 0777;
    }

    FakeMachine machine_;
};

TEST_F(SealedSecretTest, ASealedSecretOpensHereOnlyAsWrittenAndForItsPurpose) {
    EXPECT_FALSE(Exists("USER/SET/UserSecret.key"));
    const CString secret = u"PuBJV1AGlvQuwr5v41yxzp2P9cPcIoeZ 台北";
    std::optional<CString> sealed = foundation::SealSecret(secret, kPurpose);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(foundation::IsSealedSecret(*sealed));
    EXPECT_EQ(sealed->ToUtf8().find("PuBJV1"), std::string::npos);
    // The user's secret: 32 random bytes, the owner's alone, made once.
    EXPECT_EQ(ReadBytes("USER/SET/UserSecret.key").size(), 32u);
    EXPECT_EQ(SecretMode(), 0600u);
    const std::string userSecret = ReadBytes("USER/SET/UserSecret.key");
    std::optional<CString> again = foundation::SealSecret(secret, kPurpose);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *sealed);  // a fresh nonce each time
    EXPECT_EQ(ReadBytes("USER/SET/UserSecret.key"), userSecret);

    EXPECT_EQ(foundation::OpenSealedSecret(*sealed, kPurpose), secret);
    EXPECT_EQ(foundation::OpenSealedSecret(*again, kPurpose), secret);
    // Nothing else opens: another purpose, a changed character, more or less text, the older form.
    std::string text = sealed->ToUtf8();
    std::string flipped = text;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const std::string refused[] = {flipped,
                                   text + "AAAA",
                                   text + "!",
                                   text.substr(0, text.size() - 4),
                                   "S1:",
                                   "S1:@@@@",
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

    // Another user on this machine: their own folder and secret. Opening makes no secret, and a secret
    // of their own does not open this user's value either.
    TempFolder otherUser;
    platform::SetProgramFolderForTesting(otherUser.Wide());
    EXPECT_FALSE(foundation::OpenSealedSecret(*sealed, kPurpose));
    EXPECT_FALSE(otherUser.Exists("USER/SET/UserSecret.key"));
    ASSERT_TRUE(foundation::SealSecret(u"theirs", kPurpose));
    EXPECT_TRUE(otherUser.Exists("USER/SET/UserSecret.key"));
    EXPECT_FALSE(foundation::OpenSealedSecret(*sealed, kPurpose));
    platform::SetProgramFolderForTesting(programFolder_.Wide());
    EXPECT_EQ(foundation::OpenSealedSecret(*sealed, kPurpose), CString(u"digest"));
}

TEST_F(SealedSecretTest, AUserSecretOthersCouldReadIsMadeTheOwnersAgainAndAWrongOneIsNotUsed) {
    std::optional<CString> sealed = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(sealed);
    chmod(Native("USER/SET/UserSecret.key").c_str(), 0644);
    EXPECT_EQ(foundation::OpenSealedSecret(*sealed, kPurpose), CString(u"digest"));
    EXPECT_EQ(SecretMode(), 0600u);

    // A secret of the wrong size opens nothing; the next seal makes a new one.
    WriteBytes("USER/SET/UserSecret.key", "short");
    EXPECT_FALSE(foundation::OpenSealedSecret(*sealed, kPurpose));
    std::optional<CString> resealed = foundation::SealSecret(u"digest", kPurpose);
    ASSERT_TRUE(resealed);
    EXPECT_EQ(ReadBytes("USER/SET/UserSecret.key").size(), 32u);
    EXPECT_EQ(SecretMode(), 0600u);
    EXPECT_EQ(foundation::OpenSealedSecret(*resealed, kPurpose), CString(u"digest"));
}

}  // namespace
