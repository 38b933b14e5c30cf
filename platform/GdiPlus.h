// The GDI+ of the platform layer: the classes the program draws images, shapes and text with, over
// Cairo and Pango (which stay in the .cpp files).
//
// Where it differs from GDI+:
// - Images are decoded whole when they are made (gdk-pixbuf: PNG, JPEG, BMP, GIF, ICO) and never read
//   their source again; `Image::FromMemory` stands where GDI+ makes an image from a stream over a
//   memory block. Embedded colour profiles are not applied.
// - `DrawImage` draws at the image's size in pixels, whatever resolution the file records.
// - A font whose face is not installed falls back to the program's fonts instead of failing.
// - Only solid brushes exist; `ColorMatrix` works through `ImageAttributes` in `DrawImage`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/GdiTypes.h"
#include "platform/Types.h"

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;
using LANGID = WORD;
using UINT16 = WORD;

// Declares a GDI+ style drawing interface: plain value types, images, fonts, text formats,
// brushes, pens, paths and the Graphics class that draws with them. A Graphics is bound to a
// device context or an image when it is made, and its drawing calls take the other objects by
// pointer along with coordinates. Failures are reported as a Status, and since constructors cannot
// return one, the classes offer GetLastStatus. Image and Graphics own hidden implementation data
// and cannot be copied, while fonts, formats, pens and paths are ordinary values whose Clone
// returns a new object that the caller deletes.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

// The values count up from 0. Fonts default to UnitPoint, while source rectangles of images must
// be given in UnitPixel.
enum Unit { UnitWorld, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter };

// The values are bits that can be combined, and BoldItalic is simply 1 | 2. Bold with underline is
// 5, which has no name here, so styles are passed as INT.
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

// Serves both directions: for lines Near means the top, and across a line it means the side where
// reading starts.
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };

// Bits to be joined with |, for example NoWrap and NoClip as 0x5000. SetFormatFlags takes the
// joined value as an INT.
enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x0001,
    StringFormatFlagsDirectionVertical = 0x0002,
    StringFormatFlagsNoFitBlackBox = 0x0004,
    StringFormatFlagsDisplayFormatControl = 0x0020,
    StringFormatFlagsNoFontFallback = 0x0400,
    StringFormatFlagsMeasureTrailingSpaces = 0x0800,
    StringFormatFlagsNoWrap = 0x1000,
    StringFormatFlagsLineLimit = 0x2000,
    StringFormatFlagsNoClip = 0x4000,
};

// Says how text that does not fit its layout rectangle is cut, and whether an ellipsis marks the
// cut.
enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5,
};

// Governs the & in a text: None treats it as an ordinary character, Show underlines the character
// after it, and Hide removes the & without underlining.
enum HotkeyPrefix { HotkeyPrefixNone = 0, HotkeyPrefixShow = 1, HotkeyPrefixHide = 2 };

// AntiAlias and AntiAlias8x4 are the same value, so a switch can have a case for just one of them.
enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    SmoothingModeAntiAlias8x4 = SmoothingModeAntiAlias,
    SmoothingModeAntiAlias8x8 = 5,
};

// SourceOver blends by alpha with what is already there; SourceCopy replaces it, alpha included.
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };

enum CompositingQuality {
    CompositingQualityInvalid = -1,
    CompositingQualityDefault = 0,
    CompositingQualityHighSpeed = 1,
    CompositingQualityHighQuality = 2,
    CompositingQualityGammaCorrected = 3,
    CompositingQualityAssumeLinear = 4,
};

enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

// Half and HighQuality shift sampling by half a pixel in GDI+, so that pixel centres rather than
// corners line up with coordinates.
enum PixelOffsetMode {
    PixelOffsetModeInvalid = -1,
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4,
};

enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

// Custom goes with a pattern of lengths, and Pen::SetDashPattern selects it by itself.
enum DashStyle {
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4,
    DashStyleCustom = 5,
};

// Decides what is inside when outlines overlap. For two nested rectangles drawn in the same
// direction, Alternate leaves the inner one as a hole and Winding fills it.
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };

enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1, ColorMatrixFlagsAltGray = 2 };

enum ColorAdjustType {
    ColorAdjustTypeDefault = 0,
    ColorAdjustTypeBitmap = 1,
    ColorAdjustTypeBrush = 2,
    ColorAdjustTypePen = 3,
    ColorAdjustTypeText = 4,
};

// Accepted for the sake of callers; ImageAttributes::SetWrapMode ignores it.
enum WrapMode { WrapModeTile, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };

enum BrushType { BrushTypeSolidColor = 0 };

// In these GDI+ values the second byte from the right is the number of bits per pixel: 0x18 is 24
// and 0x20 is 32.
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// PARGB means colour channels already multiplied by alpha, unlike PixelFormat32bppARGB, where they
// are independent of it.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// Frame dimensions of multi-frame images.
inline constexpr GUID FrameDimensionTime{0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};
inline constexpr GUID FrameDimensionPage{0x7462dc86, 0x6180, 0x4c7e, {0x8e, 0x3f, 0xee, 0x73, 0x33, 0xa7, 0xa4, 0x83}};

// ---- Values ---------------------------------------------------------------------------------------

class Color {
public:
    // An unscoped enum of type ARGB, so Color::Red can be used as a number or turned into a Color
    // by the constructor below. Green has a channel value of 0x80, not 0xFF, and Transparent is
    // white with alpha 0.
    enum : ARGB {
        Black = 0xFF000000,
        White = 0xFFFFFFFF,
        Transparent = 0x00FFFFFF,
        Red = 0xFFFF0000,
        Green = 0xFF008000,
        Blue = 0xFF0000FF,
        Gray = 0xFF808080,
    };
    Color() : argb_(Black) {}
    Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
    // Not explicit, so a plain number is accepted wherever a Color is expected. A COLORREF would
    // compile here too but has red and blue the other way round; use SetFromCOLORREF for those.
    // The number 0 gives a fully transparent colour, not opaque black.
    Color(ARGB argb) : argb_(argb) {}
    // The cast keeps the lowest 8 bits after the shift, so no mask is needed in these getters.
    BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(argb_); }
    BYTE GetAlpha() const { return GetA(); }
    BYTE GetRed() const { return GetR(); }
    BYTE GetGreen() const { return GetG(); }
    BYTE GetBlue() const { return GetB(); }
    ARGB GetValue() const { return argb_; }
    void SetValue(ARGB argb) { argb_ = argb; }
    // COLORREF has no alpha, so the result is opaque: 0x000000FF, red as a COLORREF, becomes
    // 0xFFFF0000.
    void SetFromCOLORREF(COLORREF c) { argb_ = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
    // The alpha is lost, so a half-transparent colour comes back opaque after a round trip.
    COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
    static constexpr ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
        // Each byte is widened before it is shifted; as a signed int, 255 << 24 would overflow.
        // The arguments 255, 0, 128, 0 give 0xFF008000.
        return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
    }

private:
    // Colour channels are not multiplied by alpha, unlike the pixels of a platform::Surface, so
    // values must be converted before they are stored there.
    ARGB argb_;
};

struct Point {
    INT X = 0, Y = 0;
    Point() = default;
    Point(INT x, INT y) : X(x), Y(y) {}
};

struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
};

struct Size {
    INT Width = 0, Height = 0;
    Size() = default;
    Size(INT w, INT h) : Width(w), Height(h) {}
};

struct SizeF {
    REAL Width = 0, Height = 0;
    SizeF() = default;
    SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};

// Holds a position and a size, not four edges as RECT does, so converting from RECT means
// subtracting left and top.
struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
    INT GetLeft() const { return X; }
    INT GetTop() const { return Y; }
    INT GetRight() const { return X + Width; }
    INT GetBottom() const { return Y + Height; }
    // Negative sizes count as empty too; nothing here normalises them.
    BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    // Right and bottom edges are outside: Rect(10, 10, 5, 5) contains (14, 14) but not (15, 15).
    BOOL Contains(INT x, INT y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
    void Offset(INT dx, INT dy) {
        X += dx;
        Y += dy;
    }
    // Grows every side, so the size changes by twice the amount: Rect(10, 10, 20, 20) inflated by
    // 5 becomes (5, 5, 30, 30). Negative amounts shrink it and can make the size negative, which
    // IsEmptyArea reports as empty.
    void Inflate(INT dx, INT dy) {
        X -= dx;
        Y -= dy;
        Width += 2 * dx;
        Height += 2 * dy;
    }
};

// The floating-point twin of Rect, with the same half-open edges in Contains. There is no implicit
// conversion between the two, so overloads taking either stay distinct.
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
    RectF(const PointF& p, const SizeF& s) : X(p.X), Y(p.Y), Width(s.Width), Height(s.Height) {}
    REAL GetLeft() const { return X; }
    REAL GetTop() const { return Y; }
    REAL GetRight() const { return X + Width; }
    REAL GetBottom() const { return Y + Height; }
    BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    BOOL Contains(REAL x, REAL y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
    void Offset(REAL dx, REAL dy) {
        X += dx;
        Y += dy;
    }
    void Inflate(REAL dx, REAL dy) {
        X -= dx;
        Y -= dy;
        Width += 2 * dx;
        Height += 2 * dy;
    }
};

// new colour = [r g b a 1] x m, components from 0 to 1.
struct ColorMatrix {
    // Rows belong to the input components and columns to the output, so the new red is r*m[0][0] +
    // g*m[1][0] + b*m[2][0] + a*m[3][0] + m[4][0]. The last row therefore holds constant offsets.
    // An identity matrix with m[3][3] set to 0.5 halves the opacity.
    REAL m[5][5];
};

// ---- Images ---------------------------------------------------------------------------------------

struct ImageData;

// Owns its decoded frames through data_. Construction can fail without throwing, so check
// GetLastStatus before relying on the size or the pixels.
class Image {
public:
    // Reads and decodes a file. Failures show in GetLastStatus (FileNotFound, UnknownImageFormat, ...),
    // never as an image of 0 by 0 that says Ok.
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    // As in GDI+, the caller deletes the returned object and asks it for its status.
    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    // Decodes a copy of the bytes (GDI+ does this through a stream over a memory block).
    static Image* FromMemory(const void* data, size_t size, BOOL useEmbeddedColorManagement = FALSE);
    // The data has a single owner, so copying is ruled out; Clone is the way to get a second
    // image.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Virtual so that a Bitmap can be deleted through an Image pointer. It is defined out of line
    // because ImageData is incomplete here and unique_ptr needs the full type to destroy it.
    virtual ~Image();

    Image* Clone() const;
    Status GetLastStatus() const;
    UINT GetWidth() const;
    UINT GetHeight() const;
    PixelFormat GetPixelFormat() const;
    // Multi-frame images: an animated GIF has its frames in the time dimension, every other image
    // one frame in the page dimension. Frames are composed as the animation shows them.
    UINT GetFrameDimensionsCount() const;
    // `count` is the room in the array; ask GetFrameDimensionsCount for it first.
    Status GetFrameDimensionsList(GUID* dimensions, UINT count) const;
    UINT GetFrameCount(const GUID* dimension) const;
    // Changes which frame Pixels answers with, and so what is drawn from this image afterwards.
    // `index` counts from 0 within the dimension.
    Status SelectActiveFrame(const GUID* dimension, UINT index);

    // The pixels of the active frame (null for an image that failed).
    platform::Surface* Pixels() const;

protected:
    Image();
    explicit Image(std::unique_ptr<ImageData> data);
    // Returns its argument so that a method can record a failure and return it in one statement.
    // It is const because read-only methods report failures as well.
    Status SetStatus(Status s) const { return lastStatus_ = s; }

    std::unique_ptr<ImageData> data_;
    // Mutable so that const methods can record a status through SetStatus.
    mutable Status lastStatus_ = Ok;
};

class Bitmap : public Image {
public:
    explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    // Makes a picture to draw into, typically through a Graphics built on it.
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    // A 32-bit GDI bitmap, read as opaque (GDI+ ignores the alpha of a GDI bitmap).
    Bitmap(HBITMAP bitmap, void* palette);
    // These hide the functions of the same name in Image, so that callers get a Bitmap pointer
    // without a cast.
    static Bitmap* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromMemory(const void* data, size_t size, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromHBITMAP(HBITMAP bitmap, void* palette);

    // A new 32-bit GDI bitmap of the active frame over `background`.
    Status GetHBITMAP(const Color& background, HBITMAP* out) const;
    // The icon written to `out` is a handle of its own, to be released with DestroyIcon.
    Status GetHICON(HICON* out) const;
    Status GetPixel(INT x, INT y, Color* color) const;
    Status SetPixel(INT x, INT y, const Color& color);

private:
    explicit Bitmap(std::unique_ptr<ImageData> data);
};

// Passed to the DrawImage forms that take a source rectangle; the other forms have no parameter
// for it.
class ImageAttributes {
public:
    Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
    // Edges are always clamped to the source rectangle; the wrap mode is accepted and ignored.
    Status SetWrapMode(WrapMode mode, const Color& color = Color(), BOOL clamp = FALSE);
    Status GetLastStatus() const { return Ok; }

    // Must be checked before `matrix` is used: the matrix starts as all zeros, not as the
    // identity, and applying it would turn every pixel into transparent black.
    bool hasMatrix = false;
    ColorMatrix matrix{};
};

// ---- Fonts and text -------------------------------------------------------------------------------

class FontCollection {};

// Holds nothing but a name, so copies are cheap and making one does not show whether the face is
// installed.
class FontFamily {
public:
    // Makes a family with an empty name, to be filled in by Font::GetFamily.
    FontFamily() = default;
    explicit FontFamily(const WCHAR* name, const FontCollection* collection = nullptr);
    // As in GDI+, these are shared objects that the caller must not delete.
    static const FontFamily* GenericSansSerif();
    static const FontFamily* GenericSerif();
    static const FontFamily* GenericMonospace();
    FontFamily* Clone() const { return new FontFamily(*this); }

    // The name it was made with (the face the program asked for).
    Status GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language = 0) const;
    // TRUE for any name, because a missing face is replaced by a fallback instead of being an
    // error.
    BOOL IsAvailable() const { return TRUE; }
    // Design metrics, in units of an em of 2048.
    UINT16 GetEmHeight(INT style) const;
    // To get pixels, multiply by the em size and divide by 2048: an ascent of 1536 at 16 pixels is
    // 12 pixels.
    UINT16 GetCellAscent(INT style) const;
    UINT16 GetCellDescent(INT style) const;
    UINT16 GetLineSpacing(INT style) const;
    Status GetLastStatus() const { return Ok; }

    const std::u16string& Name() const { return name_; }

private:
    std::u16string name_;
};

// Declared early because Font::GetHeight takes a Graphics before that class is defined.
class Graphics;

// Stores a description (face, size, style and unit) and no native font handle, so the implicit
// copy that Clone uses is complete.
class Font {
public:
    // A size without a unit is in points, so 12 means 16 pixels at 96 dots per inch.
    Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
         const FontCollection* collection = nullptr);
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Font(HDC dc, const LOGFONTW* lf);
    Font(HDC dc, HFONT font);
    Font* Clone() const { return new Font(*this); }

    Status GetFamily(FontFamily* family) const;
    // Given in the unit that GetUnit names, so do not mix it with pixel values; PixelSize does the
    // conversion.
    REAL GetSize() const { return size_; }
    INT GetStyle() const { return style_; }
    Unit GetUnit() const { return unit_; }
    // Line spacing in pixels at `dpi` (or at the graphics' resolution).
    REAL GetHeight(REAL dpi) const;
    REAL GetHeight(const Graphics* graphics) const;
    Status GetLogFontW(const Graphics* graphics, LOGFONTW* lf) const;
    BOOL IsAvailable() const { return TRUE; }
    Status GetLastStatus() const { return Ok; }

    const std::u16string& Face() const { return face_; }
    // The em size in pixels at 96 dots per inch.
    REAL PixelSize() const;

private:
    std::u16string face_;
    REAL size_ = 0;
    INT style_ = FontStyleRegular;
    Unit unit_ = UnitPoint;
};

// Plain settings without any outside resource. A drawing call takes them by const pointer, so one
// format can serve many calls.
class StringFormat {
public:
    // The language is accepted for compatibility and dropped; the cast to void silences the
    // unused-parameter warning.
    explicit StringFormat(INT flags = 0, LANGID language = 0) : flags_(flags) { (void)language; }
    StringFormat(const StringFormat* format);
    // Returned as pointers to const; to change a setting, Clone one and modify the clone.
    static const StringFormat* GenericDefault();
    static const StringFormat* GenericTypographic();
    StringFormat* Clone() const { return new StringFormat(*this); }

    // Replaces the whole set of flags. To add one, join it with the result of GetFormatFlags.
    Status SetFormatFlags(INT flags) {
        flags_ = flags;
        return Ok;
    }
    INT GetFormatFlags() const { return flags_; }
    Status SetAlignment(StringAlignment a) {
        align_ = a;
        return Ok;
    }
    StringAlignment GetAlignment() const { return align_; }
    // Places the block of lines vertically in the layout rectangle, whereas SetAlignment places
    // each line horizontally.
    Status SetLineAlignment(StringAlignment a) {
        lineAlign_ = a;
        return Ok;
    }
    StringAlignment GetLineAlignment() const { return lineAlign_; }
    Status SetTrimming(StringTrimming t) {
        trimming_ = t;
        return Ok;
    }
    StringTrimming GetTrimming() const { return trimming_; }
    Status SetHotkeyPrefix(HotkeyPrefix p) {
        hotkey_ = p;
        return Ok;
    }
    HotkeyPrefix GetHotkeyPrefix() const { return hotkey_; }
    Status GetLastStatus() const { return Ok; }
    // Typographic formats leave out the sixth of an em that GDI+ puts on either side of a line.
    bool IsTypographic() const { return typographic_; }

private:
    INT flags_ = 0;
    StringAlignment align_ = StringAlignmentNear;
    StringAlignment lineAlign_ = StringAlignmentNear;
    StringTrimming trimming_ = StringTrimmingCharacter;
    HotkeyPrefix hotkey_ = HotkeyPrefixNone;
    // Has no setter; it travels with copies, so a Clone of a typographic format stays typographic.
    bool typographic_ = false;
};

// ---- Brushes and pens -----------------------------------------------------------------------------

class Brush {
public:
    // Virtual because Clone hands out brushes as base pointers, and deleting one must reach the
    // derived class.
    virtual ~Brush() = default;
    virtual Brush* Clone() const = 0;
    BrushType GetType() const { return BrushTypeSolidColor; }
    Status GetLastStatus() const { return Ok; }
    // The colour the brush paints with.
    virtual ARGB PaintColor() const = 0;
};

class SolidBrush : public Brush {
public:
    // Keeps a copy of the colour, so the argument may be a temporary.
    explicit SolidBrush(const Color& color) : color_(color) {}
    Brush* Clone() const override { return new SolidBrush(color_); }
    Status GetColor(Color* color) const {
        // A null target is reported and nothing is written.
        if (!color) return InvalidParameter;
        *color = color_;
        return Ok;
    }
    Status SetColor(const Color& color) {
        color_ = color;
        return Ok;
    }
    ARGB PaintColor() const override { return color_.GetValue(); }

private:
    Color color_;
};

class Pen {
public:
    explicit Pen(const Color& color, REAL width = 1.0f) : color_(color), width_(width) {}
    // Takes the brush's colour at this moment and keeps no pointer, so the brush may be deleted or
    // recoloured later without affecting the pen. A null brush gives opaque black.
    explicit Pen(const Brush* brush, REAL width = 1.0f)
        : color_(brush ? brush->PaintColor() : Color::Black), width_(width) {}
    Pen* Clone() const { return new Pen(*this); }
    Status SetColor(const Color& color) {
        color_ = color;
        return Ok;
    }
    Status GetColor(Color* color) const {
        if (!color) return InvalidParameter;
        *color = color_;
        return Ok;
    }
    Status SetWidth(REAL width) {
        width_ = width;
        return Ok;
    }
    REAL GetWidth() const { return width_; }
    // Leaves a pattern set earlier in place, so selecting DashStyleCustom again brings that
    // pattern back.
    Status SetDashStyle(DashStyle style) {
        dash_ = style;
        return Ok;
    }
    DashStyle GetDashStyle() const { return dash_; }
    // Dash and gap lengths in pen widths; sets the custom dash style.
    Status SetDashPattern(const REAL* pattern, INT count);
    // Lengths are relative to the pen width: a pattern of 3, 1 with a width of 2 means dashes of 6
    // and gaps of 2. The list is empty until SetDashPattern fills it.
    const std::vector<REAL>& DashPattern() const { return pattern_; }
    Status GetLastStatus() const { return Ok; }

private:
    Color color_;
    REAL width_;
    DashStyle dash_ = DashStyleSolid;
    std::vector<REAL> pattern_;
};

// ---- Paths ----------------------------------------------------------------------------------------

class Matrix;  // transforms are not used by the program; null is the only matrix accepted

// Records figures as a list of elements and draws nothing itself; Graphics::FillPath and DrawPath
// take the finished path. The order of calls matters, because segments connect to the figure that
// is still open.
class GraphicsPath {
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate) : fillMode_(fillMode) {}
    GraphicsPath* Clone() const { return new GraphicsPath(*this); }

    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    // Whole numbers are converted to float, which holds them exactly up to 16,777,216.
    Status AddLine(INT x1, INT y1, INT x2, INT y2) { return AddLine(REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
    Status AddLines(const PointF* points, INT count);
    // An elliptical arc in the box, from `start` degrees, `sweep` degrees clockwise; joined to the
    // open figure with a line.
    Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL start, REAL sweep);
    Status AddArc(const RectF& r, REAL start, REAL sweep) { return AddArc(r.X, r.Y, r.Width, r.Height, start, sweep); }
    // The box is given as position and size, like the other forms, and the angles stay in degrees.
    Status AddArc(INT x, INT y, INT w, INT h, REAL start, REAL sweep) {
        return AddArc(REAL(x), REAL(y), REAL(w), REAL(h), start, sweep);
    }
    Status AddRectangle(const RectF& r);
    Status AddRectangle(const Rect& r) {
        return AddRectangle(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)));
    }
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
    Status AddEllipse(const RectF& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
    Status AddEllipse(INT x, INT y, INT w, INT h) { return AddEllipse(REAL(x), REAL(y), REAL(w), REAL(h)); }
    Status AddPolygon(const PointF* points, INT count);
    // The outlines of a text laid out from `origin` or in `layout`, the em size in pixels.
    Status AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                     const PointF& origin, const StringFormat* format);
    Status AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                     const RectF& layout, const StringFormat* format);
    // Starts a new figure without closing the current one, so the next segment is not joined to
    // what came before. CloseFigure instead draws the line back to the figure's start.
    Status StartFigure();
    Status CloseFigure();
    Status Reset();
    // The smallest rectangle that holds the path (a pen widens it by half its width).
    Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
    // The whole-number form of the bounds, for callers that work in pixels.
    Status GetBounds(Rect* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
    INT GetPointCount() const;
    // May be called at any time: the mode is stored beside the elements and does not alter them.
    Status SetFillMode(FillMode mode) {
        fillMode_ = mode;
        return Ok;
    }
    FillMode GetFillMode() const { return fillMode_; }
    Status GetLastStatus() const { return Ok; }

    // One drawing step. The array has room for the three points of a curve; kinds that need fewer
    // leave the rest at 0.
    struct Element {
        enum Kind { Move, Line, Curve, Close } kind;
        PointF p[3];
    };
    const std::vector<Element>& Elements() const { return elements_; }

private:
    void LineOrMove(PointF p);
    std::vector<Element> elements_;
    // Tells whether there is a figure that the next segment can be joined to.
    bool figureOpen_ = false;
    FillMode fillMode_;
};

// ---- Graphics -------------------------------------------------------------------------------------

class Graphics {
public:
    // Draws into the picture the DC holds now, with its origin and clip; keep both while it lives.
    explicit Graphics(HDC dc);
    // Draws into the active frame of the image.
    explicit Graphics(Image* image);
    // The caller deletes the returned object, and must do so before the DC or its picture goes
    // away.
    static Graphics* FromHDC(HDC dc) { return new Graphics(dc); }
    static Graphics* FromImage(Image* image) { return new Graphics(image); }
    // Each object has its own state in impl_, so two cannot share a drawing session by copying.
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    // Defined out of line because Impl is incomplete here and its unique_ptr needs the full type
    // to destroy it.
    ~Graphics();

    Status GetLastStatus() const;

    // State kept between calls.
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const;
    // Affects how later drawing meets existing pixels; set it back to SourceOver after copying
    // transparent pixels on purpose.
    Status SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const;
    Status SetCompositingQuality(CompositingQuality quality);
    CompositingQuality GetCompositingQuality() const;
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const;
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const;
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    PixelOffsetMode GetPixelOffsetMode() const;
    // A later ResetClip removes the limit again.
    Status SetClip(const RectF& rect);
    Status SetClip(const Rect& rect);
    Status ResetClip();
    REAL GetDpiX() const;
    REAL GetDpiY() const;

    Status Clear(const Color& color);

    // Images. The source rectangle is in pixels of the image; only UnitPixel is known.
    Status DrawImage(Image* image, INT x, INT y);
    // Coordinates should be all INT or all REAL: a call that mixes them, or passes doubles, is
    // ambiguous between this overload and the one above.
    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const Rect& dst);
    Status DrawImage(Image* image, const RectF& dst);
    Status DrawImage(Image* image, INT x, INT y, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit);
    // The source part is stretched to `dst`, so this form both crops and scales. The attributes
    // may be left out, which means no colour change.
    Status DrawImage(Image* image, const Rect& dst, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit,
                     const ImageAttributes* attributes = nullptr);
    Status DrawImage(Image* image, const RectF& dst, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight, Unit unit,
                     const ImageAttributes* attributes = nullptr);

    // Shapes.
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    // The rectangle forms pass their fields on, so the INT or REAL version is chosen by the type
    // of the rectangle.
    Status FillRectangle(const Brush* brush, const Rect& r) {
        return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
    }
    Status FillRectangle(const Brush* brush, const RectF& r) {
        return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
    }
    // The outline is centred on the edges in GDI+, so a pen of width 1 also touches the column at
    // x + width; pass a width one smaller to stay inside a box of pixels.
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawRectangle(const Pen* pen, const RectF& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
    Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush* brush, const Rect& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
    Status FillEllipse(const Brush* brush, const RectF& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
    Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, const Rect& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawEllipse(const Pen* pen, const RectF& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, const Point& a, const Point& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
    Status DrawLine(const Pen* pen, const PointF& a, const PointF& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawLines(const Pen* pen, const Point* points, INT count);
    // The outline need not repeat its first point, since filling closes it. The mode matters just
    // for outlines that cross themselves.
    Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode = FillModeAlternate);
    Status FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode = FillModeAlternate);
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status DrawPolygon(const Pen* pen, const Point* points, INT count);
    // Uses the fill mode stored in the path, so unlike FillPolygon it takes none here.
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);

    // Text. A layout rectangle of width 0 (or height 0) does not limit that direction; alignment is
    // then around the rectangle's edge.
    Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                      const Brush* brush);
    // Has no format parameter and no rectangle, so there is nothing to wrap or trim the text to.
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                      const Brush* brush);
    // The last two results are optional and may be null. Measure with the same font, layout and
    // format as DrawString, or the box will not match what is drawn.
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                         const StringFormat* format, RectF* box, INT* codepointsFitted = nullptr,
                         INT* linesFilled = nullptr) const;
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, RectF* box) const;
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                         const StringFormat* format, RectF* box) const;
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* box) const;
    // Takes and returns sizes alone, for callers that do not care where the text will stand.
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const SizeF& area, const StringFormat* format,
                         SizeF* size, INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const;

    // Only declared here, which keeps Cairo types out of this header. It is public so that helper
    // functions in the implementation can name it.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Gdiplus
