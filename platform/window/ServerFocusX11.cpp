// The server's keyboard focus for the gtk backend: GDK reports focus changes as the events arrive,
// which may be well after later requests moved the keyboard again; the server's answer is the present.
#include "platform/window/ServerFocusX11.h"

#include <gdk/gdkx.h>

namespace platform::window::x11 {

ServerFocus QueryServerFocus(GdkDisplay* display, const std::vector<GdkWindow*>& windows) {
    ServerFocus result;
    if (!display || !GDK_IS_X11_DISPLAY(display)) return result;
    ::Display* x = GDK_DISPLAY_XDISPLAY(display);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    if (focus == PointerRoot) return result;
    result.kind = ServerFocus::Kind::Elsewhere;
    if (focus == None) return result;
    std::vector<::Window> ours;
    ours.reserve(windows.size());
    for (GdkWindow* w : windows) ours.push_back(w ? GDK_WINDOW_XID(w) : 0);
    // The focus may sit in a window inside a top-level one: its ancestors are looked at up to the root.
    // A window destroyed meanwhile ends the walk (its error is ignored).
    gdk_x11_display_error_trap_push(display);
    const ::Window root = DefaultRootWindow(x);
    for (::Window w = focus; w && w != root;) {
        for (size_t i = 0; i < ours.size(); ++i) {
            if (ours[i] == w) {
                result.kind = ServerFocus::Kind::Ours;
                result.index = static_cast<int>(i);
                gdk_x11_display_error_trap_pop_ignored(display);
                return result;
            }
        }
        ::Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, w, &rootOut, &parent, &children, &count)) break;
        if (children) XFree(children);
        w = parent;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return result;
}

bool ManagerMaximizes(GdkScreen* screen) {
    return screen && GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
}

}  // namespace platform::window::x11
