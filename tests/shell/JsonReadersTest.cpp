// Every reader of JSON in the program (the service's answers, the files the program keeps, the user's
// files, the news list, the crash reporter's list and replies) given an answer that it takes, with one
// member of arrays nested as deep as JSON may nest, and the same answer nested half a million deep: the
// first is taken, the second refused like any other malformed answer, and the process lives on (a
// parse, copy or walk that recursed once a level would end the thread's stack).
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <functional>
#include <string>

#include "platform/Paths.h"
#include "service/AccountLogin.h"
#include "service/AlertCondition.h"
#include "service/Announcements.h"
#include "service/FileList.h"
#include "service/JumpPoint.h"
#include "service/MemberToken.h"
#include "service/OtpLogin.h"
#include "service/Portfolio.h"
#include "service/ProductTree.h"
#include "service/ServiceInfo.h"
#include "service/ServiceJson.h"
#include "service/UseTime.h"
#include "shell/CrashReporter.h"
#include "shell/NewsDialog.h"
#include "shell/UserFiles.h"
#include "tests/platform/ProgramFolderFixture.h"

namespace {

// Arrays nested `depth` deep.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class JsonReadersTest : public ProgramFolderTest {
public:
    // Writes a file of the program folder; the readers take the program's path of it.
    CString File(const std::string& relative, const std::string& bytes) {
        WriteBytes(relative, bytes);
        CString path = platform::GetProgramFolder() + u"\\" + CString::FromUtf8(relative);
        path.Replace(u"/", u"\\");
        return path;
    }
};

TEST_F(JsonReadersTest, AnswersNestedPastTheBoundAreRefused) {
    // An answer's text around the member "x", which no reader reads; true when the reader took it.
    struct Reader {
        const char* name;
        const char* before;  // the answer up to the value of "x"
        std::function<bool(JsonReadersTest&, const std::string& answer)> read;
    };
    const Reader readers[] = {
        {"the HTTPS service information", R"({"code":"00000","quote":[],"tf":[],"cdn":[],"x":)",
         [](auto&, const std::string& a) {
             CString code;
             return ParseServiceInfo(a, code);
         }},
        {"the message channel's service information", R"({"code":"00000","quote":[],"qdn":[],"cdn":[],"tolm":[],"x":)",
         [](auto&, const std::string& a) {
             CString code;
             return ParseZRNServiceInfo(a, code);
         }},
        {"the update file list", R"({"code":"80009","x":)",
         [](auto&, const std::string& a) {
             CString code;
             return ParseFileList(a, code);
         }},
        {"the product-tree list", R"({"code":"80009","x":)",
         [](auto&, const std::string& a) {
             CString code;
             return ParseTreeList(a, code);
         }},
        {"a jump-point answer", R"({"code":"00000","ver":"1","x":)",
         [](auto&, const std::string& a) { return UpdateJumpPointFiles(u"S", a).IsEmpty(); }},
        {"a jump-point file", R"({"code":"00000","x":)",
         [](JsonReadersTest& t, const std::string& a) {
             rapidjson::Document document;
             return LoadJumpPointFile(document, t.File("DAT/JumpPoint/O_JumpPoint.json", a));
         }},
        {"the alert-condition file", R"({"code":"00000","x":)",
         [](JsonReadersTest& t, const std::string& a) {
             t.File("DAT/AlertCondition/AlertCondition.json", a);
             rapidjson::Document document;
             return ValidateAlertConditionFile(document);
         }},
        {"a login answer", R"({"code":"00000","mem":"M","token":"T","uid":"U","x":)",
         [](auto&, const std::string& a) {
             CString error;
             return ParseLoginReply(a.c_str(), error) == TRUE;
         }},
        {"the one-time password's request answer", R"({"code":"00000","x":)",
         [](auto&, const std::string& a) {
             CString error;
             return ParseOtpRequestReply(a.c_str(), error) == TRUE;
         }},
        {"the one-time password's login answer", R"({"code":"00000","mem":"M","token":"T","uid":"U","x":)",
         [](auto&, const std::string& a) {
             CString error;
             return ParseOtpLoginReply(a.c_str(), error) == TRUE;
         }},
        {"the device confirmation", R"({"code":"00000","mem":"M","token":"T","uid":"U","x":)",
         [](auto&, const std::string& a) {
             CString ktime, kid, message;
             return ParseConfirmLoginReply(a.c_str(), ktime, kid, message) == TRUE;
         }},
        {"the member token", R"({"code":"00000","t":"T","x":)",
         [](auto&, const std::string& a) { return ParseMemberTokenReply(a) == TRUE; }},
        {"the key token", R"({"code":"00000","x":)",
         [](auto&, const std::string& a) {
             CString code;
             return ParseKeyTokenReply(a, code) == TRUE;
         }},
        {"the announcements", R"({"code":"00000","list":[{"id":"a","p":"1"}],"x":)",
         [](auto&, const std::string& a) { return ParseAnnouncementReply(a) == TRUE; }},
        {"the usage-time answer", R"({"code":"00000","x":)",
         [](auto&, const std::string& a) { return ParseUseTimeReply(a); }},
        {"the stored usage-time body", R"({"mid":"M","x":)",
         [](auto&, const std::string& a) {
             SetUseTimeValue(CString::FromUtf8(a), kUseTimePostJsonKey);
             return !GetUseTimeValue(kUseTimePostJsonKey).IsEmpty();
         }},
        {"the main-force common-use list", R"({"code":"00000","list":["A"],"x":)",
         [](auto&, const std::string& a) {
             std::vector<CString> codes;
             return ParseMainForceCommonUse(a, codes);
         }},
        {"the login server's heartbeat", R"({"code":"00000","x":)",
         [](auto&, const std::string& a) {
             CString code;
             return ParseTolmHeartbeatReply(a, code);
         }},
        {"a request or answer shown in the debug log", R"({"pw":"secret","x":)",
         [](auto&, const std::string& a) { return RedactJsonForLog(a).find("***") != std::string::npos; }},
        {"the news list", R"({"code":"00000","list":[{"id":"n1","t":"標題","sdt":"d"}],"x":)",
         [](auto&, const std::string& a) { return !ParseNewsList(a).empty(); }},
        {"the crash report record", R"({"loginid":"L","x":)",
         [](auto&, const std::string& a) {
             CrashReportInfo info;
             return CrashReportInfo::Parse(a, info);
         }},
        {"the dump list", R"({"20240301_101010.dmp":{"state":false},"x":)",
         [](auto&, const std::string& a) {
             std::string file;
             EncryptDumpList(a, file);
             CDumpList list;
             // A list taken is written back whole.
             return list.Load(file) && !list.Json().empty();
         }},
        {"the crash upload's reply", R"({"code":"0000","x":)",
         [](auto&, const std::string& a) { return UploadReplySaysDone(a); }},
        {"a toolbar file", R"({"button_name":"toolbar.split.03","x":)",
         [](JsonReadersTest& t, const std::string& a) {
             rapidjson::Document document;
             return ReadJsonFile(document, t.File("USER/SCR/WPLNX56789_toolbar_split.json", a));
         }},
    };
    const std::string deepest = Nested(kMaxJsonDepth - 1);  // the answer's object is one level more
    const std::string tooDeep = Nested(500000);
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        // The refused answer first: a reader that falls back to a file it kept must have none yet.
        EXPECT_FALSE(reader.read(*this, reader.before + tooDeep + "}"));
        EXPECT_TRUE(reader.read(*this, reader.before + deepest + "}"));
    }
}

}  // namespace
