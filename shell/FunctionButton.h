// CFunctionButton ("funcbtn"): the toolbar button that opens one of the application's function
// windows. A text button with a coloured bar at its left edge and, until the user has used it once, a
// red "new" dot after its title. Pressing it starts a control drag of its dialog carrying the function
// window's XML text, the button's key and its type: dropped on a page that takes it, the window
// becomes a page there; dropped elsewhere, the dialog opens it as a window at the drop point. The
// first press records in the user's instructions file ([Toolbar] key = "1") that the function has been
// seen, so the dot does not come back.
#pragma once

#include "dui/controls/DuiTextButton.h"

class CFunctionButton : public CTextButton {
    DUI_DECLARE_CLASS(u"funcbtn", CTextButton)

public:
    CFunctionButton(HWND hWnd, CDuiObject* pParent);
    ~CFunctionButton() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    BOOL OnLButtonDown(UINT nFlags, CPoint point) override;

    // "<program folder>\USER\UPDATE\User_Instructions.Ini".
    static CString InstructionsFile();

    BOOL IsNew() const { return m_bNew; }
    const CString& GetWindowXml() const { return m_strXml; }
    const CString& GetKey() const { return m_strDiv; }
    const CString& GetDragType() const { return m_strType; }

protected:
    void PaintCells(int nWidth, int nHeight) override;

private:
    CColor m_clrLine{static_cast<ARGB32>(0xFFFFFFFF)};
    CString m_strXml;
    CString m_strDiv;
    CString m_strType;
    bool m_bNew = true;
};
