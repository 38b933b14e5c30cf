/*
 * Reads facts about the machine from text files under one root folder and turns them into the
 * strings, bytes and numbers of the identity interface. Small helpers read a whole file, trim it
 * and pick out one field; the member functions choose among several sources and fall back when one
 * is missing or malformed, so a failure shows as an empty or default value. Nothing is cached:
 * each call reads its sources again. A process-wide atomic pointer decides which identity callers
 * get, and the registry callbacks go through it too.
 */
#include "platform/Identity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Registry.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// ARPHRD_LOOPBACK of the "type" file.
constexpr int kLoopbackType = 772;

// Leaves `out` untouched on failure, so callers test the result before using the text. An empty
// file counts as success.
bool ReadFile(const std::string& path, std::string* out) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Reads to the end of the stream instead of asking for the size first, because files under
    // /proc report a size of 0.
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return false;
    *out = s.str();
    return true;
}

std::string Trim(std::string_view s) {
    // The range [b, e) shrinks from both ends; blank input ends with b == e and gives an empty
    // string. The casts matter because isspace is undefined for negative char values.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "aa:bb:cc:dd:ee:ff" to six bytes.
bool ParseMac(std::string_view text, std::vector<uint8_t>* out) {
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < text.size()) {
        // Both digits are checked before the conversion, so std::stoi cannot throw here. A lone
        // digit, as in "aa:b", fails on the length test.
        if (i + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
        if (i < text.size()) {
            if (text[i] != ':') return false;
            ++i;
        }
    }
    if (bytes.size() != 6) return false;
    *out = std::move(bytes);
    return true;
}

// The value of the first line "key<blanks>:<value>" of a /proc file.
std::string ProcField(const std::string& text, std::string_view key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The whole trimmed key must match, so "cpu" does not match "cpu MHz". The first match
        // wins even when its value is empty, and later colons stay in the value.
        if (Trim(std::string_view(line).substr(0, colon)) == key) return Trim(std::string_view(line).substr(colon + 1));
    }
    return {};
}

CString Text(const std::string& utf8) { return CString::FromUtf8(utf8); }

// Null selects the system identity. The pointer is borrowed: nothing here deletes it, so an
// installed object must outlive its use.
std::atomic<MachineIdentity*> g_identity{nullptr};

}  // namespace

bool ParseOsReleaseLine(std::string_view line, std::string* key, std::string* value) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') return false;
    size_t eq = trimmed.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    *key = Trim(std::string_view(trimmed).substr(0, eq));
    // This string owns the characters that `raw` views below, so it has to stay alive until the
    // value is built.
    std::string rawValue = Trim(std::string_view(trimmed).substr(eq + 1));
    std::string_view raw = rawValue;
    std::string v;
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
        char quote = raw[0];
        // Stops at the matching quote and ignores what follows it; without a closing quote the
        // rest of the line is taken. The double-quoted text "a\"b" gives a"b, while in single
        // quotes the backslash is kept.
        for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
            if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
            v.push_back(raw[i]);
        }
    } else {
        v = std::string(raw);
    }
    *value = std::move(v);
    return true;
}

// Normalises the root to end in "/", so Path can simply append: "/tmp/fx" becomes "/tmp/fx/", and
// relative paths must not start with a slash.
SystemIdentity::SystemIdentity(std::string root) : root_(std::move(root)) {
    if (root_.empty()) root_ = "/";
    if (root_.back() != '/') root_.push_back('/');
}

std::string SystemIdentity::Path(const char* relative) const { return root_ + relative; }

std::vector<uint8_t> SystemIdentity::MacAddress() const {
    struct Candidate {
        bool hasDevice;
        std::string name;
        std::vector<uint8_t> mac;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    // With the error code, a missing folder yields an empty loop instead of an exception. The
    // order of entries is unspecified, which is why candidates are collected and compared
    // afterwards.
    for (const auto& entry : fs::directory_iterator(Path("sys/class/net"), ec)) {
        std::string dir = entry.path().string();
        std::string name = entry.path().filename().string();
        std::string text;
        if (ReadFile(dir + "/type", &text) && std::atoi(Trim(text).c_str()) == kLoopbackType) continue;
        // Catches the loopback by name when its "type" file could not be read.
        if (name == "lo") continue;
        std::vector<uint8_t> mac;
        if (!ReadFile(dir + "/address", &text) || !ParseMac(Trim(text), &mac)) continue;
        // An interface without a real hardware address can report zeros, which would identify
        // nothing.
        if (std::all_of(mac.begin(), mac.end(), [](uint8_t b) { return b == 0; })) continue;
        std::error_code ec2;
        candidates.push_back({fs::exists(dir + "/device", ec2), name, std::move(mac)});
    }
    if (candidates.empty()) return {};
    // A device-backed interface beats a virtual one before names count: eth0 with a device wins
    // over docker0 without one, although "docker0" sorts first.
    auto best = std::min_element(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.hasDevice != b.hasDevice) return a.hasDevice;
        return a.name < b.name;
    });
    return best->mac;
}

CString SystemIdentity::BoardUuid() const {
    std::string text;
    // The firmware file is commonly readable by root only, so an ordinary user normally gets the
    // machine id. A blank file falls through as well.
    if (ReadFile(Path("sys/class/dmi/id/product_uuid"), &text)) {
        std::string uuid = Trim(text);
        if (!uuid.empty()) return Text(Upper(uuid));
    }
    return Text(Upper(MachineIdAsUuid()));
}

CString SystemIdentity::MachineId() const { return Text(MachineIdAsUuid()); }

// /etc/machine-id (32 hexadecimal digits) as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case.
std::string SystemIdentity::MachineIdAsUuid() const {
    std::string text;
    if (!ReadFile(Path("etc/machine-id"), &text)) return {};
    std::string id = Trim(text);
    // The length and digit checks come first because the fixed substr offsets below rely on
    // exactly 32 characters.
    if (id.size() != 32 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return {};
    }
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Groups of 8, 4, 4, 4 and 12 digits: 0123456789abcdef0123456789abcdef becomes
    // 01234567-89ab-cdef-0123-456789abcdef.
    return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
           id.substr(20);
}

CString SystemIdentity::HostName() const {
    std::string name;
    if (ReadFile(Path("proc/sys/kernel/hostname"), &name)) {
        name = Trim(name);
    } else if (root_ == "/") {
        char buffer[256] = {};
        // One byte is held back so that the zeroed buffer stays terminated even if the name is cut
        // off.
        if (gethostname(buffer, sizeof buffer - 1) == 0) name = buffer;
    }
    // "pc7.lan" gives "pc7"; without a dot, find returns npos and substr keeps the whole name.
    return Text(name.substr(0, name.find('.')));
}

CString SystemIdentity::LocalIpv4() const {
    struct ifaddrs* list = nullptr;
    std::string best, bestName;
    if (getifaddrs(&list) == 0) {
        for (struct ifaddrs* a = list; a; a = a->ifa_next) {
            // getifaddrs lists an interface once per address, of any family, and an entry may have
            // no address at all.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
            char text[INET_ADDRSTRLEN] = {};
            auto* in = reinterpret_cast<const struct sockaddr_in*>(a->ifa_addr);
            if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
            std::string name = a->ifa_name ? a->ifa_name : "";
            // The strict comparison keeps the first listed address when one interface has several.
            // Names compare as text, so "eth10" comes before "eth2".
            if (best.empty() || name < bestName) {
                best = text;
                bestName = name;
            }
        }
        freeifaddrs(list);
    }
    return Text(best.empty() ? "127.0.0.1" : best);
}

CString SystemIdentity::OsName() const {
    std::string text;
    if (!ReadFile(Path("etc/os-release"), &text) && !ReadFile(Path("usr/lib/os-release"), &text)) {
        return CString(u"Linux");
    }
    std::istringstream in(text);
    std::string line, key, value, name = "Linux";
    while (std::getline(in, line)) {
        // An empty NAME keeps the "Linux" default, and a repeated one replaces the earlier value.
        if (ParseOsReleaseLine(line, &key, &value) && key == "NAME" && !value.empty()) name = value;
    }
    return Text(name);
}

CString SystemIdentity::OsVersion() const {
    std::string text;
    if (!ReadFile(Path("etc/os-release"), &text) && !ReadFile(Path("usr/lib/os-release"), &text)) {
        return CString();
    }
    std::istringstream in(text);
    std::string line, key, value, version, versionId;
    while (std::getline(in, line)) {
        if (!ParseOsReleaseLine(line, &key, &value)) continue;
        if (key == "VERSION") version = value;
        if (key == "VERSION_ID") versionId = value;
    }
    // The descriptive form is preferred, "12 (bookworm)" over "12"; VERSION_ID serves when VERSION
    // is absent or empty.
    return Text(!version.empty() ? version : versionId);
}

CString SystemIdentity::ProcessorName() const {
    std::string text;
    if (!ReadFile(Path("proc/cpuinfo"), &text)) return CString();
    // The field names differ between processor architectures. They are tried in order of
    // preference, each over the whole text, so the position in the file does not matter between
    // keys.
    for (const char* key : {"model name", "Hardware", "cpu model", "Processor", "cpu"}) {
        std::string value = ProcField(text, key);
        if (!value.empty()) return Text(value);
    }
    return CString();
}

uint64_t SystemIdentity::TotalMemoryBytes() const {
    std::string text;
    if (ReadFile(Path("proc/meminfo"), &text)) {
        std::string value = ProcField(text, "MemTotal");  // "16316412 kB"
        // strtoull stops at the blank before the unit, and kB here means 1024 bytes: 16316412
        // gives 16708005888.
        if (!value.empty()) return std::strtoull(value.c_str(), nullptr, 10) * 1024;
    }
    if (root_ == "/") {
        struct sysinfo info {};
        // totalram counts units of mem_unit bytes; widening before the multiplication avoids
        // overflow where long has 32 bits.
        if (sysinfo(&info) == 0) return static_cast<uint64_t>(info.totalram) * info.mem_unit;
    }
    return 0;
}

MachineIdentity& GetMachineIdentity() {
    MachineIdentity* identity = g_identity.load(std::memory_order_acquire);
    if (identity) return *identity;
    // Built on first use, which the language makes thread-safe, and never destroyed, so the
    // reference stays valid during exit.
    static SystemIdentity* system = new SystemIdentity("/");
    return *system;
}

// The release store pairs with the acquire load in GetMachineIdentity, so a thread that sees the
// pointer also sees the finished object.
void SetMachineIdentityForTesting(MachineIdentity* identity) { g_identity.store(identity, std::memory_order_release); }

void ConnectIdentityToRegistry() {
    // The lambdas look the identity up when they run, so one installed after this call is still
    // honoured.
    SetRegistrySystemValueSource(RegistrySystemValue::MachineGuid, [] { return GetMachineIdentity().MachineId(); });
    SetRegistrySystemValueSource(RegistrySystemValue::ProcessorName,
                                 [] { return GetMachineIdentity().ProcessorName(); });
}

}  // namespace platform
