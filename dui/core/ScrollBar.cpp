/*
 * Keeps a scroll bar's numbers and reports them to its owner. The setters store values as given,
 * while ScrollRows alone holds the position within the range. All four end in the virtual
 * OnPositionChanged, which tells the parent control even when the position is the same as before.
 * DuiMakeScrollBar supplies the bar itself, and DuiSetScrollBarImage resolves its picture.
 */
#include "dui/core/ScrollBar.h"

#include <cstdint>

#include "dui/core/CoreParts.h"
#include "dui/core/SkinAccess.h"

namespace {

// The bar that stands in when the controls made none.
class CPlainScrollBar final : public CDuiScrollBar {
public:
    CPlainScrollBar(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible, BOOL bHorizontal)
        : CDuiScrollBar(hWnd, pParent, uControlID, rc, bIsVisible, bHorizontal) {}
};

}  // namespace

std::unique_ptr<CDuiScrollBar> DuiMakeScrollBar(BOOL bHorizontal, HWND hWnd, CDuiObject* pParent, UINT uControlID,
                                                CRect rc, BOOL bIsVisible) {
    auto bar = DuiMakePart(DuiCorePartMakers().scrollBar, u"scroll bar", bHorizontal, hWnd, pParent, uControlID, rc,
                           bIsVisible);
    if (bar) return bar;
    return std::make_unique<CPlainScrollBar>(hWnd, pParent, uControlID, rc, bIsVisible, bHorizontal);
}

CDuiScrollBar::~CDuiScrollBar() = default;

// ---- Model ---------------------------------------------------------------------------------------------

BOOL CDuiScrollBar::SetCurPos(int nPos) {
    m_nCurrentPos = nPos;
    OnPositionChanged(TRUE);
    return TRUE;
}

BOOL CDuiScrollBar::SetMaxRange(int nMax) {
    m_nMaxRange = nMax;
    if (m_bAutoCalcRange) m_nPageRange = 0;
    OnPositionChanged(TRUE);
    return TRUE;
}

BOOL CDuiScrollBar::SetPageRowRange(int nPage, int nRow) {
    m_nPageRange = nPage;
    // A page given here ends the automatic derivation. A page of 0 is stored but leaves that flag
    // alone, and a row of 0 keeps the old step.
    if (nPage != 0) m_bAutoCalcRange = FALSE;
    if (nRow != 0) m_nRowRange = nRow;
    OnPositionChanged(TRUE);
    return TRUE;
}

BOOL CDuiScrollBar::ScrollRows(int nRows) {
    const int old = m_nCurrentPos;
    // Worked out in 64 bits because rows times step can overflow an int before the clamp. From 380
    // with step 40 and maximum 400, one row gives 420, held to 400 (TRUE); one more stays at 400
    // (FALSE).
    int64_t pos = static_cast<int64_t>(m_nCurrentPos) + static_cast<int64_t>(nRows) * m_nRowRange;
    if (pos < 0) pos = 0;
    if (pos > m_nMaxRange) pos = m_nMaxRange;
    m_nCurrentPos = static_cast<int>(pos);
    OnPositionChanged(TRUE);
    return m_nCurrentPos != old;
}

int CDuiScrollBar::OnPositionChanged(BOOL bNotify) {
    if (bNotify) {
        if (auto* parent = dynamic_cast<CControlBase*>(m_pParent)) parent->OnScrollPosChanged(m_nCurrentPos);
    }
    return m_nCurrentPos;
}

BOOL CDuiScrollBar::SetUpArrowImage(const CString&) { return FALSE; }
BOOL CDuiScrollBar::SetDownArrowImage(const CString&) { return FALSE; }

BOOL DuiSetScrollBarImage(CDuiScrollBar* pScroll, const CString& strValue) {
    if (!pScroll || strValue.IsEmpty()) return FALSE;
    CString value = strValue;
    if (value.Left(5) == u"skin:") {
        // Resolved before the test for a dot, so a key's value may itself be a resource id or a
        // file name.
        value = DuiSkinValue(value);
        if (value.IsEmpty()) return FALSE;
    }
    if (value.Find(u'.') < 0) {
        UINT id = static_cast<UINT>(wtoi16(value));
        return pScroll->SetImageFromResource(id, u"PNG") || pScroll->SetImageFromResource(id, u"BMP");
    }
    return pScroll->SetImage(value);
}
