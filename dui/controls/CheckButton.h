// CDuiCheckButton ("chkbtn") and CDuiRadioButton ("radiobtn"): a box picture from a strip of six
// frames beside a title. The six pictures are 0 unchecked, 1 unchecked under the pointer, 2 checked,
// 3 unchecked and disabled, 4 checked under the pointer, 5 checked and disabled; each is painted once
// into its own cell of the memory picture and the state picks the cell shown.
//
// A click that ends on the control tells the parent 2 (the box toggled, the radio button checked);
// the shortcut key or the space key on the focused control tells it 4 with the checked state. Radio
// buttons of one "group" under one parent exclude each other: checking one unchecks the visible,
// enabled others.
#pragma once

#include "dui/controls/FocusControl.h"
#include "foundation/ColorCenter.h"

// The state pictures, shared by both controls. Not a class of the skins itself.
class CDuiCheckBase : public CDuiFocusControl {
public:
    enum State {
        kUnchecked = 0,
        kUncheckedHover = 1,
        kChecked = 2,
        kUncheckedDisabled = 3,
        kCheckedHover = 4,
        kCheckedDisabled = 5,
    };
    static constexpr int kStateCount = 6;

    ~CDuiCheckBase() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetDisable(BOOL bIsDisable) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;

    // The checked state of an enabled control (state 2 or 0), repainted when it changed; no message.
    // Returns the checked state after the call (a disabled control keeps its own).
    virtual BOOL SetCheck(BOOL bCheck);
    BOOL GetCheck() const { return m_bCheck; }
    int GetState() const { return m_nState; }
    BOOL IsPressed() const { return m_bDown; }
    ARGB32 GetTextColor() { return m_clrText.GetColor(); }

protected:
    CDuiCheckBase(HWND hWnd, CDuiObject* pParent, int nTitleShift);
    // The state for the pointer inside or outside, from the checked flag.
    int HoverState(bool inside) const;
    // Stores the state; repaints and answers TRUE when it changed.
    BOOL ChangeState(int nState);
    // The shortcut, or the space key on the focused control without modifiers.
    bool IsToggleKey(UINT nChar, UINT nFlags) const;

    int m_nState = kUnchecked;
    BOOL m_bCheck = FALSE;
    BOOL m_bDown = FALSE;
    CColor m_clrText{static_cast<ARGB32>(0xFE000000)};

private:
    int m_nTitleShift;  // the radio button's title stands 3 pixels further right
};

class CDuiCheckButton : public CDuiCheckBase {
    DUI_DECLARE_CLASS(u"chkbtn", CControlBaseFont)

public:
    CDuiCheckButton(HWND hWnd, CDuiObject* pParent);
    ~CDuiCheckButton() override;

    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // The box takes no wheel.
    BOOL OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) override;
};

class CDuiRadioButton : public CDuiCheckBase {
    DUI_DECLARE_CLASS(u"radiobtn", CControlBaseFont)

public:
    CDuiRadioButton(HWND hWnd, CDuiObject* pParent);
    ~CDuiRadioButton() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL SetCheck(BOOL bCheck) override;

    // Unchecks the other visible, enabled radio buttons of the same group (names compared exactly)
    // among this button's siblings: the parent dialog's or popup's controls, or the parent control's
    // children. No message is sent for them.
    void ResetGroupCheck();
    const CString& GetGroup() const { return m_strGroup; }
    const CString& GetValue() const { return m_strValue; }

private:
    CString m_strGroup;
    CString m_strValue;
};
