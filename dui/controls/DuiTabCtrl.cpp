/*
 * Runs a strip of tabs and the child pages behind them: it loads tabs from skin XML, lays them out
 * in a row or a column, paints the strip, switches pages and can slide from the old page to the
 * new one. A load reads the attributes, fixes the sizes, then adds page and tab record one pair
 * after another. The current, hover, old and tooltip tabs are plain indexes into the tab list, so
 * an insertion or a deletion has to shift all four. Clearing m_bUpdate marks the strip picture as
 * out of date; the next draw then paints the normal, hover and current looks in advance and copies
 * from them. A selection notifies the parent before the pages change, and that handler may destroy
 * the control, so a weak token is checked afterwards.
 */
#include "dui/controls/DuiTabCtrl.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiActions.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinParsers.h"
#include "platform/CodePage.h"

// The control factory makes CDuiTabCtrl from its tag.
DUI_REGISTER_CONTROL(CDuiTabCtrl);

namespace {

// SaveState and LoadState both make their key here, so a name that is written is found again under
// the same bytes.
std::string AnsiText(const CString& text) { return WideToAnsi(text.View()); }

// "1", "true" or an empty value: visible.
BOOL IsVisibleValue(const CString& strValue) { return strValue.IsEmpty() || strValue == u"1" || strValue == u"true"; }

Gdiplus::RectF RectFOf(int x, int y, int width, int height) {
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                          static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height));
}

// A null image measures 0, so a picture that failed to load gives zero sizes without a separate
// test at the callers.
int WidthOf(Gdiplus::Image* image) { return image ? static_cast<int>(image->GetWidth()) : 0; }
int HeightOf(Gdiplus::Image* image) { return image ? static_cast<int>(image->GetHeight()) : 0; }

// The words of "tab-type" and "tabimg-mode".
constexpr DuiWord<int> kTabTypeWords[] = {{u"horizontal", CDuiTabCtrl::kHorizontal},
                                          {u"vertical", CDuiTabCtrl::kVertical}};
// In the extrude mode a horizontal strip stretches a tab's own picture to the tab's width. The
// normal mode takes the shared picture's frame by the tab's index, the mid mode by the look being
// painted.
constexpr DuiWord<int> kImageModeWords[] = {
    {u"normal", CDuiTabCtrl::kImageNormal}, {u"extrude", CDuiTabCtrl::kImageExtrude}, {u"mid", CDuiTabCtrl::kImageMid}};

}  // namespace

CDuiTabCtrl::CDuiTabCtrl(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    m_uAlignment = DUI_ALIGN_CENTER;
    m_uVAlignment = DUI_VALIGN_MIDDLE;
    // The mid mode reads one frame of the shared picture for each look: normal, hover and current.
    SetImageCount(3);
}

CDuiTabCtrl::~CDuiTabCtrl() = default;

// ---- Container -----------------------------------------------------------------------------------------

bool CDuiTabCtrl::OnChildMessage(CControlBase*, const DuiEvent&) { return false; }

// The rectangle goes up with FALSE, so a parent that treats the flag as this method does will not
// mark this control's picture as out of date because a child changed.
LRESULT CDuiTabCtrl::OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) {
    if (bUpdate && pControl) pControl->SetUpdate(FALSE);
    if (m_pParent) m_pParent->OnControlUpdate(rect, FALSE, this);
    return 0;
}

// ---- Attributes ----------------------------------------------------------------------------------------

HRESULT CDuiTabCtrl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // The base class has the first say: a name it accepts never reaches the tables below, and a
    // negative result passes the name on.
    if (hr >= 0) return hr;

    using A = DuiAttributes<CDuiTabCtrl>;
    using enum DuiAttributeResult;
    // The attributes of the tabs' looks: once one is set, every look is painted again. The strip's and
    // the tabs' sizes and paddings are in pixels at 96 DPI, scaled for the display.
    static constexpr A::Row kLooks[] = {
        A::ScaledExtent<u"item-width", &CDuiTabCtrl::m_nItemWidth>(),
        A::ScaledExtent<u"item-width-min", &CDuiTabCtrl::m_nItemWidthMin>(),
        A::ScaledExtent<u"item-height", &CDuiTabCtrl::m_nItemHeight>(),
        A::ScaledExtent<u"item-height-min", &CDuiTabCtrl::m_nItemHeightMin>(),
        A::ScaledExtent<u"tab-height", &CDuiTabCtrl::m_nTabCtrlHeight>(),
        A::ScaledExtent<u"tab-width", &CDuiTabCtrl::m_nTabCtrlWidth>(),
        A::ScaledExtent<u"tab-left-pading", &CDuiTabCtrl::m_nTabLeftPading>(),
        A::ScaledExtent<u"tab-right-pading", &CDuiTabCtrl::m_nTabRightPading>(),
        A::ScaledExtent<u"tab-top-pading", &CDuiTabCtrl::m_nTabTopPading>(),
        A::ScaledExtent<u"tab-bottom-pading", &CDuiTabCtrl::m_nTabBottomPading>(),
        A::Int<&CDuiTabCtrl::m_nAnimateCount, kLoading>(u"animate-count"),
        A::Int<&CDuiTabCtrl::m_nWLT, kLoading>(u"width-lt"),
        A::Int<&CDuiTabCtrl::m_nHLT, kLoading>(u"height-lt"),
        A::Int<&CDuiTabCtrl::m_nWRB, kLoading>(u"width-rb"),
        A::Int<&CDuiTabCtrl::m_nHRB, kLoading>(u"height-rb"),
        A::Int<&CDuiTabCtrl::m_nSeperatorWidth, kLoading>(u"img-sep-width"),
        A::Choice<&CDuiTabCtrl::m_nTabType, kTabTypeWords>(u"tab-type"),
        A::Choice<&CDuiTabCtrl::m_nImageMode, kImageModeWords>(u"tabimg-mode"),
        A::Color<&CDuiTabCtrl::m_clrText>(u"crtext"),
        A::Color<&CDuiTabCtrl::m_clrTextHover>(u"crhover"),
        A::Color<&CDuiTabCtrl::m_clrTextDown>(u"crpush"),
    };
    hr = A::Apply(kLooks, *this, strName, strValue, bLoading);
    // E_FAIL passes the name on to the second table. Any other result counts as a change of the
    // looks, even when the value is the same as before.
    if (hr != E_FAIL) {
        m_bUpdate = FALSE;
        return hr;
    }
    // These rows do not clear m_bUpdate here. The image setters do it themselves in
    // LoadFramedImage, the flags are not part of the picture, and the button position is taken up
    // by the next LayoutItems.
    static constexpr A::Row kRows[] = {
        A::Call<&CDuiTabCtrl::SetSeparatorImage>(u"img-sep"),
        A::Call<&CDuiTabCtrl::SetHoverImage>(u"img-hover"),
        A::Call<&CDuiTabCtrl::SetTabButtonImage>(u"img-tabbtn"),
        A::Call<&CDuiTabCtrl::SetTabButtonPos>(u"tabbtnpos"),
        A::Flag<&CDuiTabCtrl::m_bAnimateChangeTab, kLoading>(u"animate"),
        A::Flag<&CDuiTabCtrl::m_bTabTooltip, kLoading>(u"tab-tip"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// The frames lie side by side, so the width is divided and the height is kept: a picture 120 wide
// with 4 frames gives frames 30 wide. A failed load leaves the image null and both sizes 0.
// Success returns bLoading itself, 0 or 1, and both pass an hr >= 0 test.
HRESULT CDuiTabCtrl::LoadFramedImage(const CString& strValue, int nFrames, std::unique_ptr<Gdiplus::Image>& image,
                                     int& nFrameWidth, int& nHeight, BOOL bLoading) {
    image = LoadDuiImageValue(strValue, m_nImageEcm);
    nFrameWidth = WidthOf(image.get()) / nFrames;
    nHeight = HeightOf(image.get());
    // Cleared after a failed load too, because the former picture is already gone.
    m_bUpdate = FALSE;
    return image ? bLoading : E_FAIL;
}

HRESULT CDuiTabCtrl::SetSeparatorImage(const CString& strValue, BOOL bLoading) {
    return LoadFramedImage(strValue, 1, m_pImageSeperator, m_nSeperatorImageWidth, m_nSeperatorImageHeight, bLoading);
}

HRESULT CDuiTabCtrl::SetHoverImage(const CString& strValue, BOOL bLoading) {
    // Frame 0 is laid over the hover look and frame 1 over the current one; the normal look gets
    // none.
    return LoadFramedImage(strValue, 2, m_pImageHover, m_nHoverWidth, m_nHoverHeight, bLoading);
}

HRESULT CDuiTabCtrl::SetTabButtonImage(const CString& strValue, BOOL bLoading) {
    // The frame is chosen by the tab's nButtonState: 0 at rest, 1 under the pointer, 2 pressed.
    // PaintTabButtons limits the state to 0 .. 3 to stay within these four.
    return LoadFramedImage(strValue, 4, m_pImageTabBtn, m_nTabBtnWidth, m_nTabBtnHeight, bLoading);
}

HRESULT CDuiTabCtrl::SetTabButtonPos(const CString& strValue, BOOL bLoading) {
    if (strValue.IsEmpty()) return E_FAIL;
    // With fewer than two items read, LayoutItems puts the button at its default place near the
    // tab's right edge.
    m_nTabBtnPosCount = ParsePosItems(strValue, m_posTabBtn, 4);
    return bLoading;
}

// ---- Loading -------------------------------------------------------------------------------------------

void CDuiTabCtrl::PrepareItemSizes() {
    // Has to run after the attributes are read and before the first tab goes in, because
    // InsertItem lays the tabs out with these sizes.
    m_nTabItemWidth = m_nItemWidth;
    m_nTabItemHeight = m_nItemHeight;
    if (!m_pImageHover) return;
    // A strip size set by the skin stays and the hover picture fills in a 0: without "tab-height",
    // a hover picture 40 high makes a horizontal strip 40 high.
    if (m_nTabType == kHorizontal) {
        if (m_nTabCtrlHeight == 0) m_nTabCtrlHeight = m_nHoverHeight;
        m_nTabItemWidth = m_nHoverWidth;
    } else {
        if (m_nTabCtrlWidth == 0) m_nTabCtrlWidth = m_nHoverWidth;
        if (m_nItemHeight == 0) m_nTabItemHeight = m_nHoverHeight;
    }
}

// Missing values get defaults: the id becomes the tab's index, "img-index" and "img-count" become
// -1 for not given, and a tab with neither "visible" nor "show" is visible. The accepted words
// differ: "outlink" takes "1" or "true", "active" just "true", "scroll" just "1".
CDuiTabCtrl::TabElement CDuiTabCtrl::ReadTabElement(DuiXmlNode node, int nDefaultId) {
    TabElement element;
    CString id = node.Attribute(u"id").Value();
    element.nItemID = id.IsEmpty() ? nDefaultId : wtoi16(id);
    element.strName = node.Attribute(u"name").Value();
    element.strAction = node.Attribute(u"action").Value();
    CString outlink = node.Attribute(u"outlink").Value();
    element.bOutLink = outlink == u"1" || outlink == u"true";
    element.strImage = node.Attribute(u"image").Value();
    CString index = node.Attribute(u"img-index").Value();
    element.nImageIndex = index.IsEmpty() ? -1 : wtoi16(index);
    CString count = node.Attribute(u"img-count").Value();
    element.nImageCount = count.IsEmpty() ? -1 : wtoi16(count);
    CString visible = node.Attribute(u"visible").Value();
    if (visible.IsEmpty()) visible = node.Attribute(u"show").Value();
    element.bVisible = IsVisibleValue(visible);
    element.bActive = node.Attribute(u"active").Value() == u"true";
    element.strDivXml = node.Attribute(u"div").Value();
    element.bScroll = node.Attribute(u"scroll").Value() == u"1";
    element.strTitle = node.Attribute(u"title").Value();
    return element;
}

// The caller owns the page until AddControl takes it over; the tab record later holds nothing but
// a plain pointer to it. The name is the tab's, and null comes back when the factory makes no
// control.
std::unique_ptr<CControlBase> CDuiTabCtrl::CreatePage(const CString& strName, BOOL bScroll) {
    std::unique_ptr<CControlBase> page = CreateControl(u"div");
    if (!page) return nullptr;
    page->SetName(strName);
    if (bScroll) page->SetAttribute(u"scroll", u"1", TRUE);
    return page;
}

void CDuiTabCtrl::InsertElementItem(const TabElement& element, const CString& strTitle, CControlBase* pPage) {
    // The source of the picture is chosen in a fixed order, after a "skin:" value is looked up.
    // "tab.png" has a dot and is a file; otherwise an "img-index" picks a frame of the shared
    // picture; otherwise "210" is a PNG resource number; an empty value gives a tab without a
    // picture. The position -1 appends the tab.
    CString image = element.strImage;
    if (image.Left(5) == u"skin:") {
        image = DuiSkinValue(image);
    }
    if (image.Find(u'.') >= 0) {
        InsertItemFromFile(-1, element.nItemID, element.strName, strTitle, element.strAction, image, pPage,
                           element.nImageCount, element.bOutLink, 0);
    } else if (element.nImageIndex != -1) {
        InsertItemWithImage(-1, element.nItemID, element.strName, strTitle, element.strAction, element.nImageIndex,
                            pPage, element.bOutLink, 0);
    } else if (!image.IsEmpty()) {
        InsertItemFromResource(-1, element.nItemID, element.strName, strTitle, element.strAction,
                               static_cast<UINT>(wtoi16(image)), pPage, element.nImageCount, element.bOutLink, 0,
                               u"PNG");
    } else {
        InsertItemFromFile(-1, element.nItemID, element.strName, strTitle, element.strAction, CString(), pPage,
                           element.nImageCount, element.bOutLink, 0);
    }
}

// InsertItem has already run with the record's default visibility and may have made this tab
// current, so the real visibility is stored first and the choice is corrected after it. The index
// n + 1 may lie past the last tab for a while: the next tab takes it, or SettleCurrentItem moves
// it back to a selectable one.
void CDuiTabCtrl::ApplyElementSelection(const TabElement& element, int n) {
    if (n < 0 || n >= GetItemCount()) return;
    m_vecItemInfo[static_cast<size_t>(n)].bVisible = element.bVisible;
    if (element.bActive) m_nDownItem = m_nHoverItem = n;
    // A hidden tab, and an outlink (which is never current), pass the current index on to the next tab.
    if (m_nDownItem == n && !IsSelectable(n)) m_nDownItem = m_nHoverItem = n + 1;
}

// bLoading is TRUE for the control's own load. ReloadTabs passes FALSE and shows the pages and
// refreshes the strip itself once this returns.
BOOL CDuiTabCtrl::Load(DuiXmlNode node, BOOL bLoading) {
    if (!node.IsValid()) return FALSE;
    LoadAttributes(node, TRUE);
    PrepareItemSizes();

    for (DuiXmlNode tab = node.Child(u"tab"); tab.IsValid(); tab = tab.NextSibling(u"tab")) {
        // Read again for each tab, since a "tabxml" entry before it may have added several tabs;
        // ids and selection then continue from the real count.
        const int n = GetItemCount();
        TabElement element = ReadTabElement(tab, n);
        // A tab whose name is already there is skipped, so loading the same file again adds just
        // the tabs that are new.
        if (GetItemIndex(element.strName) != -1) continue;
        CString tabXml = tab.Attribute(u"tabxml").Value();
        if (!tabXml.IsEmpty()) {
            // An entry with "tabxml" makes no tab of its own: the tabs of the named file are
            // appended at this point instead.
            ReloadTabs(tabXml);
            continue;
        }
        AddElementItem(tab, element);
        ApplyElementSelection(element, n);
    }

    if (bLoading) {
        // The pages are shown (and built) for the tab that stays current.
        if (GetItemCount() > 0) SettleCurrentItem();
        ShowLoadedPages();
        bool anyHidden = std::any_of(m_vecItemInfo.begin(), m_vecItemInfo.end(),
                                     [](const TabItemInfo& item) { return !item.bVisible; });
        // InsertItem gave the hidden tabs a place as well. This layout empties their rectangles
        // and closes the gaps they left.
        if (anyHidden) RefreshItems();
        // From here on InsertItem itself shows or hides the page of a tab that is added.
        m_bInit = TRUE;
    }
    OnInit();
    return TRUE;
}

void CDuiTabCtrl::AddElementItem(DuiXmlNode tab, const TabElement& element) {
    // The page is added and loaded before its tab record exists, because the record needs the
    // title that a panel knows after loading.
    CControlBase* page = AddControl(CreatePage(element.strName, element.bScroll));
    CString title = element.strTitle;
    if (page) {
        if (auto* panel = dynamic_cast<CDuiPanel*>(page)) {
            panel->Load(tab, TRUE);
            if (!element.strDivXml.IsEmpty()) panel->LoadXmlFile(element.strDivXml);
            // Read after both loads; the panel's title replaces the "title" read from the tab
            // node.
            title = panel->GetTitle();
        } else {
            page->Load(tab, TRUE);
        }
    }
    InsertElementItem(element, title, page);
}

void CDuiTabCtrl::ShowLoadedPages() { ShowCurrentPage(); }

// Existing tabs stay and new names are added to them. The result is TRUE even when the file cannot
// be loaded, so a failure is seen in the log and not by the caller.
BOOL CDuiTabCtrl::ReloadTabs(const CString& strXmlFile) {
    for (const TabItemInfo& item : m_vecItemInfo) {
        if (item.pPage) item.pPage->ShowControl(FALSE);
    }
    DuiXmlDocument doc;
    CString file;
    if (DuiLoadSkinXml(doc, strXmlFile, &file)) {
        // A file that names itself, directly or through others, is refused (and logged) here.
        CDuiXmlChain chain(file, u"tabxml", strXmlFile);
        DuiXmlNode tabs = doc.Child(u"tabctrl");
        // The chain object has to live until Load returns, because files named by "tabxml" inside
        // this one are checked while it exists.
        if (!chain.Refused() && tabs.IsValid()) Load(tabs, FALSE);
    } else {
        DuiLogEvent(DUI_LOG_ERROR, u"CDuiTabCtrl::ReloadTabs %s failed", strXmlFile);
    }
    ShowCurrentPage();
    RefreshItems();
    return TRUE;
}

BOOL CDuiTabCtrl::SetItemXml(const CString&, int) { return TRUE; }

// ---- Inserting and deleting ----------------------------------------------------------------------------

BOOL CDuiTabCtrl::InsertItem(int nItem, TabItemInfo&& item) {
    // There is one separator rectangle fewer than there are tabs, so the first tab adds none.
    if (!m_vecItemInfo.empty()) m_vecRcSeperator.emplace_back();
    // Asked before the list changes: afterwards the same index could stand for the new tab.
    const bool hadCurrent = IsSelectable(m_nDownItem);
    int inserted = GetItemCount();
    // A negative position, or one at or past the end, appends.
    if (nItem < 0 || nItem >= GetItemCount()) {
        m_vecItemInfo.push_back(std::move(item));
    } else {
        m_vecItemInfo.insert(m_vecItemInfo.begin() + nItem, std::move(item));
        inserted = nItem;
        // The indexes of the tabs from there on move with their tabs: the page on view stays current,
        // and the new tab (an outlink too) becomes current only when it is chosen.
        for (int* index : {&m_nDownItem, &m_nHoverItem, &m_nOldItem, &m_nTipItem}) {
            // With tab 2 current, an insertion at 1 makes it 3, while one at 3 leaves it at 2. An
            // index of -1 stays, because nItem is 0 or more here.
            if (*index >= nItem) ++*index;
        }
    }
    // Gives the new tab a rectangle and sets the tab buttons back to rest. The share of each tab
    // is worked out after this, since one more tab may make all of them narrower.
    LayoutItems(true);
    if (m_nTabType == kHorizontal) {
        SetItemWidth(m_nItemWidth, m_nItemWidthMin, TRUE);
    } else {
        SetItemHeight(m_nItemHeight, m_nItemHeightMin, TRUE);
    }
    if (!hadCurrent) TakeCurrentFromNewItem(inserted);
    // A tab added to a loaded control does not show its page over the current one.
    CControlBase* page = m_vecItemInfo[static_cast<size_t>(inserted)].pPage;
    if (m_bInit && page) page->ShowControl(inserted == m_nDownItem);
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

void CDuiTabCtrl::TakeCurrentFromNewItem(int nItem) {
    // Called when no selectable tab was current. With the index at 0 and no tabs, an outlink
    // inserted at 0 moves it to 1, and an ordinary tab appended next is found at 1 and becomes
    // current. No selection event is sent for this.
    int current = m_nDownItem;
    if (IsSelectable(nItem)) {
        current = nItem;
    } else if (current == nItem) {
        // The index waited at the end for the next tab: it passes over an outlink or a hidden tab to
        // the one after, as a load passes it.
        current = nItem + 1;
    }
    // Where the hover index waited with it (the pointer has not moved yet), it goes along.
    if (m_nHoverItem == m_nDownItem) m_nHoverItem = current;
    // Stored last, because the test of the hover index above needs the former value.
    m_nDownItem = current;
}

namespace {

// A tab record with what every insertion gives it.
TabItemInfo NewItem(int nItemID, const CString& strName, const CString& strText, const CString& strAction,
                    CControlBase* pPage, BOOL bOutLink, int nImageCount) {
    TabItemInfo item;
    item.nItemID = nItemID;
    item.strName = strName;
    item.strText = strText;
    item.strAction = strAction;
    item.pPage = pPage;
    item.bOutLink = bOutLink;
    item.nImageCount = nImageCount;
    return item;
}

// The tab's own image, when it loaded, gives its frame size (a frame count below 1 shows the whole
// image as one frame); an image that did not load leaves the tab without one.
void TakeItemImage(TabItemInfo& item, bool loaded) {
    // An image object may exist and still hold a failed load, so its status is tested too. A
    // picture 90 wide with 3 frames gives a tab 30 wide. The reset on failure lets PaintStrip test
    // the pointer alone.
    if (loaded && item.pImage && item.pImage->GetLastStatus() == Gdiplus::Ok) {
        item.nItemWidth = WidthOf(item.pImage.get()) / std::max(1, item.nImageCount);
        item.nItemHeight = HeightOf(item.pImage.get());
    } else {
        item.pImage.reset();
    }
}

}  // namespace

void CDuiTabCtrl::PlaceNewItem(TabItemInfo& item, int nItemWidth) const {
    // Just the width of this rectangle matters: LayoutItems takes it as the tab's own width and
    // works out the position anew. When both widths are 0, it falls back to the picture's frame
    // width.
    const int width = nItemWidth != 0 ? nItemWidth : item.nItemWidth;
    item.rc = CRect(m_rc.left, m_rc.top, m_rc.left + width, m_rc.bottom);
}

BOOL CDuiTabCtrl::InsertItemFromFile(int nItem, int nItemID, const CString& strName, const CString& strText,
                                     const CString& strAction, const CString& strImage, CControlBase* pPage,
                                     int nImageCount, BOOL bOutLink, int nItemWidth) {
    // A frame count of -1 means not given and becomes 3, one frame for each look of the strip.
    TabItemInfo item =
        NewItem(nItemID, strName, strText, strAction, pPage, bOutLink, nImageCount == -1 ? 3 : nImageCount);
    TakeItemImage(item, !strImage.IsEmpty() && DuiLoadSkinImage(strImage, m_nImageEcm, item.pImage));
    // Without a width of its own, a tab is as wide as the hover picture.
    PlaceNewItem(item, nItemWidth != 0 || item.nItemWidth != 0 ? nItemWidth : m_nHoverWidth);
    return InsertItem(nItem, std::move(item));
}

BOOL CDuiTabCtrl::InsertItemFromResource(int nItem, int nItemID, const CString& strName, const CString& strText,
                                         const CString& strAction, UINT nResourceID, CControlBase* pPage,
                                         int nImageCount, BOOL bOutLink, int nItemWidth, const CString& strType) {
    TabItemInfo item =
        NewItem(nItemID, strName, strText, strAction, pPage, bOutLink, nImageCount == -1 ? 3 : nImageCount);
    TakeItemImage(item, LoadImageFromResource(nResourceID, strType, m_nImageEcm, item.pImage));
    // A width of 0 lets the tab be as wide as one frame of its picture; the hover picture is not
    // asked here, unlike for a picture from a file.
    PlaceNewItem(item, nItemWidth);
    return InsertItem(nItem, std::move(item));
}

BOOL CDuiTabCtrl::InsertItemWithImage(int nItem, int nItemID, const CString& strName, const CString& strText,
                                      const CString& strAction, int nImageIndex, CControlBase* pPage, BOOL bOutLink,
                                      int nItemWidth) {
    // The record gets no picture of its own, which is how PaintStrip knows to draw from the shared
    // one by nImageIndex.
    TabItemInfo item = NewItem(nItemID, strName, strText, strAction, pPage, bOutLink, 1);
    item.nImageIndex = nImageIndex;
    // The frame size is copied now, so the shared picture has to be loaded before the tabs are
    // inserted. Load keeps to that by reading the attributes first.
    if (m_pImage) {
        item.nItemWidth = m_sizeImage.cx;
        item.nItemHeight = m_sizeImage.cy;
    }
    PlaceNewItem(item, nItemWidth);
    return InsertItem(nItem, std::move(item));
}

void CDuiTabCtrl::DeleteItem(int nItem) {
    if (nItem < 0 || nItem >= GetItemCount()) return;
    // After this the list no longer holds the tab, and nItem stands for the tab that followed it.
    // The widths are worked out next, then the layout, and the new selection comes last so that
    // its handler finds a finished strip.
    const bool current = RemoveItemAt(nItem);
    RefitItems();
    RefreshItems();
    if (!current) return;
    // The handler hears the selection of the tab that takes the current one's place as a click's.
    const int next = SelectableNear(nItem);
    // No selectable tab is left: the current index stays at -1 and no page is shown.
    if (next < 0) return;
    // Taken before the selection, because its event may destroy this control.
    std::weak_ptr<void> alive = GetAliveToken();
    SelectItem(next, TRUE, TRUE);
    // SelectItem may have started a slide, but the old tab is gone and there is no page to slide
    // from. The member is touched only while the token shows that the control still exists.
    if (!alive.expired()) m_bRunTime = FALSE;
}

bool CDuiTabCtrl::RemoveItemAt(int nItem) {
    const bool current = nItem == m_nDownItem;
    // The page is removed while the record still holds the pointer to it.
    if (CControlBase* page = m_vecItemInfo[static_cast<size_t>(nItem)].pPage) RemoveControl(page);
    m_vecItemInfo.erase(m_vecItemInfo.begin() + nItem);
    // One separator between each two tabs.
    if (!m_vecRcSeperator.empty()) m_vecRcSeperator.pop_back();
    // The indexes of the tabs after it move with their tabs: the page on view stays current.
    for (int* index : {&m_nDownItem, &m_nHoverItem, &m_nOldItem, &m_nTipItem}) {
        // With tab 3 current, deleting tab 1 makes it 2; deleting tab 3 itself leaves -1, meaning
        // none.
        if (*index == nItem) {
            *index = -1;
        } else if (*index > nItem) {
            --*index;
        }
    }
    // The current tab itself went: no page to slide from.
    if (current) m_bRunTime = FALSE;
    return current;
}

void CDuiTabCtrl::RefitItems() {
    // FALSE keeps the size setters from refreshing, because both callers lay the tabs out
    // themselves right after this.
    if (m_nTabType == kHorizontal) {
        SetItemWidth(m_nItemWidth, m_nItemWidthMin, FALSE);
    } else {
        SetItemHeight(m_nItemHeight, m_nItemHeightMin, FALSE);
    }
}

int CDuiTabCtrl::SelectableNear(int nItem) const {
    // Following tabs are tried first, then those before. After deleting tab 2 of five, the former
    // tab 3 now stands at 2 and is found first.
    for (int i = std::max(nItem, 0); i < GetItemCount(); ++i) {
        if (IsSelectable(i)) return i;
    }
    // nItem may equal the count when the last tab was deleted: with three tabs left and nItem 3,
    // the first loop finds nothing and this one starts at 2.
    for (int i = std::min(nItem, GetItemCount()) - 1; i >= 0; --i) {
        if (IsSelectable(i)) return i;
    }
    return -1;
}

BOOL CDuiTabCtrl::IsSelectable(int nItem) const {
    // GetItemInfo gives null for an index outside the list, so -1 and an index waiting past the
    // end both count as having no current tab.
    const TabItemInfo* item = GetItemInfo(nItem);
    return item && item->bVisible && !item->bOutLink;
}

void CDuiTabCtrl::DeleteItemByName(const CString& strName) {
    for (size_t i = 0; i < m_vecItemInfo.size(); ++i) {
        if (m_vecItemInfo[i].strName == strName) {
            // The search has to stop after this: the list it walks has changed, and the selection
            // event may have destroyed the control.
            DeleteItem(static_cast<int>(i));
            return;
        }
    }
}

// ---- Layout --------------------------------------------------------------------------------------------

int CDuiTabCtrl::GetItemIndex(const CString& strName) const {
    // Without this test an empty name would match the first unnamed tab, and Load would drop the
    // unnamed tabs after it as duplicates.
    if (strName.IsEmpty()) return -1;
    for (size_t i = 0; i < m_vecItemInfo.size(); ++i) {
        if (m_vecItemInfo[i].strName == strName) return static_cast<int>(i);
    }
    return -1;
}

// Null for an index outside the list, including -1. The pointer goes into the vector, so it must
// not be kept across an insertion or a deletion.
const TabItemInfo* CDuiTabCtrl::GetItemInfo(int nItem) const {
    if (nItem < 0 || nItem >= GetItemCount()) return nullptr;
    return &m_vecItemInfo[static_cast<size_t>(nItem)];
}

CControlBase* CDuiTabCtrl::GetItemPage(int nItem) const {
    const TabItemInfo* item = GetItemInfo(nItem);
    return item ? item->pPage : nullptr;
}

// With size 120, minimum 60 and 500 pixels available, 3 tabs have a share of 166 and stay at 120,
// 5 tabs get their share of 100, and 10 tabs would get 50 but are held at 60 and run past the end.
// Without a minimum the size is fixed. The test for an empty list also prevents a division by
// zero.
int CDuiTabCtrl::ComputeItemExtent(int nSize, int nMinSize, int nAvailable) const {
    int extent = nSize;
    if (nMinSize > 0 && !m_vecItemInfo.empty()) {
        const int share = nAvailable / GetItemCount();
        if (share < extent) extent = share;
        if (share < nMinSize) extent = nMinSize;
    }
    return extent;
}

void CDuiTabCtrl::SetItemWidth(int nWidth, int nMinWidth, BOOL bRefresh) {
    m_nItemWidth = nWidth;
    m_nItemWidthMin = nMinWidth;
    // The wanted sizes are stored even without tabs; InsertItem passes them in again when a tab
    // arrives.
    if (m_vecItemInfo.empty()) return;
    const int width = ComputeItemExtent(nWidth, nMinWidth, m_rc.Width() - m_nTabLeftPading - m_nTabRightPading);
    // An unchanged width ends here without a refresh, so calling this again with the same values
    // costs no repaint.
    if (width == m_nTabItemWidth) return;
    m_nTabItemWidth = width;
    if (bRefresh) RefreshItems();
}

void CDuiTabCtrl::SetItemHeight(int nHeight, int nMinHeight, BOOL bRefresh) {
    m_nItemHeight = nHeight;
    m_nItemHeightMin = nMinHeight;
    if (m_vecItemInfo.empty()) return;
    // The same calculation as for the width, along the height of a vertical strip.
    const int height = ComputeItemExtent(nHeight, nMinHeight, m_rc.Height() - m_nTabTopPading - m_nTabBottomPading);
    if (height == m_nTabItemHeight) return;
    m_nTabItemHeight = height;
    if (bRefresh) RefreshItems();
}

// bAll gives hidden tabs a place too and sets the buttons back to rest. Without it a hidden tab
// gets an empty rectangle, so it takes no room and no point lies in it. Rectangles are in the
// coordinates of m_rc, not relative to the control.
void CDuiTabCtrl::LayoutItems(bool bAll) {
    int x = m_rc.left + m_nTabLeftPading;
    int y = m_rc.top + m_nTabTopPading;
    const size_t count = m_vecItemInfo.size();
    for (size_t i = 0; i < count; ++i) {
        TabItemInfo& item = m_vecItemInfo[i];
        if (bAll) item.nButtonState = 0;
        if (!item.bVisible && !bAll) {
            item.rc = CRect();
            if (i < m_vecRcSeperator.size()) m_vecRcSeperator[i] = CRect();
            continue;
        }
        // The width from the previous layout, or from PlaceNewItem for a new tab, is kept; the
        // picture's frame width serves when there is none.
        const int ownWidth = item.rc.Width() > 0 ? item.rc.Width() : item.nItemWidth;
        const bool separator = i + 1 < count && m_pImageSeperator;
        if (m_nTabType == kHorizontal) {
            // Without a width setting each tab keeps its own width, and m_nTabItemWidth changes
            // from tab to tab during the loop.
            if (m_nItemWidth == 0 && m_nItemWidthMin == 0) m_nTabItemWidth = ownWidth;
            // Without a strip height from the skin or the hover picture, the first tab with a
            // picture sets it for the whole strip.
            if (m_nTabCtrlHeight == 0) m_nTabCtrlHeight = item.nItemHeight;
            // With the control at 10, a left padding of 5, tabs 80 wide and a separator 2 wide,
            // the tabs lie at 15 to 95 and 97 to 177, with the separator at 95 to 97.
            item.rc = CRect(x, y, x + m_nTabItemWidth, y + m_nTabCtrlHeight);
            x += m_nTabItemWidth;
            if (separator) {
                if (i < m_vecRcSeperator.size())
                    m_vecRcSeperator[i] = CRect(x, y, x + m_nSeperatorImageWidth, y + m_nSeperatorImageHeight);
                x += m_nSeperatorImageWidth;
            }
        } else {
            // A height once found here stays in m_nTabItemHeight and is used for the tabs that
            // follow.
            if (m_nTabItemHeight == 0) m_nTabItemHeight = item.nItemHeight;
            // Without "item-height" and without a picture a tab is as high as its title.
            if (m_nTabItemHeight == 0) {
                const Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
                m_nTabItemHeight = GetTextSizeNoWrap(font, item.strText).Height;
            }
            if (m_nTabCtrlWidth == 0) m_nTabCtrlWidth = ownWidth;
            item.rc = CRect(x, y, x + m_nTabCtrlWidth, y + m_nTabItemHeight);
            y += m_nTabItemHeight;
            if (separator) {
                if (i < m_vecRcSeperator.size())
                    m_vecRcSeperator[i] = CRect(x, y, x + m_nSeperatorImageWidth, y + m_nSeperatorImageHeight);
                y += m_nSeperatorImageHeight;
            }
        }
        // The button rectangle is relative to the control's corner, unlike the tab's own.
        // PaintTabButtons can use it directly in the memory picture, and the mouse handlers add
        // m_rc.left and m_rc.top.
        if (m_pImageTabBtn) {
            CRect tab = item.rc;
            tab.OffsetRect(-m_rc.left, -m_rc.top);
            int left = 0;
            int top = 0;
            if (m_nTabBtnPosCount < 2) {
                // The default place is 3 pixels in from the right edge and 6 below the top: a tab
                // ending at 100 with a button 16 wide puts it at 81.
                left = tab.right - m_nTabBtnWidth - 3;
                top = tab.top + 6;
            } else {
                left = tab.left + ComputePosItem(m_posTabBtn[0], 0, tab.Width());
                top = tab.top + 3 + ComputePosItem(m_posTabBtn[1], 0, tab.Height());
            }
            item.rcButton = CRect(left, top, left + m_nTabBtnWidth, top + m_nTabBtnHeight);
        }
    }
    // The painted strip no longer fits the rectangles, so the next draw paints it again.
    m_bUpdate = FALSE;
}

void CDuiTabCtrl::ShowCurrentPage() {
    for (size_t i = 0; i < m_vecItemInfo.size(); ++i) {
        // An index of -1, or one past the end, hides all the pages. Unlike RefreshItems this
        // neither settles the index nor touches the focus.
        if (CControlBase* page = m_vecItemInfo[i].pPage) page->ShowControl(static_cast<int>(i) == m_nDownItem);
    }
}

void CDuiTabCtrl::SettleCurrentItem() {
    const int count = GetItemCount();
    // Deals just with an index past the end, as a load leaves it when the last tab is hidden or an
    // outlink. With three tabs, tab 2 an outlink and the index at 3, the search goes back from 2
    // and settles on 1 if that is selectable. An index of -1 is left alone.
    if (m_nDownItem >= count) {
        m_nDownItem = -1;
        for (int i = count - 1; i >= 0 && m_nDownItem < 0; --i) {
            if (IsSelectable(i)) m_nDownItem = i;
        }
    }
    if (m_nHoverItem >= count) m_nHoverItem = -1;
}

void CDuiTabCtrl::RefreshItems() {
    // The current index is settled before the pages are walked; otherwise an index past the end
    // would hide them all.
    LayoutItems(false);
    SettleCurrentItem();
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        CControlBase* page = m_vecItemInfo[static_cast<size_t>(i)].pPage;
        if (!page) continue;
        if (i == m_nDownItem) {
            page->ShowControl(TRUE);
            SetWindowFocus();
        } else {
            page->ShowControl(FALSE);
        }
    }
    UpdateControl(TRUE, FALSE);
}

void CDuiTabCtrl::SetControlRect(CRect rc) {
    // Stored first, because RefitItems divides this rectangle among the tabs. The layout then runs
    // even when the tab size is unchanged, since a move alone shifts all the tab rectangles.
    m_rc = rc;
    RefitItems();
    LayoutItems(false);
    UpdateControl(TRUE, FALSE);
}

// ---- Selection -----------------------------------------------------------------------------------------

void CDuiTabCtrl::QueueItemAction(int nItem) {
    const TabItemInfo& item = m_vecItemInfo[static_cast<size_t>(nItem)];
    // A tab without an action queues nothing. The queued event carries the tab's index together
    // with this control's id and name.
    if (item.strAction.IsEmpty()) return;
    DuiQueueAction(DuiEvent(DuiEventKind::Clicked, static_cast<WPARAM>(nItem), 0).From(m_uID, m_strName),
                   item.strAction, GetParent());
}

int CDuiTabCtrl::SetSelectItem(int nItem) { return SetSelectItem(nItem, TRUE); }

int CDuiTabCtrl::SetSelectItem(int nItem, BOOL bNotify) {
    const int old = m_nDownItem;
    // Choosing the current tab again or an index outside the list does nothing and sends nothing.
    // The result is the former index in every case, so it does not tell whether the selection took
    // place.
    if (nItem == m_nDownItem || nItem < 0 || nItem >= GetItemCount()) return old;
    return SelectItem(nItem, bNotify, TRUE);
}

// The caller has to pass a valid index, since the list is read without a test. An outlink queues
// its action and notifies the parent but changes neither the current tab nor the page.
int CDuiTabCtrl::SelectItem(int nItem, BOOL bNotify, BOOL bUpdate) {
    const int old = m_nDownItem;
    // Queued before the parent is told, because the control may no longer exist after that.
    QueueItemAction(nItem);
    m_nHoverItem = -1;
    if (m_vecItemInfo[static_cast<size_t>(nItem)].bOutLink) {
        if (bNotify) SendParentMessage(DuiEvent(DuiEventKind::TabSelected, static_cast<WPARAM>(nItem), 0));
    } else {
        // Kept for the slide: it names the page that leaves, and comparing it with the new index
        // gives the direction.
        m_nOldItem = old;
        m_nDownItem = nItem;
        // The tooltip goes; the tab it belonged to is remembered, so it does not come back at once.
        if (CDlgBase* dialog = GetParentDialog(TRUE)) dialog->ClearTooltip();
        if (bNotify) {
            // What the handler does with the news may take the control away.
            std::weak_ptr<void> alive = GetAliveToken();
            // Sent after m_nDownItem is set, so a handler that asks for the selection gets the new
            // tab.
            SendParentMessage(DuiEvent(DuiEventKind::TabSelected, static_cast<WPARAM>(m_nDownItem), 0));
            // The control is gone: no member may be used from here, so the local copy of the old
            // index is returned.
            if (alive.expired()) return old;
        }
        // Goes by m_nDownItem and not by nItem, so a handler that chose yet another tab meanwhile
        // keeps its choice.
        for (size_t i = 0; i < m_vecItemInfo.size(); ++i) {
            CControlBase* page = m_vecItemInfo[i].pPage;
            if (!page) continue;
            if (static_cast<int>(i) == m_nDownItem) {
                page->ShowControl(TRUE);
                SetWindowFocus();
            } else {
                page->ShowControl(FALSE);
            }
        }
        if (m_bAnimateChangeTab) {
            // The slide starts at 0, where the old page still fills the area. OnControlTimer moves
            // the offset from there until the slide ends.
            m_nAnimateOffsetX = m_nAnimateOffsetY = 0;
            m_bRunTime = TRUE;
            SetAnimating(TRUE);
        }
    }
    // The title colours in the picture depend on which tab is current, so the strip has to be
    // painted again.
    m_bUpdate = FALSE;
    UpdateControl(bUpdate, FALSE);
    return old;
}

// ---- Saved state ---------------------------------------------------------------------------------------

void CDuiTabCtrl::SaveState(rapidjson::Value& object,
                            rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) {
    // A hidden control writes no entry; LoadState finds none then and leaves the selection as it
    // is.
    if (!IsControlVisible() || !object.IsObject()) return;
    rapidjson::Value state(rapidjson::kObjectType);
    state.AddMember("select", GetSelectItem(), allocator);
    // The children write into this control's own object, so their names need not differ from those
    // under another tab control. They have to be done before the AddMember below, which moves the
    // object away.
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->SaveState(state, allocator);
    std::string key = AnsiText(m_strName);
    // The allocator form copies the key's characters, which is needed because the local string
    // ends with this method.
    object.AddMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size()), allocator), state,
                     allocator);
}

void CDuiTabCtrl::LoadState(const rapidjson::Value& object) {
    if (!object.IsObject()) return;
    std::string key = AnsiText(m_strName);
    // This key value just points at the local string, which lives long enough for the search.
    auto it = object.FindMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size())));
    if (it == object.MemberEnd() || !it->value.IsObject()) return;
    const rapidjson::Value& state = it->value;
    auto select = state.FindMember("select");
    // The index is restored like a normal selection: one outside the list is ignored, and a real
    // change sends the selection event to the parent.
    if (select != state.MemberEnd() && select->value.IsInt()) SetSelectItem(select->value.GetInt());
    // The children are restored after the selection, from this control's own object, as SaveState
    // nested them.
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->LoadState(state);
}

// ---- Visibility ----------------------------------------------------------------------------------------

void CDuiTabCtrl::SetVisible(BOOL bIsVisible) {
    // The control hides with its pages: a hidden tab control shows no strip either.
    m_bIsVisible = bIsVisible;
    for (size_t i = 0; i < m_vecItemInfo.size(); ++i) {
        // Showing the control brings back the current tab's page alone; hiding it hides the pages
        // of all the tabs.
        if (CControlBase* page = m_vecItemInfo[i].pPage)
            page->SetVisible(bIsVisible && static_cast<int>(i) == m_nDownItem);
    }
}

void CDuiTabCtrl::SetControlVisible(BOOL) {
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        // Each child is handed its own present visibility, so the argument of this method plays no
        // part.
        child->SetControlVisible(child->IsControlVisible());
    }
}

void CDuiTabCtrl::HideNativeWindows() { SetControlVisible(FALSE); }
void CDuiTabCtrl::ShowNativeWindows() { SetControlVisible(TRUE); }

// ---- Drawing -------------------------------------------------------------------------------------------

void CDuiTabCtrl::PaintStrip(CDC& dc, bool bVertical) {
    // The picture holds the strip six times: the normal, hover and current looks, then a clean
    // copy of the three. With a horizontal strip 30 high the looks start at 0, 30 and 60 and the
    // copy at 90. A vertical strip has them side by side instead of one below the other.
    const int strip = bVertical ? m_nTabCtrlWidth : m_nTabCtrlHeight;
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    if (bVertical) {
        UpdateMemDC(dc, 2 * kStripRows * strip, height);
    } else {
        UpdateMemDC(dc, width, 2 * kStripRows * strip);
    }

    // Created after UpdateMemDC, which prepares the memory picture at the size needed here.
    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::StringFormat format;
    format.SetAlignment(DuiHorizontalAlignment(m_uAlignment));
    format.SetLineAlignment(DuiVerticalAlignment(m_uVAlignment));
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    const bool uniform =
        bVertical ? (m_nItemHeight != 0 || m_nItemHeightMin != 0) : (m_nItemWidth != 0 || m_nItemWidthMin != 0);
    const int count = GetItemCount();

    for (int row = 0; row < kStripRows; ++row) {
        // These positions have to advance exactly as in LayoutItems, but relative to the control:
        // DrawControl cuts the looks out by the tab rectangles, and a difference would copy the
        // wrong part.
        int x = bVertical ? row * strip + m_nTabLeftPading : m_nTabLeftPading;
        int y = bVertical ? m_nTabTopPading : row * strip + m_nTabTopPading;
        if (bVertical) {
            // The background already drawn in dc is copied under every look, so the transparent
            // parts of the pictures show it. The parent therefore has to have painted there
            // before.
            m_memDC.BitBlt(row * strip, 0, strip, height, &dc, m_rc.left, m_rc.top, SRCCOPY);
        } else {
            m_memDC.BitBlt(0, row * strip, width, strip, &dc, m_rc.left, m_rc.top, SRCCOPY);
        }
        for (int i = 0; i < count; ++i) {
            TabItemInfo& item = m_vecItemInfo[static_cast<size_t>(i)];
            // Skipped without moving on, since LayoutItems gives a hidden tab no room either.
            if (!item.bVisible) continue;
            const int tabWidth = item.rc.Width();
            const int tabHeight = item.rc.Height();
            const bool hasTitle = !item.strText.IsEmpty();
            // The box the image is aligned in.
            const int boxWidth = bVertical ? strip : (uniform ? m_nTabItemWidth : tabWidth);
            const int boxHeight = bVertical ? m_nTabItemHeight : strip;
            CPoint offset = GetAlignOffset(boxWidth, boxHeight, item.nItemWidth, item.nItemHeight,
                                           GetHAlignFlag(m_uAlignment), GetVAlignFlag(m_uVAlignment));
            // With a title the picture goes to the top of a horizontal tab, or to the left of a
            // vertical one, and the rest is left for the text.
            if (hasTitle) (bVertical ? offset.x : offset.y) = 0;

            if (item.pImage) {
                // A picture with one frame looks the same in all the rows; otherwise row 0, 1 or 2
                // picks the normal, hover or current frame.
                const int frame = item.nImageCount == 1 ? 0 : row;
                // Just the width is stretched to the tab; the height stays that of the frame.
                if (!bVertical && m_nImageMode == kImageExtrude) {
                    graphics.DrawImage(
                        item.pImage.get(), Gdiplus::Rect(x, y + offset.y, m_nTabItemWidth, item.nItemHeight),
                        frame * item.nItemWidth, 0, item.nItemWidth, item.nItemHeight, Gdiplus::UnitPixel);
                } else {
                    graphics.DrawImage(item.pImage.get(), x + offset.x, y + offset.y, frame * item.nItemWidth, 0,
                                       item.nItemWidth, item.nItemHeight, Gdiplus::UnitPixel);
                }
            } else if (m_pImage && item.nImageIndex != -1) {
                // The tab's index picks the frame here, so the picture is the same in all three
                // looks.
                if (m_nImageMode == kImageNormal) {
                    graphics.DrawImage(m_pImage.get(), x + offset.x, y + offset.y, item.nImageIndex * m_sizeImage.cx, 0,
                                       m_sizeImage.cx, m_sizeImage.cy, Gdiplus::UnitPixel);
                } else if (m_nImageMode == kImageMid) {
                    // Here the row picks the frame and nImageIndex merely has to be other than -1.
                    // The frame fills the tab's whole cell, with the four side sizes from the
                    // skin.
                    CRect cell = bVertical ? CRect(x, y, x + strip, y + m_nTabItemHeight)
                                           : CRect(x, y, x + m_nTabItemWidth, y + strip);
                    DrawImageFrameSides(graphics, m_pImage.get(), cell, row * m_sizeImage.cx, 0, m_sizeImage.cx,
                                        m_sizeImage.cy, m_nWLT, m_nHLT, m_nWRB, m_nHRB);
                }
            }
            // Laid over the tab's picture and under its title. Row 1 takes frame 0 and row 2 takes
            // frame 1. It is centred along the tab: 80 wide on a tab of 100 starts at 10, and one
            // wider than the tab starts at its edge instead of before it.
            if (row > 0 && m_pImageHover) {
                if (bVertical) {
                    graphics.DrawImage(m_pImageHover.get(), x, y + std::max(0, (tabHeight - m_nHoverHeight) / 2),
                                       (row - 1) * m_nHoverWidth, 0, m_nHoverWidth, m_nHoverHeight, Gdiplus::UnitPixel);
                } else {
                    graphics.DrawImage(m_pImageHover.get(), x + std::max(0, (tabWidth - m_nHoverWidth) / 2), y,
                                       (row - 1) * m_nHoverWidth, 0, m_nHoverWidth, m_nHoverHeight, Gdiplus::UnitPixel);
                }
            }
            if (hasTitle) {
                ARGB32 color = m_clrText.GetColor();
                // A colour of 0 counts as not set and leaves the normal one. The hover test comes
                // first, so it wins for a tab that is both hovered and current.
                if (i == m_nHoverItem && m_clrTextHover.GetColor() != 0) {
                    color = m_clrTextHover.GetColor();
                } else if (i == m_nDownItem && m_clrTextDown.GetColor() != 0) {
                    color = m_clrTextDown.GetColor();
                }
                CRect text;
                if (bVertical) {
                    const int textHeight = tabHeight - (m_pImageTabBtn ? m_nTabBtnHeight : 0);
                    // A picture as wide as the strip gets the title over it; beside a narrower one
                    // the title starts one pixel after it.
                    text = item.nItemWidth >= strip ? CRect(x, y, x + strip, y + textHeight)
                                                    : CRect(x + item.nItemWidth + 1, y, x + strip, y + textHeight);
                } else {
                    // The tab button's width is kept free: a tab of 100 with a button of 16 leaves
                    // 84 for the title. In a strip 60 high a picture 32 high puts the title
                    // between 33 and 60.
                    const int textWidth = tabWidth - (m_pImageTabBtn ? m_nTabBtnWidth : 0);
                    text = item.nItemHeight >= strip ? CRect(x, y, x + textWidth, y + strip)
                                                     : CRect(x, y + item.nItemHeight + 1, x + textWidth, y + strip);
                }
                // Noted while painting: a title too wide for its room is shown in full as a
                // tooltip, so UpdateItemTooltip relies on the strip having been painted.
                item.bNeedTip = text.Width() < GetTextSizeNoWrap(font, item.strText).Width;
                Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
                graphics.DrawString(item.strText, item.strText.GetLength(), &font,
                                    RectFOf(text.left, text.top, text.Width(), text.Height()), &format, &brush);
            }
            const bool separator = i + 1 < count && m_pImageSeperator;
            if (bVertical) {
                y += tabHeight;
                if (separator) {
                    // "img-sep-width" changes the drawn thickness, with -1 meaning the picture's
                    // own. The step to the next tab stays the picture's size, because LayoutItems
                    // steps by that.
                    const int drawn = m_nSeperatorWidth == -1 ? m_nSeperatorImageHeight : m_nSeperatorWidth;
                    graphics.DrawImage(m_pImageSeperator.get(), Gdiplus::Rect(x, y, tabWidth, drawn));
                    y += m_nSeperatorImageHeight;
                }
            } else {
                x += tabWidth;
                if (separator) {
                    const int drawn = m_nSeperatorWidth == -1 ? m_nSeperatorImageWidth : m_nSeperatorWidth;
                    graphics.DrawImage(m_pImageSeperator.get(), Gdiplus::Rect(x, y, drawn, tabHeight));
                    x += m_nSeperatorImageWidth;
                }
            }
        }
    }
    // The clean copy of the three rows, under the tab buttons.
    if (bVertical) {
        m_memDC.BitBlt(kStripRows * strip, 0, kStripRows * strip, height, &m_memDC, 0, 0, SRCCOPY);
    } else {
        m_memDC.BitBlt(0, kStripRows * strip, width, kStripRows * strip, &m_memDC, 0, 0, SRCCOPY);
    }
}

void CDuiTabCtrl::PaintTabButtons(bool bVertical) {
    // Runs at every draw, so a button changes its look without the strip being painted again. The
    // clean rows are copied back first; otherwise the button's former state would show through a
    // transparent picture.
    const int strip = bVertical ? m_nTabCtrlWidth : m_nTabCtrlHeight;
    if (bVertical) {
        m_memDC.BitBlt(0, 0, kStripRows * strip, m_rc.Height(), &m_memDC, kStripRows * strip, 0, SRCCOPY);
    } else {
        m_memDC.BitBlt(0, 0, m_rc.Width(), kStripRows * strip, &m_memDC, 0, kStripRows * strip, SRCCOPY);
    }
    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    for (int row = 0; row < kStripRows; ++row) {
        for (const TabItemInfo& item : m_vecItemInfo) {
            if (!item.bVisible) continue;
            const int x = item.rcButton.left + (bVertical ? row * strip : 0);
            const int y = item.rcButton.top + (bVertical ? 0 : row * strip);
            // The limit keeps the source within the four frames whatever state is stored.
            graphics.DrawImage(m_pImageTabBtn.get(), x, y, std::clamp(item.nButtonState, 0, 3) * m_nTabBtnWidth, 0,
                               m_nTabBtnWidth, m_nTabBtnHeight, Gdiplus::UnitPixel);
        }
    }
}

void CDuiTabCtrl::DrawControl(CDC& dc, CRect) {
    const bool vertical = m_nTabType == kVertical;
    const int strip = vertical ? m_nTabCtrlWidth : m_nTabCtrlHeight;
    // No strip (no "tab-height" and no tab image): nothing to paint.
    if (strip <= 0 || m_rc.Width() <= 0 || m_rc.Height() <= 0) return;
    // Has to come before the buttons, which are drawn on top of the clean copy it makes.
    if (!m_bUpdate) PaintStrip(dc, vertical);
    if (m_pImageTabBtn) PaintTabButtons(vertical);

    // Copies one rectangle from the given look to the same place on the screen. With the control
    // at 10, a tab at 97 and a strip 30 high, the current look is read from x 87 and from y 60
    // plus the tab's offset from the control's top.
    auto compose = [&](const CRect& rc, int row) {
        const int dx = rc.left - m_rc.left;
        const int dy = rc.top - m_rc.top;
        if (vertical) {
            dc.BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &m_memDC, row * strip + dx, dy, SRCCOPY);
        } else {
            dc.BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &m_memDC, dx, row * strip + dy, SRCCOPY);
        }
    };
    compose(vertical ? CRect(m_rc.left, m_rc.top, m_rc.left + strip, m_rc.bottom)
                     : CRect(m_rc.left, m_rc.top, m_rc.right, m_rc.top + strip),
            0);
    // The whole strip went first in its normal look. The hover tab is copied over it and the
    // current tab last, so its look wins where both indexes are the same.
    if (const TabItemInfo* hover = GetItemInfo(m_nHoverItem); hover && hover->bVisible) compose(hover->rc, 1);
    if (const TabItemInfo* down = GetItemInfo(m_nDownItem); down && down->bVisible) compose(down->rc, 2);
}

BOOL CDuiTabCtrl::DrawSubControls(CDC& dc, CRect rcUpdate) {
    if (!m_bRunTime) return CControlBaseFont::DrawSubControls(dc, rcUpdate);
    CControlBase* oldPage = GetItemPage(m_nOldItem);
    CControlBase* newPage = GetItemPage(m_nDownItem);
    // A slide needs two different pages. If a tab has none or was deleted, the slide ends here and
    // the pages are drawn at once in their places.
    if (!oldPage || !newPage || oldPage == newPage) {
        m_bRunTime = FALSE;
        SetAnimating(FALSE);
        return CControlBaseFont::DrawSubControls(dc, rcUpdate);
    }
    // Both pages draw into pictures of the window's content; the slide copies parts of each.
    const int extentX = m_rc.right;
    const int extentY = m_rc.bottom;
    CDC oldDC;
    CDC newDC;
    CBitmap oldBitmap;
    CBitmap newBitmap;
    // When the pictures cannot be made, the slide is given up and the current page is still drawn.
    if (extentX <= 0 || extentY <= 0 || !oldDC.CreateCompatibleDC(&dc) || !newDC.CreateCompatibleDC(&dc) ||
        !oldBitmap.CreateCompatibleBitmap(&dc, extentX, extentY) ||
        !newBitmap.CreateCompatibleBitmap(&dc, extentX, extentY)) {
        m_bRunTime = FALSE;
        SetAnimating(FALSE);
        return CControlBaseFont::DrawSubControls(dc, rcUpdate);
    }
    HBITMAP oldSelected = oldDC.SelectObject(&oldBitmap);
    HBITMAP newSelected = newDC.SelectObject(&newBitmap);
    // Both pictures start with what dc already shows, so pages that do not cover their whole area
    // keep the background.
    oldDC.BitBlt(m_rc.left, m_rc.top, m_rc.Width(), m_rc.Height(), &dc, m_rc.left, m_rc.top, SRCCOPY);
    newDC.BitBlt(m_rc.left, m_rc.top, m_rc.Width(), m_rc.Height(), &dc, m_rc.left, m_rc.top, SRCCOPY);

    // Each page is visible just for its own drawing. The order ends with the new page shown and
    // the old one hidden, as the selection left them.
    oldPage->SetVisible(TRUE);
    newPage->SetVisible(FALSE);
    oldPage->Draw(oldDC, m_rc);
    oldPage->SetVisible(FALSE);
    newPage->SetVisible(TRUE);
    newPage->Draw(newDC, m_rc);

    // The page's top, or its left side for a vertical strip, bounds the copied area, so the strip
    // itself does not slide.
    const CRect page = oldPage->GetRect();
    if (m_nTabType == kHorizontal) {
        // A positive offset moves to a later tab: with the control from 0 to 300 and an offset of
        // 100, the old page's 100 to 300 goes to 0 and the new page's 0 to 100 goes to 200. At
        // -100 the old page's 0 to 200 goes to 100 and the new page's 200 to 300 goes to 0.
        const int d = m_nAnimateOffsetX;
        const int top = page.top;
        const int rows = m_rc.bottom - top;
        const int left = m_rc.left;
        const int right = m_rc.right;
        if (d <= 0) {
            dc.BitBlt(left - d, top, right + d - left, rows, &oldDC, left, top, SRCCOPY);
            dc.BitBlt(left, top, -d, rows, &newDC, right + d, top, SRCCOPY);
        } else {
            dc.BitBlt(left, top, right - left - d, rows, &oldDC, left + d, top, SRCCOPY);
            dc.BitBlt(right - d, top, d, rows, &newDC, left, top, SRCCOPY);
        }
    } else {
        // The same division from top to bottom: a positive offset lets the new page enter from
        // below, a negative one from above.
        const int d = m_nAnimateOffsetY;
        const int left = page.left;
        const int columns = m_rc.right - left;
        const int top = m_rc.top;
        const int bottom = m_rc.bottom;
        if (d <= 0) {
            dc.BitBlt(left, top - d, columns, bottom + d - top, &oldDC, left, top, SRCCOPY);
            dc.BitBlt(left, top, columns, -d, &newDC, left, bottom + d, SRCCOPY);
        } else {
            dc.BitBlt(left, top, columns, bottom - top - d, &oldDC, left, top + d, SRCCOPY);
            dc.BitBlt(left, bottom - d, columns, d, &newDC, left, top, SRCCOPY);
        }
    }
    // The former bitmaps go back in before the locals are destroyed, because GDI does not delete a
    // bitmap that is still selected into a device context.
    oldDC.SelectObject(oldSelected);
    newDC.SelectObject(newSelected);
    return TRUE;
}

BOOL CDuiTabCtrl::OnControlTimer() {
    if (!m_bRunTime || m_nOldItem == -1) {
        SetAnimating(FALSE);  // nothing slides
        return FALSE;
    }
    const bool vertical = m_nTabType == kVertical;
    const int extent = vertical ? m_rc.Height() : m_rc.Width();
    // A step of at least one pixel, and the whole way at once without a step count: the slide always
    // ends, and never divides by zero.
    const int step = m_nAnimateCount > 0 ? std::max(1, extent / m_nAnimateCount) : std::max(1, extent);
    // A reference, so the steps below change the member that DrawSubControls reads.
    int& offset = vertical ? m_nAnimateOffsetY : m_nAnimateOffsetX;
    // The direction follows the order of the tabs. At a width of 300 and a count of 10 the step is
    // 30, and the tenth tick reaches 300 and ends the slide.
    if (m_nDownItem > m_nOldItem) {
        offset += step;
        if (offset >= extent) m_bRunTime = FALSE;
    } else {
        offset -= step;
        if (offset + extent <= 0) m_bRunTime = FALSE;
    }
    SetAnimating(m_bRunTime);
    // Still needed on the last tick: with m_bRunTime now FALSE, that draw puts the new page at its
    // final place. FALSE leaves the strip picture as it is, since just the pages moved.
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

// ---- Input ---------------------------------------------------------------------------------------------

BOOL CDuiTabCtrl::OnCheckMouseResponse(UINT, CPoint point) {
    CRect strip = m_rc;
    if (m_nTabType == kHorizontal) {
        // The strip is cut to the control, for a control that is lower than its strip.
        strip.bottom = std::min(static_cast<int>(strip.bottom), static_cast<int>(strip.top) + m_nTabCtrlHeight);
    } else {
        strip.right = std::min(static_cast<int>(strip.right), static_cast<int>(strip.left) + m_nTabCtrlWidth);
    }
    // Points over the pages always answer TRUE; within the strip just a visible tab does, so the
    // empty part behind the last tab and the gaps at the separators answer FALSE.
    if (!strip.PtInRect(point)) return TRUE;
    return std::any_of(m_vecItemInfo.begin(), m_vecItemInfo.end(),
                       [&](const TabItemInfo& item) { return item.bVisible && item.rc.PtInRect(point); })
               ? TRUE
               : FALSE;
}

void CDuiTabCtrl::UpdateItemTooltip(int nItem) {
    const TabItemInfo& item = m_vecItemInfo[static_cast<size_t>(nItem)];
    // A title that is cut off comes before the page's own tooltip. With neither, a tooltip left
    // from another tab is taken away.
    if (item.bNeedTip) {
        ShowItemTooltip(nItem, item.strText);
    } else if (item.pPage && !item.pPage->GetTooltipText().IsEmpty()) {
        ShowItemTooltip(nItem, item.pPage->GetTooltipText());
    } else {
        ClearItemTooltip();
    }
}

void CDuiTabCtrl::ShowItemTooltip(int nItem, const CString& strTooltip) {
    // The tooltip is not set again while the pointer stays on the same tab. After a selection
    // cleared it, the index is still remembered, which keeps it away.
    if (nItem == m_nTipItem) return;
    const TabItemInfo* item = GetItemInfo(nItem);
    if (item && (item->bNeedTip || (item->pPage && !item->pPage->GetTooltipText().IsEmpty()))) {
        SetTooltip(this, strTooltip, item->rc, TRUE, 0);
    } else {
        ClearTooltip();
    }
    m_nTipItem = nItem;
}

void CDuiTabCtrl::ClearItemTooltip() {
    if (CDlgBase* dialog = GetParentDialog(TRUE)) dialog->ClearTooltip();
    // Forgetting the tab lets its tooltip appear again the next time.
    m_nTipItem = -1;
}

BOOL CDuiTabCtrl::OnControlMouseMove(UINT, CPoint point) {
    const int oldHover = m_nHoverItem;
    const bool inside = m_rc.PtInRect(point) != FALSE;
    if (!inside) {
        m_nHoverItem = -1;
        // Forgotten on leaving, so that the tooltip can show when the pointer comes back to the
        // same tab.
        m_nTipItem = -1;
    } else if (const TabItemInfo* hover = GetItemInfo(m_nHoverItem); hover && hover->rc.PtInRect(point)) {
        // The pointer stays on the hover tab.
        if (!m_bTabTooltip) return FALSE;
        UpdateItemTooltip(m_nHoverItem);
        return FALSE;
    } else {
        m_nHoverItem = -1;
        // The current tab never becomes the hover tab this way: over it the hover index stays at
        // -1 and it keeps its current look.
        if (const TabItemInfo* down = GetItemInfo(m_nDownItem); down && down->rc.PtInRect(point)) {
            if (m_bTabTooltip) UpdateItemTooltip(m_nDownItem);
        } else {
            for (int i = 0; i < GetItemCount(); ++i) {
                // Hidden tabs need no test of their own once laid out, because no point lies in an
                // empty rectangle.
                if (m_vecItemInfo[static_cast<size_t>(i)].rc.PtInRect(point)) {
                    m_nHoverItem = i;
                    break;
                }
            }
        }
    }
    bool buttonChanged = false;
    if (inside && m_pImageTabBtn) {
        for (TabItemInfo& item : m_vecItemInfo) {
            if (!item.bVisible) continue;
            CRect button = item.rcButton;
            // Brings the button from control coordinates to those of the pointer.
            button.OffsetRect(m_rc.left, m_rc.top);
            // A move sets the state to 1 or 0, so a pressed button loses its 2 with the next move
            // that reaches this loop.
            const int state = button.PtInRect(point) ? 1 : 0;
            if (state != item.nButtonState) {
                item.nButtonState = state;
                buttonChanged = true;
            }
        }
    }
    // No repaint is asked for when neither the hover tab nor a button changed, which holds for
    // most of the moves within one tab.
    if (m_nHoverItem == oldHover && !buttonChanged) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CDuiTabCtrl::OnControlLButtonDown(UINT, CPoint point) {
    // The buttons are tested before the tabs they lie on, so a press on a button reports the
    // button and does not select its tab.
    if (m_pImageTabBtn && m_rc.PtInRect(point)) {
        for (int i = 0; i < GetItemCount(); ++i) {
            TabItemInfo& item = m_vecItemInfo[static_cast<size_t>(i)];
            if (!item.bVisible) continue;
            CRect button = item.rcButton;
            button.OffsetRect(m_rc.left, m_rc.top);
            if (!button.PtInRect(point)) continue;
            // Set and repainted before the parent is told. After that event the method returns at
            // once without using a member, since the handler may do anything with the control.
            item.nButtonState = 2;
            UpdateControl(FALSE, FALSE);
            SendParentMessage(DuiEvent(DuiEventKind::TabButton, static_cast<WPARAM>(i), 0));
            return TRUE;
        }
    }
    // Selection goes by the hover index, so a press on the current tab, which is not hovered, does
    // nothing.
    if (const TabItemInfo* hover = GetItemInfo(m_nHoverItem); hover && hover->rc.PtInRect(point)) {
        SetSelectItem(m_nHoverItem);
    }
    return FALSE;
}

BOOL CDuiTabCtrl::OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int) {
    const TabItemInfo* down = GetItemInfo(m_nDownItem);
    // Scrolling with the pointer over the current tab's label is passed on to its page; over
    // another tab it is not handled here.
    if (!down || !down->pPage || !down->rc.PtInRect(point)) return FALSE;
    return down->pPage->OnPageScroll(bVertical, nFlags, point);
}

BOOL CDuiTabCtrl::OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // Keys go to the current page alone; without a page the key counts as not handled.
    CControlBase* page = GetItemPage(m_nDownItem);
    return page ? page->OnKeyDown(nChar, nRepCnt, nFlags) : FALSE;
}

BOOL CDuiTabCtrl::OnControlKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CControlBase* page = GetItemPage(m_nDownItem);
    return page ? page->OnKeyUp(nChar, nRepCnt, nFlags) : FALSE;
}

std::unique_ptr<CControlBase> CDuiTabCtrl::ReplacePage(CControlBase* pOld, std::unique_ptr<CControlBase> pNew) {
    // The plain pointer is taken before pNew is moved away, because the tab record needs it
    // afterwards.
    CControlBase* placed = pNew.get();
    std::unique_ptr<CControlBase> removed;
    for (auto& child : m_vecControl) {
        if (child.get() != pOld) continue;
        // The dialog must not keep the focus on a page that is about to leave with the caller.
        if (CDlgBase* dialog = GetParentDialog(TRUE); dialog && dialog->GetFocusControl() == pOld) {
            dialog->SetFocusControl(nullptr);
        }
        removed = std::move(child);
        // The new page takes the old one's slot, so the order of the children stays the same.
        child = std::move(pNew);
        break;
    }
    // pOld was not among the children, so pNew still holds the page and it is added at this point.
    if (!removed) AddControl(std::move(pNew));
    for (TabItemInfo& item : m_vecItemInfo) {
        // The first record that holds pOld is switched over; with a null pOld that is the first
        // tab without a page.
        if (item.pPage == pOld) {
            item.pPage = placed;
            break;
        }
    }
    // The caller now owns the old page and may keep it alive while its code is still running. The
    // result is empty when pOld was not a child.
    return removed;
}
