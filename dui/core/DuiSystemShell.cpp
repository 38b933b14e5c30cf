// What the runtime does with the desktop: action tasks and the UI thread, program starts and links,
// the tray icon, the second-instance record and the saved skin choice.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "dui/core/DlgBase.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "foundation/Log.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "platform/Time.h"

namespace {

// A program with an argument vector: the program first, then its parameters split as a Windows
// program splits its command line. No shell sees the text.
BOOL StartProgram(const CString& path, const CString& parameters, BOOL wait) {
    std::vector<std::string> argv;
    // The program is argv[0], resolved to a real path. Each parameter follows as one element,
    // converted to UTF-8 because the process layer takes byte strings.
    argv.push_back(platform::ResolvePath(path));
    for (const std::u16string& argument : platform::SplitCommandLine(parameters.View())) {
        argv.push_back(WideToUtf8(argument));
    }
    int error = 0;
    std::unique_ptr<platform::Process> process = platform::Process::Spawn(argv, &error);
    if (!process) {
        CString line;
        line.Format(u"DuiSystem::RunProcess %s failed (%d)", path, error);
        WriteLog(line, u'W');
        return FALSE;
    }
    // TRUE means the program was started. With wait set, the caller's thread blocks until it ends,
    // however long that takes, and its exit code is not looked at.
    if (wait) process->WaitFor(INFINITE);
    return TRUE;
}

// The set is created on first use and never deleted, so it stays usable while other static objects
// are being destroyed. The reference is writable because SetShellOps assigns through it.
DuiShellOps& ShellOpsStorage() {
    static DuiShellOps* ops = new DuiShellOps(DuiSystem::DefaultShellOps());
    return *ops;
}

}  // namespace

// ---- Second-instance record --------------------------------------------------------------------------

void CopyRecordText(char16_t* field, size_t size, const CString& text) {
    // The size counts char16_t units, not bytes. A size of zero has no room for a terminator, and
    // size - 1 below would wrap round.
    if (size == 0) return;
    size_t n = std::min(static_cast<size_t>(text.GetLength()), size - 1);
    std::memcpy(field, text.GetString(), n * sizeof(char16_t));
    // Clears the whole rest of the field, so it always ends in a zero and keeps nothing of a
    // longer earlier text. With size 8 and a text of 10 units, n is 7 and one zero follows; with a
    // text of 3, five zeros follow.
    std::memset(field + n, 0, (size - n) * sizeof(char16_t));
}

// The bytes are the record's plain memory image, so sender and receiver must agree on its layout.
std::vector<BYTE> DuiInterprocessRecord::ToBytes() const {
    std::vector<BYTE> bytes(sizeof(DuiInterprocessRecord));
    std::memcpy(bytes.data(), this, sizeof(DuiInterprocessRecord));
    return bytes;
}

bool DuiInterprocessRecord::FromBytes(const std::vector<BYTE>& bytes, DuiInterprocessRecord& record) {
    // Only an exact size is accepted, and the caller's record stays untouched otherwise.
    if (bytes.size() != sizeof(DuiInterprocessRecord)) return false;
    std::memcpy(&record, bytes.data(), sizeof(DuiInterprocessRecord));
    // The bytes come from outside this process, so each text field is terminated here before
    // anything reads it as a string.
    record.key[std::size(record.key) - 1] = 0;
    record.name[std::size(record.name) - 1] = 0;
    record.text[std::size(record.text) - 1] = 0;
    return true;
}

UINT DuiSystem::GetApplicationMessage() {
    static const UINT message = ::RegisterWindowMessage(u"##DUICORE_APPLICATION##");
    return message;
}

BOOL DuiSystem::SendInterprocessMessage(int nMsg, WPARAM wParam, int nParam, CString strKey, CString strText) {
    auto record = std::make_unique<DuiInterprocessRecord>();
    // Zeroing first matters because the bytes are sent as they lie in memory: the name field,
    // which is not filled here, goes out empty.
    std::memset(record.get(), 0, sizeof(DuiInterprocessRecord));
    CopyRecordText(record->key, std::size(record->key), strKey);
    record->uID = 100;
    record->msg = nMsg;
    record->wParam = static_cast<int32_t>(wParam);
    record->param = nParam;
    CopyRecordText(record->text, std::size(record->text), strText);
    // A set operation replaces the channel entirely: its result is final, and the channel is not
    // tried after a failure.
    if (const auto& send = GetShellOps().sendToFirstInstance) return send(record->ToBytes());
    if (!ms_pInstanceChannel) return FALSE;
    return ms_pInstanceChannel->SendToFirst(record->ToBytes()) ? TRUE : FALSE;
}

// Only the pointer is kept, so the channel must outlive its use here or be replaced with null
// first.
void DuiSystem::SetInstanceChannel(platform::SingleInstance* pChannel) { ms_pInstanceChannel = pChannel; }

BOOL DuiSystem::ListenForSecondInstances() {
    if (!ms_pInstanceChannel) return FALSE;
    bool listening = ms_pInstanceChannel->Listen([](std::vector<uint8_t> record) {
        // The runtime is looked up for each record, so one that arrives when there is no instance
        // is dropped.
        if (DuiSystem* system = GetInstancePointer()) system->DeliverInterprocessRecord(record);
    });
    return listening ? TRUE : FALSE;
}

BOOL DuiSystem::DeliverInterprocessRecord(const std::vector<BYTE>& bytes) {
    auto record = std::make_unique<DuiInterprocessRecord>();
    if (!DuiInterprocessRecord::FromBytes(bytes, *record)) return FALSE;
    // Going through UINT prevents sign extension: a sent 0xFFFFFFFF is stored as -1 and comes back
    // as 0xFFFFFFFF, also where WPARAM has 64 bits.
    WPARAM wParam = static_cast<WPARAM>(static_cast<UINT>(record->wParam));
    {
        // The record is stored before the message is posted, so the window finds it when it calls
        // GetInterprocessRecord. One slot is kept: a newer record replaces an older one, read or
        // not.
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_pRecord = std::move(record);
    }
    HWND target;
    {
        std::lock_guard<std::mutex> lock(m_taskWndLock);
        target = m_hTaskWnd;
    }
    return target && ::PostMessage(target, GetApplicationMessage(), wParam, 0);
}

BOOL DuiSystem::GetInterprocessRecord(DuiInterprocessRecord& record) const {
    std::lock_guard<std::mutex> lock(m_recordLock);
    // The record is copied out under the lock and stays stored, so it can be read again.
    if (!m_pRecord) return FALSE;
    std::memcpy(&record, m_pRecord.get(), sizeof(DuiInterprocessRecord));
    return TRUE;
}

// ---- Tasks -------------------------------------------------------------------------------------------

void DuiSystem::AddDuiActionTask(const DuiEvent& event, CString strAction, CDuiObject* pSource) {
    DuiSystem* system = GetInstancePointer();
    if (!system) return;
    system->m_taskManager.QueueTask(std::make_unique<CDuiActionTask>(event, strAction, pSource));
}

BOOL DuiSystem::PostTaskToUIThread(DuiCore::IBaseTask* pTask, DuiTaskManager* pManager) {
    DuiSystem* system = GetInstancePointer();
    if (!system || !pTask) return FALSE;
    HWND target;
    {
        std::lock_guard<std::mutex> lock(system->m_taskWndLock);
        target = system->m_hTaskWnd;
    }
    if (!target) return FALSE;
    // The reference is taken before posting, since the UI thread may run the task before
    // PostMessage returns. On success it travels with the message; on failure it is given back
    // here.
    pTask->AddRef();
    if (!::PostMessage(target, DUI_WM_RUN_TASK, reinterpret_cast<WPARAM>(pTask), reinterpret_cast<LPARAM>(pManager))) {
        pTask->Release();
        return FALSE;
    }
    return TRUE;
}

// ---- Programs and links ------------------------------------------------------------------------------

DuiShellOps DuiSystem::DefaultShellOps() {
    DuiShellOps ops;
    ops.runProgram = &StartProgram;
    ops.openLink = [](const CString& url) -> BOOL { return platform::ShellOpen(u"open", url) ? TRUE : FALSE; };
    return ops;
}

// Replaces the whole set, so an operation left empty in ops is switched off. To change just one,
// start from DefaultShellOps.
void DuiSystem::SetShellOps(DuiShellOps ops) { ShellOpsStorage() = std::move(ops); }

const DuiShellOps& DuiSystem::GetShellOps() { return ShellOpsStorage(); }

BOOL DuiSystem::RunProcess(CString strPath, CString strParameters, BOOL bElevated, BOOL bWait) {
    // Refused before the runProgram operation is asked, and not retried without elevation.
    if (bElevated) {
        CString line;
        line.Format(u"DuiSystem::RunProcess %s: starting a program elevated is not available, it is not started",
                    strPath);
        WriteLog(line, u'W');
        return FALSE;
    }
    const auto& run = GetShellOps().runProgram;
    if (!run || strPath.IsEmpty()) return FALSE;
    return run(strPath, strParameters, bWait);
}

// A web address the desktop has no program for is not lost in silence: the user is told in a box. An
// address that is no web page is only refused (and logged by the platform).
BOOL DuiSystem::OpenLink(CString strUrl) {
    const auto& open = GetShellOps().openLink;
    if (!open || strUrl.IsEmpty()) return FALSE;
    if (open(strUrl)) return TRUE;
    if (platform::IsOpenableUrl(strUrl)) {
        CString text;
        text.Format(
            u"無法開啟網頁：\n%s\n\n這台電腦沒有設定開啟網頁的程式。請安裝網頁瀏覽器並設為預設瀏覽器後再試一次。",
            strUrl);
        CDlgBase::DuiMessageBox(nullptr, text, u"訊息通知", MB_ICONWARNING);
    }
    return FALSE;
}

// ---- Tray icon ---------------------------------------------------------------------------------------

BOOL DuiSystem::SetTrayIcon(CDuiHandler* pTrayHandler, CString strIcon, CString strTip, CString strTrayMenu) {
    // The first dialog owns the icon and receives its messages as DUI_WM_TRAY, so it must exist
    // before this call.
    CDlgBase* first = GetDuiDialog(0);
    if (!first) return FALSE;
    first->SetTrayMenu(pTrayHandler, strTrayMenu);

    m_trayIcon.cbSize = 88;
    m_trayIcon.hWnd = first->GetSafeHwnd();
    m_trayIcon.uID = 1;
    m_trayIcon.uFlags = DUI_NIF_MESSAGE | DUI_NIF_ICON | DUI_NIF_TIP;
    m_trayIcon.uCallbackMessage = DUI_WM_TRAY;

    CString source = GetSkin(u"IDB_TRAY_ICON");
    if (!strIcon.IsEmpty()) source = strIcon;
    if (source.IsEmpty()) return FALSE;
    if (m_trayIcon.hIcon) {
        DestroyIcon(m_trayIcon.hIcon);
        // Cleared so that a failed load below does not leave the destroyed handle in the
        // structure.
        m_trayIcon.hIcon = nullptr;
    }
    // A source without a dot is a resource number, such as "128"; one with a dot, such as
    // "tray.ico", is looked up as a skin file.
    if (source.Find(u'.') < 0) {
        LoadIconFromResource(static_cast<UINT>(wtoi16(source)), m_trayIcon.hIcon);
    } else {
        LoadIconFile(source, m_trayIcon.hIcon);
    }

    CString tip = GetString(u"APP_NAME");
    if (!strTip.IsEmpty()) tip = strTip;
    CopyRecordText(m_trayIcon.szTip, std::size(m_trayIcon.szTip), tip);

    const auto& notify = GetShellOps().notifyIcon;
    if (!notify) return FALSE;
    BOOL added = notify(DUI_NIM_ADD, m_trayIcon);
    // Up to three more attempts, each after 100 ms, so a lasting failure blocks the calling thread
    // for about 300 ms.
    for (int attempt = 0; !added && attempt < 3; ++attempt) {
        Sleep(100);
        added = notify(DUI_NIM_ADD, m_trayIcon);
    }
    return added;
}

// ---- Skin choice -------------------------------------------------------------------------------------

CDuiHandler* DuiSystem::FirstDuiHandler() const {
    // Empty slots are skipped. The list keeps ownership of the handler returned.
    for (const auto& entry : m_vecDuiHandler) {
        if (entry) return entry.get();
    }
    return nullptr;
}

BOOL DuiSystem::GetSkinChoice(DuiSkinChoice& choice) {
    // The runtime stores no choice itself: the first handler reads and keeps it, and without a
    // handler both calls return FALSE.
    CDuiHandler* handler = FirstDuiHandler();
    return handler && handler->ReadSkinChoice(choice);
}

BOOL DuiSystem::SaveSkinChoice(const DuiSkinChoice& choice) {
    CDuiHandler* handler = FirstDuiHandler();
    return handler && handler->KeepSkinChoice(choice);
}
