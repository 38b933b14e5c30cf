// CDuiLoginAnnouncement ("announcement"): the announcement list of the login window. A framed box with
// a title row ("公告訊息" and "日期") over a scrolling list, a slider pane named "panel.announcement"
// whose items come from the skin file "sliderpane_announcemect". The panel builds all its parts itself,
// so a skin only places the tag; a child element named after a part restyles that part, any other
// child adds a control.
//
// FillLoginAnnouncements is the login window's side: it lists the announcements the service gave
// (one item each, newest first as the service client keeps them), and a press on an item tells the
// login window that the announcement was opened (WM_TP_ANNOUNCEMENT_OPENED with its id and kind).
#pragma once

#include <vector>

#include "dui/core/DuiPanel.h"
#include "service/ZRN.h"
#include "shell/SliderPane.h"

class CDuiLoginAnnouncement : public CDuiPanel {
    DUI_DECLARE_CLASS(u"announcement", CDuiPanel)

public:
    CDuiLoginAnnouncement(HWND hWnd, CDuiObject* pParent);
    ~CDuiLoginAnnouncement() override;

    // "title_height" moves the title area's bottom and the list's top; "title_clr" colours both title
    // texts. Any other attribute the panel does not take is refused.
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // Child elements first (restyling the parts or adding controls), then the attributes in document
    // order, then the layout.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;

    CSliderPane* GetList() const { return m_pList; }
    CControlBase* GetTitleArea() const { return m_pTitleArea; }
    int GetTitleHeight() const { return m_nTitleHeight; }

    // The names of the built-in parts.
    static constexpr const char16_t* kListName = u"panel.announcement";

private:
    int m_nTitleHeight = 29;
    CControlBase* m_pTitleArea = nullptr;  // children, owned there
    CSliderPane* m_pList = nullptr;
};

// One listed announcement: the item control and what opening it reports.
class LoginAnnouncementItem : public SliderPaneItem {
public:
    explicit LoginAnnouncementItem(CControlBase* pControl) : SliderPaneItem(pControl) {}
    CString id;
    CString kind;  // the announcement's "c": "2" is not listed again once read
};

// Lists `notices` in the panel's list, reusing the items it listed before: "item.title" gets the
// title, "item.date" the date part of the publication time. A press on an item posts
// WM_TP_ANNOUNCEMENT_OPENED (heap id, heap kind) to `loginWindow`.
void FillLoginAnnouncements(CDuiLoginAnnouncement& panel, const std::vector<ZRN::_notice>& notices, HWND loginWindow);

// The first announcement panel inside a control tree, depth first; null when there is none.
CDuiLoginAnnouncement* FindLoginAnnouncement(const std::vector<std::unique_ptr<CControlBase>>& controls);
