// CSliderPane ("slider_pane"): a scrolling panel of like items, each item a "div" built from one
// template. Built items are pooled: the code that fills the pane (the owner of the view) releases items
// it no longer shows into a free queue, and the pane hands those out again before it builds a new one,
// so that a long list is shown with a few controls. The pane measures the item size from the template,
// builds "item-count" items at load, shows a hover and a selection marker inside the items, reports
// presses through callbacks, swaps items while one is dragged and draws the dragged one under the
// cursor.
//
// The pane never places its items: an item's place is the "pos" of its control, which the filling
// code sets. The filling code holds GetLock() whenever it changes the item lists from another thread;
// the pane holds it while it draws.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <vector>

#include "dui/core/DuiPanel.h"

// The filling code's object for one item. The pane reads only its control and deletes the objects it
// holds (displayed and queued) when it is destroyed.
class SliderPaneItem {
public:
    explicit SliderPaneItem(CControlBase* pControl = nullptr) : control(pControl) {}
    virtual ~SliderPaneItem() = default;
    SliderPaneItem(const SliderPaneItem&) = delete;
    SliderPaneItem& operator=(const SliderPaneItem&) = delete;

    CControlBase* control;  // a child of the pane, owned there
};

// The one-pixel frame a pane draws around itself while a dragged page may be dropped on it.
void DrawPaneDropFrame(CDC& dc, const CRect& rc);

class CSliderPane : public CDuiPanel {
    DUI_DECLARE_CLASS(u"slider_pane", CDuiPanel)

public:
    CSliderPane(HWND hWnd, CDuiObject* pParent);
    ~CSliderPane() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    BOOL DrawSubControls(CDC& dc, CRect rcUpdate) override;
    BOOL OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) override;
    BOOL OnRButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    // While the pane or a control holding it has the focus, the keys of a list (a pane with "tabstop"
    // is a place of the keyboard): Up, Down, Page Up, Page Down, Home and End make another displayed
    // item the current one (its selection marker shown, scrolled into view), Enter presses the current
    // item as a click does (OnItemClick).
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnControlTimer() override;
    // The panel's children, then the template is found, measured and taken out, and the first
    // "item-count" items are built.
    BOOL LoadChildControls(CRect rc, DuiXmlNode node) override;

    // One item: the oldest released one when there is one, else a new "div" from the template (null
    // when none can be made). Appended to the items in use (and its object to the item objects).
    CControlBase* AcquireItem();
    // The displayed items' objects, in display order: a copy to walk while items are given back.
    std::vector<SliderPaneItem*> DisplayedItems() const;
    // Gives a displayed item back: its object leaves the item objects for the free queue, its control
    // leaves the items in use and is hidden (it stays a child of the pane for the next AcquireItem).
    void ReleaseItem(SliderPaneItem* pItem);
    // Exchanges the places ("pos") of two displayed items and their entries in the item objects.
    void SwapItems(int nFirst, int nSecond);
    // Shows the selection marker ("item-bk-name") of that item, hiding the previous one; the item is the
    // current one of the keys.
    void SelectItem(CControlBase* pItem);
    CControlBase* GetCurrentItem() const { return m_current.Get(); }
    // Shows the hover marker ("item-hover") of the item under the point (window coordinates).
    void UpdateHoverItem(CPoint point);
    // The displayed item under a point in window coordinates; null when none.
    SliderPaneItem* HitItem(CPoint point);
    // The same for a point in content coordinates (window coordinates plus the scroll offsets).
    SliderPaneItem* HitItemInContent(CPoint point);

    std::mutex& GetLock() { return m_lock; }
    int GetDirection() const { return m_nDirection; }
    int GetItemWidth() const { return m_nItemWidth; }
    int GetItemHeight() const { return m_nItemHeight; }
    int GetItemCount() const { return m_nItemCount; }
    BOOL IsFitItemSize() const { return m_bFitItemSize; }
    int GetSpace() const { return m_nSpace; }
    const CString& GetTemplateName() const { return m_strTemplate; }
    const CString& GetTemplateXml() const { return m_strTemplateXml; }
    CControlBase* GetSelectedMarker() const { return m_selected.Get(); }
    CControlBase* GetHoverMarker() const { return m_hover.Get(); }
    // The number of item controls the pane has built since it was created.
    int GetBuiltItemCount() const { return m_nBuilt; }

    // ---- What the filling code reaches directly ----
    std::vector<CControlBase*> m_vecItemsInUse;               // controls handed out, in the order acquired
    std::queue<std::unique_ptr<SliderPaneItem>> m_freeItems;  // released objects, oldest first
    std::vector<std::unique_ptr<SliderPaneItem>> m_vecItems;  // one per displayed item, in display order
    std::list<SliderPaneItem*> m_listReserved;                // free for the filling code; not owned
    std::map<int, SliderPaneItem*> m_mapReserved;             // free for the filling code; not owned
    // The filling code's object for a new item control, handed to the pane.
    std::function<std::unique_ptr<SliderPaneItem>(CControlBase*)> OnItemCreated;
    std::function<void(int, int)> OnItemsSwapped;
    std::function<void(CControlBase*)> OnItemClick;
    std::function<void(CControlBase*)> OnItemRClick;
    BOOL m_bDragging = FALSE;
    int m_nDragIndex = -1;

protected:
    // Shows `marker` as the current one of `current`, hiding the one it replaces.
    void ShowMarker(CControlBase* marker, DuiObjectRef<CControlBase>& current);
    // The area an item answers to: its rect less the scroll bar strip along the scrolling direction.
    CRect ItemArea(CControlBase* pControl) const;
    // Every displayed control in display order: the item objects' controls, then items in use
    // without an object.
    std::vector<CControlBase*> DisplayedControls() const;
    void UpdateHoverAt(CPoint contentPoint);
    // Scrolls the pane (vertical panes) so that the item shows whole.
    void ScrollItemIntoView(CControlBase* pItem);

    int m_nDirection = 0;  // 0 vertical, 1 horizontal
    CString m_strTemplate = u"template";
    int m_nItemWidth = 0;
    int m_nItemHeight = 0;
    // The template element, held as a document of its own: the skin's document is gone once the pane
    // has loaded, and items are built long after.
    std::unique_ptr<DuiXmlDocument> m_templateDoc;
    CString m_strTemplateXml;
    int m_nItemCount = 0;
    BOOL m_bFitItemSize = FALSE;
    int m_nSpace = 0;
    CString m_strItemBkName;
    CString m_strItemHover;
    DuiObjectRef<CControlBase> m_selected;  // the selection marker shown: a descendant of an item
    DuiObjectRef<CControlBase> m_hover;     // the hover marker shown: a descendant of an item
    DuiObjectRef<CControlBase> m_current;   // the item the keys move from and Enter presses
    CPoint m_ptLastMove;                    // the last point OnMouseMove saw (window coordinates)
    std::mutex m_lock;
    BOOL m_bRedraw = FALSE;
    int m_nBuilt = 0;
};
