// CDuiHandlerPatch: the update dialog "dlg_patch", the first window of every start. It brings the
// installation up to date in a fixed sequence of numbered states: connect to the service (message
// channel or HTTPS, by the switch "http"), read the service information, replace the executable when
// the service demands it, download every changed file of the update file list, read the alert
// conditions (and, for three firm codes, the key token and the announcements), and bring the product
// trees up to date. It ends the dialog with 1 (start-up goes on) or 7 (leave the program), or starts
// the new executable and ends the process.
//
// A DUI timer of 250 ms runs one step of the current state per tick. Every step that may block (a
// request, a download) runs in a one-shot multimedia-timer callback, a worker, which stores its
// outcome in the step-result slot; later ticks read the slot. The window's thread never waits for a
// worker. The slot is shared with the workers and outlives the handler: once the handler is gone a
// worker still running stores nothing (the owner-still-waiting token), so it never writes into a
// freed handler.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dui/core/DuiHandler.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "shell/NoteLines.h"

class CDlgBase;

namespace shell {
struct PatchStepSlot;
}

class CDuiHandlerPatch : public CDuiHandler {
public:
    // States; the stored value is the number.
    enum State {
        kStateStartChannel = 1,
        kStateMemberServer = 3,
        kStateServiceInfo = 4,
        kStateExecutable = 6,
        kStateKeyToken = 7,
        kStateAnnouncements = 8,
        kStateFileList = 9,
        kStateFileDownload = 10,
        kStateAlert = 11,
        kStateTreeList = 12,
        kStateTreeDownload = 13,
        kStateRestart = 14,
        kStateFinish = 15,
        kStateDone = 16,
    };
    // Step-result statuses.
    static constexpr int kStepIdle = 0;
    static constexpr int kStepRunning = 999;
    static constexpr int kStepSucceeded = 1;
    static constexpr int kStepFailed = -1;

    static constexpr char16_t kMainTimerName[] = u"CDuiHandlerPatch";
    static constexpr char16_t kEndTimerName[] = u"CDuiHandlerPatch.EndPatch";
    static constexpr UINT kMainTimerPeriod = 250;
    static constexpr UINT kEndTimerPeriod = 1000;

    CDuiHandlerPatch();
    ~CDuiHandlerPatch() override;

    void OnInit() override;
    LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT uTimerID, CString strTimerName) override;
    using CDuiHandler::OnTimer;

    // Prefixes the local date and time, keeps the newest seven notes and shows note i in the dialog's
    // control "PatchNote.Line<i>".
    void AddNote(const CString& text);

    void ResetStepResult(int status);
    void SetStepResult(int status, const CString& text, int detail);
    int GetStepResult(CString& text, int& detail) const;

    // Set by the creator.
    CDlgBase* m_pDlg = nullptr;
    CString m_strOwnVersion;
    // State 14: starts the new executable (its path in the program's form) and ends the process; false
    // when it could not be started. The default ends the process at once once the program started;
    // start-up replaces it with one that releases the single-instance lock first, tests with one that
    // records the call.
    std::function<bool(const CString& executablePath)> m_restart;

    int GetState() const { return m_nState; }
    int GetEndCode() const { return m_nEndCode; }
    int GetDownloadIndex() const { return m_nDownloadIndex; }
    int GetRetryCount() const { return m_nRetryCount; }
    const std::vector<CString>& GetNotes() const { return m_notes.Notes(); }
    UINT GetMainTimerId() const { return m_uMainTimer; }
    UINT GetEndTimerId() const { return m_uEndTimer; }

private:
    // One step of the current state.
    void RunState();
    void RunStartChannel();
    void RunServiceInfoHttps();
    void RunServiceInfoChannel();
    void RunMemberServer();
    void RunExecutable();
    void RunFileList();
    void RunFileDownload();
    void RunAlert();
    void RunKeyToken();
    void RunAnnouncements();
    void RunTreeList();
    void RunTreeDownload();
    void RunRestart();
    void RunFinish();
    void EndPatch();
    // A failed connection step: the note, then end code `endCode`, unless the user asks (while retries
    // are left) to run `retryState` again; the question box is `width` pixels wide.
    void FailAskingToReconnect(const CString& text, int endCode, int retryState, int width);
    // A failed download: the error line with the masked download address, the note, end code `endCode`;
    // returns the question text "檔案更新伺服器 <note> 錯誤類型(<code>)" the state asks with.
    CString FailDownload(CString error, const CString& cdn, const CString& note, int endCode);

    // step result (999), then the worker on a one-shot multimedia timer.
    void StartWorker(void (*worker)(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR));
    // A download as a worker: `download` runs on the timer thread and returns whether it succeeded.
    void StartDownload(std::function<bool(CString& error)> download);
    // A question: the main timer is removed while the modal box runs, then made again.
    int Ask(const CString& text, UINT type, int width, LPCTSTR pos = u"", LPCTSTR valign = u"");
    int AskWithoutTimer(CDuiObject* parent, const CString& text, UINT type, int width, LPCTSTR pos = u"",
                        LPCTSTR valign = u"");
    void RemoveMainTimer();
    void AddMainTimer();
    // The failure of an older-tree step (states 12 and 13): asks whether to go on with the trees there
    // are, or shows `message` when there are none.
    void AskAboutOlderTrees(const CString& message);
    void PostEndCode(int code);

    UINT m_uMainTimer = 0;
    int m_nReserved = 0;
    UINT m_uEndTimer = 0;
    int m_nState = 0;
    int m_nEndCode = 0;
    int m_nDownloadIndex = 0;
    shell::NoteLines m_notes;
    UINT m_uWorkerTimer = 0;
    std::shared_ptr<shell::PatchStepSlot> m_slot;
    int m_nRetryCount = 0;
    int m_nRetryLimit = 5;
};
