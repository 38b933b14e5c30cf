// CDuiSlider ("slider"): a horizontal value slider from 0 to "max-value": a track, a filled part in
// proportion to the value, a thumb with hover and pressed looks (a strip of four frames) and an
// optional value text. A press anywhere jumps to that value and dragging the thumb follows the
// pointer; every change of the value tells the parent 5 with the new value.
//
// The three looks (normal, over the thumb, dragging) are painted in advance as layers of one memory
// picture, so a press or a release only selects another layer.
#pragma once

#include "dui/controls/ValueBar.h"
#include "dui/core/ControlBaseFont.h"
#include "foundation/ColorCenter.h"

class CDuiSlider : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"slider", CControlBaseFont)

public:
    enum MouseState { kNormal = 0, kThumbHover = 1, kDragging = 2 };

    CDuiSlider(HWND hWnd, CDuiObject* pParent);
    ~CDuiSlider() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetControlRect(CRect rc) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;

    // The value at a window x: (x - left) * maximum / width within 0 .. maximum (0 for a maximum or
    // width of 0 or less). A changed value is stored, repainted and reported (5). Returns the value.
    int SetValueFromPoint(int x);

    int GetValue() const { return m_nValue; }
    int GetMaxValue() const { return m_nMaxValue; }
    int GetMouseState() const { return m_nMouseState; }
    BOOL IsMouseInside() const { return m_bMouseInside; }
    CRect GetThumbRect() const { return m_rcThumb; }
    int GetSliderHeight() const { return m_nSliderHeight; }
    int GetThumbWidth() const { return m_nThumbWidth; }
    int GetThumbHeight() const { return m_nThumbHeight; }
    CString GetValueText() const { return DuiBarValueText(m_strTitle, m_nValue, m_nMaxValue); }

private:
    HRESULT SetImageValue(DuiBarImage& target, const CString& strValue, BOOL bLoading);
    // The thumb's left edge inside a control `width` wide, kept within the control.
    int ThumbX(int width) const;
    void PlaceThumb();

    int m_nValue = 0;
    int m_nMaxValue = 100;
    DuiBarImage m_back;
    DuiBarImage m_fore;
    DuiBarImage m_thumb;  // width: one of its four frames
    int m_nSliderHeight = 0;
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    int m_nThumbTop = 0;
    int m_nHeadLength = 0;
    CColor m_clrText{static_cast<ARGB32>(0xFE808080)};
    BOOL m_bShowText = FALSE;
    CRect m_rcThumb;
    int m_nMouseState = kNormal;
    BOOL m_bMouseInside = FALSE;
};
