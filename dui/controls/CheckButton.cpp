/*
 * Draws and operates check boxes and radio buttons, which share a base with two linked values:
 * m_bCheck is the setting, m_nState the picture cell that shows it plain, hovered or disabled.
 * Mouse input is split: a press sets m_bDown, and the release in the derived class changes the
 * setting only if it follows that press inside the control. Keys take effect at once. A radio
 * button that becomes checked also clears the others of its group among its siblings. The parent
 * is told last, when setting and picture agree.
 */
#include "dui/controls/CheckButton.h"

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DlgPopup.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CDuiCheckButton and CDuiRadioButton from their tags.
DUI_REGISTER_CONTROL(CDuiCheckButton);
DUI_REGISTER_CONTROL(CDuiRadioButton);

namespace {

// Opaque mid grey, used for the title of the unchecked disabled cell and for the dotted focus
// frame.
constexpr ARGB32 kGreyText = 0xFF808080;

}  // namespace

// ---- The shared pictures and states --------------------------------------------------------------------

CDuiCheckBase::CDuiCheckBase(HWND hWnd, CDuiObject* pParent, int nTitleShift)
    : CDuiFocusControl(hWnd, pParent), m_nTitleShift(nTitleShift) {
    m_bTabStop = TRUE;
    m_uVAlignment = DUI_VALIGN_MIDDLE;
    // DrawControl cuts this many frames, side by side, out of the picture, so the count has to
    // match the state cells.
    m_nImagePicCount = kStateCount;
}

CDuiCheckBase::~CDuiCheckBase() = default;

HRESULT CDuiCheckBase::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiFocusControl::SetAttribute(strName, strValue, bLoading);
    // A non-negative result means the base class took the attribute; only names it refused are
    // looked up in the table below.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiCheckBase>;
    static constexpr A::Row kRows[] = {
        A::Custom(u"check",
                  [](CDuiCheckBase& check, const CString& value, BOOL loading) -> HRESULT {
                      // Only the exact text "true" checks the control; other text unchecks it, and
                      // an empty value leaves it as it is.
                      if (!value.IsEmpty()) check.SetCheck(value == u"true");
                      // The BOOL serves as HRESULT: 1 (S_FALSE) while loading, 0 (S_OK) otherwise.
                      // Both are non-negative and so count as success.
                      return loading;
                  }),
        A::Color<&CDuiCheckBase::m_clrText>(u"crtext"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

int CDuiCheckBase::HoverState(bool inside) const {
    if (inside) return m_bCheck ? kCheckedHover : kUncheckedHover;
    return m_bCheck ? kChecked : kUnchecked;
}

BOOL CDuiCheckBase::ChangeState(int nState) {
    // Mouse moves that stay within one state cost no redraw, and the FALSE tells the caller that
    // nothing changed.
    if (nState == m_nState) return FALSE;
    m_nState = nState;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

bool CDuiCheckBase::IsToggleKey(UINT nChar, UINT nFlags) const {
    // A shortcut works without focus but needs exactly the stored modifier flags; key 0 means that
    // none is set. The space bar below needs the focus and no modifiers.
    if (m_nShortcutKey != 0 && nChar == m_nShortcutKey && nFlags == m_nShortcutFlag) return true;
    return m_bFocus && nChar == VK_SPACE && nFlags == 0;
}

BOOL CDuiCheckBase::SetCheck(BOOL bCheck) {
    if (m_bIsDisable) return m_bCheck;
    // Reduced to TRUE or FALSE because the comparison below is by value: SetCheck(5) on a checked
    // control would otherwise count as a change.
    bCheck = bCheck ? TRUE : FALSE;
    m_nState = bCheck ? kChecked : kUnchecked;
    if (m_bCheck != bCheck) {
        m_bCheck = bCheck;
        UpdateControl(FALSE, FALSE);
    }
    return m_bCheck;
}

void CDuiCheckBase::DrawControl(CDC& dc, CRect) {
    // A state outside the cell range falls back to cell 0, so the strip is never read beyond its
    // cells.
    const int shown = m_nState >= 0 && m_nState < kStateCount ? m_nState : 0;
    DrawControlCells(*this, dc, m_memDC, kStateCount, shown, [&](int width, int height) {
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        const CSize frame = m_pImage ? m_sizeImage : CSize(0, 0);
        if (m_pImage) {
            for (int cell = 0; cell < kStateCount; ++cell) {
                // Source and target advance by different steps: the frame width in the picture,
                // the control width in the strip. With frames of 16 by 16 and cells of 100 by 20,
                // cell 2 is copied from x 32 to x 200, at y 2.
                graphics.DrawImage(m_pImage.get(),
                                   Gdiplus::Rect(cell * width, (height - frame.cy) / 2, frame.cx, frame.cy),
                                   cell * frame.cx, 0, frame.cx, frame.cy, Gdiplus::UnitPixel);
            }
        }
        if (!m_strTitle.IsEmpty()) {
            Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
            graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
            Gdiplus::StringFormat format;
            format.SetAlignment(Gdiplus::StringAlignmentNear);
            format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
            Gdiplus::Size size;
            GetTextSize(size, font, &format, m_strTitle);
            // The title is aligned within what remains beside the picture, less a margin of 3: a
            // width of 100 and a frame of 16 leave 81.
            const CPoint offset = GetAlignOffset(width - frame.cx - 3, height, size.Width, size.Height,
                                                 GetHAlignFlag(m_uAlignment), GetVAlignFlag(m_uVAlignment));
            Gdiplus::SolidBrush textBrush{Gdiplus::Color(m_clrText.GetColor())};
            Gdiplus::SolidBrush greyBrush{Gdiplus::Color(kGreyText)};
            Gdiplus::Pen focusPen(Gdiplus::Color(kGreyText), 1.0f);
            focusPen.SetDashStyle(Gdiplus::DashStyleDot);
            for (int cell = 0; cell < kStateCount; ++cell) {
                const int x = cell * width;
                // Continuing that example with offset 0, the title of cell 2 starts at 216 for a
                // check box and at 219 for a radio button, whose title shift is 3. The layout is
                // 81 wide in both cases.
                Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(x + frame.cx + offset.x + m_nTitleShift),
                                      static_cast<Gdiplus::REAL>(offset.y),
                                      static_cast<Gdiplus::REAL>(width - frame.cx - offset.x - 3),
                                      static_cast<Gdiplus::REAL>(size.Height));
                graphics.DrawString(m_strTitle, m_strTitle.GetLength(), &font, layout, &format,
                                    cell == kUncheckedDisabled ? &greyBrush : &textBrush);
                if (m_bFocus && m_bShowFocus) {
                    graphics.DrawRectangle(&focusPen, x + offset.x, offset.y, size.Width + frame.cx + 6, size.Height);
                }
            }
        }
    });
}

void CDuiCheckBase::SetDisable(BOOL bIsDisable) {
    bIsDisable = bIsDisable ? TRUE : FALSE;
    if (m_bIsDisable == bIsDisable) return;
    m_bIsDisable = bIsDisable;
    if (bIsDisable) {
        // The setting itself is kept while disabled, and enabling picks the cell from it again.
        // Enabling selects the plain cell, so hover shows only after the next mouse move.
        m_nState = m_bCheck ? kCheckedDisabled : kUncheckedDisabled;
    } else {
        m_nState = m_bCheck ? kChecked : kUnchecked;
    }
    InvalidateRect(&m_rc, TRUE);
}

BOOL CDuiCheckBase::OnControlMouseMove(UINT, CPoint point) {
    // While the button is held down, moves are ignored, so the pressed look stays until the
    // release even if the pointer leaves.
    if (m_bIsDisable || m_bDown) return FALSE;
    return ChangeState(HoverState(m_rc.PtInRect(point)));
}

BOOL CDuiCheckBase::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rc.PtInRect(point)) return FALSE;
    m_bDown = TRUE;
    if (m_bCheck) m_bFocus = TRUE;
    // A press only shows the hover cell of the present setting; the setting changes on release, so
    // the user can still drag away to cancel.
    return ChangeState(m_bCheck ? kCheckedHover : kUncheckedHover);
}

// ---- Check box -----------------------------------------------------------------------------------------

CDuiCheckButton::CDuiCheckButton(HWND hWnd, CDuiObject* pParent) : CDuiCheckBase(hWnd, pParent, 0) {}
CDuiCheckButton::~CDuiCheckButton() = default;

BOOL CDuiCheckButton::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const bool inside = m_rc.PtInRect(point) != FALSE;
    // Both halves of the click must hit the control: a release inside without a press here, or a
    // press released outside, does not toggle.
    const bool clicked = inside && m_bDown;
    m_bDown = FALSE;
    if (clicked) m_bCheck = !m_bCheck;
    const int old = m_nState;
    m_nState = HoverState(inside);
    // A toggle changes the picture even when the state number stays (the cells differ).
    const BOOL changed = old != m_nState || clicked;
    if (changed) UpdateControl(FALSE, FALSE);
    // Sent after the new setting is stored and drawn, so a parent that asks for the check in its
    // handler gets the new value.
    if (clicked) SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    return changed;
}

BOOL CDuiCheckButton::OnControlKeyDown(UINT nChar, UINT, UINT nFlags) {
    if (!IsToggleKey(nChar, nFlags)) return FALSE;
    SetCheck(!m_bCheck);
    // The event carries the value read back after SetCheck, not the one requested. Keys report
    // CheckChanged, whereas the mouse reports Clicked.
    SendParentMessage(DuiEvent(DuiEventKind::CheckChanged, 0, m_bCheck));
    return TRUE;
}

BOOL CDuiCheckButton::OnControlScroll(BOOL, UINT, CPoint, int) { return FALSE; }

// ---- Radio button --------------------------------------------------------------------------------------

CDuiRadioButton::CDuiRadioButton(HWND hWnd, CDuiObject* pParent) : CDuiCheckBase(hWnd, pParent, 3) {}
CDuiRadioButton::~CDuiRadioButton() = default;

HRESULT CDuiRadioButton::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiCheckBase::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiRadioButton>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::KeyedText<&CDuiRadioButton::m_strGroup, kLoading>(u"group"),
        A::KeyedText<&CDuiRadioButton::m_strValue, kLoading>(u"value"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiRadioButton::SetCheck(BOOL bCheck) {
    if (m_bIsDisable) return m_bCheck;
    // Remembered because the base call overwrites m_bCheck. The group is cleared only on a change
    // from off to on; switching a button off leaves the others alone.
    const BOOL was = m_bCheck;
    CDuiCheckBase::SetCheck(bCheck);
    if (m_bCheck && !was) ResetGroupCheck();
    return m_bCheck;
}

void CDuiRadioButton::ResetGroupCheck() {
    CDuiObject* parent = GetParent();
    if (!parent) return;
    // The parent's children are the default. For a dialog the list is replaced when this button is
    // found among its base controls, so a button only affects others in its own layer.
    const std::vector<std::unique_ptr<CControlBase>>* siblings = parent->GetChildControls();
    if (auto* dialog = DuiCast<CDlgBase>(parent)) {
        // A radio button of the dialog's frame row belongs to the base layer.
        for (const auto& control : dialog->GetBaseControls()) {
            if (control.get() == this) siblings = &dialog->GetBaseControls();
        }
    }
    if (!siblings) return;
    for (const auto& control : *siblings) {
        auto* radio = DuiCast<CDuiRadioButton>(control.get());
        if (!radio || radio == this) continue;
        // Hidden and disabled buttons are passed over and keep their check, so one of them can
        // stay checked beside the new choice.
        if (!radio->IsControlVisible() || radio->GetDisable() || radio->m_strGroup != m_strGroup) continue;
        // Only a button that is both unchecked and in its plain state is skipped; an unchecked one
        // that still shows hover is put back to plain as well.
        if (!radio->m_bCheck && radio->m_nState == kUnchecked) continue;
        // The fields are written directly and no event is sent for the cleared button; the parent
        // hears only from the one that was chosen.
        radio->m_bCheck = FALSE;
        radio->m_nState = kUnchecked;
        radio->UpdateControl(FALSE, FALSE);
    }
}

BOOL CDuiRadioButton::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const bool inside = m_rc.PtInRect(point) != FALSE;
    const bool clicked = inside && m_bDown;
    m_bDown = FALSE;
    const BOOL wasChecked = m_bCheck;
    // A click only ever checks a radio button. Clicking one that is already checked leaves it on
    // but still sends Clicked below.
    if (clicked) m_bCheck = TRUE;
    const int old = m_nState;
    m_nState = HoverState(inside);
    const BOOL changed = old != m_nState || m_bCheck != wasChecked;
    if (changed) UpdateControl(FALSE, FALSE);
    if (clicked) {
        // The group is cleared before the event goes out, so the parent does not see the previous
        // choice still checked. Unlike SetCheck, this also runs when the button was checked
        // before.
        ResetGroupCheck();
        SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    }
    return changed;
}

BOOL CDuiRadioButton::OnControlKeyDown(UINT nChar, UINT, UINT nFlags) {
    if (!IsToggleKey(nChar, nFlags)) return FALSE;
    if (!m_bIsDisable) {
        const BOOL was = m_bCheck;
        m_bCheck = TRUE;
        m_nState = kChecked;
        // A key press on a button already checked needs neither the group pass nor a redraw for a
        // new setting.
        if (!was) {
            ResetGroupCheck();
            UpdateControl(FALSE, FALSE);
        }
    }
    SendParentMessage(DuiEvent(DuiEventKind::CheckChanged, 0, m_bCheck));
    return TRUE;
}
