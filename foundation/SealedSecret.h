// Secrets that a settings file keeps for this machine and this user only (the saved member login).
//
// A sealed value is "S1:" followed by the base64 text of a 12-byte random nonce, the AES-256-GCM
// encryption of the secret's UTF-8 bytes and the 16-byte tag. The key is derived with HKDF-SHA256 from
// two things: this user's random secret, 32 bytes kept in "USER\SET\UserSecret.key" of the program
// folder (mode 0600, made on first use), and the machine key (the board UUID, else the installation's
// machine id, platform/Identity.h). The purpose (the file and key the value belongs to) is
// authenticated with it. So a sealed value copied to another machine, read with another user's
// secret, moved under another key or changed by one bit opens to nothing, and the file alone is of no
// use to whoever copies it.
//
// Without a usable user secret (one that belongs to another user, or none can be made) nothing is
// sealed: the caller keeps nothing rather than something weaker.
#pragma once

#include <optional>
#include <string_view>

#include "platform/String.h"

namespace foundation {

// The user's secret, in the program's path form.
CString UserSecretFile();

// Whether `value` has the form of a sealed value (whether or not it opens here).
bool IsSealedSecret(const CString& value);

// The sealed form of `secret` for `purpose`; nullopt when it cannot be sealed here.
std::optional<CString> SealSecret(const CString& secret, std::u16string_view purpose);

// The secret of a sealed value; nullopt when it was sealed on another machine, for another user or
// purpose, was changed, or is not a sealed value. Never makes the user's secret.
std::optional<CString> OpenSealedSecret(const CString& sealed, std::u16string_view purpose);

}  // namespace foundation
