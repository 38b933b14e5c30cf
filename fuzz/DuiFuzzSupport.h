// The DirectUI runtime of the skin-driven fuzz targets: the headless display on the fake clock, the
// fuzz skin (fuzz/skin) copied into the program folder, and a runtime that nothing can leave: message
// boxes answer at once, dialogs that a skin's action opens end as soon as they are shown, and
// programs and links are never started.
#pragma once

#include <string>
#include <string_view>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "platform/Clock.h"

namespace fuzz {

class SkinRuntime {
public:
    // The process's runtime, made on the first call on the skin source given then (the program
    // folder's plain skin when empty; "SYS\\SET\\Fuzz.ui" for a package).
    static SkinRuntime& Get(const CString& skin = CString());

    DuiSystem& System() { return *system_; }
    platform::FakeClock& Clock() { return clock_; }

    // Runs what is due now (at most `limit` messages, so that a loop of posted messages cannot hold
    // the target), as the program's modal loops do.
    void Pump(int limit = 10000);
    // Waits until the task worker has run everything queued so far, then runs what it posted.
    void Drain();
    // Moves the fake clock on in steps, running the timers and messages of each step.
    void Advance(int milliseconds, int step = 50);
    // Deletes every dialog and handler the runtime holds and runs what that leaves behind.
    void Clear();

    // The dialog the harness opens itself: its builder lets it live; every other dialog (opened by a
    // skin's action) ends with IDCANCEL once it is shown.
    CDlgBase* OpenDialog(const CString& xml);
    // The dialog "dlg_fuzz" made of this XML (the skin's file f0.xml, written when it changes; the
    // panel and menu files empty), opened as OpenDialog opens it. Null when it does not open.
    CDlgBase* OpenDialogOf(std::string_view xml);

private:
    explicit SkinRuntime(const CString& skin);
    platform::FakeClock clock_;
    DuiSystem* system_ = nullptr;
};

}  // namespace fuzz
