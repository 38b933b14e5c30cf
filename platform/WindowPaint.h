// Drawing into windows: DCs on a window's backing surface (GetDC, BeginPaint), window regions and
// layered-window content (the MFC classes CPaintDC, CClientDC and CWindowDC over them are in
// WindowDC.h).
//
// A window draws into the backing surface of its top-level window; what it draws shows on the screen
// when the DC is given back (EndPaint, ReleaseDC). The window core decides where a window lies in
// that surface and what it may touch (platform/Windowing.h).
#pragma once

#include "platform/Gdi.h"
#include "platform/WinUser.h"

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;  // TRUE when WM_ERASEBKGND left the background for the window to erase
    RECT rcPaint;         // the box of the area to paint, client coordinates
    BOOL fRestore = FALSE;
    BOOL fIncUpdate = FALSE;
    BYTE rgbReserved[32] = {};
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// A DC on the window's client area (null window: a DC that draws nowhere, for measuring and for
// making compatible DCs and bitmaps); a hidden window's DC draws nowhere too.
HDC GetDC(HWND hwnd);
// A DC on the whole window rectangle.
HDC GetWindowDC(HWND hwnd);
// Shows what was drawn and frees the DC; 0 for a DC that GetDC or GetWindowDC did not give.
int ReleaseDC(HWND hwnd, HDC dc);
// Takes the window's update area: sends WM_ERASEBKGND when an erase is due, validates the window,
// and answers a DC whose drawing is limited to the update area (and, with WS_CLIPCHILDREN, kept off
// the visible children).
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// The window's shape. SetWindowRgn takes the region over (it is deleted, as Windows does: do not use
// the handle afterwards); null gives back the plain rectangle. Rectangles in window coordinates.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Copies the window's shape into `region`; ERROR (RGN_ERROR) when the window has none.
int GetWindowRgn(HWND hwnd, HRGN region);

// The content of a layered window: `size` pixels from `srcPoint` of `src`, per-pixel alpha with
// ULW_ALPHA (scaled by the blend's constant alpha), opaque with ULW_OPAQUE, the colour `key`
// transparent with ULW_COLORKEY; moved to `dstPoint` when given.
BOOL UpdateLayeredWindow(HWND hwnd, HDC dst, const POINT* dstPoint, const SIZE* size, HDC src, const POINT* srcPoint,
                         COLORREF key, const BLENDFUNCTION* blend, DWORD flags);
