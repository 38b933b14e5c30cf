/*
 * Shared behaviour for panels that draw rows: scrolling, list keys, common skin attributes, row
 * colours and controls hosted over cells. Derived classes supply the data through virtual calls
 * such as GetKeyRows, SetKeyRow, WheelContentHeight and UpdateViewRange, while the code here
 * decides when to ask. The wheel and the keys end in a bar position or a new current row, and a
 * changed bar position leads to UpdateViewRange, so hit tests read fresh rows. A key press on a
 * row is reported as an event, and RowPressed returning through OnMessage may queue a link's
 * action. Both scroll bars must exist before the wheel, ScrollToOffset or the bar updates are
 * used, since these dereference them unchecked.
 */
#include "dui/controls/DuiRowControl.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiActions.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"

namespace {

constexpr int kCheckFrames = 6;

}  // namespace

CDuiRowControl::CDuiRowControl(HWND hWnd, CDuiObject* pParent) : CDuiPanel(hWnd, pParent) {
    // The default height is scaled here because a skin without "row-height" never reaches the
    // attribute's own scaling; a skin that sets it replaces this value instead of scaling it
    // twice.
    ScaleByDpi(m_nRowHeight);
    m_strFontTitle = DuiFontFace(CString());
    m_bDblClk = TRUE;
}

CDuiRowControl::~CDuiRowControl() = default;

CString CDuiRowControl::SkinText(DuiXmlNode node, const char16_t* name) {
    CString text = Attribute(node, name);
    ReplaceStringKeys(text);
    return text;
}

ARGB32 CDuiRowControl::ColourValue(const CString& text) { return text.IsEmpty() ? 0 : ParseColor(text, 0).GetColor(); }

// The clamp works on 64 bits before narrowing, so 3,000,000,000 becomes 2,147,483,647 instead of
// wrapping to a negative number.
int CDuiRowControl::ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

bool CDuiRowControl::OnChildMessage(CControlBase* pSender, const DuiEvent& event) {
    if (pSender == m_pVScroll || pSender == m_pHScroll) {
        if (event.Is(DuiEventKind::ScrollPosition)) {
            UpdateViewRange();
            UpdateControl(TRUE, FALSE);
        }
        // Taken whatever the kind of event, so the panel's own handling never sees a message from
        // either bar.
        return true;
    }
    return CDuiPanel::OnChildMessage(pSender, event);
}

LRESULT CDuiRowControl::OnMessage(const DuiEvent& event) {
    if (event.Is(DuiEventKind::RowPressed)) {
        // The press itself still goes on to the panel below, whether or not a link was hit; the
        // queued event carries the same row and part, but as RowClicked.
        const CString action = RowLinkAction(event.First(), event.Second());
        if (!action.IsEmpty()) {
            DuiQueueAction(DuiEvent(DuiEventKind::RowClicked, event.First(), event.Second()).From(m_uID, m_strName),
                           action, m_pParent);
        }
    }
    return CDuiPanel::OnMessage(event);
}

// A bar tells here the changes of its position made through it (the program's, the wheel's); the
// user's moves on the bar itself (its thumb, its arrows, its channel) come as a message instead, above.
void CDuiRowControl::OnScrollPosChanged(int nPos) {
    CDuiPanel::OnScrollPosChanged(nPos);
    // Not before both bars exist, and not from inside the recomputation itself (it puts a bar back to
    // 0 when the rows have shrunk under it).
    if (m_bFollowingBars || !m_pVScroll || !m_pHScroll) return;
    m_bFollowingBars = true;
    UpdateViewRange();
    m_bFollowingBars = false;
}

BOOL CDuiRowControl::OnControlScroll(BOOL, UINT nFlags, CPoint, int nDelta) {
    if (WheelContentHeight() <= m_rc.Height()) return FALSE;
    if (m_pVScroll->ScrollRows(nFlags == 1 ? nDelta : -nDelta)) UpdateControl(TRUE, FALSE);
    // The wheel counts as handled even when the bar could not move, for instance at its end; only
    // the repaint depends on a move.
    return TRUE;
}

BOOL CDuiRowControl::OnControlPageScroll(BOOL bVertical, UINT nFlags, CPoint point) {
    return OnControlScroll(bVertical, nFlags, point, 1);
}

BOOL CDuiRowControl::OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!IsFocusControl() || !m_bEnableDownRow || nFlags != 0)
        return CDuiPanel::OnControlKeyDown(nChar, nRepCnt, nFlags);
    const KeyRows rows = GetKeyRows();
    if (rows.count <= 0) return CDuiPanel::OnControlKeyDown(nChar, nRepCnt, nFlags);
    // Key targets are computed relative to the first row. With first 20 and count 10, a current
    // row of 23 becomes 3, while 35 lies outside the range and becomes -1, as if no row were
    // current. The first row is added back before the derived class is called.
    const int current =
        rows.current >= rows.first && rows.current < rows.first + rows.count ? rows.current - rows.first : -1;
    if (nChar == VK_RETURN) {
        if (current < 0) return FALSE;
        // The handler of the press may destroy this control, so the double click is sent only
        // through the reference, if it still yields the control. Otherwise the answer is FALSE and
        // no member is touched.
        DuiObjectRef<CDuiRowControl> self(this);
        SendKeyRowEvent(DuiEventKind::RowPressed, rows.current);
        CDuiRowControl* control = self.Get();
        return control && control->SendKeyRowEvent(DuiEventKind::ItemDblClk, rows.current) != 0;
    }
    const int target = DuiListKeyTarget(nChar, current, rows.count, rows.page);
    if (target < 0) return CDuiPanel::OnControlKeyDown(nChar, nRepCnt, nFlags);
    // A key that leads to the row already current sends no second press, so holding Down on the
    // last row does not repeat the owner's reaction.
    if (target != current) {
        SetKeyRow(rows.first + target);
        SendKeyRowEvent(DuiEventKind::RowPressed, rows.first + target);
    }
    return TRUE;
}

BOOL CDuiRowControl::LoadChildControls(CRect, DuiXmlNode node) {
    DuiForEachXmlChild(node, [this](DuiXmlNode child) {
        if (!IsDataElement(child.Name())) AddChildFromXml(child);
    });
    UpdateScrollBars(false);
    m_bInit = TRUE;
    return TRUE;
}

BOOL CDuiRowControl::SetRowAttribute(const CString& strName, const CString& strValue, BOOL bLoading, HRESULT& result) {
    using A = DuiAttributes<CDuiRowControl>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Custom(u"img-sep",
                  [](CDuiRowControl& rows, const CString& value, BOOL loading) {
                      return LoadDuiFrameImage(value, rows.m_nImageEcm, 1, loading, rows.m_pImageSeperator,
                                               rows.m_sizeSeperator);
                  }),
        A::Custom(u"img-check",
                  [](CDuiRowControl& rows, const CString& value, BOOL loading) {
                      return LoadDuiFrameImage(value, rows.m_nImageEcm, kCheckFrames, loading, rows.m_pImageCheck,
                                               rows.m_sizeCheck);
                  }),
        A::Custom(u"font-title",
                  [](CDuiRowControl& rows, const CString& value, BOOL loading) -> HRESULT {
                      DuiFontInfo font;
                      // The font is read into a local first, so an empty or unknown name leaves
                      // the face, size and style as they were.
                      if (value.IsEmpty() || !DuiSkinFont(value, font)) return E_FAIL;
                      rows.m_strFontTitle = font.face;
                      rows.m_nFontTitleWidth = font.size;
                      rows.m_nFontTitleStyle = font.style;
                      return loading;
                  }),
        // Rows are found and counted by dividing by their height: a height below 1 is refused and the
        // height stays. The height is in pixels at 96 DPI, scaled for the display as the fonts are.
        A::Custom(u"row-height",
                  [](CDuiRowControl& rows, const CString& value, BOOL) -> HRESULT {
                      const int height = wtoi16(value);
                      if (height < 1) return E_FAIL;
                      rows.m_nRowHeight = DpiScaled(LimitSkinExtent(height, u"row-height"));
                      // Derived classes lay out their rows from the new height, so the member has
                      // to be set before this call.
                      rows.OnRowHeightChanged();
                      return 1;
                  }),
        A::Color<&CDuiRowControl::m_clrText, kOne>(u"crtext"),
        A::Color<&CDuiRowControl::m_clrTextHover, kOne>(u"crhover"),
        A::Color<&CDuiRowControl::m_clrTextDown, kOne>(u"crpush"),
        A::Color<&CDuiRowControl::m_clrTitle, kOne>(u"crtitle"),
        A::Color<&CDuiRowControl::m_clrSeperator, kOne>(u"crsep"),
        A::Color<&CDuiRowControl::m_clrRowHover, kOne>(u"crrowhover"),
        A::Color<&CDuiRowControl::m_clrRowCurrent, kOne>(u"crrowcurrent"),
        A::Int<&CDuiRowControl::m_bTextWrap, kOne>(u"wrap"),
        A::Int<&CDuiRowControl::m_bEnableDownRow, kOne>(u"down-row"),
        A::Int<&CDuiRowControl::m_nBkTransparent, kOne>(u"bk-transparent"),
    };
    // A refused value answers E_FAIL like a name of the control's own, which then answers E_FAIL too.
    result = A::Apply(kRows, *this, strName, strValue, bLoading);
    return result != E_FAIL;
}

void CDuiRowControl::DrawVeil(CDC& dc, int x, int y, int width, int height) {
    // Without the clamp a value such as 120 would make the alpha negative, and the cast to a byte
    // would wrap it to 205.
    const int percent = std::clamp(m_nBkTransparent, 0, 100);
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.BlendFlags = 0;
    blend.AlphaFormat = 0;
    // The alpha is the weight of what lies under the control. The default of 30 percent gives 2.55
    // * 30 = 76.5, cut to 76, so the alpha is 179 of 255 and the memory picture keeps the
    // remaining share. At 0 percent it is 255 and the picture beneath replaces the memory picture
    // entirely.
    blend.SourceConstantAlpha = static_cast<BYTE>(255 - static_cast<int>(2.55 * percent));
    if (blend.SourceConstantAlpha == 0 || width <= 0 || height <= 0) return;
    m_memDC.AlphaBlend(x, y, width, height, &dc, m_rc.left, m_rc.top, width, height, blend);
}

// The bar's range stands for the overflow, the part of the content that does not fit. With content
// 1000, height 200 and range 1000, the overflow is 800, and offset 50 gives 50 * 1000 / 800 =
// 62.5, so position 62 or 63 by the rounding asked for. Content that fits, or a range below 1,
// gives position 0, which also avoids a division by zero.
void CDuiRowControl::ScrollToOffset(int64_t offset, int64_t content, bool roundUp) {
    const int range = m_pVScroll->m_nMaxRange;
    const int64_t overflow = content - m_rc.Height();
    int64_t position = 0;
    if (range >= 1 && overflow > 0) {
        const double exact = static_cast<double>(offset) * range / static_cast<double>(overflow);
        position = static_cast<int64_t>(roundUp ? std::ceil(exact) : std::floor(exact));
    }
    m_pVScroll->SetCurPos(static_cast<int>(std::clamp<int64_t>(position, 0, std::max(range, 0))));
}

ARGB32 CDuiRowControl::RowBackground(bool hover, bool current, BOOL bBackColor, ARGB32 clrBack) {
    // Only a value of exactly 0 counts as unset; a colour whose alpha alone is 0 still takes
    // precedence over the ones below it.
    if (hover && m_clrRowHover.GetColor() != 0) return m_clrRowHover.GetColor();
    if (current && m_clrRowCurrent.GetColor() != 0) return m_clrRowCurrent.GetColor();
    return bBackColor ? clrBack : 0;
}

ARGB32 CDuiRowControl::CellTextColour(bool hover, bool current, ARGB32 clrCell, BOOL bRowColor, ARGB32 clrRow) {
    if (hover && m_clrTextHover.GetColor() != 0) return m_clrTextHover.GetColor();
    if (current && m_clrTextDown.GetColor() != 0) return m_clrTextDown.GetColor();
    if (clrCell != 0) return clrCell;
    // The flag decides here, not the value, so a row colour of 0 is returned as it is when the row
    // has one.
    return bRowColor ? clrRow : m_clrText.GetColor();
}

void CDuiRowControl::PlaceColumnScrollBar(int columnsWidth) {
    if (columnsWidth > m_rc.Width()) {
        m_pHScroll->SetRect(CRect(m_rc.left, m_rc.bottom - m_nScrollWidth, m_rc.right - m_nScrollWidth, m_rc.bottom));
    }
}

void CDuiRowControl::UpdateColumnScrollBar(int columnsWidth) {
    m_pHScroll->ShowControl(columnsWidth > m_rc.Width());
    // The range is the full width of the columns, not the overflow, so a position is not directly
    // a pixel offset.
    m_pHScroll->SetMaxRange(columnsWidth);
    PlaceColumnScrollBar(columnsWidth);
}

void CDuiRowControl::UpdateRowScrollBar(int rowsHeight) {
    m_pVScroll->ShowControl(m_rc.Height() < rowsHeight);
    m_pVScroll->SetMaxRange(rowsHeight);
    // When rows shrink from 1000 to 400 pixels, a position of 700 is pulled back to 400; the inner
    // maximum keeps a negative height from giving a negative position.
    if (m_pVScroll->m_nCurrentPos > std::max(rowsHeight, 0)) m_pVScroll->SetCurPos(std::max(rowsHeight, 0));
}

void CDuiRowControl::LoadHostedControls(DuiXmlNode cell, const std::function<void(CControlBase*)>& attach) {
    DuiForEachXmlChild(cell, [&](DuiXmlNode child) {
        std::unique_ptr<CControlBase> control = CreateControl(child.Name());
        // An element name that makes no control is skipped, and its siblings still load.
        if (!control) return;
        control->Load(child, TRUE);
        // Hidden before it joins the children, because it has no place over a cell until a paint
        // gives it one.
        control->ShowControl(FALSE);
        attach(AddControl(std::move(control)));
    });
}

// Call this after the current paint has filled m_vecShownControls; with that list still empty,
// every visible control of the previous paint would be hidden. If the last paint showed A and B
// and this one B and C, only A is hidden. A control destroyed in between yields null from its
// reference and is passed over.
void CDuiRowControl::HideHostedControlsOutOfView(const std::vector<DuiObjectRef<CControlBase>>& previous) {
    for (const DuiObjectRef<CControlBase>& ref : previous) {
        CControlBase* control = ref.Get();
        if (!control || !control->GetVisible()) continue;
        bool stillShown = false;
        for (const DuiObjectRef<CControlBase>& now : m_vecShownControls) stillShown = stillShown || now == control;
        if (!stillShown) control->SetVisible(FALSE);
    }
}
