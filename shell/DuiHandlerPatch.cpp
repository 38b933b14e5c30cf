/*
 * Runs the start-up update as a table-driven state machine on the UI thread. RunSteps repeats
 * RunState, which finds the row for m_nState and, by the shared step result, starts a worker or
 * passes its outcome to the row's success or failure method; those choose the next state. Workers
 * make the requests and hand back an outcome, which OnWorkDone stores before the steps go on. The
 * main timer's id doubles as the permission to run: while it is 0, no step runs. RunFinish starts
 * the end timer, whose tick lets EndPatch close the dialog according to m_nEndCode.
 */
#include "shell/DuiHandlerPatch.h"

#include <rapidjson/document.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/Files.h"
#include "platform/MultimediaTimer.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "service/AlertCondition.h"
#include "service/Announcements.h"
#include "service/ClientIdentity.h"
#include "service/FileList.h"
#include "service/MemberToken.h"
#include "service/MyCurl.h"
#include "service/ProductTree.h"
#include "service/ServiceInfo.h"
#include "service/TolmClient.h"
#include "service/UpdateHttp.h"
#include "service/UpdateNotes.h"
#include "service/ZRN.h"
#include "service/ZRNSocketManager.h"
#include "shell/ServiceWorkers.h"
#include "shell/UpdateDownloads.h"

namespace shell {

// What a worker of the update found: a step-result status (succeeded or failed), its text and detail.
struct PatchStepOutcome {
    // An outcome that nobody fills in counts as a failure. The meaning of detail depends on the
    // step: an error type for requests, a refusal reason for downloads.
    int status = CDuiHandlerPatch::kStepFailed;
    CString text;
    int detail = 0;
};

// The step result, on the UI thread only. The replies of the workers reach the handler through it
// while the handler lives.
struct PatchStepSlot {
    int status = 0;
    CString text;
    int detail = 0;
    CDuiHandlerPatch* handler = nullptr;  // cleared when the handler goes
};

}  // namespace shell

namespace {

using shell::PatchStepOutcome;
using shell::PatchStepSlot;

constexpr char16_t kCaption[] = u"訊息通知";
constexpr char16_t kConnecting[] = u"檔案更新伺服器 連線中.....";
constexpr char16_t kConnectFailedNote[] = u"檔案更新伺服器 連線失敗";
constexpr char16_t kOlderTreesQuestion[] =
    u"取得新商品檔失敗，將影響新上市櫃商品分類查詢\n原有服務不受影響，是否仍要登入使用?";
constexpr char16_t kQuestionPos[] = u"25,40,-25,-40";
constexpr char16_t kQuestionVAlign[] = u"middle";
constexpr int kStartAttempts = 5;

constexpr UINT kIconError = 0x10;      // MB_ICONERROR
constexpr UINT kOkCancelError = 0x11;  // MB_OKCANCEL | MB_ICONERROR
constexpr UINT kYesNo = 4;             // MB_YESNO
// A yes-or-no question after a failure carries the error icon: without an icon the skin's message
// box shows its default mark, a green check, which would call the failure a success.
constexpr UINT kYesNoAfterFailure = kYesNo | kIconError;
// The answers of the message box, with the values of IDOK and IDYES.
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;

PatchStepOutcome Succeeded() { return {CDuiHandlerPatch::kStepSucceeded, CString(), 0}; }
PatchStepOutcome Failed(const CString& text, int detail) { return {CDuiHandlerPatch::kStepFailed, text, detail}; }

CString TimeStamp() { return CString::FromUtf8(platform::FormatLocalTime("[%Y-%m-%d %H:%M:%S]")); }

// The log line of a failed request: its text, and the connection's error code when there is one.
void LogRequestFailure(const CString& text, const CString& connectionError) {
    // The connection code is appended to a copy, so the caller's text, which goes on to the user's
    // question, stays as it was.
    CString line = text;
    if (!connectionError.IsEmpty()) line.AppendFormat(u" 連線錯誤代碼(%s)", connectionError);
    WritePatchLog(line, u'E');
}

// ---- Workers ----

PatchStepOutcome PatchStartProc() {
    // The attempts follow each other without a pause. The client is created only once the channel
    // is up, and if it fails the next attempt starts with the channel again.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        bool channel = StartZRNSocketManager();
        if (channel && CreateTolmClient()) return Succeeded();
    }
    CString text = FormatString(u"%s\r\n初始化連線失敗 離開程式", TimeStamp());
    WritePatchLog(text, u'E');
    return Failed(text, 0);
}

PatchStepOutcome PatchServiceInfoHttpsProc() {
    CString code;
    if (LoadServiceInfo(code)) return Succeeded();
    // The text is the bare error code here, because ServiceInfoHttpsFailed formats the whole
    // question around it.
    return Failed(code, 0);
}

PatchStepOutcome PatchServerInfoProc() {
    CString code, error;
    if (TCPZRNGetInfo(code, error)) return Succeeded();
    CString text = FormatString(u"檔案更新伺服器連線發生錯誤 錯誤類型(%d) 錯誤代碼(%s)", 5, code);
    LogRequestFailure(text, error);
    return Failed(text, 5);
}

PatchStepOutcome PatchTolmConnectProc() {
    // The detail separates the two failures for MemberServerFailed: 2 means no connection, which
    // the user may retry, and 4 means that the connection stood but the key request failed. The
    // keep-alive starts only after both have succeeded.
    if (!ConnectTolm()) {
        CString text = u"網路異常，請檢查網路連線或稍後再試\r\n您是否要重新連線?";
        WritePatchLog(text, u'E');
        return Failed(text, 2);
    }
    CString code, error;
    if (!TCPTolmGetKey(code, error)) {
        CString text = FormatString(u"檔案更新伺服器連線發生錯誤 錯誤類型(%d) 錯誤代碼(%s)", 4, code);
        LogRequestFailure(text, error);
        return Failed(text, 4);
    }
    StartTolmKeepAlive();
    return Succeeded();
}

PatchStepOutcome PatchFileListProc() {
    CString code, error;
    // The HTTP call reports no connection error, so error stays empty on that path and the log
    // line gets nothing appended.
    bool ok = IsHttpSwitchOn() ? HttpGetFileList(code) : TCPZRNGetFileList(code, error);
    if (ok) return Succeeded();
    CString text = FormatString(u"%s\r\n檔案更新伺服器連線發生錯誤 \n錯誤類型(%d) 錯誤代碼(%s)", TimeStamp(), 7, code);
    LogRequestFailure(text, error);
    return Failed(text, 7);
}

PatchStepOutcome PatchKeyTokenProc() {
    CString code, error;
    if (TCPZRNGetKeyToken(code, error)) return Succeeded();
    CString text = FormatString(u"取得公告1發生錯誤 錯誤代碼(%s)", code);
    LogRequestFailure(text, error);
    return Failed(text, 0);
}

PatchStepOutcome PatchAnnouncementProc() {
    CString error;
    if (TCPZRNGetAnnouncement(error)) return Succeeded();
    // The announcements answer carries no code of its own; the channel's status is the connection's.
    CString text = FormatString(u"取得公告2發生錯誤 錯誤代碼(%s)", CString());
    LogRequestFailure(text, error);
    return Failed(text, 0);
}

PatchStepOutcome PatchAlertProc() {
    CString code, error;
    bool ok = IsHttpSwitchOn() ? HttpGetAlert(code, error) : TCPZRNGetAlert(code, error);
    if (ok) return Succeeded();
    CString text =
        FormatString(u"%s\r\n獲取警示設定條件失敗 \n錯誤代碼(%s) 連線錯誤代碼(%s)", TimeStamp(), code, error);
    // Both codes are already in the text, so it is logged directly; LogRequestFailure would append
    // the connection code a second time.
    WritePatchLog(text, u'E');
    return Failed(text, 0);
}

PatchStepOutcome PatchTreeProc() {
    CString code, error;
    bool ok = IsHttpSwitchOn() ? HttpGetTree(code) : TCPZRNGetAATree(code, error);
    if (ok) return Succeeded();
    CString text =
        FormatString(u"%s\r\n檔案更新伺服器商品下載發生錯誤 \n錯誤類型(%d) 錯誤代碼(%s)", TimeStamp(), 10, code);
    if (!error.IsEmpty()) text.AppendFormat(u"連線錯誤代碼(%s)", error);
    // Nothing is logged here: the text goes through TreeListFailed to AskAboutOlderTrees, which
    // logs and shows it when there are no older trees to go on with.
    return Failed(text, 10);
}

// Whether a stored tree version stands for an older tree set the user may go on with: set, and not a
// number that reads as 0.
bool HasOlderTrees() {
    CString stamp = GetAATreeTimestamp();
    // CheckLocalTrees stores kNoVersion when a tree file is missing, so an incomplete local set
    // does not count as an older set.
    if (stamp == kNoVersion) return false;
    // The first digit other than 0 decides: "0012" returns true at the 1, "000" and an empty text
    // run out and return false, and "0x5" stops at the x and returns false as well.
    for (char16_t ch : stamp.View()) {
        if (ch < u'0' || ch > u'9') break;
        if (ch != u'0') return true;
    }
    return false;
}

bool IsFirmWithAnnouncements(const CString& firm) { return firm == u"PLNX" || firm == u"DRAV" || firm == u"VAQ"; }

// The default of state 14: the new executable starts and this process ends without any clean-up.
bool StartAndExit(const CString& path) {
    std::vector<std::string> argv{platform::ResolvePath(path)};
    // Control comes back to the caller only when the spawn failed. After a successful one, _exit
    // skips destructors, exit handlers and the flushing of buffered streams.
    if (!platform::Process::Spawn(argv)) return false;
    _exit(0);
}

// The entry of a download list (the update files or the product trees) that the download state is at,
// with what the state needs of the list itself. Past the end of the list the entry texts are empty.
struct DownloadStep {
    int size = 0;
    CString listPath, listVersion;
    CString name, version;
    CString filePart;  // the entry's name after its last "/"
};

template <typename SelectList, typename NameOf>
DownloadStep ReadDownloadStep(int index, SelectList selectList, NameOf nameOf) {
    // The texts are copied into the step inside the callback, so the caller keeps no reference
    // into the service records after the read.
    DownloadStep step = ZRN::ReadServiceRecords([&](const ZRN::ConstServiceRecords& records) {
        const auto& files = selectList(records);
        DownloadStep s;
        s.size = static_cast<int>(files.list.GetSize());
        s.listPath = files.path;
        s.listVersion = files.ver;
        // An index equal to the size is a normal call: it is how the start methods learn that the
        // list is done, and they still need size and listVersion then.
        if (index >= 0 && index < s.size) {
            s.name = nameOf(files.list[index]);
            s.version = files.list[index].ver;
        }
        return s;
    });
    // For "a/b.dat" the slash is at 1 and the part is "b.dat"; a name without a slash is taken
    // whole.
    int slash = step.name.ReverseFind(u'/');
    step.filePart = slash >= 0 ? step.name.Mid(slash + 1) : step.name;
    return step;
}

}  // namespace

CDuiHandlerPatch::CDuiHandlerPatch() : CDuiHandlerNotes(kEndTimerName), m_slot(std::make_shared<PatchStepSlot>()) {
    m_slot->handler = this;
    // The restart is a replaceable function; this default does not return when it succeeds.
    m_restart = [](const CString& path) { return StartAndExit(path); };
    TraceAs(u"CDuiHandlerPatch");
    BindEvent(u"Patch.btn.close", DUI_MSG_CLICKED, &CDuiHandlerPatch::OnCloseClicked);
}

CDuiHandlerPatch::~CDuiHandlerPatch() {
    DuiSystem::RemoveDuiTimerByName(kMainTimerName);
    DuiSystem::RemoveDuiTimerByName(kEndTimerName);
    if (m_uMainTimer) DuiSystem::RemoveDuiTimer(m_uMainTimer);
    if (m_uEndTimer) DuiSystem::RemoveDuiTimer(m_uEndTimer);
    // A worker still running finds no handler when its reply comes.
    m_slot->handler = nullptr;
    m_pDlg = nullptr;
}

// ---- Step result ----

void CDuiHandlerPatch::ResetStepResult(int status) { SetStepResult(status, CString(), 0); }

// The three values are replaced together, so a new status never stands beside the text or detail
// of an earlier step.
void CDuiHandlerPatch::SetStepResult(int status, const CString& text, int detail) {
    m_slot->status = status;
    m_slot->text = text;
    m_slot->detail = detail;
}

int CDuiHandlerPatch::GetStepResult(CString& text, int& detail) const {
    text = m_slot->text;
    detail = m_slot->detail;
    return m_slot->status;
}

// The status becomes running before the work is posted, since OnWorkDone drops an outcome that
// arrives under another status. The reply holds the slot weakly, so a pending worker does not keep
// it alive after the handler.
void CDuiHandlerPatch::StartWork(platform::UniqueFunction<PatchStepOutcome()> work) {
    ResetStepResult(kStepRunning);
    HWND window = m_pDlg ? m_pDlg->GetSafeHwnd() : nullptr;
    std::weak_ptr<PatchStepSlot> slot = m_slot;
    bool started = platform::PostWorkerTaskAndReply(window, std::move(work), [slot](PatchStepOutcome outcome) {
        std::shared_ptr<PatchStepSlot> live = slot.lock();
        if (live && live->handler) live->handler->OnWorkDone(outcome);
    });
    // No reply will come in this case, so the failure is stored directly. The RunSteps pass that
    // called the start method began idle and moved nothing, so it stops; the next main timer tick
    // hands the failure to the row's failed method.
    if (!started) SetStepResult(kStepFailed, u"worker not started", 0);
}

void CDuiHandlerPatch::StartDownload(std::function<bool(CString& error, service::DownloadRefusal& refusal)> download) {
    // An unset function counts as a failed download with an empty error text and no refusal. The
    // function is moved into the work because it runs after this call has returned.
    StartWork([download = std::move(download)] {
        CString error;
        service::DownloadRefusal refusal = service::DownloadRefusal::kNone;
        if (download && download(error, refusal)) return Succeeded();
        // The step's detail carries the refusal, so that the question can say why.
        return Failed(error, static_cast<int>(refusal));
    });
}

void CDuiHandlerPatch::OnWorkDone(const PatchStepOutcome& outcome) {
    // Only the outcome of the worker the step waits for counts.
    if (m_slot->status != kStepRunning) return;
    SetStepResult(outcome.status, outcome.text, outcome.detail);
    // The steps go on without waiting for a tick. If the close question is open, the main timer is
    // away and RunSteps does nothing; the stored outcome is then taken at the first tick after the
    // user has declined to leave.
    RunSteps();
}

// ---- Timers and questions ----

void CDuiHandlerPatch::RemoveMainTimer() {
    // The id has to become 0 as well: RunSteps tests it before each step, and OnTimer no longer
    // matches a tick that still arrives.
    if (m_uMainTimer) DuiSystem::RemoveDuiTimer(m_uMainTimer);
    m_uMainTimer = 0;
}

// This overwrites the id, so a main timer that is running has to be removed first, as Ask does.
void CDuiHandlerPatch::AddMainTimer() { m_uMainTimer = DuiSystem::AddDuiTimer(kMainTimerPeriod, kMainTimerName, 1); }

int CDuiHandlerPatch::AskWithoutTimer(CDuiObject* parent, const CString& text, UINT type, int width, LPCTSTR pos,
                                      LPCTSTR valign) {
    return DuiMessageBox(parent, text, kCaption, type, width, 0, pos, valign);
}

// Takes the main timer away for as long as the box is open and then adds it again whatever the
// answer, so the update goes on in the state the caller leaves. Callers that end the dialog use
// AskWithoutTimer instead, which does not bring the timer back.
int CDuiHandlerPatch::Ask(const CString& text, UINT type, int width, LPCTSTR pos, LPCTSTR valign) {
    RemoveMainTimer();
    int answer = AskWithoutTimer(m_pDlg, text, type, width, pos, valign);
    AddMainTimer();
    return answer;
}

void CDuiHandlerPatch::PostEndCode(int code) {
    // The code is posted, not handled on the spot, so the calling method can finish first. Without
    // a window nothing happens.
    if (m_pDlg && m_pDlg->GetSafeHwnd()) m_pDlg->PostMessage(DUI_WM_END_DIALOG, code, 0);
}

// ---- The handler's entries ----

void CDuiHandlerPatch::OnInit() {
    AddNote(u"開始更新");
    InitClientIdentity();
    AddNote(kConnecting);
    // With the HTTP switch on, no channel is started and the service information is the first
    // state.
    m_nState = IsHttpSwitchOn() ? kStateServiceInfo : kStateStartChannel;
    // The timer has to exist before RunSteps is called, whose loop does not run while m_uMainTimer
    // is 0.
    AddMainTimer();
    ResetStepResult(kStepIdle);
    // The first request starts at once; the heartbeat takes over from there.
    RunSteps();
}

void CDuiHandlerPatch::OnTimer(UINT uTimerID, CString strTimerName) {
    if (uTimerID != 0 && uTimerID == m_uMainTimer && strTimerName == kMainTimerName) RunSteps();
    if (uTimerID != 0 && uTimerID == m_uEndTimer && strTimerName == kEndTimerName) EndPatch();
}

LRESULT CDuiHandlerPatch::OnCloseClicked() {
    // Both timers are removed while the question is open, so that no step runs and the end timer
    // cannot close the dialog behind it. A refusal restores just those that were running, and the
    // end timer then starts a full second anew.
    bool hadMain = m_uMainTimer != 0;
    bool hadEnd = m_uEndTimer != 0;
    RemoveMainTimer();
    if (m_uEndTimer) DuiSystem::RemoveDuiTimer(m_uEndTimer);
    m_uEndTimer = 0;
    if (AskWithoutTimer(nullptr, u"確認是否要離開程式", kOkCancelError, 0) == kAnswerOk) {
        DuiSystem::RemoveDuiTimerByName(kMainTimerName);
        DuiSystem::RemoveDuiTimerByName(kEndTimerName);
        PostEndCode(IDNO);
    } else {
        if (hadMain) AddMainTimer();
        if (hadEnd) StartEndTimer();
    }
    return 1;
}

// ---- States ----

// One row per state: what starts its work while the step result is idle, and what follows the
// worker's success or failure (the step result is idle again by then). A row without work runs its
// start only. State 4 has a row for each transport; state 12 checks the local trees on every step.
struct CDuiHandlerPatch::StepRow {
    // kAny serves both transports; the other two are compared with the HTTP switch at each lookup.
    enum class Via { kAny, kHttps, kChannel };
    int state;
    Via via;
    void (CDuiHandlerPatch::*everyStep)();
    void (CDuiHandlerPatch::*start)();
    void (CDuiHandlerPatch::*succeeded)();
    void (CDuiHandlerPatch::*failed)(const CString& text, int detail);
};

using Row = CDuiHandlerPatch;
// FindStep takes the first matching row, so a state needs either one kAny row or one row per
// transport. Rows without succeeded and failed belong to states whose start method launches no
// worker.
const CDuiHandlerPatch::StepRow CDuiHandlerPatch::kSteps[] = {
    {kStateStartChannel, StepRow::Via::kAny, nullptr, &Row::StartChannel, &Row::StartChannelSucceeded,
     &Row::StartChannelFailed},
    {kStateServiceInfo, StepRow::Via::kHttps, nullptr, &Row::StartServiceInfoHttps, &Row::ServiceInfoHttpsSucceeded,
     &Row::ServiceInfoHttpsFailed},
    {kStateServiceInfo, StepRow::Via::kChannel, nullptr, &Row::StartServiceInfoChannel,
     &Row::ServiceInfoChannelSucceeded, &Row::ServiceInfoChannelFailed},
    {kStateMemberServer, StepRow::Via::kAny, nullptr, &Row::StartMemberServer, &Row::MemberServerSucceeded,
     &Row::MemberServerFailed},
    {kStateExecutable, StepRow::Via::kAny, nullptr, &Row::StartExecutable, &Row::ExecutableSucceeded,
     &Row::ExecutableFailed},
    {kStateKeyToken, StepRow::Via::kAny, nullptr, &Row::StartKeyToken, &Row::ToAnnouncements,
     &Row::ToAnnouncementsAfter},
    {kStateAnnouncements, StepRow::Via::kAny, nullptr, &Row::StartAnnouncements, &Row::ToTreeList,
     &Row::ToTreeListAfter},
    {kStateFileList, StepRow::Via::kAny, nullptr, &Row::StartFileList, &Row::FileListSucceeded, &Row::FileListFailed},
    {kStateFileDownload, StepRow::Via::kAny, nullptr, &Row::StartFileDownload, &Row::FileDownloadSucceeded,
     &Row::FileDownloadFailed},
    {kStateAlert, StepRow::Via::kAny, nullptr, &Row::StartAlert, &Row::AlertSucceeded, &Row::AlertFailed},
    {kStateTreeList, StepRow::Via::kAny, &Row::CheckLocalTrees, &Row::StartTreeList, &Row::TreeListSucceeded,
     &Row::TreeListFailed},
    {kStateTreeDownload, StepRow::Via::kAny, nullptr, &Row::StartTreeDownload, &Row::TreeDownloadSucceeded,
     &Row::TreeDownloadFailed},
    {kStateRestart, StepRow::Via::kAny, nullptr, &Row::RunRestart, nullptr, nullptr},
    {kStateFinish, StepRow::Via::kAny, nullptr, &Row::RunFinish, nullptr, nullptr},
};

const CDuiHandlerPatch::StepRow* CDuiHandlerPatch::FindStep(int state) {
    const StepRow::Via transport = IsHttpSwitchOn() ? StepRow::Via::kHttps : StepRow::Via::kChannel;
    for (const StepRow& row : kSteps) {
        if (row.state == state && (row.via == StepRow::Via::kAny || row.via == transport)) return &row;
    }
    return nullptr;  // states 2, 5 and 16 do nothing
}

void CDuiHandlerPatch::RunState() {
    const StepRow* row = FindStep(m_nState);
    if (!row) return;
    if (row->everyStep) (this->*row->everyStep)();
    CString text;
    int detail = 0;
    // The text and detail are copied out first, because ResetStepResult empties the slot before
    // the failed method receives them. The reset itself lets the next state, or a retry of this
    // one, start its own work.
    switch (GetStepResult(text, detail)) {
        case kStepIdle:
            (this->*row->start)();
            break;
        case kStepSucceeded:
            ResetStepResult(kStepIdle);
            if (row->succeeded) (this->*row->succeeded)();
            break;
        case kStepFailed:
            ResetStepResult(kStepIdle);
            if (row->failed) (this->*row->failed)(text, detail);
            break;
        default:
            break;  // the worker still runs: its reply goes on
    }
}

// Carries the update as far as it can go without waiting. Over HTTP, for example, a successful
// service information step moves to the executable state; without an enforced update that moves on
// to the file list, whose worker sets the status to running and ends the loop, all within one
// call.
void CDuiHandlerPatch::RunSteps() {
    // A question's modal loop may run replies: the step that asked goes on by itself afterwards.
    if (m_bRunningSteps) return;
    m_bRunningSteps = true;
    // No step runs while the main timer is away: a question is open, or the dialog is ending.
    while (m_uMainTimer != 0) {
        const int state = m_nState;
        // The index is watched beside the state because skipping an entry that is up to date
        // changes nothing else; without it each skipped entry would cost a timer tick.
        const int index = m_nDownloadIndex;
        CString text;
        int detail = 0;
        // The result is read before the step because a retry may leave state and index as they
        // were. Having taken an outcome still counts as progress, so the retry starts at once.
        const int before = GetStepResult(text, detail);
        RunState();
        if (m_nState != state && m_onStateChanged) m_onStateChanged(m_nState);
        // The next step runs at once unless this one waits: for its worker, for the end timer, or for
        // nothing it could do now (no outcome taken, nothing moved).
        const bool progressed =
            m_nState != state || m_nDownloadIndex != index || before == kStepSucceeded || before == kStepFailed;
        const int after = GetStepResult(text, detail);
        if (after == kStepRunning || m_nState == kStateDone || !progressed) break;
    }
    m_bRunningSteps = false;
}

void CDuiHandlerPatch::StartChannel() { StartWork(&PatchStartProc); }

void CDuiHandlerPatch::StartChannelSucceeded() { m_nState = kStateServiceInfo; }

void CDuiHandlerPatch::StartChannelFailed(const CString& text, int) {
    // The timer stays away on purpose: the state is unchanged and the result idle, so RunSteps
    // would otherwise start the channel again while the dialog is ending.
    RemoveMainTimer();
    AskWithoutTimer(m_pDlg, text, kIconError, 0);
    PostEndCode(IDNO);
}

void CDuiHandlerPatch::StartServiceInfoHttps() { StartWork(&PatchServiceInfoHttpsProc); }

void CDuiHandlerPatch::ServiceInfoHttpsSucceeded() {
    AddNote(u"檔案更新伺服器 連線成功");
    m_nEndCode = 0;
    // The member server state is entered only from the channel's service information, so the HTTP
    // path goes straight to the executable.
    m_nState = kStateExecutable;
    CMyCurl::CreateSharedClient();
}

void CDuiHandlerPatch::ServiceInfoHttpsFailed(const CString& code, int) {
    AddNote(kConnectFailedNote);
    // The failure is set up first and an OK answer takes it back. Retries are not counted here, so
    // the user may reconnect as often as the request fails.
    m_nEndCode = 3;
    m_nState = kStateFinish;
    CString question =
        FormatString(u"\r\n檔案更新伺服器連線發生錯誤 \n錯誤類型(%d) 錯誤代碼(%s) \n您是否要重新連線？", 0, code);
    if (Ask(question, kOkCancelError, 0) == kAnswerOk) {
        // The request runs again.
        m_nEndCode = 0;
        m_nState = kStateServiceInfo;
    }
}

// Prepares the end of the update and returns the text for the user. error is taken by value, so
// the masked address added to it reaches the log but not the message. A caller that wants to retry
// has to set m_nEndCode and m_nState again afterwards.
CString CDuiHandlerPatch::FailDownload(CString error, const CString& cdn, const CString& note, int endCode) {
    error.AppendFormat(u"(%s)", shell::MaskedCdnForLog(cdn));
    WritePatchLog(error, u'E');
    AddNote(note);
    m_nEndCode = endCode;
    m_nState = kStateFinish;
    return FormatString(u"%s\r\n檔案更新伺服器 %s 錯誤類型(%d)", TimeStamp(), note, endCode);
}

// Sets up the failed end, then lets the user return to retryState while retries remain. Either
// answer uses one up: with a limit of 3, the first three failures ask and the fourth only informs.
// The success methods of both steps that use this set the count back to 0.
void CDuiHandlerPatch::FailAskingToReconnect(const CString& text, int endCode, int retryState, int width) {
    AddNote(kConnectFailedNote);
    m_nEndCode = endCode;
    m_nState = kStateFinish;
    if (m_nRetryCount < m_nRetryLimit) {
        if (Ask(text + u"\n\n是否要重新連線?", kYesNoAfterFailure, width) == kAnswerYes) {
            m_nEndCode = 0;
            m_nState = retryState;
        }
        ++m_nRetryCount;
    } else {
        Ask(text, kIconError, width);
    }
}

void CDuiHandlerPatch::StartServiceInfoChannel() { StartWork(&PatchServerInfoProc); }

void CDuiHandlerPatch::ServiceInfoChannelSucceeded() {
    m_nState = kStateMemberServer;
    m_nRetryCount = 0;
}

void CDuiHandlerPatch::ServiceInfoChannelFailed(const CString& text, int) {
    FailAskingToReconnect(text, 5, kStateServiceInfo, 480);
}

void CDuiHandlerPatch::StartMemberServer() { StartWork(&PatchTolmConnectProc); }

void CDuiHandlerPatch::MemberServerSucceeded() {
    AddNote(u"會員中心伺服器 連線成功");
    m_nState = kStateExecutable;
    m_nEndCode = 0;
}

void CDuiHandlerPatch::MemberServerFailed(const CString& text, int detail) {
    AddNote(u"會員中心伺服器 連線失敗");
    m_nState = kStateFinish;
    // Only the failed connection leads back to this state; after a failed key request the update
    // ends with code 4.
    if (detail == 2) {
        m_nEndCode = 2;
        if (Ask(text, kOkCancelError, 300) == kAnswerOk) {
            // Connects again.
            m_nEndCode = 0;
            m_nState = kStateMemberServer;
        }
    } else {
        m_nEndCode = 4;
        Ask(text, kOkCancelError, 0);
    }
}

namespace {

// What the executable update needs of the service information.
struct AppBlock {
    // The version, the address and the enforce flag come from the service records. An enforce
    // value of 0 means that the executable is left alone.
    CString url, version, versionName;
    int enforce = 0;
    CString fileName;
    CString cdn;
};

AppBlock ReadAppBlock() {
    AppBlock app = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return AppBlock{records.info.app_url,
                        records.info.app_ver,
                        records.info.app_vn,
                        records.info.app_enforce,
                        CString(),
                        CString()};
    });
    // The file name and the download address are not part of the records' block, so they are
    // filled in after the read: one derived from the url, the other from the first download
    // address.
    app.fileName = shell::ExecutableNameFromUrl(app.url);
    shell::GetFirstCdnBase(app.cdn);
    return app;
}

DownloadStep ReadFileStep(int index) {
    // The trailing return type makes the selector return a reference; with plain deduction it
    // would copy the whole list at every step.
    return ReadDownloadStep(
        index, [](const ZRN::ConstServiceRecords& records) -> const auto& { return records.files; },
        [](const ZRN::PatchFileList::FileInfo& entry) { return entry.name; });
}

DownloadStep ReadTreeStep(int index) {
    return ReadDownloadStep(
        index, [](const ZRN::ConstServiceRecords& records) -> const auto& { return records.trees; },
        [](const ZRN::AATreeList::AATreeInfo& entry) { return entry.fileName; });
}

CString FirstCdn() {
    CString cdn;
    shell::GetFirstCdnBase(cdn);
    return cdn;
}

// The download of a list's entry from the first download address, as a worker runs it.
template <class Download>
std::function<bool(CString& error, service::DownloadRefusal& refusal)> EntryDownload(const DownloadStep& step,
                                                                                     Download download) {
    // The parts are joined without separators, so each has to bring its own slash: "B/", "p/" and
    // "a/b.dat" give "B/p/a/b.dat".
    CString url = FirstCdn() + step.listPath + step.name;
    // The url and name are captured as copies, because the worker runs after the caller's step is
    // gone.
    return [url, name = step.name, download](CString& error, service::DownloadRefusal& refusal) {
        CString part;
        return download(url, name, part, error, &refusal);
    };
}

// The line that tells the user why a download was refused (the step's detail), or nothing.
CString RefusalLine(int detail, const CString& name) {
    // Reverses the cast made in StartDownload. The line break is added only to a real reason, so
    // the message does not end in a blank line.
    CString text = service::DownloadRefusalText(static_cast<service::DownloadRefusal>(detail), name);
    return text.IsEmpty() ? text : u"\n" + text;
}

}  // namespace

// Decides whether the new executable is fetched now. No enforcement, or the user's choice to
// postpone, leads to the file list without a worker; otherwise a download starts and the state
// stays until its outcome arrives.
void CDuiHandlerPatch::StartExecutable() {
    const AppBlock app = ReadAppBlock();
    if (!app.enforce) {
        m_nState = kStateFileList;
        return;
    }
    bool updateNow = true;
    if (!IsUpdateTimeAllowed()) {
        CString text = FormatString(u"最新版本:%s\n您的版本:%s\n", app.versionName, m_strOwnVersion);
        WritePatchLog(text, u'M');
        // This question may use its own dialog and so cannot go through Ask; the timer is removed
        // and added again by hand around both variants. Yes means later in both.
        RemoveMainTimer();
        // If the dialog cannot be created, the plain message box asks instead, with the question
        // added to the text.
        if (CDlgBase* box = DuiSystem::CreateDuiDialog(u"dlg_msgbox_update_exe", m_pDlg, CString(), TRUE, 0, 1)) {
            box->SetControlValue(u"msgbox.text", u"title", text);
            box->SetControlValue(u"msgbox.title", u"title", kCaption);
            INT_PTR answer = box->DoModal();
            DuiSystem::Instance()->RemoveDuiDialog(box);
            if (answer == IDYES) updateNow = false;
        } else if (AskWithoutTimer(m_pDlg, text + u"\n是否要稍後更版?", kYesNo, 0, kQuestionPos, kQuestionVAlign) ==
                   kAnswerYes) {
            updateNow = false;
        }
        AddMainTimer();
    }
    if (!updateNow) {
        m_nState = kStateFileList;
        return;
    }
    CString old = shell::ProgramFilePath(app.fileName + u".old");
    // The name comes from the service information, so the old file is deleted only when it is a
    // plain file name.
    if (shell::IsPlainFileName(app.fileName) && FileExists(old)) DeleteFile(old);
    CString url = app.cdn + app.url;
    // Everything the worker needs is captured by value. Without a download address it fails with
    // its own text and requests nothing.
    StartDownload([url, fileName = app.fileName, hasCdn = !app.cdn.IsEmpty()](CString& downloadError,
                                                                              service::DownloadRefusal& refusal) {
        if (!hasCdn) {
            downloadError = u"CUpdateHttp::DownloadFile => 沒有下載位址";
            return false;
        }
        return shell::DownloadExecutable(url, fileName, downloadError, &refusal);
    });
}

void CDuiHandlerPatch::ExecutableSucceeded() {
    const AppBlock app = ReadAppBlock();
    WritePrivateProfileString(u"VerInfo", u"ver", app.version, UpdateNotePath());
    AddNote(app.fileName);
    AddNote(u"版本成功 重新啟動程式!!!");
    m_nState = kStateRestart;
}

void CDuiHandlerPatch::ExecutableFailed(const CString& error, int detail) {
    const AppBlock app = ReadAppBlock();
    // No retry is offered: FailDownload has set code 6 and the finish state, and the box only
    // informs.
    CString message =
        FailDownload(error, app.cdn, FormatString(u"%s失敗", app.fileName), 6) + RefusalLine(detail, app.fileName);
    WritePatchLog(message, u'E');
    Ask(message, kIconError, 360);
}

void CDuiHandlerPatch::StartFileList() { StartWork(&PatchFileListProc); }

void CDuiHandlerPatch::FileListSucceeded() {
    m_nState = kStateFileDownload;
    m_nRetryCount = 0;
}

void CDuiHandlerPatch::FileListFailed(const CString& text, int) { FailAskingToReconnect(text, 7, kStateFileList, 0); }

// Handles one entry per call. With three entries of which only the second is new, index 0 is
// skipped, index 1 starts a worker, its success moves to 2, that is skipped, and at 3 the list is
// done.
void CDuiHandlerPatch::StartFileDownload() {
    const DownloadStep step = ReadFileStep(m_nDownloadIndex);
    if (m_nDownloadIndex >= step.size) {
        // The list version is stored only when all entries are up to date, since a failure that is
        // not retried goes to the finish state. An empty list leaves the stored version alone.
        if (step.size > 0) SetVerTimestamp(step.listVersion);
        m_nState = kStateAlert;
        // The tree download uses the same index and has to start from 0.
        m_nDownloadIndex = 0;
        return;
    }
    if (GetFileListInfo(step.name) == step.version) {
        ++m_nDownloadIndex;
        return;
    }
    StartDownload(EntryDownload(step, &shell::DownloadProgramFile));
}

void CDuiHandlerPatch::FileDownloadSucceeded() {
    const DownloadStep step = ReadFileStep(m_nDownloadIndex);
    // The entry's version is recorded only after its download, so a failed entry still differs
    // from the list at the next start and is fetched again.
    SetFileListInfo(step.name, step.version);
    AddNote(FormatString(u"更新 %s", step.filePart));
    // The next entry gets the full number of retries.
    m_nRetryCount = 0;
    ++m_nDownloadIndex;
}

void CDuiHandlerPatch::FileDownloadFailed(const CString& error, int detail) {
    const DownloadStep step = ReadFileStep(m_nDownloadIndex);
    CString message = FailDownload(error, FirstCdn(), FormatString(u"更新 %s失敗", step.filePart), 8) +
                      RefusalLine(detail, step.name);
    WritePatchLog(message, u'E');
    // Both answers raise the count. A yes undoes the end code and state set by FailDownload and
    // returns before the index moves, so the same entry is fetched again; once the limit is
    // reached the user is only informed.
    if (m_nRetryCount < m_nRetryLimit) {
        if (Ask(message + u"\n是否重新下載更新?", kYesNoAfterFailure, 410) == kAnswerYes) {
            // The same entry again.
            m_nEndCode = 0;
            m_nState = kStateFileDownload;
            ++m_nRetryCount;
            return;
        }
        ++m_nRetryCount;
    } else {
        Ask(message, kIconError, 410);
    }
    ++m_nDownloadIndex;
}

void CDuiHandlerPatch::StartAlert() { StartWork(&PatchAlertProc); }

void CDuiHandlerPatch::AlertSucceeded() {
    CString firm = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.pid; });
    // Firms outside the list skip the key token and the announcements.
    m_nState = IsFirmWithAnnouncements(firm) ? kStateKeyToken : kStateTreeList;
}

void CDuiHandlerPatch::AlertFailed(const CString&, int) {
    AddNote(u"獲取警示設定條件失敗");
    rapidjson::Document document;
    // A failed request does not end the update: if the local condition file is valid, its
    // conditions are loaded instead, and the success path follows in either case.
    if (ValidateAlertConditionFile(document)) {
        CString code;
        ZRN::WriteAlertCondition(
            [&](ZRN::AlertCondition& record) { return ParseAlertCondition(record, document, code); });
    }
    // A null value deletes the key, so no stored version claims that the conditions are current.
    WritePrivateProfileString(u"AlertSetting", u"Condition_Version", nullptr, UpdateNotePath());
    AlertSucceeded();
}

void CDuiHandlerPatch::StartKeyToken() { StartWork(&PatchKeyTokenProc); }

void CDuiHandlerPatch::StartAnnouncements() { StartWork(&PatchAnnouncementProc); }

void CDuiHandlerPatch::ToAnnouncements() { m_nState = kStateAnnouncements; }

void CDuiHandlerPatch::ToTreeList() { m_nState = kStateTreeList; }

// Expects the caller to have set the failing end code and the finish state. A yes clears the code,
// so EndPatch closes with IDOK and the user goes on with the older trees; otherwise the code stays
// and the program leaves.
void CDuiHandlerPatch::AskAboutOlderTrees(const CString& message) {
    if (HasOlderTrees()) {
        if (Ask(kOlderTreesQuestion, kYesNo, 380, kQuestionPos, kQuestionVAlign) == kAnswerYes) m_nEndCode = 0;
    } else {
        WritePatchLog(message, u'E');
        Ask(message, kIconError, 340);
    }
}

void CDuiHandlerPatch::CheckLocalTrees() {
    std::vector<NoteVersionPair> pairs;
    LoadAATreeVersions(pairs);
    CString folder = TreeFolderPath();
    bool missing = false;
    for (const NoteVersionPair& pair : pairs) {
        // Entries whose version is already empty are passed over, so a file found missing once is
        // not logged again when the check is repeated on the next step.
        if (pair.first.Find(u".tree") < 0 || pair.second.IsEmpty()) continue;
        if (!IsMissingTreeFile(pair.first, pair.second, folder)) continue;
        // The emptied version makes StartTreeDownload see a difference: with version "5" in the
        // list and an empty one here, the file is fetched again.
        SetAATreeVersion(pair.first, CString());
        WritePatchLog(FormatString(u"商品檔%s異常不存在", pair.first), u'M');
        missing = true;
    }
    if (missing) {
        SetAATreeTimestamp(kNoVersion);
        WritePatchLog(u"重新下載商品檔", u'M');
    }
}

void CDuiHandlerPatch::StartTreeList() { StartWork(&PatchTreeProc); }

void CDuiHandlerPatch::TreeListSucceeded() { m_nState = kStateTreeDownload; }

void CDuiHandlerPatch::TreeListFailed(const CString& text, int) {
    CString note = u"檔案更新伺服器商品下載 伺服器連線失敗";
    AddNote(note);
    // The code has to be set before the question, because a yes there resets it to 0.
    m_nEndCode = 10;
    m_nState = kStateFinish;
    AskAboutOlderTrees(text);
    WritePatchLog(note, u'E');
}

void CDuiHandlerPatch::StartTreeDownload() {
    const DownloadStep step = ReadTreeStep(m_nDownloadIndex);
    if (m_nDownloadIndex >= step.size) {
        // An empty list changes nothing locally: the stored list version stays, and no tree file
        // is removed as stale.
        if (step.size > 0) {
            SetAATreeTimestamp(step.listVersion);
            RemoveStaleTreeFiles();
        }
        m_nState = kStateFinish;
        return;
    }
    if (GetAATreeVersion(step.name) == step.version) {
        ++m_nDownloadIndex;
        return;
    }
    StartDownload(EntryDownload(step, &shell::DownloadTreeFile));
}

void CDuiHandlerPatch::TreeDownloadSucceeded() {
    const DownloadStep step = ReadTreeStep(m_nDownloadIndex);
    SetAATreeVersion(step.name, step.version);
    AddNote(FormatString(u"更新 %s", step.filePart));
    ++m_nDownloadIndex;
}

void CDuiHandlerPatch::TreeDownloadFailed(const CString& error, int detail) {
    const DownloadStep step = ReadTreeStep(m_nDownloadIndex);
    CString note = FormatString(u"更新 %s失敗", step.filePart);
    // A failed tree ends the downloads without a retry. Trees fetched before it keep their
    // recorded versions, and the list version is not advanced.
    AskAboutOlderTrees(FailDownload(error, FirstCdn(), note, 9) + RefusalLine(detail, step.name));
    WritePatchLog(note, u'E');
    ++m_nDownloadIndex;
}

void CDuiHandlerPatch::RunRestart() {
    CString url = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.app_url; });
    CString fileName = shell::ExecutableNameFromUrl(url);
    // With the default function a successful start never returns; this branch serves a replacement
    // that returns true. Removing the timer then ends the loop in RunSteps.
    if (m_restart && m_restart(shell::ProgramFilePath(fileName))) {
        // The process is ending; nothing runs any more.
        RemoveMainTimer();
        m_nState = kStateDone;
        return;
    }
    // Still here: the new executable could not be started. The update fails and the program leaves.
    WritePatchLog(FormatString(u"%s 無法啟動", fileName), u'E');
    AddNote(FormatString(u"%s失敗", fileName));
    m_nEndCode = 6;
    m_nState = kStateFinish;
}

void CDuiHandlerPatch::RunFinish() {
    StartEndTimer();
    AddNote(u"更新結束");
    // kStateDone has no row in the table, so later ticks of the main timer find nothing to run
    // until the end timer calls EndPatch.
    m_nState = kStateDone;
}

void CDuiHandlerPatch::EndPatch() {
    if (m_nEndCode == 0) {
        PostEndCode(IDOK);
        return;
    }
    // The timers go before the box opens, because its modal loop could deliver another tick and
    // run EndPatch a second time.
    DuiSystem::RemoveDuiTimerByName(kMainTimerName);
    DuiSystem::RemoveDuiTimerByName(kEndTimerName);
    m_uMainTimer = 0;
    m_uEndTimer = 0;
    AskWithoutTimer(m_pDlg, u"更新失敗 離開程式", kIconError, 0);
    PostEndCode(IDNO);
}
