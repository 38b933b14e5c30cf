/*
 * Runs a tab control whose ordinary pages exist only while their tab is current. A record per tab
 * keeps the tab's XML, the page's file name and the handler's state as JSON; leaving a tab saves
 * the state and swaps the page for an empty placeholder, and entering it builds the page again and
 * gives the state back. Main order and trade query pages are the exception: they are built at
 * loading and stay. Records and tabs share their index, so inserting and deleting must keep both
 * lists in step; a tab may lack a record, hence the range checks.
 */
#include "shell/FunctionTabCtrl.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/SkinAccess.h"
#include "platform/Wnd.h"
#include "service/ServiceJson.h"
#include "shell/MainMessages.h"

namespace {

constexpr char16_t kNewPageTitle[] = u"新分頁";
constexpr char16_t kNewPageImage[] = u"skin:IDB_TAB_EDIT";
// Titles longer than this many characters may take a wider tab image from the skin.
constexpr int kShortTitleLength = 4;

}  // namespace

CFunctionTabCtrl::CFunctionTabCtrl(HWND hWnd, CDuiObject* pParent) : CDuiTabCtrl(hWnd, pParent) {}

CFunctionTabCtrl::~CFunctionTabCtrl() = default;

// ---- Views and pages -----------------------------------------------------------------------------------

CFunctionTabCtrl::ViewKind CFunctionTabCtrl::GetViewKind(int nItem) const {
    // A tab without a record counts as kNone, the ordinary kind, so callers that go on to use the
    // record must check the range themselves.
    if (nItem < 0 || nItem >= static_cast<int>(m_vecRecords.size())) return ViewKind::kNone;
    const CString& page = m_vecRecords[static_cast<size_t>(nItem)].pageXml;
    if (page == kMainOrderView) return ViewKind::kMainOrder;
    if (page == kStockTradeQueryView || page == kFoTradeQueryView) return ViewKind::kTradeQuery;
    return ViewKind::kNone;
}

void CFunctionTabCtrl::PostMainOrderNotice(bool bEnter) {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd()) return;
    // Posted, not sent: the main window handles the notice later, from its message queue, and the
    // tab change does not wait for it.
    main->PostMessage(bEnter ? WM_QV_EMBEDDED_ORDER_ENTER : WM_QV_EMBEDDED_ORDER_LEAVE, 0, 0);
}

CControlBase* CFunctionTabCtrl::GetContentPanel(CControlBase* pPage) {
    if (!pPage) return nullptr;
    for (const auto& child : pPage->GetControls()) {
        // The first "div" child is the content; other children, such as the background "rect" that
        // SetItemXml writes before it, are passed over.
        if (DuiTagEquals(child->GetClassName(), u"div")) return child.get();
    }
    return nullptr;
}

BOOL CFunctionTabCtrl::IsPageBuilt(int nItem) const {
    auto* panel = dynamic_cast<CDuiPanel*>(GetItemPage(nItem));
    // A page that is no CDuiPanel, or a tab with no page at all, also reports FALSE.
    return panel && panel->IsLoaded();
}

void CFunctionTabCtrl::LoadItemPage(CControlBase* pPage, DuiXmlNode tabElement, const CString& strDivXml) {
    if (!pPage) return;
    // While it loads, the page stands outside the control: a placeholder holds its place in the
    // child list and in its tab.
    std::unique_ptr<CControlBase> created = CreateControl(u"div");
    CControlBase* placeholder = created.get();
    if (placeholder) placeholder->SetVisible(FALSE);
    // `page` owns the control while it loads, which keeps the raw pointer pPage valid. If no
    // placeholder could be created, `page` is null and the page loads in its place in the control.
    std::unique_ptr<CControlBase> page = placeholder ? ReplacePage(pPage, std::move(created)) : nullptr;
    if (auto* panel = dynamic_cast<CDuiPanel*>(pPage)) {
        panel->Load(tabElement, TRUE);
        if (!strDivXml.IsEmpty()) panel->LoadXmlFile(strDivXml);
    } else {
        pPage->Load(tabElement, TRUE);
    }
    if (page) {
        // Puts the loaded page back where it was and destroys the placeholder that ReplacePage
        // returns.
        ReplacePage(placeholder, std::move(page)).reset();
    }
}

bool CFunctionTabCtrl::BuildPageFromRecord(int nItem) {
    if (nItem < 0 || nItem >= static_cast<int>(m_vecRecords.size())) return false;
    CControlBase* page = GetItemPage(nItem);
    if (!page) return false;
    DuiXmlDocument doc;
    if (!doc.LoadString(m_vecRecords[static_cast<size_t>(nItem)].tabXml)) return false;
    DuiXmlNode tab = doc.Child(u"tab");
    // The tab's own "div" attribute names a further file to load into the page. It is not the
    // "xml" attribute of the child "div", which the record keeps as pageXml.
    LoadItemPage(page, tab, tab.Attribute(u"div").Value());
    return true;
}

void CFunctionTabCtrl::RestoreHandlerState(int nItem) {
    if (nItem < 0 || nItem >= static_cast<int>(m_vecRecords.size())) return;
    // The handler belongs to the page's content, so this must follow BuildPageFromRecord; on an
    // unbuilt placeholder there is no content and nothing is restored.
    CControlBase* content = GetContentPanel(GetItemPage(nItem));
    CDuiHandler* handler = content ? content->GetDuiHandler() : nullptr;
    if (!handler) return;
    const std::string& state = m_vecRecords[static_cast<size_t>(nItem)].state;
    rapidjson::Document doc;
    // An empty or broken text reaches the handler as an empty object.
    if (!ParseJson(state, doc)) doc.SetObject();
    handler->LoadState(doc);
}

// ---- Loading -------------------------------------------------------------------------------------------

void CFunctionTabCtrl::AddElementItem(DuiXmlNode tab, const TabElement& element) {
    // The page waits, unbuilt, until its tab is entered.
    std::unique_ptr<CControlBase> created = CreatePage(element.strName, element.bScroll);
    if (created) created->ShowControl(FALSE);
    CControlBase* page = AddControl(std::move(created));
    InsertElementItem(element, element.strTitle, page);
    TabPageRecord record;
    // The tab's XML is kept as text because the page is built from it later, and again on later
    // visits, when the node given here need not exist any more.
    record.tabXml = tab.SaveAsDocument();
    record.pageXml = tab.Child(u"div").Attribute(u"xml").Value();
    m_vecRecords.push_back(std::move(record));
}

void CFunctionTabCtrl::ShowLoadedPages() {
    for (int i = 0; i < GetItemCount(); ++i) {
        CControlBase* page = GetItemPage(i);
        if (!page) continue;
        const bool hasRecord = i < static_cast<int>(m_vecRecords.size());
        if (i == GetSelectItem()) {
            if (hasRecord) BuildPageFromRecord(i);
            // View pages that are not selected are built here as well, hidden, because
            // SetSelectItem does not build them on entry. A hidden main order page is also
            // reported to the main window as left.
            page->ShowControl(TRUE);
        } else if (hasRecord && GetViewKind(i) != ViewKind::kNone) {
            BuildPageFromRecord(i);
            if (GetViewKind(i) == ViewKind::kMainOrder) PostMainOrderNotice(false);
            page->ShowControl(FALSE);
        } else {
            page->ShowControl(FALSE);
        }
    }
}

// ---- Selection -----------------------------------------------------------------------------------------

int CFunctionTabCtrl::SetSelectItem(int nItem) {
    const int old = GetSelectItem();
    // Selecting the current tab again must stop here, or its page would be torn down and rebuilt.
    // With three tabs, -1 and 3 are refused as well; the result is the unchanged index.
    if (nItem == old || nItem < 0 || nItem >= GetItemCount()) return old;
    const int records = static_cast<int>(m_vecRecords.size());
    // Choosing an outlink tab neither saves nor replaces the old page; the call goes straight to
    // SelectItem.
    if (!GetItemInfo(nItem)->bOutLink) {
        // Leaving the old page.
        if (old >= 0 && old < records) {
            const ViewKind kind = GetViewKind(old);
            if (kind == ViewKind::kMainOrder) {
                PostMainOrderNotice(false);
            } else if (kind == ViewKind::kNone) {
                TabPageRecord& record = m_vecRecords[static_cast<size_t>(old)];
                CControlBase* oldPage = GetItemPage(old);
                CControlBase* content = GetContentPanel(oldPage);
                // The state is taken before the page is replaced, because the handler is destroyed
                // with it. A page without a handler leaves the stored state as it was.
                if (CDuiHandler* handler = content ? content->GetDuiHandler() : nullptr) {
                    rapidjson::Document doc;
                    doc.SetObject();
                    handler->SaveState(doc, doc.GetAllocator());
                    rapidjson::StringBuffer buffer;
                    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                    doc.Accept(writer);
                    record.state.assign(buffer.GetString(), buffer.GetSize());
                }
                if (oldPage) {
                    DuiXmlDocument stored;
                    stored.LoadString(record.tabXml);
                    DuiXmlNode tab = stored.Child(u"tab");
                    // The placeholder takes its name and scrolling from the record, so the next
                    // build starts from the same kind of page. If it cannot be created, the old
                    // page stays.
                    if (std::unique_ptr<CControlBase> placeholder =
                            CreatePage(tab.Attribute(u"name").Value(), tab.Attribute(u"scroll").Value() == u"1")) {
                        // The old page goes with its handlers; the placeholder waits for the next visit.
                        ReplacePage(oldPage, std::move(placeholder)).reset();
                    }
                }
            }
        }
        // Entering the new one.
        if (nItem < records) {
            // A view page is already built, so entering it needs at most the main order notice; an
            // ordinary page is built first and then given its state.
            const ViewKind kind = GetViewKind(nItem);
            if (kind == ViewKind::kMainOrder) PostMainOrderNotice(true);
            if (kind == ViewKind::kNone) {
                BuildPageFromRecord(nItem);
                RestoreHandlerState(nItem);
            }
        }
    }
    // The selection moves last: while the pages were exchanged, GetSelectItem still named the old
    // tab.
    return SelectItem(nItem, TRUE, FALSE);
}

// ---- Deleting ------------------------------------------------------------------------------------------

void CFunctionTabCtrl::DeleteItem(int nItem) {
    if (nItem < 0 || nItem >= GetItemCount()) return;
    const bool current = RemoveItemAt(nItem);
    // Erased before any further lookup, so that the indices agree again: after tab 1 of four is
    // deleted, the former tab 2 is number 1 in both lists, and GetViewKind below reads the right
    // record.
    if (nItem < static_cast<int>(m_vecRecords.size())) m_vecRecords.erase(m_vecRecords.begin() + nItem);

    // The tab that takes the current one's place (never an outlink or a hidden tab) gets its page
    // rebuilt from its record; a view page is built already, and building it again would make its
    // content twice.
    int rebuilt = -1;
    if (current) {
        m_nDownItem = SelectableNear(nItem);
        if (m_nDownItem >= 0 && GetViewKind(m_nDownItem) == ViewKind::kNone && BuildPageFromRecord(m_nDownItem)) {
            rebuilt = m_nDownItem;
        }
    }
    RefitItems();
    RefreshItems();
    // The state goes back in after the tabs have been fitted and refreshed, and only if the page
    // was really rebuilt.
    if (rebuilt != -1) RestoreHandlerState(rebuilt);
}

// ---- A tab turned into a page of a file ----------------------------------------------------------------

BOOL CFunctionTabCtrl::SetItemXml(const CString& strXmlFile, int nItem) {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (CControlBase* page = GetItemPage(i)) page->ShowControl(FALSE);
    }
    if (nItem >= 0 && nItem < GetItemCount()) {
        CString title = kNewPageTitle;
        DuiXmlDocument file;
        if (DuiLoadSkinXml(file, strXmlFile)) {
            // The title comes from the file's root "div"; a file that cannot be loaded or has no
            // title leaves the default one.
            CString fileTitle = file.Child(u"div").Attribute(u"title").Value();
            if (!fileTitle.IsEmpty()) title = fileTitle;
        }
        m_vecItemInfo[static_cast<size_t>(nItem)].strText = title;

        const bool longTitle = title.GetLength() > kShortTitleLength;
        CString image = kNewPageImage;
        if (longTitle) {
            CString key;
            // A title of six characters looks up the skin string "TabWidth_6"; if that holds "X",
            // the image becomes "skin:X". Without such a string the default image stays.
            key.Format(u"%s_%d", u"TabWidth", title.GetLength());
            CString wide = DuiSkinString(key);
            if (!wide.IsEmpty()) image.Format(u"skin:%s", wide);
        }

        // Fills the gap with empty records when the tab had none, so that the index below is
        // valid.
        if (nItem >= static_cast<int>(m_vecRecords.size())) m_vecRecords.resize(static_cast<size_t>(nItem) + 1);
        TabPageRecord& record = m_vecRecords[static_cast<size_t>(nItem)];
        // Builds the same form of tab XML as a loaded tab has, so BuildPageFromRecord can use it
        // on later visits. The title, image and file name are escaped, since a quote or "&" in
        // them would break the text.
        CString text = u"<tab image=\"" + DuiXmlEscapeAttribute(image) + u"\" title=\"" + DuiXmlEscapeAttribute(title) +
                       u"\" pos=\"0, 25, -0, -0\"><rect pos=\"0,0,-0,-0\" color=\"5B6164\"/><div "
                       u"pos=\"1,1,-1,-1\" xml=\"" +
                       DuiXmlEscapeAttribute(strXmlFile) + u"\"/></tab>";
        DuiXmlDocument tabDoc;
        tabDoc.LoadString(text);
        record.tabXml = tabDoc.SaveText();
        // Kept unescaped, because GetViewKind compares it directly with the view names.
        record.pageXml = strXmlFile;

        CControlBase* oldPage = GetItemPage(nItem);
        if (std::unique_ptr<CControlBase> created =
                CreatePage(m_vecItemInfo[static_cast<size_t>(nItem)].strName, FALSE)) {
            CControlBase* page = created.get();
            // Only the current tab's page is loaded now; another tab gets an empty page that
            // SetSelectItem builds on entry. The new page is not in the control yet, so it loads
            // outside it, as LoadItemPage arranges with its placeholder.
            if (nItem == m_nDownItem) {
                DuiXmlNode tab = tabDoc.Child(u"tab");
                if (auto* panel = dynamic_cast<CDuiPanel*>(page)) {
                    panel->Load(tab, TRUE);
                    CString div = tab.Attribute(u"div").Value();
                    if (!div.IsEmpty()) panel->LoadXmlFile(div);
                }
            }
            if (oldPage) {
                std::unique_ptr<CControlBase> old = ReplacePage(oldPage, std::move(created));
                if (longTitle) SetItemImage(nItem, image);
                old.reset();
            } else {
                AddControl(std::move(created));
                // With no old page to replace, the tab has to be linked to its new page by hand;
                // AddControl is given the page alone, not the tab.
                m_vecItemInfo[static_cast<size_t>(nItem)].pPage = page;
                if (longTitle) SetItemImage(nItem, image);
            }
        }
    }
    RefreshItems();
    return TRUE;
}

void CFunctionTabCtrl::SetItemImage(int nItem, CString strImage) {
    if (nItem < 0 || nItem >= GetItemCount()) return;
    TabItemInfo& item = m_vecItemInfo[static_cast<size_t>(nItem)];
    if (strImage.Left(5) == u"skin:") strImage = DuiSkinValue(strImage);
    // An empty name removes the image, while an image that fails to load leaves the old one and
    // its sizes in place.
    if (strImage.IsEmpty()) {
        item.pImage.reset();
    } else if (std::unique_ptr<Gdiplus::Image> image; DuiLoadSkinImage(strImage, m_nImageEcm, image) && image) {
        item.pImage = std::move(image);
        item.nItemHeight = static_cast<int>(item.pImage->GetHeight());
        // The image holds the tab's states side by side: 120 pixels with three states make a tab
        // 40 wide. The lower bound of 1 prevents a division by zero when no count is set.
        item.nItemWidth = static_cast<int>(item.pImage->GetWidth()) / std::max(1, item.nImageCount);
    }
    // An item that has no width of its own takes the control's hover width. Just this tab's right
    // edge moves here; the tabs after it keep their places.
    const int width = item.nItemWidth != 0 ? item.nItemWidth : m_nHoverWidth;
    item.rc.right = item.rc.left + width;
    m_bUpdate = FALSE;
}
