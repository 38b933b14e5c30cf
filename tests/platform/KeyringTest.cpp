// The session's keyring where the session has none to ask: it answers at once that no keyring answers,
// takes nothing, and launches no bus for the program (GLib's "autolaunch:" is never tried).
#include "platform/Keyring.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace {

struct NoKeyringCase {
    const char* name;
    const char* busAddress;  // $DBUS_SESSION_BUS_ADDRESS ("<folder>" is the test's folder); null: unset
    const char* runtimeBus;  // what lies at "bus" in $XDG_RUNTIME_DIR: null none, "file" a plain file
};

void PrintTo(const NoKeyringCase& c, std::ostream* os) { *os << c.name; }

class NoKeyringTest : public ::testing::TestWithParam<NoKeyringCase> {};

TEST_P(NoKeyringTest, NoKeyringAnswersAndNothingIsKept) {
    const NoKeyringCase& c = GetParam();
    TempFolder runtime("qv-test-runtime");
    if (c.runtimeBus) runtime.Write("bus", "not a socket");
    ScopedEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", runtime.Path().c_str());
    std::string address;
    if (c.busAddress) {
        address = c.busAddress;
        const size_t folder = address.find("<folder>");
        if (folder != std::string::npos) address.replace(folder, 8, runtime.Path());
    }
    environment.Set("DBUS_SESSION_BUS_ADDRESS", c.busAddress ? address.c_str() : nullptr);

    platform::Keyring& keyring = platform::GetKeyring();
    std::string secret = "unchanged";
    EXPECT_EQ(keyring.Lookup("sealed-settings", &secret), platform::KeyringStatus::kUnavailable);
    EXPECT_EQ(secret, "unchanged");
    EXPECT_FALSE(keyring.Store("sealed-settings", "label", "c2VjcmV0"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, NoKeyringTest,
                         ::testing::Values(NoKeyringCase{"NoBus", nullptr, nullptr},
                                           NoKeyringCase{"RuntimeBusNotASocket", nullptr, "file"},
                                           NoKeyringCase{"AutolaunchOnly", "autolaunch:", nullptr},
                                           NoKeyringCase{"BusNobodyServes", "unix:path=<folder>/nobody", nullptr}),
                         [](const ::testing::TestParamInfo<NoKeyringCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
