#include "shell/DuiHandlerPatch.h"

#include <rapidjson/document.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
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

// The step result and what a worker needs, shared by the handler and its workers. Workers store
// through the owner-still-waiting token, so once the handler has gone nothing is stored any more.
struct PatchStepSlot {
    mutable std::shared_mutex lock;
    int status = 0;
    CString text;
    int detail = 0;
    // The download a download worker runs.
    std::function<bool(CString& error)> download;
    platform::WaitingOwner owner;

    void Store(int newStatus, const CString& newText, int newDetail) {
        owner.WriteIfWaiting([&] {
            std::unique_lock<std::shared_mutex> guard(lock);
            status = newStatus;
            text = newText;
            detail = newDetail;
        });
    }
};

}  // namespace shell

namespace {

using shell::PatchStepSlot;

constexpr char16_t kCaption[] = u"訊息通知";
constexpr char16_t kConnecting[] = u"檔案更新伺服器 連線中.....";
constexpr char16_t kConnectFailedNote[] = u"檔案更新伺服器 連線失敗";
constexpr char16_t kOlderTreesQuestion[] =
    u"取得新商品檔失敗，將影響新上市櫃商品分類查詢\n原有服務不受影響，是否仍要登入使用?";
constexpr char16_t kQuestionPos[] = u"25,40,-25,-40";
constexpr char16_t kQuestionVAlign[] = u"middle";
constexpr int kStartAttempts = 5;

constexpr UINT kIconError = 0x10;        // MB_ICONERROR
constexpr UINT kOkCancelError = 0x11;    // MB_OKCANCEL | MB_ICONERROR
constexpr UINT kYesNo = 4;               // MB_YESNO
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;

// Workers find their slot by a number: the timer's user value is a checked handle, never the handler's
// address, so a worker that starts after the handler has gone finds nothing and returns.
std::mutex g_slotsLock;
std::map<DWORD_PTR, std::weak_ptr<PatchStepSlot>>& Slots() {
    static auto* slots = new std::map<DWORD_PTR, std::weak_ptr<PatchStepSlot>>;
    return *slots;
}
std::atomic<DWORD_PTR> g_nextSlotHandle{1};

DWORD_PTR RegisterSlot(const std::shared_ptr<PatchStepSlot>& slot) {
    DWORD_PTR handle = g_nextSlotHandle++;
    std::lock_guard<std::mutex> guard(g_slotsLock);
    Slots()[handle] = slot;
    return handle;
}

void UnregisterSlot(const std::shared_ptr<PatchStepSlot>& slot) {
    std::lock_guard<std::mutex> guard(g_slotsLock);
    for (auto it = Slots().begin(); it != Slots().end();) {
        std::shared_ptr<PatchStepSlot> live = it->second.lock();
        it = (!live || live == slot) ? Slots().erase(it) : std::next(it);
    }
}

std::shared_ptr<PatchStepSlot> FindSlot(DWORD_PTR handle) {
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> guard(g_slotsLock);
    auto it = Slots().find(handle);
    if (it == Slots().end()) return nullptr;
    std::shared_ptr<PatchStepSlot> slot = it->second.lock();
    // A worker runs once: the handle is used up.
    Slots().erase(it);
    return slot;
}

CString TimeStamp() { return CString::FromUtf8(platform::FormatLocalTime("[%Y-%m-%d %H:%M:%S]")); }

// The log line of a failed request: its text, and the connection's error code when there is one.
void LogRequestFailure(const CString& text, const CString& connectionError) {
    CString line = text;
    if (!connectionError.IsEmpty()) line.AppendFormat(u" 連線錯誤代碼(%s)", connectionError);
    WritePatchLog(line, u'E');
}

// ---- Workers ----

void PatchStartProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        bool channel = StartZRNSocketManager();
        if (channel && CreateTolmClient()) {
            slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
            return;
        }
    }
    CString text = FormatString(u"%s\r\n初始化連線失敗 離開程式", TimeStamp());
    WritePatchLog(text, u'E');
    slot->Store(CDuiHandlerPatch::kStepFailed, text, 0);
}

void PatchServiceInfoHttpsProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    CString code;
    if (LoadServiceInfo(code)) {
        slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
    } else {
        slot->Store(CDuiHandlerPatch::kStepFailed, code, 0);
    }
}

void PatchServerInfoProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    CString code, error;
    if (TCPZRNGetInfo(code, error)) {
        slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
        return;
    }
    CString text = FormatString(u"檔案更新伺服器連線發生錯誤 錯誤類型(%d) 錯誤代碼(%s)", 5, code);
    LogRequestFailure(text, error);
    slot->Store(CDuiHandlerPatch::kStepFailed, text, 5);
}

void PatchTolmConnectProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    if (!ConnectTolm()) {
        CString text = u"網路異常，請檢查網路連線或稍後再試\r\n您是否要重新連線?";
        WritePatchLog(text, u'E');
        slot->Store(CDuiHandlerPatch::kStepFailed, text, 2);
        return;
    }
    CString code, error;
    if (!TCPTolmGetKey(code, error)) {
        CString text = FormatString(u"檔案更新伺服器連線發生錯誤 錯誤類型(%d) 錯誤代碼(%s)", 4, code);
        LogRequestFailure(text, error);
        slot->Store(CDuiHandlerPatch::kStepFailed, text, 4);
        return;
    }
    StartTolmKeepAlive();
    slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
}

void PatchFileListProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    CString code, error;
    bool ok = IsHttpSwitchOn() ? HttpGetFileList(code) : TCPZRNGetFileList(code, error);
    if (ok) {
        slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
        return;
    }
    CString text =
        FormatString(u"%s\r\n檔案更新伺服器連線發生錯誤 \n錯誤類型(%d) 錯誤代碼(%s)", TimeStamp(), 7, code);
    LogRequestFailure(text, error);
    slot->Store(CDuiHandlerPatch::kStepFailed, text, 7);
}

void PatchKeyTokenProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    CString code, error;
    if (TCPZRNGetKeyToken(code, error)) {
        slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
        return;
    }
    CString text = FormatString(u"取得公告1發生錯誤 錯誤代碼(%s)", code);
    LogRequestFailure(text, error);
    slot->Store(CDuiHandlerPatch::kStepFailed, text, 0);
}

void PatchAnnouncementProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    CString error;
    if (TCPZRNGetAnnouncement(error)) {
        slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
        return;
    }
    // The announcements answer carries no code of its own; the channel's status is the connection's.
    CString text = FormatString(u"取得公告2發生錯誤 錯誤代碼(%s)", CString());
    LogRequestFailure(text, error);
    slot->Store(CDuiHandlerPatch::kStepFailed, text, 0);
}

void PatchAlertProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    CString code, error;
    bool ok = IsHttpSwitchOn() ? HttpGetAlert(code, error) : TCPZRNGetAlert(code, error);
    if (ok) {
        slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
        return;
    }
    CString text = FormatString(u"%s\r\n獲取警示設定條件失敗 \n錯誤代碼(%s) 連線錯誤代碼(%s)", TimeStamp(), code, error);
    WritePatchLog(text, u'E');
    slot->Store(CDuiHandlerPatch::kStepFailed, text, 0);
}

void PatchTreeProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    CString code, error;
    bool ok = IsHttpSwitchOn() ? HttpGetTree(code) : TCPZRNGetAATree(code, error);
    if (ok) {
        slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
        return;
    }
    CString text =
        FormatString(u"%s\r\n檔案更新伺服器商品下載發生錯誤 \n錯誤類型(%d) 錯誤代碼(%s)", TimeStamp(), 10, code);
    if (!error.IsEmpty()) text.AppendFormat(u"連線錯誤代碼(%s)", error);
    slot->Store(CDuiHandlerPatch::kStepFailed, text, 10);
}

void PatchDownloadProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::shared_ptr<PatchStepSlot> slot = FindSlot(user);
    if (!slot) return;
    std::function<bool(CString&)> download;
    {
        std::unique_lock<std::shared_mutex> guard(slot->lock);
        download.swap(slot->download);
    }
    CString error;
    if (download && download(error)) {
        slot->Store(CDuiHandlerPatch::kStepSucceeded, CString(), 0);
    } else {
        slot->Store(CDuiHandlerPatch::kStepFailed, error, 0);
    }
}

// Whether a stored tree version stands for an older tree set the user may go on with: set, and not a
// number that reads as 0.
bool HasOlderTrees() {
    CString stamp = GetAATreeTimestamp();
    if (stamp == kNoVersion) return false;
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
    DownloadStep step = ZRN::ReadServiceRecords([&](const ZRN::ConstServiceRecords& records) {
        const auto& files = selectList(records);
        DownloadStep s;
        s.size = static_cast<int>(files.list.GetSize());
        s.listPath = files.path;
        s.listVersion = files.ver;
        if (index >= 0 && index < s.size) {
            s.name = nameOf(files.list[index]);
            s.version = files.list[index].ver;
        }
        return s;
    });
    int slash = step.name.ReverseFind(u'/');
    step.filePart = slash >= 0 ? step.name.Mid(slash + 1) : step.name;
    return step;
}

}  // namespace

CDuiHandlerPatch::CDuiHandlerPatch() : m_slot(std::make_shared<PatchStepSlot>()) {
    m_restart = [](const CString& path) { return StartAndExit(path); };
}

CDuiHandlerPatch::~CDuiHandlerPatch() {
    DuiSystem::RemoveDuiTimerByName(kMainTimerName);
    DuiSystem::RemoveDuiTimerByName(kEndTimerName);
    if (m_uMainTimer) DuiSystem::RemoveDuiTimer(m_uMainTimer);
    if (m_uEndTimer) DuiSystem::RemoveDuiTimer(m_uEndTimer);
    if (m_uWorkerTimer) timeKillEvent(m_uWorkerTimer);
    // A worker still running stores nothing from here on.
    m_slot->owner.StopWaiting();
    UnregisterSlot(m_slot);
    m_pDlg = nullptr;
}

// ---- Step result ----

void CDuiHandlerPatch::ResetStepResult(int status) { SetStepResult(status, CString(), 0); }

void CDuiHandlerPatch::SetStepResult(int status, const CString& text, int detail) {
    std::unique_lock<std::shared_mutex> guard(m_slot->lock);
    m_slot->status = status;
    m_slot->text = text;
    m_slot->detail = detail;
}

int CDuiHandlerPatch::GetStepResult(CString& text, int& detail) const {
    std::shared_lock<std::shared_mutex> guard(m_slot->lock);
    text = m_slot->text;
    detail = m_slot->detail;
    return m_slot->status;
}

void CDuiHandlerPatch::StartWorker(void (*worker)(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)) {
    ResetStepResult(kStepRunning);
    m_uWorkerTimer = timeSetEvent(1, 1, worker, RegisterSlot(m_slot), TIME_ONESHOT);
    if (!m_uWorkerTimer) SetStepResult(kStepFailed, u"timeSetEvent failed", 0);
}

void CDuiHandlerPatch::StartDownload(std::function<bool(CString& error)> download) {
    {
        std::unique_lock<std::shared_mutex> guard(m_slot->lock);
        m_slot->download = std::move(download);
    }
    StartWorker(&PatchDownloadProc);
}

// ---- Notes ----

void CDuiHandlerPatch::AddNote(const CString& text) { m_notes.Add(m_pDlg, text); }

// ---- Timers and questions ----

void CDuiHandlerPatch::RemoveMainTimer() {
    if (m_uMainTimer) DuiSystem::RemoveDuiTimer(m_uMainTimer);
    m_uMainTimer = 0;
}

void CDuiHandlerPatch::AddMainTimer() { m_uMainTimer = DuiSystem::AddDuiTimer(kMainTimerPeriod, kMainTimerName, 1); }

int CDuiHandlerPatch::AskWithoutTimer(CDuiObject* parent, const CString& text, UINT type, int width, LPCTSTR pos,
                                      LPCTSTR valign) {
    return DuiMessageBox(parent, text, kCaption, type, width, 0, pos, valign);
}

int CDuiHandlerPatch::Ask(const CString& text, UINT type, int width, LPCTSTR pos, LPCTSTR valign) {
    RemoveMainTimer();
    int answer = AskWithoutTimer(m_pDlg, text, type, width, pos, valign);
    AddMainTimer();
    return answer;
}

void CDuiHandlerPatch::PostEndCode(int code) {
    if (m_pDlg && m_pDlg->GetSafeHwnd()) m_pDlg->PostMessage(DUI_WM_END_DIALOG, code, 0);
}

// ---- The handler's entries ----

void CDuiHandlerPatch::OnInit() {
    AddNote(u"開始更新");
    InitClientIdentity();
    AddNote(kConnecting);
    m_nState = IsHttpSwitchOn() ? kStateServiceInfo : kStateStartChannel;
    AddMainTimer();
    ResetStepResult(kStepIdle);
}

void CDuiHandlerPatch::OnTimer(UINT uTimerID, CString strTimerName) {
    if (uTimerID != 0 && uTimerID == m_uMainTimer && strTimerName == kMainTimerName) RunState();
    if (uTimerID != 0 && uTimerID == m_uEndTimer && strTimerName == kEndTimerName) EndPatch();
}

LRESULT CDuiHandlerPatch::OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (LRESULT handled = CDuiHandler::OnDuiMessage(uID, strName, uMsg, wParam, lParam)) return handled;
    if (uMsg != 7) {
        DuiSystem::LogEvent(1, u"%s::OnDuiMessage:uID=%d, name=%s, msg=%d, wParam=%d, lParam=%d", u"CDuiHandlerPatch",
                            uID, strName, uMsg, static_cast<long long>(wParam), static_cast<long long>(lParam));
    }
    if (strName == u"Patch.btn.close" && uMsg == 2) {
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
            if (hadEnd) m_uEndTimer = DuiSystem::AddDuiTimer(kEndTimerPeriod, kEndTimerName, 1);
        }
        return 1;
    }
    if (strName == u"AddPatchNode") {
        std::unique_ptr<CString> text(reinterpret_cast<CString*>(wParam));
        if (text) AddNote(*text);
        return 0;
    }
    if (strName == u"EndPatchNode") {
        m_uEndTimer = DuiSystem::AddDuiTimer(kEndTimerPeriod, kEndTimerName, 1);
        AddNote(u"結束");
        return 1;
    }
    return 0;
}

// ---- States ----

void CDuiHandlerPatch::RunState() {
    switch (m_nState) {
    case kStateStartChannel: RunStartChannel(); break;
    case kStateMemberServer: RunMemberServer(); break;
    case kStateServiceInfo:
        if (IsHttpSwitchOn()) {
            RunServiceInfoHttps();
        } else {
            RunServiceInfoChannel();
        }
        break;
    case kStateExecutable: RunExecutable(); break;
    case kStateKeyToken: RunKeyToken(); break;
    case kStateAnnouncements: RunAnnouncements(); break;
    case kStateFileList: RunFileList(); break;
    case kStateFileDownload: RunFileDownload(); break;
    case kStateAlert: RunAlert(); break;
    case kStateTreeList: RunTreeList(); break;
    case kStateTreeDownload: RunTreeDownload(); break;
    case kStateRestart: RunRestart(); break;
    case kStateFinish: RunFinish(); break;
    default: break;
    }
}

void CDuiHandlerPatch::RunStartChannel() {
    CString text;
    int detail = 0;
    switch (GetStepResult(text, detail)) {
    case kStepIdle: StartWorker(&PatchStartProc); break;
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        m_nState = kStateServiceInfo;
        break;
    case kStepFailed:
        ResetStepResult(kStepIdle);
        RemoveMainTimer();
        AskWithoutTimer(m_pDlg, text, kIconError, 0);
        PostEndCode(IDNO);
        break;
    default: break;
    }
}

void CDuiHandlerPatch::RunServiceInfoHttps() {
    CString code;
    int detail = 0;
    switch (GetStepResult(code, detail)) {
    case kStepIdle: StartWorker(&PatchServiceInfoHttpsProc); break;
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        AddNote(u"檔案更新伺服器 連線成功");
        m_nEndCode = 0;
        m_nState = kStateExecutable;
        CMyCurl::CreateSharedClient();
        break;
    case kStepFailed: {
        ResetStepResult(kStepIdle);
        AddNote(kConnectFailedNote);
        m_nEndCode = 3;
        m_nState = kStateFinish;
        CString question = FormatString(
            u"\r\n檔案更新伺服器連線發生錯誤 \n錯誤類型(%d) 錯誤代碼(%s) \n您是否要重新連線？", 0, code);
        if (Ask(question, kOkCancelError, 0) == kAnswerOk) {
            // The request runs again on the next tick.
            m_nEndCode = 0;
            m_nState = kStateServiceInfo;
        }
        break;
    }
    default: break;
    }
}

CString CDuiHandlerPatch::FailDownload(CString error, const CString& cdn, const CString& note, int endCode) {
    ResetStepResult(kStepIdle);
    error.AppendFormat(u"(%s)", shell::MaskedCdnForLog(cdn));
    WritePatchLog(error, u'E');
    AddNote(note);
    m_nEndCode = endCode;
    m_nState = kStateFinish;
    return FormatString(u"%s\r\n檔案更新伺服器 %s 錯誤類型(%d)", TimeStamp(), note, endCode);
}

void CDuiHandlerPatch::FailAskingToReconnect(const CString& text, int endCode, int retryState, int width) {
    ResetStepResult(kStepIdle);
    AddNote(kConnectFailedNote);
    m_nEndCode = endCode;
    m_nState = kStateFinish;
    if (m_nRetryCount < m_nRetryLimit) {
        if (Ask(text + u"\n\n是否要重新連線?", kYesNo, width) == kAnswerYes) {
            m_nEndCode = 0;
            m_nState = retryState;
        }
        ++m_nRetryCount;
    } else {
        Ask(text, kIconError, width);
    }
}

void CDuiHandlerPatch::RunServiceInfoChannel() {
    CString text;
    int detail = 0;
    switch (GetStepResult(text, detail)) {
    case kStepIdle: StartWorker(&PatchServerInfoProc); break;
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        m_nState = kStateMemberServer;
        m_nRetryCount = 0;
        break;
    case kStepFailed:
        FailAskingToReconnect(text, 5, kStateServiceInfo, 480);
        break;
    default: break;
    }
}

void CDuiHandlerPatch::RunMemberServer() {
    CString text;
    int detail = 0;
    switch (GetStepResult(text, detail)) {
    case kStepIdle: StartWorker(&PatchTolmConnectProc); break;
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        AddNote(u"會員中心伺服器 連線成功");
        m_nState = kStateExecutable;
        m_nEndCode = 0;
        break;
    case kStepFailed:
        ResetStepResult(kStepIdle);
        AddNote(u"會員中心伺服器 連線失敗");
        m_nState = kStateFinish;
        if (detail == 2) {
            m_nEndCode = 2;
            if (Ask(text, kOkCancelError, 300) == kAnswerOk) {
                // Connects again on the next tick.
                m_nEndCode = 0;
                m_nState = kStateMemberServer;
            }
        } else {
            m_nEndCode = 4;
            Ask(text, kOkCancelError, 0);
        }
        break;
    default: break;  // the worker still runs: the window waits for the next tick, never in a loop
    }
}

void CDuiHandlerPatch::RunExecutable() {
    struct AppBlock {
        CString url, version, versionName;
        int enforce;
    };
    AppBlock app = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return AppBlock{records.info.app_url, records.info.app_ver, records.info.app_vn, records.info.app_enforce};
    });
    CString fileName = shell::ExecutableNameFromUrl(app.url);
    CString cdn;
    shell::GetFirstCdnBase(cdn);

    CString error;
    int detail = 0;
    switch (GetStepResult(error, detail)) {
    case kStepIdle: {
        if (!app.enforce) {
            m_nState = kStateFileList;
            return;
        }
        bool updateNow = true;
        if (!IsUpdateTimeAllowed()) {
            CString text = FormatString(u"最新版本:%s\n您的版本:%s\n", app.versionName, m_strOwnVersion);
            WritePatchLog(text, u'M');
            RemoveMainTimer();
            if (CDlgBase* box = DuiSystem::CreateDuiDialog(u"dlg_msgbox_update_exe", m_pDlg, CString(), TRUE, 0, TRUE, 1)) {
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
        CString old = shell::ProgramFilePath(fileName + u".old");
        if (shell::IsPlainFileName(fileName) && FileExists(old)) DeleteFile(old);
        CString url = cdn + app.url;
        StartDownload([url, fileName, hasCdn = !cdn.IsEmpty()](CString& downloadError) {
            if (!hasCdn) {
                downloadError = u"CUpdateHttp::DownloadFile => 沒有下載位址";
                return false;
            }
            return shell::DownloadExecutable(url, fileName, downloadError);
        });
        return;
    }
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        WritePrivateProfileString(u"VerInfo", u"ver", app.version, UpdateNotePath());
        AddNote(fileName);
        AddNote(u"版本成功 重新啟動程式!!!");
        m_nState = kStateRestart;
        return;
    case kStepFailed: {
        CString message = FailDownload(error, cdn, FormatString(u"%s失敗", fileName), 6);
        WritePatchLog(message, u'E');
        Ask(message, kIconError, 360);
        return;
    }
    default: return;
    }
}

void CDuiHandlerPatch::RunFileList() {
    CString text;
    int detail = 0;
    switch (GetStepResult(text, detail)) {
    case kStepIdle: StartWorker(&PatchFileListProc); break;
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        m_nState = kStateFileDownload;
        m_nRetryCount = 0;
        break;
    case kStepFailed:
        FailAskingToReconnect(text, 7, kStateFileList, 0);
        break;
    default: break;
    }
}

void CDuiHandlerPatch::RunFileDownload() {
    const DownloadStep step = ReadDownloadStep(
        m_nDownloadIndex, [](const ZRN::ConstServiceRecords& records) -> const auto& { return records.files; },
        [](const ZRN::PatchFileList::FileInfo& entry) { return entry.name; });
    CString cdn;
    shell::GetFirstCdnBase(cdn);

    CString error;
    int detail = 0;
    switch (GetStepResult(error, detail)) {
    case kStepIdle: {
        if (m_nDownloadIndex >= step.size) {
            if (step.size > 0) SetVerTimestamp(step.listVersion);
            m_nState = kStateAlert;
            m_nDownloadIndex = 0;
            return;
        }
        if (GetFileListInfo(step.name) == step.version) {
            ++m_nDownloadIndex;
            return;
        }
        CString url = cdn + step.listPath + step.name;
        CString name = step.name;
        StartDownload([url, name](CString& downloadError) {
            CString part;
            return shell::DownloadProgramFile(url, name, part, downloadError);
        });
        return;
    }
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        SetFileListInfo(step.name, step.version);
        AddNote(FormatString(u"更新 %s", step.filePart));
        m_nRetryCount = 0;
        ++m_nDownloadIndex;
        return;
    case kStepFailed: {
        CString message = FailDownload(error, cdn, FormatString(u"更新 %s失敗", step.filePart), 8);
        WritePatchLog(message, u'E');
        if (m_nRetryCount < m_nRetryLimit) {
            if (Ask(message + u"\n是否重新下載更新?", kYesNo, 410) == kAnswerYes) {
                // The same entry again on the next tick.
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
        return;
    }
    default: return;
    }
}

void CDuiHandlerPatch::RunAlert() {
    CString text;
    int detail = 0;
    int status = GetStepResult(text, detail);
    if (status == kStepIdle) {
        StartWorker(&PatchAlertProc);
        return;
    }
    if (status == kStepRunning) return;
    if (status == kStepFailed) {
        AddNote(u"獲取警示設定條件失敗");
        rapidjson::Document document;
        if (ValidateAlertConditionFile(document)) {
            CString code;
            ZRN::WriteAlertCondition([&](ZRN::AlertCondition& record) { return ParseAlertCondition(record, document, code); });
        }
        WritePrivateProfileString(u"AlertSetting", u"Condition_Version", nullptr, UpdateNotePath());
    }
    ResetStepResult(kStepIdle);
    CString firm = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.pid; });
    m_nState = IsFirmWithAnnouncements(firm) ? kStateKeyToken : kStateTreeList;
}

void CDuiHandlerPatch::RunKeyToken() {
    CString text;
    int detail = 0;
    int status = GetStepResult(text, detail);
    if (status == kStepIdle) {
        StartWorker(&PatchKeyTokenProc);
    } else if (status != kStepRunning) {
        ResetStepResult(kStepIdle);
        m_nState = kStateAnnouncements;
    }
}

void CDuiHandlerPatch::RunAnnouncements() {
    CString text;
    int detail = 0;
    int status = GetStepResult(text, detail);
    if (status == kStepIdle) {
        StartWorker(&PatchAnnouncementProc);
    } else if (status != kStepRunning) {
        ResetStepResult(kStepIdle);
        m_nState = kStateTreeList;
    }
}

void CDuiHandlerPatch::AskAboutOlderTrees(const CString& message) {
    if (HasOlderTrees()) {
        if (Ask(kOlderTreesQuestion, kYesNo, 380, kQuestionPos, kQuestionVAlign) == kAnswerYes) m_nEndCode = 0;
    } else {
        WritePatchLog(message, u'E');
        Ask(message, kIconError, 340);
    }
}

void CDuiHandlerPatch::RunTreeList() {
    std::vector<NoteVersionPair> pairs;
    LoadAATreeVersions(pairs);
    CString folder = TreeFolderPath();
    bool missing = false;
    for (const NoteVersionPair& pair : pairs) {
        if (pair.first.Find(u".tree") < 0 || pair.second.IsEmpty()) continue;
        if (!IsMissingTreeFile(pair.first, pair.second, folder)) continue;
        SetAATreeVersion(pair.first, CString());
        WritePatchLog(FormatString(u"商品檔%s異常不存在", pair.first), u'M');
        missing = true;
    }
    if (missing) {
        SetAATreeTimestamp(kNoVersion);
        WritePatchLog(u"重新下載商品檔", u'M');
    }

    CString text;
    int detail = 0;
    switch (GetStepResult(text, detail)) {
    case kStepIdle: StartWorker(&PatchTreeProc); break;
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        m_nState = kStateTreeDownload;
        break;
    case kStepFailed: {
        ResetStepResult(kStepIdle);
        CString note = u"檔案更新伺服器商品下載 伺服器連線失敗";
        AddNote(note);
        m_nEndCode = 10;
        m_nState = kStateFinish;
        AskAboutOlderTrees(text);
        WritePatchLog(note, u'E');
        break;
    }
    default: break;
    }
}

void CDuiHandlerPatch::RunTreeDownload() {
    const DownloadStep step = ReadDownloadStep(
        m_nDownloadIndex, [](const ZRN::ConstServiceRecords& records) -> const auto& { return records.trees; },
        [](const ZRN::AATreeList::AATreeInfo& entry) { return entry.fileName; });
    CString cdn;
    shell::GetFirstCdnBase(cdn);

    CString error;
    int detail = 0;
    switch (GetStepResult(error, detail)) {
    case kStepIdle: {
        if (m_nDownloadIndex >= step.size) {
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
        CString url = cdn + step.listPath + step.name;
        CString name = step.name;
        StartDownload([url, name](CString& downloadError) {
            CString part;
            return shell::DownloadTreeFile(url, name, part, downloadError);
        });
        return;
    }
    case kStepSucceeded:
        ResetStepResult(kStepIdle);
        SetAATreeVersion(step.name, step.version);
        AddNote(FormatString(u"更新 %s", step.filePart));
        ++m_nDownloadIndex;
        return;
    case kStepFailed: {
        CString note = FormatString(u"更新 %s失敗", step.filePart);
        AskAboutOlderTrees(FailDownload(error, cdn, note, 9));
        WritePatchLog(note, u'E');
        ++m_nDownloadIndex;
        return;
    }
    default: return;
    }
}

void CDuiHandlerPatch::RunRestart() {
    CString url = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.app_url; });
    CString fileName = shell::ExecutableNameFromUrl(url);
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
    m_uEndTimer = DuiSystem::AddDuiTimer(kEndTimerPeriod, kEndTimerName, 1);
    AddNote(u"更新結束");
    m_nState = kStateDone;
}

void CDuiHandlerPatch::EndPatch() {
    if (m_nEndCode == 0) {
        PostEndCode(IDOK);
        return;
    }
    DuiSystem::RemoveDuiTimerByName(kMainTimerName);
    DuiSystem::RemoveDuiTimerByName(kEndTimerName);
    m_uMainTimer = 0;
    m_uEndTimer = 0;
    AskWithoutTimer(m_pDlg, u"更新失敗 離開程式", kIconError, 0);
    PostEndCode(IDNO);
}
