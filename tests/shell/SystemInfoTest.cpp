// System information and the skin message box: the box's button group and icon by type, its end code,
// the machine texts from the machine identity and the registry, and the machine key's fallbacks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiMessageBox.h"
#include "platform/GdiPlus.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Identity.h"
#include "platform/Profile.h"
#include "service/ClientIdentity.h"
#include "shell/SystemInfo.h"
#include "tests/platform/TestSync.h"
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
        {0x00, 0, "skin:IDB_ICON_CHECK"}, {0x21, 1, "skin:IDB_ICON_QUESTION"}, {0x10, 0, "skin:IDB_ICON_ERROR"},
        {0x11, 1, "skin:IDB_ICON_ERROR"}, {0x34, 4, "skin:IDB_ICON_WARN"},     {0x43, 3, "skin:IDB_ICON_INFO"},
        {0x05, 5, "skin:IDB_ICON_CHECK"}, {0x59, 9, "skin:IDB_ICON_CHECK"},    {0xF0, 0, "skin:IDB_ICON_CHECK"},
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
            if (control.rfind("msgbox.type.", 0) == 0 && v.attribute == u"show" && v.value == u"1")
                shown.push_back(control);
            if (control == "msgbox.icon" && v.attribute == u"image") icon = v.value.ToUtf8();
            if (control == "msgbox.text" || control == "msgbox.title")
                text.push_back(v.attribute.ToUtf8() + "=" + v.value.ToUtf8());
        }
        EXPECT_EQ(shown, std::vector<std::string>{"msgbox.type." + std::to_string(c.shownGroup)}) << c.type;
        EXPECT_EQ(icon, c.icon) << c.type;
        EXPECT_EQ(text,
                  (std::vector<std::string>{"title=內容", "pos=25,40,-25,-40", "valign=middle", "title=訊息通知"}));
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
    DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
    // A thread timer ends the box with "no" once its modal loop runs.
    static UINT_PTR timer = 0;
    timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        KillTimer(nullptr, timer);
        DuiSystem* system = DuiSystem::GetInstancePointer();
        CDlgBase* box = system->GetDuiDialog(system->GetDuiDialogCount() - 1);
        box->PostMessage(DUI_WM_END_DIALOG, IDNO, 0);
    });
    int answer = 0;
    {
        testsync::IdleClockDriver driver(clock_, std::chrono::milliseconds(10));
        answer = ShowDuiMessageBox(u"確認是否要離開程式", u"訊息通知", 0x14);
    }
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(DuiSystem::GetInstancePointer()->GetDuiDialogCount(), 0);
}

// The real skin box: the type shows its one button group with its buttons and the icon of its icon
// bits, and the box ends with the code of the button pressed.
TEST_F(SystemInfoTest, SkinBoxShowsTheTypesButtonsAndIconAndAnswersThePressedButton) {
    DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
    struct Case {
        UINT type;
        std::vector<std::string> buttons;
        const char16_t* icon;
        const char16_t* press;
        int answer;
    };
    const Case cases[] = {
        {0x00, {"button.ok"}, u"IDB_ICON_CHECK", u"button.ok", IDOK},
        {0x21, {"button.ok", "button.cancel"}, u"IDB_ICON_QUESTION", u"button.cancel", IDCANCEL},
        {0x34, {"button.yes", "button.no"}, u"IDB_ICON_WARN", u"button.no", IDNO},
        {0x43, {"button.yes", "button.no", "button.cancel"}, u"IDB_ICON_INFO", u"button.yes", IDYES},
        {0x15, {"button.ok", "button.cancel"}, u"IDB_ICON_ERROR", u"button.ok", IDOK},  // retry ends like OK
    };
    static const Case* current = nullptr;
    static std::vector<std::string> groups, buttons;
    static bool iconMatches = false;
    static UINT_PTR timer = 0;
    testsync::IdleClockDriver driver(clock_, std::chrono::milliseconds(10));
    for (const Case& c : cases) {
        current = &c;
        groups.clear();
        buttons.clear();
        iconMatches = false;
        timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            KillTimer(nullptr, timer);
            DuiSystem* system = DuiSystem::GetInstancePointer();
            CDlgBase* box = system->GetDuiDialog(system->GetDuiDialogCount() - 1);
            CControlBase* pressed = nullptr;
            for (int n = 0; n < 10; ++n) {
                CString name;
                name.Format(u"msgbox.type.%d", n);
                CControlBase* group = box->GetControl(name);
                if (!group || !group->GetVisible()) continue;
                groups.push_back(name.ToUtf8());
                for (const auto& child : group->GetControls()) {
                    // A button of no size only carries the Escape shortcut: no button a user sees.
                    if (!child->GetVisible() || child->GetRect().IsRectEmpty()) continue;
                    buttons.push_back(child->GetName().ToUtf8());
                    if (child->GetName() == current->press) pressed = child.get();
                }
            }
            // The icon shows the skin picture of its key.
            auto* icon = dynamic_cast<CControlBaseFont*>(box->GetControl(u"msgbox.icon"));
            std::unique_ptr<Gdiplus::Image> expected;
            if (icon && icon->GetImage() && system->LoadImageFile(system->GetSkin(current->icon), FALSE, expected)) {
                const platform::Surface* shown = icon->GetImage()->Pixels();
                const platform::Surface* wanted = expected->Pixels();
                iconMatches =
                    shown && wanted && shown->Width() == wanted->Width() &&
                    std::equal(shown->Data(), shown->Data() + shown->Width() * shown->Height(), wanted->Data());
            }
            if (!pressed) {
                box->PostMessage(DUI_WM_END_DIALOG, 99, 0);
                return;
            }
            CRect rc = pressed->GetRect();
            CPoint centre = rc.CenterPoint();
            box->ClientToScreen(&centre);
            platform::headless::Click(centre.x, centre.y);
        });
        int answer = ShowDuiMessageBox(u"內容", u"訊息通知", c.type);
        EXPECT_EQ(answer, c.answer) << c.type;
        char expectedGroup[32];
        std::snprintf(expectedGroup, sizeof(expectedGroup), "msgbox.type.%u", c.type & 0x0F);
        EXPECT_EQ(groups, std::vector<std::string>{expectedGroup});
        EXPECT_EQ(buttons, c.buttons) << c.type;
        EXPECT_TRUE(iconMatches) << c.type;
    }
    EXPECT_EQ(DuiSystem::GetInstancePointer()->GetDuiDialogCount(), 0);
}

// The real skin box answers the keyboard: Enter chooses the group's first button, Escape its cancel
// button, or, without one, its last (OK alone answers OK, yes and no answers no). Only the shown group's
// buttons answer: the hidden groups' shortcuts are no shortcuts.
TEST_F(SystemInfoTest, SkinBoxAnswersEnterAndEscape) {
    DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
    constexpr unsigned kReturnKey = 0xff0d, kEscapeKey = 0xff1b;
    struct Case {
        UINT type;
        unsigned key;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, kReturnKey, IDOK},
        {MB_OK, kEscapeKey, IDOK},
        {MB_OKCANCEL, kReturnKey, IDOK},
        {MB_OKCANCEL, kEscapeKey, IDCANCEL},
        {MB_YESNOCANCEL, kReturnKey, IDYES},
        {MB_YESNOCANCEL, kEscapeKey, IDCANCEL},
        {MB_YESNO, kReturnKey, IDYES},
        {MB_YESNO, kEscapeKey, IDNO},
        {0x05, kReturnKey, IDOK},
        {0x05, kEscapeKey, IDCANCEL},
    };
    static unsigned key = 0;
    static UINT_PTR timer = 0;
    testsync::IdleClockDriver driver(clock_, std::chrono::milliseconds(10));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.key));
        key = c.key;
        timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            KillTimer(nullptr, timer);
            platform::headless::TapKey(key);
            // A box the key did not end is ended with 99 a while later.
            timer = SetTimer(nullptr, 0, 500, [](HWND, UINT, UINT_PTR, DWORD) {
                KillTimer(nullptr, timer);
                DuiSystem* system = DuiSystem::GetInstancePointer();
                if (system->GetDuiDialogCount() > 0) {
                    system->GetDuiDialog(system->GetDuiDialogCount() - 1)->PostMessage(DUI_WM_END_DIALOG, 99, 0);
                }
            });
        });
        EXPECT_EQ(ShowDuiMessageBox(u"內容", u"訊息通知", c.type | MB_ICONQUESTION), c.answer);
        KillTimer(nullptr, timer);
    }
}

// The real skin box at its own height and at a taller one: the icon stands level with the text beside it
// (their middles within 2 pixels), and the box has a frame darker than its background on every side, so
// that it stands out from a window of the same colour below it.
TEST_F(SystemInfoTest, SkinBoxIconStandsLevelWithTheTextInsideAFrame) {
    DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
    struct Seen {
        int iconMiddle = -1000;
        int textMiddle = 1000;
        std::vector<uint32_t> edges;  // left, right, top, bottom edge pixels, the background's, the icon's
    };
    static Seen seen;
    static UINT_PTR timer = 0;
    testsync::IdleClockDriver driver(clock_, std::chrono::milliseconds(10));
    for (int height : {0, 230, 300}) {
        SCOPED_TRACE(height);
        seen = Seen{};
        timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            KillTimer(nullptr, timer);
            DuiSystem* system = DuiSystem::GetInstancePointer();
            CDlgBase* box = system->GetDuiDialog(system->GetDuiDialogCount() - 1);
            CControlBase* icon = box->GetControl(u"msgbox.icon");
            CControlBase* text = box->GetControl(u"msgbox.text");
            if (icon && text) {
                seen.iconMiddle = icon->GetRect().CenterPoint().y;
                seen.textMiddle = text->GetRect().CenterPoint().y;
            }
            CRect client;
            box->GetClientRect(&client);
            box->UpdateWindow();
            // The last point: the icon's middle, which shows the icon over the frame's areas.
            const CPoint points[] = {
                {0, client.Height() / 2}, {client.right - 1, client.Height() / 2},
                {client.Width() / 4, 0},  {client.Width() / 4, client.bottom - 1},
                {8, client.Height() / 2}, icon ? icon->GetRect().CenterPoint() : CPoint(8, client.Height() / 2)};
            for (CPoint point : points) {
                box->ClientToScreen(&point);
                seen.edges.push_back(platform::headless::ScreenPixel(point.x, point.y));
            }
            box->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
        });
        CDlgBase::DuiMessageBox(nullptr, u"連線失敗，請稍後再試。", u"訊息通知", MB_ICONERROR, 0, height);
        EXPECT_LE(std::abs(seen.iconMiddle - seen.textMiddle), 2) << seen.iconMiddle << " " << seen.textMiddle;
        ASSERT_EQ(seen.edges.size(), 6u);
        EXPECT_NE(seen.edges[5] & 0xFFFFFF, seen.edges[4] & 0xFFFFFF) << "the icon is not shown";
        const auto brightness = [](uint32_t pixel) {
            return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
        };
        const unsigned background = brightness(seen.edges[4]);
        for (size_t edge = 0; edge < 4; ++edge) {
            EXPECT_LT(brightness(seen.edges[edge]) + 3 * 48, background)
                << "edge " << edge << std::hex << " " << seen.edges[edge];
        }
    }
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
        EXPECT_EQ(
            ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info.computer_key; }).ToUtf8(),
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
    // What the abandoned worker touches it shares with the test, so it can outlive the test's frame.
    struct Shared {
        testsync::Gate started;
        std::atomic<bool> ended{false};
    };
    auto shared = std::make_shared<Shared>();
    auto worker = std::make_unique<platform::WorkerThread>();
    ASSERT_TRUE(worker->Start([shared](const platform::WorkerContext& context) {
        shared->started.Open();
        // Runs until it is asked to stop.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, context.StopToken(), [] { return false; });
        shared->ended = true;
    }));
    ASSERT_TRUE(shared->started.Wait());
    StopWorkerThread(worker, 0);
    EXPECT_EQ(worker, nullptr);
    // The worker that was given up on was asked to stop, and does.
    EXPECT_TRUE(testsync::Eventually([&] { return shared->ended.load(); }));
    std::unique_ptr<platform::WorkerThread> none;
    StopWorkerThread(none, 0);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
