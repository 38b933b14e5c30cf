// The tree control without a display: its XML (columns, nested nodes, items, bad attributes), the
// insertion order, collapse and expand (only the subtree laid out again, always the same layout as a
// whole new one), check boxes, hit-testing and the events it reports, painting only the rows in view,
// and an empty tree drawn and clicked.
#include "dui/controls/DuiTreeCtrl.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dui/controls/DuiScroll.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiPanel.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The ids of the shown rows, in display order.
std::vector<int> ShownIds(CDuiTreeCtrl* tree) {
    std::vector<int> ids;
    for (int i = 0; i < tree->GetNodeCount(); ++i) {
        if (!tree->GetNodeAt(i)->bHidden) ids.push_back(tree->GetNodeAt(i)->nNodeId);
    }
    return ids;
}
// Every shown row's rectangle, in display order.
std::vector<CRect> Rows(CDuiTreeCtrl* tree) {
    // Entry i belongs to display index i, and a hidden node still gets an entry, its null
    // rectangle. Comparing two of these lists therefore also compares which nodes are hidden, not
    // just where the shown rows lie.
    std::vector<CRect> rows;
    for (int i = 0; i < tree->GetNodeCount(); ++i) rows.push_back(tree->GetRowRect(tree->GetNodeAt(i)->nNodeId));
    return rows;
}

// The recording parent takes ownership of each tree that Load makes, so the raw pointers stay good
// until the test ends. GoogleTest builds a new fixture for each test, which is why the event list
// starts out empty.
class DuiTreeCtrlTest : public ControlTest {
protected:
    // A tree made from the XML of one "treectrl" element, at `rc` under the recording parent.
    CDuiTreeCtrl* Load(const std::string& xml, CRect rc = CRect(0, 0, 400, 300)) {
        auto* tree = parent_.AddControl(std::make_unique<CDuiTreeCtrl>(nullptr, &parent_));
        // The rectangle comes before the XML. Several cases read row rectangles straight after
        // Load, without a Draw, so the layout has to know the tree's width and height by then.
        tree->SetRect(rc);
        DuiXmlDocument doc;
        // EXPECT and not ASSERT: a failing ASSERT does a plain return, which does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(doc.LoadString(CString::FromUtf8(xml)));
        EXPECT_TRUE(tree->Load(doc.Child(u"treectrl"), TRUE));
        return tree;
    }
    void Draw(CDuiTreeCtrl* tree) {
        // Tests that read the scroll offset or the visibility of hosted controls call Draw first,
        // because they expect the state as it stands after an update and a paint.
        tree->UpdateControl(TRUE, TRUE);
        Canvas canvas(800, 600, kWhite);
        canvas.Draw(*tree);
    }
    // The pointer moves to the point before the button goes down, as with a real mouse, and the
    // release comes at the same point, so press and release meet the same row and item.
    void Click(CDuiTreeCtrl* tree, CPoint point) {
        tree->OnMouseMove(0, point);
        tree->OnLButtonDown(MK_LBUTTON, point);
        tree->OnLButtonUp(0, point);
    }
    // A toggle image of six 10 by 10 frames and a check image of six 12 by 12 frames.
    std::string Images() {
        // The frame sizes feed the numbers expected later: a toggle 10 wide puts the check box of
        // a root at x 10, and the box, 12 wide, ends at 22. The returned text starts with a space
        // so that it can follow "<treectrl" directly.
        WriteStrip("image/toggle.bmp", 10, 10, std::vector<COLORREF>(6, RGB(0, 0, 0)));
        WriteStrip("image/check.bmp", 12, 12,
                   {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4), RGB(5, 5, 5), RGB(6, 6, 6)});
        return " img-toggle=\"" + Native("image/toggle.bmp") + "\" img-check=\"" + Native("image/check.bmp") + "\"";
    }

    CRowEventParent parent_;
};

// ---- XML ------------------------------------------------------------------------------------------

struct XmlCase {
    // The check function is a lambda outside the fixture, so it sees nothing but the loaded tree.
    // An ASSERT that fails in it leaves the lambda only, which is enough here because nothing
    // follows the call.
    const char* name;
    std::string xml;
    std::function<void(CDuiTreeCtrl*)> check;
};

class TreeXmlTable : public DuiTreeCtrlTest, public ::testing::WithParamInterface<XmlCase> {};

TEST_P(TreeXmlTable, Loads) { GetParam().check(Load(GetParam().xml)); }

// GoogleTest wants parameter names that are unique within the suite, so two cases must not end up
// with the same name after CaseName has turned it into an identifier.
INSTANTIATE_TEST_SUITE_P(
    Xml, TreeXmlTable,
    ::testing::Values(
        XmlCase{"nested nodes follow their parent and ids count in document order",
                "<treectrl><node id=\"A\"><node id=\"B\"><node id=\"C\"/></node></node><node id=\"D\"/></treectrl>",
                [](CDuiTreeCtrl* tree) {
                    // This has to be an ASSERT, since the loop dereferences GetNodeAt(i) for four
                    // rows.
                    ASSERT_EQ(tree->GetNodeCount(), 4);
                    const char16_t* names[] = {u"A", u"B", u"C", u"D"};
                    for (int i = 0; i < 4; ++i) {
                        EXPECT_EQ(tree->GetNodeAt(i)->strId, CString(names[i]));
                        // Ids start at 1, display indexes at 0. Id 0 is never a node: InsertNode
                        // takes it as the parent of a root.
                        EXPECT_EQ(tree->GetNodeAt(i)->nNodeId, i + 1);
                    }
                    EXPECT_EQ(tree->GetNodeLevel(3), 2);
                    EXPECT_EQ(tree->GetNodeLevel(4), 0);
                    // An unknown id gives level 0, the same answer as a root, so a level of 0 does
                    // not prove that the node exists.
                    EXPECT_EQ(tree->GetNodeLevel(99), 0);
                    EXPECT_TRUE(tree->HasChildNode(1));
                    EXPECT_FALSE(tree->HasChildNode(3));
                    // The answer is a display index, not an id: A is at index 0 and its
                    // descendants B and C at 1 and 2, so the result is 2. A node without
                    // descendants gives -1.
                    EXPECT_EQ(tree->GetLastDescendant(1), 2);
                    EXPECT_EQ(tree->GetLastDescendant(4), -1);
                    // A child added later to A lands after C, before D.
                    TreeNodeInfo record;
                    record.strId = u"E";
                    // The id is the next in the count and says nothing about the position. The
                    // order becomes A, B, C, E, D, so E (id 5) takes index 3 and D (id 4) moves
                    // from 3 to 4.
                    EXPECT_EQ(tree->InsertNode(1, record), 5);
                    EXPECT_EQ(tree->GetNodeIndex(5), 3);
                    EXPECT_EQ(tree->GetNodeIndex(4), 4);
                    EXPECT_EQ(tree->GetNodeLevel(5), 1);
                    // An unknown parent appends at the end.
                    TreeNodeInfo orphan;
                    // Parent 42 does not exist, yet the insertion succeeds. With five nodes before
                    // it the new one gets index 5, and at the default height of 50 its row starts
                    // at 250.
                    EXPECT_EQ(tree->InsertNode(42, orphan), 6);
                    EXPECT_EQ(tree->GetNodeIndex(6), 5);
                    EXPECT_EQ(tree->GetRowRect(6).top, 5 * 50) << "the layout follows the insertions";
                }},
        XmlCase{"default heights: 30 with items, 50 without",
                "<treectrl><column width=\"100\"/><node><item title=\"台積電\"/></node><node/></treectrl>",
                [](CDuiTreeCtrl* tree) {
                    // Rows end 8 pixels short of the tree's right edge even though the vertical
                    // scroll bar is not shown, as the last check of this case confirms.
                    EXPECT_EQ(tree->GetRowRect(1), CRect(0, 0, 400 - 8, 30));
                    EXPECT_EQ(tree->GetRowRect(2), CRect(0, 30, 400 - 8, 80));
                    // One row of 30 and one of 50 make 80, well under the tree's 300, so no
                    // vertical scroll bar is needed.
                    EXPECT_EQ(tree->GetTreeVirtualHeight(), 80);
                    EXPECT_FALSE(tree->GetVScrollBar()->GetVisible());
                }},
        XmlCase{"items, links, collapse items and string keys",
                "<treectrl><column title=\"[mark]\" width=\"100\"/><column width=\"100\"/><column width=\"100\"/>"
                "<node check=\"2\" crtext=\"FF0000\" crback=\"00FF00\"><item title=\"[mark]\" content=\"二\" "
                "font-title=\"1\"/>"
                "<item link=\"下單\" title=\"不顯示\" linkaction=\"link:https://example.invalid\"/>"
                "<item collapse=\"1\" img-count=\"0\"/><item title=\"多的\"/></node><node/></treectrl>",
                [](CDuiTreeCtrl* tree) {
                    // The bracketed key is replaced by its string while the XML is read, for a
                    // column title here and for an item title below.
                    EXPECT_EQ(tree->GetColumnInfo(0)->strTitle, CString(u"同意"));
                    TreeNodeInfo* node = tree->GetNode(1);
                    ASSERT_NE(node, nullptr);
                    EXPECT_EQ(node->nCheck, 2);
                    EXPECT_TRUE(node->bTextColor);
                    // The XML colour is written red, green, blue; the stored value keeps that
                    // order and gains an opaque alpha byte on top. It is not a COLORREF, whose low
                    // byte is red.
                    EXPECT_EQ(node->clrText, 0xFFFF0000u);
                    EXPECT_EQ(node->clrBack, 0xFF00FF00u);
                    ASSERT_EQ(node->vecItem.size(), 3u) << "an item past the last column makes nothing";
                    EXPECT_EQ(tree->GetSubItem(1, 0)->strTitle, CString(u"同意"));
                    EXPECT_EQ(tree->GetSubItem(1, 0)->strContent, CString(u"二"));
                    EXPECT_TRUE(tree->GetSubItem(1, 0)->bTitleFont);
                    EXPECT_EQ(tree->GetSubItem(1, 1)->strLink, CString(u"下單"));
                    // An item with a link drops its title: the element gives both, and only the
                    // link text is kept.
                    EXPECT_TRUE(tree->GetSubItem(1, 1)->strTitle.IsEmpty());
                    EXPECT_EQ(tree->GetSubItem(1, 1)->strLinkAction, CString(u"link:https://example.invalid"));
                    EXPECT_TRUE(tree->GetSubItem(1, 2)->bCollapseItem);
                    // The second column runs from 100 to 200, and the row is 30 high because it
                    // has items.
                    EXPECT_EQ(tree->GetItemRect(1, 1), CRect(100, 0, 200, 30));
                    EXPECT_EQ(tree->GetSubItem(1, 3), nullptr);
                    EXPECT_EQ(tree->GetSubItem(2, 0), nullptr);
                    EXPECT_EQ(tree->GetNode(2)->nCheck, -1) << "no check attribute, no check box";
                }},
        XmlCase{"a tree without columns keeps no items", "<treectrl><node><item title=\"a\"/></node></treectrl>",
                [](CDuiTreeCtrl* tree) {
                    EXPECT_TRUE(tree->GetNode(1)->vecItem.empty());
                    // Items are bound to columns, so with no column SetSubItem fails and adds
                    // nothing. The row keeps the height of a node without items, 50 and not 30.
                    EXPECT_FALSE(tree->SetSubItem(1, 0, u"x"));
                    EXPECT_EQ(tree->GetRowRect(1).Height(), 50);
                }},
        XmlCase{"a fill column takes the rest, or 100 when none is left",
                "<treectrl><column width=\"100\"/><column width=\"-1\"/></treectrl>",
                [](CDuiTreeCtrl* tree) {
                    tree->SetRect(CRect(0, 0, 150, 300));
                    // The fixed column takes 100 of 150, which leaves 50 for the fill column: 150
                    // in total.
                    EXPECT_EQ(tree->GetColumnsWidth(), 150);
                    tree->SetRect(CRect(0, 0, 80, 300));
                    // 80 less 100 leaves nothing, so the fill column falls back to 100. The total
                    // of 200 is wider than the tree, which brings up the horizontal scroll bar
                    // with that total as its range.
                    EXPECT_EQ(tree->GetColumnsWidth(), 200);
                    EXPECT_TRUE(tree->GetHScrollBar()->GetVisible());
                    EXPECT_EQ(tree->GetHScrollBar()->m_nMaxRange, 200);
                }},
        XmlCase{"a collapsed node hides every descendant",
                "<treectrl><node collapse=\"1\"><node><node/></node><node/></node><node/></treectrl>",
                [](CDuiTreeCtrl* tree) {
                    // The ids are 1 (2 (3) 4) 5. Collapsing 1 hides 2, 3 and 4, though none of
                    // them is collapsed itself, and node 5 moves up to directly below the first
                    // row, at 50.
                    EXPECT_EQ(ShownIds(tree), (std::vector<int>{1, 5}));
                    EXPECT_EQ(tree->GetRowRect(5).top, 50);
                    EXPECT_TRUE(tree->GetRowRect(3).IsRectNull());
                    // Writing the field by hand goes around SetNodeCollapsed, so RefreshNodes must
                    // follow to work out the hidden flags and rows again.
                    tree->GetNode(1)->bCollapsed = FALSE;
                    tree->RefreshNodes();
                    EXPECT_EQ(ShownIds(tree), (std::vector<int>{1, 2, 3, 4, 5}));
                }},
        XmlCase{"bad attribute values are refused",
                "<treectrl row-height=\"0\" img-check=\"\" img-toggle=\"missing.png\" "
                "font-title=\"no-such-font\"><node/></treectrl>",
                [](CDuiTreeCtrl* tree) {
                    // The refused value leaves the default of 50 in place, and one bad attribute
                    // does not fail the element: Load has already expected success.
                    EXPECT_EQ(tree->GetRowHeight(), 50);
                    EXPECT_EQ(tree->SetAttribute(u"row-height", u"-5", TRUE), E_FAIL);
                    EXPECT_EQ(tree->SetAttribute(u"header-height", u"-1", TRUE), E_FAIL);
                    EXPECT_EQ(tree->SetAttribute(u"img-sep", u"skin:NO_SUCH_KEY", TRUE), E_FAIL);
                    EXPECT_EQ(tree->SetAttribute(u"font-title", u"", TRUE), E_FAIL);
                    EXPECT_EQ(tree->SetAttribute(u"no-such-attribute", u"1", TRUE), E_FAIL);
                    // An accepted attribute returns 1, a refused one E_FAIL. The new row height
                    // below shows in the row rectangle at once, without a RefreshNodes.
                    EXPECT_EQ(tree->SetAttribute(u"crhover", u"FF0000", FALSE), 1);
                    EXPECT_EQ(tree->SetAttribute(u"row-height", u"20", FALSE), 1);
                    EXPECT_EQ(tree->GetRowRect(1).Height(), 20);
                }},
        XmlCase{"class and tags", "<treectrl/>",
                [](CDuiTreeCtrl* tree) {
                    EXPECT_EQ(CString(tree->GetClassName()), CString(u"treectrl"));
                    EXPECT_EQ(CString(tree->GetBaseClassName()), CString(u"div"));
                    // IsClass answers for the control's own tag and for those of its base classes,
                    // but not for the list control's tag.
                    for (const char16_t* tag : {u"treectrl", u"div", u"controlfont", u"control"})
                        EXPECT_TRUE(tree->IsClass(tag));
                    EXPECT_FALSE(tree->IsClass(u"listctrl"));
                }}),
    CaseName<XmlCase>);

TEST_F(DuiTreeCtrlTest, TheFactoryMakesTheTreeFromItsTag) {
    // The parent is declared before the control, so it is destroyed after it and outlives the
    // control that points to it.
    CControlBase parent(nullptr, nullptr, 1, CRect());
    std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(u"treectrl", nullptr, &parent);
    EXPECT_NE(dynamic_cast<CDuiTreeCtrl*>(control.get()), nullptr);
}

TEST_F(DuiTreeCtrlTest, ACollapseItemWithoutACountHasSixFrames) {
    WriteStrip("image/fold.bmp", 8, 8, std::vector<COLORREF>(6, RGB(0, 0, 0)));
    CDuiTreeCtrl* tree = Load("<treectrl><column width=\"100\"/><node><item collapse=\"1\" image=\"" +
                              Native("image/fold.bmp") + "\"/></node></treectrl>");
    const TreeItemInfo* item = tree->GetSubItem(1, 0);
    ASSERT_NE(item, nullptr);
    // The strip is 6 frames of 8, 48 pixels wide. The frame width follows from the count: 48 / 6 =
    // 8, so a wrong default count would show in the width too.
    EXPECT_EQ(item->nImageCount, 6);
    EXPECT_EQ(item->nImageWidth, 8);
}

// ---- Collapse and expand ----------------------------------------------------------------------------

// A deep tree: 1 (2 (3 4) 5 (6 (7))) 8 (9); the steps collapse or expand node ids in turn.
struct CollapseCase {
    const char* name;
    // The steps run in order, and the order matters: a node may be changed while an ancestor hides
    // it.
    std::vector<std::pair<int, bool>> steps;  // (node id, collapsed)
    std::vector<int> shown;
};

class TreeCollapseTable : public DuiTreeCtrlTest, public ::testing::WithParamInterface<CollapseCase> {};

// Each step goes through SetNodeCollapsed, which adjusts the layout in place. The rectangles it
// leaves are then compared with those of RefreshNodes, which lays out the whole tree, so an error
// that builds up over several steps shows as a difference.
TEST_P(TreeCollapseTable, LaysOutOnlyTheSubtreeAndAsAWholeLayoutWould) {
    CDuiTreeCtrl* tree = Load(
        "<treectrl row-height=\"20\"><node><node><node/><node/></node><node><node><node/></node></node></node>"
        "<node><node/></node></treectrl>");
    // SetNodeCollapsed succeeds for a leaf as well, although no row changes.
    for (auto [id, collapsed] : GetParam().steps) EXPECT_TRUE(tree->SetNodeCollapsed(id, collapsed));
    EXPECT_EQ(ShownIds(tree), GetParam().shown);
    // The copy has to be taken before RefreshNodes, which replaces the rectangles it is meant to
    // check.
    const std::vector<CRect> incremental = Rows(tree);
    // These are the rows not hidden by a collapsed ancestor, whether or not they are scrolled into
    // view. With node 1 collapsed, rows 1, 8 and 9 remain: 3 rows, 60 pixels.
    EXPECT_EQ(tree->GetVisibleRows(), static_cast<int>(GetParam().shown.size()));
    EXPECT_EQ(tree->GetTreeVirtualHeight(), 20 * static_cast<int>(GetParam().shown.size()));
    tree->RefreshNodes();
    EXPECT_EQ(Rows(tree), incremental) << "a whole layout agrees";
}

// The cases rest on each node keeping its own flag while hidden. Take the steps collapse 1,
// collapse 2, open 1: node 2 is collapsed out of sight, and when 1 opens, 2 shows again but 3 and
// 4 stay hidden, while 5, 6 and 7 return.
INSTANTIATE_TEST_SUITE_P(
    Collapse, TreeCollapseTable,
    ::testing::Values(
        CollapseCase{"nothing", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        CollapseCase{"a leaf changes nothing", {{3, true}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        CollapseCase{"a root", {{1, true}}, {1, 8, 9}},
        CollapseCase{"a middle node", {{5, true}}, {1, 2, 3, 4, 5, 8, 9}},
        CollapseCase{"inner then outer, outer opened again keeps the inner shut",
                     {{5, true}, {1, true}, {1, false}},
                     {1, 2, 3, 4, 5, 8, 9}},
        CollapseCase{"an inner node changed while hidden", {{1, true}, {2, true}, {1, false}}, {1, 2, 5, 6, 7, 8, 9}},
        CollapseCase{"all open again", {{2, true}, {6, true}, {2, false}, {6, false}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}),
    CaseName<CollapseCase>);

TEST_F(DuiTreeCtrlTest, EnsureVisibleOpensThePathAndScrollsTheNodeIntoView) {
    std::string nodes;
    for (int i = 0; i < 40; ++i) nodes += "<node/>";
    // The 40 plain roots take ids 1 to 40, followed by the chain 41 (42 (43)) with 41 and 42
    // collapsed. That makes 41 shown rows, or 820 pixels, in a tree 300 high.
    CDuiTreeCtrl* tree = Load("<treectrl row-height=\"20\">" + nodes +
                              "<node collapse=\"1\"><node collapse=\"1\"><node/></node></node></treectrl>");
    Draw(tree);
    ASSERT_TRUE(tree->GetVScrollBar()->GetVisible());
    EXPECT_EQ(tree->GetFirstRow(), 0);
    // An unknown id is refused.
    EXPECT_FALSE(tree->EnsureVisible(999));
    // Node 43 is hidden under two collapsed ancestors, so both must open before it has a row to
    // scroll to. Its row then lies at 840 to 860, and a scroll offset from 560 to 840 brings it
    // wholly into view.
    EXPECT_TRUE(tree->EnsureVisible(43));
    EXPECT_FALSE(tree->GetNode(41)->bCollapsed);
    EXPECT_FALSE(tree->GetNode(42)->bCollapsed);
    Draw(tree);
    const CRect row = tree->GetRowRect(43);
    EXPECT_GE(row.top - tree->GetScrollY(), 0);
    EXPECT_LE(row.bottom - tree->GetScrollY(), 300) << "the node lies wholly in view";
    // And back to the first.
    EXPECT_TRUE(tree->EnsureVisible(1));
    Draw(tree);
    EXPECT_EQ(tree->GetScrollY(), 0);
}

// ---- Insertions anywhere, against a model of the tree ----------------------------------------------

// The tree as a plain model: children in the order they came, the display order a walk of it.
struct TreeModel {
    struct Node {
        int parent = 0;
        bool collapsed = false;
        bool items = false;
    };
    std::vector<Node> nodes;                    // by id - 1
    // An int does not convert to a vector, so the braces mean a size: one empty list, that of the
    // roots. Add appends one list per node, which keeps children one longer than nodes and makes
    // children[id] valid for each id.
    std::vector<std::vector<int>> children{1};  // by id; 0: the roots

    // Ids are given in the order of the calls, starting at 1, just as the tree gives them, so the
    // two can be compared directly. The parent must be 0 or an id already given; it is used as an
    // index without a check.
    int Add(int parent) {
        nodes.push_back({parent});
        // The new node's own list is added before the parent's list is looked up, since growing
        // the outer vector may move its elements.
        children.emplace_back();
        const int id = static_cast<int>(nodes.size());
        children[static_cast<size_t>(parent)].push_back(id);
        return id;
    }
    // The id must be 1 or more: 0 would index before the first node. The upward walks below stop
    // at parent 0 before they call this.
    Node& At(int id) { return nodes[static_cast<size_t>(id) - 1]; }
    // A walk that puts each parent before its children, with a stack of its own in place of
    // recursion. If 1 and 2 are roots and 3 is added under 1, the result is 1, 3, 2.
    std::vector<int> Order() const {
        std::vector<int> order;
        std::vector<std::pair<int, size_t>> stack{{0, 0}};  // (node, next child)
        while (!stack.empty()) {
            // These are references into the top of the stack, and the push at the end of the loop
            // may invalidate them. The child index is therefore advanced before the push, and
            // neither reference is used after it.
            auto& [id, next] = stack.back();
            const std::vector<int>& list = children[static_cast<size_t>(id)];
            // When a list is used up, the walk returns to the parent's entry, which remembers the
            // next child to visit. The bottom entry, 0, is not a node and never enters the order.
            if (next == list.size()) {
                stack.pop_back();
                continue;
            }
            const int child = list[next++];
            order.push_back(child);
            stack.push_back({child, 0});
        }
        return order;
    }
    // Only ancestors are asked. The node's own flag hides its children, not itself.
    bool Hidden(int id) {
        for (int up = At(id).parent; up != 0; up = At(up).parent) {
            if (At(up).collapsed) return true;
        }
        return false;
    }
    int Level(int id) {
        int level = 0;
        for (int up = At(id).parent; up != 0; up = At(up).parent) ++level;
        return level;
    }
    // Counts each child and what lies below it. A node's descendants follow it without a gap in
    // display order, so its last descendant is at its own index plus this count.
    int Descendants(int id) const {
        int count = 0;
        for (int child : children[static_cast<size_t>(id)]) count += 1 + Descendants(child);
        return count;
    }
};

struct InsertionCase {
    const char* name;
    // A fixed seed makes each run take the same steps, so a failure comes back at the same step.
    uint32_t seed;
    int steps;
    // The parent of the next node among the `count` nodes so far (0: a root).
    int (*parent)(SeededChoices& choices, int count);
    // One step in this many collapses or expands a node, gives a node items (a taller row) or brings a
    // node into view (0: never).
    int toggleEvery;
    // The three chances are tried in the order toggle, items, ensure, so a later one applies only
    // when the earlier ones missed. With 5, 6 and 9 about 4/5 * 5/6 * 8/9 = 16/27 of the steps are
    // left for insertions.
    int itemsEvery;
    int ensureEvery;
};

class TreeInsertionTable : public DuiTreeCtrlTest, public ::testing::WithParamInterface<InsertionCase> {
protected:
    // Order, indexes, levels, last descendants, hidden flags, rows and heights as the model has them.
    void ExpectModel(CDuiTreeCtrl* tree, TreeModel& model) {
        const std::vector<int> order = model.Order();
        ASSERT_EQ(tree->GetNodeCount(), static_cast<int>(order.size()));
        // The running top edge in pixels of the next shown row; at the end it is the full height
        // of the content.
        int top = 0;
        int shown = 0;
        for (int i = 0; i < static_cast<int>(order.size()); ++i) {
            const int id = order[static_cast<size_t>(i)];
            ASSERT_EQ(tree->GetNodeAt(i)->nNodeId, id) << "display index " << i;
            ASSERT_EQ(tree->GetNodeIndex(id), i) << "node " << id;
            ASSERT_EQ(tree->GetNodeLevel(id), model.Level(id)) << "node " << id;
            const int descendants = model.Descendants(id);
            // With a node at index 4 and three descendants the tree must answer 7; a node without
            // any must give -1 and not its own index.
            ASSERT_EQ(tree->GetLastDescendant(id), descendants > 0 ? i + descendants : -1) << "node " << id;
            ASSERT_EQ(tree->HasChildNode(id) != FALSE, !model.children[static_cast<size_t>(id)].empty());
            const bool hidden = model.Hidden(id);
            ASSERT_EQ(tree->GetNode(id)->bHidden != FALSE, hidden) << "node " << id;
            const CRect row = tree->GetRowRect(id);
            if (hidden) {
                ASSERT_TRUE(row.IsRectNull()) << "node " << id;
                // A hidden node takes no height and is not counted, so top and shown stay as they
                // are.
                continue;
            }
            // The tree is loaded with header-height 30 and row-height 20: a row with items takes
            // the first, one without items the second.
            const int height = model.At(id).items ? 30 : 20;
            // The right edge is taken from the row itself, so this checks the left edge, top and
            // height but not the width.
            ASSERT_EQ(row, CRect(0, top, row.right, top + height)) << "node " << id;
            top += height;
            ++shown;
        }
        ASSERT_EQ(tree->GetVisibleRows(), shown);
        ASSERT_EQ(tree->GetTreeVirtualHeight(), top);
    }
};

// Each step makes the same change to the tree and the model and then compares them in full.
// Checking after each step points at the first change that goes wrong and not at a later result of
// it.
TEST_P(TreeInsertionTable, KeepsOrderRowsAndCollapseAsAModelOfTheTree) {
    const InsertionCase& param = GetParam();
    CDuiTreeCtrl* tree = Load("<treectrl row-height=\"20\" header-height=\"30\"><column width=\"300\"/></treectrl>");
    TreeModel model;
    SeededChoices choices{param.seed};
    // With n at 0, or with no node yet, the condition stops before a number is drawn. The first
    // step is therefore always an insertion, and the id choices below never pick from an empty
    // range.
    auto every = [&](int n) { return n > 0 && model.nodes.size() > 0 && choices.Below(n) == 0; };
    for (int step = 0; step < param.steps; ++step) {
        const int count = static_cast<int>(model.nodes.size());
        if (every(param.toggleEvery)) {
            // Ids run from 1 to count, hence the added 1.
            const int id = 1 + choices.Below(count);
            model.At(id).collapsed = !model.At(id).collapsed;
            ASSERT_TRUE(tree->SetNodeCollapsed(id, model.At(id).collapsed));
        } else if (every(param.itemsEvery)) {
            const int id = 1 + choices.Below(count);
            // Items are never taken away, so giving them to the same node twice leaves it at the
            // height of 30.
            model.At(id).items = true;
            ASSERT_TRUE(tree->SetSubItem(id, 0, u"項目"));
        } else if (every(param.ensureEvery)) {
            // The path opens, and the node itself when it has children.
            const int id = 1 + choices.Below(count);
            // A collapsed node without children keeps its flag in the model. That matters later: a
            // child inserted under it starts out hidden.
            if (!model.children[static_cast<size_t>(id)].empty()) model.At(id).collapsed = false;
            for (int up = model.At(id).parent; up != 0; up = model.At(up).parent) model.At(up).collapsed = false;
            ASSERT_TRUE(tree->EnsureVisible(id));
        } else {
            const int parent = param.parent(choices, count);
            TreeNodeInfo node;
            // Both sides insert and both return the new id, so this also checks that the tree
            // counts ids as the model does. The parent is 0 or an existing node in each case of
            // the table.
            ASSERT_EQ(tree->InsertNode(parent, node), model.Add(parent));
        }
        ExpectModel(tree, model);
        // An ASSERT inside ExpectModel leaves only that function. Without this line the loop would
        // go on and repeat the failure for the remaining steps.
        if (HasFatalFailure()) return;
    }
    // After hundreds of changes made in place, a layout of the whole tree must move nothing, and
    // it must still agree with the model.
    const std::vector<CRect> incremental = Rows(tree);
    tree->RefreshNodes();
    EXPECT_EQ(Rows(tree), incremental) << "a whole layout agrees";
    ExpectModel(tree, model);
}

// A parent of 0 makes a root. The second case adds ten roots and then puts children only under 4,
// 5 and 6, so each insertion lands in the middle of the rows. The third picks among the newest
// three nodes and stops at 0 while there are too few. The first three cases do nothing but insert.
INSTANTIATE_TEST_SUITE_P(
    Insertions, TreeInsertionTable,
    ::testing::Values(InsertionCase{"children of any node", 1u, 250,
                                    [](SeededChoices& c, int n) { return c.Below(n + 1); }, 0, 0, 0},
                      InsertionCase{"children of a few middle roots", 2u, 250,
                                    [](SeededChoices& c, int n) { return n < 10 ? 0 : 4 + c.Below(3); }, 0, 0, 0},
                      InsertionCase{"deep chains: children of the newest nodes", 3u, 250,
                                    [](SeededChoices& c, int n) { return std::max(0, n - c.Below(3)); }, 0, 0, 0},
                      InsertionCase{"under collapsed and hidden nodes, opened and closed between", 4u, 300,
                                    [](SeededChoices& c, int n) { return c.Below(n + 1); }, 4, 0, 0},
                      InsertionCase{"with taller rows and nodes brought into view", 5u, 300,
                                    [](SeededChoices& c, int n) { return c.Below(n + 1); }, 5, 6, 9}),
    CaseName<InsertionCase>);

TEST_F(DuiTreeCtrlTest, TheCurrentAndTheHoverRowStayOnTheirNodesWhenANodeGoesBeforeThem) {
    CDuiTreeCtrl* tree = Load(
        "<treectrl row-height=\"20\" down-row=\"1\"><column width=\"300\"/>"
        "<node/><node/><node/><node/></treectrl>");
    Draw(tree);
    // Rows are 20 high, so y 45 falls in the row at index 2, which is node 3. The down-row
    // attribute lets the press make it current.
    Click(tree, CPoint(50, 2 * 20 + 5));           // node 3 current
    tree->OnMouseMove(0, CPoint(50, 3 * 20 + 5));  // node 4 under the pointer
    // Both values are display indexes. An insertion before them has to move them along, or they
    // would point at the neighbours of their nodes.
    ASSERT_EQ(tree->GetCurrentRow(), 2);
    ASSERT_EQ(tree->GetHoverRow(), 3);
    TreeNodeInfo child;
    // The new node takes index 1, so nodes 3 and 4 move to indexes 3 and 4, and the current and
    // hover rows have to follow.
    const int id = tree->InsertNode(1, child);  // right after node 1: before both
    EXPECT_EQ(tree->GetNodeIndex(id), 1);
    EXPECT_EQ(tree->GetNodeAt(tree->GetCurrentRow())->nNodeId, 3);
    EXPECT_EQ(tree->GetNodeAt(tree->GetHoverRow())->nNodeId, 4);
    TreeNodeInfo last;
    // This one lands behind node 4, so neither index may change.
    tree->InsertNode(4, last);  // after both
    EXPECT_EQ(tree->GetNodeAt(tree->GetCurrentRow())->nNodeId, 3);
    EXPECT_EQ(tree->GetNodeAt(tree->GetHoverRow())->nNodeId, 4);
}

// ---- Checks, hit tests and events --------------------------------------------------------------------

TEST_F(DuiTreeCtrlTest, CheckBoxesToggleAndReportTheirNode) {
    // Rows 30 high (items); the check box of a root with children lies after its toggle (x 10..22).
    CDuiTreeCtrl* tree =
        Load("<treectrl" + Images() +
             " bk-transparent=\"100\"><column width=\"300\"/>"
             "<node check=\"1\"><item title=\"甲\"/><node check=\"0\"><item title=\"乙\"/></node></node>"
             "<node check=\"2\"><item title=\"丙\"/></node><node><item title=\"丁\"/></node></treectrl>");
    Draw(tree);
    // The toggle fills x 0 to 10 and the 12 by 12 box follows it. Each row is 30 high, so the
    // boxes below repeat the same offset at 33 and 63.
    EXPECT_EQ(tree->GetCheckRect(1), CRect(10, 3, 22, 15));
    EXPECT_EQ(tree->GetCheckRect(2), CRect(10, 33, 22, 45)) << "a childless child: its level's indent only";
    EXPECT_EQ(tree->GetCheckRect(3), CRect(10, 63, 22, 75)) << "a childless root keeps its toggle's place";
    EXPECT_TRUE(tree->GetCheckRect(4).IsRectNull());
    // Node 1 has a child, so this click must change only the box. If it also collapsed the node,
    // the second click, at y 38, would meet node 3 and not node 2.
    Click(tree, CPoint(15, 8));
    Click(tree, CPoint(15, 38));
    Click(tree, CPoint(15, 68));
    Click(tree, CPoint(15, 98));
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_CHECK_CHANGED, 1, 0},
                                                     {DUI_MSG_CHECK_CHANGED, 2, 1},
                                                     {DUI_MSG_CHECK_CHANGED, 3, 1},
                                                     {DUI_MSG_PRESSED, 4, 0}}))
        << "a checked box reports 0, any other 1; a node without a box reports only the press on its item";
    // The third state, 2, goes to 1 on a click: only a box that holds 1 is unchecked.
    EXPECT_EQ(tree->GetNode(3)->nCheck, 1);
    // Checks are the node's own: its children do not follow.
    EXPECT_EQ(tree->GetNode(2)->nCheck, 1);
}

// The point is relative to the tree's corner. An item of -1 means that the point is on no item.
struct HitCase {
    const char* name;
    CPoint point;
    bool check;
    bool toggle;
    int item;
};

class TreeHitTable : public DuiTreeCtrlTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(TreeHitTable, FindsWhatLiesUnderThePoint) {
    // Node 1 (level 0, children) at rows 0..30: toggle 0..10, check (10, 3)..(22, 15), item 0 from 10 to 150,
    // item 1 150..300. The tree lies at (50, 40).
    CDuiTreeCtrl* tree = Load("<treectrl" + Images() +
                                  "><column width=\"150\"/><column width=\"150\"/>"
                                  "<node check=\"0\"><item title=\"甲\"/><item title=\"乙\"/><node/></node></treectrl>",
                              CRect(50, 40, 450, 340));
    Draw(tree);
    const HitCase& hit = GetParam();
    // The tree lies away from the origin, so a hit test that left out its position would fail
    // here.
    const CPoint point(50 + hit.point.x, 40 + hit.point.y);
    // A row spans the tree's width less 8, here 392 of 400, so the point right of the items still
    // lies in row 0.
    EXPECT_EQ(tree->RowAtPoint(point) == 0, hit.point.y < 30 && hit.point.x < 392);
    // The three questions are put to row 0 even when the point lies below it, so each has to turn
    // down a point outside the row by itself.
    EXPECT_EQ(tree->PtInRowCheck(point, 0), hit.check ? TRUE : FALSE);
    EXPECT_EQ(tree->PtInRowToggle(point, 0), hit.toggle ? TRUE : FALSE);
    EXPECT_EQ(tree->PtInRowItem(point, 0), hit.item);
}

// The answers overlap: (15, 8) is on the check box, in the toggle area and in item 0 at once,
// because any point on an item counts as toggle area. What a press does there depends on which is
// asked first; the check box test above shows that the box wins.
INSTANTIATE_TEST_SUITE_P(Hits, TreeHitTable,
                         ::testing::Values(HitCase{"toggle", CPoint(5, 15), false, true, -1},
                                           HitCase{"check box, inside item 0", CPoint(15, 8), true, true, 0},
                                           HitCase{"item 1", CPoint(200, 5), false, true, 1},
                                           HitCase{"right of the items", CPoint(350, 5), false, false, -1},
                                           HitCase{"below the rows", CPoint(100, 200), false, false, -1}),
                         CaseName<HitCase>);

TEST_F(DuiTreeCtrlTest, PressesDoubleClicksAndTogglesReportAsTheTreeShould) {
    // Node 1 has items (a toggle area); node 2 and 3 have none.
    CDuiTreeCtrl* tree = Load(
        "<treectrl row-height=\"40\" down-row=\"1\"><column width=\"200\"/>"
        "<node><item title=\"甲\"/><node/></node><node/></treectrl>");
    Draw(tree);
    // A press on a row with items makes it current (down-row) and reports (node, item); its release on
    // an item toggles the node. Pressed again as the current row, it reports again.
    Click(tree, CPoint(50, 10));
    // This first event stays in the list and is matched again below under the name
    // DUI_MSG_PRESSED. The message does not tell a row's press from a button's; the kind on the
    // next line does.
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_ROW_PRESSED, 1, 0}}));
    EXPECT_EQ(parent_.kinds, std::vector<DuiEventKind>{DuiEventKind::RowPressed}) << "a row's press, not a button's";
    EXPECT_EQ(tree->GetCurrentRow(), 0);
    EXPECT_TRUE(tree->GetNode(1)->bCollapsed);
    EXPECT_EQ(ShownIds(tree), (std::vector<int>{1, 3}));
    // The second click opens node 1 again. The next click relies on it: y 40 is node 2 only while
    // node 1 is open, otherwise it would be node 3.
    Click(tree, CPoint(50, 10));
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_PRESSED, 1, 0}, {DUI_MSG_PRESSED, 1, 0}}));
    EXPECT_FALSE(tree->GetNode(1)->bCollapsed);
    // A press on a row without items makes it current and reports (node, -1).
    parent_.events.clear();
    Click(tree, CPoint(50, 30 + 10));
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_PRESSED, 2, -1}}));
    EXPECT_EQ(tree->GetCurrentRow(), 1);
    EXPECT_EQ(tree->GetHoverRow(), -1) << "the current row is never the hover row";
    // A double click on an item reports the item; outside items, check box and toggle: (node, -1).
    parent_.events.clear();
    // The handlers are called directly here. The first double click must leave node 1 open, or y
    // 80 in the next call would lie below the last row.
    EXPECT_TRUE(tree->OnControlLButtonDblClk(0, CPoint(50, 10)));
    EXPECT_TRUE(tree->OnControlLButtonDblClk(0, CPoint(50, 30 + 40 + 10)));
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_ITEM_DBLCLK, 1, 0}, {DUI_MSG_ITEM_DBLCLK, 3, -1}}));
    // The right button on another row: current, message 11.
    parent_.events.clear();
    tree->OnMouseMove(0, CPoint(50, 80));
    EXPECT_TRUE(tree->OnControlRButtonDown(0, CPoint(50, 80)));
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_RBUTTON_DOWN, 3, -1}}));
    EXPECT_EQ(parent_.kinds.back(), DuiEventKind::RowRButtonDown);
    // The right button makes the row current as well, and the arrow key below leaves this row
    // alone.
    EXPECT_EQ(tree->GetCurrentRow(), 2);
    // Without the dialog's focus the arrows are not the tree's.
    EXPECT_FALSE(tree->OnControlKeyDown(VK_UP, 1, 0));
}

TEST_F(DuiTreeCtrlTest, BeforeTheFirstMoveTheFirstRowIsTheHoverRow) {
    CDuiTreeCtrl* tree =
        Load("<treectrl row-height=\"40\" crrowhover=\"FF0000\" bk-transparent=\"100\"><node/><node/></treectrl>");
    // The canvas is kept here, unlike in Draw, because the test reads its pixels. Rows are 40
    // high, so y 20 is in the first and y 60 in the second.
    Canvas canvas(800, 600, kWhite);
    canvas.Draw(*tree);
    EXPECT_TRUE(Near(canvas.Pixel(100, 20), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(canvas.Pixel(100, 60), kWhite));
    tree->OnMouseMove(0, CPoint(100, 60));
    // The update between the two paints lets the second one show the hover row that the move has
    // set.
    tree->UpdateControl(TRUE, TRUE);
    canvas.Draw(*tree);
    EXPECT_TRUE(Near(canvas.Pixel(100, 20), kWhite));
    EXPECT_TRUE(Near(canvas.Pixel(100, 60), RGB(255, 0, 0)));
}

// ---- Big trees and the empty tree ------------------------------------------------------------------

TEST_F(DuiTreeCtrlTest, APaintDrawsOnlyTheRowsInViewAndCollapseTouchesOnlyTheSubtree) {
    CDuiTreeCtrl* tree = Load("<treectrl row-height=\"20\"><column width=\"300\"/></treectrl>");
    TreeNodeInfo root;
    const int parent = tree->InsertNode(0, root);
    // The 10000 children get an item each and are 30 high; the 40000 roots after them have none
    // and are 20 high. A position inside the subtree thus cannot be worked out with a single row
    // height.
    for (int i = 0; i < 10000; ++i) {
        TreeNodeInfo child;
        const int id = tree->InsertNode(parent, child);
        tree->SetSubItem(id, 0, u"子");
    }
    for (int i = 0; i < 40000; ++i) {
        TreeNodeInfo other;
        tree->InsertNode(0, other);
    }
    ASSERT_EQ(tree->GetNodeCount(), 50001);
    tree->RefreshNodes();
    // The content is 1,100,020 pixels high and the children end at 300,020, so halfway down the
    // view lies among the plain roots, past index 10000.
    tree->GetVScrollBar()->SetCurPos(tree->GetVScrollBar()->m_nMaxRange / 2);
    Draw(tree);
    // A view of 300 holds 15 rows of 20; when it starts inside a row it cuts one at each end and
    // so touches 16.
    EXPECT_LE(tree->GetRowsPainted(), 300 / 20 + 1);
    EXPECT_GT(tree->GetFirstRow(), 10000);
    const int height = tree->GetTreeVirtualHeight();
    EXPECT_EQ(height, 20 + 10000 * 30 + 40000 * 20);
    EXPECT_TRUE(tree->SetNodeCollapsed(parent, TRUE));
    EXPECT_EQ(tree->GetTreeVirtualHeight(), height - 10000 * 30);
    // The root has id 1 and its children ids 2 to 10001, so id 10002 is the first plain root. With
    // the children gone it comes right below the root's own row of 20.
    EXPECT_EQ(tree->GetRowRect(parent + 10001).top, 20) << "the row after the subtree moved up";
    Draw(tree);
    EXPECT_LE(tree->GetRowsPainted(), 300 / 20 + 1);
}

TEST_F(DuiTreeCtrlTest, AnEmptyTreeIsDrawnAndClickedWithoutARow) {
    CDuiTreeCtrl* tree = Load("<treectrl down-row=\"1\"><column width=\"100\"/></treectrl>");
    // The canvas is blue, unlike the white of the other tests, so a background painted by the tree
    // would be seen.
    Canvas canvas(800, 600, RGB(0, 0, 255));
    canvas.Draw(*tree);
    EXPECT_EQ(tree->GetFirstRow(), -1);
    EXPECT_EQ(tree->GetLastRow(), -1);
    EXPECT_TRUE(Near(canvas.Pixel(100, 100), RGB(0, 0, 255))) << "nothing painted over what lies under it";
    const CPoint point(50, 20);
    // With no row under the point each handler returns FALSE, which means that it did not use the
    // event. The calls go straight to the handlers and so check each one on its own.
    EXPECT_FALSE(tree->OnControlMouseMove(0, point));
    EXPECT_FALSE(tree->OnControlLButtonDown(0, point));
    EXPECT_FALSE(tree->OnControlLButtonUp(0, point));
    EXPECT_FALSE(tree->OnControlLButtonDblClk(0, point));
    EXPECT_FALSE(tree->OnControlRButtonDown(0, point));
    EXPECT_FALSE(tree->OnControlScroll(TRUE, 1, point, 1));
    EXPECT_FALSE(tree->OnControlPageScroll(TRUE, 1, point));
    EXPECT_EQ(tree->RowAtPoint(point), -1);
    // Id 1 is the first id a tree gives out, but here no node has been made yet.
    EXPECT_FALSE(tree->EnsureVisible(1));
    EXPECT_TRUE(parent_.events.empty());
}

TEST_F(DuiTreeCtrlTest, TheWheelScrollsOnlyATallerContent) {
    std::string nodes;
    for (int i = 0; i < 5; ++i) nodes += "<node/>";
    CDuiTreeCtrl* tree = Load("<treectrl row-height=\"20\">" + nodes + "</treectrl>");
    // Five rows of 20 make 100 pixels in a tree 300 high: there is nothing to scroll and the wheel
    // is not used. The 30 insertions below raise this to 700.
    EXPECT_FALSE(tree->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));
    for (int i = 0; i < 30; ++i) {
        TreeNodeInfo node;
        tree->InsertNode(0, node);
    }
    EXPECT_TRUE(tree->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));
    // The scroll bar's position moves at once; the tree's own offset is read after the next paint.
    EXPECT_GT(tree->GetVScrollBar()->m_nCurrentPos, 0);
    Draw(tree);
    EXPECT_GT(tree->GetScrollY(), 0);
}

// ---- In a dialog: hosted controls, focus and the arrow keys -----------------------------------------

class DuiTreeCtrlDialogTest : public ControlTest {
protected:
    void SetUp() override {
        // This override replaces the base fixture's set-up, so it has to be called by hand, and
        // first, before the dialog is written and opened.
        ControlTest::SetUp();
        std::string nodes;
        for (int i = 0; i < 30; ++i) {
            // Each node holds one button in its item. The collapsed parent and its child come
            // first in the dialog and take ids 1 and 2, so cell.0 belongs to node 3.
            nodes += "<node><item title=\"" + std::to_string(i) + "\"><button name=\"cell." + std::to_string(i) +
                     "\" pos=\"100,2,140,18\"/></item></node>";
        }
        // The tree is 480 by 380 at (10, 10). Both heights are 20, so rows with and without items
        // are equally high and the row arithmetic in the tests stays simple.
        WriteDialog(
            500, 400,
            "<treectrl name=\"tree\" pos=\"10,10,490,390\" header-height=\"20\" row-height=\"20\" down-row=\"1\">"
            "<column width=\"300\"/><node collapse=\"1\"><item title=\"父\"/><node><item title=\"子\">"
            "<button name=\"child\" pos=\"0,0,20,10\"/></item></node></node>" +
                nodes + "<text name=\"plain\" pos=\"0,0,10,10\"/></treectrl>");
        dialog_ = OpenDialog();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests may
        // use both pointers without a check.
        ASSERT_NE(dialog_, nullptr);
        tree_ = dynamic_cast<CDuiTreeCtrl*>(dialog_->GetControl(CString(u"tree")));
        ASSERT_NE(tree_, nullptr);
    }
    void Draw() {
        tree_->UpdateControl(TRUE, TRUE);
        Canvas canvas(500, 400, kWhite);
        canvas.Draw(*tree_);
    }
    CControlBase* Control(const std::string& name) { return dialog_->GetControl(CString::FromUtf8(name)); }

    // Both pointers are only borrowed: the fixture never deletes them.
    CDlgBase* dialog_ = nullptr;
    CDuiTreeCtrl* tree_ = nullptr;
};

TEST_F(DuiTreeCtrlDialogTest, HostedControlsShowOnlyWhileTheirRowIsShownAndInView) {
    ASSERT_NE(Control("cell.0"), nullptr);
    // A control inside an item becomes a child of the tree itself, so its place has to be worked
    // out from its row.
    EXPECT_EQ(Control("cell.0")->GetParent(), tree_);
    int plain = 0;
    for (const auto& child : tree_->GetControls()) plain += child->GetName() == u"plain" ? 1 : 0;
    EXPECT_EQ(plain, 1) << "a plain control of the element is made once";
    Draw();
    // Rows of 20 in 380 pixels: the parent, then cells 0 to 17 wholly in view.
    EXPECT_FALSE(Control("child")->GetVisible()) << "its parent is collapsed";
    EXPECT_TRUE(Control("cell.0")->GetVisible());
    // Left is the tree's 10 plus 100 and top is the tree's 10, the row's 20, one pixel more and
    // the button's 2: the button lies at (110, 33) to (150, 49).
    EXPECT_EQ(Control("cell.0")->GetRect(), CRect(10 + 100, 10 + 20 + 1 + 2, 10 + 140, 10 + 20 + 1 + 18));
    // The collapsed parent is row 0, so cell.17 is row 18, from 360 to 380, and ends exactly with
    // the view.
    EXPECT_TRUE(Control("cell.17")->GetVisible());
    EXPECT_FALSE(Control("cell.18")->GetVisible()) << "a row partly out of view hides its control";
    tree_->SetNodeCollapsed(1, FALSE);
    Draw();
    EXPECT_TRUE(Control("child")->GetVisible());
    // No Draw follows this time: collapsing must hide the control at once, while the other checks
    // read the visibility after a paint.
    tree_->SetNodeCollapsed(1, TRUE);
    EXPECT_FALSE(Control("child")->GetVisible()) << "hidden with its row";
}

TEST_F(DuiTreeCtrlDialogTest, TheArrowsMoveTheCurrentRowAndOpenItsPath) {
    Draw();
    // The keys are the tree's only while it has the dialog's focus.
    dialog_->SetFocusControl(tree_);
    ASSERT_TRUE(tree_->IsFocusControl());
    EXPECT_TRUE(tree_->OnControlKeyDown(VK_UP, 1, 0));
    EXPECT_EQ(tree_->GetCurrentRow(), 0) << "from no current row the keys go to the first";
    EXPECT_FALSE(tree_->GetNode(1)->bCollapsed) << "a current node with children opens";
    EXPECT_TRUE(tree_->OnControlKeyDown(VK_UP, 1, 0)) << "consumed even when nothing moves";
    EXPECT_EQ(tree_->GetCurrentRow(), 0);
    // Node 1 was opened by the first key press, so its child at index 1 is the next shown row. Had
    // it stayed collapsed, the key would have gone on to cell.0.
    EXPECT_TRUE(tree_->OnControlKeyDown(VK_DOWN, 1, 0));
    EXPECT_EQ(tree_->GetCurrentRow(), 1);
    EXPECT_FALSE(tree_->OnControlKeyDown(VK_DOWN, 1, 0x11)) << "not with a modifier";
    // There are 32 nodes and the current row is 1, so 30 presses reach the last row, index 31, and
    // the other ten must leave it there. Comparing with GetNodeCount works because no node is
    // hidden by now.
    for (int i = 0; i < 40; ++i) tree_->OnControlKeyDown(VK_DOWN, 1, 0);
    EXPECT_EQ(tree_->GetCurrentRow(), tree_->GetNodeCount() - 1);
    Draw();
    const CRect row = tree_->GetRowRect(tree_->GetNodeAt(tree_->GetCurrentRow())->nNodeId);
    // The last row lies at 620 to 640 and the tree is 380 high, so the scroll offset has to be at
    // least 260.
    EXPECT_LE(row.bottom - tree_->GetScrollY(), 380) << "the last row came wholly into view";
}

}  // namespace
