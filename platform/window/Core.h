// The window core's own state, shared by its source files: the window table, the queues, timers,
// input state and the backend. Nothing outside platform/window includes this header.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/RectSet.h"
#include "platform/Surface.h"
#include "platform/Tasks.h"
#include "platform/WinUser.h"
#include "platform/Windowing.h"
#include "platform/window/Backend.h"

class CWnd;

namespace platform::window {

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
    void* icon = nullptr;
    void* background = nullptr;
};

struct WindowObject {
    HWND hwnd = nullptr;
    int slot = -1;
    std::shared_ptr<const WindowClass> cls;
    WNDPROC proc = nullptr;
    CWnd* wnd = nullptr;  // the framework object attached to the window, not owned
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;       // WS_CHILD windows only
    HWND owner = nullptr;        // top-level windows only
    std::vector<HWND> children;  // front first
    RECT rect{};                 // window rectangle: the parent's client coordinates, screen for top-level windows
    RECT client{};               // client rectangle in window coordinates
    UINT_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::u16string text;
    std::map<std::u16string, void*> props;

    RectSet invalid;  // client coordinates
    bool eraseDue = false;
    bool internalPaint = false;

    bool created = false;     // WM_NCCREATE has run
    bool destroying = false;  // DestroyWindow has started
    bool dead = false;        // gone from the table; the object lingers until no frame uses it
    RECT normalRect{};        // the restored rectangle of a minimised or maximised window
    // A window minimised while maximised: it comes back maximised (Windows' WPF_RESTORETOMAXIMIZED),
    // and `minimizedFrom` keeps the rectangle it had then.
    bool restoreMaximized = false;
    RECT minimizedFrom{};
    LPARAM iconBig = 0;
    LPARAM iconSmall = 0;
    std::optional<RectSet> shape;  // window coordinates
    BYTE alpha = 255;
    COLORREF colorKey = 0;
    DWORD layeredFlags = 0;
    bool perPixelAlpha = false;
    bool transientPopup = false;  // a menu or drop-down: see platform::SetTransientPopup
    // The track limits the window's WM_GETMINMAXINFO gave last (a sizing frame's), once known.
    bool trackKnown = false;
    POINT minTrack{0, 0};
    POINT maxTrack{0, 0};
    std::unique_ptr<Surface> surface;  // top-level windows only: the backing store
    HWND lastActivePopup = nullptr;
    void* nativeWidget = nullptr;
    bool isDialog = false;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    HWND dialogFocus = nullptr;             // the child that had the focus when the dialog was deactivated
    std::shared_ptr<void> classData;        // what the window's built-in class keeps (an edit's state)
    std::deque<std::u16string> imeResults;  // input-method results whose messages are queued
    std::u16string imeResult;               // the result of the WM_IME_COMPOSITION being handled
    std::u16string imeComposition;          // the composition of the window's own input method
    int imeCompositionCursor = 0;

    bool IsChild() const { return (style & WS_CHILD) != 0; }
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

// The entry of the posted queue that stands for a task of PostUiTask: lParam is the task's key in
// Core::tasks. Retrieval runs it; no loop of the program ever receives it.
constexpr UINT kUiTaskMessage = 0x03FE;

struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> task;  // RunOnUiThread: runs instead of a window procedure
    LRESULT result = 0;
    bool started = false;
    bool done = false;
    bool failed = false;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    Clock::Monotonic due{};
    uint64_t order = 0;
};

struct MouseTracking {
    HWND hwnd = nullptr;
    DWORD flags = 0;  // TME_HOVER | TME_LEAVE
    DWORD hoverTime = 0;
    Clock::Monotonic hoverStart{};
    POINT hoverPoint;  // screen
};

struct LastClick {
    HWND hwnd = nullptr;
    int button = 0;
    bool client = true;
    Clock::Monotonic time{};
    POINT screen;
    bool wasDouble = false;
};

struct CursorObject {
    CursorShape shape = CursorShape::Arrow;
    std::unique_ptr<Surface> picture;
    POINT hotSpot;
    bool standard = true;
};

// A message made from raw input, waiting to be retrieved, with the modifier keys held when its event
// happened (bits of kModifierKeys): retrieval takes the key state from the event itself, so a
// modifier released where the program could not see it (Alt of Alt+Tab) is up again at the next event.
struct ReadyInput {
    MSG msg;
    uint16_t modifiers = 0;
};

struct CaretState {
    HWND owner = nullptr;
    POINT pos;
    SIZE size;
    int hideCount = 1;
};

struct Core {
    // Set by InitWindowing on the UI thread.
    std::atomic<bool> running{false};
    std::atomic<DWORD> uiThread{0};
    std::unique_ptr<Backend> backend;

    // The mutex guards the table's slots and generations (written on the UI thread only, read from
    // any thread), the queues that other threads fill, and the registered names.
    std::mutex mutex;
    std::vector<std::unique_ptr<WindowObject>> slots;
    std::vector<uint32_t> generations;
    std::vector<int> freeSlots;
    std::deque<MSG> posted;
    std::map<uint64_t, platform::Task> tasks;  // the tasks of the posted queue's task entries
    uint64_t nextTaskKey = 1;
    bool quitPosted = false;
    int quitCode = 0;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<InputEvent> input;
    bool uiWaiting = false;
    uint64_t uiWaits = 0;  // how often the UI thread began to wait, for tests
    std::condition_variable sentDone;
    std::map<std::u16string, UINT> registeredMessages;
    UINT nextRegisteredMessage = 0xC000;
    std::map<int, DiscardHook> discardHooks;
    int nextDiscardHook = 1;
    std::vector<MonitorDesc> monitors;  // cached from the backend
    std::array<std::atomic<uint8_t>, 256> asyncKeys{};

    // UI thread only.
    std::vector<std::unique_ptr<WindowObject>> zombies;
    int callDepth = 0;
    std::vector<HWND> topLevels;  // front first
    std::map<std::u16string, std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::deque<ReadyInput> readyInput;
    std::vector<Timer> timers;
    uint64_t timerOrder = 0;
    UINT_PTR nextThreadTimerId = 0x7FF0;
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND mouseWindow = nullptr;  // the window under the pointer at the last mouse message
    int mouseHit = HTNOWHERE;
    POINT pointer;
    MouseTracking tracking;
    LastClick lastClick;
    double wheelAccum = 0;
    double hwheelAccum = 0;
    std::array<uint8_t, 256> keyState{};
    MSG lastMessage;
    MSG lastKeyMessage;  // the key message the character below belongs to
    char32_t lastKeyCharacter = 0;
    std::deque<std::pair<MSG, char32_t>> keyCharacters;  // characters of key messages not yet retrieved
    std::array<uint8_t, 256> inputKeys{};                // the key state as input is converted, ahead of keyState
    int sendDepth = 0;                                   // > 0 while a message sent from another thread runs
    bool inMoveSize = false;
    bool cancelMoveSize = false;
    std::vector<std::unique_ptr<CursorObject>> cursors;
    HCURSOR currentCursor = nullptr;
    int cursorShowCount = 0;
    int lastCursorTarget = -2;
    int backendFocus = -2;
    int backendGrab = -2;
    int dpi = 96;
    bool innermostIsCoreWait = false;  // the innermost activity of the UI thread is a core wait
    CaretState caret;
    std::vector<int> imeHeldKeys;                 // keys whose press the input method took: their release is its too
    std::deque<std::pair<MSG, int>> processKeys;  // VK_PROCESSKEY messages not yet retrieved, with their keys
    HWND windowIme = nullptr;                     // the window whose own input method is on (a windowless text field's)
};

Core& TheCore();
// The filter that SetMessageFilter set, for the core's own loops (FALSE when none is set).
BOOL FilterMessage(MSG* msg);

// ---- Handles and the table (Core.cpp) ----
HWND MakeHandle(int slot, uint32_t generation);
// Enters a window in the table under a fresh handle and hands it back.
WindowObject* AddToTable(std::unique_ptr<WindowObject> w);
// Removes a window from the table: its handle stops being a window from here on.
void RemoveFromTable(WindowObject* w);
// Frees the windows removed from the table once no window procedure runs any more.
void ReleaseZombies();
// The live window of a handle, or null. On the UI thread without the lock; from other threads the
// caller holds the mutex.
WindowObject* Lookup(HWND hwnd);
WindowObject* LookupLocked(HWND hwnd);
WindowObject* TopLevelOf(WindowObject* w);
// The picture of the top-level window in `slot`, which the backend shows as it is (no copy of its
// own); nullptr when the slot holds none. UI thread.
const Surface* TopLevelSurface(int slot);
bool IsDescendant(WindowObject* ancestor, WindowObject* w);
bool VisibleThrough(WindowObject* w);  // WS_VISIBLE on it and every ancestor
// Class names and property names compare case-blind (ASCII): Lower is the key of a name; ClassKey that
// of a class name or atom, empty for an atom that no class has.
std::u16string Lower(std::u16string_view s);
std::u16string ClassKey(LPCWSTR name);

// ---- Creation and destruction (Creation.cpp) ----
HWND CreateWindowInternal(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
BOOL DestroyWindowInternal(HWND hwnd);
// Runs once, for the next window created on the UI thread, right after its handle exists and before
// its first message (the framework attaches its object there).
void SetCreationHook(std::function<void(HWND)> hook);

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Threads ----
bool OnUiThread();
// Aborts in a debug build with a message naming the call when it runs off the UI thread; false
// when the call must not proceed.
bool CheckUiThread(const char* function);
// Runs `f` on the UI thread (directly when already there) and returns its result; `fallback` when
// the core is not running.
template <class R, class F>
R OnUi(R fallback, F&& f) {
    if (OnUiThread()) return f();
    R result = fallback;
    if (!RunOnUiThread([&] { result = f(); })) return fallback;
    return result;
}
// Hands a sent message (or a task) from another thread to the UI thread and waits for its end, or
// for `timeout` to pass before it started; false when it was not delivered or not run.
bool SendAcross(const std::shared_ptr<SentMessage>& s, std::optional<std::chrono::milliseconds> timeout);

// ---- Calling window procedures (Messages.cpp) ----
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RunSentMessages();
void WakeUi();
void PostInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void DiscardMessagesOf(HWND hwnd);
void KillTimersOf(HWND hwnd);
void FailSendsTo(HWND hwnd);
Clock::Monotonic Now();
DWORD TickCount();
// Whether a posted message is the entry of a task of PostUiTask.
bool IsTaskEntry(const MSG& m);
// Takes the task of a task entry out of the table. The caller holds the core's mutex and destroys the
// task after releasing it (the task's captures may be anything).
platform::Task TakeTaskLocked(Core& c, const MSG& m);
// Tells the discard hooks of messages that will never be retrieved.
void RunDiscardHooks(const std::vector<MSG>& messages);

// ---- Retrieval and waits (MessageLoop.cpp) ----
// Waits for work on the UI thread: a posted, sent or input message, or the deadline.
void WaitForWork(std::optional<Clock::Monotonic> deadline);
// Lets the backend run what the display has ready (events, repaints) when the UI thread has not
// waited in it for about a frame; every loop that retrieves messages calls it.
void GiveDisplayItsTurn();
bool PeekInternal(MSG* msg, HWND filter, UINT min, UINT max, UINT flags);
std::optional<Clock::Monotonic> NextDeadline();
// UI thread: whether a retrieval would find something now (a queued message, input, a due timer).
bool HasPendingWork();

// ---- Geometry and state (Geometry.cpp) ----
RECT ScreenRect(WindowObject* w);  // window rectangle in screen coordinates
POINT ClientOriginScreen(WindowObject* w);
void SyncTopLevel(WindowObject* w);  // tells the backend what it shows
void SyncStacking();
void SyncNativeWidgets(WindowObject* w);  // the widgets of `w` and its descendants
void InvalidateInternal(WindowObject* w, const RECT* clientRect, bool erase, bool children);
void ActivateWindow(HWND hwnd, WORD how);
void SetFocusInternal(HWND hwnd);
void ActivateAnotherWindow(HWND leaving);
void BringToFront(WindowObject* w);
// The user went to a window that a modal dialog disables (a click on it, a window manager that gave it
// the keyboard): its enabled popup comes to the front and takes the keyboard instead, as on Windows.
void ActivateEnabledPopupOf(WindowObject* disabledTop);
// Tells the backend again what the windows owned by `w` show (their owner's state changed).
void SyncOwnedWindows(WindowObject* w);
void ResizeSurface(WindowObject* w);
std::vector<MonitorDesc> CurrentMonitors();
void RefreshMonitors();
LRESULT SendGetMinMaxInfo(WindowObject* w, MINMAXINFO* info);
void RemoveFromTopLevels(HWND hwnd);
BOOL SetWindowPosInternal(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags,
                          bool stateChanged = false);
// Internal WINDOWPOS flags (as Windows sets them) telling WM_WINDOWPOSCHANGED what did not change.
constexpr UINT kSwpNoClientSize = 0x0800;
constexpr UINT kSwpNoClientMove = 0x1000;

// ---- Input (Input.cpp) ----
void QueueInput(const InputEvent& event);  // any thread
// Turns the next raw event into a message in readyInput; false when there was none.
bool ConvertNextInput();
// The key state as the retrieved message sees it: its own key, and the modifiers of its event.
void UpdateKeyStateOnRetrieval(const MSG& msg, uint16_t modifiers);
std::optional<Clock::Monotonic> HoverDeadline();
void CheckHover();
void ForgetWindowInput(HWND hwnd);
void UpdateCursorForPointer();
int VirtualKeyFromKeyval(unsigned keyval);
char32_t CharacterForVirtualKey(int vk, bool shift);
bool IsDoubleClickClass(WindowObject* w);
HWND HitTestScreen(POINT screen, int* hitCode);
void StartMoveSize(HWND hwnd, WPARAM command, POINT start);
bool PopRawInput(InputEvent* event);
// Whether the pointer is over the client area of `hwnd` and no window in front of it (no messages).
bool PointerOverClient(HWND hwnd, POINT screen);

// ---- Edits and input methods (Edit.cpp, TextInput.cpp) ----
LRESULT EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The native widget of an edit window, or null.
NativeEdit* NativeEditOf(HWND hwnd);
// An ImeCommit event becomes WM_IME_COMPOSITION (GCS_RESULTSTR) for its window.
// A WM_IME_COMPOSITION result taken from the queue makes its string the window's current result.
void TakeImeResultOnRetrieval(const MSG& msg);
// Sends WM_IME_COMPOSITION with `text` as the result, now.
void SendImeResult(HWND hwnd, const std::u16string& text);
// Commits the composition in progress in the window's native edit (nothing when none).
void CompleteComposition(HWND hwnd);
// The window's own input method: its composition ends (the window is told) and its text is returned.
std::u16string EndOwnComposition(HWND hwnd);
// An ImeComposition event becomes the window's composition.
void TakeImeComposition(const InputEvent& e);
// The caret follows its owner; a dying window's caret goes with it.
void ForgetCaretOf(HWND hwnd);

// ---- Cursors (Input.cpp) ----
CursorDesc DescribeCursor(HCURSOR cursor);
HCURSOR StandardCursor(CursorShape shape);

}  // namespace platform::window
