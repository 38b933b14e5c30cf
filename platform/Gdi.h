// The GDI of the platform layer: device contexts, bitmaps, pens, brushes, fonts and regions with the
// Win32 names and semantics the program draws with. A device context draws through Cairo into a
// platform::Surface (a window's backing store or a bitmap's pixels); Cairo and Pango stay inside the
// .cpp files.
//
// Pixels are 32-bit premultiplied ARGB (0xAARRGGBB, Cairo's layout and the byte order of a Windows
// 32-bit DIB). Unlike GDI, which leaves the alpha byte of a 32-bit bitmap at 0, every GDI drawing
// operation here writes opaque pixels, so that a picture drawn with GDI can be shown or blended with
// per-pixel alpha as it is. COLORREF stays 0x00BBGGRR.
#pragma once

#include <vector>

#include "platform/GdiTypes.h"
#include "platform/Surface.h"

// System colours (COLOR_*).
COLORREF GetSysColor(int index);

// ---- Device contexts and objects ------------------------------------------------------------------

// A memory DC; the reference DC only matters for its compatibility, which is always 32-bit ARGB.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);  // memory DCs only
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);  // saved < 0: relative to the latest state
int GetDeviceCaps(HDC dc, int index);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Typed forms so that `HBITMAP old = SelectObject(dc, bitmap)` needs no cast.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
HFONT SelectObject(HDC dc, HFONT font);
HPEN SelectObject(HDC dc, HPEN pen);
HBRUSH SelectObject(HDC dc, HBRUSH brush);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// An object still selected into a DC goes when the last DC deselects it (or is deleted).
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
DWORD GetObjectType(HGDIOBJ object);
// Fills BITMAP or DIBSECTION (bitmaps), LOGFONTW (fonts), LOGPEN (pens), LOGBRUSH (brushes).
int GetObject(HGDIOBJ object, int size, void* out);

// ---- Bitmaps --------------------------------------------------------------------------------------

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Only 32-bit uncompressed DIB sections exist; `bits` receives the pixels (top row first, see DibRow).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
// Copies `lines` rows starting at DIB row `start` into `bits` in the row order and size that the
// header asks for (32 bits only), or only fills the header when `bits` is null. Returns the rows copied.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

// Icons made from pictures (GDI+ Bitmap::GetHICON makes them too).
HICON CreateIconFromSurface(const platform::Surface& pixels);
BOOL DestroyIcon(HICON icon);

namespace platform {
// The pixels of a bitmap (null for a null handle).
Surface* BitmapSurface(HBITMAP bitmap);
const Surface* IconSurface(HICON icon);
// Row `row` of a DIB section as its creator numbers them: from the bottom for a bottom-up section
// (positive height), from the top otherwise. The one way to address DIB rows, so that code written
// for bottom-up DIBs reads the same here. Null outside the bitmap.
uint32_t* DibRow(HBITMAP bitmap, int row);
// A DC that draws into a surface it does not own (a window's backing store), with its device origin
// at `origin` of the surface and drawing clipped to `clip` (surface coordinates). Freed with
// ReleaseSurfaceDC; the surface must outlive it and keep its size meanwhile.
HDC CreateSurfaceDC(Surface& surface, POINT origin, const RECT& clip);
// The same, drawing limited to a set of rectangles of the surface (a window's update region).
HDC CreateSurfaceDC(Surface& surface, POINT origin, std::vector<RECT> limit);
void ReleaseSurfaceDC(HDC dc);
// The surface a DC draws into now (the selected bitmap's for a memory DC).
Surface* DcSurface(HDC dc);
// The display DPI that GetDeviceCaps reports (96 unless the window core sets the display's).
void SetDisplayDpi(int dpi);
int GetDisplayDpi();
}  // namespace platform

// ---- Drawing state --------------------------------------------------------------------------------

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);

// Clipping. Regions are in device coordinates; IntersectClipRect and ExcludeClipRect take logical
// coordinates. They return the region kind of the new clip (NULLREGION, SIMPLEREGION, COMPLEXREGION).
int SelectClipRgn(HDC dc, HRGN region);  // null removes the clip
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, RECT* box);  // logical coordinates

// ---- Pixels and blits -----------------------------------------------------------------------------

// SRCCOPY copies alpha too. Parts of a source rectangle outside the source leave the destination
// unchanged there.
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, DWORD rop);
// Source-over with a constant alpha; with AC_SRC_ALPHA the source's own (premultiplied) alpha counts,
// without it the source counts as opaque.
BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, BLENDFUNCTION blend);
// Copies the source (stretched) except the pixels of colour `transparent`.
BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, UINT transparent);
BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop);  // PATCOPY with the brush, BLACKNESS, WHITENESS
COLORREF GetPixel(HDC dc, int x, int y);                       // CLR_INVALID outside the clip
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// ---- Pens, brushes and shapes ---------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH GetSysColorBrush(int index);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);  // the end point itself is not drawn
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

// ---- Fonts and text -------------------------------------------------------------------------------

HFONT CreateFontIndirect(const LOGFONTW* lf);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCWSTR face);
// Draws text with the selected font and text colour (and the background colour in OPAQUE mode).
// Supports alignment, DT_SINGLELINE with DT_VCENTER / DT_BOTTOM, DT_WORDBREAK, the ellipses,
// DT_NOCLIP, DT_NOPREFIX and DT_CALCRECT (which sets the right and bottom edges and draws nothing).
// Returns the height of the text (with DT_VCENTER or DT_BOTTOM, the offset from the top of `rect` to
// the bottom of the text), 0 on failure.
int DrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);
// The width of the text on one line and the height of the font's cell.
BOOL GetTextExtentPoint32(HDC dc, LPCWSTR text, int length, SIZE* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRICW* metrics);

// ---- Regions --------------------------------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// dst = a op b (b is ignored for RGN_COPY); returns the kind of the result or RGN_ERROR.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
