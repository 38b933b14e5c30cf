// DuiSystem: the one runtime object of the DirectUI framework. Every dialog, control and handler
// reaches the skin (resource tables, files, XML), the runtime's log and the DPI state through it.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>

#include "dui/core/DuiLog.h"
#include "dui/core/DuiXml.h"
#include "dui/core/Singleton.h"
#include "platform/String.h"
#include "platform/Types.h"

class CTimer;
class DuiSkinPackage;

// Implemented by the application: receives the library files named by the resource list (the
// plug-in modules among them).
class IDuiLoadCallback {
public:
    virtual void OnLoadValue(CString name, CString file) = 0;

protected:
    ~IDuiLoadCallback() = default;
};

// Style bits of a skin font.
constexpr int DUI_FONT_BOLD = 1;
constexpr int DUI_FONT_ITALIC = 2;
constexpr int DUI_FONT_UNDERLINE = 4;
constexpr int DUI_FONT_STRIKEOUT = 8;

// A named font of the skin.
struct DuiFontInfo {
    CString name;
    CString face;
    int size = 0;   // pixels, already scaled to the DPI
    int style = 0;  // DUI_FONT_* bits
    CString os;     // comma-separated system names, as given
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

    // The runtime; made on first use with no callback and the plain-folder skin when none exists.
    static DuiSystem* Instance();
    static void Release();
    void ReInit(CString edition, HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin,
                UINT appMessageId, int dialogTemplateId, CString style);

    int GetLanguageId() const { return m_nLanguageId; }
    static int GetDialogTemplateId();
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
    BOOL LoadXmlFile(DuiXmlDocument& doc, CString name);
    // A skin file whole, in a new buffer of size + 1 bytes (zero-terminated) that the caller owns,
    // from disk or from the package.
    BOOL LoadFileData(CString name, std::unique_ptr<BYTE[]>& data, DWORD& size);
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

    // Each child element of `node` in document order; "version_ctrl" groups are opened when their
    // version is enabled in the switch set and skipped otherwise.
    static void ForEachXmlChild(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn);
    static BOOL CanonicalizePath(CString& path);

    // The library paths the resource list gives for "dwmapi", "msftedit" and "riched20".
    static CString GetDwmapiPath();
    static CString GetMsfteditPath();
    static CString GetRiched20Path();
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

    // ---- Log and DPI ----
    template <class... A>
    static void LogEvent(int level, const char16_t* format, const A&... args) {
        DuiLogManager& log = DuiLogManager::Instance();
        if (!log.IsOn() || level < log.GetLevel()) return;
        log.WriteLine(level, format, args...);
    }
    void InitLog();
    void SetDpiAware(int dpix, int dpiy);

private:
    void StoreStartValues(HINSTANCE hInst, IDuiLoadCallback* callback, int languageId, CString skin,
                          UINT appMessageId, int dialogTemplateId, CString style);
    void InitDuiSystem();
    void ClearTables();
    void ParseResourceList(const DuiXmlDocument& doc, int depth);
    BOOL LoadResourceXmlAt(const CString& path, int depth);
    BOOL ParseSkinXml(DuiXmlDocument& doc, const SkinFile& file);
    // The first candidate that is a file on disk (a folder does not count) / a package entry that
    // unzips; an empty SkinFile when none is.
    static SkinFile FindOnDisk(std::initializer_list<CString> candidates);
    SkinFile FindInPackage(std::initializer_list<CString> candidates);
    void ReportDamagedPackage(const CString& source);
    // Whether the switch set (the foundation's CVersionControl) enables the key.
    static BOOL IsSwitchEnabled(const CString& key);

    // Process-wide values beside the object.
    static inline IDuiLoadCallback* ms_pLoadCallback = nullptr;
    static inline int ms_nDefaultTemplateId = 0;
    static inline CString ms_strDwmapiPath;
    static inline CString ms_strMsfteditPath;
    static inline CString ms_strRiched20Path;
    static inline CTimer* ms_pTimerOwnerForTesting = nullptr;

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
    int m_nDpiAwareType = 0;
    CString m_strEdition;
};
