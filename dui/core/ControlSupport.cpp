#include "dui/core/ControlSupport.h"

#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiSystem.h"

BOOL DuiAttributeBool(const CString& strValue) {
    return (wtoi16(strValue) > 0 || strValue == u"true") ? TRUE : FALSE;
}

std::unique_ptr<Gdiplus::Image> LoadDuiImageValue(const CString& strValue, int ecm) {
    std::unique_ptr<Gdiplus::Image> image;
    if (strValue.IsEmpty()) return image;
    DuiSystem* system = DuiSystem::GetInstancePointer();
    CString name = strValue;
    if (name.Left(5) == u"skin:") {
        name = system ? system->GetSkin(name) : CString();
        if (name.IsEmpty()) return image;
    }
    if (name.Find(u'.') < 0) {
        UINT id = static_cast<UINT>(wtoi16(name));
        if (!LoadImageFromResource(id, u"PNG", ecm, image)) LoadImageFromResource(id, u"BMP", ecm, image);
    } else if (system) {
        system->LoadImageFile(name, ecm, image);
    }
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
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
            char16_t next = strText[i + 1];
            if (next >= 0xDC00 && next <= 0xDFFF) size = 2;
        }
        characters.push_back(strText.Mid(i, size));
        i += size;
    }
    return characters;
}
