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
// The images an icon's directory lists (its sizes and depths: a dozen in the largest icons). The icon
// decoder sorts the directory as it reads it, in time growing with the square of its entries.
constexpr int64_t kMaxIconImages = 256;
// The scans of a JPEG: a progressive encoder writes about ten, while the decoder goes over the whole
// picture again for each (a scan without data is ten bytes of a file). At most kMaxJpegScans, and
// together no more pixels than sixteen scans of the largest picture.
constexpr int64_t kMaxJpegScans = 64;
constexpr int64_t kMaxJpegScanPixels = kMaxPicturePixels * 16;
// Whether a picture of `width` by `height` with `frames` frames (each kept whole) is decoded.
bool PictureSizeAllowed(int64_t width, int64_t height, int64_t frames);
// Whether a JPEG of `width` by `height` of `scans` scans is decoded.
bool JpegScansAllowed(int64_t width, int64_t height, int64_t scans);

}  // namespace Gdiplus
