// The mapped top-level windows of a process on the X display, found by the process id that every
// window of the program carries (_NET_WM_PID): what the program's GUI tests and the end-to-end
// driver look for. Include it after the project's headers: Xlib's macros clash with the layer's.
#pragma once

#include <string>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace guitest {

struct MappedWindow {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// A property of a window as bytes: `count` items of `type` from its start; empty when the window has
// no such property.
inline std::string WindowProperty(Display* display, Window window, const char* name, Atom type, long count) {
    Atom actualType;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, type, &actualType,
                           &format, &items, &after, &data) != Success ||
        !data) {
        return std::string();
    }
    // Xlib hands 32-bit items as longs.
    const size_t size = format == 32 ? items * sizeof(long) : format == 16 ? items * 2 : items;
    std::string bytes(reinterpret_cast<char*>(data), size);
    XFree(data);
    return bytes;
}

// The process that owns a window (_NET_WM_PID), 0 when it names none.
inline long WindowOwner(Display* display, Window window) {
    const std::string pid = WindowProperty(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    return pid.size() >= sizeof(long) ? *reinterpret_cast<const long*>(pid.data()) : 0;
}

// The title of a window as the program set it (_NET_WM_NAME, UTF-8); empty when it has none.
inline std::string WindowTitle(Display* display, Window window) {
    return WindowProperty(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), 1024);
}

// One key pressed and released through XTest, with Shift when the key's symbol is on its second
// level (upper-case letters, shifted symbols).
inline void PressKey(Display* display, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (!code) return;
    const bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym;
    const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    XSync(display, False);
}

// The viewable top-level windows owned by `pid` and wider than `minWidth` and taller than `minHeight`
// pixels (the pointer's small helper windows are no windows of the program's road), with their places
// on the screen. Without a window manager they are children of the root window; a window manager
// puts each into a frame of its own, a child of the root window, so a frame's children are looked at
// too.
inline std::vector<MappedWindow> MappedWindowsOf(Display* display, long pid, int minWidth, int minHeight) {
    std::vector<MappedWindow> found;
    const Window rootWindow = DefaultRootWindow(display);
    // A window may go while it is looked at: the X errors that causes are ignored for the look's
    // duration instead of ending the process.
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
    auto consider = [&](Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
        if (WindowOwner(display, window) != pid) return false;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, window, rootWindow, 0, 0, &x, &y, &child);
        if (attributes.width > minWidth && attributes.height > minHeight) {
            found.push_back({window, x, y, attributes.width, attributes.height});
        }
        return true;
    };
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, rootWindow, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        if (consider(children[i])) continue;
        Window frameRoot, frameParent, *inner = nullptr;
        unsigned innerCount = 0;
        if (WindowOwner(display, children[i]) != 0 ||
            !XQueryTree(display, children[i], &frameRoot, &frameParent, &inner, &innerCount)) {
            continue;
        }
        for (unsigned j = 0; j < innerCount; ++j) consider(inner[j]);
        if (inner) XFree(inner);
    }
    if (children) XFree(children);
    return found;
}

// Whether the X server's keyboard focus is on `window` or a window inside it (GDK puts it on a small
// window of its own inside the top-level one when a window manager hands it over).
inline bool KeyboardIsIn(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window rootWindow = DefaultRootWindow(display);
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    bool inside = false;
    for (Window w = focus; w > PointerRoot && w != rootWindow && !inside;) {
        inside = w == window;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        w = parent;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return inside;
}

}  // namespace guitest
