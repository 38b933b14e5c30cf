/*
 * Turns position text into coordinates in two steps: the text is parsed into items, then each item
 * is resolved between two edges. ParsePosItem returns where the next item begins, and
 * ParsePosItems follows that pointer until the text or the array ends. No state is kept between
 * calls, so parsed items can be resolved again for other edges.
 */
#include "dui/core/DuiPosition.h"

#include <climits>
#include <cmath>

#include "dui/core/DuiDpi.h"
#include "platform/String.h"

namespace {

// Truncation towards zero that saturates: a skin value too large for an int (or not a number) must not
// turn into undefined behaviour.
int TruncateSaturated(double v) {
    // NaN compares false with everything, so without this test it would pass both range checks and
    // reach the cast.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

LPCTSTR ParsePosItem(LPCTSTR text, DuiPositionItem& item) {
    item = DuiPositionItem();
    if (!text) return nullptr;
    LPCTSTR p = text;
    while (*p == u' ') ++p;
    if (*p == u'|') {
        item.kind = DUI_POS_CENTER;
        ++p;
    } else if (*p == u'%') {
        item.kind = DUI_POS_PERCENT;
        ++p;
    }
    if (*p == u'-') {
        item.fromFar = TRUE;
        ++p;
    }
    item.value = static_cast<float>(wtof16(p));
    while (*p && *p != u',') ++p;
    // A trailing comma still announces another item, so "10," is read as two items.
    return *p == u',' ? p + 1 : nullptr;
}

int ParsePosItems(LPCTSTR text, DuiPositionItem* items, int maxItems) {
    int count = 0;
    LPCTSTR next = text;
    while (next && count < maxItems) next = ParsePosItem(next, items[count++]);
    return count;
}

int ComputePosItem(const DuiPositionItem& item, int start, int end) {
    switch (item.kind) {
        case DUI_POS_CENTER: {
            // "|-20" between 100 and 300 gives 100 - 20 + 100 = 180.
            long long v = TruncateSaturated(item.value);
            if (item.fromFar) v = -v;
            return TruncateSaturated(static_cast<double>(start + v + (static_cast<long long>(end) - start) / 2));
        }
        case DUI_POS_PERCENT: {
            // The negative divisor is undone by the subtraction below: "%25" between 100 and 300
            // gives a share of -50 and so 150, while "%150" reaches 400 and is held at 300.
            // fromFar has no effect here.
            float share = static_cast<float>(static_cast<long long>(end) - start) * item.value / -100.0f;
            long long coordinate = static_cast<long long>(start) - TruncateSaturated(share);
            return coordinate > end ? end : TruncateSaturated(static_cast<double>(coordinate));
        }
        default: {
            int v = TruncateSaturated(item.value);
            ScaleByDpi(v);
            long long coordinate = item.fromFar ? static_cast<long long>(end) - v : static_cast<long long>(start) + v;
            return TruncateSaturated(static_cast<double>(coordinate));
        }
    }
}
