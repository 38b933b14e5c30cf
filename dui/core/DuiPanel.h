// CDuiPanel (XML tag "div"): the container control of the framework. It holds child controls made
// from the XML inside its element or from an XML file ("xml"), binds a handler by name ("handler")
// after its children exist, scrolls its content over a virtual size larger than itself with its own
// vertical (id 1) and horizontal (id 2) scroll bars, and can take tab pages that the dialog drags
// ("swap"). Tab pages and split views are panels; lists, grids, trees and the rich edit derive from it.
//
// Content coordinates are window coordinates plus the scroll offsets: children are placed and drawn
// in content coordinates, and the panel's virtual rect is its rect extended to the virtual size.
#pragma once

#include "dui/core/ControlBaseFont.h"
#include "dui/core/ScrollBar.h"

class CDuiPanel : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"div", CControlBaseFont)

public:
    CDuiPanel(HWND hWnd, CDuiObject* pParent);
    ~CDuiPanel() override;

    // ---- CDuiObject ----
    // A child's event stays that child's.
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override;
    LRESULT OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The attributes in document order ("pos" at its place), the children, then the "handler".
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;

    // ---- CControlBase ----
    BOOL DrawSubControls(CDC& dc, CRect rcUpdate) override;
    void SetControlRect(CRect rc) override;
    void RefreshPosition() override;
    void SetVisible(BOOL bIsVisible) override;
    void SetControlVisible(BOOL bIsVisible) override;
    void SetDisable(BOOL bIsDisable) override;
    // Window to content coordinates: adds the scroll offsets while the content scrolls.
    void OnMousePointChange(CPoint& point) override;
    // A panel has no shortcut of its own.
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // The wheel: one row of the vertical bar.
    BOOL OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) override;
    BOOL OnDragMouseMove(UINT nFlags, CPoint point) override;
    void OnScrollPosChanged(int nPos) override;
    BOOL IsDropTarget() override;
    // A dragged tab page dropped on the panel: added to its split-tab handler, or the panel's content
    // rebuilt around the page.
    BOOL OnDropPage(const CString& strXml, const CString& strKind) override;
    void SaveState(rapidjson::Value& object,
                   rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) override;
    void LoadState(const rapidjson::Value& object) override;

    // ---- The panel's own virtual operations, in their order ----
    // The "xml" attribute: the file's root "div" is loaded into the panel; failures are silent.
    virtual HRESULT SetXmlFile(const CString& strXmlFile, BOOL bLoading);
    virtual BOOL LoadChildControls(CRect rc, DuiXmlNode node);
    virtual int GetVScrollOffset();
    virtual int GetHScrollOffset();

    // Loads a skin XML file's root "div" into the panel (adding to its children); FALSE, with a line
    // in the runtime's log, on failure.
    BOOL LoadXmlFile(const CString& strXmlFile);
    // Creates, loads and adds one child; FALSE when the element makes no control.
    BOOL AddChildFromXml(DuiXmlNode node);
    HRESULT SetVScrollImage(const CString& strValue, BOOL bLoading);
    HRESULT SetHScrollImage(const CString& strValue, BOOL bLoading);
    CDuiScrollBar* GetVScrollBar() const { return m_pVScroll; }
    CDuiScrollBar* GetHScrollBar() const { return m_pHScroll; }
    // The arrow size of both scroll bars.
    void SetScrollWidth(int nWidth);

    BOOL IsLoaded() const { return m_bInit; }
    const CString& GetXmlFile() const { return m_strXmlFile; }
    int GetVirtualHeight() const { return m_nVirtualHeight; }
    int GetVirtualWidth() const { return m_nVirtualWidth; }
    int GetScrollBarWidth() const { return m_nScrollWidth; }
    BOOL IsScrollEnabled() const { return m_nScroll != 0; }
    BOOL NeedsScroll() const { return m_bNeedScroll; }
    BOOL IsSwap() const { return m_bSwap; }
    BOOL IsDragHover() const { return m_bDragHover; }

    // The XML text that a dropped page is rebuilt from: "tab" pages get a split-tab control around
    // the page, other kinds a split view of it. Texts are escaped for XML.
    static CString BuildDropPageXml(const CString& strXml, const CString& strKind, const CString& strTitle);

protected:
    // Whether a dragged tab page hovers over the panel (its dialog's drag point lies inside).
    bool IsPageDragOver() const;
    // SetXmlFile with the file's top-level element of that tag: an empty name is refused, a file that
    // does not load is passed over; the result is bLoading.
    HRESULT LoadXmlFileRoot(const CString& strXmlFile, BOOL bLoading, LPCTSTR lpszRootTag);
    // Removes the panel's handler and every child but the two scroll bars (with their handlers).
    void RemoveContent();
    // Loads the root "div" of a parsed document; logs failures under `strName` like LoadXmlFile.
    BOOL LoadRootDiv(DuiXmlDocument& doc, const CString& strName);
    // Places the two scroll bars and sets their visibility and ranges.
    void UpdateScrollBars(bool bPlace);
    // A scrolling panel repaints after each input event (its content picture is drawn whole).
    BOOL AfterInputRouted(BOOL bResult) override;
    // While it scrolls, a left press anywhere in its content counts as inside it, and its scroll bars
    // take a press wherever they lie over the content.
    CRect GetPressArea() const override;
    CControlBase* ChooseLeftPressChild(CControlBase* hit, CPoint original) override;

    BOOL m_bInit = FALSE;
    CString m_strXmlFile;
    int m_nVirtualHeight = 0;
    int m_nVirtualWidth = 0;
    CDuiScrollBar* m_pVScroll = nullptr;  // the first child, owned there
    CDuiScrollBar* m_pHScroll = nullptr;  // the second child, owned there
    int m_nScrollWidth = 8;
    int m_nVirtualTop = 0;   // the vertical offset of the last paint
    int m_nVirtualLeft = 0;  // the horizontal offset of the last paint
    int m_nScroll = 0;
    BOOL m_bSwap = FALSE;
    BOOL m_bDragHover = FALSE;
    BOOL m_bNeedScroll = FALSE;
    bool m_bLayingOut = false;  // inside RefreshPosition's pass over the children
};

// Whether the control is a plain panel, the skin's "div" itself and no class derived from it: it only
// holds controls, with no look and no input of its own (a grid, a list or a rich edit is a panel with
// both). Decided by the object's type.
bool DuiIsPlainPanel(const CControlBase* control);
