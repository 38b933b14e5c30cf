// CHideButton ("hidebtn"): a line of text ("text") that shows a clickable title after it only while
// the pointer is over the control. CLinkButton ("linkbtn"): a hyperlink text that opens its "href"
// in the desktop's browser when it is clicked.
//
// Both tell the parent 1 when the left button goes down on the title (link text) and 2 when it comes
// up there after such a press. Pictures: one cell per look (normal, hover, pressed, and the link's
// disabled look), painted once into the memory picture.
//
// A link opens only through the platform's ShellExecute, which takes http and https addresses and
// refuses (with a log line) everything else: file:, javascript:, relative and malformed addresses.
#pragma once

#include "dui/core/ControlBaseFont.h"
#include "foundation/ColorCenter.h"

class CHideButton : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"hidebtn", CControlBaseFont)

public:
    enum State { kNormal = 0, kHover = 1, kDown = 2 };

    CHideButton(HWND hWnd, CDuiObject* pParent);
    ~CHideButton() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;

    int GetState() const { return m_enBtnState; }
    BOOL IsPointerOver() const { return m_bOver; }
    const CString& GetText() const { return m_strText; }
    // Where the title lies, as the last paint measured it (window coordinates).
    CRect GetTitleRect() const { return m_rcTitle; }
    // The cell shown now: state + 1 while the pointer is over the control, else 0 (the text alone).
    int GetShownCell() const { return m_bOver ? m_enBtnState + 1 : 0; }

private:
    CColor m_clrText{static_cast<ARGB32>(0xFF2786E6)};
    CColor m_clrHover{static_cast<ARGB32>(0xFF5DA9F2)};
    CColor m_clrPush{static_cast<ARGB32>(0xFF1570EB)};
    CColor m_clrDisable{static_cast<ARGB32>(0xFF808080)};
    CColor m_clrTip{static_cast<ARGB32>(0xFF383838)};
    CRect m_rcTitle;
    int m_enBtnState = kNormal;
    CString m_strText;
    BOOL m_bOver = FALSE;
};

class CLinkButton : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"linkbtn", CControlBaseFont)

public:
    enum State { kNormal = 0, kHover = 1, kDown = 2, kDisabled = 3 };

    CLinkButton(HWND hWnd, CDuiObject* pParent);
    ~CLinkButton() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;

    int GetState() const { return m_enBtnState; }
    const CString& GetHref() const { return m_strLink; }
    CRect GetLinkRect() const { return m_rcLink; }
    // The cell shown now: the disabled look while disabled, else the state's.
    int GetShownCell() const { return m_bIsDisable ? kDisabled : m_enBtnState; }

private:
    CColor m_clrText{static_cast<ARGB32>(0xFF2786E6)};
    CColor m_clrHover{static_cast<ARGB32>(0xFF1570EB)};
    CColor m_clrPush{static_cast<ARGB32>(0xFF1570EB)};
    CColor m_clrDisable{static_cast<ARGB32>(0xFF808080)};
    CString m_strLink;
    CRect m_rcLink;
    int m_enBtnState = kNormal;
};
