#include "dui/controls/DuiProgress.h"

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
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
    return LoadDuiBarImage(m_back, strValue, m_nImageEcm) ? bLoading : E_FAIL;
}

HRESULT CDuiProgress::SetForeImage(const CString& strValue, BOOL bLoading) {
    return LoadDuiBarImage(m_fore, strValue, m_nImageEcm) ? bLoading : E_FAIL;
}

HRESULT CDuiProgress::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    struct IntAttribute {
        const char16_t* name;
        int CDuiProgress::*field;
    };
    static constexpr IntAttribute kInts[] = {
        {u"value", &CDuiProgress::m_nProgress},
        {u"max-value", &CDuiProgress::m_nMaxProgress},
        {u"timer-count", &CDuiProgress::m_nTimerCount},
        {u"head-len", &CDuiProgress::m_nHeadLength},
    };
    for (const IntAttribute& entry : kInts) {
        if (strName == entry.name) {
            this->*entry.field = wtoi16(strValue);
            return bLoading;
        }
    }
    if (strName == u"run") {
        if (strValue.IsEmpty() || m_bIsDisable) return E_FAIL;
        const BOOL run = strValue == u"true";
        const BOOL changed = run != m_bRunTime;
        m_bRunTime = run;
        SetAnimating(run);
        if (changed && m_bIsVisible) UpdateControl(TRUE, FALSE);
        return bLoading;
    }
    if (strName == u"img-back") return SetBackImage(strValue, bLoading);
    if (strName == u"img-fore") return SetForeImage(strValue, bLoading);
    if (strName == u"crtext") {
        m_clrText = ParseColor(strValue, 0);
        return bLoading;
    }
    if (strName == u"show-text") {
        m_bShowText = DuiAttributeBool(strValue);
        return bLoading;
    }
    return E_FAIL;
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
    if (++m_nCount < m_nTimerCount) return FALSE;
    m_nCount = 0;
    if (++m_nProgress >= m_nMaxProgress) m_nProgress = 0;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}
