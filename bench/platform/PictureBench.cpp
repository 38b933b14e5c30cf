// Decoding GIFs of many small frames (one pixel each on a 4 by 4 screen, 15 bytes a frame), as a skin's
// or a downloaded animation may hold them: 256 and 1,024 frames decoded (the most a picture may hold;
// compare "per frame", which stays the same), and a file of 100,000 frames (1.5 MB) refused, in about the
// time of the frames up to the bound. giflib's copy of every descriptor read, grown by one at each, made
// such a file cost time growing with the square of its frames (over 30 s for a file of that kind). Each
// run checks that the picture decoded with its frames, or was refused as too large.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "platform/GdiPlus.h"
#include "platform/PictureLimits.h"

namespace {

// A GIF89a of a 4 by 4 screen with a four-colour table and `frames` image descriptors of one pixel.
std::vector<uint8_t> GifOfDots(int64_t frames) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0};
    for (uint8_t c : {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}) out.push_back(c);
    for (int64_t i = 0; i < frames; ++i) {
        const uint8_t x = static_cast<uint8_t>(i % 4), y = static_cast<uint8_t>(i / 4 % 4);
        // The descriptor, then the pixel: minimum code size 2, one sub-block of clear, index 1, end.
        for (uint8_t b : {uint8_t{0x2C}, x, uint8_t{0}, y, uint8_t{0}, uint8_t{1}, uint8_t{0}, uint8_t{1}, uint8_t{0},
                          uint8_t{0}, uint8_t{2}, uint8_t{2}, uint8_t{0x4C}, uint8_t{0x01}, uint8_t{0}}) {
            out.push_back(b);
        }
    }
    out.push_back(0x3B);
    return out;
}

void BM_DecodeGifOfOnePixelFrames(benchmark::State& state) {
    const int64_t frames = state.range(0);
    const std::vector<uint8_t> gif = GifOfDots(frames);
    UINT decoded = 0;
    for (auto _ : state) {
        std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromMemory(gif.data(), gif.size()));
        decoded = picture->GetLastStatus() == Gdiplus::Ok ? picture->GetFrameCount(&Gdiplus::FrameDimensionTime) : 0;
    }
    if (decoded != static_cast<UINT>(frames)) {
        state.SkipWithError(("decoded " + std::to_string(decoded) + " frames of " + std::to_string(frames)).c_str());
        return;
    }
    state.counters["per frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("argument: frames");
}
BENCHMARK(BM_DecodeGifOfOnePixelFrames)->Arg(256)->Arg(Gdiplus::kMaxPictureFrames)->Unit(benchmark::kMillisecond);

void BM_RefuseGifOfTooManyFrames(benchmark::State& state) {
    const std::vector<uint8_t> gif = GifOfDots(state.range(0));
    Gdiplus::Status status = Gdiplus::Ok;
    for (auto _ : state) {
        std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromMemory(gif.data(), gif.size()));
        status = picture->GetLastStatus();
    }
    if (status != Gdiplus::OutOfMemory) {
        state.SkipWithError(("the picture was not refused as too large: status " + std::to_string(status)).c_str());
        return;
    }
    state.SetLabel("argument: frames in the file");
}
BENCHMARK(BM_RefuseGifOfTooManyFrames)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
