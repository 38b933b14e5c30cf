#include "shell/QVApp.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "dui/core/DlgBase.h"
#include "foundation/DBQuery.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionControl.h"
#include "platform/CodePage.h"
#include "platform/CrashCapture.h"
#include "platform/Files.h"
#include "platform/MultimediaTimer.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/Tasks.h"
#include "platform/TimerQueue.h"
#include "platform/WebViewSettings.h"
#include "service/ClientIdentity.h"
#include "service/Portfolio.h"
#include "service/SslSocket.h"
#include "service/Telegram.h"
#include "service/TlsSettings.h"
#include "service/UpdateNotes.h"
#include "service/ZRN.h"
#include "shell/AppControls.h"
#include "shell/CloseDlg.h"
#include "shell/CrashReporter.h"
#include "shell/DisplayScale.h"
#include "shell/DuiHandlerLicense.h"
#include "shell/DuiHandlerPatch.h"
#include "shell/MemberCenter.h"
#include "shell/MyView.h"
#include "shell/QVDlg.h"
#include "shell/ServiceWorkers.h"
#include "shell/SoftwareClock.h"
#include "shell/SystemInfo.h"
#include "shell/UsageTime.h"

namespace {

constexpr char16_t kFirstSkin[] = u".\\SYS\\SET\\Patch.ui";
constexpr char16_t kMainSkin[] = u".\\SYS\\SET\\QV.ui";
constexpr char16_t kNoticeTitle[] = u"訊息通知";

// How start-up treats the framework's OLE registration switches of the command line.
enum class OleSwitch { None, Embedding, Register, Unregister };

OleSwitch FindOleSwitch(const std::vector<CString>& arguments) {
    for (const CString& argument : arguments) {
        if (argument.GetLength() < 2 || (argument[0] != u'/' && argument[0] != u'-')) continue;
        CString name = argument.Mid(1);
        if (name.CompareNoCase(u"Embedding") == 0 || name.CompareNoCase(u"Automation") == 0) {
            return OleSwitch::Embedding;
        }
        if (name.CompareNoCase(u"Unregserver") == 0 || name.CompareNoCase(u"Unregister") == 0) {
            return OleSwitch::Unregister;
        }
        if (name.CompareNoCase(u"Regserver") == 0 || name.CompareNoCase(u"Register") == 0) {
            return OleSwitch::Register;
        }
    }
    return OleSwitch::None;
}

// The architecture of the system the program runs on: "x64" on a 64-bit system.
CString SystemArchitecture() {
    utsname name{};
    if (uname(&name) == 0) {
        std::string machine = name.machine;
        if (machine.find("64") != std::string::npos) return u"x64";
    }
    return u"x86";
}

// The folder of the single-instance lock: [Instance] "LockFolder" of "SYS\SET\SystemSetting.ini" (a
// path of the program, so relative to its folder), empty when not set.
std::string InstanceLockFolderSetting() {
    WCHAR buffer[1024] = {};
    GetPrivateProfileString(u"Instance", u"LockFolder", u"", buffer, 1024,
                            DuiSystem::GetPlatPath() + u"SYS\\SET\\SystemSetting.ini");
    CString folder(buffer);
    return folder.IsEmpty() ? std::string() : platform::ResolvePath(folder);
}

}  // namespace

CQVApp* GetQVApp() { return dynamic_cast<CQVApp*>(AfxGetApp()); }

CQVApp::CQVApp(std::vector<CString> arguments) : m_arguments(std::move(arguments)) {}

CQVApp::~CQVApp() = default;

BOOL CQVApp::InitInstance() {
    const CString folder = platform::GetProgramFolder();
    // Sockets, common controls and the framework need no set-up here; the crash reporter's handler
    // starts first and catches fatal signals from now on.
    SetDllDirectory(folder + u"\\SYS\\DLL\\");
    StartCrashHandler();

    // The OLE registration switches end start-up at once; nothing is registered.
    OleSwitch ole = FindOleSwitch(m_arguments);
    if (ole == OleSwitch::Register || ole == OleSwitch::Unregister) return FALSE;

    // The crash dumps and their list are the user's alone before any window, also those an older
    // program left readable by everyone.
    RestrictDumpFolder();

    // Shared services, the log, debug logging.
    CSingletonManager::Instance()->Init();
    Log_init(folder, folder + u"\\Log");
    // The embedded web views trust what the program's TLS connections trust.
    platform::SetWebViewTrustedCaFile(service::GetTlsTrustSettings().caFile);
    // The update's first connection is TLS: its trust store is read meanwhile, beside the first window.
    service::PrepareTlsClientContext();
    DebugLogEnabled = GetFileAttributes(folder + u"\\USER\\SET\\DEBUG.INI") != INVALID_FILE_ATTRIBUTES;

    auto stages = [&]() {
        // The first skin and the single-instance lock.
        if (!OpenFirstSkinAndLock()) return;
        // The user's folders and the display scaling. A saved member login in an older form is sealed
        // anew meanwhile, on a worker: sealing may wait for the desktop's keyring.
        CreateDirectory(folder + u"\\USER");
        CreateDirectory(folder + u"\\USER\\SET");
        platform::PostWorkerTask([] { shell::ReadSavedMemberLogin(); });
        ApplyDisplayScaling();
        // The telegram functions 1024 and 1025.
        RegisterTelegramFunctions();
        // The operating system's text.
        CString osName, servicePack;
        GetOsVersionName(osName, servicePack);
        GetClientIdentity().SetOsName(osName);
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) { records.info.os_name = osName; });
        m_strOsText.Format(u"%s %s %s", osName, SystemArchitecture(), servicePack);
        // The update dialog.
        if (RunUpdateDialog() != IDOK) return;
        // The switches again (the update may have replaced them), the main skin, the application's controls.
        ReloadSwitches();
        if (!LoadMainSkinAndRegisterControls()) return;
        // The modules and the machine key.
        if (!LoadQuoteModule()) return;
        GetMachineGuid();
        CString edition =
            ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.pid; });
        if (edition != kMakerEditionCode) {
            if (!LoadTradeModule()) return;
            m_trade.SetDuiSystem(DuiSystem::Instance(), DuiSystem::GetDialogTemplateId());
            m_trade.SetDlgBuilder(this);
        }
        // Old executables, consent.
        DeleteOldExecutable();
        WCHAR consent[2048] = {};
        GetPrivateProfileString(u"VerInfo", u"licenseCheck", u"", consent, 2048,
                                folder + u"\\USER\\UPDATE\\UpdateNote.ini");
        if (CString(consent).IsEmpty()) {
            // Declining (不同意, or the caption's close) is the user's own choice to leave.
            const INT_PTR answer = RunConsentDialog();
            if (answer != IDOK) {
                m_bUserLeft = answer == IDNO || answer == IDCANCEL;
                return;
            }
        }
        // System information, the crash reporter's thread, the timer queue.
        PublishSystemInfo();
        if (!m_pDumpCheckThread) StartDumpCheckThread();
        m_hTimerQueue = CreateTimerQueue();
        // Login, then the main window.
        if (!RunLoginDialog()) {
            StopWorkerThread(m_pDumpCheckThread, 0);
            return;
        }
        UpdateCrashReportInfo();
        StartStartupUsageTime();
        RunMainWindow();
    };
    stages();
    // A second instance that handed its command line over has done its work.
    m_bStartFailed = !m_bReachedMainWindow && !m_bSecondInstance && !m_bUserLeft;

    // Closing, the runtime, the restart.
    if (!RunClosingDialog()) std::exit(m_bStartFailed ? kStartFailedExitCode : 0);
    // The channel stops before the runtime it delivers to goes; the lock goes with it, so a restarted
    // process is the first instance although this one still ends.
    DuiSystem::SetInstanceChannel(nullptr);
    m_instance.Release();
    DuiSystem::Release();
    if (m_bRestart) {
        StartNewProcess();
        m_bRestart = FALSE;
    }
    return FALSE;
}

BOOL CQVApp::PreTranslateMessage(MSG* msg) {
    if (msg && msg->hwnd == nullptr && msg->message == WM_QV_RELOAD_DIALOG_MODE) ReloadDialogMode();
    return CWinApp::PreTranslateMessage(msg);
}

int CQVApp::ExitInstance() {
    const int code = CWinApp::ExitInstance();
    return m_bStartFailed ? kStartFailedExitCode : code;
}

CDlgBase* CQVApp::BuildDialog(UINT nIDTemplate, CWnd* pParentWnd, int flag) {
    return new (std::nothrow) CQVDlg(nIDTemplate, pParentWnd, flag);
}

void CQVApp::OnLoadValue(CString name, CString file) {
    if (name == kQuoteModuleApiName) {
        m_quote.path = file;
    } else if (name == kTradeModuleApiName) {
        m_trade.path = file;
    } else if (name == u"ntdll") {
        m_strNtdllPath = file;
    }
}

BOOL CQVApp::OpenFirstSkinAndLock() {
    DuiSystem::Start(nullptr, this, 0, kFirstSkin, kAppMessageId, kDefaultDialogTemplate, CString());

    platform::SingleInstance::Options options;
    options.key = CString(kFirmCode).ToUtf8();
    options.folder = InstanceLockFolderSetting();
    options.fallbackFolder = platform::ResolvePath(platform::GetProgramFolder() + u"\\USER");
    platform::SingleInstance::Role role = m_instance.Acquire(options);
    DuiSystem::SetInstanceChannel(&m_instance);
    if (role == platform::SingleInstance::Role::Second) {
        m_bSecondInstance = true;
        CString argument = m_arguments.empty() ? CString() : m_arguments.front();
        DuiSystem::LogEvent(1, u"Command line:%s", argument);
        if (!DuiSystem::SendInterprocessMessage(0, DuiSystem::Instance()->GetAppMessageId(), 1, kFirmCode, argument)) {
            // The running instance never got this start's command line: say so where it is looked for.
            DuiSystem::LogEvent(DUI_LOG_ERROR, u"Command line not handed to the running instance:%s", argument);
            WriteLog(
                FormatString(u"[Startup]The running instance did not take this start's command line (%s)", argument),
                'E');
        }
        DuiSystem::SetInstanceChannel(nullptr);
        DuiSystem::Release();
        return FALSE;
    }
    if (role == platform::SingleInstance::Role::First) DuiSystem::ListenForSecondInstances();
    return TRUE;
}

BOOL CQVApp::LoadMainSkinAndRegisterControls() {
    CString edition = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.pid; });
    DuiSystem* system = DuiSystem::Instance();
    system->ReInit(edition, nullptr, this, 0, kMainSkin, kAppMessageId, kDefaultDialogTemplate, CString());
    DuiSystem::SetDlgBuilder(this);
    RegisterAppControlTypes(*system);
    return TRUE;
}

BOOL CQVApp::LoadQuoteModule() {
    if (!LoadQuoteModuleFrom(m_quote, this)) return FALSE;
    OpenTelegramDispatch();
    // The tree downloads write their lines into the module's log.
    auto writeLog = m_quote.WriteLog;
    if (writeLog)
        shell::SetQuoteLogWriter([writeLog](char16_t level, const CString& text) { writeLog(text, level, false); });
    return TRUE;
}

BOOL CQVApp::LoadTradeModule() { return LoadTradeModuleFrom(m_trade); }

void CQVApp::ApplyDisplayScaling() {
    const CString file = platform::GetProgramFolder() + u"\\USER\\SET\\USER_SET.Ini";
    WCHAR value[2048] = {};
    GetPrivateProfileString(u"SYS", u"DPI_AWARE", u"", value, 2047, file);
    int modeWidth = 0, processWidth = 0;
    GetDisplayWidths(modeWidth, processWidth);
    DisplayScaling decision = DecideDisplayScaling(CString(value), modeWidth, processWidth);
    if (decision.declareAware) SetProcessDPIAware();
    if (decision.store) WritePrivateProfileString(u"SYS", u"DPI_AWARE", decision.storedValue, file);
    if (decision.notify) {
        CString text;
        text.Format(kDisplayScaleNotice, decision.scale);
        ShowDuiMessageBox(text, kNoticeTitle, 0, 350, u"25,40,-25,-40", u"middle");
    }
}

void CQVApp::ReloadSwitches() {
    CSingletonManager* registry = CSingletonManager::Instance();
    std::shared_ptr<dbquery::CDBQueryManager> tables = registry->GetInstance<dbquery::CDBQueryManager>();
    if (std::shared_ptr<dbquery::CSwitchQuery> switches = tables->FindRegisteredQuery<dbquery::CSwitchQuery>()) {
        switches->clear();
        dbquery::LoadQueryFile(*switches);
    }
    CollectEnabledSwitches(tables->GetQuery<dbquery::CSwitchQuery>(), *registry->GetInstance<CVersionControl>());
}

void CQVApp::DeleteOldExecutable() {
    const CString folder = platform::GetProgramFolder();
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile(folder + u"\\*.exe.old", &found);
    if (find == INVALID_HANDLE_VALUE) return;
    FindClose(find);
    DeleteFile(folder + u"\\" + CString(found.cFileName));
}

void CQVApp::PublishSystemInfo() {
    const CString programVersion = GetModuleProductVersion(nullptr);
    const CString quoteVersion = GetModuleProductVersion(m_quote.module);
    const CString tradeVersion = m_trade.IsLoaded() ? GetModuleProductVersion(m_trade.module) : CString();
    if (m_quote.SetSystemInfo) m_quote.SetSystemInfo(qvsystem::_systemInfo{programVersion, quoteVersion, tradeVersion});

    ClientIdentity& identity = GetClientIdentity();
    identity.SetProductVersion(programVersion);
    CString listVersion =
        ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.files.ver; });
    if (listVersion.IsEmpty()) listVersion = GetVerTimestamp();
    identity.SetAppVersionName(programVersion + u"." + listVersion);

    CString processor, memory, screen;
    GetCpuName(processor);
    GetMemorySizeText(memory);
    screen.Format(u"%d * %d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    m_systemInfo.osText = m_strOsText.ToUtf8();
    m_systemInfo.processorName = processor.ToUtf8();
    m_systemInfo.memorySize = memory.ToUtf8();
    m_systemInfo.screenSize = screen.ToUtf8();
    m_systemInfo.programVersion = WideToAnsi(programVersion.View());
    m_systemInfo.quoteModuleVersion = WideToAnsi(quoteVersion.View());
    m_systemInfo.tradeModuleVersion = WideToAnsi(tradeVersion.View());
}

BOOL CQVApp::RunClosingDialog() {
    std::unique_ptr<CloseDlg> dialog = CloseDlg::Make(*this);
    if (!dialog) return FALSE;
    m_pMainWnd = dialog.get();
    dialog->DoModal();
    m_pMainWnd = nullptr;
    return TRUE;
}

// ---- The stages of the program's life ----------------------------------------------------------------

INT_PTR CQVApp::RunUpdateDialog() {
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_patch", nullptr, CString(), TRUE, 0, 1);
    if (!dialog) return IDCANCEL;
    auto patch = std::make_unique<CDuiHandlerPatch>();
    patch->m_strOwnVersion = GetModuleProductVersion(nullptr);
    patch->m_pDlg = dialog;
    patch->m_restart = [this](const CString& path) { return StartUpdatedProgram(path); };
    CDuiHandler* handler = DuiSystem::RegisterHandler(dialog, std::move(patch), CString(), FALSE);
    INT_PTR result = dialog->DoModal();
    DuiSystem::Instance()->RemoveDuiDialog(dialog);
    DuiSystem::Instance()->RemoveDuiHandler(handler);
    return result;
}

BOOL CQVApp::StartUpdatedProgram(const CString& path) {
    // The new program must find the single-instance lock free, although this process still ends.
    DuiSystem::SetInstanceChannel(nullptr);
    m_instance.Release();
    if (!platform::Process::Spawn({platform::ResolvePath(path)})) return FALSE;
    _exit(0);
}

INT_PTR CQVApp::RunConsentDialog() {
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_license", nullptr, CString(), TRUE, 0, 1);
    if (!dialog) return -1;
    auto license = std::make_unique<CDuiHandlerLicense>();
    license->m_pDlg = dialog;
    CDuiHandler* handler = DuiSystem::RegisterHandler(dialog, std::move(license), CString(), FALSE);
    INT_PTR result = dialog->DoModal();
    DuiSystem::Instance()->RemoveDuiDialog(dialog);
    DuiSystem::Instance()->RemoveDuiHandler(handler);
    return result;
}

BOOL CQVApp::StartNewProcess() { return platform::RestartProgram() ? TRUE : FALSE; }

namespace {

// The one-shot timer that starts the crash handler's process. Timers come after every pending paint,
// so its turn comes once the first window has drawn itself.
void StartCrashHandlerAfterFirstPaint(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (!platform::StartCrashHandlerProcess()) {
        WriteLog(u"[Startup]The crash handler could not be started; crashes are not reported.", 'E');
    }
}

}  // namespace

void CQVApp::StartCrashHandler() {
    // Fatal signals are caught from here on. The handler's process (this executable again, which loads
    // every library of the program) starts once the first window is painted, so that it does not
    // compete with that window's start; a crash before then starts it itself.
    const std::string program = platform::ResolvePath(platform::GetProgramPath());
    if (program.empty() || !platform::PrepareCrashCapture({program})) {
        WriteLog(u"[Startup]The crash handler could not be started; crashes are not reported.", 'E');
        return;
    }
    ::SetTimer(nullptr, 0, 0, &StartCrashHandlerAfterFirstPaint);
}

namespace {

// The identity record of the crash reporter, all in UTF-8 (the version texts are kept in the ANSI
// code page).
std::array<std::string, 7> CrashIdentity(const SystemInfoRecord& record) {
    auto utf8 = [](const std::string& ansi) { return WideToUtf8(AnsiToWide(ansi)); };
    return {record.osText,
            record.processorName,
            record.memorySize,
            record.screenSize,
            utf8(record.programVersion),
            utf8(record.quoteModuleVersion),
            utf8(record.tradeModuleVersion)};
}

}  // namespace

void CQVApp::StartDumpCheckThread() {
    CrashReportInfo info = CollectCrashReportInfo(CrashIdentity(m_systemInfo));
    SendCrashReportInfo(info);
    auto thread = std::make_unique<platform::WorkerThread>();
    if (!thread->Start([info](const platform::WorkerContext& context) { ::DumpCheckThread(info, &context); },
                       "qv-dump-check")) {
        return;
    }
    m_pDumpCheckThread = std::move(thread);
}

void CQVApp::UpdateCrashReportInfo() { SendCrashReportInfo(CollectCrashReportInfo(CrashIdentity(m_systemInfo))); }

void CQVApp::StartStartupUsageTime() { platform::PostWorkerTask(&PostUsageTime); }

// ---- What the rest of the shell reads -----------------------------------------------------------------

void CQVApp::FreePluginModules() {
    // Every way into the modules from other threads is cut off first, and the calls on their way are
    // waited for: the quote module's log (the tree downloads, the clock's clear-out) and the telegram
    // callbacks. A module still in use stays loaded rather than have its code run after it is freed.
    const bool logOut = shell::SetQuoteLogWriter(nullptr);
    const bool telegramsOut = CloseTelegramDispatch(shell::kModuleCallsTimeout);
    if (!logOut || !telegramsOut) {
        WriteLog(u"[Close]A call into a plug-in module has not returned; the modules stay loaded.", u'E');
        return;
    }
    FreeQuoteModule(m_quote);
    FreeTradeModule(m_trade);
}

void CQVApp::AbortLoginStage() {
    if (m_pLoginStageDlg && ::IsWindow(m_pLoginStageDlg->GetSafeHwnd())) {
        m_pLoginStageDlg->PostMessage(DUI_WM_END_DIALOG, 7, 0);
    }
}

void CQVApp::CloseBillboardDialog() {
    if (m_pBillboardDlg && ::IsWindow(m_pBillboardDlg->GetSafeHwnd()))
        m_pBillboardDlg->PostMessage(DUI_WM_END_DIALOG, 7, 0);
}

void CQVApp::AddHostedView(CDuiMyView* host, CWnd* view) {
    m_viewHosts.push_back(host);
    m_views.push_back(view);
}

void CQVApp::RemoveHostedView(CDuiMyView* host) {
    auto it = std::find(m_viewHosts.begin(), m_viewHosts.end(), host);
    if (it == m_viewHosts.end()) return;
    size_t index = static_cast<size_t>(it - m_viewHosts.begin());
    m_viewHosts.erase(it);
    if (index < m_views.size()) m_views.erase(m_views.begin() + static_cast<std::ptrdiff_t>(index));
}

void CQVApp::ReleaseTimerQueue() {
    shell::StopSoftwareClock();
    if (m_hTimerQueue) DeleteTimerQueue(m_hTimerQueue);
    m_hTimerQueue = nullptr;
}
