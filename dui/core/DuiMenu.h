// CDuiMenu: the framework's pop-up menu: a popup built from a menu XML (root element "menu") whose
// items are CMenuItem controls stacked from top to bottom, with separators, hover highlighting, a
// vertical scroll bar when the menu is taller than its maximum height, and cascading sub-menus. A
// choice reaches the handler chain (or queues the item's action), and the menu closes once that is
// over (its close is posted) and tells its owner window with message 1044.
//
// The menu that has the keyboard (the one shown last) takes a desktop's menu keys: Up, Down, Home and
// End move the current item, Right and Enter open a sub-menu, Enter chooses, Left and Escape close one
// level.
//
// Openers use DuiOpenMenu, which follows the one opening protocol: autoclose off while loading, the
// opener as parent object, shown with autoclose on, or discarded when the XML does not load.
#pragma once

#include <memory>
#include <vector>

#include "dui/core/DlgBase.h"
#include "dui/core/DlgPopup.h"
#include "dui/core/DuiObjectRef.h"
#include "foundation/ColorCenter.h"

class CDlgBase;
class CDuiHandler;
class CDuiScrollBar;
class CMenuItem;

// A choice was made in a sub-menu: the menu that held it closes too (posted to that menu's window).
constexpr UINT DUI_WM_MENU_REARMED = WM_USER + 21;

// Ids of the simple "item" elements, from here up.
constexpr UINT DUI_MENU_FIRST_ITEM_ID = 100;
// The id of a separator line and of its rectangle.
constexpr UINT DUI_MENU_SEPARATOR_ID = static_cast<UINT>(-1);

// A state applied to a named item when the menu's window is created.
struct DuiMenuItemValue {
    CString name;
    CString title;     // empty: the title stays
    BOOL show = TRUE;  // FALSE hides the item
    BOOL disable = FALSE;
    int check = -1;  // -1: the check state stays
};

class CDuiMenu : public CDlgPopup {
    DUI_DECLARE_CLASS(u"menu", CDlgPopup)

public:
    CDuiMenu(CString strFont = CString(), int nFontWidth = 14, int nFontStyle = 0);
    ~CDuiMenu() override;

    // ---- CDlgPopup ----
    void InitWindow(CRect rcClient) override;
    // A menu sizes its window to its items (RelayoutItems, at the display's scale), never the items to
    // the window.
    void LayOutForWindow(CRect) override {}
    void DrawWindow(CDC& dc, CRect rcClient) override;
    // The menu's look at its items' events: only clicks (2) and check presses (4) go further. An item
    // with an action has it queued here; one without delivers the event itself (its "taskmsg" or its
    // handler chain). A click closes the menu, unless the item opens a sub-menu.
    bool OnControlEvent(CControlBase& sender, const DuiEvent& event) override;
    BOOL CloseWindow() override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // With bLoadSubControl: the items of the element, the window, the simple "item" elements and the
    // layout.
    BOOL Load(DuiXmlNode node, BOOL bLoadSubControl = TRUE) override;

    // Loads the menu XML and creates the menu's window at (x, y), owned by `pOwner`; with a sub-menu
    // name, only the element of that name is loaded as the menu. FALSE when the XML, its "menu"
    // element or the named element is missing (no window was made then).
    BOOL LoadXmlFile(const CString& strXmlFile, CWnd* pOwner, int nX, int nY, UINT uMessageID,
                     const CString& strSubMenuName = CString());
    // The first element below `parent` (depth first, document order) whose "name" is the name,
    // loaded as the menu; FALSE when none.
    BOOL LoadSubMenu(DuiXmlNode parent, const CString& strSubMenuName);
    // Adds another menu XML's items to this menu (every item taking the XML's name as its own).
    BOOL LoadMenuItems(const CString& strXmlFile, const CString& strSubMenuName);
    // A plain item with an image file (empty: none) or a PNG resource (-1: none), inserted after the
    // control at `nAfter` (the end when that lies outside the list); the menu widens to its title.
    // Returns the number of controls.
    int AddMenuItem(const CString& strTitle, UINT uID, const CString& strImage, BOOL bSelect, int nAfter = -1);
    int AddMenuItem(const CString& strTitle, UINT uID, UINT nResourceID, BOOL bSelect, int nAfter = -1);
    // Stacks the items from the top; the window takes the content height, or the maximum height with
    // the scroll bar shown.
    void RelayoutItems();
    // The first menu item whose rectangle holds the point, or null.
    CMenuItem* GetItemAt(CPoint point) const;
    // The menu that holds the item that opened this one, or null.
    CDuiMenu* GetParentMenu() const;
    // The item the keys stand on (highlighted), or null.
    CMenuItem* GetCurrentItem() const;

    void SetItemValues(const std::vector<DuiMenuItemValue>& values) { m_vecMenuItemValue = values; }
    void AddItemValue(const DuiMenuItemValue& value) { m_vecMenuItemValue.push_back(value); }
    const std::vector<DuiMenuItemValue>& GetItemValues() const { return m_vecMenuItemValue; }

    CColor& RowHoverColor() { return m_clrRowHover; }
    const CString& GetTitle() const { return m_strTitle; }
    int GetMenuWidth() const { return m_nMenuWidth; }
    int GetItemHeight() const { return m_nItemHeight; }
    int GetLeft() const { return m_nLeft; }
    int GetFrameWidth() const { return m_nFrameWidth; }
    int GetTopHeight() const { return m_nTopHeight; }
    int GetBottomHeight() const { return m_nBottomHeight; }
    int GetMaxHeight() const { return m_nMaxHeight; }
    int GetContentHeight() const { return m_nContentHeight; }
    BOOL IsScrolling() const;
    BOOL FillsBackground() const { return m_bFillBack; }
    CDuiScrollBar* GetScrollBar() const { return m_pScroll; }
    // The shift of the items for the scroll position, as the last draw applied it.
    int GetScrollShift() const { return m_nScrollShift; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Applies the remembered item values to the named items.
    void ApplyItemValues();
    // A simple item (a file or resource image) at the front of the list, or a separator line.
    void AddSimpleItem(DuiXmlNode node, UINT& uNextID);
    int InsertMenuItem(std::unique_ptr<CMenuItem> item, const CString& strTitle, int nAfter);
    // "img-rowhover" / "img-popuparrow": a "skin:" key, a resource id or a file.
    HRESULT LoadMenuImage(const CString& strValue, std::unique_ptr<Gdiplus::Image>& image, int& nWidth, int& nHeight);
    // The menu re-armed after its sub-menu closed by itself: it closes too unless the pointer is back
    // on one of its items.
    void OnRearmed();
    // A parent menu whose autoclose was off for a sub-menu takes it back and is told to close, unless
    // one of its items is hovered.
    static void RearmParentMenu(CDuiMenu* pParentMenu);
    // The keys of the menu that has the keyboard, as a desktop's menus take them: Up and Down move the
    // current item (over separators, hidden and disabled items, round from the last to the first), Home
    // and End to the first and the last; Right or Enter opens the current item's sub-menu at its first
    // item, Enter chooses an item without one as a click does; Left closes a sub-menu and Escape any
    // menu, one level (the holding menu has the keyboard again). True when the key was the menu's.
    bool OnMenuKey(UINT nChar);
    void MoveCurrentItem(UINT nChar);
    void ScrollItemIntoView(CMenuItem* pItem);
    void OpenSubMenuFromKeyboard(CMenuItem* pItem);
    void CloseOneLevel();

    CString m_strTitle;
    CString m_strFont;
    int m_nFontWidth;
    int m_nFontStyle;
    int m_nLeft = 30;
    int m_nItemHeight = 30;
    // The menu's width; the popup's "width" replaces it when the XML is loaded.
    int m_nMenuWidth = 113;
    int m_nFrameWidth = 0;
    int m_nTopHeight = 0;
    int m_nBottomHeight = 0;
    int m_nSepHeight = 4;
    int m_nMenuX = 0;
    int m_nMenuY = 0;
    CWnd* m_pOwnerWnd = nullptr;  // the owner for the window made while loading; not kept beyond it
    CColor m_clrRowHover{static_cast<ARGB32>(0xFE479CEB)};
    std::vector<DuiMenuItemValue> m_vecMenuItemValue;
    int m_nMaxHeight = 0;
    int m_nContentHeight = 0;
    CDuiScrollBar* m_pScroll = nullptr;  // the first entry of the controls list, owned there
    int m_nScrollWidth = 8;
    CColor m_clrBack;
    BOOL m_bFillBack = FALSE;
    CColor m_clrText{static_cast<ARGB32>(0xFE383838)};
    std::unique_ptr<Gdiplus::Image> m_pImageRowHover;
    int m_nRowHoverWidth = 0;
    int m_nRowHoverHeight = 0;
    std::unique_ptr<Gdiplus::Image> m_pImagePopupArrow;
    int m_nPopupArrowWidth = 0;  // one frame: half the image's width
    int m_nPopupArrowHeight = 0;
    int m_nScrollShift = 0;
    // How deep LoadMenuItems calls nest (an XML that names itself through "menu" ends).
    int m_nLoadDepth = 0;
};

// Opens a menu as every opener does: a new CDuiMenu with the skin's default face, size 14 and style
// 0, autoclose off while it loads, `pOpener` as its parent object and `pHandler` bound when given;
// loaded at the screen point with the close message; then moved as asked, shown and autoclose on.
// A menu that does not load is deleted and null returned.
struct DuiMenuRequest {
    CString xml;
    CDuiObject* opener = nullptr;
    CWnd* owner = nullptr;  // the owner window (the opener's dialog)
    CDuiHandler* handler = nullptr;
    CPoint point;
    UINT message = DUI_WM_MENU_CLOSED;
    // The tray menu: opens above the point, kept on the screen.
    bool tray = false;
    // "menupos" with four items: left by the menu's width / up by its height.
    bool moveLeft = false;
    bool moveUp = false;
};
CDuiMenu* DuiOpenMenu(const DuiMenuRequest& request);

// A new menu window object with the skin's default face, size 14 and style 0. The menu owns itself:
// once LoadXmlFile has made its window it deletes itself after the window is destroyed; an opener
// whose menu does not load gives it up with Discard. Openers keep a DuiObjectRef to it.
CDuiMenu* NewSelfOwnedMenu();
