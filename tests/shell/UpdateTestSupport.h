// Helpers of the shell's update, consent and notes tests: a fresh program folder with the staged skin
// packages, the fake clock, the headless window core, the DirectUI runtime on a skin, the local service
// on free ports with a copy of its default fixtures and the program's settings pointed at it, the skin
// message boxes answered by a script, and a message pump that records the end codes posted to dialogs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devservice/DevService.h"
#include "devservice/HttpsServer.h"
#include "devservice/ProgramFolder.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiMessageBox.h"
#include "dui/core/DuiSystem.h"
#include "foundation/SingletonManager.h"
#include "foundation/VersionControl.h"
#include "platform/Clock.h"
#include "platform/MultimediaTimer.h"
#include "platform/Profile.h"
#include "platform/Windowing.h"
#include "service/ClientIdentity.h"
#include "service/MyCurl.h"
#include "service/ServiceEndpoints.h"
#include "service/TlsSettings.h"
#include "service/TolmClient.h"
#include "service/UpdateNotes.h"
#include "service/ZRN.h"
#include "shell/ServiceWorkers.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/platform/TestSync.h"
#include "tests/service/FakeMachine.h"
#include "tests/service/KeepServiceRecords.h"
#include "tests/service/ZrnTestSupport.h"
#include "tests/support/TempFolder.h"

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace updatetest {

// One skin message box as the code under test asked it.
struct Question {
    std::string text;
    int buttons = -1;  // the MB_ type's low four bits: the button group shown
    std::string icon;  // "skin:IDB_ICON_ERROR" for MB_ICONERROR
    int width = 0;
    std::string pos;
    std::string valign;
    bool hasParent = false;
};

inline Question ReadQuestion(const DuiMessageBoxRequest& request) {
    Question q;
    q.width = request.width;
    q.hasParent = request.parent != nullptr;
    for (const DuiDialogValue& value : request.values) {
        std::string control = value.control.ToUtf8(), attribute = value.attribute.ToUtf8(), text = value.value.ToUtf8();
        if (control == "msgbox.text" && attribute == "title") q.text = text;
        if (control == "msgbox.text" && attribute == "pos") q.pos = text;
        if (control == "msgbox.text" && attribute == "valign") q.valign = text;
        if (control == "msgbox.icon") q.icon = text;
        if (control.rfind("msgbox.type.", 0) == 0 && text == "1") q.buttons = std::stoi(control.substr(12));
    }
    return q;
}

// The skin message boxes of the test: each is recorded and answered with the next scripted answer
// (1 OK when the script is empty).
class ScriptedBoxes {
public:
    ScriptedBoxes() {
        SetDuiMessageBoxRunner([this](const DuiMessageBoxRequest& request) {
            asked.push_back(ReadQuestion(request));
            if (onAsk) onAsk(asked.back());
            if (answers.empty()) return IDOK;
            int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~ScriptedBoxes() { SetDuiMessageBoxRunner(nullptr); }

    std::vector<Question> asked;
    std::deque<int> answers;
    std::function<void(const Question&)> onAsk;
};

// A value of the user's update notes ("USER\UPDATE\UpdateNote.ini"), "" when missing.
inline std::string Note(const char16_t* section, const char16_t* key) {
    WCHAR value[2048] = {};
    GetPrivateProfileString(section, key, u"", value, 2048, UpdateNotePath());
    return CString(value).ToUtf8();
}

// Copies a folder tree.
inline void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// A test with a program folder holding the staged skins and settings, the fake clock, the headless
// window core, the local service (its default fixtures copied, so a test may change them) with the
// program's settings pointed at it, the client identity of a machine of the test's own, and the skin
// message boxes answered by a script.
class UpdateShellTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        zrntest::KeepServiceRecords(services_);
        services_.Redirect(platform::SetClockForTesting, static_cast<platform::Clock*>(&clock_));
        // The tests fill the client identity.
        services_.AtEnd(ResetClientIdentityForTesting);
        // An update or a login starts the login server's client and its keep-alive: both end with the
        // test, or a later test's clock fires the keep-alive on that test's folder and service.
        services_.AtEnd([] {
            shell::ResetTolmReconnectForTesting();
            ResetTolmForTesting();
        });
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
        CopyTree(std::filesystem::path(QV_STAGE_DIR) / "SYS" / "SET", root_ / "SYS" / "SET");
        MakeFolder("USER/UPDATE");

        CopyTree(QV_DEVSERVICE_FIXTURE_DIR, fixtures_.Path());
        devservice::Options options;
        options.fixtureFolder = fixtures_.Path();
        options.certificateFile = zrntest::CertPath("server.crt");
        options.privateKeyFile = zrntest::CertPath("server.key");
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(serviceLogMutex_);
            serviceLog_.push_back(line);
        };
        server_ = std::make_unique<devservice::Server>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        ASSERT_TRUE(devservice::PointProgramFolderAt(*server_, root_.string(), zrntest::CertPath("ca.crt"), &error))
            << error;
        ReadSettingsAgain();

        machine_.mac = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
        machine_.uuid = u"4C4C4544-0033-3510-8052-B4C04F384E32";
        machine_.host = u"trader-pc";
        machine_.ip = u"10.0.0.5";
        services_.Redirect(platform::SetMachineIdentityForTesting, static_cast<platform::MachineIdentity*>(&machine_));
        GetClientIdentity().SetOsName(u"Debian GNU/Linux 12");
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) {
            r.info = ZRN::_ZRN();
            r.files = ZRN::PatchFileList();
            r.trees = ZRN::AATreeList();
        });
    }
    void TearDown() override {
        if (DuiSystem::GetInstancePointer()) DuiSystem::Release();
        platform::WaitForTimersIdle(0, std::chrono::seconds(30));
        platform::ShutdownWindowing();
        CMyCurl::DeleteSharedClient();
        server_.reset();
        ProgramFolderTest::TearDown();
        ReadSettingsAgain();
    }
    static void ReadSettingsAgain() {
        service::SetServiceEndpointSettingsForTesting(nullptr);
        service::SetTlsTrustSettingsForTesting(nullptr);
    }

    // The runtime on one of the staged skins (".\SYS\SET\Patch.ui").
    void StartRuntime(const char16_t* skin) { DuiSystem::Start(nullptr, nullptr, 0, skin, 1116, 102, u""); }

    // The client as the program has it after its start, its records pointing at the local service:
    // the identity read, the service's HTTPS side as the API server, the shared HTTP client made and
    // the "http" switch on.
    void UseLocalService() {
        InitClientIdentity();
        zrntest::UseApiServer(CString::FromUtf8(server_->Https()->BaseUrl()));
        CMyCurl::CreateSharedClient();
        SetHttpSwitch(true);
        services_.AtEnd([] { SetHttpSwitch(false); });
    }

    // The switch set: "http" on or off.
    static void SetHttpSwitch(bool on) {
        auto versions = CSingletonManager::Instance()->GetInstance<CVersionControl>();
        if (on) {
            versions->m_keys.insert(u"http");
        } else {
            versions->m_keys.erase(u"http");
        }
    }

    // A skin dialog of the runtime's list with its handler bound, created as a window: OnInit runs.
    // `bind` gives the handler its dialog before it initialises.
    CDlgBase* OpenDialog(const char16_t* xml, std::unique_ptr<CDuiHandler> handler,
                         const std::function<void(CDlgBase*)>& bind) {
        CDlgBase* dialog = DuiSystem::CreateDuiDialog(xml, nullptr, CString(), TRUE, 0, 1);
        if (!dialog) return nullptr;
        DuiSystem::RegisterHandler(dialog, std::move(handler), CString(), FALSE);
        bind(dialog);
        dialog->Create(dialog->GetTemplateId(), nullptr);
        dialog->SetModeless(TRUE);
        return dialog;
    }

    // Runs every message due now; end codes posted to a dialog (1029) are recorded, not dispatched.
    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == DUI_WM_END_DIALOG) {
                endCodes_.push_back(static_cast<int>(msg.wParam));
                continue;
            }
            // The workers' messages (WM_USER + 100 and above): recorded with the text they carry.
            if (msg.message >= WM_USER + 100 && msg.message < WM_USER + 1000) {
                std::unique_ptr<CString> text(
                    msg.wParam && carriesText_(msg.message) ? reinterpret_cast<CString*>(msg.wParam) : nullptr);
                posted_.emplace_back(msg.message, text ? text->ToUtf8() : std::string());
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Moves the fake clock and runs what is then due, as the UI thread's loop would.
    void Advance(int ms) {
        clock_.AdvanceMs(ms);
        Pump();
    }

    // Writes a fixture of the service ("https/getFileList.json", "zrn/203-2.json", "cdn/...").
    void SetFixture(const std::string& relative, const std::string& body) {
        std::filesystem::path path = std::filesystem::path(fixtures_.Path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
    }
    std::string ReadFixture(const std::string& relative) {
        std::ifstream in(std::filesystem::path(fixtures_.Path()) / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void RemoveFixture(const std::string& relative) {
        std::filesystem::remove(std::filesystem::path(fixtures_.Path()) / relative);
    }

    // The service's log lines so far.
    std::vector<std::string> ServiceLog() {
        std::lock_guard<std::mutex> lock(serviceLogMutex_);
        return serviceLog_;
    }

    // The downloads the service served ("/cdn/..." paths, oldest first).
    std::vector<std::string> Downloads() {
        std::vector<std::string> paths;
        for (const auto& request : server_->Https()->Requests()) {
            if (request.path.rfind("/cdn/", 0) == 0) paths.push_back(request.path);
        }
        return paths;
    }

    platform::FakeClock clock_;
    std::mutex serviceLogMutex_;
    std::vector<std::string> serviceLog_;
    TempFolder fixtures_;
    std::unique_ptr<devservice::Server> server_;
    FakeMachine machine_;
    ScriptedBoxes boxes_;
    std::vector<int> endCodes_;
    // Messages above WM_USER + 100 that reached a window, with the heap text of those that carry one.
    std::vector<std::pair<UINT, std::string>> posted_;
    std::function<bool(UINT)> carriesText_ = [](UINT) { return false; };
};

// Runs every message due now as a dialog's modal loop does: pre-translated (the dialog's keys from its
// edits) first, then translated and dispatched. A dialog's end (DUI_WM_END_DIALOG) goes into `endCodes`
// when given, as no modal loop runs here to take it.
inline void PumpAsModalLoop(std::vector<int>* endCodes = nullptr) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (endCodes && msg.message == DUI_WM_END_DIALOG) {
            endCodes->push_back(static_cast<int>(msg.wParam));
            continue;
        }
        if (AfxPreTranslateDefault(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

}  // namespace updatetest
