// CDuiLayout (XML tag "layout"): divides its rectangle into panels stacked top to bottom
// ("horizontal") or side by side ("vertical"), separated by splitter bars that the user drags to
// resize them. Each panel is a CDuiPanel built from a "layout-div" element with its size ("div-pos"),
// its limits ("min-pos", "max-pos") and its reset size ("reset_pos"). The sizes are saved and restored
// with the window's saved state; numbers in the saved text are written and read with "." whatever the
// C locale says.
#pragma once

#include <memory>
#include <vector>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiPosition.h"

class CDuiPanel;

constexpr int DUI_LAYOUT_HORIZONTAL = 0;
constexpr int DUI_LAYOUT_VERTICAL = 1;

// One panel of a layout and the bar after it.
struct DuiSplitRecord {
    DuiPositionItem divPos;
    int minPos = 0;
    DuiPositionItem maxPos;
    int currentSize = -1;      // -1: div-pos gives the size
    CDuiPanel* div = nullptr;  // one of the layout's children
    CRect rcSplit;
    CRect rcThumb;
    DuiPositionItem resetPos;
};

class CDuiLayout : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"layout", CControlBaseFont)

public:
    CDuiLayout(HWND hWnd, CDuiObject* pParent);
    ~CDuiLayout() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The layout's attributes, then one panel per "layout-div" element; then it lays itself out.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    // Lays the panels and bars out in the new rectangle.
    void SetControlRect(CRect rc) override;
    void RefreshPosition() override;
    void SetVisible(BOOL bIsVisible) override;
    void SetControlVisible(BOOL bIsVisible) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    void SaveState(rapidjson::Value& object,
                   rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) override;
    void LoadState(const rapidjson::Value& object) override;

    // Sets panel `index` to `size` pixels within its limits and lays out again; answers the stored
    // current size (-1 for a percentage panel, which keeps its share instead).
    int MoveSplitter(int index, int size);
    // Every panel back to its reset size, nested layouts included.
    void ResetLayout();

    int GetLayoutType() const { return m_nLayoutType; }
    const std::vector<DuiSplitRecord>& GetSplitRecords() const { return m_vecDivs; }
    int GetSplitWidth() const { return m_nSplitWidth; }
    BOOL IsSplitImmediate() const { return m_bSplitImm; }
    BOOL IsLoaded() const { return m_bInit; }
    int GetState() const { return m_nState; }
    int GetDragIndex() const { return m_nDragIndex; }
    BOOL IsOverSplitter() const { return m_bOverSplitter; }

    // A saved "pos" text: "%f%%" of a percentage, else the size; both with ".".
    static CString FormatSavedPos(const DuiSplitRecord& record);
    // Reads a saved "pos" into the record, held as a drag holds a size (LimitSize) and a share to
    // 0 .. 100 %; FALSE (the record unchanged) when it is no number. What it reads saves back as the
    // same text.
    BOOL ParseSavedPos(const CString& strPos, DuiSplitRecord& record) const;

private:
    HRESULT LoadLayoutImage(const CString& strValue, BOOL bLoading, std::unique_ptr<Gdiplus::Image>& image, int& nWidth,
                            int& nHeight);
    // The extent the panels share: the layout's height (horizontal) or width (vertical).
    int Extent() const;
    // The distance from the start of panel `index` to the point.
    int DragSize(int index, CPoint point) const;
    // The max-pos limit against the parent control's extent; 0 for none.
    int MaxLimit(const DuiSplitRecord& record) const;
    // A panel size held to the layout's extent, to 0, to min-pos and to the max-pos limit, in that
    // order.
    int LimitSize(const DuiSplitRecord& record, int size) const;
    int HitSplitter(CPoint point, bool bThumbToo) const;
    void SetSizingCursor(bool bSizing) const;

    int m_nLayoutType = DUI_LAYOUT_HORIZONTAL;
    std::vector<DuiSplitRecord> m_vecDivs;
    BOOL m_bInit = FALSE;
    int m_nState = 0;
    BOOL m_bOverSplitter = FALSE;
    int m_nDragIndex = -1;
    int m_nSplitWidth = 0;
    BOOL m_bSplitImm = TRUE;
    std::unique_ptr<Gdiplus::Image> m_pImageSplit;
    int m_nSplitImageWidth = 0;
    int m_nSplitImageHeight = 0;
    std::unique_ptr<Gdiplus::Image> m_pImageThumb;
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
};
