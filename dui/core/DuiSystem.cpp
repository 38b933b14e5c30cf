/*
 * Starts, restarts and ends the runtime, and creates controls from their tags. Construction and
 * ReInit take the same path: the start values are stored first, then InitDuiSystem loads the
 * resource list, opens the log the list names, starts the task worker and fills the factory table.
 * CreateControlByName later walks that table. A runtime made by Start lives in one process-wide
 * holder until Release or another Start empties it, and Instance falls back on Start when there is
 * no runtime yet.
 */
#include "dui/core/DuiSystem.h"

#include "dui/core/ControlBase.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/SkinPackage.h"
#include "foundation/Log.h"
#include "platform/Paths.h"

DuiSystem::DuiSystem(HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin, UINT appMessageId,
                     int dialogTemplateId, CString style) {
    StoreStartValues(hInst, callback, languageId, skin, appMessageId, dialogTemplateId, style);
    InitDuiSystem();
}

// Tears down in a fixed order: skin data, tray icon, control factories, worker, log. The log goes
// last so that the closing line can still be written.
DuiSystem::~DuiSystem() {
    ClearTables();
    m_package.reset();
    // A non-zero cbSize marks an icon that was added. Its handle is destroyed and cleared before
    // the record goes to notifyIcon, so the delete request never carries a dead handle.
    if (m_trayIcon.cbSize != 0) {
        if (m_trayIcon.hIcon) DestroyIcon(m_trayIcon.hIcon);
        m_trayIcon.hIcon = nullptr;
        if (const auto& notify = GetShellOps().notifyIcon) notify(DUI_NIM_DELETE, m_trayIcon);
        m_trayIcon = DuiTrayIconData();
    }
    // Each cleanup runs while its own entry still exists; the entry is freed before the next
    // cleanup begins.
    for (auto& entry : m_vecControlFactory) {
        if (entry->cleanup) entry->cleanup();
        entry.reset();
    }
    m_vecControlFactory.clear();
    m_taskManager.Stop();
    LogEvent(DUI_LOG_DEBUG, u"------------------End-------------------");
    DuiLogManager::Close();
    // What the application has not cleared (ClearDialogsAndHandlers) is left alone: its code may
    // belong to a plug-in module that is already unloaded.
    for (auto& dialog : m_vecDuiDialog) (void)dialog.release();
    for (auto& handler : m_vecDuiHandler) (void)handler.release();
}

namespace {

// The runtime that Start made, held until Release ends it. The holder is never destroyed with the
// program's statics: a runtime still open when the process ends is left to the process, as its
// plug-in modules may be unloaded by then.
std::unique_ptr<DuiSystem>& StartedRuntime() {
    static auto* const started = new std::unique_ptr<DuiSystem>();
    return *started;
}

}  // namespace

DuiSystem& DuiSystem::Start(HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin,
                            UINT appMessageId, int dialogTemplateId, CString style) {
    std::unique_ptr<DuiSystem>& started = StartedRuntime();
    // The old runtime must be gone before the new one is built. With the assignment alone, the old
    // destructor would run after the new constructor and close the log that the new runtime had
    // just set up.
    started.reset();
    started = std::make_unique<DuiSystem>(hInst, callback, languageId, std::move(skin), appMessageId, dialogTemplateId,
                                          std::move(style));
    return *started;
}

DuiSystem* DuiSystem::Instance() {
    if (DuiSystem* system = GetInstancePointer()) return system;
    // The empty skin becomes "xml\resource.xml" in StoreStartValues, and template id 0 leaves the
    // default id open for a later start to set.
    return &Start(nullptr, nullptr, 0, CString(), 0, 0, CString());
}

void DuiSystem::Release() { StartedRuntime().reset(); }

// Restarts the runtime on the same object, so pointers to it stay valid. Listed dialogs and
// handlers are not touched here.
void DuiSystem::ReInit(CString edition, HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin,
                       UINT appMessageId, int dialogTemplateId, CString style) {
    m_strEdition = edition;
    StoreStartValues(hInst, callback, languageId, skin, appMessageId, dialogTemplateId, style);
    m_pNotifyMsgWnd = nullptr;
    m_package.reset();
    if (m_trayIcon.hIcon) DestroyIcon(m_trayIcon.hIcon);
    m_trayIcon = DuiTrayIconData();
    InitDuiSystem();
}

void DuiSystem::StoreStartValues(HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin,
                                 UINT appMessageId, int dialogTemplateId, CString style) {
    m_hInst = hInst;
    m_uAppMessageId = appMessageId;
    m_nLanguageId = languageId;
    ms_pLoadCallback = callback;
    // The first non-zero template id wins for the whole process: after a start with 101, a ReInit
    // with 205 still leaves 101.
    if (ms_nDefaultTemplateId == 0) ms_nDefaultTemplateId = dialogTemplateId;
    m_strCurStyle = style;
    m_strSkin = skin.IsEmpty() ? CString(u"xml\\resource.xml") : skin;
}

void DuiSystem::InitDuiSystem() {
    // The resource list has to be loaded first, because InitLog takes the log's name, level and
    // sizes from its configuration values.
    LoadResource();
    InitLog();
    int dpix = 96;
    int dpiy = 96;
    GetDpi(dpix, dpiy);
    LogEvent(DUI_LOG_DEBUG, u"DPI: dpiAwareType=%d, dpix=%d, dpiy=%d", m_nDpiAwareType, dpix, dpiy);
    // The second start of the worker (a re-initialisation) does nothing.
    m_taskManager.Start(0);
    InitControlFactory();
}

int DuiSystem::GetDialogTemplateId() { return ms_nDefaultTemplateId; }

CString DuiSystem::GetPlatPath() { return platform::GetProgramFolder() + u"\\"; }

CString DuiSystem::GetMsfteditPath() { return ms_strMsfteditPath; }
IDuiLoadCallback* DuiSystem::GetLoadCallback() { return ms_pLoadCallback; }

void DuiSystem::InitLog() {
    CString file = GetConfig(u"logfile");
    // A skin that names no log file leaves the log manager unconfigured.
    if (file.IsEmpty()) return;
    // The skin names its log inside the program folder. A name that leads out of it (a drive, a root,
    // "..") is refused: the log writes there and deletes its old backups there.
    const CString normal = platform::NormalizePath(file.View());
    // The tests look at the normalized form, where leading ".." parts show whether the path climbs
    // out. The backslash in the last test matters: "..\x.log" is refused, but a file called
    // "..x.log" is accepted.
    if (normal == u"." || normal.Find(u':') >= 0 || normal.Left(1) == u"\\" || normal == u".." ||
        normal.Left(3) == u"..\\") {
        WriteLog(CString(u"DuiSystem: the skin's log file ") + file + u" is outside the program folder, no log", u'E');
        return;
    }
    DuiLogManager& log = DuiLogManager::Instance();
    log.SetLogFile(GetPlatPath() + file);
    log.SetLevel(wtoi16(GetConfig(u"loglevel")));
    // The configured size is in units of 1024 bytes. It is widened before the multiplication,
    // since 2097152 * 1024 already exceeds an int.
    log.SetFileSize(static_cast<long long>(wtoi16(GetConfig(u"logFileSize"))) * 1024);
    log.SetFileNumber(wtoi16(GetConfig(u"logFileNumber")));
    LogEvent(DUI_LOG_DEBUG, u"------------------%s-%s Start-------------------", GetString(u"APP_NAME"),
             GetString(u"APP_VER"));
}

// Applies the skin's "dpiAware" mode: 1 only declares the process DPI-aware, 2 also initializes
// the DPI values, 3 also picks a style variant for the resolution. Other values change nothing but
// the stored mode.
void DuiSystem::SetDpiAware(int dpix, int dpiy) {
    m_nDpiAwareType = wtoi16(GetConfig(u"dpiAware"));
    switch (m_nDpiAwareType) {
        case 1:
            SetProcessDpiAware();
            break;
        case 2:
            SetProcessDpiAware();
            InitDpi(dpix, dpiy);
            break;
        case 3: {
            SetProcessDpiAware();
            InitDpi(dpix, dpiy);
            if (m_strCurStyle.IsEmpty()) m_strCurStyle = u"default";
            int x = 96;
            int y = 96;
            GetDpi(x, y);
            // The thresholds run from high to low, so the first match is the largest that fits: at
            // 150 DPI "default" becomes "default2x", and below 120 the name stays plain. Only the
            // horizontal DPI decides. The suffix is appended, so a second call needs a fresh style
            // from StoreStartValues.
            if (x >= 192) {
                m_strCurStyle += u"4x";
            } else if (x >= 168) {
                m_strCurStyle += u"3x";
            } else if (x >= 144) {
                m_strCurStyle += u"2x";
            } else if (x >= 120) {
                m_strCurStyle += u"1x";
            }
            break;
        }
        default:
            break;
    }
}

// ---- The control factory ----------------------------------------------------------------------------

std::unique_ptr<CControlBase> DuiMakeControl(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent) {
    return DuiSystem::CreateControlByName(lpszTag, hWnd, pParent);
}

void DuiSystem::InitControlFactory() {
    for (const DuiControlFactory& type : DuiBuiltinControlTypes()) {
        // Each built-in type is copied, because the table owns its entries and frees them in the
        // destructor.
        AddControlFactory(std::make_unique<DuiControlFactory>(type));
    }
}

int DuiSystem::AddControlFactory(std::unique_ptr<DuiControlFactory> pFactory) {
    if (!pFactory) return -1;
    m_vecControlFactory.push_back(std::move(pFactory));
    return static_cast<int>(m_vecControlFactory.size()) - 1;
}

std::unique_ptr<CControlBase> DuiSystem::CreateControlByName(LPCTSTR lpszName, HWND hWnd, CDuiObject* pParentObject) {
    // Reads the instance pointer instead of calling Instance(), so asking for a control does not
    // start a runtime as a side effect.
    DuiSystem* system = GetInstancePointer();
    if (!system || !lpszName) return nullptr;
    // Checked before any creator runs, with the parent's depth; a refused tag gives null, just
    // like an unknown one.
    if (!CDuiXmlChain::AllowControl(lpszName, DuiObjectDepth(pParentObject))) return nullptr;
    for (const auto& entry : system->m_vecControlFactory) {
        if (!entry->create) continue;
        // Creators are asked in the order they were added, so a later entry for the same tag is
        // reached only when the earlier ones return null.
        if (std::unique_ptr<CControlBase> control = entry->create(lpszName, hWnd, pParentObject)) return control;
    }
    return nullptr;
}
