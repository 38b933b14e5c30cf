// CFunctionTabCtrl ("functabctrl"): the tab control of the application's function pages. Its pages
// are built lazily from the XML it keeps for every tab: only the current tab's page and the pages of
// the three view tabs (the plug-in modules' order and trade-query views) exist as built panels. A page
// that is left is torn down after its content panel's handler has written its state as JSON text; a
// page that is entered again is rebuilt from the stored tab XML and its handler gets that state back,
// so a page keeps what its handler holds across tab changes. View pages are built once.
//
// Entering the main-order view posts 1241 to the application's main window, leaving it 1242.
// Everything else (drawing, input, tab buttons, animation, tooltips) is the tab control's.
#pragma once

#include <string>
#include <vector>

#include "dui/controls/DuiTabCtrl.h"

// What the control keeps for tab i.
struct TabPageRecord {
    CString tabXml;     // the "tab" element as a document of its own
    CString pageXml;    // "xml" of the element's first "div" child
    std::string state;  // the content handler's state (compact JSON) when the page was last left
};

class CFunctionTabCtrl : public CDuiTabCtrl {
    DUI_DECLARE_CLASS(u"functabctrl", CDuiTabCtrl)

public:
    // The pages of the plug-in modules' views; the first is the main-order view.
    static constexpr const char16_t* kMainOrderView = u"view_main_order";
    static constexpr const char16_t* kStockTradeQueryView = u"view_stock_trade_query";
    static constexpr const char16_t* kFoTradeQueryView = u"view_fo_trade_query";

    CFunctionTabCtrl(HWND hWnd, CDuiObject* pParent);
    ~CFunctionTabCtrl() override;

    void DeleteItem(int nItem) override;
    using CDuiTabCtrl::SetSelectItem;
    // Saves and tears down the page left, builds the page entered, then selects as the tab control
    // does (repainting without marking the strip out of date).
    int SetSelectItem(int nItem) override;
    // Tab nItem becomes a new page showing the file: its title from the file's "div", its image
    // "skin:IDB_TAB_EDIT" (or the skin's wider image for a long title).
    BOOL SetItemXml(const CString& strXmlFile, int nItem) override;
    // Builds `pPage` (one of the control's pages) from a tab element and its "div" file.
    virtual void LoadItemPage(CControlBase* pPage, DuiXmlNode tabElement, const CString& strDivXml);

    // The tab's own image from a file or a "skin:" key; its width follows the image.
    void SetItemImage(int nItem, CString strImage);

    const std::vector<TabPageRecord>& GetRecords() const { return m_vecRecords; }
    // Whether tab nItem has a built page (loaded from its element).
    BOOL IsPageBuilt(int nItem) const;
    // The content panel of a page: its first child whose class is "div"; null when none.
    static CControlBase* GetContentPanel(CControlBase* pPage);

protected:
    // Loading: each tab gets a record and an unbuilt page; at the end only the current page and the
    // view pages are built.
    void AddElementItem(DuiXmlNode tab, const TabElement& element) override;
    void ShowLoadedPages() override;

private:
    enum class ViewKind { kNone, kMainOrder, kTradeQuery };
    ViewKind GetViewKind(int nItem) const;
    // Posts 1241 (entering) or 1242 (leaving) to the application's main window.
    static void PostMainOrderNotice(bool bEnter);
    // Builds tab nItem's page from its record; false without one.
    bool BuildPageFromRecord(int nItem);
    // The stored state handed to the page's content handler.
    void RestoreHandlerState(int nItem);

    std::vector<TabPageRecord> m_vecRecords;
};
