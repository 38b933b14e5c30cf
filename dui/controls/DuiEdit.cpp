/*
 * Draws a text field itself and lays a native edit window over its text only for typing. Gaining
 * the focus or a press on the text leads to ShowEditWnd, which makes the window or shows the
 * hidden one again; losing the focus hides it. The title is the lasting copy of the text: typing
 * reaches it through TakeTextFromEdit, and a new window is filled from it, so the window can be
 * destroyed whenever the rect or the font changes. Two state numbers, 0 normal, 1 hover, 2 active
 * and 3 disabled, choose the picture frames, and the mouse, key and focus methods keep them and
 * report to the parent.
 */
#include "dui/controls/DuiEdit.h"

#include <algorithm>
#include <cmath>

#include "dui/controls/VornelEdit4Dui.h"
#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/SkinParsers.h"
#include "platform/GdiPlusExtents.h"
#include "platform/Imm.h"

// The control factory makes CDuiEdit from its tag.
DUI_REGISTER_CONTROL(CDuiEdit);

namespace {

// Opaque black. ShowEditWnd compares the text colour with it: any other colour needs a CColorEdit
// in place of the plain native edit.
constexpr ARGB32 kDefaultTextColor = 0xFF000000;
// The focus frame around a small image that has the keyboard: the buttons' colour.
constexpr ARGB32 kImageFocusFrameColor = 0xFF808080;

}  // namespace

CDuiEdit::CDuiEdit(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    m_bTabStop = TRUE;
    m_strTitle = CString();
    // One frame for each state from 0 to 3.
    m_nImagePicCount = 4;
}

CDuiEdit::~CDuiEdit() {
    if (m_pEdit) {
        // Win32 lets a window be destroyed only by the thread that made it, hence the call before
        // the edit goes.
        TestMainThread();
        m_pEdit.reset();
    }
}

// ---- Attributes ------------------------------------------------------------------------------------------

HRESULT CDuiEdit::LoadEditImage(EditImage& target, const CString& strValue, BOOL bLoading, BOOL bSingleFrame) {
    // The target is written only after every check has passed, so a value that fails to load
    // leaves the former picture in place.
    std::unique_ptr<Gdiplus::Image> image = LoadDuiImageValue(strValue, m_nImageEcm);
    if (!image) return E_FAIL;
    int width = static_cast<int>(image->GetWidth());
    int height = static_cast<int>(image->GetHeight());
    if (width <= 0 || height <= 0) return E_FAIL;
    if (bSingleFrame) {
        target.frame = CSize(width, height);
        target.count = 1;
    } else if (width >= 3 * height) {
        // A wide strip holds the four states side by side: 120 by 20 gives four frames of 30 by
        // 20.
        target.frame = CSize(width / 4, height);
        target.count = 4;
    } else {
        // A narrower strip is cut into squares as high as the picture: 32 by 16 gives two frames
        // of 16 by 16. DrawImageAt shows the first frame for the states that have none.
        target.frame = CSize(height, height);
        target.count = width / height;
    }
    target.image = std::move(image);
    // Both results count as success, since callers test for 0 or more.
    return bLoading ? 1 : 0;
}

HRESULT CDuiEdit::SetSmallImage(CString strValue, BOOL bLoading) {
    // m_bSmallImgClick decides here whether the picture is one frame or a strip, so
    // "smallImg-click" has to be set before "small-image" to have an effect on it.
    HRESULT hr = LoadEditImage(m_imgSmall, strValue, bLoading, m_bSmallImgClick);
    if (hr >= 0) m_imgSmall.present = TRUE;
    return hr;
}

HRESULT CDuiEdit::SetLeftImage(CString strValue, BOOL bLoading) {
    return LoadEditImage(m_imgLeft, strValue, bLoading, FALSE);
}

HRESULT CDuiEdit::SetRightImage(CString strValue, BOOL bLoading) {
    return LoadEditImage(m_imgRight, strValue, bLoading, FALSE);
}

HRESULT CDuiEdit::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    // The base class has the first say; a negative result means that it does not take the
    // attribute, and only then is the table searched.
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiEdit>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Bool<&CDuiEdit::m_bPassword, kLoading>(u"password"),
        A::Bool<&CDuiEdit::m_bMultiLine, kLoading>(u"multiline"),
        A::Bool<&CDuiEdit::m_bWantReturn, kLoading>(u"wantreturn"),
        A::Bool<&CDuiEdit::m_bAutoHScroll, kLoading>(u"autohscroll"),
        A::Bool<&CDuiEdit::m_bAutoVScroll, kLoading>(u"autovscroll"),
        A::Bool<&CDuiEdit::m_bHScroll, kLoading>(u"hscroll"),
        A::Bool<&CDuiEdit::m_bVScroll, kLoading>(u"vscroll"),
        A::Bool<&CDuiEdit::m_bNumber, kLoading>(u"number"),
        A::Bool<&CDuiEdit::m_bReadOnly, kLoading>(u"readonly"),
        A::Bool<&CDuiEdit::m_bSmallImgClick, kLoading>(u"smallImg-click"),
        A::Bool<&CDuiEdit::m_bSelFont, kLoading>(u"selfont"),
        A::Int<&CDuiEdit::m_nMaxChar, kLoading>(u"maxchar"),
        A::Call<&CDuiEdit::SetLeftImage>(u"left-image"),
        A::Call<&CDuiEdit::SetSmallImage>(u"small-image"),
        A::Call<&CDuiEdit::SetRightImage>(u"right-image"),
        A::Color<&CDuiEdit::m_clrText>(u"crtext"),
        A::Custom(u"crback",
                  [](CDuiEdit& edit, const CString& value, BOOL loading) -> HRESULT {
                      // An empty value is refused, so that it does not count as a chosen colour.
                      // The flag set below makes DrawControl fill the field and ShowEditWnd pick a
                      // CColorEdit.
                      if (value.IsEmpty()) return E_FAIL;
                      edit.m_clrBack = ParseColor(value, 0);
                      edit.m_bBackColorSet = 1;
                      return loading;
                  }),
        A::Color<&CDuiEdit::m_clrTip>(u"crtip"),
        A::KeyedText<&CDuiEdit::m_strEditAlign, kLoading>(u"editalign"),
        A::KeyedText<&CDuiEdit::m_strEditAuction, kLoading>(u"editauction"),
        A::KeyedText<&CDuiEdit::m_strFilter, kLoading>(u"filter"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiEdit::EnableDuiMessage(const CString& strMessage) {
    if (CControlBaseFont::EnableDuiMessage(strMessage)) return TRUE;
    // Typing is reported to the parent only after this message has been enabled; TakeTextFromEdit
    // tests the flag.
    if (strMessage == u"edittextchange") {
        m_bTextChangeNotify = TRUE;
        return TRUE;
    }
    return FALSE;
}

LRESULT CDuiEdit::OnMessage(const DuiEvent& event) { return CControlBaseFont::OnMessage(event); }

// ---- Geometry ------------------------------------------------------------------------------------------

void CDuiEdit::SetControlRect(CRect rc) {
    // The text gets what the left and the small image leave over, with their frame widths as they
    // are now. A control 200 by 30 at the origin, without a left image and with a small one 16
    // wide, has its text from 6 to 181 and from 4 to 26.
    m_rcText = CRect(rc.left + m_imgLeft.frame.cx + 6, rc.top + 4, rc.right - m_imgSmall.frame.cx - 3, rc.bottom - 4);
    // Compared before the base class call, which takes over the new rect.
    bool changed = rc != m_rc;
    CControlBaseFont::SetControlRect(rc);
    // The native edit was placed for the old rect; the next ShowEditWnd makes another from the
    // title.
    if (changed && m_pEdit) DestroyEditWnd();
}

CRect CDuiEdit::SmallImageRect() const {
    const int width = m_imgSmall.frame.cx, height = m_imgSmall.frame.cy;
    CRect rc(m_rc.right - width - 2, m_rc.top + 2, m_rc.right - 2, m_rc.bottom - 2);
    // The lower bound of 0 matters for an image higher than the room: the rect then keeps its
    // inset of 2 pixels instead of growing out of the control.
    rc.top += std::max(0, (rc.Height() - height) / 2);
    rc.bottom -= std::max(0, (rc.Height() - height) / 2);
    return rc;
}

BOOL CDuiEdit::OverSmallImage(CPoint point) const { return m_imgSmall.present && SmallImageRect().PtInRect(point); }

// Both the native edit and DrawLineAsNativeEdit take their place from this rect, so a change here
// moves the typed and the drawn text together.
CRect CDuiEdit::NativeTextRect() const {
    CRect rc = m_rcText;
    if (m_bMultiLine) {
        rc.top += 2;
    } else {
        // A line of the native edit is 24 pixels at 96 DPI, and as much more as the display's DPI is.
        int line = 24;
        ScaleByDpi(line);
        // Only the top moves, while the bottom stays 4 pixels above the control's. A control 40
        // high at 96 DPI has its text rect from 4 to 36; the top goes down by (40 - 24) / 2 = 8 to
        // 12, which leaves exactly the 24 of a line.
        rc.top += (m_rc.Height() - line) / 2;
        if (m_nFontWidth > 12) rc.top -= 1;
    }
    return rc;
}

CRect CDuiEdit::GetNativeRect() {
    CRect rc = NativeTextRect();
    // Inside a scrolled panel the rect is in content coordinates: back to the window's.
    if (auto* parent = dynamic_cast<CControlBase*>(m_pParent)) {
        CPoint origin = rc.TopLeft();
        CPoint moved = origin;
        // The parent maps a window point to content coordinates; the difference is the scroll
        // offset, which is then taken off. If y 200 becomes 250, the rect moves up by 50.
        parent->OnMousePointChange(moved);
        rc.OffsetRect(origin.x - moved.x, origin.y - moved.y);
    }
    return rc;
}

// ---- The native edit -----------------------------------------------------------------------------------

void CDuiEdit::ShowEditWnd() {
    // A read-only or disabled control gets no native window and shows its text by drawing alone.
    // The combo box, read-only by default, relies on this.
    if (m_bReadOnly || m_bIsDisable) return;
    CRect rc = GetNativeRect();
    if (m_pEdit) {
        // The hidden window is used again rather than rebuilt, so it still holds its text.
        m_pEdit->ShowWindow(SW_SHOWNOACTIVATE);
        if (m_pParent) {
            CRect now;
            // The panel may have scrolled since the window was last shown. GetWindowRect answers
            // in screen coordinates, so the rect is converted before it is compared with the
            // wanted one.
            m_pEdit->GetWindowRect(&now);
            if (CWnd* owner = CWnd::FromHandle(m_hWnd)) owner->ScreenToClient(&now);
            if (now != rc) m_pEdit->MoveWindow(&rc, TRUE);
        }
    } else {
        TestMainThread();
        std::unique_ptr<CVornelEdit4Dui> edit;
        CColorRef back = m_clrBack.ToColorRef();
        CColorRef text = m_clrText.ToColorRef();
        // The top byte of the colour is its alpha: 0x00FFFFFF is transparent, 0xFFFFFFFF is not.
        BOOL transparent = (m_clrBack.GetColor() >> 24) == 0;
        // The order matters: an "editauction" text decides first, then the colours, and the plain
        // edit is left for a field with neither.
        if (!m_strEditAuction.IsEmpty()) {
            edit = std::make_unique<CAuctionEdit>(this, back, text, transparent, m_strEditAuction);
        } else if (m_bBackColorSet || m_clrText.GetColor() != kDefaultTextColor) {
            edit = std::make_unique<CColorEdit>(this, back, text, transparent);
        } else {
            edit = std::make_unique<CVornelEdit4Dui>(this);
        }
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        if (m_bMultiLine) style |= ES_MULTILINE;
        if (m_bWantReturn) style |= ES_WANTRETURN;
        if (m_bAutoHScroll) style |= ES_AUTOHSCROLL;
        if (m_bAutoVScroll) style |= ES_AUTOVSCROLL;
        if (m_bNumber) style |= ES_NUMBER;
        // Any other "editalign" value sets no style and so means left, as in DrawControl.
        if (m_strEditAlign == u"center") style |= ES_CENTER;
        if (m_strEditAlign == u"right") style |= ES_RIGHT;
        CWnd* owner = CWnd::FromHandle(m_hWnd);
        // A native window that cannot be made leaves the control windowless.
        if (!owner || !edit->Create(style, rc, owner, m_uID)) return;
        // The window is handed over only once it exists; until then the local owns it, and an
        // early return frees it.
        m_pEdit = std::move(edit);
        HWND native = m_pEdit->GetSafeHwnd();
        // The font outlives the window: hiding or destroying the edit keeps it, and only SetFont
        // deletes it to have it made anew.
        if (!m_fontEdit.GetSafeHandle()) {
            LOGFONT lf{};
            // The text typed looks as the control draws it: the same face at the same em size in
            // pixels (the control draws with a pixel-sized font), so nothing jumps when the edit opens.
            lf.lfHeight = -m_nFontWidth;
            // The font style is a set of bits: 1 bold, 2 italic, 4 underlined, 8 struck out. Style
            // 5 is bold and underlined.
            lf.lfWeight = (m_nFontStyle & 1) ? FW_BOLD : FW_NORMAL;
            lf.lfItalic = (m_nFontStyle & 2) ? 1 : 0;
            lf.lfUnderline = (m_nFontStyle & 4) ? 1 : 0;
            lf.lfStrikeOut = (m_nFontStyle & 8) ? 1 : 0;
            lf.lfCharSet = 134;          // GB2312
            lf.lfPitchAndFamily = 0x20;  // FF_SWISS
            // At most 31 characters of the face name are copied; the zeroed structure supplies the
            // terminating zero.
            int n = std::min(m_strFont.GetLength(), LF_FACESIZE - 1);
            std::copy_n(m_strFont.GetString(), n, lf.lfFaceName);
            m_fontEdit.CreateFontIndirect(&lf);
        }
        // Each step may run the program's handlers (the text change): the window is checked between.
        ::SendMessageW(native, WM_SETFONT, reinterpret_cast<WPARAM>(m_fontEdit.GetSafeHandle()), TRUE);
        if (m_pEdit) m_pEdit->SetWindowText(m_strTitle);
        if (!m_pEdit) return;
        if (m_bPassword) m_pEdit->SetPasswordChar(u'*');
        // The limit binds what the user types, not text already in the window, so a longer title
        // stays whole. With 0 or less the native default applies.
        if (m_nMaxChar > 0) m_pEdit->LimitText(m_nMaxChar);
        // A selection from the text's length to the end is empty and puts the caret behind the
        // last character.
        m_pEdit->SendMessage(EM_SETSEL, static_cast<WPARAM>(m_pEdit->GetWindowTextLength()), -1);
        m_pEdit->SendMessage(EM_SCROLLCARET, 0, 0);
    }
    // From here on the steps serve a new window and a reused one alike; the messages above may
    // have led a handler to destroy it.
    if (!m_pEdit) return;
    // The first argument takes a style away and the second adds one, so each call sets the scroll
    // bar to the attribute whatever the window had before.
    m_pEdit->ModifyStyle(m_bVScroll ? 0 : WS_VSCROLL, m_bVScroll ? WS_VSCROLL : 0);
    m_pEdit->ModifyStyle(m_bHScroll ? 0 : WS_HSCROLL, m_bHScroll ? WS_HSCROLL : 0);
    m_pEdit->EnableWindow(TRUE);
    m_pEdit->SetReadOnly(FALSE);
    // The keyboard goes to the native edit last, when its text, styles and read-only state are
    // settled.
    m_pEdit->SetFocus();
}

void CDuiEdit::HideEditWnd() {
    if (!m_pEdit) return;
    TestMainThread();
    // Hiding the window commits a composition in progress into it first (the edit window does so).
    if (!m_pEdit->ShowWindow(SW_HIDE)) return;
    // What was typed changed the title under the native edit without drawing it, and the native edit
    // shows more than its window (a line taller than the window's rect reaches below it): the whole
    // control is drawn again, not only what the window uncovers.
    InvalidateOwner();
}

// Unlike hiding, this gives the window up. The text survives in the title, from which the next
// ShowEditWnd fills a new window.
void CDuiEdit::DestroyEditWnd() {
    if (!m_pEdit) return;
    TestMainThread();
    // A composition in progress is committed while the window and its owner still take it.
    HWND native = m_pEdit->GetSafeHwnd();
    ImmNotifyIME(ImmGetContext(native), NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    m_pEdit.reset();
}

void CDuiEdit::TakeTextFromEdit(const CString& strText) {
    // The base class method is called on purpose: this class's SetTitle would write the text back
    // into the native edit and send the caret to the end while the user types.
    CControlBaseFont::SetTitle(strText);
    if (m_bTextChangeNotify) SendParentMessage(DuiEvent(DuiEventKind::EditTextChange));
}

void CDuiEdit::SetBackColor(ARGB32 clr) {
    m_clrBack = CColor(clr);
    // The first colour may find a plain edit, which cannot show it. The window is destroyed, and
    // the flag makes the next one a CColorEdit; later colours are changed in place.
    if (!m_bBackColorSet) {
        m_bBackColorSet = 1;
        DestroyEditWnd();
        return;
    }
    if (auto* colored = dynamic_cast<CColorEdit*>(m_pEdit.get())) {
        // The value has red above green above blue, while a COLORREF keeps red in the lowest byte,
        // so the parts are taken out one by one: 0xFF112233 becomes RGB(0x11, 0x22, 0x33).
        colored->SetBackColor(RGB((clr >> 16) & 0xFF, (clr >> 8) & 0xFF, clr & 0xFF));
    }
}

void CDuiEdit::SetTitle(CString strTitle) {
    CControlBaseFont::SetTitle(strTitle);
    if (!m_pEdit) return;
    m_pEdit->SetWindowText(strTitle);
    // Setting the text can run the change handler, and a handler that sets a font or a rect
    // destroys the window; hence the second test.
    if (!m_pEdit) return;
    m_pEdit->SendMessage(EM_SETSEL, static_cast<WPARAM>(strTitle.GetLength()), -1);
    m_pEdit->SendMessage(EM_SCROLLCARET, 0, 0);
}

void CDuiEdit::SetFont(CString strFont, int nFontWidth, int nFontStyle) {
    // The window goes before the font it uses is deleted. The base class then stores the new font,
    // from which the next ShowEditWnd makes the native one.
    DestroyEditWnd();
    m_fontEdit.DeleteObject();
    CControlBaseFont::SetFont(strFont, nFontWidth, nFontStyle);
}

// State 2 is the active look. A read-only field has it with the focus too, so a TRUE here does not
// promise a native window.
BOOL CDuiEdit::IsEditing() { return m_nImageState == 2; }

// ---- State ---------------------------------------------------------------------------------------------

void CDuiEdit::InvalidateOwner() {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::InvalidateRect(m_hWnd, &m_rc, TRUE);
}

void CDuiEdit::SetControlVisible(BOOL bIsVisible) {
    if (bIsVisible) {
        ShowEditWnd();
    } else {
        HideEditWnd();
    }
}

void CDuiEdit::SetDisable(BOOL bIsDisable) {
    if (m_bIsDisable == bIsDisable) return;
    CControlBaseFont::SetDisable(bIsDisable);
    // A control enabled again returns to the active look if it still counts as active, otherwise
    // to normal.
    m_nImageState = m_nBackState = bIsDisable ? 3 : (m_bActive ? 2 : 0);
    InvalidateOwner();
}

// The shared part of both focus methods. They differ in bKeepDisabledLook: when it is set, a
// disabled control that loses the focus stays in state 3 instead of going to 0. The result tells
// whether the look changed.
BOOL CDuiEdit::ApplyFocus(BOOL bFocus, BOOL bKeepDisabledLook) {
    int oldImage = m_nImageState, oldBack = m_nBackState;
    if (bFocus) {
        m_bActive = 1;
        m_nImageState = m_nBackState = 2;
        ShowEditWnd();
    } else {
        m_bActive = 0;
        if (!bKeepDisabledLook || !m_bIsDisable) m_nImageState = m_nBackState = 0;
        HideEditWnd();
    }
    if (oldImage == m_nImageState && oldBack == m_nBackState) return FALSE;
    InvalidateOwner();
    return TRUE;
}

BOOL CDuiEdit::SetControlFocus(BOOL bFocus) {
    CControlBaseFont::SetControlFocus(bFocus);
    // A focus change from outside starts at the text again. A key still holding the image is
    // released first, so that a parent told of the press also hears of the release.
    m_bImageFocused = false;
    ReleaseImageKey();
    return ApplyFocus(bFocus, TRUE);
}

BOOL CDuiEdit::MoveFocusWithin(bool bForward) {
    // The control has two stops, the text and then the image. Going forward from the text or back
    // from the image stays inside; going forward from the image or back from the text returns
    // FALSE, and so does a control that is not active.
    if (!HasPressableImage() || !m_bActive || bForward == m_bImageFocused) return FALSE;
    m_bImageFocused = bForward;
    ReleaseImageKey();
    if (bForward) {
        // The text is left: its native edit goes, the image shows its hover look and the focus frame.
        HideEditWnd();
        m_nImageState = 1;
    } else {
        m_nImageState = 2;
        ShowEditWnd();
    }
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

void CDuiEdit::ReleaseImageKey() {
    if (!m_bImageKeyDown) return;
    // Cleared before the message goes out, so a handler that changes the focus does not cause a
    // second release.
    m_bImageKeyDown = false;
    SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 2));
}

BOOL CDuiEdit::ClearChildFocus(BOOL bFocus) {
    CControlBaseFont::ClearChildFocus(bFocus);
    m_bImageFocused = false;
    ReleaseImageKey();
    return ApplyFocus(bFocus, FALSE);
}

int CDuiEdit::CheckHoverPart(CPoint point) {
    // The active look does not depend on the pointer, so it needs no update.
    if (m_nImageState == 2) return FALSE;
    bool over = SmallImageRect().PtInRect(point) != FALSE;
    // TRUE when look and pointer disagree: over the image while it is still normal, or away from
    // it while it is not.
    return ((over && m_nImageState == 0) || (!over && m_nImageState != 0)) ? TRUE : FALSE;
}

BOOL CDuiEdit::OnControlMouseMove(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    int oldImage = m_nImageState, oldBack = m_nBackState;
    if (m_rc.PtInRect(point)) {
        m_nBackState = 1;
        // State 2 comes from the focus or a press, and a passing pointer must not replace it with
        // hover or normal.
        if (m_nImageState != 2) {
            if (OverSmallImage(point)) {
                m_nImageState = 1;
            } else {
                // The leave is reported once, on the move that takes the image from hover to
                // normal; further moves over the text find state 0.
                if (m_nImageState != 0) SendParentMessage(DuiEvent(DuiEventKind::SmallImageLeave, 1, 2));
                m_nImageState = 0;
            }
        }
    } else {
        if (m_nImageState != 0) SendParentMessage(DuiEvent(DuiEventKind::SmallImageLeave, 1, 2));
        if (m_nImageState != 2) m_nImageState = m_nBackState = 0;
    }
    // Most moves change nothing; returning here spares the redraw.
    if (oldImage == m_nImageState && oldBack == m_nBackState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CDuiEdit::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    int oldImage = m_nImageState, oldBack = m_nBackState;
    if (!m_rc.PtInRect(point)) {
        m_nImageState = m_nBackState = 0;
    } else if (OverSmallImage(point)) {
        // The small image works as a switch: a press on an inactive control gives state 2, the
        // next press gives 1, the hover look, as the pointer is still over it.
        m_bActive = m_bActive ? 0 : 1;
        m_nImageState = m_bActive ? 2 : 1;
        SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 1));
        HideEditWnd();
    } else {
        if (m_bActive) {
            // A press on the text ends the active state that a press on the image or the focus had
            // set.
            m_bActive = 0;
            m_nImageState = 1;
        }
        m_bImageFocused = false;
        // The native edit is opened before the parent hears of the press, so a handler finds the
        // field ready for typing.
        ShowEditWnd();
        SendParentMessage(DuiEvent(DuiEventKind::EditPart, 2, 1));
    }
    if (oldImage == m_nImageState && oldBack == m_nBackState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CDuiEdit::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    int oldImage = m_nImageState, oldBack = m_nBackState;
    if (m_rc.PtInRect(point)) {
        m_nBackState = 1;
        // The place of the release decides the report, not that of the press: pressed on the image
        // and let go over the text, the parent hears 1, 1 and then 2, 2.
        if (OverSmallImage(point)) {
            m_nImageState = m_bActive ? 2 : 1;
            SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 2));
        } else {
            m_nImageState = m_bActive ? 2 : 0;
            SendParentMessage(DuiEvent(DuiEventKind::EditPart, 2, 2));
        }
    } else if (!m_bActive) {
        // An active control keeps its look when the button is released outside it.
        m_nImageState = m_nBackState = 0;
    }
    if (oldImage == m_nImageState && oldBack == m_nBackState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

// ---- Keys ----------------------------------------------------------------------------------------------

BOOL CDuiEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!IsControlVisible() || !m_bResponse) return FALSE;
    // The parent hears the raw key first, but its answer is not used: the control handles the key
    // in either case. OnKeyUp differs, for there a handler can claim the key.
    if (m_bRawEvent[kKeyDown]) SendParentMessage(DuiEvent(DuiEventKind::KeyDown, nChar, nFlags));
    return OnControlKeyDown(nChar, nRepCnt, nFlags);
}

BOOL CDuiEdit::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // Tested before anything else, so the release that belongs to a reported press goes out even
    // if raw key events are off.
    if (m_bImageKeyDown && (nChar == VK_SPACE || nChar == VK_RETURN)) {
        // The image the key held down is released, as the pointer's release over it.
        ReleaseImageKey();
        return TRUE;
    }
    LRESULT handled = 0;
    if (m_bRawEvent[kKeyUp]) handled = CallDuiHandler(DuiEvent(DuiEventKind::KeyUp, nChar, nFlags));
    // The base class sees the key only when the handler returned 0.
    return (handled || CControlBaseFont::OnControlKeyUp(nChar, nRepCnt, nFlags)) ? TRUE : FALSE;
}

BOOL CDuiEdit::OnControlKeyDown(UINT nChar, UINT, UINT nFlags) {
    if (m_bImageFocused && (nChar == VK_SPACE || nChar == VK_RETURN) && nFlags == 0) {
        // The image is pressed as by the pointer (a key held down repeats without pressing again).
        if (!m_bImageKeyDown) {
            m_bImageKeyDown = true;
            SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 1));
        }
        // Repeats are taken as well; passed on, a held Enter would be offered to others as a key
        // nobody wanted.
        return TRUE;
    }
    // Only the edit being typed in keeps its Enter: the dialog offers every key to all its controls,
    // and a field left earlier (its native edit hidden) must not take the Enter of the default button.
    if (nChar == VK_RETURN && m_pEdit && ::IsWindowVisible(m_pEdit->GetSafeHwnd())) return m_bWantReturn;
    return FALSE;
}

// ---- Drawing -------------------------------------------------------------------------------------------

void CDuiEdit::DrawImageAt(Gdiplus::Graphics& graphics, const EditImage& image, const CRect& rc) {
    if (!image.image) return;
    // An image with fewer frames than states falls back to its first: with two frames, states 2
    // and 3 show frame 0. With four frames 16 wide, state 2 is cut from x 32.
    int frame = m_nImageState < image.count ? m_nImageState : 0;
    graphics.DrawImage(image.image.get(), Gdiplus::Rect(rc.left, rc.top, rc.Width(), rc.Height()),
                       frame * image.frame.cx, 0, image.frame.cx, image.frame.cy, Gdiplus::UnitPixel);
}

void CDuiEdit::DrawControl(CDC& dc, CRect) {
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    if (m_pImage) {
        // A skin with fewer frames than states shows its first frame.
        int frame = m_nBackState < m_nImagePicCount ? m_nBackState : 0;
        DrawImageFrame(graphics, m_pImage.get(), m_rc, frame * m_sizeImage.cx, 0, m_sizeImage.cx, m_sizeImage.cy, 4);
    }
    if (m_bBackColorSet) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(m_clrBack.GetColor())};
        // The fill stays 2 pixels inside the rect, so the border of the background picture painted
        // before it remains visible.
        graphics.FillRectangle(&brush, m_rc.left + 2, m_rc.top + 2, m_rc.Width() - 4, m_rc.Height() - 4);
    }
    const int height = m_rc.Height();
    if (m_imgLeft.image) {
        CSize f = m_imgLeft.frame;
        // Centred in height: a frame 16 high in a control of 30 starts 7 pixels down.
        DrawImageAt(graphics, m_imgLeft, CRect(CPoint(m_rc.left + 4, m_rc.top + (height - f.cy) / 2), f));
    }
    if (m_imgRight.image) {
        CSize f = m_imgRight.frame;
        DrawImageAt(graphics, m_imgRight, CRect(CPoint(m_rc.right - f.cx - 10, m_rc.top + (height - f.cy) / 2), f));
    }
    if (m_imgSmall.image) DrawImageAt(graphics, m_imgSmall, SmallImageRect());
    if (m_bImageFocused) {
        // The image has the keyboard: the dotted focus frame of the buttons around it.
        CRect rc = SmallImageRect();
        Gdiplus::Pen pen(Gdiplus::Color(kImageFocusFrameColor), 1.0f);
        pen.SetDashStyle(Gdiplus::DashStyleDot);
        // DrawRectangle puts its right and bottom lines at x + width and y + height, so 1 is taken
        // off to keep them inside the image's rect.
        graphics.DrawRectangle(&pen, rc.left, rc.top, rc.Width() - 1, rc.Height() - 1);
    }

    CString text = m_strTitle;
    ARGB32 color = m_clrText.GetColor();
    if (!text.IsEmpty()) {
        // The number of stars comes from SplitCharacters, not from GetLength, which counts UTF-16
        // units.
        if (m_bPassword) text = CString(u'*', static_cast<int>(SplitCharacters(m_strTitle).size()));
    } else {
        // An empty field shows its tooltip text as a hint in the tip colour, unmasked even in a
        // password field.
        text = m_strTooltip;
        color = m_clrTip.GetColor();
    }
    if (text.IsEmpty()) return;
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth + (m_bSelFont ? 2 : 0), m_nFontStyle);
    UINT align = m_strEditAlign == u"center"  ? DUI_ALIGN_CENTER
                 : m_strEditAlign == u"right" ? DUI_ALIGN_RIGHT
                                              : DUI_ALIGN_LEFT;
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    if (m_bMultiLine) {
        Gdiplus::StringFormat format;
        format.SetAlignment(DuiHorizontalAlignment(align));
        format.SetLineAlignment(Gdiplus::StringAlignmentNear);
        // Starts 2 pixels below the text rect's top, as NativeTextRect does for several lines, and
        // is 2 shorter so that the bottom stays the same.
        Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(m_rcText.left), static_cast<Gdiplus::REAL>(m_rcText.top + 2),
                              static_cast<Gdiplus::REAL>(m_rcText.Width()),
                              static_cast<Gdiplus::REAL>(m_rcText.Height() - 2));
        graphics.DrawString(text.GetString(), text.GetLength(), &font, layout, &format, &brush);
        return;
    }
    DrawLineAsNativeEdit(graphics, text, font, DuiHorizontalAlignment(align), brush);
}

void CDuiEdit::DrawLineAsNativeEdit(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font,
                                    Gdiplus::StringAlignment alignment, const Gdiplus::Brush& brush) {
    // The line stands where the native edit shows it, so that nothing moves or is cut when the focus
    // comes or goes. The native edit is at least as tall as its line (a taller line makes it taller,
    // down from the native rect's top) and clips to itself; its text starts one pixel in (its padding).
    // It places the baseline of its font's own line (the ascent and descent of its first face, measured
    // on a digit) in the middle of its height, then moves the text's line back inside if that leaves it
    // (a line of Chinese characters rises above the font's own), and takes whole pixels towards its top.
    const CRect native = NativeTextRect();
    // The typographic format adds no side bearing to the text, unlike the default one, which would
    // shift the line against the native edit's.
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    format.SetAlignment(alignment);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                          Gdiplus::StringFormatFlagsNoClip);
    const Gdiplus::RectF origin(0, 0, static_cast<Gdiplus::REAL>(native.Width()), 0);
    Gdiplus::RectF own, line;
    Gdiplus::REAL ownAscent = 0, lineAscent = 0;
    Gdiplus::MeasureStringExtents(u"0", 1, &font, origin, &format, &own, &ownAscent);
    Gdiplus::MeasureStringExtents(text.GetString(), text.GetLength(), &font, origin, &format, &line, &lineAscent);
    // Rounded up so that the whole line fits: a line of 26.4 in a rect of 24 makes the height 27.
    const int height = std::max(native.Height(), static_cast<int>(std::ceil(line.Height)));
    const double centred = (height - own.Height) / 2.0 + (ownAscent - own.Y) - (lineAscent - line.Y);
    const int offset = static_cast<int>(std::clamp(centred, 0.0, std::max(0.0, height - double(line.Height))));

    CRect widget(native.left, native.top, native.right, native.top + height);
    // The height may have grown past the native rect, so the clip is also held within the control.
    widget.IntersectRect(widget, m_rc);
    graphics.SetClip(Gdiplus::Rect(widget.left, widget.top, widget.Width(), widget.Height()));
    // One pixel is left free on each side; a very narrow rect gives width 0 rather than a negative
    // one.
    Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(native.left + 1), static_cast<Gdiplus::REAL>(native.top + offset),
                          static_cast<Gdiplus::REAL>(std::max(0, native.Width() - 2)), line.Height);
    graphics.DrawString(text.GetString(), text.GetLength(), &font, layout, &format, &brush);
    graphics.ResetClip();
}
