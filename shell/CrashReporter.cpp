/*
 * Keeps crash dumps in an owner-only folder beside an encrypted JSON list of them, and sends dumps
 * and the user's feedback to an https address. After a crash, ReportCrashDump hashes the dump,
 * lists it, posts the exception form, uploads the file and marks the entry. DumpCheckThread later
 * goes through the list, resends what is still open and prunes what is old. CDumpList lives in
 * memory only; changes reach the disk through UpdateDumpList, which holds the file's lock from
 * reading to writing. The senders get their address from CrashReportUrl, which refuses anything
 * but https.
 */
#include "shell/CrashReporter.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/Aes256.h"
#include "foundation/CipherSettings.h"
#include "foundation/Log.h"
#include "foundation/Md5.h"
#include "foundation/StringHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/CrashCapture.h"
#include "platform/Files.h"
#include "platform/Minidump.h"
#include "platform/MinidumpWriter.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/String.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "service/ServiceJson.h"
#include "service/ZRN.h"

namespace {

constexpr char16_t kSettingsFile[] = u"SYS\\SET\\SystemSetting.ini";
constexpr char kBuiltInBase[] = "https://crashreport.invalid";
// Applied by PruneDumps to what is left after the age rule.
constexpr size_t kMaxDumps = 30;
// The day exactly three back is still kept: on day 100 the cutoff is 97, and day 96 is the newest
// to go.
constexpr int64_t kKeptDays = 3;

// A member name of the list is a dump's file name: a plain name, never a path.
bool IsPlainDumpName(const std::string& name) {
    // Names come from the list file and are joined to the dump folder, so a separator or ".."
    // would lead out of it. An embedded NUL would cut the name short in a C-string call.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string NativeOf(const CString& path) { return platform::ResolvePath(path); }

// "%s\SYS\DMP" of the program folder.
CString DumpFolder() { return platform::GetProgramFolder() + u"\\SYS\\DMP"; }

CString DumpFilePath(const DumpPaths& paths, const std::string& name) {
    return paths.folder + u"\\" + CString::FromUtf8(name);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, and char may be signed, hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Fits the configured key and IV to the sizes AES-256 takes: longer ones are cut, shorter ones
// filled up with zeros, so a 20-byte key ends in 12 zero bytes. Encryption and decryption both
// come through here; a change on one side would make existing lists unreadable.
void CipherKey(uint8_t key[32], uint8_t iv[16]) {
    foundation::CipherSettings settings = foundation::GetCipherSettings();
    std::memset(key, 0, 32);
    std::memset(iv, 0, 16);
    std::memcpy(key, settings.dumpListKey.data(), std::min<size_t>(32, settings.dumpListKey.size()));
    std::memcpy(iv, settings.dumpListIv.data(), std::min<size_t>(16, settings.dumpListIv.size()));
}

}  // namespace

void WriteCrashDiagnostic(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once, so the text is out even if the process ends right after.
    std::fflush(stdout);
}

// ---- The report info ------------------------------------------------------------------------------

std::string CrashReportInfo::Serialize() const {
    // The member names must match those Parse looks up. Strings are written with their lengths, so
    // an embedded NUL does not cut them.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("identity");
    writer.StartArray();
    for (const std::string& text : identity) writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    writer.EndArray();
    writer.Key("loginid");
    writer.String(loginId.c_str(), static_cast<rapidjson::SizeType>(loginId.size()));
    writer.Key("mac");
    writer.String(mac.c_str(), static_cast<rapidjson::SizeType>(mac.size()));
    writer.Key("ex");
    writer.String(serviceBase.c_str(), static_cast<rapidjson::SizeType>(serviceBase.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Fills a local object and moves it out at the end, so a false result leaves `info` untouched.
// Members that are missing or of another type stay empty and do not make the parse fail.
bool CrashReportInfo::Parse(std::string_view text, CrashReportInfo& info) {
    rapidjson::Document doc;
    if (!ParseJsonObject(text, doc)) return false;
    CrashReportInfo parsed;
    auto identity = doc.FindMember("identity");
    if (identity != doc.MemberEnd() && identity->value.IsArray()) {
        // Bounded by both sizes: a shorter array leaves the remaining places empty, a longer one
        // is cut off. A non-string element leaves its own place empty without shifting the others.
        for (rapidjson::SizeType i = 0; i < identity->value.Size() && i < parsed.identity.size(); ++i) {
            const auto& v = identity->value[i];
            if (v.IsString()) parsed.identity[i].assign(v.GetString(), v.GetStringLength());
        }
    }
    for (auto [key, target] :
         {std::pair{"loginid", &parsed.loginId}, std::pair{"mac", &parsed.mac}, std::pair{"ex", &parsed.serviceBase}}) {
        auto member = doc.FindMember(key);
        if (member != doc.MemberEnd() && member->value.IsString()) {
            target->assign(member->value.GetString(), member->value.GetStringLength());
        }
    }
    info = std::move(parsed);
    return true;
}

CrashReportInfo CollectCrashReportInfo(const std::array<std::string, 7>& identity) {
    CrashReportInfo info;
    info.identity = identity;
    // The values are copied inside the callback, so no reference to the records is kept after it
    // returns.
    ZRN::ReadServiceRecords([&info](const ZRN::ConstServiceRecords& records) {
        info.loginId = records.info.login_id.ToUtf8();
        info.mac = records.info.mac_text.ToUtf8();
        // Only the first address counts. With an empty list serviceBase stays empty, and
        // GetDumpPaths falls back to the settings file.
        if (!records.info.ex_list.empty()) info.serviceBase = records.info.ex_list.front().ToUtf8();
    });
    return info;
}

bool InstallCrashFilter() {
    std::string program = platform::ResolvePath(platform::GetProgramPath());
    if (program.empty()) return false;
    return platform::StartCrashCapture({program});
}

// Sent ahead of any crash: the handler process reports with the last context it has received.
void SendCrashReportInfo(const CrashReportInfo& info) { platform::SendCrashContext(info.Serialize()); }

// ---- Paths ----------------------------------------------------------------------------------------

std::string DefaultCrashReportBase() { return kBuiltInBase; }

bool CrashReportUrl(const std::string& baseUrl, const char* path, std::string& url) {
    url.clear();
    // The dump is the crashed process's memory and the forms carry the login id: never in the clear.
    static constexpr std::string_view kHttps = "https://";
    if (baseUrl.size() <= kHttps.size() || !EqualsIgnoringCase(baseUrl.substr(0, kHttps.size()), std::string(kHttps))) {
        WriteCrashDiagnostic("crash report not sent to " + std::string(path) +
                             ": the crash-report address is not https: " + baseUrl + "\n");
        return false;
    }
    url = baseUrl + path;
    return true;
}

DumpPaths GetDumpPaths(const std::string& serviceBase) {
    DumpPaths paths;
    paths.folder = DumpFolder();
    // The dumps hold whatever the program had in memory, the list what the user typed into the
    // feedback dialog: the folder is the user's alone, also one an older program made for everyone.
    platform::MakeOwnerOnlyFolder(NativeOf(paths.folder));
    paths.list = paths.folder + u"\\dmp.list";
    // The first non-empty address wins: the one from the service records, then BaseUrl of the
    // settings file, then the built-in one.
    if (!serviceBase.empty()) {
        paths.baseUrl = serviceBase;
    } else if (auto setting = platform::ReadProfileValue(kSettingsFile, u"CrashReport", u"BaseUrl");
               setting && !setting->empty()) {
        paths.baseUrl = WideToUtf8(*setting);
    } else {
        paths.baseUrl = kBuiltInBase;
    }
    return paths;
}

void RestrictDumpFolder() {
    const std::string folder = NativeOf(DumpFolder());
    // The loop below relies on nobody else being able to change the folder, so without that
    // guarantee the files are left alone.
    if (!platform::MakeOwnerOnlyFolder(folder)) return;
    // Regular files only, never through a link; the folder is the user's alone by now, so no one else
    // can put a link in a file's place meanwhile.
    std::error_code error;
    // The error_code forms end the loop on a failure instead of throwing.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unread;
        // symlink_status looks at the entry itself, not at a link's target. A failed query is not
        // a regular file either, so that entry is skipped.
        if (std::filesystem::is_regular_file(it->symlink_status(unread))) {
            platform::RestrictToOwner(it->path().string());
        }
    }
}

CString DumpFileName(const SYSTEMTIME& local) {
    CString name;
    // 9:07:02 gives "_090702.dmp" after the date. The resolution is one second: a second dump
    // within it gets the same name, and CreateDumpFile refuses it.
    name.Format(u"%S_%02d%02d%02d.dmp", DumpDate(local), local.wHour, local.wMinute, local.wSecond);
    return name;
}

std::string DumpDate(const SYSTEMTIME& local) {
    char date[16];
    // Padded with zeros to eight digits, the length DayNumberOfDate insists on.
    std::snprintf(date, sizeof(date), "%04d%02d%02d", local.wYear, local.wMonth, local.wDay);
    return date;
}

int CreateDumpFile(const DumpPaths& paths, const CString& name) {
    // A dump holds whatever the process had in memory: only its owner may read it.
    return open(NativeOf(paths.folder + u"\\" + name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
}

// ---- The dump list ----------------------------------------------------------------------------------

void Md5OfFile(const void* data, size_t length, CString& out) {
    // Hashes a buffer already in memory; ReadDumpFile does its own hashing, piece by piece from
    // the file.
    CMd5 md5;
    md5.Update(data, length);
    md5.Finalize();
    out = CString::FromUtf8(md5.HexDigest());
}

// Returns the size of the encrypted data, 0 meaning failure. Success cannot give 0, since the
// added NUL makes even an empty text fill one block.
size_t EncryptDumpList(const std::string& text, std::string& out) {
    std::string plain = text;
    plain.push_back('\0');
    // Fills up to whole 16-byte blocks: 15 characters and the NUL are exactly 16 bytes, while 16
    // characters make 17 and grow to 32.
    if (plain.size() % 16) plain.append(16 - plain.size() % 16, '\0');
    uint8_t key[32], iv[16];
    CipherKey(key, iv);
    SAes256Context context;
    Aes256Init(&context, key);
    out.assign(plain.size(), '\0');
    // The last argument counts blocks, not bytes: 32 bytes are 2.
    if (!Aes256CbcEncrypt(&context, reinterpret_cast<const uint8_t*>(plain.data()), iv,
                          reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(plain.size() / 16))) {
        out.clear();
        return 0;
    }
    return out.size();
}

// True means that whole blocks were decrypted, not that the text makes sense: with another key the
// result is garbage, and the JSON parse in CDumpList::Load has to reject it.
bool DecryptDumpList(const std::string& data, std::string& out) {
    out.clear();
    if (data.empty() || data.size() % 16) return false;
    uint8_t key[32], iv[16];
    CipherKey(key, iv);
    SAes256Context context;
    Aes256Init(&context, key);
    std::string plain(data.size(), '\0');
    if (!Aes256CbcDecrypt(&context, reinterpret_cast<const uint8_t*>(data.data()), iv,
                          reinterpret_cast<uint8_t*>(plain.data()), static_cast<int32_t>(data.size() / 16))) {
        return false;
    }
    // Assigned as a C string, so the text ends at the NUL that EncryptDumpList added and the
    // padding drops off.
    out.assign(plain.c_str());
    return true;
}

// The document is kept a JSON object from construction on, because the lookups and GetObject in
// the methods below require one.
struct CDumpList::Impl {
    rapidjson::Document doc;
    Impl() { doc.SetObject(); }
};

CDumpList::CDumpList() : impl_(std::make_unique<Impl>()) {}
CDumpList::~CDumpList() = default;

void CDumpList::Clear() { impl_->doc.SetObject(); }

bool CDumpList::Load(const std::string& fileBytes) {
    // Cleared first, so data that cannot be decrypted or parsed leaves an empty list, not the
    // previous one.
    Clear();
    std::string text;
    if (!DecryptDumpList(fileBytes, text)) return false;
    rapidjson::Document parsed;
    if (!ParseJsonObject(text, parsed)) return false;
    // Swaps the allocators along with the values, so the strings stay valid once `parsed` is
    // destroyed.
    impl_->doc.Swap(parsed);
    return true;
}

std::string CDumpList::Json() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    impl_->doc.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void CDumpList::AddDumpEntry(const SUploadFormInfo& form, const std::string& date, const std::string& name,
                             const std::string& loginId) {
    rapidjson::Document& doc = impl_->doc;
    auto& alloc = doc.GetAllocator();
    // AddMember does not look for duplicates; without this a repeated name would stand twice and
    // lookups would find the older entry.
    Remove(name);
    rapidjson::Value entry(rapidjson::kObjectType);
    auto text = [&alloc](const std::string& s) {
        // Copies the characters into the document's allocator, since the entry outlives the form.
        return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), alloc);
    };
    // False until the dump is uploaded; SetDumpState turns it to true. DumpCheckThread reads these
    // members back by name and drops an entry that lacks one it needs.
    entry.AddMember("state", false, alloc);
    entry.AddMember("date", text(date), alloc);
    entry.AddMember("code", text(form.md5), alloc);
    entry.AddMember("loginid", text(loginId), alloc);
    entry.AddMember("os", text(form.os), alloc);
    entry.AddMember("mac", text(form.mac), alloc);
    entry.AddMember("qv", text(form.version1), alloc);
    entry.AddMember("quote", text(form.version2), alloc);
    entry.AddMember("ordrix", text(form.version3), alloc);
    doc.AddMember(text(name), entry, alloc);
}

bool CDumpList::SetDumpState(const std::string& name) {
    // StringRef copies nothing, which is enough for a lookup that ends before `name` does.
    auto member = impl_->doc.FindMember(rapidjson::StringRef(name.c_str(), name.size()));
    if (member == impl_->doc.MemberEnd() || !member->value.IsObject()) return false;
    auto state = member->value.FindMember("state");
    if (state == member->value.MemberEnd()) return false;
    state->value.SetBool(true);
    return true;
}

// Adds or replaces one text of an existing entry. It does not create an entry, so false tells the
// caller that the dump is not listed.
bool CDumpList::SetText(const std::string& name, const char* key, const std::string& value) {
    auto member = impl_->doc.FindMember(rapidjson::StringRef(name.c_str(), name.size()));
    if (member == impl_->doc.MemberEnd() || !member->value.IsObject()) return false;
    auto& alloc = impl_->doc.GetAllocator();
    rapidjson::Value text(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), alloc);
    auto existing = member->value.FindMember(key);
    if (existing != member->value.MemberEnd()) {
        // Assignment in rapidjson moves: the member takes the new text and `text` is left null.
        existing->value = text;
    } else {
        // The key is copied too, so the document does not depend on the caller's pointer.
        member->value.AddMember(rapidjson::Value(key, alloc), text, alloc);
    }
    return true;
}

bool CDumpList::RemoveKey(const std::string& name, const char* key) {
    auto member = impl_->doc.FindMember(rapidjson::StringRef(name.c_str(), name.size()));
    if (member == impl_->doc.MemberEnd() || !member->value.IsObject()) return false;
    auto value = member->value.FindMember(key);
    // A missing key gives false, which lets DumpCheckThread tell that there is nothing to write.
    if (value == member->value.MemberEnd()) return false;
    member->value.EraseMember(value);
    return true;
}

bool CDumpList::Remove(const std::string& name) {
    // Erased, not removed: the other members keep their order.
    auto member = impl_->doc.FindMember(rapidjson::StringRef(name.c_str(), name.size()));
    if (member == impl_->doc.MemberEnd()) return false;
    impl_->doc.EraseMember(member);
    return true;
}

std::vector<std::string> CDumpList::Names() const {
    // Copies of the names, so the list can be changed while a caller goes through them.
    std::vector<std::string> names;
    for (const auto& member : impl_->doc.GetObject()) {
        names.emplace_back(member.name.GetString(), member.name.GetStringLength());
    }
    return names;
}

bool CDumpList::Has(const std::string& name) const {
    return impl_->doc.HasMember(rapidjson::StringRef(name.c_str(), name.size()));
}

// On false `out` keeps its old value; a member that is not a string counts as missing.
bool CDumpList::GetText(const std::string& name, const char* key, std::string& out) const {
    auto member = impl_->doc.FindMember(rapidjson::StringRef(name.c_str(), name.size()));
    if (member == impl_->doc.MemberEnd() || !member->value.IsObject()) return false;
    auto value = member->value.FindMember(key);
    if (value == member->value.MemberEnd() || !value->value.IsString()) return false;
    out.assign(value->value.GetString(), value->value.GetStringLength());
    return true;
}

bool CDumpList::GetState(const std::string& name, bool& out) const {
    auto member = impl_->doc.FindMember(rapidjson::StringRef(name.c_str(), name.size()));
    if (member == impl_->doc.MemberEnd() || !member->value.IsObject()) return false;
    auto value = member->value.FindMember("state");
    // Strict about the type: the text "true" is not a state, and DumpCheckThread drops such an
    // entry.
    if (value == member->value.MemberEnd() || !value->value.IsBool()) return false;
    out = value->value.GetBool();
    return true;
}

bool WriteDumpList(const CString& listPath, const CDumpList& list) {
    std::string encrypted;
    // A failed encryption returns before the file on disk is touched.
    if (EncryptDumpList(list.Json(), encrypted) == 0) return false;
    // The list's key is the program's own, the same in every installation: the file is the user's alone.
    return platform::ReplaceFileAtomically(NativeOf(listPath), encrypted, platform::FileAccess::OwnerOnly);
}

void ReadDumpList(const CString& listPath, CDumpList& list, bool* replace) {
    if (replace) *replace = false;
    std::string bytes;
    if (!platform::ReadRegularFileBytes(NativeOf(listPath), kMaxDumpListBytes, bytes)) {
        // These errors mean that what lies at the path is too large, a link or no regular file, so
        // the caller should write a new list over it. A list that does not exist yet is just
        // empty. errno is tested before any other call can change it.
        if (replace && (errno == EFBIG || errno == ELOOP || errno == EINVAL)) *replace = true;
        list.Clear();
        return;
    }
    list.Load(bytes);
}

bool UpdateDumpList(const CString& listPath, const std::function<bool(CDumpList&)>& change) {
    // Held until the function returns. Without it, a crash handler and the start-up check could
    // both read the old list, and the later write would lose the other's change.
    platform::FileWriteLock lock(NativeOf(listPath));
    if (!lock.Locked()) return false;
    CDumpList list;
    bool replace = false;
    ReadDumpList(listPath, list, &replace);
    // `change` stands first so that it runs in any case. When it reports no change the file is not
    // rewritten, unless it was unfit to read. True therefore does not mean that something was
    // changed.
    if (!change(list) && !replace) return true;
    return WriteDumpList(listPath, list);
}

// Changes the list in memory only; the caller has to write it. The entry goes whatever its name,
// the file only if the name is plain.
void RemoveDump(const DumpPaths& paths, CDumpList& list, const std::string& name) {
    list.Remove(name);
    if (IsPlainDumpName(name)) DeleteFile(DumpFilePath(paths, name));
}

// Counts in years that start in March, so the leap day comes last. For 1970-01-01, y is 1969, era
// 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t LocalDayNumber(int year, int month, int day) {
    // Days from civil (proleptic Gregorian), 1970-01-01 being day 0.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    // C++ division rounds towards zero; subtracting 399 makes it round down for negative years, so
    // -1 falls into era -1 and yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // March is month 0 and February 11. (153 * m + 2) / 5 is the number of days before month m: 31
    // for April, 61 for May.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, 719468 the distance from 1 March of
    // year 0 to day 0.
    return era * 146097 + doe - 719468;
}

// Gives -1 for text that is not eight digits or has a month or day out of range. With the digits
// checked first, std::stoi cannot throw. Days are not matched to the month: 30 February counts on
// into March.
int64_t DayNumberOfDate(const std::string& yyyymmdd) {
    if (yyyymmdd.size() != 8 ||
        !std::all_of(yyyymmdd.begin(), yyyymmdd.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    int year = std::stoi(yyyymmdd.substr(0, 4));
    int month = std::stoi(yyyymmdd.substr(4, 2));
    int day = std::stoi(yyyymmdd.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
    return LocalDayNumber(year, month, day);
}

int64_t TodayDayNumber() {
    // Local time, as in the dumps' dates and names, so ages are compared within one calendar.
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalDayNumber(now.wYear, now.wMonth, now.wDay);
}

bool CompareDumpTime(const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
    // Puts the oldest first, which is the end PruneDumps deletes from.
    return CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) < 0;
}

// Deletes by age first, then by number. Age is taken from the file's last write time, not from its
// name or entry, so a dump that is not listed goes too. The list changes in memory only; the
// result tells the caller whether there is something to write.
bool PruneDumps(const DumpPaths& paths, CDumpList& list, int64_t cutoffDay) {
    std::vector<WIN32_FIND_DATA> kept;
    bool deleted = false;
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile(paths.folder + u"\\*.dmp", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const int64_t seconds = platform::UnixNanosFromFileTime(found.ftLastWriteTime) / 1000000000LL;
            const std::tm local = platform::LocalTime(seconds);
            // tm_year counts from 1900 and tm_mon from 0. The cutoff day itself is kept.
            if (LocalDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) < cutoffDay) {
                const std::string name = CString(found.cFileName).ToUtf8();
                WriteCrashDiagnostic("Delete dmp: " + name + "\n");
                RemoveDump(paths, list, name);
                deleted = true;
            } else {
                kept.push_back(found);
            }
        } while (FindNextFile(find, &found));
        FindClose(find);
    }
    // Also keeps the unsigned subtraction below from wrapping. With 33 files left, the loop
    // removes indexes 0 to 2, the three oldest.
    if (kept.size() > kMaxDumps) {
        std::stable_sort(kept.begin(), kept.end(), CompareDumpTime);
        for (size_t i = 0; i < kept.size() - kMaxDumps; ++i) {
            const std::string name = CString(kept[i].cFileName).ToUtf8();
            WriteCrashDiagnostic("Delete dmp: " + name + "\n");
            RemoveDump(paths, list, name);
            deleted = true;
        }
    }
    return deleted;
}

// ---- Reports ---------------------------------------------------------------------------------------

namespace {

// Code 11, a segmentation fault on Linux, gives "ErrorCode: 0xb" and the C library's description
// on a second line. Codes from 1024 up, or without a description, give the first line alone.
CString ExceptionTextOfCode(uint32_t code) {
    CString text;
    text.Format(u"ErrorCode: 0x%x", code);
    // The C library's description of the signal stands in for the system's message table.
    const char* description = code < 1024 ? sigdescr_np(static_cast<int>(code)) : nullptr;
    if (description) text += u"\n" + CString::FromUtf8(description);
    return text;
}

}  // namespace

bool GetExceptionText(const std::string& dumpBytes, CString& out) {
    // Emptied first, so a dump without a readable exception leaves no old text behind.
    out.Empty();
    uint32_t code = 0;
    if (!platform::minidump::ReadExceptionCode(dumpBytes.data(), dumpBytes.size(), &code)) return false;
    out = ExceptionTextOfCode(code);
    return true;
}

// Checks, hashes and reads the exception code through one descriptor, so the facts belong to the
// same file even if the path comes to name another one meanwhile. On failure `why` holds the
// reason as the end of a sentence for the log.
bool ReadDumpFile(const std::string& nativePath, DumpFileFacts& facts, std::string& why) {
    facts = DumpFileFacts();
    const int fd = platform::OpenRegularFile(nativePath, kMaxDumpBytes);
    if (fd < 0) {
        why = errno == ELOOP    ? "it is a link"
              : errno == EINVAL ? "it is no regular file"
              : errno == EFBIG  ? "it is larger than a dump (" + std::to_string(kMaxDumpBytes) + " bytes)"
                                : std::string("it cannot be opened: ") + std::strerror(errno);
        return false;
    }
    CMd5 md5;
    // Read in pieces of 64 KiB, so a large dump is not held in memory as a whole.
    char piece[65536];
    uint64_t total = 0;
    for (;;) {
        ssize_t n = read(fd, piece, sizeof piece);
        // A signal interrupted the read before any data came; it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("it cannot be read: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // The limit was checked when the file was opened, but the file may have grown since, so
        // the bytes read are counted as well.
        if (total > kMaxDumpBytes) {
            why = "it grew larger than a dump while it was read";
            close(fd);
            return false;
        }
        md5.Update(piece, static_cast<size_t>(n));
    }
    md5.Finalize();
    facts.md5 = md5.HexDigest();
    uint32_t code = 0;
    // A dump without an exception still succeeds: hasException stays false, and DumpCheckThread
    // does not send such a file.
    facts.hasException = platform::minidump::ReadExceptionCodeFromFile(fd, total, &code);
    if (facts.hasException) facts.exceptionText = ExceptionTextOfCode(code);
    close(fd);
    return true;
}

void PostExceptionReport(const CrashReportInfo& info, const std::string& reportText, const std::string& md5,
                         const std::string& baseUrl, std::string& body) {
    // Built before the address is checked, because the feedback dialog is given this body even
    // when nothing was sent. Encoding the values keeps a "&" or "=" inside them from splitting a
    // field.
    body = std::string("id=") + kCrashProductCode + "&pl=PC&pn=" + PercentEncode(info.identity[4]) +
           "&vc=" + PercentEncode(info.identity[5]) + "&vn=" + PercentEncode(info.identity[6]) +
           "&pm=" + PercentEncode(md5) + "&os=" + PercentEncode(info.identity[0]) + "&st=" + PercentEncode(reportText) +
           "&im=" + PercentEncode(info.mac) + "&dev=PC";
    WriteCrashDiagnostic("crash report post exception: " + body + "\n");
    std::string url;
    if (!CrashReportUrl(baseUrl, "/exception", url)) return;
    std::string reply;
    CString error;
    // The outcome is only logged: a failed exception post does not hold up the dump upload that
    // follows it.
    CMyCurl::PostForm(url, CString::FromUtf8(body), reply, error);
    WriteCrashDiagnostic("\ncrash report exception response: " + reply + "\n");
}

CString CrashSendOutcomeText(CrashSendOutcome outcome) {
    switch (outcome) {
        case CrashSendOutcome::kSent:
            // Leaves the switch for the empty text below: a success has no message. Without a
            // default case, the compiler can warn about an outcome added later.
            break;
        case CrashSendOutcome::kNotSecure:
            return kUploadNotSecureText;
        case CrashSendOutcome::kConnectionFailed:
            return kUploadFailedText;
        case CrashSendOutcome::kNotAccepted:
            return kUploadNotAcceptedText;
    }
    return CString();
}

namespace {

// A request the client made, or refused to make, as the reporter counts it.
CrashSendOutcome TransferOutcome(int result, const CMyCurl::Outcome& outcome) {
    // Looked at first, since the result code alone would make a refused request count as a failed
    // connection.
    if (outcome.refusal != CMyCurl::Refusal::kNone) return CrashSendOutcome::kNotSecure;
    return result == CMyCurl::kOk ? CrashSendOutcome::kSent : CrashSendOutcome::kConnectionFailed;
}

void WriteUploadError(CrashSendOutcome outcome) {
    WriteCrashDiagnostic("crash report upload error: " + CrashSendOutcomeText(outcome).ToUtf8() + "\n");
}

}  // namespace

// Reports kSent only when the server's reply confirms it; a transfer that went through but was not
// confirmed is kNotAccepted. Each failure is written to the diagnostics.
CrashSendOutcome UploadDump(const SUploadFormInfo& form, const std::string& baseUrl) {
    std::string url;
    if (!CrashReportUrl(baseUrl, "/upload", url)) {
        WriteUploadError(CrashSendOutcome::kNotSecure);
        return CrashSendOutcome::kNotSecure;
    }
    std::string reply;
    CString error;
    CMyCurl::Outcome outcome;
    // TransferOutcome takes `outcome` by reference and so sees what UploadFile stored there; by
    // value it might be copied before the upload ran.
    const CrashSendOutcome sent = TransferOutcome(CMyCurl::UploadFile(url, form, reply, error, &outcome), outcome);
    if (sent != CrashSendOutcome::kSent) {
        WriteUploadError(sent);
        WriteCrashDiagnostic("crash report upload error detail: " + error.ToUtf8() + "\n");
        return sent;
    }
    WriteCrashDiagnostic("crash report upload Ack: " + reply + "\n");
    if (UploadReplySaysDone(reply)) return CrashSendOutcome::kSent;
    WriteUploadError(CrashSendOutcome::kNotAccepted);
    return CrashSendOutcome::kNotAccepted;
}

CrashSendOutcome PostFeedback(const std::string& form, const std::string& baseUrl) {
    std::string url;
    if (!CrashReportUrl(baseUrl, "/feedback", url)) return CrashSendOutcome::kNotSecure;
    std::string reply;
    CString error;
    CMyCurl::Outcome outcome;
    CrashSendOutcome sent =
        TransferOutcome(CMyCurl::PostForm(url, CString::FromUtf8(form), reply, error, &outcome), outcome);
    // Feedback is judged by the HTTP status, not by the reply's content: 404 is not accepted, 200
    // is sent.
    if (sent == CrashSendOutcome::kSent && outcome.status >= 400) sent = CrashSendOutcome::kNotAccepted;
    if (sent == CrashSendOutcome::kConnectionFailed || sent == CrashSendOutcome::kNotSecure) {
        WriteCrashDiagnostic("crash report feedback error: " + error.ToUtf8() + "\n");
    } else {
        WriteCrashDiagnostic("\ncrash report feedback response: " + reply + "\n");
    }
    return sent;
}

// Stores the feedback form in the dump's entry, from where DumpCheckThread sends it once the dump
// itself is uploaded.
bool KeepFeedback(const CString& listPath, const std::string& dumpName, const std::string& form,
                  const std::string& refusedBase) {
    // Kept apart from the update's result, because UpdateDumpList also returns true when the entry
    // is missing and nothing was written.
    bool found = false;
    const bool written = UpdateDumpList(listPath, [&](CDumpList& list) {
        found = list.SetText(dumpName, kFeedbackKey, form);
        // Marks the refused address, so the check waits until the configured one differs from it.
        if (found && !refusedBase.empty()) list.SetText(dumpName, kRefusedBaseKey, refusedBase);
        return found;
    });
    const bool kept = found && written;
    WriteCrashDiagnostic(kept ? "crash report feedback kept with " + dumpName + " for the next start\n"
                              : "crash report feedback for " + dumpName + " could not be kept\n");
    return kept;
}

bool UploadReplySaysDone(const std::string& reply) {
    rapidjson::Document doc;
    if (!ParseJson(reply, doc)) {
        WriteCrashDiagnostic("document.Parse() failed!!!\n");
        return false;
    }
    if (!doc.IsObject()) return false;
    auto code = doc.FindMember("code");
    if (code == doc.MemberEnd() || !code->value.IsString()) return false;
    // The code must be the JSON string "0000"; a number 0 or a missing member means the upload is
    // not confirmed.
    return std::string(code->value.GetString(), code->value.GetStringLength()) == "0000";
}

SUploadFormInfo MakeUploadForm(const CrashReportInfo& info, const std::string& md5, const std::string& path,
                               const std::string& reportText) {
    SUploadFormInfo form;
    form.md5 = md5;
    form.filePath = path;
    form.productId = kCrashProductCode;
    form.mac = info.mac;
    form.reportText = reportText;
    form.os = info.identity[0];
    // Places 1 to 3 travel with this first upload only: AddDumpEntry does not store them, so the
    // form DumpCheckThread rebuilds leaves them out.
    form.unused7 = info.identity[1];
    form.unused8 = info.identity[2];
    form.unused9 = info.identity[3];
    form.version1 = info.identity[4];
    form.version2 = info.identity[5];
    form.version3 = info.identity[6];
    return form;
}

std::string MakeReportText(const std::string& loginId, const CString& exceptionText) {
    // Used for the first upload and for a later resend, so both carry the same wording.
    return "LoginID: " + loginId + "\n\n" + exceptionText.ToUtf8();
}

// False means that the dump could not be read, in which case nothing is listed or sent. A failed
// upload still returns true, with the outcome in `result` for the feedback dialog.
bool ReportCrashDump(const DumpPaths& paths, const CString& dumpName, const std::string& date,
                     const CrashReportInfo& info, CrashReportResult& result) {
    const std::string name = dumpName.ToUtf8();
    const std::string path = NativeOf(DumpFilePath(paths, name));
    WriteCrashDiagnostic(path + "\n");
    DumpFileFacts facts;
    std::string why;
    if (!ReadDumpFile(path, facts, why)) {
        WriteCrashDiagnostic("crash dump " + name + " not reported: " + why + "\n");
        return false;
    }
    const std::string reportText = MakeReportText(info.loginId, facts.exceptionText);
    result.md5 = facts.md5;
    WriteCrashDiagnostic("MD5: " + result.md5 + "\n");
    const SUploadFormInfo form = MakeUploadForm(info, result.md5, path, reportText);
    // The entry goes to the list before anything is sent, so a report cut short is resent next start.
    UpdateDumpList(paths.list, [&](CDumpList& list) {
        list.AddDumpEntry(form, date, name, info.loginId);
        return true;
    });
    PostExceptionReport(info, reportText, result.md5, paths.baseUrl, result.exceptionBody);
    result.upload = UploadDump(form, paths.baseUrl);
    result.uploaded = result.upload == CrashSendOutcome::kSent;
    if (result.uploaded) {
        // A separate, short update: the list's lock is not held while the upload runs.
        UpdateDumpList(paths.list, [&](CDumpList& list) { return list.SetDumpState(name); });
    } else if (result.upload == CrashSendOutcome::kNotSecure) {
        // Not offered to this base again: the start-up check waits for another.
        UpdateDumpList(paths.list, [&](CDumpList& list) { return list.SetText(name, kRefusedBaseKey, paths.baseUrl); });
    }
    return true;
}

// Works through a snapshot of the list without holding its lock, since uploads can take long, and
// collects the results by name. They are applied in one update at the end. A stop request returns
// before that, so the list stays as it was and the next check starts from it again. A null context
// means the check cannot be stopped.
void DumpCheckThread(const CrashReportInfo& info, const platform::WorkerContext* context) {
    auto stopped = [context] { return context && context->StopRequested(); };
    WriteCrashDiagnostic("Start Check DmpList...\n");
    const int64_t cutoff = TodayDayNumber() - kKeptDays;
    const DumpPaths paths = GetDumpPaths(info.serviceBase);
    CDumpList snapshot;
    ReadDumpList(paths.list, snapshot);

    // What the check did to each entry, applied to the list read again under its lock at the end.
    std::vector<std::string> removed, uploaded, feedbackSent, refused, reached;
    for (const std::string& name : snapshot.Names()) {
        bool state = false;
        std::string date;
        if (!IsPlainDumpName(name) || !snapshot.GetState(name, state) || !snapshot.GetText(name, "date", date)) {
            // Takes the entry off the list only; a dump file left behind is up to PruneDumps.
            removed.push_back(name);
            continue;
        }
        // A base refused as not https is refused again: nothing of this entry is offered to it.
        std::string refusedBase, feedback;
        const bool waitsForAnotherBase =
            snapshot.GetText(name, kRefusedBaseKey, refusedBase) && refusedBase == paths.baseUrl;
        const bool hasFeedback = snapshot.GetText(name, kFeedbackKey, feedback);
        // Logged only when something is really held back: a dump not yet uploaded, or feedback
        // still to be sent.
        if (waitsForAnotherBase && (!state || hasFeedback)) {
            WriteCrashDiagnostic("Dump " + name + " is not sent: its crash-report address is not https (" +
                                 refusedBase + "); it is sent once the address changes\n");
        }
        // Other outcomes, such as a failed connection, leave the refusal mark alone, so the next
        // check tries again.
        auto note = [&](CrashSendOutcome sent) {
            if (sent == CrashSendOutcome::kNotSecure) refused.push_back(name);
            if (sent == CrashSendOutcome::kSent) reached.push_back(name);
        };
        if (!state && !waitsForAnotherBase) {
            std::string code, loginId, os, mac, qv, quote, ordrix;
            // The upload form needs all seven texts; an entry without one of them could never be
            // sent and leaves the list.
            if (!snapshot.GetText(name, "code", code) || !snapshot.GetText(name, "loginid", loginId) ||
                !snapshot.GetText(name, "os", os) || !snapshot.GetText(name, "mac", mac) ||
                !snapshot.GetText(name, "qv", qv) || !snapshot.GetText(name, "quote", quote) ||
                !snapshot.GetText(name, "ordrix", ordrix)) {
                removed.push_back(name);
                continue;
            }
            const std::string path = NativeOf(DumpFilePath(paths, name));
            DumpFileFacts facts;
            std::string why;
            if (!ReadDumpFile(path, facts, why)) {
                WriteCrashDiagnostic("Dump " + name + " is not sent and leaves the list: " + why + "\n");
                removed.push_back(name);
                continue;
            }
            // Sends only the very file that was listed. One whose hash no longer matches, or that
            // holds no exception, stays listed unsent until its date is too old.
            if (EqualsIgnoringCase(facts.md5, code) && facts.hasException) {
                // Asked right before the transfer, the step that can take long.
                if (stopped()) return;
                SUploadFormInfo form;
                form.md5 = code;
                form.filePath = path;
                form.productId = kCrashProductCode;
                form.mac = mac;
                form.reportText = MakeReportText(loginId, facts.exceptionText);
                form.os = os;
                form.version1 = qv;
                form.version2 = quote;
                form.version3 = ordrix;
                WriteCrashDiagnostic("Send: " + code + " \n      " + path + "\n");
                const CrashSendOutcome sent = UploadDump(form, paths.baseUrl);
                note(sent);
                if (sent == CrashSendOutcome::kSent) {
                    uploaded.push_back(name);
                    // Lets the feedback follow in this same pass instead of waiting for the next
                    // check.
                    state = true;
                }
            }
        }
        // The feedback follows its dump, never goes before it.
        if (state && hasFeedback && !waitsForAnotherBase) {
            if (stopped()) return;
            WriteCrashDiagnostic("Send feedback of: " + name + "\n");
            const CrashSendOutcome sent = PostFeedback(feedback, paths.baseUrl);
            note(sent);
            if (sent == CrashSendOutcome::kSent) feedbackSent.push_back(name);
        }
        const int64_t day = DayNumberOfDate(date);
        // Applies whether or not anything was sent. A date that cannot be read gives -1 and does
        // not count as old.
        if (day >= 0 && day < cutoff) removed.push_back(name);
    }
    if (stopped()) return;
    // The list is read again under its lock: a crash handler may have added a dump meanwhile.
    UpdateDumpList(paths.list, [&](CDumpList& list) {
        bool changed = false;
        // `|=` does not short-circuit, so each call runs even when `changed` is already true.
        for (const std::string& name : uploaded) changed |= list.SetDumpState(name);
        for (const std::string& name : feedbackSent) changed |= list.RemoveKey(name, kFeedbackKey);
        for (const std::string& name : reached) changed |= list.RemoveKey(name, kRefusedBaseKey);
        // After the `reached` loop on purpose: a name in both lists had one part sent and another
        // refused, and must end up marked.
        for (const std::string& name : refused) changed |= list.SetText(name, kRefusedBaseKey, paths.baseUrl);
        // Last of the entry changes, so an entry that was uploaded but is too old still goes.
        for (const std::string& name : removed) changed |= list.Remove(name);
        // Runs under the same lock, so deleted files and their entries disappear together.
        changed |= PruneDumps(paths, list, cutoff);
        return changed;
    });
    WriteCrashDiagnostic("\nEnd Send CrashDump...\n");
    WriteCrashDiagnostic("End Check DmpList...\n");
}

// Called with one module at a time and changes the flags in place: a module that no captured
// memory refers to loses its write flag and is left out of the dump.
void DumpModuleFilter::operator()(const std::string&, uint32_t& writeFlags) {
    ++modules_;
    if (writeFlags & platform::kModuleReferencedByMemory) return;
    ++excluded_;
    writeFlags &= ~platform::kModuleWriteModule;
}

// Meaningful once the dump is written and the counts are complete: 40 modules of which 12 are
// referenced give "Excluding 28 of 40".
void DumpModuleFilter::WriteSummary() const {
    WriteLog(FormatString(u"[Crash]Excluding %d of %d modules from the dump: no stack word or register points into "
                          u"them",
                          excluded_, modules_),
             u'D');
}
