// CDuiEdit ("edit"): the skinned text box. While it is not edited it paints its skin frame, its left,
// right and small images and its text (stars for a password, the "tip" when empty); while it is
// active it shows a native edit window (CVornelEdit4Dui or a subclass) over its text area, made on
// first use, where typing, the caret, the selection, the clipboard and the input method happen, and
// whose text it keeps as its title. The combo box, the focus-highlight edit, the date edit and the
// search box derive from it.
#pragma once

#include <memory>

#include "dui/core/ControlBaseFont.h"
#include "foundation/ColorCenter.h"
#include "platform/DC.h"

class CVornelEdit4Dui;

class CDuiEdit : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"edit", CControlBaseFont)

public:
    CDuiEdit(HWND hWnd, CDuiObject* pParent);
    ~CDuiEdit() override;
    DuiControlRole GetRole() const override { return DuiControlRole::TextField; }

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    int CheckHoverPart(CPoint point) override;
    void SetControlRect(CRect rc) override;
    void SetControlVisible(BOOL bIsVisible) override;
    void SetDisable(BOOL bIsDisable) override;
    BOOL SetControlFocus(BOOL bFocus) override;
    // An edit whose small image a user presses ("smallImg-click", the code request's envelope, the
    // password's eye) has two keyboard places: its text, then the image, which Space and Enter press
    // as the pointer does (held while the key is down).
    BOOL MoveFocusWithin(bool bForward) override;
    BOOL ClearChildFocus(BOOL bFocus) override;
    BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL EnableDuiMessage(const CString& strMessage) override;
    LRESULT OnMessage(const DuiEvent& event) override;
    // Stores the title; a native edit shows it with the caret at its end (the control is not repainted).
    void SetTitle(CString strTitle) override;
    // The native edit and its font are made again with the new font at the next show.
    void SetFont(CString strFont, int nFontWidth, int nFontStyle) override;
    // TRUE while the image state is the editing one (2).
    virtual BOOL IsEditing();

    // Makes the native edit on first use (not for a read-only or disabled edit), shows it over the
    // text area and gives it the keyboard.
    void ShowEditWnd();
    void HideEditWnd();
    void DestroyEditWnd();
    // A fixed back colour: the first call makes the next native edit a coloured one, later calls give
    // the native edit the colour.
    void SetBackColor(ARGB32 clr);
    HRESULT SetSmallImage(CString strValue, BOOL bLoading);
    HRESULT SetLeftImage(CString strValue, BOOL bLoading);
    HRESULT SetRightImage(CString strValue, BOOL bLoading);
    // The control that takes this edit's wheel (not owned; null: none).

    // What the native edit reads of its owner.
    CVornelEdit4Dui* GetEditWnd() const { return m_pEdit.get(); }
    const CString& GetFilter() const { return m_strFilter; }
    // The native edit's text changed: it becomes the title, and message 28 tells the handler when
    // "edittextchange" is on.
    void TakeTextFromEdit(const CString& strText);

    int GetActiveFlag() const { return m_bActive; }
    int GetImageState() const { return m_nImageState; }
    int GetBackState() const { return m_nBackState; }
    CRect GetTextRect() const { return m_rcText; }
    // Where the native edit goes (window coordinates).
    CRect GetNativeRect();
    BOOL IsPassword() const { return m_bPassword; }
    int GetMaxChar() const { return m_nMaxChar; }

protected:
    struct EditImage {
        std::unique_ptr<Gdiplus::Image> image;
        CSize frame;
        int count = 0;
        BOOL present = FALSE;  // the small image: a load succeeded
    };
    // The three image attributes: loads the value, cuts its frames; the previous image stays on failure.
    HRESULT LoadEditImage(EditImage& target, const CString& strValue, BOOL bLoading, BOOL bSingleFrame);
    CRect SmallImageRect() const;
    // The native edit's rect in the control's own coordinates (GetNativeRect before a scrolled
    // panel's offset).
    CRect NativeTextRect() const;
    // A single line drawn as the native edit lays it out: same place, same baseline, same clip.
    void DrawLineAsNativeEdit(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font,
                              Gdiplus::StringAlignment alignment, const Gdiplus::Brush& brush);
    BOOL OverSmallImage(CPoint point) const;
    // The small image held down by Space or Enter is released (the edit part's release is reported).
    void ReleaseImageKey();
    // The small image is one a user presses: its own keyboard place.
    bool HasPressableImage() const { return m_bSmallImgClick && m_imgSmall.present; }
    // Invalidates the control's rect on the owner window.
    void InvalidateOwner();
    // The focus states of the table: A, S, B and the native edit; a lost focus keeps the disabled look
    // when asked. TRUE when S or B changed (the rect is invalidated then).
    BOOL ApplyFocus(BOOL bFocus, BOOL bKeepDisabledLook);
    void DrawImageAt(Gdiplus::Graphics& graphics, const EditImage& image, const CRect& rc);

    EditImage m_imgLeft;
    EditImage m_imgRight;
    EditImage m_imgSmall;
    BOOL m_bPassword = FALSE;
    BOOL m_bMultiLine = FALSE;
    BOOL m_bWantReturn = TRUE;
    BOOL m_bAutoHScroll = FALSE;
    BOOL m_bAutoVScroll = FALSE;
    BOOL m_bHScroll = FALSE;
    BOOL m_bVScroll = FALSE;
    BOOL m_bNumber = FALSE;
    BOOL m_bReadOnly = FALSE;
    int m_nMaxChar = -1;
    BYTE m_bActive = 0;
    int m_nImageState = 0;  // 0 normal, 1 hot, 2 active, 3 disabled
    int m_nBackState = 0;   // 0 normal, 1 hover, 2 focused, 3 disabled
    CRect m_rcText;
    BYTE m_bBackColorSet = 0;
    CColor m_clrBack{static_cast<ARGB32>(0xFFFFFFFF)};
    CColor m_clrText{static_cast<ARGB32>(0xFF000000)};
    CColor m_clrTip{static_cast<ARGB32>(0xFFFFFFFF)};
    CFont m_fontEdit;
    std::unique_ptr<CVornelEdit4Dui> m_pEdit;
    CString m_strEditAlign;
    CString m_strEditAuction;
    CString m_strFilter;
    BOOL m_bSmallImgClick = FALSE;
    bool m_bImageFocused = false;  // the keyboard is on the small image, not on the text
    bool m_bImageKeyDown = false;  // Space or Enter holds the small image down
    BOOL m_bTextChangeNotify = FALSE;
    BOOL m_bSelFont = FALSE;
};
