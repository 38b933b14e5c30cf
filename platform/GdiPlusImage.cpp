// GDI+ images: decoding with gdk-pixbuf into premultiplied surfaces, GIF frames, conversions to GDI.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Gdi.h"
#include "platform/GdiPlus.h"
#include "platform/Paths.h"
#include "platform/internal/CairoSurface.h"
#include "platform/internal/GdiPlusImageData.h"

namespace Gdiplus {

bool PictureSizeAllowed(int64_t width, int64_t height, int64_t frames) {
    return width >= 0 && height >= 0 && frames >= 0 && frames <= kMaxPictureFrames && width <= kMaxPictureSide &&
           height <= kMaxPictureSide && width * height * std::max<int64_t>(frames, 1) <= kMaxPicturePixels;
}

bool JpegScansAllowed(int64_t width, int64_t height, int64_t scans) {
    return PictureSizeAllowed(width, height, 1) && scans >= 0 && scans <= kMaxJpegScans &&
           width * height * scans <= kMaxJpegScanPixels;
}

namespace {

platform::Surface SurfaceFromPixbuf(const GdkPixbuf* pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* px = gdk_pixbuf_read_pixels(pixbuf);
    platform::Surface out(w, h);
    for (int y = 0; y < h; ++y) {
        const guchar* in = px + static_cast<size_t>(y) * stride;
        uint32_t* row = out.Row(y);
        for (int x = 0; x < w; ++x, in += channels) {
            uint32_t a = alpha ? in[3] : 255;
            row[x] = platform::cairo::Premultiply(a, in[0], in[1], in[2]);
        }
    }
    return out;
}

Status StatusOfError(const GError* error) {
    if (error && error->domain == GDK_PIXBUF_ERROR) {
        if (error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE || error->code == GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION)
            return UnknownImageFormat;
        if (error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY) return OutOfMemory;
    }
    return InvalidParameter;
}

// The formats the program's pictures come in, told by their first bytes. Nothing else reaches a
// decoder: skin packages and downloads are outside input, and gdk-pixbuf's other loaders (SVG, TIFF,
// XPM, ...) are not for them.
const char* FormatOf(const uint8_t* data, size_t size) {
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        return size >= magic.size() && std::equal(magic.begin(), magic.end(), data);
    };
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "png";
    if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
    if (starts({'G', 'I', 'F', '8'})) return "gif";
    if (starts({'B', 'M'})) return "bmp";
    if (starts({0x00, 0x00, 0x01, 0x00})) return "ico";
    return nullptr;
}

// The picture size that the header of a PNG, GIF, BMP or JPEG file declares, so that a size too large
// to hold is refused before the decoder allocates it (a GIF of a hundred bytes may declare a screen
// of 65535 by 65535 pixels). False when the header does not tell.
bool DeclaredSize(std::string_view type, const uint8_t* d, size_t n, int64_t* width, int64_t* height) {
    auto be16 = [d](size_t i) { return int64_t{d[i]} << 8 | d[i + 1]; };
    auto le16 = [d](size_t i) { return int64_t{d[i + 1]} << 8 | d[i]; };
    auto le32 = [&](size_t i) { return static_cast<int64_t>(static_cast<int32_t>(le16(i + 2) << 16 | le16(i))); };
    if (type == "png" && n >= 24) {
        *width = be16(16) << 16 | be16(18);
        *height = be16(20) << 16 | be16(22);
        return true;
    }
    if (type == "gif" && n >= 10) {
        *width = le16(6);
        *height = le16(8);
        return true;
    }
    if (type == "bmp" && n >= 26) {
        // The headers there are; a decoder given another size would first allocate that much.
        // The same for pixels said to begin past the end of the data: the decoder would first grow
        // its buffer to where they begin (4 GB away at most).
        const int64_t header = le32(14);
        const int64_t pixels = static_cast<uint32_t>(le32(10));
        if ((header != 12 && header != 16 && header != 40 && header != 52 && header != 56 && header != 64 &&
             header != 108 && header != 124) ||
            pixels > static_cast<int64_t>(n)) {
            *width = *height = -1;
            return true;
        }
        // And for a palette said to hold more colours than the data has bytes for: the decoder would
        // first allocate the whole palette (up to 16 GB for a count of 4 billion).
        if (header >= 40 && n >= 50) {
            const int64_t colours = static_cast<uint32_t>(le32(46));
            if (14 + header + colours * 4 > static_cast<int64_t>(n)) {
                *width = *height = -1;
                return true;
            }
        }
        bool core = header == 12;  // the old header with 16-bit sizes
        *width = core ? le16(18) : le32(18);
        *height = core ? le16(20) : std::abs(le32(22));
        return true;
    }
    if (type == "ico" && n >= 6) {
        // The largest image of the directory (0 stands for 256). An image whose bytes lie past the
        // end of the data is refused: the decoder would first allocate what the directory says. So is
        // a directory of more images than an icon holds: the decoder sorts it entry by entry, seconds
        // for the 65,535 a directory can list.
        const size_t count = static_cast<size_t>(le16(4));
        if (static_cast<int64_t>(count) > kMaxIconImages || 6 + count * 16 > n) {
            *width = *height = -1;
            return true;
        }
        *width = *height = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* entry = d + 6 + i * 16;
            const int64_t bytes =
                int64_t{entry[11]} << 24 | int64_t{entry[10]} << 16 | int64_t{entry[9]} << 8 | entry[8];
            const int64_t offset =
                int64_t{entry[15]} << 24 | int64_t{entry[14]} << 16 | int64_t{entry[13]} << 8 | entry[12];
            if (offset + bytes > static_cast<int64_t>(n)) {
                *width = *height = -1;
                return true;
            }
            // And one whose bitmap header says its palette holds more colours than the data has
            // bytes for: the decoder first allocates the header and the whole palette (it takes the
            // count from a 32-bit icon's header too: 872 MB for an icon of 111 bytes). An image in PNG
            // form has no such header.
            const size_t dib = static_cast<size_t>(offset);
            if (offset + 40 <= static_cast<int64_t>(n) && std::memcmp(d + dib, "\x89PNG", 4) != 0) {
                const int64_t colours = static_cast<uint32_t>(le32(dib + 32));
                if (offset + 40 + colours * 4 > static_cast<int64_t>(n)) {
                    *width = *height = -1;
                    return true;
                }
            }
            *width = std::max<int64_t>(*width, entry[0] ? entry[0] : 256);
            *height = std::max<int64_t>(*height, entry[1] ? entry[1] : 256);
        }
        return true;
    }
    if (type == "jpeg") {
        // A JPEG of more scans than an encoder writes is refused: the decoder goes over the whole
        // picture for each. Every scan begins with the marker 0xFF 0xDA, which the coded data never
        // holds (a 0xFF there is followed by 0 or a marker), so the pairs counted are at least the
        // scans the decoder reads, however the bytes between them are read.
        int64_t scans = 0;
        const uint8_t* end = d + n;
        for (const uint8_t* at = d;
             (at = static_cast<const uint8_t*>(std::memchr(at, 0xFF, static_cast<size_t>(end - at)))); ++at) {
            if (at + 1 < end && at[1] == 0xDA && ++scans > kMaxJpegScans) {
                *width = *height = -1;
                return true;
            }
        }
        // The first frame header (SOF0 to SOF15, not DHT, JPG or DAC) after the markers before it.
        // Bytes that are no marker are passed over, as the decoder passes them over.
        for (size_t i = 2; i + 9 <= n;) {
            if (d[i] != 0xFF) {
                ++i;
                continue;
            }
            uint8_t marker = d[i + 1];
            if (marker == 0xFF) {
                ++i;
            } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                *height = be16(i + 5);
                *width = be16(i + 7);
                if (!JpegScansAllowed(*width, *height, scans)) *width = *height = -1;
                return true;
            } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                i += 2;
            } else {
                i += 2 + static_cast<size_t>(be16(i + 2));
            }
        }
    }
    return false;
}

// Whether the bytes hold the whole picture, as far as its format tells. The decoders give a picture
// for a file cut short: libpng and gdk-pixbuf's BMP reader stop at the end of the data and leave the
// rows they did not reach blank, and libjpeg invents the end of a JPEG's data. A picture so cut is no
// picture: a PNG's chunks lead, each whole, to its end chunk (IEND); a JPEG's segments and the coded
// data of its scans lead to its end marker (EOI); an uncompressed BMP holds every row its header
// declares. A chunk, segment or scan damaged within is the decoder's to refuse.
bool IsWhole(std::string_view type, const uint8_t* d, size_t n) {
    auto be16 = [d](size_t i) { return size_t{d[i]} << 8 | d[i + 1]; };
    auto le16 = [d](size_t i) { return int64_t{d[i + 1]} << 8 | d[i]; };
    if (type == "png") {
        for (size_t at = 8; at + 12 <= n;) {
            const size_t length = be16(at) << 16 | be16(at + 2);
            if (length > n - at - 12) return false;
            if (std::memcmp(d + at + 4, "IEND", 4) == 0) return true;
            at += 12 + length;
        }
        return false;
    }
    if (type == "jpeg") {
        // Bytes that are no marker (the coded data of a scan) are passed over, as are the markers
        // found within coded data: a zero after 0xFF, restart markers and fill bytes.
        for (size_t i = 2; i + 1 < n;) {
            const uint8_t marker = d[i + 1];
            if (d[i] != 0xFF || marker == 0xFF) {
                ++i;
            } else if (marker == 0xD9) {
                return true;
            } else if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                i += 2;
            } else if (i + 4 > n) {
                return false;
            } else {
                i += 2 + be16(i + 2);
            }
        }
        return false;
    }
    if (type == "bmp" && n >= 34) {
        auto le32 = [&](size_t i) { return le16(i + 2) << 16 | le16(i); };
        const bool core = le32(14) == 12;  // the old header with 16-bit sizes and no compression
        const int64_t compression = core ? 0 : le32(30);
        if (compression != 0 && compression != 3 && compression != 6) return true;  // run-length coded
        const int64_t width = core ? le16(18) : static_cast<int32_t>(le32(18));
        const int64_t height = core ? le16(20) : static_cast<int32_t>(le32(22));
        const int64_t bits = core ? le16(24) : le16(28);
        const int64_t stride = (std::abs(width) * bits + 31) / 32 * 4;
        return le32(10) + stride * std::abs(height) <= static_cast<int64_t>(n);
    }
    return true;
}

}  // namespace

bool WithoutPngText(const uint8_t* d, size_t n, std::vector<uint8_t>& out) {
    auto be32 = [d](size_t i) {
        return size_t{d[i]} << 24 | size_t{d[i + 1]} << 16 | size_t{d[i + 2]} << 8 | d[i + 3];
    };
    bool found = false;
    size_t at = 8;  // after the signature
    for (; at + 12 <= n && be32(at) <= n - at - 12;) {
        const size_t end = at + 12 + be32(at);
        const std::string_view kind(reinterpret_cast<const char*>(d + at + 4), 4);
        if (kind == "tEXt" || kind == "zTXt" || kind == "iTXt") {
            if (!found) out.assign(d, d + at);
            found = true;
        } else if (found) {
            out.insert(out.end(), d + at, d + end);
        }
        at = end;
    }
    if (found) out.insert(out.end(), d + at, d + n);
    return found;
}

Status DecodeImage(const uint8_t* data, size_t size, ImageData& out) {
    out = ImageData{};
    if (!data || size == 0) {
        out.failure = InvalidParameter;
        return InvalidParameter;
    }
    const char* type = FormatOf(data, size);
    int64_t width = 0, height = 0;
    if (type && DeclaredSize(type, data, size, &width, &height) && !PictureSizeAllowed(width, height, 1)) {
        out.failure = OutOfMemory;
        return OutOfMemory;
    }
    // GIFs are decoded by giflib, their frames composed by the layer (platform/GifDecoder.cpp).
    if (type && std::string_view(type) == "gif") return DecodeGif(data, size, out);
    if (type && !IsWhole(type, data, size)) {
        out.failure = InvalidParameter;
        return InvalidParameter;
    }
    GError* error = nullptr;
    GdkPixbufLoader* loader = type ? gdk_pixbuf_loader_new_with_type(type, &error) : nullptr;
    if (!loader) {
        if (error) g_error_free(error);
        out.failure = UnknownImageFormat;
        return UnknownImageFormat;
    }
    std::vector<uint8_t> withoutText;
    if (std::string_view(type) == "png" && WithoutPngText(data, size, withoutText)) {
        data = withoutText.data();
        size = withoutText.size();
    }
    bool ok = gdk_pixbuf_loader_write(loader, data, size, &error);
    // Close in every case; an error of the write wins over that of the close.
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
    Status status = Ok;
    if (!ok) {
        status = StatusOfError(error);
    } else if (GdkPixbuf* still = gdk_pixbuf_loader_get_pixbuf(loader)) {
        // What the decoder made is held to the limit as well, whatever the header said.
        if (!PictureSizeAllowed(gdk_pixbuf_get_width(still), gdk_pixbuf_get_height(still), 1)) {
            status = OutOfMemory;
        } else {
            out.frames.push_back(SurfaceFromPixbuf(still));
            out.hasAlpha = gdk_pixbuf_get_has_alpha(still);
        }
    }
    if (error) g_error_free(error);
    g_object_unref(loader);
    if (status == Ok && (out.frames.empty() || out.frames[0].IsEmpty())) status = InvalidParameter;
    if (status != Ok) {
        out = ImageData{};
        out.failure = status;
    }
    return status;
}

// ---- Image ----------------------------------------------------------------------------------------

namespace {

std::unique_ptr<ImageData> FromBytes(const void* data, size_t size, Status* status) {
    auto d = std::make_unique<ImageData>();
    *status = DecodeImage(static_cast<const uint8_t*>(data), size, *d);
    return d;
}

std::unique_ptr<ImageData> FromPath(const WCHAR* filename, Status* status) {
    auto failed = [status](Status s) {
        *status = s;
        auto d = std::make_unique<ImageData>();
        d->failure = s;
        return d;
    };
    if (!filename) return failed(InvalidParameter);
    std::ifstream in(platform::ResolvePath(filename), std::ios::binary);
    if (!in) return failed(FileNotFound);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return failed(Win32Error);
    return FromBytes(bytes.data(), bytes.size(), status);
}

}  // namespace

Image::Image() : data_(std::make_unique<ImageData>()) {}
Image::Image(std::unique_ptr<ImageData> data) : data_(std::move(data)) {}
Image::Image(const WCHAR* filename, BOOL) {
    Status status;
    data_ = FromPath(filename, &status);
}
Image::~Image() = default;

Image* Image::FromFile(const WCHAR* filename, BOOL icm) { return new Image(filename, icm); }

Image* Image::FromMemory(const void* data, size_t size, BOOL) {
    Status status;
    auto d = FromBytes(data, size, &status);
    (void)status;  // kept in the image data
    return new Image(std::move(d));
}

Image* Image::Clone() const { return new Image(std::make_unique<ImageData>(*data_)); }

// A picture that could not be made keeps answering why; otherwise the status of the last call, once.
Status Image::GetLastStatus() const {
    if (data_->frames.empty()) return data_->failure != Ok ? data_->failure : InvalidParameter;
    return std::exchange(lastStatus_, Ok);
}

UINT Image::GetWidth() const {
    platform::Surface* s = Pixels();
    return s ? static_cast<UINT>(s->Width()) : 0;
}

UINT Image::GetHeight() const {
    platform::Surface* s = Pixels();
    return s ? static_cast<UINT>(s->Height()) : 0;
}

PixelFormat Image::GetPixelFormat() const { return data_->hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB; }

UINT Image::GetFrameDimensionsCount() const { return data_->frames.empty() ? 0 : 1; }

Status Image::GetFrameDimensionsList(GUID* dimensions, UINT count) const {
    if (!dimensions || count < 1 || data_->frames.empty()) return SetStatus(InvalidParameter);
    dimensions[0] = data_->animated ? FrameDimensionTime : FrameDimensionPage;
    return Ok;
}

UINT Image::GetFrameCount(const GUID* dimension) const {
    if (!dimension || data_->frames.empty()) return 0;
    GUID mine = data_->animated ? FrameDimensionTime : FrameDimensionPage;
    return *dimension == mine ? static_cast<UINT>(data_->frames.size()) : 0;
}

Status Image::SelectActiveFrame(const GUID* dimension, UINT index) {
    if (GetFrameCount(dimension) <= index) return SetStatus(InvalidParameter);
    data_->active = index;
    return Ok;
}

platform::Surface* Image::Pixels() const {
    if (data_->frames.empty()) return nullptr;
    return &data_->frames[std::min<size_t>(data_->active, data_->frames.size() - 1)];
}

// ---- Bitmap ---------------------------------------------------------------------------------------

Bitmap::Bitmap(std::unique_ptr<ImageData> data) : Image(std::move(data)) {}
Bitmap::Bitmap(const WCHAR* filename, BOOL icm) : Image(filename, icm) {}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
    if (width <= 0 || height <= 0) {
        data_->failure = InvalidParameter;
        return;
    }
    if (!platform::Surface::SizeAllowed(width, height)) {
        data_->failure = OutOfMemory;
        return;
    }
    data_->frames.emplace_back(width, height);
    data_->hasAlpha = format != PixelFormat24bppRGB && format != PixelFormat32bppRGB;
}

Bitmap::Bitmap(HBITMAP bitmap, void*) {
    const platform::Surface* src = platform::BitmapSurface(bitmap);
    if (!src || src->IsEmpty()) {
        data_->failure = InvalidParameter;
        return;
    }
    platform::Surface copy = *src;
    for (int y = 0; y < copy.Height(); ++y)
        for (uint32_t& p : std::span(copy.Row(y), static_cast<size_t>(copy.Width()))) p |= 0xFF000000u;
    data_->frames.push_back(std::move(copy));
    data_->hasAlpha = false;
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL icm) { return new Bitmap(filename, icm); }

Bitmap* Bitmap::FromMemory(const void* data, size_t size, BOOL) {
    Status status;
    auto d = FromBytes(data, size, &status);
    (void)status;
    return new Bitmap(std::move(d));
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, void* palette) { return new Bitmap(bitmap, palette); }

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) const {
    if (!out) return SetStatus(InvalidParameter);
    *out = nullptr;
    platform::Surface* src = Pixels();
    if (!src) return SetStatus(InvalidParameter);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = src->Width();
    bi.bmiHeader.biHeight = -src->Height();
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    if (!bitmap) return SetStatus(OutOfMemory);
    platform::Surface& dst = *platform::BitmapSurface(bitmap);
    dst.Fill(platform::cairo::Premultiply(background.GetA(), background.GetR(), background.GetG(), background.GetB()));
    auto d = platform::cairo::Wrap(dst);
    auto s = platform::cairo::Wrap(*src);
    cairo_t* cr = cairo_create(d.get());
    cairo_set_source_surface(cr, s.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    *out = bitmap;
    return Ok;
}

Status Bitmap::GetHICON(HICON* out) const {
    if (!out) return SetStatus(InvalidParameter);
    platform::Surface* src = Pixels();
    *out = src ? CreateIconFromSurface(*src) : nullptr;
    return *out ? Ok : SetStatus(InvalidParameter);
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
    platform::Surface* s = Pixels();
    if (!s || !color || x < 0 || y < 0 || x >= s->Width() || y >= s->Height()) return SetStatus(InvalidParameter);
    uint32_t p = s->Pixel(x, y);
    uint32_t a = p >> 24;
    COLORREF c = platform::cairo::ColorRefFromPixel(p);
    *color = Color(static_cast<BYTE>(a), GetRValue(c), GetGValue(c), GetBValue(c));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    platform::Surface* s = Pixels();
    if (!s || x < 0 || y < 0 || x >= s->Width() || y >= s->Height()) return SetStatus(InvalidParameter);
    s->SetPixel(x, y, platform::cairo::Premultiply(color.GetA(), color.GetR(), color.GetG(), color.GetB()));
    return Ok;
}

// ---- ImageAttributes ------------------------------------------------------------------------------

Status ImageAttributes::SetColorMatrix(const ColorMatrix* m, ColorMatrixFlags, ColorAdjustType) {
    if (!m) return InvalidParameter;
    matrix = *m;
    hasMatrix = true;
    return Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType) {
    hasMatrix = false;
    return Ok;
}

Status ImageAttributes::SetWrapMode(WrapMode, const Color&, BOOL) { return Ok; }

}  // namespace Gdiplus
