// What the framework's controls share when they read their attributes and paint: the boolean rule
// of skins, the three forms of an image value, the copy of what lies under a control, the GDI+ font
// and string format of control text, and walking a text by character.
#pragma once

#include <memory>
#include <vector>

#include "dui/core/ControlBase.h"
#include "platform/DC.h"
#include "platform/GdiPlus.h"
#include "platform/Geometry.h"
#include "platform/String.h"

// A boolean attribute: an integer greater than 0 or exactly "true".
BOOL DuiAttributeBool(const CString& strValue);

// An image value: "skin:" and a key of the skin's image table, a text without "." (a program resource
// id, tried as "PNG", then "BMP"), or a file (through the runtime, with colour management when `ecm`
// is set). Null for an empty value, a key the table does not hold or an image that does not load.
std::unique_ptr<Gdiplus::Image> LoadDuiImageValue(const CString& strValue, int ecm);

// The pixels of `source` under `rc` copied to (0, 0) of the control's memory DC.
void CopyControlBackground(CDC& memDC, CDC& source, const CRect& rc);

// The drawing of most controls: when the control's memory picture is out of date it is made the
// control's size, gets a copy of what lies under the control and `paint(width, height)` paints the
// control over it; in every case the picture is copied to the control's rectangle. Nothing for an
// empty control.
template <class Paint>
void DrawOverBackground(CControlBase& control, CDC& dc, CDC& memDC, Paint&& paint) {
    const CRect rc = control.GetRect();
    const int width = rc.Width();
    const int height = rc.Height();
    if (width <= 0 || height <= 0) return;
    if (!control.IsMemDCCurrent()) {
        control.UpdateMemDC(dc, width, height);
        CopyControlBackground(memDC, dc, rc);
        paint(width, height);
    }
    dc.BitBlt(rc.left, rc.top, width, height, &memDC, 0, 0, SRCCOPY);
}

// The drawing of controls with several looks: when the memory picture is out of date it is made
// `cells` times the control's width, each cell gets a copy of what lies under the control and
// `paint(width, height)` paints every look into its cell; in every case the cell `shown` is copied to
// the control's rectangle. Nothing for an empty control.
template <class Paint>
void DrawControlCells(CControlBase& control, CDC& dc, CDC& memDC, int cells, int shown, Paint&& paint) {
    const CRect rc = control.GetRect();
    const int width = rc.Width();
    const int height = rc.Height();
    if (width <= 0 || height <= 0) return;
    if (!control.IsMemDCCurrent()) {
        control.UpdateMemDC(dc, width * cells, height);
        for (int cell = 0; cell < cells; ++cell) memDC.BitBlt(cell * width, 0, width, height, &dc, rc.left, rc.top, SRCCOPY);
        paint(width, height);
    }
    dc.BitBlt(rc.left, rc.top, width, height, &memDC, shown * width, 0, SRCCOPY);
}

// The control font: the face, its size in pixels and its style bits.
Gdiplus::Font MakeControlFont(const CString& strFace, int nSize, int nStyle);

// Control text is drawn without wrapping and with its trailing blanks measured; the alignments of a
// control (0 / 0x4000 / 0x8000 across, 0 / 0x1000 / 0x2000 down) map to near, centre and far.
Gdiplus::StringAlignment DuiHorizontalAlignment(UINT uAlignment);
Gdiplus::StringAlignment DuiVerticalAlignment(UINT uVAlignment);

// The characters of a text, each as its UTF-16 units: a surrogate pair stays one character.
std::vector<CString> SplitCharacters(const CString& strText);
