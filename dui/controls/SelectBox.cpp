/*
 * Fills a grid of cells from the skin, paints it and turns mouse input into a pick. Load reads the
 * items after the attributes, since the cell count from the attributes limits how many are kept,
 * and images pass through TakeImage. DrawControl composes the screen from three copies of the
 * control stacked in one memory picture. The mouse handlers share the hover and select cells: a
 * move sets the hover cell, a press turns it into the selection, so a press depends on an earlier
 * move. Cells are numbered row by row from 0 throughout.
 */
#include "dui/controls/SelectBox.h"

#include <algorithm>

#include "dui/core/ControlFactory.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CSelectBox from its tag.
DUI_REGISTER_CONTROL(CSelectBox);

CSelectBox::CSelectBox(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}
CSelectBox::~CSelectBox() = default;

// Each factor is tested by itself because two negatives would give a positive product: -2 by -3
// would count 6 cells.
int CSelectBox::GetCellCount() const {
    if (m_nXCount <= 0 || m_nYCount <= 0) return 0;
    return m_nXCount * m_nYCount;
}

namespace {

// "col" or "row": a skin's number; the grid holds at most a million cells.
int CellCount(const CString& value) { return std::min(wtoi16(value), 1000); }

}  // namespace

// The base class gets the attribute first, and the table is tried only when the base returns a
// failure code, so a name the base accepts never reaches it.
HRESULT CSelectBox::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CSelectBox>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Flag<&CSelectBox::m_bImage, kOne>(u"image"),
        A::Parsed<&CSelectBox::m_nXCount, CellCount, kOne>(u"col"),
        A::Parsed<&CSelectBox::m_nYCount, CellCount, kOne>(u"row"),
        A::Color<&CSelectBox::m_clrFrame, kOne>(u"crframe"),
        A::Color<&CSelectBox::m_clrHover, kOne>(u"crhover"),
        A::Color<&CSelectBox::m_clrSelectFrame, kOne>(u"crselect"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CSelectBox::Load(DuiXmlNode node, BOOL bLoading) {
    if (!CControlBase::Load(node, bLoading)) return FALSE;
    for (DuiXmlNode item = node.Child(u"item"); item.IsValid(); item = item.NextSibling(u"item")) {
        CString image = item.Attribute(u"image").Value();
        if (!image.IsEmpty()) {
            // The prefixed value is replaced before the test for a dot, so the value found decides
            // between file and resource.
            if (image.Left(5) == u"skin:") {
                image = DuiSkinValue(image);
            }
            // A name without a dot is read as a resource number, tried as PNG and then as BMP; -1
            // appends the picture.
            if (image.Find(u'.') < 0) {
                const UINT id = static_cast<UINT>(wtoi16(image));
                if (!SetImageFromResource(id, -1, u"PNG")) SetImageFromResource(id, -1, u"BMP");
            } else {
                SetImage(image, -1);
            }
            // One image item puts the whole control in image mode: colours already gathered stay
            // stored but are no longer drawn or reported.
            m_bImage = TRUE;
            continue;
        }
        CString color = item.Attribute(u"color").Value();
        if (color.IsEmpty()) continue;
        // Colours beyond the grid are dropped: with 3 columns and 2 rows a seventh colour is
        // ignored.
        if (static_cast<int>(m_vecColor.size()) < GetCellCount()) m_vecColor.push_back(ParseColor(color, 0));
        UpdateControl(TRUE, FALSE);
    }
    return TRUE;
}

// Takes ownership of the image; on FALSE it is released and the stored images stay as they were.
// An index equal to the count is refused, as only -1 appends.
BOOL CSelectBox::TakeImage(std::unique_ptr<Gdiplus::Image> image, int nIndex) {
    if (!image || image->GetLastStatus() != Gdiplus::Ok) return FALSE;
    CSize size(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight()));
    if (nIndex >= 0 && nIndex < GetImageCount()) {
        // Both vectors change together, since DrawControl reads an image and its size by the same
        // index.
        m_vecImage[static_cast<size_t>(nIndex)] = std::move(image);
        m_vecImageSize[static_cast<size_t>(nIndex)] = size;
    } else if (nIndex == -1 && GetImageCount() < GetCellCount()) {
        m_vecImage.push_back(std::move(image));
        m_vecImageSize.push_back(size);
    } else {
        return FALSE;
    }
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

BOOL CSelectBox::SetImage(CString strFile, int nIndex) {
    std::unique_ptr<Gdiplus::Image> image;
    if (!DuiLoadSkinImage(strFile, m_nImageEcm, image)) return FALSE;
    return TakeImage(std::move(image), nIndex);
}

BOOL CSelectBox::SetImageFromResource(UINT nResourceID, int nIndex, CString strType) {
    std::unique_ptr<Gdiplus::Image> image;
    if (!LoadImageFromResource(nResourceID, strType, m_nImageEcm, image)) return FALSE;
    return TakeImage(std::move(image), nIndex);
}

// Cells have whole pixel sizes and half of the remainder goes before the grid: width 103 with 4
// columns gives cw 25 and ox 1. More columns than pixels make cw 0 and the result false, so
// callers may divide by cw and ch only after true.
bool CSelectBox::Geometry(int& cw, int& ch, int& ox, int& oy) const {
    if (GetCellCount() == 0) return false;
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    cw = width / m_nXCount;
    ch = height / m_nYCount;
    ox = (width % m_nXCount) / 2;
    oy = (height % m_nYCount) / 2;
    return cw > 0 && ch > 0;
}

// The cell's inside without its grid lines, relative to the control. With ox 1 and cw 25, column 2
// spans 52 up to but not including 76, where the next line runs.
CRect CSelectBox::CellRect(int column, int row, int cw, int ch, int ox, int oy) const {
    const int x = ox + column * cw + 1;
    const int y = oy + row * ch + 1;
    return CRect(x, y, x + cw - 1, y + ch - 1);
}

void CSelectBox::DrawControl(CDC& dc, CRect) {
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    int cw = 0, ch = 0, ox = 0, oy = 0;
    if (width <= 0 || height <= 0) return;
    const bool grid = Geometry(cw, ch, ox, oy);
    if (!m_bUpdate) {
        UpdateMemDC(dc, width, height * 3);
        // The background already in dc goes under the cells, so margins and empty cells show it.
        m_memDC.BitBlt(0, 0, width, height, &dc, m_rc.left, m_rc.top, SRCCOPY);
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        if (grid) {
            Gdiplus::Pen frame(Gdiplus::Color(m_clrFrame.GetColor()), 1.0f);
            for (int k = 0; k <= m_nYCount; ++k) {
                graphics.DrawLine(&frame, ox, oy + k * ch, ox + m_nXCount * cw, oy + k * ch);
            }
            for (int k = 0; k <= m_nXCount; ++k) {
                graphics.DrawLine(&frame, ox + k * cw, oy, ox + k * cw, oy + m_nYCount * ch);
            }
            // Fewer entries than cells may be stored; the cells left over get grid lines but no
            // filling.
            const int stored = m_bImage ? GetImageCount() : GetColorCount();
            auto cell = [&](int i, int layer) {
                CRect rc = CellRect(i % m_nXCount, i / m_nXCount, cw, ch, ox, oy);
                rc.OffsetRect(0, layer * height);
                return Gdiplus::Rect(rc.left, rc.top, rc.Width(), rc.Height());
            };
            for (int i = 0; i < stored; ++i) {
                if (m_bImage) {
                    const CSize size = m_vecImageSize[static_cast<size_t>(i)];
                    graphics.DrawImage(m_vecImage[static_cast<size_t>(i)].get(), cell(i, 0), 0, 0, size.cx, size.cy,
                                       Gdiplus::UnitPixel);
                } else {
                    Gdiplus::SolidBrush brush{Gdiplus::Color(m_vecColor[static_cast<size_t>(i)].GetColor())};
                    graphics.FillRectangle(&brush, cell(i, 0));
                }
            }
            // Copied after the cells are filled and before any hover or select drawing, so both
            // other layers start from the plain cells.
            m_memDC.BitBlt(0, height, width, height, &m_memDC, 0, 0, SRCCOPY);
            m_memDC.BitBlt(0, height * 2, width, height, &m_memDC, 0, 0, SRCCOPY);
            Gdiplus::SolidBrush hover{Gdiplus::Color(m_clrHover.GetColor())};
            for (int i = 0; i < stored; ++i) graphics.FillRectangle(&hover, cell(i, 1));
            const int pw = m_bImage ? 2 : 1;
            Gdiplus::Pen select(Gdiplus::Color(m_clrSelectFrame.GetColor()), static_cast<Gdiplus::REAL>(pw));
            // Each cell gets its frame here, because the selection may fall on any of them later.
            // With ox 1, cw 25 and pw 1, the first frame runs from 2 to 25, between the grid lines
            // at 1 and 26.
            for (int row = 0; row < m_nYCount; ++row) {
                for (int column = 0; column < m_nXCount; ++column) {
                    graphics.DrawRectangle(&select, ox + pw + column * cw, 2 * height + oy + pw + row * ch, cw - pw - 1,
                                           ch - pw - 1);
                }
            }
        } else {
            m_memDC.BitBlt(0, height, width, height, &m_memDC, 0, 0, SRCCOPY);
            m_memDC.BitBlt(0, height * 2, width, height, &m_memDC, 0, 0, SRCCOPY);
        }
    }
    dc.BitBlt(m_rc.left, m_rc.top, width + 1, height + 1, &m_memDC, 0, 0, SRCCOPY);
    if (!grid) return;
    // Copies one cell from the same place in another layer, `layer * height` further down.
    auto overlay = [&](int column, int row, int layer) {
        const int x = ox + column * cw;
        const int y = oy + row * ch;
        dc.BitBlt(m_rc.left + x, m_rc.top + y, cw, ch, &m_memDC, x, layer * height + y, SRCCOPY);
    };
    if (m_nXSelect >= 0 && m_nYSelect >= 0) overlay(m_nXSelect, m_nYSelect, 2);
    if (m_nXHover >= 0 && m_nYHover >= 0) overlay(m_nXHover, m_nYHover, 1);
}

BOOL CSelectBox::OnControlMouseMove(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const int oldX = m_nXHover, oldY = m_nYHover;
    int cw = 0, ch = 0, ox = 0, oy = 0;
    // Cleared first, so a pointer in the margin or outside the grid leaves no hover cell.
    m_nXHover = m_nYHover = -1;
    if (Geometry(cw, ch, ox, oy)) {
        const CRect grid(m_rc.left + ox, m_rc.top + oy, m_rc.left + ox + m_nXCount * cw,
                         m_rc.top + oy + m_nYCount * ch);
        if (grid.PtInRect(point)) {
            const int column = (point.x - grid.left) / cw;
            const int row = (point.y - grid.top) / ch;
            // The selected cell never becomes the hover cell, so pressing it again finds no hover
            // and sends nothing.
            if (column != m_nXSelect || row != m_nYSelect) {
                m_nXHover = column;
                m_nYHover = row;
            }
        }
    }
    // Moves within one cell cause no repaint.
    if (oldX == m_nXHover && oldY == m_nYHover) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CSelectBox::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rc.PtInRect(point) || m_nXHover < 0 || m_nYHover < 0) return FALSE;
    m_nXSelect = m_nXHover;
    m_nYSelect = m_nYHover;
    m_nXHover = m_nYHover = -1;
    UpdateControl(FALSE, FALSE);
    // The same numbering as in DrawControl: with 4 columns, column 2 of row 1 is 6.
    const int index = m_nXSelect + m_nYSelect * m_nXCount;
    if (m_bImage) {
        m_nSelectImage = index;
        SendParentMessage(DuiEvent(DuiEventKind::Pressed, DuiSkinChoice::OfPicture(index)));
    } else if (index < GetColorCount()) {
        m_clrSelect = m_vecColor[static_cast<size_t>(index)];
        // A background has no transparency: the cell's colour without its alpha.
        CColorRef color = m_clrSelect.ToColorRef();
        SendParentMessage(DuiEvent(DuiEventKind::Pressed, DuiSkinChoice::OfColor(color.GetColor())));
    }
    // A colour cell the skin left empty is framed but has no colour to report: nothing is sent.
    return TRUE;
}
