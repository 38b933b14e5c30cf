/*
 * Turns the text values of skin attributes into GDI+ images, alignments and column widths, and
 * holds the text drawing and key arithmetic that row controls share. LoadDuiFrameImage builds on
 * LoadDuiImageValue and works out the size of one frame. LoadDuiItemImage yields either a picture
 * of its own or an index, which DrawStripFrame can cut out of a strip. Nothing is remembered
 * between calls: results go back by value or through the caller's references.
 */
#include "dui/core/ControlSupport.h"

#include <algorithm>
#include <cstdint>

#include "dui/core/DrawingHelpers.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinLimits.h"

std::unique_ptr<Gdiplus::Image> LoadDuiImageValue(const CString& strValue, int ecm) {
    std::unique_ptr<Gdiplus::Image> image;
    if (strValue.IsEmpty()) return image;
    CString name = strValue;
    if (name.Left(5) == u"skin:") {
        name = DuiSkinValue(name);
        if (name.IsEmpty()) return image;
    }
    // Tested after the skin lookup, so a key may stand for a resource id as well as for a file.
    if (name.Find(u'.') < 0) {
        UINT id = static_cast<UINT>(wtoi16(name));
        if (!LoadImageFromResource(id, u"PNG", ecm, image)) LoadImageFromResource(id, u"BMP", ecm, image);
    } else {
        DuiLoadSkinImage(name, ecm, image);
    }
    // A GDI+ image object can exist although decoding failed; dropping it here lets callers test
    // for null alone.
    if (image && image->GetLastStatus() != Gdiplus::Ok) image.reset();
    return image;
}

void CopyControlBackground(CDC& memDC, CDC& source, const CRect& rc) {
    memDC.BitBlt(0, 0, rc.Width(), rc.Height(), &source, rc.left, rc.top, SRCCOPY);
}

Gdiplus::Font MakeControlFont(const CString& strFace, int nSize, int nStyle) {
    Gdiplus::FontFamily family(strFace);
    return Gdiplus::Font(&family, static_cast<Gdiplus::REAL>(nSize), nStyle, Gdiplus::UnitPixel);
}

Gdiplus::StringAlignment DuiHorizontalAlignment(UINT uAlignment) {
    // Compared as a whole value, not as a bit mask: 0x4000 together with another bit ends up as
    // near.
    if (uAlignment == 0x4000) return Gdiplus::StringAlignmentCenter;
    if (uAlignment == 0x8000) return Gdiplus::StringAlignmentFar;
    return Gdiplus::StringAlignmentNear;
}

Gdiplus::StringAlignment DuiVerticalAlignment(UINT uVAlignment) {
    if (uVAlignment == 0x1000) return Gdiplus::StringAlignmentCenter;
    if (uVAlignment == 0x2000) return Gdiplus::StringAlignmentFar;
    return Gdiplus::StringAlignmentNear;
}

std::vector<CString> SplitCharacters(const CString& strText) {
    std::vector<CString> characters;
    const int length = strText.GetLength();
    for (int i = 0; i < length;) {
        char16_t unit = strText[i];
        int size = 1;
        // An "A", one surrogate pair and a "B" are four units but give three entries. The bound on
        // i + 1 stops a read past the end, and an unpaired surrogate becomes an entry of its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
            char16_t next = strText[i + 1];
            if (next >= 0xDC00 && next <= 0xDFFF) size = 2;
        }
        characters.push_back(strText.Mid(i, size));
        i += size;
    }
    return characters;
}

int LimitDuiColumnWidth(int width) {
    // Must come before the limit: max would lift -1 to at least 0, and LayoutDuiColumns would no
    // longer give the column the remaining width.
    if (width == -1) return width;
    return std::max(0, LimitSkinExtent(width, u"column width"));
}

HRESULT LoadDuiFrameImage(const CString& strValue, int ecm, int frames, BOOL bLoading,
                          std::unique_ptr<Gdiplus::Image>& image, CSize& frame) {
    image.reset();
    frame = CSize();
    image = LoadDuiImageValue(strValue, ecm);
    if (!image) return E_FAIL;
    // A count below 1 is taken as one frame. The division drops the remainder: 100 pixels in 3
    // frames give 33 each, and the last pixel column belongs to none.
    frame = CSize(static_cast<int>(image->GetWidth()) / std::max(frames, 1), static_cast<int>(image->GetHeight()));
    return bLoading ? 1 : 0;
}

void LoadDuiItemImage(const CString& strValue, int ecm, CSize stripFrame, std::unique_ptr<Gdiplus::Image>& image,
                      CSize& size, int& nIndex) {
    CString value = strValue;
    if (value.Left(5) == u"skin:") value = DuiSkinValue(value);
    if (value.IsEmpty()) return;
    if (value.Find(u'.') >= 0) {
        // Loaded aside first, so a failure leaves the caller's image and size as they were. This
        // branch does not touch nIndex, just as the index branch does not touch image.
        std::unique_ptr<Gdiplus::Image> loaded;
        if (DuiLoadSkinImage(value, ecm, loaded) && loaded && loaded->GetLastStatus() == Gdiplus::Ok) {
            size = CSize(static_cast<int>(loaded->GetWidth()), static_cast<int>(loaded->GetHeight()));
            image = std::move(loaded);
        }
        return;
    }
    nIndex = wtoi16(value);
    size = stripFrame;
}

void DrawStripFrame(Gdiplus::Graphics& graphics, Gdiplus::Image* image, CSize frame, int nFrames, int nIndex, int x,
                    int y) {
    if (!image || nIndex < 0 || nIndex >= nFrames || frame.cx <= 0 || frame.cy <= 0) return;
    // The frame's right edge must lie within the image, whatever nFrames claims: index 2 at 33
    // pixels needs a width of 99. The product is 64-bit so that it cannot overflow.
    if (static_cast<int64_t>(nIndex + 1) * frame.cx > static_cast<int64_t>(image->GetWidth())) return;
    graphics.DrawImage(image, Gdiplus::Rect(x, y, frame.cx, frame.cy), nIndex * frame.cx, 0, frame.cx, frame.cy,
                       Gdiplus::UnitPixel);
}

Gdiplus::RectF DuiRectF(int x, int y, int width, int height) {
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                          static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height));
}

void DuiDrawString(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font,
                   const Gdiplus::RectF& rect, const Gdiplus::StringFormat& format, uint32_t colour) {
    if (text.IsEmpty() || rect.Width <= 0 || rect.Height <= 0) return;
    // With parentheses instead of braces this would declare a function. The colour is ARGB, so a
    // top byte of 0 is fully transparent.
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    graphics.DrawString(text, text.GetLength(), &font, rect, &format, &brush);
}

float DuiTextWidth(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font) {
    if (text.IsEmpty()) return 0;
    Gdiplus::StringFormat format;
    // GDI+ leaves trailing blanks out of the measured width unless told otherwise.
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::RectF box;
    graphics.MeasureString(text, text.GetLength(), &font, Gdiplus::PointF(0, 0), &format, &box);
    return box.Width;
}

void SetDuiRowTextFormat(Gdiplus::StringFormat& format, UINT uAlignment, UINT uVAlignment, BOOL wrap) {
    format.SetAlignment(DuiHorizontalAlignment(uAlignment));
    format.SetLineAlignment(DuiVerticalAlignment(uVAlignment));
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisWord);
    // With wrap set, the flags stay as the caller passed them.
    if (!wrap)
        format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
}

int DuiListKeyTarget(UINT nChar, int current, int count, int page) {
    if (count <= 0) return -1;
    const int last = count - 1;
    const int step = std::max(page, 1);
    int target = 0;
    switch (nChar) {
        case VK_UP:
            target = current - 1;
            break;
        case VK_DOWN:
            target = current + 1;
            break;
        case VK_PRIOR:
            target = current - step;
            break;
        case VK_NEXT:
            target = current + step;
            break;
        case VK_HOME:
            return 0;
        case VK_END:
            return last;
        default:
            return -1;
    }
    // Home and End have already returned, so this catches only the relative keys, also when
    // current lies past a list that has shrunk.
    if (current < 0 || current > last) return 0;
    // With 10 rows and a page of 4, Page Down from row 7 gives 11, held to 9. Up from row 0 stays
    // at 0, since -1 would mean a key not handled.
    return std::clamp(target, 0, last);
}
