// CDuiWkeView ("wkeview"): a web page rendered off screen by the wke engine (platform/Wke.h) and
// drawn by the control itself. The control owns a child window of its own class ("class::wkeWebView")
// at its rectangle; the window's mouse, key, focus and size messages become the engine's input, the
// engine paints the page into a 32-bit buffer and CRenderGDI copies it to the window. What the page
// does reaches the parent as DUI_MSG_WEB_VIEW_EVENT (URL and title changes, document ready, loading
// finished, navigation). The engine is initialised when the first view is made and finalised with
// the runtime's control factory (FinalizeWkeEngine).
//
// Keys: a key's character comes from the keyboard's own translation (the message loop makes WM_CHAR
// from WM_KEYDOWN with the keyboard layout), once. A key-down reaches the page as a key only, so the
// navigation and editing keys (arrows, Home, End, Delete, Insert, Page Up and Down, function keys)
// never type a character.
#pragma once

#include "dui/core/ControlBase.h"
#include "platform/Wke.h"

// Keeps the pixel buffer of one window and copies the page into the window.
class CRenderGDI {
public:
    CRenderGDI() = default;
    virtual ~CRenderGDI();
    CRenderGDI(const CRenderGDI&) = delete;
    CRenderGDI& operator=(const CRenderGDI&) = delete;

    virtual void Init(HWND hWnd);
    // A new size forgets the buffer: the next render makes one of that size.
    virtual void Resize(int width, int height);
    // When the engine has something new: the page into the buffer, the buffer into the window.
    virtual void Render(wkeWebView webView);

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // The pixels of the last frame (top row first), null before the first.
    const void* GetPixels() const { return m_pPixels; }

private:
    void Release();

    HWND m_hView = nullptr;
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    void* m_pPixels = nullptr;
};

class CDuiWkeView : public CControlBase {
    DUI_DECLARE_CLASS(u"wkeview", CControlBase)

public:
    CDuiWkeView(HWND hWnd, CDuiObject* pParent);
    ~CDuiWkeView() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetControlRect(CRect rc) override;
    void SetControlVisible(BOOL bIsVisible) override;
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnControlTimer() override;

    virtual void LoadURL(CString strUrl);
    virtual void LoadHTML(CString strHtml);
    virtual void LoadFile(CString strFile);
    virtual void StopLoading();
    virtual bool CanGoBack();
    virtual void GoBack();
    virtual bool CanGoForward();
    virtual void GoForward();
    virtual void Reload();
    // The child window's messages. With "response" off the user's input and focus get 0; painting,
    // the refresh timer and the window's placement run as ever, so the page follows the control.
    virtual LRESULT HandleWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // Makes the engine's view and the child window; false while a creation runs.
    bool CreateWebView();
    wkeWebView GetWebView() const { return m_pWebView; }
    const CString& GetURL() const { return m_strURL; }
    const CString& GetHTML() const { return m_strHTML; }
    bool IsCreated() const { return m_bCreated; }
    bool IsDelayCreate() const { return m_bDelayCreate; }
    bool IsTransparent() const { return m_bTransparent; }
    const CRenderGDI& GetRender() const { return m_render; }

    // The window class's procedure.
    static LRESULT WkeViewWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The factory entry's finalizer: ends the engine.
    static void FinalizeWkeEngine();

private:
    void OnWindowKeyDown(HWND hWnd, UINT nKey, LPARAM lParam);
    void ReleaseWindow();
    void Render();

    static void OnTitleChanged(wkeWebView webView, void* param, wkeString title);
    static void OnURLChanged(wkeWebView webView, void* param, wkeString url);
    static bool OnNavigation(wkeWebView webView, void* param, wkeNavigationType type, wkeString url);
    static void OnPaintUpdated(wkeWebView webView, void* param, HDC hdc, int x, int y, int cx, int cy);
    static void OnConsoleMessage(wkeWebView, void*, wkeConsoleLevel, wkeString, wkeString, unsigned, wkeString) {}
    static void OnDocumentReady(wkeWebView webView, void* param, wkeWebFrameHandle frame);
    static void OnLoadingFinish(wkeWebView webView, void* param, wkeString url, wkeLoadingResult result,
                                wkeString failedReason);

    wkeWebView m_pWebView = nullptr;
    bool m_bCreated = false;
    bool m_bCreating = false;
    bool m_bDelayCreate = false;
    bool m_bTransparent = false;
    CString m_strURL;
    CString m_strHTML;
    CRenderGDI m_render;
};
