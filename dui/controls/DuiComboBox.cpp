/*
 * Lets the user pick one value from a list that drops down from an edit-like field. A press or the
 * down-arrow key reaches OnMessage as an edit-part event, and OpenDropDown builds a fresh popup
 * from the stored items and the popup XML file. The popup answers through OnPopupEvent, which
 * copies the chosen name and value, closes the popup and passes the event on. Items are numbered
 * with the combo box's own first and the file's after them; the popup, FindItem and the saved
 * state share that numbering.
 */
#include "dui/controls/DuiComboBox.h"

#include <rapidjson/document.h>

#include <string>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlFactory.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"
#include "platform/CodePage.h"

// The control factory makes CDuiComboBox from its tag.
DUI_REGISTER_CONTROL(CDuiComboBox);

namespace {

// An image value of an item or of the combo box: a "skin:" key is looked up; a result without "." is
// a resource id. Empty when the value or the lookup is.
CString ResolveImageValue(const CString& strValue) {
    if (strValue.Left(5) != u"skin:") return strValue;
    return DuiSkinValue(strValue);
}

}  // namespace

CDuiComboBox::CDuiComboBox(HWND hWnd, CDuiObject* pParent) : CDuiEdit(hWnd, pParent) { m_bReadOnly = TRUE; }

CDuiComboBox::~CDuiComboBox() {
    // A drop-down still open goes with its opener.
    if (CPopupList* popup = m_popupList.Get()) popup->Discard();
}

// ---- Attributes and items --------------------------------------------------------------------------------

HRESULT CDuiComboBox::SetImageValue(const CString& strValue, UINT& nResourceID, CString& strFile) {
    // Fills one of the two targets and leaves the other as it was: "arrow.png" goes to strFile,
    // "120" becomes resource id 120. OpenDropDown looks at the id first, so a nonzero id wins over
    // a file name.
    CString image = ResolveImageValue(strValue);
    if (image.IsEmpty()) return E_FAIL;
    if (image.Find(u'.') >= 0) {
        strFile = image;
    } else {
        nResourceID = static_cast<UINT>(wtoi16(image));
    }
    return 1;
}

HRESULT CDuiComboBox::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiEdit::SetAttribute(strName, strValue, bLoading);
    // A result of 0 or more means the edit took the attribute; the table below sees just the names
    // that the edit refused.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiComboBox>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Custom(u"head-image",
                  [](CDuiComboBox& combo, const CString& value, BOOL) {
                      return combo.SetImageValue(value, combo.m_nHeadImageResourceID, combo.m_strHeadImageFile);
                  }),
        A::Custom(u"del-image",
                  [](CDuiComboBox& combo, const CString& value, BOOL) {
                      return combo.SetImageValue(value, combo.m_nDelImageResourceID, combo.m_strDelImageFile);
                  }),
        A::KeyedText<&CDuiComboBox::m_strScrollImage>(u"img-scroll"),
        A::KeyedText<&CDuiComboBox::m_strComboValue>(u"value"),
        A::KeyedText<&CDuiComboBox::m_strXmlFile>(u"xml"),
        A::ScaledExtent<u"list-height", &CDuiComboBox::m_nListHeight, kOne>(),
        A::ScaledExtent<u"object-height", &CDuiComboBox::m_nObjectHeight, kOne>(),
        A::Int<&CDuiComboBox::m_nReverse, kOne>(u"isReverse"),
        A::Int<&CDuiComboBox::m_nItemNoFrame, kOne>(u"item-noframe"),
        A::Color<&CDuiComboBox::m_clrDesc, kOne>(u"crdesc"),
        A::Color<&CDuiComboBox::m_clrHover, kOne>(u"crhover"),
        A::Color<&CDuiComboBox::m_clrList, kOne>(u"clrlist"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiComboBox::Load(DuiXmlNode node, BOOL bLoading) {
    // The attributes come first because the loop compares each item with m_strComboValue, which
    // the "value" attribute fills.
    if (!CDuiEdit::Load(node, bLoading)) return FALSE;
    for (DuiXmlNode child = node.Child(u"item"); child.IsValid(); child = child.NextSibling(u"item")) {
        ComboItem item = ReadListItem(child);
        // The name is used before the push, since the move then takes the strings out of item.
        if (!item.strValue.IsEmpty() && item.strValue == m_strComboValue) SetTitleAndRedraw(item.strName);
        m_vecItem.push_back(std::move(item));
    }
    return TRUE;
}

std::vector<CDuiComboBox::ComboItem> CDuiComboBox::AllItems() const {
    std::vector<ComboItem> items = m_vecItem;
    // The file is read again on each call, so callers ask for the whole list only when the combo
    // box's own items do not settle the question.
    std::vector<ComboItem> more = ReadListItemsOfFile(m_strXmlFile);
    items.insert(items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return items;
}

namespace {

// The index of the first item of that value, -1 when none.
int IndexOfValue(const std::vector<CDuiComboBox::ComboItem>& items, const CString& strValue) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].strValue == strValue) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// pItem may be null, and it is written only when an item is found.
int CDuiComboBox::FindItem(const CString& strValue, ComboItem* pItem) const {
    int index = IndexOfValue(m_vecItem, strValue);
    if (index >= 0) {
        if (pItem) *pItem = m_vecItem[static_cast<size_t>(index)];
        return index;
    }
    // The popup XML file is read only for a value that none of the combo box's own items has.
    if (m_strXmlFile.IsEmpty()) return -1;
    // The search runs over the joined list, though its first part is known not to match, so that
    // the index counts from the combo box's own items: with three of those, the file's second item
    // is 4.
    const std::vector<ComboItem> items = AllItems();
    index = IndexOfValue(items, strValue);
    if (index >= 0 && pItem) *pItem = items[static_cast<size_t>(index)];
    return index;
}

int CDuiComboBox::FindValueIndex() const { return FindItem(m_strComboValue, nullptr); }

void CDuiComboBox::SetComboValue(CString strValue) {
    // The value is kept even when no item has it; the text is then empty, and FindValueIndex gives
    // -1.
    m_strComboValue = strValue;
    if (CPopupList* popup = m_popupList.Get()) popup->SelectByValue(strValue);
    ComboItem item;
    SetTitleAndRedraw(FindItem(strValue, &item) >= 0 ? item.strName : CString());
    UpdateControl(FALSE, FALSE);
}

void CDuiComboBox::DeleteItem(int nIndex) {
    // Items of the popup XML file have indexes from m_vecItem.size() up, so this check leaves them
    // alone.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vecItem.size())) return;
    // A copy, not a reference: the erase below destroys the item, and the value is still compared
    // afterwards.
    const CString value = m_vecItem[static_cast<size_t>(nIndex)].strValue;
    m_vecItem.erase(m_vecItem.begin() + nIndex);
    // The popup was filled with these items first and in the same order, so the same index names
    // the same item there.
    if (CPopupList* popup = m_popupList.Get()) popup->DeleteItem(nIndex);
    if (!value.IsEmpty() && value == m_strComboValue) SetTitleAndRedraw(CString());
}

// ---- The drop-down ---------------------------------------------------------------------------------------

void CDuiComboBox::OpenDropDown() {
    if (m_popupList) return;
    // A copy of the rect is shifted to the panel's scroll position and turned into the popup's
    // place; m_rc itself stays in content coordinates.
    CRect rc = m_rc;
    if (auto* panel = DuiCast<CDuiPanel>(m_pParent)) {
        const int vertical = panel->GetVScrollOffset();
        const int horizontal = panel->GetHScrollOffset();
        if (vertical > 0 || horizontal > 0) rc.OffsetRect(-horizontal, -vertical);
    }
    // With "isReverse" the top is counted up from the control's bottom: bottom 430, object height
    // 30 and list height 200 give 200, so a list of that height ends at 400, where a control 30
    // pixels high begins.
    rc.top = m_nReverse ? rc.bottom - m_nObjectHeight - m_nListHeight : rc.bottom;

    auto created = std::make_unique<CPopupList>();
    // Ownership moves into the opening call below, so this plain pointer is what the rest of the
    // method works with.
    CPopupList* popup = created.get();
    popup->SetParentObject(this);
    popup->SetBackColor(m_clrList.ToColorRef().GetColor());
    popup->SetListWidth(m_nListWidth > 0 ? m_nListWidth : m_rc.Width());
    popup->SetListHeight(m_nListHeight);
    popup->SetScrollImage(m_strScrollImage);
    if (m_nHeadImageResourceID != 0) {
        popup->SetHeadImageFromResource(m_nHeadImageResourceID, u"PNG");
    } else if (!m_strHeadImageFile.IsEmpty()) {
        popup->SetHeadImage(m_strHeadImageFile);
    }
    if (m_nDelImageResourceID != 0) {
        popup->SetDelImageFromResource(m_nDelImageResourceID, u"PNG");
    } else if (!m_strDelImageFile.IsEmpty()) {
        popup->SetDelImage(m_strDelImageFile);
    }
    // A popup whose window cannot be made is deleted by the opening call: the reference tells.
    DuiObjectRef<CPopupList> opened(popup);
    // The popup belongs to the parent dialog when there is one and to this control otherwise;
    // CloseDropDown has to tell the same two cases apart.
    if (CDlgBase* dialog = GetParentDialog(TRUE)) {
        dialog->OpenDlgPopup(std::move(created), rc, DUI_ID_COMBO_POPUP, FALSE);
    } else {
        OpenPopup(std::move(created), rc, DUI_ID_COMBO_POPUP, FALSE);
    }
    if (!opened) return;
    // Set only after the opening succeeded, so a failed attempt leaves it null and a later press
    // can try again. It must be set before SetComboValue below, which selects in the popup through
    // it.
    m_popupList = popup;
    // An empty list is laid out too: its window takes the empty content's height, without a bar.
    popup->Relayout(FALSE);

    popup->SetFont(m_strFont, m_nFontWidth, m_nFontStyle);
    popup->SetHoverColor(m_clrHover.GetColor());
    // The combo box's own items go in before the file's, the order AllItems uses; otherwise the
    // index the popup reports would name another item.
    for (const ComboItem& item : m_vecItem) {
        popup->AddItem(item.strName, item.strDesc, item.strNote, item.strValue, item.nResourceID, item.strImageFile,
                       item.clrText, item.clrDesc, item.clrNote);
    }
    if (!m_strXmlFile.IsEmpty()) popup->LoadXmlFile(m_strXmlFile);
    // Called with the value unchanged, once the items are in: it marks the current item in the
    // popup and brings the text in line.
    SetComboValue(m_strComboValue);

    CDuiScrollVertical* bar = popup->GetScrollBar();
    if (bar->GetVisible()) {
        // Scroll so that the current item ends at the bottom of the list.
        int total = 4;
        // Adds up the item heights to the current item inclusive. When no item has the value, the
        // sum covers the whole list.
        for (int i = 0; i < popup->GetItemCount(); ++i) {
            const CPopupList::Item& item = popup->GetItem(i);
            total += item.rcItem.Height();
            if (item.strValue == m_strComboValue) break;
        }
        CRect rcClient;
        popup->GetClientRect(&rcClient);
        const int client = rcClient.Height();
        const int range = bar->m_nMaxRange;
        // Scales the pixel offset to the bar's range. Items 30 high with the tenth current give
        // total 304; with client 200 and range 604 the position is 104 * 604 / 404 = 155. The
        // second test also keeps the divisor above zero.
        if (total - client > 0 && range - client > 0) bar->SetCurPos((total - client) * range / (range - client));
    }
    popup->SetNoFrame(m_nItemNoFrame ? TRUE : FALSE);
    popup->ShowWindow(SW_SHOW);
}

void CDuiComboBox::CloseDropDown() {
    CDlgBase* dialog = GetParentDialog(TRUE);
    CPopupList* popup = m_popupList.Get();
    // The popup is closed through whichever side holds it: the dialog, this control, or, when
    // neither has it as its current popup, the popup itself.
    if (dialog && popup && dialog->GetCurrentPopup() == popup) {
        dialog->CloseDlgPopup();
    } else if (popup && GetPopup() == popup) {
        ClosePopup();
    } else if (popup) {
        popup->CloseWindow();
    }
    // Without this reset OpenDropDown would take the list for open and return at once.
    m_popupList.Reset();
}

// ---- Events ----------------------------------------------------------------------------------------------

BOOL CDuiComboBox::OnControlKeyDown(UINT nChar, UINT, UINT nFlags) {
    if (!m_bActive || nChar != VK_DOWN || nFlags != 0 || !IsFocusControl()) return FALSE;
    // The same event as a pointer press on the small image, so the key and the pointer share the
    // opening code in OnMessage.
    SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 1));
    return TRUE;
}

LRESULT CDuiComboBox::OnMessage(const DuiEvent& event) {
    // In the edit's part events the first number is the place (1 the small image, 2 the text) and
    // the second is 1 for a press and 2 for a release. A press on either place opens the list, a
    // release does nothing here.
    if (event.Is(DuiEventKind::EditPart) && (event.First() == 1 || event.First() == 2) && event.Second() == 1) {
        OpenDropDown();
    }
    return CDuiEdit::OnMessage(event);
}

void CDuiComboBox::OnPopupEvent(const DuiEvent& event) {
    const LPARAM lParam = event.Second();
    if (event.Is(DuiEventKind::ComboItemChosen) && m_popupList) {
        CString name, value;
        const int index = static_cast<int>(lParam);
        CPopupList* popup = m_popupList.Get();
        // Name and value are copied out before CloseDropDown, because the popup that holds them
        // goes with it.
        const bool found = popup->GetItemName(index, name) && popup->GetItemValue(index, value);
        CloseDropDown();
        // No item there (Enter on an empty list): the text is cleared and the value kept; the handler
        // hears the choice of -1 all the same.
        if (found) m_strComboValue = value;
        SetTitleAndRedraw(found ? name : CString());
        // Clears the look that the press which opened the list left behind.
        m_nImageState = 0;
        m_nBackState = 0;
        InvalidateRect(&m_rc, TRUE);
    } else if (event.Is(DuiEventKind::ComboItemDeleted) && m_popupList &&
               (m_nDelImageResourceID != 0 || !m_strDelImageFile.IsEmpty())) {
        // Taken only when a delete image is set; DeleteItem then checks the index itself.
        DeleteItem(static_cast<int>(lParam));
    }
    // Comes last, so the base class deals with the event when the value, the text and the list are
    // already up to date.
    CDuiEdit::OnPopupEvent(event);
}

// ---- Saved state -----------------------------------------------------------------------------------------

void CDuiComboBox::SaveState(rapidjson::Value& object,
                             rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) {
    if (!IsControlVisible() || !object.IsObject()) return;
    rapidjson::Value state(rapidjson::kObjectType);
    // Gives, for example, "select": 2 under the control's name. With no matching item -1 is
    // written, which LoadState ignores.
    state.AddMember("select", FindValueIndex(), allocator);
    std::string key = WideToAnsi(m_strName.View());
    // The allocator argument makes the key a copy inside the document; the local string is gone
    // when the method returns.
    object.AddMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size()), allocator), state,
                     allocator);
}

void CDuiComboBox::LoadState(const rapidjson::Value& object) {
    if (!object.IsObject()) return;
    std::string key = WideToAnsi(m_strName.View());
    auto it = object.FindMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size())));
    if (it == object.MemberEnd() || !it->value.IsObject()) return;
    auto select = it->value.FindMember("select");
    if (select == it->value.MemberEnd() || !select->value.IsInt()) return;
    const int index = select->value.GetInt();
    if (index < 0) return;
    // The file is read only for an index past the combo box's own items: with three of those, a
    // saved 1 needs no file and a saved 4 means the file's second item.
    const std::vector<ComboItem> items = index < static_cast<int>(m_vecItem.size()) ? m_vecItem : AllItems();
    // The list may be shorter than when the index was saved; the current choice then stays.
    if (index >= static_cast<int>(items.size())) return;
    const ComboItem& item = items[static_cast<size_t>(index)];
    SetTitleAndRedraw(item.strName);
    SetComboValue(item.strValue);
    // The handler hears a restored choice as it hears one made in the list, with the index as the
    // second number.
    CallDuiHandler(DuiEvent(DuiEventKind::ComboItemChosen, 0, index));
}
