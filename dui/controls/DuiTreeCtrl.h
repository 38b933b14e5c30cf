// CDuiTreeCtrl ("treectrl"): a tree-grid. Header columns fix the horizontal extent of each column; the
// nodes form a flat list in display order (a child always after its parent and its parent's earlier
// descendants), each with a parent id, its own id, an optional check box, a left and a right image,
// colours, a collapsed flag and one item per column. An item shows a title (with an optional second
// line), a link or the node's expand/collapse image, and may host controls of any tag, which the tree
// places over the item while it paints.
//
// The tree reports to its parent: pressed (node id, item or -1), double click (node id, item or -1),
// check changed (node id, new state) and right button down (node id, item or -1). A press on an item
// with a link action also queues that action.
//
// Layout: each node keeps its level, its number of children and the size of its subtree, so finding a
// parent's last descendant, a node's level or whether it has children costs nothing. The display order
// and the rows' tops are a CRowIndex, whose key of a row is its node id - 1: an insertion anywhere costs
// O(log n) and lays out only its own row (shown unless its parent is hidden or collapsed), and a node's
// display index, the node at an index and a row's top cost O(log n). Collapsing or expanding a node
// hides or shows only its subtree (stepping over collapsed subtrees inside it), and a paint or a hit
// test looks only at the rows in view, so a tree of 50,000 nodes costs what its window shows. A new
// row or header height makes the layout stale; it is made again once, at the next paint or query.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "dui/controls/DuiRowControl.h"
#include "dui/controls/RowIndex.h"

// One header column.
struct TreeColumnInfo {
    CRect rcHeader;  // content coordinates: running x, 0, x + width, header height
    CString strTitle;
    ARGB32 clrText = 0xFF000000;
    int nWidth = -1;  // -1: the rest of the control's width
};

// One cell of a row.
struct TreeItemInfo {
    CRect rcItem;  // left and right from its column; top and bottom are the row's (GetItemRect)
    CString strTitle;
    CString strContent;
    int nImageIndex = -1;
    std::unique_ptr<Gdiplus::Image> pImage;
    int nImageWidth = 0;
    int nImageHeight = 0;
    int nImageCount = 0;  // frames of the item's own image (collapse items)
    ARGB32 clrText = 0;
    CString strLink;
    CString strLinkAction;
    BOOL bTitleTruncated = FALSE;
    BOOL bContentTruncated = FALSE;
    BOOL bTitleFont = FALSE;
    BOOL bCollapseItem = FALSE;
    std::vector<CControlBase*> vecControl;  // hosted controls: children of the tree, owned there
};

// One node (one row).
struct TreeNodeInfo {
    int nParentId = 0;  // 0: a root
    int nNodeId = 0;
    CString strId;
    int nCheck = -1;  // -1 no check box, 0 unchecked, 1 checked
    int nImageIndex = -1;
    std::unique_ptr<Gdiplus::Image> pImage;
    int nImageWidth = 0;
    int nImageHeight = 0;
    int nRightImageIndex = -1;
    std::unique_ptr<Gdiplus::Image> pRightImage;
    int nRightImageWidth = 0;
    int nRightImageHeight = 0;
    BOOL bTextColor = FALSE;
    ARGB32 clrText = 0;
    BOOL bBackColor = FALSE;
    ARGB32 clrBack = 0;
    int nHoverItem = -1;
    BOOL bCollapsed = FALSE;
    BOOL bHidden = FALSE;  // an ancestor is collapsed
    std::vector<TreeItemInfo> vecItem;

    // Kept by the tree.
    int nLevel = 0;        // number of ancestors
    int nChildCount = 0;   // nodes whose parent this is
    int nDescendants = 0;  // nodes of the subtree below it
};

class CDuiTreeCtrl : public CDuiRowControl {
    DUI_DECLARE_CLASS(u"treectrl", CDuiRowControl)

public:
    CDuiTreeCtrl(HWND hWnd, CDuiObject* pParent);
    ~CDuiTreeCtrl() override;

    // ---- CDuiObject / CControlBase ----
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The panel's loading (attributes and plain child controls), then "column" and "node" elements.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    void SetControlRect(CRect rc) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDblClk(UINT nFlags, CPoint point) override;
    BOOL OnControlRButtonDown(UINT nFlags, CPoint point) override;

    // ---- Columns, nodes and items ----
    // Before nIndex, or appended when it is negative or past the end; TRUE.
    BOOL InsertColumn(int nIndex, const CString& strTitle, int nWidth = -1, ARGB32 clrText = 0xFF000000);
    // Gives the node the next id and places it after its parent's last descendant (a parent that does
    // not exist: at the end); the record is moved from. The current and the hover row stay on their
    // nodes. Returns the new id.
    int InsertNode(int nParentId, TreeNodeInfo& node);
    // Items of a node: FALSE when the node does not exist or nItem is not a column.
    BOOL SetSubItem(int nNodeId, int nItem, const CString& strTitle, const CString& strContent = CString(),
                    BOOL bTitleFont = FALSE, int nImageIndex = -1, ARGB32 clrText = 0,
                    const CString& strImage = CString());
    BOOL SetSubItemLink(int nNodeId, int nItem, const CString& strLink, const CString& strLinkAction = CString(),
                        int nImageIndex = -1, ARGB32 clrText = 0, const CString& strImage = CString());
    BOOL SetSubItemCollapse(int nNodeId, int nItem, const CString& strImage = CString(), int nImageCount = 0);

    int GetNodeIndex(int nNodeId) const;
    TreeNodeInfo* GetNode(int nNodeId);
    TreeItemInfo* GetSubItem(int nNodeId, int nItem);
    BOOL HasChildNode(int nNodeId) const;
    int GetNodeLevel(int nNodeId) const;
    // Display index of the last node of the subtree under the node, -1 when it has no children.
    int GetLastDescendant(int nNodeId) const;
    // Sum of the widths; -1 counts as the rest of the control's width (100 when none is left).
    int GetColumnsWidth() const;
    // The whole layout again: hidden flags, rows, the vertical range; then a repaint.
    void RefreshNodes();
    // Expands the path to the node and scrolls it into view; FALSE when no node has the id.
    BOOL EnsureVisible(int nNodeId, BOOL bUnused = FALSE);
    // Marks every descendant hidden and hides the controls of their items.
    void HideChildNodes(int nNodeId);
    // Collapses or expands a node: only its subtree is laid out again; then the range and a repaint.
    // FALSE when no node has the id.
    BOOL SetNodeCollapsed(int nNodeId, BOOL bCollapsed);

    int GetNodeCount() const { return static_cast<int>(m_vecNode.size()); }
    int GetColumnCount() const { return static_cast<int>(m_vecColumn.size()); }
    const TreeColumnInfo* GetColumnInfo(int nColumn) const;
    // The node at a display index, null outside the list.
    TreeNodeInfo* GetNodeAt(int nIndex) const;

    // Rectangles in content coordinates (empty for a node that does not exist or is hidden).
    CRect GetRowRect(int nNodeId);
    CRect GetCheckRect(int nNodeId);
    CRect GetItemRect(int nNodeId, int nItem);

    // ---- State ----
    int GetHoverRow() const { return m_nHoverRow; }
    int GetCurrentRow() const { return m_nCurrentRow; }
    int GetFirstRow() const { return m_nFirstRow; }
    int GetLastRow() const { return m_nLastRow; }
    int GetScrollX() const { return m_nScrollX; }
    int GetScrollY() const { return m_nScrollY; }
    int GetVisibleRows();
    int GetTreeVirtualHeight();
    int GetHeaderHeight() const { return m_nHeaderHeight; }
    // Rows whose hosted controls the last paint placed, and the number of rows it painted.
    int GetRowsPainted() const { return m_nRowsPainted; }
    void UpdateViewRange() override;

    // ---- Hit tests (window point, display index) ----
    BOOL PtInRow(CPoint point, int nRow);
    BOOL PtInRowCheck(CPoint point, int nRow);
    // The toggle box, and the items too (a release on them toggles the node).
    BOOL PtInRowToggle(CPoint point, int nRow);
    // The toggle box alone: drawn for a node with children when there is a toggle image.
    BOOL PtInToggleBox(CPoint point, int nRow);
    int PtInRowItem(CPoint point, int nRow);
    // The shown row under a window point, -1 when none.
    int RowAtPoint(CPoint point);

    // ---- Tooltips ----
    void ShowItemTip(int nNodeId, int nItem, const CString& strText);
    void ClearItemTip();

protected:
    bool IsDataElement(const CString& strName) const override;
    void OnRowHeightChanged() override;
    CString RowLinkAction(WPARAM row, LPARAM part) override;
    KeyRows GetKeyRows() override;
    void SetKeyRow(int nRow) override;
    LRESULT SendKeyRowEvent(DuiEventKind kind, int nRow) override {
        return SendParentMessage(DuiEvent(kind, static_cast<WPARAM>(NodeAtRow(nRow).nNodeId), -1));
    }
    int64_t WheelContentHeight() override { return GetTreeVirtualHeight(); }
    int ScrollWidth() const { return m_nScrollWidth; }
    int ViewWidth() const { return m_rc.Width() - m_nScrollWidth; }
    int ContentWidth() const;
    BOOL IsRowValid(int nRow) const { return nRow >= 0 && nRow < GetNodeCount(); }
    // The node with the id, null when none.
    TreeNodeInfo* NodeById(int nNodeId) const;
    // The node's parent in the tree, null for a root.
    TreeNodeInfo* ParentOf(const TreeNodeInfo& node) const;
    // The node of a valid display index.
    TreeNodeInfo& NodeAtRow(int nRow) const { return *NodeById(m_rows.KeyAt(nRow) + 1); }
    // A node's key in the row index.
    static int KeyOf(const TreeNodeInfo& node) { return node.nNodeId - 1; }
    int ToggleWidth() const { return m_pImageToggle ? m_sizeToggle.cx : 0; }
    // The row height of a node: "header-height" with items, "row-height" without.
    int NodeHeight(const TreeNodeInfo& node) const;
    // The vertical offset of an image of height ih in a row of height h.
    int ImageOffset(int h, int ih) const;
    // The x where the node's check box (and then its images) start.
    int NodeIndent(const TreeNodeInfo& node) const;
    int RowTop(int nRow);
    CRect RowRect(int nRow);
    CRect CheckRect(int nRow);
    CRect ItemRect(int nRow, int nItem);
    // Makes the layout again when it is stale (insertions, new heights).
    void EnsureLayout();
    void InvalidateLayout();
    void LayoutAll();
    // The scroll bar for the current content height.
    void UpdateVScrollBar();
    void LayoutColumns();
    // Shows or hides the subtree of a shown node as its collapsed flag says, stepping over collapsed
    // subtrees inside it.
    void ApplyCollapse(int nRow);
    void HideItemControls(TreeNodeInfo& node);
    // The next shown row after a shown row, -1 at the end.
    int NextShownRow(int nRow) const;
    TreeItemInfo* PrepareItem(int nNodeId, int nItem, BOOL bTitleFont);
    void SetItemImage(TreeItemInfo& item, int nImageIndex, const CString& strImage);
    void LoadColumns(DuiXmlNode node);
    void LoadNodes(DuiXmlNode node);
    // One node element and its items; the new node's id.
    int LoadNodeRecord(DuiXmlNode element, int nParentId);
    void UpdateHoverItem(int nRow, CPoint point, BOOL& bChanged);
    void HandleItemTip(int nRow);
    void SendNodeMessage(DuiEventKind kind, int nRow, int nItem);
    // A press of either button: the hover row, else the current row, outside its check box (and for the
    // hover row its toggle box). FALSE when no row took it.
    BOOL PressRow(CPoint point, DuiEventKind kind);

    // Drawing (DuiTreeCtrlDraw.cpp).
    void PaintRows(CDC& dc);
    void PaintRow(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const Gdiplus::Font& titleFont,
                  const Gdiplus::StringFormat& format, int nRow, int y);

    std::vector<TreeColumnInfo> m_vecColumn;
    std::deque<TreeNodeInfo> m_vecNode;  // by node id - 1 (the order of insertion); a record never moves
    int m_nNextNodeId = 1;
    CRowIndex m_rows;             // display order; the row of node id n has the key n - 1
    bool m_bLayoutStale = false;  // the rows' heights and shown flags (not their order)

    // Settings of the tree's own.
    int m_nLeftPos = 0;
    int m_nHeaderHeight = 30;
    BOOL m_bGridTooltip = TRUE;
    std::unique_ptr<Gdiplus::Image> m_pImageCollapse;
    CSize m_sizeCollapse;  // one frame of 8
    std::unique_ptr<Gdiplus::Image> m_pImageToggle;
    CSize m_sizeToggle;  // one frame of 6; its width is the indentation step

    // Run-time state.
    int m_nHoverRow = 0;  // before the first mouse move the first row counts as hovered
    int m_nCurrentRow = -1;
    int m_nFirstRow = -1;  // the strip of the last paint; -1 without shown rows
    int m_nLastRow = -1;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    int m_nStripTop = 0;     // content y of the first row drawn
    int m_nStripHeight = 0;  // height of the rows drawn
    int m_nRowsPainted = 0;
    int m_nTipNodeId = 0;
    int m_nTipItem = -1;
    int m_nTipScrollY = 0;
};
