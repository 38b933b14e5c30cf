// DuiSystem: the one runtime object of the DirectUI framework. Every dialog, control and handler
// reaches the skin (resource tables, files, XML), the runtime's log and the DPI state through it.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dui/core/ControlFactory.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiObjectRef.h"
#include "dui/core/DuiTask.h"
#include "dui/core/DuiXml.h"
#include "dui/core/InterprocessRecord.h"
#include "dui/core/Singleton.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinLimits.h"
#include "platform/Gdi.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

class CTimer;
namespace Gdiplus {
class Image;
}
namespace platform {
class SingleInstance;
}
class CBitmap;
class CControlBase;
class CDlgBase;
class CDuiHandler;
class CDuiObject;
class CWnd;
class DuiSkinPackage;
struct DuiSkinChoice;

// Implemented by the application: receives the library files named by the resource list (the
// plug-in modules among them).
class IDuiLoadCallback {
public:
    virtual void OnLoadValue(CString name, CString file) = 0;

protected:
    ~IDuiLoadCallback() = default;
};

// Implemented by the application: makes every DirectUI dialog. The plug-in modules receive the
// builder too (QVDlg_SetDlgBuilder, Ordrix_SetDlgBuilder) and call it as the runtime does, so it keeps
// the form they were built against: a plain pointer that hands the new dialog over.
class IDuiDialogBuilder {
public:
    // A new object of the application's dialog class, not yet created as a window, owned by the caller
    // from the return on (the runtime takes it into a unique_ptr at once); null when it cannot make one.
    virtual CDlgBase* BuildDialog(UINT nIDTemplate, CWnd* pParentWnd, int flag) = 0;

protected:
    ~IDuiDialogBuilder() = default;
};

// The tray icon record of the first dialog's icon (the shell's notify-icon data).
struct DuiTrayIconData {
    DWORD cbSize = 0;  // non-zero: the icon was added
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    WCHAR szTip[128] = {};
};
constexpr UINT DUI_NIF_MESSAGE = 0x1;
constexpr UINT DUI_NIF_ICON = 0x2;
constexpr UINT DUI_NIF_TIP = 0x4;
constexpr DWORD DUI_NIM_ADD = 0;
constexpr DWORD DUI_NIM_DELETE = 2;

// What the runtime asks of the desktop: start a program, open a web link, put up or take down the
// tray icon, and pass a second instance's record to the first. Programs and links go to the platform
// by default; the application connects the tray and its single-instance channel; tests replace them.
// An unset operation fails.
struct DuiShellOps {
    // `parameters` is one text, split into arguments as Windows programs split their command line;
    // the program is started with an argument vector whose first element is `path`.
    std::function<BOOL(const CString& path, const CString& parameters, BOOL wait)> runProgram;
    std::function<BOOL(const CString& url)> openLink;
    std::function<BOOL(DWORD message, const DuiTrayIconData& data)> notifyIcon;
    std::function<BOOL(const std::vector<BYTE>& record)> sendToFirstInstance;
};

// A package entry unzipped once and kept for the life of the skin: size + 1 bytes, zero-terminated.
struct MemFileInfo {
    std::unique_ptr<BYTE[]> buffer;
    int size = 0;
};

// Largest package entry that is unzipped.
constexpr DWORD DUI_MAX_ZIP_ENTRY = 4194304;

class DuiSystem : public Singleton<DuiSystem> {
public:
    DuiSystem(HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin, UINT appMessageId,
              int dialogTemplateId, CString style);
    virtual ~DuiSystem();

    // Makes the process's runtime and holds it until Release(); a runtime held before is ended first.
    static DuiSystem& Start(HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin,
                            UINT appMessageId, int dialogTemplateId, CString style);
    // The runtime; started on first use with no callback and the plain-folder skin when none exists.
    static DuiSystem* Instance();
    // Ends the runtime that Start holds. A runtime its maker made itself stays the maker's to end.
    static void Release();
    void ReInit(CString edition, HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin,
                UINT appMessageId, int dialogTemplateId, CString style);

    int GetLanguageId() const { return m_nLanguageId; }
    static int GetDialogTemplateId();
    static void SetDefaultTemplateIdForTesting(int id) { ms_nDefaultTemplateId = id; }
    // The program folder, ending in "\".
    static CString GetPlatPath();

    // ---- Skin and resource list ----
    BOOL LoadResource();
    BOOL LoadResourceXml(CString path, CString style);
    CString GetConfig(CString name) const;
    CString GetStyle(CString name) const;
    CString GetSkin(CString key) const;
    CString GetXmlFile(CString key) const;
    CString GetString(CString key) const;
    void ParseDuiString(CString& text) const;
    BOOL GetFont(CString name, DuiFontInfo& out) const;
    static CString GetFontFace(CString face);
    static CString GetLanguageName();
    static CString GetOSName();
    const CString& GetCurrentStyle() const { return m_strCurStyle; }
    int GetDpiAwareType() const { return m_nDpiAwareType; }

    // ---- Skin files ----
    // `file`, when given, receives what the file found is (its path on disk, or its package entry),
    // the same however the file was named, for CDuiXmlChain.
    BOOL LoadXmlFile(DuiXmlDocument& doc, CString name, CString* file = nullptr);
    // A skin file whole, in a new buffer of size + 1 bytes (zero-terminated) that the caller owns,
    // from disk or from the package; a file larger than `maxBytes` (the bound of its kind,
    // SkinLimits.h) is not read.
    BOOL LoadFileData(CString name, std::unique_ptr<BYTE[]>& data, DWORD& size,
                      DWORD maxBytes = DUI_MAX_SKIN_FILE_BYTES);
    // The cached bytes of a package entry, owned by the cache until the skin is loaded again.
    const BYTE* LoadZipFile(CString name, DWORD* size);
    // 0 not found, 1 on disk, 2 in the package.
    int CheckFileExist(CString name);
    // Where a skin file is, in lookup order: on disk (its path) or in the package (its cached bytes).
    struct SkinFile {
        int where = 0;  // as CheckFileExist
        CString path;
        const BYTE* data = nullptr;
        DWORD size = 0;
    };
    SkinFile FindSkinFile(CString name);
    // The bytes of a skin file found, when it holds at most `maxBytes`: a disk file is read into
    // `disk` (and checked again as FindOnDisk checks it), a package entry is the cache's.
    static bool ReadSkinFile(const SkinFile& file, DWORD maxBytes, std::string& disk, const BYTE*& data, DWORD& size);

    // Skin images, found as every skin file is and decoded by the drawing helpers' loaders; the
    // caller owns what it gets.
    BOOL LoadImageFile(CString name, BOOL icm, std::unique_ptr<Gdiplus::Image>& image);
    BOOL LoadBitmapFile(CString name, CBitmap& bitmap, CSize& size);
    BOOL LoadIconFile(CString name, HICON& icon);
    // A skin picture of the user's own choice (picked in the file dialog, dropped, or saved from such
    // a pick): a full path is the user's file and is read wherever it lies (a regular file of at most
    // the pictures' bound); any other name is a file of the skin (a built-in picture), found as every
    // skin file is.
    BOOL LoadUserBitmapFile(CString name, CBitmap& bitmap, CSize& size);

    // Each child element of `node` in document order; "version_ctrl" groups are opened when their
    // version is enabled in the switch set and skipped otherwise.
    static void ForEachXmlChild(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn);
    static BOOL CanonicalizePath(CString& path);

    // The library path the resource list gives for "msftedit".
    static CString GetMsfteditPath();
    static IDuiLoadCallback* GetLoadCallback();

    // ---- DUI timers ----
    // A timer on the owner of the runtime's timers; without one, logged to the application log ('E')
    // and 0.
    static UINT AddDuiTimer(UINT elapse, CString name, int flag);
    static void RemoveDuiTimer(UINT id);
    static void RemoveDuiTimerByName(CString name);
    // The owner of every DUI timer made through the runtime: the CTimer of the first listed dialog.
    static CTimer* GetDuiTimerOwner();
    // Stands in for the first listed dialog.
    static void SetDuiTimerOwnerForTesting(CTimer* owner);
    // ---- Control factory ----
    // Appends the built-in control types (those their files registered).
    void InitControlFactory();
    // Takes the entry and appends it; its index, or -1 for none.
    int AddControlFactory(std::unique_ptr<DuiControlFactory> pFactory);
    // A new control for the tag, handed to the caller: the first entry whose creator accepts it.
    static std::unique_ptr<CControlBase> CreateControlByName(LPCTSTR lpszName, HWND hWnd, CDuiObject* pParentObject);
    int GetControlFactoryCount() const { return static_cast<int>(m_vecControlFactory.size()); }

    // ---- Dialogs ----
    static void SetDlgBuilder(IDuiDialogBuilder* pBuilder);
    // A new dialog for an XML key, an ".xml" file or inline XML ("<?xml..."), with the parent
    // object's dialog as parent window; a modeless one is created as a window at once. Null for an
    // unknown key or an empty source. The runtime lists and owns it (RemoveDuiDialog deletes it).
    static CDlgBase* CreateDuiDialog(LPCTSTR lpszXml, CDuiObject* pParentObject, CString strName = CString(),
                                     BOOL bModal = TRUE, UINT nIDTemplate = 0, int flag = 1);
    // The same dialog, left out of the runtime's list and handed to the caller.
    static std::unique_ptr<CDlgBase> CreateUnlistedDuiDialog(LPCTSTR lpszXml, CDuiObject* pParentObject,
                                                             CString strName = CString(), BOOL bModal = TRUE,
                                                             UINT nIDTemplate = 0, int flag = 1);
    // Opens a dialog: an "only_one" dialog of the same XML already open is shown again instead. A
    // modal one runs, is removed and deleted, and its result returned; a modeless one is shown (offset
    // up to 169: cascaded by position mode 7) and 0 returned.
    static int ShowDuiDialog(LPCTSTR lpszXml, CDuiObject* pParentObject, CString strName, BOOL bModal, int nOffset,
                             std::function<void(CDlgBase*)> init);
    // Lists a new dialog, which the runtime owns from then on (it deletes it in RemoveDuiDialog or when
    // the lists are cleared), and returns it; a dialog listed already keeps its place and is listed once.
    template <class T>
    T* AddDuiDialog(std::unique_ptr<T> dialog) {
        T* listed = dialog.get();
        ListDuiDialog(std::move(dialog));
        return listed;
    }
    // Takes a listed dialog out of the list and deletes it; FALSE, deleting nothing, when the runtime
    // does not list it (an unlisted dialog is its owner's; one removed already is gone).
    BOOL RemoveDuiDialog(CDlgBase* pDuiDialog);
    CDlgBase* GetDuiDialog(int nIndex) const;
    int GetDuiDialogCount() const { return static_cast<int>(m_vecDuiDialog.size()); }
    CDlgBase* GetDuiDialogByName(const CString& strName) const;
    // The first dialog whose XML file name contains the text.
    CDlgBase* GetDuiDialogByKeyword(const CString& strKeyword) const;
    // Every listed dialog repaints (message 1033) / loads its skin background again.
    void RefreshAllDuiDialogs();
    void ReloadAllDialogSkins();
    // Replaces the hidden notification window.
    void CreateNotifyMsgWindow(LPCTSTR lpszXml, CString strName);
    CDlgBase* GetNotifyMsgWindow() const { return m_pNotifyMsgWnd.Get(); }
    void AddOnlyOneDialog(CDlgBase* pDuiDialog);
    void RemoveOnlyOneDialog(CDlgBase* pDuiDialog);
    CDlgBase* GetOnlyOneDialog(const CString& strXmlKey) const;
    // The registry of shown pop-out dialogs, by their func flags.
    void RegisterShownDialog(CDlgBase* pDuiDialog);
    void UnregisterShownDialog(CDlgBase* pDuiDialog);
    int GetAmountLimitCount() const { return static_cast<int>(m_setAmountLimit.size()); }
    const std::set<CDlgBase*>& GetAutoOffsetDialogs() const { return m_setAutoOffset; }
    const std::set<CDlgBase*>& GetShownDialogs() const { return m_setShown; }
    const std::vector<CDlgBase*>& GetCustomSaveDialogs() const { return m_vecCustomSave; }
    // A dialog's window was created or destroyed / a dialog is being deleted.
    void OnDialogWindowChanged(CDlgBase* pDuiDialog);
    void OnDialogGone(CDlgBase* pDuiDialog);

    // ---- Handlers and DUI messages ----
    // Lists a new handler, which the runtime owns from then on (it deletes it when the handler is
    // removed or the lists are cleared), and returns it; null for a null handler. A handler that is
    // listed already stays listed once: a plug-in module hands its handlers over as plain pointers and
    // may hand one over twice, so the second hand-over is dropped, not deleted.
    template <class T>
    T* AddDuiHandler(std::unique_ptr<T> handler) {
        T* placed = handler.get();
        ListDuiHandler(std::move(handler));
        return placed;
    }
    // Takes the handler out and deletes it; FALSE, deleting nothing, when it is not listed.
    BOOL RemoveDuiHandler(CDuiHandler* pDuiHandler);
    int GetDuiHandlerCount() const;
    // The first listed handler (the application's main handler), or null.
    CDuiHandler* FirstDuiHandler() const;
    // Lists the handler, which the runtime owns from then on, and binds it to the object or to the
    // object's control of that name; with bInit its OnInit runs. Returns the handler bound, or null:
    // with a null object the handler is deleted at once; with a name that finds no control it stays
    // listed and goes with the others.
    template <class T>
    static T* RegisterHandler(CDuiObject* pDuiObject, std::unique_ptr<T> handler, CString strControlName = CString(),
                              BOOL bInit = TRUE) {
        T* bound = handler.get();
        return BindHandler(pDuiObject, std::move(handler), strControlName, bInit) ? bound : nullptr;
    }
    // Every listed handler receives the message (CDuiHandler::DeliverDuiMessage), in list order (handlers
    // listed meanwhile included); 0.
    LRESULT CallDuiHandler(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The same for a control's event heard as (uID, strName) (CDuiHandler::DeliverDuiEvent); 0.
    LRESULT CallDuiHandler(UINT uID, const CString& strName, const DuiEvent& event);
    // A named DUI timer tick for every handler: OnTimer (id, name), then OnTimer (id).
    void CallDuiHandlerTimer(UINT uTimerID, CString strTimerName);
    // Deletes every handler, then every dialog.
    void ClearDialogsAndHandlers();
    // The object itself when its id matches, its controls, then every listed dialog's controls.
    static CControlBase* GetControl(CDuiObject* pDuiObject, UINT uControlID);
    // The object itself when its name matches, else its own controls.
    static CControlBase* GetControl(CDuiObject* pDuiObject, const CString& strControlName);
    CControlBase* FindControlInDialogs(UINT uControlID) const;

    // ---- Tasks ----
    // Queues an action task (any thread).
    static void AddDuiActionTask(const DuiEvent& event, CString strAction, CDuiObject* pSource);
    // The worker hands a task to the UI thread: message 1027 to the first listed dialog. FALSE when
    // there is none; the task then does not run.
    static BOOL PostTaskToUIThread(DuiCore::IBaseTask* pTask, DuiTaskManager* pManager);
    DuiTaskManager& GetTaskManager() { return m_taskManager; }
    // Starts a program (elevation is refused with a log line); with bWait, waits until it ends.
    static BOOL RunProcess(CString strPath, CString strParameters, BOOL bElevated, BOOL bWait);
    static BOOL OpenLink(CString strUrl);
    static void SetShellOps(DuiShellOps ops);
    static DuiShellOps DefaultShellOps();
    static const DuiShellOps& GetShellOps();

    // ---- Shell services ----
    // The tray icon on the first listed dialog, with that dialog's tray menu.
    BOOL SetTrayIcon(CDuiHandler* pTrayHandler, CString strIcon, CString strTip, CString strTrayMenu);
    const DuiTrayIconData& GetTrayIconData() const { return m_trayIcon; }
    // A second instance passes its record (key, message, text) to the first instance: through
    // DuiShellOps::sendToFirstInstance when set, else through the instance channel.
    static BOOL SendInterprocessMessage(int nMsg, WPARAM wParam, int nParam, CString strKey, CString strText);
    // The program's single-instance channel (the application owns it and stops it before the runtime
    // is released). ListenForSecondInstances makes the first instance hand every record it receives to
    // DeliverInterprocessRecord.
    static void SetInstanceChannel(platform::SingleInstance* pChannel);
    static BOOL ListenForSecondInstances();
    // The first instance receives a record (any thread): it is kept for the first dialog, which the
    // registered message "##DUICORE_APPLICATION##" (wParam = the application message id) tells.
    BOOL DeliverInterprocessRecord(const std::vector<BYTE>& bytes);
    // The last record received; FALSE when none.
    BOOL GetInterprocessRecord(DuiInterprocessRecord& record) const;
    static UINT GetApplicationMessage();
    UINT GetAppMessageId() const { return m_uAppMessageId; }
    // The kept skin choice, through the first handler (CDuiHandler::ReadSkinChoice and
    // KeepSkinChoice); FALSE without a handler or a kept choice, or when it was not kept.
    BOOL GetSkinChoice(DuiSkinChoice& choice);
    BOOL SaveSkinChoice(const DuiSkinChoice& choice);

    // ---- Log and DPI ----
    template <class... A>
    static void LogEvent(int level, const char16_t* format, const A&... args) {
        DuiLogEvent(level, format, args...);
    }
    void InitLog();
    void SetDpiAware(int dpix, int dpiy);

private:
    // The dialog for the source with its parent window and template settled, neither listed nor yet a
    // window; null for an unknown key or an empty source.
    static std::unique_ptr<CDlgBase> BuildDuiDialog(LPCTSTR lpszXml, CDuiObject* pParentObject, const CString& strName,
                                                    UINT& nIDTemplate, CWnd*& pParentWnd, int flag);
    void ListDuiDialog(std::unique_ptr<CDlgBase> dialog);
    void ListDuiHandler(std::unique_ptr<CDuiHandler> handler);
    static BOOL BindHandler(CDuiObject* pDuiObject, std::unique_ptr<CDuiHandler> handler, const CString& strControlName,
                            BOOL bInit);
    void StoreStartValues(HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin, UINT appMessageId,
                          int dialogTemplateId, CString style);
    void InitDuiSystem();
    void ClearTables();
    static void ForEachXmlChildAt(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn, int depth);
    void ParseResourceList(const DuiXmlDocument& doc);
    BOOL LoadResourceXmlAt(const CString& path);
    // What CDuiXmlChain compares: the file's path, or its package entry, without case.
    static CString SkinFileIdentity(const SkinFile& file);
    BOOL ParseSkinXml(DuiXmlDocument& doc, const SkinFile& file);
    // The first candidate that is a regular file inside the program folder, links and ".." resolved
    // (platform::IsRegularFileInside) / a package entry that unzips; an empty SkinFile when none is.
    static SkinFile FindOnDisk(std::initializer_list<CString> candidates);
    SkinFile FindInPackage(std::initializer_list<CString> candidates);
    void ReportDamagedPackage(const CString& source);
    // Whether the switch set (the foundation's CVersionControl) enables the key.
    static BOOL IsSwitchEnabled(const CString& key);

    // Process-wide values beside the object.
    static inline IDuiLoadCallback* ms_pLoadCallback = nullptr;
    static inline int ms_nDefaultTemplateId = 0;
    static inline CString ms_strMsfteditPath;
    static inline CTimer* ms_pTimerOwnerForTesting = nullptr;
    static inline IDuiDialogBuilder* ms_pDlgBuilder = nullptr;
    static inline platform::SingleInstance* ms_pInstanceChannel = nullptr;

    CString m_strSkin;
    std::unique_ptr<DuiSkinPackage> m_package;
    std::unordered_map<CString, CString> m_mapCfgPool;
    std::unordered_map<CString, CString> m_mapStylePool;
    std::unordered_map<CString, CString> m_mapXmlPool;
    std::unordered_map<CString, CString> m_mapSkinPool;
    std::unordered_map<CString, CString> m_mapStringPool;
    std::unordered_map<CString, DuiFontInfo> m_mapFontPool;
    std::unordered_map<std::u16string, MemFileInfo> m_mapZipFile;
    HINSTANCE m_hInst = nullptr;
    UINT m_uAppMessageId = 0;
    int m_nLanguageId = 0;
    CString m_strCurStyle;
    // Resource lists read by the current LoadResourceXml (DUI_MAX_RESOURCE_LISTS).
    int m_nResourceListsRead = 0;
    // The string keys whose texts lead back to themselves, found when first asked after the table
    // changed (ParseDuiString replaces each of them once in a text).
    const std::unordered_set<CString>& CyclicStrings() const;
    mutable std::unordered_set<CString> m_setCyclicStrings;
    mutable bool m_bCyclicStringsKnown = false;
    int m_nDpiAwareType = 0;
    DuiTaskManager m_taskManager;
    std::vector<std::unique_ptr<DuiControlFactory>> m_vecControlFactory;
    std::vector<std::unique_ptr<CDlgBase>> m_vecDuiDialog;
    // Removed handlers are left as null slots while a broadcast runs, and deleted when it ends.
    std::vector<std::unique_ptr<CDuiHandler>> m_vecDuiHandler;
    DuiObjectRef<CDlgBase> m_pNotifyMsgWnd;  // a listed dialog: null once it is gone
    DuiTrayIconData m_trayIcon;
    std::set<CDlgBase*> m_setShown;
    std::vector<CDlgBase*> m_vecOnlyOne;
    std::set<CDlgBase*> m_setAutoOffset;
    std::vector<CDlgBase*> m_vecCustomSave;
    std::set<CDlgBase*> m_setAmountLimit;
    CString m_strEdition;

    // Dialogs being deleted by ClearDialogsAndHandlers (one may remove another meanwhile).
    std::vector<std::unique_ptr<CDlgBase>> m_vecDialogsBeingCleared;
    // The window of the first listed dialog, where the worker posts UI-thread tasks: the worker reads
    // it under this lock and never touches the dialog list.
    mutable std::mutex m_taskWndLock;
    HWND m_hTaskWnd = nullptr;
    void UpdateTaskWindow();
    int m_nBroadcastDepth = 0;
    std::vector<std::unique_ptr<CDuiHandler>> m_vecRemovedHandlers;
    void EndBroadcast();
    // The last second-instance record received.
    mutable std::mutex m_recordLock;
    std::unique_ptr<DuiInterprocessRecord> m_pRecord;
};
