// The display backend of the window core: the one interface between the core and what shows its
// windows. The core owns every window, message, timer and all input rules; a backend only shows
// top-level windows (their backing surfaces), waits for native events and turns them into the raw
// input events below, which it hands to the core's input queue. BackendGtk.cpp and
// BackendHeadless.cpp implement it; nothing above this interface knows which one runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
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
        Wheel,        // `wheel`: delta in Windows units (120 a notch); smooth devices give fractions
        KeyDown,
        KeyUp,
        PointerLeft,  // the pointer left every window of the program
        FocusIn,      // the display gave the keyboard to a window the core did not activate
        FocusOut,     // the display took the keyboard away from the program
        CloseRequest, // the window manager asked a window to close
        RestoreRequest,  // the window manager restored a minimised window
        FileDrop,     // files were dropped at `screen`: `files`, paths in the program's form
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
    Clock::Monotonic time{};
    std::vector<std::u16string> files;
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
    bool taskbar = true;        // false for tool windows
    bool acceptsFocus = true;   // false for windows that never take the activation
    bool clickThrough = false;  // WS_EX_TRANSPARENT layered windows
    bool perPixelAlpha = false; // content from UpdateLayeredWindow
    BYTE alpha = 255;
    std::optional<std::vector<RECT>> shape;  // window coordinates
    std::u16string title;
};

// The standard cursor shapes; a picture cursor carries its surface.
enum class CursorShape {
    Arrow, IBeam, Wait, Cross, UpArrow, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, No, Hand, AppStarting,
    Help, Hidden, Picture
};
struct CursorDesc {
    CursorShape shape = CursorShape::Arrow;
    const Surface* picture = nullptr;
    POINT hotSpot;
};

struct TooltipDesc {
    bool visible = false;
    std::u16string text;
    POINT screen;      // top-left corner
    int maxWidth = -1; // pixels, -1 for none
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // UI thread: blocks until Wake() is called, a native event has been queued, or the deadline of
    // the process clock passes. Native events are queued to the core, never handled here.
    virtual void Wait(std::optional<Clock::Monotonic> deadline) = 0;
    // Any thread: ends a Wait, now or the next one.
    virtual void Wake() = 0;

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
    virtual void ShowTooltip(const TooltipDesc& tooltip) = 0;
};

std::unique_ptr<Backend> CreateHeadlessBackend();
std::unique_ptr<Backend> CreateGtkBackend();  // null when no display can be opened

}  // namespace platform::window
