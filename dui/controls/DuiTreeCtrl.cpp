// CDuiTreeCtrl: settings, XML, the node and item operations, collapse and the row and column layout
// with the scroll ranges. Drawing is in DuiTreeCtrlDraw.cpp, input in DuiTreeCtrlInput.cpp.
#include "dui/controls/DuiTreeCtrl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CDuiTreeCtrl from its tag.
DUI_REGISTER_CONTROL(CDuiTreeCtrl);

namespace {

constexpr int kCollapseFrames = 8;
constexpr int kToggleFrames = 6;
constexpr int kCollapseItemFrames = 6;  // a collapse item's own image without "img-count"

}  // namespace

// ---- Construction ----------------------------------------------------------------------------------------

CDuiTreeCtrl::CDuiTreeCtrl(HWND hWnd, CDuiObject* pParent) : CDuiRowControl(hWnd, pParent) {
    ScaleByDpi(m_nHeaderHeight);
}

CDuiTreeCtrl::~CDuiTreeCtrl() = default;

// ---- Attributes ------------------------------------------------------------------------------------------

HRESULT CDuiTreeCtrl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiPanel::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    if (SetRowAttribute(strName, strValue, bLoading, hr)) return hr;
    using A = DuiAttributes<CDuiTreeCtrl>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Custom(u"img-collapse",
                  [](CDuiTreeCtrl& tree, const CString& value, BOOL loading) {
                      return LoadDuiFrameImage(value, tree.m_nImageEcm, kCollapseFrames, loading, tree.m_pImageCollapse,
                                               tree.m_sizeCollapse);
                  }),
        A::Custom(u"img-toggle",
                  [](CDuiTreeCtrl& tree, const CString& value, BOOL loading) {
                      HRESULT result = LoadDuiFrameImage(value, tree.m_nImageEcm, kToggleFrames, loading,
                                                         tree.m_pImageToggle, tree.m_sizeToggle);
                      tree.InvalidateLayout();  // the indentation step
                      return result;
                  }),
        // A header height of 0 is allowed: rows with items then take no room.
        A::Custom(u"header-height",
                  [](CDuiTreeCtrl& tree, const CString& value, BOOL) -> HRESULT {
                      const int height = wtoi16(value);
                      if (height < 0) return E_FAIL;
                      tree.m_nHeaderHeight = DpiScaled(LimitSkinExtent(height, u"header-height"));
                      tree.LayoutColumns();
                      tree.InvalidateLayout();
                      return 1;
                  }),
        A::ScaledExtent<u"left-pos", &CDuiTreeCtrl::m_nLeftPos, kOne>(),
        A::Int<&CDuiTreeCtrl::m_bGridTooltip, kOne>(u"grid-tip"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// ---- Loading ---------------------------------------------------------------------------------------------

bool CDuiTreeCtrl::IsDataElement(const CString& strName) const {
    return strName == u"column" || strName == u"node" || strName == u"item";
}

void CDuiTreeCtrl::OnRowHeightChanged() { InvalidateLayout(); }

BOOL CDuiTreeCtrl::Load(DuiXmlNode node, BOOL bLoading) {
    // The panel builds the element's plain child controls once (a second pass would make each twice).
    if (!CDuiPanel::Load(node, bLoading)) return FALSE;
    LoadColumns(node);
    LoadNodes(node);
    UpdateColumnScrollBar(GetColumnsWidth());
    RefreshNodes();
    return TRUE;
}

void CDuiTreeCtrl::LoadColumns(DuiXmlNode node) {
    for (DuiXmlNode column = node.Child(u"column"); column.IsValid(); column = column.NextSibling(u"column")) {
        const CString width = Attribute(column, u"width");
        InsertColumn(-1, SkinText(column, u"title"), width.IsEmpty() ? -1 : wtoi16(width),
                     ColourValue(Attribute(column, u"crtext")));
    }
}

void CDuiTreeCtrl::LoadNodes(DuiXmlNode node) {
    // Nested "node" elements in document order, without recursion: a skin may nest them to any depth.
    struct Level {
        DuiXmlNode element;
        int parentId;
    };
    std::vector<Level> stack;
    stack.push_back({node.Child(u"node"), 0});
    while (!stack.empty()) {
        Level& top = stack.back();
        if (!top.element.IsValid()) {
            stack.pop_back();
            continue;
        }
        const DuiXmlNode element = top.element;
        const int parentId = top.parentId;
        top.element = element.NextSibling(u"node");
        const int id = LoadNodeRecord(element, parentId);
        DuiXmlNode child = element.Child(u"node");
        if (child.IsValid()) stack.push_back({child, id});
    }
}

int CDuiTreeCtrl::LoadNodeRecord(DuiXmlNode element, int nParentId) {
    TreeNodeInfo record;
    record.strId = Attribute(element, u"id");
    const CString check = Attribute(element, u"check");
    record.nCheck = check.IsEmpty() ? -1 : wtoi16(check);
    CSize size;
    LoadDuiItemImage(Attribute(element, u"image"), m_nImageEcm, m_sizeImage, record.pImage, size, record.nImageIndex);
    record.nImageWidth = size.cx;
    record.nImageHeight = size.cy;
    size = CSize();
    LoadDuiItemImage(Attribute(element, u"right-img"), m_nImageEcm, m_sizeImage, record.pRightImage, size,
                     record.nRightImageIndex);
    record.nRightImageWidth = size.cx;
    record.nRightImageHeight = size.cy;
    record.clrText = ColourValue(Attribute(element, u"crtext"));
    record.bTextColor = record.clrText != 0;
    record.clrBack = ColourValue(Attribute(element, u"crback"));
    record.bBackColor = record.clrBack != 0;
    record.bCollapsed = Attribute(element, u"collapse") == u"1";
    const int id = InsertNode(nParentId, record);

    int index = 0;
    for (DuiXmlNode cell = element.Child(u"item"); cell.IsValid(); cell = cell.NextSibling(u"item"), ++index) {
        // An item past the last column fails and hosts nothing.
        const CString image = Attribute(cell, u"image");
        const ARGB32 colour = ColourValue(Attribute(cell, u"crtext"));
        BOOL done;
        if (Attribute(cell, u"collapse") == u"1") {
            done = SetSubItemCollapse(id, index, image, wtoi16(Attribute(cell, u"img-count")));
        } else {
            // An image value names a file or a frame of the control's strip.
            CString file;
            int imageIndex = -1;
            CString value = image;
            if (value.Left(5) == u"skin:") {
                value = DuiSkinValue(value);
            }
            if (value.Find(u'.') >= 0) {
                file = value;
            } else if (!value.IsEmpty()) {
                imageIndex = wtoi16(value);
            }
            const CString link = SkinText(cell, u"link");
            done = link.IsEmpty()
                       ? SetSubItem(id, index, SkinText(cell, u"title"), SkinText(cell, u"content"),
                                    Attribute(cell, u"font-title") == u"1", imageIndex, colour, file)
                       : SetSubItemLink(id, index, link, SkinText(cell, u"linkaction"), imageIndex, colour, file);
        }
        if (!done) continue;
        LoadHostedControls(cell, [&](CControlBase* hosted) {
            // The item is looked up again: loading the control may have added to the tree.
            if (TreeItemInfo* item = GetSubItem(id, index)) item->vecControl.push_back(hosted);
        });
    }
    return id;
}

// ---- Columns ---------------------------------------------------------------------------------------------

BOOL CDuiTreeCtrl::InsertColumn(int nIndex, const CString& strTitle, int nWidth, ARGB32 clrText) {
    TreeColumnInfo column;
    column.strTitle = strTitle;
    column.nWidth = nWidth;
    column.clrText = clrText;
    InsertHeaderColumn(m_vecColumn, nIndex, std::move(column), m_nHeaderHeight);
    return TRUE;
}

void CDuiTreeCtrl::LayoutColumns() { LayoutDuiColumns(m_vecColumn, m_rc.Width(), m_nHeaderHeight); }

int CDuiTreeCtrl::GetColumnsWidth() const { return SumDuiColumnWidths(m_vecColumn, m_rc.Width()); }

const TreeColumnInfo* CDuiTreeCtrl::GetColumnInfo(int nColumn) const {
    if (nColumn < 0 || nColumn >= GetColumnCount()) return nullptr;
    return &m_vecColumn[static_cast<size_t>(nColumn)];
}

int CDuiTreeCtrl::ContentWidth() const { return std::max(ViewWidth(), GetColumnsWidth()); }

// ---- Nodes -----------------------------------------------------------------------------------------------

int CDuiTreeCtrl::GetNodeIndex(int nNodeId) const {
    if (nNodeId <= 0 || nNodeId > GetNodeCount()) return -1;
    return m_rows.RowOf(nNodeId - 1);
}

TreeNodeInfo* CDuiTreeCtrl::GetNodeAt(int nIndex) const { return IsRowValid(nIndex) ? &NodeAtRow(nIndex) : nullptr; }

TreeNodeInfo* CDuiTreeCtrl::NodeById(int nNodeId) const {
    if (nNodeId <= 0 || nNodeId > GetNodeCount()) return nullptr;
    // The records are the tree's own; a const lookup hands them out for change, as the node's pointer
    // always has.
    return const_cast<TreeNodeInfo*>(&m_vecNode[static_cast<size_t>(nNodeId - 1)]);
}

TreeNodeInfo* CDuiTreeCtrl::GetNode(int nNodeId) { return NodeById(nNodeId); }

TreeNodeInfo* CDuiTreeCtrl::ParentOf(const TreeNodeInfo& node) const {
    // A root's parent id may name a node made after it (an id that did not exist when it was placed):
    // that node is no ancestor of it.
    return node.nLevel > 0 ? NodeById(node.nParentId) : nullptr;
}

TreeItemInfo* CDuiTreeCtrl::GetSubItem(int nNodeId, int nItem) {
    TreeNodeInfo* node = GetNode(nNodeId);
    if (!node || nItem < 0 || nItem >= GetColumnCount() || nItem >= static_cast<int>(node->vecItem.size()))
        return nullptr;
    return &node->vecItem[static_cast<size_t>(nItem)];
}

BOOL CDuiTreeCtrl::HasChildNode(int nNodeId) const {
    const TreeNodeInfo* node = NodeById(nNodeId);
    return node && node->nChildCount > 0;
}

int CDuiTreeCtrl::GetNodeLevel(int nNodeId) const {
    const TreeNodeInfo* node = NodeById(nNodeId);
    return node ? node->nLevel : 0;
}

int CDuiTreeCtrl::GetLastDescendant(int nNodeId) const {
    const TreeNodeInfo* node = NodeById(nNodeId);
    if (!node || node->nDescendants == 0) return -1;
    return GetNodeIndex(nNodeId) + node->nDescendants;
}

int CDuiTreeCtrl::InsertNode(int nParentId, TreeNodeInfo& node) {
    // The record goes where the next id's record lies (the nodes by id, in blocks that never move).
    TreeNodeInfo* parent = GetNode(nParentId);
    const int id = m_nNextNodeId++;
    const int count = GetNodeCount();
    TreeNodeInfo* record = &m_vecNode.emplace_back(std::move(node));
    record->nNodeId = id;
    record->nParentId = nParentId;
    record->nLevel = 0;
    record->nChildCount = 0;
    record->nDescendants = 0;
    record->bHidden = FALSE;
    int position = count;
    if (parent) {
        // After the parent's last descendant, or right after the parent; hidden under a collapsed or
        // hidden parent.
        position = GetNodeIndex(nParentId) + parent->nDescendants + 1;
        record->nLevel = parent->nLevel + 1;
        record->bHidden = (parent->bHidden || parent->bCollapsed) ? TRUE : FALSE;
        ++parent->nChildCount;
        for (TreeNodeInfo* ancestor = parent; ancestor; ancestor = ParentOf(*ancestor)) ++ancestor->nDescendants;
    }
    if (record->bHidden) HideItemControls(*record);
    // Only the new row is laid out; with the layout stale its next making covers it.
    m_rows.Insert(position, !record->bHidden, NodeHeight(*record));
    // The current and the hover row stay on their nodes.
    for (int* row : {&m_nCurrentRow, &m_nHoverRow}) {
        if (*row >= position && *row < count) ++*row;
    }
    if (!m_bLayoutStale && !record->bHidden) UpdateVScrollBar();
    UpdateControl(TRUE, FALSE);
    return id;
}

// ---- Items -----------------------------------------------------------------------------------------------

TreeItemInfo* CDuiTreeCtrl::PrepareItem(int nNodeId, int nItem, BOOL bTitleFont) {
    TreeNodeInfo* found = GetNode(nNodeId);
    if (!found || nItem < 0 || nItem >= GetColumnCount()) return nullptr;
    TreeNodeInfo& node = *found;
    const bool hadItems = !node.vecItem.empty();
    // A node takes its items one by one, most often all of them: room for every column at once.
    if (node.vecItem.capacity() == 0) node.vecItem.reserve(static_cast<size_t>(GetColumnCount()));
    while (static_cast<int>(node.vecItem.size()) <= nItem) {
        TreeItemInfo blank;
        blank.bTitleFont = bTitleFont;
        const CRect& header = m_vecColumn[node.vecItem.size()].rcHeader;
        blank.rcItem = CRect(header.left, 0, header.right, 0);
        node.vecItem.push_back(std::move(blank));
    }
    TreeItemInfo& item = node.vecItem[static_cast<size_t>(nItem)];
    const CRect& header = m_vecColumn[static_cast<size_t>(nItem)].rcHeader;
    item.rcItem = CRect(header.left, 0, header.right, 0);
    // A node with items takes the header height: only its own row changes.
    if (!hadItems && !m_bLayoutStale) {
        m_rows.SetKey(KeyOf(node), !node.bHidden, NodeHeight(node));
        UpdateVScrollBar();
    }
    return &item;
}

void CDuiTreeCtrl::SetItemImage(TreeItemInfo& item, int nImageIndex, const CString& strImage) {
    item.nImageIndex = nImageIndex;
    item.pImage.reset();
    item.nImageWidth = item.nImageHeight = 0;
    if (!strImage.IsEmpty()) {
        // An image file, measured; nothing when it does not load.
        std::unique_ptr<Gdiplus::Image> image;
        if (DuiLoadSkinImage(strImage, m_nImageEcm, image) && image && image->GetLastStatus() == Gdiplus::Ok) {
            item.nImageWidth = static_cast<int>(image->GetWidth());
            item.nImageHeight = static_cast<int>(image->GetHeight());
            item.pImage = std::move(image);
        }
    } else if (nImageIndex != -1 && m_pImage) {
        item.nImageWidth = m_sizeImage.cx;
        item.nImageHeight = m_sizeImage.cy;
    }
}

BOOL CDuiTreeCtrl::SetSubItem(int nNodeId, int nItem, const CString& strTitle, const CString& strContent,
                              BOOL bTitleFont, int nImageIndex, ARGB32 clrText, const CString& strImage) {
    TreeItemInfo* item = PrepareItem(nNodeId, nItem, bTitleFont);
    if (!item) return FALSE;
    item->strTitle = strTitle;
    item->strContent = strContent;
    item->clrText = clrText;
    SetItemImage(*item, nImageIndex, strImage);
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

BOOL CDuiTreeCtrl::SetSubItemLink(int nNodeId, int nItem, const CString& strLink, const CString& strLinkAction,
                                  int nImageIndex, ARGB32 clrText, const CString& strImage) {
    TreeItemInfo* item = PrepareItem(nNodeId, nItem, FALSE);
    if (!item) return FALSE;
    item->strLink = strLink;
    item->strLinkAction = strLinkAction;
    item->clrText = clrText;
    SetItemImage(*item, nImageIndex, strImage);
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

BOOL CDuiTreeCtrl::SetSubItemCollapse(int nNodeId, int nItem, const CString& strImage, int nImageCount) {
    TreeItemInfo* item = PrepareItem(nNodeId, nItem, FALSE);
    if (!item) return FALSE;
    item->nImageCount = nImageCount;
    item->bCollapseItem = TRUE;
    if (!strImage.IsEmpty()) {
        item->pImage = LoadDuiImageValue(strImage, m_nImageEcm);
        if (item->nImageCount <= 0) item->nImageCount = kCollapseItemFrames;
        if (item->pImage) {
            item->nImageWidth = static_cast<int>(item->pImage->GetWidth()) / item->nImageCount;
            item->nImageHeight = static_cast<int>(item->pImage->GetHeight());
        }
    }
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// ---- Layout ----------------------------------------------------------------------------------------------

int CDuiTreeCtrl::NodeHeight(const TreeNodeInfo& node) const {
    return node.vecItem.empty() ? m_nRowHeight : m_nHeaderHeight;
}

int CDuiTreeCtrl::ImageOffset(int h, int ih) const {
    return (2 * ih > h || m_uVAlignment == DUI_VALIGN_MIDDLE) ? (h - ih) / 2 + DpiScaled(1) : DpiScaled(3);
}

int CDuiTreeCtrl::NodeIndent(const TreeNodeInfo& node) const {
    // Where the check box is drawn: after the toggle of a node with children or of a root (a childless
    // child keeps only the indent of its level).
    if (!m_pImageToggle) return 0;
    const int step = m_sizeToggle.cx;
    return node.nLevel * step + ((node.nChildCount > 0 || node.nParentId == 0) ? step : 0);
}

void CDuiTreeCtrl::InvalidateLayout() { m_bLayoutStale = true; }

void CDuiTreeCtrl::EnsureLayout() {
    if (m_bLayoutStale) LayoutAll();
}

void CDuiTreeCtrl::LayoutAll() {
    m_bLayoutStale = false;
    const size_t count = m_vecNode.size();
    const std::vector<int> keys = m_rows.KeysInOrder();
    std::vector<int> heights(count);
    std::vector<char> shown(count);
    // A node is hidden while it lies inside the subtree of a collapsed node before it.
    int64_t hiddenUntil = -1;
    for (size_t i = 0; i < count; ++i) {
        const size_t key = static_cast<size_t>(keys[i]);
        TreeNodeInfo& node = m_vecNode[key];
        const bool hidden = static_cast<int64_t>(i) <= hiddenUntil;
        if (hidden) HideItemControls(node);
        node.bHidden = hidden ? TRUE : FALSE;
        if (node.bCollapsed) hiddenUntil = std::max<int64_t>(hiddenUntil, static_cast<int64_t>(i) + node.nDescendants);
        heights[key] = NodeHeight(node);
        shown[key] = hidden ? 0 : 1;
    }
    m_rows.AssignAll(heights, shown);
    UpdateVScrollBar();
}

void CDuiTreeCtrl::UpdateVScrollBar() {
    m_pVScroll->SetRect(CRect(m_rc.right - ScrollWidth(), m_rc.top, m_rc.right, m_rc.bottom));
    UpdateRowScrollBar(ClampToInt(m_rows.TotalHeight()));
}

void CDuiTreeCtrl::RefreshNodes() {
    // One pass marks the subtrees of collapsed nodes hidden (with their hosted controls) and lays the
    // shown rows out.
    LayoutAll();
    UpdateControl(TRUE, FALSE);
}

void CDuiTreeCtrl::HideItemControls(TreeNodeInfo& node) {
    for (TreeItemInfo& item : node.vecItem) {
        for (CControlBase* control : item.vecControl) {
            if (control->GetVisible()) control->ShowControl(FALSE);
        }
    }
}

void CDuiTreeCtrl::HideChildNodes(int nNodeId) {
    const TreeNodeInfo* node = GetNode(nNodeId);
    if (!node) return;
    for (int left = node->nDescendants, key = m_rows.NextKey(KeyOf(*node)); left > 0;
         --left, key = m_rows.NextKey(key)) {
        TreeNodeInfo& below = m_vecNode[static_cast<size_t>(key)];
        below.bHidden = TRUE;
        HideItemControls(below);
        if (!m_bLayoutStale) m_rows.BatchSetKey(key, false, 0);
    }
    m_rows.FinishBatch();
}

void CDuiTreeCtrl::ApplyCollapse(int nRow) {
    TreeNodeInfo& node = NodeAtRow(nRow);
    if (node.bHidden) return;  // its subtree stays hidden under the collapsed ancestor
    const int end = nRow + node.nDescendants;
    int key = KeyOf(node);
    for (int index = nRow + 1; index <= end;) {
        // The next row in display order, or the row after a subtree stepped over.
        key = key >= 0 ? m_rows.NextKey(key) : m_rows.KeyAt(index);
        TreeNodeInfo& below = m_vecNode[static_cast<size_t>(key)];
        int skip = 0;
        if (node.bCollapsed) {
            // A node already hidden has its whole subtree hidden.
            if (below.bHidden) {
                skip = below.nDescendants;
            } else {
                below.bHidden = TRUE;
                HideItemControls(below);
                m_rows.BatchSetKey(key, false, 0);
            }
        } else {
            below.bHidden = FALSE;
            m_rows.BatchSetKey(key, true, NodeHeight(below));
        }
        // The subtree of a collapsed node inside stays hidden either way.
        if (below.bCollapsed) skip = below.nDescendants;
        index += 1 + skip;
        if (skip > 0) key = -1;
    }
    m_rows.FinishBatch();
}

BOOL CDuiTreeCtrl::SetNodeCollapsed(int nNodeId, BOOL bCollapsed) {
    TreeNodeInfo* found = GetNode(nNodeId);
    if (!found) return FALSE;
    TreeNodeInfo& node = *found;
    if ((node.bCollapsed != FALSE) != (bCollapsed != FALSE)) {
        node.bCollapsed = bCollapsed ? TRUE : FALSE;
        if (m_bLayoutStale) {
            LayoutAll();
        } else {
            ApplyCollapse(GetNodeIndex(nNodeId));
            UpdateVScrollBar();
        }
    }
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

int CDuiTreeCtrl::GetVisibleRows() {
    EnsureLayout();
    return m_rows.ShownCount();
}

int CDuiTreeCtrl::GetTreeVirtualHeight() {
    EnsureLayout();
    const int64_t total = m_rows.TotalHeight();
    if (total > 0) return ClampToInt(total);
    return ClampToInt(static_cast<int64_t>(m_rows.ShownCount()) * m_nRowHeight);
}

int CDuiTreeCtrl::RowTop(int nRow) {
    EnsureLayout();
    return ClampToInt(m_rows.Top(nRow));
}

CRect CDuiTreeCtrl::RowRect(int nRow) {
    EnsureLayout();
    if (!IsRowValid(nRow)) return CRect();
    const int key = m_rows.KeyAt(nRow);
    if (!m_rows.IsShownKey(key)) return CRect();
    const int top = RowTop(nRow);
    return CRect(0, top, ViewWidth(), ClampToInt(static_cast<int64_t>(top) + m_rows.HeightOfKey(key)));
}

CRect CDuiTreeCtrl::CheckRect(int nRow) {
    const CRect row = RowRect(nRow);
    if (row.IsRectNull() || !m_pImageCheck) return CRect();
    const TreeNodeInfo& node = NodeAtRow(nRow);
    if (node.nCheck == -1) return CRect();
    const int indent = NodeIndent(node);
    const int dy = ImageOffset(row.Height(), m_sizeCheck.cy);
    return CRect(indent, row.top + dy, indent + m_sizeCheck.cx, row.top + dy + m_sizeCheck.cy);
}

CRect CDuiTreeCtrl::ItemRect(int nRow, int nItem) {
    const CRect row = RowRect(nRow);
    const TreeNodeInfo* node = GetNodeAt(nRow);
    if (row.IsRectNull() || !node || nItem < 0 || nItem >= static_cast<int>(node->vecItem.size()) ||
        nItem >= GetColumnCount()) {
        return CRect();
    }
    CRect rc = node->vecItem[static_cast<size_t>(nItem)].rcItem;
    rc.top = row.top;
    rc.bottom = row.bottom;
    // Item 0 of a node with children starts after its toggle.
    if (nItem == 0 && m_pImageToggle && node->nChildCount > 0) rc.left = (node->nLevel + 1) * m_sizeToggle.cx;
    return rc;
}

CRect CDuiTreeCtrl::GetRowRect(int nNodeId) { return RowRect(GetNodeIndex(nNodeId)); }
CRect CDuiTreeCtrl::GetCheckRect(int nNodeId) { return CheckRect(GetNodeIndex(nNodeId)); }
CRect CDuiTreeCtrl::GetItemRect(int nNodeId, int nItem) { return ItemRect(GetNodeIndex(nNodeId), nItem); }

int CDuiTreeCtrl::NextShownRow(int nRow) const {
    const TreeNodeInfo& node = NodeAtRow(nRow);
    const int next = nRow + 1 + (node.bCollapsed ? node.nDescendants : 0);
    return next < GetNodeCount() ? next : -1;
}

void CDuiTreeCtrl::SetControlRect(CRect rc) {
    m_rc = rc;
    m_pVScroll->SetRect(CRect(rc.right - ScrollWidth(), rc.top, rc.right, rc.bottom));
    PlaceColumnScrollBar(GetColumnsWidth());
    UpdateColumnScrollBar(GetColumnsWidth());
    // Rows take their right edge from the width when asked; only the bar depends on the height.
    EnsureLayout();
    UpdateVScrollBar();
    UpdateControl(TRUE, FALSE);
}

BOOL CDuiTreeCtrl::EnsureVisible(int nNodeId, BOOL) {
    TreeNodeInfo* node = GetNode(nNodeId);
    if (!node) return FALSE;
    EnsureLayout();
    // Expands the path from the root down, then the node itself when it has children.
    std::vector<TreeNodeInfo*> path;
    if (node->nChildCount > 0) path.push_back(node);
    for (TreeNodeInfo* above = ParentOf(*node); above; above = ParentOf(*above)) path.push_back(above);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        TreeNodeInfo& open = **it;
        if (!open.bCollapsed) continue;
        open.bCollapsed = FALSE;
        ApplyCollapse(GetNodeIndex(open.nNodeId));
    }
    UpdateVScrollBar();
    const int row = GetNodeIndex(nNodeId);

    const int64_t top = m_rows.Top(row);
    const int target = m_rows.ShownBefore(row);
    // Rows per page: the rows from the target on that end within one control height.
    int perPage = m_rc.Height() / std::max(m_nRowHeight, 1);
    const int below = m_rows.RowBelow(top + m_rc.Height());
    if (below >= 0) perPage = m_rows.ShownBefore(below) - target;
    const int first = m_nFirstRow >= 0 ? m_rows.ShownBefore(m_nFirstRow) : 0;
    if (target < first) {
        ScrollToOffset(top, GetTreeVirtualHeight(), false);
    } else if (target >= first + perPage) {
        const int shown = m_rows.ShownAt(std::max(0, target - perPage + 2));
        ScrollToOffset(shown >= 0 ? m_rows.Top(shown) : top, GetTreeVirtualHeight(), true);
    }
    UpdateViewRange();
    UpdateControl(TRUE, FALSE);
    return TRUE;
}
