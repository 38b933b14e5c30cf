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
    Status failure = Ok;  // why there are no frames
};

// Pictures larger than the bounds of PictureLimits.h fail with OutOfMemory before the decoder
// allocates anything; a picture file of a hundred bytes may declare 65535 by 65535 pixels.

// Decodes PNG, JPEG, BMP, GIF (every frame) or ICO bytes.
Status DecodeImage(const uint8_t* data, size_t size, ImageData& out);
// Decodes a GIF: every frame composed on the logical screen as the animation shows it (frames clipped
// to the screen), one frame a still picture. A screen, a frame descriptor or frames together past the
// bounds (pixels, or the count of frames) are refused with OutOfMemory before their pixels are decoded; data that ends
// or breaks within a frame ends the picture before that frame (InvalidParameter when no frame is whole).
Status DecodeGif(const uint8_t* data, size_t size, ImageData& out);
// A PNG's bytes without its text chunks (tEXt, zTXt, iTXt) in `out`, as DecodeImage gives them to the
// decoder; false, and `out` untouched, when it has none. The program reads no text of a picture, while
// the decoder inflates every compressed text it meets (up to 8 MB each, as many as a file holds: a
// quarter of a second for each 8 KB of a file). The other chunks are copied as they stand; from a
// chunk cut short on, the rest is copied whole.
bool WithoutPngText(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace Gdiplus
