/*
 * Runs two text buttons whose looks are painted side by side as cells of a memory picture, with
 * the state choosing the cell to show. Painting also measures the clickable text rectangle, and
 * the mouse handlers test against it, so they depend on a paint having taken place. A move sets
 * the hover state, a press sets the down state and sends Pressed, and a release sends Clicked only
 * if the button was down. Moves are ignored while the button is down, so the pressed state lasts
 * until the release.
 */
#include "dui/controls/LinkButton.h"

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiActions.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"
#include "platform/Process.h"

// The control factory makes CHideButton and CLinkButton from their tags.
DUI_REGISTER_CONTROL(CHideButton);
DUI_REGISTER_CONTROL(CLinkButton);

namespace {

Gdiplus::StringFormat TextFormat(Gdiplus::StringAlignment across, Gdiplus::StringAlignment down) {
    Gdiplus::StringFormat format;
    format.SetAlignment(across);
    format.SetLineAlignment(down);
    // Trailing spaces count in the measured width, so a text that ends in spaces keeps them as
    // distance to whatever is placed after it. Without wrapping the text stays on one line.
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    return format;
}

Gdiplus::RectF Layout(int x, int y, int width, int height) {
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                          static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height));
}

}  // namespace

// ---- Hide button ---------------------------------------------------------------------------------------

CHideButton::CHideButton(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {}
CHideButton::~CHideButton() = default;

HRESULT CHideButton::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // The base class has the first say: the table below is tried only for names it did not accept,
    // so a name known to both goes to the base.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CHideButton>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Color<&CHideButton::m_clrText>(u"crtext"), A::Color<&CHideButton::m_clrHover>(u"crhover"),
        A::Color<&CHideButton::m_clrPush>(u"crpush"), A::Color<&CHideButton::m_clrDisable>(u"crdisable"),
        A::Color<&CHideButton::m_clrTip>(u"crtip"),   A::KeyedText<&CHideButton::m_strText, kLoading>(u"text"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

void CHideButton::DrawControl(CDC& dc, CRect) {
    // Five cells, of which the first four are painted: the text alone, then with the title in each look.
    DrawControlCells(*this, dc, m_memDC, 5, GetShownCell(), [&](int width, int) {
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
        Gdiplus::StringFormat format =
            TextFormat(DuiHorizontalAlignment(m_uAlignment), DuiVerticalAlignment(m_uVAlignment));
        Gdiplus::Size text, title;
        GetTextSize(text, font, &format, m_strText);
        GetTextSize(title, font, &format, m_strTitle);
        // The title starts 10 pixels after the measured end of the text.
        const int titleLeft = text.Width + 10;
        // The hit rectangle is in window coordinates, while the drawing below is relative to the
        // cell. With a text 60 wide, a title 40 wide and m_rc.left 20, the title is hit from x 90
        // to 130; in cell 2 of a picture with cells 200 wide it is drawn from x 470.
        m_rcTitle =
            CRect(m_rc.left + titleLeft, m_rc.top, m_rc.left + titleLeft + title.Width, m_rc.top + title.Height);
        Gdiplus::SolidBrush tip{Gdiplus::Color(m_clrTip.GetColor())};
        // The order follows the State values, since cell - 1 is the index: over the title the
        // state is kHover (1), GetShownCell gives 2, and cell 2 is painted with looks[1], the
        // hover colour.
        Gdiplus::SolidBrush looks[] = {Gdiplus::SolidBrush{Gdiplus::Color(m_clrText.GetColor())},
                                       Gdiplus::SolidBrush{Gdiplus::Color(m_clrHover.GetColor())},
                                       Gdiplus::SolidBrush{Gdiplus::Color(m_clrPush.GetColor())}};
        for (int cell = 0; cell < 4; ++cell) {
            const int x = cell * width;
            graphics.DrawString(m_strText, m_strText.GetLength(), &font, Layout(x, 0, titleLeft, text.Height), &format,
                                &tip);
            // Cell 0 is what shows while the pointer is elsewhere, so it gets no title.
            if (cell == 0) continue;
            graphics.DrawString(m_strTitle, m_strTitle.GetLength(), &font,
                                Layout(x + titleLeft, 0, width - titleLeft, title.Height), &format, &looks[cell - 1]);
        }
    });
}

BOOL CHideButton::OnControlMouseMove(UINT, CPoint point) {
    // While the button is down, moves change nothing, so dragging off the title keeps the pressed
    // look until the release decides.
    if (m_bIsDisable || m_enBtnState == kDown) return FALSE;
    const int oldState = m_enBtnState;
    const BOOL oldOver = m_bOver;
    if (m_rc.PtInRect(point)) {
        m_bOver = TRUE;
        // Anywhere over the control makes the title appear, but only the title itself gives the
        // hover look.
        m_enBtnState = m_rcTitle.PtInRect(point) ? kHover : kNormal;
    } else {
        m_bOver = FALSE;
        m_enBtnState = kNormal;
    }
    // Both values are compared because entering the control beside the title changes only m_bOver:
    // the state stays kNormal, yet the shown cell goes from 0 to 1.
    if (oldState == m_enBtnState && oldOver == m_bOver) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CHideButton::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rcTitle.PtInRect(point)) return FALSE;
    const int old = m_enBtnState;
    m_enBtnState = kDown;
    if (old != m_enBtnState) UpdateControl(FALSE, FALSE);
    // Sent for each press on the title, even if the state was already kDown; the return value
    // tells only whether the state changed.
    SendParentMessage(DuiEvent(DuiEventKind::Pressed));
    return old != m_enBtnState;
}

BOOL CHideButton::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const int old = m_enBtnState;
    const BOOL oldOver = m_bOver;
    bool clicked = false;
    if (m_rcTitle.PtInRect(point)) {
        // A release counts as a click only if the press began on the title, since only
        // OnControlLButtonDown sets kDown.
        clicked = old == kDown;
        m_enBtnState = kHover;
    } else {
        m_enBtnState = kNormal;
        // A release beside the title but still over the control keeps m_bOver, so the title stays
        // on view.
        if (!m_rc.PtInRect(point)) m_bOver = FALSE;
    }
    const BOOL changed = old != m_enBtnState || oldOver != m_bOver;
    if (changed) UpdateControl(FALSE, FALSE);
    // Sent after the state and the repaint, so the parent finds the button already back in its
    // hover state.
    if (clicked) SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    return changed;
}

// ---- Link button ---------------------------------------------------------------------------------------

CLinkButton::CLinkButton(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {}
CLinkButton::~CLinkButton() = default;

HRESULT CLinkButton::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CLinkButton>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Color<&CLinkButton::m_clrText>(u"crtext"),
        A::Color<&CLinkButton::m_clrHover>(u"crhover"),
        A::Color<&CLinkButton::m_clrPush>(u"crpush"),
        A::Color<&CLinkButton::m_clrDisable>(u"crdisable"),
        A::KeyedText<&CLinkButton::m_strLink, kLoading>(u"href"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

void CLinkButton::DrawControl(CDC& dc, CRect) {
    constexpr int kCells = 4;
    DrawControlCells(*this, dc, m_memDC, kCells, GetShownCell(), [&](int width, int height) {
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
        Gdiplus::StringFormat format = TextFormat(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear);
        Gdiplus::Size size;
        GetTextSize(size, font, &format, m_strTitle);
        // The link text starts at the left edge: only the vertical alignment applies.
        const CPoint offset = GetAlignOffset(width, height, size.Width, size.Height, GetHAlignFlag(m_uAlignment),
                                             GetVAlignFlag(m_uVAlignment));
        m_rcLink = CRect(m_rc.left, m_rc.top + offset.y, m_rc.left + size.Width, m_rc.top + offset.y + size.Height);
        // Indexed by the value GetShownCell returns, so the order must match the State values,
        // with kDisabled (3) last.
        CColor* looks[kCells] = {&m_clrText, &m_clrHover, &m_clrPush, &m_clrDisable};
        for (int cell = 0; cell < kCells; ++cell) {
            Gdiplus::SolidBrush brush{Gdiplus::Color(looks[cell]->GetColor())};
            graphics.DrawString(m_strTitle, m_strTitle.GetLength(), &font,
                                Layout(cell * width, offset.y, width, size.Height), &format, &brush);
        }
    });
}

BOOL CLinkButton::OnControlMouseMove(UINT, CPoint point) {
    if (m_bIsDisable || m_enBtnState == kDown) return FALSE;
    const int old = m_enBtnState;
    // Only the text reacts: the rest of the control's rectangle counts as outside the link.
    m_enBtnState = m_rcLink.PtInRect(point) ? kHover : kNormal;
    if (old == m_enBtnState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CLinkButton::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rcLink.PtInRect(point)) return FALSE;
    const int old = m_enBtnState;
    m_enBtnState = kDown;
    if (old != m_enBtnState) UpdateControl(FALSE, FALSE);
    SendParentMessage(DuiEvent(DuiEventKind::Pressed));
    return old != m_enBtnState;
}

BOOL CLinkButton::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const int old = m_enBtnState;
    const bool onLink = m_rcLink.PtInRect(point) != FALSE;
    // Taken from the old state, before it is overwritten below. A press on the link that is
    // released elsewhere opens nothing.
    const bool clicked = onLink && old == kDown;
    // Only http and https addresses reach the browser; the platform refuses and logs the rest.
    if (clicked && !m_strLink.IsEmpty()) DuiOpenLink(m_strLink);
    m_enBtnState = onLink ? kHover : kNormal;
    // This cannot swallow a click, because a click goes from kDown to kHover and so is a change.
    // Clicked is also sent when the href is empty.
    if (old == m_enBtnState) return FALSE;
    UpdateControl(FALSE, FALSE);
    if (clicked) SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    return TRUE;
}
