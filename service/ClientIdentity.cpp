/*
 * Keeps the texts by which the client names itself and its machine, and picks the ones each
 * service request carries. InitClientIdentity fills the shared ClientIdentity from the machine and
 * the program's constants, then copies some of them into the service records. Later calls read or
 * change single texts under the identity's mutex, and IdentityForRequest combines them by a table.
 * The application key has its own state and mutex and is read from the settings once. Password
 * digests and the saved computer key use none of this shared state.
 */
#include "service/ClientIdentity.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/ConnectEnvironment.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "platform/Files.h"
#include "platform/Identity.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "service/ServiceApi.h"
#include "service/ZRN.h"

namespace {

// The machine's short name as Windows gives its NetBIOS name: the host name up to its first ".", in
// upper case, at most 15 characters.
CString ShortComputerName(const CString& hostName) {
    // "office-workstation-7.local" loses ".local", is put in upper case and is cut to
    // "OFFICE-WORKSTAT".
    CString name = hostName.SpanExcluding(u".");
    name.MakeUpper();
    return name.Left(15);
}

// The first six bytes of the adapter address as twelve upper-case hexadecimal digits; empty without
// an adapter.
CString MacTextOf(const std::vector<uint8_t>& address) {
    CString text;
    // The check also guards the index 5 below; a shorter address gives an empty text, not a
    // partial one.
    if (address.size() >= 6) {
        text.Format(u"%02X%02X%02X%02X%02X%02X", address[0], address[1], address[2], address[3], address[4],
                    address[5]);
    }
    return text;
}

// hid of the service record: MAC text, "_", the first five and the last five characters of the UUID
// (a shorter UUID appears whole twice).
CString RecordHid(const CString& macText, const CString& uuid) { return macText + u"_" + uuid.Left(5) + uuid.Right(5); }

// Works on its own copy, so the caller's text keeps its dashes.
CString WithoutDashes(CString text) {
    text.Remove(u'-');
    return text;
}

// A reverse-domain name: at least two labels of ASCII letters, digits, "-" and "_" joined by ".".
bool IsReverseDomainName(const CString& text) {
    // Counts the labels closed by a dot; the last label has no dot and is judged by its length
    // after the loop. "org.sample" ends with 1 and 6 and passes, "sample" ends with 0 labels,
    // "org." ends with length 0, and "org..sample" fails at the second dot.
    int labels = 0;
    int labelLength = 0;
    for (char16_t ch : text.View()) {
        if (ch == u'.') {
            if (labelLength == 0) return false;
            ++labels;
            labelLength = 0;
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                   ch == u'-' || ch == u'_') {
            ++labelLength;
        } else {
            return false;
        }
    }
    return labelLength > 0 && labels >= 1;
}

// The application key in force, read from the settings on first use.
struct ApplicationKeyState {
    std::mutex mutex;
    // Kept apart from `key`, so that even an empty key set by a test counts as read.
    bool read = false;
    CString key;
};

ApplicationKeyState& ApplicationKey() {
    // Never deleted, so threads still running while the process exits can go on using the mutex
    // and the key.
    static ApplicationKeyState* const state = new ApplicationKeyState();
    return *state;
}

CString ReadApplicationKey() {
    char16_t value[256] = {};
    GetPrivateProfileString(u"Service", u"AppKey", u"", value, 256,
                            platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini");
    CString key(value);
    // A missing or empty entry is normal and falls back silently; only a malformed one is logged.
    if (key.IsEmpty()) return kDefaultApplicationKey;
    if (!IsReverseDomainName(key)) {
        foundation::QueueLogLine(
            u"SystemSetting.ini [Service] AppKey is not a reverse-domain name; the built-in key is used.", u'E');
        return kDefaultApplicationKey;
    }
    return key;
}

}  // namespace

// Like the getters after it, returns a CString of its own made under the lock, so no reference to
// a guarded member leaves the class.
CString ClientIdentity::ProgramFolder() const {
    std::lock_guard lock(mutex_);
    return programFolder_;
}
CString ClientIdentity::AppVersion() const {
    std::lock_guard lock(mutex_);
    return appVersion_;
}
CString ClientIdentity::MacText() const {
    std::lock_guard lock(mutex_);
    return macText_;
}
CString ClientIdentity::DeviceName() const {
    std::lock_guard lock(mutex_);
    return deviceName_;
}
CString ClientIdentity::OsName() const {
    std::lock_guard lock(mutex_);
    return osName_;
}
CString ClientIdentity::OsCopy() const {
    std::lock_guard lock(mutex_);
    return osCopy_;
}
CString ClientIdentity::ProductVersion() const {
    std::lock_guard lock(mutex_);
    return productVersion_;
}
CString ClientIdentity::AppVersionName() const {
    std::lock_guard lock(mutex_);
    return appVersionName_;
}
CString ClientIdentity::LocalIp() const {
    std::lock_guard lock(mutex_);
    return localIp_;
}
CString ClientIdentity::BoardUuid() const {
    std::lock_guard lock(mutex_);
    return boardUuid_;
}
CString ClientIdentity::BoardUuidWithDashes() const {
    std::lock_guard lock(mutex_);
    return boardUuidWithDashes_;
}
CString ClientIdentity::ComputerKey() const {
    std::lock_guard lock(mutex_);
    return computerKey_;
}
CString ClientIdentity::Platform() const {
    std::lock_guard lock(mutex_);
    return platform_;
}

// Calculated anew on each call, so it follows changes of either text. MAC text "00AA11BB22CC" and
// UUID "1234-ABCD" give "00AA11BB22CC1234ABCD", whether or not the stored UUID has been stripped.
CString ClientIdentity::DeviceId() const {
    std::lock_guard lock(mutex_);
    return macText_ + WithoutDashes(boardUuid_);
}

// LocalIp returns what the latest call stored here and is empty before the first one.
CString ClientIdentity::RefreshLocalIp() {
    CString ip = GetLocalIpText();  // looked up without the lock held
    std::lock_guard lock(mutex_);
    localIp_ = ip;
    return ip;
}

void ClientIdentity::StripBoardUuidDashes() {
    std::lock_guard lock(mutex_);
    // `boardUuidWithDashes_` is left alone and keeps the original form. Repeating the call changes
    // nothing.
    boardUuid_.Remove(u'-');
}

// InitClientIdentity copies this name into `osCopy_`. A name set later reaches OsName but not
// OsCopy, so it has to be set before the initialisation to appear in both.
void ClientIdentity::SetOsName(const CString& name) {
    std::lock_guard lock(mutex_);
    osName_ = name;
}
// InitClientIdentity writes the built-in version over this one, so a different version has to be
// set after it.
void ClientIdentity::SetAppVersion(const CString& version) {
    std::lock_guard lock(mutex_);
    appVersion_ = version;
}
void ClientIdentity::SetProductVersion(const CString& version) {
    std::lock_guard lock(mutex_);
    productVersion_ = version;
}
void ClientIdentity::SetAppVersionName(const CString& name) {
    std::lock_guard lock(mutex_);
    appVersionName_ = name;
}
void ClientIdentity::SetComputerKey(const CString& key) {
    std::lock_guard lock(mutex_);
    computerKey_ = key;
}

ClientIdentity& GetClientIdentity() {
    static ClientIdentity* const identity = new ClientIdentity();
    return *identity;
}

// Reads the UUID from the machine again, which also brings back dashes that StripBoardUuidDashes
// had removed from `boardUuid_`.
void GetBoardUuid() {
    ClientIdentity& identity = GetClientIdentity();
    {
        // The lock covers only the clearing and is released before the machine look-up, so other
        // threads can read the identity meanwhile; they see an empty UUID until the new one is
        // stored.
        std::lock_guard lock(identity.mutex_);
        identity.boardUuid_.Empty();
    }
    CString uuid = platform::GetMachineIdentity().BoardUuid();
    if (uuid.IsEmpty()) return;
    std::lock_guard lock(identity.mutex_);
    identity.boardUuid_ = uuid;
    identity.boardUuidWithDashes_ = uuid;
}

// Calculates the machine texts first, stores them in one locked step and then publishes them to
// the service records. The result is TRUE in every case; a missing adapter or UUID just leaves its
// text empty.
BOOL InitClientIdentity() {
    CString folder = platform::GetProgramFolder();
    CSingletonManager::Instance()->GetInstance<CConnectEnvironment>()->LoadSettings(folder +
                                                                                    u"\\SYS\\SET\\CoverEnvir.ini");
    // The parent comes first, because CreateDirectory makes only the last level of a path.
    CreateDirectory(folder + u"\\USER");
    CreateDirectory(folder + u"\\USER\\UPDATE");

    const platform::MachineIdentity& machine = platform::GetMachineIdentity();
    CString macText = MacTextOf(machine.MacAddress());
    CString deviceName = ShortComputerName(machine.HostName());
    // Takes the identity's lock itself, so it has to run before the block below holds that lock.
    GetBoardUuid();

    ClientIdentity& identity = GetClientIdentity();
    CString uuid;
    {
        std::lock_guard lock(identity.mutex_);
        identity.programFolder_ = folder;
        identity.appVersion_ = service::kAppVersion;
        identity.macText_ = macText;
        identity.deviceName_ = deviceName;
        identity.platform_ = service::kPlatformText;
        identity.osCopy_ = identity.osName_;
        // Copied out so that the record update below needs no identity lock.
        uuid = identity.boardUuid_;
    }
    // Fetched before the records are opened for writing: the first call may read the settings file
    // and write a log line, and the callback should only assign finished values.
    CString appKey = GetApplicationKey();
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        records.info.mac_text = macText;
        records.info.hid = RecordHid(macText, uuid);
        records.info.pid = service::kProductCode;
        records.info.app_key = appKey;
    });
    return TRUE;
}

CString GetApplicationKey() {
    ApplicationKeyState& state = ApplicationKey();
    std::lock_guard lock(state.mutex);
    // The lock is held while the file is read, so threads arriving together wait for one read and
    // get the same key. Later edits of the settings file have no effect on a running process.
    if (!state.read) {
        state.key = ReadApplicationKey();
        state.read = true;
    }
    return state.key;
}

void SetApplicationKeyForTesting(const CString* key) {
    ApplicationKeyState& state = ApplicationKey();
    std::lock_guard lock(state.mutex);
    // A null `key` clears the state, so the next GetApplicationKey reads the settings again. A
    // given key is taken as it is, without the reverse-domain check.
    state.read = key != nullptr;
    state.key = key ? *key : CString();
}

void ResetClientIdentityForTesting() {
    ClientIdentity& identity = GetClientIdentity();
    std::lock_guard lock(identity.mutex_);
    // Covers the identity's texts only; the application key is reset through
    // SetApplicationKeyForTesting.
    for (CString* text :
         {&identity.programFolder_, &identity.appVersion_, &identity.macText_, &identity.deviceName_, &identity.osName_,
          &identity.osCopy_, &identity.productVersion_, &identity.appVersionName_, &identity.localIp_,
          &identity.boardUuid_, &identity.boardUuidWithDashes_, &identity.computerKey_, &identity.platform_}) {
        text->Empty();
    }
}

void SaveComputerKey(CString key) {
    CString folder = platform::GetProgramFolder();
    // A fresh program folder has no "USER\SET" yet; the profile write would not create it.
    CreateDirectory(folder + u"\\USER");
    CreateDirectory(folder + u"\\USER\\SET");
    WritePrivateProfileString(u"ComputerKey", u"key", key, folder + u"\\USER\\SET\\UserEnvir.ini");
}

CString DigestPassword(CString password) {
    std::string bytes = password.ToAnsi();
    // Only the bytes before the first null are hashed. A terminator or padding in the converted
    // text would otherwise change the digest.
    size_t length = strnlen(bytes.data(), bytes.size());
    unsigned char digest[SHA512_DIGEST_LENGTH];
    SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), length, digest);
    // Wipes the whole converted buffer, not just the hashed part. OPENSSL_cleanse is used because
    // a compiler may drop a plain memset on memory that is not read again.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    std::string text = Base64Encode(digest, sizeof(digest));
    OPENSSL_cleanse(digest, sizeof(digest));
    return CString::FromUtf8(text);
}

CString GetLocalIpText() {
    CString address = platform::GetMachineIdentity().LocalIpv4();
    // The loopback address stands in when the machine reports none, so callers never get an empty
    // text.
    if (address.IsEmpty()) return u"127.0.0.1";
    return address;
}

// Looks up which identity texts a request carries and fills just those. TCPUseTimeLog, for
// example, gets the device id as `hid`, the MAC text as `mac`, the stored address and the product
// version, whereas TCPRequestOtp gets only the device id.
RequestIdentity IdentityForRequest(IdentityRequest request) {
    enum class Hid { Mac, DeviceId };
    enum class Ip { None, Fresh, Stored };
    enum class Version { None, VersionName, ProductVersion };
    struct Form {
        Hid hid;
        bool mac;
        Ip ip;
        Version version;
    };
    // Indexed by the enumerator's value, so the rows have to stay in the order of IdentityRequest.
    static constexpr Form kForms[] = {
        /* HttpTPLogin */ {Hid::Mac, false, Ip::None, Version::VersionName},
        /* TCPTPLogin */ {Hid::Mac, false, Ip::Fresh, Version::VersionName},
        /* TCPTPKeyLogin */ {Hid::Mac, false, Ip::Fresh, Version::ProductVersion},
        /* TCPLogin */ {Hid::DeviceId, false, Ip::None, Version::VersionName},
        /* TCPRequestOtp */ {Hid::DeviceId, false, Ip::None, Version::None},
        /* TCPOtpLogin */ {Hid::DeviceId, true, Ip::Fresh, Version::VersionName},
        /* TCPConfirmLogin */ {Hid::DeviceId, true, Ip::Fresh, Version::VersionName},
        /* TCPTryLogin */ {Hid::DeviceId, false, Ip::Fresh, Version::VersionName},
        /* HttpUseTimeLog */ {Hid::Mac, true, Ip::Fresh, Version::ProductVersion},
        /* TCPUseTimeLog */ {Hid::DeviceId, true, Ip::Stored, Version::ProductVersion},
        /* TCPPortfolio */ {Hid::DeviceId, false, Ip::None, Version::None},
        /* QueuedMemberRequest */ {Hid::Mac, false, Ip::None, Version::None},
    };
    // Catches a missing or surplus row as long as QueuedMemberRequest is the last enumerator; it
    // cannot notice two rows that changed places.
    static_assert(std::size(kForms) == static_cast<size_t>(IdentityRequest::QueuedMemberRequest) + 1);
    const Form& form = kForms[static_cast<size_t>(request)];
    ClientIdentity& identity = GetClientIdentity();
    RequestIdentity values;
    values.hid = form.hid == Hid::Mac ? identity.MacText() : identity.DeviceId();
    if (form.mac) values.mac = identity.MacText();
    // Looking the address up also stores it, and that stored value is what a later request of the
    // Stored kind sends.
    if (form.ip == Ip::Fresh) values.ip = identity.RefreshLocalIp();
    if (form.ip == Ip::Stored) values.ip = identity.LocalIp();
    if (form.version == Version::VersionName) values.app_ver_name = identity.AppVersionName();
    if (form.version == Version::ProductVersion) values.app_ver_name = identity.ProductVersion();
    return values;
}
