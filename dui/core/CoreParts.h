// Parts that the core's windows build in code from controls defined above the core: the scroll bars
// of panels and menus, a menu's separator line and a dialog's frame picture. The file of each such
// control sets its maker here while the library loads, beside its entry in the control factory
// (ControlFactory.h says why every object file of the library is kept), so the core names none of
// the controls' classes.
#pragma once

#include <memory>
#include <utility>

#include "dui/core/DuiLog.h"

#include "foundation/ColorCenter.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

class CControlBase;
class CDuiObject;
class CDuiScrollBar;

// A bar along the width (horizontal) or the height, with its id, place and visibility.
using DuiScrollBarMaker = std::unique_ptr<CDuiScrollBar> (*)(BOOL bHorizontal, HWND hWnd, CDuiObject* pParent,
                                                             UINT uControlID, CRect rc, BOOL bIsVisible);
// A menu's separator: a filled rectangle of `clr` that takes no input.
using DuiSeparatorMaker = std::unique_ptr<CControlBase> (*)(HWND hWnd, CDuiObject* pParent, UINT uControlID,
                                                            ARGB32 clr);
// A dialog's frame picture over `rc` with the image `frame`, drawn as a frame of `frameSize` or, when
// `wlt` is not 0, with the four corner sizes.
using DuiFramePictureMaker = std::unique_ptr<CControlBase> (*)(HWND hWnd, CDuiObject* pParent, CRect rc,
                                                               const CString& frame, int wlt, int hlt, int wrb, int hrb,
                                                               int frameSize);

struct DuiCoreParts {
    DuiScrollBarMaker scrollBar = nullptr;
    DuiSeparatorMaker separator = nullptr;
    DuiFramePictureMaker framePicture = nullptr;
};

// The makers set so far (all of them once the library is loaded).
DuiCoreParts& DuiCorePartMakers();

// Makes a part with the maker set for it (`what` names the part in the log): a maker that is not
// set, or that made nothing, is logged as an error and gives null, which the window then does without
// (a menu's separator, a dialog's frame picture) or replaces (a scroll bar: DuiMakeScrollBar).
template <class Maker, class... Args>
auto DuiMakePart(Maker maker, const char16_t* what, Args&&... args) -> decltype(maker(std::forward<Args>(args)...)) {
    if (!maker) {
        DuiLogEvent(DUI_LOG_ERROR, u"No maker is set for the %s: no control library set it", what);
        return nullptr;
    }
    auto part = maker(std::forward<Args>(args)...);
    if (!part) DuiLogEvent(DUI_LOG_ERROR, u"The maker of the %s made nothing", what);
    return part;
}
