// What the progress bar and the slider share: a track filled in proportion to value / maximum, drawn
// from a back and a fore image with fixed end caps or from the two frames of the control image, and
// the value text (the title, the value, and "%" when the maximum is 100).
#pragma once

#include <memory>

#include "dui/core/ControlBaseFont.h"
#include "foundation/ColorCenter.h"
#include "platform/GdiPlus.h"
#include "platform/Geometry.h"
#include "platform/String.h"

// An image of a bar with its size.
struct DuiBarImage {
    std::unique_ptr<Gdiplus::Image> image;
    int width = 0;
    int height = 0;
};

// Loads an image value ("skin:" key, resource id or file) into `target`, the old image gone first;
// FALSE (and no image) when the value is empty or nothing loads.
BOOL LoadDuiBarImage(DuiBarImage& target, const CString& strValue, int ecm);

// The filled part of a bar `width` wide: width * value / maximum, held within 0 .. width. A maximum
// of 0 or less (a skin's number) fills nothing instead of dividing by it.
int DuiBarFillWidth(int width, int value, int maximum);

// Draws the track into `rc`: with a fore image, the back image (when loaded) over the whole rect and
// the fore image over the first `fill` pixels, each as a three-part horizontal stretch with end caps
// of `headLen`; without one, frames 0 and 1 of the control image as nine-grids with border 2.
void DrawDuiBarTrack(Gdiplus::Graphics& graphics, const DuiBarImage& back, const DuiBarImage& fore,
                     Gdiplus::Image* controlImage, CSize controlFrame, int headLen, const CRect& rc, int fill);

// The value text: "%s%d%s" of the title, the value and "%" when the maximum is exactly 100.
CString DuiBarValueText(const CString& strTitle, int value, int maximum);

// Draws the value text over `rc` in the control's font and alignments, no clipping, trailing blanks
// measured.
void DrawDuiBarText(Gdiplus::Graphics& graphics, CControlBaseFont& control, const CString& strText, ARGB32 color,
                    const CRect& rc);
