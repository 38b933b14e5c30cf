// The pixels behind a GDI+ image. Included only by the drawing .cpp files of platform/.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/GdiPlus.h"
#include "platform/PictureLimits.h"
#include "platform/Surface.h"

namespace Gdiplus {

struct ImageData {
    std::vector<platform::Surface> frames;  // premultiplied; empty when decoding failed
    UINT active = 0;
    bool animated = false;  // frames in the time dimension
    bool hasAlpha = true;
    Status failure = Ok;    // why there are no frames
};

// Pictures larger than the bounds of PictureLimits.h fail with OutOfMemory before the decoder
// allocates anything; a picture file of a hundred bytes may declare 65535 by 65535 pixels.

// What the blocks of a GIF say, read without decoding and as leniently as the decoder reads them
// (bytes between blocks are passed over): its canvas (the logical screen, grown to hold frames that
// reach past it) and its count of images. All zero when the data is not a GIF.
struct GifLayout {
    int64_t width = 0;
    int64_t height = 0;
    UINT frames = 0;
};
GifLayout WalkGif(const uint8_t* data, size_t size);
// The images of a GIF, counted by walking its blocks; 0 when the data is not a well-formed GIF.
UINT CountGifFrames(const uint8_t* data, size_t size);

// Decodes PNG, JPEG, BMP, GIF (every frame) or ICO bytes.
Status DecodeImage(const uint8_t* data, size_t size, ImageData& out);

}  // namespace Gdiplus
