/*
 * Builds the login window's announcement panel and feeds its list. The constructor makes the title
 * parts through the factory and the list directly, all placed from one title height; Load then
 * lets the skin restyle them before the panel's own attributes apply. A fill sets the list's
 * callbacks first, then recycles its items under the list's lock, and sets the scrolled height and
 * the layout once the lock is released. A press travels back from the item's control to the record
 * holding its id and kind, and from there as a posted message to the login window.
 */
#include "shell/LoginAnnouncement.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiSystem.h"
#include "modules/PluginInterface.h"

namespace {

using Settings = std::initializer_list<std::pair<const char16_t*, CString>>;

// The list's scroll bar and its thumb's inset, in pixels at 96 DPI.
constexpr int kListScrollWidth = 12;
constexpr int kThumbInset = 4;
// The height of an item whose template gives none, in pixels at 96 DPI.
constexpr int kDefaultItemHeight = 30;

CString Formatted(const char16_t* format, int value) {
    CString text;
    text.Format(format, value);
    return text;
}

// A new part made by the factory under `parent`, given its name and settings as a skin would, and
// appended to the parent's children.
CControlBase* AddPart(CControlBase& parent, HWND hWnd, const char16_t* tag, const char16_t* name, Settings settings) {
    // The control belongs to this pointer until AddControl takes it, so the result is only a
    // borrowed pointer. A tag the factory cannot make gives null and nothing is added.
    std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(tag, hWnd, &parent);
    if (!control) return nullptr;
    control->SetName(name);
    for (const auto& [attribute, value] : settings) control->SetAttribute(attribute, value, TRUE);
    return parent.AddControl(std::move(control));
}

// These names must match the ones the constructor gives its parts, the list's kListName included.
// A part left out here would not be restyled by Load: its element would add a second control of
// the same name.
bool IsBuiltInPart(const CString& name) {
    static const char16_t* const kParts[] = {u"rect.frame",     u"rect.bk",          u"text.title",
                                             u"line.title",     u"text.date",        u"panel.announcement",
                                             u"div.title_area", u"rect.title_color", u"line.sperate"};
    return std::any_of(std::begin(kParts), std::end(kParts), [&](const char16_t* part) { return name == part; });
}

// "2026-12-10 09:00:00" shows as its date.
CString DatePart(const CString& time) {
    // In the example the blank is at index 10, so the first ten characters stay: "2026-12-10". A
    // text without a blank is shown whole.
    const int space = time.Find(u' ');
    return space < 0 ? time : time.Left(space);
}

void SetPartTitle(CControlBase* item, const char16_t* name, const CString& text) {
    // A template that lacks the part, or has one of a type without a title, is passed over, since
    // the cast then gives null.
    if (auto* part = dynamic_cast<CControlBaseFont*>(item->GetControl(CString(name)))) part->SetTitleAndRedraw(text);
}

void PostOpened(HWND window, const LoginAnnouncementItem& item) {
    // A posted message hands both texts to the login window, which deletes them; a message that
    // cannot be posted leaves them here.
    auto id = std::make_unique<CString>(item.id);
    auto kind = std::make_unique<CString>(item.kind);
    if (::PostMessage(window, WM_TP_ANNOUNCEMENT_OPENED, reinterpret_cast<WPARAM>(id.get()),
                      reinterpret_cast<LPARAM>(kind.get()))) {
        // The receiver may have deleted the strings by now; release() only lets go of the pointers
        // and does not touch what they point to.
        id.release();
        kind.release();
    }
}

}  // namespace

CDuiLoginAnnouncement::CDuiLoginAnnouncement(HWND hWnd, CDuiObject* pParent) : CDuiPanel(hWnd, pParent) {
    AddPart(*this, hWnd, u"rect", u"rect.frame", {{u"pos", u"0,0,-0,-0"}, {u"response", u"0"}});
    AddPart(*this, hWnd, u"rect", u"rect.bk", {{u"pos", u"1,1,-1,-1"}, {u"response", u"0"}});
    AddPart(*this, hWnd, u"rect", u"rect.title_color",
            {{u"pos", Formatted(u"0,0,-0,%d", m_nTitleHeight)}, {u"response", u"0"}});
    m_pTitleArea = AddPart(*this, hWnd, u"div", u"div.title_area", {{u"pos", Formatted(u"1,1,-1,%d", m_nTitleHeight)}});
    // The two texts and the line between them are children of the title area, so without it they
    // are not made.
    if (m_pTitleArea) {
        AddPart(*m_pTitleArea, hWnd, u"text", u"text.title",
                {{u"pos", u"33,0,215,-0"},
                 {u"valign", u"middle"},
                 {u"font", u"default"},
                 {u"title", u"公告訊息"},
                 {u"crtext", u"CC000000"}});
        AddPart(*m_pTitleArea, hWnd, u"line", u"line.title", {{u"pos", u"215,8,216,-8"}, {u"color", u"596166"}});
        AddPart(*m_pTitleArea, hWnd, u"text", u"text.date",
                {{u"pos", u"224,0,-0,-0"},
                 {u"valign", u"middle"},
                 {u"font", u"default"},
                 {u"title", u"日期"},
                 {u"crtext", u"CC000000"}});
    }
    // With the starting height of 29 this gives "0,28,-0,29", the last pixel row of the title,
    // directly above the list's top at 29.
    CString separator;
    separator.Format(u"0,%d,-0,%d", m_nTitleHeight - 1, m_nTitleHeight);
    AddPart(*this, hWnd, u"line", u"line.sperate",
            {{u"pos", separator}, {u"color", u"596166"}, {u"direction", u"horizontal"}});

    // The list is made directly: the panel works whatever types the factory holds.
    auto list = std::make_unique<CSliderPane>(hWnd, this);
    list->SetName(kListName);
    const Settings settings = {{u"pos", Formatted(u"1,%d,-1,-1", m_nTitleHeight)},
                               {u"scroll", u"1"},
                               {u"direction", u"vertical"},
                               {u"fit-item-size", u"1"},
                               {u"response", u"1"},
                               {u"template-xml", u"sliderpane_announcemect"},
                               {u"img-scroll", u"skin:IDB_SCROLL_V_LIGHT"},
                               {u"arrow-up", u"skin:IDB_SCROLL_ARROW_UP_LIGHT"},
                               {u"arrow-down", u"skin:IDB_SCROLL_ARROW_DOWN_LIGHT"},
                               {u"scroll-width", u"12"},
                               // The list is a place of the keyboard, in the login window's tab order.
                               {u"tabstop", u"1"}};
    for (const auto& [attribute, value] : settings) list->SetAttribute(attribute, value, TRUE);
    // Set after the attributes, so this scaled width is the one that stays: at 144 DPI the bar is
    // 18 pixels wide and the thumb's inset 6.
    list->SetScrollWidth(DpiScaled(kListScrollWidth));
    list->GetVScrollBar()->m_nThumbInset = DpiScaled(kThumbInset);
    m_pList = AddControl(std::move(list));
}

CDuiLoginAnnouncement::~CDuiLoginAnnouncement() = default;

HRESULT CDuiLoginAnnouncement::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiPanel::SetAttribute(strName, strValue, bLoading);
    // The base class has the first say; a result of zero or more means it took the attribute, and
    // only what it refuses reaches the table. The rows return the loading flag, 0 or 1, which
    // counts as success by the same test.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiLoginAnnouncement>;
    static constexpr A::Row kRows[] = {
        A::Custom(u"title_height",
                  [](CDuiLoginAnnouncement& panel, const CString& value, BOOL loading) -> HRESULT {
                      // The value's text goes into both positions as it stands: "40" gives
                      // "1,1,-1,40" and "1,40,-1,-1", so the list begins where the title area
                      // ends.
                      if (panel.m_pTitleArea) panel.m_pTitleArea->SetAttribute(u"pos", u"1,1,-1," + value, loading);
                      if (panel.m_pList) panel.m_pList->SetAttribute(u"pos", u"1," + value + u",-1,-1", loading);
                      panel.m_nTitleHeight = wtoi16(value);
                      return loading;
                  }),
        A::Custom(u"title_clr",
                  [](CDuiLoginAnnouncement& panel, const CString& value, BOOL loading) -> HRESULT {
                      for (const char16_t* name : {u"text.title", u"text.date"}) {
                          if (CControlBase* text = panel.GetControl(CString(name)))
                              text->SetAttribute(u"crtext", value, loading);
                      }
                      return loading;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiLoginAnnouncement::Load(DuiXmlNode node, BOOL) {
    DuiSystem::ForEachXmlChild(node, [this](DuiXmlNode child) {
        const CString name = child.Attribute(u"name").Value();
        if (IsBuiltInPart(name)) {
            if (CControlBase* part = GetControl(name)) part->Load(child, TRUE);
            return;
        }
        AddChildFromXml(child);
    });
    // Because the attributes follow the children, a title_height on the panel replaces a position
    // that a child element gave the title area or the list.
    for (DuiXmlAttribute attribute = node.FirstAttribute(); attribute.IsValid();
         attribute = attribute.NextAttribute()) {
        SetAttribute(attribute.Name(), attribute.Value(), TRUE);
    }
    m_bInit = TRUE;
    RefreshPosition();
    return TRUE;
}

// ---- The login window's list -------------------------------------------------------------------------

void FillLoginAnnouncements(CDuiLoginAnnouncement& panel, const std::vector<ZRN::_notice>& notices, HWND loginWindow) {
    CSliderPane* list = panel.GetList();
    if (!list) return;
    // Must be in place before AcquireItem makes an item: the id and kind have room only in a
    // LoginAnnouncementItem, and the casts below skip any other type.
    list->OnItemCreated = [](CControlBase* control) -> std::unique_ptr<SliderPaneItem> {
        return std::make_unique<LoginAnnouncementItem>(control);
    };
    // The callback stays with the list after this function returns, so it holds a reference that
    // it tests at each press instead of a bare pointer.
    DuiObjectRef<CSliderPane> listRef(list);
    list->OnItemClick = [listRef, loginWindow](CControlBase* control) {
        CSliderPane* pane = listRef.Get();
        if (!pane) return;
        for (SliderPaneItem* item : pane->DisplayedItems()) {
            auto* announcement = dynamic_cast<LoginAnnouncementItem*>(item);
            if (announcement && item->control == control) PostOpened(loginWindow, *announcement);
        }
    };

    // Held while items are released, taken and filled. The mutex is not recursive, so nothing
    // called in this stretch may lock it again on this thread.
    std::unique_lock<std::mutex> guard(list->GetLock());
    // Every item goes back to the pool and the list takes from it again: nothing is rebuilt.
    for (SliderPaneItem* item : list->DisplayedItems()) list->ReleaseItem(item);
    int top = 0;
    for (const ZRN::_notice& notice : notices) {
        CControlBase* control = list->AcquireItem();
        // When the list gives no more items the remaining notices are left out, and the total
        // height covers only those placed.
        if (!control) break;
        // The record of the control just taken is expected last in m_vecItems; comparing the
        // controls keeps the id and kind from landing on another item.
        auto* item =
            list->m_vecItems.empty() ? nullptr : dynamic_cast<LoginAnnouncementItem*>(list->m_vecItems.back().get());
        if (item && item->control == control) {
            item->id = notice.id;
            item->kind = notice.c;
        }
        SetPartTitle(control, u"item.title", notice.t);
        SetPartTitle(control, u"item.date", DatePart(notice.sdt));
        // The items stand one below the other in the skin's pixels (a position is scaled for the
        // display); the template's height is already scaled, and is taken back to them.
        int dpi = 96, unused = 96;
        GetDpi(dpi, unused);
        // At 144 DPI a control 45 pixels high counts as 30, so the first two items get "0,0,-0,30"
        // and "0,30,-0,60". A height of zero takes the default, which is already in skin pixels.
        const int height = control->GetHeight() > 0 ? MulDiv(control->GetHeight(), 96, dpi) : kDefaultItemHeight;
        CString pos;
        pos.Format(u"0,%d,-0,%d", top, top + height);
        control->SetPosStr(pos);
        top += height;
    }
    guard.unlock();
    // Unlike the positions, this height is passed in display pixels: a total of 60 becomes 90 at
    // 144 DPI. With no notices it is 0.
    list->SetAttribute(u"virtual-height", Formatted(u"%d", DpiScaled(top)), FALSE);
    list->RefreshPosition();
}

CDuiLoginAnnouncement* FindLoginAnnouncement(const std::vector<std::unique_ptr<CControlBase>>& controls) {
    // Each control is tested before its own children, and its whole subtree before the next
    // sibling. The entries must not be null, as the descent calls GetControls on them; the panel
    // found stays owned by the tree.
    for (const auto& control : controls) {
        if (auto* panel = dynamic_cast<CDuiLoginAnnouncement*>(control.get())) return panel;
        if (CDuiLoginAnnouncement* inner = FindLoginAnnouncement(control->GetControls())) return inner;
    }
    return nullptr;
}
