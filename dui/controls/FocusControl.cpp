#include "dui/controls/FocusControl.h"

#include "dui/core/ControlSupport.h"
#include "dui/core/SkinParsers.h"

HRESULT CDuiFocusControl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    if (strName == u"showfocus") {
        m_bShowFocus = DuiAttributeBool(strValue);
        return bLoading;
    }
    return E_FAIL;
}

BOOL CDuiFocusControl::SetControlFocus(BOOL bFocus) {
    CControlBaseFont::SetControlFocus(bFocus);
    if (!m_bIsVisible || m_bIsDisable) return FALSE;
    m_bFocus = bFocus;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}
