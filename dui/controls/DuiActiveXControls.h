// The ActiveX host's three fixed controls:
//   CDuiWebBrowserCtrl ("webbrowser"): the web browser; navigates to its "url" ("file://" and a name
//     opens that name in the program folder) and, with "duimsg" "invoke", passes every browser event
//     to the dialog's handler as OnDuiMessage(id, name, DISPID, DISPPARAMS*, VARIANT*);
//   CDuiFlashCtrl ("flash"): the Flash player, made only where the player is installed (never on
//     this platform: the factory then makes no control at all);
//   CDuiMediaPlayer ("mediaplayer"): the media player; plays its "url"; hidden, it switches to the
//     invisible UI mode and keeps its window.
#pragma once

#include "dui/controls/ActiveXSite.h"
#include "dui/controls/DuiActiveX.h"

class CDuiWebBrowserCtrl : public CDuiActiveX {
    DUI_DECLARE_CLASS(u"webbrowser", CDuiActiveX)

public:
    CDuiWebBrowserCtrl(HWND hWnd, CDuiObject* pParent);
    ~CDuiWebBrowserCtrl() override;

    // The base's raw-event names, then "invoke".
    BOOL EnableDuiMessage(const CString& strMessage) override;
    BOOL IsInvoke() const { return m_bInvoke; }
    // The url as the browser is given it: "file://" is taken off, and a rest without ':' is a file of
    // the program folder.
    static CString ResolveBrowserUrl(const CString& strUrl);

protected:
    void SetDefaultClsid() override;
    CActiveXCtrl* CreateSite() override;
    // Connects the site's events interface to the browser's DWebBrowserEvents2 connection point.
    void OnControlCreated() override;
    // -1 without a browser; else the browser's answer to Navigate.
    HRESULT OpenUrl(CString strUrl) override;

    BOOL m_bInvoke = FALSE;
};

// The browser's client site: the site of every ActiveX control plus the dispatch interface of the
// browser's events.
class CWebBrowserCtrl : public CActiveXCtrl, public IDispatch {
public:
    CWebBrowserCtrl() = default;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override { return CActiveXCtrl::AddRef(); }
    ULONG Release() override { return CActiveXCtrl::Release(); }

    // ---- DWebBrowserEvents2 ----
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    // With "invoke", the dialog's handler answers every event; without it, a download goes ahead,
    // the known events are accepted without effect, and any other is E_NOTIMPL.
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    IDispatch* GetEventSink() { return static_cast<IDispatch*>(this); }

protected:
    ~CWebBrowserCtrl() override = default;
};

class CDuiFlashCtrl : public CDuiActiveX {
    DUI_DECLARE_CLASS(u"flash", CDuiActiveX)

public:
    CDuiFlashCtrl(HWND hWnd, CDuiObject* pParent);
    ~CDuiFlashCtrl() override;

    // The factory's creator for "flash": a control only when the Flash player is installed.
    static std::unique_ptr<CControlBase> NewIfFlashInstalled(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent);
    // Read once per process.
    static bool IsFlashPlayerInstalled();
    // The registry's answer now: a value "PlayerPath" of HKEY_LOCAL_MACHINE
    // "SOFTWARE\Macromedia\FlashPlayerActiveX" names an existing file.
    static bool ReadFlashPlayerInstalled();

    // "transparent" and "vars" after the host's.
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;

protected:
    void SetDefaultClsid() override;
    void SetControlObject(IUnknown* pObject) override;
    HRESULT OpenUrl(CString strUrl) override;

    IUnknown* m_pFlash = nullptr;  // not referenced: the control object keeps it alive
    BOOL m_bTransparent = FALSE;
    CString m_strVars;
};

class CDuiMediaPlayer : public CDuiActiveX {
    DUI_DECLARE_CLASS(u"mediaplayer", CDuiActiveX)

public:
    CDuiMediaPlayer(HWND hWnd, CDuiObject* pParent);
    ~CDuiMediaPlayer() override;

    // Shown: the window shows and the player's UI mode is "full"; hidden: the UI mode is "Invisible"
    // and the window stays as it is.
    void SetControlVisible(BOOL bIsVisible) override;

protected:
    void SetDefaultClsid() override;
    void SetControlObject(IUnknown* pObject) override;
    HRESULT OpenUrl(CString strUrl) override;

    IUnknown* m_pPlayer = nullptr;  // not referenced: the control object keeps it alive
};
