// Calls from the core into classes that are built outside it: the picture control (the dialog's
// frame picture, one of the framework's controls), the combo box (a queued "value"), popup windows,
// menus (the "menu:" action and the tray menu), the skin chooser and the platform's file-open dialog.
// While a class is missing its call does nothing, says so in the runtime's log (level 4) and reports
// failure, so that the dialog carries on as it does when the call fails.
#pragma once

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/WinUser.h"

class CControlBase;
class CDlgBase;
class CDlgPopup;
class CDuiHandler;
class CDuiObject;

namespace DuiLater {

// The frame picture of a dialog: a picture control (id 903) over `rc` with the image `frame`, drawn
// as a frame of `frameSize` or, when `wlt` is not 0, with the four corner sizes.
CControlBase* CreateFramePicture(HWND hWnd, CDuiObject* pParent, CRect rc, const CString& frame, int wlt, int hlt,
                                 int wrb, int hrb, int frameSize);
// CDuiComboBox::SetComboValue on a control of class "combobox".
BOOL SetComboValue(CControlBase* pCombo, const CString& strValue);
// Creates the popup window at the screen rectangle with the dialog as parent; FALSE while missing.
BOOL OpenPopupWindow(CDlgBase* pDialog, CDlgPopup* pPopup, CRect rcScreen, UINT uMessageID, BOOL bShow);
void ClosePopupWindow(CDlgPopup* pPopup);
// A popup menu from the menu XML at a screen point: the opener (a control, or the dialog for the tray
// menu), the owning dialog, the menu's handler (may be null) and, for the tray, the placement above
// the point. FALSE when no menu was shown.
struct MenuRequest {
    CString xml;
    CDuiObject* opener = nullptr;
    CDlgBase* dialog = nullptr;
    CDuiHandler* handler = nullptr;
    CPoint point;
    UINT message = 1044;
    bool tray = false;
    // "menupos" with four items: move left by the menu's width / up by its height.
    bool moveLeft = false;
    bool moveUp = false;
};
BOOL ShowPopupMenu(const MenuRequest& request);
// The skin chooser of the dialog.
BOOL OpenSkinChooser(CDlgBase* pDialog);
// The platform's file-open dialog for a skin picture; FALSE when none was chosen.
BOOL ChooseSkinPictureFile(HWND hOwner, CString& strPath);

}  // namespace DuiLater
