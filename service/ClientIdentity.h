// ClientIdentity: the texts with which every request of the shell identifies the client (product,
// application version, platform, machine), the forms in which each request sends them, the stored
// computer key and the digest of a member password.
//
// The machine texts come from the platform's machine identity (platform/Identity.h), which tests
// replace. Start-up sets the OS name before the update dialog, InitClientIdentity fills the machine and
// product texts when the update dialog starts, and start-up sets the version texts and the computer
// key after it. Every text is kept under one lock and handed out as a copy, so request workers that
// run at the same time (and store the fresh local address) never race each other or the UI thread.
#pragma once

#include <mutex>

#include "platform/String.h"
#include "platform/Types.h"

class ClientIdentity {
public:
    // The folder of the program ("%s\USER\UPDATE\UpdateNote.ini" and the like are formed from it).
    CString ProgramFolder() const;
    // "39", sent as "app_ver".
    CString AppVersion() const;
    // Twelve upper-case hexadecimal digits of the first network adapter's address; empty without one.
    CString MacText() const;
    // The computer's short name (sent as "device_mode").
    CString DeviceName() const;
    // The operating system's name (sent as "platform_os"), and the copy taken when the identity was
    // filled, which some requests send instead.
    CString OsName() const;
    CString OsCopy() const;
    // The program's product version, and the version name sent as "app_ver_name" (the product version,
    // ".", and the version of the file list).
    CString ProductVersion() const;
    CString AppVersionName() const;
    // The local address stored by the last request that looked it up.
    CString LocalIp() const;
    // The board UUID as stored: as read, until the first login-server request removes its dashes.
    CString BoardUuid() const;
    // The board UUID as read, dashes kept (the source of the computer key).
    CString BoardUuidWithDashes() const;
    CString ComputerKey() const;
    // "WINDOWS".
    CString Platform() const;

    // The device id: the MAC text immediately followed by the board UUID without dashes.
    CString DeviceId() const;
    // Looks the local address up now (GetLocalIpText), stores it and returns it: the "fresh" address.
    CString RefreshLocalIp();
    // The first login-server request removes every "-" from the stored board UUID.
    void StripBoardUuidDashes();

    // Values that start-up sets (the OS name before the update dialog, the others after it).
    void SetOsName(const CString& name);
    void SetProductVersion(const CString& version);
    // The exit-time update installs a newer executable and sends its version from then on.
    void SetAppVersion(const CString& version);
    void SetAppVersionName(const CString& name);
    void SetComputerKey(const CString& key);

private:
    friend BOOL InitClientIdentity();
    friend void GetBoardUuid();
    friend void ResetClientIdentityForTesting();

    mutable std::mutex mutex_;
    CString programFolder_;
    CString appVersion_;
    CString macText_;
    CString deviceName_;
    CString osName_;
    CString osCopy_;
    CString productVersion_;
    CString appVersionName_;
    CString localIp_;
    CString boardUuid_;
    CString boardUuidWithDashes_;
    CString computerKey_;
    CString platform_;
};

// The process-wide identity (created on first use, never destroyed).
ClientIdentity& GetClientIdentity();

// Fills the identity: program folder, connection environment settings ("SYS\SET\CoverEnvir.ini"),
// the folders "USER" and "USER\UPDATE", app version, MAC text, board UUID, device name, platform and the
// OS copy; and in ZRN::_ZRN `mac_text`, `hid` (MAC text, "_", the first five and the last five
// characters of the board UUID), `pid` and `app_key`. A text that cannot be read stays empty; the
// result is TRUE in every case.
BOOL InitClientIdentity();

// The host's own IPv4 address in dotted form, "127.0.0.1" when the machine has none. The "ip" of the
// login requests.
CString GetLocalIpText();

// Reads the board UUID of the machine into both UUID texts of the identity. The stored text is emptied
// first; when the machine has none, the dash-keeping text keeps what it had.
void GetBoardUuid();

// The application key: a reverse-domain text of the product, sent as "app_key". A setting of the
// deployment ([Service] "AppKey" of "SYS\SET\SystemSetting.ini"), read once on first use; a value
// that is not of that form is logged and the built-in default used.
CString GetApplicationKey();
inline constexpr char16_t kDefaultApplicationKey[] = u"com.vornel.plnx";
// Replaces the key in force (nullptr: read the setting again on the next use).
void SetApplicationKeyForTesting(const CString* key);

// For tests: the identity as before it was first filled, every text empty (the board UUID a machine
// without one keeps, too).
void ResetClientIdentityForTesting();

// Writes the computer key to [ComputerKey] "key" of "%s\USER\SET\UserEnvir.ini" (program folder).
// A failed write is ignored: the key is chosen again at every start.
void SaveComputerKey(CString key);

// The digest sent as "upw" by the member login: the password in the ANSI code page, its bytes up to
// the first zero hashed with SHA-512, in base64 (88 characters).
CString DigestPassword(CString password);

// The requests whose identity forms differ; each sends "hid" and, where its form has one, "mac",
// "ip" and "app_ver_name".
enum class IdentityRequest {
    HttpTPLogin,
    TCPTPLogin,
    TCPTPKeyLogin,
    TCPLogin,
    TCPRequestOtp,
    TCPOtpLogin,
    TCPConfirmLogin,
    TCPTryLogin,
    HttpUseTimeLog,
    TCPUseTimeLog,
    TCPPortfolio,         // TCPGetPortfolio and TCPSetPortfolio
    QueuedMemberRequest,  // the queued requests 168, 169, 214, 228 and 229
};

// The identity values one request sends. A member the request does not send is empty.
struct RequestIdentity {
    CString hid;
    CString mac;
    CString ip;
    CString app_ver_name;
};

// The forms of the request: "hid" is the MAC text or the device id; "ip" is looked up afresh (and
// stored) or the last stored one; "app_ver_name" is the version name or the product version.
RequestIdentity IdentityForRequest(IdentityRequest request);
