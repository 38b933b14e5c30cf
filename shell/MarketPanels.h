// The market panels: controls that turn market analyses given to them into pictures. None fetches
// anything: the code that owns the view fills their public data and asks for a new layout.
//
// - CDuiTradeStrategyBuySellHistory ("tradestrategy_buysell_history"): a trading strategy's price line
//   with its buy and sell marks, x-axis labels under it and value labels at its right; it scrolls
//   across when the points do not fit.
// - CMainForceInvestPreferWinRate ("main_force_invest_prefer_win_rate"): a bubble chart of the main
//   force's investments, win rate against number of wins, bubble size by amount.
// - CMainForce5DaysTitle ("main_force_5_days_title") and CMainForce5DaysPanel
//   ("main_force_5_days_panel"): the five-day view, a title row that scrolls across with the item
//   pane below it.
//
// Value ranges given with equal bounds never divide by zero: the values are then drawn at the middle of
// the range's height.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dui/core/DuiObjectRef.h"
#include "dui/core/DuiPanel.h"
#include "shell/SliderPane.h"

// One price of the strategy's history, in time order.
struct TradeStrategyPoint {
    uint64_t reserved = 0;  // the filling code's own
    std::string time;       // the filling code's own
    double value = 0;
};

// One x-axis label at a point of the history.
struct TradeStrategyLabel {
    CString prefix;  // drawn before the text when the label prefix flag is set
    int reserved = 0;
    CString text;
    int index = 0;  // the point it stands under
};

// A mark on the line: kind 0 is drawn red, 1 green, other kinds not at all.
struct TradeStrategyMarker {
    int index = 0;
    int kind = 0;
};

class CDuiTradeStrategyBuySellHistory : public CDuiPanel {
    DUI_DECLARE_CLASS(u"tradestrategy_buysell_history", CDuiPanel)

public:
    CDuiTradeStrategyBuySellHistory(HWND hWnd, CDuiObject* pParent);
    ~CDuiTradeStrategyBuySellHistory() override;

    // "data_space": the x step until the first layout.
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    BOOL DrawSubControls(CDC& dc, CRect rcUpdate) override;
    // The panel's layout, then the chart's: x step, chart width, scroll bar and the plot points. The
    // filling code calls it (with the same rect) after it changed the data.
    void SetControlRect(CRect rc) override;
    // The wheel moves the chart across by one row while it is wider than the control.
    BOOL OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) override;
    // The chart repaints when its scroll bar moved.
    void OnScrollPosChanged(int nPos) override;
    // Scrolling on, the normal scroll bar pictures and the default font.
    BOOL LoadChildControls(CRect rc, DuiXmlNode node) override;
    // How far the chart is scrolled across, in pixels.
    int GetHScrollOffset() override;

    int GetChartWidth() const { return m_nChartWidth; }
    // The top of the value range's height and its bottom line (control coordinates).
    int GetPlotHeight() const;
    int GetBottomLine() const;

    // ---- What the filling code sets ----
    float m_fXStep = 2.0f;
    std::vector<TradeStrategyPoint> m_vecPoints;
    std::vector<TradeStrategyLabel> m_vecLabels;
    bool m_bLabelPrefix = false;
    double m_dMaximum = 0;
    double m_dMinimum = 0;
    std::vector<CString> m_vecYLabels;             // top first
    std::vector<Gdiplus::PointF> m_vecPlotPoints;  // made by the layout, control coordinates
    std::map<std::string, TradeStrategyMarker> m_mapMarkers;
    std::string m_strHighlightKey;

private:
    int m_nChartWidth = 0;  // ceil(point count * x step)
};

// One bubble of the win-rate chart.
struct WinRateItem {
    CString label;
    int winRate = 0;  // percent
    int wins = 0;     // the x value
    float size = 0;
};

class CMainForceInvestPreferWinRate : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"main_force_invest_prefer_win_rate", CControlBaseFont)

public:
    CMainForceInvestPreferWinRate(HWND hWnd, CDuiObject* pParent);
    ~CMainForceInvestPreferWinRate() override;

    // The first width the control gets is its base width; later widths scale the bubbles.
    void SetRect(CRect rect) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;

    // Where the chart puts a bubble and how large, for the current data and size (control coordinates).
    Gdiplus::PointF BubbleCentre(const WinRateItem& item) const;
    float BubbleRadius(const WinRateItem& item) const;
    // The height of the 50% line, when the range holds 50 inside it.
    bool FiftyLine(float& y) const;

    // ---- What the filling code sets ----
    std::vector<WinRateItem*> m_vecItems;     // not owned
    std::vector<WinRateItem*> m_vecReserved;  // the filling code's own; not read
    int m_nXMinimum = 0;
    int m_nXSpan = 0;
    int m_nBaseWidth = 0;
    float m_fSizeMaximum = 0;
    float m_fSizeMinimum = 0;
    int m_nYMinimum = 0;
    int m_nYMaximum = 0;
    float m_fScale = 1.0f;
    int m_nReserved = 1;        // the filling code's own; not read
    std::set<int> m_setYTicks;  // percents labelled on the value axis

private:
    // The height of a percent on the plot (P the plot height).
    float PercentY(double percent, int plotHeight) const;
};

class CMainForce5DaysTitle : public CDuiPanel {
    DUI_DECLARE_CLASS(u"main_force_5_days_title", CDuiPanel)

public:
    CMainForce5DaysTitle(HWND hWnd, CDuiObject* pParent);
    ~CMainForce5DaysTitle() override;

    // Drawn as a panel until it is scrolled across; then its children are drawn shifted by its
    // offsets. It draws no scroll bar of its own.
    BOOL DrawSubControls(CDC& dc, CRect rcUpdate) override;
};

class CMainForce5DaysPanel : public CSliderPane {
    DUI_DECLARE_CLASS(u"main_force_5_days_panel", CSliderPane)

public:
    CMainForce5DaysPanel(HWND hWnd, CDuiObject* pParent);
    ~CMainForce5DaysPanel() override;

    // The position of the pane's horizontal bar moves the title across with the pane.
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override;

    void SetTitle(CMainForce5DaysTitle* pTitle) { m_title = pTitle; }
    CMainForce5DaysTitle* GetTitle() const { return m_title.Get(); }

private:
    DuiObjectRef<CMainForce5DaysTitle> m_title;
};
