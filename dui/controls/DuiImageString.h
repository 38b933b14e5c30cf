// CDuiImageString ("imgstr"): shows its title by picking glyph pictures out of an image strip. The
// "mask" lists the characters in the order of the strip's frames (for example the ten digits, a point
// and a percent sign); a character of the title that the mask lacks leaves a one-glyph gap.
#pragma once

#include "dui/core/ControlBaseFont.h"

class CDuiImageString : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"imgstr", CControlBaseFont)

public:
    CDuiImageString(HWND hWnd, CDuiObject* pParent);
    ~CDuiImageString() override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;

    const CString& GetMask() const { return m_strMask; }

protected:
    CString m_strMask;
};
