// The gtk backend on the X display of the test run: a window appears where it was asked, shows the
// pixels it painted (read back from the X server), and a click and a key sent through XTest arrive
// as the right messages; a window moved by another program (a window manager, xdotool) or by a drag
// of its caption takes the next click where it now stands; the keyboard focus stays where the program
// put it when the display reports older focus changes late. The moving and focus tests also run under
// a real window manager (scripts/with-window-manager); so do the menus, which stay open over their
// window until they lose the activation, however late the display reports focus changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CommDlg.h"
#include "platform/EditControl.h"
#include "platform/Paths.h"
#include "platform/ToolTipCtrl.h"
#include "platform/UiLanguage.h"
#include "platform/WinUser.h"
#include "platform/Windowing.h"
#include "platform/Wnd.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "tests/platform/LayoutItems.h"
#include "tests/shell/ProgramWindows.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace std::chrono_literals;

std::vector<MSG> g_received;

bool g_dragByCaption = false;

// What a test does with the GTK file chooser once it shows (looked for at each timer tick).
std::function<void(GtkDialog*)> g_onChooser;

// A timer whose work takes longer than its period: the program is never idle while it runs.
constexpr UINT_PTR kBusyTimer = 7;

// The sizes WM_SIZE told the test windows, in order.
std::vector<std::pair<HWND, SIZE>> g_sizes;

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && g_onChooser) {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
                auto act = std::exchange(g_onChooser, nullptr);
                act(GTK_DIALOG(w->data));
                break;
            }
        }
        g_list_free(windows);
    }
    if (msg == WM_SIZE) g_sizes.emplace_back(hwnd, SIZE{LOWORD(lParam), HIWORD(lParam)});
    if (msg == WM_TIMER && wParam == kBusyTimer) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        while (std::chrono::steady_clock::now() < until) {
        }
        return 0;
    }
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_KILLFOCUS) {
        g_received.push_back(MSG{hwnd, msg, wParam, lParam, 0, POINT{}});
    }
    // A press in the top 30 pixels drags the window, as the skin dialogs' captions do.
    if (msg == WM_LBUTTONDOWN && g_dragByCaption && GET_Y_LPARAM(lParam) < 30) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Menus as the program's behave: a menu closes once it loses the activation, unless a sub-menu of its
// own is open; the pointer over it opens its sub-menu (owned, like the program's, by the window the
// menu belongs to), which takes the activation; a menu whose sub-menu has gone closes too unless it is
// active; Escape closes the menu that has the keyboard.
constexpr UINT kMenuSubMenuGone = WM_APP + 1;
struct TestMenu {
    HWND holder = nullptr;
    HWND sub = nullptr;
    bool opensSub = false;
};
std::map<HWND, TestMenu> g_menus;

LRESULT MenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_CHAR) g_received.push_back(MSG{hwnd, msg, wParam, lParam, 0, POINT{}});
    switch (msg) {
        case WM_NCACTIVATE:
            if (!wParam && !IsWindow(g_menus[hwnd].sub)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
        case WM_MOUSEMOVE: {
            TestMenu& menu = g_menus[hwnd];
            if (!menu.opensSub || IsWindow(menu.sub)) break;
            RECT r;
            GetWindowRect(hwnd, &r);
            HWND sub = CreateWindowExW(WS_EX_TOOLWINDOW, u"GtkTestMenu", u"", WS_POPUP, r.right, r.top, 170, 120,
                                       GetWindow(hwnd, GW_OWNER), nullptr, nullptr, nullptr);
            platform::SetTransientPopup(sub, true);
            g_menus[sub].holder = hwnd;
            g_menus[hwnd].sub = sub;
            ShowWindow(sub, SW_SHOW);
            break;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) PostMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
        case kMenuSubMenuGone:
            if (GetActiveWindow() != hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_NCDESTROY: {
            HWND holder = g_menus[hwnd].holder;
            g_menus.erase(hwnd);
            if (IsWindow(holder)) PostMessageW(holder, kMenuSubMenuGone, 0, 0);
            break;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class GtkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        if (!display_) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Gtk));
        ASSERT_STREQ(platform::WindowBackendName(), "gtk");
        RegisterTestClasses();
        g_menus.clear();
        g_received.clear();
        g_sizes.clear();
        g_dragByCaption = false;
    }
    static void RegisterTestClasses() {
        WNDCLASSEXW wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = u"GtkTestWindow";
        RegisterClassExW(&wc);
        wc.lpfnWndProc = &MenuProc;
        wc.lpszClassName = u"GtkTestMenu";
        RegisterClassExW(&wc);
    }
    void TearDown() override {
        if (platform::IsWindowingStarted()) platform::ShutdownWindowing();
        if (display_) XCloseDisplay(display_);
    }

    // Runs the message loop until `done` holds or twenty seconds pass (a timer keeps the loop turning):
    // a machine with two cores busy with the rest of the suite, a display and a window manager can take
    // seconds over what takes milliseconds alone.
    bool PumpUntil(const std::function<bool()>& done) {
        HWND ticker =
            CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetTimer(ticker, 1, 20, nullptr);
        auto deadline = std::chrono::steady_clock::now() + 20s;
        bool ok = false;
        MSG m;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) {
                ok = true;
                break;
            }
            if (!GetMessageW(&m, nullptr, 0, 0)) break;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        DestroyWindow(ticker);
        return ok;
    }

    unsigned long RootPixel(int x, int y) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

    // A shown window, painted in one colour, once the X server shows it; its X window.
    Window ShowPainted(HWND w, uint32_t colour) {
        platform::WindowPaintTarget target;
        if (!platform::GetWindowPaintTarget(w, &target)) return 0;
        target.surface->Fill(colour);
        ValidateRect(w, nullptr);
        RECT r;
        GetWindowRect(w, &r);
        platform::PresentWindowRect(w, RECT{0, 0, r.right - r.left, r.bottom - r.top});
        const unsigned long shown = colour & 0xFFFFFF;
        if (!PumpUntil([&] { return RootPixel(r.left + 5, r.top + 5) == shown; })) return 0;
        for (const guitest::MappedWindow& m : guitest::MappedWindowsOf(display_, getpid(), 100, 100)) {
            if (m.x == r.left && m.y == r.top) return m.window;
        }
        return 0;
    }
    // Clicks at a screen point and returns the client points of the presses `w` received.
    std::vector<POINT> ClickAt(HWND w, int x, int y) {
        g_received.clear();
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
        std::vector<POINT> presses;
        PumpUntil([&] {
            for (const MSG& m : g_received) {
                if (m.message == WM_LBUTTONUP) return true;
            }
            return false;
        });
        for (const MSG& m : g_received) {
            if (m.message == WM_LBUTTONDOWN && m.hwnd == w)
                presses.push_back(POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
        }
        return presses;
    }
    // The skin chooser's request for a picture file over `owner`, the answer going to `file` (260 units).
    static OPENFILENAMEW SkinPictureRequest(HWND owner, WCHAR* file) {
        OPENFILENAMEW ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = u"Skin picture(*.bmp;*.png;*.jpg)\0*.bmp;*.png;*.jpg\0\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrTitle = u"Open";
        return ofn;
    }
    static RECT WindowRect(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }

    Display* display_ = nullptr;
};

TEST_F(GtkWindowTest, AWindowShowsItsPixelsWhereAskedAndReceivesClickAndKey) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"視窗", WS_POPUP | WS_VISIBLE, 100, 120, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    platform::WindowPaintTarget target;
    ASSERT_TRUE(platform::GetWindowPaintTarget(w, &target));
    target.surface->Fill(0xFF2060C0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) target.surface->SetPixel(x, y, 0xFFE01010);  // a red corner
    }
    ValidateRect(w, nullptr);
    platform::PresentWindowRect(w, RECT{0, 0, 200, 150});

    ASSERT_TRUE(PumpUntil([&] { return RootPixel(150, 200) == 0x2060C0; })) << std::hex << RootPixel(150, 200);
    EXPECT_EQ(RootPixel(100, 120), 0xE01010u);
    EXPECT_EQ(RootPixel(119, 139), 0xE01010u);
    EXPECT_EQ(RootPixel(120, 140), 0x2060C0u);
    EXPECT_EQ(RootPixel(299, 269), 0x2060C0u);
    EXPECT_NE(RootPixel(300, 270), 0x2060C0u);
    EXPECT_NE(RootPixel(99, 119), 0xE01010u);

    XTestFakeMotionEvent(display_, -1, 150, 170, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
    auto count = [&](UINT msg) {
        int n = 0;
        for (const MSG& m : g_received) n += m.message == msg && m.hwnd == w;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return count(WM_LBUTTONUP) == 1; }));
    ASSERT_EQ(count(WM_LBUTTONDOWN), 1);
    for (const MSG& m : g_received) {
        if (m.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(GET_X_LPARAM(m.lParam), 50);
            EXPECT_EQ(GET_Y_LPARAM(m.lParam), 50);
            EXPECT_EQ(m.wParam, MK_LBUTTON);
        }
    }
    EXPECT_EQ(GetActiveWindow(), w);

    KeyCode a = XKeysymToKeycode(display_, XK_a);
    XTestFakeKeyEvent(display_, a, True, CurrentTime);
    XTestFakeKeyEvent(display_, a, False, CurrentTime);
    XFlush(display_);
    ASSERT_TRUE(PumpUntil([&] { return count(WM_CHAR) == 1; }));
    for (const MSG& m : g_received) {
        if (m.message == WM_KEYDOWN) {
            EXPECT_EQ(m.wParam, static_cast<WPARAM>('A'));
        }
        if (m.message == WM_CHAR) {
            EXPECT_EQ(m.wParam, static_cast<WPARAM>('a'));
        }
    }
}

// Small changes (a clock's second) reach the display by a path of their own: each presented rectangle
// shows its new pixels exactly where it lies, and nothing around it changes.
TEST_F(GtkWindowTest, SmallPresentedChangesShowExactlyWhereTheyLie) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP | WS_VISIBLE, 100, 120, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(ShowPainted(w, 0xFF2060C0), 0u);
    platform::WindowPaintTarget target;
    ASSERT_TRUE(platform::GetWindowPaintTarget(w, &target));
    struct Change {
        RECT rect;
        uint32_t colour;
    };
    const Change changes[] = {{RECT{30, 50, 41, 59}, 0xFF10C020}, {RECT{150, 100, 171, 105}, 0xFFE01010}};
    for (const Change& c : changes) {
        for (int y = c.rect.top; y < c.rect.bottom; ++y) {
            for (int x = c.rect.left; x < c.rect.right; ++x) target.surface->SetPixel(x, y, c.colour);
        }
    }
    // The pixels just outside the first change differ in the picture but are not presented.
    target.surface->SetPixel(29, 50, 0xFFFFFFFF);
    for (const Change& c : changes) platform::PresentWindowRect(w, c.rect);

    const Change& last = changes[1];
    ASSERT_TRUE(PumpUntil([&] { return RootPixel(100 + last.rect.left, 120 + last.rect.top) == 0xE01010; }));
    for (const Change& c : changes) {
        const unsigned long shown = c.colour & 0xFFFFFF;
        EXPECT_EQ(RootPixel(100 + c.rect.left, 120 + c.rect.top), shown);
        EXPECT_EQ(RootPixel(100 + c.rect.right - 1, 120 + c.rect.bottom - 1), shown);
        EXPECT_EQ(RootPixel(100 + c.rect.right, 120 + c.rect.top), 0x2060C0u);
        EXPECT_EQ(RootPixel(100 + c.rect.left, 120 + c.rect.bottom), 0x2060C0u);
    }
    EXPECT_EQ(RootPixel(100 + 29, 120 + 50), 0x2060C0u);
}

// The widgets of a kind in the program's windows.
template <class Test>
std::vector<GtkWidget*> WidgetsWhere(Test test) {
    std::vector<GtkWidget*> found;
    std::vector<GtkWidget*> open;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) open.push_back(GTK_WIDGET(t->data));
    g_list_free(tops);
    while (!open.empty()) {
        GtkWidget* widget = open.back();
        open.pop_back();
        if (test(widget)) found.push_back(widget);
        if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(
                GTK_CONTAINER(widget),
                +[](GtkWidget* child, gpointer list) { static_cast<std::vector<GtkWidget*>*>(list)->push_back(child); },
                &open);
        }
    }
    return found;
}

// The native edits show a letter under 20,000 accents (one grapheme cluster) with a joiner after every
// 30, and lay it out in items cut at the joiners: the entry's line is shaped in short items, the text
// view's pieces carry the tag that cuts them. The edit's own text holds no joiner.
TEST_F(GtkWindowTest, ANativeEditShowsALetterUnderThousandsOfAccentsInShortItems) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP | WS_VISIBLE, 100, 120, 400, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    HWND line = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 24, w, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 50, 300, 120, w, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(box, nullptr);
    const std::u16string accented = u"a" + std::u16string(20000, u'\u0301');
    SetWindowTextW(line, accented.c_str());
    SetWindowTextW(box, accented.c_str());
    const long shown = 20001 + 666;  // characters, with the joiners
    GtkWidget* entry = nullptr;
    GtkTextBuffer* buffer = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<GtkWidget*> entries = WidgetsWhere([](GtkWidget* x) { return GTK_IS_ENTRY(x); });
        std::vector<GtkWidget*> views = WidgetsWhere([](GtkWidget* x) { return GTK_IS_TEXT_VIEW(x); });
        if (entries.size() != 1 || views.size() != 1) return false;
        entry = entries[0];
        buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(views[0]));
        return g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(entry)), -1) == shown &&
               gtk_text_buffer_get_char_count(buffer) == shown;
    }));
    const layout_test::FirstLineItems items = layout_test::ItemsOfFirstLine(gtk_entry_get_layout(GTK_ENTRY(entry)));
    EXPECT_EQ(items.runs, 667);
    EXPECT_LE(items.longest, 31);
    // Every other piece of the view's text carries the cutting tag: 333 of the 666 joiners begin one.
    GtkTextTag* cut = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), "item-cut");
    ASSERT_NE(cut, nullptr);
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(buffer, &it);
    int pieces = 0;
    while (gtk_text_iter_forward_to_tag_toggle(&it, cut)) {
        if (gtk_text_iter_starts_tag(&it, cut)) {
            ++pieces;
            EXPECT_EQ(gtk_text_iter_get_char(&it), 0x034Fu);
        }
    }
    EXPECT_EQ(pieces, 333);
    // The edits' own texts are the letter and its accents.
    std::u16string text(30000, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(box, text.data(), 30000)));
    EXPECT_EQ(text, accented);
    DestroyWindow(w);
}

// Where GDK_GL turns GTK's OpenGL off (the program does, unless the user chose), the web engine is
// told before its first view that it composites without it, so that it does not probe for OpenGL and
// say on the terminal that it had none; a choice of the user's own is kept.
TEST_F(GtkWindowTest, TheWebEngineKnowsWhenGtkHasNoOpenGl) {
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    const std::optional<std::string> gl = saved("GDK_GL"), compositing = saved("WEBKIT_DISABLE_COMPOSITING_MODE");
    struct Case {
        const char* gl;
        const char* compositing;  // before
        const char* expected;     // after
    } cases[] = {
        {"disable", nullptr, "1"},   {"gles,disable", nullptr, "1"}, {"always:disable", nullptr, "1"},
        {"all", nullptr, "1"},       {"always", nullptr, nullptr},   {"", nullptr, nullptr},
        {nullptr, nullptr, nullptr}, {"disable", "0", "0"},          {"disabled", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        restore("GDK_GL", c.gl ? std::optional<std::string>(c.gl) : std::nullopt);
        restore("WEBKIT_DISABLE_COMPOSITING_MODE",
                c.compositing ? std::optional<std::string>(c.compositing) : std::nullopt);
        platform::PrepareDisplayEnvironment();
        const char* after = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt,
                  c.expected ? std::optional<std::string>(c.expected) : std::nullopt)
            << (c.gl ? c.gl : "(unset)");
    }
    restore("GDK_GL", gl);
    restore("WEBKIT_DISABLE_COMPOSITING_MODE", compositing);
}

// The native edits are no drop targets, and stay none without a word on the terminal when what can be
// pasted into a multi-line one changes (a rich-text format registered for a paste) and when they are
// destroyed.
TEST_F(GtkWindowTest, ANativeEditStaysNoDropTargetQuietly) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP | WS_VISIBLE, 100, 120, 400, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 24, w, nullptr, nullptr, nullptr),
              nullptr);
    ASSERT_NE(CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 50, 300, 120, w, nullptr,
                              nullptr, nullptr),
              nullptr);
    GtkWidget* entry = nullptr;
    GtkWidget* view = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<GtkWidget*> entries = WidgetsWhere([](GtkWidget* x) { return GTK_IS_ENTRY(x); });
        std::vector<GtkWidget*> views = WidgetsWhere([](GtkWidget* x) { return GTK_IS_TEXT_VIEW(x); });
        if (entries.size() != 1 || views.size() != 1) return false;
        entry = entries[0];
        view = views[0];
        return true;
    }));
    // GTK's warnings go to the terminal through GLib's log writer.
    testing::internal::CaptureStderr();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_register_deserialize_tagset(buffer, "application/x-qv-test-rich-text");
    gtk_text_buffer_register_serialize_tagset(buffer, "application/x-qv-test-rich-text");
    EXPECT_EQ(gtk_drag_dest_get_target_list(view), nullptr);
    EXPECT_EQ(gtk_drag_dest_get_target_list(entry), nullptr);
    // Nor when the edits go with their window.
    DestroyWindow(w);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A widget GTK draws over the window (an edit, a page view) stays on top of a change presented beneath
// it, while a small change elsewhere shows at once.
TEST_F(GtkWindowTest, AChangeBeneathANativeWidgetLeavesTheWidgetOnTop) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP | WS_VISIBLE, 100, 120, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(ShowPainted(w, 0xFF2060C0), 0u);
    HWND child =
        CreateWindowExW(0, u"GtkTestWindow", u"", WS_CHILD | WS_VISIBLE, 20, 20, 60, 40, w, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    GtkWidget* widget = gtk_drawing_area_new();
    g_signal_connect(widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                         cairo_set_source_rgb(cr, 0x10 / 255.0, 0xC0 / 255.0, 0x20 / 255.0);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     nullptr);
    platform::AttachNativeWidget(child, widget);
    ASSERT_TRUE(PumpUntil([&] { return RootPixel(100 + 40, 120 + 30) == 0x10C020; }));

    platform::WindowPaintTarget target;
    ASSERT_TRUE(platform::GetWindowPaintTarget(w, &target));
    const RECT beneath{10, 10, 50, 30};  // reaches under the widget's corner
    const RECT beside{150, 100, 170, 110};
    for (const RECT& r : {beneath, beside}) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) target.surface->SetPixel(x, y, 0xFFE01010);
        }
        platform::PresentWindowRect(w, r);
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return RootPixel(100 + 150, 120 + 100) == 0xE01010 && RootPixel(100 + 12, 120 + 12) == 0xE01010; }));
    EXPECT_EQ(RootPixel(100 + 25, 120 + 25), 0x10C020u);  // the widget, over the change
    EXPECT_EQ(RootPixel(100 + 40, 120 + 30), 0x10C020u);
    DestroyWindow(child);
    DestroyWindow(w);
}

// A program that is never idle (a timer due again before its work ends) still has what it drew shown
// and still receives a click: the display gets its turn once a frame, not only when the queue is empty.
TEST_F(GtkWindowTest, ABusyProgramStillShowsWhatItDrewAndTakesAClick) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP | WS_VISIBLE, 100, 120, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    SetTimer(w, kBusyTimer, 10, nullptr);
    platform::WindowPaintTarget target;
    ASSERT_TRUE(platform::GetWindowPaintTarget(w, &target));
    target.surface->Fill(0xFF30A050);
    ValidateRect(w, nullptr);
    platform::PresentWindowRect(w, RECT{0, 0, 200, 150});
    ASSERT_TRUE(PumpUntil([&] { return RootPixel(150, 200) == 0x30A050; })) << std::hex << RootPixel(150, 200);

    XTestFakeMotionEvent(display_, -1, 150, 170, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
    EXPECT_TRUE(PumpUntil([&] {
        return std::any_of(g_received.begin(), g_received.end(),
                           [&](const MSG& m) { return m.hwnd == w && m.message == WM_LBUTTONUP; });
    }));
}

// A window made larger keeps showing what it drew before when only its new part is presented.
TEST_F(GtkWindowTest, AGrownWindowKeepsShowingWhatItDrewBefore) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP | WS_VISIBLE, 100, 120, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    platform::WindowPaintTarget target;
    ASSERT_TRUE(platform::GetWindowPaintTarget(w, &target));
    target.surface->Fill(0xFF2060C0);
    ValidateRect(w, nullptr);
    platform::PresentWindowRect(w, RECT{0, 0, 200, 150});
    ASSERT_TRUE(PumpUntil([&] { return RootPixel(150, 200) == 0x2060C0; }));

    SetWindowPos(w, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ValidateRect(w, nullptr);
    ASSERT_TRUE(platform::GetWindowPaintTarget(w, &target));
    for (int y = 0; y < 150; ++y) {
        for (int x = 200; x < 300; ++x) target.surface->SetPixel(x, y, 0xFFE01010);
    }
    platform::PresentWindowRect(w, RECT{200, 0, 300, 150});
    ASSERT_TRUE(PumpUntil([&] { return RootPixel(350, 200) == 0xE01010; })) << std::hex << RootPixel(350, 200);
    EXPECT_EQ(RootPixel(150, 200), 0x2060C0u);
    EXPECT_EQ(RootPixel(100, 120), 0x2060C0u);
}

// Another program moves the window (as a window manager does, or xdotool's windowmove): the window
// follows, and a click lands on it at the right client point.
TEST_F(GtkWindowTest, AWindowMovedByAnotherProgramTakesClicksWhereItStands) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"移動", WS_POPUP | WS_VISIBLE, 300, 200, 240, 160, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    Window x = ShowPainted(w, 0xFF30A050);
    ASSERT_NE(x, 0u);
    XMoveWindow(display_, x, 760, 420);
    XFlush(display_);
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(w).left == 760 && WindowRect(w).top == 420; }))
        << WindowRect(w).left << "," << WindowRect(w).top;
    EXPECT_EQ(WindowRect(w).right, 760 + 240);
    std::vector<POINT> presses = ClickAt(w, 760 + 40, 420 + 50);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].x, 40);
    EXPECT_EQ(presses[0].y, 50);
}

// The display's report of an earlier size, read after the window has another (as a window manager's
// reports come on a busy machine), is not a size given from outside: the window keeps its own, and a
// move that follows is still taken.
TEST_F(GtkWindowTest, AnOldReportOfTheDisplayLeavesTheWindowsSizeAlone) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"舊報告", WS_POPUP | WS_VISIBLE, 300, 200, 240, 160, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    Window x = ShowPainted(w, 0xFF3050A0);
    ASSERT_NE(x, 0u);
    g_sizes.clear();
    XEvent old{};
    old.xconfigure.type = ConfigureNotify;
    old.xconfigure.display = display_;
    old.xconfigure.event = x;
    old.xconfigure.window = x;
    old.xconfigure.x = 300;
    old.xconfigure.y = 200;
    old.xconfigure.width = 120;
    old.xconfigure.height = 90;
    XSendEvent(display_, x, False, StructureNotifyMask, &old);
    XMoveWindow(display_, x, 700, 400);
    XFlush(display_);
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(w).left == 700 && WindowRect(w).top == 400; }))
        << WindowRect(w).left << "," << WindowRect(w).top;
    EXPECT_EQ(WindowRect(w).right - WindowRect(w).left, 240);
    EXPECT_EQ(WindowRect(w).bottom - WindowRect(w).top, 160);
    for (const auto& [hwnd, size] : g_sizes) {
        if (hwnd == w) EXPECT_TRUE(size.cx == 240 && size.cy == 160) << size.cx << "x" << size.cy;
    }
}

// A caption drag moves the window by the pointer's travel, away from the origin too; a click then
// reaches it where it went.
TEST_F(GtkWindowTest, ACaptionDragMovesTheWindowByThePointersTravel) {
    g_dragByCaption = true;
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"拖曳", WS_POPUP | WS_VISIBLE, 500, 300, 240, 160, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(ShowPainted(w, 0xFF5030A0), 0u);
    // The whole drag goes to the display at once: the window core's move loop, which the press starts,
    // runs on this thread until the button comes up.
    XTestFakeMotionEvent(display_, -1, 500 + 60, 300 + 10, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    for (int step = 1; step <= 10; ++step) {
        XTestFakeMotionEvent(display_, -1, 500 + 60 + step * 10, 300 + 10 + step * 5, 20);
    }
    XTestFakeButtonEvent(display_, 1, False, 20);
    XFlush(display_);
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(w).left == 600 && WindowRect(w).top == 350; }))
        << WindowRect(w).left << "," << WindowRect(w).top;
    // The X server shows it there, and a click below the caption reaches it at its client point.
    ASSERT_TRUE(PumpUntil([&] { return RootPixel(600 + 5, 350 + 5) == 0x5030A0; }));
    g_dragByCaption = false;
    std::vector<POINT> presses = ClickAt(w, 600 + 100, 350 + 80);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].x, 100);
    EXPECT_EQ(presses[0].y, 80);
}

// A message box shown over a window and closed again before the display has reported the keyboard's
// moves (as Enter typed at once closes it): the window takes the keyboard back and its field the focus,
// and the display's late reports of the box taking and losing the keyboard leave that focus alone. The
// keys typed next reach the field.
TEST_F(GtkWindowTest, TheFocusGivenBackAfterABoxClosedSurvivesTheDisplaysLateReports) {
    HWND owner = CreateWindowExW(0, u"GtkTestWindow", u"登入", WS_POPUP | WS_VISIBLE, 400, 260, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    HWND field = CreateWindowExW(0, u"GtkTestWindow", u"", WS_CHILD | WS_VISIBLE, 20, 40, 200, 30, owner, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(field, nullptr);
    Window ownerX = ShowPainted(owner, 0xFF3060A0);
    ASSERT_NE(ownerX, 0u);
    SetFocus(field);
    ASSERT_TRUE(PumpUntil([&] { return guitest::KeyboardIsIn(display_, ownerX); }));
    ASSERT_EQ(GetFocus(), field);

    // The box comes and goes with no message retrieved between: every report of the display is late.
    HWND box =
        CreateWindowExW(0, u"GtkTestWindow", u"訊息", WS_POPUP, 450, 300, 200, 120, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    ShowWindow(box, SW_SHOW);
    ASSERT_EQ(GetActiveWindow(), box);
    XSync(display_, False);
    ShowWindow(box, SW_HIDE);
    ASSERT_EQ(GetActiveWindow(), owner);
    SetFocus(field);
    g_received.clear();

    // The reports arrive; a key typed once the display has given the window the keyboard reaches the
    // field, which never lost the focus meanwhile.
    ASSERT_TRUE(PumpUntil([&] { return guitest::KeyboardIsIn(display_, ownerX); }));
    KeyCode a = XKeysymToKeycode(display_, XK_a);
    XTestFakeKeyEvent(display_, a, True, CurrentTime);
    XTestFakeKeyEvent(display_, a, False, CurrentTime);
    XFlush(display_);
    ASSERT_TRUE(PumpUntil([&] {
        for (const MSG& m : g_received) {
            if (m.message == WM_CHAR) return true;
        }
        return false;
    }));
    for (const MSG& m : g_received) {
        EXPECT_NE(m.message, static_cast<UINT>(WM_KILLFOCUS)) << "the focus left the field";
        if (m.message == WM_CHAR) EXPECT_EQ(m.hwnd, field);
    }
    EXPECT_EQ(GetFocus(), field);
    EXPECT_EQ(GetActiveWindow(), owner);
    DestroyWindow(box);
}

// Another program takes the keyboard and gives it back (the user works in another window meanwhile):
// the dialog is deactivated and activated again, and the control that had the focus has it again.
TEST_F(GtkWindowTest, ADialogGivesTheFocusBackToItsControlWhenTheKeyboardReturns) {
    HWND dialog = CreateWindowExW(0, WC_DIALOG_NAME, u"對話", WS_POPUP | WS_VISIBLE, 420, 280, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND field = CreateWindowExW(0, u"GtkTestWindow", u"", WS_CHILD | WS_VISIBLE, 20, 40, 200, 30, dialog, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(field, nullptr);
    Window dialogX = ShowPainted(dialog, 0xFF6040A0);
    ASSERT_NE(dialogX, 0u);
    SetFocus(field);
    ASSERT_TRUE(PumpUntil([&] { return guitest::KeyboardIsIn(display_, dialogX); }));

    Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 900, 600, 120, 80, 0, 0, 0xFFFFFF);
    XMapWindow(display_, other);
    XSync(display_, False);
    ASSERT_TRUE(PumpUntil([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, other, &attributes) && attributes.map_state == IsViewable;
    }));
    XSetInputFocus(display_, other, RevertToParent, CurrentTime);
    XSync(display_, False);
    EXPECT_TRUE(PumpUntil([] { return GetActiveWindow() == nullptr; }));
    EXPECT_EQ(GetFocus(), nullptr);

    XSetInputFocus(display_, dialogX, RevertToParent, CurrentTime);
    XSync(display_, False);
    EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == dialog; }));
    EXPECT_EQ(GetFocus(), field);
    XDestroyWindow(display_, other);
    XSync(display_, False);
}

// A menu opened over a window, and its sub-menu opened by the pointer, stand exactly where they were
// put, unframed by any window manager, and stay open while the keyboard stays with the window they
// belong to: typed keys reach the sub-menu. Each way out closes both: a click outside them (on their
// window, which becomes active again), Escape, and the window losing the keyboard to another program.
TEST_F(GtkWindowTest, AMenuAndItsSubMenuStayOpenUntilClosedByAClickOutsideEscapeOrTheOwnersDeactivation) {
    enum class Close { ClickOutside, Escape, OwnerDeactivated };
    for (Close close : {Close::ClickOutside, Close::Escape, Close::OwnerDeactivated}) {
        SCOPED_TRACE(static_cast<int>(close));
        HWND owner = CreateWindowExW(0, u"GtkTestWindow", u"主視窗", WS_POPUP | WS_VISIBLE, 300, 200, 700, 450, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        Window ownerX = ShowPainted(owner, 0xFF406080);
        ASSERT_NE(ownerX, 0u);
        ASSERT_TRUE(PumpUntil([&] { return guitest::KeyboardIsIn(display_, ownerX); }));

        HWND menu = CreateWindowExW(WS_EX_TOOLWINDOW, u"GtkTestMenu", u"", WS_POPUP, 420, 260, 170, 120, owner, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(platform::SetTransientPopup(menu, true));
        EXPECT_TRUE(platform::IsTransientPopup(menu));
        g_menus[menu].opensSub = true;
        ShowWindow(menu, SW_SHOW);
        ASSERT_EQ(GetActiveWindow(), menu);
        Window menuX = ShowPainted(menu, 0xFFE0E0E0);
        ASSERT_NE(menuX, 0u);

        // The pointer over the menu opens its sub-menu beside it.
        XTestFakeMotionEvent(display_, -1, 420 + 60, 260 + 20, CurrentTime);
        XFlush(display_);
        ASSERT_TRUE(PumpUntil([&] { return IsWindow(g_menus[menu].sub) && GetActiveWindow() == g_menus[menu].sub; }));
        HWND sub = g_menus[menu].sub;
        Window subX = ShowPainted(sub, 0xFFC0D0E0);
        ASSERT_NE(subX, 0u);
        for (Window x : {menuX, subX}) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            ASSERT_TRUE(XQueryTree(display_, x, &root, &parent, &children, &count));
            if (children) XFree(children);
            EXPECT_EQ(parent, DefaultRootWindow(display_)) << "a window manager framed a menu";
        }

        // A key typed now reaches the sub-menu, once the display has carried out everything asked of it;
        // both menus are still open then, the keyboard still with their window.
        g_received.clear();
        KeyCode a = XKeysymToKeycode(display_, XK_a);
        XTestFakeKeyEvent(display_, a, True, CurrentTime);
        XTestFakeKeyEvent(display_, a, False, CurrentTime);
        XFlush(display_);
        ASSERT_TRUE(PumpUntil([&] {
            for (const MSG& m : g_received) {
                if (m.message == WM_CHAR) return true;
            }
            return false;
        }));
        for (const MSG& m : g_received) {
            if (m.message == WM_CHAR) EXPECT_EQ(m.hwnd, sub);
        }
        EXPECT_TRUE(IsWindow(menu));
        EXPECT_TRUE(IsWindow(sub));
        EXPECT_EQ(GetActiveWindow(), sub);
        EXPECT_TRUE(guitest::KeyboardIsIn(display_, ownerX));

        Window other = 0;
        switch (close) {
            case Close::ClickOutside:
                ClickAt(owner, 300 + 600, 200 + 400);
                break;
            case Close::Escape: {
                KeyCode escape = XKeysymToKeycode(display_, XK_Escape);
                XTestFakeKeyEvent(display_, escape, True, CurrentTime);
                XTestFakeKeyEvent(display_, escape, False, CurrentTime);
                XFlush(display_);
                break;
            }
            case Close::OwnerDeactivated: {
                other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 1200, 750, 120, 80, 0, 0, 0xFFFFFF);
                XMapWindow(display_, other);
                XSync(display_, False);
                ASSERT_TRUE(PumpUntil([&] {
                    XWindowAttributes attributes;
                    return XGetWindowAttributes(display_, other, &attributes) && attributes.map_state == IsViewable;
                }));
                XSetInputFocus(display_, other, RevertToParent, CurrentTime);
                XSync(display_, False);
                break;
            }
        }
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(menu) && !IsWindow(sub); }))
            << "menu open: " << IsWindow(menu) << ", sub-menu open: " << IsWindow(sub);
        EXPECT_EQ(GetActiveWindow(), close == Close::OwnerDeactivated ? nullptr : owner);
        DestroyWindow(owner);
        if (other) XDestroyWindow(display_, other);
        XSync(display_, False);
    }
}

// Every window tells the display which window it belongs to and the sizes it may be given: an owned
// window is transient for its owner (WM_TRANSIENT_FOR, also when a menu opened it), a window without a
// sizing frame has its size as both limits, one with a sizing frame its track limits (WM_NORMAL_HINTS).
TEST_F(GtkWindowTest, AWindowTellsTheDisplayItsOwnerAndTheSizesItMayHave) {
    HWND owner = CreateWindowExW(0, u"GtkTestWindow", u"主視窗", WS_POPUP | WS_VISIBLE | WS_THICKFRAME, 200, 150, 700,
                                 500, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    Window ownerX = ShowPainted(owner, 0xFF305070);
    ASSERT_NE(ownerX, 0u);
    HWND box = CreateWindowExW(WS_EX_TOOLWINDOW, u"GtkTestWindow", u"訊息", WS_POPUP | WS_VISIBLE, 400, 300, 240, 130,
                               owner, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    Window boxX = ShowPainted(box, 0xFFE0E0E0);
    ASSERT_NE(boxX, 0u);

    Window transientFor = 0;
    ASSERT_TRUE(PumpUntil([&] {
        return XGetTransientForHint(display_, boxX, &transientFor) && transientFor == ownerX;
    })) << transientFor
        << " != " << ownerX;
    EXPECT_FALSE(XGetTransientForHint(display_, ownerX, &transientFor));

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(PumpUntil([&] {
        return XGetWMNormalHints(display_, boxX, &hints, &supplied) && (hints.flags & PMinSize) &&
               (hints.flags & PMaxSize) && hints.min_width == 240;
    }));
    EXPECT_EQ(hints.min_height, 130);
    EXPECT_EQ(hints.max_width, 240);
    EXPECT_EQ(hints.max_height, 130);

    // The sizing frame's limits: Windows' least track size (the window asks for no other), and the
    // whole virtual screen and a frame's more at most.
    ASSERT_TRUE(XGetWMNormalHints(display_, ownerX, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_EQ(hints.min_height, GetSystemMetrics(SM_CYMINTRACK));
    ASSERT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.max_width, GetSystemMetrics(SM_CXMAXTRACK));
    DestroyWindow(box);
    DestroyWindow(owner);
}

// The tip of a tool shows one hover delay after a single move into it, on one line while its text is
// short, and within the screen also for a tool at the screen's right edge (a close button there).
TEST_F(GtkWindowTest, ATooltipAtTheScreensEdgeShowsWhollyOnOneLine) {
    const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"工具", WS_POPUP | WS_VISIBLE, screenWidth - 200, 200, 200, 120,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    Window wx = ShowPainted(w, 0xFF203040);
    ASSERT_NE(wx, 0u);
    CWnd* owner = CWnd::FromHandle(w);
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(owner));
    RECT tool{160, 10, 200, 50};
    ASSERT_TRUE(tip.AddTool(owner, u"關閉視窗並結束程式", &tool, 1));
    tip.SetMaxTipWidth(40);  // a control asking its own width, narrower than the text
    XTestFakeMotionEvent(display_, -1, screenWidth - 12, 230, CurrentTime);
    XFlush(display_);
    // The move is relayed as a dialog relays it.
    ASSERT_TRUE(PumpUntil([&] {
        POINT p;
        GetCursorPos(&p);
        return p.x == screenWidth - 12;
    }));
    MSG move{w, WM_MOUSEMOVE, 0, MAKELPARAM(188, 30), 0, POINT{}};
    tip.RelayEvent(&move);
    ASSERT_TRUE(PumpUntil([&] { return platform::TooltipTextShown(tip.m_hWnd) == u"關閉視窗並結束程式"; }));
    // The tip's window: the process's small viewable window that is none of the test's own.
    guitest::MappedWindow shown;
    ASSERT_TRUE(PumpUntil([&] {
        for (const guitest::MappedWindow& m : guitest::MappedWindowsOf(display_, getpid(), 5, 5)) {
            if (m.window != wx && m.width < 400 && m.height < 60) {
                shown = m;
                return true;
            }
        }
        return false;
    }));
    EXPECT_GE(shown.x, 0);
    EXPECT_LE(shown.x + shown.width, screenWidth);
    // One line: lower than two lines of the text would be.
    EXPECT_LT(shown.height, 34) << shown.width << "x" << shown.height;
    EXPECT_GT(shown.width, 80);
    DestroyWindow(w);
}

// A tooltip's label shows a letter under 3,000 accents with a joiner after every 30 and lays it out in
// items cut at the joiners.
TEST_F(GtkWindowTest, ATooltipShowsALetterUnderThousandsOfAccentsInShortItems) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP | WS_VISIBLE, 300, 200, 200, 120, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(ShowPainted(w, 0xFF203040), 0u);
    CWnd* owner = CWnd::FromHandle(w);
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(owner));
    RECT tool{0, 0, 200, 120};
    const std::u16string accented = u"a" + std::u16string(3000, u'\u0301');
    ASSERT_TRUE(tip.AddTool(owner, accented.c_str(), &tool, 1));
    XTestFakeMotionEvent(display_, -1, 350, 230, CurrentTime);
    XFlush(display_);
    ASSERT_TRUE(PumpUntil([&] {
        POINT p;
        GetCursorPos(&p);
        return p.x == 350;
    }));
    MSG move{w, WM_MOUSEMOVE, 0, MAKELPARAM(50, 30), 0, POINT{}};
    tip.RelayEvent(&move);
    ASSERT_TRUE(PumpUntil([&] { return platform::TooltipTextShown(tip.m_hWnd) == accented; }));
    GtkWidget* label = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<GtkWidget*> labels = WidgetsWhere([](GtkWidget* x) {
            return GTK_IS_LABEL(x) && g_utf8_strlen(gtk_label_get_text(GTK_LABEL(x)), -1) == 3001 + 99;
        });
        label = labels.empty() ? nullptr : labels[0];
        return label != nullptr;
    }));
    const layout_test::FirstLineItems items = layout_test::ItemsOfFirstLine(gtk_label_get_layout(GTK_LABEL(label)));
    EXPECT_EQ(items.runs, 100);
    EXPECT_LE(items.longest, 31);
    DestroyWindow(w);
}

// A window disabled by its modal dialog: a click on it (which a window manager answers by focusing and
// raising it) leaves the dialog above it with the keyboard; a window manager's maximising of a window
// reaches the window as its own state.
TEST_F(GtkWindowTest, TheModalDialogStaysAboveItsOwnerAndTheWindowManagersMaximiseIsTheWindows) {
    HWND owner = CreateWindowExW(0, u"GtkTestWindow", u"主視窗", WS_POPUP | WS_VISIBLE | WS_THICKFRAME | WS_MAXIMIZEBOX,
                                 200, 150, 700, 500, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    Window ownerX = ShowPainted(owner, 0xFF305070);
    ASSERT_NE(ownerX, 0u);
    HWND dialog = CreateWindowExW(0, u"GtkTestWindow", u"會員中心", WS_POPUP, 400, 300, 240, 130, owner, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    Window dialogX = ShowPainted(dialog, 0xFFE0E0E0);
    ASSERT_NE(dialogX, 0u);
    ASSERT_TRUE(PumpUntil([&] { return guitest::KeyboardIsIn(display_, dialogX); }));

    // The disabled owner receives no message of the click.
    XTestFakeMotionEvent(display_, -1, 200 + 50, 150 + 450, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
    Window transientFor = 0;
    EXPECT_TRUE(XGetTransientForHint(display_, dialogX, &transientFor) && transientFor == ownerX);
    ASSERT_TRUE(PumpUntil([&] { return guitest::KeyboardIsIn(display_, dialogX); }));
    EXPECT_EQ(GetActiveWindow(), dialog);
    // The dialog's pixels show over the owner where they overlap.
    ASSERT_TRUE(PumpUntil([&] { return RootPixel(400 + 10, 300 + 10) == 0xE0E0E0; }))
        << std::hex << RootPixel(410, 310);
    EnableWindow(owner, TRUE);
    DestroyWindow(dialog);

    // Without a window manager nobody maximises on request.
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed = check != 0 &&
                         XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                            &format, &items, &after, &data) == Success &&
                         items == 1;
    if (data) XFree(data);
    if (!managed) {
        DestroyWindow(owner);
        return;
    }
    ASSERT_FALSE(IsZoomed(owner));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = ownerX;
    event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 2;  // a pager's request
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    ASSERT_TRUE(PumpUntil([&] { return IsZoomed(owner); }));
    EXPECT_TRUE(PumpUntil([&] { return WindowRect(owner).right - WindowRect(owner).left > 700; }));
    event.xclient.data.l[0] = 0;  // remove
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    EXPECT_TRUE(PumpUntil([&] { return !IsZoomed(owner); }));
    EXPECT_TRUE(PumpUntil([&] { return WindowRect(owner).right - WindowRect(owner).left == 700; }))
        << WindowRect(owner).left << "," << WindowRect(owner).top << " "
        << WindowRect(owner).right - WindowRect(owner).left << "x" << WindowRect(owner).bottom - WindowRect(owner).top;
    DestroyWindow(owner);
}

// The file chooser speaks the program's language (GTK's own translations), whatever locale the
// desktop has (here none: "C"), while numbers stay as the program reads and writes them.
TEST_F(GtkWindowTest, TheFileChooserSpeaksTheProgramsLanguageAndNumbersStayPlain) {
    platform::ShutdownWindowing();
    platform::SetUiLanguage("zh_TW");
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Gtk));
    RegisterTestClasses();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char number[16] = {};
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    EXPECT_STREQ(number, "1.5");

    HWND owner = CreateWindowExW(0, u"GtkTestWindow", u"主視窗", WS_POPUP | WS_VISIBLE, 200, 150, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // Once the chooser shows: its buttons' labels, then it is cancelled.
    std::string cancel, open;
    SetTimer(owner, 9, 50, nullptr);
    g_onChooser = [&](GtkDialog* chooser) {
        auto label = [&](int response) {
            GtkWidget* button = gtk_dialog_get_widget_for_response(chooser, response);
            return std::string(button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : "");
        };
        cancel = label(GTK_RESPONSE_CANCEL);
        open = label(GTK_RESPONSE_ACCEPT);
        gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
    };
    WCHAR file[260] = {};
    OPENFILENAMEW ofn = SkinPictureRequest(owner, file);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    g_onChooser = nullptr;
    EXPECT_EQ(cancel, "取消(_C)");
    EXPECT_EQ(open, "開啟(_O)");
    DestroyWindow(owner);
}

// The file chooser answered as a user answers it: a path typed into its location field (a "/" opens it)
// and Enter. GTK's own settings go nowhere without a session bus (the test run has none), and the
// location field, focused before GTK has laid it out, is ready before the keys behind the "/" reach it:
// the whole path arrives and the terminal stays quiet, no dconf warning and no GTK critical.
TEST_F(GtkWindowTest, TheFileChooserTakesATypedPathAndEnterAndLeavesTheTerminalQuiet) {
    TempFolder folder("qv-chooser");
    folder.Write("picture.png", "a picture");
    const std::string path = folder / "picture.png";
    HWND owner = CreateWindowExW(0, u"GtkTestWindow", u"主視窗", WS_POPUP | WS_VISIBLE, 200, 150, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetTimer(owner, 9, 50, nullptr);
    // Once the chooser has the keyboard, the path goes through the display; once its location field
    // shows the path, Enter.
    auto key = [&](KeySym sym) {
        KeyCode code = XKeysymToKeycode(display_, sym);
        const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
        KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
        XFlush(display_);
    };
    bool typed = false;
    bool entered = false;
    // A chooser that never takes the keys is cancelled, so that the test ends.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::function<void(GtkDialog*)> typeWhenFocused = [&](GtkDialog* chooser) {
        g_onChooser = typeWhenFocused;
        if (std::chrono::steady_clock::now() > deadline) {
            g_onChooser = nullptr;
            gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
            return;
        }
        if (entered || !gtk_window_has_toplevel_focus(GTK_WINDOW(chooser))) return;
        if (!typed) {
            for (char c : path) {
                char name[2] = {c, 0};
                key(c == '/' ? XK_slash : c == '-' ? XK_minus : c == '.' ? XK_period : XStringToKeysym(name));
            }
            // Every key is with the display before GTK reads the first: it meets them all at once, as
            // it does those of a quick typist.
            XSync(display_, False);
            typed = true;
            return;
        }
        GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(chooser));
        if (!field || !GTK_IS_ENTRY(field) || std::string(gtk_entry_get_text(GTK_ENTRY(field))) != path) return;
        key(XK_Return);
        entered = true;
    };
    g_onChooser = typeWhenFocused;
    WCHAR file[260] = {};
    OPENFILENAMEW ofn = SkinPictureRequest(owner, file);
    testing::internal::CaptureStderr();
    const BOOL chosen = GetOpenFileNameW(&ofn);
    // What GTK does after the answer (the chooser's end, the settings it keeps) is done too.
    PumpUntil([] {
        GList* windows = gtk_window_list_toplevels();
        bool chooser = false;
        for (GList* w = windows; w; w = w->next) chooser = chooser || GTK_IS_FILE_CHOOSER_DIALOG(w->data);
        g_list_free(windows);
        return !chooser;
    });
    const std::string terminal = testing::internal::GetCapturedStderr();
    g_onChooser = nullptr;
    EXPECT_TRUE(entered);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(CString(file), platform::ToWindowsPath(path));
    EXPECT_EQ(terminal.find("dconf"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("CRITICAL"), std::string::npos) << terminal;
    DestroyWindow(owner);
}

}  // namespace
