// What the framework's controls share when they read their attributes and paint: the three forms of
// an image value, the copy of what lies under a control, the GDI+ font
// and string format of control text, and walking a text by character.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "dui/core/ControlBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "platform/DC.h"
#include "platform/GdiPlus.h"
#include "platform/Geometry.h"
#include "platform/String.h"

// A list's navigation keys, as a desktop's lists take them: the row that Up and Down (one row), Page
// Up and Page Down (`page` rows, at least one) and Home and End (the first and the last) lead to from
// `current` among `count` rows, held to the rows (a list does not wrap). From no row (-1) End leads
// to the last row and every other of them to the first. -1 for another key or an empty list.
int DuiListKeyTarget(UINT nChar, int current, int count, int page);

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
        for (int cell = 0; cell < cells; ++cell)
            memDC.BitBlt(cell * width, 0, width, height, &dc, rc.left, rc.top, SRCCOPY);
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

// ---- What the list, the tree and the grid share ----

// A state image of a row control ("img-check", "img-sep", ...): an image value cut into `frames` equal
// frames side by side. The previous image goes first; `bLoading` (1 while loading, 0 afterwards) on
// success, E_FAIL (and no image) for an empty value or an image that does not load.
HRESULT LoadDuiFrameImage(const CString& strValue, int ecm, int frames, BOOL bLoading,
                          std::unique_ptr<Gdiplus::Image>& image, CSize& frame);

// The image value of a row, node or cell: "skin:" and a key is first replaced by that key's file; then a
// value with "." is an image file, loaded with its size (nothing when it does not load); any other
// non-empty value is a frame index of the control's image strip (`stripFrame` its frame size); empty
// is none (nothing changes).
void LoadDuiItemImage(const CString& strValue, int ecm, CSize stripFrame, std::unique_ptr<Gdiplus::Image>& image,
                      CSize& size, int& nIndex);

// Frame `nIndex` of a strip of `nFrames` frames of `frame` size, drawn at (x, y) full size; a frame
// outside the strip or the image draws nothing.
void DrawStripFrame(Gdiplus::Graphics& graphics, Gdiplus::Image* image, CSize frame, int nFrames, int nIndex, int x,
                    int y);

Gdiplus::RectF DuiRectF(int x, int y, int width, int height);
// A text in a rectangle with the format and a solid colour; nothing for an empty text or rectangle.
void DuiDrawString(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font,
                   const Gdiplus::RectF& rect, const Gdiplus::StringFormat& format, uint32_t colour);
// The width of a text on one line, trailing blanks counted.
float DuiTextWidth(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font);
// The string format of row and cell texts: the control's alignments, ellipsis at a word, and no wrap
// (with trailing blanks measured) unless `wrap`.
void SetDuiRowTextFormat(Gdiplus::StringFormat& format, UINT uAlignment, UINT uVAlignment, BOOL wrap);

// A column width as it enters from XML or from a caller: -1 (the rest of the control) stays, any other
// width is held to 0 .. DUI_MAX_SKIN_EXTENT (logged when it was outside).
int LimitDuiColumnWidth(int width);

// Header columns (records with `nWidth` and `rcHeader`) laid out from x = 0: a width of -1 takes the
// rest of the control's width, or 100 when nothing is left; each rectangle is (x, 0, x + width,
// `headerHeight`). Columns past the int range (a great many of them) end there.
template <class Columns>
void LayoutDuiColumns(Columns& columns, int controlWidth, int headerHeight) {
    int64_t x = 0;
    auto limit = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (auto& column : columns) {
        int64_t width = column.nWidth;
        if (width == -1) {
            width = controlWidth - x;
            if (width < 0) width = 100;
        }
        column.rcHeader = CRect(limit(x), 0, limit(x + width), headerHeight);
        x += width;
    }
}

// The sum of the columns' widths as LayoutDuiColumns counts them, held to the int range.
template <class Columns>
int SumDuiColumnWidths(const Columns& columns, int controlWidth) {
    int64_t total = 0;
    for (const auto& column : columns) {
        int64_t width = column.nWidth;
        if (width == -1) {
            width = controlWidth - total;
            if (width < 0) width = 100;
        }
        total += width;
    }
    return static_cast<int>(total > INT32_MAX ? INT32_MAX : (total < INT32_MIN ? INT32_MIN : total));
}
