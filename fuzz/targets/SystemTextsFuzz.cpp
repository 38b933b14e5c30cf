// X resources and the other texts the program reads from the system: the X server's resource list
// (its "Xft.dpi"), and the files of the machine's identity (os-release, cpuinfo, meminfo, machine-id,
// the board's UUID, a network interface's address and type, the host name) read from a folder that
// stands for the system's root.
//
// What must hold: a DPI read is 0 or a plausible one; the hardware address is six bytes or none; the
// installation's id is empty or a UUID of lower-case hexadecimal digits.
//
// Input: up to nine parts cut at "@@@@": the resource list, os-release, cpuinfo, meminfo, machine-id,
// product_uuid, the interface's address, its type, the host name.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Identity.h"
#include "platform/window/XServerDpi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = fuzz::Split(fuzz::AsText(data, size), "@@@@", 9);
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };

    const int dpi = platform::DpiFromXResources(part(0));
    if (dpi != 0 && (dpi < platform::kMinDisplayDpi || dpi > platform::kMaxDisplayDpi))
        fuzz::Fail("an implausible DPI");

    static const char* const kFiles[] = {"etc/os-release",
                                         "proc/cpuinfo",
                                         "proc/meminfo",
                                         "etc/machine-id",
                                         "sys/class/dmi/id/product_uuid",
                                         "sys/class/net/eth0/address",
                                         "sys/class/net/eth0/type",
                                         "proc/sys/kernel/hostname"};
    fuzz::RemoveProgramFile("root");
    for (size_t i = 0; i < 8; ++i) {
        if (i + 1 < parts.size()) fuzz::WriteProgramFile(std::string("root/") + kFiles[i], part(i + 1));
    }
    platform::SystemIdentity identity(fuzz::ProgramFolder() + "/root");
    const std::vector<uint8_t> mac = identity.MacAddress();
    if (!mac.empty() && mac.size() != 6) fuzz::Fail("a hardware address that is not six bytes");
    const std::string id = identity.MachineId().ToUtf8();
    if (!id.empty()) {
        if (id.size() != 36) fuzz::Fail("an installation id that is no UUID");
        for (size_t i = 0; i < id.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? id[i] != '-'
                     : !(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'a' && id[i] <= 'f'))) {
                fuzz::Fail("an installation id that is no UUID");
            }
        }
    }
    identity.BoardUuid();
    identity.HostName();
    identity.OsName();
    identity.OsVersion();
    identity.ProcessorName();
    identity.TotalMemoryBytes();
    std::string key, value;
    platform::ParseOsReleaseLine(part(1), &key, &value);
    return 0;
}
