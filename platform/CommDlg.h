// The common file-open dialog: GetOpenFileName with the fields of OPENFILENAME that the program uses.
// The display's own file chooser shows it (a GTK file chooser on the desktop; the headless display
// answers through platform/HeadlessDisplay.h). While it is open its owner's top-level window is
// disabled and the calling thread keeps running every other window's messages and timers.
#pragma once

#include "platform/Types.h"
#include "platform/WinUser.h"

struct OPENFILENAMEW {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    // Pairs of a name and its patterns ("*.bmp;*.png"), each null-terminated, the list ended by a
    // second null. Patterns match without case.
    LPCWSTR lpstrFilter = nullptr;
    DWORD nFilterIndex = 0;  // 1-based; 0 is the first filter
    // In: unused (no initial file). Out: the chosen file's path, null-terminated, in the program's form.
    LPWSTR lpstrFile = nullptr;
    DWORD nMaxFile = 0;  // characters of lpstrFile, the null included
    LPCWSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// UI thread. TRUE with the path in lpstrFile once the user chose a file; FALSE when the user
// cancelled, another file dialog is open, the path does not fit (CommDlgExtendedError() gives
// FNERR_BUFFERTOOSMALL) or the loop was asked to quit.
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
inline BOOL GetOpenFileName(LPOPENFILENAMEW ofn) { return GetOpenFileNameW(ofn); }
DWORD CommDlgExtendedError();
