// The framework's own scroll bars, windowless: CDuiScroll keeps the model of CDuiScrollBar (a maximum
// range, the current position, the page and the row step) and draws the thumb; CDuiScrollVertical ("scrollv") and
// CDuiScrollHorizontal ("scrollh") give it its orientation. Panels, texts, lists, grids, trees and
// menus build such bars in code and read the model's public fields.
//
// A bar owns two arrow buttons as children (ids 1 and 2 of a vertical bar, 3 and 4 of a horizontal
// one). Movement made by the user (a drag, a click into the channel, an arrow click) is reported to
// the parent as message 5 with the new position; movement made by code reaches the parent through
// OnScrollPosChanged.
//
// Geometry: the channel is the bar's length without the two arrows. The thumb is proportional to
// pagerange / maxrange only when that makes it at least 100 pixels long; a shorter thumb becomes
// min(100, max(15, channel - 50)) pixels.
#pragma once

#include "dui/core/ScrollBar.h"

class CDuiButton;

// Ids of the arrow buttons.
constexpr UINT DUI_ID_SCROLL_UP = 1;
constexpr UINT DUI_ID_SCROLL_DOWN = 2;
constexpr UINT DUI_ID_SCROLL_LEFT = 3;
constexpr UINT DUI_ID_SCROLL_RIGHT = 4;

class CDuiScroll : public CDuiScrollBar {
    DUI_DECLARE_CLASS(u"scroll", CControlBaseFont)

public:
    enum ThumbState { kThumbNormal = 0, kThumbHot = 1, kThumbDragging = 2 };

    ~CDuiScroll() override;

    // The arrows are the bar's parts: a click (2) on one moves the thumb by the row step in pixels;
    // the bar takes every event of its arrows.
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override;
    // An arrow button asks to be repainted: the bar's rect is invalidated on the window.
    LRESULT OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // Places the thumb and both arrows.
    void SetControlRect(CRect rc) override;
    // The bar's own events that its owner left to it end here: the owner follows the bar in its
    // OnChildMessage or through OnScrollPosChanged, and no handler hears a bar. 0.
    LRESULT OnMessage(const DuiEvent& event) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    // The bar image: a 4 by 3 grid of cells (channel and the three thumb looks, each in three parts).
    BOOL SetImage(CString strImage) override;
    BOOL SetImageFromResource(UINT nResourceID, CString strType) override;

    // Moves the thumb by `nDelta` pixels along the bar, within the channel; the position follows and
    // the parent hears message 5. Returns the delta applied (0: nothing moved, nothing reported).
    virtual int MoveThumb(int nDelta);
    // Notifies as the model does, then places the thumb again.
    int OnPositionChanged(BOOL bNotify) override;

    // The arrows become 14 pixels long.
    BOOL SetUpArrowImage(const CString& strImage) override;
    BOOL SetDownArrowImage(const CString& strImage) override;

    BOOL IsThumbVisible() const { return m_bShowScroll; }
    int GetThumbState() const { return m_enThumbState; }
    BOOL IsHover() const { return m_bHover; }
    CRect GetThumbRect() const { return m_rcBlock; }
    int GetDragAnchor() const { return m_nDownTop; }
    CDuiButton* GetFirstArrow() const { return m_pControlUpImage; }
    CDuiButton* GetSecondArrow() const { return m_pControlDownImage; }
    // The thumb's length along a bar of `nBarLength` for the current model and arrows.
    int ThumbLength(int nBarLength) const;

protected:
    CDuiScroll(HWND hWnd, CDuiObject* pParent, BOOL bHorizontal);
    CDuiScroll(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible, BOOL bHorizontal);

    // Along the bar: its start, its end and the coordinate of a point.
    int BarStart() const { return m_bHorizontal ? m_rc.left : m_rc.top; }
    int BarEnd() const { return m_bHorizontal ? m_rc.right : m_rc.bottom; }
    int BarLength() const { return BarEnd() - BarStart(); }
    int Along(CPoint point) const { return m_bHorizontal ? point.x : point.y; }
    int ThumbStart() const { return m_bHorizontal ? m_rcBlock.left : m_rcBlock.top; }
    int ThumbEnd() const { return m_bHorizontal ? m_rcBlock.right : m_rcBlock.bottom; }
    // Places the thumb for the model; shows or hides the arrows when the thumb's visibility changed.
    void PlaceThumb();
    BOOL LoadArrowImage(CDuiButton* pButton, const CString& strImage);
    BOOL TakeBarImage(BOOL loaded);
    void DrawPart(Gdiplus::Graphics& graphics, int nLook, const CRect& rcPart);

    int m_enThumbState = kThumbNormal;
    BOOL m_bHover = FALSE;
    BOOL m_bShowScroll = FALSE;
    CRect m_rcBlock;
    CDuiButton* m_pControlUpImage = nullptr;    // child, owned by the child list
    CDuiButton* m_pControlDownImage = nullptr;  // child, owned by the child list
    int m_nDownTop = -1;                        // the drag anchor: the last pointer coordinate used

private:
    void CreateArrows();
};

class CDuiScrollVertical : public CDuiScroll {
    DUI_DECLARE_CLASS(u"scrollv", CDuiScroll)

public:
    CDuiScrollVertical(HWND hWnd, CDuiObject* pParent);
    CDuiScrollVertical(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible = TRUE);
};

class CDuiScrollHorizontal : public CDuiScroll {
    DUI_DECLARE_CLASS(u"scrollh", CDuiScroll)

public:
    CDuiScrollHorizontal(HWND hWnd, CDuiObject* pParent);
    CDuiScrollHorizontal(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible = TRUE);
};
