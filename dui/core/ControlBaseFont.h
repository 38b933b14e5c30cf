// CControlBaseFont: the base of every control that shows a title text or a skin image (buttons, texts,
// edits, tabs, pictures, menu items, panels). It adds to CControlBase the title, a font (face, pixel
// size, style bits), the horizontal and vertical alignment of the title, one image cut into equal
// frames side by side, the "skin" value and the ellipsis setting, with the attributes that set them.
// It paints nothing itself: each derived control's DrawControl uses these members.
#pragma once

#include <memory>

#include "dui/core/ControlBase.h"
#include "dui/core/SkinParsers.h"
#include "platform/GdiPlus.h"

// Alignments of the title.
constexpr UINT DUI_ALIGN_LEFT = 0;
constexpr UINT DUI_ALIGN_CENTER = 0x4000;
constexpr UINT DUI_ALIGN_RIGHT = 0x8000;
constexpr UINT DUI_VALIGN_TOP = 0;
constexpr UINT DUI_VALIGN_MIDDLE = 0x1000;
constexpr UINT DUI_VALIGN_BOTTOM = 0x2000;
// The words of the alignments ("align", "valign" and a grid's columns and header).
inline constexpr DuiWord<UINT> kDuiAlignWords[] = {
    {u"left", DUI_ALIGN_LEFT}, {u"center", DUI_ALIGN_CENTER}, {u"right", DUI_ALIGN_RIGHT}};
inline constexpr DuiWord<UINT> kDuiVAlignWords[] = {
    {u"top", DUI_VALIGN_TOP}, {u"middle", DUI_VALIGN_MIDDLE}, {u"bottom", DUI_VALIGN_BOTTOM}};

class CControlBaseFont : public CControlBase {
    DUI_DECLARE_CLASS(u"controlfont", CControlBase)

public:
    CControlBaseFont(HWND hWnd, CDuiObject* pParent);
    CControlBaseFont(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, CString strTitle,
                     BOOL bIsVisible = TRUE, BOOL bIsDisable = FALSE, BOOL bResponse = TRUE,
                     CString strFont = CString(), int nFontWidth = 14, int nFontStyle = 0);
    ~CControlBaseFont() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;

    // ---- Virtual operations added to CControlBase's, in their order ----
    // Only a changed title (case-sensitive) is stored and repainted.
    virtual void SetTitleAndRedraw(CString strTitle);
    virtual void SetTitle(CString strTitle);
    virtual CString GetTitle();
    virtual CString GetSkin();
    virtual void SetAlign(UINT uAlignment, UINT uVAlignment);
    virtual void SetHAlign(UINT uAlignment);
    virtual void SetVAlign(UINT uVAlignment);
    // An empty face takes the skin's default face.
    virtual void SetFont(CString strFont, int nFontWidth, int nFontStyle);
    // A file (through the runtime: disk, then the skin package); the frame width follows the image
    // count. FALSE, and no image, when it cannot be loaded.
    virtual BOOL SetImage(CString strImage);
    virtual BOOL SetImageFromResource(UINT nResourceID, CString strType);
    // The "font" attribute: a key of the skin's font table.
    virtual HRESULT SetFontByName(CString strFontKey, BOOL bLoading);
    // The "title" attribute: [key] markers replaced from the string table.
    virtual HRESULT SetTitleAttribute(CString strTitle, BOOL bLoading);
    // The title measured with the control's font, on one line with trailing blanks.
    virtual Gdiplus::Size GetTitleSize();
    // Whether the title wraps in the control's width (a text's does): a dialog that shows such a
    // control's text whole grows for it (CDlgBase::SetTextShownWhole), measuring it as below.
    virtual BOOL IsTitleWrapped() const;
    // The size of the title laid out as it would be drawn in a control `nControlWidth` wide; a title
    // that does not wrap keeps its one-line size.
    virtual Gdiplus::Size MeasureTitleInWidth(int nControlWidth);
    // A value that the dialog sets once its controls are loaded (a queued "value"): by default the
    // attribute "value"; a control whose value picks one of its items (a combo box) selects the item.
    virtual void SetQueuedValue(const CString& strValue);

    // The "image" attribute: a "skin:" key, a resource id (no ".") or a file.
    HRESULT SetImageAttribute(const CString& strValue, BOOL bLoading);
    // The "skin" attribute: always a key of the image table.
    HRESULT SetSkinAttribute(const CString& strValue, BOOL bLoading);
    // A resource id (PNG, then BMP) or a file; TRUE when an image was loaded.
    BOOL LoadImageByName(const CString& strName);
    // Stores the count only: the frame size follows it when an image is loaded next.
    void SetImageCount(int nCount) { m_nImagePicCount = nCount; }
    static UINT GetHAlignFlag(UINT uAlignment);
    static UINT GetVAlignFlag(UINT uVAlignment);

    const CString& GetFontFace() const { return m_strFont; }
    int GetFontSize() const { return m_nFontWidth; }
    int GetFontStyle() const { return m_nFontStyle; }
    UINT GetHAlign() const { return m_uAlignment; }
    UINT GetVAlign() const { return m_uVAlignment; }
    Gdiplus::Image* GetImage() const { return m_pImage.get(); }
    CSize GetImageFrameSize() const { return m_sizeImage; }
    int GetImageCount() const { return m_nImagePicCount; }
    int GetEllipsis() const { return m_nEllipsis; }

protected:
    // Repaints through the parent while visible.
    void Repaint();
    BOOL TakeImage(std::unique_ptr<Gdiplus::Image> image);

    CString m_strTitle;
    CString m_strFont;
    int m_nFontWidth = 14;
    int m_nFontStyle = 0;
    UINT m_uAlignment = DUI_ALIGN_LEFT;
    UINT m_uVAlignment = DUI_VALIGN_TOP;
    std::unique_ptr<Gdiplus::Image> m_pImage;
    CSize m_sizeImage;  // one frame: image width / image count, image height
    int m_nImagePicCount = 4;
    CString m_strSkin;
    int m_nEllipsis = 0;
};
