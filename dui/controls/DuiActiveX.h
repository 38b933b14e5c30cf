// CDuiActiveX ("activex"): embeds a component, named by its class id or program id, in a DirectUI
// dialog. It creates the control (from the class factory of a "modulename" module, else through the
// component registry), gives it the client site CActiveXCtrl, activates it in place inside a child
// window of the dialog, keeps its extent and position in step with the control's rect, draws a
// windowless control itself, and releases everything in order when it is destroyed or re-created
// (the event connection is undone before the control is closed). The web browser, Flash and media
// player controls (DuiActiveXControls.h) fix the class and add navigation.
#pragma once

#include "dui/core/ControlBase.h"
#include "platform/Ole.h"

class CActiveXCtrl;

class CDuiActiveX : public CControlBase {
    DUI_DECLARE_CLASS(u"activex", CControlBase)
    friend class CActiveXCtrl;
    friend class CActiveXWnd;
    friend class CActiveXFrameWnd;

public:
    CDuiActiveX(HWND hWnd, CDuiObject* pParent);
    ~CDuiActiveX() override;

    // "clsid", "modulename", "url", "delaycreate", "show-contextmenu", "show-scroll" after the base's;
    // E_FAIL for any other name.
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // A windowless control draws itself into the dialog's DC; a windowed one paints its own window.
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    // Stores the rect; creates the control when nothing was created yet (a delayed control comes to
    // life at its first layout); then gives the control its extent and position.
    void SetControlRect(CRect rc) override;
    void SetControlVisible(BOOL bIsVisible) override;

    // TRUE when the control was created and activated. Without a class id nothing is tried; the
    // skin is told in the log.
    BOOL CreateControl();
    // Unadvises the event connection, then closes and releases the control and the site.
    void ReleaseControl();

    const CLSID& GetClsid() const { return m_clsid; }
    const CString& GetUrl() const { return m_strUrl; }
    const CString& GetModuleName() const { return m_strModuleName; }
    BOOL IsCreated() const { return m_bCreated; }
    BOOL IsDelayCreate() const { return m_bDelayCreate; }
    BOOL GetShowContextMenu() const { return m_bShowContextMenu; }
    BOOL GetShowScroll() const { return m_bShowScroll; }
    IOleObject* GetControlObject() const { return m_pUnk; }
    CActiveXCtrl* GetSite() const { return m_pControl; }
    // The hosted control asked for `riid`; S_OK with a reference the caller releases.
    HRESULT GetControl(REFIID riid, void** ppRet) const;

    // A media source of a skin: "skin:" names an image-table entry (an empty entry gives an empty
    // path); a value with '.' and without ':' is a file of the program folder; anything else (a name
    // without '.', a full path or a URL) is used as it is.
    static CString ResolveMediaPath(const CString& strValue);

protected:
    virtual void SetDefaultClsid() {}
    // The created object (null after a failed creation), for subclasses that keep it.
    virtual void SetControlObject(IUnknown*) {}
    virtual CActiveXCtrl* CreateSite();
    virtual void OnControlCreated() {}
    virtual HRESULT OpenUrl(CString) { return 1; }

    // The class id from a "clsid" value: braced GUID text or a program id; GUID_NULL when neither.
    static CLSID ParseClsid(const CString& strValue);
    // Creates the object through the module's class factory; null when the module cannot be loaded,
    // lacks the export or its factory fails.
    IUnknown* CreateFromModule();

    CLSID m_clsid = GUID_NULL;
    CString m_strModuleName;
    CString m_strUrl;
    BOOL m_bCreated = FALSE;
    BOOL m_bDelayCreate = FALSE;
    BOOL m_bShowContextMenu = TRUE;
    BOOL m_bShowScroll = TRUE;
    IOleObject* m_pUnk = nullptr;
    IConnectionPoint* m_pCP = nullptr;
    DWORD m_dwEventCookie = 0;
    CActiveXCtrl* m_pControl = nullptr;  // owned through its reference count
};
