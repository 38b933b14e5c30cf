/*
 * Keeps the title, font, alignment and image that derived controls draw with, and fills them from
 * skin attributes. SetAttribute offers a name to CControlBase first, then to its own table, whose
 * rows write a member or call a handler here. The image and skin attributes meet in
 * LoadImageByName, which picks a resource or a file, and a loaded image ends in TakeImage, where
 * the frame size is worked out. The title and font handlers only store, while SetFont and the
 * alignment setters compare, store and then repaint through the parent.
 */
#include "dui/core/ControlBaseFont.h"

#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/SkinAccess.h"

namespace {

void ReplaceKeys(CString& text) { DuiReplaceSkinStrings(text); }

}  // namespace

CControlBaseFont::CControlBaseFont(HWND hWnd, CDuiObject* pParent)
    : CControlBase(hWnd, pParent), m_strFont(DuiFontFace(CString())) {
    // The default size is a skin size, like the sizes of the skin's named fonts.
    ScaleByDpi(m_nFontWidth);
}

// Takes nFontWidth as final pixels, while the short constructor scales its default by the DPI, so
// a caller here passes a size that is already scaled.
CControlBaseFont::CControlBaseFont(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, CString strTitle,
                                   BOOL bIsVisible, BOOL bIsDisable, BOOL bResponse, CString strFont, int nFontWidth,
                                   int nFontStyle)
    : CControlBase(hWnd, pParent, uControlID, rc, bIsVisible, bIsDisable, bResponse),
      m_strTitle(strTitle),
      m_strFont(DuiFontFace(strFont)),
      m_nFontWidth(nFontWidth),
      m_nFontStyle(nFontStyle) {}

CControlBaseFont::~CControlBaseFont() { m_pImage.reset(); }

// Tests only the control's own visible flag, not its ancestors'. The setters store before calling
// this, so a hidden or parentless control still keeps the new value.
void CControlBaseFont::Repaint() {
    if (m_bIsVisible && m_pParent) m_pParent->OnControlUpdate(m_rc, TRUE, this);
}

// ---- Title, alignment and font -----------------------------------------------------------------------

void CControlBaseFont::SetTitleAndRedraw(CString strTitle) {
    if (strTitle == m_strTitle) return;
    // Goes through the virtual SetTitle, so a derived control that overrides it also sees this
    // change.
    SetTitle(strTitle);
    Repaint();
}

void CControlBaseFont::SetTitle(CString strTitle) { m_strTitle = strTitle; }
CString CControlBaseFont::GetTitle() { return m_strTitle; }
CString CControlBaseFont::GetSkin() { return m_strSkin; }

void CControlBaseFont::SetAlign(UINT uAlignment, UINT uVAlignment) {
    if (uAlignment == m_uAlignment && uVAlignment == m_uVAlignment) return;
    m_uAlignment = uAlignment;
    m_uVAlignment = uVAlignment;
    Repaint();
}

void CControlBaseFont::SetHAlign(UINT uAlignment) {
    if (uAlignment == m_uAlignment) return;
    m_uAlignment = uAlignment;
    Repaint();
}

void CControlBaseFont::SetVAlign(UINT uVAlignment) {
    if (uVAlignment == m_uVAlignment) return;
    m_uVAlignment = uVAlignment;
    Repaint();
}

void CControlBaseFont::SetFont(CString strFont, int nFontWidth, int nFontStyle) {
    // Compares the face as passed, before DuiFontFace resolves it. The size is taken as it is,
    // without DPI scaling.
    if (strFont == m_strFont && nFontWidth == m_nFontWidth && nFontStyle == m_nFontStyle) return;
    m_strFont = DuiFontFace(strFont);
    m_nFontWidth = nFontWidth;
    m_nFontStyle = nFontStyle;
    Repaint();
}

HRESULT CControlBaseFont::SetFontByName(CString strFontKey, BOOL bLoading) {
    DuiFontInfo font;
    // The lookup fills a local, so an unknown key leaves the present font whole.
    if (strFontKey.IsEmpty() || !DuiSkinFont(strFontKey, font)) return E_FAIL;
    m_strFont = font.face;
    m_nFontWidth = font.size;
    m_nFontStyle = font.style;
    // bLoading doubles as the success code: TRUE and FALSE become 1 and 0, both passing the hr >=
    // 0 test in SetAttribute, while E_FAIL is negative.
    return bLoading;
}

HRESULT CControlBaseFont::SetTitleAttribute(CString strTitle, BOOL bLoading) {
    ReplaceKeys(strTitle);
    SetTitle(strTitle);
    return bLoading;
}

// These values share no bits with GetVAlignFlag's, so the two can be combined: centre and middle
// give 1 | 4 = 5.
UINT CControlBaseFont::GetHAlignFlag(UINT uAlignment) {
    if (uAlignment == DUI_ALIGN_CENTER) return 1;
    if (uAlignment == DUI_ALIGN_RIGHT) return 2;
    return 0;
}

UINT CControlBaseFont::GetVAlignFlag(UINT uVAlignment) {
    if (uVAlignment == DUI_VALIGN_MIDDLE) return 4;
    if (uVAlignment == DUI_VALIGN_BOTTOM) return 8;
    return 0;
}

Gdiplus::Size CControlBaseFont::GetTitleSize() {
    Gdiplus::FontFamily family(m_strFont);
    // UnitPixel matters because m_nFontWidth is already in pixels; a point unit would scale it
    // again.
    Gdiplus::Font font(&family, static_cast<Gdiplus::REAL>(m_nFontWidth), m_nFontStyle, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::Size size;
    return GetTextSize(size, font, &format, m_strTitle);
}

BOOL CControlBaseFont::IsTitleWrapped() const { return FALSE; }

// Ignores the width because IsTitleWrapped answers FALSE here; a control whose title wraps has to
// override both together.
Gdiplus::Size CControlBaseFont::MeasureTitleInWidth(int) { return GetTitleSize(); }

// The table below has no "value" row, so this takes effect only where CControlBase or a derived
// SetAttribute handles that name. The result is dropped, so a refusal goes unnoticed.
void CControlBaseFont::SetQueuedValue(const CString& strValue) { SetAttribute(u"value", strValue, TRUE); }

// ---- Image -------------------------------------------------------------------------------------------

BOOL CControlBaseFont::TakeImage(std::unique_ptr<Gdiplus::Image> image) {
    // GDI+ reports a failed decode through the status, so a non-null image can still be unusable.
    if (!image || image->GetLastStatus() != Gdiplus::Ok) return FALSE;
    m_pImage = std::move(image);
    // The count comes from the skin: a count below 1 shows the whole image as one frame.
    int count = m_nImagePicCount > 0 ? m_nImagePicCount : 1;
    // Integer division: with the default count of 4, an image 122 pixels wide gives frames of 30,
    // and the last 2 columns belong to no frame. The count is read only here, so it must be set
    // before the image is loaded.
    m_sizeImage = CSize(static_cast<int>(m_pImage->GetWidth()) / count, static_cast<int>(m_pImage->GetHeight()));
    Repaint();
    return TRUE;
}

BOOL CControlBaseFont::SetImage(CString strImage) {
    m_pImage.reset();
    std::unique_ptr<Gdiplus::Image> image;
    if (!DuiLoadSkinImage(strImage, m_nImageEcm, image)) return FALSE;
    return TakeImage(std::move(image));
}

BOOL CControlBaseFont::SetImageFromResource(UINT nResourceID, CString strType) {
    m_pImage.reset();
    std::unique_ptr<Gdiplus::Image> image;
    if (!LoadImageFromResource(nResourceID, strType, m_nImageEcm, image)) return FALSE;
    return TakeImage(std::move(image));
}

BOOL CControlBaseFont::LoadImageByName(const CString& strName) {
    // A name without a dot is read as a number: "123" tries PNG resource 123, and BMP 123 only if
    // that fails.
    if (strName.Find(u'.') < 0) {
        UINT id = static_cast<UINT>(wtoi16(strName));
        return SetImageFromResource(id, u"PNG") || SetImageFromResource(id, u"BMP");
    }
    return SetImage(strName);
}

HRESULT CControlBaseFont::SetImageAttribute(const CString& strValue, BOOL bLoading) {
    if (strValue.IsEmpty()) return E_FAIL;
    CString image = strValue;
    if (image.Left(5) == u"skin:") {
        // The key goes to the lookup with its "skin:" prefix still on; the value found may itself
        // be a resource id or a file.
        image = DuiSkinValue(image);
        if (image.IsEmpty()) return E_FAIL;
    }
    return LoadImageByName(image) ? bLoading : E_FAIL;
}

HRESULT CControlBaseFont::SetSkinAttribute(const CString& strValue, BOOL bLoading) {
    if (strValue.IsEmpty()) return E_FAIL;
    // Stored before the lookup, so GetSkin returns the key even when no image is found for it.
    m_strSkin = strValue;
    CString image = DuiSkinValue(strValue);
    if (image.IsEmpty()) return E_FAIL;
    return LoadImageByName(image) ? bLoading : E_FAIL;
}

// ---- Attributes --------------------------------------------------------------------------------------

HRESULT CControlBaseFont::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    // A negative result from the base, whether an unknown name or a refused value, lets the table
    // below try.
    if (hr >= 0) return hr;

    using A = DuiAttributes<CControlBaseFont>;
    using enum DuiAttributeResult;
    // The alignment rows name the members directly, so the repaint in SetHAlign and SetVAlign is
    // not run.
    static constexpr A::Row kRows[] = {
        A::Call<&CControlBaseFont::SetTitleAttribute>(u"title"),
        A::Call<&CControlBaseFont::SetFontByName>(u"font"),
        A::KeyedText<&CControlBaseFont::m_strFont>(u"fontname"),
        A::Custom(u"fontwidth",
                  [](CControlBaseFont& control, const CString& value, BOOL) -> HRESULT {
                      control.m_nFontWidth = DpiScaled(wtoi16(value));
                      return 1;
                  }),
        A::Choice<&CControlBaseFont::m_uVAlignment, kDuiVAlignWords, kZero>(u"valign"),
        A::Choice<&CControlBaseFont::m_uAlignment, kDuiAlignWords, kZero>(u"align"),
        A::Call<&CControlBaseFont::SetImageAttribute>(u"image"),
        A::Call<&CControlBaseFont::SetSkinAttribute>(u"skin"),
        A::Int<&CControlBaseFont::m_nImagePicCount, kOne>(u"img-count"),
        A::Int<&CControlBaseFont::m_nEllipsis, kOne>(u"ellipsis"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}
