// GDI+ paths as Cairo paths. Included only by the drawing .cpp files of platform/.
#pragma once

#include <cairo.h>

#include "platform/GdiPlus.h"

namespace Gdiplus {

// Replaces the current path of `cr` with `path` and sets its fill rule.
void AppendPath(cairo_t* cr, const GraphicsPath& path);

}  // namespace Gdiplus
