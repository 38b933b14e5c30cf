// The sealed values of the saved member login ("USER\SET\VNLLogin.ini", section "LOGIN"): a stored
// value's text opened as the login window opens it, with the user's secret of this program folder in
// place (so that a value of the right form reaches the decryption).
//
// What must hold: a text that is not of the sealed form opens to nothing.
//
// Input: the stored value's text (UTF-8).
#include <cstdint>

#include "foundation/SealedSecret.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr char16_t kPurpose[] = u"VNLLogin.ini[LOGIN]Password";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ProgramFolder();
    // Sealing once makes the user's secret, which opening never makes.
    foundation::SealSecret(u"secret", kPurpose);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString stored = CString::FromUtf8(fuzz::AsText(data, size));
    const bool sealed = foundation::IsSealedSecret(stored);
    if (foundation::OpenSealedSecret(stored, kPurpose) && !sealed) fuzz::Fail("a value not sealed was opened");
    return 0;
}
