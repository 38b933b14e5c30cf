/*
 * Builds a dialog's frame picture and hands values to combo boxes, so that callers get by with
 * forward declarations of the control classes.
 */
#include "dui/core/LaterClasses.h"

#include "dui/controls/DuiComboBox.h"
#include "dui/controls/DuiPicture.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"

namespace DuiLater {

CControlBase* CreateFramePicture(HWND hWnd, CDuiObject* pParent, CRect rc, const CString& frame, int wlt, int hlt,
                                 int wrb, int hrb, int frameSize) {
    auto* picture = new CDuiPicture(hWnd, pParent, DUI_ID_FRAME, rc, TRUE);
    picture->SetImageAttribute(frame, TRUE);
    // The choice rests on wlt alone: when it is 0 the other three corner sizes are ignored and
    // frameSize applies.
    if (wlt != 0) {
        picture->SetMidFrame(wlt, hlt, wrb, hrb);
    } else {
        picture->SetShowMode(CDuiPicture::kFrame, frameSize);
    }
    return picture;
}

BOOL SetComboValue(CControlBase* pCombo, const CString& strValue) {
    auto* combo = DuiCast<CDuiComboBox>(pCombo);
    if (!combo) return FALSE;
    combo->SetComboValue(strValue);
    return TRUE;
}

}  // namespace DuiLater
