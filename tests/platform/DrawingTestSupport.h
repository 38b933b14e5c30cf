// Helpers of the drawing tests: comparing pixels and finding what was drawn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Gdi.h"
#include "platform/Surface.h"
#include "platform/Types.h"

namespace drawing_test {

// The header of a 32-bit DIB of w by h, bottom-up unless asked otherwise.
inline BITMAPINFO Dib32Info(int w, int h, bool bottomUp = true) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = bottomUp ? h : -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

// Every channel of two 0xAARRGGBB pixels within `tolerance`.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

inline std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// The box of the pixels that differ from the background (right and bottom exclusive).
struct Ink {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    bool Any() const { return right >= 0; }
};

inline Ink InkOf(const platform::Surface& s, uint32_t background, RECT area = RECT{0, 0, 1 << 20, 1 << 20}) {
    Ink ink;
    for (int y = std::max<LONG>(0, area.top); y < std::min<LONG>(s.Height(), area.bottom); ++y)
        for (int x = std::max<LONG>(0, area.left); x < std::min<LONG>(s.Width(), area.right); ++x)
            if (s.Pixel(x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink;
}

}  // namespace drawing_test
