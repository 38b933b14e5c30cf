// Pictures for the DirectUI tests: skins and controls load BMP files, which the tests write without
// any image library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A 24-bit bottom-up BMP of `width` by `height` whose pixel (x, y) is colour(x, y) (0xRRGGBB).
inline std::string Bmp(int width, int height, const std::function<uint32_t(int, int)>& colour) {
    int stride = (width * 3 + 3) & ~3;
    int imageSize = stride * height;
    std::string bytes(54 + imageSize, '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54 + imageSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, imageSize);
    for (int y = 0; y < height; ++y) {
        char* row = bytes.data() + 54 + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t c = colour(x, y);
            row[x * 3] = static_cast<char>(c & 0xFF);
            row[x * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
    }
    return bytes;
}
