#include "platform/window/PaintX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "platform/Surface.h"

namespace platform::window::x11 {

namespace {

// Up to this many bytes of pixels go straight onto the window; a larger change is GTK's to draw.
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

// Sends the pieces of `image` to `drawable` with one PutImage request each (Xlib splits a piece that
// is larger than a request).
bool PutPieces(::Display* display, ::Drawable drawable, ::Visual* visual, const Surface& image,
               const std::vector<Piece>& pieces, int moveX, int moveY) {
    XImage* ximage =
        XCreateImage(display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(const_cast<uint32_t*>(image.Data())),
                     static_cast<unsigned>(image.Width()), static_cast<unsigned>(image.Height()), 32, image.Stride());
    if (!ximage) return false;
    GC gc = XCreateGC(display, drawable, 0, nullptr);
    for (const Piece& p : pieces) {
        XPutImage(display, drawable, gc, ximage, p.x, p.y, p.x + moveX, p.y + moveY, static_cast<unsigned>(p.width),
                  static_cast<unsigned>(p.height));
    }
    XFreeGC(display, gc);
    ximage->data = nullptr;  // the surface's pixels, not the XImage's to free
    XDestroyImage(ximage);
    return true;
}

}  // namespace

bool PutImage(cairo_t* cr, const Surface& image) {
    if (!cr || image.IsEmpty()) return false;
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
    const int targetWidth = cairo_xlib_surface_get_width(target);
    const int targetHeight = cairo_xlib_surface_get_height(target);
    const int moveX = static_cast<int>(m.x0 + offsetX), moveY = static_cast<int>(m.y0 + offsetY);
    std::vector<Piece> pieces;
    bool whole = true;
    for (int i = 0; whole && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        if (!IsWhole(r.x) || !IsWhole(r.y) || !IsWhole(r.width) || !IsWhole(r.height)) {
            whole = false;
            break;
        }
        // The part of the clip rectangle that both the image and the drawable cover.
        int left = std::max({static_cast<int>(r.x), 0, -moveX});
        int top = std::max({static_cast<int>(r.y), 0, -moveY});
        int right = std::min({static_cast<int>(r.x + r.width), image.Width(), targetWidth - moveX});
        int bottom = std::min({static_cast<int>(r.y + r.height), image.Height(), targetHeight - moveY});
        if (right <= left || bottom <= top) continue;
        pieces.push_back(Piece{left, top, right - left, bottom - top});
    }
    cairo_rectangle_list_destroy(clip);
    if (!whole) return false;

    cairo_surface_flush(target);
    if (!PutPieces(display, cairo_xlib_surface_get_drawable(target), visual, image, pieces, moveX, moveY)) return false;
    cairo_surface_mark_dirty(target);
    return true;
}

bool PutSmallImageOnWindow(GdkWindow* window, const Surface& image, int x, int y, int width, int height, int moveX,
                           int moveY) {
    if (!window || !GDK_IS_X11_WINDOW(window) || image.IsEmpty() || !gdk_window_is_viewable(window) ||
        gdk_window_get_scale_factor(window) != 1)
        return false;
    // Only what the image holds; the server clips what falls outside the window.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, image.Width());
    const int bottom = std::min(y + height, image.Height());
    if (right <= left || bottom <= top) return true;
    if (4.0 * (right - left) * (bottom - top) > kMostDirectBytes) return false;
    GdkVisual* gdkVisual = gdk_window_get_visual(window);
    ::Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
    ::Visual* visual = gdkVisual ? gdk_x11_visual_get_xvisual(gdkVisual) : nullptr;
    if (!gdkVisual || !TakesImagePixels(display, visual, gdk_visual_get_depth(gdkVisual))) return false;
    if (!PutPieces(display, gdk_x11_window_get_xid(window), visual, image,
                   {Piece{left, top, right - left, bottom - top}}, moveX, moveY))
        return false;
    XFlush(display);
    return true;
}

}  // namespace platform::window::x11
