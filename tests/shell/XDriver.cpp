// qv_xdriver: the hands and eyes of the end-to-end script on the test run's X display. It finds the
// program's windows by the process id they carry, waits for them, clicks, scrolls and types through
// XTest as a user's devices would, and keeps screenshots as PNG files.
//
//   qv_xdriver wait <pid> <what> <seconds> [<id>...]
//                                            first mapped window of <pid> that fits <what>, other
//                                            than the ids given: "any", "WxH" (exact size), "w:W"
//                                            (width), "min:W" (width at least) or "ratio:W:H";
//                                            prints "<id> <x> <y> <w> <h>"; exit 1 when none came,
//                                            3 as soon as the process has ended
//   qv_xdriver count <pid> <n> <seconds>     waits until <pid> shows exactly <n> windows
//   qv_xdriver gone <id> <seconds>           waits until the window is no longer mapped
//   qv_xdriver painted <x> <y> <w> <h> <seconds> [<id>]
//                                            waits until the area shows more than blank or black; with
//                                            the window's id, exit 2 once that window has gone (a window
//                                            that ends by itself may go before it is seen painted)
//   qv_xdriver inked <x> <y> <w> <h> <seconds>
//                                            waits until the area shows text or a line: a pixel far
//                                            darker than the area's lightest (a soft gradient of the
//                                            background alone is not)
//   qv_xdriver ink <x> <y> <w> <h>           prints the area's ink (its pixels a third of the scale
//                                            lighter or darker than its commonest colour, as text on
//                                            a dark or a light ground) as "<rrggbb> <height>": the ink's
//                                            colour farthest from the ground and the rows from the first
//                                            to the last holding ink; exit 1 when the area holds none
//   qv_xdriver ink-rows <x> <y> <w> <h>      prints the first and the last row (from the area's top)
//                                            holding that ink (the rows of a text's glyphs: where they
//                                            begin and end); "none" and exit 1 when the area holds none
//   qv_xdriver keyboard <id> <seconds>       waits until the display gives the keyboard to the window
//                                            (keys sent earlier would go where the keyboard was)
//   qv_xdriver click <x> <y> [<count>]       <count> clicks in a row (2: a double click)
//   qv_xdriver move <x> <y>                  the pointer glides the last few pixels, as a hand's does
//   qv_xdriver wheel <x> <y> <notches>       positive: down
//   qv_xdriver scroll-half <x> <y> <bar x> <bar top> <bar bottom> <thumb rrggbb> <seconds>
//                                            turns the wheel at x,y a notch at a time, each once the
//                                            last has moved the thumb (again when it has not moved
//                                            within five seconds), until the thumb, the run of its
//                                            colour in the bar's column, stands half-way down the bar
//   qv_xdriver type <text>                   printable ASCII
//   qv_xdriver key <keysym name>             e.g. Return, Tab, End
//   qv_xdriver chord <keysym name>...        the keys pressed in order and released the other way round,
//                                            e.g. "chord Alt_L Tab" (Alt+Tab)
//   qv_xdriver above <id> <other id> <seconds>
//                                            waits until the window (its window manager's frame) stands
//                                            above the other in the stacking order
//   qv_xdriver transient-for <id>            prints the window the window says it belongs to
//                                            (WM_TRANSIENT_FOR), 0 for none
//   qv_xdriver state <id> <state> <seconds>  waits until the window manager has the window in that
//                                            state: "iconic" or "normal" (WM_STATE), "maximised" (normal,
//                                            and maximised both ways in _NET_WM_STATE) or "unmaximised"
//   qv_xdriver activate <id>                 asks the window manager to bring the window back and
//                                            activate it, as a click on its taskbar entry does
//                                            (_NET_ACTIVE_WINDOW from a pager, wmctrl -i -a)
//   qv_xdriver other <x> <y> <w> <h> <seconds>
//                                            shows a plain window of another program there (prints its
//                                            id) and keeps it for the seconds given or until ended
//   qv_xdriver drag <x1> <y1> <x2> <y2>       presses at the first point, glides to the second, releases
//   qv_xdriver place <id> <x> <y>            asks for the window at a screen point, as another program
//                                            does (xdotool's windowmove; a window manager moves its frame)
//   qv_xdriver pixel <x> <y> <rrggbb> <seconds>   waits until the screen shows the colour there
//                                            ("!rrggbb": until it shows another colour)
//   qv_xdriver shot <x> <y> <w> <h> <file>
//   qv_xdriver picture <w> <h> <rrggbb> <file>
//                                            writes a PNG of one colour (a picture for the program to take)
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/shell/ProgramWindows.h"

namespace {

using Clock = std::chrono::steady_clock;

using Found = guitest::MappedWindow;

Display* g_display = nullptr;

// Tooltips and the pointer's tiny helpers are not windows of the road.
std::vector<Found> WindowsOf(long pid) { return guitest::MappedWindowsOf(g_display, pid, 50, 50); }

bool Fits(const Found& w, const std::string& what) {
    if (what == "any") return true;
    int a = 0, b = 0;
    if (std::sscanf(what.c_str(), "ratio:%d:%d", &a, &b) == 2) {
        return a > 0 && b > 0 && std::abs(w.width * b - w.height * a) <= 4 * a;
    }
    if (std::sscanf(what.c_str(), "w:%d", &a) == 1) return w.width == a;
    if (std::sscanf(what.c_str(), "min:%d", &a) == 1) return w.width >= a;
    if (std::sscanf(what.c_str(), "%dx%d", &a, &b) == 2) return w.width == a && w.height == b;
    return false;
}

template <class Ready>
bool WaitFor(Ready ready, double seconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

std::vector<uint32_t> Grab(int x, int y, int w, int h) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(g_display, DefaultRootWindow(g_display), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return pixels;
}

// Painted: more than one colour, and not mostly the black of a window that has not drawn yet.
bool Painted(const std::vector<uint32_t>& pixels) {
    if (pixels.empty()) return false;
    size_t black = 0;
    bool twoColours = false;
    for (uint32_t p : pixels) {
        if (p == 0) ++black;
        if (p != pixels.front()) twoColours = true;
    }
    return twoColours && black < pixels.size() / 2;
}

int Brightness(uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); }

// The area holds a pixel at least a third of the scale darker than its lightest.
bool Inked(const std::vector<uint32_t>& pixels) {
    int lightest = 0, darkest = 255 * 3;
    for (uint32_t p : pixels) {
        lightest = std::max(lightest, Brightness(p));
        darkest = std::min(darkest, Brightness(p));
    }
    return !pixels.empty() && lightest - darkest >= 255;
}

// The ink of an area `w` wide: its pixels a third of the scale lighter or darker than the area's
// commonest colour (the ground). `colour` is the ink's colour farthest from the ground, `first` and `last` the
// first and the last row holding ink (from the area's top); false without ink.
struct InkFound {
    uint32_t colour = 0;
    int first = -1, last = -1;
};
bool Ink(const std::vector<uint32_t>& pixels, int w, InkFound& ink) {
    std::map<uint32_t, size_t> counts;
    for (uint32_t p : pixels) ++counts[p];
    uint32_t ground = 0;
    size_t most = 0;
    for (const auto& [p, count] : counts) {
        if (count > most) {
            ground = p;
            most = count;
        }
    }
    int farthest = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int distance = std::abs(Brightness(pixels[i]) - Brightness(ground));
        if (distance < 255) continue;
        const int row = static_cast<int>(i) / w;
        if (ink.first < 0) ink.first = row;
        ink.last = row;
        if (distance > farthest) {
            ink.colour = pixels[i];
            farthest = distance;
        }
    }
    return ink.first >= 0;
}

bool SavePng(const std::vector<uint32_t>& pixels, int w, int h, const char* file) {
    if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        std::memcpy(data + y * stride, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                    static_cast<size_t>(w) * 4);
    }
    cairo_surface_mark_dirty(surface);
    bool ok = cairo_surface_write_to_png(surface, file) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// Whether a process has ended: gone, or a zombie that its parent has not waited for yet.
bool Ended(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (!stat) return true;
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    // "<pid> (<name>) <state> ...": the name may hold spaces and brackets, the state follows the last ')'.
    const char* close = std::strrchr(line, ')');
    return n == 0 || (close && close[1] == ' ' && close[2] == 'Z');
}

// Whether the window is mapped and viewable (a window destroyed meanwhile is not).
bool Viewable(Window window) {
    XWindowAttributes attributes;
    XSync(g_display, False);
    XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool mapped = XGetWindowAttributes(g_display, window, &attributes) && attributes.map_state == IsViewable;
    XSync(g_display, False);
    XSetErrorHandler(old);
    return mapped;
}

// The thumb of a scroll bar: the longest run of `colour` in the column x from y0 to y1 (screen
// coordinates); {-1, -1} when the column shows none.
std::pair<int, int> Thumb(int x, int y0, int y1, uint32_t colour) {
    const std::vector<uint32_t> column = Grab(x, y0, 1, y1 - y0 + 1);
    std::pair<int, int> best{-1, -1};
    int start = -1;
    for (int i = 0; i <= static_cast<int>(column.size()); ++i) {
        const bool inside = i < static_cast<int>(column.size()) && column[static_cast<size_t>(i)] == colour;
        if (inside && start < 0) start = i;
        if (!inside && start >= 0) {
            if (best.first < 0 || i - 1 - start > best.second - best.first) best = {y0 + start, y0 + i - 1};
            start = -1;
        }
    }
    return best;
}

void WheelNotch(int x, int y, bool down) {
    XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(g_display, down ? 5 : 4, True, CurrentTime);
    XTestFakeButtonEvent(g_display, down ? 5 : 4, False, CurrentTime);
    XSync(g_display, False);
}

// scroll-half: the wheel a notch at a time until the thumb's middle is at the bar's middle or past it.
bool ScrollHalf(int x, int y, int barX, int barTop, int barBottom, uint32_t thumbColour, double seconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    const int middle = (barTop + barBottom) / 2;
    std::pair<int, int> thumb = Thumb(barX, barTop, barBottom, thumbColour);
    while (Clock::now() < end) {
        if (thumb.first < 0) {
            // Not shown yet: the text is still being laid out.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            thumb = Thumb(barX, barTop, barBottom, thumbColour);
            continue;
        }
        if ((thumb.first + thumb.second) / 2 >= middle) return true;
        WheelNotch(x, y, true);
        const std::pair<int, int> before = thumb;
        WaitFor(
            [&] {
                thumb = Thumb(barX, barTop, barBottom, thumbColour);
                return thumb != before;
            },
            std::min(5.0, std::chrono::duration<double>(end - Clock::now()).count()));
    }
    return false;
}

void Key(KeySym sym) {
    guitest::PressKey(g_display, sym);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The window's ancestor that is a child of the root window: a window manager's frame, or the window
// itself without one.
Window TopOf(Window window) {
    const Window rootWindow = DefaultRootWindow(g_display);
    for (Window w = window;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(g_display, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == rootWindow || parent == 0) return w;
        w = parent;
    }
}

// Whether `window` stands above `other` among the root window's children (bottom first).
bool StandsAbove(Window window, Window other) {
    XSync(g_display, False);
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window a = TopOf(window), b = TopOf(other);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int at = -1, otherAt = -1;
    if (a && b && XQueryTree(g_display, DefaultRootWindow(g_display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            if (children[i] == a) at = static_cast<int>(i);
            if (children[i] == b) otherAt = static_cast<int>(i);
        }
    }
    if (children) XFree(children);
    XSync(g_display, False);
    XSetErrorHandler(previous);
    return at >= 0 && otherAt >= 0 && at > otherAt;
}

// The window manager's state of a window: "iconic", "normal" or "withdrawn" (WM_STATE), and whether it
// is maximised both ways (_NET_WM_STATE).
struct ManagedState {
    std::string state = "withdrawn";
    bool maximised = false;
};

ManagedState ManagedStateOf(Window window) {
    ManagedState managed;
    XSync(g_display, False);
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Atom wmState = XInternAtom(g_display, "WM_STATE", False);
    const std::string state = guitest::WindowProperty(g_display, window, "WM_STATE", wmState, 1);
    if (state.size() >= sizeof(long)) {
        const long value = *reinterpret_cast<const long*>(state.data());
        managed.state = value == 3 ? "iconic" : value == 1 ? "normal" : "withdrawn";
    }
    const std::string atoms = guitest::WindowProperty(g_display, window, "_NET_WM_STATE", XA_ATOM, 32);
    bool vertical = false, horizontal = false;
    for (size_t at = 0; at + sizeof(long) <= atoms.size(); at += sizeof(long)) {
        const Atom atom = static_cast<Atom>(*reinterpret_cast<const long*>(atoms.data() + at));
        vertical = vertical || atom == XInternAtom(g_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        horizontal = horizontal || atom == XInternAtom(g_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    }
    managed.maximised = vertical && horizontal;
    XSync(g_display, False);
    XSetErrorHandler(previous);
    return managed;
}

bool InState(Window window, const std::string& wanted) {
    const ManagedState managed = ManagedStateOf(window);
    if (wanted == "maximised") return managed.state == "normal" && managed.maximised;
    if (wanted == "unmaximised") return managed.state == "normal" && !managed.maximised;
    return managed.state == wanted;
}

// What a taskbar does when its entry of the window is clicked: asks the window manager to activate it
// (which brings a minimised window back).
void Activate(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(g_display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(g_display, DefaultRootWindow(g_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(g_display, False);
}

// A window of another program: what the user switches to with Alt+Tab.
int OtherProgram(int x, int y, int w, int h, double seconds) {
    const int screen = DefaultScreen(g_display);
    const Window window = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), x, y, static_cast<unsigned>(w),
                                              static_cast<unsigned>(h), 0, BlackPixel(g_display, screen), 0x808080);
    XStoreName(g_display, window, "another program");
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(g_display, window, &hints);
    XWMHints wmHints{};
    wmHints.flags = InputHint;
    wmHints.input = True;
    XSetWMHints(g_display, window, &wmHints);
    XMapWindow(g_display, window);
    XSync(g_display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < end) {
        while (XPending(g_display)) {
            XEvent event;
            XNextEvent(g_display, &event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XDestroyWindow(g_display, window);
    XSync(g_display, False);
    return 0;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: qv_xdriver wait|count|gone|painted|inked|ink-rows|keyboard|click|move|wheel|scroll-half|type|key|chord|"
        "above|transient-for|state|activate|other|drag|place|pixel|shot|picture ... (see the source)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fprintf(stderr, "qv_xdriver: no X display\n");
        return 2;
    }
    const std::string command = argv[1];
    auto arg = [&](int i) { return i < argc ? std::atol(argv[i]) : 0L; };
    int result = 0;
    if (command == "wait" && argc >= 5) {
        std::vector<Window> others;
        for (int i = 5; i < argc; ++i) others.push_back(static_cast<Window>(std::strtoul(argv[i], nullptr, 10)));
        Found hit;
        bool ended = false;
        bool ok = WaitFor(
            [&] {
                if ((ended = Ended(static_cast<pid_t>(arg(2))))) return true;
                for (const Found& w : WindowsOf(arg(2))) {
                    if (std::find(others.begin(), others.end(), w.window) != others.end()) continue;
                    if (Fits(w, argv[3])) {
                        hit = w;
                        return true;
                    }
                }
                return false;
            },
            std::atof(argv[4]));
        if (ok && !ended) std::printf("%lu %d %d %d %d\n", hit.window, hit.x, hit.y, hit.width, hit.height);
        result = ended ? 3 : ok ? 0 : 1;
    } else if (command == "count" && argc == 5) {
        result = WaitFor([&] { return WindowsOf(arg(2)).size() == static_cast<size_t>(arg(3)); }, std::atof(argv[4]))
                     ? 0
                     : 1;
    } else if (command == "gone" && argc == 4) {
        const Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 10));
        result = WaitFor([&] { return !Viewable(window); }, std::atof(argv[3])) ? 0 : 1;
    } else if (command == "painted" && (argc == 7 || argc == 8)) {
        const Window window = argc == 8 ? static_cast<Window>(std::strtoul(argv[7], nullptr, 10)) : 0;
        bool gone = false;
        result = WaitFor(
                     [&] {
                         if (Painted(Grab(arg(2), arg(3), arg(4), arg(5)))) return true;
                         gone = window != 0 && !Viewable(window);
                         return gone;
                     },
                     std::atof(argv[6]))
                     ? (gone ? 2 : 0)
                     : 1;
    } else if (command == "inked" && argc == 7) {
        result = WaitFor([&] { return Inked(Grab(arg(2), arg(3), arg(4), arg(5))); }, std::atof(argv[6])) ? 0 : 1;
    } else if ((command == "ink" || command == "ink-rows") && argc == 6) {
        InkFound ink;
        result = Ink(Grab(arg(2), arg(3), arg(4), arg(5)), static_cast<int>(arg(4)), ink) ? 0 : 1;
        if (command == "ink" && result == 0)
            std::printf("%06X %d\n", ink.colour, ink.last - ink.first + 1);
        else if (command == "ink-rows" && result == 0)
            std::printf("%d %d\n", ink.first, ink.last);
        else if (command == "ink-rows")
            std::printf("none\n");
    } else if (command == "keyboard" && argc == 4) {
        const Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 10));
        result = WaitFor([&] { return guitest::KeyboardIsIn(g_display, window); }, std::atof(argv[3])) ? 0 : 1;
    } else if (command == "click" && (argc == 4 || argc == 5)) {
        XTestFakeMotionEvent(g_display, -1, arg(2), arg(3), CurrentTime);
        const long count = argc == 5 ? std::max(arg(4), 1L) : 1L;
        for (long i = 0; i < count; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
            XTestFakeButtonEvent(g_display, 1, True, CurrentTime);
            XTestFakeButtonEvent(g_display, 1, False, CurrentTime);
            XSync(g_display, False);
        }
    } else if (command == "move" && argc == 4) {
        for (int step = 8; step >= 0; step -= 2) {
            XTestFakeMotionEvent(g_display, -1, arg(2) - step, arg(3), CurrentTime);
            XSync(g_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    } else if (command == "wheel" && argc == 5) {
        XTestFakeMotionEvent(g_display, -1, arg(2), arg(3), CurrentTime);
        const long notches = arg(4);
        const unsigned button = notches > 0 ? 5 : 4;
        for (long i = 0; i < std::labs(notches); ++i) {
            XTestFakeButtonEvent(g_display, button, True, CurrentTime);
            XTestFakeButtonEvent(g_display, button, False, CurrentTime);
            XSync(g_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else if (command == "scroll-half" && argc == 9) {
        result = ScrollHalf(static_cast<int>(arg(2)), static_cast<int>(arg(3)), static_cast<int>(arg(4)),
                            static_cast<int>(arg(5)), static_cast<int>(arg(6)),
                            static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 16)), std::atof(argv[8]))
                     ? 0
                     : 1;
    } else if (command == "type" && argc == 3) {
        for (const char* c = argv[2]; *c; ++c) {
            if (*c < 0x20 || *c > 0x7E) return Usage();
            Key(static_cast<KeySym>(*c));  // printable ASCII keysyms are the characters themselves
        }
    } else if (command == "key" && argc == 3) {
        KeySym sym = XStringToKeysym(argv[2]);
        if (sym == NoSymbol) return Usage();
        Key(sym);
    } else if (command == "chord" && argc >= 3) {
        std::vector<KeyCode> codes;
        for (int i = 2; i < argc; ++i) {
            const KeySym sym = XStringToKeysym(argv[i]);
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(g_display, sym);
            if (!code) return Usage();
            codes.push_back(code);
        }
        for (KeyCode code : codes) {
            XTestFakeKeyEvent(g_display, code, True, CurrentTime);
            XSync(g_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            XTestFakeKeyEvent(g_display, *it, False, CurrentTime);
            XSync(g_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else if (command == "above" && argc == 5) {
        const Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 10));
        const Window other = static_cast<Window>(std::strtoul(argv[3], nullptr, 10));
        result = WaitFor([&] { return StandsAbove(window, other); }, std::atof(argv[4])) ? 0 : 1;
    } else if (command == "transient-for" && argc == 3) {
        Window owner = 0;
        XSync(g_display, False);
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!XGetTransientForHint(g_display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)), &owner))
            owner = 0;
        XSync(g_display, False);
        XSetErrorHandler(previous);
        std::printf("%lu\n", owner);
    } else if (command == "state" && argc == 5) {
        const Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 10));
        const std::string wanted = argv[3];
        result = WaitFor([&] { return InState(window, wanted); }, std::atof(argv[4])) ? 0 : 1;
        if (result != 0) {
            const ManagedState managed = ManagedStateOf(window);
            std::fprintf(stderr, "qv_xdriver: window %lu is %s%s, not %s\n", window, managed.state.c_str(),
                         managed.maximised ? " and maximised" : "", wanted.c_str());
        }
    } else if (command == "activate" && argc == 3) {
        Activate(static_cast<Window>(std::strtoul(argv[2], nullptr, 10)));
    } else if (command == "other" && argc == 7) {
        result = OtherProgram(static_cast<int>(arg(2)), static_cast<int>(arg(3)), static_cast<int>(arg(4)),
                              static_cast<int>(arg(5)), std::atof(argv[6]));
    } else if (command == "drag" && argc == 6) {
        XTestFakeMotionEvent(g_display, -1, arg(2), arg(3), CurrentTime);
        XTestFakeButtonEvent(g_display, 1, True, CurrentTime);
        XSync(g_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int step = 1; step <= 10; ++step) {
            XTestFakeMotionEvent(g_display, -1, arg(2) + (arg(4) - arg(2)) * step / 10,
                                 arg(3) + (arg(5) - arg(3)) * step / 10, CurrentTime);
            XSync(g_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        XTestFakeButtonEvent(g_display, 1, False, CurrentTime);
        XSync(g_display, False);
    } else if (command == "place" && argc == 5) {
        XMoveWindow(g_display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)), static_cast<int>(arg(3)),
                    static_cast<int>(arg(4)));
        XSync(g_display, False);
    } else if (command == "pixel" && argc == 6) {
        const bool other = argv[4][0] == '!';
        const uint32_t colour = static_cast<uint32_t>(std::strtoul(argv[4] + (other ? 1 : 0), nullptr, 16));
        result = WaitFor(
                     [&] {
                         const std::vector<uint32_t> pixel = Grab(arg(2), arg(3), 1, 1);
                         return !pixel.empty() && (pixel[0] == colour) != other;
                     },
                     std::atof(argv[5]))
                     ? 0
                     : 1;
    } else if (command == "shot" && argc == 7) {
        const int w = static_cast<int>(arg(4)), h = static_cast<int>(arg(5));
        result = SavePng(Grab(arg(2), arg(3), w, h), w, h, argv[6]) ? 0 : 1;
    } else if (command == "picture" && argc == 6 && arg(2) > 0 && arg(3) > 0) {
        const int w = static_cast<int>(arg(2)), h = static_cast<int>(arg(3));
        const auto colour = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 16));
        result = SavePng(std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), colour), w, h, argv[5])
                     ? 0
                     : 1;
    } else {
        result = Usage();
    }
    XCloseDisplay(g_display);
    return result;
}
