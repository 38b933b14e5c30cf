// CDuiFocusControl: what the push button and the check and radio buttons share about the keyboard
// focus. A visible, enabled control keeps the focused flag the dialog gives it and repaints; "showfocus"
// says whether the focused control draws its dotted focus frame. Not a class of the skins itself.
#pragma once

#include "dui/core/ControlBaseFont.h"

class CDuiFocusControl : public CControlBaseFont {
public:
    using CControlBaseFont::CControlBaseFont;

    // The font control's attributes, then "showfocus".
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The focus passes through the control base; a hidden or disabled control keeps its flag and
    // answers FALSE.
    BOOL SetControlFocus(BOOL bFocus) override;

    BOOL IsFocused() const { return m_bFocus; }
    BOOL GetShowFocus() const { return m_bShowFocus; }

protected:
    BOOL m_bFocus = FALSE;
    BOOL m_bShowFocus = TRUE;
};
