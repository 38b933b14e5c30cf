#include "dui/core/LaterClasses.h"

#include "dui/controls/DuiPicture.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"

namespace {

void ReportMissing(const char16_t* call, const char16_t* what) {
    DuiSystem::LogEvent(DUI_LOG_ERROR, u"%s: %s is not available yet, nothing is done", call, what);
}

}  // namespace

namespace DuiLater {

CControlBase* CreateFramePicture(HWND hWnd, CDuiObject* pParent, CRect rc, const CString& frame, int wlt, int hlt,
                                 int wrb, int hrb, int frameSize) {
    auto* picture = new CDuiPicture(hWnd, pParent, DUI_ID_FRAME, rc, TRUE);
    picture->SetImageAttribute(frame, TRUE);
    if (wlt != 0) {
        picture->SetMidFrame(wlt, hlt, wrb, hrb);
    } else {
        picture->SetShowMode(CDuiPicture::kFrame, frameSize);
    }
    return picture;
}

BOOL SetComboValue(CControlBase*, const CString&) {
    ReportMissing(u"CDlgBase::OnInitDialog", u"the combo box (a queued value)");
    return FALSE;
}

}  // namespace DuiLater
