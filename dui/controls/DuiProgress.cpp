/*
 * Draws a bar from a value and a maximum, and in run mode moves the value by itself. Attributes
 * fill the fields, and DrawControl works out the foreground width from value and maximum at each
 * repaint, so no derived width has to be kept in step. The "run" attribute starts and stops the
 * ticks through SetAnimating; OnControlTimer counts them, advances the value and asks for the
 * repaint.
 */
#include "dui/controls/DuiProgress.h"

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CDuiProgress from its tag.
DUI_REGISTER_CONTROL(CDuiProgress);

CDuiProgress::CDuiProgress(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    m_nImagePicCount = 2;
    m_uAlignment = DUI_ALIGN_CENTER;
    m_uVAlignment = DUI_VALIGN_MIDDLE;
}

CDuiProgress::~CDuiProgress() = default;

HRESULT CDuiProgress::SetBackImage(const CString& strValue, BOOL bLoading) {
    // Success hands back bLoading, TRUE or FALSE and so not negative, which a caller can tell from
    // E_FAIL.
    return LoadDuiBarImage(m_back, strValue, m_nImageEcm) ? bLoading : E_FAIL;
}

HRESULT CDuiProgress::SetForeImage(const CString& strValue, BOOL bLoading) {
    return LoadDuiBarImage(m_fore, strValue, m_nImageEcm) ? bLoading : E_FAIL;
}

HRESULT CDuiProgress::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    // A result of 0 or more means that the base class took the attribute; the table sees only what
    // it refused.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiProgress>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Int<&CDuiProgress::m_nProgress, kLoading>(u"value"),
        A::Int<&CDuiProgress::m_nMaxProgress, kLoading>(u"max-value"),
        A::Int<&CDuiProgress::m_nTimerCount, kLoading>(u"timer-count"),
        A::Int<&CDuiProgress::m_nHeadLength, kLoading>(u"head-len"),
        A::Custom(u"run",
                  [](CDuiProgress& progress, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty() || progress.m_bIsDisable) return E_FAIL;
                      const BOOL run = value == u"true";
                      const BOOL changed = run != progress.m_bRunTime;
                      progress.m_bRunTime = run;
                      progress.SetAnimating(run);
                      // Setting the same state again, or changing it while hidden, repaints
                      // nothing.
                      if (changed && progress.m_bIsVisible) progress.UpdateControl(TRUE, FALSE);
                      return loading;
                  }),
        A::Call<&CDuiProgress::SetBackImage>(u"img-back"),
        A::Call<&CDuiProgress::SetForeImage>(u"img-fore"),
        A::Color<&CDuiProgress::m_clrText>(u"crtext"),
        A::Bool<&CDuiProgress::m_bShowText, kLoading>(u"show-text"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

void CDuiProgress::DrawControl(CDC& dc, CRect) {
    DrawOverBackground(*this, dc, m_memDC, [&](int width, int height) {
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        const CRect rc(0, 0, width, height);
        DrawDuiBarTrack(graphics, m_back, m_fore, m_pImage.get(), m_sizeImage, m_nHeadLength, rc, GetFillWidth(width));
        if (m_bShowText) DrawDuiBarText(graphics, *this, GetProgressText(), m_clrText.GetColor(), rc);
    });
}

BOOL CDuiProgress::OnControlTimer() {
    // A hidden bar (its own flag or a hidden page above it) costs one test a tick and stays where it is.
    if (!m_bRunTime || !m_bIsVisible || !IsControlVisible()) return FALSE;
    // With the default of 3, two ticks only count and the third moves the value.
    if (++m_nCount < m_nTimerCount) return FALSE;
    m_nCount = 0;
    // Run mode does not stop at the maximum: with 100, the step after 99 goes to 0.
    if (++m_nProgress >= m_nMaxProgress) m_nProgress = 0;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}
