// Laying out a GDI+ string. Included only by the drawing .cpp files of platform/.
#pragma once

#include <string_view>

#include "platform/GdiPlus.h"
#include "platform/internal/Text.h"

namespace Gdiplus {

platform::text::FontSpec SpecOf(const std::u16string& face, REAL pixelSize, INT style);

struct StringLayout {
    platform::text::LayoutPtr layout;
    double x = 0, y = 0;  // where the layout's top-left corner goes
    RectF box;            // what MeasureString reports
    INT lines = 0;
    INT codepoints = 0;
    bool clip = false;  // limit drawing to the layout rectangle
};

// `text` laid out in `rect` (a width or height of 0 leaves that direction free) the way GDI+ does:
// a sixth of an em of room on either side unless the format is typographic, alignment within the
// rectangle (or around its edge when the rectangle has no size there), wrapping unless NoWrap,
// trailing blanks left out of the measure unless MeasureTrailingSpaces, trimming with ellipses.
StringLayout LayoutString(std::u16string_view text, const platform::text::FontSpec& font, const RectF& rect,
                          const StringFormat* format, platform::text::Quality quality);

std::u16string_view TextOf(const WCHAR* text, INT length);

}  // namespace Gdiplus
