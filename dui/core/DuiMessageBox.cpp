/*
 * Turns a Win32-style message box call into a list of control attribute values and passes the
 * finished request to a replaceable runner that shows it. The text position can be corrected in
 * the request before its values reach a dialog. The size calculation stands apart: it works only
 * from its arguments and the measuring callback. The current runner is the one piece of shared
 * state.
 */
#include "dui/core/DuiMessageBox.h"

#include <algorithm>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiPosition.h"

namespace {
// The skin dialog runs message boxes unless a test installed its own runner.
DuiMessageBoxRunner& Runner() {
    // Created on first use and not deleted, so it remains usable while other static objects are
    // destroyed.
    static DuiMessageBoxRunner* runner = new DuiMessageBoxRunner(&CDlgBase::RunMessageBox);
    return *runner;
}
}  // namespace

DuiMessageBoxRequest BuildDuiMessageBox(CDuiObject* parent, LPCTSTR text, LPCTSTR caption, UINT type, int width,
                                        int height, LPCTSTR pos, LPCTSTR valign) {
    DuiMessageBoxRequest request;
    request.parent = parent;
    auto add = [&](const CString& control, const char16_t* attribute, const CString& value) {
        request.values.push_back(DuiDialogValue{control, attribute, value});
    };
    add(u"msgbox.text", u"title", text);
    if (pos && *pos) add(u"msgbox.text", u"pos", pos);
    if (valign && *valign) add(u"msgbox.text", u"valign", valign);
    if (caption && *caption) add(u"msgbox.title", u"title", caption);
    // All ten groups get a value, so exactly one shows for 0 to 9 and none for 10 to 15. Type 0x24
    // shows "msgbox.type.4" with the question icon.
    for (UINT i = 0; i < 10; ++i) {
        CString control;
        control.Format(u"msgbox.type.%u", i);
        add(control, u"show", (type & 0x0F) == i ? u"1" : u"0");
    }
    const char16_t* icon = u"skin:IDB_ICON_CHECK";
    switch (type & 0xF0) {
        case 0x40:
            icon = u"skin:IDB_ICON_INFO";
            break;
        case 0x20:
            icon = u"skin:IDB_ICON_QUESTION";
            break;
        case 0x30:
            icon = u"skin:IDB_ICON_WARN";
            break;
        case 0x10:
            icon = u"skin:IDB_ICON_ERROR";
            break;
        default:
            break;
    }
    add(u"msgbox.icon", u"image", icon);
    request.width = width;
    request.height = height;
    return request;
}

void KeepMessageTextClearOfIcon(DuiMessageBoxRequest& request, const CString& skinTextPos) {
    DuiPositionItem skinLeft;
    if (ParsePosItems(skinTextPos, &skinLeft, 1) != 1 || skinLeft.kind != DUI_POS_PLAIN || skinLeft.fromFar) return;
    const int clear = static_cast<int>(skinLeft.value);
    for (DuiDialogValue& value : request.values) {
        if (value.control != u"msgbox.text" || value.attribute != u"pos") continue;
        DuiPositionItem left;
        if (ParsePosItems(value.value, &left, 1) != 1 || left.kind != DUI_POS_PLAIN || left.fromFar) continue;
        // With the skin's left edge at 60, a position "20,45" becomes "60,45" and a width of 300
        // becomes 340. A width of 0 stays 0, since it means none was given.
        const int shift = clear - static_cast<int>(left.value);
        if (shift <= 0) continue;
        const int comma = value.value.Find(u',');
        CString moved;
        moved.Format(u"%d", clear);
        if (comma >= 0) moved += value.value.Mid(comma);
        value.value = moved;
        if (request.width != 0) request.width += shift;
    }
}

MessageBoxFit FitMessageBoxToText(CSize box, CSize textPlace, int wrapWidth, CSize limit,
                                  const std::function<CSize(int width)>& measure) {
    // The width is checked too, because a word that cannot wrap may measure wider than the width
    // offered.
    auto fitsIn = [&](int width) {
        const CSize size = measure(width);
        return size.cx <= width && size.cy <= textPlace.cy;
    };
    if (textPlace.cx <= 0 || textPlace.cy <= 0 || fitsIn(textPlace.cx)) return MessageBoxFit{box, false};
    // What the box holds besides its text (icon, margins, caption, buttons) stays as it is.
    const CSize around(box.cx - textPlace.cx, box.cy - textPlace.cy);
    // With a box 400 wide, a text place of 300 and a limit of 500, a wrap width of 600 is cut to
    // 400. The result never drops below the skin's own text width.
    const int widest = std::max<int>(textPlace.cx, std::min<int>(wrapWidth, limit.cx - around.cx));
    int width = widest;
    if (fitsIn(widest)) {
        // The least width (to a few pixels) at which the text fits the skin's height: a text one line
        // too long for the box makes it a little wider, not as wide as a page.
        int tooNarrow = textPlace.cx;
        // The text fits at width and not at tooNarrow throughout, so the loop ends on a width that
        // fits.
        while (width - tooNarrow > 4) {
            const int middle = tooNarrow + (width - tooNarrow) / 2;
            (fitsIn(middle) ? width : tooNarrow) = middle;
        }
    }
    const CSize text = measure(width);
    MessageBoxFit fit{CSize(around.cx + width, around.cy + std::max<int>(textPlace.cy, text.cy)), false};
    // A limit below the skin's height does not shrink the box.
    const int tallest = std::max<int>(box.cy, limit.cy);
    if (fit.box.cy > tallest) {
        fit.box.cy = tallest;
        fit.scrolls = true;
    }
    return fit;
}

int RunDuiMessageBox(const DuiMessageBoxRequest& request) { return Runner()(request); }

void SetDuiMessageBoxRunner(DuiMessageBoxRunner runner) {
    // An empty std::function would throw when called, so null restores the default.
    Runner() = runner ? std::move(runner) : DuiMessageBoxRunner(&CDlgBase::RunMessageBox);
}
