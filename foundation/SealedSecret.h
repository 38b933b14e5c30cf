// Secrets that a settings file keeps for this machine and this user only (the saved member login).
//
// A sealed value is "S2:" followed by the base64 text of a 12-byte random nonce, the AES-256-GCM
// encryption of the secret's UTF-8 bytes and the 16-byte tag. The key is derived with HKDF-SHA256 from
// this user's secret, salted with the machine key, and the purpose (the file and key the value belongs
// to) is authenticated with it. So a sealed value opens to nothing on another machine, for another
// user, under another key or with one bit changed.
//
// The user's secret is 32 random bytes kept outside every program folder: in the desktop's keyring
// (platform/Keyring.h) when the session has one that answers, else in "qv-shell/UserSecret.key" of the
// user's data folder ($XDG_DATA_HOME, platform::UserDataFolder), a 0600 file in a 0700 folder. The
// machine key is read from the system each time (the board UUID, else the installation's machine id,
// platform/Identity.h), never from a file the program writes. A copy of the program folder, or of a
// backup of it, therefore carries nothing that opens its values.
//
// The older form, "S1:", was sealed the same way with a user's secret kept beside the settings, in
// "USER\SET\UserSecret.key" of the program folder: it still opens here (on the machine and for the
// user that sealed it), so that its reader can seal it again in the current form and remove that
// file (RemoveOlderUserSecret).
//
// Without a usable user secret (none can be kept, or the one found belongs to another user) nothing is
// sealed: the caller keeps nothing rather than something weaker. Sealing and opening may wait for the
// desktop's keyring: call them on a worker, never on the UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/String.h"

namespace foundation {

// The user's secret when no keyring keeps it (a file-system path; "" when the user has no data folder).
std::string UserSecretFilePath();
// Where the older form's user secret lay, in the program's path form.
CString OlderUserSecretFile();

// Whether `value` has the form of a sealed value, current or older (whether or not it opens here).
bool IsSealedSecret(const CString& value);
// Whether `value` is sealed in the older form.
bool IsSealedInOlderForm(const CString& value);

// The sealed form of `secret` for `purpose`; nullopt when it cannot be sealed here.
std::optional<CString> SealSecret(const CString& secret, std::u16string_view purpose);

// The secret of a sealed value (either form); nullopt when it was sealed on another machine, for
// another user or purpose, was changed, or is not a sealed value. Never makes the user's secret.
std::optional<CString> OpenSealedSecret(const CString& sealed, std::u16string_view purpose);

// Removes the older form's user secret from the program folder when it is this user's; true when
// none is left there.
bool RemoveOlderUserSecret();

}  // namespace foundation
