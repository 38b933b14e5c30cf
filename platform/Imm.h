// The input method manager, as much of it as edits need. An input method (IBus, Fcitx or GTK's own
// under gtk; a test's under the headless display) sees every key of a window with a native edit
// before the program does; the keys it takes arrive as VK_PROCESSKEY, its composition stays inside
// the native widget, and each text it commits reaches the window as WM_IME_COMPOSITION with
// GCS_RESULTSTR, whose string ImmGetCompositionString gives while that message is handled.
// DefWindowProc turns a result into WM_IME_CHAR messages, and those into WM_CHAR; the edit class
// inserts a result whole instead.
#pragma once

#include <string>

#include "platform/WinUser.h"

namespace platform::window {
struct ImeContext;
}
using HIMC = platform::window::ImeContext*;

// WM_IME_COMPOSITION's lParam and ImmGetCompositionString's index.
constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_CURSORPOS = 0x0080;
constexpr DWORD GCS_RESULTSTR = 0x0800;

// ImmNotifyIME.
constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
constexpr DWORD CPS_COMPLETE = 0x0001;
constexpr DWORD CPS_CANCEL = 0x0004;

constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;

// ImmSetCompositionWindow: where the composition and the candidates go, in the client coordinates of
// the context's window.
constexpr DWORD CFS_DEFAULT = 0x0000;
constexpr DWORD CFS_RECT = 0x0001;
constexpr DWORD CFS_POINT = 0x0002;
struct COMPOSITIONFORM {
    DWORD dwStyle = CFS_DEFAULT;
    POINT ptCurrentPos;
    RECT rcArea;  // the caret's line when known
};

// The window's input context (null for a dead window); each call is paired with ImmReleaseContext.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// GCS_RESULTSTR: the result being delivered; GCS_COMPSTR: the composition in progress. Returns the
// size in bytes; copies at most `bufferBytes` (nothing with a null buffer or a size of 0).
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes);
LONG ImmGetCompositionString(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes);
// NI_COMPOSITIONSTR with CPS_COMPLETE commits the composition in progress (its text arrives as a
// result, at once, before the call returns); CPS_CANCEL drops it.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
// Places the candidates of the window's own input method (see platform::EnableWindowInputMethod).
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);

namespace platform {
// Windows gives every window an input context. Here native edits have their own, and a window's own
// one is on only while a windowless text field of it (the rich edit) has the focus, so that the input
// method never takes the keys meant for a dialog's other controls. While it is on, the keys of the
// window's top-level window go to the method first; its composition reaches the window as
// WM_IME_COMPOSITION with GCS_COMPSTR (the field draws it at its caret, ImmGetCompositionString gives
// it and GCS_CURSORPOS its cursor), its results as WM_IME_COMPOSITION with GCS_RESULTSTR. A password
// field asks for the password input purpose. Turning it on for another window turns it off for the
// one before.
void EnableWindowInputMethod(HWND hwnd, bool enable, bool password);
// Ends the composition of the window's own input method and returns its text, which the method then
// never commits; empty when none is in progress.
std::u16string EndWindowComposition(HWND hwnd);
}  // namespace platform
