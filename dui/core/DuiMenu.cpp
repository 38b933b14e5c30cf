#include "dui/core/DuiMenu.h"

#include <algorithm>
#include <vector>

#include "dui/core/ControlSupport.h"
#include "dui/core/CoreParts.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/MenuItem.h"
#include "dui/core/ScrollBar.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinParsers.h"
#include "dui/core/UiThreadCheck.h"

namespace {

// A menu XML may name another through an item's "menu"; an XML that names itself ends here.
constexpr int kMaxMenuLoadDepth = 8;

// Every size of a menu is a skin size: the fixed ones below are in skin pixels and, like the skin's
// own attributes, are scaled by the display's DPI where they are used (the attributes as they are
// read), so a menu keeps its proportions at every display scale.

// The space above the first and below the last item when the skin gives none.
int MarginOrDefault(int margin) { return margin == 0 ? DpiScaled(2) : margin; }

// The height every separator takes, and its line's place in it.
constexpr int kSeparatorStep = 4;
constexpr int kSeparatorLineTop = 1;
constexpr int kSeparatorLineBottom = 2;
// A normal item's inset from the menu's sides.
constexpr int kItemInset = 2;
// What a measured title needs beyond its text start.
constexpr int kTitleSlack = 4;
// The scroll bar's gap to the menu's edges, and the items' gap to the scroll bar.
constexpr int kScrollEdge = 1;
constexpr int kScrollGap = 2;

// The first element below `parent`, depth first in document order, whose "name" is the name.
DuiXmlNode FindNamedElement(DuiXmlNode parent, const CString& name) {
    for (DuiXmlNode child = parent.FirstChild(); child.IsValid(); child = child.NextSiblingAny()) {
        if (child.Attribute(u"name").Value() == name) return child;
        DuiXmlNode found = FindNamedElement(child, name);
        if (found.IsValid()) return found;
    }
    return DuiXmlNode();
}

CMenuItem* AsMenuItem(CControlBase* control) { return DuiCast<CMenuItem>(control); }

}  // namespace

CDuiMenu::CDuiMenu(CString strFont, int nFontWidth, int nFontStyle)
    : m_strFont(std::move(strFont)), m_nFontWidth(DpiScaled(nFontWidth)), m_nFontStyle(nFontStyle) {
    // The defaults are skin sizes too.
    for (int* size : {&m_nLeft, &m_nItemHeight, &m_nMenuWidth, &m_nSepHeight, &m_nScrollWidth}) ScaleByDpi(*size);
    auto scroll = DuiMakeScrollBar(FALSE, m_hWnd, this, DUI_ID_SCROLL_VERTICAL, CRect(-m_nScrollWidth, 0, 0, 0), TRUE);
    m_pScroll = scroll.get();
    m_vecControl.push_back(std::move(scroll));
}

CDuiMenu::~CDuiMenu() = default;

// ---- Loading -----------------------------------------------------------------------------------------

BOOL CDuiMenu::LoadXmlFile(const CString& strXmlFile, CWnd* pOwner, int nX, int nY, UINT uMessageID,
                           const CString& strSubMenuName) {
    CheckDuiUiThread("CDuiMenu::LoadXmlFile");
    m_pOwnerWnd = pOwner;
    m_nMenuX = nX;
    m_nMenuY = nY;
    m_uMessageID = uMessageID;
    DuiSystem* system = DuiSystem::GetInstancePointer();
    DuiXmlDocument doc;
    CString file;
    // A text that begins as an XML document is the menu itself (a menu the program builds, such as
    // the system bar's "more" menu), else the name of a menu file; a sub-menu loads the same text.
    if (strXmlFile.Left(5) == u"<?xml") {
        if (!system || !doc.LoadString(strXmlFile)) return FALSE;
        file = u"inline:menu";
    } else if (!DuiLoadSkinXml(doc, strXmlFile, &file)) {
        return FALSE;
    }
    CDuiXmlChain chain(file, u"menu", strXmlFile);
    if (chain.Refused()) return FALSE;
    m_strXmlFile = strXmlFile;
    DuiXmlNode menu = doc.Child(u"menu");
    if (!menu.IsValid()) return FALSE;
    BOOL result = FALSE;
    if (strSubMenuName.IsEmpty()) {
        result = Load(menu, TRUE);
    } else {
        Load(menu, FALSE);
        result = LoadSubMenu(menu, strSubMenuName);
    }
    m_pOwnerWnd = nullptr;
    return result;
}

BOOL CDuiMenu::LoadSubMenu(DuiXmlNode parent, const CString& strSubMenuName) {
    DuiXmlNode element = FindNamedElement(parent, strSubMenuName);
    return element.IsValid() ? Load(element, TRUE) : FALSE;
}

BOOL CDuiMenu::Load(DuiXmlNode node, BOOL bLoadSubControl) {
    if (!bLoadSubControl) return CDlgPopup::Load(node, FALSE);
    SetRect(CRect(0, 0, m_nMenuWidth, m_nItemHeight));
    BOOL result = CDlgPopup::Load(node, TRUE);
    // The popup's "width" is in skin pixels: the window is made from it (the popup scales it) and the
    // items are laid out across it scaled.
    const int skinWidth = m_nWidth;
    m_nMenuWidth = DpiScaled(skinWidth);
    Create(m_pOwnerWnd, CRect(m_nMenuX, m_nMenuY, m_nMenuX + skinWidth, m_nMenuY + skinWidth), m_uMessageID);

    // The simple "item" elements: from the first one on, every following element is one.
    DuiXmlNode item = node.Child(u"item");
    UINT nextID = DUI_MENU_FIRST_ITEM_ID;
    for (; item.IsValid() && CDuiXmlChain::AllowControl(u"item", DuiObjectDepth(this)); item = item.NextSiblingAny()) {
        AddSimpleItem(item, nextID);
    }

    RelayoutItems();
    m_bOpen = TRUE;
    return result;
}

void CDuiMenu::AddSimpleItem(DuiXmlNode node, UINT& uNextID) {
    CString type = node.Attribute(u"type").Value();
    if (type == u"separator") {
        auto separator = DuiMakePart(DuiCorePartMakers().separator, u"menu separator", m_hWnd, this,
                                     DUI_MENU_SEPARATOR_ID, static_cast<ARGB32>(0xFEE3E5E6));
        if (separator) m_vecControl.insert(m_vecControl.begin(), std::move(separator));
        return;
    }
    CString title = node.Attribute(u"title").Value();
    CString image = node.Attribute(u"image").Value();
    UINT id = uNextID++;
    if (image.Find(u'.') >= 0) {
        AddMenuItem(title, id, image, FALSE, -1);
    } else {
        AddMenuItem(title, id, image.IsEmpty() ? static_cast<UINT>(-1) : static_cast<UINT>(wtoi16(image)), FALSE, -1);
    }
}

BOOL CDuiMenu::LoadMenuItems(const CString& strXmlFile, const CString& strSubMenuName) {
    if (m_nLoadDepth >= kMaxMenuLoadDepth) {
        DuiLogEvent(DUI_LOG_ERROR, u"CDuiMenu::LoadMenuItems %s nests too deep, not loaded", strXmlFile);
        return FALSE;
    }
    DuiXmlDocument doc;
    CString file;
    if (!DuiLoadSkinXml(doc, strXmlFile, &file)) return FALSE;
    CDuiXmlChain chain(file, u"menu", strXmlFile);
    if (chain.Refused()) return FALSE;
    DuiXmlNode menu = doc.Child(u"menu");
    if (!menu.IsValid()) return FALSE;
    ++m_nLoadDepth;
    BOOL result = TRUE;
    if (!strSubMenuName.IsEmpty()) {
        CDlgPopup::Load(menu, FALSE);
        result = LoadSubMenu(menu, strSubMenuName);
    } else {
        DuiForEachXmlChild(menu, [&](DuiXmlNode child) {
            std::unique_ptr<CControlBase> control = DuiMakeControl(child.Name(), m_hWnd, this);
            if (!control || !control->Load(child, TRUE)) return;
            if (CMenuItem* item = AsMenuItem(control.get())) item->SetName(strXmlFile);
            TakeControl(std::move(control));
        });
    }
    --m_nLoadDepth;
    return result;
}

// ---- Items -------------------------------------------------------------------------------------------

int CDuiMenu::AddMenuItem(const CString& strTitle, UINT uID, const CString& strImage, BOOL bSelect, int nAfter) {
    auto item = std::make_unique<CMenuItem>(m_hWnd, this, uID, CRect(), strTitle, m_nLeft, bSelect);
    item->SetFont(m_strFont, m_nFontWidth, m_nFontStyle);
    if (!strImage.IsEmpty()) item->SetImage(strImage);
    return InsertMenuItem(std::move(item), strTitle, nAfter);
}

int CDuiMenu::AddMenuItem(const CString& strTitle, UINT uID, UINT nResourceID, BOOL bSelect, int nAfter) {
    auto item = std::make_unique<CMenuItem>(m_hWnd, this, uID, CRect(), strTitle, m_nLeft, bSelect);
    item->SetFont(m_strFont, m_nFontWidth, m_nFontStyle);
    if (nResourceID != static_cast<UINT>(-1)) item->SetImageFromResource(nResourceID, u"PNG");
    return InsertMenuItem(std::move(item), strTitle, nAfter);
}

int CDuiMenu::InsertMenuItem(std::unique_ptr<CMenuItem> item, const CString& strTitle, int nAfter) {
    long position = static_cast<long>(nAfter) + 1;
    if (position >= 0 && position < static_cast<long>(m_vecControl.size())) {
        m_vecControl.insert(m_vecControl.begin() + position, std::move(item));
    } else {
        m_vecControl.push_back(std::move(item));
    }
    Gdiplus::Font font = MakeControlFont(DuiFontFace(m_strFont), m_nFontWidth, m_nFontStyle);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::Size size;
    GetTextSize(size, font, &format, strTitle);
    int width = size.Width + m_nLeft + DpiScaled(kTitleSlack);
    if (m_nMenuWidth < width) m_nMenuWidth = width;
    RelayoutItems();
    return static_cast<int>(m_vecControl.size());
}

BOOL CDuiMenu::IsScrolling() const { return m_nMaxHeight > 0 && m_nMaxHeight < m_nContentHeight; }

void CDuiMenu::RelayoutItems() {
    const int separatorStep = DpiScaled(kSeparatorStep);
    const int lineTop = DpiScaled(kSeparatorLineTop);
    const int lineBottom = DpiScaled(kSeparatorLineBottom);
    const int inset = DpiScaled(kItemInset);
    int y = MarginOrDefault(m_nTopHeight);
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* control = m_vecControl[i].get();
        CRect rc;
        if (CMenuItem* item = AsMenuItem(control)) {
            item->SetTextColor(m_clrText);
            item->SetHoverInset(m_nFrameWidth);
            if (!item->GetVisible()) {
                rc = CRect();
            } else if (item->IsSeparator()) {
                rc = CRect(m_nLeft + DpiScaled(1), y + lineTop, m_nMenuWidth - DpiScaled(1), y + lineBottom);
                y += separatorStep;
            } else {
                rc = CRect(inset, y, m_nMenuWidth - inset, y + m_nItemHeight);
                y += m_nItemHeight;
                item->SetTextStart(m_nLeft);
                if (m_pImageRowHover) {
                    item->SetHoverImage(m_pImageRowHover.get(), m_nRowHoverWidth, m_nRowHoverHeight);
                } else {
                    item->SetHoverColor(m_clrRowHover);
                }
                if (m_pImagePopupArrow) {
                    item->SetArrowImage(m_pImagePopupArrow.get(), m_nPopupArrowWidth, m_nPopupArrowHeight);
                }
            }
        } else if (control->GetID() == DUI_MENU_SEPARATOR_ID) {
            rc = CRect(m_nLeft + DpiScaled(4), y + lineTop, m_nMenuWidth - DpiScaled(9), y + lineBottom);
            y += separatorStep;
        } else {
            continue;
        }
        control->SetRect(rc);
    }

    m_nContentHeight = y + MarginOrDefault(m_nBottomHeight);
    BOOL scrolling = IsScrolling();
    int windowHeight = scrolling ? m_nMaxHeight : m_nContentHeight;
    if (m_hWnd) {
        SetWindowPos(static_cast<HWND>(nullptr), 0, 0, m_nMenuWidth, windowHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CDuiObject::SetRect(CRect(0, 0, m_nMenuWidth, windowHeight));

    if (scrolling) {
        for (size_t i = 0; i < m_vecControl.size(); ++i) {
            CMenuItem* item = AsMenuItem(m_vecControl[i].get());
            if (!item || !item->GetVisible()) continue;
            CRect rc = item->GetRect();
            rc.right = m_nMenuWidth - m_nScrollWidth - DpiScaled(kScrollGap);
            item->SetRect(rc);
        }
        const int edge = DpiScaled(kScrollEdge);
        m_pScroll->SetRect(CRect(m_nMenuWidth - edge - m_nScrollWidth, edge, m_nMenuWidth - edge, m_nMaxHeight - edge));
    }
    m_pScroll->SetVisible(scrolling);
    m_pScroll->SetMaxRange(m_nContentHeight);

    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* control = m_vecControl[i].get();
        if (AsMenuItem(control) || control->GetID() == DUI_MENU_SEPARATOR_ID || control->GetPosStr().IsEmpty())
            continue;
        control->SetPos(control->GetPosStr(), FALSE);
    }
    RefreshHover();
    if (m_hWnd) Invalidate();
}

CMenuItem* CDuiMenu::GetItemAt(CPoint point) const {
    for (const auto& control : m_vecControl) {
        CMenuItem* item = AsMenuItem(control.get());
        if (item && item->GetRect().PtInRect(point)) return item;
    }
    return nullptr;
}

CDuiMenu* CDuiMenu::GetParentMenu() const {
    for (CDuiObject* object = GetParentObject(); object; object = object->GetParentObject()) {
        if (auto* menu = DuiCast<CDuiMenu>(object)) return menu;
    }
    return nullptr;
}

void CDuiMenu::InitWindow(CRect rcClient) {
    CDlgPopup::InitWindow(rcClient);
    if (m_vecMenuItemValue.empty()) return;
    ApplyItemValues();
    RelayoutItems();
}

void CDuiMenu::ApplyItemValues() {
    for (const DuiMenuItemValue& value : m_vecMenuItemValue) {
        CControlBase* control = GetControl(value.name);
        if (!control) continue;
        if (auto* font = DuiCast<CControlBaseFont>(control); font && !value.title.IsEmpty()) {
            font->SetTitleAndRedraw(value.title);
        }
        if (!value.show) control->ShowControl(FALSE);
        if (value.disable) control->SetControlDisable(TRUE);
        if (value.check != -1) {
            if (CMenuItem* item = AsMenuItem(control)) item->SetCheck(value.check);
        }
    }
}

// ---- Drawing and scrolling ---------------------------------------------------------------------------

void CDuiMenu::DrawWindow(CDC& dc, CRect rcClient) {
    int range = m_pScroll->m_nMaxRange;
    // A range of 0 (an empty menu) scrolls nothing.
    int offset = range > 0 ? static_cast<int>(static_cast<long long>(m_nContentHeight - rcClient.Height()) *
                                              m_pScroll->m_nCurrentPos / range)
                           : 0;
    int shift = 0;
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CMenuItem* item = AsMenuItem(m_vecControl[i].get());
        if (!item || !item->GetVisible()) continue;
        shift = item->GetRect().top + offset - MarginOrDefault(m_nTopHeight) -
                (item->IsSeparator() ? DpiScaled(kSeparatorLineTop) : 0);
        break;
    }
    m_nScrollShift = shift;
    if (shift != 0) {
        for (size_t i = 0; i < m_vecControl.size(); ++i) {
            CControlBase* control = m_vecControl[i].get();
            // The separator lines of the simple items scroll with the items.
            bool movable = AsMenuItem(control) || control->GetID() == DUI_MENU_SEPARATOR_ID;
            if (!movable || !control->GetVisible()) continue;
            CRect rc = control->GetRect();
            rc.OffsetRect(0, -shift);
            // Placed without a repaint request: this runs inside the paint.
            control->SetControlRect(rc);
        }
    }
    if (m_bFillBack) {
        ARGB32 argb = m_clrBack.GetColor();
        dc.FillSolidRect(&rcClient, RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
    }
}

LRESULT CDuiMenu::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEWHEEL && m_pScroll->GetVisible()) {
        // The position counts the content's pixels, which follow the display's DPI: so does a notch.
        int delta = DpiScaled(static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)));
        int position = std::clamp(m_pScroll->m_nCurrentPos - delta, 0, std::max(0, m_pScroll->m_nMaxRange));
        m_pScroll->SetCurPos(position);
        m_pScroll->UpdateControl(TRUE, FALSE);
        ClearControlsUpdate();
    } else if (message == DUI_WM_MENU_REARMED) {
        OnRearmed();
        return 0;
    } else if (message == WM_KEYDOWN && OnMenuKey(static_cast<UINT>(wParam))) {
        return 0;
    }
    return CDlgPopup::HandleMessage(message, wParam, lParam);
}

// ---- Keys ------------------------------------------------------------------------------------------

bool CDuiMenu::OnMenuKey(UINT nChar) {
    switch (nChar) {
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
            MoveCurrentItem(nChar);
            return true;
        case VK_RIGHT:
        case VK_RETURN: {
            CMenuItem* current = GetCurrentItem();
            if (!current) return true;
            if (current->HasSubMenu()) {
                OpenSubMenuFromKeyboard(current);
            } else if (nChar == VK_RETURN) {
                current->Choose();
            }
            return true;
        }
        case VK_LEFT:
            // The top menu has no menu to go back to.
            if (GetParentMenu()) CloseOneLevel();
            return true;
        case VK_ESCAPE:
            CloseOneLevel();
            return true;
        default:
            return false;
    }
}

CMenuItem* CDuiMenu::GetCurrentItem() const {
    for (const auto& control : m_vecControl) {
        CMenuItem* item = AsMenuItem(control.get());
        if (item && item->IsKeyboardItem() && item->IsHighlighted()) return item;
    }
    return nullptr;
}

void CDuiMenu::MoveCurrentItem(UINT nChar) {
    std::vector<CMenuItem*> items;
    for (const auto& control : m_vecControl) {
        CMenuItem* item = AsMenuItem(control.get());
        if (item && item->IsKeyboardItem()) items.push_back(item);
    }
    if (items.empty()) return;
    const int count = static_cast<int>(items.size());
    const auto at = std::find(items.begin(), items.end(), GetCurrentItem());
    const int current = at == items.end() ? -1 : static_cast<int>(at - items.begin());
    int target = 0;
    if (nChar == VK_END || (nChar == VK_UP && current < 0)) {
        target = count - 1;
    } else if (nChar == VK_UP) {
        target = (current + count - 1) % count;
    } else if (nChar == VK_DOWN) {
        target = (current + 1) % count;
    }
    // One item shows as current: the one the pointer left highlighted goes back to rest.
    for (const auto& control : m_vecControl) {
        CMenuItem* item = AsMenuItem(control.get());
        if (item && item != items[static_cast<size_t>(target)] && item->IsHighlighted()) item->SetHighlighted(false);
    }
    items[static_cast<size_t>(target)]->SetHighlighted(true);
    ScrollItemIntoView(items[static_cast<size_t>(target)]);
}

void CDuiMenu::ScrollItemIntoView(CMenuItem* pItem) {
    if (!IsScrolling()) return;
    CRect client;
    GetClientRect(&client);
    const int overflow = m_nContentHeight - client.Height();
    const int range = m_pScroll->m_nMaxRange;
    if (overflow <= 0 || range < 1) return;
    // The last draw placed the items for the offset of the scroll position: the item's place in the
    // content is its place in the window plus that offset.
    const int margin = MarginOrDefault(m_nTopHeight);
    int offset = static_cast<int>(static_cast<long long>(overflow) * m_pScroll->m_nCurrentPos / range);
    const int top = pItem->GetRect().top + offset;
    const int bottom = pItem->GetRect().bottom + offset;
    if (top - margin < offset) offset = top - margin;
    if (bottom + margin > offset + client.Height()) offset = bottom + margin - client.Height();
    offset = std::clamp(offset, 0, overflow);
    m_pScroll->SetCurPos(static_cast<int>((static_cast<long long>(offset) * range + overflow - 1) / overflow));
    m_pScroll->UpdateControl(TRUE, FALSE);
    ClearControlsUpdate();
}

void CDuiMenu::OpenSubMenuFromKeyboard(CMenuItem* pItem) {
    pItem->ShowSubMenu();
    // A sub-menu opened from the keyboard starts at its first item, as a desktop's menus do.
    if (CDuiMenu* subMenu = pItem->GetSubMenu()) subMenu->MoveCurrentItem(VK_HOME);
}

void CDuiMenu::CloseOneLevel() {
    DuiObjectRef<CDuiMenu> holder(GetParentMenu());
    // The item that opened this menu stays the holder's current one, so the holder stays open.
    if (auto* opener = DuiCast<CMenuItem>(GetParentObject()); opener && holder) opener->SetHighlighted(true);
    CloseWindow();
    // The holding menu has the keyboard again and closes on deactivation again.
    if (CDuiMenu* menu = holder.Get()) {
        menu->SetAutoClose(TRUE);
        if (menu->GetSafeHwnd()) menu->SetForegroundWindow();
    }
}

// ---- Choices and closing -----------------------------------------------------------------------------

bool CDuiMenu::OnControlEvent(CControlBase& sender, const DuiEvent& event) {
    // Only a choice (a click) and a check press go further; the rest of an item's events end here.
    if (!event.IsClick() && !event.Is(DuiEventKind::MenuCheck)) return true;
    const bool queued = !sender.GetAction().IsEmpty();
    if (queued) {
        DuiSystem::AddDuiActionTask(DuiEvent(event).From(sender.GetID(), sender.GetName()), sender.GetAction(),
                                    sender.GetParentDialog(TRUE));
    }
    // A choice (a click on an item that opens no sub-menu) closes this menu and every menu holding it,
    // as a desktop's menus do. The closes are posted, so the windows go once the choice's event is
    // over, or in the loop of a dialog the choice opens; the menus stay linked meanwhile, so an item
    // without an action still reaches its handler chain through them.
    CMenuItem* item = AsMenuItem(&sender);
    if (event.IsClick() && !(item && item->HasSubMenu())) {
        for (CDuiMenu* menu = this; menu; menu = menu->GetParentMenu()) {
            if (menu->m_hWnd) menu->PostMessage(WM_CLOSE, 0, 0);
            menu->m_bOpen = FALSE;
        }
    }
    // An item without an action delivers its choice itself (its "taskmsg" or its handler chain).
    return queued;
}

BOOL CDuiMenu::CloseWindow() {
    CDuiMenu* parentMenu = GetParentMenu();
    if (parentMenu && !parentMenu->GetAutoClose()) RearmParentMenu(parentMenu);
    if (auto* item = DuiCast<CMenuItem>(GetParentObject())) item->ForgetSubMenu();
    SetParentObject(nullptr);
    return CDlgPopup::CloseWindow();
}

void CDuiMenu::RearmParentMenu(CDuiMenu* pParentMenu) {
    for (const auto& control : pParentMenu->GetControls()) {
        CMenuItem* item = AsMenuItem(control.get());
        if (item && item->GetState() == DUI_MENUITEM_HOVER) return;
    }
    pParentMenu->SetAutoClose(TRUE);
    // The menu closes once the event that ended its sub-menu is over. Its owner is not sent a click:
    // a click would press whatever control of the owner lies under the point (0, 0), tell every
    // handler of a left press and could start a window drag.
    if (pParentMenu->GetSafeHwnd()) pParentMenu->PostMessage(DUI_WM_MENU_REARMED, 0, 0);
}

void CDuiMenu::OnRearmed() {
    if (!m_bAutoClose || !m_bOpen) return;
    // The pointer came back to one of this menu's items meanwhile: it stays.
    for (const auto& control : m_vecControl) {
        CMenuItem* item = AsMenuItem(control.get());
        if (item && item->GetState() == DUI_MENUITEM_HOVER) return;
        if (item && item->GetSubMenu()) return;
    }
    CloseWindow();
}

// ---- Attributes --------------------------------------------------------------------------------------

HRESULT CDuiMenu::LoadMenuImage(const CString& strValue, std::unique_ptr<Gdiplus::Image>& image, int& nWidth,
                                int& nHeight) {
    std::unique_ptr<Gdiplus::Image> loaded = LoadDuiImageValue(strValue, m_bImageEcm);
    if (!loaded) return E_FAIL;
    image = std::move(loaded);
    nWidth = static_cast<int>(image->GetWidth());
    nHeight = static_cast<int>(image->GetHeight());
    return 1;
}

HRESULT CDuiMenu::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDlgPopup::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiMenu>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::KeyedText<&CDuiMenu::m_strTitle, kLoading>(u"title"),
        A::KeyedText<&CDuiMenu::m_strFont, kLoading>(u"font"),
        A::ScaledExtent<u"fontwidth", &CDuiMenu::m_nFontWidth>(),
        A::ScaledExtent<u"item-height", &CDuiMenu::m_nItemHeight>(),
        A::ScaledExtent<u"frame-width", &CDuiMenu::m_nFrameWidth>(),
        A::ScaledExtent<u"top-height", &CDuiMenu::m_nTopHeight>(),
        A::ScaledExtent<u"bottom-height", &CDuiMenu::m_nBottomHeight>(),
        A::ScaledExtent<u"left", &CDuiMenu::m_nLeft>(),
        A::ScaledExtent<u"sep-height", &CDuiMenu::m_nSepHeight>(),
        A::ScaledExtent<u"max-height", &CDuiMenu::m_nMaxHeight>(),
        A::Color<&CDuiMenu::m_clrRowHover, kLoading, 0xFE479CEB>(u"crrowhover"),
        A::Custom(u"img-rowhover",
                  [](CDuiMenu& menu, const CString& value, BOOL) {
                      return menu.LoadMenuImage(value, menu.m_pImageRowHover, menu.m_nRowHoverWidth,
                                                menu.m_nRowHoverHeight);
                  }),
        A::Custom(u"img-popuparrow",
                  [](CDuiMenu& menu, const CString& value, BOOL) {
                      HRESULT result = menu.LoadMenuImage(value, menu.m_pImagePopupArrow, menu.m_nPopupArrowWidth,
                                                          menu.m_nPopupArrowHeight);
                      if (result >= 0) menu.m_nPopupArrowWidth /= 2;
                      return result;
                  }),
        A::Custom(u"img-scroll",
                  [](CDuiMenu& menu, const CString& value, BOOL loading) -> HRESULT {
                      return DuiSetScrollBarImage(menu.m_pScroll, value) ? loading : E_FAIL;
                  }),
        A::Custom(u"crback",
                  [](CDuiMenu& menu, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      menu.m_clrBack = ParseColor(value, 0xFFFFFFFF);
                      menu.m_bFillBack = TRUE;
                      return loading;
                  }),
        A::Color<&CDuiMenu::m_clrText, kLoading, 0xFE383838>(u"crtext"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// ---- Opening -----------------------------------------------------------------------------------------

CDuiMenu* NewSelfOwnedMenu() { return new CDuiMenu(DuiFontFace(CString()), 14, 0); }

CDuiMenu* DuiOpenMenu(const DuiMenuRequest& request) {
    CDuiMenu* menu = NewSelfOwnedMenu();
    menu->SetAutoClose(FALSE);
    menu->SetParentObject(request.opener);
    if (request.handler) menu->SetDuiHandler(request.handler);
    if (!menu->LoadXmlFile(request.xml, request.owner, request.point.x, request.point.y, request.message)) {
        menu->Discard();
        return nullptr;
    }
    CRect rc;
    menu->GetWindowRect(&rc);
    if (request.tray) {
        rc.OffsetRect(0, -rc.Height());
        if (rc.right > ::GetSystemMetrics(SM_CXSCREEN)) rc.OffsetRect(-rc.Width(), 0);
        if (rc.top < 0) rc.OffsetRect(0, DpiScaled(10) - rc.top);
    } else {
        if (request.moveLeft) rc.OffsetRect(-rc.Width(), 0);
        if (request.moveUp) rc.OffsetRect(0, -rc.Height());
    }
    menu->MoveWindow(&rc, TRUE);
    menu->ShowWindow(SW_SHOW);
    menu->SetAutoClose(TRUE);
    return menu;
}
