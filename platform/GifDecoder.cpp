// GIF pictures: the blocks and their pixels decoded by giflib, the frames composed here.
//
// giflib hands over the file one record at a time, so every logical screen and every image descriptor
// is seen, and held to the picture bounds, before any pixel of it is decoded or any frame of it is
// made. The composition of the frames is the program's own: each frame is drawn onto a canvas of the
// logical screen's size, clipped to it, so a descriptor that lies partly or wholly outside the screen
// (which the format does not allow, and which files still carry) draws only what lies inside.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/internal/CairoSurface.h"
#include "platform/internal/GdiPlusImageData.h"

namespace Gdiplus {
namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    size_t n = std::min(static_cast<size_t>(length), reader->size - reader->pos);
    std::memcpy(buffer, reader->data + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// What the graphic control extension before an image says about it.
struct FrameControl {
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
};

// Reads the sub-blocks of an extension; the graphic control extension's values go to `control`.
bool ReadExtension(GifFileType* gif, FrameControl& control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            control.disposal = gcb.DisposalMode;
            control.transparent = gcb.TransparentColor;
        }
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// giflib's copy of the descriptors read so far (for DGifSlurp, which this reader does not use), emptied.
void ForgetSavedImages(GifFileType* gif) {
    GifFreeSavedImages(gif);
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
}

// The rows of an interlaced image in the order the file sends them.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    static const int kStart[] = {0, 4, 2, 1};
    static const int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    return rows;
}

}  // namespace

Status DecodeGif(const uint8_t* data, size_t size, ImageData& out) {
    out = ImageData{};
    auto fail = [&out](Status status) {
        out = ImageData{};
        out.failure = status;
        return status;
    };
    MemoryReader reader{data, size};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif) return fail(InvalidParameter);
    const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    if (screenWidth <= 0 || screenHeight <= 0) return fail(InvalidParameter);
    if (!PictureSizeAllowed(screenWidth, screenHeight, 1)) return fail(OutOfMemory);

    platform::Surface canvas(screenWidth, screenHeight);
    platform::Surface beforeFrame;  // the canvas before the last frame, for "restore to previous"
    RECT lastRect{};                // the last frame on the screen
    int lastDisposal = DISPOSAL_UNSPECIFIED;
    FrameControl control;
    // Pixels decoded so far, outside the screen included: held to the same bound as those kept, so
    // that a few bytes of LZW codes cannot make the decoder run through billions of pixels.
    int64_t decoded = 0;
    std::vector<GifPixelType> line;
    bool broken = false;
    // The last frame composed is kept once the next one begins (a copy of the canvas) or the picture
    // ends (the canvas itself), so that a still picture is held once, not twice.
    bool composed = false;

    for (bool done = false; !done && !broken;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) break;
        switch (record) {
            case EXTENSION_RECORD_TYPE:
                if (!ReadExtension(gif.get(), control)) broken = true;
                break;
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                    broken = true;
                    break;
                }
                // giflib also keeps every descriptor read in an array for its whole-file reader, grown
                // by one at each: time growing with the square of the frames. Frames are decoded here
                // one at a time, so the array is let go at once.
                ForgetSavedImages(gif.get());
                const GifImageDesc& desc = gif->Image;
                if (desc.Width <= 0 || desc.Height <= 0) {
                    broken = true;
                    break;
                }
                // The frames kept (each a whole canvas, and no more of them than a picture may hold)
                // and the pixels decoded stay within the bounds, checked before this frame is decoded.
                const int64_t frameArea = int64_t{desc.Width} * desc.Height;
                const int64_t frames = static_cast<int64_t>(out.frames.size()) + (composed ? 2 : 1);
                if (!PictureSizeAllowed(screenWidth, screenHeight, frames) || decoded + frameArea > kMaxPicturePixels) {
                    return fail(OutOfMemory);
                }
                decoded += frameArea;
                const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
                if (!map || !map->Colors) {
                    broken = true;
                    break;
                }

                if (composed) {
                    out.frames.push_back(canvas);
                    composed = false;
                }
                // What the frame before this one leaves behind.
                if (lastDisposal == DISPOSE_BACKGROUND) {
                    for (LONG y = lastRect.top; y < lastRect.bottom; ++y)
                        std::fill(canvas.Row(y) + lastRect.left, canvas.Row(y) + lastRect.right, 0u);
                } else if (lastDisposal == DISPOSE_PREVIOUS && !beforeFrame.IsEmpty()) {
                    canvas = beforeFrame;
                }
                if (control.disposal == DISPOSE_PREVIOUS) {
                    beforeFrame = canvas;
                } else {
                    beforeFrame = platform::Surface();
                }

                const int left = std::min(desc.Left, screenWidth), top = std::min(desc.Top, screenHeight);
                const int right = static_cast<int>(std::min<int64_t>(int64_t{desc.Left} + desc.Width, screenWidth));
                const int bottom = static_cast<int>(std::min<int64_t>(int64_t{desc.Top} + desc.Height, screenHeight));
                line.resize(static_cast<size_t>(desc.Width));
                bool complete = true;
                for (int y : RowOrder(desc.Height, desc.Interlace)) {
                    if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
                        complete = false;
                        break;
                    }
                    const int row = desc.Top + y;
                    if (row >= bottom) continue;
                    uint32_t* pixels = canvas.Row(row);
                    for (int x = left; x < right; ++x) {
                        const int index = line[static_cast<size_t>(x - desc.Left)];
                        if (index == control.transparent) continue;
                        // An index past the colour table draws opaque black.
                        const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                        pixels[x] = platform::cairo::Premultiply(255, c.Red, c.Green, c.Blue);
                    }
                }
                // A frame cut short is not shown: the frames before it are the picture.
                if (!complete) {
                    broken = true;
                    break;
                }
                composed = true;
                lastRect = RECT{left, top, std::max(left, right), std::max(top, bottom)};
                lastDisposal = control.disposal;
                control = FrameControl{};
                break;
            }
            case TERMINATE_RECORD_TYPE:
                done = true;
                break;
            default:
                broken = true;
                break;
        }
    }
    if (composed) out.frames.push_back(std::move(canvas));
    if (out.frames.empty()) return fail(InvalidParameter);
    out.animated = out.frames.size() > 1;
    out.hasAlpha = true;
    return Ok;
}

}  // namespace Gdiplus
