// What the gtk backend asks of the X server itself: where the keyboard focus is now, and what the window
// manager supports (no X or GTK header here: the types are only named, so Xlib's macros stay out of
// the code that includes it).
#pragma once

#include <vector>

struct _GdkDisplay;
struct _GdkScreen;
struct _GdkWindow;

namespace platform::window::x11 {

// The server's focus as of now, compared with the program's top-level windows.
struct ServerFocus {
    enum class Kind {
        Unknown,    // the keyboard follows the pointer (PointerRoot): the server names no window
        Elsewhere,  // no window of the program's holds it (another program's, the root window, none)
        Ours,       // `index` of the windows given, or a window inside it
    };
    Kind kind = Kind::Unknown;
    int index = -1;
};

// Asks the server (a round trip) which window holds the keyboard focus now.
ServerFocus QueryServerFocus(_GdkDisplay* display, const std::vector<_GdkWindow*>& windows);

// Whether a window manager runs that maximises windows on request (_NET_WM_STATE_MAXIMIZED_VERT).
bool ManagerMaximizes(_GdkScreen* screen);

}  // namespace platform::window::x11
