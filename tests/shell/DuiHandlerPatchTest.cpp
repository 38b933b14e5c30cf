// The update dialog against the local service on the fake clock: its states in order over HTTPS and
// over the message channel, the downloads of changed files and trees with their version records,
// empty lists, unchanged files, the re-download question and the retry limit, the close button, and
// the executable update.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "dui/core/ControlBaseFont.h"
#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "service/ServiceJson.h"
#include "service/TolmClient.h"
#include "service/ZRNSocketManager.h"
#include "shell/DuiHandlerPatch.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

using updatetest::Note;
using updatetest::Question;

constexpr char kListVersion[] = "20241201000000";

class PatchTest : public updatetest::UpdateShellTest {
protected:
    void SetUp() override {
        UpdateShellTest::SetUp();
        StartRuntime(u".\\SYS\\SET\\Patch.ui");
    }
    void TearDown() override {
        if (dialog_) DuiSystem::Instance()->RemoveDuiDialog(dialog_);
        if (patch_) DuiSystem::Instance()->RemoveDuiHandler(patch_);
        if (manager_) manager_->Stop();
        SetZRNSocketManagerForTesting(nullptr);
        UpdateShellTest::TearDown();
    }

    // The queued channel connected to the service's plain message port, as the process's channel.
    void StartChannel() {
        std::vector<ZRNSocketManager::ServerEntry> servers{{u"127.0.0.1", server_->ZrnPort(), 3}};
        manager_ = std::make_shared<ZRNSocketManager>(
            servers, false,
            ZRNSocketManager::IdentityTexts{u"PLNX", u"com.vornel.plnx", u"39", u"WINDOWS", u"0123456789AB", u"Linux"});
        SetZRNSocketManagerForTesting(manager_);
        manager_->Start();
        ASSERT_TRUE(testsync::Eventually([this] { return manager_->IsConnected(); }));
    }

    void Open(bool http) {
        SetHttpSwitch(http);
        if (!http) StartChannel();
        auto patch = std::make_unique<CDuiHandlerPatch>();
        patch_ = patch.get();
        patch_->m_strOwnVersion = u"1.0.0.39";
        patch_->m_restart = [this](const CString& path) {
            restarts_.push_back(path.ToUtf8());
            return true;
        };
        patch_->m_onStateChanged = [this](int state) {
            if (states_.empty() || states_.back() != state) states_.push_back(state);
        };
        dialog_ = OpenDialog(u"dlg_patch", std::move(patch), [this](CDlgBase* dialog) { patch_->m_pDlg = dialog; });
        ASSERT_NE(dialog_, nullptr);
        // The first state starts its worker at once, so nothing has changed the state yet.
        ASSERT_TRUE(states_.empty());
        states_.push_back(patch_->GetState());
    }

    int Status() const {
        CString text;
        int detail = 0;
        return patch_->GetStepResult(text, detail);
    }

    // Waits (in real time) for the workers that run, then runs their replies, which go on with the
    // next steps at once.
    void Settle() {
        ASSERT_TRUE(platform::WaitForTimersIdle());
        Pump();
    }

    // One tick of the 250 ms timer, and the replies of the workers that ran meanwhile.
    void Tick() {
        Advance(CDuiHandlerPatch::kMainTimerPeriod);
        Settle();
    }

    // Ticks until the dialog is told to end (or `limit` ticks passed).
    void RunToEnd(int limit = 400) {
        for (int i = 0; i < limit && endCodes_.empty(); ++i) Tick();
    }

    std::vector<std::string> NoteTexts() const {
        std::vector<std::string> texts;
        // Each note is "yyyy/mm/dd hh:mm:ss <text>".
        for (const CString& note : patch_->GetNotes()) texts.push_back(note.ToUtf8().substr(20));
        return texts;
    }
    std::string LineTitle(int line) {
        CString name;
        name.Format(u"PatchNote.Line%d", line);
        auto* control = dynamic_cast<CControlBaseFont*>(dialog_->GetControl(name));
        return control ? control->GetTitle().ToUtf8() : "<missing>";
    }

    std::shared_ptr<ZRNSocketManager> manager_;
    CDuiHandlerPatch* patch_ = nullptr;
    CDlgBase* dialog_ = nullptr;
    std::vector<int> states_;
    std::vector<std::string> restarts_;
};

// What a complete update leaves: both files and both trees downloaded and recorded, the lists' versions.
void ExpectCompleteUpdate(const std::vector<std::string>& downloads) {
    EXPECT_EQ(downloads,
              (std::vector<std::string>{"/cdn/update/DAT/ReleaseNotes.txt", "/cdn/update/DAT/Notice/Notice.txt",
                                        "/cdn/tree/TWSE.tree", "/cdn/tree/TPEX.tree"}));
    EXPECT_EQ(Note(u"FileListInfo", u"DAT/ReleaseNotes.txt"), kListVersion);
    EXPECT_EQ(Note(u"FileListInfo", u"DAT/Notice/Notice.txt"), kListVersion);
    EXPECT_EQ(Note(u"VerInfo", u"vertimestamp"), kListVersion);
    EXPECT_EQ(Note(u"AATreeVerInfo", u"TWSE.tree"), kListVersion);
    EXPECT_EQ(Note(u"AATreeVerInfo", u"TPEX.tree"), kListVersion);
    EXPECT_EQ(Note(u"AATreeVerInfo", u"AATreetimestamp"), kListVersion);
}

TEST_F(PatchTest, OverHttpsTheStatesRunInOrderAndTheChangedFilesArrive) {
    Open(true);
    RunToEnd();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    EXPECT_EQ(patch_->GetEndCode(), 0);
    // States 1 (channel) and 3 (member server) never run over HTTPS.
    EXPECT_EQ(states_, (std::vector<int>{4, 6, 9, 10, 11, 7, 8, 12, 13, 15, 16}));
    ExpectCompleteUpdate(Downloads());
    EXPECT_NE(ReadBytes("DAT/ReleaseNotes.txt").find("更新說明"), std::string::npos);
    EXPECT_TRUE(Exists("DAT/Notice/Notice.txt"));
    EXPECT_TRUE(Exists("DAT/TREE/TWSE.tree"));
    EXPECT_TRUE(CMyCurl::HasSharedClient());
    EXPECT_TRUE(boxes_.asked.empty());

    // Seven notes at most, oldest first, each in its line.
    std::vector<std::string> notes = NoteTexts();
    ASSERT_EQ(notes.size(), 7u);
    EXPECT_EQ(notes, (std::vector<std::string>{"檔案更新伺服器 連線中.....", "檔案更新伺服器 連線成功",
                                               "更新 ReleaseNotes.txt", "更新 Notice.txt", "更新 TWSE.tree",
                                               "更新 TPEX.tree", "更新結束"}));
    EXPECT_EQ(LineTitle(1), patch_->GetNotes()[0].ToUtf8());
    EXPECT_EQ(LineTitle(7), patch_->GetNotes()[6].ToUtf8());
    EXPECT_EQ(patch_->GetNotes()[6].ToUtf8().substr(0, 17), "2026/01/05 09:00:");
}

TEST_F(PatchTest, OverTheMessageChannelTheStatesRunInOrderAndTheChangedFilesArrive) {
    Open(false);
    RunToEnd();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    EXPECT_EQ(states_, (std::vector<int>{1, 4, 3, 6, 9, 10, 11, 7, 8, 12, 13, 15, 16}));
    ExpectCompleteUpdate(Downloads());
    std::vector<std::string> notes = NoteTexts();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "會員中心伺服器 連線成功"), notes.end());
    // The member server was connected and its keep-alive runs.
    EXPECT_TRUE(TolmClientConnectedForTesting());
}

TEST_F(PatchTest, EmptyListsPassAtOnceAndRecordNoVersion) {
    SetFixture("https/getFileList.json", R"({"code":"00000","ver":"20241202000000","path":"/update/","list":[]})");
    SetFixture("https/getTree.json", R"({"code":"00000","ver":"20241202000000","path":"/tree/","list":[]})");
    Open(true);
    RunToEnd();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    EXPECT_EQ(states_, (std::vector<int>{4, 6, 9, 10, 11, 7, 8, 12, 13, 15, 16}));
    EXPECT_TRUE(Downloads().empty());
    EXPECT_EQ(Note(u"VerInfo", u"vertimestamp"), "");
    EXPECT_EQ(Note(u"AATreeVerInfo", u"AATreetimestamp"), "");
}

TEST_F(PatchTest, AFileWhoseVersionIsInstalledIsNotDownloaded) {
    WritePrivateProfileString(u"FileListInfo", u"DAT/ReleaseNotes.txt", CString::FromUtf8(kListVersion),
                              UpdateNotePath());
    WritePrivateProfileString(u"AATreeVerInfo", u"TWSE.tree", CString::FromUtf8(kListVersion), UpdateNotePath());
    WriteBytes("DAT/TREE/TWSE.tree", "kept");
    Open(true);
    RunToEnd();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    EXPECT_EQ(Downloads(), (std::vector<std::string>{"/cdn/update/DAT/Notice/Notice.txt", "/cdn/tree/TPEX.tree"}));
    EXPECT_FALSE(Exists("DAT/ReleaseNotes.txt"));
    EXPECT_EQ(ReadBytes("DAT/TREE/TWSE.tree"), "kept");
    std::vector<std::string> notes = NoteTexts();
    EXPECT_EQ(std::find(notes.begin(), notes.end(), "更新 ReleaseNotes.txt"), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "更新 Notice.txt"), notes.end());
    EXPECT_EQ(Note(u"VerInfo", u"vertimestamp"), kListVersion);
}

TEST_F(PatchTest, AFailedDownloadIsOfferedAgainFiveTimesThenTheUpdateEndsWithCode8) {
    RemoveFixture("cdn/update/DAT/Notice/Notice.txt");
    boxes_.answers = {IDYES, IDYES, IDYES, IDYES, IDYES};
    Open(true);
    RunToEnd();

    ASSERT_EQ(boxes_.asked.size(), 7u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Question& q = boxes_.asked[i];
        EXPECT_EQ(q.buttons, 4);                   // yes and no
        EXPECT_EQ(q.icon, "skin:IDB_ICON_ERROR");  // a failure, not the default check mark
        EXPECT_EQ(q.width, 410);
        EXPECT_NE(q.text.find("\r\n檔案更新伺服器 更新 Notice.txt失敗 錯誤類型(8)\n是否重新下載更新?"),
                  std::string::npos)
            << q.text;
        EXPECT_TRUE(q.hasParent);
    }
    // The sixth failure is only shown, then the update ends.
    EXPECT_EQ(boxes_.asked[5].buttons, 0);
    EXPECT_EQ(boxes_.asked[5].icon, "skin:IDB_ICON_ERROR");
    EXPECT_EQ(boxes_.asked[5].width, 410);
    EXPECT_EQ(boxes_.asked[5].text.find("是否重新下載更新"), std::string::npos);
    EXPECT_EQ(boxes_.asked[6].text, "更新失敗 離開程式");
    EXPECT_EQ(boxes_.asked[6].icon, "skin:IDB_ICON_ERROR");
    EXPECT_EQ(patch_->GetEndCode(), 8);
    EXPECT_EQ(endCodes_, std::vector<int>{IDNO});
    // The same file was asked for six times; the version of the list is not recorded.
    std::vector<std::string> downloads = Downloads();
    EXPECT_EQ(std::count(downloads.begin(), downloads.end(), "/cdn/update/DAT/Notice/Notice.txt"), 6);
    EXPECT_EQ(Note(u"FileListInfo", u"DAT/ReleaseNotes.txt"), kListVersion);
    EXPECT_EQ(Note(u"FileListInfo", u"DAT/Notice/Notice.txt"), "");
    EXPECT_EQ(Note(u"VerInfo", u"vertimestamp"), "");
}

TEST_F(PatchTest, TheCloseButtonAnsweredWithCancelResumesTheSameState) {
    // The file list is held back until the test lets it go: the close button comes while its worker runs.
    testsync::Gate fileList;
    server_->Https()->AddFixturePath("/v1/getFileList", "https/getFileList.json",
                                     [&fileList](const devservice::HttpRequestRecord&) { fileList.Wait(); });
    Open(true);
    // Ticks until the file list's worker runs (held: no waiting for it).
    for (int i = 0; i < 40 && patch_->GetState() != CDuiHandlerPatch::kStateFileList; ++i) {
        Advance(CDuiHandlerPatch::kMainTimerPeriod);
        if (patch_->GetState() != CDuiHandlerPatch::kStateFileList) Settle();
    }
    ASSERT_EQ(patch_->GetState(), CDuiHandlerPatch::kStateFileList);
    ASSERT_EQ(Status(), CDuiHandlerPatch::kStepRunning);

    boxes_.answers = {IDCANCEL};
    EXPECT_EQ(patch_->OnDuiMessage(0, u"Patch.btn.close", DUI_MSG_CLICKED, 0, 0), 1);
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].text, "確認是否要離開程式");
    EXPECT_EQ(boxes_.asked[0].buttons, 1);  // OK and cancel
    EXPECT_FALSE(boxes_.asked[0].hasParent);
    EXPECT_NE(patch_->GetMainTimerId(), 0u);
    EXPECT_EQ(patch_->GetState(), CDuiHandlerPatch::kStateFileList);
    fileList.Open();
    Settle();
    EXPECT_NE(patch_->GetState(), CDuiHandlerPatch::kStateFileList);  // the same state went on
    RunToEnd();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});

    // Answered with OK the dialog ends with 7.
    endCodes_.clear();
    boxes_.answers = {IDOK};
    patch_->OnDuiMessage(0, u"Patch.btn.close", DUI_MSG_CLICKED, 0, 0);
    Pump();
    EXPECT_EQ(endCodes_, std::vector<int>{IDNO});
}

TEST_F(PatchTest, ADemandedExecutableIsDownloadedMadeExecutableAndStarted) {
    SetFixture(
        "https/getInfo.json",
        R"({"code":"00000","server_location":"1","app":{"ver":"40","vn":"4.0","url":"/app/QVUpdate.exe","enforce":"Y","desc":""},)"
        R"("quote":[],"tf":[{"ip":"%BASE_URL%","sl":"1"}],"cdn":["%BASE_URL%/cdn"],"ex":["%BASE_URL%"]})");
    SetFixture("cdn/app/QVUpdate.exe", "#!/bin/sh\nexit 0\n");
    Open(true);
    for (int i = 0; i < 20 && restarts_.empty(); ++i) Tick();
    ASSERT_EQ(restarts_.size(), 1u);
    EXPECT_EQ(restarts_[0], (platform::GetProgramFolder() + u"\\QVUpdate.exe").ToUtf8());
    struct stat st {};
    ASSERT_EQ(stat(Native("QVUpdate.exe").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    EXPECT_EQ(Note(u"VerInfo", u"ver"), "40");
    std::vector<std::string> notes = NoteTexts();
    EXPECT_EQ(notes.back(), "版本成功 重新啟動程式!!!");
    EXPECT_EQ(patch_->GetState(), CDuiHandlerPatch::kStateDone);
}

TEST_F(PatchTest, AnExecutableFromAnUnverifiedAddressIsRefused) {
    SetFixture(
        "https/getInfo.json",
        R"({"code":"00000","server_location":"1","app":{"ver":"40","vn":"4.0","url":"/app/QVUpdate.exe","enforce":"Y","desc":""},)"
        R"("quote":[],"tf":[{"ip":"%BASE_URL%","sl":"1"}],"cdn":["http://127.0.0.1:1/cdn"],"ex":["%BASE_URL%"]})");
    Open(true);
    RunToEnd();
    EXPECT_TRUE(restarts_.empty());
    EXPECT_FALSE(Exists("QVUpdate.exe"));
    EXPECT_EQ(patch_->GetEndCode(), 6);
    ASSERT_GE(boxes_.asked.size(), 1u);
    EXPECT_NE(boxes_.asked[0].text.find("QVUpdate.exe失敗 錯誤類型(6)"), std::string::npos);
    EXPECT_EQ(boxes_.asked[0].width, 360);
    EXPECT_EQ(endCodes_, std::vector<int>{IDNO});
}

TEST_F(PatchTest, AProgramFileNamedOutsideTheProgramFolderIsRefused) {
    SetFixture(
        "https/getFileList.json",
        R"({"code":"00000","ver":"20241203000000","path":"/update/","list":[{"name":"../escape.txt","ver":"1"}]})");
    boxes_.answers = {IDNO};
    Open(true);
    RunToEnd();
    EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "escape.txt"));
    EXPECT_EQ(patch_->GetEndCode(), 8);
    EXPECT_TRUE(Downloads().empty());
}

// A download the program refuses says why in the user's terms, naming the whole name; the log keeps
// the detail.
TEST_F(PatchTest, ARefusedDownloadSaysWhyInTheUsersTerms) {
    const std::string longFolder(300, 'd');
    server_->Https()->AddRedirect("/cdn/update/moved.bin", 302, "http://127.0.0.1:1/cdn/update/moved.bin");
    struct Case {
        std::string name;
        std::string says;
    } cases[] = {
        {longFolder + "/x.bin", "伺服器提供的檔名過長，無法存入本機，已拒絕下載：" + std::string(24, 'd') + "…" +
                                    std::string(18, 'd') + "/x.bin"},
        {"moved.bin", "伺服器將 moved.bin 的下載轉往未加密的連線(http)，為安全起見已拒絕下載"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFixture("https/getFileList.json",
                   R"({"code":"00000","ver":"20241203000000","path":"/update/","list":[{"name":")" + c.name +
                       R"(","ver":"1"}]})");
        boxes_.asked.clear();
        boxes_.answers = {IDNO};
        Open(true);
        RunToEnd();
        ASSERT_FALSE(boxes_.asked.empty());
        const std::string& text = boxes_.asked[0].text;
        EXPECT_NE(text.find("錯誤類型(8)\n" + c.says + "\n是否重新下載更新?"), std::string::npos) << text;
        EXPECT_EQ(patch_->GetEndCode(), 8);
        DuiSystem::Instance()->RemoveDuiDialog(dialog_);
        DuiSystem::Instance()->RemoveDuiHandler(patch_);
        dialog_ = nullptr;
        patch_ = nullptr;
        endCodes_.clear();
        states_.clear();
    }
}

// A service-information answer refused unread (here one past the bound of an answer's list elements)
// shows the code of an answer whose JSON cannot be read, 8, where a connection that failed shows none,
// and the log says which answer was refused and why: its size against the bound.
TEST_F(PatchTest, ARefusedServiceInformationAnswerSaysSoInTheBoxAndTheLog) {
    services_.AtEnd(foundation::ResetLogForTesting);
    ASSERT_EQ(Log_init(platform::GetProgramFolder(), platform::GetProgramFolder() + u"\\Log"), 1);
    std::string pastTheBound = R"({"code":"00000","quote":[],"cdn":[],"tolm":[],"tf":[],"qdn":[0)";
    for (size_t i = 0; i < kMaxAnswerListElements; ++i) pastTheBound += ",0";
    pastTheBound += "]}";
    struct Case {
        const char* name;
        bool http;
        std::string fixture;      // the answer's fixture, empty for none
        const char* zrnOverride;  // "ZRN" of "ZRN.ini", empty for none
        std::string shows;
        std::string logs;  // empty when the log names no refused answer
    } cases[] = {
        {"refused over the message channel", false, "zrn/101-5.json", "", "錯誤類型(5) 錯誤代碼(8)",
         "[ServiceAnswer]The service-information (message channel) answer of " + std::to_string(pastTheBound.size()) +
             " bytes is refused: more than 4096 array elements, past the "
             "bound of 4096."},
        {"refused over HTTPS", true, "https/getInfo.json", "", "錯誤類型(0) 錯誤代碼(8)",
         "[ServiceAnswer]The service-information (HTTPS) answer of " + std::to_string(pastTheBound.size()) +
             " bytes is refused: more than 4096 array elements, past the bound of 4096."},
        {"a connection that failed over HTTPS", true, "", "https://127.0.0.1:1", "錯誤類型(0) 錯誤代碼()", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = c.fixture.empty() ? std::string() : ReadFixture(c.fixture);
        if (!c.fixture.empty()) SetFixture(c.fixture, pastTheBound);
        if (*c.zrnOverride)
            WritePrivateProfileString(u"SYS", u"ZRN", CString::FromUtf8(c.zrnOverride), u"SYS\\SET\\ZRN.ini");
        boxes_.asked.clear();
        boxes_.answers = {IDNO};
        Open(c.http);
        RunToEnd();
        ASSERT_FALSE(boxes_.asked.empty());
        EXPECT_NE(boxes_.asked[0].text.find(c.shows), std::string::npos) << boxes_.asked[0].text;
        EXPECT_EQ(endCodes_, std::vector<int>{IDNO});

        if (!c.fixture.empty()) SetFixture(c.fixture, original);
        if (*c.zrnOverride) WritePrivateProfileString(u"SYS", u"ZRN", nullptr, u"SYS\\SET\\ZRN.ini");
        DuiSystem::Instance()->RemoveDuiDialog(dialog_);
        DuiSystem::Instance()->RemoveDuiHandler(patch_);
        if (manager_) manager_->Stop();
        SetZRNSocketManagerForTesting(nullptr);
        manager_.reset();
        dialog_ = nullptr;
        patch_ = nullptr;
        endCodes_.clear();
        states_.clear();
    }
    // The writer has written everything and ended.
    foundation::ResetLogForTesting();
    const std::string bytes = ReadBytes("Log/20260105_err.LOG");
    ASSERT_GE(bytes.size(), 2u);
    const std::string log = WideToUtf8(Utf16LeBytesToWide(std::string_view(bytes).substr(2)));
    for (const Case& c : cases) {
        if (!c.logs.empty()) EXPECT_NE(log.find(c.logs), std::string::npos) << c.name << "\n" << log;
    }
    // The update step's own line names the code too.
    EXPECT_NE(log.find("[Patch]檔案更新伺服器連線發生錯誤 錯誤類型(5) 錯誤代碼(8) 連線錯誤代碼(0)"), std::string::npos)
        << log;
}

}  // namespace
