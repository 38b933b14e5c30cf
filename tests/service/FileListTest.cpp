// The update file list against the local service, over HTTPS and over the queued channel.
#include "service/FileList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/UpdateNotes.h"
#include "service/ZRN.h"
#include "tests/service/UpdateTestSupport.h"

namespace {

using updatetest::Transport;

using updatetest::ListCase;
using updatetest::ListState;

// Builds the whole state inside one ReadServiceRecords callback and returns it as a value, so a
// later comparison does not reach into the records.
ListState FileListState() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) {
        ListState state{r.files.ver, r.files.path, {}};
        for (const auto& file : r.files.list) state.entries.emplace_back(file.name, file.ver);
        return state;
    });
}

class FileListTest : public updatetest::UpdateTest {};

TEST_F(FileListTest, TransportByAnswer) {
    updatetest::ListOperation operation;
    // The queued call runs inside RunWithPolls, the HTTPS one directly. HttpGetFileList takes no
    // error argument, so on that path `error` keeps whatever the caller put in it.
    operation.fetch = [this](Transport transport, CString& code, CString& error) {
        if (transport == Transport::kHttps) return HttpGetFileList(code);
        return RunWithPolls([&] { return TCPZRNGetFileList(code, error); });
    };
    operation.httpsFixture = "getFileList.json";
    operation.api = 203;
    operation.version = 2;
    // Seeds the records with values that occur in no answer below, so a list that was kept can be
    // told from one that was replaced.
    operation.preload = [] {
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) {
            r.files.ver = u"old";
            r.files.path = u"/old/";
            r.files.list.Add(ZRN::PatchFileList::FileInfo{u"stale.dll", u"1"});
        });
    };
    operation.read = FileListState;
    operation.section = u"VerInfo";
    operation.versionKey = u"vertimestamp";

    // Must repeat exactly what the preload writes: the rows whose answer must not touch the
    // records expect this state.
    const ListState old{u"old", u"/old/", {{u"stale.dll", u"1"}}};
    // In the full list, 5 and "x" are skipped without ending the list, so b.exe after them still
    // arrives, with an empty version because it has none. A "00000" answer lacking path or ver
    // changes nothing, not even the part it does carry. The transport failure row holds a usable
    // answer with ver 9, so finding the old state shows that none of it was applied.
    const std::vector<ListCase> cases = {
        {"full list",
         R"({"code":"00000","ver":"7","path":"/upd/","list":[{"name":"a.dll","ver":"3"},5,"x",{"name":"b.exe"}]})",
         false,
         true,
         true,
         u"00000",
         u"",
         {u"7", u"/upd/", {{u"a.dll", u"3"}, {u"b.exe", u""}}}},
        {"no list replaces the old entries",
         R"({"code":"00000","ver":"7","path":"/p/"})",
         false,
         true,
         true,
         u"00000",
         u"",
         {u"7", u"/p/", {}}},
        {"no path is refused whole", R"({"code":"00000","ver":"8","list":[{"name":"c","ver":"1"}]})", false, false,
         false, u"00000", u"0", old},
        {"no ver", R"({"code":"00000","path":"/p/"})", false, false, false, u"00000", u"0", old},
        {"nothing new", R"({"code":"80009"})", false, true, true, u"80009", u"", old},
        {"refused", R"({"code":"90001","message":"bad"})", false, false, false, u"90001", u"0", old},
        {"no fixture", std::nullopt, false, false, false, u"99999", u"0", old},
        {"no code", R"({"ver":"1","path":"/p/"})", false, true, false, u"", u"0", old},
        {"not JSON", "<html>busy</html>", false, false, false, u"", u"0", old},
        {"JSON but not an object", R"(["00000"])", false, false, false, u"", u"0", old},
        {"transport failure", R"({"code":"00000","ver":"9","path":"/p/"})", true, false, false, u"", u"1", old},
    };
    RunListTable(operation, cases);
}

TEST_F(FileListTest, RequestBodies) {
    // With 80009 the calls succeed but bring no list, so the installed version changes only
    // through SetVerTimestamp below.
    Service().SetHttpsAnswer("getFileList.json", R"({"code":"80009"})");
    Service().SetZrnAnswer(203, 2, R"({"code":"80009"})");
    CString code;
    CString error;
    // Nothing installed yet: "file_ver" is "0".
    ASSERT_TRUE(HttpGetFileList(code));
    ASSERT_TRUE(SetVerTimestamp(u"20240102030405"));
    ASSERT_TRUE(HttpGetFileList(code));
    const std::vector<std::string> bodies = Service().HttpsBodies("/v1/getFileList");
    // Fatal, because both elements are indexed below.
    ASSERT_EQ(bodies.size(), 2u);
    const std::string prefix = R"({"pid":"PLNX","app_key":"com.vornel.plnx.test","app_ver":"39","file_ver":")";
    // The comparison is exact, so the blank before the colon after "platform" belongs to the HTTPS
    // body; the queued body further down has none, and carries "t" where this one has "uid".
    const std::string suffix = std::string(R"(","platform" :"WINDOWS","device":"PC","hid":")") + updatetest::kMacUtf8 +
                               R"(","uid":"100000000000001"})";
    EXPECT_EQ(bodies[0], prefix + "0" + suffix);
    EXPECT_EQ(bodies[1], prefix + "20240102030405" + suffix);

    // The queued half runs only when Transports() lists that transport.
    for (Transport transport : updatetest::Transports()) {
        if (transport != Transport::kQueued) continue;
        ASSERT_TRUE(RunWithPolls([&] { return TCPZRNGetFileList(code, error); }));
        const std::vector<std::string> queued = Service().ZrnBodies(203);
        ASSERT_EQ(queued.size(), 1u);
        // The expected text stops at the opening quote of "t"; the time after it is left to the
        // helper.
        updatetest::ExpectTemplateWithTime(
            queued[0], std::string(R"({"pid":"PLNX","app_key":"com.vornel.plnx.test","app_ver":"39",)") +
                           R"("file_ver":"20240102030405","platform":"WINDOWS","device":"PC","hid":")" +
                           updatetest::kMacUtf8 + R"(","t":")");
    }
}

// A setting of fifteen digits is used as it is. Five digits, or fifteen characters ending in a
// letter, fall back to 100000000000001 and log one line; a missing setting falls back silently.
TEST_F(FileListTest, UidSetting) {
    struct Case {
        const char* value;  // nullptr: no setting
        const char16_t* uid;
        bool logged;
    };
    const std::vector<Case> cases = {
        {nullptr, u"100000000000001", false},
        {"987654321098765", u"987654321098765", false},
        {"12345", u"100000000000001", true},
        {"98765432109876x", u"100000000000001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "none");
        // Each row starts without the file, so the row with no setting really has none.
        std::filesystem::remove(Native("SYS/SET/SystemSetting.ini"));
        if (c.value)
            WriteBytes("SYS/SET/SystemSetting.ini", std::string("[Service]\r\nFileListUid=") + c.value + "\r\n");
        // Comes after the file is written and before the getter is called, so that the value of
        // the previous row is not what gets compared.
        service::SetFileListUidForTesting(nullptr);
        // The log keeps the lines of earlier rows, so only the growth counts.
        const size_t before = log_.Matching("FileListUid").size();
        EXPECT_EQ(service::GetFileListUid(), c.uid);
        EXPECT_EQ(log_.Matching("FileListUid").size() - before, c.logged ? 1u : 0u);
    }
    service::SetFileListUidForTesting(nullptr);
}

TEST_F(FileListTest, NoApiServerSendsNothing) {
    // A usable answer stands ready, so the failure below cannot come from the answer.
    Service().SetHttpsAnswer("getFileList.json", R"({"code":"00000","ver":"7","path":"/p/"})");
    UseApiBase(Service().Base(), 1);
    // Starts non-empty to show that the call clears the code even when it sends nothing.
    CString code = u"x";
    EXPECT_FALSE(HttpGetFileList(code));
    EXPECT_EQ(code, u"");
    EXPECT_TRUE(Service().HttpsBodies("/v1/getFileList").empty());
}

}  // namespace
