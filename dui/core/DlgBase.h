// CDlgBase: the window of every DirectUI dialog: a platform dialog whose whole client area the
// framework draws from a dialog XML, the root object of its windowless controls and the owner of DUI
// timers. It holds two layers of controls (the base layer: frame, title bar, system buttons; the body
// layer: the content) and is created by DuiSystem::CreateDuiDialog through the application's dialog
// builder.
//
// This class holds what the runtime relies on: the object tree (parent object, the control layers and
// their lookups, the focus control), the dialog's XML source and queued values, the func flags, the
// modeless and placement state, the DUI timers of the runtime (on the first listed dialog) and the
// run-task message (1027) through which the task worker hands tasks to the UI thread.
#pragma once

#include <memory>
#include <vector>

#include "dui/core/ControlBase.h"
#include "dui/core/DuiObject.h"
#include "dui/core/DuiTimer.h"
#include "platform/Dialog.h"

class CDuiHandler;

// Func flags of a dialog (the "func" attribute, words joined by "|").
constexpr UINT DUI_FUNC_AUTO_OFFSET = 1;
constexpr UINT DUI_FUNC_ONLY_ONE = 2;
constexpr UINT DUI_FUNC_CUSTOM_SAVE = 4;
constexpr UINT DUI_FUNC_AMOUNT_LIMIT = 8;
constexpr UINT DUI_FUNC_FUNCTION_DLG = 13;

// Private messages of every DirectUI dialog.
constexpr UINT DUI_WM_SKIN = WM_USER + 1;        // 1025 skin choice
constexpr UINT DUI_WM_RUN_TASK = WM_USER + 3;    // 1027 run a task on the UI thread
constexpr UINT DUI_WM_TRAY = WM_USER + 4;        // 1028 tray icon notification
constexpr UINT DUI_WM_END_DIALOG = WM_USER + 5;  // 1029 end the dialog with a result code
constexpr UINT DUI_WM_REPAINT = WM_USER + 9;     // 1033 repaint

class CDlgBase : public CDialog, public CTimer, public CDuiObject {
public:
    // `activatable` 0: the dialog never takes the activation.
    CDlgBase(UINT nIDTemplate, CWnd* pParent = nullptr, int activatable = 1);
    ~CDlgBase() override;

    BOOL IsClass(LPCTSTR tag) const override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The object that opened the dialog (a control, popup or dialog; may be null).
    CDuiObject* GetParentObject() const override { return m_pParentObject; }
    void SetParentObject(CDuiObject* pParentObject) { m_pParentObject = pParentObject; }
    // The first body control, then the first body area, whose id (name) matches, searching each
    // control's descendants before the next control.
    CControlBase* GetControl(UINT uControlID) override;
    CControlBase* GetControl(const CString& strControlName) override;
    // The same over the top level of the base layer.
    CControlBase* GetBaseControl(UINT uControlID);
    CControlBase* GetBaseControl(const CString& strControlName);

    UINT GetTemplateId() const { return m_nIDTemplate; }
    // The dialog XML: a key of the XML table, an "xml:" key or a ".xml" file; inline XML text is used
    // when the file cannot be loaded.
    void SetXmlFile(const CString& strXmlFile) { m_strXmlFile = strXmlFile; }
    const CString& GetXmlFile() const { return m_strXmlFile; }
    void SetXmlContent(const CString& strXmlContent) { m_strXmlContent = strXmlContent; }
    const CString& GetXmlContent() const { return m_strXmlContent; }
    // Queues (control, attribute, value) for the dialog's initialisation; an empty control name
    // means the dialog itself.
    void SetControlValue(const CString& strControlName, const CString& strAttribute, const CString& strValue);
    BOOL IsInit() const { return m_bInit; }

    // A modeless dialog removes and deletes itself when it ends.
    void SetModeless(BOOL bModeless) { m_bModeless = bModeless; }
    BOOL IsModeless() const { return m_bModeless; }
    UINT GetFuncFlags() const { return m_uFuncFlags; }
    BOOL HasFuncFlag(UINT bits) const { return (m_uFuncFlags & bits) != 0; }
    // Position mode ("gravity") and the cascade offset of mode 7; SetWindowPosition places the window
    // by them.
    void SetPositionMode(int nMode) { m_nPositionMode = nMode; }
    int GetPositionMode() const { return m_nPositionMode; }
    void SetCascadeOffset(int nOffset) { m_nCascadeOffset = nOffset; }
    int GetCascadeOffset() const { return m_nCascadeOffset; }
    virtual void SetWindowPosition();
    // Asked to open again while open ("only_one"): restores the window and gives it the focus.
    virtual void ShowSingleMessage();
    // Loads the skin background again (the skin changed).
    virtual void LoadSkinBackground();

    CControlBase* GetFocusControl() const { return m_pFocusControl; }
    // Setting another control tells the old one it lost the focus and the new one it has it.
    void SetFocusControl(CControlBase* pControl);
    // A control is going away: the dialog keeps no pointer to it.
    void ForgetControl(CControlBase* pControl);

    // The tray menu of the dialog that carries the tray icon: its handler and name.
    void SetTrayMenu(CDuiHandler* pHandler, const CString& strMenuName);
    CDuiHandler* GetTrayMenuHandler() const { return m_pTrayHandler; }
    const CString& GetTrayMenuName() const { return m_strTrayMenuName; }

    void SetTooltip(CControlBase* pControl, const CString& strTooltip, CRect rc, BOOL bUseControlWidth,
                    int nTipWidth);
    void ClearTooltip();
    UINT GetTooltipControlId() const { return m_uTooltipCtrlID; }
    void SetTooltipControlId(UINT uControlID) { m_uTooltipCtrlID = uControlID; }

    // Logs "TestMainThread failed" when called on another thread than the one that built the dialog.
    void TestMainThread() const;

    // Adds a control to the body or base layer (areas by their class).
    void AddBodyControl(CControlBase* pControl);
    void AddBaseControl(CControlBase* pControl);
    const std::vector<std::unique_ptr<CControlBase>>& GetBodyControls() const { return m_vecControl; }

    // Whether the object is a dialog that has not been deleted.
    static bool IsLiveDialog(const CDlgBase* pDialog);

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // DUI timers: a named tick goes to every handler.
    void OnTimer(UINT uTimerID) override;
    void OnTimer(UINT uTimerID, CString strTimerName) override;

protected:
    // Message 1027: runs the task handed over by the task worker.
    LRESULT OnDuiTaskMessage(WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    BOOL m_bInit = FALSE;
    CString m_strXmlFile;
    CString m_strXmlContent;
    CDuiObject* m_pParentObject = nullptr;  // not owned
    DWORD m_uThreadID;
    CDuiHandler* m_pTrayHandler = nullptr;  // not owned
    CString m_strTrayMenuName;
    std::vector<std::unique_ptr<CControlBase>> m_vecControl;
    std::vector<std::unique_ptr<CControlBase>> m_vecArea;
    CControlBase* m_pControl = nullptr;       // the hover control, not owned
    CControlBase* m_pFocusControl = nullptr;  // not owned
    struct ControlValue {
        CString control;
        CString attribute;
        CString value;
    };
    std::vector<ControlValue> m_vecControlValue;
    BOOL m_bModeless = FALSE;
    int m_nPositionMode = 0;
    int m_nCascadeOffset = 0;
    int m_nActivatable;
    UINT m_uFuncFlags = 0;
    UINT m_uTooltipCtrlID = 0;
    std::vector<std::unique_ptr<CControlBase>> m_vecBaseControl;
    std::vector<std::unique_ptr<CControlBase>> m_vecBaseArea;
};
