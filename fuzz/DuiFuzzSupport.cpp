/*
 * Sets up one DirectUI runtime for the process and drives it for the fuzz targets. The SkinRuntime
 * constructor copies the skin, puts the headless display on the fake clock and replaces the dialog
 * builder, message boxes and shell actions before it makes the DuiSystem. Targets then open
 * dialogs, advance the clock, wait for the task worker or clear the runtime, and these calls run
 * the posted messages through Pump. OpenDialog and the builder share the nextLives flag, which
 * decides whether a dialog stays open.
 */
#include "fuzz/DuiFuzzSupport.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "dui/core/DuiDpi.h"
#include "dui/core/DuiMessageBox.h"
#include "dui/core/DuiTask.h"
#include "foundation/SingletonManager.h"
#include "foundation/VersionControl.h"
#include "fuzz/FuzzSupport.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Windowing.h"
#include "platform/Wnd.h"

namespace fuzz {
namespace {

class EndingDialog : public CDlgBase {
public:
    EndingDialog(UINT templateId, CWnd* parent, int flag, bool lives)
        : CDlgBase(templateId, parent, flag), lives_(lives) {}
    BOOL OnInitDialog() override {
        BOOL result = CDlgBase::OnInitDialog();
        // Posted, not ended on the spot, so that the dialog finishes its initialisation before the
        // message is handled.
        if (!lives_) PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
        return result;
    }

private:
    bool lives_;
};

class Builder : public IDuiDialogBuilder {
public:
    CDlgBase* BuildDialog(UINT templateId, CWnd* parent, int flag) override {
        // The flag is taken and cleared before the dialog is made, so it spares one dialog only;
        // any built after it ends itself.
        bool lives = nextLives;
        nextLives = false;
        return new EndingDialog(templateId, parent, flag, lives);
    }
    bool nextLives = false;
};

Builder& TheBuilder() {
    static Builder builder;
    return builder;
}

// A task that tells the harness when the worker reached it.
class Marker : public DuiCore::IBaseTask {
public:
    Marker(std::mutex* mutex, std::condition_variable* signal, bool* done)
        : mutex_(mutex), signal_(signal), done_(done) {
        SetPriority(0x7FFFFFFF);
    }
    BOOL ProcessTask(DuiTaskManager*) override {
        // The mutex, signal and flag are locals of Drain. Notifying under the lock keeps Drain
        // from returning, and so destroying them, before notify_all is done.
        std::lock_guard<std::mutex> lock(*mutex_);
        *done_ = true;
        signal_->notify_all();
        return TRUE;
    }

private:
    std::mutex* mutex_;
    std::condition_variable* signal_;
    bool* done_;
};

}  // namespace

SkinRuntime& SkinRuntime::Get(const CString& skin) {
    static SkinRuntime* runtime = new SkinRuntime(skin);  // lives until the process ends
    return *runtime;
}

SkinRuntime::SkinRuntime(const CString& skin) {
    const std::string folder = ProgramFolder();
    std::filesystem::copy(QV_FUZZ_SKIN_DIR, folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    // Switches the skins' "version" filters and "version_ctrl" groups can name.
    auto versions = CSingletonManager::Instance()->GetInstance<CVersionControl>();
    versions->m_keys.insert(u"http");
    versions->m_keys.insert(u"fuzz");
    platform::SetClockForTesting(&clock_);
    platform::InitWindowing(platform::WindowBackendKind::Headless);
    // A small screen: every dialog is fitted to it, so that painting stays cheap.
    platform::headless::SetMonitors({{RECT{0, 0, 640, 480}, RECT{0, 0, 640, 440}}});
    platform::SetDisplayDpi(96);
    InitDpi(96, 96);
    DuiSystem::SetDlgBuilder(&TheBuilder());
    DuiSystem::SetDefaultTemplateIdForTesting(0);
    DuiShellOps ops;
    ops.runProgram = [](const CString&, const CString&, BOOL) { return FALSE; };
    ops.openLink = [](const CString&) { return FALSE; };
    ops.notifyIcon = [](DWORD, const DuiTrayIconData&) { return TRUE; };
    ops.sendToFirstInstance = [](const std::vector<BYTE>&) { return FALSE; };
    DuiSystem::SetShellOps(ops);
    // Answers without showing a box, so that no modal loop waits for a click.
    SetDuiMessageBoxRunner([](const DuiMessageBoxRequest&) { return IDOK; });
    system_ = new DuiSystem(nullptr, nullptr, 0, skin, 1116, 0, CString());
}

void SkinRuntime::Pump(int limit) {
    MSG msg;
    // The limit is tested before PeekMessage, which removes what it finds; the other way round,
    // the message after the last allowed one would be lost.
    for (int i = 0; i < limit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (AfxPreTranslateDefault(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void SkinRuntime::Drain() {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    system_->GetTaskManager().QueueTask(std::make_unique<Marker>(&mutex, &signal, &done));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition covers a worker that finished before the wait began, as well as spurious
        // wake-ups.
        signal.wait(lock, [&] { return done; });
    }
    Pump();
}

void SkinRuntime::Advance(int milliseconds, int step) {
    // Time moves in whole steps: 120 ms in steps of 50 makes three steps, 150 ms. The step must be
    // positive or the loop would not end.
    for (int elapsed = 0; elapsed < milliseconds; elapsed += step) {
        clock_.AdvanceMs(step);
        Pump();
    }
}

void SkinRuntime::Clear() {
    system_->ClearDialogsAndHandlers();
    Pump();
}

CDlgBase* SkinRuntime::OpenDialog(const CString& xml) {
    TheBuilder().nextLives = true;
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(xml, nullptr, CString(), FALSE, 0, 1);
    // Cleared here too, in case no dialog was built; otherwise the next one opened by a skin's
    // action would stay.
    TheBuilder().nextLives = false;
    Pump();
    return dialog;
}

CDlgBase* SkinRuntime::OpenDialogOf(std::string_view xml) {
    static std::string written;
    // The test for empty makes the first call write the files even when the XML is empty.
    if (written.empty() || written != xml) {
        for (int i = 0; i < 4; ++i)
            WriteProgramFile("xml/f" + std::to_string(i) + ".xml", i == 0 ? xml : std::string_view());
        written = std::string(xml);
    }
    CDlgBase* dialog = OpenDialog(u"dlg_fuzz");
    // The dialog may have lost its window while OpenDialog ran the messages.
    return dialog && ::IsWindow(dialog->GetSafeHwnd()) ? dialog : nullptr;
}

}  // namespace fuzz
