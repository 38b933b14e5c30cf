// Cairo over the layer's pixel surfaces. Included only by the drawing .cpp files of platform/.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/Surface.h"
#include "platform/Types.h"

namespace platform::cairo {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// A Cairo image surface on the same memory as `surface` (null for an empty surface). With `opaque`,
// Cairo reads the pixels as RGB24 and ignores their alpha byte.
SurfacePtr Wrap(Surface& surface, bool opaque = false);
SurfacePtr Wrap(const Surface& surface, bool opaque = false);

// Adds the ellipse inscribed in the box (x, y, w, h) to the path as a sub-path of its own.
void EllipsePath(cairo_t* cr, double x, double y, double w, double h);

// COLORREF (0x00BBGGRR) as an opaque Cairo source colour.
void SetSourceColorRef(cairo_t* cr, COLORREF color);

// Premultiplied 0xAARRGGBB from straight components.
inline uint32_t Premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}
inline uint32_t OpaqueFromColorRef(COLORREF c) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}
// The straight colour of a premultiplied pixel as COLORREF (alpha dropped).
COLORREF ColorRefFromPixel(uint32_t argb);

}  // namespace platform::cairo
