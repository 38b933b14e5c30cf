// The GTK 3 backend on X11. A top-level window of the core is an undecorated GtkWindow whose content
// is a drawing area showing the window's presented pixels, with a GtkFixed over it for native child
// widgets. GDK events become raw input events queued to the core, never handled in the callbacks.
// The core's queue and timers are a GLib source that may recurse: while the core waits it only ends
// the wait; inside a loop of GTK's own (a native dialog run from a message handler) it pumps the
// core's messages, so every window keeps working.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DropFiles.h"
#include "platform/LayoutText.h"
#include "platform/Paths.h"
#include "platform/UiLanguage.h"
#include "platform/internal/CairoSurface.h"
#include "platform/internal/Text.h"
#include "platform/window/Core.h"
#include "platform/window/NativeEditGtk.h"
#include "platform/window/PaintX11.h"
#include "platform/window/ServerFocusX11.h"
#include "platform/window/WindowImeGtk.h"
#include "platform/window/XServerDpi.h"

namespace platform::window {

namespace {

class GtkBackend;

// Marks a native child widget that takes its own keys and clicks.
constexpr char kTakesInput[] = "qv-takes-input";

struct CoreSource {
    GSource base;
    GtkBackend* backend;
};

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        }
        char buf[8];
        int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// A text of GTK's own, in the language its messages are looked up in (platform/UiLanguage.h).
const char* ToolkitText(const char* text) { return g_dgettext("gtk30", text); }

cairo_region_t* RegionOf(const std::vector<RECT>& rects) {
    cairo_region_t* r = cairo_region_create();
    for (const RECT& rc : rects) {
        cairo_rectangle_int_t c{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
        if (c.width > 0 && c.height > 0) cairo_region_union_rectangle(r, &c);
    }
    return r;
}

// Whether GDK_GL's flags (separated as GLib separates debug flags) turn GTK's OpenGL off.
bool GtkOpenGlDisabled(const char* flags) {
    if (!flags) return false;
    const std::string_view all(flags);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find_first_of(":;, \t", start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view flag = all.substr(start, end - start);
        if (flag == "disable" || flag == "all") return true;
        start = end + 1;
    }
    return false;
}

// Whether a session bus can be found without starting one: named in the environment, or the socket a
// desktop session keeps in the user's runtime folder.
bool SessionBusKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat info;
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// GTK keeps the file chooser's settings (its size, the sort column, ...) through GIO's settings, by
// default dconf, which writes through the session bus. Without a bus every write failed with a warning
// on the terminal, dozens at each use of the chooser. There the settings live in memory for the
// process: the default backend is made once with GSETTINGS_BACKEND "memory", and the variable is taken
// away again, so that the programs this one starts (the web engine's, a browser) read the user's own.
// A backend the user named is kept.
void KeepSettingsInMemoryWithoutASessionBus() {
    const char* named = std::getenv("GSETTINGS_BACKEND");
    if ((named && *named) || SessionBusKnown()) return;
    setenv("GSETTINGS_BACKEND", "memory", 1);
    g_object_unref(g_settings_backend_get_default());
    unsetenv("GSETTINGS_BACKEND");
}

class GtkBackend final : public Backend {
public:
    bool Start() {
        PrepareDisplayEnvironment();
        if (!gtk_init_check(nullptr, nullptr)) return false;
        std::setlocale(LC_NUMERIC, "C");
        // GTK's own texts (the file chooser's) in the program's language (platform/UiLanguage.h).
        platform::ApplyUiLanguageToMessages();
        display_ = gdk_display_get_default();
        if (!display_) return false;
        screen_ = gdk_display_get_default_screen(display_);
        composited_ = gdk_screen_is_composited(screen_);
        static GSourceFuncs funcs = {&Prepare, &Check, &Dispatch, nullptr, nullptr, nullptr};
        source_ = g_source_new(&funcs, sizeof(CoreSource));
        reinterpret_cast<CoreSource*>(source_)->backend = this;
        g_source_set_can_recurse(source_, TRUE);
        g_source_set_priority(source_, G_PRIORITY_DEFAULT);
        g_source_attach(source_, nullptr);
        context_ = g_main_context_default();
        return true;
    }

    ~GtkBackend() override {
        CloseOpenFileDialog();
        for (auto& [id, w] : windows_) DestroyWindow(w);
        windows_.clear();
        if (tooltip_) gtk_widget_destroy(tooltip_);
        if (source_) {
            g_source_destroy(source_);
            g_source_unref(source_);
        }
        // Let GTK finish what the destroyed widgets queued.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    const char* Name() const override { return "gtk"; }

    void Wait(std::optional<Clock::Monotonic> deadline) override {
        waitDeadline_ = deadline;
        waiting_ = true;
        g_main_context_iteration(context_, TRUE);
        waiting_ = false;
        waitDeadline_.reset();
    }

    void Poll() override {
        // The core's source stands aside meanwhile: while it is ready, GLib would run only sources of
        // its priority, and GTK's repaints (an idle priority) would wait for a moment the core is idle.
        const bool outer = std::exchange(polling_, true);
        for (int i = 0; i < kPollIterations && g_main_context_iteration(context_, FALSE); ++i) {
        }
        polling_ = outer;
    }

    void Wake() override {
        woken_.store(true);
        g_main_context_wakeup(context_);
    }

    void CreateTopLevel(int id) override {
        Window& w = windows_[id];
        w.id = id;
        w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(w.window);
        gtk_window_set_decorated(GTK_WINDOW(w.window), FALSE);
        gtk_window_set_resizable(GTK_WINDOW(w.window), TRUE);
        if (composited_) {
            if (GdkVisual* v = gdk_screen_get_rgba_visual(screen_)) gtk_widget_set_visual(w.window, v);
        }
        gtk_widget_set_app_paintable(w.window, TRUE);
        w.overlay = gtk_overlay_new();
        w.area = gtk_drawing_area_new();
        w.fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(w.overlay), w.area);
        gtk_overlay_add_overlay(GTK_OVERLAY(w.overlay), w.fixed);
        gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(w.overlay), w.fixed, TRUE);
        gtk_container_add(GTK_CONTAINER(w.window), w.overlay);
        gtk_widget_add_events(w.window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                            GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                            GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK |
                                            GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);
        auto* data = reinterpret_cast<gpointer>(static_cast<intptr_t>(id));
        g_signal_connect(w.area, "draw", G_CALLBACK(&OnDraw), data);
        g_signal_connect(w.window, "button-press-event", G_CALLBACK(&OnButton), data);
        g_signal_connect(w.window, "button-release-event", G_CALLBACK(&OnButton), data);
        g_signal_connect(w.window, "motion-notify-event", G_CALLBACK(&OnMotion), data);
        g_signal_connect(w.window, "scroll-event", G_CALLBACK(&OnScroll), data);
        g_signal_connect(w.window, "key-press-event", G_CALLBACK(&OnKey), data);
        g_signal_connect(w.window, "key-release-event", G_CALLBACK(&OnKey), data);
        g_signal_connect(w.window, "leave-notify-event", G_CALLBACK(&OnLeave), data);
        g_signal_connect(w.window, "focus-in-event", G_CALLBACK(&OnFocus), data);
        g_signal_connect(w.window, "focus-out-event", G_CALLBACK(&OnFocus), data);
        g_signal_connect(w.window, "delete-event", G_CALLBACK(&OnDelete), data);
        g_signal_connect(w.window, "window-state-event", G_CALLBACK(&OnWindowState), data);
        g_signal_connect(w.window, "configure-event", G_CALLBACK(&OnConfigure), data);
        // Files dragged from a file manager arrive as a URI list; GTK answers the drag itself.
        static char uriList[] = "text/uri-list";
        static const GtkTargetEntry kDropTargets[] = {{uriList, 0, 0}};
        gtk_drag_dest_set(w.window, GTK_DEST_DEFAULT_ALL, kDropTargets, 1, GDK_ACTION_COPY);
        g_signal_connect(w.window, "drag-data-received", G_CALLBACK(&OnDragData), data);
        gtk_widget_show_all(w.overlay);
    }

    void UpdateTopLevel(int id, const TopLevelState& asked) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        Window& w = it->second;
        GtkWindow* gw = GTK_WINDOW(w.window);
        bool firstState = !w.hasState;
        TopLevelState old = w.state;
        TopLevelState s = asked;
        if (!firstState && !KeepsOwnPlace(w, s.rect)) s.rect = old.rect;
        w.state = s;
        w.hasState = true;
        int width = std::max<int>(s.rect.right - s.rect.left, 1), height = std::max<int>(s.rect.bottom - s.rect.top, 1);
        if (firstState || old.title != s.title) gtk_window_set_title(gw, Utf8(s.title).c_str());
        if (firstState || old.taskbar != s.taskbar) {
            gtk_window_set_skip_taskbar_hint(gw, !s.taskbar);
            gtk_window_set_skip_pager_hint(gw, !s.taskbar);
        }
        if (firstState || old.acceptsFocus != s.acceptsFocus) {
            gtk_window_set_accept_focus(gw, s.acceptsFocus);
            gtk_window_set_focus_on_map(gw, FALSE);
        }
        if (firstState || old.topmost != s.topmost) gtk_window_set_keep_above(gw, s.topmost);
        if (firstState || old.alpha != s.alpha) gtk_widget_set_opacity(w.window, s.alpha / 255.0);
        // An owned window is transient for its owner (WM_TRANSIENT_FOR): every window manager keeps it
        // above that window and brings it back with it. While the program has it minimised it belongs to
        // none: a manager iconifies a transient window's owners along with it (openbox the whole chain),
        // and an owned window minimises alone, as on Windows, back to its taskbar entry.
        auto transientOwner = [](const TopLevelState& t) { return t.minimized ? -1 : t.owner; };
        if (firstState || transientOwner(old) != transientOwner(s)) {
            auto owner = windows_.find(transientOwner(s));
            gtk_window_set_transient_for(
                gw, owner != windows_.end() && owner->first != id ? GTK_WINDOW(owner->second.window) : nullptr);
        }
        if ((firstState || old.modal != s.modal) && w.mapped) {
            if (GdkWindow* g = gtk_widget_get_window(w.window)) gdk_window_set_modal_hint(g, s.modal);
        }
        // The sizes the window may be given (WM_NORMAL_HINTS), before any size is asked, which GTK
        // keeps within them.
        if (firstState || old.minSize.cx != s.minSize.cx || old.minSize.cy != s.minSize.cy ||
            old.maxSize.cx != s.maxSize.cx || old.maxSize.cy != s.maxSize.cy) {
            GdkGeometry geometry{};
            int mask = 0;
            if (s.minSize.cx > 0 || s.minSize.cy > 0) {
                geometry.min_width = std::max<int>(s.minSize.cx, 1);
                geometry.min_height = std::max<int>(s.minSize.cy, 1);
                mask |= GDK_HINT_MIN_SIZE;
            }
            if (s.maxSize.cx > 0 && s.maxSize.cy > 0) {
                geometry.max_width = std::max<int>(s.maxSize.cx, geometry.min_width);
                geometry.max_height = std::max<int>(s.maxSize.cy, geometry.min_height);
                mask |= GDK_HINT_MAX_SIZE;
            }
            gtk_window_set_geometry_hints(gw, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
        }
        // A maximised window is maximised for the window manager too (it keeps the window there and
        // gives it back its size when the state ends); a window it cannot size is only placed.
        // While the core has not yet taken a state the manager reported, its updates still carry the
        // state it had before: only a change of its own is asked for then, so a stale update never
        // undoes what the manager just did.
        if (w.coreBehind && s.maximized == w.managerMaximized) w.coreBehind = false;
        if (s.maximized != w.managerMaximized && (!w.coreBehind || s.maximized != old.maximized) && Resizable(s) &&
            ManagerMaximizes()) {
            // Noted first: GDK may report the new state while it is asked (an unmapped window's).
            w.managerMaximized = s.maximized;
            w.maximizeAsked = true;
            w.maximizeAskedAt = MachineMonotonicNow();
            if (s.maximized) {
                gtk_window_maximize(gw);
            } else {
                gtk_window_unmaximize(gw);
            }
        }
        const bool move = firstState || old.rect.left != s.rect.left || old.rect.top != s.rect.top || !w.mapped;
        const bool resize =
            firstState || old.rect.right - old.rect.left != width || old.rect.bottom - old.rect.top != height;
        if (move || resize) {
            w.requested.push_back(s.rect);
            if (w.requested.size() > kMaxRequested) w.requested.pop_front();
        }
        if (move) gtk_window_move(gw, s.rect.left, s.rect.top);
        if (resize) {
            gtk_window_set_default_size(gw, width, height);
            gtk_window_resize(gw, width, height);
        }
        // Without a compositing display a picture with per-pixel alpha shows opaque (popups and menus
        // stay usable); a click-through one, a shadow, would only cover what lies under it and stays
        // hidden.
        bool show = s.visible && (!s.perPixelAlpha || composited_ || !s.clickThrough);
        if (show && !w.mapped) {
            // A menu is an override-redirect window: the window manager never frames, places or
            // focuses it, so it stands exactly where the program put it and its activation stays the
            // program's own (a manager carrying out focus requests late would close it).
            gtk_widget_realize(w.window);
            if (GdkWindow* g = gtk_widget_get_window(w.window)) {
                gdk_window_set_override_redirect(g, s.transientPopup);
                gdk_window_set_modal_hint(g, s.modal);
            }
            gtk_widget_show(w.window);
            gtk_window_move(gw, s.rect.left, s.rect.top);
            w.mapped = true;
        } else if (!show && w.mapped) {
            gtk_widget_hide(w.window);
            w.mapped = false;
            w.maximizeAsked = false;
        }
        if (w.mapped) {
            if (s.minimized && !old.minimized) gtk_window_iconify(gw);
            if (!s.minimized && old.minimized) gtk_window_deiconify(gw);
            cairo_region_t* shape = s.shape ? RegionOf(*s.shape) : nullptr;
            gtk_widget_shape_combine_region(w.window, shape);
            if (shape) cairo_region_destroy(shape);
            cairo_region_t* empty = cairo_region_create();
            gtk_widget_input_shape_combine_region(w.window, s.clickThrough ? empty : nullptr);
            cairo_region_destroy(empty);
        }
    }

    void DestroyTopLevel(int id) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        if (grab_ == id) GrabPointer(-1);
        if (keyboardHost_ == id) keyboardHost_ = -1;
        DestroyWindow(it->second);
        windows_.erase(it);
    }

    void Restack(const std::vector<int>& frontToBack) override {
        for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) {
            auto w = windows_.find(*it);
            if (w == windows_.end() || !w->second.mapped) continue;
            if (GdkWindow* g = gtk_widget_get_window(w->second.window)) gdk_window_raise(g);
        }
        // The file chooser waits for the user over the windows it holds disabled: a window of the
        // program raised meanwhile stays under it, also where no window manager keeps it on top.
        if (fileDialog_) {
            if (GdkWindow* g = gtk_widget_get_window(fileDialog_)) gdk_window_raise(g);
        }
    }

    // The display is shown the core's own picture of the window: the backend keeps no copy of it
    // (the X server holds the one on screen), so a window costs one picture of itself in the program.
    void Present(int id, const Surface& surface, const RECT& dirty) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        Window& w = it->second;
        const int left = std::max<int>(dirty.left, 0), right = std::min<int>(dirty.right, surface.Width());
        const int top = std::max<int>(dirty.top, 0), bottom = std::min<int>(dirty.bottom, surface.Height());
        if (right <= left || bottom <= top) return;
        if (PutOnWindow(w, surface, left, top, right, bottom)) return;
        gtk_widget_queue_draw_area(w.area, left, top, right - left, bottom - top);
    }

    void SetKeyboardFocus(int id) override {
        focus_ = id;
        auto it = windows_.find(id);
        if (it == windows_.end() || !it->second.mapped) return;
        // A menu takes no keyboard from the display: the keys keep arriving on the window that has it
        // (the menu's owner), and the core gives them to the menu, its focus window.
        if (it->second.state.transientPopup) return;
        keyboardHost_ = id;
        if (GdkWindow* g = gtk_widget_get_window(it->second.window)) gdk_window_focus(g, GDK_CURRENT_TIME);
    }

    // Where the display's keyboard should be, as the core placed it: its focus window, or for a menu
    // the window whose keyboard the menu borrows.
    int ExpectedKeyboardWindow() const {
        auto it = windows_.find(focus_);
        if (it != windows_.end() && it->second.state.transientPopup) return keyboardHost_;
        return focus_;
    }

    void GrabPointer(int id) override {
        GdkSeat* seat = gdk_display_get_default_seat(display_);
        if (grab_ >= 0) gdk_seat_ungrab(seat);
        grab_ = -1;
        auto it = windows_.find(id);
        if (id < 0 || it == windows_.end() || !it->second.mapped) return;
        GdkWindow* g = gtk_widget_get_window(it->second.window);
        if (g && gdk_seat_grab(seat, g, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr, nullptr) ==
                     GDK_GRAB_SUCCESS) {
            grab_ = id;
        }
    }

    void SetCursor(int id, const CursorDesc& cursor) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        GdkWindow* g = gtk_widget_get_window(it->second.window);
        if (!g) return;
        GdkCursor* c = nullptr;
        if (cursor.shape == CursorShape::Picture && cursor.picture) {
            cairo::SurfacePtr s = cairo::Wrap(*cursor.picture);
            if (s) c = gdk_cursor_new_from_surface(display_, s.get(), cursor.hotSpot.x, cursor.hotSpot.y);
        } else {
            c = gdk_cursor_new_for_display(display_, CursorType(cursor.shape));
        }
        gdk_window_set_cursor(g, c);
        if (c) g_object_unref(c);
    }

    POINT PointerPosition() override {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display_));
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return POINT{x, y};
    }

    void WarpPointer(POINT p) override {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display_));
        gdk_device_warp(pointer, screen_, p.x, p.y);
    }

    std::vector<MonitorDesc> Monitors() override {
        std::vector<MonitorDesc> out;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display_);
        int n = gdk_display_get_n_monitors(display_);
        for (int i = 0; i < n; ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display_, i);
            GdkRectangle g, wa;
            gdk_monitor_get_geometry(m, &g);
            gdk_monitor_get_workarea(m, &wa);
            MonitorDesc d{RECT{g.x, g.y, g.x + g.width, g.y + g.height},
                          RECT{wa.x, wa.y, wa.x + wa.width, wa.y + wa.height}};
            if (m == primary) {
                out.insert(out.begin(), d);
            } else {
                out.push_back(d);
            }
        }
        return out;
    }

    int Dpi() override { return ReadXServerDpi(display_); }

    void PlaceNativeChild(void* widget, int topLevel, const RECT& rect, bool visible) override {
        auto* child = static_cast<GtkWidget*>(widget);
        if (!GTK_IS_WIDGET(child)) return;
        auto it = windows_.find(topLevel);
        GtkWidget* parent = gtk_widget_get_parent(child);
        if (topLevel < 0 || it == windows_.end()) {
            if (parent) gtk_container_remove(GTK_CONTAINER(parent), child);
            return;
        }
        GtkWidget* fixed = it->second.fixed;
        if (parent != fixed) {
            g_object_ref(child);
            if (parent) gtk_container_remove(GTK_CONTAINER(parent), child);
            gtk_fixed_put(GTK_FIXED(fixed), child, rect.left, rect.top);
            g_object_unref(child);
        } else {
            gtk_fixed_move(GTK_FIXED(fixed), child, rect.left, rect.top);
        }
        gtk_widget_set_size_request(child, std::max<int>(rect.right - rect.left, 1),
                                    std::max<int>(rect.bottom - rect.top, 1));
        if (visible) {
            gtk_widget_show(child);
        } else {
            gtk_widget_hide(child);
        }
    }

    void SetNativeChildTakesInput(void* widget) override {
        auto* child = static_cast<GtkWidget*>(widget);
        if (!GTK_IS_WIDGET(child) || g_object_get_data(G_OBJECT(child), kTakesInput)) return;
        g_object_set_data(G_OBJECT(child), kTakesInput, GINT_TO_POINTER(1));
        gtk_widget_add_events(child, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        g_signal_connect(child, "button-press-event", G_CALLBACK(&OnChildButton), nullptr);
        g_signal_connect(child, "button-release-event", G_CALLBACK(&OnChildButton), nullptr);
    }

    void ShowTooltip(const TooltipDesc& t) override {
        if (!t.visible) {
            if (tooltip_) gtk_widget_hide(tooltip_);
            return;
        }
        PrepareTooltip(t.text, t.maxWidth);
        gtk_window_move(GTK_WINDOW(tooltip_), t.screen.x, t.screen.y);
        gtk_widget_show_all(tooltip_);
    }

    SIZE MeasureTooltip(const std::u16string& text, int maxWidth) override {
        PrepareTooltip(text, maxWidth);
        GtkRequisition natural{};
        gtk_widget_get_preferred_size(tooltip_, nullptr, &natural);
        return SIZE{natural.width, natural.height};
    }

    std::unique_ptr<NativeEdit> CreateNativeEdit(HWND hwnd) override { return gtkedit::Create(hwnd); }
    void SetWindowInputMethod(HWND hwnd, int topLevel, bool password) override {
        auto it = windows_.find(topLevel);
        gtkime::Enable(hwnd && it != windows_.end() ? it->second.window : nullptr, hwnd, password);
    }
    void PlaceWindowInputMethod(const RECT& rect) override { gtkime::Place(rect); }
    std::u16string EndWindowComposition() override { return gtkime::End(); }

    std::optional<std::u16string> ClipboardText() override {
        // Waiting runs GTK's loop, and with it the program's messages: nothing stops meanwhile.
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get_for_display(display_, GDK_SELECTION_CLIPBOARD));
        if (!text) return std::nullopt;
        std::u16string wide = Utf8ToWide(text);
        g_free(text);
        return wide;
    }

    void SetClipboardText(const std::u16string& text) override {
        std::string utf8 = WideToUtf8(text);
        gtk_clipboard_set_text(gtk_clipboard_get_for_display(display_, GDK_SELECTION_CLIPBOARD), utf8.c_str(),
                               static_cast<gint>(utf8.size()));
    }

    void ShowOpenFileDialog(const OpenFileDialogDesc& desc, OpenFileDialogDone done) override {
        CloseOpenFileDialog();
        GtkWindow* parent = nullptr;
        if (auto it = windows_.find(desc.owner); it != windows_.end()) parent = GTK_WINDOW(it->second.window);
        // Not modal in GTK's sense, which would hold every window's input: the core disables the owner
        // instead, as Windows does, and the other windows go on as before.
        fileDialog_ = gtk_file_chooser_dialog_new(Utf8(desc.title).c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                  ToolkitText("_Cancel"), GTK_RESPONSE_CANCEL, ToolkitText("_Open"),
                                                  GTK_RESPONSE_ACCEPT, nullptr);
        g_object_ref_sink(fileDialog_);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(fileDialog_);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        GtkFileFilter* selected = nullptr;
        for (size_t i = 0; i < desc.filters.size(); ++i) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, Utf8(desc.filters[i].first).c_str());
            for (const std::u16string& pattern : desc.filters[i].second) {
                gtk_file_filter_add_pattern(filter, CaseBlindPattern(Utf8(pattern)).c_str());
            }
            gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
            if (static_cast<int>(i) == desc.filterIndex) selected = filter;
        }
        if (selected) gtk_file_chooser_set_filter(chooser, selected);
        fileDialogDone_ = std::move(done);
        g_signal_connect(fileDialog_, "response", G_CALLBACK(&OnFileDialogResponse), this);
        g_signal_connect(fileDialog_, "key-press-event", G_CALLBACK(&RealizeFocusForKey), nullptr);
        g_signal_connect(fileDialog_, "key-release-event", G_CALLBACK(&RealizeFocusForKey), nullptr);
        gtk_widget_show(fileDialog_);
        gtk_window_present(GTK_WINDOW(fileDialog_));
    }

    void CloseOpenFileDialog() override {
        fileDialogDone_ = nullptr;
        if (!fileDialog_) return;
        GtkWidget* dialog = std::exchange(fileDialog_, nullptr);
        gtk_widget_destroy(dialog);
        g_object_unref(dialog);
    }

private:
    // The tooltip window with the text: on one line, or wrapped at the width given (the label's lines
    // take it less its margins). The window shrinks to a shorter text.
    void PrepareTooltip(const std::u16string& text, int maxWidth) {
        if (!tooltip_) {
            tooltip_ = gtk_window_new(GTK_WINDOW_POPUP);
            gtk_window_set_type_hint(GTK_WINDOW(tooltip_), GDK_WINDOW_TYPE_HINT_TOOLTIP);
            tooltipLabel_ = gtk_label_new("");
            gtk_widget_set_margin_start(tooltipLabel_, kTooltipMarginX);
            gtk_widget_set_margin_end(tooltipLabel_, kTooltipMarginX);
            gtk_widget_set_margin_top(tooltipLabel_, kTooltipMarginY);
            gtk_widget_set_margin_bottom(tooltipLabel_, kTooltipMarginY);
            gtk_container_add(GTK_CONTAINER(tooltip_), tooltipLabel_);
        }
        GtkLabel* label = GTK_LABEL(tooltipLabel_);
        // The text as every layout takes it, its items cut at the joiners (platform/LayoutText.h).
        const std::u16string shown = StreamSafe(text);
        PangoAttrList* attrs = pango_attr_list_new();
        text::AddWidgetItemCuts(attrs, shown);
        gtk_label_set_attributes(label, attrs);
        pango_attr_list_unref(attrs);
        gtk_label_set_text(label, Utf8(shown).c_str());
        const bool wrap = maxWidth > 0;
        gtk_label_set_line_wrap(label, wrap);
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
        // A wrapped label is exactly as wide as asked: its lines fill that width, never more.
        gtk_label_set_max_width_chars(label, wrap ? 1 : -1);
        gtk_widget_set_size_request(tooltipLabel_, wrap ? std::max(maxWidth - 2 * kTooltipMarginX, 1) : -1, -1);
        gtk_window_resize(GTK_WINDOW(tooltip_), 1, 1);
    }
    static constexpr int kTooltipMarginX = 4;
    static constexpr int kTooltipMarginY = 2;

    // "*.png" as a GTK pattern that matches without case: "*.[pP][nN][gG]".
    static std::string CaseBlindPattern(const std::string& pattern) {
        std::string out;
        for (unsigned char c : pattern) {
            if (std::isalpha(c)) {
                out += '[';
                out += static_cast<char>(std::tolower(c));
                out += static_cast<char>(std::toupper(c));
                out += ']';
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    }

    // A "/" typed in the file chooser opens its location field and gives it the focus, but GTK realises
    // the field only when it next lays the window out, after every key already queued: those keys went
    // to a field that could not take them (lost, with a critical on the terminal for each). The field
    // is realised before such a key reaches it.
    static gboolean RealizeFocusForKey(GtkWidget* window, GdkEventKey*, gpointer) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        if (focus && !gtk_widget_get_realized(focus) && gtk_widget_get_realized(window)) gtk_widget_realize(focus);
        return FALSE;
    }

    static void OnFileDialogResponse(GtkDialog* dialog, gint response, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        std::optional<std::u16string> path;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                path = ToWindowsPath(file).Str();
                g_free(file);
            }
        }
        OpenFileDialogDone done = std::exchange(self->fileDialogDone_, nullptr);
        self->CloseOpenFileDialog();
        if (done) done(std::move(path));
    }

    struct Window {
        int id = -1;
        GtkWidget* window = nullptr;
        GtkWidget* overlay = nullptr;
        GtkWidget* area = nullptr;
        GtkWidget* fixed = nullptr;
        TopLevelState state;
        bool hasState = false;
        bool mapped = false;
        // The rectangles the core asked for that the display may still report back, oldest first:
        // a configure event that shows one of them is the echo of the core's own move, not a move
        // from outside.
        std::deque<RECT> requested;
        // The maximised state the window manager has, as far as the backend knows; and whether a
        // change the program asked for is still on its way.
        bool managerMaximized = false;
        bool coreBehind = false;  // a maximised state the manager reported is not yet the core's
        // The places the manager gave that the core has been told of and has not yet taken, oldest
        // first, with the time each was told, and the rectangle the core had before the first of them.
        std::deque<std::pair<RECT, Clock::Monotonic>> outsidePending;
        RECT coreRect{};
        bool maximizeAsked = false;
        Clock::Monotonic maximizeAskedAt{};  // real time: the window manager answers in it
    };
    static constexpr std::chrono::seconds kMaximizeAnswerWait{2};
    static constexpr std::chrono::seconds kOutsidePlaceWait{2};

    static bool Resizable(const TopLevelState& s) {
        return s.minSize.cx != s.maxSize.cx || s.minSize.cy != s.maxSize.cy || s.maxSize.cx == 0;
    }

    // Whether the rectangle of a core's update is its own to ask for. Until the core has taken the
    // places the manager gave (they wait in its input queue while it is busy), its updates still carry
    // the rectangle it had before them (a maximised state the manager ended, say): asked for, that
    // would undo what the manager did after (its tiling of the window). A place of the manager's that
    // the core takes while a newer one waits is history too. Anything else is the core's own.
    // A place the core has not taken within a while never reaches it (it came while the window was
    // minimised, or during a move loop that passes such reports over): the core's updates are its own
    // again then.
    static bool KeepsOwnPlace(Window& w, const RECT& rect) {
        ForgetUntakenPlaces(w);
        if (w.outsidePending.empty()) return true;
        auto taken = std::find_if(w.outsidePending.begin(), w.outsidePending.end(),
                                  [&](const auto& pending) { return pending.first == rect; });
        if (taken != w.outsidePending.end()) {
            w.outsidePending.erase(w.outsidePending.begin(), taken + 1);
            if (!w.outsidePending.empty()) w.coreRect = rect;
            return w.outsidePending.empty();
        }
        if (rect == w.coreRect) return false;
        w.coreRect = rect;
        return true;
    }

    static void ForgetUntakenPlaces(Window& w) {
        const Clock::Monotonic now = MachineMonotonicNow();
        while (!w.outsidePending.empty() && now - w.outsidePending.front().second > kOutsidePlaceWait) {
            w.outsidePending.pop_front();
        }
    }

    // Whether a window manager runs that maximises windows on request (_NET_WM_STATE).
    bool ManagerMaximizes() const { return x11::ManagerMaximizes(screen_); }
    static constexpr size_t kMaxRequested = 64;

    // A small change goes onto the window at once (x11::PutSmallImageOnWindow says why), unless a widget
    // GTK draws over the window's own pixels (an edit, a web view) lies over it: GTK would have drawn it
    // on top, the request would cover it. Whatever GTK draws later comes from the same picture.
    static bool PutOnWindow(const Window& w, const Surface& surface, int left, int top, int right, int bottom) {
        if (!w.mapped || !gtk_widget_get_mapped(w.area)) return false;
        int areaX = 0, areaY = 0;
        if (!gtk_widget_translate_coordinates(w.area, w.window, 0, 0, &areaX, &areaY)) return false;
        bool covered = false;
        GList* children = gtk_container_get_children(GTK_CONTAINER(w.fixed));
        for (GList* l = children; l && !covered; l = l->next) {
            GtkWidget* child = GTK_WIDGET(l->data);
            if (!gtk_widget_get_mapped(child)) continue;
            int x = 0, y = 0;
            if (!gtk_widget_translate_coordinates(child, w.area, 0, 0, &x, &y)) {
                covered = true;
                break;
            }
            const int cx = gtk_widget_get_allocated_width(child), cy = gtk_widget_get_allocated_height(child);
            covered = x < right && left < x + cx && y < bottom && top < y + cy;
        }
        g_list_free(children);
        if (covered) return false;
        return x11::PutSmallImageOnWindow(gtk_widget_get_window(w.window), surface, left, top, right - left,
                                          bottom - top, areaX, areaY);
    }

    static GtkBackend* Self() { return static_cast<GtkBackend*>(TheCore().backend.get()); }

    void DestroyWindow(Window& w) {
        // Native children belong to their controls, not to the window.
        GList* children = gtk_container_get_children(GTK_CONTAINER(w.fixed));
        for (GList* l = children; l; l = l->next) gtk_container_remove(GTK_CONTAINER(w.fixed), GTK_WIDGET(l->data));
        g_list_free(children);
        gtk_widget_destroy(w.window);
        g_object_unref(w.window);
    }

    static GdkCursorType CursorType(CursorShape s) {
        switch (s) {
            case CursorShape::IBeam:
                return GDK_XTERM;
            case CursorShape::Wait:
                return GDK_WATCH;
            case CursorShape::Cross:
                return GDK_CROSSHAIR;
            case CursorShape::UpArrow:
                return GDK_SB_UP_ARROW;
            case CursorShape::SizeNWSE:
                return GDK_BOTTOM_RIGHT_CORNER;
            case CursorShape::SizeNESW:
                return GDK_BOTTOM_LEFT_CORNER;
            case CursorShape::SizeWE:
                return GDK_SB_H_DOUBLE_ARROW;
            case CursorShape::SizeNS:
                return GDK_SB_V_DOUBLE_ARROW;
            case CursorShape::SizeAll:
                return GDK_FLEUR;
            case CursorShape::No:
                return GDK_X_CURSOR;
            case CursorShape::Hand:
                return GDK_HAND2;
            case CursorShape::AppStarting:
                return GDK_WATCH;
            case CursorShape::Help:
                return GDK_QUESTION_ARROW;
            case CursorShape::Hidden:
                return GDK_BLANK_CURSOR;
            default:
                return GDK_LEFT_PTR;
        }
    }

    static InputEvent Base(InputEvent::Kind kind, int id, double rootX, double rootY, guint state) {
        InputEvent e;
        e.kind = kind;
        e.topLevel = id;
        e.screen = POINT{static_cast<LONG>(std::floor(rootX)), static_cast<LONG>(std::floor(rootY))};
        e.shift = (state & GDK_SHIFT_MASK) != 0;
        e.control = (state & GDK_CONTROL_MASK) != 0;
        e.alt = (state & GDK_MOD1_MASK) != 0;
        e.time = GetClock().MonotonicNow();
        return e;
    }

    static int IdOf(gpointer data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
        GtkBackend* b = Self();
        if (!b) return FALSE;
        const Surface* surface = TopLevelSurface(IdOf(data));
        if (!surface || surface->IsEmpty()) return TRUE;
        if (x11::PutImage(cr, *surface)) return TRUE;
        // Not an X drawable the pixels go to as they are: cairo converts them.
        cairo::SurfacePtr image = cairo::Wrap(*surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, image.get(), 0, 0);
        cairo_paint(cr);
        return TRUE;
    }

    static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer data) {
        if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;  // doubles are the core's
        if (e->button < 1 || e->button > 3) return TRUE;
        InputEvent ev = Base(e->type == GDK_BUTTON_PRESS ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp,
                             IdOf(data), e->x_root, e->y_root, e->state);
        ev.button = static_cast<int>(e->button);
        QueueInput(ev);
        return TRUE;
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
        QueueInput(Base(InputEvent::Kind::PointerMove, IdOf(data), e->x_root, e->y_root, e->state));
        return TRUE;
    }

    static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
        InputEvent ev = Base(InputEvent::Kind::Wheel, IdOf(data), e->x_root, e->y_root, e->state);
        switch (e->direction) {
            case GDK_SCROLL_UP:
                ev.wheel = WHEEL_DELTA;
                break;
            case GDK_SCROLL_DOWN:
                ev.wheel = -WHEEL_DELTA;
                break;
            case GDK_SCROLL_LEFT:
                ev.wheel = -WHEEL_DELTA;
                ev.horizontal = true;
                break;
            case GDK_SCROLL_RIGHT:
                ev.wheel = WHEEL_DELTA;
                ev.horizontal = true;
                break;
            case GDK_SCROLL_SMOOTH:
                // GTK counts a notch as 1.0 and down as positive; Windows counts 120 and up as positive.
                if (e->delta_y != 0) {
                    ev.wheel = -e->delta_y * WHEEL_DELTA;
                    QueueInput(ev);
                }
                if (e->delta_x != 0) {
                    ev.wheel = e->delta_x * WHEEL_DELTA;
                    ev.horizontal = true;
                    QueueInput(ev);
                }
                return TRUE;
        }
        QueueInput(ev);
        return TRUE;
    }

    // The top-level id of a widget inside one of the program's windows, -1 for none.
    int TopLevelIdOf(GtkWidget* widget) const {
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        for (const auto& [id, w] : windows_) {
            if (w.window == top) return id;
        }
        return -1;
    }

    // Whether the keyboard focus of the window is in a widget that takes its own keys.
    static bool FocusTakesInput(GtkWidget* window) {
        for (GtkWidget* w = gtk_window_get_focus(GTK_WINDOW(window)); w && w != window; w = gtk_widget_get_parent(w)) {
            if (g_object_get_data(G_OBJECT(w), kTakesInput)) return true;
        }
        return false;
    }

    // A click on a widget that handles its own: the widget handles it, and the core learns of it too.
    static gboolean OnChildButton(GtkWidget* widget, GdkEventButton* e, gpointer) {
        GtkBackend* b = Self();
        if (!b || (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) || e->button < 1 || e->button > 3) {
            return FALSE;
        }
        InputEvent ev = Base(e->type == GDK_BUTTON_PRESS ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp,
                             b->TopLevelIdOf(widget), e->x_root, e->y_root, e->state);
        ev.button = static_cast<int>(e->button);
        QueueInput(ev);
        return FALSE;
    }

    static gboolean OnKey(GtkWidget* window, GdkEventKey* e, gpointer data) {
        GtkBackend* b = Self();
        // A page view with the keyboard takes the key itself, through the window's own handling.
        if (FocusTakesInput(window)) return FALSE;
        double x = 0, y = 0;
        if (b) {
            POINT p = b->PointerPosition();
            x = p.x;
            y = p.y;
        }
        InputEvent ev = Base(e->type == GDK_KEY_PRESS ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, IdOf(data),
                             x, y, e->state);
        ev.keyval = e->keyval;
        guint unshifted = 0;
        GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
        if (!gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, static_cast<GdkModifierType>(0), e->group,
                                                 &unshifted, nullptr, nullptr, nullptr)) {
            unshifted = e->keyval;
        }
        ev.unshiftedKeyval = unshifted;
        ev.scanCode = e->hardware_keycode >= 8 ? e->hardware_keycode - 8u : 0u;
        ev.character = gdk_keyval_to_unicode(e->keyval);
        // The input method of a focused native edit sees the key before the program does.
        gtkedit::KeyResult ime;
        if (b) {
            auto it = b->windows_.find(IdOf(data));
            if (it != b->windows_.end()) ime = gtkedit::FilterKey(it->second.window, e);
            // Else the window's own method, while a windowless text field of it has the focus.
            if (!ime.handled && it != b->windows_.end()) ime = gtkime::FilterKey(it->second.window, e);
        }
        ev.imeProcessed = ime.processed;
        QueueInput(ev);
        for (std::u16string& text : ime.commits) {
            InputEvent commit = ev;
            commit.kind = InputEvent::Kind::ImeCommit;
            commit.window = ime.window;
            commit.text = std::move(text);
            QueueInput(commit);
        }
        return TRUE;
    }

    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
        if (e->mode != GDK_CROSSING_NORMAL || e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
        QueueInput(Base(InputEvent::Kind::PointerLeft, IdOf(data), e->x_root, e->y_root, e->state));
        return FALSE;
    }

    static gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
        GtkBackend* b = Self();
        if (!b) return FALSE;
        int id = IdOf(data);
        if (auto it = b->windows_.find(id); it != b->windows_.end()) {
            gtkedit::TopLevelFocusChanged(it->second.window, e->in);
            gtkime::TopLevelFocusChanged(it->second.window, e->in);
        }
        // Only changes the core did not ask for reach it: another program took the keyboard, or the
        // window manager gave it to one of ours. GDK reports each change when its event is read, which
        // may be after the core has moved the keyboard again (a message box shown and closed before its
        // reports came: the box's gain and its owner's loss arrive once the owner has the keyboard
        // back). So the event only says that something changed; where the keyboard is now, the server
        // says.
        int holder = e->in ? id : -1;
        const x11::ServerFocus now = b->ServerFocusNow();
        if (now.kind == x11::ServerFocus::Kind::Ours) holder = now.index;
        if (now.kind == x11::ServerFocus::Kind::Elsewhere) holder = -1;
        if (holder == b->ExpectedKeyboardWindow()) return FALSE;
        if (holder >= 0) {
            b->focus_ = b->keyboardHost_ = holder;
            QueueInput(Base(InputEvent::Kind::FocusIn, holder, 0, 0, 0));
        } else {
            QueueInput(Base(InputEvent::Kind::FocusOut, b->focus_, 0, 0, 0));
            b->focus_ = b->keyboardHost_ = -1;
        }
        return FALSE;
    }

    // The server's keyboard focus now, with `index` the id of the program's window that holds it.
    x11::ServerFocus ServerFocusNow() const {
        std::vector<GdkWindow*> shown;
        std::vector<int> ids;
        for (const auto& [id, w] : windows_) {
            if (!w.mapped) continue;
            if (GdkWindow* g = gtk_widget_get_window(w.window)) {
                shown.push_back(g);
                ids.push_back(id);
            }
        }
        x11::ServerFocus now = x11::QueryServerFocus(display_, shown);
        if (now.kind == x11::ServerFocus::Kind::Ours) now.index = ids[static_cast<size_t>(now.index)];
        return now;
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
        QueueInput(Base(InputEvent::Kind::CloseRequest, IdOf(data), 0, 0, 0));
        return TRUE;  // the core decides
    }

    // Where the window really is: a window manager places a window when it maps it and moves or sizes
    // it when the user asks it to. The core learns of every such change (its hit testing and client
    // points depend on it); the echoes of its own requests are passed over.
    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
        GtkBackend* b = Self();
        if (!b) return FALSE;
        auto it = b->windows_.find(IdOf(data));
        if (it == b->windows_.end() || !it->second.hasState || !it->second.mapped) return FALSE;
        Window& w = it->second;
        GdkWindow* window = gtk_widget_get_window(widget);
        if (!window) return FALSE;
        // The window as the display has it now, not as the event saw it: the display reports every step
        // of a change, and a report read after a later request (a size asked while the window was
        // being mapped, a manager's unmaximise before its own resize) is history that must not undo
        // what came after it.
        const RECT now = DisplayRect(window);
        auto samePlace = [&](const RECT& r) { return r.left == now.left && r.top == now.top; };
        auto sameSize = [&](const RECT& r) {
            return r.right - r.left == now.right - now.left && r.bottom - r.top == now.bottom - now.top;
        };
        // A move and a resize the core asked for together may be reported one at a time.
        bool placeAsked = samePlace(w.state.rect), sizeAsked = sameSize(w.state.rect);
        for (const RECT& r : w.requested) {
            placeAsked = placeAsked || samePlace(r);
            sizeAsked = sizeAsked || sameSize(r);
        }
        if (placeAsked && sizeAsked) {
            // The requests before the one shown are done; a window half-way through one (moved, not
            // yet sized) keeps them all, so the rest of the change is still known as the core's own.
            auto shown = std::find_if(w.requested.begin(), w.requested.end(),
                                      [&](const RECT& r) { return samePlace(r) && sameSize(r); });
            if (shown != w.requested.end()) w.requested.erase(w.requested.begin(), shown + 1);
            return FALSE;
        }
        TakeOutsidePlace(w, now);
        return FALSE;
    }

    // The window's place and size on the display as of now (a round trip for the place).
    static RECT DisplayRect(GdkWindow* window) {
        int x = 0, y = 0, width = 0, height = 0, unusedX = 0, unusedY = 0;
        gdk_window_get_origin(window, &x, &y);
        gdk_window_get_geometry(window, &unusedX, &unusedY, &width, &height);
        return RECT{x, y, x + width, y + height};
    }

    // A place and size from outside (the window manager's) become the window's: the requests before
    // it are history, and the core is told.
    static void TakeOutsidePlace(Window& w, const RECT& now) {
        w.requested.clear();
        ForgetUntakenPlaces(w);
        if (w.outsidePending.empty()) w.coreRect = w.state.rect;
        w.outsidePending.emplace_back(now, MachineMonotonicNow());
        w.state.rect = now;
        InputEvent ev = Base(InputEvent::Kind::Configured, w.id, 0, 0, 0);
        ev.rect = now;
        QueueInput(ev);
    }

    static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* e, gpointer data) {
        if ((e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && !(e->new_window_state & GDK_WINDOW_STATE_ICONIFIED)) {
            QueueInput(Base(InputEvent::Kind::RestoreRequest, IdOf(data), 0, 0, 0));
        }
        GtkBackend* b = Self();
        if (!b || !(e->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)) return FALSE;
        auto it = b->windows_.find(IdOf(data));
        if (it == b->windows_.end()) return FALSE;
        Window& w = it->second;
        const bool maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        // The manager carrying out what the program asked; a state on the way there is passed over
        // (for a moment: a manager that never answers leaves its own changes to be taken later).
        if (w.maximizeAsked && MachineMonotonicNow() - w.maximizeAskedAt < kMaximizeAnswerWait) {
            if (maximized == w.managerMaximized) w.maximizeAsked = false;
            return FALSE;
        }
        w.maximizeAsked = false;
        if (maximized == w.managerMaximized) return FALSE;
        // The manager's own choice (its keys, its menu): the core takes it as the window's state.
        w.managerMaximized = maximized;
        w.coreBehind = true;
        InputEvent ev = Base(InputEvent::Kind::StateChanged, w.id, 0, 0, 0);
        ev.maximized = maximized;
        QueueInput(ev);
        // The rectangle that goes with the state is the manager's too: the sizes the core asked
        // before are history, and a manager's restore to one of them is no answer to a request. The
        // manager may have placed the window before it changed the state, so the place the display
        // has now is taken at once as well.
        w.requested.clear();
        if (GdkWindow* window = gtk_widget_get_window(widget); window && w.mapped) {
            const RECT now = DisplayRect(window);
            if (now.right > now.left && now.bottom > now.top && now != w.state.rect) TakeOutsidePlace(w, now);
        }
        return FALSE;
    }

    static void OnDragData(GtkWidget* widget, GdkDragContext*, gint x, gint y, GtkSelectionData* selection, guint,
                           guint, gpointer data) {
        const guchar* bytes = gtk_selection_data_get_data(selection);
        gint length = gtk_selection_data_get_length(selection);
        if (!bytes || length <= 0) return;
        int originX = 0, originY = 0;
        if (GdkWindow* g = gtk_widget_get_window(widget)) gdk_window_get_origin(g, &originX, &originY);
        InputEvent ev = Base(InputEvent::Kind::FileDrop, IdOf(data), originX + x, originY + y, 0);
        ev.files =
            FilesFromUriList(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
        if (!ev.files.empty()) QueueInput(ev);
    }

    // ---- The core's GLib source ----

    static gboolean Prepare(GSource* source, gint* timeout) {
        GtkBackend* b = reinterpret_cast<CoreSource*>(source)->backend;
        *timeout = -1;
        if (b->polling_ || !TheCore().running.load() || !OnUiThread()) return FALSE;
        if (b->woken_.load() || HasPendingWork()) {
            *timeout = 0;
            return TRUE;
        }
        std::optional<Clock::Monotonic> due = NextDeadline();
        if (b->waiting_ && b->waitDeadline_ && (!due || *b->waitDeadline_ < *due)) due = b->waitDeadline_;
        if (due && !GetClock().IsFake()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Now()).count();
            if (left <= 0) {
                *timeout = 0;
                return TRUE;
            }
            *timeout = static_cast<gint>(std::min<long long>(left + 1, 60000));
        }
        return FALSE;
    }

    static gboolean Check(GSource* source) {
        GtkBackend* b = reinterpret_cast<CoreSource*>(source)->backend;
        if (b->polling_ || !TheCore().running.load() || !OnUiThread()) return FALSE;
        if (b->woken_.load() || HasPendingWork()) return TRUE;
        return b->waiting_ && b->waitDeadline_ && Now() >= *b->waitDeadline_;
    }

    static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
        GtkBackend* b = reinterpret_cast<CoreSource*>(source)->backend;
        b->woken_.store(false);
        Core& c = TheCore();
        if (c.innermostIsCoreWait || !c.running.load()) return G_SOURCE_CONTINUE;
        // A loop of GTK's own runs inside a message handler: the program's messages go on meanwhile.
        MSG m;
        for (int i = 0; i < 64 && PeekInternal(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (FilterMessage(&m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        return G_SOURCE_CONTINUE;
    }

    GdkDisplay* display_ = nullptr;
    GdkScreen* screen_ = nullptr;
    GMainContext* context_ = nullptr;
    GSource* source_ = nullptr;
    bool composited_ = false;
    std::atomic<bool> woken_{false};
    bool waiting_ = false;
    bool polling_ = false;
    // A poll runs at most this many rounds of what the display has ready (events, layout, repaints).
    static constexpr int kPollIterations = 8;
    std::optional<Clock::Monotonic> waitDeadline_;
    std::map<int, Window> windows_;
    int focus_ = -1;
    // The window of the program's that the display was last asked to give the keyboard to (never a
    // menu): while a menu is the core's focus window, the keys arrive there.
    int keyboardHost_ = -1;
    int grab_ = -1;
    GtkWidget* tooltip_ = nullptr;
    GtkWidget* tooltipLabel_ = nullptr;
    GtkWidget* fileDialog_ = nullptr;
    OpenFileDialogDone fileDialogDone_;
};

}  // namespace

}  // namespace platform::window

namespace platform {

void PrepareDisplayEnvironment() {
    setenv("GDK_BACKEND", "x11", 0);
    setenv("GDK_SCALE", "1", 0);
    // Where GTK has no OpenGL (the program turns it off, or the user did), the web engine still asks
    // for it at its first view, says on the terminal that it could not have it, and draws without
    // accelerated compositing. Told so before, it draws the same without asking and without the word.
    if (window::GtkOpenGlDisabled(std::getenv("GDK_GL"))) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    // Once: the second time it would write the environment again, perhaps beside a running thread.
    static const bool kept = (window::KeepSettingsInMemoryWithoutASessionBus(), true);
    (void)kept;
}

}  // namespace platform

namespace platform::window {

std::unique_ptr<Backend> CreateGtkBackend() {
    auto backend = std::make_unique<GtkBackend>();
    if (!backend->Start()) return nullptr;
    return backend;
}

}  // namespace platform::window
