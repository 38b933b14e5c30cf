// Passive figures that skins use for decoration: CArea ("area", a colour wash with a linear
// transparency gradient), CRectangle ("rect", a filled rectangle with an optional frame, dash style,
// round corners and a gradient; menus build it in code as their separator), CDuiCircle ("circle", an
// anti-aliased ellipse), CDuiLine ("line", a horizontal or vertical line) and CDuiStar ("star", a
// five-pointed star). None takes input or reports anything. Each paints over a copy of what lies
// under it, into its memory picture.
#pragma once

#include "dui/core/ControlBase.h"
#include "foundation/ColorCenter.h"

class CArea : public CControlBase {
    DUI_DECLARE_CLASS(u"area", CControlBase)

public:
    CArea(HWND hWnd, CDuiObject* pParent);
    ~CArea() override;
    DuiControlRole GetRole() const override { return DuiControlRole::Area; }
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;

protected:
    int m_nTransparentType = 1;  // 0 across, 1 down
    int m_nBeginTransparent = 50;
    int m_nEndTransparent = 50;
    CColorRef m_clr{static_cast<COLORREF>(0xFFFFFF)};
};

class CRectangle : public CControlBase {
    DUI_DECLARE_CLASS(u"rect", CControlBase)

public:
    CRectangle(HWND hWnd, CDuiObject* pParent);
    // What a menu builds as its separator: no input, the other settings at their defaults.
    CRectangle(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, ARGB32 clr, BOOL bIsVisible = TRUE);
    ~CRectangle() override;
    DuiControlRole GetRole() const override { return DuiControlRole::Backdrop; }
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;

protected:
    void ApplyDefaultColor();

    int m_nTransparentType = 1;
    int m_nBeginTransparent = 100;
    int m_nEndTransparent = 100;
    int m_nFrameWidth = 1;
    int m_nDashStyle = 0;
    CColor m_clr{static_cast<ARGB32>(0xFEFFFFFF)};
    CColor m_clrFrame{static_cast<ARGB32>(0)};
    BYTE m_bFrameColor = 0;
    BYTE m_bRound = 0;
    int m_nRoundRadius = 10;
    CString m_strDefaultColorKey;
};

class CDuiCircle : public CControlBase {
    DUI_DECLARE_CLASS(u"circle", CControlBase)

public:
    CDuiCircle(HWND hWnd, CDuiObject* pParent);
    ~CDuiCircle() override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;

protected:
    ARGB32 m_clr = 0;
    ARGB32 m_clrFrame = 0xFF000000;
    BYTE m_bFrame = 0;
};

class CDuiLine : public CControlBase {
    DUI_DECLARE_CLASS(u"line", CControlBase)

public:
    CDuiLine(HWND hWnd, CDuiObject* pParent);
    ~CDuiLine() override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // Drawn whenever visible, whatever the update rect: a line may have no thickness.
    void Draw(CDC& dc, CRect rcUpdate) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    // As a control's "pos", except that with four items one of width and height may be 0.
    HRESULT SetPos(CString strPos, BOOL bLoading = FALSE) override;

protected:
    ARGB32 m_clr = 0;
    int m_nDashStyle = 0;
    int m_nDirection = 0;  // 0 vertical, 1 horizontal
    int m_nLineWidth = 1;
};

class CDuiStar : public CControlBase {
    DUI_DECLARE_CLASS(u"star", CControlBase)

public:
    CDuiStar(HWND hWnd, CDuiObject* pParent);
    ~CDuiStar() override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;

protected:
    CColor m_clr{static_cast<ARGB32>(0xFFFFFFFF)};
    int m_nRadius = 0;  // stored only: the star takes its size from the control
};
