// The framework's stateless drawing helpers: nine-grid drawing of an image cell, fades with a constant
// alpha (the soft right and bottom edges of a dialog's background), a 32-bit DIB section and the
// average colour of a bitmap, text measuring through GDI+ paths, loaders that turn a file, a program
// resource or bytes into a bitmap, an icon or a GDI+ image, and the shapes of the chart panels.
// All run on the UI thread.
#pragma once

#include <memory>

#include "platform/DC.h"
#include "platform/GdiPlus.h"
#include "platform/Geometry.h"
#include "platform/String.h"

// ---- Nine-grid ---------------------------------------------------------------------------------------

// Draws the source cell (x, y, width, height) of the image onto `rcDest` in nine pieces: corners keep
// their size, edges stretch along their length, the centre both ways. Nothing is clamped: a
// destination smaller than its borders gives pieces of zero or negative size.
void DrawImageFrame(Gdiplus::Graphics& graphics, Gdiplus::Image* pImage, const CRect& rcDest, int nSrcX, int nSrcY,
                    int nSrcWidth, int nSrcHeight, int nBorder);
void DrawImageFrameSides(Gdiplus::Graphics& graphics, Gdiplus::Image* pImage, const CRect& rcDest, int nSrcX, int nSrcY,
                         int nSrcWidth, int nSrcHeight, int nLeft, int nTop, int nRight, int nBottom);

// ---- Fades -------------------------------------------------------------------------------------------

// Blends the source over the destination one column (one row) at a time with a constant alpha that
// goes linearly from (100 - begin) % of 255 at the first line towards (100 - end) % at the last. Only
// the source rect's left and top are used.
void DrawHorizontalTransition(CDC& destDC, CDC* pSrcDC, const CRect& rcDest, const CRect& rcSrc, int nBeginPercent,
                              int nEndPercent);
void DrawVerticalTransition(CDC& destDC, CDC* pSrcDC, const CRect& rcDest, const CRect& rcSrc, int nBeginPercent,
                            int nEndPercent);
// The n by n square at the bottom-right corner of `rc` (taken as starting at the origin) fades around
// its inner corner: opaque there, transparent from distance n on.
void DrawCircleTransition(CDC& destDC, CDC* pSrcDC, const CRect& rc, int nSize);
// The constant alpha of line i of a linear fade over `lines` lines (what the fades above use).
BYTE LinearTransitionAlpha(int nBeginPercent, int nEndPercent, int lines, int i);
// The constant alpha of pixel (i, j) of a round fade of size n.
BYTE CircleTransitionAlpha(int nSize, int i, int j);

// ---- Bitmaps -----------------------------------------------------------------------------------------

// A 32-bit bottom-up DIB section of the rect's size; null on failure.
HBITMAP CreateDIB32(const CRect& rc);
// The average of the red, green and blue of every pixel of a bitmap of `sizeImage`; FALSE (and
// nothing written) when the bits cannot be read or the size is empty.
BOOL GetAverageColor(CDC* pDC, CBitmap& bitmap, const CSize& sizeImage, COLORREF& clrImage);

// ---- Text --------------------------------------------------------------------------------------------

// Horizontal flags: 1 centre, 2 right, else left. Vertical: 4 centre, 8 bottom, else top.
CPoint GetAlignOffset(int nWidth, int nHeight, int nContentWidth, int nContentHeight, UINT uHAlign, UINT uVAlign);
// Text sizes from the bounds of the text as a GDI+ path, with the font's line spacing.
Gdiplus::Size GetTextSizeNoWrap(const Gdiplus::Font& font, const CString& strText);
Gdiplus::Size& GetTextSize(Gdiplus::Size& size, const Gdiplus::Font& font, const Gdiplus::StringFormat* pFormat,
                           const CString& strText);
// Wrapped at `nLayoutWidth`.
Gdiplus::Size& GetTextSizeInWidth(Gdiplus::Size& size, const Gdiplus::Font& font, const Gdiplus::StringFormat* pFormat,
                                  int nLayoutWidth, const CString& strText);

// ---- Loaders -----------------------------------------------------------------------------------------
// Each returns FALSE, leaving its output as it was (a bitmap keeps its old handle), when the source
// cannot be read or does not decode.

// A bitmap over opaque black (transparent pixels become black), with its size.
BOOL LoadBitmapFromFile(const CString& strPath, CBitmap& bitmap, CSize& size);
// A program resource of that id and type ("PNG", "BMP").
BOOL LoadBitmapFromResource(UINT nID, CBitmap& bitmap, CSize& size, LPCTSTR lpszType);
BOOL LoadBitmapFromMemory(const BYTE* pData, DWORD dwLength, CBitmap& bitmap, CSize& size);
// An icon file (or an image file); a program resource of type "ICO" or an icon group; bytes.
BOOL LoadIconFromFile(const CString& strPath, HICON& hIcon);
BOOL LoadIconFromResource(UINT nID, HICON& hIcon);
BOOL LoadIconFromMemory(const BYTE* pData, DWORD dwLength, HICON& hIcon);
// A GDI+ image the caller owns; `bIcm` asks for the embedded colour profile (not applied here).
BOOL LoadImageFromFile(const CString& strPath, BOOL bIcm, std::unique_ptr<Gdiplus::Image>& pImage);
BOOL LoadImageFromResource(UINT nID, LPCTSTR lpszType, BOOL bIcm, std::unique_ptr<Gdiplus::Image>& pImage);
BOOL LoadImageFromMemory(const BYTE* pData, DWORD dwLength, BOOL bIcm, std::unique_ptr<Gdiplus::Image>& pImage);

// ---- Shapes ------------------------------------------------------------------------------------------

// A rectangle with round corners of `radius`, filled and then outlined (either may be null); leaves
// the graphics drawing source-over with high-quality smoothing.
void DrawRoundRect(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, float radius, const Gdiplus::Brush* pBrush,
                   const Gdiplus::Pen* pPen);
void DrawStringCentered(Gdiplus::Graphics& graphics, const CString& strText, const Gdiplus::PointF& center,
                        const Gdiplus::Font& font, const Gdiplus::Brush& brush);
Gdiplus::RectF MeasureStringCentered(Gdiplus::Graphics& graphics, const CString& strText, const Gdiplus::PointF& center,
                                     const Gdiplus::Font& font);
void FillCircle(Gdiplus::Graphics& graphics, const Gdiplus::PointF& center, float radius, const Gdiplus::Brush& brush);
