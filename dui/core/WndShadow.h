// CWndShadow: the soft drop shadow of a DirectUI dialog. A separate layered, click-through popup
// window owned by the dialog lies around it; its per-pixel alpha picture is either computed from the
// dialog's window region (size, sharpness, darkness, colour, offset) or a shadow picture stretched as a
// nine-grid. It follows the dialog by taking over the dialog's window procedure.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/GdiPlus.h"
#include "platform/Surface.h"
#include "platform/WinUser.h"

class CWndShadow {
public:
    CWndShadow() = default;
    ~CWndShadow() = default;
    CWndShadow(const CWndShadow&) = delete;
    CWndShadow& operator=(const CWndShadow&) = delete;

    // Registers the shadow window class "ZevriShadowWnd" once; FALSE when it already is.
    static BOOL RegisterShadowClass(HINSTANCE hInstance);
    // Creates the shadow window for the dialog and follows it from now on.
    void Create(HWND hParentWnd);
    // Shadow size and offsets, each from -20 to 20; FALSE (nothing changed) outside.
    BOOL SetSize(int nSize);
    BOOL SetPosition(int nX, int nY);
    // The shadow picture (owned by the dialog) and its nine-grid borders; applied at the next update.
    BOOL SetImage(Gdiplus::Image* pImage, int nLeft, int nTop, int nRight, int nBottom);

    HWND GetShadowWindow() const { return m_hWnd; }
    BYTE GetStatus() const { return m_Status; }

    // Status bits.
    static constexpr BYTE SS_ENABLED = 1;
    static constexpr BYTE SS_VISIBLE = 2;
    static constexpr BYTE SS_PARENTVISIBLE = 4;
    static constexpr BYTE SS_DISABLED = 8;  // never set here

    // The computed shadow of a window of `width` by `height` whose region is `region` (rectangles in
    // window coordinates; none gives an empty shadow), as a (width + 2 size) by (height + 2 size)
    // premultiplied picture. Every pixel written lies inside the picture, whatever the parameters.
    struct Params {
        int size = 0;
        int sharpness = 5;
        int darkness = 150;
        COLORREF color = 0;
        int xOffset = 5;
        int yOffset = 5;
    };
    static void MakeShadow(platform::Surface& picture, int width, int height, const std::vector<RECT>& region,
                           const Params& params);

private:
    static LRESULT ParentProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void Update(HWND hParent);
    void Show(HWND hParent);
    Params CurrentParams() const;

    HWND m_hWnd = nullptr;
    WNDPROC m_OriParentProc = nullptr;
    BYTE m_Status = 0;
    uint8_t m_nDarkness = 150;
    uint8_t m_nSharpness = 5;
    int8_t m_nSize = 0;
    int8_t m_nxOffset = 5;
    int8_t m_nyOffset = 5;
    LPARAM m_WndSize = 0;
    bool m_bUpdate = false;
    COLORREF m_Color = 0;
    Gdiplus::Image* m_pImage = nullptr;  // the dialog's
    int m_nImageLeft = 0;
    int m_nImageTop = 0;
    int m_nImageRight = 0;
    int m_nImageBottom = 0;
};
