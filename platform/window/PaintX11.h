// Putting a window's pixels on the X server for the gtk backend (no X or GTK header here, as for
// ServerFocusX11.h).
#pragma once

typedef struct _cairo cairo_t;
typedef struct _GdkWindow GdkWindow;

namespace platform {
class Surface;
}

namespace platform::window::x11 {

// Copies `image` (placed at the origin of `cr`'s user space) to the X drawable behind `cr` for the
// area `cr` is clipped to, with plain PutImage requests. Returns false, having drawn nothing, when it
// does not apply (another kind of target, a visual other than 24-bit TrueColor, a clip that is not
// whole-pixel rectangles, a transform other than whole-pixel moves); the caller then paints with cairo.
//
// Why: cairo uploads an image through shared memory: it keeps segments as large as the window for
// later uploads (two pictures of a maximised window the program would hold besides its own), and, to
// learn when the server has read a segment, sends itself a marker event at the next upload, which
// wakes the program once more for every paint. Over a local connection the pixels cost a copy into
// the socket, and nothing is kept.
bool PutImage(cairo_t* cr, const Surface& image);

// Copies the rectangle (x, y, width, height) of `image` straight onto the X window behind
// `window` (a native top-level GDK window), moved by (moveX, moveY), with a plain PutImage request, when
// the rectangle is small, the window is viewable at scale 1 and its visual takes the pixels as they are
// (24-bit TrueColor). Returns false, having drawn nothing, otherwise; the caller then has GTK draw it.
//
// Why: GTK draws a queued change in its next frame, through a buffer of its own and two passes of the
// main loop; for the clock's text each second that machinery cost as much as all of the program's own
// work at rest.
bool PutSmallImageOnWindow(GdkWindow* window, const Surface& image, int x, int y, int width, int height, int moveX,
                           int moveY);

}  // namespace platform::window::x11
