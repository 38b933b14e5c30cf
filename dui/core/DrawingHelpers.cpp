/*
 * Draws stretched picture frames, fades and simple shapes, measures text, and decodes pictures
 * into GDI or GDI+ objects. The functions share no state: each works on the graphics, device
 * context or output arguments passed to it. A fade computes an alpha for a line or a pixel and
 * blends the source over the destination with it. The resource loaders find the bytes and pass
 * them to the memory loaders; these and the file loaders end in one Take function per result type,
 * which writes the caller's outputs only on success.
 */
#include "dui/core/DrawingHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/GdiPlusExtents.h"
#include "platform/Resource.h"

namespace {

// Truncation towards zero of a value that fits an int.
int Trunc(double v) { return static_cast<int>(v); }

// AlphaFormat 0 makes AlphaBlend ignore any alpha stored in the source pixels, so the constant
// alpha alone decides the mix: 255 copies the source, 0 leaves the destination as it was.
BLENDFUNCTION ConstantAlpha(BYTE alpha) {
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.BlendFlags = 0;
    blend.SourceConstantAlpha = alpha;
    blend.AlphaFormat = 0;
    return blend;
}

// Blends strips one pixel thick, columns or rows, each with its own alpha. Of rcSrc only the
// top-left corner counts: the extent comes from rcDest for both sides, so the picture is never
// stretched.
void DrawLinearTransition(bool columns, CDC& destDC, CDC* pSrcDC, const CRect& rcDest, const CRect& rcSrc, int nBegin,
                          int nEnd) {
    int lines = columns ? rcDest.Width() : rcDest.Height();
    if (lines <= 0) return;
    // The alpha moves in a straight line from the first line to the last: when both ends have the
    // same alpha, every line has it, and one blend of the whole band gives the same pixels as a blend
    // per line (a text control's plain background is such a band, drawn for every control).
    BYTE first = LinearTransitionAlpha(nBegin, nEnd, lines, 0);
    // A band of one line also ends here, since its first and last line are the same.
    if (first == LinearTransitionAlpha(nBegin, nEnd, lines, lines - 1)) {
        destDC.AlphaBlend(rcDest.left, rcDest.top, rcDest.Width(), rcDest.Height(), pSrcDC, rcSrc.left, rcSrc.top,
                          rcDest.Width(), rcDest.Height(), ConstantAlpha(first));
        return;
    }
    for (int i = 0; i < lines; ++i) {
        // Source and destination advance by the same i, so each strip shows the part of the
        // picture that belongs at its place.
        BLENDFUNCTION blend = ConstantAlpha(LinearTransitionAlpha(nBegin, nEnd, lines, i));
        if (columns) {
            destDC.AlphaBlend(rcDest.left + i, rcDest.top, 1, rcDest.Height(), pSrcDC, rcSrc.left + i, rcSrc.top, 1,
                              rcDest.Height(), blend);
        } else {
            destDC.AlphaBlend(rcDest.left, rcDest.top + i, rcDest.Width(), 1, pSrcDC, rcSrc.left, rcSrc.top + i,
                              rcDest.Width(), 1, blend);
        }
    }
}

// The program resource's bytes, or null.
const BYTE* FindResourceBytes(UINT nID, LPCTSTR lpszType, DWORD& size) {
    // Cleared first, so a lookup that finds nothing reports a length of 0 along with null.
    size = 0;
    // The cast to WORD below would drop the high bits: 0x10001 would silently find resource 1.
    if (nID > 0xFFFF || !lpszType) return nullptr;
    HRSRC resource = ::FindResource(nullptr, MAKEINTRESOURCE(static_cast<WORD>(nID)), lpszType);
    if (!resource) return nullptr;
    HGLOBAL loaded = ::LoadResource(nullptr, resource);
    size = ::SizeofResource(nullptr, resource);
    // The bytes belong to the loaded module and are read-only; the caller neither frees nor
    // changes them.
    return static_cast<const BYTE*>(::LockResource(loaded));
}

// Attaches a GDI+ bitmap to `bitmap` as an HBITMAP over opaque black.
BOOL TakeBitmap(std::unique_ptr<Gdiplus::Bitmap> decoded, CBitmap& bitmap, CSize& size) {
    // GDI+ can return an object even when decoding failed, so the status is checked as well as the
    // pointer.
    if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok) return FALSE;
    HBITMAP handle = nullptr;
    if (decoded->GetHBITMAP(Gdiplus::Color(0xFF000000), &handle) != Gdiplus::Ok || !handle) return FALSE;
    // The old bitmap goes only now that the new handle exists; on each failure above, the caller's
    // bitmap and size stay as they were. After Attach the handle belongs to `bitmap`.
    bitmap.DeleteObject();
    bitmap.Attach(handle);
    BITMAP info{};
    bitmap.GetBitmap(&info);
    size = CSize(info.bmWidth, info.bmHeight);
    return TRUE;
}

// On success the caller owns the icon and has to destroy it. An icon that hIcon held before is
// overwritten, not destroyed.
BOOL TakeIcon(std::unique_ptr<Gdiplus::Bitmap> decoded, HICON& hIcon) {
    if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok) return FALSE;
    HICON icon = nullptr;
    if (decoded->GetHICON(&icon) != Gdiplus::Ok || !icon) return FALSE;
    hIcon = icon;
    return TRUE;
}

// Keeps the picture as a GDI+ object, with its alpha. The move frees the image that pImage held
// before; on failure that image stays.
BOOL TakeImage(std::unique_ptr<Gdiplus::Image> decoded, std::unique_ptr<Gdiplus::Image>& pImage) {
    if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok) return FALSE;
    pImage = std::move(decoded);
    return TRUE;
}

// The font's line spacing in pixels (fonts of the framework are made in pixels).
float FontHeight(const Gdiplus::Font& font) { return font.GetHeight(96.0f); }

// Tells the text measuring functions which margin to add before they cut a height down to whole
// pixels.
bool HasFraction(float v) { return v != std::floor(v); }

// Adds the text to a path at the layout and returns the path's bounds.
Gdiplus::RectF PathBounds(const Gdiplus::Font& font, const Gdiplus::StringFormat* pFormat, const CString& strText,
                          const Gdiplus::RectF& layout) {
    Gdiplus::FontFamily family;
    font.GetFamily(&family);
    Gdiplus::GraphicsPath path;
    // The path takes its size in drawing units, while GetSize answers in the font's own unit; the
    // two agree because the fonts are made in pixels.
    path.AddString(strText.GetString(), strText.GetLength(), &family, font.GetStyle(), font.GetSize(), layout, pFormat);
    Gdiplus::RectF bounds;
    path.GetBounds(&bounds);
    return bounds;
}

}  // namespace

// ---- Nine-grid ---------------------------------------------------------------------------------------

void DrawImageFrame(Gdiplus::Graphics& graphics, Gdiplus::Image* pImage, const CRect& rcDest, int nSrcX, int nSrcY,
                    int nSrcWidth, int nSrcHeight, int nBorder) {
    // One border width serves for all four sides.
    DrawImageFrameSides(graphics, pImage, rcDest, nSrcX, nSrcY, nSrcWidth, nSrcHeight, nBorder, nBorder, nBorder,
                        nBorder);
}

// Cuts the source into nine parts. Corners keep their size, edges stretch along one direction and
// the centre along both. With borders of 4, a 20x20 source and a 100x30 destination, the centre
// goes from 12x12 to 92x22 and the top edge from 12x4 to 92x4.
void DrawImageFrameSides(Gdiplus::Graphics& graphics, Gdiplus::Image* pImage, const CRect& rcDest, int nSrcX, int nSrcY,
                         int nSrcWidth, int nSrcHeight, int L, int T, int R, int B) {
    const CRect& D = rcDest;
    int sx = nSrcX, sy = nSrcY, sw = nSrcWidth, sh = nSrcHeight;
    int dw = D.Width(), dh = D.Height();
    struct Piece {
        Gdiplus::Rect dst;
        int x, y, w, h;
    };
    // The middle pieces get what the borders leave, so L + R must not exceed either width, nor T +
    // B either height; otherwise their sizes turn negative.
    const Piece pieces[] = {
        {{D.left, D.top, L, T}, sx, sy, L, T},
        {{D.left, D.top + T, L, dh - T - B}, sx, sy + T, L, sh - T - B},
        {{D.left, D.bottom - B, L, B}, sx, sy + sh - B, L, B},
        {{D.left + L, D.top, dw - L - R, T}, sx + L, sy, sw - L - R, T},
        {{D.right - R, D.top, R, T}, sx + sw - R, sy, R, T},
        {{D.right - R, D.top + T, R, dh - T - B}, sx + sw - R, sy + T, R, sh - T - B},
        {{D.right - R, D.bottom - B, R, B}, sx + sw - R, sy + sh - B, R, B},
        {{D.left + L, D.bottom - B, dw - L - R, B}, sx + L, sy + sh - B, sw - L - R, B},
        {{D.left + L, D.top + T, dw - L - R, dh - T - B}, sx + L, sy + T, sw - L - R, sh - T - B},
    };
    for (const Piece& piece : pieces) {
        graphics.DrawImage(pImage, piece.dst, piece.x, piece.y, piece.w, piece.h, Gdiplus::UnitPixel);
    }
}

// ---- Fades -------------------------------------------------------------------------------------------

BYTE LinearTransitionAlpha(int nBeginPercent, int nEndPercent, int lines, int i) {
    // The percentages are transparency: 0 is opaque, 100 invisible. E is the alpha at the lower
    // percentage, F the one at the higher.
    int lo = std::min(nBeginPercent, nEndPercent);
    int hi = std::max(nBeginPercent, nEndPercent);
    int E = Trunc(255.0 - lo * 255.0 / 100.0);
    int F = Trunc((100.0 - hi) * 255.0 / 100.0);
    if (lines <= 0) return 0;
    double step = static_cast<double>(E - F) / lines;
    double alpha = nEndPercent > nBeginPercent ? E - i * step : F + i * step;
    // The mask wraps and does not clamp; percentages from 0 to 100 keep the alpha within a byte.
    return static_cast<BYTE>(Trunc(alpha) & 0xFF);
}

BYTE CircleTransitionAlpha(int nSize, int i, int j) {
    // Guards the division by nSize below.
    if (nSize <= 0) return 0;
    double distance = std::sqrt(static_cast<double>(i) * i + static_cast<double>(j) * j);
    // Falls from 255 at the centre to 0 at distance nSize. With nSize 10, the point (3, 4) is 5
    // away and gets 127. Capping the distance keeps points beyond the radius, such as (9, 9), at
    // 0; without it their alpha would go negative and wrap to a visible value.
    double alpha = 255.0 - std::min(static_cast<double>(nSize), distance) * (255.0 / nSize);
    return static_cast<BYTE>(Trunc(alpha) & 0xFF);
}

// The alpha changes from left to right, from column to column.
void DrawHorizontalTransition(CDC& destDC, CDC* pSrcDC, const CRect& rcDest, const CRect& rcSrc, int nBeginPercent,
                              int nEndPercent) {
    DrawLinearTransition(true, destDC, pSrcDC, rcDest, rcSrc, nBeginPercent, nEndPercent);
}

// The alpha changes from top to bottom, from row to row.
void DrawVerticalTransition(CDC& destDC, CDC* pSrcDC, const CRect& rcDest, const CRect& rcSrc, int nBeginPercent,
                            int nEndPercent) {
    DrawLinearTransition(false, destDC, pSrcDC, rcDest, rcSrc, nBeginPercent, nEndPercent);
}

// Fades a square at the bottom right as a quarter circle: strongest at the square's top-left
// pixel, gone at nSize pixels from it.
void DrawCircleTransition(CDC& destDC, CDC* pSrcDC, const CRect& rc, int nSize) {
    // The size comes from a skin picture's margins: nothing to draw without one.
    if (nSize <= 0) return;
    // Measured from the size of rc, not its position: a 200x100 rectangle with nSize 20 starts at
    // (180, 80) in both contexts.
    int x0 = rc.right - rc.left - nSize;
    int y0 = rc.bottom - rc.top - nSize;
    for (int i = 0; i < nSize; ++i) {
        for (int j = 0; j < nSize; ++j) {
            BLENDFUNCTION blend = ConstantAlpha(CircleTransitionAlpha(nSize, i, j));
            // One blend per pixel, so the cost grows with the square of nSize: 400 calls for a
            // size of 20.
            destDC.AlphaBlend(x0 + i, y0 + j, 1, 1, pSrcDC, x0 + i, y0 + j, 1, 1, blend);
        }
    }
}

// ---- Bitmaps -----------------------------------------------------------------------------------------

HBITMAP CreateDIB32(const CRect& rc) {
    // A positive height makes the rows run bottom-up. The caller owns the returned bitmap and must
    // delete it; it is null when the creation fails.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = rc.Width();
    info.bmiHeader.biHeight = rc.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// Averages each colour channel over the bitmap's pixels. The bitmap must not be selected into a
// device context during the call, as GetDIBits requires. On failure clrImage is left unchanged.
BOOL GetAverageColor(CDC* pDC, CBitmap& bitmap, const CSize& sizeImage, COLORREF& clrImage) {
    // The size is the skin picture's: an empty one has no average to divide by.
    if (sizeImage.cx <= 0 || sizeImage.cy <= 0) return FALSE;
    CDC memDC;
    memDC.CreateCompatibleDC(pDC);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = sizeImage.cx;
    info.bmiHeader.biHeight = sizeImage.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Widened before multiplying, so the product is not computed in int.
    size_t pixels = static_cast<size_t>(sizeImage.cx) * static_cast<size_t>(sizeImage.cy);
    info.bmiHeader.biSizeImage = static_cast<DWORD>(pixels * 4);
    std::vector<BYTE> bits(pixels * 4, 0);
    if (::GetDIBits(memDC, bitmap, 0, static_cast<UINT>(sizeImage.cy), bits.data(), &info, DIB_RGB_COLORS) == 0) {
        return FALSE;
    }
    // Sums in 64 bits: a large picture overflows 32.
    uint64_t blue = 0, green = 0, red = 0;
    // At 32 bits per pixel the rows have no padding, so the buffer can be read as one run of
    // pixels, each stored as blue, green, red and an unused byte.
    for (size_t p = 0; p < pixels; ++p) {
        blue += bits[p * 4];
        green += bits[p * 4 + 1];
        red += bits[p * 4 + 2];
    }
    // The division drops the fraction: red values of 255 and 0 average to 127.
    clrImage = RGB(static_cast<int>(red / pixels), static_cast<int>(green / pixels), static_cast<int>(blue / pixels));
    return TRUE;
}

// ---- Text --------------------------------------------------------------------------------------------

CPoint GetAlignOffset(int nWidth, int nHeight, int nContentWidth, int nContentHeight, UINT uHAlign, UINT uVAlign) {
    // Horizontal 1 centres and 2 aligns right; vertical 4 centres and 8 aligns to the bottom;
    // other values leave 0, left or top. The values are compared whole, not as bits, so a combined
    // 5 matches nothing. For a width of 100, content of 40 gives 30 or 60; content of 120 gives
    // -10 or -20, starting outside the box.
    CPoint offset(0, 0);
    if (uHAlign == 1) {
        offset.x = (nWidth - nContentWidth) / 2;
    } else if (uHAlign == 2) {
        offset.x = nWidth - nContentWidth;
    }
    if (uVAlign == 4) {
        offset.y = (nHeight - nContentHeight) / 2;
    } else if (uVAlign == 8) {
        offset.y = nHeight - nContentHeight;
    }
    return offset;
}

// The width comes from the glyph outlines, rounded up; the height comes from the font alone, so
// texts in one font get the same height whatever their letters.
Gdiplus::Size GetTextSizeNoWrap(const Gdiplus::Font& font, const CString& strText) {
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::RectF bounds = PathBounds(font, &format, strText, Gdiplus::RectF(0, 0, 0, 0));
    float h = FontHeight(font);
    // A line spacing of 15.2 gives 19, one of exactly 15 gives 16.
    return Gdiplus::Size(Trunc(std::ceil(bounds.Width)), Trunc(HasFraction(h) ? h + 4 : h + 1));
}

// Like the measurement above, but with the caller's format, whole-pixel bounds and 4 extra pixels
// of width. A line spacing of 15.2 gives a height of 17 here. The returned reference is the `size`
// argument itself.
Gdiplus::Size& GetTextSize(Gdiplus::Size& size, const Gdiplus::Font& font, const Gdiplus::StringFormat* pFormat,
                           const CString& strText) {
    Gdiplus::FontFamily family;
    font.GetFamily(&family);
    Gdiplus::GraphicsPath path;
    path.AddString(strText.GetString(), strText.GetLength(), &family, font.GetStyle(), font.GetSize(),
                   Gdiplus::RectF(0, 0, 0, 0), pFormat);
    Gdiplus::Rect bounds;
    path.GetBounds(&bounds);
    float h = FontHeight(font);
    size = Gdiplus::Size(bounds.Width + 4, Trunc(HasFraction(h) ? h + 2 : h + 1));
    return size;
}

Gdiplus::Size& GetTextSizeInWidth(Gdiplus::Size& size, const Gdiplus::Font& font, const Gdiplus::StringFormat* pFormat,
                                  int nLayoutWidth, const CString& strText) {
    // From the lines' extents (advances and line heights), not the path: a long text (a risk
    // disclosure) costs its layout only, and the height covers every line it is drawn with, the last
    // one's descent included, where the ink's bounds left out the space above the first line's glyphs.
    Gdiplus::RectF bounds;
    Gdiplus::MeasureStringExtents(strText.GetString(), strText.GetLength(), &font,
                                  Gdiplus::RectF(0, 0, static_cast<float>(nLayoutWidth), 0), pFormat, &bounds);
    float h = FontHeight(font);
    int h1 = Trunc(HasFraction(h) ? h + 2 : h + 1);
    // Rounded the same way as the font's height, so a text measuring exactly one line compares
    // equal and gets the smaller margin. With a spacing of 15.2, h1 is 17: one line gives 18,
    // while three lines measuring 45.6 give 47 and end at 52.
    int h2 = Trunc(HasFraction(bounds.Height) ? bounds.Height + 2 : bounds.Height + 1);
    size = Gdiplus::Size(Trunc(std::ceil(bounds.Width)), h2 > h1 ? h2 + 5 : h1 + 1);
    return size;
}

// ---- Loaders -----------------------------------------------------------------------------------------

BOOL LoadBitmapFromFile(const CString& strPath, CBitmap& bitmap, CSize& size) {
    return TakeBitmap(std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(strPath)), bitmap, size);
}

BOOL LoadBitmapFromResource(UINT nID, CBitmap& bitmap, CSize& size, LPCTSTR lpszType) {
    DWORD length = 0;
    const BYTE* data = FindResourceBytes(nID, lpszType, length);
    return data ? LoadBitmapFromMemory(data, length, bitmap, size) : FALSE;
}

BOOL LoadBitmapFromMemory(const BYTE* pData, DWORD dwLength, CBitmap& bitmap, CSize& size) {
    if (!pData || dwLength == 0) return FALSE;
    return TakeBitmap(std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromMemory(pData, dwLength)), bitmap, size);
}

BOOL LoadIconFromFile(const CString& strPath, HICON& hIcon) {
    return TakeIcon(std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(strPath)), hIcon);
}

BOOL LoadIconFromResource(UINT nID, HICON& hIcon) {
    DWORD length = 0;
    const BYTE* data = FindResourceBytes(nID, u"ICO", length);
    // Tried only when there is no "ICO" resource with this number.
    if (!data) data = FindResourceBytes(nID, MAKEINTRESOURCE(14), length);  // an icon group
    return data ? LoadIconFromMemory(data, length, hIcon) : FALSE;
}

BOOL LoadIconFromMemory(const BYTE* pData, DWORD dwLength, HICON& hIcon) {
    if (!pData || dwLength == 0) return FALSE;
    return TakeIcon(std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromMemory(pData, dwLength)), hIcon);
}

// bIcm asks GDI+ to apply the colour correction embedded in the picture.
BOOL LoadImageFromFile(const CString& strPath, BOOL bIcm, std::unique_ptr<Gdiplus::Image>& pImage) {
    return TakeImage(std::unique_ptr<Gdiplus::Image>(Gdiplus::Image::FromFile(strPath, bIcm)), pImage);
}

BOOL LoadImageFromResource(UINT nID, LPCTSTR lpszType, BOOL bIcm, std::unique_ptr<Gdiplus::Image>& pImage) {
    DWORD length = 0;
    const BYTE* data = FindResourceBytes(nID, lpszType, length);
    return data ? LoadImageFromMemory(data, length, bIcm, pImage) : FALSE;
}

BOOL LoadImageFromMemory(const BYTE* pData, DWORD dwLength, BOOL bIcm, std::unique_ptr<Gdiplus::Image>& pImage) {
    if (!pData || dwLength == 0) return FALSE;
    return TakeImage(std::unique_ptr<Gdiplus::Image>(Gdiplus::Image::FromMemory(pData, dwLength, bIcm)), pImage);
}

// ---- Shapes ------------------------------------------------------------------------------------------

void DrawRoundRect(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, float radius, const Gdiplus::Brush* pBrush,
                   const Gdiplus::Pen* pPen) {
    // Each arc is placed by the box of its full circle, hence the diameter. It should not exceed
    // the rectangle's width or height, or the corners overlap.
    float d = 2 * radius;
    Gdiplus::GraphicsPath path;
    // The arcs go clockwise from the top left; the path joins each to the next with a straight
    // line, and CloseFigure adds the left edge. For a 100 wide rectangle at 0 with radius 5, the
    // right-hand boxes start at 90.
    path.AddArc(rect.X, rect.Y, d, d, 180, 90);
    path.AddArc(rect.X + rect.Width - d, rect.Y, d, d, 270, 90);
    path.AddArc(rect.X + rect.Width - d, rect.Y + rect.Height - d, d, d, 0, 90);
    path.AddArc(rect.X, rect.Y + rect.Height - d, d, d, 90, 90);
    path.CloseFigure();
    // Both modes stay set on the caller's graphics afterwards.
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    // Filled first, so the outline lies over the fill's edge. A null brush or pen skips its part.
    if (pBrush) graphics.FillPath(pBrush, &path);
    if (pPen) graphics.DrawPath(pPen, &path);
}

void DrawStringCentered(Gdiplus::Graphics& graphics, const CString& strText, const Gdiplus::PointF& center,
                        const Gdiplus::Font& font, const Gdiplus::Brush& brush) {
    Gdiplus::RectF box;
    // Measured only for its size; the text is then moved back by half of it. A 60x20 box centred
    // on (100, 50) is drawn from (70, 40).
    graphics.MeasureString(strText.GetString(), strText.GetLength(), &font, center, &box);
    Gdiplus::StringFormat format;
    graphics.DrawString(strText.GetString(), strText.GetLength(), &font,
                        Gdiplus::PointF(center.X - box.Width / 2, center.Y - box.Height / 2), &format, &brush);
}

Gdiplus::RectF MeasureStringCentered(Gdiplus::Graphics& graphics, const CString& strText, const Gdiplus::PointF& center,
                                     const Gdiplus::Font& font) {
    Gdiplus::RectF box;
    graphics.MeasureString(strText.GetString(), strText.GetLength(), &font, center, &box);
    Gdiplus::RectF placed;
    // Measured again from the shifted origin, the same one DrawStringCentered uses, so the result
    // is the rectangle where that text lies.
    graphics.MeasureString(strText.GetString(), strText.GetLength(), &font,
                           Gdiplus::PointF(center.X - box.Width / 2, center.Y - box.Height / 2), &placed);
    return placed;
}

void FillCircle(Gdiplus::Graphics& graphics, const Gdiplus::PointF& center, float radius, const Gdiplus::Brush& brush) {
    // GDI+ takes the box around the ellipse: centre (50, 50) and radius 10 give a 20x20 box at
    // (40, 40).
    graphics.FillEllipse(&brush, center.X - radius, center.Y - radius, 2 * radius, 2 * radius);
}
