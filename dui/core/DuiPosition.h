// The position grammar of skins ("pos", "menupos" and the positions of layouts and menus): up to four
// items separated by ",". An item is plain (DPI-scaled pixels from the start edge, or from the far
// edge with "-"), "|" (pixels from the centre, not scaled) or "%" (percent of the span, not scaled).
// The marks are prefixes: "50%" is the plain value 50.
#pragma once

#include "platform/Types.h"

enum DuiPositionKind : int { DUI_POS_PLAIN = 0, DUI_POS_CENTER = 1, DUI_POS_PERCENT = 2 };

struct DuiPositionItem {
    int kind = DUI_POS_PLAIN;
    BOOL fromFar = FALSE;  // "-": measured from the far edge (plain) or towards the start (centre)
    float value = 0;
};

// Reads one item from `text`; returns where the next item begins (after the next ","), or null when
// the list ends.
LPCTSTR ParsePosItem(LPCTSTR text, DuiPositionItem& item);
// Reads up to `maxItems` items; returns how many were read.
int ParsePosItems(LPCTSTR text, DuiPositionItem* items, int maxItems);
// One coordinate of an item between `start` and `end` (left and right, or top and bottom).
int ComputePosItem(const DuiPositionItem& item, int start, int end);
