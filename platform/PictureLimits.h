// The largest picture the layer decodes: what a display can show, 8192 pixels a side, 32 M pixels
// (128 MiB) for the frames of a picture together, and 1024 frames (each frame costs its own work and
// memory whatever its size: a file of many one-pixel frames is a few bytes a frame). Code that cuts a
// picture file into pictures of its own (the frames of a GIF) holds them together to the same bounds.
#pragma once

#include <cstdint>

namespace Gdiplus {

constexpr int64_t kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = int64_t{1} << 25;
constexpr int64_t kMaxPictureFrames = 1024;
// Whether a picture of `width` by `height` with `frames` frames (each kept whole) is decoded.
bool PictureSizeAllowed(int64_t width, int64_t height, int64_t frames);

}  // namespace Gdiplus
