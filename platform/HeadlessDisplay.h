// The headless display: what tests use in place of a screen. It runs with the window core's
// `headless` backend (InitWindowing(WindowBackendKind::Headless)): windows keep their backing surfaces
// in memory, input is injected here as the display would deliver it (with the process clock's time,
// so a FakeClock drives double clicks and hover), and what the screen would show can be read back.
#pragma once

#include <string>
#include <vector>

#include "platform/WinUser.h"

namespace platform::headless {

struct Monitor {
    RECT monitor;
    RECT work;
};

// The monitors, primary first (default: one 1920 x 1080 monitor with a 40-pixel taskbar at the
// bottom). Changing them while windows exist sends WM_DISPLAYCHANGE to every top-level window.
void SetMonitors(const std::vector<Monitor>& monitors);
void SetDpi(int dpi);

// Input, as a user gives it. Buttons: 1 left, 2 middle, 3 right. Wheel deltas are in Windows units
// (120 a notch; a smooth device gives fractions). Keys are key values (X keysyms); `unshifted` is
// the key's value without modifiers (0: the same), `character` what it types (0: none).
void MovePointer(int x, int y);
void PressButton(int button);
void ReleaseButton(int button);
void Click(int x, int y, int button = 1);
void Wheel(double delta, bool horizontal = false);
void PressKey(unsigned keyval, unsigned unshifted = 0, char32_t character = 0);
void ReleaseKey(unsigned keyval, unsigned unshifted = 0);
// Key down and up, with the character of a plain ASCII key value.
void TapKey(unsigned keyval);
// The pointer left every window (moved onto the desktop).
void LeaveAllWindows();
// Files (paths in the program's form) dragged from another program and dropped at a screen point.
void DropFiles(int x, int y, const std::vector<std::u16string>& paths);

// What the screen shows at a point: the presented pixels of the frontmost visible window there
// (0xAARRGGBB), 0 where no window is.
uint32_t ScreenPixel(int x, int y);
// The top-level window that holds the keyboard and the pointer grab (null for none).
HWND KeyboardFocusWindow();
HWND PointerGrabWindow();
// The cursor shape shown over the pointer's window, as a name ("arrow", "sizewe", ...).
std::string CursorShapeName();
// The placement of a native child widget; false when it is not placed.
bool NativeChildPlacement(void* widget, HWND* topLevel, RECT* rect, bool* visible);
// The tooltip the display shows.
struct Tooltip {
    bool visible = false;
    std::u16string text;
    POINT screen;
};
Tooltip CurrentTooltip();

}  // namespace platform::headless
