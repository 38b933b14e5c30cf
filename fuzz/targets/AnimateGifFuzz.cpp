// The animated image's own walk over a GIF's blocks, as "img-gif" reads a skin's or a downloaded file:
// the frames it finds must lie inside the data, and each is cut out as a GIF of its own and decoded
// (the first eight), as the control does before it draws them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dui/controls/DuiAnimateImage.h"
#include "dui/core/DrawingHelpers.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GifBlockLayout layout;
    if (!WalkGifBlocks(data, size, layout)) return 0;
    size_t decoded = 0;
    for (const GifFrameRun& run : layout.frames) {
        if (layout.headerLength > size || run.begin < layout.headerLength || run.begin >= run.end || run.end > size) {
            std::abort();
        }
        if (decoded++ >= 8) continue;
        std::vector<uint8_t> gif = BuildGifFrame(data, layout, run);
        std::unique_ptr<Gdiplus::Image> image;
        LoadImageFromMemory(gif.data(), static_cast<DWORD>(gif.size()), FALSE, image);
    }
    (void)CDuiAnimateImage::TicksForDelay(layout.frames.empty() ? -1 : layout.frames[0].delay);
    return 0;
}
