// The mapped top-level windows of a process on the X display, found by the process id that every
// window of the program carries (_NET_WM_PID): what the program's GUI tests and the end-to-end
// driver look for. Include it after the project's headers: Xlib's macros clash with the layer's.
#pragma once

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace guitest {

struct MappedWindow {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The viewable children of the root window owned by `pid` and wider than `minWidth` and taller than
// `minHeight` pixels (the pointer's small helper windows are no windows of the program's road). A
// window that goes while it is looked at is passed over: the X errors that causes are ignored for the
// look's duration instead of ending the process.
inline std::vector<MappedWindow> MappedWindowsOf(Display* display, long pid, int minWidth, int minHeight) {
    std::vector<MappedWindow> found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    struct RestoreHandler {
        Display* display;
        XErrorHandler previous;
        ~RestoreHandler() {
            XSync(display, False);
            XSetErrorHandler(previous);
        }
    } restore{display, previous};
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) != Success ||
            !data) {
            continue;
        }
        const long owner = *reinterpret_cast<long*>(data);
        XFree(data);
        if (owner == pid && attributes.width > minWidth && attributes.height > minHeight) {
            found.push_back({children[i], attributes.x, attributes.y, attributes.width, attributes.height});
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace guitest
