// CSelectBox ("selectbox"): a grid of "col" by "row" equal cells, each showing a colour or an image,
// from which the user picks one with the mouse (a colour or picture chooser). The cell under the
// pointer is darkened, the picked cell framed; a press on another cell than the picked one tells the
// parent of the pick (Pressed) with a skin choice record (DuiSkinChoice.h): the picture of the skin's
// own numbered as the cell, or the cell's colour.
//
// Three layers are painted once into the memory picture (the cells, the cells darkened, the frames);
// hover and pick changes only recompose them.
#pragma once

#include <memory>
#include <vector>

#include "dui/core/ControlBase.h"
#include "dui/core/DuiSkinChoice.h"
#include "foundation/ColorCenter.h"
#include "platform/GdiPlus.h"

class CSelectBox : public CControlBase {
    DUI_DECLARE_CLASS(u"selectbox", CControlBase)

public:
    CSelectBox(HWND hWnd, CDuiObject* pParent);
    ~CSelectBox() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The attributes, then one cell per "item" child ("image" or "color"), in order.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;

    // Replaces the image at `nIndex` (0 .. count - 1) or, with -1, appends one while the grid has room;
    // TRUE and a repaint when it loaded.
    BOOL SetImage(CString strFile, int nIndex);
    BOOL SetImageFromResource(UINT nResourceID, int nIndex, CString strType);

    // Cells of the grid: col * row, or none while either is 0 or less.
    int GetCellCount() const;
    int GetColorCount() const { return static_cast<int>(m_vecColor.size()); }
    int GetImageCount() const { return static_cast<int>(m_vecImage.size()); }
    BOOL IsImageMode() const { return m_bImage; }
    CPoint GetHoverCell() const { return CPoint(m_nXHover, m_nYHover); }
    CPoint GetSelectCell() const { return CPoint(m_nXSelect, m_nYSelect); }
    int GetSelectImage() const { return m_nSelectImage; }
    ARGB32 GetSelectColor() { return m_clrSelect.GetColor(); }

private:
    BOOL TakeImage(std::unique_ptr<Gdiplus::Image> image, int nIndex);
    // Cell width and height and the grid's offset inside the control; FALSE while there is no grid.
    bool Geometry(int& cw, int& ch, int& ox, int& oy) const;
    CRect CellRect(int column, int row, int cw, int ch, int ox, int oy) const;

    int m_nXCount = 1;  // "col"
    int m_nYCount = 1;  // "row"
    BOOL m_bImage = FALSE;
    CColor m_clrFrame{static_cast<ARGB32>(0xFE000000)};
    CColor m_clrHover{static_cast<ARGB32>(0x80000000)};
    CColor m_clrSelectFrame{static_cast<ARGB32>(0xFEFFFFFF)};
    std::vector<CColor> m_vecColor;
    std::vector<std::unique_ptr<Gdiplus::Image>> m_vecImage;
    std::vector<CSize> m_vecImageSize;
    int m_nXHover = -1;
    int m_nYHover = -1;
    int m_nXSelect = -1;
    int m_nYSelect = -1;
    int m_nSelectImage = -1;
    CColor m_clrSelect{static_cast<ARGB32>(0)};
};
