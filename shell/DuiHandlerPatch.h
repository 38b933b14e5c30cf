// CDuiHandlerPatch: the update dialog "dlg_patch", the first window of every start. It brings the
// installation up to date in a fixed sequence of numbered states: connect to the service (message
// channel or HTTPS, by the switch "http"), read the service information, replace the executable when
// the service demands it, download every changed file of the update file list, read the alert
// conditions (and, for three firm codes, the key token and the announcements), and bring the product
// trees up to date. It ends the dialog with 1 (start-up goes on) or 7 (leave the program), or starts
// the new executable and ends the process.
//
// Each state is one row of a table: what starts its work, and what follows a success or a failure.
// Work that may block (a request, a download) runs on a worker of the timer pool; its outcome comes
// back to the UI thread as a reply, which stores it in the step result and runs the next steps at
// once, until a state waits for a worker again, for a question's answer or for the end timer. The
// DUI timer of 250 ms stays as the dialog's heartbeat: each tick runs the current state's step, which
// finds a worker still running and does nothing. The window's thread never waits for a worker, and a
// reply that comes while a question is open (the main timer removed) waits for the next tick. A reply
// that comes after the handler has gone is dropped.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "platform/Tasks.h"
#include "platform/Types.h"
#include "shell/DuiHandlerNotes.h"

class CDlgBase;

namespace shell {
struct PatchStepSlot;
struct PatchStepOutcome;
}  // namespace shell
namespace service {
enum class DownloadRefusal;
}

class CDuiHandlerPatch : public CDuiHandlerNotes {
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

    CDuiHandlerPatch();
    ~CDuiHandlerPatch() override;

    void OnInit() override;
    void OnTimer(UINT uTimerID, CString strTimerName) override;
    using CDuiHandler::OnTimer;

    void ResetStepResult(int status);
    void SetStepResult(int status, const CString& text, int detail);
    int GetStepResult(CString& text, int& detail) const;

    // Set by the creator.
    CString m_strOwnVersion;
    // State 14: starts the new executable (its path in the program's form) and ends the process; false
    // when it could not be started. The default ends the process at once once the program started;
    // start-up replaces it with one that releases the single-instance lock first, tests with one that
    // records the call.
    std::function<bool(const CString& executablePath)> m_restart;
    // For tests: called with the state after each step that changed it.
    std::function<void(int state)> m_onStateChanged;

    int GetState() const { return m_nState; }
    int GetEndCode() const { return m_nEndCode; }
    int GetDownloadIndex() const { return m_nDownloadIndex; }
    int GetRetryCount() const { return m_nRetryCount; }
    UINT GetMainTimerId() const { return m_uMainTimer; }

private:
    // 離開 asks first; the timers wait while it asks and go on when the user stays.
    LRESULT OnCloseClicked();

    struct StepRow;
    static const StepRow kSteps[];
    static const StepRow* FindStep(int state);

    // One step of the current state, as its row says.
    void RunState();
    // Steps until a state waits for a worker, a question, the end timer or the heartbeat.
    void RunSteps();
    // The reply of a worker: its outcome becomes the step result, and the steps go on at once.
    void OnWorkDone(const shell::PatchStepOutcome& outcome);

    // The rows' parts, by state.
    void StartChannel();
    void StartChannelSucceeded();
    void StartChannelFailed(const CString& text, int detail);
    void StartServiceInfoHttps();
    void ServiceInfoHttpsSucceeded();
    void ServiceInfoHttpsFailed(const CString& code, int detail);
    void StartServiceInfoChannel();
    void ServiceInfoChannelSucceeded();
    void ServiceInfoChannelFailed(const CString& text, int detail);
    void StartMemberServer();
    void MemberServerSucceeded();
    void MemberServerFailed(const CString& text, int detail);
    void StartExecutable();
    void ExecutableSucceeded();
    void ExecutableFailed(const CString& error, int detail);
    void StartFileList();
    void FileListSucceeded();
    void FileListFailed(const CString& text, int detail);
    void StartFileDownload();
    void FileDownloadSucceeded();
    void FileDownloadFailed(const CString& error, int detail);
    void StartAlert();
    void AlertSucceeded();
    void AlertFailed(const CString& text, int detail);
    void StartKeyToken();
    void StartAnnouncements();
    void ToAnnouncements();
    void ToTreeList();
    void ToAnnouncementsAfter(const CString&, int) { ToAnnouncements(); }
    void ToTreeListAfter(const CString&, int) { ToTreeList(); }
    void CheckLocalTrees();
    void StartTreeList();
    void TreeListSucceeded();
    void TreeListFailed(const CString& text, int detail);
    void StartTreeDownload();
    void TreeDownloadSucceeded();
    void TreeDownloadFailed(const CString& error, int detail);
    void RunRestart();
    void RunFinish();
    void EndPatch();

    // A failed connection step: the note, then end code `endCode`, unless the user asks (while retries
    // are left) to run `retryState` again; the question box is `width` pixels wide.
    void FailAskingToReconnect(const CString& text, int endCode, int retryState, int width);
    // A failed download: the error line with the masked download address, the note, end code `endCode`;
    // returns the question text "檔案更新伺服器 <note> 錯誤類型(<code>)" the state asks with.
    CString FailDownload(CString error, const CString& cdn, const CString& note, int endCode);

    // step result (999), then `work` on a worker; its outcome comes back through OnWorkDone.
    void StartWork(platform::UniqueFunction<shell::PatchStepOutcome()> work);
    // A download as a worker: `download` returns whether it succeeded, with the error text and whether
    // the program refused the name or the address (the failed step's detail, which its question shows).
    void StartDownload(std::function<bool(CString& error, service::DownloadRefusal& refusal)> download);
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
    int m_nState = 0;
    int m_nEndCode = 0;
    int m_nDownloadIndex = 0;
    std::shared_ptr<shell::PatchStepSlot> m_slot;
    bool m_bRunningSteps = false;
    int m_nRetryCount = 0;
    int m_nRetryLimit = 5;
};
