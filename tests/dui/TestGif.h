// Animated GIF files for the DirectUI tests, written without any image library: a global table of
// four colours and frames of one colour each. The image data uses 3-bit codes with a clear code after
// every two pixels, so no decoder ever widens the codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TestGifFrame {
    int left, top, width, height;
    int colour;      // palette index of every pixel
    int delay = -1;  // hundredths of a second; -1: no graphic control extension
};

// A GIF89a of `width` by `height` with the palette (0xRRGGBB each) and the frames; with
// `loopExtension` the NETSCAPE looping block stands before the first frame.
inline std::string TestGif(int width, int height, const std::array<uint32_t, 4>& palette,
                           const std::vector<TestGifFrame>& frames, bool loopExtension = true) {
    std::string out = "GIF89a";
    auto put16 = [&](int v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    put16(width);
    put16(height);
    out += {'\x81', '\0', '\0'};
    for (uint32_t c : palette) {
        out += {static_cast<char>(c >> 16), static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF)};
    }
    if (loopExtension) out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const TestGifFrame& f : frames) {
        if (f.delay >= 0) {
            out += {'\x21', '\xF9', '\x04', '\x00'};
            put16(f.delay);
            out += {'\0', '\0'};
        }
        out.push_back('\x2C');
        put16(f.left);
        put16(f.top);
        put16(f.width);
        put16(f.height);
        out.push_back('\0');
        out.push_back('\x02');  // LZW minimum code size
        std::vector<int> codes = {4};
        for (int i = 0; i < f.width * f.height; ++i) {
            codes.push_back(f.colour);
            if (i % 2 == 1) codes.push_back(4);
        }
        codes.push_back(5);
        std::string data;
        uint32_t bits = 0;
        int count = 0;
        for (int code : codes) {
            bits |= static_cast<uint32_t>(code) << count;
            for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<char>(bits & 0xFF));
        }
        if (count > 0) data.push_back(static_cast<char>(bits & 0xFF));
        for (size_t at = 0; at < data.size(); at += 255) {
            std::string chunk = data.substr(at, 255);
            out.push_back(static_cast<char>(chunk.size()));
            out += chunk;
        }
        out.push_back('\0');
    }
    out.push_back('\x3B');
    return out;
}
