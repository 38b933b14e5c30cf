// The desktop's keyring: the Secret Service of the user's session (GNOME Keyring, KWallet, KeePassXC),
// where the program keeps a secret that must not lie in its own folder. One replaceable interface:
// tests install a keyring of their own, so none of them depends on a real one.
//
// The session's keyring is asked only when it already runs: without a session bus (no
// $DBUS_SESSION_BUS_ADDRESS and no bus socket in $XDG_RUNTIME_DIR) nothing is asked at all, no bus and
// no keyring daemon is launched for the program, and a locked keyring is left locked (unlocking would
// ask the user). Each call blocks for a few D-Bus round trips (the bus's and the service's own calls
// are given two seconds; the few libsecret makes on other objects keep D-Bus's default): call it on a
// worker, never on the UI thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class KeyringStatus {
    kFound,        // the keyring keeps a secret under the name
    kMissing,      // the keyring answers and keeps none
    kUnavailable,  // no keyring answers, or its secret is locked
};

class Keyring {
public:
    virtual ~Keyring() = default;

    // The secret text kept under `name` among the program's secrets.
    virtual KeyringStatus Lookup(std::string_view name, std::string* secret) = 0;
    // Keeps `secret` under `name` in the default collection, labelled `label`, in place of one kept
    // before; false when no unlocked keyring took it.
    virtual bool Store(std::string_view name, std::string_view label, std::string_view secret) = 0;
};

// The process's keyring: the session's, unless a test installed another (nullptr restores it).
Keyring& GetKeyring();
void SetKeyringForTesting(Keyring* keyring);

}  // namespace platform
