// The headless display: what tests use in place of a screen. It runs with the window core's
// `headless` backend (InitWindowing(WindowBackendKind::Headless)): windows keep their backing surfaces
// in memory, input is injected here as the display would deliver it (with the process clock's time,
// so a FakeClock drives double clicks and hover), and what the screen would show can be read back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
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
// The user takes the keyboard to another program (Alt+Tab, a click elsewhere): the window that had it
// loses it, and the keys held meanwhile are released in the other program, out of this one's sight.
void KeyboardToAnotherProgram();
// The display gives the keyboard to a top-level window of the program, as a window manager does when
// the user comes back to it (Alt+Tab, a click on it).
void KeyboardGivenTo(HWND topLevel);
// A window manager placed or sized a top-level window (screen coordinates), as when the user moves it
// with the manager's own keys or the manager places it when it maps.
void PlaceWindowFromOutside(HWND topLevel, const RECT& rect);
// A window manager maximised a top-level window or gave the maximised state up (its rectangle comes
// with PlaceWindowFromOutside).
void SetMaximizedFromOutside(HWND topLevel, bool maximized);
// A window manager restored a minimised top-level window (its taskbar entry was clicked).
void RestoreWindowFromOutside(HWND topLevel);
// What a window manager is told of a top-level window: the window it belongs to, whether it is modal
// there, maximised, minimised (iconified), its place, the sizes it may be given (0: no limit) and
// whether it has a taskbar entry.
struct ManagedWindow {
    HWND owner = nullptr;
    bool modal = false;
    bool maximized = false;
    bool minimized = false;
    RECT rect{};
    SIZE minSize{0, 0};
    SIZE maxSize{0, 0};
    bool taskbar = true;
};
bool WindowManagerView(HWND topLevel, ManagedWindow* shown);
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
    int wrapWidth = -1;  // -1: one line
    SIZE size{0, 0};
};
Tooltip CurrentTooltip();

// ---- Native edits, the input method and the clipboard ----

// What the native widget of an edit window shows.
struct NativeEditShown {
    std::u16string text;         // the edit's text (a password edit's too: the widget hides it)
    std::u16string composition;  // the input method's composition, shown at the caret
    int selStart = 0;
    int selEnd = 0;
    int caret = 0;
    char16_t passwordChar = 0;
    bool focused = false;
    bool multiline = false;
    bool readOnly = false;
    bool numbersOnly = false;
    int align = 0;
    std::u16string fontFace;
    int fontHeight = 0;  // LOGFONT height
    COLORREF textColor = 0;
    COLORREF backColor = 0;
};
// False when the window has no native edit.
bool NativeEditOf(HWND edit, NativeEditShown* shown);

// The display's input method. While a native edit has the focus, each key goes to it before the
// program: `consumed` keys arrive as VK_PROCESSKEY (unless the method only committed the key's own
// character, which is how a method passes a key through), `composition` replaces the composition
// shown in the widget, and each of `commits` reaches the edit as an input-method result.
struct ImeKey {
    unsigned keyval = 0;
    char32_t character = 0;
    bool down = true;
    bool reset = false;  // no key: the edit ended the composition (it hid, lost the focus or died)
};
struct ImeAnswer {
    bool consumed = false;
    std::optional<std::u16string> composition;
    std::vector<std::u16string> commits;
};
using InputMethod = std::function<ImeAnswer(const ImeKey&)>;
void SetInputMethod(InputMethod method);  // an empty function: no input method
// A commit that comes without a key, as when a candidate is picked with the mouse.
void CommitText(const std::u16string& text);
// The window's own input method (a windowless text field such as the rich edit has the focus): it
// sees the keys as it sees a native edit's, and its compositions and commits go to that window.
// False when it is off; else the window, where its candidates go (top-level window coordinates) and
// whether it serves a password.
bool WindowInputMethod(HWND* window, RECT* candidates, bool* password);

// ---- The file-open dialog ----

// What the display's file-open dialog shows: its owner, title and filters (name, patterns).
struct OpenFileDialogShown {
    HWND owner = nullptr;
    std::u16string title;
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> filters;
    int filterIndex = 0;  // from 0
};
// How the user answers it: a chosen file (a path in the program's form), Cancel, or not yet (the
// dialog stays open and the responder is asked again at the UI thread's next wait, so the program's
// windows and timers run meanwhile).
struct OpenFileAnswer {
    bool answered = true;
    std::optional<std::u16string> path;
    static OpenFileAnswer Choose(std::u16string path) { return OpenFileAnswer{true, std::move(path)}; }
    static OpenFileAnswer Cancel() { return OpenFileAnswer{true, std::nullopt}; }
    static OpenFileAnswer NotYet() { return OpenFileAnswer{false, std::nullopt}; }
};
// Stands in for the user of every file-open dialog, called on the UI thread; none (the default): the
// user cancels.
using OpenFileDialogResponder = std::function<OpenFileAnswer(const OpenFileDialogShown&)>;
void SetOpenFileDialogResponder(OpenFileDialogResponder responder);

// The desktop's clipboard.
void SetClipboardText(const std::u16string& text);
std::optional<std::u16string> ClipboardText();

}  // namespace platform::headless
