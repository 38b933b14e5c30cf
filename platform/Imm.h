// The input method manager, as much of it as edits need. An input method (IBus, Fcitx or GTK's own
// under gtk; a test's under the headless display) sees every key of a window with a native edit
// before the program does; the keys it takes arrive as VK_PROCESSKEY, its composition stays inside
// the native widget, and each text it commits reaches the window as WM_IME_COMPOSITION with
// GCS_RESULTSTR, whose string ImmGetCompositionString gives while that message is handled.
// DefWindowProc turns a result into WM_IME_CHAR messages, and those into WM_CHAR; the edit class
// inserts a result whole instead.
#pragma once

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

// The window's input context (null for a dead window); each call is paired with ImmReleaseContext.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// GCS_RESULTSTR: the result being delivered; GCS_COMPSTR: the composition in progress. Returns the
// size in bytes; copies at most `bufferBytes` (nothing with a null buffer or a size of 0).
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes);
inline LONG ImmGetCompositionString(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes) {
    return ImmGetCompositionStringW(context, index, buffer, bufferBytes);
}
// NI_COMPOSITIONSTR with CPS_COMPLETE commits the composition in progress (its text arrives as a
// result, at once, before the call returns); CPS_CANCEL drops it.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
