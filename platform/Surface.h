// A pixel surface: 32-bit premultiplied ARGB in native byte order (Cairo's ARGB32 layout), rows top
// down. Windows' backing stores, bitmaps and DIB sections all keep their pixels in one of these, so
// drawing (Cairo wraps the same memory) and the backends (which show it) share it without copies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace platform {

class Surface {
public:
    // The most pixels a picture of the layer holds (1 GiB). Sizes come from skins, settings and
    // picture files: a bitmap larger than this is refused, as GDI refuses one it cannot allocate.
    static constexpr int64_t kMaxPixels = int64_t{1} << 28;
    static bool SizeAllowed(int64_t width, int64_t height) {
        return width >= 0 && height >= 0 && width <= kMaxPixels && height <= kMaxPixels && width * height <= kMaxPixels;
    }

    Surface() = default;
    Surface(int width, int height) { Resize(width, height); }
    Surface(const Surface& other) { *this = other; }
    Surface(Surface&& other) noexcept = default;
    Surface& operator=(Surface&& other) noexcept = default;
    Surface& operator=(const Surface& other) {
        if (this == &other) return *this;
        Resize(other.width_, other.height_);
        if (Count() != 0) std::memcpy(pixels_.get(), other.pixels_.get(), Count() * sizeof(uint32_t));
        return *this;
    }

    // Reallocates to the new size; the content is cleared to transparent black. The pixels come zeroed
    // from the allocator (a large picture's pages are only touched as it is drawn), so a picture of
    // millions of pixels is not written once over just to clear it.
    void Resize(int width, int height) {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        pixels_.reset();
        const size_t count = Count();
        if (count == 0) return;
        pixels_.reset(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
        if (!pixels_) {
            width_ = height_ = 0;
            throw std::bad_alloc();
        }
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return width_ * 4; }  // bytes per row
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    uint32_t* Data() { return pixels_.get(); }
    const uint32_t* Data() const { return pixels_.get(); }
    uint32_t* Row(int y) { return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    const uint32_t* Row(int y) const { return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    // Pixel at (x, y) as 0xAARRGGBB (premultiplied); 0 outside the surface.
    uint32_t Pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        return Row(y)[x];
    }
    void SetPixel(int x, int y, uint32_t argb) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        Row(y)[x] = argb;
    }
    void Fill(uint32_t argb) { std::fill_n(pixels_.get(), Count(), argb); }

private:
    struct FreePixels {
        void operator()(uint32_t* pixels) const { std::free(pixels); }
    };
    size_t Count() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }

    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<uint32_t[], FreePixels> pixels_;
};

}  // namespace platform
