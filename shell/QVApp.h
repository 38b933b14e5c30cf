// CQVApp: the application object. Its InitInstance is the program: every stage of its life runs there
// on the UI thread, from the shared services to the closing dialog and the optional restart, and it
// returns FALSE, so no message pump of the framework ever runs; every loop is a dialog's modal loop.
// It is also the DirectUI runtime's dialog builder (every DirectUI dialog is a CQVDlg) and its load
// callback (the main skin names the plug-in module files), and it keeps the two plug-in modules.
//
// The stages after start-up (the update dialog, the consent dialog, the login stage and the main
// window, the crash reporter's upload thread, usage time) are virtual operations, so that a test can
// run the program's life with stages of its own in their place.
//
// The windows and stages below it never include this header: they reach the few services they use
// through narrow interfaces that it implements (shell/AppServices.h lists them). Only the program's
// entry and the login stage, whose stages are members of it, stand above it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dui/core/DuiObjectRef.h"
#include "dui/core/DuiSystem.h"
#include "platform/SingleInstance.h"
#include "platform/Thread.h"
#include "platform/Wnd.h"
#include "shell/AppServices.h"
#include "shell/CloseDlg.h"
#include "shell/MainWindowRequests.h"
#include "shell/MyView.h"
#include "shell/PluginModules.h"

class CDlgBase;
class CQVDlg;

// The firm code: the key of the single-instance lock and of a second instance's record.
inline constexpr char16_t kFirmCode[] = u"PLNX";
// The maker's own edition code, which runs without a trading module.
inline constexpr char16_t kMakerEditionCode[] = u"VNL";
// Thread message 1290: build a main window outside the main loop.
constexpr UINT WM_QV_RELOAD_DIALOG_MODE = WM_USER + 266;

// The system record handed to the crash reporter's upload thread: seven narrow texts, in order.
struct SystemInfoRecord {
    std::string osText;              // UTF-8
    std::string processorName;       // UTF-8
    std::string memorySize;          // UTF-8
    std::string screenSize;          // "%d * %d", UTF-8
    std::string programVersion;      // ANSI code page
    std::string quoteModuleVersion;  // ANSI code page
    std::string tradeModuleVersion;  // ANSI code page
};

class CQVApp : public CWinApp,
               public IDuiDialogBuilder,
               public IDuiLoadCallback,
               public IPluginModuleHost,
               public IHostedViews,
               public IClosingHost,
               public IMainWindowRequests {
public:
    // `arguments`: the command line after the program's name.
    explicit CQVApp(std::vector<CString> arguments = {});
    ~CQVApp() override;

    // ---- CWinApp ----
    BOOL InitInstance() override;
    // Thread message 1290 first builds a main window outside the loop; then the framework's own.
    BOOL PreTranslateMessage(MSG* msg) override;
    // The process's exit code.
    int ExitInstance() override;

    // ---- IDuiDialogBuilder: every DirectUI dialog is a CQVDlg ----
    CDlgBase* BuildDialog(UINT nIDTemplate, CWnd* pParentWnd, int flag) override;
    // ---- IDuiLoadCallback: the module files of the main skin ----
    void OnLoadValue(CString name, CString file) override;

    // ---- Start-up stages ----
    // The first skin and the single-instance lock; FALSE for a second instance (its command line has
    // gone to the first) and when the runtime cannot be made.
    BOOL OpenFirstSkinAndLock();
    // The main skin, the dialog builder and the application's sixteen control types; always TRUE.
    BOOL LoadMainSkinAndRegisterControls();
    BOOL LoadQuoteModule();
    BOOL LoadTradeModule();
    // The display-scaling step (USER\SET\USER_SET.Ini [SYS] "DPI_AWARE").
    void ApplyDisplayScaling();
    // Reloads the switch table (the update may have replaced it) into the switch set.
    void ReloadSwitches();
    // Deletes the first "*.exe.old" of the program folder.
    void DeleteOldExecutable();
    // Hands the three product versions to the quote module and the client identity, and fills the
    // crash reporter's system record.
    void PublishSystemInfo();
    // The closing dialog; FALSE when it could not be made (the process then ends with 0).
    BOOL RunClosingDialog();

    // The stages of the program's life (virtual: a test puts its own in their place).
    virtual INT_PTR RunUpdateDialog();
    virtual INT_PTR RunConsentDialog();
    // The update dialog's restart: releases the single-instance lock, starts the new executable and
    // ends this process; FALSE when the executable could not be started.
    BOOL StartUpdatedProgram(const CString& path);
    // The login stage (LoginStage.cpp): the login window as the main window, with the connection
    // check; TRUE when an account logged in and the shell's own service login succeeded.
    virtual BOOL RunLoginDialog();
    // The main loop: the main window in the user's layout mode, built again whenever the user picks
    // another mode; returns when it closes for good or cannot start.
    virtual void RunMainWindow();
    // The start-up notes "dlg_billborad" of the first main window; its end code.
    virtual INT_PTR RunStartupNotes();
    // The crash reporter's fatal-signal capture (first, before any other start-up work) and its handler
    // process (once the first window has been painted).
    virtual void StartCrashHandler();
    virtual void StartDumpCheckThread();
    // Tells the crash handler what a crash report carries now (identity, login id, service base).
    void UpdateCrashReportInfo();
    virtual void StartStartupUsageTime();
    virtual void ReloadDialogMode();
    // The restart after the closing: starts the program's own executable again, without arguments,
    // and does not wait for it. The single-instance lock and the runtime are gone by then.
    virtual BOOL StartNewProcess();

    // ---- IPluginModuleHost ----
    const QuoteModuleApi& Quote() const override { return m_quote; }
    const TradeModuleApi& Trade() const override { return m_trade; }
    bool IsTradeModuleLoaded() const override { return m_trade.IsLoaded(); }

    // ---- IHostedViews: the views that "myview" controls host, index-aligned with their controls ----
    std::vector<CDuiMyView*>& ViewHosts() override { return m_viewHosts; }
    std::vector<CWnd*>& Views() override { return m_views; }
    void AddHostedView(CDuiMyView* host, CWnd* view) override;
    void RemoveHostedView(CDuiMyView* host) override;

    // ---- IMainWindowRequests ----
    void SetRestart(BOOL restart) override { m_bRestart = restart; }
    void AbortLoginStage() override;
    void CloseBillboardDialog() override;
    bool IsProductReloadRequested() const override { return m_bProductReloadRequested; }
    void SetProductReloadRequested(bool requested) override { m_bProductReloadRequested = requested; }

    // ---- IClosingHost ----
    // Whether this process found another instance running and handed its command line over.
    bool IsSecondInstance() const override { return m_bSecondInstance; }
    std::unique_ptr<platform::WorkerThread>& DumpCheckThread() override { return m_pDumpCheckThread; }
    // Stops the software clock and releases the timer queue (the closing dialog).
    void ReleaseTimerQueue() override;
    // Frees the quote module, then the trading module (the closing dialog, after every dialog and
    // handler is gone).
    void FreePluginModules() override;

    // ---- What the program and the tests read ----
    BOOL GetRestart() const { return m_bRestart; }
    // The process's exit status when a start ended before the main window; a start the user ended
    // (consent declined, the login window closed or left with 離開) ends with 0.
    static constexpr int kStartFailedExitCode = 1;
    bool StartFailed() const { return m_bStartFailed; }
    HANDLE GetTimerQueue() const { return m_hTimerQueue; }
    const SystemInfoRecord& GetSystemInfoRecord() const { return m_systemInfo; }
    const std::vector<CString>& Arguments() const { return m_arguments; }
    // The library the crash reporter words system error codes with (the skins' "ntdll" entry).
    const CString& GetNtdllPath() const { return m_strNtdllPath; }

    // The login-stage dialog, the open start-up notes dialog, the login window and the main window:
    // the runtime owns them, so each is held by a checked reference that answers null once it is gone.
    DuiObjectRef<CQVDlg> m_pLoginStageDlg;
    DuiObjectRef<CDlgBase> m_pBillboardDlg;
    DuiObjectRef<CDlgBase> m_pLoginWnd;
    DuiObjectRef<CDlgBase> m_pMainDlg;
    bool m_bProductReloadRequested = false;

protected:
    std::vector<CString> m_arguments;
    QuoteModuleApi m_quote;
    TradeModuleApi m_trade;
    platform::SingleInstance m_instance;
    BOOL m_bRestart = FALSE;
    bool m_bSecondInstance = false;
    // Whether the start came as far as a main window; a start that ended before it (a failed update,
    // a login that did not succeed) ends the process with a failure status, unless the user chose to
    // leave (declined the consent, closed or left the login window).
    bool m_bReachedMainWindow = false;
    bool m_bUserLeft = false;
    bool m_bStartFailed = false;
    HANDLE m_hTimerQueue = nullptr;
    std::unique_ptr<platform::WorkerThread> m_pDumpCheckThread;
    std::unique_ptr<platform::WorkerThread> m_pProbeThread;
    CString m_strOsText;
    CString m_strNtdllPath;
    SystemInfoRecord m_systemInfo;
    std::vector<CDuiMyView*> m_viewHosts;
    std::vector<CWnd*> m_views;
};

// The application object of the process (null when none exists).
CQVApp* GetQVApp();
