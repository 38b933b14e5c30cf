// CDuiPicture ("img"): one image drawn over its background in one of six modes: normal (unscaled,
// placed by the alignment), tile, extrude (stretched), frame (nine-grid with one border), mid
// (nine-grid with four borders) and ratioextrude (scaled to fit, centred). The skin dialog builds one
// as its frame picture (id 903).
#pragma once

#include "dui/core/ControlBaseFont.h"

class CDuiPicture : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"img", CControlBaseFont)

public:
    enum ShowMode { kNormal = 0, kTile = 1, kExtrude = 2, kFrame = 3, kMid = 4, kRatioExtrude = 5 };

    CDuiPicture(HWND hWnd, CDuiObject* pParent);
    CDuiPicture(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible = TRUE);
    ~CDuiPicture() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;

    // FALSE, and nothing changes, for the mode already shown (in frame mode: with the same frame size);
    // otherwise both are taken and the picture repaints.
    BOOL SetShowMode(int nMode, int nFrameSize);
    // The four borders of the mid mode; the mode becomes mid and the picture repaints.
    BOOL SetMidFrame(int nWLT, int nHLT, int nWRB, int nHRB);

    int GetShowMode() const { return m_nShowMode; }
    int GetFrameSize() const { return m_nFrameSize; }
    CRect GetMidBorders() const { return CRect(m_nWLT, m_nHLT, m_nWRB, m_nHRB); }

protected:
    void DrawPicture(Gdiplus::Graphics& graphics, int nWidth, int nHeight);

    int m_nShowMode = kNormal;
    int m_nFrameSize = 3;
    int m_nWLT = 0;
    int m_nHLT = 0;
    int m_nWRB = 0;
    int m_nHRB = 0;
};

// The frame picture of a dialog: a picture control (id 903) over `rc` with the image `frame`, drawn
// as a frame of `frameSize` or, when `wlt` is not 0, with the four corner sizes.
std::unique_ptr<CControlBase> CreateFramePicture(HWND hWnd, CDuiObject* pParent, CRect rc, const CString& frame,
                                                 int wlt, int hlt, int wrb, int hrb, int frameSize);
