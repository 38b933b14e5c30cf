// CloseDlg: the small native dialog every run of the program ends in. While it shows "程式關閉" and a
// growing row of dots, the shutdown work runs on a worker of the timer pool (usage time saved, the
// exit-time update, the shell's background timers killed, the service connections stopped and their
// threads joined); then the dialog releases, on the UI thread and in this order, what the UI thread
// owns: the crash reporter's thread, the timer queue, every DirectUI dialog and handler, both plug-in
// modules and the shared HTTPS client; and ends.
//
// The dialog cannot be ended before that (Escape, a close request): the work's reply runs the release
// on the dialog, and the release must run before the program goes on to release the runtime.
#pragma once

#include <memory>

#include "platform/Dialog.h"

class CDC;
namespace platform {
class WorkerThread;
}

// Timer ids of the dialog.
constexpr UINT_PTR kCloseStartTimer = 1289;      // 2000 ms after initialisation, once
constexpr UINT_PTR kCloseAnimationTimer = 1157;  // every 500 ms

// What the closing dialog asks of the application object: whether this process is a second instance,
// and the release of what the UI thread owns (the crash reporter's thread, the timer queue, the plug-in
// modules). CQVApp implements it.
class IClosingHost {
public:
    // Whether this process only handed its command line over to the running instance.
    virtual bool IsSecondInstance() const = 0;
    virtual std::unique_ptr<platform::WorkerThread>& DumpCheckThread() = 0;
    // Stops the software clock and releases the timer queue.
    virtual void ReleaseTimerQueue() = 0;
    virtual void FreePluginModules() = 0;

protected:
    ~IClosingHost() = default;
};

// The steps of the shutdown work, in the order it runs them. A second instance, which only handed its
// command line to the running one, skips the first two: the usage time and the update files are the
// running instance's.
struct ShutdownSteps {
    void (*saveUsageTime)();
    void (*selfUpdateOnExit)();
    void (*killTimers)();  // the login-server keep-alive and reconnection, usage time and its retry
    void (*releaseTolmClient)();
    void (*stopSocketManager)();  // heartbeat cancelled, I/O and worker threads joined, object deleted
};
// The program's steps.
const ShutdownSteps& DefaultShutdownSteps();
// For tests: replaces the steps (null restores the program's).
void SetShutdownStepsForTesting(const ShutdownSteps* steps);

class CloseDlg : public CDialog {
public:
    // Null when the memory for the in-memory template cannot be had.
    static std::unique_ptr<CloseDlg> Make(IClosingHost& app);
    ~CloseDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int GetAnimationCount() const { return m_nAnimation; }
    bool IsReleased() const { return m_bReleased; }

    // The shutdown work (on a worker; a second instance skips the usage time and the update).
    static void RunShutdownWork(bool secondInstance);
    // Draws the dialog's face on `dc` over `client`: the header band and its title, the body and its
    // text with `dots` dots. The header's height and the font follow the display's DPI (30 and 20
    // pixels at 96), like the dialog's own size.
    static void DrawFace(CDC& dc, const CRect& client, int dots);

private:
    CloseDlg(IClosingHost& app, std::unique_ptr<BYTE[]> templateBuffer);
    void OnTimer(UINT_PTR id);
    void OnPaint();
    void ReleaseEverything();
    // Escape and close requests end nothing until the release has run.
    void OnOK() override {}
    void OnCancel() override {}

    IClosingHost& m_app;
    std::unique_ptr<BYTE[]> m_template;  // 2048 bytes
    int m_nAnimation = 0;
    bool m_bSecondInstance = false;
    bool m_bReleased = false;
};
