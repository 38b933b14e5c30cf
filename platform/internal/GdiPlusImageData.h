// The pixels behind a GDI+ image. Included only by the drawing .cpp files of platform/.
#pragma once

#include <vector>

#include "platform/GdiPlus.h"
#include "platform/Surface.h"

namespace Gdiplus {

struct ImageData {
    std::vector<platform::Surface> frames;  // premultiplied; empty when decoding failed
    UINT active = 0;
    bool animated = false;  // frames in the time dimension
    bool hasAlpha = true;
    Status failure = Ok;    // why there are no frames
};

// Decodes PNG, JPEG, BMP, GIF (every frame) or ICO bytes.
Status DecodeImage(const uint8_t* data, size_t size, ImageData& out);

}  // namespace Gdiplus
