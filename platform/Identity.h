// The machine's identity, as the service requests and the system-information records send it: the
// hardware address, the board UUID, the host name and address, the operating system, the processor
// and the memory. One replaceable interface: tests install a fake, or read the system from a folder
// of fixture files.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/String.h"

namespace platform {

class MachineIdentity {
public:
    virtual ~MachineIdentity() = default;

    // The six bytes of the first hardware address of a network interface that is not a loopback, in
    // a stable order (interfaces backed by a device first, then the others; each by name); empty when
    // there is none.
    virtual std::vector<uint8_t> MacAddress() const = 0;
    // The board's UUID in upper case with its dashes ("4C4C4544-0033-..."), read from the firmware
    // when that is readable, else the installation's machine id written as a UUID; empty when neither
    // can be read.
    virtual CString BoardUuid() const = 0;
    // The installation's id (Windows' "MachineGuid"): the machine id written as a lower-case UUID;
    // empty when it cannot be read.
    virtual CString MachineId() const = 0;
    // The host name up to its first ".".
    virtual CString HostName() const = 0;
    // The first IPv4 address of an interface that is up and not a loopback, in dotted form;
    // "127.0.0.1" when there is none.
    virtual CString LocalIpv4() const = 0;
    // The operating system's name and version ("Debian GNU/Linux", "12 (bookworm)").
    virtual CString OsName() const = 0;
    virtual CString OsVersion() const = 0;
    // The processor's model name; empty when unknown.
    virtual CString ProcessorName() const = 0;
    // Physical memory in bytes; 0 when unknown.
    virtual uint64_t TotalMemoryBytes() const = 0;
};

// Reads the identity from the system, with every file looked up under `root` ("/" for the machine
// itself, a fixture folder in tests): sys/class/net/*/{address,type,device}, sys/class/dmi/id/
// product_uuid, etc/machine-id, etc/os-release (or usr/lib/os-release), proc/cpuinfo, proc/meminfo
// and proc/sys/kernel/hostname. The host name falls back to gethostname() and the memory to
// sysinfo() only for the root "/"; the local address always comes from the live interfaces.
class SystemIdentity final : public MachineIdentity {
public:
    explicit SystemIdentity(std::string root = "/");

    std::vector<uint8_t> MacAddress() const override;
    CString BoardUuid() const override;
    CString MachineId() const override;
    CString HostName() const override;
    CString LocalIpv4() const override;
    CString OsName() const override;
    CString OsVersion() const override;
    CString ProcessorName() const override;
    uint64_t TotalMemoryBytes() const override;

private:
    std::string Path(const char* relative) const;
    std::string MachineIdAsUuid() const;
    std::string root_;
};

// The process's identity: the system's, unless a test installed another (nullptr restores it).
MachineIdentity& GetMachineIdentity();
void SetMachineIdentityForTesting(MachineIdentity* identity);

// Makes the registry's machine values answer from the process's identity: "MachineGuid" from
// MachineId() and "ProcessorNameString" from ProcessorName(). Start-up calls it once.
void ConnectIdentityToRegistry();

// Parses one line "KEY=value" of an os-release file: the value may be in double or single quotes,
// and inside double quotes "\" escapes the next character. False for comments, blank lines and lines
// without "=".
bool ParseOsReleaseLine(std::string_view line, std::string* key, std::string* value);

}  // namespace platform
