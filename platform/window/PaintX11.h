// Putting a window's pixels on the X server for the gtk backend (no X or GTK header here, as for
// ServerFocusX11.h).
#pragma once

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkWindow GdkWindow;

namespace platform::window::x11 {

// Copies `image` (an ARGB32 image surface placed at the origin of `cr`'s user space) to the X drawable
// behind `cr` for the area `cr` is clipped to, with a plain PutImage request, when that area is small.
// Returns false, having drawn nothing, when it does not apply (another kind of target, a visual other
// than 24-bit TrueColor, a clip that is not rectangles, a transform other than whole-pixel moves, a
// large area); the caller then paints with cairo.
//
// Why: cairo uploads an image through shared memory and, to learn when the server has read a
// segment, sends itself a marker event at the next upload, which wakes the program once more for every
// paint. A clock that repaints its text each second would wake the program twice a second at rest;
// a few kilobytes sent over the connection cost less than that wake-up.
bool PutSmallImage(cairo_t* cr, cairo_surface_t* image);

// Copies the rectangle (x, y, width, height) of `image` (ARGB32) straight onto the X window behind
// `window` (a native top-level GDK window), moved by (moveX, moveY), with a plain PutImage request, when
// the rectangle is small, the window is viewable at scale 1 and its visual takes the pixels as they are
// (24-bit TrueColor). Returns false, having drawn nothing, otherwise; the caller then has GTK draw it.
//
// Why: GTK draws a queued change in its next frame, through a buffer of its own and two passes of the
// main loop; for the clock's text each second that machinery cost as much as all of the program's own
// work at rest.
bool PutSmallImageOnWindow(GdkWindow* window, cairo_surface_t* image, int x, int y, int width, int height, int moveX,
                           int moveY);

}  // namespace platform::window::x11
