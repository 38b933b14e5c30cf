/*
 * Adds a focus flag and one skin attribute to the font control; the base sees each attribute and
 * focus change first.
 */
#include "dui/controls/FocusControl.h"

#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"

HRESULT CDuiFocusControl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // A non-negative result means the base took the attribute; only a failure goes on to the table
    // below.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiFocusControl>;
    static constexpr A::Row kRows[] = {
        A::Bool<&CDuiFocusControl::m_bShowFocus, DuiAttributeResult::kLoading>(u"showfocus"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiFocusControl::SetControlFocus(BOOL bFocus) {
    CControlBaseFont::SetControlFocus(bFocus);
    if (!m_bIsVisible || m_bIsDisable) return FALSE;
    m_bFocus = bFocus;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}
