#include "dui/core/LaterClasses.h"

#include "dui/core/DuiSystem.h"

namespace {

void ReportMissing(const char16_t* call, const char16_t* what) {
    DuiSystem::LogEvent(DUI_LOG_ERROR, u"%s: %s is not available yet, nothing is done", call, what);
}

}  // namespace

namespace DuiLater {

CControlBase* CreateFramePicture(HWND, CDuiObject*, CRect, const CString&, int, int, int, int, int) {
    ReportMissing(u"CDlgBase::InitUI", u"the picture control (the dialog's frame picture)");
    return nullptr;
}

BOOL SetComboValue(CControlBase*, const CString&) {
    ReportMissing(u"CDlgBase::OnInitDialog", u"the combo box (a queued value)");
    return FALSE;
}

BOOL OpenPopupWindow(CDlgBase*, CDlgPopup*, CRect, UINT, BOOL) {
    ReportMissing(u"CDlgBase::OpenDlgPopup", u"the popup window");
    return FALSE;
}

void ClosePopupWindow(CDlgPopup*) { ReportMissing(u"CDlgBase::CloseDlgPopup", u"the popup window"); }

BOOL ShowPopupMenu(const MenuRequest& request) {
    ReportMissing(request.tray ? u"CDlgBase tray menu" : u"CControlBase menu action", u"the menu window");
    return FALSE;
}

BOOL OpenSkinChooser(CDlgBase*) {
    ReportMissing(u"CDlgBase::OnSkin", u"the skin chooser");
    return FALSE;
}

BOOL ChooseSkinPictureFile(HWND, CString&) {
    ReportMissing(u"CDlgBase skin message 1002", u"the file-open dialog");
    return FALSE;
}

}  // namespace DuiLater
