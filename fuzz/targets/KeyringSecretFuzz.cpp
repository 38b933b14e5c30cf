// The keyring's copy of the user's secret (foundation/SealedSecret.h): whatever text the desktop's
// keyring hands back under the program's name, as sealing and opening a saved login take it. The
// user's secret file lies in a data folder of the target's own.
//
// What must hold: a value sealed here opens again; only the base64 text of a 32-byte secret is taken
// as the user's secret, so with any other text the value opens from the user's secret file alone, and
// with such a text it does not.
//
// Input: the keyring's text, or its pieces repeated (fuzz::ExpandedText), up to 32 MiB (a keyring
// keeps a text of any size).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Base64.h"
#include "foundation/SealedSecret.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Keyring.h"
#include "platform/Paths.h"

namespace {

constexpr char16_t kPurpose[] = u"VNLLogin.ini[LOGIN]Password";

// A keyring that keeps one text under every name, or answers nothing.
class InputKeyring final : public platform::Keyring {
public:
    platform::KeyringStatus Lookup(std::string_view, std::string* secret) override {
        if (!answers) return platform::KeyringStatus::kUnavailable;
        *secret = text;
        return platform::KeyringStatus::kFound;
    }
    bool Store(std::string_view, std::string_view, std::string_view) override { return false; }

    bool answers = true;
    std::string text;
};

InputKeyring& Keyring() {
    static InputKeyring keyring;
    return keyring;
}

bool IsSecretText(const std::string& text) {
    const std::string bytes = Base64Decode(text);
    return bytes.size() == 32 && Base64Encode(bytes.data(), bytes.size()) == text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetUserDataFolderForTesting(fuzz::ProgramFolder() + "/data");
    platform::SetKeyringForTesting(&Keyring());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string storage;
    InputKeyring& keyring = Keyring();
    keyring.text = std::string(fuzz::ExpandedText(data, size, fuzz::kMaxAnswerBytes, storage));
    keyring.answers = true;
    const std::optional<CString> sealed = foundation::SealSecret(u"secret", kPurpose);
    if (!sealed) fuzz::Fail("nothing was sealed");
    if (foundation::OpenSealedSecret(*sealed, kPurpose) != CString(u"secret"))
        fuzz::Fail("a sealed value did not open");
    keyring.answers = false;
    const bool opensFromFile = foundation::OpenSealedSecret(*sealed, kPurpose).has_value();
    if (opensFromFile == IsSecretText(keyring.text)) {
        fuzz::Fail(opensFromFile ? "the keyring's secret was not used" : "a keyring text of another form was used");
    }
    return 0;
}
