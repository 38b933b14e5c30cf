// The GIF frame walker: the count of a GIF's images read from its blocks (what the decoder checks
// before it keeps every frame), and the frames of the decoded animation stepped through one by one
// and turned into GDI bitmaps, as the animation controls show them.
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "platform/Gdi.h"
#include "platform/GdiPlus.h"
#include "platform/internal/GdiPlusImageData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Gdiplus::CountGifFrames(data, size);
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromMemory(data, size));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return 0;
    const GUID time = Gdiplus::FrameDimensionTime;
    const UINT frames = bitmap->GetFrameCount(&time);
    for (UINT f = 0; f < frames + 1; ++f) {
        if (bitmap->SelectActiveFrame(&time, f) != Gdiplus::Ok) continue;
        HBITMAP gdi = nullptr;
        if (bitmap->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &gdi) == Gdiplus::Ok && gdi) DeleteObject(gdi);
    }
    return 0;
}
