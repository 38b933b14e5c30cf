// CDuiComboBox ("combobox"): the framework's drop-down selector. It is an edit (read-only unless the
// skin says otherwise, so no native edit shows) that holds a list of items, each a name, a value and
// an optional description and picture. A press on it, or the down-arrow key while it has the focus,
// opens a CPopupList below it (or above it with "isReverse"), built afresh from the items and the
// optional popup XML; a choice there shows the item's name as the text, keeps its value as the
// current value, closes the drop-down and reaches the handler as message 16 with the item index. With
// a delete image the highlighted item carries a delete button that removes the item (message 17).
//
// The items of the popup XML file ("xml") follow the combo box's own, as in the drop-down: a choice
// among them is kept like any other, and the index of the current value among all of them takes part
// in the dialog's saved state ("select").
#pragma once

#include <vector>

#include "dui/controls/DuiEdit.h"
#include "dui/controls/PopupList.h"
#include "dui/core/DuiObjectRef.h"

class CDuiComboBox : public CDuiEdit {
    DUI_DECLARE_CLASS(u"combobox", CDuiEdit)

public:
    using ComboItem = ListItemSpec;

    CDuiComboBox(HWND hWnd, CDuiObject* pParent);
    ~CDuiComboBox() override;
    DuiControlRole GetRole() const override { return DuiControlRole::Picker; }

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The control's attributes, then one item per "item" child.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    // The down-arrow key without modifiers on the active focus control opens the drop-down.
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Opens on a press (6); then the message goes on as every control's does.
    LRESULT OnMessage(const DuiEvent& event) override;
    // The drop-down's choice (16) or deletion (17): taken here, then reported as the combo box's own.
    void OnPopupEvent(const DuiEvent& event) override;
    void SaveState(rapidjson::Value& object,
                   rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) override;
    void LoadState(const rapidjson::Value& object) override;

    // The current value; the text becomes the name of the first item of that value (empty when none).
    void SetComboValue(CString strValue);
    // A dialog's queued "value" selects the item of that value.
    void SetQueuedValue(const CString& strValue) override { SetComboValue(strValue); }
    const CString& GetComboValue() const { return m_strComboValue; }
    // Removes an item (from the open drop-down too); the text is cleared when it held the current value.
    void DeleteItem(int nIndex);
    // The index of the first item of the current value, the popup XML's items following the combo
    // box's own; -1 when none.
    int FindValueIndex() const;
    // Appends an item, as an "item" child does.
    void AddItem(const ComboItem& item) { m_vecItem.push_back(item); }

    const std::vector<ComboItem>& GetItems() const { return m_vecItem; }
    // The drop-down while it is open, else null.
    CPopupList* GetPopupList() const { return m_popupList.Get(); }
    int GetListHeight() const { return m_nListHeight; }
    ARGB32 GetHoverColor() { return m_clrHover.GetColor(); }
    ARGB32 GetListColor() { return m_clrList.GetColor(); }
    ARGB32 GetDescColor() { return m_clrDesc.GetColor(); }

private:
    // Builds, opens and shows the drop-down (nothing while one is open).
    void OpenDropDown();
    void CloseDropDown();
    HRESULT SetImageValue(const CString& strValue, UINT& nResourceID, CString& strFile);
    // The combo box's items, then those of the popup XML file (read from the file when asked).
    std::vector<ComboItem> AllItems() const;
    // The index of the first item of that value among all of them, with a copy of it; -1 when none.
    int FindItem(const CString& strValue, ComboItem* pItem) const;

    UINT m_nHeadImageResourceID = 0;
    UINT m_nDelImageResourceID = 0;
    CString m_strHeadImageFile;
    CString m_strDelImageFile;
    int m_nListHeight = 0;
    int m_nListWidth = 0;
    CString m_strScrollImage{u"skin:IDB_SCROLL_V_NORMAL"};
    CString m_strXmlFile;
    DuiObjectRef<CPopupList> m_popupList;
    std::vector<ComboItem> m_vecItem;
    CString m_strComboValue;
    CColor m_clrComboText{static_cast<ARGB32>(0xFF001423)};
    CColor m_clrDesc{static_cast<ARGB32>(0xFFFFFFFF)};
    CColor m_clrHover{static_cast<ARGB32>(0xE10093D1)};
    CColor m_clrList{static_cast<ARGB32>(0xFFFFFFFF)};
    int m_nObjectHeight = 0;
    int m_nReverse = 0;
    int m_nItemNoFrame = 0;
};
