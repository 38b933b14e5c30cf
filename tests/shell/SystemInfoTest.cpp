// System information and the skin message box: the box's button group and icon by type, its end code,
// the machine texts from the machine identity and the registry, and the machine key's fallbacks.
#include <gtest/gtest.h>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiMessageBox.h"
#include "platform/Identity.h"
#include "platform/Profile.h"
#include "service/ClientIdentity.h"
#include "shell/SystemInfo.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

class FakeIdentity : public platform::MachineIdentity {
public:
    std::vector<uint8_t> MacAddress() const override { return {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}; }
    CString BoardUuid() const override { return board; }
    CString MachineId() const override { return machineId; }
    CString HostName() const override { return u"desk"; }
    CString LocalIpv4() const override { return u"10.1.2.3"; }
    CString OsName() const override { return u"Debian GNU/Linux"; }
    CString OsVersion() const override { return u"12 (bookworm)"; }
    CString ProcessorName() const override { return processor; }
    uint64_t TotalMemoryBytes() const override { return memory; }

    CString board = u"4C4C4544-0033-3010-8052-B4C04F4B4E32";
    CString machineId = u"3d1219c7-c4c5-404a-aa1f-6d2a48adfda4";
    CString processor = u"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
    uint64_t memory = 16ull * 1024 * 1024 * 1024 + 123;
};

class SystemInfoTest : public ShellProgramTest {
protected:
    void SetUp() override {
        ShellProgramTest::SetUp();
        platform::SetMachineIdentityForTesting(&identity_);
        platform::ConnectIdentityToRegistry();
        ResetMachineKeyForTesting();
    }
    void TearDown() override {
        platform::SetMachineIdentityForTesting(nullptr);
        ShellProgramTest::TearDown();
    }
    FakeIdentity identity_;
};

struct BoxCase {
    UINT type;
    int shownGroup;
    const char* icon;
};

// The type's low four bits pick the one shown button group, the next four the icon.
TEST_F(SystemInfoTest, MessageBoxTypeTable) {
    const BoxCase cases[] = {
        {0x00, 0, "skin:IDB_ICON_CHECK"},    {0x21, 1, "skin:IDB_ICON_QUESTION"}, {0x10, 0, "skin:IDB_ICON_ERROR"},
        {0x11, 1, "skin:IDB_ICON_ERROR"},    {0x34, 4, "skin:IDB_ICON_WARN"},    {0x43, 3, "skin:IDB_ICON_INFO"},
        {0x05, 5, "skin:IDB_ICON_CHECK"},    {0x59, 9, "skin:IDB_ICON_CHECK"},   {0xF0, 0, "skin:IDB_ICON_CHECK"},
    };
    for (const BoxCase& c : cases) {
        DuiMessageBoxRequest seen;
        SetDuiMessageBoxRunner([&](const DuiMessageBoxRequest& request) {
            seen = request;
            return 6;
        });
        EXPECT_EQ(ShowDuiMessageBox(u"內容", u"訊息通知", c.type, 350, u"25,40,-25,-40", u"middle"), 6);
        std::vector<std::string> shown;
        std::string icon;
        std::vector<std::string> text;
        for (const DuiDialogValue& v : seen.values) {
            std::string control = v.control.ToUtf8();
            if (control.rfind("msgbox.type.", 0) == 0 && v.attribute == u"show" && v.value == u"1") shown.push_back(control);
            if (control == "msgbox.icon" && v.attribute == u"image") icon = v.value.ToUtf8();
            if (control == "msgbox.text" || control == "msgbox.title") text.push_back(v.attribute.ToUtf8() + "=" + v.value.ToUtf8());
        }
        EXPECT_EQ(shown, std::vector<std::string>{"msgbox.type." + std::to_string(c.shownGroup)}) << c.type;
        EXPECT_EQ(icon, c.icon) << c.type;
        EXPECT_EQ(text, (std::vector<std::string>{"title=內容", "pos=25,40,-25,-40", "valign=middle", "title=訊息通知"}));
        EXPECT_EQ(seen.width, 350);
        EXPECT_EQ(seen.parent, nullptr);
    }
    // Empty title, position and alignment leave the skin's own; width 0 leaves the skin's width.
    DuiMessageBoxRequest seen;
    SetDuiMessageBoxRunner([&](const DuiMessageBoxRequest& request) {
        seen = request;
        return 1;
    });
    ShowDuiMessageBox(u"內容", CString(), 0);
    for (const DuiDialogValue& v : seen.values) {
        EXPECT_FALSE(v.control == u"msgbox.title" || v.attribute == u"pos" || v.attribute == u"valign");
    }
    EXPECT_EQ(seen.width, 0);
    SetDuiMessageBoxRunner(nullptr);
}

// The real skin dialog: its end code is the answer; without a runtime there is no box.
TEST_F(SystemInfoTest, MessageBoxAnswersWithTheDialogsEndCode) {
    EXPECT_EQ(ShowDuiMessageBox(u"內容", u"訊息通知", 4), 0);
    new DuiSystem(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
    // A thread timer ends the box with "no" once its modal loop runs.
    static UINT_PTR timer = 0;
    timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        KillTimer(nullptr, timer);
        DuiSystem* system = DuiSystem::GetInstancePointer();
        CDlgBase* box = system->GetDuiDialog(system->GetDuiDialogCount() - 1);
        box->PostMessage(DUI_WM_END_DIALOG, IDNO, 0);
    });
    std::atomic<bool> done{false};
    std::thread mover([&] {
        while (!done) {
            clock_.Advance(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int answer = ShowDuiMessageBox(u"確認是否要離開程式", u"訊息通知", 0x14);
    done = true;
    mover.join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(DuiSystem::GetInstancePointer()->GetDuiDialogCount(), 0);
}

TEST_F(SystemInfoTest, MachineTexts) {
    CString name, servicePack = u"old";
    GetOsVersionName(name, servicePack);
    EXPECT_EQ(name, CString(u"Debian GNU/Linux 12 (bookworm)"));
    EXPECT_TRUE(servicePack.IsEmpty());

    CString memory;
    GetMemorySizeText(memory);
    EXPECT_EQ(memory, CString(u"16384 MB"));

    CString cpu;
    GetCpuName(cpu);
    EXPECT_EQ(cpu, identity_.processor);
    // A name that does not fit the 100 bytes is not taken.
    identity_.processor = u"Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz with a very long marketing name";
    CString kept = u"kept";
    GetCpuName(kept);
    EXPECT_EQ(kept, CString(u"kept"));
}

// The machine key: the board UUID as read (dashes kept), else the installation's machine GUID, else
// "3009"; saved to the user settings and copied into the identity and the service information.
TEST_F(SystemInfoTest, MachineKeyFallbacks) {
    struct Case {
        const char16_t* board;
        const char16_t* machineId;
        const char16_t* key;
    };
    // A machine without a board UUID keeps the identity's earlier one, so the cases without come first.
    const Case cases[] = {
        {u"", u"", u"3009"},
        {u"", u"3d1219c7-c4c5-404a-aa1f-6d2a48adfda4", u"3d1219c7-c4c5-404a-aa1f-6d2a48adfda4"},
        {u"4C4C4544-0033-3010-8052-B4C04F4B4E32", u"3d1219c7-c4c5-404a-aa1f-6d2a48adfda4",
         u"4C4C4544-0033-3010-8052-B4C04F4B4E32"},
    };
    for (const Case& c : cases) {
        identity_.board = c.board;
        identity_.machineId = c.machineId;
        InitClientIdentity();
        ResetMachineKeyForTesting();
        GetMachineGuid();
        EXPECT_EQ(GetMachineKey().ToUtf8(), CString(c.key).ToUtf8());
        EXPECT_EQ(GetClientIdentity().ComputerKey().ToUtf8(), CString(c.key).ToUtf8());
        EXPECT_EQ(ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info.computer_key; }).ToUtf8(),
                  CString(c.key).ToUtf8());
        WCHAR saved[128] = {};
        GetPrivateProfileString(u"ComputerKey", u"key", u"", saved, 128, u"USER\\SET\\UserEnvir.ini");
        EXPECT_EQ(CString(saved).ToUtf8(), CString(c.key).ToUtf8());
    }
    // Once chosen, the key stays for the process.
    identity_.board = u"OTHER";
    InitClientIdentity();
    GetMachineGuid();
    EXPECT_EQ(GetMachineKey().ToUtf8(), "4C4C4544-0033-3010-8052-B4C04F4B4E32");
}

TEST_F(SystemInfoTest, StoppingAWorkerClearsItWithoutWaitingLonger) {
    auto worker = std::make_unique<platform::WorkerThread>();
    std::atomic<bool> release{false};
    ASSERT_TRUE(worker->Start([&](const platform::WorkerContext&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    StopWorkerThread(worker, 0);
    EXPECT_EQ(worker, nullptr);
    release = true;
    std::unique_ptr<platform::WorkerThread> none;
    StopWorkerThread(none, 0);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
