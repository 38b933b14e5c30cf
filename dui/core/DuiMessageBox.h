// The skin message box "dlg_msgbox": the values its dialog receives for its initialisation, built
// from the Win32 message-box type (button group and icon), and the call that shows it.
#pragma once

#include <functional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDlgBase;
class CDuiObject;

// One value queued on a dialog for its initialisation: an attribute of one of its controls.
struct DuiDialogValue {
    CString control;
    CString attribute;
    CString value;
};

struct DuiMessageBoxRequest {
    CDuiObject* parent = nullptr;
    std::vector<DuiDialogValue> values;
    // The dialog's own "width" and "height" attributes, when not 0.
    int width = 0;
    int height = 0;
};

// The text (with its position and vertical alignment when given), the caption, the button group of
// the MB_ type's low four bits ("msgbox.type.0" to "msgbox.type.9", one shown) and the icon of its
// MB_ICON bits.
DuiMessageBoxRequest BuildDuiMessageBox(CDuiObject* parent, LPCTSTR text, LPCTSTR caption, UINT type, int width,
                                        int height, LPCTSTR pos, LPCTSTR valign);

// Keeps the text of a box clear of its icon: a text position whose left edge (a plain item from the
// start) lies left of the skin's own text position (`skinTextPos`, the place the skin keeps beside the
// icon) starts the text there instead, and a box given a width grows by as much, so that the text
// keeps the width it asked for. Other positions are left as they are.
void KeepMessageTextClearOfIcon(DuiMessageBoxRequest& request, const CString& skinTextPos);

// How large a message box must be for its text to show whole. The text keeps the place the skin gives
// it (`textPlace`, within the box `box`) while it fits there; a longer one widens the box as far as it
// must, until its lines are `wrapWidth` long, then makes it taller. The box never grows past `limit`
// (its share of the screen): a text that still does not fit scrolls. `measure(width)` gives the size
// of the text laid out in that width.
struct MessageBoxFit {
    CSize box;
    bool scrolls = false;
};
MessageBoxFit FitMessageBoxToText(CSize box, CSize textPlace, int wrapWidth, CSize limit,
                                  const std::function<CSize(int width)>& measure);

// The skin dialog "dlg_msgbox" of a request, made and given its values (the text kept clear of the
// icon) but not yet a window; null without a runtime or without the dialog. The skin runner shows it
// modally and removes it.
CDlgBase* CreateDuiMessageBoxDialog(const DuiMessageBoxRequest& request);

// Shows the message box modally and returns its result; 0 when the dialog cannot be made. The skin
// dialog runs it (CDlgBase::RunMessageBox creates "dlg_msgbox" and runs it modally); a test may
// install a runner of its own, and a null runner puts the skin dialog back.
int RunDuiMessageBox(const DuiMessageBoxRequest& request);
using DuiMessageBoxRunner = std::function<int(const DuiMessageBoxRequest&)>;
void SetDuiMessageBoxRunner(DuiMessageBoxRunner runner);
