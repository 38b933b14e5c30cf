/*
 * Keeps an edit box's frame in step with focus and pointer, and shows or hides the native edit
 * window to match. SetLook sets the skin and image looks together; the focus and pointer handlers
 * repaint only when it reports a change. m_bActive links the methods: gaining focus sets it,
 * losing focus or pressing in the text area clears it, and a press on the small image flips it.
 */
#include "shell/FocusHighLightEdit.h"

namespace {

constexpr int kLookNormal = 0;
constexpr int kLookHighlight = 1;
constexpr int kLookDisabled = 3;

}  // namespace

CFocusHighLightEdit::CFocusHighLightEdit(HWND hWnd, CDuiObject* pParent) : CDuiEdit(hWnd, pParent) {}

BOOL CFocusHighLightEdit::SetLook(int nState) {
    BOOL changed = m_nImageState != nState || m_nBackState != nState;
    m_nImageState = m_nBackState = nState;
    return changed;
}

int CFocusHighLightEdit::CheckHoverPart(CPoint point) { return CControlBaseFont::CheckHoverPart(point); }

void CFocusHighLightEdit::SetDisable(BOOL bIsDisable) {
    if (m_bIsDisable == bIsDisable) return;
    CControlBaseFont::SetDisable(bIsDisable);
    if (bIsDisable) {
        SetLook(kLookDisabled);
        DestroyEditWnd();
    } else {
        // Enabled again, the box looks as its focus says at once instead of keeping the disabled look
        // until the pointer comes by.
        SetLook((m_bActive || IsFocusControl()) ? kLookHighlight : kLookNormal);
    }
    InvalidateOwner();
}

BOOL CFocusHighLightEdit::SetControlFocus(BOOL bFocus) {
    CControlBaseFont::SetControlFocus(bFocus);
    BOOL changed;
    if (bFocus) {
        m_bActive = 1;
        changed = SetLook(kLookHighlight);
        ShowEditWnd();
    } else {
        m_bActive = 0;
        changed = SetLook(kLookNormal);
        HideEditWnd();
    }
    // If the pointer had already highlighted the box, gaining focus changes no look: the result is
    // FALSE although the edit window has just been shown.
    if (!changed) return FALSE;
    InvalidateOwner();
    return TRUE;
}

BOOL CFocusHighLightEdit::OnControlMouseMove(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    BOOL changed = FALSE;
    if (m_rc.PtInRect(point)) {
        changed = SetLook(kLookHighlight);
    } else if (!IsFocusControl()) {
        changed = SetLook(kLookNormal);
    }
    if (!changed) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CFocusHighLightEdit::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rc.PtInRect(point)) return FALSE;
    if (OverSmallImage(point)) {
        m_bSmallImagePressed = TRUE;
        m_bActive = m_bActive ? 0 : 1;
        // The first number names the part, 1 for the small image and 2 for the text area; the
        // second is 1 for a press and 2 for a release.
        SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 1));
        HideEditWnd();
    } else {
        m_bActive = 0;
        ShowEditWnd();
        SendParentMessage(DuiEvent(DuiEventKind::EditPart, 2, 1));
    }
    return FALSE;
}

BOOL CFocusHighLightEdit::OnControlLButtonUp(UINT, CPoint point) {
    if (!m_bIsDisable && m_rc.PtInRect(point)) {
        if (OverSmallImage(point)) {
            SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 2));
        } else {
            SendParentMessage(DuiEvent(DuiEventKind::EditPart, 2, 2));
        }
    }
    // Cleared even when the release lands outside the box or the box is disabled, so the mark does
    // not outlive the press.
    m_bSmallImagePressed = FALSE;
    return FALSE;
}

BOOL CFocusHighLightEdit::IsEditing() { return m_bActive; }
