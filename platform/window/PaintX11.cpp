#include "platform/window/PaintX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace platform::window::x11 {

namespace {

// Up to this many bytes of pixels go over the connection; a larger area is cairo's to upload.
constexpr double kMostDirectBytes = 64 * 1024;

bool IsWhole(double v) { return std::floor(v) == v; }

}  // namespace

bool PutSmallImage(cairo_t* cr, cairo_surface_t* image) {
    if (!cr || !image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    if (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) return false;
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB) return false;
    ::Display* display = cairo_xlib_surface_get_display(target);
    ::Visual* visual = cairo_xlib_surface_get_visual(target);
    // The image's 32-bit pixels are 0xAARRGGBB in the machine's order: a 24-bit TrueColor drawable of
    // a server with the same byte order takes them as they are and ignores the top byte.
    if (!display || !visual || cairo_xlib_surface_get_depth(target) != 24 || visual->c_class != TrueColor ||
        visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
        ImageByteOrder(display) != (std::endian::native == std::endian::little ? LSBFirst : MSBFirst))
        return false;

    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !IsWhole(m.x0 + offsetX) || !IsWhole(m.y0 + offsetY))
        return false;

    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    if (clip->status != CAIRO_STATUS_SUCCESS) {
        cairo_rectangle_list_destroy(clip);
        return false;
    }
    const int imageWidth = cairo_image_surface_get_width(image);
    const int imageHeight = cairo_image_surface_get_height(image);
    const int targetWidth = cairo_xlib_surface_get_width(target);
    const int targetHeight = cairo_xlib_surface_get_height(target);
    const int moveX = static_cast<int>(m.x0 + offsetX), moveY = static_cast<int>(m.y0 + offsetY);
    struct Piece {
        int x, y, width, height;  // in the image; the drawable's are moved by (moveX, moveY)
    };
    Piece pieces[16];
    int count = 0;
    double bytes = 0;
    bool fits = clip->num_rectangles <= static_cast<int>(std::size(pieces));
    for (int i = 0; fits && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        if (!IsWhole(r.x) || !IsWhole(r.y) || !IsWhole(r.width) || !IsWhole(r.height)) {
            fits = false;
            break;
        }
        // The part of the clip rectangle that both the image and the drawable cover.
        int left = std::max({static_cast<int>(r.x), 0, -moveX});
        int top = std::max({static_cast<int>(r.y), 0, -moveY});
        int right = std::min({static_cast<int>(r.x + r.width), imageWidth, targetWidth - moveX});
        int bottom = std::min({static_cast<int>(r.y + r.height), imageHeight, targetHeight - moveY});
        if (right <= left || bottom <= top) continue;
        pieces[count++] = Piece{left, top, right - left, bottom - top};
        bytes += 4.0 * (right - left) * (bottom - top);
        if (bytes > kMostDirectBytes) fits = false;
    }
    cairo_rectangle_list_destroy(clip);
    if (!fits) return false;

    cairo_surface_flush(image);
    cairo_surface_flush(target);
    XImage* ximage =
        XCreateImage(display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(cairo_image_surface_get_data(image)),
                     static_cast<unsigned>(imageWidth), static_cast<unsigned>(imageHeight), 32,
                     cairo_image_surface_get_stride(image));
    if (!ximage) return false;
    const ::Drawable drawable = cairo_xlib_surface_get_drawable(target);
    GC gc = XCreateGC(display, drawable, 0, nullptr);
    for (int i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        XPutImage(display, drawable, gc, ximage, p.x, p.y, p.x + moveX, p.y + moveY, static_cast<unsigned>(p.width),
                  static_cast<unsigned>(p.height));
    }
    XFreeGC(display, gc);
    ximage->data = nullptr;  // the image surface's pixels, not the XImage's to free
    XDestroyImage(ximage);
    cairo_surface_mark_dirty(target);
    return true;
}

}  // namespace platform::window::x11
