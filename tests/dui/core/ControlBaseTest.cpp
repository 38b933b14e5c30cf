// The object and control base: ids, the attribute chain, the "pos" grammar, children and areas, the
// memory DC, hit tests, drawing order, tab order and the handler chain.
#include <gtest/gtest.h>

#include "dui/core/ControlBase.h"
#include "dui/core/ControlContainer.h"
#include "dui/core/DuiXml.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

namespace {

// A parent whose rectangles the tests choose.
class TestParent : public CControlBase {
public:
    // Passing the rectangle to the full constructor leaves layout out of the setup, so a "pos"
    // resolved against this parent has known numbers: right edge 400, bottom 300, centre (200,
    // 150).
    TestParent() : CControlBase(nullptr, nullptr, 500, CRect(0, 0, 400, 300)) {}
};

// A memory DC over a bitmap of its own.
struct MemoryCanvas {
    // The bitmap has to be selected before anything is drawn, because a fresh memory DC holds a
    // 1x1 monochrome one. The handle it replaces is kept for the destructor.
    MemoryCanvas(int width, int height) {
        bitmap.Attach(CreateCompatibleBitmap(nullptr, width, height));
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
    }
    // A bitmap should not be deleted while a DC holds it, so the old one goes back in first. The
    // members then go in reverse order, the DC before the bitmap.
    ~MemoryCanvas() { dc.SelectObject(old); }
    CBitmap bitmap;
    CDC dc;
    HBITMAP old = nullptr;
};

class ControlBaseTest : public ::testing::Test {
protected:
    // The DPI is shared state, not part of a control. At 96 a "pos" number equals its pixels, and
    // the tests that raise the DPI rely on TearDown to put it back, which also runs after a failed
    // assertion.
    void SetUp() override {
        platform::SetDisplayDpi(96);
        InitDpi(96, 96);
    }
    void TearDown() override { InitDpi(96, 96); }
};

// ---- Ids -----------------------------------------------------------------------------------------------

TEST_F(ControlBaseTest, ShortConstructorIdsWrapFrom20000To10000) {
    CControlBase::SetNextControlIdForTesting(CControlBase::kFirstControlId);
    std::vector<UINT> ids;
    // Each control is gone before the next is made, so the ids come from a counter and not from a
    // search for free ones. Index i gets 1000 + i up to i = 19000; index 19001 shows that the wrap
    // goes to 10000 and not back to 1000.
    for (int i = 0; i < 19002; ++i) {
        CControlBase control(nullptr, nullptr);
        if (i < 2 || i >= 19000) ids.push_back(control.GetID());
    }
    // The 19001st control gets 20000, the next 10000.
    EXPECT_EQ(ids, (std::vector<UINT>{1000, 1001, 20000, 10000}));
    CControlBase again(nullptr, nullptr);
    EXPECT_EQ(again.GetID(), 10001u);
}

TEST_F(ControlBaseTest, FullConstructorKeepsTheGivenIdAndTheCounter) {
    CControlBase::SetNextControlIdForTesting(5000);
    CControlBase fixed(nullptr, nullptr, 42, CRect(1, 2, 3, 4));
    EXPECT_EQ(fixed.GetID(), 42u);
    EXPECT_EQ(fixed.GetRect(), CRect(1, 2, 3, 4));
    // The control made with id 42 came after the counter was set, yet this one still gets 5000: a
    // given id uses up no counted one.
    CControlBase counted(nullptr, nullptr);
    EXPECT_EQ(counted.GetID(), 5000u);
}

TEST_F(ControlBaseTest, ObjectIdsCountForEveryObject) {
    CDuiObject::SetNextObjectIdForTesting(3000);
    CDuiObject first;
    // This control reports 7 but still uses up object id 3001, which is why the object after it
    // reads 3002.
    CControlBase control(nullptr, nullptr, 7, CRect());
    CDuiObject third;
    EXPECT_EQ(first.GetID(), 3000u);
    EXPECT_EQ(control.GetID(), 7u);
    EXPECT_EQ(third.GetID(), 3002u);  // the control's construction advanced the object counter too
}

TEST_F(ControlBaseTest, ClassTags) {
    CDuiObject object;
    CControlBase control(nullptr, nullptr);
    CTestScroll scroll(nullptr, nullptr);
    // A plain object has no tag, so it matches none and its name is null. For a derived control
    // IsClass accepts its own tag and those of its bases, with case respected, while GetClassName
    // gives the most derived tag alone.
    EXPECT_FALSE(object.IsClass(u"control"));
    EXPECT_EQ(object.GetClassName(), nullptr);
    EXPECT_TRUE(control.IsClass(u"control"));
    // Both sides are wrapped in CString to compare the text; two char16_t pointers would be
    // compared by address.
    EXPECT_EQ(CString(control.GetClassName()), CString(u"control"));
    EXPECT_EQ(control.GetBaseClassName(), nullptr);
    EXPECT_TRUE(scroll.IsClass(u"scroll"));
    EXPECT_TRUE(scroll.IsClass(u"testctrl"));
    EXPECT_TRUE(scroll.IsClass(u"control"));
    EXPECT_FALSE(scroll.IsClass(u"Scroll"));
    EXPECT_EQ(CString(scroll.GetBaseClassName()), CString(u"testctrl"));
}

// ---- Attributes ----------------------------------------------------------------------------------------

struct AttributeCase {
    const char16_t* name;
    const char16_t* value;
    // Some attributes answer differently by this flag: "disable", "pos", "width" and "height" give
    // TRUE while loading and FALSE afterwards.
    BOOL loading;
    // Three outcomes share this one type: 1 (also written TRUE), 0 (also written FALSE) and
    // E_FAIL. Neither 0 nor 1 is a failure code.
    HRESULT result;
};

class AttributeResults : public ControlBaseTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeResults, FollowTheChain) {
    const AttributeCase& c = GetParam();
    TestParent parent;
    CControlBase control(nullptr, &parent);
    // The result says whether the attribute was taken, not whether it had an effect. "0,0,10"
    // gives TRUE here although a three-item pos moves nothing, and an unknown cursor name gives
    // TRUE as well.
    EXPECT_EQ(control.SetAttribute(c.name, c.value, c.loading), c.result)
        << CString(c.name).ToUtf8() << "=" << CString(c.value).ToUtf8();
}

// The E_FAIL rows are of two kinds: an empty value for an attribute that needs one, and a name the
// chain does not know. "Show" belongs to the second kind, since names are matched with their case.
INSTANTIATE_TEST_SUITE_P(
    ControlAttributes, AttributeResults,
    ::testing::Values(AttributeCase{u"id", u"77", TRUE, 1}, AttributeCase{u"name", u"x", FALSE, 1},
                      AttributeCase{u"show", u"0", TRUE, 0}, AttributeCase{u"disable", u"", TRUE, E_FAIL},
                      AttributeCase{u"disable", u"1", TRUE, TRUE}, AttributeCase{u"disable", u"1", FALSE, FALSE},
                      AttributeCase{u"response", u"1", TRUE, 0}, AttributeCase{u"tabstop", u"true", TRUE, 0},
                      AttributeCase{u"pos", u"", TRUE, E_FAIL}, AttributeCase{u"pos", u"0,0,10", TRUE, TRUE},
                      AttributeCase{u"pos", u"1,1", FALSE, FALSE}, AttributeCase{u"width", u"", TRUE, E_FAIL},
                      AttributeCase{u"width", u"20", TRUE, TRUE}, AttributeCase{u"height", u"20", FALSE, FALSE},
                      AttributeCase{u"menupos", u"", TRUE, E_FAIL}, AttributeCase{u"menupos", u"|0,-0", TRUE, TRUE},
                      AttributeCase{u"action", u"dlg:x", FALSE, 1}, AttributeCase{u"taskmsg", u"1", TRUE, 0},
                      AttributeCase{u"img-ecm", u"1", TRUE, 0}, AttributeCase{u"tip", u"t", FALSE, 1},
                      AttributeCase{u"tip-width", u"100", TRUE, 0}, AttributeCase{u"shortcut", u"", TRUE, E_FAIL},
                      AttributeCase{u"shortcut", u"F5", TRUE, TRUE}, AttributeCase{u"cursor", u"", TRUE, E_FAIL},
                      AttributeCase{u"cursor", u"unknown", TRUE, TRUE}, AttributeCase{u"duimsg", u"", TRUE, E_FAIL},
                      AttributeCase{u"duimsg", u"keydown|nothing", TRUE, TRUE},
                      AttributeCase{u"img-change", u"1", TRUE, 1}, AttributeCase{u"skin1", u"a", TRUE, 1},
                      AttributeCase{u"skin2", u"b", TRUE, 1}, AttributeCase{u"Show", u"1", TRUE, E_FAIL},
                      AttributeCase{u"colour", u"1", TRUE, E_FAIL}));

TEST_F(ControlBaseTest, BooleansAreAPositiveIntegerOrExactlyTrue) {
    CControlBase control(nullptr, nullptr);
    struct Case {
        const char16_t* value;
        BOOL visible;
    };
    // The order matters because one control is reused. "TRUE" comes right after "true" has made
    // the control visible, so the expected FALSE shows that a value which is not understood is
    // stored as FALSE and does not leave the old state.
    for (const Case& c : {Case{u"1", TRUE}, Case{u"7", TRUE}, Case{u"true", TRUE}, Case{u"TRUE", FALSE},
                          Case{u"0", FALSE}, Case{u"-1", FALSE}, Case{u"yes", FALSE}}) {
        control.SetAttribute(u"show", c.value, TRUE);
        EXPECT_EQ(control.GetVisible(), c.visible) << CString(c.value).ToUtf8();
    }
    control.SetAttribute(u"disable", u"true", TRUE);  // only the integer form
    EXPECT_FALSE(control.GetDisable());
    control.SetAttribute(u"disable", u"2", TRUE);
    EXPECT_TRUE(control.GetDisable());
}

TEST_F(ControlBaseTest, AttributesSetTheirMembers) {
    CControlBase control(nullptr, nullptr);
    // The key name is matched without regard to case: "f5" gives 116, the virtual key code of F5,
    // and "ctrl" gives 0x11, that of the Ctrl key, as the flag.
    control.SetAttribute(u"shortcut", u"ctrl+f5", TRUE);
    EXPECT_EQ(control.GetShortcutKey(), 116u);
    EXPECT_EQ(control.GetShortcutFlag(), 0x11u);
    control.SetAttribute(u"cursor", u"hand", TRUE);
    EXPECT_EQ(control.GetCursor(), LoadCursor(nullptr, IDC_HAND));
    // Each item carries its own prefix: "|" for the centre, "%" for a share, and a minus sign for
    // the far side. The sign has to be read from the text, because "-0" as an integer is plain 0
    // and would lose fromFar.
    control.SetAttribute(u"menupos", u"|-5,%50,-0", TRUE);
    ASSERT_EQ(control.GetMenuPosCount(), 3);
    EXPECT_EQ(control.GetMenuPosItem(0).kind, DUI_POS_CENTER);
    EXPECT_TRUE(control.GetMenuPosItem(0).fromFar);
    EXPECT_EQ(control.GetMenuPosItem(1).kind, DUI_POS_PERCENT);
    EXPECT_TRUE(control.GetMenuPosItem(2).fromFar);
    control.SetAttribute(u"taskmsg", u"1", TRUE);
    EXPECT_TRUE(control.GetTaskMsg());
}

TEST_F(ControlBaseTest, LoadAppliesPosAfterEveryOtherAttribute) {
    TestParent parent;
    CControlBase control(nullptr, &parent);
    DuiXmlDocument good;
    // Traced: the centre of the 400 wide parent is 200, less 50 gives left 150, and the width of
    // 100 gives right 250. Applied in document order the width would still be unset and the right
    // edge would stay at 150. No height is given, so top and bottom are both 5.
    ASSERT_TRUE(good.LoadString(u"<ctl pos=\"|-50,5\" width=\"100\" name=\"a\" />"));
    EXPECT_TRUE(control.Load(good.Child(u"ctl")));
    // "width" was known when the two-item pos was applied, though it came later in the element.
    EXPECT_EQ(control.GetRect(), CRect(150, 5, 250, 5));
    EXPECT_EQ(control.GetName(), CString(u"a"));
}

// ---- The "pos" grammar ---------------------------------------------------------------------------------

struct PosCase {
    const char16_t* pos;
    int dpi;
    int width;  // "width" attribute, 0 = not set
    // Item offsets count from this rectangle's own edges, not from zero: with a parent at (10,
    // 20), items 1 and 2 give (11, 22).
    CRect parent;
    CRect expected;
};

class PosItems : public ControlBaseTest, public ::testing::WithParamInterface<PosCase> {};

TEST_P(PosItems, PlaceTheControl) {
    const PosCase& c = GetParam();
    // The DPI has to be set before the width and the pos are applied, since both are scaled by it:
    // at 144 a width of 100 becomes 150.
    InitDpi(c.dpi, c.dpi);
    CControlBase parent(nullptr, nullptr, 1, c.parent);
    // The start rectangle equals kUnchanged, so a pos that is ignored can be told from one that
    // was applied and gave zeros.
    CControlBase control(nullptr, &parent, 2, CRect(-1, -1, -1, -1));
    if (c.width) {
        CString width;
        width.Format(u"%d", c.width);
        control.SetAttribute(u"width", width, TRUE);
    }
    control.SetPos(c.pos, TRUE);
    EXPECT_EQ(control.GetRect(), c.expected) << CString(c.pos).ToUtf8() << " at " << c.dpi;
}

// Must stay equal to the rectangle that PlaceTheControl gives its control; the rows that expect no
// change compare with it.
const CRect kUnchanged(-1, -1, -1, -1);

// Four items are two corners, two items a corner whose size comes from "width" and "height". Plain
// and "-" numbers scale with the DPI: at 144, 10 becomes 15, so "-10" in a width of 400 gives 385.
// Four items that leave no width keep the old rectangle, while two items may give an empty one, as
// "-10,-20" does. The limits act on each value: a place is held within -32767 to 32767 and a size
// at 8192, so "5,5" with width 50000 ends at 5 + 8192 = 8197.
INSTANTIATE_TEST_SUITE_P(
    PosGrammar, PosItems,
    ::testing::Values(
        PosCase{u"10,10,-10,-10", 96, 0, CRect(0, 0, 400, 300), CRect(10, 10, 390, 290)},
        PosCase{u"10,10,-10,-10", 144, 0, CRect(0, 0, 400, 300), CRect(15, 15, 385, 285)},  // scaled
        PosCase{u"|-50,5", 96, 100, CRect(0, 0, 400, 300), CRect(150, 5, 250, 5)},          // no height
        PosCase{u"|-50,5", 144, 100, CRect(0, 0, 400, 300),
                CRect(150, 8, 300, 8)},  // centre unscaled, 5 and width scaled
        PosCase{u"|10,%10,-0,-0", 144, 0, CRect(0, 0, 400, 300), CRect(210, 30, 400, 300)},  // neither scaled
        PosCase{u"%50,0,-0,-0", 96, 0, CRect(0, 0, 401, 300), CRect(200, 0, 401, 300)},      // truncated share
        PosCase{u"%150,0,-0,-0", 96, 0, CRect(0, 0, 400, 300), kUnchanged},  // clamped to the right edge: width 0
        PosCase{u"0,0,10", 96, 0, CRect(0, 0, 400, 300), kUnchanged},        // three items: ignored
        PosCase{u"5", 96, 0, CRect(0, 0, 400, 300), kUnchanged},             // one item: ignored
        PosCase{u"0,0,-0,-0", 96, 0, CRect(0, 0, 0, 300), kUnchanged},       // no width: unchanged
        PosCase{u"50%,0,-0,-0", 144, 0, CRect(0, 0, 400, 300), CRect(75, 0, 400, 300)},  // "50%" is plain 50
        PosCase{u" 1 , 2 , -3 , -4", 96, 0, CRect(10, 20, 110, 220), CRect(11, 22, 107, 216)},
        PosCase{u"1,2,3,4,5,6", 96, 0, CRect(0, 0, 400, 300), CRect(1, 2, 3, 4)},  // extra items ignored
        PosCase{u"-10,-20", 144, 0, CRect(0, 0, 400, 300), CRect(385, 270, 385, 270)},
        PosCase{u"x,y,-0,-0", 96, 0, CRect(0, 0, 40, 30), CRect(0, 0, 40, 30)},  // no number reads 0
        PosCase{u"1e30,0,-0,-0", 96, 0, CRect(0, 0, 40, 30), kUnchanged},        // saturates, no overflow
        // A control is never larger than a display shows, nor placed past the coordinates of windows.
        PosCase{u"0,0,100000,20", 96, 0, CRect(0, 0, 400, 300), CRect(0, 0, 8192, 20)},
        PosCase{u"-1e9,-1e9,-1e9,-1e9", 96, 0, CRect(0, 0, 400, 300), kUnchanged},
        PosCase{u"-1e9,0,10,10", 96, 0, CRect(0, 0, 400, 300), CRect(-32767, 0, -32767 + 8192, 10)},
        PosCase{u"5,5", 96, 50000, CRect(0, 0, 400, 300), CRect(5, 5, 5 + 8192, 5)},
        // A width at the int limit, and a place at it: held, never added past the int range.
        PosCase{u"300,0", 96, 2147483647, CRect(0, 0, 400, 300), CRect(300, 0, 300 + 8192, 0)},
        PosCase{u"2147483647,0", 96, 10, CRect(0, 0, 400, 300), CRect(32767, 0, 32767, 0)}));

TEST_F(ControlBaseTest, FourItemsUseTheParentsVirtualRectWhenItHasOne) {
    CControlBase parent(nullptr, nullptr, 1, CRect(0, 0, 100, 100));
    // The virtual rectangle is 400 taller than the plain one, so the bottom tells which was used:
    // 500 - 10 = 490 here, against 90 from the plain rectangle.
    parent.SetVirtualRect(CRect(0, 0, 100, 500));
    CControlBase control(nullptr, &parent);
    control.SetPos(u"0,0,-0,-10", TRUE);
    EXPECT_EQ(control.GetRect(), CRect(0, 0, 100, 490));
    control.SetPos(u"0,0", TRUE);  // two items take the plain rect
    EXPECT_EQ(control.GetRect(), CRect(0, 0, 0, 0));
}

TEST_F(ControlBaseTest, SetPositionWithParentSetsEveryEdgeEvenToAnEmptyRect) {
    CControlBase control(nullptr, nullptr);
    EXPECT_FALSE(control.SetPositionWithParent(CRect(0, 0, 10, 10)));  // no pos
    control.SetPosStr(u"0,0,-0,-0");
    // The parent's rectangle comes in as an argument, so this control needs no parent. Unlike
    // SetPos with four items, a result of zero width is stored: left and right both become 5.
    EXPECT_TRUE(control.SetPositionWithParent(CRect(5, 5, 5, 20)));
    EXPECT_EQ(control.GetRect(), CRect(5, 5, 5, 20));
    // The item count is checked here too: three items give FALSE, as does a control without a pos.
    control.SetPosStr(u"1,2,3");
    EXPECT_FALSE(control.SetPositionWithParent(CRect(0, 0, 10, 10)));
}

TEST_F(ControlBaseTest, RefreshPositionFollowsTheParentThenTellsTheHandler) {
    // The log and the handler are declared before the controls that point to them, so they are
    // destroyed after them.
    std::vector<std::string> log;
    RecordingHandler handler(&log);
    CControlBase parent(nullptr, nullptr, 1, CRect(0, 0, 100, 100));
    // AddControl takes ownership and hands back a plain pointer, which is good for as long as the
    // parent keeps the child.
    auto* child = parent.AddControl(std::make_unique<CControlBase>(nullptr, &parent, 2, CRect()));
    parent.SetDuiHandler(&handler);
    child->SetName(u"child");
    // Setting the pos text sends no size message, although the handler is already in place; the
    // single line expected in the log comes from RefreshPosition.
    child->SetPosStr(u"10,10,-10,-10");
    parent.SetPosStr(u"0,0,-0,-0");
    // Going from an empty rectangle to 10..90 makes the child 80 wide and 80 high, the 80 in the
    // logged line.
    child->RefreshPosition();
    EXPECT_EQ(child->GetRect(), CRect(10, 10, 90, 90));
    // The new size reaches the nearest handler, the parent's.
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("h", 2, "child", DUI_MSG_SIZE_CHANGED, 80)}));
}

// ---- Children, lookups and drawing ---------------------------------------------------------------------

TEST_F(ControlBaseTest, GetControlSearchesInsideAChildBeforeItsLaterSiblings) {
    CControlBase root(nullptr, nullptr, 1, CRect());
    auto* first = root.AddControl(std::make_unique<CControlBase>(nullptr, &root, 10, CRect()));
    auto* inner = first->AddControl(std::make_unique<CControlBase>(nullptr, first, 11, CRect()));
    auto* second = root.AddControl(std::make_unique<CControlBase>(nullptr, &root, 12, CRect()));
    auto area = std::make_unique<CTestArea>(nullptr, &root, 13, CRect());
    // The pointer is taken before the move into AddArea, after which the unique_ptr is empty.
    CTestArea* areaControl = area.get();
    inner->SetName(u"same");
    second->SetName(u"same");
    area->SetName(u"area");
    root.AddArea(std::move(area));
    // The search goes depth first: control 10, its child 11, then 12. Both 11 and 12 are named
    // "same", so a level by level search would have found 12.
    EXPECT_EQ(root.GetControl(CString(u"same")), inner);
    EXPECT_EQ(root.GetControl(12u), second);
    EXPECT_EQ(root.GetControl(CString(u"area")), areaControl);  // areas after the children
    EXPECT_EQ(root.GetControl(99u), nullptr);
}

TEST_F(ControlBaseTest, RemovingTheHotChildLeavesNoHotChild) {
    CControlBase root(nullptr, nullptr, 1, CRect());
    auto* child = root.AddControl(std::make_unique<CControlBase>(nullptr, &root, 2, CRect()));
    // The hot child is a second pointer to a control that the child list owns, so removal has to
    // clear it as well or it would point to a deleted control.
    root.SetHotChild(child);
    CControlBase stranger(nullptr, nullptr, 3, CRect());
    // A control that is not in the child list is refused; the hot child and the list stay as they
    // were.
    EXPECT_FALSE(root.RemoveControl(&stranger));
    EXPECT_TRUE(root.RemoveControl(child));
    EXPECT_EQ(root.GetHotChild(), nullptr);
    EXPECT_TRUE(root.GetControls().empty());
}

TEST_F(ControlBaseTest, VisibilityAndHitTests) {
    CControlBase root(nullptr, nullptr, 1, CRect(0, 0, 100, 100));
    auto* child = root.AddControl(std::make_unique<CControlBase>(nullptr, &root, 2, CRect(10, 10, 20, 20)));
    EXPECT_TRUE(child->PtInRect(CPoint(10, 10)));
    EXPECT_FALSE(child->PtInRect(CPoint(20, 20)));  // right and bottom edges are outside
    root.SetVisible(FALSE);
    // This question takes the ancestors into account: the child's own flag is still on, but its
    // root is hidden.
    EXPECT_FALSE(child->IsControlVisible());
    EXPECT_TRUE(child->PtInRect(CPoint(15, 15)));  // the hit test asks the control's own flag
    child->SetVisible(FALSE);
    EXPECT_FALSE(child->PtInRect(CPoint(15, 15)));
}

TEST_F(ControlBaseTest, DrawsAreasThenChildrenWithScrollBarsLast) {
    std::vector<UINT> order;
    class Ordered : public CTestControl {
    public:
        Ordered(CDuiObject* parent, UINT id, std::vector<UINT>* order, bool scroll)
            : CTestControl(nullptr, parent, id, CRect(0, 0, 10, 10)), m_order(order), m_scroll(scroll) {}
        DuiControlRole GetRole() const override {
            return m_scroll ? DuiControlRole::ScrollBar : CTestControl::GetRole();
        }
        // The id is noted before the base class draws. The root's 100 comes first in the expected
        // order because a control draws itself before its areas and children.
        void DrawControl(CDC& dc, CRect rc) override {
            m_order->push_back(GetID());
            CTestControl::DrawControl(dc, rc);
        }
        std::vector<UINT>* m_order;
        bool m_scroll;
    };
    Ordered root(nullptr, 100, &order, false);
    root.AddControl(std::make_unique<Ordered>(&root, 1, &order, true));   // a scroll bar
    root.AddControl(std::make_unique<Ordered>(&root, 2, &order, false));  // a skin's control given id 2
    root.AddControl(std::make_unique<Ordered>(&root, 3, &order, false));
    // The area is added after three children and still drawn before them, so the position in the
    // expected order comes from the list it is in and not from the time it was added.
    root.AddArea(std::make_unique<Ordered>(&root, 4, &order, false));
    root.AddControl(std::make_unique<Ordered>(&root, 5, &order, false))->SetVisible(FALSE);
    root.AddControl(std::make_unique<Ordered>(&root, 6, &order, false));
    root.AddControl(std::make_unique<Ordered>(&root, 7, &order, true));  // a scroll bar of another id

    MemoryCanvas canvas(20, 20);
    root.Draw(canvas.dc, CRect(0, 0, 20, 20));
    // The role decides, not the id: the bars are drawn last, a plain control in its own order.
    EXPECT_EQ(order, (std::vector<UINT>{100, 4, 2, 3, 6, 1, 7}));
    order.clear();
    root.Draw(canvas.dc, CRect(50, 50, 60, 60));  // outside: nothing
    EXPECT_TRUE(order.empty());
}

TEST_F(ControlBaseTest, AContainerKeepsTheAreasApartByTheirRole) {
    CControlContainer container;
    CControlContainer::Layer& layer = container.Body();
    // Take moves the control into the layer, which owns it from then on, and returns a plain
    // pointer to it. The role picks the list, so the caller does not say which one it wants.
    CControlBase* control = container.Take(layer, std::make_unique<CTestControl>(nullptr, nullptr, 1, CRect()));
    CControlBase* area = container.Take(layer, std::make_unique<CTestArea>(nullptr, nullptr, 2, CRect()));
    // The last argument is the index to insert at: 0 puts area 3 before area 2, which was taken
    // earlier. Without an index the control goes to the end.
    CControlBase* first = container.Take(layer, std::make_unique<CTestArea>(nullptr, nullptr, 3, CRect()), 0);
    ASSERT_EQ(layer.controls.size(), 1u);
    EXPECT_EQ(layer.controls[0].get(), control);
    ASSERT_EQ(layer.areas.size(), 2u);
    EXPECT_EQ(layer.areas[0].get(), first);
    EXPECT_EQ(layer.areas[1].get(), area);
    EXPECT_EQ(container.Take(layer, nullptr), nullptr);
}

TEST_F(ControlBaseTest, MemoryDcIsRebuiltOnlyWhenTheSizeChanges) {
    CTestControl control(nullptr, nullptr, 1, CRect(0, 0, 8, 8));
    MemoryCanvas canvas(16, 16);
    CDC& dc = canvas.dc;
    control.Draw(dc, CRect(0, 0, 16, 16));
    control.Draw(dc, CRect(0, 0, 16, 16));
    EXPECT_EQ(control.paints, 2);
    EXPECT_EQ(control.renders, 1);  // the second paint copies the memory DC
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(255, 0, 0));
    // Assigning the colour alone would not show, since the next paint would copy the stored image.
    // This call makes that paint render again, even though the size is the same.
    control.SetUpdate(FALSE);
    control.m_color = RGB(0, 0, 255);
    control.Draw(dc, CRect(0, 0, 16, 16));
    EXPECT_EQ(control.renders, 2);
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(0, 0, 255));
}

TEST_F(ControlBaseTest, TabOrderSkipsHiddenDisabledAndNonStops) {
    CControlBase root(nullptr, nullptr, 1, CRect(0, 0, 100, 100));
    std::vector<CControlBase*> c;
    // All five begin as tab stops and three then lose that for a reason of their own: c[1] is
    // hidden, c[2] disabled and c[4] has its stop taken away. That leaves c[0] and c[3].
    for (UINT i = 0; i < 5; ++i) {
        c.push_back(root.AddControl(std::make_unique<CControlBase>(nullptr, &root, 10 + i, CRect())));
        c.back()->SetAttribute(u"tabstop", u"1", TRUE);
    }
    c[1]->SetVisible(FALSE);
    c[2]->SetDisable(TRUE);
    c[4]->SetAttribute(u"tabstop", u"0", TRUE);
    // Without a current control and without a hot child: the first stop (which becomes hot).
    EXPECT_EQ(root.GetNextTabControl(nullptr), c[0]);
    // The lookup is not free of side effects: it leaves its result as the hot child, which later
    // lookups may start from.
    EXPECT_EQ(root.GetHotChild(), c[0]);
    EXPECT_EQ(root.GetNextTabControl(c[0]), c[3]);
    EXPECT_EQ(root.GetPrevTabControl(c[3]), c[0]);
    // After the last stop the walk starts over from the first.
    EXPECT_EQ(root.GetNextTabControl(c[3]), c[0]);
}

TEST_F(ControlBaseTest, TabOrderSearchesInsideTheHotChild) {
    CControlBase root(nullptr, nullptr, 1, CRect());
    auto* group = root.AddControl(std::make_unique<CControlBase>(nullptr, &root, 2, CRect()));
    auto* inner = group->AddControl(std::make_unique<CControlBase>(nullptr, group, 3, CRect()));
    inner->SetAttribute(u"tabstop", u"1", TRUE);
    root.SetHotChild(group);
    CControlBase stranger(nullptr, nullptr, 4, CRect());
    // The control passed in is not in this tree, so the hot child decides where to look. The group
    // is no stop itself, but the search goes into it and finds its child.
    EXPECT_EQ(root.GetNextTabControl(&stranger), inner);
}

TEST_F(ControlBaseTest, ShortcutClicksThroughTheParent) {
    class Parent : public CControlBase {
    public:
        Parent() : CControlBase(nullptr, nullptr, 1, CRect()) {}
        bool OnChildMessage(CControlBase* sender, const DuiEvent& event) override {
            // The event is stored as a plain number beside the sender's id, so the whole exchange,
            // its order included, can be compared in one step.
            seen.push_back({sender->GetID(), DuiEventNumber(event.Kind())});
            return true;
        }
        std::vector<std::pair<UINT, UINT>> seen;
    };
    Parent parent;
    CControlBase control(nullptr, &parent, 9, CRect());
    control.SetAttribute(u"shortcut", u"ctrl+s", TRUE);
    // The key matches but the flag does not, so the call is refused. It must also send nothing:
    // the parent's record at the end holds the two messages of the accepted call alone.
    EXPECT_FALSE(control.OnControlKeyDown(0x53, 1, 0));  // no modifier
    EXPECT_TRUE(control.OnControlKeyDown(0x53, 1, 0x11));
    EXPECT_EQ(parent.seen, (std::vector<std::pair<UINT, UINT>>{{9, 1}, {9, 2}}));
}

// ---- The handler chain ---------------------------------------------------------------------------------

class HandlerChainTest : public DuiRuntimeTest {};

TEST_F(HandlerChainTest, ControlThenNearestAncestorThenEveryHandler) {
    std::vector<std::string> log;
    // The runtime owns this handler, while the other two are locals attached by pointer and have
    // to outlive the controls below.
    auto* global = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "all"));
    RecordingHandler own(&log, "own");
    RecordingHandler ancestor(&log, "up");

    CControlBase root(nullptr, nullptr, 1, CRect());
    auto* middle = root.AddControl(std::make_unique<CControlBase>(nullptr, &root, 2, CRect()));
    auto* leaf = middle->AddControl(std::make_unique<CControlBase>(nullptr, middle, 3, CRect()));
    leaf->SetName(u"leaf");

    // The first argument numbers the three calls. With no handler on the leaf or above it, call 1
    // reaches the runtime's handler. Call 2 passes the middle control, which has none, and stops
    // at the root's. Call 3 stops at the leaf's own. One handler gets each event, so the log has
    // three lines.
    leaf->CallDuiHandler(DuiEvent(DuiEventKind::MouseMove, 1, 0));
    root.SetDuiHandler(&ancestor);
    leaf->CallDuiHandler(DuiEvent(DuiEventKind::MouseMove, 2, 0));
    leaf->SetDuiHandler(&own);
    leaf->CallDuiHandler(DuiEvent(DuiEventKind::MouseMove, 3, 0));
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("all", 3, "leaf", DUI_MSG_MOUSE_MOVE, 1),
                                             RecordingHandler::Line("up", 3, "leaf", DUI_MSG_MOUSE_MOVE, 2),
                                             RecordingHandler::Line("own", 3, "leaf", DUI_MSG_MOUSE_MOVE, 3)}));
    // Handler and control are linked both ways: the handler can name the object it was set on.
    EXPECT_EQ(own.GetDuiObject(), leaf);
}

TEST_F(HandlerChainTest, TheWalkGoesThroughADialogToItsParentObject) {
    std::vector<std::string> log;
    RecordingHandler opener(&log, "opener");
    CControlBase openerControl(nullptr, nullptr, 50, CRect());
    openerControl.SetDuiHandler(&opener);
    // The second argument makes the opener's control the dialog's parent object, and that is the
    // link the walk follows out of the dialog.
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_about", &openerControl, CString(), TRUE, 0, 1);
    ASSERT_NE(dialog, nullptr);
    auto* control = dialog->AddBodyControl(std::make_unique<CControlBase>(nullptr, dialog, 60, CRect()));
    // Neither the control nor the dialog has a handler, so the event ends at the opener's. The log
    // still names control 60 as the sender, with an empty name because none was set.
    control->CallDuiHandler(DuiEvent(DuiEventKind::LButtonDown));
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("opener", 60, "", DUI_MSG_LBUTTON_DOWN, 0)}));
    EXPECT_EQ(control->GetParentDialog(), dialog);
    EXPECT_EQ(DuiSystem::GetControl(dialog, 60u), control);
}

TEST_F(HandlerChainTest, RemovingHandlersDeletesThemThroughTheRuntime) {
    std::vector<std::string> log;
    int destroyed = 0;
    auto* handler = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log));
    handler->destroyed = &destroyed;
    CControlBase root(nullptr, nullptr, 1, CRect());
    auto* child = root.AddControl(std::make_unique<CControlBase>(nullptr, &root, 2, CRect()));
    // The handler is now known in two places, the runtime's list and the child, and the runtime is
    // the owner.
    child->SetDuiHandler(handler);
    // Called on the root although the handler sits on its child, so the call works down the tree.
    // The handler has to leave the runtime's list as it is deleted, or shutdown would delete it a
    // second time. The checks below cover the single deletion, the child's cleared pointer and the
    // empty list.
    root.RemoveDuiHandlers();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(child->GetDuiHandler(), nullptr);
    EXPECT_EQ(system_->GetDuiHandlerCount(), 0);
}

}  // namespace
