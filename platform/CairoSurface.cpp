/*
 * Lends surface pixels to Cairo and converts shapes and colours between the two sides.
 */
#include "platform/internal/CairoSurface.h"

#include <algorithm>
#include <cmath>

namespace platform::cairo {

// No pixels are copied, so the surface's memory must outlive the returned pointer. With opaque
// set, Cairo ignores the top byte of each pixel. An empty surface gives null.
SurfacePtr Wrap(Surface& surface, bool opaque) {
    if (surface.IsEmpty()) return nullptr;
    return SurfacePtr(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(surface.Data()),
                                                          opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                          surface.Width(), surface.Height(), surface.Stride()));
}

SurfacePtr Wrap(const Surface& surface, bool opaque) {
    // Cairo only reads a surface used as a source; it takes the memory as mutable all the same.
    return Wrap(const_cast<Surface&>(surface), opaque);
}

void EllipsePath(cairo_t* cr, double x, double y, double w, double h) {
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restoring the matrix before any stroke keeps the pen from being stretched with the circle;
    // the path keeps its shape.
    cairo_restore(cr);
}

void SetSourceColorRef(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

COLORREF ColorRefFromPixel(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 0) return 0;
    // Undoes premultiplied alpha with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128.
    // The cap handles a channel larger than its alpha.
    auto un = [a](uint32_t c) { return static_cast<int>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return RGB(un((argb >> 16) & 0xFF), un((argb >> 8) & 0xFF), un(argb & 0xFF));
}

}  // namespace platform::cairo
