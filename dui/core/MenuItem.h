// CMenuItem: one row of a menu (XML tag "menuitem"): a text with an optional image, drawn from
// pre-rendered state cells, that is a plain command, a check box (alone or in a radio group), a
// separator line, or the opener of a cascading sub-menu. It lives in a CDuiMenu, which sets its
// rectangle, colours and hover background at every layout.
#pragma once

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiObjectRef.h"
#include "foundation/ColorCenter.h"

class CDuiMenu;

// Drawn state cells of a menu item.
constexpr int DUI_MENUITEM_NORMAL = 0;
constexpr int DUI_MENUITEM_HOVER = 1;
constexpr int DUI_MENUITEM_PRESSED = 2;  // a plain item pressed, or a check item checked
constexpr int DUI_MENUITEM_DISABLED = 3;
constexpr int DUI_MENUITEM_HOVER_CHECKED = 4;
constexpr int DUI_MENUITEM_DISABLED_CHECKED = 5;

class CMenuItem : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"menuitem", CControlBaseFont)

public:
    CMenuItem(HWND hWnd, CDuiObject* pParent);
    // What a menu builds for its simple "item" elements.
    CMenuItem(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, CString strTitle, int nLeft,
              BOOL bSelect = FALSE, BOOL bIsVisible = TRUE, BOOL bIsDisable = FALSE);
    ~CMenuItem() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The attributes; an element with child elements opens a sub-menu; "menu" loads the named menu
    // XML's items into the holding menu.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetDisable(BOOL bIsDisable) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;

    // A check item's state (nothing for a plain item, which answers 0; a disabled item keeps its
    // state); a change clears the item's group and repaints. Answers the check state.
    BOOL SetCheck(BOOL bCheck);
    BOOL GetCheck() const { return m_bCheck; }
    // The first ancestor of class "menu" (through popups to their openers), or null.
    CDuiMenu* GetParentMenu() const;
    // Opens the cascading sub-menu at the item's top-right corner.
    void ShowSubMenu();
    CDuiMenu* GetSubMenu() const { return m_subMenu.Get(); }
    // The open sub-menu went away (it closed, or its window was destroyed).
    void ForgetSubMenu() { m_subMenu.Reset(); }

    int GetState() const { return m_nState; }
    // ---- The keyboard (the holding menu's keys) ----
    // A visible, enabled item that is no separator: one the keys move to.
    bool IsKeyboardItem() const;
    // The item the keys stand on shows as hovered (the pointer's look); off, it shows as at rest.
    void SetHighlighted(bool bHighlighted);
    bool IsHighlighted() const { return m_nState == DUI_MENUITEM_HOVER || m_nState == DUI_MENUITEM_HOVER_CHECKED; }
    // Enter on the item: a press and a release on it, as the pointer's click.
    void Choose();
    BOOL IsCheckable() const { return m_bSelect; }
    BOOL IsSeparator() const { return m_bSeparator; }
    BOOL HasSubMenu() const { return m_bHasSubMenu; }
    const CString& GetMenuXml() const { return m_strMenu; }
    const CString& GetGroup() const { return m_strGroup; }
    const CString& GetValue() const { return m_strValue; }
    int GetTextStart() const { return m_nLeft; }
    int GetHoverInset() const { return m_nFrameWidth; }
    int GetTextLeft() const { return m_nTextLeft; }
    // The width the title has in the item: from where it starts to the arrow of a sub-menu, or to the
    // item's right edge.
    int GetTitleRoom() const;
    CColor& HoverColor() { return m_clrHover; }
    CColor& TextColor() { return m_clrText; }
    CColor& DisabledColor() { return m_clrDisable; }

    // What the holding menu gives every item at each layout.
    void SetTextStart(int nLeft) { m_nLeft = nLeft; }
    void SetHoverInset(int nFrameWidth) { m_nFrameWidth = nFrameWidth; }
    void SetTextColor(const CColor& clr) { m_clrText = clr; }
    void SetHoverColor(const CColor& clr) { m_clrHover = clr; }
    // Not owned: the menu keeps the images.
    void SetHoverImage(Gdiplus::Image* pImage, int nWidth, int nHeight);
    void SetArrowImage(Gdiplus::Image* pImage, int nFrameWidth, int nHeight);

    // The number of state cells drawn side by side and the width of one frame of the image.
    int GetCellCount() const;
    int GetImageFrameWidth() const;

private:
    // Unchecks every other visible, enabled item of the same group among the parent's controls.
    void ClearGroup();
    void SetState(int nState);
    // The holding menu gets its autoclose back and comes to the front (a sub-menu stops holding it).
    void RearmHoldingMenu();

    int m_nState = DUI_MENUITEM_NORMAL;
    BOOL m_bCheck = FALSE;
    BOOL m_bMouseDownInside = FALSE;
    BOOL m_bSelect = FALSE;
    BOOL m_bSeparator = FALSE;
    BOOL m_bHasSubMenu = FALSE;
    DuiObjectRef<CDuiMenu> m_subMenu;
    CString m_strMenu;
    int m_nLeft = 30;
    int m_nFrameWidth = 0;
    CString m_strGroup;
    CString m_strValue;
    CColor m_clrHover{static_cast<ARGB32>(0xFE479CEB)};
    Gdiplus::Image* m_pImageHover = nullptr;  // the menu's
    int m_nHoverWidth = 0;
    int m_nHoverHeight = 0;
    Gdiplus::Image* m_pImagePopupArrow = nullptr;  // the menu's
    int m_nArrowFrameWidth = 0;
    int m_nArrowHeight = 0;
    CColor m_clrText{static_cast<ARGB32>(0xFE383838)};
    CColor m_clrDisable{static_cast<ARGB32>(0xFE808080)};
    int m_nTextLeft = -1;
};
