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

#include <cstdint>
#include <vector>

#include "platform/Surface.h"
#include "platform/Types.h"

namespace platform::gdi {

class DeviceContext;

// Object types, numbered as GetObjectType answers them.
enum class ObjectKind : DWORD { Pen = 1, Brush = 2, Font = 6, Bitmap = 7, Region = 8 };

class GdiObject {
public:
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject() = default;
    ObjectKind Kind() const { return kind_; }
    // Stock objects belong to the system: DeleteObject leaves them alone.
    bool IsStock() const { return stock_; }
    void MarkStock() { stock_ = true; }

    // Bookkeeping of the layer (under its object lock): how many DC states hold the object, and
    // whether DeleteObject asked for it while it was selected; it goes when the last DC lets go.
    int selections = 0;
    bool deletePending = false;

protected:
    explicit GdiObject(ObjectKind kind) : kind_(kind) {}

private:
    ObjectKind kind_;
    bool stock_ = false;
};

}  // namespace platform::gdi

using HGDIOBJ = platform::gdi::GdiObject*;
using HDC = platform::gdi::DeviceContext*;

// ---- Structures -----------------------------------------------------------------------------------

constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight = 0;  // < 0: character (em) height in pixels; > 0: cell height; 0: default
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;  // 0 default (400), 400 normal, 700 bold
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    WCHAR lfFaceName[LF_FACESIZE] = {};
};
using LOGFONT = LOGFONTW;

struct TEXTMETRICW {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
};
using TEXTMETRIC = TEXTMETRICW;

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;  // the pixels of a DIB section, else null
};

struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0;  // > 0: rows bottom-up; < 0: rows top-down
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3] = {};
    void* dshSection = nullptr;
    DWORD dsOffset = 0;
};

struct BLENDFUNCTION {
    BYTE BlendOp = 0;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 0;
    BYTE AlphaFormat = 0;
};

struct LOGPEN {
    UINT lopnStyle = 0;
    POINT lopnWidth;
    COLORREF lopnColor = 0;
};

struct LOGBRUSH {
    UINT lbStyle = 0;
    COLORREF lbColor = 0;
    ULONG_PTR lbHatch = 0;
};

// ---- Constants ------------------------------------------------------------------------------------

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Blending.
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// Bitmap headers.
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Pens and brushes.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Object types of GetObjectType / GetCurrentObject.
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_REGION = 8;

// Font weights, character sets, precisions and qualities (stored, only weight and quality matter).
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FF_DONTCARE = 0;

// DrawText formats.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;

// DrawEdge.
constexpr UINT BDR_RAISEDOUTER = 0x1;
constexpr UINT BDR_SUNKENOUTER = 0x2;
constexpr UINT BDR_RAISEDINNER = 0x4;
constexpr UINT BDR_SUNKENINNER = 0x8;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x1;
constexpr UINT BF_TOP = 0x2;
constexpr UINT BF_RIGHT = 0x4;
constexpr UINT BF_BOTTOM = 0x8;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
constexpr UINT BF_MONO = 0x8000;

// Regions.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// GetDeviceCaps.
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// System colours used by DrawEdge and by controls that fill with a system colour.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNFACE = COLOR_3DFACE;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
COLORREF GetSysColor(int index);

// ---- GDI objects ----------------------------------------------------------------------------------

namespace platform::gdi {

// A bitmap keeps its pixels in a Surface, top row first, whatever row order its creator asked for:
// a bottom-up DIB section only records that its rows are numbered from the bottom (see DibRow).
class BitmapObject final : public GdiObject {
public:
    BitmapObject(int width, int height, bool dibSection, bool bottomUp)
        : GdiObject(ObjectKind::Bitmap), pixels(width, height), dibSection(dibSection), bottomUp(bottomUp) {}
    Surface pixels;
    bool dibSection;
    bool bottomUp;
    DeviceContext* selectedInto = nullptr;  // a bitmap is selected into at most one DC
};

class FontObject final : public GdiObject {
public:
    explicit FontObject(const LOGFONTW& lf) : GdiObject(ObjectKind::Font), logFont(lf) {}
    LOGFONTW logFont;
};

class PenObject final : public GdiObject {
public:
    PenObject(int style, int width, COLORREF color)
        : GdiObject(ObjectKind::Pen), style(style), width(width), color(color) {}
    int style;
    int width;
    COLORREF color;
};

class BrushObject final : public GdiObject {
public:
    BrushObject(UINT style, COLORREF color) : GdiObject(ObjectKind::Brush), style(style), color(color) {}
    UINT style;
    COLORREF color;
};

// A region is a set of disjoint rectangles in y-x bands (Cairo's region form).
class RegionObject final : public GdiObject {
public:
    RegionObject() : GdiObject(ObjectKind::Region) {}
    std::vector<RECT> rects;
};

// An icon is a picture with per-pixel alpha; it is not a GDI object (DestroyIcon frees it).
class IconObject {
public:
    IconObject(int width, int height) : pixels(width, height) {}
    Surface pixels;
};

}  // namespace platform::gdi

using HBITMAP = platform::gdi::BitmapObject*;
using HFONT = platform::gdi::FontObject*;
using HPEN = platform::gdi::PenObject*;
using HBRUSH = platform::gdi::BrushObject*;
using HRGN = platform::gdi::RegionObject*;
using HICON = platform::gdi::IconObject*;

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
