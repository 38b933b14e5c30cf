// CDlgBase: the window of every DirectUI dialog: a platform dialog whose whole client area the
// framework draws from a dialog XML, the root object of its windowless controls and the owner of DUI
// timers. It holds two layers of controls (the base layer: frame picture, title bar, system buttons;
// the body layer: the content), a drop shadow and one tooltip, and is created by
// DuiSystem::CreateDuiDialog through the application's dialog builder.
//
// The class is spread over four files by concept: creation, loading, placement and saved state
// (DlgBase.cpp), the message map and input routing (DlgBaseInput.cpp), painting and the skin
// background (DlgBasePaint.cpp), and the frame, activation and private messages (DlgBaseFrame.cpp).
#pragma once

#include <rapidjson/fwd.h>

#include <functional>
#include <memory>
#include <vector>

#include "dui/core/AnimationTick.h"
#include "dui/core/ControlBase.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/ControlContainer.h"
#include "dui/core/ControlHost.h"
#include "dui/core/DuiObject.h"
#include "dui/core/DuiSkinChoice.h"
#include "dui/core/DuiTimer.h"
#include "dui/core/WndShadow.h"
#include "foundation/ColorCenter.h"
#include "platform/DC.h"
#include "platform/Dialog.h"
#include "platform/DropFiles.h"
#include "platform/GdiPlus.h"

class CDuiHandler;
class CDlgPopup;
struct DuiMessageBoxRequest;

// Func flags of a dialog (the "func" attribute, words joined by "|").
constexpr UINT DUI_FUNC_AUTO_OFFSET = 1;
constexpr UINT DUI_FUNC_ONLY_ONE = 2;
constexpr UINT DUI_FUNC_CUSTOM_SAVE = 4;
constexpr UINT DUI_FUNC_AMOUNT_LIMIT = 8;
constexpr UINT DUI_FUNC_FUNCTION_DLG = 13;

// Private messages of every DirectUI dialog.
constexpr UINT DUI_WM_SKIN = WM_USER + 1;          // 1025 skin choice
constexpr UINT DUI_WM_RUN_TASK = WM_USER + 3;      // 1027 run a task on the UI thread
constexpr UINT DUI_WM_TRAY = WM_USER + 4;          // 1028 tray icon notification
constexpr UINT DUI_WM_END_DIALOG = WM_USER + 5;    // 1029 end the dialog with a result code
constexpr UINT DUI_WM_REPAINT = WM_USER + 9;       // 1033 repaint
constexpr UINT DUI_WM_MENU_CLOSED = WM_USER + 20;  // 1044 a popup menu closed

// Fixed control ids of a dialog.
constexpr UINT DUI_ID_BUTTON_MIN = 900;
constexpr UINT DUI_ID_BUTTON_MAX = 901;
constexpr UINT DUI_ID_BUTTON_CLOSE = 902;
constexpr UINT DUI_ID_FRAME = 903;
constexpr UINT DUI_ID_BUTTON_SKIN = 904;
constexpr UINT DUI_ID_CAPTION = 906;

// Message 1025's request from the skin chooser's "customize": the file dialog for a picture of the
// user's own.
constexpr WPARAM DUI_SKIN_OPEN_FILE = 1002;

class CDlgBase : public CDialog,
                 public CTimer,
                 public CDuiObject,
                 public CControlContainerWindow,
                 public IAnimationHost {
public:
    // `activatable` 0: the dialog never takes the activation.
    CDlgBase(UINT nIDTemplate, CWnd* pParent = nullptr, int activatable = 1);
    ~CDlgBase() override;

    // ---- CDuiObject ----
    // A dialog answers to "dlg" alone.
    static LPCTSTR GetClassTag() { return u"dlg"; }
    BOOL IsClass(LPCTSTR tag) const override;
    // A system button of the base layer acts (minimise, maximise, close, skin) and takes its events;
    // any other control's event stays that control's.
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override;
    LRESULT OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The first body control, then the first body area, whose id (name) matches, searching each
    // control's descendants before the next control.
    CControlBase* GetControl(UINT uControlID) override { return m_controls.GetControl(uControlID); }
    CControlBase* GetControl(const CString& strControlName) override { return m_controls.GetControl(strControlName); }
    const std::vector<std::unique_ptr<CControlBase>>* GetChildControls() const override { return &m_vecControl; }

    // ---- CTimer ----
    // The animation tick goes to the base and body controls; it stops after a tick in which none of
    // them animates any more.
    void OnTimer(UINT uTimerID) override;
    // A named tick goes to every handler.
    void OnTimer(UINT uTimerID, CString strTimerName) override;

    // ---- The dialog's own virtual operations, in their order ----
    // The object that opened the dialog (a control, popup or dialog; may be null).
    CDuiObject* GetParentObject() const override { return m_pParentObject; }
    // Offers the dragged page at the drop point; opens its window when nobody takes it.
    virtual void EndControlDrag();
    // Binds the handler of that name to a panel; the application's dialog class does it.
    virtual void BindPanelHandler(CControlBase* pPanel, const CString& strHandlerName);
    // SetControlRect, SetControlVisible, SetControlDisable (CControlContainerWindow): each sets, shows
    // or disables the control (null: nothing), then the hover follows the layout. The by-id forms
    // search the body controls and their descendants. All return the control.
    // Draws the body areas, base areas, body controls and base controls, in that order.
    virtual void DrawControl(CDC& dc, CRect rcUpdate);
    // Every control draws afresh; the window repaints.
    virtual void ClearControlsUpdate();
    // Creates the frame picture (when "frame" is set) and the body controls.
    virtual void InitUI(CRect rcClient, DuiXmlNode nodeBody);
    // Called by the size handler with the client rectangle.
    virtual void OnLayout(CRect rcClient);
    // {"xml": file, the body controls' members, "handler": the handler's state}.
    virtual void SaveState(rapidjson::Value& value, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator);
    virtual void LoadState(const rapidjson::Value& value);
    // The close action: a click on the caption's close button and WM_CLOSE (the window manager's close,
    // Alt+F4) both come here, so a window closes one way whichever the user takes. With "button.close":
    // hidden ("hide-window"), the question "dlg_CloseWindow" first ("close-check-window"), else the
    // dialog ends with IDCANCEL; without it, "compositequotes.close" is clicked, else Escape is pressed
    // (the control it presses: the form's 取消).
    virtual void DoCloseWindow();
    virtual void OnMinimize();
    // Maximise or restore; 1 when maximised.
    virtual int OnMaximize();
    // Lite layout at full height; 1 when it became full height.
    virtual int OnMaximizeLite();
    // Opens the skin chooser.
    virtual void OnSkin();
    // The maximise button shows "restore" while maximised and "maximise" otherwise.
    virtual void OnMaxRestore();

    // ---- Creation and loading ----
    UINT GetTemplateId() const { return m_nIDTemplate; }
    void SetParentObject(CDuiObject* pParentObject) { m_pParentObject = pParentObject; }
    // The dialog XML: a key of the XML table, an "xml:" key or a ".xml" file; inline XML text is used
    // when the file cannot be loaded.
    void SetXmlFile(const CString& strXmlFile) { m_strXmlFile = strXmlFile; }
    const CString& GetXmlFile() const { return m_strXmlFile; }
    void SetXmlContent(const CString& strXmlContent) { m_strXmlContent = strXmlContent; }
    const CString& GetXmlContent() const { return m_strXmlContent; }
    // Queues (control, attribute, value) for the dialog's initialisation; an empty control name
    // means the dialog itself.
    void SetControlValue(const CString& strControlName, const CString& strAttribute, const CString& strValue);
    // The text control of that name shows its whole text: once its title is set, the dialog grows for
    // it before it is placed (a message box with a long text), within a share of the screen, beyond
    // which the text scrolls.
    void SetTextShownWhole(const CString& strControlName) { m_strTextShownWhole = strControlName; }
    BOOL IsInit() const { return m_bInit; }
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void PreSubclassWindow() override;

    // The same over the top level of the base layer.
    CControlBase* GetBaseControl(UINT uControlID) { return m_controls.GetBaseControl(uControlID); }
    CControlBase* GetBaseControl(const CString& strControlName) { return m_controls.GetBaseControl(strControlName); }
    // Adds a control to the body or base layer (areas by their class); the dialog owns it. Returns
    // the control placed.
    template <class T>
    T* AddBodyControl(std::unique_ptr<T> control) {
        T* placed = control.get();
        m_controls.Take(m_controls.Body(), std::move(control));
        return placed;
    }
    template <class T>
    T* AddBaseControl(std::unique_ptr<T> control) {
        T* placed = control.get();
        m_controls.Take(m_controls.Base(), std::move(control));
        return placed;
    }
    const std::vector<std::unique_ptr<CControlBase>>& GetBodyControls() const { return m_vecControl; }
    const std::vector<std::unique_ptr<CControlBase>>& GetBaseControls() const { return m_vecBaseControl; }

    // A modeless dialog removes and deletes itself when it ends.
    void SetModeless(BOOL bModeless) { m_bModeless = bModeless; }
    BOOL IsModeless() const { return m_bModeless; }
    UINT GetFuncFlags() const { return m_uFuncFlags; }
    BOOL HasFuncFlag(UINT bits) const { return (m_uFuncFlags & bits) != 0; }
    CSize GetMaxSize() const { return CSize(m_nMaxWidth, m_nMaxHeight); }
    // Whether the window is at least as tall as the work area of its monitor.
    BOOL IsFullHeight();
    // Position mode ("gravity", 0 to 7) and the cascade offset of mode 7; SetWindowPosition places
    // the window by them.
    void SetPositionMode(int nMode) { m_nPositionMode = nMode; }
    int GetPositionMode() const { return m_nPositionMode; }
    void SetCascadeOffset(int nOffset) { m_nCascadeOffset = nOffset; }
    int GetCascadeOffset() const { return m_nCascadeOffset; }
    virtual void SetWindowPosition();
    // Asked to open again while open ("only_one"): shows the single-message text, restores the
    // window and gives it the focus.
    virtual void ShowSingleMessage();
    // The shell's dialog class maps WM_SHOWWINDOW here: the amount limit, the cascade and the registry
    // of shown pop-out dialogs.
    void OnShowWindow(BOOL bShow, UINT nStatus);

    // ---- Input routing, focus, popups and message boxes ----
    // The router of the dialog's input; the dialog hands it every pointer, wheel and key message.
    CControlHost& GetControlHost() { return m_host; }
    CControlBase* GetFocusControl() const { return m_host.GetFocusControl(); }
    // Setting another control tells the old one it lost the focus and the new one it has it.
    void SetFocusControl(CControlBase* pControl) { m_host.SetFocusControl(pControl); }
    CControlBase* GetHoverControl() const { return m_host.GetHoverControl(); }
    CControlBase* GetCapturedControl() const { return m_host.GetCapturedControl(); }
    // A control that drags something of its own gets every move and the next release.
    void SetCapturedControl(CControlBase* pControl) { m_host.SetCapturedControl(pControl); }
    // The dialog's one popup, as CControlBase::OpenPopup: the popup owns itself once its window
    // exists and is returned; null, the popup deleted, when its window cannot be made.
    CDlgPopup* OpenDlgPopup(std::unique_ptr<CDlgPopup> popup, CRect rc, UINT uMessageID, BOOL bShow = TRUE);
    void CloseDlgPopup();
    CDlgPopup* GetCurrentPopup() const { return m_pWndPopup.Get(); }
    // The skin message box "dlg_msgbox", modal; its result (0 when it cannot be shown).
    static int DuiMessageBox(CDuiObject* pParent, LPCTSTR lpszText, LPCTSTR lpszCaption = u"", UINT uType = 0,
                             int nWidth = 0, int nHeight = 0);
    // Runs a message-box request (the runner of the handler base's message boxes).
    static int RunMessageBox(const DuiMessageBoxRequest& request);

    // ---- Tray menu ----
    void SetTrayMenu(CDuiHandler* pHandler, const CString& strMenuName);
    CDuiHandler* GetTrayMenuHandler() const { return m_pTrayHandler; }
    const CString& GetTrayMenuName() const { return m_strTrayMenuName; }

    // ---- Tooltip ----
    void SetTooltip(CControlBase* pControl, const CString& strTooltip, CRect rc, BOOL bUseControlWidth, int nTipWidth) {
        m_host.SetTooltip(pControl, strTooltip, rc, bUseControlWidth, nTipWidth);
    }
    void ClearTooltip() { m_host.ClearTooltip(); }
    UINT GetTooltipControlId() const { return m_host.GetTooltipControlId(); }
    void SetTooltipControlId(UINT uControlID) { m_host.SetTooltipControlId(uControlID); }
    HWND GetTooltipWindow() const { return m_host.GetTooltipWindow(); }

    // ---- Control drag (tab pages) ----
    // The control that starts a drag has stored the press point with SetDragStartPoint.
    void StartControlDrag(CControlBase* pSource, const CString& strWindowXml, const CString& strPageXml,
                          const CString& strPageKind);
    void SetDragStartPoint(CPoint point) { m_ptDragStart = point; }
    // The first body control under the point decides whether the dropped page is taken.
    BOOL DropControl(CPoint point, const CString& strPageXml, const CString& strPageKind);
    BOOL IsControlDragActive() const { return m_bDragging; }
    // Where the dragged page is now (client coordinates); (-1, -1) without an active drag.
    CPoint GetDragCurrentPoint() const { return m_ptDragCurrent; }
    BOOL IsControlDragPending() const { return m_bDragPending; }
    CControlBase* GetDragSource() const { return m_pDragSource.Get(); }
    // The next (previous) body tab stop after the focus control.
    CControlBase* GetNextTabControl() { return m_host.GetNextTabControl(); }
    CControlBase* GetPrevTabControl() { return m_host.GetPrevTabControl(); }

    // ---- Skin background ----
    // Loads the skin background again (the skin changed).
    virtual void LoadSkinBackground();
    // A pick of the skin chooser (a picture of the skin's own or a colour) becomes the background of
    // every dialog and is kept; a picture the skin does not have changes nothing.
    void ChooseSkin(const DuiSkinChoice& choice);
    // Where the name of a skin picture comes from: the skin names files of its own; the user's picture
    // (picked, dropped or saved from such a pick) is a path wherever it lies
    // (DuiSystem::LoadUserBitmapFile).
    enum class SkinPictureOrigin { Skin, User };
    // TRUE when the picture was read and became the skin; otherwise the skin stays as it was.
    BOOL LoadSkinPicture(const CString& strFile, SkinPictureOrigin origin = SkinPictureOrigin::Skin);
    // Takes the bitmap as the skin picture (fading its far edges into the average colour).
    void SetSkinBitmap(CBitmap& bitmap);
    COLORREF GetBackgroundColor() const { return m_clrBK; }
    BOOL IsSkinPicture() const { return m_bDrawImage; }
    CSize GetSkinSize() const { return m_sizeBKImage; }
    CPoint GetSkinStretchMargins() const { return CPoint(m_nOverRegioX, m_nOverRegioY); }
    // The skin picture as drawn behind the controls (null while there is none).
    CDC* GetSkinDC() { return m_MemBKDC.GetSafeHdc() ? &m_MemBKDC : nullptr; }

    // ---- Lite layout ----
    void SetLiteCollapsed(bool bCollapsed) { m_bLiteCollapsed = bCollapsed; }
    bool IsLiteCollapsed() const { return m_bLiteCollapsed; }
    void CollapseToLiteStrip();

    // Logs "TestMainThread failed" when called on another thread than the one that built the dialog.
    void TestMainThread() const;
    // Whether the object is a dialog that has not been deleted.
    static bool IsLiveDialog(const CDlgBase* pDialog);
    // The animation tick's timer while some control animates, else 0.
    UINT GetAnimationTimerId() const { return m_animation.GetTimerId(); }
    // IAnimationHost: starts the tick (once the dialog is initialised).
    void RequestAnimationTick() override { m_animation.Request(); }
    int GetActivatable() const { return m_nActivatable; }
    BOOL IsActive() const { return m_bActive; }
    const CString& GetTitle() const { return m_strTitle; }

protected:
    // A base or body control (or a child of one) animates.
    bool AnyControlAnimating() const;

    // ---- Message handlers (the message map) ----
    LRESULT OnNcHitTest(CPoint point);
    LRESULT OnMouseActivate(UINT message, WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnCaptureChanged(HWND hwnd);
    void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    LRESULT OnMouseLeave();
    // TRUE when a control took the key.
    BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    BOOL OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnSize(UINT nType, int cx, int cy);
    LRESULT OnEndDialogMessage(WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    BOOL OnNcActivate(BOOL bActive);
    void OnPaint();
    void OnNcPaint();
    void OnDisplayChange();
    LRESULT OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    void OnDropFiles(HDROP hDropInfo);
    LRESULT OnSkinMessage(WPARAM wParam, LPARAM lParam);
    // Message 1027: runs the task handed over by the task worker.
    LRESULT OnDuiTaskMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnTrayMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnRepaintMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnInterprocessMessage(WPARAM wParam, LPARAM lParam);

    // ---- Helpers ----
    // The style rule of "resize": the caption bits off, the resize frame and system bits on.
    void ApplyResizeStyle();
    // "img-shadow": the shadow picture ("skin:" key, resource id or file); E_FAIL, with the old
    // picture gone, when it does not load.
    HRESULT SetShadowImageAttribute(const CString& strValue, BOOL bLoading);
    // The router's hooks: a move while a tab page may be dragged, a press that no control took (the
    // window drag of "wnd-drag"), and the deactivation of an "autoclose" dialog.
    void TrackControlDrag(UINT nFlags, CPoint point);
    void DragWindowFrom(CPoint point);
    // Whether the point lies on the caption ("win.caption", else the base control 906) where no
    // control takes the pointer: a panel there (the system bar) counts only where one of its controls
    // is. The whole empty caption drags the window, and a double click there maximises or restores it.
    bool IsEmptyCaptionSpot(CPoint point);
    bool CloseOnDeactivation();
    // Whether the control is one of the base layer's own (a system button is looked for there).
    bool IsBaseLayerControl(const CControlBase* pControl) const;
    // Runs OnMouseMove with flags 0 at the cursor, so the hover control follows a changed layout.
    void RefreshHover() { m_controls.RefreshHover(); }
    // The work area of the primary monitor.
    static CRect PrimaryWorkArea();
    // The work area of the monitor recorded in the monitor info.
    CRect RecordedWorkArea() const { return CRect(m_MonitorInfo.rcWork); }
    void RefreshMonitorInfo();
    void ApplyQueuedDialogValues();
    void ApplyQueuedControlValues();
    // Gives the focus to the first edit of the tab order that is empty, else to the first edit; in a
    // dialog without an edit, to its default button (the first whose shortcut is Enter).
    void FocusFirstField();
    void LoadXmlLayer(DuiXmlNode node, bool bBase);
    // Sizes the window without moving it, hidden.
    void SizeWindowHidden(CSize size);
    // The dialog's width and height, each at most the work area's: the size its window opens at there.
    CSize SizeWithin(const CRect& rcWork) const;
    // The dialog grown for the text that SetTextShownWhole names.
    void GrowForWholeText();
    // The least size of its window there: "Min_width" and "Min_height" where the skin gives them, else
    // the dialog's width and height; each at most the work area's.
    CSize MinimumSizeWithin(const CRect& rcWork) const;
    void CreateShadow();
    void ShowTrayMenu();
    // Window transparency by "translucent" and "crtransparent".
    void ApplyTransparency();
    // The dialog's modifier code: 0x12 Alt, else 0x10 Shift, else 0; ORed with 0x11 for Ctrl.
    static UINT GetModifierCode();
    // Whether a window is a native edit (of the platform's edit class).
    static bool IsEditWindow(HWND hWnd);
    // A key that went down in one of the dialog's native edits and may be the dialog's (Tab, Escape,
    // Enter); TRUE when the dialog took it.
    BOOL DialogKeyFromEdit(HWND hEdit, UINT nChar);
    // TRUE when the choice shows (a colour, or a picture that could be read).
    BOOL ApplySkinChoice(const DuiSkinChoice& choice, SkinPictureOrigin origin = SkinPictureOrigin::Skin);
    // A picture the user picked (in the file dialog, or dropped) becomes the skin of every dialog and
    // is kept; one that cannot be read is refused with a box and changes nothing.
    void TakeUserPicture(const CString& strPath);
    void SetBackgroundColorSkin(COLORREF clr);

    UINT m_nIDTemplate;
    BOOL m_bInit = FALSE;
    bool m_bLayingOut = false;  // inside OnSize's pass over every control
    CString m_strXmlFile;
    CString m_strXmlContent;
    CDuiObject* m_pParentObject = nullptr;  // not owned
    DWORD m_uThreadID;
    CAnimationTick m_animation{*this};
    int m_nResizable = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nMaxWidth = 0;
    int m_nMaxHeight = 0;
    int m_nMinWidth = 0;       // 0: the width
    int m_nMinHeight = 0;      // 0: the height
    HRGN m_hWndRgn = nullptr;  // the region last given to the window (the window core owns it)
    int m_nTopmost = 0;
    CString m_strTitle;
    CFont m_font;
    HICON m_hIcon = nullptr;
    int m_nAppWin = 0;
    DuiObjectRef<CDlgPopup> m_pWndPopup;  // the current popup while it exists
    COLORREF m_clrBK = RGB(0x20, 0x20, 0x20);
    CBitmap m_BKImage;
    CSize m_sizeBKImage{100, 100};
    CString m_strFramePicture;
    CDC m_MemBKDC;
    HBITMAP m_pOldMemBK = nullptr;
    CBitmap m_MemBK;
    BOOL m_bDrawImage = FALSE;
    int m_nFrameSize = 3;
    int m_nFrameWLT = 0;
    int m_nFrameHLT = 0;
    int m_nFrameWRB = 0;
    int m_nFrameHRB = 0;
    CString m_strBkImg;
    CString m_strCrBk;
    CColorRef m_crlBack{static_cast<COLORREF>(0)};
    CColorRef m_crlBackTransParent{RGB(255, 255, 255)};
    int m_nBackTranslucent = 255;
    int m_nBorderHeight = 3;
    int m_nBorderWidth = 3;
    int m_nOverRegioX = 100;
    int m_nOverRegioY = 100;
    BOOL m_bActive = FALSE;
    int m_nWndDrag = 1;
    int m_nAutoClose = 0;
    int m_nImageEcm = 0;
    // The names of the lists of the body layer and the base layer (m_controls).
    std::vector<std::unique_ptr<CControlBase>>& m_vecControl = m_controls.Body().controls;
    std::vector<std::unique_ptr<CControlBase>>& m_vecArea = m_controls.Body().areas;
    std::vector<std::unique_ptr<CControlBase>>& m_vecBaseControl = m_controls.Base().controls;
    std::vector<std::unique_ptr<CControlBase>>& m_vecBaseArea = m_controls.Base().areas;
    // The input router over the base and body controls.
    CControlHost m_host;
    CDuiHandler* m_pTrayHandler = nullptr;  // not owned
    CString m_strTrayMenuName;
    struct ControlValue {
        CString control;
        CString attribute;
        CString value;
    };
    std::vector<ControlValue> m_vecControlValue;
    CWndShadow m_Shadow;
    int m_nShadowWLT = 0;
    int m_nShadowHLT = 0;
    int m_nShadowWRB = 0;
    int m_nShadowHRB = 0;
    int m_nShadowSize = 0;
    BOOL m_bDragging = FALSE;
    bool m_bVisibleRectPending = false;
    BOOL m_bDragPending = FALSE;
    CPoint m_ptDragStart;
    CPoint m_ptDragCurrent{-1, -1};
    DuiObjectRef<CControlBase> m_pDragSource;
    CString m_strDragWindowXml;
    CString m_strDragPageXml;
    CString m_strDragPageKind;
    BOOL m_bModeless = FALSE;
    int m_nPositionMode = 0;
    int m_nCascadeOffset = 0;
    HCURSOR m_hSavedCursor = nullptr;
    CString m_strUserSetFile;
    MONITORINFO m_MonitorInfo{};
    int m_nActivatable;
    CString m_strSingleMessage;
    CString m_strTextShownWhole;
    UINT m_uFuncFlags = 0;
    int m_nNcPaintCount = 0;
    bool m_bLiteCollapsed = false;
    bool m_bMinimizedByButton = false;
    std::unique_ptr<Gdiplus::Image> m_pImageShadow;
    int m_nImageShadowWidth = 0;
    int m_nImageShadowHeight = 0;
};
