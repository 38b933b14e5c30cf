// The wke functions over WebKitGTK, rendering off screen: each web view is a WebKitWebView in a
// GtkOffscreenWindow of the view's size. wkePaint2 draws the page into the caller's 32-bit buffer;
// the Fire functions become GTK input events of the page (a key without a character as a key, a
// character as text inserted where the page's caret is); what the page does reaches the callbacks
// from the core's queue on the UI thread, never inside a call into the engine. The page draws
// without accelerated compositing, which an off-screen window cannot show.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Tasks.h"
#include "platform/WebViewSettings.h"
#include "platform/Windowing.h"
#include "platform/Wke.h"
#include "platform/web/Certificates.h"
#include "platform/web/CutLoads.h"

// The state of one view, created by CreateWebView and freed by DestroyWebView. Signal handlers and
// queued tasks receive it as a bare pointer, so handlers have to be disconnected and tasks have to
// check `alive` before the memory goes.
struct _tagWkeWebView {
    GtkWidget* window = nullptr;  // the off-screen window
    WebKitWebView* view = nullptr;
    int width = 0;
    int height = 0;
    // Raised by whatever may change the picture (input, a load, a new size, damage) and cleared by
    // Paint2. It starts true so that a host that polls IsDirty paints a new view once.
    bool dirty = true;
    bool transparent = false;
    // True while a paint report waits in the queue; it keeps a burst of damage from queueing one
    // report per event.
    bool paintPending = false;
    bool dropNextFinish = false;   // the end of a failed load that is made again (retryUrl)
    bool failed = false;           // the load failed: its end was reported with the failure
    std::string retryUrl;          // that load, started again once it has ended
    platform::web::CutLoads cuts;  // loads made again after the network layer cut them
    char16_t highSurrogate = 0;    // the first half of a character beyond the basic plane
    HWND host = nullptr;
    // Its value means nothing, only its lifetime: tasks hold a weak reference, and deleting the
    // view drops the strong one, which turns the tasks still queued into no-ops.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    wkeTitleChangedCallback onTitle = nullptr;
    void* titleParam = nullptr;
    wkeURLChangedCallback onUrl = nullptr;
    void* urlParam = nullptr;
    wkeNavigationCallback onNavigation = nullptr;
    void* navigationParam = nullptr;
    wkePaintUpdatedCallback onPaint = nullptr;
    void* paintParam = nullptr;
    wkeDocumentReadyCallback onReady = nullptr;
    void* readyParam = nullptr;
    wkeLoadingFinishCallback onFinish = nullptr;
    void* finishParam = nullptr;
};

namespace {

bool g_initialized = false;

// The handle is the address of the string object itself, with no copy made. It is valid only while
// that string lives, so a callback has to copy text it wants to keep. GetStringW casts back.
wkeString Str(const std::u16string& text) { return reinterpret_cast<wkeString>(&text); }
std::u16string Wide(const char* utf8) { return utf8 ? Utf8ToWide(utf8) : std::u16string(); }

// Runs `f` on the UI thread from the core's queue, unless the view is gone by then.
template <class F>
void Post(wkeWebView v, F f) {
    // The weak token travels beside the pointer because `v` may already be freed when the task
    // runs. The token is tested first, and `v` is not touched once it has expired.
    std::weak_ptr<int> token = v->alive;
    platform::PostUiTask(nullptr, [token, v, f = std::move(f)]() mutable {
        if (!token.expired()) f(v);
    });
}

// ---- Page events ----

void OnTitle(WebKitWebView* view, GParamSpec*, wkeWebView v) {
    // Copied now: the text belongs to the web view and may be replaced before the queued task
    // runs.
    std::u16string title = Wide(webkit_web_view_get_title(view));
    v->dirty = true;
    Post(v, [title](wkeWebView v) {
        if (v->onTitle) v->onTitle(v, v->titleParam, Str(title));
    });
}

void OnUri(WebKitWebView* view, GParamSpec*, wkeWebView v) {
    std::u16string url = Wide(webkit_web_view_get_uri(view));
    // A view that has no address yet yields null, which Wide turns into an empty string; that is
    // no change worth reporting.
    if (url.empty()) return;
    Post(v, [url](wkeWebView v) {
        if (v->onUrl) v->onUrl(v, v->urlParam, Str(url));
    });
}

wkeNavigationType NavigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return WKE_NAVIGATION_TYPE_LINKCLICK;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return WKE_NAVIGATION_TYPE_FORMSUBMITTE;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return WKE_NAVIGATION_TYPE_BACKFORWARD;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return WKE_NAVIGATION_TYPE_RELOAD;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return WKE_NAVIGATION_TYPE_FORMRESUBMITT;
        default:
            return WKE_NAVIGATION_TYPE_OTHER;
    }
}

// Returning TRUE tells WebKit that the decision is answered here, at once or later. FALSE, given
// for responses, leaves it to WebKit's default handling.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, wkeWebView v) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The view opens no window of its own.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Clearing the address limits the exemption to one navigation; a later visit to the same
    // address goes through the callback again.
    if (uri && !v->retryUrl.empty() && v->retryUrl == uri) {
        // The same load again after its certificate was accepted: it was allowed already.
        v->retryUrl.clear();
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    std::u16string url = Wide(uri);
    wkeNavigationType kind = NavigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    // The engine waits for the answer, which the callback gives from the queue.
    std::shared_ptr<void> held(g_object_ref(decision), g_object_unref);
    // The captured reference keeps the decision object alive after this handler returns, until the
    // task is done with it. With no callback registered every navigation is allowed.
    Post(v, [url, kind, held](wkeWebView v) {
        bool allow = !v->onNavigation || v->onNavigation(v, v->navigationParam, kind, Str(url));
        auto* d = WEBKIT_POLICY_DECISION(held.get());
        allow ? webkit_policy_decision_use(d) : webkit_policy_decision_ignore(d);
    });
    return TRUE;
}

// Queues the end of a load as one task, so that on success the ready callback comes directly
// before the finish callback. A failed or cancelled load gets the finish callback alone. The
// strings are captured by value because the caller's are gone by then.
void Finished(wkeWebView v, const std::u16string& url, wkeLoadingResult result, const std::u16string& reason) {
    Post(v, [url, result, reason](wkeWebView v) {
        if (result == WKE_LOADING_SUCCEEDED && v->onReady) v->onReady(v, v->readyParam, v->view);
        if (v->onFinish) v->onFinish(v, v->finishParam, Str(url), result, Str(reason));
    });
}

// A finished event takes one of three ways: a load marked for repetition is started again, a load
// that failed stays silent because OnLoadFailed has reported it, and any other is reported as a
// success.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, wkeWebView v) {
    v->dirty = true;
    if (event == WEBKIT_LOAD_COMMITTED) v->cuts.Committed();
    if (event != WEBKIT_LOAD_FINISHED) return;
    // Tested before `failed`, since the end of a load that is to be repeated must not be reported
    // at all. The exchange resets the flag, so the end of the repeated load is handled normally.
    if (std::exchange(v->dropNextFinish, false)) {
        v->failed = false;
        webkit_web_view_load_uri(view, v->retryUrl.c_str());
        return;
    }
    if (std::exchange(v->failed, false)) return;
    Finished(v, Wide(webkit_web_view_get_uri(view)), WKE_LOADING_SUCCEEDED, u"");
}

// The failed load of `uri` again, from a failure's handler: started, already allowed, once the failed
// load has ended, whose end is not reported.
void LoadAgainWhenEnded(wkeWebView v, const char* uri) {
    // The address is copied because the handler's string need not outlive the signal. The two
    // fields are used up at different points: OnLoadChanged takes the flag and starts the load,
    // then OnDecidePolicy matches the address and lets it through without asking the callback.
    v->retryUrl = uri;
    v->dropNextFinish = true;
}

// A certificate the system's store does not accept: one that checks out against the program's own
// authority is accepted for its host, and the page loads again once the failed load has ended.
gboolean OnTlsErrors(WebKitWebView* view, const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                     wkeWebView v) {
    // FALSE leaves the error to WebKit, which treats the load as failed.
    if (!uri || !platform::web::TrustedByProgram(certificate, uri)) return FALSE;
    // The exception has to be in place before the repeated load starts, or that load would meet
    // the same certificate error. It is set on the view's context, so other views that share the
    // context have it too.
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                      platform::web::HostOf(uri).c_str());
    LoadAgainWhenEnded(v, uri);
    return TRUE;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, wkeWebView v) {
    // The network layer cut it: made again.
    if (v->cuts.Again(uri, error)) {
        // TRUE marks the failure as handled, which keeps WebKit from showing its stock error page
        // while the repeat is on its way. `failed` stays unset, as nothing was reported.
        LoadAgainWhenEnded(v, uri);
        return TRUE;
    }
    // A load that was stopped, or interrupted by a policy decision, counts as cancelled rather
    // than failed. g_error_matches returns false for a null error, so that case ends up as a
    // failure.
    bool cancelled =
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    // The load's own "finished" follows a failure; the failure is the one reported.
    v->failed = true;
    Finished(v, Wide(uri), cancelled ? WKE_LOADING_CANCELED : WKE_LOADING_FAILED, Wide(error ? error->message : ""));
    return FALSE;
}

// The off-screen window drew something new: the page changed there.
gboolean OnDamage(GtkWidget*, GdkEventExpose* event, wkeWebView v) {
    // Set before the early return below, so a host that polls sees the change even when a report
    // is already queued.
    v->dirty = true;
    if (v->paintPending) return FALSE;
    v->paintPending = true;
    GdkRectangle area = event ? event->area : GdkRectangle{0, 0, v->width, v->height};
    // The flag is cleared before the callback runs, so that damage caused by the callback itself
    // queues a new report.
    Post(v, [area](wkeWebView v) {
        v->paintPending = false;
        if (v->onPaint) v->onPaint(v, v->paintParam, nullptr, area.x, area.y, area.width, area.height);
    });
    return FALSE;
}

// ---- Input ----

GdkDevice* Pointer() {
    // The device is attached to made-up mouse and wheel events. Null is a valid answer, and the
    // callers then send the event without one.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

GdkDevice* Keyboard() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

// Translates the flags passed with the event and does not ask the keyboard, unlike ModifierState.
// For example, WKE_LBUTTON with WKE_SHIFT gives GDK_BUTTON1_MASK | GDK_SHIFT_MASK.
GdkModifierType StateOf(unsigned flags) {
    unsigned state = 0;
    if (flags & WKE_LBUTTON) state |= GDK_BUTTON1_MASK;
    if (flags & WKE_MBUTTON) state |= GDK_BUTTON2_MASK;
    if (flags & WKE_RBUTTON) state |= GDK_BUTTON3_MASK;
    if (flags & WKE_SHIFT) state |= GDK_SHIFT_MASK;
    if (flags & WKE_CONTROL) state |= GDK_CONTROL_MASK;
    return static_cast<GdkModifierType>(state);
}

// Sends a made-up event to the page and frees it; whether the page took it.
bool Deliver(wkeWebView v, GdkEvent* event) {
    // The event is handed straight to the widget, not put in GTK's queue, so the page's answer is
    // known on return. Freeing the event also drops the window reference that NewEvent took. The
    // view counts as dirty whether or not the event was handled.
    bool handled = gtk_widget_event(GTK_WIDGET(v->view), event) != FALSE;
    gdk_event_free(event);
    v->dirty = true;
    return handled;
}

// Starts an event of the view's GDK window. It returns null while the widget is not realized and
// so has no window; the callers then give up. The result has to be freed, which Deliver does for
// most events.
GdkEvent* NewEvent(wkeWebView v, GdkEventType type) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(v->view));
    if (!window) return nullptr;
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the widget's reference would be used up.
    event->any.window = GDK_WINDOW(g_object_ref(window));
    event->any.send_event = TRUE;
    return event;
}

// The key value of a virtual-key code that types no character (navigation, editing and function
// keys); 0 for the keys whose character comes as text.
guint KeyvalOfKey(unsigned vk) {
    // Function keys run consecutively in both numberings, so the offset carries over: 0x74 gives
    // GDK_KEY_F1 + 4, which is F5, and the last one, 0x87, gives F24.
    if (vk >= 0x70 && vk <= 0x87) return GDK_KEY_F1 + (vk - 0x70);
    switch (vk) {
        case 0x21:
            return GDK_KEY_Page_Up;
        case 0x22:
            return GDK_KEY_Page_Down;
        case 0x23:
            return GDK_KEY_End;
        case 0x24:
            return GDK_KEY_Home;
        case 0x25:
            return GDK_KEY_Left;
        case 0x26:
            return GDK_KEY_Up;
        case 0x27:
            return GDK_KEY_Right;
        case 0x28:
            return GDK_KEY_Down;
        case 0x2D:
            return GDK_KEY_Insert;
        case 0x2E:
            return GDK_KEY_Delete;
        default:
            // With 0 the key-down and key-up functions send nothing, so a letter does not reach
            // the page twice, once as a key and once as text.
            return 0;
    }
}

// The key value of a control character that the page takes as a key.
guint KeyvalOfControlCharacter(unsigned ch) {
    // These four arrive as characters through FireKeyPressEvent. KeyvalOfKey leaves their key
    // codes out, so each is sent to the page once.
    switch (ch) {
        case 8:
            return GDK_KEY_BackSpace;
        case 9:
            return GDK_KEY_Tab;
        case 13:
            return GDK_KEY_Return;
        case 27:
            return GDK_KEY_Escape;
        default:
            return 0;
    }
}

// Builds and delivers one key event for a GDK key value. False means that the page did not take it
// or that the view has no GDK window yet.
bool SendKey(wkeWebView v, GdkEventType type, guint keyval, unsigned modifiers) {
    GdkEvent* event = NewEvent(v, type);
    if (!event) return false;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = modifiers;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Fills in the physical key from the first keymap entry that produces this value. When the
    // keymap has none, code and group stay at the zero that gdk_event_new gave them and only the
    // key value identifies the key. The array is allocated by GDK, hence the g_free below, which
    // accepts null.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    if (GdkDevice* keyboard = Keyboard()) gdk_event_set_device(event, keyboard);
    return Deliver(v, event);
}

unsigned ModifierState() {
    unsigned state = 0;
    // The high bit of GetKeyState means that the key is down; the low bit is the toggle state and
    // is masked out.
    if (GetKeyState(VK_SHIFT) & 0x8000) state |= GDK_SHIFT_MASK;
    if (GetKeyState(VK_CONTROL) & 0x8000) state |= GDK_CONTROL_MASK;
    if (GetKeyState(VK_MENU) & 0x8000) state |= GDK_MOD1_MASK;
    return state;
}

// ---- The functions ----

void Initialize() { g_initialized = true; }

void Configure(const wkeSettings*) {}

void Finalize() { g_initialized = false; }

wkeWebView CreateWebView() {
    // GTK widgets can be created only once GTK is running, so a started gtk backend is required.
    // The caller has to expect null otherwise.
    if (!platform::IsWindowingStarted() || std::strcmp(platform::WindowBackendName(), "gtk") != 0) return nullptr;
    auto* v = new _tagWkeWebView;
    // One pixel is a placeholder size until Resize is called; Paint2 needs both sides to be
    // positive.
    v->width = 1;
    v->height = 1;
    v->window = gtk_offscreen_window_new();
    v->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(v->view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(v->window), GTK_WIDGET(v->view));
    gtk_window_set_default_size(GTK_WINDOW(v->window), v->width, v->height);
    // The view's state is passed as the signal data. DestroyWebView disconnects by this same
    // pointer, so a handler connected with other data would outlive the view. All are connected
    // before the caller can start a load.
    g_signal_connect(v->view, "notify::title", G_CALLBACK(&OnTitle), v);
    g_signal_connect(v->view, "notify::uri", G_CALLBACK(&OnUri), v);
    g_signal_connect(v->view, "decide-policy", G_CALLBACK(&OnDecidePolicy), v);
    g_signal_connect(v->view, "load-changed", G_CALLBACK(&OnLoadChanged), v);
    g_signal_connect(v->view, "load-failed", G_CALLBACK(&OnLoadFailed), v);
    g_signal_connect(v->view, "load-failed-with-tls-errors", G_CALLBACK(&OnTlsErrors), v);
    g_signal_connect(v->window, "damage-event", G_CALLBACK(&OnDamage), v);
    // Showing the off-screen window realizes the web view without anything appearing on the
    // display. This gives it the GDK window on which NewEvent depends.
    gtk_widget_show_all(v->window);
    return v;
}

// The order matters. Handlers go first, because stopping the load and destroying the widgets can
// emit signals that would reach a half-dismantled view. Destroying the window takes the web view
// it contains with it. The delete comes last and ends `alive`, which cancels the tasks still
// queued.
void DestroyWebView(wkeWebView v) {
    if (!v) return;
    g_signal_handlers_disconnect_by_data(v->view, v);
    g_signal_handlers_disconnect_by_data(v->window, v);
    webkit_web_view_stop_loading(v->view);
    gtk_widget_destroy(v->window);
    delete v;
}

void SetTransparent(wkeWebView v, bool transparent) {
    if (!v) return;
    v->transparent = transparent;
    // Only the alpha differs between the two cases. The page's background and the colour with
    // which Paint2 clears the buffer both follow the same setting, so they agree.
    GdkRGBA colour{1, 1, 1, transparent ? 0.0 : 1.0};
    webkit_web_view_set_background_color(v->view, &colour);
}

void SetHostWindow(wkeWebView v, HWND host) {
    if (v) v->host = host;
}

// The registering functions need a view that is not null. Each keeps one callback, so a later
// registration replaces the earlier one and null turns the report off. Queued tasks read the field
// when they run, so a change also applies to events already waiting.
void OnTitleChanged(wkeWebView v, wkeTitleChangedCallback c, void* p) { v->onTitle = c, v->titleParam = p; }
void OnURLChanged(wkeWebView v, wkeURLChangedCallback c, void* p) { v->onUrl = c, v->urlParam = p; }
void OnNavigation(wkeWebView v, wkeNavigationCallback c, void* p) { v->onNavigation = c, v->navigationParam = p; }
void OnPaintUpdated(wkeWebView v, wkePaintUpdatedCallback c, void* p) { v->onPaint = c, v->paintParam = p; }
void OnConsoleMessage(wkeWebView, wkeConsoleMessageCallback, void*) {}
void OnDocumentReady(wkeWebView v, wkeDocumentReadyCallback c, void* p) { v->onReady = c, v->readyParam = p; }
void OnLoadingFinish(wkeWebView v, wkeLoadingFinishCallback c, void* p) { v->onFinish = c, v->finishParam = p; }

void LoadURL(wkeWebView v, const char16_t* url) {
    if (v && url) webkit_web_view_load_uri(v->view, WideToUtf8(url).c_str());
}

void LoadFile(wkeWebView v, const char16_t* path) {
    // WebKit loads addresses, not paths, so the location is turned into one first.
    if (v && path) webkit_web_view_load_uri(v->view, WideToUtf8(platform::UrlForLocation(path)).c_str());
}

void LoadHTML(wkeWebView v, const char16_t* html) {
    // With a null base address the page counts as about:blank, so relative links in the text have
    // no folder or site to resolve against.
    if (v && html) webkit_web_view_load_html(v->view, WideToUtf8(html).c_str(), nullptr);
}

void StopLoading(wkeWebView v) {
    if (v) webkit_web_view_stop_loading(v->view);
}
void Reload(wkeWebView v) {
    if (v) webkit_web_view_reload(v->view);
}
bool CanGoBack(wkeWebView v) { return v && webkit_web_view_can_go_back(v->view); }
bool CanGoForward(wkeWebView v) { return v && webkit_web_view_can_go_forward(v->view); }
bool GoBack(wkeWebView v) {
    // CanGoBack also covers a null view. The result tells whether a step was started, not whether
    // the page has loaded.
    if (!CanGoBack(v)) return false;
    webkit_web_view_go_back(v->view);
    return true;
}
bool GoForward(wkeWebView v) {
    if (!CanGoForward(v)) return false;
    webkit_web_view_go_forward(v->view);
    return true;
}

void Resize(wkeWebView v, int width, int height) {
    // A size that is not positive is ignored and the old one stays, which keeps the stored size
    // usable for the surface in Paint2.
    if (!v || width <= 0 || height <= 0) return;
    v->width = width;
    v->height = height;
    // The request sets the view's minimum and the resize sets the window around it. GTK lays both
    // out later; Paint2 forces that step if it comes first.
    gtk_widget_set_size_request(GTK_WIDGET(v->view), width, height);
    gtk_window_resize(GTK_WINDOW(v->window), width, height);
    v->dirty = true;
}

int GetWidth(wkeWebView v) { return v ? v->width : 0; }
int GetHeight(wkeWebView v) { return v ? v->height : 0; }

// The off-screen window gets no focus from a window manager, so the focus is simulated: the widget
// becomes its window's focus widget and is then sent a made-up focus change.
void Focus(wkeWebView v, bool in) {
    if (!v) return;
    GtkWidget* widget = GTK_WIDGET(v->view);
    if (in) gtk_widget_grab_focus(widget);
    GdkEvent* event = NewEvent(v, GDK_FOCUS_CHANGE);
    if (!event) return;
    event->focus_change.in = in;
    // Unlike Deliver, this call also updates the widget's has-focus state, which FireMouseEvent
    // tests before it gives the focus on a click.
    gtk_widget_send_focus_change(widget, event);
    gdk_event_free(event);
    v->dirty = true;
}
void SetFocus(wkeWebView v) { Focus(v, true); }
void KillFocus(wkeWebView v) { Focus(v, false); }

// Maps a window message to a GDK event type and button, then delivers it at the given view
// coordinates. A message outside the list sends nothing and returns false.
bool FireMouseEvent(wkeWebView v, unsigned message, int x, int y, unsigned flags) {
    if (!v) return false;
    GdkEventType type;
    guint button = 0;
    switch (message) {
        case WM_MOUSEMOVE:
            type = GDK_MOTION_NOTIFY;
            break;
        case WM_LBUTTONDOWN:
            type = GDK_BUTTON_PRESS, button = 1;
            break;
        case WM_MBUTTONDOWN:
            type = GDK_BUTTON_PRESS, button = 2;
            break;
        case WM_RBUTTONDOWN:
            type = GDK_BUTTON_PRESS, button = 3;
            break;
        case WM_LBUTTONUP:
            type = GDK_BUTTON_RELEASE, button = 1;
            break;
        case WM_MBUTTONUP:
            type = GDK_BUTTON_RELEASE, button = 2;
            break;
        case WM_RBUTTONUP:
            type = GDK_BUTTON_RELEASE, button = 3;
            break;
        case WM_LBUTTONDBLCLK:
            type = GDK_2BUTTON_PRESS, button = 1;
            break;
        case WM_MBUTTONDBLCLK:
            type = GDK_2BUTTON_PRESS, button = 2;
            break;
        case WM_RBUTTONDBLCLK:
            type = GDK_2BUTTON_PRESS, button = 3;
            break;
        default:
            return false;
    }
    GdkEvent* event = NewEvent(v, type);
    if (!event) return false;
    if (type == GDK_MOTION_NOTIFY) {
        event->motion.time = GDK_CURRENT_TIME;
        // The root coordinates repeat the view's, as an off-screen window has no place on the
        // display.
        event->motion.x = event->motion.x_root = x;
        event->motion.y = event->motion.y_root = y;
        event->motion.state = StateOf(flags);
    } else {
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = event->button.x_root = x;
        event->button.y = event->button.y_root = y;
        event->button.button = button;
        event->button.state = StateOf(flags);
    }
    if (GdkDevice* pointer = Pointer()) gdk_event_set_device(event, pointer);
    // A left press focuses the page as a click in an ordinary window would, and does so before the
    // press is delivered, so the page handles the click with the focus already set.
    if (type == GDK_BUTTON_PRESS && button == 1 && !gtk_widget_has_focus(GTK_WIDGET(v->view))) Focus(v, true);
    return Deliver(v, event);
}

bool FireMouseWheelEvent(wkeWebView v, int x, int y, int delta, unsigned flags) {
    if (!v || delta == 0) return false;
    GdkEvent* event = NewEvent(v, GDK_SCROLL);
    if (!event) return false;
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.x = event->scroll.x_root = x;
    event->scroll.y = event->scroll.y_root = y;
    // The sign alone chooses the direction, so a delta of 120 and one of 240 each make a single
    // step up. Zero has no direction and was turned away above.
    event->scroll.direction = delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
    event->scroll.state = StateOf(flags);
    if (GdkDevice* pointer = Pointer()) gdk_event_set_device(event, pointer);
    return Deliver(v, event);
}

bool FireContextMenuEvent(wkeWebView, int, int, unsigned) { return false; }

// Sends only keys that KeyvalOfKey knows; for any other key, and for a null view, the result is
// false and the character is expected through FireKeyPressEvent.
bool FireKeyDownEvent(wkeWebView v, unsigned vk, unsigned, bool) {
    guint keyval = v ? KeyvalOfKey(vk) : 0;
    return keyval && SendKey(v, GDK_KEY_PRESS, keyval, ModifierState());
}

bool FireKeyUpEvent(wkeWebView v, unsigned vk, unsigned, bool) {
    guint keyval = v ? KeyvalOfKey(vk) : 0;
    return keyval && SendKey(v, GDK_KEY_RELEASE, keyval, ModifierState());
}

bool FireKeyPressEvent(wkeWebView v, unsigned ch, unsigned, bool) {
    if (!v) return false;
    if (guint keyval = KeyvalOfControlCharacter(ch)) {
        // A character message has no matching release, so both halves are sent here. The result is
        // that of the press.
        bool handled = SendKey(v, GDK_KEY_PRESS, keyval, ModifierState());
        SendKey(v, GDK_KEY_RELEASE, keyval, ModifierState());
        return handled;
    }
    // The remaining control characters and delete are no text, and a value above 0xFFFF does not
    // fit the single UTF-16 unit that one call carries.
    if (ch < 0x20 || ch == 0x7F || ch > 0xFFFF) return false;
    std::u16string text;
    // A character beyond the basic plane comes in two calls. U+1F600 arrives as 0xD83D, which is
    // kept and answered with true, and then as 0xDE00, which is joined to it so that both are
    // inserted as one character. Converting a lone half to UTF-8 would not give valid text.
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        v->highSurrogate = static_cast<char16_t>(ch);
        return true;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        // A second half with no first half stored is refused.
        if (!v->highSurrogate) return false;
        text.push_back(std::exchange(v->highSurrogate, 0));
    }
    text.push_back(static_cast<char16_t>(ch));
    // An editing command inserts the text at the caret, so it works for characters that no key of
    // the current keymap produces. The command's outcome is not waited for; true means that it was
    // issued.
    webkit_web_view_execute_editing_command_with_argument(v->view, "InsertText", WideToUtf8(text).c_str());
    v->dirty = true;
    return true;
}

wkeRect GetCaretRect(wkeWebView) { return wkeRect{}; }

const char16_t* GetStringW(wkeString string) {
    // Null gives an empty text, so the caller may read the result without a test. The pointer
    // belongs to the string behind the handle and lasts no longer than it.
    return string ? reinterpret_cast<const std::u16string*>(string)->c_str() : u"";
}

void SetDirty(wkeWebView v, bool dirty) {
    if (v) v->dirty = dirty;
}

bool IsDirty(wkeWebView v) { return v && v->dirty; }

// Draws the whole view into the caller's memory, which has to hold the row length times the view's
// height in bytes. Cairo's ARGB32 stores colours already multiplied by their alpha, which matters
// when a transparent view is blended.
void Paint2(wkeWebView v, void* bits, int pitch) {
    if (!v || !bits || v->width <= 0 || v->height <= 0) return;
    // A pitch that is not positive means rows without padding: a view 300 pixels wide takes 300 *
    // 4 = 1200 bytes a row.
    int stride = pitch > 0 ? pitch : v->width * 4;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(bits),
                                                                   CAIRO_FORMAT_ARGB32, v->width, v->height, stride);
    cairo_t* cr = cairo_create(surface);
    // SOURCE overwrites the old pixels, alpha included. With OVER, filling with a fully
    // transparent colour would change nothing and the previous picture would show through.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (v->transparent) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
    }
    cairo_paint(cr);
    // Back to blending, so that the page is drawn onto the cleared background.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // A size set since the last layout is laid out first: the page draws at the view's size.
    gtk_container_check_resize(GTK_CONTAINER(v->window));
    gtk_widget_draw(GTK_WIDGET(v->view), cr);
    cairo_destroy(cr);
    // Makes sure that all drawing has reached the buffer before the caller reads it. The surface
    // does not own the memory, so destroying it leaves the pixels in place.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    v->dirty = false;
}

// The table is filled once, when the module's static objects are initialized, and is constant
// afterwards. A new function has to be entered here to become reachable through the table.
const WkeFunctions kFunctions = [] {
    WkeFunctions f;
    f.wkeInitialize = &Initialize;
    f.wkeConfigure = &Configure;
    f.wkeFinalize = &Finalize;
    f.wkeCreateWebView = &CreateWebView;
    f.wkeDestroyWebView = &DestroyWebView;
    f.wkeSetTransparent = &SetTransparent;
    f.wkeSetHostWindow = &SetHostWindow;
    f.wkeOnTitleChanged = &OnTitleChanged;
    f.wkeOnURLChanged = &OnURLChanged;
    f.wkeOnNavigation = &OnNavigation;
    f.wkeOnPaintUpdated = &OnPaintUpdated;
    f.wkeOnConsoleMessage = &OnConsoleMessage;
    f.wkeOnDocumentReady = &OnDocumentReady;
    f.wkeOnLoadingFinish = &OnLoadingFinish;
    f.wkeLoadURLW = &LoadURL;
    f.wkeLoadFileW = &LoadFile;
    f.wkeLoadHTMLW = &LoadHTML;
    f.wkeStopLoading = &StopLoading;
    f.wkeReload = &Reload;
    f.wkeGoBack = &GoBack;
    f.wkeGoForward = &GoForward;
    f.wkeCanGoBack = &CanGoBack;
    f.wkeCanGoForward = &CanGoForward;
    f.wkeResize = &Resize;
    f.wkeSetFocus = &SetFocus;
    f.wkeKillFocus = &KillFocus;
    f.wkeFireMouseEvent = &FireMouseEvent;
    f.wkeFireMouseWheelEvent = &FireMouseWheelEvent;
    f.wkeFireContextMenuEvent = &FireContextMenuEvent;
    f.wkeFireKeyDownEvent = &FireKeyDownEvent;
    f.wkeFireKeyUpEvent = &FireKeyUpEvent;
    f.wkeFireKeyPressEvent = &FireKeyPressEvent;
    f.wkeGetCaretRect = &GetCaretRect;
    f.wkeGetStringW = &GetStringW;
    f.wkeSetDirty = &SetDirty;
    f.wkeIsDirty = &IsDirty;
    f.wkePaint2 = &Paint2;
    f.wkeGetWidth = &GetWidth;
    f.wkeGetHeight = &GetHeight;
    return f;
}();

}  // namespace

// The entry point through which the table is fetched. C linkage keeps the symbol's name plain for
// a lookup by name, and the visibility attribute exports it even if the module hides its symbols
// by default. The table is static, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const WkeFunctions* QvWkeFunctions() { return &kFunctions; }
