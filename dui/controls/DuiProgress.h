// CDuiProgress ("progress"): a horizontal progress bar. Its foreground is value / maximum of its
// width, drawn from "img-back" and "img-fore" with fixed end caps or from the two frames of the
// control image; "show-text" adds the title and the value ("%" when the maximum is 100). In run mode
// ("run" "true") the value cycles by itself on the dialog's animation ticks, as a busy indicator,
// while the control is shown. It takes no input and reports nothing.
#pragma once

#include "dui/controls/ValueBar.h"
#include "dui/core/ControlBaseFont.h"
#include "foundation/ColorCenter.h"

class CDuiProgress : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"progress", CControlBaseFont)

public:
    CDuiProgress(HWND hWnd, CDuiObject* pParent);
    ~CDuiProgress() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    // One animation tick: in run mode every "timer-count" ticks the value grows by one and starts
    // again at 0 at the maximum. Nothing while stopped or not shown.
    BOOL OnControlTimer() override;

    HRESULT SetBackImage(const CString& strValue, BOOL bLoading);
    HRESULT SetForeImage(const CString& strValue, BOOL bLoading);

    int GetValue() const { return m_nProgress; }
    int GetMaxValue() const { return m_nMaxProgress; }
    BOOL IsRunning() const { return m_bRunTime; }
    int GetTimerCount() const { return m_nTimerCount; }
    // The text "show-text" draws.
    CString GetProgressText() const { return DuiBarValueText(m_strTitle, m_nProgress, m_nMaxProgress); }
    // The width of the foreground in a control `width` wide.
    int GetFillWidth(int width) const { return DuiBarFillWidth(width, m_nProgress, m_nMaxProgress); }

private:
    int m_nProgress = 0;
    int m_nMaxProgress = 100;
    int m_nTimerCount = 3;
    int m_nCount = 0;
    BOOL m_bRunTime = FALSE;
    DuiBarImage m_back;
    DuiBarImage m_fore;
    int m_nHeadLength = 0;
    CColor m_clrText{static_cast<ARGB32>(0xFE808080)};
    BOOL m_bShowText = FALSE;
};
