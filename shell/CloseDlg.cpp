/*
 * Ends the program behind a small modal popup that shows a growing row of dots. OnInitDialog
 * starts two timers: the 500 ms one advances m_nAnimation and repaints, the 2000 ms one fires once
 * and sends RunShutdownWork to a worker. The reply to that work comes back to the UI thread, finds
 * the dialog again through its window handle and calls ReleaseEverything, which frees what the UI
 * thread owns and then ends the modal loop. The worker gets copied values and does not touch the
 * dialog object.
 */
#include "shell/CloseDlg.h"

#include <atomic>
#include <cstring>
#include <new>

#include "dui/core/DuiSystem.h"
#include "foundation/Log.h"
#include "platform/DC.h"
#include "platform/MultimediaTimer.h"
#include "platform/Tasks.h"
#include "platform/WindowDC.h"
#include "service/MyCurl.h"
#include "service/TolmClient.h"
#include "service/ZRNSocketManager.h"
#include "shell/ServiceWorkers.h"
#include "shell/SystemInfo.h"
#include "shell/UsageTime.h"

namespace {

constexpr size_t kTemplateSize = 2048;
constexpr char16_t kFace[] = u"微軟正黑體";
constexpr char16_t kHeader[] = u"程式關閉";
// Measured in place of the text that is drawn, so the block's height and position stay the same
// while the dots grow.
constexpr char16_t kMeasuredText[] = u"儲存程式資料中\n請稍候.....";
// Starts with three dots; DrawFace appends one more per animation tick, so a count of 4 shows
// seven.
constexpr char16_t kBaseText[] = u"儲存程式資料中\n請稍候...";

// Fills the buffer with the template: a bordered popup with a system menu, modal frame and the fixed
// system font, no controls, at (0, 0), 150 x 100 dialog units, no menu, the system dialog class, no
// title.
void BuildTemplate(BYTE* buffer) {
    std::memset(buffer, 0, kTemplateSize);
    DLGTEMPLATE header;
    header.style = WS_POPUP | WS_BORDER | WS_SYSMENU | DS_MODALFRAME | DS_FIXEDSYS;
    header.dwExtendedStyle = 0;
    header.cdit = 0;
    header.x = 0;
    header.y = 0;
    header.cx = 150;
    header.cy = 100;
    std::memcpy(buffer, &header, sizeof(header));
    // Menu, class and title words follow, all 0 (the buffer is zeroed).
}

void KillShellTimers() {
    KillTolmTimers();
    KillUsageTimeTimers();
}

// Atomic because the pointer is set by one thread and loaded by the worker that runs the shutdown.
std::atomic<const ShutdownSteps*>& StepsForTesting() {
    static std::atomic<const ShutdownSteps*> steps{nullptr};
    return steps;
}

}  // namespace

const ShutdownSteps& DefaultShutdownSteps() {
    // Initialised by position: the five pointers have the same type, so a swapped pair would still
    // compile and run the steps in the wrong order.
    static const ShutdownSteps steps{&SaveUsageTime, &SelfUpdateOnExit, &KillShellTimers, &ReleaseTolmClient,
                                     &StopZRNSocketManager};
    return steps;
}

void SetShutdownStepsForTesting(const ShutdownSteps* steps) { StepsForTesting().store(steps); }

std::unique_ptr<CloseDlg> CloseDlg::Make(IClosingHost& app) {
    // The nothrow form turns a failed allocation into a null result instead of an exception.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kTemplateSize]);
    if (!buffer) return nullptr;
    BuildTemplate(buffer.get());
    return std::unique_ptr<CloseDlg>(new CloseDlg(app, std::move(buffer)));
}

CloseDlg::CloseDlg(IClosingHost& app, std::unique_ptr<BYTE[]> templateBuffer)
    : m_app(app), m_template(std::move(templateBuffer)) {
    // The dialog keeps the pointer and reads the template when the modal loop creates the window,
    // so m_template must live as long as the dialog.
    InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(m_template.get()), nullptr, nullptr);
}

CloseDlg::~CloseDlg() = default;

BOOL CloseDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bSecondInstance = m_app.IsSecondInstance();
    SetTimer(kCloseStartTimer, 2000);
    SetTimer(kCloseAnimationTimer, 500);
    return TRUE;
}

LRESULT CloseDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        default:
            return CDialog::WindowProc(message, wParam, lParam);
    }
}

void CloseDlg::OnTimer(UINT_PTR id) {
    if (id == kCloseAnimationTimer) {
        // Set again on each tick, so the next 500 ms count from the handling of this one.
        KillTimer(kCloseAnimationTimer);
        SetTimer(kCloseAnimationTimer, 500);
        ++m_nAnimation;
        InvalidateRect(nullptr, TRUE);
    } else if (id == kCloseStartTimer) {
        // A window timer repeats until it is killed; left running it would post the shutdown work
        // again 2000 ms later.
        KillTimer(kCloseStartTimer);
        // The release runs on the UI thread once the work is done; the dialog cannot end before it,
        // so the reply always finds its window.
        const HWND window = GetSafeHwnd();
        const bool secondInstance = m_bSecondInstance;
        platform::PostWorkerTaskAndReply(
            window, [secondInstance] { RunShutdownWork(secondInstance); },
            [window] {
                // FromHandlePermanent gives null for a window without a permanent object, so a
                // dialog that is gone is skipped rather than called.
                if (auto* dialog = dynamic_cast<CloseDlg*>(CWnd::FromHandlePermanent(window)))
                    dialog->ReleaseEverything();
            });
    }
}

void CloseDlg::OnPaint() {
    if (!GetSafeHwnd()) return;
    // Constructing CPaintDC validates the window; WindowProc does not pass WM_PAINT on, so without
    // it the message would keep coming.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    DrawFace(dc, client, m_nAnimation);
}

void CloseDlg::DrawFace(CDC& dc, const CRect& client, int dots) {
    const int dpi = platform::GetDisplayDpi();
    CFont font;
    // Scaled from 96 DPI: at 144 the font is 30 pixels high and the header band 45.
    font.CreateFont(MulDiv(20, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                    CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFace);
    CRect header(client.left, client.top, client.right, client.top + MulDiv(30, dpi, 96));
    CRect body(client.left, header.bottom, client.right, client.bottom);

    dc.FillSolidRect(&header, RGB(91, 97, 100));
    HFONT oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(225, 225, 225));
    dc.DrawText(CString(kHeader), &header, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    dc.FillSolidRect(&body, RGB(200, 200, 200));
    // DT_CALCRECT changes the rectangle it gets and draws nothing, hence the copy of the body.
    CRect measure = body;
    dc.DrawText(CString(kMeasuredText), &measure, DT_CALCRECT | DT_CENTER | DT_NOPREFIX);
    int height = measure.Height();
    // Centres the block vertically: a body 120 high and a text 40 high leave 40 above it.
    CRect textRect(body.left, body.top + (body.Height() - height) / 2, body.right,
                   body.top + (body.Height() - height) / 2 + height);
    CString text = kBaseText;
    for (int i = 0; i < dots; ++i) text += u".";
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(text, &textRect, DT_CENTER | DT_NOPREFIX);
    // The local font must be out of the DC before its destructor deletes it.
    dc.SelectObject(oldFont);
}

void CloseDlg::RunShutdownWork(bool secondInstance) {
    const ShutdownSteps* replaced = StepsForTesting().load();
    const ShutdownSteps& steps = replaced ? *replaced : DefaultShutdownSteps();
    // Read by the worker as a plain value. The timers below are killed before the client and the
    // socket manager go, so that the timers' work does not meet a service already released.
    if (!secondInstance) {
        steps.saveUsageTime();
        steps.selfUpdateOnExit();
    }
    steps.killTimers();
    steps.releaseTolmClient();
    steps.stopSocketManager();
    WriteLog(u"[Close]The shutdown work is done.", 'M');
}

void CloseDlg::ReleaseEverything() {
    // Makes a second call harmless: nothing is released twice and EndDialog is not repeated.
    if (m_bReleased) return;
    m_bReleased = true;
    StopWorkerThread(m_app.DumpCheckThread(), 0);
    m_app.ReleaseTimerQueue();
    // Goes before FreePluginModules, so no dialog or handler is left that could still use a
    // module. The pointer is null when there is no runtime.
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->ClearDialogsAndHandlers();
    m_app.FreePluginModules();
    if (CMyCurl::HasSharedClient()) CMyCurl::DeleteSharedClient();
    KillTimer(kCloseAnimationTimer);
    // Called directly because OnCancel is overridden to do nothing; it comes last since it lets
    // DoModal return.
    EndDialog(IDCANCEL);
}
