// CPopupPageNum: the grid's page-number popup, a track of the pages with ticks, labels and a knob.
#include <algorithm>
#include <cmath>

#include "dui/controls/DuiGridCtrl.h"
#include "dui/core/DuiDpi.h"

namespace {

constexpr int kTrackInset = 35;
// Smaller than kTrackInset, so the knob stays inside the popup even on the first or last page.
constexpr int kKnobRadius = 15;
// Bounds the steps between ticks, so there can be one tick more than this.
constexpr int kMaxTicks = 13;
constexpr COLORREF kFrame = RGB(0x70, 0x70, 0x70);
constexpr COLORREF kFace = RGB(0x1F, 0x1F, 0x1F);
constexpr COLORREF kKnob = RGB(0x00, 0x80, 0xC0);
constexpr COLORREF kKnobDragging = RGB(0x00, 0xA0, 0xFF);

// The box is 200 pixels wide around `x` and clipping is off, so a label near the popup's edge is
// still centred on its tick.
void CentredText(CDC& dc, const CString& text, int x, int top) {
    CRect rc(x - 100, top, x + 100, top + 40);
    dc.DrawText(text, &rc, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
}

}  // namespace

// The page count is raised to at least 1, but the current page is taken as given; DrawWindow()
// therefore checks it before placing the knob.
CPopupPageNum::CPopupPageNum(CDuiGridCtrl* pGrid, int nPageCount, int nCurrentPage)
    : m_grid(pGrid), m_nPageCount(std::max(1, nPageCount)), m_nCurrentPage(nCurrentPage) {
    SetParentObject(pGrid);
    SetID(DUI_ID_GRID_PAGE_POPUP);
}

CPopupPageNum::~CPopupPageNum() { ExpireAliveToken(); }

// Runs as part of painting, so XOfPage() and PageAtX() work with the track as it was last drawn.
void CPopupPageNum::LayoutTrack(const CRect& rcClient) {
    CRect inner = rcClient;
    inner.DeflateRect(1, 1);
    m_nTrackY = m_nTrackEndY = (inner.top + inner.bottom) / 2;
    m_nTrackStartX = inner.left + kTrackInset;
    m_nTrackEndX = inner.right - kTrackInset;
}

// Page 1 sits on the track's start and the last page on its end. With 5 pages on a track from 36
// to 236, page 3 is at 36 + 0.5 * 200 = 136.
int CPopupPageNum::XOfPage(int nPage) const {
    if (m_nPageCount <= 1) return m_nTrackStartX;
    const double share = static_cast<double>(nPage - 1) / (m_nPageCount - 1);
    return m_nTrackStartX + static_cast<int>(share * (m_nTrackEndX - m_nTrackStartX));
}

int CPopupPageNum::PageAtX(int x) const {
    if (x < m_nTrackStartX) return 1;
    if (x > m_nTrackEndX) return m_nPageCount;
    const int length = m_nTrackEndX - m_nTrackStartX;
    if (m_nPageCount <= 1 || length <= 0) return 1;
    const double perPage = static_cast<double>(length) / (m_nPageCount - 1);
    // Rounds to the nearest page. On that same track a page takes 50 pixels, so x = 100 gives
    // 1.28, rounded to 1, hence page 2, while x = 112 gives 1.52 and page 3.
    return std::clamp(static_cast<int>(std::lround((x - m_nTrackStartX) / perPage)) + 1, 1, m_nPageCount);
}

std::vector<int> CPopupPageNum::TickPages() const {
    std::vector<int> pages;
    if (m_nPageCount <= 1) return pages;
    // Rounding up keeps the number of steps within kMaxTicks. For 30 pages 29 / 13 gives a step of
    // 3: ticks at 1, 4 and so on to 28, then 30.
    const int step = static_cast<int>(std::ceil((m_nPageCount - 1) / static_cast<double>(kMaxTicks)));
    for (int page = 1; page < m_nPageCount; page += step) pages.push_back(page);
    // The loop stops short of the last page, so it is added exactly once whatever the step.
    pages.push_back(m_nPageCount);
    return pages;
}

void CPopupPageNum::DrawWindow(CDC& dc, CRect rcClient) {
    dc.FillSolidRect(&rcClient, kFrame);
    CRect inner = rcClient;
    inner.DeflateRect(1, 1);
    dc.FillSolidRect(&inner, kFace);
    LayoutTrack(rcClient);

    CPen track(PS_SOLID, 3, kFrame);
    HPEN oldPen = dc.SelectObject(&track);
    CFont font;
    font.CreateFont(DpiScaled(14), 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                    CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, 0, u"稬硁タ堵砰");
    HFONT oldFont = dc.SelectObject(&font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(m_nTrackStartX, m_nTrackY);
    dc.LineTo(m_nTrackEndX, m_nTrackY);

    CPen tick(PS_SOLID, 2, kFrame);
    CBrush knobBrush(m_bDragging ? kKnobDragging : kKnob);
    CPen knobPen(PS_SOLID, 1, m_bDragging ? kKnobDragging : kKnob);
    // A single page shows the bare track, with no ticks and no knob.
    if (m_nPageCount > 1) {
        dc.SelectObject(&tick);
        dc.SetTextColor(kFrame);
        for (int page : TickPages()) {
            const int x = XOfPage(page);
            dc.MoveTo(x, m_nTrackY - 2);
            dc.LineTo(x, m_nTrackY + 3);
            CString label;
            label.Format(u"%d", page);
            CentredText(dc, label, x, inner.bottom - 16);
        }
        if (m_nCurrentPage >= 1 && m_nCurrentPage <= m_nPageCount) {
            const int x = XOfPage(m_nCurrentPage);
            HBRUSH oldBrush = dc.SelectObject(&knobBrush);
            dc.SelectObject(&knobPen);
            // Kept for OnLButtonDownHook(), which uses it to tell a grab of the knob from a click
            // on the track.
            m_rcKnob = CRect(x - kKnobRadius, m_nTrackY - kKnobRadius, x + kKnobRadius, m_nTrackY + kKnobRadius);
            dc.Ellipse(&m_rcKnob);
            dc.SelectObject(oldBrush);
            dc.SetTextColor(RGB(255, 255, 255));
            CString label;
            label.Format(u"%d", m_nCurrentPage);
            CentredText(dc, label, x, m_nTrackY - 7);
        }
    }
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
    // Puts back the pen that was selected before the first of ours; the local pens must not be
    // selected when they are destroyed.
    dc.SelectObject(oldPen);
}

BOOL CPopupPageNum::ChoosePage(int nPage) {
    // Dragging within the stretch of one page, or turning the wheel at either end, stops here and
    // sends nothing.
    if (nPage == m_nCurrentPage) return FALSE;
    m_nCurrentPage = nPage;
    // The grid hears it through the parent object, a checked reference: nothing when it is gone.
    SendMessageToParent(DuiEvent(DuiEventKind::PageChosen, static_cast<WPARAM>(nPage), 0));
    return TRUE;
}

BOOL CPopupPageNum::OnLButtonDownHook(CPoint point) {
    if (m_rcKnob.PtInRect(point)) {
        // Grabbing the knob only starts the drag. A press elsewhere jumps to the nearest page at
        // once and starts no drag.
        m_bDragging = TRUE;
        return TRUE;
    }
    return ChoosePage(PageAtX(point.x));
}

BOOL CPopupPageNum::OnMouseMoveHook(CPoint point) {
    if (!m_bDragging) return FALSE;
    return ChoosePage(PageAtX(point.x));
}

BOOL CPopupPageNum::OnLButtonUpHook(CPoint) {
    if (!m_bDragging) return FALSE;
    m_bDragging = FALSE;
    return TRUE;
}

BOOL CPopupPageNum::WheelPage(int nDelta) {
    // A positive delta goes back a page and any other goes forward, one page per message however
    // large the delta is.
    const int page = std::clamp(m_nCurrentPage + (nDelta <= 0 ? 1 : -1), 1, m_nPageCount);
    return ChoosePage(page);
}

LRESULT CPopupPageNum::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSELEAVE) {
        LRESULT result = CDlgPopup::HandleMessage(message, wParam, lParam);
        // Ends the drag when the pointer leaves, as a button release outside might not arrive here
        // and later moves would go on choosing pages. The repaint restores the knob's normal
        // colour.
        m_bDragging = FALSE;
        Invalidate();
        return result;
    }
    if (message == WM_MOUSEWHEEL) {
        if (WheelPage(static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)))) Invalidate();
        return 0;
    }
    return CDlgPopup::HandleMessage(message, wParam, lParam);
}
