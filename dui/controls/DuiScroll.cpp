/*
 * Turns a range, a page and a position into a thumb rectangle, and turns mouse input back into a
 * position. The model side runs through OnPositionChanged to PlaceThumb, which derives m_rcBlock;
 * the user side runs through MoveThumb, which shifts m_rcBlock first and then reads the position
 * from it. Hit tests and drawing share that rectangle, and m_bShowScroll switches both off while
 * the page covers the range. A drag lives in m_enThumbState and m_nDownTop from the button press
 * to its release.
 */
#include "dui/controls/DuiScroll.h"

#include <algorithm>
#include <cstdint>

#include "dui/controls/DuiButton.h"
#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/CoreParts.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"

// The control factory makes CDuiScrollVertical and CDuiScrollHorizontal from their tags.
DUI_REGISTER_CONTROL(CDuiScrollVertical);
DUI_REGISTER_CONTROL(CDuiScrollHorizontal);

namespace {

// The bars of the core's panels and menus.
std::unique_ptr<CDuiScrollBar> MakeScrollBar(BOOL bHorizontal, HWND hWnd, CDuiObject* pParent, UINT uControlID,
                                             CRect rc, BOOL bIsVisible) {
    if (bHorizontal) return std::make_unique<CDuiScrollHorizontal>(hWnd, pParent, uControlID, rc, bIsVisible);
    return std::make_unique<CDuiScrollVertical>(hWnd, pParent, uControlID, rc, bIsVisible);
}
// The variable exists for its initializer: the comma expression stores the maker during static
// initialization and then yields true.
[[maybe_unused]] const bool g_scrollBarMakerSet = (DuiCorePartMakers().scrollBar = &MakeScrollBar, true);

}  // namespace

namespace {

constexpr int kArrowImageSize = 14;
// ThumbLength accepts the proportional length only from this many pixels up; below it the two
// short-thumb limits decide instead.
constexpr int kProportionalThumbMinimum = 100;
constexpr int kShortThumbMinimum = 15;
constexpr int kShortThumbMaximum = 100;
constexpr int kCapBorder = 2;
// The bar image: four looks (channel, thumb normal, hot, dragging), each in three parts.
constexpr int kLooks = 4;
constexpr int kParts = 3;

}  // namespace

CDuiScroll::CDuiScroll(HWND hWnd, CDuiObject* pParent, BOOL bHorizontal) : CDuiScrollBar(hWnd, pParent, bHorizontal) {
    CreateArrows();
}

CDuiScroll::CDuiScroll(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible, BOOL bHorizontal)
    : CDuiScrollBar(hWnd, pParent, uControlID, rc, bIsVisible, bHorizontal) {
    CreateArrows();
}

CDuiScroll::~CDuiScroll() = default;

// Runs inside the constructors, after the base has stored the orientation that selects the ids.
// Virtual calls made from here stop at CDuiScroll, so an override in a derived class would not
// run.
void CDuiScroll::CreateArrows() {
    UINT first = m_bHorizontal ? DUI_ID_SCROLL_LEFT : DUI_ID_SCROLL_UP;
    UINT second = m_bHorizontal ? DUI_ID_SCROLL_RIGHT : DUI_ID_SCROLL_DOWN;
    auto addArrow = [this](UINT id) {
        auto arrow = std::make_unique<CDuiButton>(m_hWnd, this, id, CRect(), CString(), FALSE);
        arrow->SetAttribute(u"tabstop", u"0", TRUE);
        // Ownership moves to the child list; the returned pointer is kept without owning it and is
        // valid as long as the child stays in that list.
        return AddControl(std::move(arrow));
    };
    m_pControlUpImage = addArrow(first);
    m_pControlDownImage = addArrow(second);
    m_nDownTop = -1;
    // Has to come after both arrows are stored, because PlaceThumb calls ShowControl on them as
    // soon as the thumb's visibility changes.
    OnPositionChanged(FALSE);
}

CDuiScrollVertical::CDuiScrollVertical(HWND hWnd, CDuiObject* pParent) : CDuiScroll(hWnd, pParent, FALSE) {}
CDuiScrollVertical::CDuiScrollVertical(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible)
    : CDuiScroll(hWnd, pParent, uControlID, rc, bIsVisible, FALSE) {}
CDuiScrollHorizontal::CDuiScrollHorizontal(HWND hWnd, CDuiObject* pParent) : CDuiScroll(hWnd, pParent, TRUE) {}
CDuiScrollHorizontal::CDuiScrollHorizontal(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible)
    : CDuiScroll(hWnd, pParent, uControlID, rc, bIsVisible, TRUE) {}

// ---- Attributes ----------------------------------------------------------------------------------------

HRESULT CDuiScroll::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    // The base has the first say; a negative result sends the attribute on to the table below.
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    using A = DuiAttributes<CDuiScroll>;
    // A range or position: the bar follows at once; an empty value is refused.
    static constexpr auto kSetNumber = [](CDuiScroll& scroll, int CDuiScroll::*number, const CString& value,
                                          BOOL loading) -> HRESULT {
        if (value.IsEmpty()) return E_FAIL;
        scroll.*number = wtoi16(value);
        scroll.OnPositionChanged(TRUE);
        // The loading flag doubles as the result: TRUE becomes 1 and FALSE becomes 0, and both
        // count as success for a caller that tests hr >= 0.
        return loading;
    };
    // The arrow pictures: "upimg" and "downimg" of a vertical bar, "leftimg" and "rightimg" of a
    // horizontal one; the other pair is not the bar's.
    static constexpr auto kSetArrow = [](CDuiScroll& scroll, bool horizontal, bool up, const CString& value,
                                         BOOL loading) -> HRESULT {
        if (scroll.m_bHorizontal != horizontal) return E_FAIL;
        return (up ? scroll.SetUpArrowImage(value) : scroll.SetDownArrowImage(value)) ? loading : E_FAIL;
    };
    static constexpr A::Row kRows[] = {
        A::Custom(u"maxrange", [](CDuiScroll& s, const CString& v,
                                  BOOL loading) { return kSetNumber(s, &CDuiScroll::m_nMaxRange, v, loading); }),
        A::Custom(u"curpos", [](CDuiScroll& s, const CString& v,
                                BOOL loading) { return kSetNumber(s, &CDuiScroll::m_nCurrentPos, v, loading); }),
        A::Custom(u"pagerange", [](CDuiScroll& s, const CString& v,
                                   BOOL loading) { return kSetNumber(s, &CDuiScroll::m_nPageRange, v, loading); }),
        A::Custom(u"rowrange", [](CDuiScroll& s, const CString& v,
                                  BOOL loading) { return kSetNumber(s, &CDuiScroll::m_nRowRange, v, loading); }),
        A::Custom(u"upimg",
                  [](CDuiScroll& s, const CString& v, BOOL loading) { return kSetArrow(s, false, true, v, loading); }),
        A::Custom(u"downimg",
                  [](CDuiScroll& s, const CString& v, BOOL loading) { return kSetArrow(s, false, false, v, loading); }),
        A::Custom(u"leftimg",
                  [](CDuiScroll& s, const CString& v, BOOL loading) { return kSetArrow(s, true, true, v, loading); }),
        A::Custom(u"rightimg",
                  [](CDuiScroll& s, const CString& v, BOOL loading) { return kSetArrow(s, true, false, v, loading); }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// The arrow's own image attribute: a "skin:" key, a resource id or a file.
BOOL CDuiScroll::LoadArrowImage(CDuiButton* pButton, const CString& strImage) {
    // A missing button or a refused image leaves the arrow length as it was.
    if (!pButton || pButton->SetImageAttribute(strImage, TRUE) < 0) return FALSE;
    // The arrow's length is a skin size: it follows the display's DPI (the arrow pictures of the
    // display's scale are drawn to it).
    m_nArrowLen = kArrowImageSize;
    // The length is set back to the unscaled 14 before each scaling, so loading the second arrow
    // does not scale it twice. At 150 percent both loads give 21.
    ScaleByDpi(m_nArrowLen);
    return TRUE;
}

BOOL CDuiScroll::SetUpArrowImage(const CString& strImage) { return LoadArrowImage(m_pControlUpImage, strImage); }
BOOL CDuiScroll::SetDownArrowImage(const CString& strImage) { return LoadArrowImage(m_pControlDownImage, strImage); }

// Runs after a base loader and derives the size of one cell from the whole picture. A vertical bar
// with a 64 by 60 picture gets cells of 16 by 20; the division drops any remainder. m_pImage must
// be set whenever `loaded` is true.
BOOL CDuiScroll::TakeBarImage(BOOL loaded) {
    if (!loaded) return FALSE;
    // Vertical: four looks across, three parts down; horizontal: the other way round.
    int across = m_bHorizontal ? kParts : kLooks;
    int down = m_bHorizontal ? kLooks : kParts;
    m_sizeImage =
        CSize(static_cast<int>(m_pImage->GetWidth()) / across, static_cast<int>(m_pImage->GetHeight()) / down);
    Repaint();
    return TRUE;
}

BOOL CDuiScroll::SetImage(CString strImage) { return TakeBarImage(CControlBaseFont::SetImage(strImage)); }

BOOL CDuiScroll::SetImageFromResource(UINT nResourceID, CString strType) {
    return TakeBarImage(CControlBaseFont::SetImageFromResource(nResourceID, strType));
}

// ---- Model ---------------------------------------------------------------------------------------------

// ---- Geometry ------------------------------------------------------------------------------------------

int CDuiScroll::ThumbLength(int nBarLength) const {
    // Example with 14 pixel arrows: a bar of 400 has a channel of 372. A page of 400 in a range of
    // 1000 gives 148.8, so the thumb is 148 long; a page of 200 gives 74, which is too short, and
    // the fallback makes it 100.
    const int channel = nBarLength - 2 * m_nArrowLen;
    // A range from the skin may be 0 or negative: no proportional length then.
    double proportional = m_nMaxRange > 0 ? static_cast<double>(m_nPageRange) / m_nMaxRange * channel : 0.0;
    // Half an arrow is the floor for a zero or negative proportion. The comparison is done in
    // double, before the cast cuts off the fraction.
    int ratio = static_cast<int>(std::max(static_cast<double>(m_nArrowLen / 2), proportional));
    if (ratio >= kProportionalThumbMinimum) return ratio;
    // The fallback depends on the channel alone: a channel of 60 gives 15, one of 92 gives 42, and
    // from 150 up it stays at 100.
    return std::min(kShortThumbMaximum, std::max(kShortThumbMinimum, channel - 50));
}

// Recomputes m_rcBlock from m_rc, the ranges and the arrow length, so it has to run after a change
// to one of them. It sends no scroll event itself.
void CDuiScroll::PlaceThumb() {
    const int length = BarLength();
    // A bar that has no length yet (made before its rectangle) derives no page from it.
    if (m_nPageRange == 0 && length > 0) {
        m_nPageRange = length;
        // The derived page is at least about a tenth of the range: a bar of 200 with a range of
        // 5000 gets a page of 500 and not 200. The product is taken in 64 bits so that a long bar
        // cannot overflow it. The result is never 0, so later calls keep this page even if the
        // bar's length changes.
        if (m_nMaxRange > 10 * static_cast<int64_t>(length)) m_nPageRange = m_nMaxRange / 10;
        m_bAutoCalcRange = TRUE;
    }
    const int thumb = ThumbLength(length);
    const int channel = length - 2 * m_nArrowLen;
    const int lowest = BarStart() + m_nArrowLen;
    // The largest start allowed, half an arrow short of the far arrow, so that a thumb longer than
    // its channel cannot push its start onto that arrow.
    const int highest = BarEnd() - m_nArrowLen - m_nArrowLen / 2;
    double fraction = m_nMaxRange > 0 ? static_cast<double>(m_nCurrentPos) / m_nMaxRange : 0.0;
    // The position runs over the full range, not the range less a page. With a bar from 0 to 400,
    // arrows of 14 and a thumb of 100, position 500 of 1000 starts at 14 + 0.5 * 272 = 150, and
    // position 1000 starts at 286 and ends at the far arrow.
    double start = lowest + fraction * (channel - thumb);
    // The end limit is applied last and wins on a bar so short that the limits cross; std::clamp
    // would be undefined there.
    start = std::min(std::max(start, static_cast<double>(lowest)), static_cast<double>(highest));
    const int begin = static_cast<int>(start);
    if (m_bHorizontal) {
        m_rcBlock = CRect(begin, m_rc.top, begin + thumb, m_rc.bottom);
    } else {
        // The inset narrows the thumb across a vertical bar only, so the hit area shrinks with the
        // picture.
        m_rcBlock = CRect(m_rc.left + m_nThumbInset, begin, m_rc.right - m_nThumbInset, begin + thumb);
    }
    // A page equal to the range already hides the thumb, as there is nothing left to scroll.
    const BOOL visible = m_nPageRange < m_nMaxRange;
    if (visible != m_bShowScroll) {
        m_bShowScroll = visible;
        m_pControlUpImage->ShowControl(visible);
        m_pControlDownImage->ShowControl(visible);
    }
}

int CDuiScroll::OnPositionChanged(BOOL bNotify) {
    // The base goes first, so the thumb is placed from whatever position the model holds after its
    // notification.
    CDuiScrollBar::OnPositionChanged(bNotify);
    PlaceThumb();
    return m_nCurrentPos;
}

void CDuiScroll::SetControlRect(CRect rc) {
    m_rc = rc;
    // Needs the new m_rc, and must precede the arrow calls below, which read the m_bShowScroll it
    // settles.
    OnPositionChanged(TRUE);
    const int arrow = m_nArrowLen;
    CRect first = m_bHorizontal ? CRect(rc.left, rc.top, rc.left + arrow, rc.bottom)
                                : CRect(rc.left, rc.top, rc.right, rc.top + arrow);
    CRect second = m_bHorizontal ? CRect(rc.right - arrow, rc.top, rc.right, rc.bottom)
                                 : CRect(rc.left, rc.bottom - arrow, rc.right, rc.bottom);
    m_pControlUpImage->ShowControl(m_bShowScroll);
    m_pControlUpImage->SetRect(first);
    m_pControlDownImage->ShowControl(m_bShowScroll);
    m_pControlDownImage->SetRect(second);
}

// The reverse of PlaceThumb: the pixels are moved first and the position follows. Drags, channel
// clicks and arrow clicks all come through here, so they share the same limits and the same report
// to the parent.
int CDuiScroll::MoveThumb(int nDelta) {
    if (nDelta == 0) return 0;
    const int lowest = BarStart() + m_nArrowLen;
    const int highest = BarEnd() - m_nArrowLen;
    // Within the channel, and never the other way than asked (a thumb already past a limit stays).
    if (nDelta < 0) {
        nDelta = std::min(0, std::max(nDelta, lowest - ThumbStart()));
    } else {
        // With the thumb at 150 to 250 and the channel ending at 386, a request for 200 is cut to
        // 136.
        nDelta = std::max(0, std::min(nDelta, highest - ThumbEnd()));
    }
    if (nDelta == 0) return 0;

    if (m_bHorizontal) {
        m_rcBlock.OffsetRect(nDelta, 0);
    } else {
        m_rcBlock.OffsetRect(0, nDelta);
    }
    const int travel = BarLength() - 2 * m_nArrowLen - ThumbLength(BarLength());
    if (travel > 0) {
        // Undoes the formula in PlaceThumb: a start of 150 with a travel of 272 and a range of
        // 1000 gives 1000 * 136 / 272 = 500. The product needs 64 bits for large ranges. With no
        // travel the position stays as it is.
        int64_t pos = static_cast<int64_t>(m_nMaxRange) * (ThumbStart() - m_nArrowLen - BarStart()) / travel;
        // The bounds are ordered with min and max because a negative range would otherwise hand
        // std::clamp a low limit above the high one.
        m_nCurrentPos = static_cast<int>(std::clamp<int64_t>(pos, std::min(0, m_nMaxRange), std::max(0, m_nMaxRange)));
    }
    UpdateControl(TRUE, FALSE);
    // The thumb is not placed again from the truncated position, so it keeps the exact pixel
    // offset of the drag. The position is stored before the parent hears of it.
    SendParentMessage(DuiEvent(DuiEventKind::ScrollPosition, static_cast<WPARAM>(m_nCurrentPos), 0));
    return nDelta;
}

// ---- Messages ------------------------------------------------------------------------------------------

bool CDuiScroll::OnChildMessage(CControlBase* pSender, const DuiEvent& event) {
    if (!event.IsClick()) return true;
    if (pSender == m_pControlUpImage) {
        // The step is in pixels, so its effect on the position depends on the travel: 10 pixels
        // over a travel of 272 in a range of 1000 is about 36.
        MoveThumb(-m_nRowRange);
    } else if (pSender == m_pControlDownImage) {
        MoveThumb(m_nRowRange);
    }
    return true;
}

LRESULT CDuiScroll::OnControlUpdate(CRect, BOOL, CControlBase*) {
    InvalidateRect(&m_rc, TRUE);
    return 0;
}

LRESULT CDuiScroll::OnMessage(const DuiEvent&) { return 0; }

// ---- Mouse ---------------------------------------------------------------------------------------------

BOOL CDuiScroll::OnControlLButtonDown(UINT, CPoint point) {
    if (!m_bShowScroll || m_bIsDisable) return FALSE;
    if (m_rcBlock.PtInRect(point)) {
        const int old = m_enThumbState;
        m_enThumbState = kThumbDragging;
        m_nDownTop = Along(point);
        // The capture ties the drag to this bar until OnControlLButtonUp releases it.
        if (CDlgBase* dialog = GetParentDialog(FALSE)) dialog->SetCapturedControl(this);
        if (old != m_enThumbState) UpdateControl(TRUE, FALSE);
        return TRUE;
    }
    // The range is a divisor below, so a value of 0 or less ends the click here.
    if (!m_rc.PtInRect(point) || m_nMaxRange <= 0) return FALSE;
    const int channel = BarLength() - 2 * m_nArrowLen;
    // The page converted to pixels of the channel: 372 * 200 / 1000 moves the thumb by 74.
    int page = static_cast<int>(static_cast<int64_t>(channel) * m_nPageRange / m_nMaxRange);
    // The side of the thumb that was clicked gives the direction. The result is FALSE when the
    // thumb already stands at that limit.
    return MoveThumb(Along(point) < ThumbStart() ? -page : page) != 0;
}

BOOL CDuiScroll::OnControlMouseMove(UINT nFlags, CPoint point) {
    if (!m_bShowScroll || m_bIsDisable) return FALSE;
    if (m_enThumbState == kThumbDragging) {
        // The anchor advances by the distance applied, not the distance asked. If the pointer goes
        // from 200 to 400 but only 136 pixels are free, the anchor becomes 336, and the thumb
        // turns back only once the pointer is below 336 again.
        m_nDownTop += MoveThumb(Along(point) - m_nDownTop);
        return TRUE;
    }
    // A press that began in another control keeps the bar's look as it is.
    if ((nFlags & MK_LBUTTON) && !m_bMouseDown) return FALSE;
    const int oldState = m_enThumbState;
    const BOOL oldHover = m_bHover;
    if (m_rc.PtInRect(point)) {
        m_bHover = TRUE;
        // Hover covers the whole bar and brings up the channel, while the hot look needs the
        // pointer on the thumb itself.
        m_enThumbState = m_rcBlock.PtInRect(point) ? kThumbHot : kThumbNormal;
    } else {
        m_bHover = FALSE;
        m_enThumbState = kThumbNormal;
    }
    // Without a change in either state there is nothing to redraw, provided m_bUpdate is still
    // set.
    if (oldState == m_enThumbState && oldHover == m_bHover && m_bUpdate) return FALSE;
    SetUpdate(FALSE);
    UpdateControl(FALSE, FALSE);
    InvalidateRect(&m_rc, TRUE);
    return TRUE;
}

BOOL CDuiScroll::OnControlLButtonUp(UINT, CPoint point) {
    // The capture ends whatever the bar's state, so the dialog never keeps a stale drag.
    if (CDlgBase* dialog = GetParentDialog(FALSE)) {
        if (dialog->GetCapturedControl() == this) dialog->SetCapturedControl(nullptr);
    }
    if (m_bIsDisable) return FALSE;
    // Only resets the anchor; whether a drag is running is decided by m_enThumbState, which the
    // next lines take out of dragging.
    m_nDownTop = -1;
    const int old = m_enThumbState;
    m_enThumbState = m_rcBlock.PtInRect(point) ? kThumbHot : kThumbNormal;
    if (old == m_enThumbState) return FALSE;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// ---- Drawing -------------------------------------------------------------------------------------------

void CDuiScroll::DrawPart(Gdiplus::Graphics& graphics, int nLook, const CRect& rcPart) {
    Gdiplus::Image* image = m_pImage.get();
    const int fw = m_sizeImage.cx;
    const int fh = m_sizeImage.cy;
    // A cell size of 0 means that no usable bar image was taken, and nothing is drawn.
    if (!image || fw <= 0 || fh <= 0 || rcPart.IsRectEmpty()) return;
    if (m_bHorizontal) {
        const int y = nLook * fh;
        CRect left(rcPart.left, rcPart.top, rcPart.left + fw, rcPart.bottom);
        CRect right(rcPart.right - fw, rcPart.top, rcPart.right, rcPart.bottom);
        CRect middle(left.right, rcPart.top, right.left, rcPart.bottom);
        DrawImageFrame(graphics, image, left, 0, y, fw, fh, kCapBorder);
        DrawImageFrame(graphics, image, middle, fw, y, fw, fh, kCapBorder);
        DrawImageFrame(graphics, image, right, 2 * fw, y, fw, fh, kCapBorder);
    } else {
        // The look picks the column and the part picks the row. With cells of 16 by 20, a thumb
        // 100 long gets caps of 20 from rows 0 and 40 and a middle of 60 stretched from row 20.
        const int x = nLook * fw;
        CRect top(rcPart.left, rcPart.top, rcPart.right, rcPart.top + fh);
        CRect bottom(rcPart.left, rcPart.bottom - fh, rcPart.right, rcPart.bottom);
        CRect middle(rcPart.left, top.bottom, rcPart.right, bottom.top);
        DrawImageFrame(graphics, image, top, x, 0, fw, fh, kCapBorder);
        DrawImageFrame(graphics, image, middle, x, fh, fw, fh, kCapBorder);
        DrawImageFrame(graphics, image, bottom, x, 2 * fh, fw, fh, kCapBorder);
    }
}

void CDuiScroll::DrawControl(CDC& dc, CRect) {
    DrawOverBackground(*this, dc, m_memDC, [&](int width, int height) {
        // A hidden thumb leaves just the background.
        if (!m_bShowScroll) return;
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        if (m_bHover) {
            CRect channel(0, 0, width, height);
            if (m_bHorizontal) {
                channel.DeflateRect(m_nArrowLen, 0);
            } else {
                channel.DeflateRect(0, m_nArrowLen);
            }
            DrawPart(graphics, 0, channel);
        }
        CRect thumb = m_rcBlock;
        // m_rcBlock shares the coordinates of m_rc, but the memory bitmap starts at 0, 0.
        thumb.OffsetRect(-m_rc.left, -m_rc.top);
        // Look 0 is the channel, so the thumb states 0, 1 and 2 use looks 1, 2 and 3.
        DrawPart(graphics, m_enThumbState + 1, thumb);
    });
}
