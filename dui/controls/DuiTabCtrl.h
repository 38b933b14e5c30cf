// CDuiTabCtrl ("tabctrl"): a strip of tabs, horizontal or vertical, with one page per tab. Each page
// is a panel ("div") that is a child of the control, built from the tab's own XML element (and its
// "div" file); only the page of the current tab is visible. Tabs may carry an action (queued as an
// action task when the tab is selected), an "outlink" tab only runs its action and tells the parent,
// never becoming current, and tabs may have a small button of their own ("img-tabbtn"). More tabs come
// from other skin files ("tabxml", ReloadTabs). The current index is kept in the dialog's saved state.
//
// Drawing: the strip is painted into the control's memory picture only when it is out of date, in
// three rows (normal, hover, current) plus a clean copy of them for the tab buttons; an ordinary
// repaint only composes the rows, so the strip never flickers. Pages slide when the current tab
// changes ("animate"), one step per animation tick of the dialog, "animate-count" steps in all.
//
// Events to the parent: 1 (the selected index, 0) on a selection with notification, also for an
// outlink tab; 6 (the tab index, 0) when a tab's own button goes down.
#pragma once

#include <memory>
#include <vector>

#include "dui/core/ControlBaseFont.h"
#include "foundation/ColorCenter.h"

// One tab. The record owns its image; its page belongs to the control's child list. Records move
// (never copy) when the list grows or a tab is inserted in the middle.
struct TabItemInfo {
    BOOL bVisible = TRUE;
    std::unique_ptr<Gdiplus::Image> pImage;  // the tab's own image strip, or none
    int nItemWidth = 0;                      // width of one frame of the image
    int nItemHeight = 0;                     // height of the image
    int nImageCount = 3;                     // frames of the tab's own image
    int nImageIndex = -1;                    // frame of the control's own image for this tab; -1 none
    CRect rc;                                // the tab, in the same coordinates as control rects
    CString strText;                         // the title
    CString strAction;
    int nItemID = 0;
    CString strName;
    BOOL bOutLink = FALSE;
    CRect rcButton;                 // the tab's own button, relative to the control's top-left corner
    int nButtonState = 0;           // 0 normal, 1 hover, 2 pressed
    BOOL bNeedTip = FALSE;          // the title was wider than its text rect at the last full paint
    CControlBase* pPage = nullptr;  // not owned: a child of the control

    TabItemInfo() = default;
    TabItemInfo(TabItemInfo&&) = default;
    TabItemInfo& operator=(TabItemInfo&&) = default;
    TabItemInfo(const TabItemInfo&) = delete;
    TabItemInfo& operator=(const TabItemInfo&) = delete;
};

class CDuiTabCtrl : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"tabctrl", CControlBaseFont)

public:
    enum TabType { kHorizontal = 0, kVertical = 1 };
    enum ImageMode { kImageNormal = 0, kImageExtrude = 1, kImageMid = 2 };
    // Rows of the strip's memory picture: normal, hover and current, then their clean copies.
    static constexpr int kStripRows = 3;

    CDuiTabCtrl(HWND hWnd, CDuiObject* pParent);
    ~CDuiTabCtrl() override;

    // ---- CDuiObject ----
    // A page's event goes to that page's OnMessage.
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override;
    // A page asks for a repaint: passed on to the control's own container.
    LRESULT OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The element's attributes ("pos" last), then one tab and page per "tab" child; with bLoading the
    // pages are shown as the selection says and the control counts as loaded.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;

    // ---- CControlBase ----
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    // The pages; during a slide the two pages of the change, each shifted.
    BOOL DrawSubControls(CDC& dc, CRect rcUpdate) override;
    void SetControlRect(CRect rc) override;
    // Shows the current page and hides the others (all when hiding), and the control itself.
    void SetVisible(BOOL bIsVisible) override;
    void SetControlVisible(BOOL bIsVisible) override;
    BOOL OnCheckMouseResponse(UINT nFlags, CPoint point) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) override;
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnControlKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // One step of the slide.
    BOOL OnControlTimer() override;
    void HideNativeWindows() override;
    void ShowNativeWindows() override;
    void SaveState(rapidjson::Value& object,
                   rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) override;
    void LoadState(const rapidjson::Value& object) override;

    // ---- The tab control's own virtual operations, in their order ----
    virtual void DeleteItemByName(const CString& strName);
    virtual void DeleteItem(int nItem);
    // Selects a tab with notification; returns the current index from before the call.
    virtual int SetSelectItem(int nItem);
    // Adds the tabs of the top-level "tabctrl" of another skin file; TRUE (also when it fails to load).
    virtual BOOL ReloadTabs(const CString& strXmlFile);
    // Turns a tab into a page showing the file; nothing here (TRUE).
    virtual BOOL SetItemXml(const CString& strXmlFile, int nItem);

    // ---- Operations ----
    int GetItemIndex(const CString& strName) const;
    // The current tab's index; -1 when no tab is current.
    int GetSelectItem() const { return GetItemInfo(m_nDownItem) ? m_nDownItem : -1; }
    int SetSelectItem(int nItem, BOOL bNotify);
    // Inserts the tab before tab nItem (at the end for a negative index or one past the end); the
    // current, hover, previous and tooltip indexes move with their tabs. While no tab is current the
    // new tab becomes current when it may be (shown, no outlink); an outlink never does. TRUE.
    BOOL InsertItem(int nItem, TabItemInfo&& item);
    BOOL InsertItemFromFile(int nItem, int nItemID, const CString& strName, const CString& strText,
                            const CString& strAction, const CString& strImage, CControlBase* pPage,
                            int nImageCount = -1, BOOL bOutLink = FALSE, int nItemWidth = 0);
    BOOL InsertItemFromResource(int nItem, int nItemID, const CString& strName, const CString& strText,
                                const CString& strAction, UINT nResourceID, CControlBase* pPage, int nImageCount = -1,
                                BOOL bOutLink = FALSE, int nItemWidth = 0, const CString& strType = u"PNG");
    BOOL InsertItemWithImage(int nItem, int nItemID, const CString& strName, const CString& strText,
                             const CString& strAction, int nImageIndex, CControlBase* pPage, BOOL bOutLink = FALSE,
                             int nItemWidth = 0);
    // Lays the tabs out again, repairs the current and hover index and shows the current page.
    void RefreshItems();
    void SetItemWidth(int nWidth, int nMinWidth, BOOL bRefresh);
    void SetItemHeight(int nHeight, int nMinHeight, BOOL bRefresh);

    HRESULT SetSeparatorImage(const CString& strValue, BOOL bLoading);
    HRESULT SetHoverImage(const CString& strValue, BOOL bLoading);
    HRESULT SetTabButtonImage(const CString& strValue, BOOL bLoading);
    HRESULT SetTabButtonPos(const CString& strValue, BOOL bLoading);
    void ShowItemTooltip(int nItem, const CString& strTooltip);
    void ClearItemTooltip();

    // ---- Reading the model ----
    int GetItemCount() const { return static_cast<int>(m_vecItemInfo.size()); }
    const TabItemInfo* GetItemInfo(int nItem) const;
    CControlBase* GetItemPage(int nItem) const;
    int GetHoverItem() const { return m_nHoverItem; }
    int GetPreviousItem() const { return m_nOldItem; }
    int GetTabType() const { return m_nTabType; }
    int GetTabItemWidth() const { return m_nTabItemWidth; }
    int GetTabItemHeight() const { return m_nTabItemHeight; }
    int GetStripHeight() const { return m_nTabCtrlHeight; }
    int GetStripWidth() const { return m_nTabCtrlWidth; }
    int GetTooltipItem() const { return m_nTipItem; }
    BOOL IsLoaded() const { return m_bInit; }
    BOOL IsSliding() const { return m_bRunTime; }
    CPoint GetSlideOffset() const { return CPoint(m_nAnimateOffsetX, m_nAnimateOffsetY); }
    int GetAnimateCount() const { return m_nAnimateCount; }

protected:
    // The tabs of one "tab" element list, as Load builds them; pages are built (loaded from their
    // element) by this control, left as placeholders by the function tab control.
    struct TabElement {
        int nItemID = 0;
        CString strName;
        CString strAction;
        BOOL bOutLink = FALSE;
        CString strImage;
        int nImageIndex = -1;
        int nImageCount = -1;
        BOOL bVisible = TRUE;
        BOOL bActive = FALSE;
        CString strDivXml;
        BOOL bScroll = FALSE;
        CString strTitle;
    };
    // The attributes of one "tab" element.
    static TabElement ReadTabElement(DuiXmlNode node, int nDefaultId);
    // The tab sizes that the hover image gives before any tab exists.
    void PrepareItemSizes();
    // A new page ("div") named after the tab, with its scroll flag; null without an owning window.
    std::unique_ptr<CControlBase> CreatePage(const CString& strName, BOOL bScroll);
    // One tab of the element at the end: its page built from the element (and its "div" file), its
    // title the page's.
    virtual void AddElementItem(DuiXmlNode tab, const TabElement& element);
    // At the end of a Load that builds: the current page shown, the others hidden.
    virtual void ShowLoadedPages();
    // An image of `nFrames` frames side by side for one of the control's image attributes.
    HRESULT LoadFramedImage(const CString& strValue, int nFrames, std::unique_ptr<Gdiplus::Image>& image,
                            int& nFrameWidth, int& nHeight, BOOL bLoading);
    // A new tab's rect: at the control's left, as wide as given, else as its frame.
    void PlaceNewItem(TabItemInfo& item, int nItemWidth) const;
    // Inserts the tab of an element at the end, with its image as the element gives it.
    void InsertElementItem(const TabElement& element, const CString& strTitle, CControlBase* pPage);
    // The visible flag and "active" of the tab just added at index n.
    void ApplyElementSelection(const TabElement& element, int n);
    // Shows the current tab's page and hides every other one.
    void ShowCurrentPage();
    // After an insertion into a control without a current tab: the new tab nItem becomes current when it
    // may be; else an index waiting for it passes on to the next tab to come.
    void TakeCurrentFromNewItem(int nItem);
    // Whether the tab may become current: shown and no outlink.
    BOOL IsSelectable(int nItem) const;
    // The first tab from nItem on that may become current, else the last one before it; -1 when none.
    int SelectableNear(int nItem) const;
    // A current index past the end becomes the last tab that may be current (-1 when none); a hover
    // index past the end becomes -1.
    void SettleCurrentItem();
    // Removes tab nItem with its page; the indexes of the tabs after it move with them, an index of the
    // tab itself becomes -1. Whether it was the current tab.
    bool RemoveItemAt(int nItem);
    // The tab width (height) again for the strip, without a refresh.
    void RefitItems();
    // The tab layout; `bAll` lays out hidden tabs too and resets every tab button.
    void LayoutItems(bool bAll);
    // The width (height) the tabs take with the given item size and minimum.
    int ComputeItemExtent(int nSize, int nMinSize, int nAvailable) const;
    // The selection after any page work of a derived control: action, outlink, current index, pages,
    // slide, repaint (bUpdate for the repaint's first argument).
    int SelectItem(int nItem, BOOL bNotify, BOOL bUpdate);
    // Puts `pNew` in the place of a page in the child list and in its tab (at the end of the list when
    // `pOld` is not a child) and returns the old page, taken out of the list, for the caller to
    // delete; the dialog forgets it as its focus control.
    std::unique_ptr<CControlBase> ReplacePage(CControlBase* pOld, std::unique_ptr<CControlBase> pNew);
    // Queues a tab's action as an action task.
    void QueueItemAction(int nItem);
    // Paints the strip into rows 0 to 2 and their copy in rows 3 to 5.
    void PaintStrip(CDC& dc, bool bVertical);
    // Draws the tab buttons over the clean rows.
    void PaintTabButtons(bool bVertical);
    // The tooltip of a tab the pointer rests on: the whole title when cut, else its page's tip.
    void UpdateItemTooltip(int nItem);

    int m_nTabType = kHorizontal;
    std::vector<TabItemInfo> m_vecItemInfo;
    std::vector<CRect> m_vecRcSeperator;
    CColor m_clrText{static_cast<ARGB32>(0xE1FFFFFF)};
    CColor m_clrTextHover{static_cast<ARGB32>(0)};
    CColor m_clrTextDown{static_cast<ARGB32>(0)};
    int m_nTabItemWidth = 0;
    int m_nItemWidth = 0;
    int m_nItemWidthMin = 0;
    int m_nTabCtrlHeight = 0;
    int m_nTabItemHeight = 0;
    int m_nItemHeight = 0;
    int m_nItemHeightMin = 0;
    int m_nTabCtrlWidth = 0;
    BOOL m_bInit = FALSE;
    int m_nHoverItem = 0;
    // The current tab; -1 none. Past the end no tab is current yet and the next tab appended that may
    // be current takes the index (a new control's 0, a load passing it over a hidden tab or an outlink).
    int m_nDownItem = 0;
    BOOL m_bAnimateChangeTab = FALSE;
    int m_nOldItem = -1;
    int m_nAnimateCount = 10;
    int m_nAnimateOffsetX = 0;
    int m_nAnimateOffsetY = 0;
    int m_nTabLeftPading = 0;
    int m_nTabRightPading = 0;
    int m_nTabTopPading = 0;
    int m_nTabBottomPading = 0;
    int m_nTabBtnPosCount = 0;
    DuiPositionItem m_posTabBtn[4];
    int m_nImageMode = kImageNormal;
    int m_nWLT = 0;
    int m_nHLT = 0;
    int m_nWRB = 0;
    int m_nHRB = 0;
    BOOL m_bTabTooltip = TRUE;
    int m_nTipItem = -1;
    int m_nSeperatorWidth = -1;
    std::unique_ptr<Gdiplus::Image> m_pImageSeperator;
    int m_nSeperatorImageWidth = 0;
    int m_nSeperatorImageHeight = 0;
    std::unique_ptr<Gdiplus::Image> m_pImageHover;
    int m_nHoverWidth = 0;
    int m_nHoverHeight = 0;
    std::unique_ptr<Gdiplus::Image> m_pImageTabBtn;
    int m_nTabBtnWidth = 0;
    int m_nTabBtnHeight = 0;
    BOOL m_bRunTime = FALSE;  // a slide is running
};
