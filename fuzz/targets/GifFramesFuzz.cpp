// The frames of a decoded animation (a GIF, or any other picture as its one frame) stepped through one
// by one and turned into GDI bitmaps, as the animation controls show them: every frame has the
// picture's size.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "platform/Gdi.h"
#include "platform/GdiPlus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromMemory(data, size));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return 0;
    const GUID time = Gdiplus::FrameDimensionTime;
    const UINT frames = bitmap->GetFrameCount(&time);
    const UINT width = bitmap->GetWidth(), height = bitmap->GetHeight();
    for (UINT f = 0; f < frames + 1; ++f) {
        if (bitmap->SelectActiveFrame(&time, f) != Gdiplus::Ok) continue;
        if (bitmap->GetWidth() != width || bitmap->GetHeight() != height) std::abort();
        HBITMAP gdi = nullptr;
        if (bitmap->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &gdi) == Gdiplus::Ok && gdi) DeleteObject(gdi);
    }
    return 0;
}
