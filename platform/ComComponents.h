// The components the program can host and what it calls on them: the web browser (its navigation
// interface and the events it raises), the media player, and the Flash player's interface (the
// Flash player itself does not exist here: no class is registered for it).
#pragma once

#include "platform/Ole.h"

// ---- Web browser ------------------------------------------------------------------------------------

// Its class, CLSID_WebBrowser, stands with the class registry (Com.h).
extern const IID IID_IWebBrowser2;
extern const IID DIID_DWebBrowserEvents2;  // the dispatch interface of the browser's events

enum READYSTATE : LONG {
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
};

struct IWebBrowser2 : IDispatch {
    // Opens `url`: a URL with a scheme, or a file path (absolute, or in the program's path form).
    virtual HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                             VARIANT* headers) = 0;
    virtual HRESULT Stop() = 0;
    // The URL and the title of the page shown (empty strings before the first page).
    virtual HRESULT get_LocationURL(BSTR* url) = 0;
    virtual HRESULT get_LocationName(BSTR* name) = 0;
    virtual HRESULT get_ReadyState(READYSTATE* state) = 0;

protected:
    ~IWebBrowser2() = default;
};

// The events of DIID_DWebBrowserEvents2 (Invoke's DISPID) with their arguments as they arrive in
// DISPPARAMS (rgvarg holds them last first):
//   BeforeNavigate2     pDisp, URL*, Flags*, TargetFrameName*, PostData*, Headers*, Cancel (VARIANT_BOOL*)
//   NavigateComplete2   pDisp, URL*
//   DocumentComplete    pDisp, URL*
//   TitleChange         Text
//   StatusTextChange    Text
//   ProgressChange      Progress, ProgressMax
//   NewWindow3          ppDisp (IDispatch**), Cancel (VARIANT_BOOL*), dwFlags, bstrUrlContext, bstrUrl
//   FileDownload        ActiveDocument, Cancel (VARIANT_BOOL*)
//   WindowClosing       IsChildWindow, Cancel (VARIANT_BOOL*)
//   DownloadBegin, DownloadComplete: none
// (the arguments marked * are VT_BYREF | VT_VARIANT, pointing at the value).
constexpr DISPID DISPID_STATUSTEXTCHANGE = 102;
constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;
constexpr DISPID DISPID_COMMANDSTATECHANGE = 105;
constexpr DISPID DISPID_DOWNLOADBEGIN = 106;
constexpr DISPID DISPID_PROGRESSCHANGE = 108;
constexpr DISPID DISPID_PROPERTYCHANGE = 112;
constexpr DISPID DISPID_TITLECHANGE = 113;
constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
constexpr DISPID DISPID_NEWWINDOW2 = 251;
constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
constexpr DISPID DISPID_ONQUIT = 253;
constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
constexpr DISPID DISPID_WINDOWCLOSING = 263;
constexpr DISPID DISPID_FILEDOWNLOAD = 270;
constexpr DISPID DISPID_NEWWINDOW3 = 273;

// ---- Media player -----------------------------------------------------------------------------------

// Its class, CLSID_WindowsMediaPlayer, stands with the class registry (Com.h).
extern const IID IID_IWMPPlayer4;

enum WMPPlayState : LONG {
    wmppsUndefined = 0,
    wmppsStopped = 1,
    wmppsPaused = 2,
    wmppsPlaying = 3,
    wmppsBuffering = 6,
    wmppsMediaEnded = 8,
    wmppsTransitioning = 9,
    wmppsReady = 10,
};

struct IWMPPlayer4 : IDispatch {
    // Stops and closes the current media.
    virtual HRESULT close() = 0;
    virtual HRESULT get_URL(BSTR* url) = 0;
    // Opens and starts playing `url`: a URL with a scheme, or a file path.
    virtual HRESULT put_URL(BSTR url) = 0;
    virtual HRESULT get_playState(WMPPlayState* state) = 0;
    // "full", "mini", "none" or "invisible" (case-blind): the video shows in every mode but the last.
    virtual HRESULT get_uiMode(BSTR* mode) = 0;
    virtual HRESULT put_uiMode(BSTR mode) = 0;

protected:
    ~IWMPPlayer4() = default;
};

// ---- Flash player -----------------------------------------------------------------------------------

extern const CLSID CLSID_ShockwaveFlash;  // {D27CDB6E-AE6D-11CF-96B8-444553540000}
extern const IID IID_IShockwaveFlash;     // {D27CDB6C-AE6D-11CF-96B8-444553540000}

struct IShockwaveFlash : IDispatch {
    virtual HRESULT put_WMode(BSTR mode) = 0;
    virtual HRESULT DisableLocalSecurity() = 0;
    virtual HRESULT put_AllowScriptAccess(BSTR access) = 0;
    virtual HRESULT put_Movie(BSTR movie) = 0;
    virtual HRESULT put_FlashVars(BSTR vars) = 0;
    virtual HRESULT Play() = 0;

protected:
    ~IShockwaveFlash() = default;
};
