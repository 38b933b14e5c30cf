// Calls from the core into classes that are built outside it: the picture control (the dialog's
// frame picture, one of the framework's controls) and the combo box (a queued "value").
#pragma once

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/WinUser.h"

class CControlBase;
class CDlgBase;
class CDuiObject;

namespace DuiLater {

// The frame picture of a dialog: a picture control (id 903) over `rc` with the image `frame`, drawn
// as a frame of `frameSize` or, when `wlt` is not 0, with the four corner sizes.
CControlBase* CreateFramePicture(HWND hWnd, CDuiObject* pParent, CRect rc, const CString& frame, int wlt, int hlt,
                                 int wrb, int hrb, int frameSize);
// CDuiComboBox::SetComboValue on a control of class "combobox"; FALSE for any other control.
BOOL SetComboValue(CControlBase* pCombo, const CString& strValue);

}  // namespace DuiLater
