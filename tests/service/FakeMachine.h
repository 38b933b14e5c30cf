// A machine identity of the test's own for the client identity (platform/Identity.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Identity.h"
#include "platform/String.h"

// Hands back canned machine facts: whatever a test puts in the four fields comes back unchanged,
// while the operating system name and version are fixed and the machine id, processor and memory
// report empty or zero. An instance left unfilled gives an empty MAC address.
class FakeMachine final : public platform::MachineIdentity {
public:
    std::vector<uint8_t> MacAddress() const override { return mac; }
    CString BoardUuid() const override { return uuid; }
    CString MachineId() const override { return CString(); }
    CString HostName() const override { return host; }
    CString LocalIpv4() const override { return ip; }
    CString OsName() const override { return u"Debian GNU/Linux"; }
    CString OsVersion() const override { return u"12 (bookworm)"; }
    CString ProcessorName() const override { return CString(); }
    uint64_t TotalMemoryBytes() const override { return 0; }

    std::vector<uint8_t> mac;
    CString uuid;
    CString host;
    CString ip;
};
