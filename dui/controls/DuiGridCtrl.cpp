// CDuiGridCtrl: settings, XML, the insertion operations, the row and column layout with the scroll
// ranges, sorting and the page state. Drawing is in DuiGridCtrlDraw.cpp, input in DuiGridCtrlInput.cpp.
#include "dui/controls/DuiGridCtrl.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CDuiGridCtrl from its tag.
DUI_REGISTER_CONTROL(CDuiGridCtrl);

namespace {

// The frames of a strip lie side by side: SetGridImage divides the picture's width by this count,
// so a check strip 96 wide gives frames 16 wide. The strip's own width should be a multiple of the
// count, as the division drops the remainder.
constexpr int kCheckFrames = 6;
constexpr int kSortFrames = 8;
constexpr int kPagingStrip = 60;  // page-up 15, page number 30, page-down 15
// The page number takes what the two buttons leave of the strip, 60 - 2 * 15 = 30, so a change
// here moves all three areas that CalcRowsPos sets.
constexpr int kPageButton = 15;

// The accessors below return a reference, so the empty text they fall back on has to outlive the
// call; a temporary would leave the caller with a dangling reference.
const CString kEmptyText;

// A word that is not in the table gives 0xFFFF instead of an error, so a column with an unknown
// alignment is still inserted.
UINT ColumnAlign(const CString& value) {
    const UINT* align = DuiWordValue(kDuiAlignWords, value);
    return align ? *align : 0xFFFF;
}

UINT ColumnVAlign(const CString& value) {
    const UINT* align = DuiWordValue(kDuiVAlignWords, value);
    return align ? *align : 0xFFFF;
}

// The group path of a column: the names of "hdgroup" up to the first empty one, key k joining the names
// from the last down to name k, so the last name alone is the outermost group.
std::vector<CString> GroupKeys(const CString& strGroup) {
    // For "a,b,c" the keys come out as "c,b,a", "c,b" and "c": two neighbouring columns that share
    // only their last name share only the last key.
    std::vector<CString> names;
    int start = 0;
    // A start equal to the length is let in on purpose: after a trailing comma Mid gives an empty
    // name, which ends the path. "a,,b" likewise yields only "a", since nothing after an empty
    // name is read.
    while (start <= strGroup.GetLength() && !strGroup.IsEmpty()) {
        int comma = strGroup.Find(u',', start);
        CString name = comma < 0 ? strGroup.Mid(start) : strGroup.Mid(start, comma - start);
        name.Trim();
        if (name.IsEmpty()) break;
        names.push_back(name);
        if (comma < 0) break;
        start = comma + 1;
    }
    std::vector<CString> keys(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        CString key;
        // The index is compared before it is decremented, so the unsigned counter stops properly
        // even for k = 0. With three names and k = 1 it visits 2 and then 1.
        for (size_t i = names.size(); i-- > k;) {
            if (!key.IsEmpty()) key += u",";
            key += names[i];
        }
        keys[k] = key;
    }
    return keys;
}

// This looks at the characters only, not at their order: an empty text passes, and so does "1-2".
// ParseSortNumber settles what such a text is worth, here 0 and 1.
bool IsNumericSortText(const CString& text) {
    for (char16_t c : text.View()) {
        if (c != u' ' && c != u'-' && c != u'+' && c != u'.' && (c < u'0' || c > u'9')) return false;
    }
    return true;
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------------------------

const CString& GridItemInfo::Content() const { return pExtra ? pExtra->strContent : kEmptyText; }
const CString& GridItemInfo::Link() const { return pExtra ? pExtra->strLink : kEmptyText; }
const CString& GridItemInfo::LinkAction() const { return pExtra ? pExtra->strLinkAction : kEmptyText; }

// Creates the extra record on first use, so a cell with neither content, link, own picture nor
// hosted controls goes without one. Code that only reads should use the accessors above or test
// pExtra, otherwise it allocates a record for each cell it looks at.
GridItemExtra& GridItemInfo::Extra() {
    if (!pExtra) pExtra = std::make_unique<GridItemExtra>();
    return *pExtra;
}

// ---- Construction ----------------------------------------------------------------------------------------

CDuiGridCtrl::CDuiGridCtrl(HWND hWnd, CDuiObject* pParent) : CDuiRowControl(hWnd, pParent) {}

CDuiGridCtrl::~CDuiGridCtrl() {
    // The page popup never outlives the grid: its window goes now, and it holds only a checked
    // reference to the grid in any case.
    if (CDlgPopup* popup = m_pagePopup.Get()) popup->Discard();
}

// ---- Attributes ------------------------------------------------------------------------------------------

HRESULT CDuiGridCtrl::SetGridImage(const CString& strValue, std::unique_ptr<Gdiplus::Image>& image, CSize& size,
                                   int frames) {
    // The picture is loaded into a local first: when the load fails, the previous image and its
    // frame size both stay as they were and still match each other.
    std::unique_ptr<Gdiplus::Image> loaded = LoadDuiImageValue(strValue, m_nImageEcm);
    if (!loaded) return E_FAIL;
    image = std::move(loaded);
    // The size kept is that of one frame, not of the whole strip: the width is divided by the
    // frame count, the height is taken whole.
    size = CSize(static_cast<int>(image->GetWidth()) / frames, static_cast<int>(image->GetHeight()));
    return 1;
}

// The panel is asked first, and only a negative result brings the name to the grid's own table. A
// row added below for a name the panel already accepts would therefore not be reached.
HRESULT CDuiGridCtrl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiPanel::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    using A = DuiAttributes<CDuiGridCtrl>;
    using enum DuiAttributeResult;
    // The table is static and shared by all grids, so its functions cannot capture a grid; each
    // receives the one being set as its first argument.
    static constexpr A::Row kRows[] = {
        // The header's alignments take the words of a column's; another word is refused.
        A::Choice<&CDuiGridCtrl::m_uVAlignmentHeader, kDuiVAlignWords>(u"valign-header"),
        A::Choice<&CDuiGridCtrl::m_uAlignmentHeader, kDuiAlignWords>(u"align-header"),
        A::Custom(u"img-header",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL) {
                      return grid.SetGridImage(value, grid.m_pImageHeader, grid.m_sizeHeader, 1);
                  }),
        A::Custom(u"img-header-sort",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL) {
                      return grid.SetGridImage(value, grid.m_pImageSort, grid.m_sizeSort, kSortFrames);
                  }),
        A::Custom(u"img-colsep",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL) {
                      return grid.SetGridImage(value, grid.m_pImageColumnSep, grid.m_sizeColumnSep, 1);
                  }),
        A::Custom(u"img-sep",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL) {
                      return grid.SetGridImage(value, grid.m_pImageSeperator, grid.m_sizeSeperator, 1);
                  }),
        A::Custom(u"img-colsep-data",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL) {
                      return grid.SetGridImage(value, grid.m_pImageDataColumnSep, grid.m_sizeDataColumnSep, 1);
                  }),
        A::Custom(u"img-check",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL) {
                      return grid.SetGridImage(value, grid.m_pImageCheck, grid.m_sizeCheck, kCheckFrames);
                  }),
        A::Custom(u"font-title",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL loading) -> HRESULT {
                      // An empty value or a font the skin does not know leaves the three title
                      // font fields unchanged, and the attribute still counts as accepted, because
                      // the result is the loading flag and not an error code.
                      DuiFontInfo font;
                      if (!value.IsEmpty() && DuiSkinFont(value, font)) {
                          grid.m_strFontTitle = font.face;
                          grid.m_nFontTitleWidth = font.size;
                          grid.m_nFontTitleStyle = font.style;
                      }
                      return loading;
                  }),
        A::Color<&CDuiGridCtrl::m_clrHeader>(u"crheader"),
        A::Color<&CDuiGridCtrl::m_clrText>(u"crtext"),
        A::Color<&CDuiGridCtrl::m_clrTextHover>(u"crhover"),
        A::Color<&CDuiGridCtrl::m_clrTextDown>(u"crpush"),
        A::Color<&CDuiGridCtrl::m_clrTitle>(u"crtitle"),
        A::Color<&CDuiGridCtrl::m_clrSeperator>(u"crsep"),
        A::Color<&CDuiGridCtrl::m_clrRowHover>(u"crrowhover"),
        A::Color<&CDuiGridCtrl::m_clrRowCurrent>(u"crrowcurrent"),
        A::Custom(u"crheader-bk",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL loading) -> HRESULT {
                      // The flag is set whatever the colour parses to, so a background that was
                      // given can be told from none even when its value is 0.
                      grid.m_clrHeaderBk = ParseColor(value, 0);
                      grid.m_bHeaderBkSet = TRUE;
                      return loading;
                  }),
        A::ColorValue<&CDuiGridCtrl::m_clrRowSep>(u"rowcrsep"),
        A::ColorValue<&CDuiGridCtrl::m_clrRowOdd>(u"rowodd"),
        A::ColorValue<&CDuiGridCtrl::m_clrRowEven>(u"roweven"),
        // Rows are laid out and hit-tested by dividing by their height: a height below 1 would leave
        // the grid without rows to point at, so it is refused and the height stays.
        A::Custom(u"row-height",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL loading) -> HRESULT {
                      // The test and the limit work on the number as the skin states it; scaling
                      // for the DPI comes last, so the stored height is already scaled and must
                      // not be scaled again.
                      int height = wtoi16(value);
                      if (height < 1) return E_FAIL;
                      grid.m_nRowHeight = DpiScaled(LimitSkinExtent(height, u"row-height"));
                      return loading;
                  }),
        // 0 hides the header; a negative height is refused and the height stays.
        A::Custom(u"header-height",
                  [](CDuiGridCtrl& grid, const CString& value, BOOL loading) -> HRESULT {
                      int height = wtoi16(value);
                      if (height < 0) return E_FAIL;
                      grid.m_nHeaderHeight = DpiScaled(LimitSkinExtent(height, u"header-height"));
                      return loading;
                  }),
        A::ScaledExtent<u"left-pos", &CDuiGridCtrl::m_nLeftPos>(),
        A::Int<&CDuiGridCtrl::m_nHeaderCheck, kLoading>(u"header-check"),
        A::Int<&CDuiGridCtrl::m_nBkTransparent, kLoading>(u"bk-transparent"),
        A::Int<&CDuiGridCtrl::m_nPageRowSize, kLoading>(u"page-row-size"),
        A::Int<&CDuiGridCtrl::m_nFixedColumnCount, kLoading>(u"fixed-column-count"),
        A::Bool<&CDuiGridCtrl::m_bTextWrap, kLoading>(u"wrap"),
        A::Bool<&CDuiGridCtrl::m_bEnableDownRow, kLoading>(u"down-row"),
        A::Bool<&CDuiGridCtrl::m_bGridTooltip, kLoading>(u"grid-tip"),
        A::Bool<&CDuiGridCtrl::m_bShowColumnSep, kLoading>(u"column-sep"),
        A::Bool<&CDuiGridCtrl::m_bShowDataColumnSep, kLoading>(u"data-column-sep"),
        A::Bool<&CDuiGridCtrl::m_bModifyColumnWidth, kLoading>(u"modify-column-width"),
        A::Bool<&CDuiGridCtrl::m_bSortClick, kLoading>(u"sort-click"),
        A::Bool<&CDuiGridCtrl::m_bUseHeaderAlign, kLoading>(u"use-header-aligh"),
        A::Bool<&CDuiGridCtrl::m_bSingleCheck, kLoading>(u"single-check"),
        A::Bool<&CDuiGridCtrl::m_bHeaderRowSep, kLoading>(u"header-row-sep"),
        A::Bool<&CDuiGridCtrl::m_bGridEdge, kLoading>(u"grid-edge"),
        A::Bool<&CDuiGridCtrl::m_bGridHeaderEdge, kLoading>(u"grid-header-edge"),
        A::Bool<&CDuiGridCtrl::m_bGridRowColor, kLoading>(u"grid-row-color"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// ---- Loading ---------------------------------------------------------------------------------------------

BOOL CDuiGridCtrl::Load(DuiXmlNode node, BOOL bLoading) {
    // The panel builds the element's child controls once; "column" and "row" make none. (A second
    // pass would create every plain child control twice.)
    if (!CDuiPanel::Load(node, bLoading)) return FALSE;
    // The columns have to be there before the rows: LoadRows drops cells beyond the column count,
    // and PrepareItem refuses a column that does not exist.
    LoadColumns(node);
    LoadRows(node);
    UpdateColumnScrollBar(GetColumnsWidth());
    // InsertRow already does this for each row it adds; the call here also covers a grid that has
    // columns but no "row" elements.
    CalcRowsPos();
    return TRUE;
}

// A column without a width gets -1 and shares the space the others leave. The attributes are
// passed in the order of InsertColumn's parameters, and "controlSort" is on only for exactly "1".
void CDuiGridCtrl::LoadColumns(DuiXmlNode node) {
    for (DuiXmlNode column = node.Child(u"column"); column.IsValid(); column = column.NextSibling(u"column")) {
        CString width = Attribute(column, u"width");
        InsertColumn(-1, SkinText(column, u"title"), width.IsEmpty() ? -1 : wtoi16(width),
                     ColourValue(Attribute(column, u"crtext")), ColumnAlign(Attribute(column, u"align")),
                     ColumnVAlign(Attribute(column, u"valign")), Attribute(column, u"hdgroup"),
                     Attribute(column, u"clumnsepdraw"), Attribute(column, u"controlSort") == u"1");
    }
}

// Reads either of two kinds of value. With a dot in it the value is a picture to load, which fills
// image and size; without one it is a number, so "3" gives index 3 and the grid's common image
// size. A "skin:" value is looked up first and its result judged the same way.
void CDuiGridCtrl::LoadRowImage(const CString& strValue, std::unique_ptr<Gdiplus::Image>& image, CSize& size,
                                int& nIndex) {
    CString value = strValue;
    if (value.Left(5) == u"skin:") {
        value = DuiSkinValue(value);
    }
    // Tested after the skin lookup, so a skin entry that yields nothing also ends here, with the
    // caller's image, size and index untouched.
    if (value.IsEmpty()) return;
    if (value.Find(u'.') >= 0) {
        std::unique_ptr<Gdiplus::Image> loaded;
        // The outputs are written only once the picture is known to be good. A failed load does
        // not fall through to the index branch, where a file name would be read as a number.
        if (DuiLoadSkinImage(value, m_nImageEcm, loaded) && loaded && loaded->GetLastStatus() == Gdiplus::Ok) {
            size = CSize(static_cast<int>(loaded->GetWidth()), static_cast<int>(loaded->GetHeight()));
            image = std::move(loaded);
        }
        return;
    }
    nIndex = wtoi16(value);
    size = m_sizeImage;
}

void CDuiGridCtrl::LoadRows(DuiXmlNode node) {
    for (DuiXmlNode row = node.Child(u"row"); row.IsValid(); row = row.NextSibling(u"row")) {
        CString check = Attribute(row, u"check");
        // The two image texts stay empty here because InsertRow discards the index a numeric text
        // gives; the LoadRowImage calls below write picture or index straight into the record.
        int index = InsertRow(-1, Attribute(row, u"id"), -1, ColourValue(Attribute(row, u"crtext")), CString(), -1,
                              CString(), check.IsEmpty() ? -1 : wtoi16(check), ColourValue(Attribute(row, u"crback")));
        GridRowInfo& info = m_vecRowInfo[static_cast<size_t>(index)];
        LoadRowImage(Attribute(row, u"image"), info.pImage, info.sizeImage, info.nImageIndex);
        LoadRowImage(Attribute(row, u"right-img"), info.pRightImage, info.sizeRightImage, info.nRightImageIndex);

        // Counts the "item" elements, not the cells stored: the continue below still advances it,
        // so a cell that is refused does not shift the later ones to the left.
        int item = 0;
        for (DuiXmlNode cell = row.Child(u"item"); cell.IsValid(); cell = cell.NextSibling(u"item"), ++item) {
            if (item >= GetColumnCount()) break;  // cells beyond the last column are dropped
            CString link = SkinText(cell, u"link");
            ARGB32 colour = ColourValue(Attribute(cell, u"crtext"));
            std::unique_ptr<Gdiplus::Image> image;
            CSize imageSize;
            int imageIndex = -1;
            LoadRowImage(Attribute(cell, u"image"), image, imageSize, imageIndex);
            // A link decides the kind of cell. When there is one, the element's title, content and
            // "font-title" are not read, only the link, its action, the image index and the
            // colour.
            BOOL done = link.IsEmpty()
                            ? SetSubItem(index, item, SkinText(cell, u"title"), SkinText(cell, u"content"),
                                         Attribute(cell, u"font-title") == u"1", imageIndex, colour)
                            : SetSubItemLink(index, item, link, SkinText(cell, u"linkaction"), imageIndex, colour);
            if (!done) continue;
            GridItemInfo& info = m_vecRowInfo[static_cast<size_t>(index)].vecItems[static_cast<size_t>(item)];
            // This has to follow SetSubItem or SetSubItemLink: both end in SetItemImage, which
            // clears the picture and its size and would throw away one stored earlier.
            if (image) {
                info.sizeImage = imageSize;
                info.Extra().pImage = std::move(image);
            }
            LoadHostedControls(cell, [&](CControlBase* hosted) {
                // The cell of this row at this column: its record may have moved while children loaded.
                m_vecRowInfo[static_cast<size_t>(index)]
                    .vecItems[static_cast<size_t>(item)]
                    .Extra()
                    .vecControls.push_back(hosted);
            });
        }
    }
}

// ---- Columns ---------------------------------------------------------------------------------------------

BOOL CDuiGridCtrl::InsertColumn(int nIndex, const CString& strTitle, int nWidth, ARGB32 clrText, UINT uAlignment,
                                UINT uVAlignment, const CString& strGroup, const CString& strSepDraw,
                                BOOL bControlSort) {
    // Builds the whole record before it joins the list. Neither the scroll ranges nor the rows'
    // positions are worked out here; Load does that once, after the last column and row.
    GridColumnInfo column;
    column.strTitle = strTitle;
    column.nWidth = nWidth;
    column.clrText = clrText;
    column.uAlignment = uAlignment;
    column.uVAlignment = uVAlignment;
    column.vecGroupKeys = GroupKeys(strGroup);
    column.bControlSort = bControlSort;
    // An empty text leaves the record's own default in place instead of overwriting it with
    // nothing.
    if (!strSepDraw.IsEmpty()) column.strSepDraw = strSepDraw;
    InsertHeaderColumn(m_vecColumnInfo, nIndex, std::move(column), m_nHeaderHeight);
    return TRUE;
}

// The same width, the grid's full one, goes to the layout and to the sum in GetColumnsWidth. The
// two must keep using the same value, or the horizontal bar's range would no longer fit the header
// rectangles.
void CDuiGridCtrl::LayoutColumns() { LayoutDuiColumns(m_vecColumnInfo, m_rc.Width(), m_nHeaderHeight); }

int CDuiGridCtrl::GetColumnsWidth() const { return SumDuiColumnWidths(m_vecColumnInfo, m_rc.Width()); }

// Gives null for a column out of range. The pointer leads into the column list itself, so it
// should not be kept across the insertion of a column.
const GridColumnInfo* CDuiGridCtrl::GetColumnInfo(int nColumn) const {
    if (nColumn < 0 || nColumn >= GetColumnCount()) return nullptr;
    return &m_vecColumnInfo[static_cast<size_t>(nColumn)];
}

// Returns the laid-out width of the column to the right, which the change may have altered. The
// result is 0 for a bad index and also for the last column, so 0 alone does not tell failure.
int CDuiGridCtrl::SetColumnWidth(int nColumn, int nWidth) {
    if (nColumn < 0 || nColumn >= GetColumnCount()) return 0;
    m_vecColumnInfo[static_cast<size_t>(nColumn)].nWidth = LimitDuiColumnWidth(nWidth);
    // The header rectangles come first, since the return value below is read from them; the scroll
    // range, the rows and the repaint follow.
    LayoutColumns();
    UpdateColumnScrollBar(GetColumnsWidth());
    CalcRowsPos();
    UpdateControl(TRUE, FALSE);
    if (nColumn + 1 >= GetColumnCount()) return 0;
    return m_vecColumnInfo[static_cast<size_t>(nColumn + 1)].rcHeader.Width();
}

// ---- Rows and cells --------------------------------------------------------------------------------------

int CDuiGridCtrl::InsertRow(int nIndex, const CString& strId, int nImageIndex, ARGB32 clrText, const CString& strImage,
                            int nRightImageIndex, const CString& strRightImage, int nCheck, ARGB32 clrBack) {
    GridRowInfo row;
    row.strId = strId;
    row.nCheck = nCheck;
    row.nImageIndex = nImageIndex;
    row.nRightImageIndex = nRightImageIndex;
    // A colour of 0 means the row has none of its own. Transparent black therefore cannot be asked
    // for as a row colour, neither for the text nor for the background.
    row.bRowColor = clrText != 0;
    row.clrText = clrText;
    row.bRowBackColor = clrBack != 0;
    row.clrBack = clrBack;
    // An index takes the common image size. A picture loaded from strImage just below replaces
    // that size with its own, and a failed load leaves this one.
    if (nImageIndex != -1) row.sizeImage = m_sizeImage;
    if (nRightImageIndex != -1) row.sizeRightImage = m_sizeImage;
    int unused = -1;
    if (!strImage.IsEmpty()) LoadRowImage(strImage, row.pImage, row.sizeImage, unused);
    if (!strRightImage.IsEmpty()) LoadRowImage(strRightImage, row.pRightImage, row.sizeRightImage, unused);
    // The place the list reports is used from here on, because nIndex may be -1, which is no place
    // at all.
    const int index = m_vecRowInfo.Insert(nIndex, std::move(row));
    // One more row can switch paging on or add a page, so the bar and the page areas are worked
    // out again before hover and painting rely on them.
    CalcRowsPos();
    // The current row stays on the record the user chose; the rows from the new one on hold other
    // records now, so the row under the pointer is found again.
    if (m_nDownRow >= index) ++m_nDownRow;
    // Rows above the new one keep their records, so they need no new tracking. The value -1, for
    // no row, fails both tests because index is at least 0.
    if (m_nHoverRow >= index || m_nTipRow >= index) RetrackHoverRow();
    UpdateControl(TRUE, FALSE);
    return index;
}

// Returns the cell for writing and creates what is missing: with one cell present and nItem 3,
// cells 1, 2 and 3 are added, all with the given title font flag. The pointer is good only until
// the row's cell list grows again.
GridItemInfo* CDuiGridCtrl::PrepareItem(int nRow, int nItem, BOOL bUseTitleFont) {
    if (!IsRowValid(nRow) || nItem < 0 || nItem >= GetColumnCount()) return nullptr;
    std::vector<GridItemInfo>& items = m_vecRowInfo[static_cast<size_t>(nRow)].vecItems;
    // A row takes its cells one by one, most often all of them: room for every column at once.
    if (items.capacity() == 0) items.reserve(static_cast<size_t>(GetColumnCount()));
    while (static_cast<int>(items.size()) <= nItem) {
        GridItemInfo blank;
        blank.bUseTitleFont = bUseTitleFont;
        items.push_back(std::move(blank));
    }
    return &items[static_cast<size_t>(nItem)];
}

// Replaces whatever image the cell had. A picture text wins over the index for the size, and with
// neither the size stays zero.
void CDuiGridCtrl::SetItemImage(GridItemInfo& item, int nImageIndex, const CString& strImage) {
    item.nImageIndex = nImageIndex;
    item.sizeImage = CSize();
    // Guarded so that clearing a picture does not create an extra record merely to empty it.
    if (item.pExtra) item.pExtra->pImage.reset();
    if (!strImage.IsEmpty()) {
        std::unique_ptr<Gdiplus::Image> image;
        int unused = -1;
        LoadRowImage(strImage, image, item.sizeImage, unused);
        if (image) item.Extra().pImage = std::move(image);
    } else if (nImageIndex != -1) {
        item.sizeImage = m_sizeImage;
    }
}

BOOL CDuiGridCtrl::SetSubItem(int nRow, int nItem, const CString& strTitle, const CString& strContent,
                              BOOL bUseTitleFont, int nImageIndex, ARGB32 clrText, const CString& strImage) {
    GridItemInfo* item = PrepareItem(nRow, nItem, bUseTitleFont);
    if (!item) return FALSE;
    item->strTitle = strTitle;
    // An empty content creates no extra record, but when one exists the text is still assigned, so
    // that old content is cleared.
    if (!strContent.IsEmpty() || item->pExtra) item->Extra().strContent = strContent;
    item->clrText = clrText;
    SetItemImage(*item, nImageIndex, strImage);
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// The cell's title is left alone here. The reference to the extra record stays good through
// SetItemImage, which reuses an existing record and resets only the picture in it.
BOOL CDuiGridCtrl::SetSubItemLink(int nRow, int nItem, const CString& strLink, const CString& strLinkAction,
                                  int nImageIndex, ARGB32 clrText, const CString& strImage) {
    GridItemInfo* item = PrepareItem(nRow, nItem, FALSE);
    if (!item) return FALSE;
    GridItemExtra& extra = item->Extra();
    extra.strLink = strLink;
    extra.strLinkAction = strLinkAction;
    item->clrText = clrText;
    SetItemImage(*item, nImageIndex, strImage);
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// Null has two causes: the row or column does not exist, or the row has not been filled that far.
// Unlike PrepareItem this creates nothing, so callers must check even for a valid column.
GridItemInfo* CDuiGridCtrl::GetSubItem(int nRow, int nItem) {
    if (!IsRowValid(nRow) || nItem < 0 || nItem >= GetColumnCount()) return nullptr;
    std::vector<GridItemInfo>& items = m_vecRowInfo[static_cast<size_t>(nRow)].vecItems;
    if (nItem >= static_cast<int>(items.size())) return nullptr;
    return &items[static_cast<size_t>(nItem)];
}

GridRowInfo* CDuiGridCtrl::GetRowInfo(int nRow) {
    return IsRowValid(nRow) ? &m_vecRowInfo[static_cast<size_t>(nRow)] : nullptr;
}

// The rectangle counts from the top of row 0, without header, scroll offset or page: row 3 at
// height 24 spans 72 to 96. The product is taken in 64 bits and clamped, as 100,000,000 rows of 30
// would overflow an int.
CRect CDuiGridCtrl::GetRowRect(int nRow) const {
    if (!IsRowValid(nRow)) return CRect();
    const int top = ClampToInt(static_cast<int64_t>(nRow) * RowHeight());
    return CRect(0, top, m_rc.Width() - ScrollWidth(), ClampToInt(static_cast<int64_t>(top) + RowHeight()));
}

// Left and right come from the column's header rectangle, top and bottom from the row, so the
// result is only as current as the last LayoutColumns.
CRect CDuiGridCtrl::GetItemRect(int nRow, int nItem) const {
    if (!IsRowValid(nRow) || nItem < 0 || nItem >= GetColumnCount()) return CRect();
    const CRect row = GetRowRect(nRow);
    const CRect& header = m_vecColumnInfo[static_cast<size_t>(nItem)].rcHeader;
    return CRect(header.left, row.top, header.right, row.bottom);
}

// Empty when there is no check image or the row's state is -1, the value that stands for no check
// box; a hit test on it then finds nothing.
CRect CDuiGridCtrl::GetRowCheckRect(int nRow) const {
    if (!IsRowValid(nRow) || !m_pImageCheck || m_vecRowInfo[static_cast<size_t>(nRow)].nCheck == -1) return CRect();
    const int rh = RowHeight();
    // With a box 16 high, a row of 24 is below 32 and centres it at (24 - 16) / 2 + 1 = 5. A row
    // of 40 puts it 3 below the top, unless the vertical alignment is middle, which gives 13.
    const int offset =
        (rh < 2 * m_sizeCheck.cy || m_uVAlignment == DUI_VALIGN_MIDDLE) ? (rh - m_sizeCheck.cy) / 2 + 1 : 3;
    const int top = ClampToInt(static_cast<int64_t>(rh) * nRow + offset);
    return CRect(0, top, m_sizeCheck.cx, ClampToInt(static_cast<int64_t>(top) + m_sizeCheck.cy));
}

// ---- Layout ----------------------------------------------------------------------------------------------

void CDuiGridCtrl::SetControlRect(CRect rc) {
    // Stored first, because the column layout, the scroll bars and CalcRowsPos below all measure
    // from it.
    m_rc = rc;
    m_pVScroll->SetRect(CRect(rc.right - ScrollWidth(), rc.top + m_nHeaderHeight, rc.right, rc.bottom));
    // Columns of width -1 take the rest of the new width.
    LayoutColumns();
    PlaceColumnScrollBar(GetColumnsWidth());
    UpdateColumnScrollBar(GetColumnsWidth());
    CalcRowsPos();
}

// Paging needs more rows than fit on one page: 20 rows with a page size of 20 show as a plain
// list, 21 make two pages. A page size of 0 or less turns it off.
BOOL CDuiGridCtrl::IsPaging() const { return m_nPageRowSize > 0 && GetRowCount() > m_nPageRowSize; }

// Rounds up so that a partly filled last page counts: 41 rows at 20 a page give (41 + 19) / 20 =
// 3. The sum is made in 64 bits so that a huge page size cannot overflow it.
int CDuiGridCtrl::GetPageCount() const {
    if (!IsPaging()) return 1;
    return static_cast<int>((static_cast<int64_t>(GetRowCount()) + m_nPageRowSize - 1) / m_nPageRowSize);
}

// Pages count from 1 and rows from 0, so page 3 with 20 rows a page starts at row 40.
int CDuiGridCtrl::FirstPageRow() const {
    if (!IsPaging()) return 0;
    return ClampToInt(static_cast<int64_t>(m_nCurrentPage - 1) * m_nPageRowSize);
}

// The last page holds what is left: with 41 rows at 20 a page, page 3 has one. The lower bound of
// 0 covers a page number past the end that CalcRowsPos has not yet corrected.
int CDuiGridCtrl::RowsOnPage() const {
    if (!IsPaging()) return GetRowCount();
    return std::max(0, std::min(m_nPageRowSize, GetRowCount() - FirstPageRow()));
}

void CDuiGridCtrl::CalcRowsPos() {
    // The current page always names a page that exists: a page of 0 or past the last one would put the
    // first row of the view before the first row or after the last.
    m_nCurrentPage = std::clamp(m_nCurrentPage, 1, GetPageCount());
    const int rh = RowHeight();
    const int visible = m_rc.Height() - m_nHeaderHeight;
    CRect bar(m_rc.right - ScrollWidth(), m_rc.top + m_nHeaderHeight, m_rc.right, m_rc.bottom);
    // The height of all rows can exceed an int, so it stays in 64 bits for the comparison and is
    // clamped only when it is handed to the bar.
    const int64_t total = static_cast<int64_t>(GetRowCount()) * rh;
    // Emptied on each pass, so that a grid that stops paging keeps no page areas from before; the
    // paging branch sets them again.
    m_rcPageUp = m_rcPageNum = m_rcPageDown = CRect();
    if (!IsPaging()) {
        m_pVScroll->SetRect(bar);
        m_pVScroll->ShowControl(visible < total);
        m_pVScroll->SetMaxRange(ClampToInt(total));
        return;
    }
    // The bar gives up its lower end to the strip. With the grid's bottom at 400 it ends at 340,
    // page-up takes 340 to 355, the number 355 to 385 and page-down 385 to 400.
    bar.bottom = m_rc.bottom - kPagingStrip;
    m_rcPageUp = CRect(bar.left, bar.bottom, bar.right, bar.bottom + kPageButton);
    m_rcPageNum = CRect(bar.left, m_rcPageUp.bottom, bar.right, m_rcPageUp.bottom + kPagingStrip - 2 * kPageButton);
    m_rcPageDown = CRect(bar.left, m_rcPageNum.bottom, bar.right, m_rc.bottom);
    m_pVScroll->SetRect(bar);
    m_pVScroll->ShowControl(TRUE);
    const int64_t page = static_cast<int64_t>(RowsOnPage()) * rh;
    if (page > visible) {
        m_pVScroll->SetMaxRange(ClampToInt(page));
        // The page turned to may be shorter than the one before, as the last one often is; a
        // position beyond its range is pulled back to the end.
        if (m_pVScroll->m_nCurrentPos > page) m_pVScroll->SetCurPos(ClampToInt(page));
    } else {
        // A range of 0 makes UpdateViewRange skip its vertical calculation and start at the top of
        // the page.
        m_pVScroll->SetMaxRange(0);
    }
}

// Turns the positions of the two bars into pixel offsets and the first and last row in view. It
// depends on the page and ranges CalcRowsPos has set, and it must run again after a bar moves,
// because EnsureVisible compares against its results.
void CDuiGridCtrl::UpdateViewRange() {
    const int rh = RowHeight();
    const int vw = m_rc.Width() - ScrollWidth();
    // At least the view's width, so the difference below cannot be negative and narrow columns do
    // not shift.
    const int cw = std::max(GetColumnsWidth(), vw);
    m_nVirtualLeft = 0;
    if (m_pHScroll->m_nMaxRange >= 1) {
        m_nVirtualLeft =
            static_cast<int>(static_cast<double>(cw - vw) * m_pHScroll->m_nCurrentPos / m_pHScroll->m_nMaxRange);
    }
    const int n = RowsOnPage();
    m_nVirtualTop = 0;
    if (m_pVScroll->m_nMaxRange >= 1) {
        // The pixels that do not fit: a grid from 0 to 310 with a header of 30 and 20 rows of 24
        // gives 30 + 480 - 310 = 200. A bar at 240 of 480 then means an offset of 100.
        const double overflow =
            static_cast<double>(m_rc.top) + m_nHeaderHeight + static_cast<double>(n) * rh - m_rc.bottom;
        // Clamped while still a double, because converting a value outside the range of int is
        // undefined.
        m_nVirtualTop = static_cast<int>(std::clamp(overflow * m_pVScroll->m_nCurrentPos / m_pVScroll->m_nMaxRange,
                                                    static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    }
    // When the rows are shorter than the view the overflow is negative; the content then sticks to
    // the top, and the bar is set back so that its position agrees.
    if (m_nVirtualTop < 0) {
        m_nVirtualTop = 0;
        if (m_pVScroll->m_nCurrentPos != 0) m_pVScroll->SetCurPos(0);
    }
    const int pageFirst = FirstPageRow();
    // Rows partly in view count at both ends. An offset of 100 at height 24 starts at row 4, which
    // is cut at the top; with the grid of 310 and header of 30 the last is (310 + 100 - 30) / 24 =
    // 15. The page's first row is then added to both.
    m_nFirstViewRow = m_nVirtualTop / rh + pageFirst;
    m_nLastViewRow = (m_rc.bottom + m_nVirtualTop - m_rc.top - m_nHeaderHeight) / rh + pageFirst;
    // Space left below a page must not show the rows of the next one.
    if (IsPaging()) m_nLastViewRow = std::min(m_nLastViewRow, pageFirst + m_nPageRowSize - 1);
    m_nLastViewRow = std::max(0, std::min(m_nLastViewRow, GetRowCount() - 1));
    // An empty grid also ends up with 0 as its last row, just as one with a single row does, so
    // the row count has to be asked before counting.
    const int rows = GetRowCount() == 0 ? 0 : std::max(0, m_nLastViewRow - m_nFirstViewRow + 1);
    m_nDrawHeight = rows * rh + m_nHeaderHeight;
}

// Scrolls just enough to show the row, going by the range UpdateViewRange last found. It does not
// turn the page, so the row has to be on the current one.
BOOL CDuiGridCtrl::EnsureVisible(int nRow) {
    const int rh = RowHeight();
    const int visible = (m_rc.Height() - m_nHeaderHeight) / rh;
    const int row = nRow - FirstPageRow();
    // The bar's position maps onto the rows' offset as (rows' height - view) / range: the position is
    // the one that gives the offset wanted (row * height above the view, so many rows less below it),
    // so that the row really comes into view.
    int64_t offset;
    bool below = false;
    if (nRow < m_nFirstViewRow) {
        offset = static_cast<int64_t>(row) * rh;
    } else if (nRow > m_nLastViewRow) {
        // With 10 whole rows in view and row 15 wanted, the offset is (15 - 10 + 2) * 24 = 168:
        // rows 7 to 16 show, one more than needed, so the row does not end up cut at the lower
        // edge. The bound of 0 covers views taller than the row's position.
        offset = std::max<int64_t>(0, static_cast<int64_t>(row - visible + 2) * rh);
        below = true;
    } else {
        return TRUE;
    }
    // The content scrolled is the header and the rows of the page.
    ScrollToOffset(offset, m_nHeaderHeight + static_cast<int64_t>(RowsOnPage()) * rh, below);
    // The first and last rows in view are refreshed before the repaint, so that a further call
    // compares against the new position.
    UpdateViewRange();
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// ---- Sorting ---------------------------------------------------------------------------------------------

CString CDuiGridCtrl::RemoveNumberMarks(const CString& strText) {
    // Dropping the marks joins the digits into one number: "1,234" becomes 1234, "12:30" becomes
    // 1230 and "2024/01/15" becomes 20240115, which sorts by date because year, month and day
    // stand in that order with fixed widths.
    std::u16string out;
    out.reserve(static_cast<size_t>(strText.GetLength()));
    for (char16_t c : strText.View()) {
        if (c != u',' && c != u'/' && c != u':' && c != u'\n' && c != u'%') out += c;
    }
    return CString(out.c_str(), static_cast<int>(out.size()));
}

double CDuiGridCtrl::ParseSortNumber(const CString& strText) {
    std::string text;
    text.reserve(static_cast<size_t>(strText.GetLength()));
    // Characters outside ASCII become '?', which no number contains, so they end the number
    // instead of turning into some digit when narrowed.
    for (char16_t c : strText.View()) text += c < 0x80 ? static_cast<char>(c) : '?';
    // Blanks and the sign are handled by hand because std::from_chars skips no leading white space
    // and accepts no plus sign.
    size_t pos = text.find_first_not_of(" \t\n\v\f\r");
    if (pos == std::string::npos) return 0;
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    // After the sign only digits and a point may follow (a second sign ends the number: 0).
    if (pos >= text.size() || (text[pos] != '.' && (text[pos] < '0' || text[pos] > '9'))) return 0;
    double value = 0;
    // The fixed format reads no exponent, and the point is the decimal mark whatever the locale.
    // Reading stops at the first character that does not fit, so "12 kg" gives 12; a lone "." or a
    // number too large for a double gives 0 below.
    auto result = std::from_chars(text.data() + pos, text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc()) return 0;
    return negative ? -value : value;
}

// Sorts the display rows nLow to nHigh, both included, by the key makeKey builds from each title;
// an nHigh of -1 means the last row. The result is FALSE for a bad column or fewer than two rows.
// A mode that is neither ascending nor descending returns TRUE and changes nothing.
template <class Key, class MakeKey>
BOOL CDuiGridCtrl::SortRows(int nColumn, int nMode, int nLow, int nHigh, MakeKey makeKey) {
    if (nColumn < 0 || nColumn >= GetColumnCount()) return FALSE;
    if (nHigh == -1) nHigh = GetRowCount() - 1;
    nLow = std::max(nLow, 0);
    nHigh = std::min(nHigh, GetRowCount() - 1);
    if (nLow >= nHigh) return FALSE;
    if (nMode != kSortAscending && nMode != kSortDescending) return TRUE;
    // The keys once per row, then a stable order of the rows: rows with equal keys keep their order. The
    // records stay where they are; only the display order of rows low..high changes.
    std::vector<int> rows = m_vecRowInfo.KeysInOrder();
    const auto first = rows.begin() + nLow;
    const size_t count = static_cast<size_t>(nHigh - nLow + 1);
    // The titles of the rows in the range side by side in one text, read in the order of the records:
    // the records and their cells lie in memory in the order they were made, and after a sort the display
    // order reaches them all over the heap (a cache miss at each row of a large grid); a sort then reads
    // each key many times from the one text. The title of the record with key k is [ends[k], ends[k + 1]).
    const std::deque<GridRowInfo>& records = m_vecRowInfo.Records();
    // Indexed by the record's key, not by its display row, since the titles are gathered below in
    // record order.
    std::vector<char> inRange(records.size());
    for (size_t i = 0; i < count; ++i) inRange[static_cast<size_t>(first[static_cast<std::ptrdiff_t>(i)])] = 1;
    std::u16string titles;
    // One entry more than there are records, with ends[0] = 0. Titles "ab", "" and "cde" give 0,
    // 2, 2, 5, so the second record gets an empty slice. A record outside the range or without
    // this cell is empty in the same way.
    std::vector<size_t> ends(records.size() + 1);
    for (size_t key = 0; key < records.size(); ++key) {
        const std::vector<GridItemInfo>& items = records[key].vecItems;
        if (inRange[key] && nColumn < static_cast<int>(items.size())) {
            titles += items[static_cast<size_t>(nColumn)].strTitle.View();
        }
        ends[key + 1] = titles.size();
    }
    // Taken only when the text is complete, as appending could move it. SortText's keys are views
    // into this text, so it must stay alive and unchanged until the sort is over.
    const std::u16string_view all(titles);
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const int key = first[static_cast<std::ptrdiff_t>(i)];
        const size_t begin = ends[static_cast<size_t>(key)];
        keyed.emplace_back(makeKey(all.substr(begin, ends[static_cast<size_t>(key) + 1] - begin)), key);
    }
    if (nMode == kSortAscending) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        // Descending swaps the operands instead of reversing an ascending result, which would turn
        // rows with equal keys round as well.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    }
    // The current row is the record the user chose: it follows it. The rows under the pointer and under
    // the tooltip hold other records now.
    const int downKey = m_nDownRow >= nLow && m_nDownRow <= nHigh ? rows[static_cast<size_t>(m_nDownRow)] : -1;
    // This overwrites the range in rows, which is why downKey was read beforehand. Keys are
    // unique, so at most one row matches, and -1 matches none.
    for (size_t i = 0; i < count; ++i) {
        first[static_cast<std::ptrdiff_t>(i)] = keyed[i].second;
        if (keyed[i].second == downKey) m_nDownRow = nLow + static_cast<int>(i);
    }
    // The list receives the full order, including the untouched rows outside the range. Hover
    // tracking comes afterwards because it has to find the row in the new order.
    m_vecRowInfo.Arrange(rows);
    RetrackHoverRow();
    return TRUE;
}

// For use when rows have changed places under a resting pointer. Tip and hover row are dropped
// first, so that no old row number survives if the pointer has not been seen or is over no row.
void CDuiGridCtrl::RetrackHoverRow() {
    ClearItemTip();
    m_nHoverRow = -1;
    if (m_bPointerSeen) TrackHoverRow(m_ptPointer);
}

// A title that does not parse counts as 0 and lands among the zeros; such rows keep their previous
// order, since the sort is stable.
BOOL CDuiGridCtrl::SortNumber(int nColumn, int nMode, int nLow, int nHigh) {
    return SortRows<double>(nColumn, nMode, nLow, nHigh, [](std::u16string_view title) {
        return ParseSortNumber(RemoveNumberMarks(CString(title.data(), static_cast<int>(title.size()))));
    });
}

BOOL CDuiGridCtrl::SortText(int nColumn, int nMode, int nLow, int nHigh) {
    // Code-unit order of the titles as they are: case-sensitive, no locale.
    return SortRows<std::u16string_view>(nColumn, nMode, nLow, nHigh, [](std::u16string_view title) { return title; });
}

// Column and mode are remembered even for the default mode, in which the grid moves no row itself
// and only notifies the handler.
BOOL CDuiGridCtrl::SortColumn(int nColumn, int nMode) {
    m_nSortColumn = nColumn;
    m_nSortMode = nMode;
    if (nMode == kSortDefault) {
        // Restoring the order the data came in is the handler's affair.
        CDuiHandler* handler = nullptr;
        // The parent's handler is preferred and the grandparent is asked only when the parent has
        // none; without either, the request for the default order is dropped silently.
        if (CDuiObject* parent = GetParent()) {
            handler = parent->GetDuiHandler();
            if (!handler) {
                if (CDuiObject* grandparent = parent->GetParentObject()) handler = grandparent->GetDuiHandler();
            }
        }
        if (handler) handler->DeliverDuiMessage(0, u"sort.default.data", DUI_MSG_NOTICE, 0, 0);
    } else {
        // The whole column is sorted one way: a single title with other characters, such as "n/a"
        // among numbers, makes it a text sort, where "10" comes before "9". A missing cell counts
        // as empty and does not prevent a numeric sort.
        bool numeric = true;
        for (const GridRowInfo& row : m_vecRowInfo.Records()) {
            const CString& title = nColumn >= 0 && nColumn < static_cast<int>(row.vecItems.size())
                                       ? row.vecItems[static_cast<size_t>(nColumn)].strTitle
                                       : kEmptyText;
            if (!IsNumericSortText(RemoveNumberMarks(title))) {
                numeric = false;
                break;
            }
        }
        if (numeric) {
            SortNumber(nColumn, nMode, 0, -1);
        } else {
            SortText(nColumn, nMode, 0, -1);
        }
    }
    CalcRowsPos();
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// ---- Paging ----------------------------------------------------------------------------------------------

void CDuiGridCtrl::SetCurrentPage(int nPage) {
    // Stored unchecked, because CalcRowsPos brings it into range at once: with three pages, 9
    // becomes 3 and 0 becomes 1. It must therefore run before anything asks for the first row of
    // the page.
    m_nCurrentPage = nPage;
    CalcRowsPos();
    UpdateControl(TRUE, FALSE);
}

// The result can be null, so callers have to test it, as the destructor does.
CPopupPageNum* CDuiGridCtrl::GetPagePopup() const { return m_pagePopup.Get(); }
