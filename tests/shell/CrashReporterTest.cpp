// The crash reporter against the local service on the fake clock: the encrypted dump list, the report
// of a written dump (list entry, exception form, upload), the start-up check's resends and clear-out,
// and the feedback dialog under the headless display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "devservice/HttpForms.h"
#include "devservice/HttpsEndpoints.h"
#include "dui/controls/DuiEdit.h"
#include "dui/core/ControlBaseFont.h"
#include "foundation/Log.h"
#include "foundation/Md5.h"
#include "foundation/SingletonManager.h"
#include "platform/Files.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Minidump.h"
#include "platform/MinidumpWriter.h"
#include "shell/CrashReporter.h"
#include "shell/DuiHandlerCrashFeedback.h"
#include "tests/service/LoopbackListener.h"
#include "tests/service/PlainHttpPeer.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

namespace md = platform::minidump;
namespace hl = platform::headless;
using devservice::FieldList;

// The smallest dump the reporter reads: a header, a directory of one exception stream, the stream;
// `tail` makes dumps of equal code differ.
std::string MakeDump(uint32_t code, const std::string& tail = std::string()) {
    md::Header header{md::kSignature, md::kVersion, 1, sizeof(md::Header), 0, 0, 0};
    md::Directory entry{
        md::kExceptionStream,
        {sizeof(md::ExceptionStream), static_cast<uint32_t>(sizeof(md::Header) + sizeof(md::Directory))}};
    md::ExceptionStream exception{};
    exception.exceptionRecord.exceptionCode = code;
    std::string dump(reinterpret_cast<const char*>(&header), sizeof(header));
    dump.append(reinterpret_cast<const char*>(&entry), sizeof(entry));
    dump.append(reinterpret_cast<const char*>(&exception), sizeof(exception));
    return dump + tail;
}

std::string FieldValue(const FieldList& fields, const std::string& name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return "<missing>";
}

// The process's peak resident size from now on: the peak is set back to the present size first, so
// that what an earlier step used does not hide what follows.
class PeakResidentSize {
public:
    PeakResidentSize() {
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = StatusKb("VmRSS:");
    }
    int64_t GrowthBytes() const { return (StatusKb("VmHWM:") - start_) * 1024; }

private:
    static int64_t StatusKb(const std::string& key) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
        }
        return 0;
    }
    int64_t start_ = 0;
};

class CrashReporterTest : public updatetest::UpdateShellTest {
protected:
    void SetUp() override {
        UpdateShellTest::SetUp();
        info_.identity = {"Debian GNU/Linux 12 x64 ", "cpu", "16384 MB", "1920 * 1080", "1.0.0.39", "9.1", "9.2"};
        info_.loginId = "A123456789";
        info_.mac = "0123456789AB";
        info_.serviceBase = server_->Https()->BaseUrl();
        paths_ = GetDumpPaths(info_.serviceBase);
    }

    // A dump file in SYS/DMP written `daysAgo` days before the fake clock's now (seconds apart, older
    // ones first), and its MD5.
    std::string PutDump(const std::string& name, const std::string& bytes, int daysAgo = 0, int secondsEarlier = 0) {
        const std::string path = Native("SYS/DMP/" + name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        SetAge(name, daysAgo, secondsEarlier);
        return Md5HexString(bytes);
    }
    void SetAge(const std::string& name, int daysAgo, int secondsEarlier = 0) {
        const int64_t seconds = clock_.UtcMillis() / 1000 - daysAgo * 86400LL - secondsEarlier;
        FILETIME when = platform::FileTimeFromUnixSeconds(seconds);
        ASSERT_TRUE(SetFileTime(CString::FromUtf8(Native("SYS/DMP/" + name)), nullptr, nullptr, &when));
    }
    // A list entry as the crash handler writes it.
    void Record(const std::string& name, const std::string& md5, const std::string& date, bool uploaded = false) {
        SUploadFormInfo form = MakeUploadForm(info_, md5, Native("SYS/DMP/" + name), "report");
        ASSERT_TRUE(UpdateDumpList(paths_.list, [&](CDumpList& list) {
            list.AddDumpEntry(form, date, name, info_.loginId);
            if (uploaded) list.SetDumpState(name);
            return true;
        }));
    }
    bool Uploaded(const std::string& name) {
        CDumpList list;
        ReadDumpList(paths_.list, list);
        bool state = false;
        return list.GetState(name, state) && state;
    }
    // A text member of a dump's entry, "<none>" when it has none.
    std::string EntryText(const std::string& name, const char* key) {
        CDumpList list;
        ReadDumpList(paths_.list, list);
        std::string text;
        return list.GetText(name, key, text) ? text : "<none>";
    }
    std::vector<std::string> Listed() {
        CDumpList list;
        ReadDumpList(paths_.list, list);
        return list.Names();
    }
    std::vector<std::string> Uploads() {
        std::vector<std::string> md5s;
        for (const auto& request : server_->Https()->RequestsTo("/upload")) {
            for (const auto& part : devservice::ParseMultipartForm(request.Header("Content-Type"), request.body)) {
                if (part.name == "MD5") md5s.push_back(part.data);
            }
        }
        return md5s;
    }
    // The next `count` uploads are answered {"code":"0001"}.
    void RefuseUploads(int count) { devservice::InstallCrashReportEndpoints(*server_->Https(), {}, count); }

    CrashReportInfo info_;
    DumpPaths paths_;
};

TEST_F(CrashReporterTest, TheListIsEncryptedWithZeroFillToWholeBlocks) {
    struct Case {
        size_t textSize;
        size_t encryptedSize;
    } cases[] = {{15, 16}, {16, 32}, {31, 32}, {0, 16}};
    for (const Case& c : cases) {
        std::string text(c.textSize, 'x'), encrypted, decrypted;
        EXPECT_EQ(EncryptDumpList(text, encrypted), c.encryptedSize) << c.textSize;
        EXPECT_TRUE(DecryptDumpList(encrypted, decrypted));
        EXPECT_EQ(decrypted, text);
        EXPECT_FALSE(DecryptDumpList(encrypted.substr(0, encrypted.size() - 1), decrypted));
    }
    std::string none;
    EXPECT_FALSE(DecryptDumpList(std::string(), none));

    Record("20260105_090000.dmp", std::string(32, 'a'), "20260105");
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(Native("SYS/DMP/dmp.list"), bytes));
    EXPECT_EQ(bytes.find("20260105"), std::string::npos);  // nothing readable on disk
    CDumpList list;
    ASSERT_TRUE(list.Load(bytes));
    EXPECT_EQ(list.Json(),
              R"({"20260105_090000.dmp":{"state":false,"date":"20260105","code":")" + std::string(32, 'a') +
                  R"(","loginid":"A123456789","os":"Debian GNU/Linux 12 x64 ","mac":"0123456789AB","qv":"1.0.0.39",)"
                  R"("quote":"9.1","ordrix":"9.2"}})");
}

TEST_F(CrashReporterTest, AHundredByteListIsIgnoredAndTheNextWriteReplacesIt) {
    std::ofstream(Native("SYS/DMP/dmp.list"), std::ios::binary) << std::string(100, 'z');
    CDumpList list;
    ReadDumpList(paths_.list, list);
    EXPECT_TRUE(list.Names().empty());
    const std::string md5 = PutDump("20260105_090000.dmp", MakeDump(SIGSEGV));
    CrashReportResult result;
    ASSERT_TRUE(ReportCrashDump(paths_, u"20260105_090000.dmp", "20260105", info_, result));
    EXPECT_EQ(Listed(), std::vector<std::string>{"20260105_090000.dmp"});
    EXPECT_EQ(std::filesystem::file_size(Native("SYS/DMP/dmp.list")) % 16, 0u);
    EXPECT_EQ(result.md5, md5);
}

TEST_F(CrashReporterTest, AReportPostsTheEncodedExceptionFormAndUploadsTheDump) {
    // Values with "&", "=" and line ends must not add or change fields.
    info_.loginId = "A12&pm=forged";
    info_.mac = "01=23";
    const std::string md5 = PutDump("20260105_090000.dmp", MakeDump(SIGSEGV));
    testing::internal::CaptureStdout();
    CrashReportResult result;
    ASSERT_TRUE(ReportCrashDump(paths_, u"20260105_090000.dmp", "20260105", info_, result));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.uploaded);
    EXPECT_TRUE(Uploaded("20260105_090000.dmp"));

    auto exceptions = server_->Https()->RequestsTo("/exception");
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    FieldList fields = devservice::ParseUrlEncodedForm(exceptions[0].body);
    std::vector<std::string> names;
    for (const auto& field : fields) names.push_back(field.first);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "pl", "pn", "vc", "vn", "pm", "os", "st", "im", "dev"}));
    EXPECT_EQ(FieldValue(fields, "id"), "PLNX");
    EXPECT_EQ(FieldValue(fields, "pm"), md5);
    EXPECT_EQ(FieldValue(fields, "st"), "LoginID: A12&pm=forged\n\nErrorCode: 0xb\nSegmentation fault");
    EXPECT_EQ(FieldValue(fields, "im"), "01=23");
    EXPECT_EQ(FieldValue(fields, "os"), "Debian GNU/Linux 12 x64 ");
    EXPECT_EQ(result.exceptionBody, exceptions[0].body);

    auto uploads = server_->Https()->RequestsTo("/upload");
    ASSERT_EQ(uploads.size(), 1u);
    std::vector<std::string> parts;
    std::string file;
    for (const auto& part : devservice::ParseMultipartForm(uploads[0].Header("Content-Type"), uploads[0].body)) {
        parts.push_back(part.name);
        if (part.name == "uploadfile") file = part.data;
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"MD5", "uploadfile", "pl", "id", "pn", "vc", "vn", "pm", "os", "im",
                                               "st", "dev"}));
    EXPECT_EQ(Md5HexString(file), md5);
    // The diagnostics name the dump and its MD5, never its bytes.
    EXPECT_NE(out.find("20260105_090000.dmp"), std::string::npos) << out;
    EXPECT_NE(out.find("MD5: " + md5), std::string::npos) << out;
}

// A dump goes over https only, redirects included. An address refused as not https (given so, or where
// a redirect led) is said to be not secure, and the dump is not offered to it again at the next start:
// it waits for the crash-report address to change. A connection that failed is tried again.
TEST_F(CrashReporterTest, ReportsGoOverHttpsOnlyRedirectsIncludedAndAFailureSaysWhatHappened) {
    httpstest::PlainHttpPeer plain;
    server_->Https()->AddRedirect("/to-http", 307, plain.Url(""));
    struct Case {
        std::string base;
        CrashSendOutcome outcome;
        const char* refusal;     // the reason written when the address itself is refused, or null
        const char* redirected;  // the path the service saw before it sent the report on, or null
    } cases[] = {
        {plain.Url(""), CrashSendOutcome::kNotSecure, "the crash-report address is not https: http://", nullptr},
        {"HTTP://127.0.0.1:1", CrashSendOutcome::kNotSecure, "the crash-report address is not https: HTTP://", nullptr},
        {server_->Https()->BaseUrl() + "/to-http", CrashSendOutcome::kNotSecure, nullptr, "/to-http/upload"},
        {"https://127.0.0.1:" + std::to_string(zrntest::ClosedPort()), CrashSendOutcome::kConnectionFailed, nullptr,
         nullptr},
    };
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        server_->Https()->ClearRequests();
        paths_.baseUrl = c.base;
        char name[32];
        std::snprintf(name, sizeof name, "20260105_0900%02d.dmp", second++);
        const std::string md5 = PutDump(name, MakeDump(SIGSEGV, name));
        testing::internal::CaptureStdout();
        CrashReportResult result;
        ASSERT_TRUE(ReportCrashDump(paths_, CString::FromUtf8(name), "20260105", info_, result));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(result.uploaded);
        EXPECT_EQ(result.upload, c.outcome);
        EXPECT_FALSE(Uploaded(name));
        EXPECT_EQ(plain.Requests(), 0);
        if (c.refusal) {
            EXPECT_THAT(out, testing::HasSubstr("crash report not sent to /exception: " + std::string(c.refusal)));
            EXPECT_THAT(out, testing::HasSubstr("crash report not sent to /upload: " + std::string(c.refusal)));
        }
        if (c.redirected) {
            EXPECT_EQ(server_->Https()->RequestsTo(c.redirected).size(), 1u);
            // The detail names the request that was refused, the upload.
            EXPECT_THAT(out, testing::HasSubstr("crash report upload error detail: CMyCurl::UploadFile => Redirect to "
                                                "an address that is not https refused (" +
                                                plain.Url("") + ")"));
        }
        // The user's terms on the error line; the detail after it.
        EXPECT_THAT(
            out, testing::HasSubstr("crash report upload error: " + CrashSendOutcomeText(c.outcome).ToUtf8() + "\n"));
        EXPECT_THAT(out, testing::Not(testing::HasSubstr("crash report upload error: CMyCurl")));
        if (!c.refusal) {
            EXPECT_THAT(out, testing::HasSubstr("crash report upload error detail: CMyCurl::"));
        }
        const bool refused = c.outcome == CrashSendOutcome::kNotSecure;
        EXPECT_EQ(EntryText(name, "refusedbase"), refused ? c.base : "<none>");

        // The next start with the same address: a refused one is not asked again, a failed connection is.
        server_->Https()->ClearRequests();
        CrashReportInfo next = info_;
        next.serviceBase = c.base;
        testing::internal::CaptureStdout();
        DumpCheckThread(next);
        const std::string again = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(Uploaded(name));
        EXPECT_EQ(plain.Requests(), 0);
        EXPECT_TRUE(server_->Https()->Requests().empty());
        if (refused) {
            EXPECT_THAT(again, testing::Not(testing::HasSubstr("Send: " + md5)));
            EXPECT_THAT(again, testing::HasSubstr("Dump " + std::string(name) +
                                                  " is not sent: its crash-report address is not https"));
        } else {
            EXPECT_THAT(again, testing::HasSubstr("Send: " + md5));
        }
        EXPECT_EQ(Listed(), std::vector<std::string>{name});

        // Once the address is another, the dump goes there.
        DumpCheckThread(info_);
        EXPECT_EQ(Uploads(), std::vector<std::string>{md5});
        EXPECT_TRUE(Uploaded(name));
        EXPECT_EQ(EntryText(name, "refusedbase"), "<none>");
        ASSERT_TRUE(UpdateDumpList(paths_.list, [&](CDumpList& list) {
            RemoveDump(paths_, list, name);
            return true;
        }));
    }
}

// The modules left out of a dump run to hundreds: the application log says once how many and why,
// and neither the log nor the terminal names them one by one.
TEST_F(CrashReporterTest, TheModulesLeftOutOfADumpAreCountedInOneLogLine) {
    services_.AtEnd(foundation::ResetLogForTesting);
    ASSERT_EQ(Log_init(platform::GetProgramFolder(), platform::GetProgramFolder() + u"\\Log"), 1);
    testing::internal::CaptureStdout();
    struct Module {
        const char* path;
        uint32_t flags;
        bool written;
    } modules[] = {
        {"/usr/lib/x86_64-linux-gnu/libgtk-3.so.0", platform::kModuleWriteModule, false},
        {"/opt/qv/SYS/DLL/libshell.so", platform::kModuleWriteModule | platform::kModuleReferencedByMemory, true},
        {"/usr/lib/x86_64-linux-gnu/libcairo.so.2", platform::kModuleWriteModule, false},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", platform::kModuleWriteModule | platform::kModuleReferencedByMemory,
         true},
        {"/usr/lib/x86_64-linux-gnu/libpango-1.0.so.0", platform::kModuleWriteModule, false},
    };
    DumpModuleFilter filter;
    for (Module& module : modules) {
        filter(module.path, module.flags);
        EXPECT_EQ((module.flags & platform::kModuleWriteModule) != 0, module.written) << module.path;
    }
    filter.WriteSummary();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, testing::Not(testing::HasSubstr("Excluding")));

    // The writer has written everything and ended.
    foundation::ResetLogForTesting();
    const std::string bytes = ReadBytes("Log/20260105_msg.LOG");
    ASSERT_GE(bytes.size(), 2u);
    const std::string log = WideToUtf8(Utf16LeBytesToWide(std::string_view(bytes).substr(2)));
    EXPECT_THAT(log, testing::HasSubstr(" = D = [Crash]Excluding 3 of 5 modules from the dump: no stack word or "
                                        "register points into them\r\n"));
    EXPECT_EQ(log.find("Excluding"), log.rfind("Excluding")) << log;
    for (const Module& module : modules) EXPECT_THAT(log, testing::Not(testing::HasSubstr(module.path)));
}

TEST_F(CrashReporterTest, ExceptionTextNamesTheSignalWhenItHasADescription) {
    struct Case {
        uint32_t code;
        const char16_t* text;
    } cases[] = {{SIGSEGV, u"ErrorCode: 0xb\nSegmentation fault"},
                 {SIGABRT, u"ErrorCode: 0x6\nAborted"},
                 {0x7f, u"ErrorCode: 0x7f"},
                 {0xc0000005, u"ErrorCode: 0xc0000005"}};
    for (const Case& c : cases) {
        CString text;
        EXPECT_TRUE(GetExceptionText(MakeDump(c.code), text));
        EXPECT_EQ(text, c.text);
    }
    CString text = u"left";
    EXPECT_FALSE(GetExceptionText("MDMP but no dump", text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(CrashReporterTest, ARefusedUploadLeavesTheStateFalseAndTheNextStartResendsIt) {
    RefuseUploads(1);
    const std::string md5 = PutDump("20260105_090000.dmp", MakeDump(SIGSEGV));
    CrashReportResult result;
    ASSERT_TRUE(ReportCrashDump(paths_, u"20260105_090000.dmp", "20260105", info_, result));
    EXPECT_FALSE(result.uploaded);
    EXPECT_EQ(result.upload, CrashSendOutcome::kNotAccepted);
    EXPECT_FALSE(Uploaded("20260105_090000.dmp"));

    clock_.AdvanceMs(3600 * 1000);  // the next start
    DumpCheckThread(info_);
    EXPECT_EQ(Uploads(), (std::vector<std::string>{md5, md5}));
    EXPECT_TRUE(Uploaded("20260105_090000.dmp"));
    auto last = server_->Https()->RequestsTo("/upload").back();
    for (const auto& part : devservice::ParseMultipartForm(last.Header("Content-Type"), last.body)) {
        if (part.name == "st") {
            EXPECT_EQ(part.data, "LoginID: A123456789\n\nErrorCode: 0xb\nSegmentation fault");
        }
    }
    // Uploaded once, it is never sent again.
    DumpCheckThread(info_);
    EXPECT_EQ(Uploads().size(), 2u);
}

TEST_F(CrashReporterTest, AnEditedDumpIsNeitherUploadedNorRemovedUntilItAgesOut) {
    const std::string md5 = PutDump("20260105_090000.dmp", MakeDump(SIGSEGV));
    Record("20260105_090000.dmp", md5, "20260105");
    PutDump("20260105_090000.dmp", MakeDump(SIGSEGV, "edited"));
    DumpCheckThread(info_);
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(Listed(), std::vector<std::string>{"20260105_090000.dmp"});
    EXPECT_TRUE(Exists("SYS/DMP/20260105_090000.dmp"));

    clock_.AdvanceMs(3 * 86400 * 1000LL);  // three days on: still kept
    DumpCheckThread(info_);
    EXPECT_TRUE(Exists("SYS/DMP/20260105_090000.dmp"));
    EXPECT_EQ(Listed().size(), 1u);
    clock_.AdvanceMs(86400 * 1000LL);  // four days on: gone from the list and the folder
    DumpCheckThread(info_);
    EXPECT_TRUE(Uploads().empty());
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(Exists("SYS/DMP/20260105_090000.dmp"));
}

TEST_F(CrashReporterTest, ThirtyFiveDumpsArePrunedToTheNewestThirty) {
    std::vector<std::string> names;
    for (int i = 0; i < 35; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "2026010%d_%06d.dmp", i < 20 ? 4 : 5, i);
        names.push_back(name);
        // Yesterday's first, each a second older than the next.
        const std::string md5 = PutDump(name, MakeDump(SIGSEGV, name), i < 20 ? 1 : 0, 35 - i);
        Record(name, md5, i < 20 ? "20260104" : "20260105", true);
    }
    testing::internal::CaptureStdout();
    DumpCheckThread(info_);
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> kept(names.begin() + 5, names.end());
    EXPECT_EQ(Listed(), kept);
    for (int i = 0; i < 35; ++i) EXPECT_EQ(Exists("SYS/DMP/" + names[i]), i >= 5) << names[i];
    EXPECT_NE(out.find("Delete dmp: " + names[0]), std::string::npos) << out;
    EXPECT_TRUE(Uploads().empty());
}

TEST_F(CrashReporterTest, TheCheckReadsOnlyRegularDumpsOfADumpsSizeAndHoldsNoneInMemory) {
    const std::string outside = MakeDump(SIGSEGV, "a file outside the dump folder");
    std::ofstream(Native("USER/outside.dmp"), std::ios::binary) << outside;
    const std::string huge = "20260105_090001.dmp", toZero = "20260105_090002.dmp", out = "20260105_090003.dmp",
                      pipe = "20260105_090004.dmp", fine = "20260105_090005.dmp";
    {
        // 1.5 GiB that take no room on the disk.
        std::ofstream(Native("SYS/DMP/" + huge), std::ios::binary) << MakeDump(SIGSEGV);
        std::filesystem::resize_file(Native("SYS/DMP/" + huge), 1536ull << 20);
    }
    std::filesystem::create_symlink("/dev/zero", Native("SYS/DMP/" + toZero));
    std::filesystem::create_symlink(Native("USER/outside.dmp"), Native("SYS/DMP/" + out));
    ASSERT_EQ(mkfifo(Native("SYS/DMP/" + pipe).c_str(), 0600), 0);
    const std::string fineMd5 = PutDump(fine, MakeDump(SIGSEGV, fine));
    for (const std::string& name : {huge, toZero, out, pipe}) Record(name, Md5HexString(outside), "20260105");
    Record(fine, fineMd5, "20260105");

    testing::internal::CaptureStdout();
    PeakResidentSize peak;
    DumpCheckThread(info_);
    const int64_t growth = peak.GrowthBytes();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_LT(growth, 64ll << 20) << said;
    // Only the regular dump of a dump's size went out; the others left the list unread.
    EXPECT_EQ(Uploads(), std::vector<std::string>{fineMd5});
    EXPECT_EQ(Listed(), std::vector<std::string>{fine});
    EXPECT_TRUE(Uploaded(fine));
    for (const auto& [name, why] : {std::pair{huge, "it is larger than a dump"}, std::pair{toZero, "it is a link"},
                                    std::pair{out, "it is a link"}, std::pair{pipe, "it is no regular file"}}) {
        EXPECT_THAT(said, testing::HasSubstr("Dump " + name + " is not sent and leaves the list: " + why));
    }
    std::string kept;
    ASSERT_TRUE(platform::ReadFileBytes(Native("USER/outside.dmp"), kept));
    EXPECT_EQ(kept, outside);
}

TEST_F(CrashReporterTest, ADumpListLargerThanAnyTheReporterWritesIsReplacedUnread) {
    {
        // 600 MB that take no room on the disk, a whole number of blocks.
        std::ofstream(Native("SYS/DMP/dmp.list"), std::ios::binary) << std::string(16, 'z');
        std::filesystem::resize_file(Native("SYS/DMP/dmp.list"), 600ull << 20);
    }
    PeakResidentSize peak;
    DumpCheckThread(info_);
    EXPECT_LT(peak.GrowthBytes(), 64ll << 20);
    EXPECT_LT(std::filesystem::file_size(Native("SYS/DMP/dmp.list")), 64u);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(Native("SYS/DMP/dmp.list"), bytes));
    CDumpList list;
    EXPECT_TRUE(list.Load(bytes));
    EXPECT_EQ(list.Json(), "{}");
}

TEST_F(CrashReporterTest, TheCheckDropsBrokenEntriesAndNeverTouchesPathsOutsideTheFolder) {
    std::ofstream(Native("USER/keep.txt")) << "keep";
    ASSERT_TRUE(UpdateDumpList(paths_.list, [&](CDumpList& list) {
        SUploadFormInfo form = MakeUploadForm(info_, std::string(32, '0'), "", "report");
        list.AddDumpEntry(form, "20251201", "../../USER/keep.txt", info_.loginId);  // an old one, as a path
        list.AddDumpEntry(form, "20260105", "20260105_080000.dmp", info_.loginId);  // its file is missing
        return true;
    }));
    DumpCheckThread(info_);
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(Exists("USER/keep.txt"));
    EXPECT_TRUE(Uploads().empty());
}

// ---- The feedback dialog ----------------------------------------------------------------------------

class CrashFeedbackTest : public CrashReporterTest {
protected:
    void SetUp() override {
        CrashReporterTest::SetUp();
        StartRuntime(u".\\SYS\\SET\\QV.ui");
        Open(info_.serviceBase);
    }

    // The dialog and its handler, as the crash filter makes them (the dialog first), reporting the
    // dump `dumpName` (its MD5 `md5`) to `baseUrl` after its upload came to `upload`; a dialog open
    // before is removed.
    void Open(const std::string& baseUrl, CrashSendOutcome upload = CrashSendOutcome::kSent,
              const std::string& dumpName = "20260105_090000.dmp", const std::string& md5 = std::string(32, 'f')) {
        if (dialog_) {
            DuiSystem::Instance()->RemoveDuiDialog(dialog_);
            DuiSystem::Instance()->RemoveDuiHandler(handler_);
        }
        dialog_ = DuiSystem::CreateDuiDialog(u"win_crash_feedback", nullptr, CString(), TRUE, 0, 1);
        ASSERT_TRUE(dialog_);
        DumpPaths paths = paths_;
        paths.baseUrl = baseUrl;
        handler_ = DuiSystem::RegisterHandler(
            dialog_,
            std::make_unique<CDuiHandlerCrashFeedback>(dialog_, info_.identity, u"PLNX", CString::FromUtf8(md5),
                                                       u"id=PLNX&pl=PC&dev=PC", paths, dumpName, upload),
            CString(), FALSE);
        dialog_->Create(dialog_->GetTemplateId(), nullptr);
        dialog_->SetModeless(TRUE);
        ASSERT_TRUE(dialog_);
        ::SetWindowPos(dialog_->GetSafeHwnd(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::ShowWindow(dialog_->GetSafeHwnd(), SW_SHOW);
        Pump();
    }

    CControlBaseFont* Text(const char16_t* name) {
        return dynamic_cast<CControlBaseFont*>(dialog_->GetControl(CString(name)));
    }
    // Clicks the middle of a control.
    void ClickOn(const char16_t* name) {
        CControlBase* control = dialog_->GetControl(CString(name));
        ASSERT_TRUE(control);
        CRect rc = control->GetRect();
        RECT window;
        ::GetWindowRect(dialog_->GetSafeHwnd(), &window);
        hl::Click(window.left + rc.CenterPoint().x, window.top + rc.CenterPoint().y);
        Pump();
    }
    void Type(const std::u16string& text) {
        for (char16_t ch : text) {
            unsigned keyval = ch < 0x80 ? ch : 0x1000000u + ch;
            hl::PressKey(keyval, 0, ch);
            hl::ReleaseKey(keyval);
        }
        Pump();
    }

    CDuiHandlerCrashFeedback* handler_ = nullptr;
    CDlgBase* dialog_ = nullptr;
};

TEST_F(CrashFeedbackTest, ShowsTheApologyAndCountsTheDescriptionAsItIsTyped) {
    ASSERT_TRUE(Text(u"crash.feedback.edit.tex1"));
    // The apology names this program and leaves the wrapping to the text control: no line begins with
    // a full stop.
    EXPECT_EQ(Text(u"crash.feedback.edit.tex1")->GetTitle(),
              u"親愛的用戶您好，雲杉七星執行時發生錯誤，對此造成您的不便深感抱歉。我們已經產生此問題的錯誤報告，希望您"
              u"傳送錯誤回報，"
              u"協助我們解決此問題並改善。");
    EXPECT_EQ(Text(u"crash.feedback.edit.tex2")->GetTitle(), u"問題發生時間：2026/01/05 09:00:00\n問題發生描述：");
    EXPECT_FALSE(dialog_->GetControl(CString(u"crash.feedback.edit.feedback"))->IsTabStop());

    ClickOn(u"crash.feedback.edit.feedback");
    Type(u"hello");
    EXPECT_EQ(Text(u"crash.feedback.edit.wordcount")->GetTitle(), u"(5/300)");
    Type(u" world!");
    EXPECT_EQ(Text(u"crash.feedback.edit.wordcount")->GetTitle(), u"(12/300)");
}

// The count is what the description holds after every change, however it came: typed, a word that an
// input method commits with no key of its own (a candidate picked with the mouse, or a method that
// answers once the key is up), a paste, a deletion.
TEST_F(CrashFeedbackTest, TheCountFollowsEveryChangeOfTheDescription) {
    auto count = [&] { return Text(u"crash.feedback.edit.wordcount")->GetTitle(); };
    ClickOn(u"crash.feedback.edit.feedback");
    Type(u"ok ");
    EXPECT_EQ(count(), u"(3/300)");
    hl::CommitText(u"系統當機");
    Pump();
    EXPECT_EQ(count(), u"(7/300)");
    hl::SetClipboardText(u"了嗎");
    hl::PressKey(0xffe3);  // Control
    hl::TapKey('v');
    hl::ReleaseKey(0xffe3);
    Pump();
    EXPECT_EQ(count(), u"(9/300)");
    hl::TapKey(0xff08);  // Backspace
    Pump();
    EXPECT_EQ(count(), u"(8/300)");
}

TEST_F(CrashFeedbackTest, SendPostsTheFeedbackWithoutShowingWhatIdentifiesTheUser) {
    ClickOn(u"crash.feedback.edit.feedback");
    Type(u"crash & burn=1");
    ClickOn(u"crash.feedback.edit.name");
    Type(u"Chen Mei");
    ClickOn(u"crash.feedback.edit.phone");
    Type(u"0912345678");
    ClickOn(u"crash.feedback.edit.mail");
    Type(u"mei@example.tw");
    testing::internal::CaptureStdout();
    ClickOn(u"crash.feedback.button.send");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});

    auto posts = server_->Https()->RequestsTo("/feedback");
    ASSERT_EQ(posts.size(), 1u);
    FieldList fields = devservice::ParseUrlEncodedForm(posts[0].body);
    std::vector<std::string> names;
    for (const auto& field : fields) names.push_back(field.first);
    EXPECT_EQ(names, (std::vector<std::string>{"MD5", "feedback", "username", "phoneNo", "email", "id", "pl", "dev"}));
    EXPECT_EQ(FieldValue(fields, "MD5"), std::string(32, 'f'));
    EXPECT_EQ(FieldValue(fields, "feedback"), "crash & burn=1");
    EXPECT_EQ(FieldValue(fields, "username"), "Chen Mei");
    EXPECT_EQ(FieldValue(fields, "phoneNo"), "0912345678");
    EXPECT_EQ(FieldValue(fields, "email"), "mei@example.tw");
    EXPECT_NE(out.find("crash report post feedback: "), std::string::npos) << out;
    for (const char* personal : {"Chen", "0912345678", "mei%40example", "mei@example"}) {
        EXPECT_EQ(out.find(personal), std::string::npos) << personal << " in " << out;
    }
}

// A report that was not sent is not hidden: the dialog says so, and why.
TEST_F(CrashFeedbackTest, TheDialogSaysWhenTheReportWasNotSentAndWhy) {
    const std::u16string apology = u"親愛的用戶您好，雲杉七星執行時發生錯誤，對此造成您的不便深感抱歉。";
    struct Case {
        CrashSendOutcome upload;
        std::u16string said;
    } cases[] = {
        {CrashSendOutcome::kSent,
         apology + u"我們已經產生此問題的錯誤報告，希望您傳送錯誤回報，協助我們解決此問題並改善。"},
        {CrashSendOutcome::kNotSecure,
         apology +
             u"我們已經產生此問題的錯誤報告，但錯誤報告未傳送，錯誤報告伺服器的位址不安全(不是 https)，"
             u"為保護您的資料，待伺服器位址變更後才會重新傳送。您仍可傳送錯誤回報，無法傳送時將與錯誤報告一併保留。"},
        {CrashSendOutcome::kConnectionFailed,
         apology + u"我們已經產生此問題的錯誤報告，但錯誤報告上傳失敗，與錯誤報告伺服器連線發生錯誤，下次啟動時將重新"
                   u"傳送。您仍可傳送錯誤回報，無法傳送時將與錯誤報告一併保留。"},
        {CrashSendOutcome::kNotAccepted,
         apology + u"我們已經產生此問題的錯誤報告，但錯誤報告上傳失敗，錯誤報告伺服器未接受此報告，下次啟動時將重新傳"
                   u"送。您仍可傳送錯誤回報，無法傳送時將與錯誤報告一併保留。"},
    };
    for (const Case& c : cases) {
        Open(info_.serviceBase, c.upload);
        EXPECT_EQ(Text(u"crash.feedback.edit.tex1")->GetTitle(), CString(c.said)) << static_cast<int>(c.upload);
    }
}

// The feedback goes over https only, redirects included. Typed once, it is never lost: what cannot be
// sent (an address that is not https, a redirect to one, no connection) is kept with its dump and sent
// after the dump at the next start, once the address allows it.
TEST_F(CrashFeedbackTest, TheFeedbackGoesOverHttpsOnlyAndWhatCannotBeSentIsKeptForTheNextStart) {
    httpstest::PlainHttpPeer plain;
    server_->Https()->AddRedirect("/to-http", 307, plain.Url(""));
    struct Case {
        std::string base;
        bool refused;  // refused as not https: kept for another address
    } cases[] = {
        {plain.Url(""), true},
        {server_->Https()->BaseUrl() + "/to-http", true},
        {"https://127.0.0.1:" + std::to_string(zrntest::ClosedPort()), false},
    };
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        char name[32];
        std::snprintf(name, sizeof name, "20260105_0900%02d.dmp", second++);
        const std::string md5 = PutDump(name, MakeDump(SIGSEGV, name));
        Record(name, md5, "20260105");
        Open(c.base, c.refused ? CrashSendOutcome::kNotSecure : CrashSendOutcome::kConnectionFailed, name, md5);
        endCodes_.clear();
        server_->Https()->ClearRequests();
        ClickOn(u"crash.feedback.edit.feedback");
        Type(u"it froze");
        ClickOn(u"crash.feedback.edit.name");
        Type(u"Chen Mei");
        testing::internal::CaptureStdout();
        ClickOn(u"crash.feedback.button.send");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(endCodes_, std::vector<int>{IDOK});  // the dialog closes all the same
        EXPECT_EQ(plain.Requests(), 0);
        EXPECT_TRUE(server_->Https()->RequestsTo("/feedback").empty());
        if (c.base.rfind("http://", 0) == 0) {
            EXPECT_THAT(
                out, testing::HasSubstr("crash report not sent to /feedback: the crash-report address is not https"));
        }
        EXPECT_THAT(out, testing::HasSubstr("crash report feedback kept with " + std::string(name)));
        EXPECT_THAT(out, testing::Not(testing::HasSubstr("Chen")));
        const FieldList kept = devservice::ParseUrlEncodedForm(EntryText(name, "feedback"));
        EXPECT_EQ(FieldValue(kept, "MD5"), md5);
        EXPECT_EQ(FieldValue(kept, "feedback"), "it froze");
        EXPECT_EQ(FieldValue(kept, "username"), "Chen Mei");
        EXPECT_EQ(EntryText(name, "refusedbase"), c.refused ? c.base : "<none>");
        if (c.refused) {
            // A start at the same address offers it nothing.
            CrashReportInfo same = info_;
            same.serviceBase = c.base;
            server_->Https()->ClearRequests();
            testing::internal::CaptureStdout();
            DumpCheckThread(same);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(server_->Https()->Requests().empty());
            EXPECT_EQ(plain.Requests(), 0);
            EXPECT_NE(EntryText(name, "feedback"), "<none>");
        }

        // The next start, at an address that takes it: the dump first, then the feedback, which then
        // leaves the entry.
        server_->Https()->ClearRequests();
        testing::internal::CaptureStdout();
        DumpCheckThread(info_);
        const std::string next = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Uploads(), std::vector<std::string>{md5});
        auto requests = server_->Https()->Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].path, "/upload");
        EXPECT_EQ(requests[1].path, "/feedback");
        const FieldList posted = devservice::ParseUrlEncodedForm(requests[1].body);
        EXPECT_EQ(FieldValue(posted, "feedback"), "it froze");
        EXPECT_EQ(FieldValue(posted, "username"), "Chen Mei");
        EXPECT_EQ(FieldValue(posted, "id"), "PLNX");
        EXPECT_THAT(next, testing::Not(testing::HasSubstr("Chen")));
        EXPECT_EQ(EntryText(name, "feedback"), "<none>");
        EXPECT_TRUE(Uploaded(name));
        DumpCheckThread(info_);  // sent once, never again
        EXPECT_EQ(server_->Https()->RequestsTo("/feedback").size(), 1u);
        ASSERT_TRUE(UpdateDumpList(paths_.list, [&](CDumpList& list) {
            RemoveDump(paths_, list, name);
            return true;
        }));
    }
}

// The runtime may delete the dialog while its handler is still listed: an event that reaches the
// handler then finds neither the dialog nor its fields, instead of following pointers into freed memory.
TEST_F(CrashFeedbackTest, AnEventAfterTheDialogIsGoneTouchesNothingOfIt) {
    ClickOn(u"crash.feedback.edit.feedback");
    Type(u"text");
    DuiSystem::Instance()->RemoveDuiDialog(dialog_);
    dialog_ = nullptr;
    Pump();
    endCodes_.clear();
    EXPECT_EQ(handler_->OnDuiMessage(0, u"crash.feedback.edit.feedback", DUI_MSG_EDIT_TEXT_CHANGE, 0, 0), 1);
    EXPECT_EQ(handler_->OnDuiMessage(0, u"crash.feedback.button.cancel", DUI_MSG_PRESSED, 0, 0), 1);
    EXPECT_EQ(handler_->OnDuiMessage(0, u"crash.feedback.button.send", DUI_MSG_PRESSED, 0, 0), 1);
    Pump();
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_TRUE(server_->Https()->RequestsTo("/feedback").empty());
    DuiSystem::Instance()->RemoveDuiHandler(handler_);
    handler_ = nullptr;
}

// What the user typed into the feedback dialog, kept with the dump after a refused send, is the user's
// alone, and so is the dump: the folder 0700, the dump and the list 0600, also where an older program
// left a folder and a list that everyone could read. The next start makes such a folder private again.
TEST_F(CrashFeedbackTest, AfterARefusedSendTheDumpAndTheTypedFeedbackAreTheUsersAlone) {
    const mode_t umaskBefore = umask(022);
    auto mode = [this](const std::string& relative) {
        struct stat st {};
        EXPECT_EQ(lstat(Native(relative).c_str(), &st), 0) << relative;
        return st.st_mode & 07777;
    };
    httpstest::PlainHttpPeer plain;
    const std::string name = "20260105_090000.dmp";
    Record("20260104_080000.dmp", std::string(32, '0'), "20260104");
    chmod(Native("SYS/DMP").c_str(), 0755);
    chmod(Native("SYS/DMP/dmp.list").c_str(), 0644);

    // The crash handler: its paths, the dump, the report to an address that is not https.
    DumpPaths paths = GetDumpPaths(plain.Url(""));
    const int fd = CreateDumpFile(paths, CString::FromUtf8(name));
    ASSERT_GE(fd, 0);
    const std::string dump = MakeDump(SIGSEGV);
    ASSERT_EQ(write(fd, dump.data(), dump.size()), static_cast<ssize_t>(dump.size()));
    close(fd);
    EXPECT_LT(CreateDumpFile(paths, CString::FromUtf8(name)), 0);  // never over a dump already there
    testing::internal::CaptureStdout();
    CrashReportResult result;
    ASSERT_TRUE(ReportCrashDump(paths, CString::FromUtf8(name), "20260105", info_, result));
    EXPECT_EQ(result.upload, CrashSendOutcome::kNotSecure);
    Open(plain.Url(""), result.upload, name, result.md5);
    ClickOn(u"crash.feedback.edit.feedback");
    Type(u"it froze");
    ClickOn(u"crash.feedback.edit.name");
    Type(u"Chen Mei");
    ClickOn(u"crash.feedback.edit.phone");
    Type(u"0912345678");
    ClickOn(u"crash.feedback.button.send");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(plain.Requests(), 0);
    EXPECT_EQ(FieldValue(devservice::ParseUrlEncodedForm(EntryText(name, "feedback")), "phoneNo"), "0912345678");

    EXPECT_EQ(mode("SYS/DMP"), 0700u);
    EXPECT_EQ(mode("SYS/DMP/" + name), 0600u);
    EXPECT_EQ(mode("SYS/DMP/dmp.list"), 0600u);

    // The next start, in a folder an older program left open to everyone.
    chmod(Native("SYS/DMP").c_str(), 0755);
    CrashReportInfo next = info_;
    next.serviceBase = plain.Url("");
    testing::internal::CaptureStdout();
    DumpCheckThread(next);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mode("SYS/DMP"), 0700u);
    EXPECT_EQ(mode("SYS/DMP/dmp.list"), 0600u);
    umask(umaskBefore);
}

TEST_F(CrashFeedbackTest, AnEmptyDescriptionOrCancelSendsNothing) {
    ClickOn(u"crash.feedback.edit.name");
    Type(u"Chen Mei");
    ClickOn(u"crash.feedback.button.send");
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    ClickOn(u"crash.feedback.edit.feedback");
    Type(u"text");
    ClickOn(u"crash.feedback.button.cancel");
    EXPECT_EQ(endCodes_, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_TRUE(server_->Https()->RequestsTo("/feedback").empty());
}

// The form closes as 取消 closes it, sending nothing, whichever way the user leaves it: Escape (also
// while typing the description), its caption's close button, the window manager's close and Alt+F4.
TEST_F(CrashFeedbackTest, EscapeAndEveryCloseOfTheWindowActAs取消) {
    // Keys go through the dialog's pre-translation, as in its modal loop.
    auto keys = [this](const std::function<void()>& press) {
        press();
        updatetest::PumpAsModalLoop(&endCodes_);
    };
    auto escape = [] { hl::TapKey(0xff1b); };
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"Escape", [&] { keys(escape); }},
        {"Escape in the description",
         [&] {
             ClickOn(u"crash.feedback.edit.feedback");
             Type(u"text");
             keys(escape);
         }},
        {"the caption's close button",
         [this] {
             CControlBase* close = dialog_->GetBaseControl(CString(u"button.close"));
             ASSERT_TRUE(close);
             RECT window;
             ::GetWindowRect(dialog_->GetSafeHwnd(), &window);
             const CPoint centre = close->GetRect().CenterPoint();
             hl::MovePointer(window.left + centre.x, window.top + centre.y);
             Pump();
             hl::Click(window.left + centre.x, window.top + centre.y);
         }},
        {"the window manager's close", [this] { dialog_->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4",
         [&] {
             keys([] {
                 hl::PressKey(0xffe9);  // Alt
                 hl::TapKey(0xffc1);    // F4
                 hl::ReleaseKey(0xffe9);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(info_.serviceBase);
        endCodes_.clear();
        c.close();
        Pump();
        EXPECT_EQ(endCodes_, std::vector<int>{IDCANCEL});
    }
    EXPECT_TRUE(server_->Https()->RequestsTo("/feedback").empty());
}

}  // namespace
