// CFocusHighLightEdit ("fhl_edit"): the application's edit box that shows where the keys go with its
// hover look. While it has the keyboard focus, and while the pointer is over it, it draws the second
// frame of its skin and images; it never uses the plain edit's focused frame, and the pointer leaving
// a focused box keeps the highlight. It reports no hover of its small image. Drawing, attributes, the
// native edit and the keys are the plain edit's.
#pragma once

#include "dui/controls/DuiEdit.h"

class CFocusHighLightEdit : public CDuiEdit {
    DUI_DECLARE_CLASS(u"fhl_edit", CDuiEdit)

public:
    CFocusHighLightEdit(HWND hWnd, CDuiObject* pParent);

    int CheckHoverPart(CPoint point) override;
    void SetDisable(BOOL bIsDisable) override;
    BOOL SetControlFocus(BOOL bFocus) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    // TRUE while the active flag is set: after the focus arrived without a press in the text area.
    BOOL IsEditing() override;

    BOOL IsSmallImagePressed() const { return m_bSmallImagePressed; }

private:
    // Both looks at once; TRUE when either changed.
    BOOL SetLook(int nState);

    BOOL m_bSmallImagePressed = FALSE;
};
