// Two layout controls of the application's skins.
//
// CDuiStackPanel ("stack_panel"): a panel that stacks its visible children one after another, top to
// bottom or left to right, each by its "height" or "width", with "space" pixels between them; with
// "last-fill" the last child takes the rest.
//
// CDuiSearchBox ("search_box"): a search field made of a background, an edit, a clear button shown
// while there is text, a divider and a search button. Enter, the search button and (with
// "auto_search") typing send one search message (DUI_MSG_SEARCH) to the handler; while the box is
// empty it shows its default text, which never counts as a search text. Skins restyle the parts by
// naming them in child elements.
#pragma once

#include "dui/core/DuiPanel.h"
#include "foundation/ColorCenter.h"

class CDuiEdit;

class CDuiStackPanel : public CDuiPanel {
    DUI_DECLARE_CLASS(u"stack_panel", CDuiPanel)

public:
    CDuiStackPanel(HWND hWnd, CDuiObject* pParent);
    ~CDuiStackPanel() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The file's top-level "stack_panel" element is loaded into this panel.
    HRESULT SetXmlFile(const CString& strXmlFile, BOOL bLoading) override;
    // The panel's children, then the stack: each visible child gets its "pos".
    BOOL LoadChildControls(CRect rc, DuiXmlNode node) override;

    int GetDirection() const { return m_nDirection; }
    int GetSpace() const { return m_nSpace; }
    BOOL IsLastFill() const { return m_bLastFill; }

private:
    void Stack();

    int m_nDirection = 0;  // 0 vertical, 1 horizontal
    int m_nSpace = 0;
    BOOL m_bLastFill = FALSE;
};

class CDuiSearchBox : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"search_box", CControlBaseFont)

public:
    CDuiSearchBox(HWND hWnd, CDuiObject* pParent);
    ~CDuiSearchBox() override;

    // The box acts on its parts' events (the edit's keys, focus and text, the buttons' clicks), then
    // leaves each to its part, which reports it as its own.
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override;
    // Any part asking for a repaint repaints the whole box.
    LRESULT OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // Child elements named after a part restyle it; others add controls. Then the box's attributes.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    // Gives the parts their colours, the default text and the font.
    BOOL OnInit() override;
    // The text of the edit.
    void SetTitleAndRedraw(CString strTitle) override;
    CString GetTitle() override;
    // Keeps the key for the edit, then takes the font.
    HRESULT SetFontByName(CString strFontKey, BOOL bLoading) override;

    CDuiEdit* GetEdit() const { return m_pEdit; }
    CControlBase* GetClearButton() const { return m_pClearButton; }
    CControlBase* GetSearchButton() const { return m_pSearchButton; }
    const CString& GetDefaultText() const { return m_strDefaultText; }
    int GetAutoSearch() const { return m_nAutoSearch; }
    const CString& GetFontKey() const { return m_strFontKey; }
    // The back colour as the edit gets it: six hexadecimal digits RRGGBB.
    static CString BackColorText(ARGB32 clr);

private:
    void OnEditMessage(const DuiEvent& event);
    void RestoreDefaultText();
    void SendSearch();

    ARGB32 m_clrFrame = 0xFF000000;
    ARGB32 m_clrText = 0xFF000000;
    ARGB32 m_clrBack = 0xFF000000;
    CString m_strDefaultText;
    CDuiEdit* m_pEdit = nullptr;  // the parts are children, owned there
    CControlBase* m_pClearButton = nullptr;
    CControlBase* m_pSearchButton = nullptr;
    CControlBase* m_pBackground = nullptr;
    CControlBase* m_pDivider = nullptr;
    int m_nAutoSearch = -1;
    CString m_strFontKey;
};
