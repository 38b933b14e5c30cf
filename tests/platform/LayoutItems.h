// The items Pango shaped a layout's first line into (its runs), and the most characters one of them
// holds: what the tests of text entering a layout count.
#pragma once

#include <pango/pango.h>

#include <algorithm>

namespace layout_test {

struct FirstLineItems {
    int runs = 0;
    int longest = 0;
};

inline FirstLineItems ItemsOfFirstLine(PangoLayout* layout) {
    FirstLineItems out;
    PangoLayoutLine* first = pango_layout_get_line_readonly(layout, 0);
    for (GSList* r = first ? first->runs : nullptr; r; r = r->next) {
        ++out.runs;
        out.longest = std::max(out.longest, static_cast<PangoLayoutRun*>(r->data)->item->num_chars);
    }
    return out;
}

}  // namespace layout_test
