// The image decoders, as the skin's pictures and downloaded pictures are loaded: as a GDI+ image
// (every frame of an animation selected and drawn), as a GDI bitmap and as an icon.
#include <cstdint>
#include <memory>

#include "dui/core/DrawingHelpers.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Gdi.h"
#include "platform/GdiPlus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::unique_ptr<Gdiplus::Image> image;
    if (LoadImageFromMemory(data, static_cast<DWORD>(size), FALSE, image) && image) {
        Gdiplus::Bitmap canvas(64, 48);
        Gdiplus::Graphics graphics(&canvas);
        GUID dimensions[2];
        const UINT dimensionCount = std::min(image->GetFrameDimensionsCount(), 2u);
        image->GetFrameDimensionsList(dimensions, dimensionCount);
        for (UINT d = 0; d < dimensionCount; ++d) {
            const UINT frames = image->GetFrameCount(&dimensions[d]);
            for (UINT f = 0; f < frames && f < 64; ++f) {
                image->SelectActiveFrame(&dimensions[d], f);
                graphics.DrawImage(image.get(), Gdiplus::Rect(0, 0, 64, 48), 0, 0, static_cast<int>(image->GetWidth()),
                                   static_cast<int>(image->GetHeight()), Gdiplus::UnitPixel);
            }
        }
    }
    CBitmap bitmap;
    CSize bitmapSize;
    LoadBitmapFromMemory(data, static_cast<DWORD>(size), bitmap, bitmapSize);
    HICON icon = nullptr;
    if (LoadIconFromMemory(data, static_cast<DWORD>(size), icon) && icon) DestroyIcon(icon);
    return 0;
}
