#include "platform/window/PaintX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace platform::window::x11 {

namespace {

// Up to this many bytes of pixels go over the connection; a larger area is cairo's to upload.
constexpr double kMostDirectBytes = 64 * 1024;

bool IsWhole(double v) { return std::floor(v) == v; }

// The image's 32-bit pixels are 0xAARRGGBB in the machine's order: a 24-bit TrueColor drawable of a
// server with the same byte order takes them as they are and ignores the top byte.
bool TakesImagePixels(::Display* display, const ::Visual* visual, int depth) {
    return display && visual && depth == 24 && visual->c_class == TrueColor && visual->red_mask == 0xff0000 &&
           visual->green_mask == 0xff00 && visual->blue_mask == 0xff &&
           ImageByteOrder(display) == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
}

struct Piece {
    int x, y, width, height;  // in the image; the drawable's are moved by (moveX, moveY)
};

// Sends the pieces of `image` to `drawable` with one PutImage request each.
bool PutPieces(::Display* display, ::Drawable drawable, ::Visual* visual, cairo_surface_t* image, const Piece* pieces,
               int count, int moveX, int moveY) {
    cairo_surface_flush(image);
    XImage* ximage = XCreateImage(
        display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(cairo_image_surface_get_data(image)),
        static_cast<unsigned>(cairo_image_surface_get_width(image)),
        static_cast<unsigned>(cairo_image_surface_get_height(image)), 32, cairo_image_surface_get_stride(image));
    if (!ximage) return false;
    GC gc = XCreateGC(display, drawable, 0, nullptr);
    for (int i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        XPutImage(display, drawable, gc, ximage, p.x, p.y, p.x + moveX, p.y + moveY, static_cast<unsigned>(p.width),
                  static_cast<unsigned>(p.height));
    }
    XFreeGC(display, gc);
    ximage->data = nullptr;  // the image surface's pixels, not the XImage's to free
    XDestroyImage(ximage);
    return true;
}

bool IsArgbImage(cairo_surface_t* image) {
    return image && cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
}

}  // namespace

bool PutSmallImage(cairo_t* cr, cairo_surface_t* image) {
    if (!cr || !IsArgbImage(image)) return false;
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB) return false;
    ::Display* display = cairo_xlib_surface_get_display(target);
    ::Visual* visual = cairo_xlib_surface_get_visual(target);
    if (!TakesImagePixels(display, visual, cairo_xlib_surface_get_depth(target))) return false;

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

    cairo_surface_flush(target);
    if (!PutPieces(display, cairo_xlib_surface_get_drawable(target), visual, image, pieces, count, moveX, moveY))
        return false;
    cairo_surface_mark_dirty(target);
    return true;
}

bool PutSmallImageOnWindow(GdkWindow* window, cairo_surface_t* image, int x, int y, int width, int height, int moveX,
                           int moveY) {
    if (!window || !GDK_IS_X11_WINDOW(window) || !IsArgbImage(image) || !gdk_window_is_viewable(window) ||
        gdk_window_get_scale_factor(window) != 1)
        return false;
    // Only what the image holds; the server clips what falls outside the window.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, cairo_image_surface_get_width(image));
    const int bottom = std::min(y + height, cairo_image_surface_get_height(image));
    if (right <= left || bottom <= top) return true;
    if (4.0 * (right - left) * (bottom - top) > kMostDirectBytes) return false;
    GdkVisual* gdkVisual = gdk_window_get_visual(window);
    ::Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
    ::Visual* visual = gdkVisual ? gdk_x11_visual_get_xvisual(gdkVisual) : nullptr;
    if (!gdkVisual || !TakesImagePixels(display, visual, gdk_visual_get_depth(gdkVisual))) return false;
    const Piece piece{left, top, right - left, bottom - top};
    if (!PutPieces(display, gdk_x11_window_get_xid(window), visual, image, &piece, 1, moveX, moveY)) return false;
    XFlush(display);
    return true;
}

}  // namespace platform::window::x11
