// Set-up of the window core and the services it offers the layers above beyond the Win32 names:
// choosing the display backend, the UI thread, waiting for other threads without blocking sent
// messages, the discard hooks for payloads of dead windows, native child widgets, and what the
// drawing layer needs to paint into a window (its backing surface, origin, invalid area, present).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Surface.h"
#include "platform/WinUser.h"

namespace platform {

enum class WindowBackendKind { Headless, Gtk };

// Starts the window core on the calling thread, which becomes the UI thread. "gtk" needs an X
// display (GDK_BACKEND=x11, GDK_SCALE=1 are set when unset); it returns false when none can be
// opened. Calling it again replaces the backend after destroying every window.
bool InitWindowing(WindowBackendKind kind);
// Writes what the display reads from the environment (GDK_BACKEND and GDK_SCALE when unset; the web
// engine's compositing off when GDK_GL turns GTK's OpenGL off and the user did not choose; the file
// chooser's settings kept in memory without a session bus); the GTK backend's start calls it, and then
// writes nothing more. A program that starts threads before the display calls it first: a thread
// reading the environment (fontconfig, Pango and GLib do) while another writes it can crash.
void PrepareDisplayEnvironment();
// Destroys every window and stops the backend; afterwards the core is as before InitWindowing.
void ShutdownWindowing();
bool IsWindowingStarted();
const char* WindowBackendName();

// The UI thread: the one that started the core.
bool IsUiThread();
DWORD UiThreadId();
// The id of the calling thread, as PostThreadMessage and GetWindowThreadProcessId count them (the
// kernel's thread id).
DWORD CurrentThreadIdForWindows();

// Waits until `ready()` holds or `timeout` of process-clock time has passed; returns ready(). On the
// UI thread, messages sent from other threads run meanwhile (so a worker that sends to a window can
// finish while the UI thread waits for it); nothing else is dispatched. Whoever makes `ready` true
// from another thread calls WakeWindowWaiters() afterwards.
bool WaitRunningSentMessages(const std::function<bool()>& ready, std::chrono::milliseconds timeout);
void WakeWindowWaiters();

// For tests: whether the UI thread is blocked waiting for work now, and how many times it has begun
// to wait, so that a test can tell when the program has nothing left to do.
struct UiWaitState {
    bool waiting = false;
    uint64_t waits = 0;
};
UiWaitState UiWaitStateForTesting();

// Runs `task` on the UI thread and waits for it (at once when called there); false when the core is
// not running. Used by the layer to carry window calls made from workers over to the UI thread.
bool RunOnUiThread(const std::function<void()>& task);

// Called for every posted message whose window died before it was dispatched (and for thread
// messages left when the core shuts down), so that private messages carrying heap payloads can
// free them. Runs on the UI thread. Returns an id for RemoveDiscardHook.
using DiscardHook = std::function<void(const MSG&)>;
int AddDiscardHook(DiscardHook hook);
void RemoveDiscardHook(int id);

// A loop that the core runs on its own (a loop of GTK's inside a message handler, during which the
// program's messages go on) hands each message to this filter before dispatching it, as the
// program's own loops pre-translate theirs; TRUE: the filter took the message. The window objects'
// layer sets it.
using MessageFilter = BOOL (*)(MSG* msg);
void SetMessageFilter(MessageFilter filter);

// ---- Painting (for the drawing layer) --------------------------------------------------------------

// Where a window draws: the backing surface of its top-level window, the surface position of the
// window's client origin, and the part of the surface it may touch (its client area clipped by its
// ancestors; for a WS_CLIPCHILDREN window the visible children are listed in `childRects` so that a
// DC can exclude them). All rectangles in surface coordinates. False for a dead or hidden window.
struct WindowPaintTarget {
    Surface* surface = nullptr;
    POINT origin;
    RECT clip;
    std::vector<RECT> childRects;
};
bool GetWindowPaintTarget(HWND hwnd, WindowPaintTarget* target);
// The accumulated invalid area in client coordinates (empty when nothing is invalid), and whether
// WM_ERASEBKGND is due; BeginPaint reads both, then validates.
std::vector<RECT> GetInvalidRects(HWND hwnd, bool* erase);
// Shows a rectangle (client coordinates) of the window's backing surface on the screen.
void PresentWindowRect(HWND hwnd, const RECT& clientRect);
// The shape of a window (SetWindowRgn: rectangles in window coordinates; null restores the plain
// rectangle). The window is clipped and hit-tested by it.
bool SetWindowShape(HWND hwnd, const std::vector<RECT>* rects, BOOL redraw);
bool GetWindowShape(HWND hwnd, std::vector<RECT>* rects);
// A menu or a drop-down (a top-level popup that closes when it loses the activation): the display
// shows it exactly where the program puts it, and no window manager places, frames, stacks or focuses
// it. While it is the active window the display's keyboard stays on the program's window that held it
// (the popup's owner, normally) and the core passes the keys on to the popup, as a desktop's menus do;
// the popup loses the activation when that keyboard goes to another program or another window.
// Takes effect when the window is next shown.
bool SetTransientPopup(HWND hwnd, bool on);
bool IsTransientPopup(HWND hwnd);
// UpdateLayeredWindow: the window's content becomes `pixels` (premultiplied, per-pixel alpha), at
// `pos` when given. The backend shows it with its alpha where the display composites.
bool UpdateLayeredWindowSurface(HWND hwnd, const POINT* pos, const Surface& pixels);

// The display's DPI (LOGPIXELSX/Y): 96 unless the display says otherwise.
int GetScreenDpi();

// A cursor made from a picture with its hot spot (LoadImage of a cursor resource builds on it).
HCURSOR CreateCursorFromSurface(const Surface& pixels, POINT hotSpot);

// ---- Native child widgets --------------------------------------------------------------------------

// Binds a native widget of the backend (a GtkWidget* under gtk; any token under headless) to a
// window of the core: the core keeps it placed at the window's rectangle within its top-level
// window, shown while the window is visible, and detaches it when the window is destroyed.
// A widget that `takesInput` (a page view) gets its own keys while it has the keyboard focus within
// its top-level window, and its own clicks, which also reach the core (activation, the window's focus).
// Other widgets (the native edit) only show: the core takes their input.
void AttachNativeWidget(HWND hwnd, void* widget, bool takesInput = false);
void* GetNativeWidget(HWND hwnd);

// ---- Clipboard ------------------------------------------------------------------------------------

// The desktop's clipboard as text (UI thread); nothing when it holds no text or the core is not
// running. Reading may run the program's messages while the owner of the clipboard answers.
std::optional<std::u16string> ClipboardText();
bool SetClipboardText(const std::u16string& text);

}  // namespace platform
