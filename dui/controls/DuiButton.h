// CDuiButton ("button"): the framework's push button, painted from a strip of four state pictures
// (normal, hover, pressed, disabled) with an optional icon in the middle, an optional title, an
// optional dotted focus frame and an optional fade between the normal and the hover picture.
// CImageButton ("imgbtn") is the same button with the fade on and ten fade pictures.
//
// The button tells its parent 1 when it is pressed and 2 when it is clicked (released over itself);
// Space or Enter on the focused button sends both, as a desktop's dialogs press their focused button
// (the window offers a key to its focus control first, so the dialog's Enter shortcut answers Enter
// only while the focus is on no button).
#pragma once

#include <memory>

#include "dui/controls/FocusControl.h"
#include "foundation/ColorCenter.h"

class CDuiButton : public CDuiFocusControl {
    DUI_DECLARE_CLASS(u"button", CControlBaseFont)

public:
    enum ButtonState { kNormal = 0, kHover = 1, kDown = 2, kDisabled = 3 };

    // The factory's form.
    CDuiButton(HWND hWnd, CDuiObject* pParent);
    // The form controls build in code (the scroll bars' arrows): the default font at 12 pixels and a
    // dark grey title.
    CDuiButton(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, CString strTitle = CString(),
               BOOL bIsVisible = TRUE, BOOL bIsDisable = FALSE);
    ~CDuiButton() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetDisable(BOOL bIsDisable) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    // The button takes no wheel input.
    BOOL OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) override;
    BOOL OnControlPageScroll(BOOL bVertical, UINT nFlags, CPoint point) override;
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // One step of the running fade.
    BOOL OnControlTimer() override;

    int GetButtonState() const { return m_enButtonState; }
    int GetFadeStep() const { return m_nIndex; }
    BOOL IsFadeRunning() const { return m_bRunTime; }
    // A selected button (the page in use of a toolbar) shows its pressed picture while it is enabled.
    void SetSelected(BOOL bSelected);
    BOOL IsSelected() const { return m_bSelected; }
    // The cell of the memory picture shown now: the state's (0 to 3), or 3 + the fade step while the
    // fade runs.
    int GetShownCell() const;
    // Fade pictures drawn beyond this many could not differ from each other.
    static constexpr int kMaxFadePictures = 255;

protected:
    void ApplyButtonDefaults();
    void PaintCells(CDC& dc, int nWidth, int nHeight);
    // Asks for the window's animation tick while the fade can move, and lets it go otherwise.
    void FollowFade();

    int m_enButtonState = kNormal;
    CColor m_clrText{static_cast<ARGB32>(0xFF000000)};
    int m_nIndex = 0;
    int m_nMaxIndex = 0;
    BOOL m_bAnimate = FALSE;
    int m_nFrameSide = 4;
    std::unique_ptr<Gdiplus::Image> m_pImageBtn;
    int m_nImgBtnWidth = 0;
    int m_nImgBtnHeight = 0;
    BOOL m_bRunTime = FALSE;  // the fade is running
    BOOL m_bSelected = FALSE;
};

class CImageButton : public CDuiButton {
    DUI_DECLARE_CLASS(u"imgbtn", CDuiButton)

public:
    CImageButton(HWND hWnd, CDuiObject* pParent);
};
