/*
 * Draws three market views: a line chart with markers that scrolls sideways, a bubble chart of win
 * rate against wins, and a title panel that scrolls in step with another pane. In the line chart
 * SetControlRect turns values into stored positions and decides whether the bar shows, and drawing
 * then shifts those positions by the scroll offset. The bubble chart works its positions out anew
 * at each drawing. Both scale values through ShareOfRange. The five-day pane copies its bar
 * position to the title's bar, and the title draws its children into a bitmap and copies out the
 * part scrolled into view.
 */
#include "shell/MarketPanels.h"

#include <algorithm>
#include <cmath>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"

namespace {

constexpr Gdiplus::ARGB kGridColor = 0xFF1A2125;
constexpr Gdiplus::ARGB kTextColor = 0xFFA3AEB2;
constexpr Gdiplus::ARGB kHighlightColor = 0xFFFFB600;
constexpr Gdiplus::ARGB kBuyColor = 0xFFFF0000;
constexpr Gdiplus::ARGB kSellColor = 0xFF00C800;
constexpr Gdiplus::ARGB kAxisColor = 0xFF596166;
constexpr Gdiplus::ARGB kFiftyLineColor = 0xFFE1E1E1;
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
// The alpha 0x66 is 40 percent opacity (102 of 255), so bubbles that overlap still show through
// one another.
constexpr Gdiplus::ARGB kBubbleAbove = 0x66AF0000;
constexpr Gdiplus::ARGB kBubbleBelow = 0x66005900;
constexpr Gdiplus::ARGB kBubbleEven = 0x66FFB600;

// The chart's margins: the value labels' column at the right, the x-axis labels' row at the bottom.
constexpr int kValueColumn = 40;
constexpr int kPlotTop = 3;
constexpr int kLabelRow = 35;
// This must stay the sum of kPlotTop and kLabelRow (3 + 35), so that the top plus GetPlotHeight
// gives GetBottomLine.
constexpr int kPlotMargin = 38;

// The win-rate chart's plot: its left edge and top, and what its size leaves for the axes.
constexpr int kPlotLeft = 53;
constexpr int kPlotTopWinRate = 6;
// Of the 42 pixels 6 lie above the plot and 36 below it; of the 69 in the width 53 lie left of it
// and 16 right.
constexpr int kPlotHeightMargin = 42;
constexpr int kPlotWidthMargin = 69;

Gdiplus::StringFormat TextFormat(Gdiplus::StringAlignment across, Gdiplus::StringAlignment down) {
    Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    format.SetAlignment(across);
    format.SetLineAlignment(down);
    return format;
}

// Text placed around a point: the format's alignments say which side of it the text lies on.
void DrawTextAt(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font, float x, float y,
                const Gdiplus::StringFormat& format, Gdiplus::ARGB color) {
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    graphics.DrawString(reinterpret_cast<const WCHAR*>(text.GetString()), text.GetLength(), &font,
                        Gdiplus::RectF(x, y, 0, 0), &format, &brush);
}

Gdiplus::RectF MeasureText(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font) {
    Gdiplus::StringFormat format = TextFormat(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear);
    Gdiplus::RectF box;
    graphics.MeasureString(reinterpret_cast<const WCHAR*>(text.GetString()), text.GetLength(), &font,
                           Gdiplus::PointF(0, 0), &format, &box);
    return box;
}

bool Overlaps(const Gdiplus::RectF& a, const Gdiplus::RectF& b) {
    // The comparisons are strict, so boxes that merely touch, such as 0 to 40 and 40 to 80, do not
    // overlap.
    return a.X < b.GetRight() && b.X < a.GetRight() && a.Y < b.GetBottom() && b.Y < a.GetBottom();
}

void FillCircle(Gdiplus::Graphics& graphics, float x, float y, float radius, Gdiplus::ARGB color) {
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    graphics.FillEllipse(&brush, x - radius, y - radius, radius * 2, radius * 2);
}

// A value's share of a range from its minimum; 0.5 (the middle) when the range is empty or not a
// number, so that equal bounds place every value at half height instead of dividing by zero.
double ShareOfRange(double value, double minimum, double maximum) {
    const double span = maximum - minimum;
    // The share is not clamped: between 10 and 20 the value 15 gives 0.5, but 25 gives 1.5.
    // Dividing before the test relies on floating point, where a zero span yields infinity or NaN
    // rather than a trap.
    const double share = (value - minimum) / span;
    if (span == 0 || !std::isfinite(share)) return 0.5;
    return share;
}

}  // namespace

// ---- Trade-strategy history ------------------------------------------------------------------------

CDuiTradeStrategyBuySellHistory::CDuiTradeStrategyBuySellHistory(HWND hWnd, CDuiObject* pParent)
    : CDuiPanel(hWnd, pParent) {}

CDuiTradeStrategyBuySellHistory::~CDuiTradeStrategyBuySellHistory() = default;

HRESULT CDuiTradeStrategyBuySellHistory::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    // The base class is asked first; only a name it refuses with a negative result reaches the
    // table below.
    HRESULT hr = CDuiPanel::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiTradeStrategyBuySellHistory>;
    static constexpr A::Row kRows[] = {
        A::Custom(u"data_space",
                  [](CDuiTradeStrategyBuySellHistory& panel, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      panel.m_fXStep = static_cast<float>(wtof16(value));
                      return loading;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiTradeStrategyBuySellHistory::LoadChildControls(CRect rc, DuiXmlNode node) {
    BOOL result = CDuiPanel::LoadChildControls(rc, node);
    // These settings follow the base call so that they replace whatever loading the children set
    // for them.
    m_nScroll = 1;
    SetAttribute(u"normal_scroll_skin", u"1", TRUE);
    SetAttribute(u"font", u"default", TRUE);
    return result;
}

int CDuiTradeStrategyBuySellHistory::GetPlotHeight() const {
    const CDuiScrollBar* bar = GetHScrollBar();
    // A control 300 high has a plot of 262; a visible bar with a scroll width of 8 leaves 254.
    return m_rc.Height() - kPlotMargin - (bar->GetVisible() ? m_nScrollWidth : 0);
}

int CDuiTradeStrategyBuySellHistory::GetBottomLine() const {
    const CDuiScrollBar* bar = GetHScrollBar();
    return m_rc.Height() - kLabelRow - (bar->GetVisible() ? m_nScrollWidth : 0);
}

// Spreads the points over the width left of the value column when each gets more than one pixel,
// and otherwise uses a step of 2 and lets the chart scroll. At width 440, 100 points get a step of
// 4 and a chart of 400 without a bar; 500 points get a chart of 1000 with one. The step worked out
// here replaces the one set before.
void CDuiTradeStrategyBuySellHistory::SetControlRect(CRect rc) {
    CDuiPanel::SetControlRect(rc);
    const int width = rc.Width();
    const size_t count = m_vecPoints.size();
    if (count > 0 && width - kValueColumn > static_cast<int>(count)) {
        m_fXStep = static_cast<float>(width - kValueColumn) / static_cast<float>(count);
    } else {
        m_fXStep = 2.0f;
    }
    m_nChartWidth = static_cast<int>(std::ceil(static_cast<double>(count) * m_fXStep));
    CDuiScrollBar* bar = GetHScrollBar();
    // The bar's visibility must be settled before GetPlotHeight is called below, because a visible
    // bar takes its height from the plot.
    bar->SetVisible(width < m_nChartWidth);
    bar->SetMaxRange(m_nChartWidth);

    const double plot = GetPlotHeight();
    m_vecPlotPoints.clear();
    m_vecPlotPoints.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Screen y grows downwards, so the share is subtracted: with a plot of 262 the maximum
        // lands at 3 and the minimum at 265, the bottom line. Positions keep the index of their
        // value, which the markers rely on.
        const double y = plot - ShareOfRange(m_vecPoints[i].value, m_dMinimum, m_dMaximum) * plot + kPlotTop;
        m_vecPlotPoints.emplace_back(static_cast<float>(static_cast<double>(i) * m_fXStep), static_cast<float>(y));
    }
}

int CDuiTradeStrategyBuySellHistory::GetHScrollOffset() {
    const CDuiScrollBar* bar = GetHScrollBar();
    if (bar->m_nMaxRange <= 0 || m_rc.Width() >= m_nChartWidth) return 0;
    // The extra 50 pixels bring the chart's end out from under the value column: for a chart of
    // 1000 in a width of 440, the last position gives an offset of 610, so the chart ends at 390,
    // inside the 400 visible columns. The product is formed in 64 bits so that long charts do not
    // overflow.
    return static_cast<int>(static_cast<long long>(m_nChartWidth - m_rc.Width() + 50) * bar->m_nCurrentPos /
                            bar->m_nMaxRange);
}

BOOL CDuiTradeStrategyBuySellHistory::OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) {
    // A chart narrower than the control has nothing to scroll, so the event is declined without
    // asking the base class.
    if (m_nChartWidth < m_rc.Width()) return FALSE;
    CDuiScrollBar* bar = GetHScrollBar();
    const BOOL moved = bar->ScrollRows(nFlags == 1 ? 1 : -1);
    if (moved) {
        UpdateControl(TRUE, FALSE);
        bar->UpdateControl(TRUE, FALSE);
    }
    // The base call stands first in the condition so that it runs even when the bar has already
    // moved.
    return CDuiPanel::OnControlScroll(bVertical, nFlags, point, nDelta) || moved;
}

void CDuiTradeStrategyBuySellHistory::OnScrollPosChanged(int nPos) {
    CDuiPanel::OnScrollPosChanged(nPos);
    // A repaint is enough, since drawing reads the offset from the bar again.
    UpdateControl(TRUE, FALSE);
}

// Draws the chart into a bitmap that starts as a copy of the background, draws the bars straight
// to the target, copies the chart over without the value column, and writes the value labels last.
// Chart coordinates are relative to the control; the labels and bars use those of the window.
BOOL CDuiTradeStrategyBuySellHistory::DrawSubControls(CDC& dc, CRect) {
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    if (width <= 0 || height <= 0) return TRUE;
    const int hbar = GetHScrollBar()->GetVisible() ? m_nScrollWidth : 0;
    const float bottom = static_cast<float>(GetBottomLine());
    const float chart = static_cast<float>(m_nChartWidth);
    const float offset = static_cast<float>(GetHScrollOffset());

    CDC memDC;
    CBitmap bitmap;
    if (!memDC.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, width, height)) return TRUE;
    HBITMAP oldBitmap = memDC.SelectObject(&bitmap);
    memDC.BitBlt(0, 0, width, height, &dc, m_rc.left, m_rc.top, SRCCOPY);
    {
        // The enclosing block ends this object before the bitmap is copied and deselected, because
        // GDI+ may hold back drawing until its Graphics is flushed or destroyed.
        Gdiplus::Graphics graphics(memDC.GetSafeHdc());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        graphics.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        // The chart part is drawn scrolled across by the offset.
        auto X = [offset](float x) { return x - offset; };

        Gdiplus::Pen grid{Gdiplus::Color(kGridColor), 1.0f};
        graphics.DrawLine(&grid, X(0), static_cast<float>(kPlotTop), X(chart), static_cast<float>(kPlotTop));
        graphics.DrawLine(&grid, X(0), bottom, X(chart), bottom);
        graphics.DrawLine(&grid, X(chart - 1), static_cast<float>(kPlotTop), X(chart - 1), bottom);
        for (int k = 1; k <= 4; ++k) {
            // Quarters of the plot: with the bottom at 265 the lines fall at 68.5, 134, 199.5 and
            // 265, the last on the bottom line itself.
            const float y = kPlotTop + k * (bottom - kPlotTop) / 4;
            graphics.DrawLine(&grid, X(0), y, X(chart), y);
        }

        Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
        const Gdiplus::StringFormat nearFormat = TextFormat(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear);
        const Gdiplus::StringFormat centred =
            TextFormat(Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentCenter);
        Gdiplus::RectF lastBox;
        bool haveLast = false;
        for (const TradeStrategyLabel& label : m_vecLabels) {
            const float x = static_cast<float>(label.index) * m_fXStep;
            // The vertical line is drawn before the overlap test, so a label left out for lack of
            // room still keeps its line.
            graphics.DrawLine(&grid, X(x), static_cast<float>(kPlotTop), X(x), bottom);
            const CString text = m_bLabelPrefix ? label.prefix + label.text : label.text;
            Gdiplus::RectF box = MeasureText(graphics, text, font);
            // The label of the first point starts at the left edge instead of being centred on it,
            // where half of it would be cut off.
            if (label.index == 0) {
                box.X = x;
                box.Y = bottom + (kLabelRow - box.Height) / 2;
                lastBox = box;
                haveLast = true;
                DrawTextAt(graphics, text, font, X(box.X), box.Y, nearFormat, kTextColor);
                continue;
            }
            box.X = x - box.Width / 2;
            box.Y = bottom + 17 - box.Height / 2;
            // Labels are expected in order of index, as the test looks at the last drawn one
            // alone; a skipped label does not become the new reference.
            if (haveLast && Overlaps(box, lastBox)) continue;
            lastBox = box;
            haveLast = true;
            // A label running past the chart's end is moved left: at x 990 with a width of 40 and
            // a chart of 1000 it overruns by 10, and its centre becomes 981.
            const float centreX = box.GetRight() > chart ? x - (box.GetRight() - chart - 1) : x;
            DrawTextAt(graphics, text, font, X(centreX), bottom + 17, centred, kTextColor);
        }

        // A line needs two points; a single value draws none, though a marker on it still shows.
        if (m_vecPlotPoints.size() >= 2) {
            // The shift is applied to a copy, since the stored positions must stay unscrolled for
            // the next drawing.
            std::vector<Gdiplus::PointF> line = m_vecPlotPoints;
            for (Gdiplus::PointF& p : line) p.X = X(p.X);
            Gdiplus::Pen pen{Gdiplus::Color(kTextColor), 1.0f};
            graphics.DrawLines(&pen, line.data(), static_cast<INT>(line.size()));
        }

        for (const auto& [key, marker] : m_mapMarkers) {
            // A marker may name a point that is not there, so its index is checked at both ends
            // before use.
            if (marker.index < 0 || static_cast<size_t>(marker.index) >= m_vecPlotPoints.size()) continue;
            const Gdiplus::PointF& p = m_vecPlotPoints[static_cast<size_t>(marker.index)];
            // The highlight wins over the kind. A marker that is neither highlighted nor of kind 0
            // or 1 is not drawn.
            if (!m_strHighlightKey.empty() && key == m_strHighlightKey) {
                FillCircle(graphics, X(p.X), p.Y, 4, kHighlightColor);
            } else if (marker.kind == 0) {
                FillCircle(graphics, X(p.X), p.Y, 3, kBuyColor);
            } else if (marker.kind == 1) {
                FillCircle(graphics, X(p.X), p.Y, 3, kSellColor);
            }
        }
    }
    GetVScrollBar()->Draw(dc, GetVScrollBar()->GetRect());
    GetHScrollBar()->Draw(dc, GetHScrollBar()->GetRect());
    m_nVirtualTop = GetVScrollOffset();
    m_nVirtualLeft = GetHScrollOffset();
    // The copy leaves out the value column and the strip of the horizontal bar, which was drawn
    // before it and would be covered. In a control narrower than the column the width becomes 0.
    dc.BitBlt(m_rc.left, m_rc.top, std::max(0, width - kValueColumn), height - hbar, &memDC, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back before the locals are destroyed.
    memDC.SelectObject(oldBitmap);

    // The value labels stand still at the right while the chart scrolls.
    Gdiplus::Graphics target(dc.GetSafeHdc());
    target.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    const Gdiplus::StringFormat centred = TextFormat(Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentCenter);
    // Whole pixels are used here: at height 300 without a bar the step is 65, so labels fall at 3,
    // 68, 133 and so on, counted from the top.
    const int step = (height - hbar - kPlotMargin) / 4;
    for (size_t i = 0; i < m_vecYLabels.size(); ++i) {
        DrawTextAt(target, m_vecYLabels[i], font, static_cast<float>(m_rc.right - 20),
                   static_cast<float>(m_rc.top + kPlotTop + static_cast<int>(i) * step), centred, kTextColor);
    }
    return TRUE;
}

// ---- Win-rate bubbles ------------------------------------------------------------------------------

CMainForceInvestPreferWinRate::CMainForceInvestPreferWinRate(HWND hWnd, CDuiObject* pParent)
    : CControlBaseFont(hWnd, pParent) {}

CMainForceInvestPreferWinRate::~CMainForceInvestPreferWinRate() = default;

void CMainForceInvestPreferWinRate::SetRect(CRect rect) {
    CControlBaseFont::SetRect(rect);
    const int width = rect.Width();
    // The first width other than 0 becomes the reference and leaves the scale as it was. Later
    // widths are measured against it: 400 followed by 600 gives a scale of 1.5.
    if (m_nBaseWidth == 0) {
        m_nBaseWidth = width;
    } else {
        m_fScale = static_cast<float>(width) / static_cast<float>(m_nBaseWidth);
    }
}

float CMainForceInvestPreferWinRate::PercentY(double percent, int plotHeight) const {
    // The share is turned round because y grows downwards: 75 on a range of 0 to 100 in a plot 200
    // high gives 0.25 * 200 + 6 = 56.
    return static_cast<float>((1 - ShareOfRange(percent, m_nYMinimum, m_nYMaximum)) * plotHeight + kPlotTopWinRate);
}

Gdiplus::PointF CMainForceInvestPreferWinRate::BubbleCentre(const WinRateItem& item) const {
    const int plotHeight = m_rc.Height() - kPlotHeightMargin;
    const int plotWidth = m_rc.Width() - kPlotWidthMargin;
    float x = kPlotLeft;
    // With no span the bubble stays on the left axis, which also avoids dividing by zero.
    // Otherwise, in a plot 400 wide, 5 wins with a minimum of 1 and a span of 8 give 4 / 8 * 400 +
    // 53 = 253.
    if (m_nXSpan != 0) {
        x = static_cast<float>(static_cast<double>(item.wins - m_nXMinimum) / m_nXSpan * plotWidth + kPlotLeft);
    }
    float y = static_cast<float>(kPlotTopWinRate + plotHeight);
    // A maximum of 0 keeps the bubble on the bottom axis; without this test a range of 0 to 0
    // would put it at half height.
    if (m_nYMaximum != 0) y = PercentY(item.winRate, plotHeight);
    return Gdiplus::PointF(x, y);
}

float CMainForceInvestPreferWinRate::BubbleRadius(const WinRateItem& item) const {
    // Equal sizes all get the largest radius. Otherwise the radius runs from 24 to 60 before
    // scaling: a size of 15 between 10 and 20 gives 42, or 63 at a scale of 1.5.
    if (m_fSizeMaximum == m_fSizeMinimum) return 60 * m_fScale;
    const double share = ShareOfRange(item.size, m_fSizeMinimum, m_fSizeMaximum);
    return static_cast<float>((share * 36 + 24) * m_fScale);
}

bool CMainForceInvestPreferWinRate::FiftyLine(float& y) const {
    // Both comparisons are strict, so a range that starts or ends at 50 gets no line; `y` is then
    // left untouched.
    if (!(m_nYMinimum < 50 && m_nYMaximum > 50)) return false;
    y = PercentY(50, m_rc.Height() - kPlotHeightMargin);
    return true;
}

// Paints in layers: axes and their names, the 50 percent line, the ticks, the bubbles, and last
// the labels, so that no bubble covers a label.
void CMainForceInvestPreferWinRate::DrawControl(CDC& dc, CRect) {
    DrawOverBackground(*this, dc, m_memDC, [&](int width, int height) {
        const int plotHeight = height - kPlotHeightMargin;
        const int plotWidth = width - kPlotWidthMargin;
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
        const Gdiplus::StringFormat own =
            TextFormat(DuiHorizontalAlignment(m_uAlignment), DuiVerticalAlignment(m_uVAlignment));
        const Gdiplus::StringFormat right =
            TextFormat(Gdiplus::StringAlignmentFar, DuiVerticalAlignment(m_uVAlignment));
        const Gdiplus::StringFormat centred =
            TextFormat(Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentCenter);

        DrawTextAt(graphics, u"勝率", font, 17, 0, own, kWhite);
        Gdiplus::Pen axis{Gdiplus::Color(kAxisColor), 1.0f};
        graphics.DrawLine(&axis, kPlotLeft, kPlotTopWinRate, kPlotLeft, kPlotTopWinRate + plotHeight);
        graphics.DrawLine(&axis, kPlotLeft, kPlotTopWinRate + plotHeight, kPlotLeft + plotWidth,
                          kPlotTopWinRate + plotHeight);
        DrawTextAt(graphics, u"贏家次數", font, static_cast<float>(kPlotLeft + plotWidth),
                   static_cast<float>(kPlotTopWinRate + plotHeight + 6), right, kWhite);

        float fifty = 0;
        if (FiftyLine(fifty)) {
            DrawTextAt(graphics, u"50%", font, 29, fifty, centred, kTextColor);
            Gdiplus::Pen dashed{Gdiplus::Color(kFiftyLineColor), 1.0f};
            dashed.SetDashStyle(Gdiplus::DashStyleDash);
            const int y = static_cast<int>(fifty);
            graphics.DrawLine(&dashed, kPlotLeft, y, kPlotLeft + plotWidth, y);
        }
        for (int tick : m_setYTicks) {
            CString text;
            text.Format(u"%d%%", tick);
            DrawTextAt(graphics, text, font, 29, PercentY(tick, plotHeight), centred, kTextColor);
        }

        struct Label {
            CString text;
            float radius;
            Gdiplus::PointF centre;
        };
        std::vector<Label> labels;
        for (const WinRateItem* item : m_vecItems) {
            if (!item) continue;
            const Gdiplus::PointF centre = BubbleCentre(*item);
            const float radius = BubbleRadius(*item);
            // Exactly 50 has a colour of its own, so it counts neither as above nor as below.
            const Gdiplus::ARGB color = item->winRate > 50   ? kBubbleAbove
                                        : item->winRate < 50 ? kBubbleBelow
                                                             : kBubbleEven;
            FillCircle(graphics, centre.X, centre.Y, radius, color);
            // Labels are gathered here and drawn after the loop, when the last bubble is down.
            labels.push_back({item->label, radius, centre});
        }
        // The labels of smaller bubbles lie on top.
        std::stable_sort(labels.begin(), labels.end(),
                         [](const Label& a, const Label& b) { return a.radius > b.radius; });
        // The stable sort keeps bubbles of equal radius in item order, so the later item's label
        // lies on top.
        for (const Label& label : labels)
            DrawTextAt(graphics, label.text, font, label.centre.X, label.centre.Y, centred, kWhite);
    });
}

// ---- Five-day view -----------------------------------------------------------------------------------

CMainForce5DaysTitle::CMainForce5DaysTitle(HWND hWnd, CDuiObject* pParent) : CDuiPanel(hWnd, pParent) {}

CMainForce5DaysTitle::~CMainForce5DaysTitle() = default;

BOOL CMainForce5DaysTitle::DrawSubControls(CDC& dc, CRect rcUpdate) {
    const bool dragOver = IsPageDragOver();
    const int dx = GetHScrollOffset();
    // Without a sideways offset or a page dragged over it, the panel needs nothing special and the
    // base class draws it.
    if (!dragOver && dx == 0) return CDuiPanel::DrawSubControls(dc, rcUpdate);

    const int dy = GetVScrollOffset();
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    const int vbar = GetVScrollBar()->GetVisible() ? m_nScrollWidth : 0;
    // Children draw at their unscrolled window coordinates, so the bitmap must reach from the
    // window's origin to the end of the content: a left edge of 10 and a virtual width of 900 need
    // 910.
    const int bitmapWidth = m_rc.left + std::max(width, m_nVirtualWidth);
    const int bitmapHeight = m_rc.top + std::max(height, m_nVirtualHeight);
    const int visibleWidth = width - vbar;
    CDC memDC;
    CBitmap bitmap;
    if (visibleWidth <= 0 || height <= 0 || !memDC.CreateCompatibleDC(&dc) ||
        !bitmap.CreateCompatibleBitmap(&dc, bitmapWidth, bitmapHeight)) {
        return CDuiPanel::DrawSubControls(dc, rcUpdate);
    }
    HBITMAP oldBitmap = memDC.SelectObject(&bitmap);
    // The background is placed where the final copy will read it. With a left edge of 10 and dx
    // 100 both use 110, so a child at 150 appears at 50.
    memDC.BitBlt(m_rc.left + dx, m_rc.top + dy, visibleWidth, height, &dc, m_rc.left, m_rc.top, SRCCOPY);
    CRect rcContent = rcUpdate;
    // The update area is moved into content coordinates too, to match those the children use.
    rcContent.OffsetRect(dx, dy);
    const bool moved = dy != m_nVirtualTop;
    for (const auto& child : m_vecControl) {
        CControlBase* control = child.get();
        // The bars stay out of the bitmap because they must not move with the content.
        if (control == GetVScrollBar() || control == GetHScrollBar() || !control->IsControlVisible()) continue;
        if (moved) control->SetUpdate(FALSE);
        control->Draw(memDC, rcContent);
    }
    m_nVirtualTop = dy;
    m_nVirtualLeft = dx;
    dc.BitBlt(m_rc.left, m_rc.top, visibleWidth, height, &memDC, m_rc.left + dx, m_rc.top + dy, SRCCOPY);
    memDC.SelectObject(oldBitmap);
    // The frame is drawn after the copy and straight to the target, so it lies on top and does not
    // scroll.
    if (dragOver) DrawPaneDropFrame(dc, m_rc);
    return TRUE;
}

CMainForce5DaysPanel::CMainForce5DaysPanel(HWND hWnd, CDuiObject* pParent) : CSliderPane(hWnd, pParent) {}

CMainForce5DaysPanel::~CMainForce5DaysPanel() = default;

bool CMainForce5DaysPanel::OnChildMessage(CControlBase* pSender, const DuiEvent& event) {
    CMainForce5DaysTitle* title = m_title.Get();
    if (title && pSender == GetHScrollBar() && event.Is(DuiEventKind::ScrollPosition)) {
        // The bar position is copied, not the pixel offset; the title works out its own offset
        // from it when it draws.
        title->GetHScrollBar()->SetCurPos(GetHScrollBar()->m_nCurrentPos);
        title->UpdateControl(TRUE, FALSE);
    }
    // The event goes on to the base class in either case, so the pane's own handling of its bar is
    // kept.
    return CSliderPane::OnChildMessage(pSender, event);
}
