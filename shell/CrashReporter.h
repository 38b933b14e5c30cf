// The crash reporter: dumps of crashes in "SYS\DMP" under the program folder, recorded in the encrypted
// dump list "dmp.list", reported to the crash-report service (a form post to "/exception" and a
// multipart upload of the dump to "/upload"), resent at the next start while their upload has not
// succeeded, and cleared out after three days or beyond 30 dumps.
//
// A crash is caught out of process (platform/CrashCapture.h): the program starts its crash handler at
// start-up (InstallCrashFilter) and keeps it told what a report carries (SendCrashReportInfo); the
// handler writes the dump and runs the report (CrashHandlerProcess.h). At start-up the program checks
// the list on a worker thread (DumpCheckThread). Both processes change the list only under its file
// lock, re-reading it first and replacing it whole (temporary file and rename), so their writes never
// interleave and neither loses the other's entries.
//
// Reports go over https only, redirects included: a base address that is not https, or a redirect to
// an address that is not, is refused (the reason goes to the diagnostics) and the report counts as not
// sent. Such a dump is not offered to that base again: its list entry keeps the refused base
// ("refusedbase"), and the start-up check sends it only once the crash-report base has changed.
//
// The feedback dialog tells the user whether the report was sent and, when not, why. Feedback that
// cannot be sent is kept with its dump's entry ("feedback") and sent by the start-up check after the
// dump. Old lists, without these members, read as before, and older programs keep the members.
//
// The dump folder, the dumps and the list are the user's alone (0700 and 0600): a dump holds whatever the
// program had in memory, and the list keeps the login id and, until it is sent, the feedback the user
// typed (name, phone, e-mail, description) under a key that is the same in every installation.
//
// Only regular files in the dump folder are read (never a link, device or pipe), each at most the size
// a dump of the handler can have, and a dump is streamed, never held in memory whole; a dump list
// larger than any the reporter writes is replaced.
//
// Diagnostics go to the standard output. They name dumps, never their contents, and never what the user
// typed into the feedback dialog's name, phone and e-mail fields. A failed upload is worded in the
// user's terms, followed by the detail. The list of modules left out of a dump goes to the
// application log instead: it runs to hundreds of lines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "service/MyCurl.h"

struct WIN32_FIND_DATA;

namespace platform {
class WorkerContext;
struct CrashEvent;
}  // namespace platform

// Writes a diagnostic of the crash reporter to the standard output, at once.
void WriteCrashDiagnostic(const std::string& text);

// The product code every report carries.
inline constexpr char kCrashProductCode[] = "PLNX";

// The largest dump file read: larger than any dump the handler writes (its stacks and referenced
// memory are bounded), so a larger file in the dump folder is no dump of ours.
inline constexpr uint64_t kMaxDumpBytes = 64ull << 20;
// The largest dump list read; a larger one is replaced by the next write.
inline constexpr uint64_t kMaxDumpListBytes = 1ull << 20;

// What became of a report (a dump's upload, or a feedback) sent to the crash-report service.
enum class CrashSendOutcome {
    kSent,              // the service took it
    kNotSecure,         // its address, or where a redirect led, is not https: nothing went there
    kConnectionFailed,  // no answer of the service (connection, certificate, an error status)
    kNotAccepted,       // the service answered, but not that it took the report
};

// What a report that was not sent says, in the user's terms.
inline constexpr char16_t kUploadFailedText[] =
    u"錯誤報告上傳失敗，與錯誤報告伺服器連線發生錯誤，下次啟動時將重新傳送。";
inline constexpr char16_t kUploadNotSecureText[] =
    u"錯誤報告未傳送，錯誤報告伺服器的位址不安全(不是 https)，為保護您的資料，待伺服器位址變更後才會重新傳送。";
inline constexpr char16_t kUploadNotAcceptedText[] =
    u"錯誤報告上傳失敗，錯誤報告伺服器未接受此報告，下次啟動時將重新傳送。";
// The text of an outcome; empty for kSent.
CString CrashSendOutcomeText(CrashSendOutcome outcome);

// The members a dump's list entry may have besides the nine of every entry: the base address whose
// https was refused (its address, or a redirect's), and a feedback form that could not be sent.
inline constexpr char kRefusedBaseKey[] = "refusedbase";
inline constexpr char kFeedbackKey[] = "feedback";

// What a report carries besides the dump, all UTF-8: the program's identity record (the OS text; three
// texts carried but never sent: processor, memory, screen; the three version texts of the program, the
// quote module and the trading module), the logged-in user's login id, the MAC text, and the first
// entry of the service information's crash-report list ("ex"), empty when it has none.
struct CrashReportInfo {
    std::array<std::string, 7> identity;
    std::string loginId;
    std::string mac;
    std::string serviceBase;

    // The compact JSON text that travels to the crash handler, and back.
    std::string Serialize() const;
    static bool Parse(std::string_view text, CrashReportInfo& info);
};

// The report info of this process now: `identity` with the login id, MAC text and "ex" list of the
// service information.
CrashReportInfo CollectCrashReportInfo(const std::array<std::string, 7>& identity);

// ---- Start-up ------------------------------------------------------------------------------------

// Starts the crash handler (this program's executable with the handler switch) and catches fatal
// signals. False when it cannot be started; the program then runs without crash reports.
bool InstallCrashFilter();
// Tells the crash handler what a report of a crash from now on carries.
void SendCrashReportInfo(const CrashReportInfo& info);

// ---- Paths ----------------------------------------------------------------------------------------

struct DumpPaths {
    CString folder;       // "%s\SYS\DMP" of the program folder, made the user's alone (0700) when missing or not
    CString list;         // "%s\dmp.list" in it
    std::string baseUrl;  // the crash-report service's base address
};

// The paths, recomputed at every use. `serviceBase`: the "ex" entry of the service information; when
// empty, [CrashReport] "BaseUrl" of "SYS\SET\SystemSetting.ini", else the built-in base.
DumpPaths GetDumpPaths(const std::string& serviceBase);
// Makes the dump folder and every file in it the user's alone (0700 and 0600), also the folder, dumps
// and list an older program left readable by everyone (0755 and 0644): at start-up, before any window,
// so that no older dump or list stays open to others until a crash or the start-up check writes there.
void RestrictDumpFolder();
// The built-in base address of the crash-report service.
std::string DefaultCrashReportBase();
// The address of a report: base + path (such as "/upload"). False, with the reason written to the
// diagnostics, when the base is not an https address: reports go over https only.
bool CrashReportUrl(const std::string& baseUrl, const char* path, std::string& url);

// "<yyyymmdd>_<hhmmss>.dmp" and "<yyyymmdd>" of a local time.
CString DumpFileName(const SYSTEMTIME& local);
std::string DumpDate(const SYSTEMTIME& local);
// Creates the dump file of that name in the dump folder for writing, the user's alone (0600), never over
// a file or link already there. The descriptor, or -1 with errno.
int CreateDumpFile(const DumpPaths& paths, const CString& name);

// ---- The dump list ----------------------------------------------------------------------------------

// MD5 of the bytes as 32 lower-case hex digits.
void Md5OfFile(const void* data, size_t length, CString& out);

// The list's cipher: AES-256-CBC with the key and IV of the cipher settings; the plain text is the
// JSON text with its terminating zero, filled with zeros to a multiple of 16. Decryption refuses data
// whose size is not a multiple of 16 (or is empty) and gives the text up to the first zero.
size_t EncryptDumpList(const std::string& text, std::string& out);
bool DecryptDumpList(const std::string& data, std::string& out);

// The decrypted list: one member per dump, named by its file name, with "state", "date", "code",
// "loginid", "os", "mac", "qv", "quote" and "ordrix". Members it does not know are kept as they are.
class CDumpList {
public:
    CDumpList();
    ~CDumpList();
    CDumpList(const CDumpList&) = delete;
    CDumpList& operator=(const CDumpList&) = delete;

    // Decrypts and parses the file's bytes; anything that is no such list leaves it empty (false).
    bool Load(const std::string& fileBytes);
    void Clear();
    // The compact JSON text.
    std::string Json() const;

    // Adds (or replaces) the member `name` with "state" false.
    void AddDumpEntry(const SUploadFormInfo& form, const std::string& date, const std::string& name,
                      const std::string& loginId);
    // "state" of the member becomes true when the member and its "state" exist.
    bool SetDumpState(const std::string& name);
    // Removes the member; false when there was none.
    bool Remove(const std::string& name);
    // Sets a text value of a member, or removes it; false when the member is missing (or, when
    // removing, has no such value).
    bool SetText(const std::string& name, const char* key, const std::string& value);
    bool RemoveKey(const std::string& name, const char* key);

    // The member names, in the list's order.
    std::vector<std::string> Names() const;
    bool Has(const std::string& name) const;
    // A text value of a member (false when the member or key is missing or is no text).
    bool GetText(const std::string& name, const char* key, std::string& out) const;
    // Its "state" (false when missing or no boolean).
    bool GetState(const std::string& name, bool& out) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Encrypts and writes the list over "dmp.list" (temporary file and rename), the user's alone (0600). The
// caller holds the list's lock (UpdateDumpList does). False when it cannot be written.
bool WriteDumpList(const CString& listPath, const CDumpList& list);
// Reads the list (an unreadable or damaged file gives an empty list). `replace`, when given, is set
// when the file is there but is no list to read at all (larger than kMaxDumpListBytes, a link or no
// regular file), so that it is replaced at once.
void ReadDumpList(const CString& listPath, CDumpList& list, bool* replace = nullptr);
// Under the list's lock: reads the list, lets `change` change it, and writes it back when `change`
// returns true or the file must be replaced. False when the lock cannot be taken or the write fails.
bool UpdateDumpList(const CString& listPath, const std::function<bool(CDumpList&)>& change);

// Removes the member and deletes the file "%s\%s" (dump folder, name).
void RemoveDump(const DumpPaths& paths, CDumpList& list, const std::string& name);

// The local day number (days since 1970-01-01) of a date, and of a "yyyymmdd" text (-1 when it is
// no such date).
int64_t LocalDayNumber(int year, int month, int day);
int64_t DayNumberOfDate(const std::string& yyyymmdd);
// Today's local day number.
int64_t TodayDayNumber();

// The sort order of dump files: true when a's last write is earlier than b's.
bool CompareDumpTime(const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b);
// Deletes every dump file whose last write was before `cutoffDay`, then the oldest beyond 30, each
// with RemoveDump ("Delete dmp: %s"). True when any was deleted.
bool PruneDumps(const DumpPaths& paths, CDumpList& list, int64_t cutoffDay);

// ---- Reports ---------------------------------------------------------------------------------------

// "ErrorCode: 0x%x" with the dump's exception code (the signal), followed on the next line by the
// signal's description when it has one. False when the dump has no exception stream.
bool GetExceptionText(const std::string& dumpBytes, CString& out);

// What the reporter takes from a dump file.
struct DumpFileFacts {
    std::string md5;  // of the whole file, 32 lower-case hex digits
    bool hasException = false;
    CString exceptionText;  // GetExceptionText's text when the dump has an exception stream
};
// Reads a dump file without holding it in memory: only a regular file (not a link, device or pipe) of
// at most kMaxDumpBytes is read, its MD5 taken piece by piece and its exception stream read where the
// directory says. False, with the reason in `why`, when the file cannot be used.
bool ReadDumpFile(const std::string& nativePath, DumpFileFacts& facts, std::string& why);

// The exception form post to base + "/exception"; `body` receives the form text that was posted.
void PostExceptionReport(const CrashReportInfo& info, const std::string& reportText, const std::string& md5,
                         const std::string& baseUrl, std::string& body);
// The multipart upload to base + "/upload"; kSent when the service answered {"code":"0000"}. A dump
// not sent writes "crash report upload error: " with the user's text (CrashSendOutcomeText) and then
// the detail.
CrashSendOutcome UploadDump(const SUploadFormInfo& form, const std::string& baseUrl);
// The feedback form post to base + "/feedback"; kSent when the service answered with a status below
// 400. The form itself (the user's name, phone and e-mail in it) is never written out.
CrashSendOutcome PostFeedback(const std::string& form, const std::string& baseUrl);
// Keeps a feedback form that could not be sent in its dump's entry, for the start-up check to send
// after the dump; `refusedBase`, when not empty, is the base refused as not https. False when the list
// has no such entry or cannot be written.
bool KeepFeedback(const CString& listPath, const std::string& dumpName, const std::string& form,
                  const std::string& refusedBase);
// The service's reply to an upload says it is done: a JSON object whose "code" is the text "0000".
bool UploadReplySaysDone(const std::string& reply);

// The form of a dump: MD5, path, product code, MAC, report text, OS, three empty texts, versions.
SUploadFormInfo MakeUploadForm(const CrashReportInfo& info, const std::string& md5, const std::string& path,
                               const std::string& reportText);
// "LoginID: %s\n\n%s".
std::string MakeReportText(const std::string& loginId, const CString& exceptionText);

// The result of reporting a written dump.
struct CrashReportResult {
    std::string md5;
    std::string exceptionBody;  // the exception form that was posted
    bool uploaded = false;
    CrashSendOutcome upload = CrashSendOutcome::kConnectionFailed;  // what became of the upload
};

// The steps after the dump is written: reads it, words its exception, records it in the list, posts
// the exception form, uploads it and records the upload. False when the dump cannot be read.
bool ReportCrashDump(const DumpPaths& paths, const CString& dumpName, const std::string& date,
                     const CrashReportInfo& info, CrashReportResult& result);

// The start-up check: resends the dumps whose upload failed (unless the base was refused as not https
// and has not changed since), then the feedback kept with them, and clears out old ones. `context`, when
// given, is the worker's: a stop request ends the check before its next upload and before it writes.
void DumpCheckThread(const CrashReportInfo& info, const platform::WorkerContext* context = nullptr);

// The module filter of the dump: modules that no stack word or register points into are left out.
// A crashed program has hundreds of them (every library it loaded): they are counted, and said once.
class DumpModuleFilter {
public:
    void operator()(const std::string& path, uint32_t& writeFlags);
    // One line on the application log, at 'D': "[Crash]Excluding <n> of <m> modules from the dump: no
    // stack word or register points into them".
    void WriteSummary() const;

private:
    int modules_ = 0;
    int excluded_ = 0;
};
