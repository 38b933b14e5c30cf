// Beyond GDI+: the extents of a string as DrawString lays it out, without its glyphs' outlines.
#pragma once

#include "platform/GdiPlus.h"

namespace Gdiplus {

// The extents of `text` laid out in `layout` as DrawString and MeasureString lay it out (wrapped at the
// layout's width unless the format says NoWrap): the logical box of its lines, made of their advances
// and line heights, without the sixth of an em GDI+ puts on either side. It reads no glyph outline, so
// a long text costs its layout only (`GraphicsPath::AddString` with `GetBounds` gives the ink's bounds
// at the price of every glyph's outline). The box starts where DrawString puts the first line;
// `baseline`, when given, receives where the first line's baseline lies (in the box's coordinates).
Status MeasureStringExtents(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, RectF* extents, REAL* baseline = nullptr);

}  // namespace Gdiplus
