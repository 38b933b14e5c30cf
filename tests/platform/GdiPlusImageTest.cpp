// Decoding images: PNG, JPEG, BMP and GIF made here (with gdk-pixbuf, and a small GIF writer), and
// damaged files.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/GdiPlus.h"
#include "platform/PictureLimits.h"
#include "platform/internal/GdiPlusImageData.h"

using namespace Gdiplus;

namespace {

using Bytes = std::vector<uint8_t>;

// A picture saved by gdk-pixbuf as `type` ("png" keeps the straight alpha; "bmp" and "jpeg" drop it).
Bytes Encode(int w, int h, const std::vector<uint32_t>& argb, const char* type) {
    bool alpha = std::string(type) == "png";
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb);
    int channels = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = argb[static_cast<size_t>(y * w + x)];
            guchar* p = px + y * stride + x * channels;
            p[0] = (c >> 16) & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = c & 0xFF;
            if (alpha) p[3] = c >> 24;
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buffer, &size, type, &error, nullptr)) << (error ? error->message : "");
    if (error) g_error_free(error);
    Bytes out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pb);
    return out;
}

// A GIF with a four-colour global table and one image per frame, each with a graphic control
// extension (by default: keep the frame, no transparent colour). The LZW stream sends a clear code
// before every two pixels, so it never grows its codes.
struct GifFrame {
    int left, top, width, height;
    std::vector<uint8_t> indexes;
    int disposal = 1;      // 1 keep, 2 clear to the background, 3 restore what was before
    int transparent = -1;  // the palette index drawn as nothing, -1 none
};
Bytes EncodeGif(int w, int h, const uint32_t palette[4], const std::vector<GifFrame>& frames) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    auto word = [&](int v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    word(w);
    word(h);
    out.insert(out.end(), {0x81, 0, 0});  // global table of 4 entries
    for (int i = 0; i < 4; ++i)
        out.insert(out.end(), {uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i])});
    for (const GifFrame& f : frames) {
        const uint8_t flags = static_cast<uint8_t>(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0));
        out.insert(out.end(), {0x21, 0xF9, 4, flags, 10, 0, static_cast<uint8_t>(std::max(0, f.transparent)), 0});
        out.push_back(0x2C);
        word(f.left);
        word(f.top);
        word(f.width);
        word(f.height);
        out.push_back(0);
        out.push_back(2);  // minimum code size
        Bytes data;
        uint32_t bits = 0;
        int count = 0;
        auto code = [&](int c) {
            bits |= static_cast<uint32_t>(c) << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<uint8_t>(bits));
                bits >>= 8;
                count -= 8;
            }
        };
        for (size_t i = 0; i < f.indexes.size(); ++i) {
            if (i % 2 == 0) code(4);
            code(f.indexes[i]);
        }
        code(5);
        if (count > 0) data.push_back(static_cast<uint8_t>(bits));
        for (size_t i = 0; i < data.size(); i += 255) {
            size_t n = std::min<size_t>(255, data.size() - i);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

// A PNG chunk: its length, kind, data and check sum.
Bytes PngChunk(const char* kind, const Bytes& data) {
    Bytes out = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                 uint8_t(data.size())};
    out.insert(out.end(), kind, kind + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 4; i < out.size(); ++i) {
        crc ^= out[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    crc = ~crc;
    out.insert(out.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    return out;
}

// An icon whose directory lists its one image `images` times.
Bytes IconOfImages(const Bytes& icon, size_t images) {
    Bytes out = {0, 0, 1, 0, uint8_t(images), uint8_t(images >> 8)};
    const size_t offset = 6 + 16 * images;
    for (size_t i = 0; i < images; ++i) {
        out.insert(out.end(), icon.begin() + 6, icon.begin() + 18);
        out.insert(out.end(), {uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16), uint8_t(offset >> 24)});
    }
    out.insert(out.end(), icon.begin() + 22, icon.end());
    return out;
}

// A grey progressive JPEG of `side` by `side` pixels of `scans` scans without data, ten bytes each.
Bytes ProgressiveJpeg(int64_t scans, int side = 8) {
    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    out.insert(out.end(), {0xFF, 0xC2, 0, 11, 8, uint8_t(side >> 8), uint8_t(side), uint8_t(side >> 8), uint8_t(side),
                           1, 1, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xC4, 0, 20, 0, 1});  // DC table 0: one code of one bit, for 0
    out.insert(out.end(), 16, 0);
    for (int64_t i = 0; i < scans; ++i) out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0, 0});
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::unique_ptr<Bitmap> Decode(const Bytes& bytes) {
    return std::unique_ptr<Bitmap>(Bitmap::FromMemory(bytes.data(), bytes.size()));
}

uint32_t PixelAt(Image& image, int x, int y) { return image.Pixels()->Pixel(x, y); }

}  // namespace

TEST(GdiPlusImageTest, DecodesPngBmpAndJpeg) {
    // 16 by 16 in quadrants: opaque red, green, blue, and half-transparent white.
    std::vector<uint32_t> argb(256);
    const uint32_t quadrant[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) argb[static_cast<size_t>(y * 16 + x)] = quadrant[(y / 8) * 2 + x / 8];
    struct Case {
        const char* type;
        bool alpha;
        int tolerance;
    } cases[] = {{"png", true, 0}, {"bmp", false, 0}, {"jpeg", false, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto image = Decode(Encode(16, 16, argb, c.type));
        ASSERT_EQ(image->GetLastStatus(), Ok);
        EXPECT_EQ(image->GetWidth(), 16u);
        EXPECT_EQ(image->GetHeight(), 16u);
        Color color;
        ASSERT_EQ(image->GetPixel(3, 3, &color), Ok);
        EXPECT_NEAR(color.GetR(), 255, c.tolerance);
        EXPECT_NEAR(color.GetG(), 0, c.tolerance);
        EXPECT_NEAR(color.GetB(), 0, c.tolerance);
        ASSERT_EQ(image->GetPixel(3, 12, &color), Ok);
        EXPECT_NEAR(color.GetB(), 255, c.tolerance);
        EXPECT_NEAR(color.GetR(), 0, c.tolerance);
        ASSERT_EQ(image->GetPixel(12, 12, &color), Ok);
        if (c.alpha) {
            // Stored premultiplied, read back straight.
            EXPECT_EQ(PixelAt(*image, 12, 12), 0x80808080u);
            EXPECT_EQ(color.GetA(), 0x80);
            EXPECT_NEAR(color.GetR(), 255, 1);
            EXPECT_EQ(image->GetPixelFormat(), PixelFormat32bppARGB);
        } else {
            EXPECT_EQ(color.GetA(), 255);
            EXPECT_NEAR(color.GetR(), 255, c.tolerance);
        }
        GUID dimension;
        ASSERT_EQ(image->GetFrameDimensionsList(&dimension, 1), Ok);
        EXPECT_EQ(dimension, FrameDimensionPage);
        EXPECT_EQ(image->GetFrameCount(&dimension), 1u);
    }
}

TEST(GdiPlusImageTest, GifFramesAreComposedInOrder) {
    const uint32_t palette[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<GifFrame> frames = {
        {0, 0, 4, 4, std::vector<uint8_t>(16, 1)},  // all red
        {1, 1, 2, 2, std::vector<uint8_t>(4, 2)},   // a green square over it
        {0, 0, 1, 1, std::vector<uint8_t>(1, 3)},   // a blue corner
    };
    auto gif = Decode(EncodeGif(4, 4, palette, frames));
    ASSERT_EQ(gif->GetLastStatus(), Ok);
    EXPECT_EQ(gif->GetWidth(), 4u);
    ASSERT_EQ(gif->GetFrameDimensionsCount(), 1u);
    GUID dimension;
    ASSERT_EQ(gif->GetFrameDimensionsList(&dimension, 1), Ok);
    EXPECT_EQ(dimension, FrameDimensionTime);
    ASSERT_EQ(gif->GetFrameCount(&FrameDimensionTime), 3u);
    EXPECT_EQ(gif->GetFrameCount(&FrameDimensionPage), 0u);
    struct Want {
        uint32_t corner, centre;
    } want[] = {{0xFFFF0000, 0xFFFF0000}, {0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFF00FF00}};
    for (UINT i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(gif->SelectActiveFrame(&FrameDimensionTime, i), Ok);
        EXPECT_EQ(PixelAt(*gif, 0, 0), want[i].corner);
        EXPECT_EQ(PixelAt(*gif, 2, 2), want[i].centre);
        EXPECT_EQ(PixelAt(*gif, 3, 3), 0xFFFF0000u);
    }
    EXPECT_EQ(gif->SelectActiveFrame(&FrameDimensionTime, 3), InvalidParameter);

    // One frame is a still picture in the page dimension.
    auto still = Decode(EncodeGif(4, 4, palette, {frames[0]}));
    ASSERT_EQ(still->GetLastStatus(), Ok);
    EXPECT_EQ(still->GetFrameCount(&FrameDimensionPage), 1u);
    EXPECT_EQ(PixelAt(*still, 1, 1), 0xFFFF0000u);
}

TEST(GdiPlusImageTest, GifFramesAreClippedToTheScreenAndDisposedOf) {
    // Frames that lie partly or wholly outside the logical screen draw what lies inside it, and the
    // frame after one cleared to the background or restored finds the screen as the frame left it.
    const uint32_t palette[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    struct Case {
        const char* name;
        std::vector<GifFrame> frames;
        // Pixels (1, 1) and (3, 3) of the last frame.
        uint32_t inside, corner;
    } cases[] = {
        {"a frame half outside, cleared, then one beside the screen",
         {{0, 0, 4, 4, std::vector<uint8_t>(16, 1)},
          {2, 2, 4, 4, std::vector<uint8_t>(16, 2), 2},
          {10, 0, 3, 3, std::vector<uint8_t>(9, 3)}},
         red,
         0u},
        {"a frame far past the screen",
         {{0, 0, 4, 4, std::vector<uint8_t>(16, 1)}, {16000, 16000, 2, 2, std::vector<uint8_t>(4, 3)}},
         red,
         red},
        {"a frame restored to what was before it",
         {{0, 0, 4, 4, std::vector<uint8_t>(16, 1)}, {0, 0, 4, 4, std::vector<uint8_t>(16, 3), 3}, {0, 0, 1, 1, {2}}},
         red,
         red},
        {"a transparent colour lets the frame before show",
         {{0, 0, 4, 4, std::vector<uint8_t>(16, 2)},
          {0, 0, 4, 4, {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0}},
         blue,
         green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gif = Decode(EncodeGif(4, 4, palette, c.frames));
        ASSERT_EQ(gif->GetLastStatus(), Ok);
        const UINT count = static_cast<UINT>(c.frames.size());
        ASSERT_EQ(gif->GetFrameCount(&FrameDimensionTime), count);
        ASSERT_EQ(gif->SelectActiveFrame(&FrameDimensionTime, count - 1), Ok);
        EXPECT_EQ(gif->GetWidth(), 4u);
        EXPECT_EQ(gif->GetHeight(), 4u);
        EXPECT_EQ(PixelAt(*gif, 1, 1), c.inside);
        EXPECT_EQ(PixelAt(*gif, 3, 3), c.corner);
    }
}

TEST(GdiPlusImageTest, DamagedDataIsAFailureNotAnEmptyPicture) {
    Bytes png = Encode(16, 16, std::vector<uint32_t>(256, 0xFF336699), "png");
    Bytes truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    Bytes garbage(300, 0x5A);
    Bytes badGif = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0, 0x2C, 1, 2};
    // A picture cut after its first rows: the decoders give the rows they reached and leave the rest
    // blank (libjpeg invents the end of a JPEG's data), which is no picture either.
    std::vector<uint32_t> noise(64 * 64);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    auto cut = [](const Bytes& whole, size_t keep) {
        return Bytes(whole.begin(), whole.begin() + static_cast<long>(keep));
    };
    const Bytes wholePng = Encode(64, 64, noise, "png"), wholeJpeg = Encode(64, 64, noise, "jpeg");
    const Bytes wholeBmp = Encode(64, 64, noise, "bmp");
    Bytes badChunk = wholePng;
    badChunk[std::string(badChunk.begin(), badChunk.end()).find("IDAT") + 40] ^= 0xFF;  // its check sum no longer holds
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {{"truncated png", truncated},
                 {"unknown bytes", garbage},
                 {"broken gif", badGif},
                 {"empty", {}},
                 {"png cut after its first rows", cut(wholePng, wholePng.size() / 3)},
                 {"png without its end chunk", cut(wholePng, wholePng.size() - 12)},
                 {"png with a damaged chunk", badChunk},
                 {"jpeg cut after its first rows", cut(wholeJpeg, wholeJpeg.size() / 3)},
                 {"jpeg without its end marker", cut(wholeJpeg, wholeJpeg.size() - 2)},
                 {"bmp cut after its first rows", cut(wholeBmp, wholeBmp.size() / 3)}};
    for (const Bytes& whole : {wholePng, wholeJpeg, wholeBmp}) ASSERT_EQ(Decode(whole)->GetLastStatus(), Ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decode(c.bytes);
        EXPECT_NE(image->GetLastStatus(), Ok);
        EXPECT_NE(image->GetLastStatus(), Ok);  // it keeps saying so
        EXPECT_EQ(image->Pixels(), nullptr);
        EXPECT_EQ(image->GetWidth(), 0u);
        HBITMAP bitmap = nullptr;
        EXPECT_NE(image->GetHBITMAP(Color(0, 0, 0), &bitmap), Ok);
        EXPECT_EQ(bitmap, nullptr);
    }
    EXPECT_EQ(Decode(garbage)->GetLastStatus(), UnknownImageFormat);
    // Only the program's picture formats are decoded: a text picture format gdk-pixbuf knows is not.
    std::string ppm = "P3 1 1 255 255 0 0\n";
    EXPECT_EQ(Decode(Bytes(ppm.begin(), ppm.end()))->GetLastStatus(), UnknownImageFormat);

    Image missing(u"/nonexistent/picture.png");
    EXPECT_EQ(missing.GetLastStatus(), FileNotFound);

    // A picture too large to hold is a failure too.
    Bitmap huge(1 << 20, 1 << 20);
    EXPECT_NE(huge.GetLastStatus(), Ok);
    EXPECT_EQ(huge.Pixels(), nullptr);
    EXPECT_EQ(Bitmap(64, 32).GetWidth(), 64u);
}

TEST(GdiPlusImageTest, PicturesTooLargeToHoldAreRefusedBeforeTheyAreDecoded) {
    // A few bytes may declare a picture of gigabytes: a GIF screen of 65535 by 65535 pixels, or many
    // frames each kept whole. Each is refused as too large, and none is decoded into memory.
    const uint32_t palette[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF};
    std::vector<GifFrame> dots;
    for (int i = 0; i < 100; ++i) dots.push_back({i, 0, 1, 1, {1}});
    Bytes png = Encode(1, 1, {0xFF336699}, "png");
    for (int i = 16; i < 24; ++i) png[static_cast<size_t>(i)] = i % 4 == 1 ? 0x10 : 0;  // IHDR: 2^20 by 2^20
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0x11, 0};
    // A BMP whose header says it is 2 GB long: the decoder would first allocate that much.
    Bytes bmp = Encode(2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}, "bmp");
    bmp[14] = 0x00, bmp[15] = 0x04, bmp[16] = 0x00, bmp[17] = 0x81;
    // A BMP whose pixels begin 4 GB on: the decoder would grow its buffer to there before reading them.
    Bytes farPixels = Encode(2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}, "bmp");
    farPixels[10] = 0x35, farPixels[11] = 0xFF, farPixels[12] = 0xFF, farPixels[13] = 0xF6;
    // A BMP whose palette is said to hold 4 billion colours: the decoder would allocate them all.
    Bytes bigPalette = Encode(2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}, "bmp");
    bigPalette[46] = 0xFD, bigPalette[47] = 0xFD, bigPalette[48] = 0xFD, bigPalette[49] = 0xFD;
    // An icon whose one image's bitmap header (at 22, after the directory) says its palette holds
    // 218 million colours: the decoder would allocate 872 MB for them before reading the pixels.
    Bytes icon = Encode(2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}, "ico");
    ASSERT_EQ(Decode(icon)->GetLastStatus(), Ok);
    icon[22 + 32] = 0, icon[22 + 33] = 0, icon[22 + 34] = 0, icon[22 + 35] = 0x0D;
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"gif screen", EncodeGif(65535, 65535, palette, {{0, 0, 1, 1, {1}}})},
        {"gif frames", EncodeGif(2048, 2048, palette, dots)},
        // Pictures are held to what a display shows: 8192 pixels a side and 32 M pixels in all.
        {"gif screen of 16384 by 16384", EncodeGif(16384, 16384, palette, {{0, 0, 1, 1, {1}}})},
        {"gif screen wider than 8192", EncodeGif(65280, 248, palette, {{0, 0, 1, 1, {1}}})},
        {"gif of three frames of 4096 by 4096",
         EncodeGif(4096, 4096, palette, {{0, 0, 1, 1, {1}}, {0, 0, 1, 1, {2}}, {0, 0, 1, 1, {3}}})},
        {"bmp header length", bmp},
        {"bmp pixels past the end", farPixels},
        {"bmp palette past the end", bigPalette},
        {"ico palette past the end", icon},
        {"png", png},
        {"jpeg", jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decode(c.bytes);
        EXPECT_EQ(image->GetLastStatus(), OutOfMemory);
        EXPECT_EQ(image->Pixels(), nullptr);
    }
    // The same GIF with fewer frames is an ordinary animation.
    dots.resize(3);
    auto small = Decode(EncodeGif(64, 64, palette, dots));
    ASSERT_EQ(small->GetLastStatus(), Ok);
    EXPECT_EQ(small->GetFrameCount(&FrameDimensionTime), 3u);
}

TEST(GdiPlusImageTest, AGifOfMoreFramesThanAPictureMayHoldIsRefusedBeforeItsFramesAreDecoded) {
    // A GIF of one-pixel frames costs 20 bytes a frame: a file of the animation bound's 16 MiB would
    // hold 800,000 frames, each decoded and kept on its own.
    const uint32_t palette[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF};
    std::vector<GifFrame> dots;
    for (int i = 0; i < kMaxPictureFrames + 1; ++i) dots.push_back({i % 4, i / 4 % 4, 1, 1, {uint8_t(1 + i % 3)}});
    auto tooMany = Decode(EncodeGif(4, 4, palette, dots));
    EXPECT_EQ(tooMany->GetLastStatus(), OutOfMemory);
    EXPECT_EQ(tooMany->Pixels(), nullptr);
    dots.pop_back();
    auto most = Decode(EncodeGif(4, 4, palette, dots));
    ASSERT_EQ(most->GetLastStatus(), Ok);
    EXPECT_EQ(most->GetFrameCount(&FrameDimensionTime), static_cast<UINT>(kMaxPictureFrames));
    EXPECT_FALSE(PictureSizeAllowed(1, 1, kMaxPictureFrames + 1));
    EXPECT_TRUE(PictureSizeAllowed(1, 1, kMaxPictureFrames));
}

TEST(GdiPlusImageTest, IconsOfManyImagesAndJpegsOfManyScansAreRefusedBeforeTheyAreDecoded) {
    // The icon decoder sorts its directory entry by entry (seconds for 65,535 entries), and the JPEG
    // decoder goes over the whole picture for each scan (a scan is ten bytes of a file).
    const Bytes icon = Encode(2, 2, {0xFF000000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, "ico");
    struct Case {
        const char* name;
        Bytes bytes;
        Status status;
    } cases[] = {
        {"icon of the most images", IconOfImages(icon, kMaxIconImages), Ok},
        {"icon of one image more", IconOfImages(icon, kMaxIconImages + 1), OutOfMemory},
        {"icon of 65,535 images", IconOfImages(icon, 65535), OutOfMemory},
        {"jpeg of the most scans", ProgressiveJpeg(kMaxJpegScans), Ok},
        {"jpeg of one scan more", ProgressiveJpeg(kMaxJpegScans + 1), OutOfMemory},
        // A large picture's scans are bounded by their pixels together: 4096 by 4096 pixels take 32.
        {"jpeg of 4096 by 4096 of 33 scans", ProgressiveJpeg(33, 4096), OutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decode(c.bytes);
        EXPECT_EQ(image->GetLastStatus(), c.status);
        EXPECT_EQ(image->Pixels() != nullptr, c.status == Ok);
    }
    EXPECT_EQ(PixelAt(*Decode(IconOfImages(icon, kMaxIconImages)), 1, 0), 0xFF00FF00u);
    EXPECT_EQ(Decode(ProgressiveJpeg(kMaxJpegScans))->GetWidth(), 8u);
    EXPECT_TRUE(JpegScansAllowed(2048, 2048, kMaxJpegScans));
    EXPECT_TRUE(JpegScansAllowed(8192, 4096, 16));
    EXPECT_FALSE(JpegScansAllowed(8192, 4096, 17));
    EXPECT_TRUE(JpegScansAllowed(4096, 4096, 32));
    EXPECT_FALSE(JpegScansAllowed(4096, 4096, 33));
    EXPECT_FALSE(JpegScansAllowed(1, 1, kMaxJpegScans + 1));
}

TEST(GdiPlusImageTest, APngsTextsNeverReachTheDecoder) {
    // The decoder would inflate every compressed text (8 MB each at most, as many as the file holds);
    // the program reads none of them.
    const Bytes png = Encode(2, 2, {0xFF000000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF}, "png");
    const Bytes signature(png.begin(), png.begin() + 8), header(png.begin() + 8, png.begin() + 33);
    const Bytes rest(png.begin() + 33, png.end());  // the chunks after the header
    const Bytes text = PngChunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
    const Bytes compressed = PngChunk("zTXt", {'C', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1});
    const Bytes international = PngChunk("iTXt", {'C', 0, 0, 0, 0, 0, 'x'});
    const Bytes gamma = PngChunk("gAMA", {0, 0, 0xB1, 0x8F});
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        Bytes decoded;  // empty: given as it is
    } cases[] = {
        {"no text", png, {}},
        {"texts before and after the image data",
         join({signature, header, text, gamma, compressed, rest, international}),
         join({signature, header, gamma, rest})},
        {"a text cut short", join({signature, header, text, gamma, Bytes(compressed.begin(), compressed.end() - 1)}),
         join({signature, header, gamma, Bytes(compressed.begin(), compressed.end() - 1)})},
        {"nothing after a chunk cut short is read as a chunk",
         join({signature, header, Bytes(gamma.begin(), gamma.end() - 1), text}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = {1, 2, 3};
        Bytes given = before;
        EXPECT_EQ(WithoutPngText(c.bytes.data(), c.bytes.size(), given), !c.decoded.empty());
        EXPECT_EQ(given, c.decoded.empty() ? before : c.decoded);
    }
    // A text among the image data's chunks makes the decoder refuse the image data after it: the
    // picture decodes because the decoder never sees the text.
    const std::string bytes(png.begin(), png.end());
    const size_t idat = bytes.find("IDAT") - 4;
    const size_t length = static_cast<size_t>(png[idat + 2]) << 8 | png[idat + 3];
    const Bytes headers(png.begin(), png.begin() + static_cast<long>(idat));  // up to the image data
    const Bytes data(png.begin() + static_cast<long>(idat + 8), png.begin() + static_cast<long>(idat + 8 + length));
    const Bytes split = join({headers, PngChunk("IDAT", Bytes(data.begin(), data.begin() + 4)), compressed,
                              PngChunk("IDAT", Bytes(data.begin() + 4, data.end())), PngChunk("IEND", {})});
    auto decoded = Decode(split);
    ASSERT_EQ(decoded->GetLastStatus(), Ok);
    EXPECT_EQ(PixelAt(*decoded, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(*decoded, 1, 1), 0x80808080u);
}

TEST(GdiPlusImageTest, ReadsFilesAndConvertsToGdiOnABackground) {
    Bytes png = Encode(2, 1, {0xFF00FF00, 0x00000000}, "png");
    std::string path = testing::TempDir() + "gdiplus-image-test.png";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    std::u16string wide(path.begin(), path.end());
    std::unique_ptr<Image> image(Image::FromFile(wide.c_str()));
    ASSERT_EQ(image->GetLastStatus(), Ok);
    Bitmap bitmap(wide.c_str());
    ASSERT_EQ(bitmap.GetLastStatus(), Ok);
    HBITMAP gdi = nullptr;
    ASSERT_EQ(bitmap.GetHBITMAP(Color(255, 0, 0, 0), &gdi), Ok);
    // Transparent pixels become the background: opaque black.
    EXPECT_EQ(platform::BitmapSurface(gdi)->Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(platform::BitmapSurface(gdi)->Pixel(1, 0), 0xFF000000u);
    DeleteObject(gdi);
    HICON icon = nullptr;
    ASSERT_EQ(bitmap.GetHICON(&icon), Ok);
    EXPECT_EQ(platform::IconSurface(icon)->Pixel(1, 0), 0u);  // an icon keeps its alpha
    DestroyIcon(icon);
    std::remove(path.c_str());
}
