// The display backend of the window core: the one interface between the core and what shows its
// windows. The core owns every window, message, timer and all input rules; a backend only shows
// top-level windows (their backing surfaces), waits for native events and turns them into the raw
// input events below, which it hands to the core's input queue. BackendGtk.cpp and
// BackendHeadless.cpp implement it; nothing above this interface knows which one runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "platform/Surface.h"
#include "platform/WinUser.h"

namespace platform::window {

// A raw input event, in screen coordinates, as a backend reports it. The core turns it into
// Windows messages when it is retrieved (hit testing, capture, activation, double clicks).
struct InputEvent {
    enum class Kind {
        PointerMove,
        ButtonDown,
        ButtonUp,
        Wheel,  // `wheel`: delta in Windows units (120 a notch); smooth devices give fractions
        KeyDown,
        KeyUp,
        PointerLeft,     // the pointer left every window of the program
        FocusIn,         // the display gave the keyboard to a window the core did not activate
        FocusOut,        // the display took the keyboard away from the program
        CloseRequest,    // the window manager asked a window to close
        RestoreRequest,  // the window manager restored a minimised window
        FileDrop,        // files were dropped at `screen`: `files`, paths in the program's form
        ImeCommit,       // an input method committed `text` in the native edit of `window`
        ImeComposition,  // the composition of `window`'s own input method is now `text`, cursor in `button`
        Configured,      // the window was placed or sized from outside (the window manager): `rect`
        StateChanged,    // the window manager maximised the window or gave the maximised state up: `maximized`
    };
    Kind kind = Kind::PointerMove;
    int topLevel = -1;  // backend id of the top-level window it arrived on, when known
    POINT screen;       // pointer position
    int button = 0;     // 1 left, 2 middle, 3 right
    double wheel = 0;
    bool horizontal = false;
    unsigned keyval = 0;           // key value (X keysym) with the modifiers applied
    unsigned unshiftedKeyval = 0;  // the key's value without modifiers, which decides the virtual key
    unsigned scanCode = 0;
    char32_t character = 0;  // the character the key types, 0 for none
    bool shift = false, control = false, alt = false;
    bool imeProcessed = false;  // the input method took the key: it arrives as VK_PROCESSKEY
    HWND window = nullptr;      // ImeCommit: the edit window
    std::u16string text;        // ImeCommit: the committed text
    Clock::Monotonic time{};
    std::vector<std::u16string> files;
    RECT rect{};             // Configured: the window's rectangle, screen coordinates
    bool maximized = false;  // StateChanged
};

struct MonitorDesc {
    RECT monitor;
    RECT work;
};

// What a backend shows of a top-level window.
struct TopLevelState {
    RECT rect;  // screen coordinates
    bool visible = false;
    bool minimized = false;
    bool topmost = false;
    bool taskbar = true;       // false for tool windows
    bool acceptsFocus = true;  // false for windows that never take the activation
    // A menu or drop-down (platform::SetTransientPopup): shown where asked, outside any window
    // manager's care; when it gets the keyboard (SetKeyboardFocus) the display's keyboard stays where
    // it is and the keys arriving there are the popup's.
    bool transientPopup = false;
    // The window it belongs to (its owner's top-level window, never a menu), -1 for none: a window
    // manager keeps it above that window and brings it back with it.
    int owner = -1;
    bool modal = false;      // its owner is disabled while it runs (a modal dialog or message box)
    bool maximized = false;  // the program maximised it (WS_MAXIMIZE)
    // The sizes a window manager may give it; 0 for no limit. A window without a sizing frame has
    // its own size as both.
    SIZE minSize{0, 0};
    SIZE maxSize{0, 0};
    bool clickThrough = false;   // WS_EX_TRANSPARENT layered windows
    bool perPixelAlpha = false;  // content from UpdateLayeredWindow
    BYTE alpha = 255;
    std::optional<std::vector<RECT>> shape;  // window coordinates
    std::u16string title;
};

// The standard cursor shapes; a picture cursor carries its surface.
enum class CursorShape {
    Arrow,
    IBeam,
    Wait,
    Cross,
    UpArrow,
    SizeNWSE,
    SizeNESW,
    SizeWE,
    SizeNS,
    SizeAll,
    No,
    Hand,
    AppStarting,
    Help,
    Hidden,
    Picture
};
struct CursorDesc {
    CursorShape shape = CursorShape::Arrow;
    const Surface* picture = nullptr;
    POINT hotSpot;
};

struct TooltipDesc {
    bool visible = false;
    std::u16string text;
    POINT screen;       // top-left corner
    int maxWidth = -1;  // the width its lines wrap at, -1: one line (only the text's own breaks)
    SIZE size{0, 0};    // as MeasureTooltip gave it
};

// What a native edit widget shows of its edit window: the core keeps the text and the rules, the
// widget shows them and hosts the input method's composition.
struct NativeEditState {
    std::u16string text;  // line breaks as the edit keeps them ("\r\n")
    int selStart = 0;     // UTF-16 indices; the caret is at selStart or selEnd
    int selEnd = 0;
    int caret = 0;
    char16_t passwordChar = 0;  // 0: the text shows as it is
    bool multiline = false;
    bool readOnly = false;
    bool enabled = true;
    bool hscroll = false;
    bool vscroll = false;
    int align = 0;  // 0 left, 1 centre, 2 right
    bool numbersOnly = false;
    LOGFONTW font;  // WM_SETFONT's, else the default GUI font
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
};

// The native widget of one edit window, made by the backend; it belongs to the edit window.
class NativeEdit {
public:
    virtual ~NativeEdit() = default;
    // The widget to attach to the window (AttachNativeWidget).
    virtual void* Widget() = 0;
    virtual void Update(const NativeEditState& state) = 0;
    // The edit window gained or lost the keyboard focus: the widget shows its caret and the input
    // method composes in it while focused.
    virtual void SetFocus(bool focused) = 0;
    // The composition in progress, empty when none.
    virtual std::u16string Composition() = 0;
    // Ends the composition in progress and returns its text; the input method commits nothing of it
    // afterwards (the caller delivers the text itself).
    virtual std::u16string EndComposition() = 0;
    // The text index nearest a client point, and the client point of an index, as the widget lays the
    // text out; nothing when it cannot tell (the core then measures with the edit's font).
    virtual std::optional<int> CharFromPoint(POINT client) = 0;
    virtual std::optional<POINT> PointFromChar(int index) = 0;
};

// A file-open dialog to show: filters as (name, patterns such as "*.png"), patterns matched without
// case; `filterIndex` counts from 0.
struct OpenFileDialogDesc {
    int owner = -1;  // the owner's top-level window, -1 for none
    std::u16string title;
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> filters;
    int filterIndex = 0;
};
// The chosen file's path in the program's form, or nothing when the user cancelled.
using OpenFileDialogDone = std::function<void(std::optional<std::u16string> path)>;

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // UI thread: blocks until Wake() is called, a native event has been queued, or the deadline of
    // the process clock passes. Native events are queued to the core, never handled here.
    virtual void Wait(std::optional<Clock::Monotonic> deadline) = 0;
    // Any thread: ends a Wait, now or the next one.
    virtual void Wake() = 0;
    // UI thread: runs what the display has ready now (its events, its repaints of what was presented)
    // without waiting and without the core's own work. The core calls it while it is too busy to wait,
    // so that the screen and the input keep up with a program whose queue is never empty.
    virtual void Poll() {}

    virtual void CreateTopLevel(int id) = 0;
    virtual void UpdateTopLevel(int id, const TopLevelState& state) = 0;
    virtual void DestroyTopLevel(int id) = 0;
    // The stacking order of the visible top-level windows, front first.
    virtual void Restack(const std::vector<int>& frontToBack) = 0;
    // Shows the rectangle `dirty` (surface coordinates) of the window's backing surface.
    virtual void Present(int id, const Surface& surface, const RECT& dirty) = 0;
    // The window that gets the keyboard, -1 for none of the program's.
    virtual void SetKeyboardFocus(int id) = 0;

    // Grabs the pointer for the window (-1 releases), so that input keeps coming while it is outside.
    virtual void GrabPointer(int id) = 0;
    virtual void SetCursor(int id, const CursorDesc& cursor) = 0;
    virtual POINT PointerPosition() = 0;
    virtual void WarpPointer(POINT screen) = 0;

    // The monitors, primary first, and the display's DPI.
    virtual std::vector<MonitorDesc> Monitors() = 0;
    virtual int Dpi() = 0;

    // Places a native child widget within a top-level window (rectangle in window coordinates); a
    // top-level of -1 detaches it.
    virtual void PlaceNativeChild(void* widget, int topLevel, const RECT& rect, bool visible) = 0;
    // The widget handles its own keys and clicks (AttachNativeWidget's `takesInput`); its clicks are
    // reported as input too.
    virtual void SetNativeChildTakesInput(void* /*widget*/) {}
    virtual void ShowTooltip(const TooltipDesc& tooltip) = 0;
    // The size the tooltip of `text` would have on the screen, its lines wrapped at `maxWidth` (-1:
    // not wrapped), so that the core can keep it on the screen.
    virtual SIZE MeasureTooltip(const std::u16string& text, int maxWidth) = 0;

    // The native widget of a new edit window (`hwnd` names it in the input it reports).
    virtual std::unique_ptr<NativeEdit> CreateNativeEdit(HWND hwnd) = 0;
    // The input method of a window without a native edit (a windowless text field has the focus in
    // it): the keys of its top-level window `topLevel` go to the method first while it is on; its
    // commits arrive as ImeCommit and its composition as ImeComposition for `hwnd`. A null window turns
    // it off.
    virtual void SetWindowInputMethod(HWND /*hwnd*/, int /*topLevel*/, bool /*password*/) {}
    // Where its candidates go: a rectangle in the top-level window's coordinates.
    virtual void PlaceWindowInputMethod(const RECT& /*rect*/) {}
    // Ends its composition and returns the text; the method commits nothing of it afterwards.
    virtual std::u16string EndWindowComposition() { return {}; }
    // The desktop's clipboard as text; nothing when it holds no text.
    virtual std::optional<std::u16string> ClipboardText() = 0;
    virtual void SetClipboardText(const std::u16string& text) = 0;

    // UI thread: shows a file-open dialog and returns at once; `done` runs later on the UI thread,
    // from within a Wait, once the user has answered. One dialog at a time.
    virtual void ShowOpenFileDialog(const OpenFileDialogDesc& desc, OpenFileDialogDone done) = 0;
    // Takes the open dialog away without an answer (`done` never runs).
    virtual void CloseOpenFileDialog() = 0;
};

// An input method took a key (`consumed`) and, while it did, committed `commits` with no composition
// shown before or after: when that is exactly the key's own character it passed the key through, and
// the key counts as typed (true), as on a desktop where the method is off.
bool ImeKeyPassedThrough(bool consumed, char32_t keyCharacter, const std::u16string& compositionBefore,
                         const std::u16string& compositionAfter, const std::vector<std::u16string>& commits);

std::unique_ptr<Backend> CreateHeadlessBackend();
std::unique_ptr<Backend> CreateGtkBackend();  // null when no display can be opened

}  // namespace platform::window
