/*
 * Draws a short text as a row of equally sized pictures cut from one image. Setting the mask
 * splits it into characters, whose count fixes the width of a frame; drawing then looks up each
 * title character in the mask and uses its position as the frame number. Both sides split text
 * with SplitCharacters, so positions and frames agree.
 */
#include "dui/controls/DuiImageString.h"

#include <algorithm>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"

// The control factory makes CDuiImageString from its tag.
DUI_REGISTER_CONTROL(CDuiImageString);

CDuiImageString::CDuiImageString(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    // Until a title is set, the control shows a zero, provided the mask has one.
    m_strTitle = u"0";
}

CDuiImageString::~CDuiImageString() = default;

HRESULT CDuiImageString::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // The base class is asked first; only names it turns down reach the table below.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiImageString>;
    static constexpr A::Row kRows[] = {
        A::Custom(u"mask",
                  [](CDuiImageString& control, const CString& value, BOOL loading) -> HRESULT {
                      // An empty mask is refused and the old one kept, which also keeps count from
                      // being zero in the division below.
                      if (value.IsEmpty()) return E_FAIL;
                      control.m_strMask = value;
                      // One frame of the strip for each character of the mask.
                      const int count = static_cast<int>(SplitCharacters(control.m_strMask).size());
                      control.SetImageCount(count);
                      if (control.m_pImage) {
                          // A strip 240 wide with a mask of 12 characters has frames of 20.
                          control.m_sizeImage = CSize(static_cast<int>(control.m_pImage->GetWidth()) / count,
                                                      static_cast<int>(control.m_pImage->GetHeight()));
                          control.UpdateControl(TRUE, FALSE);
                      }
                      return loading;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// Only the control's own width is ever shown: the picture is no wider than that.
void CDuiImageString::DrawControl(CDC& dc, CRect) {
    DrawOverBackground(*this, dc, m_memDC, [&](int width, int height) {
        const int fw = m_sizeImage.cx;
        const int fh = m_sizeImage.cy;
        if (!m_pImage || fw <= 0 || fh <= 0) return;
        const std::vector<CString> title = SplitCharacters(m_strTitle);
        const std::vector<CString> mask = SplitCharacters(m_strMask);
        // Characters without a picture count too, so alignment matches the advance of x below. A
        // row wider than the control gets a negative start when centred or right-aligned.
        const int row = fw * static_cast<int>(title.size());
        int x = m_uAlignment == DUI_ALIGN_CENTER  ? (width - row) / 2
                : m_uAlignment == DUI_ALIGN_RIGHT ? width - row
                                                  : 0;
        const int y = m_uVAlignment == DUI_VALIGN_MIDDLE   ? (height - fh) / 2
                      : m_uVAlignment == DUI_VALIGN_BOTTOM ? height - fh
                                                           : 0;
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        for (const CString& character : title) {
            auto found = std::find(mask.begin(), mask.end(), character);
            // If the mask repeats a character, its first position is used.
            if (found != mask.end()) {
                const int frame = static_cast<int>(found - mask.begin());
                graphics.DrawImage(m_pImage.get(), Gdiplus::Rect(x, y, fw, fh), frame * fw, 0, fw, fh,
                                   Gdiplus::UnitPixel);
            }
            x += fw;
        }
    });
}
