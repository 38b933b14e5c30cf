// The grid control without a display: its XML (columns, rows, cells, bad attributes), sorting,
// paging, hit-testing and the events it reports, drawing only the rows in view, and the page-number
// popup closed when its grid goes first.
#include "dui/controls/DuiGridCtrl.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dui/controls/DuiScroll.h"
#include "dui/core/DlgBase.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// Builds small grids from XML strings or from lists of titles, drives them with the mouse, wheel
// and sort calls a dialog would make, and compares cells, rectangles, pixels and reported events
// with fixed expectations. The fixture puts its grids under one recording parent, so what a grid
// reports can be read from that parent's lists after a step. A typical test loads a grid, paints
// it once so that the rows in view are settled, sends pointer events at points worked out from the
// header and row heights, and then reads the state back. Tables of cases share one test body each
// for loading, sorting and hit-testing.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Shared helpers for the tests below. Grids made in one test go under the same parent, so their
// events land in the same lists; a test that compares events after several steps has to clear
// those lists in between.
class DuiGridCtrlTest : public ControlTest {
protected:
    // A grid made from the XML of one "gridctrl" element, at `rc` under the recording parent.
    CDuiGridCtrl* Load(const std::string& xml, CRect rc = CRect(0, 0, 400, 300)) {
        // The parent takes ownership and the tests work with a plain pointer, valid as long as
        // parent_ is. A second Load in one test adds another grid and leaves the first one alive.
        auto* grid = parent_.AddControl(std::make_unique<CDuiGridCtrl>(nullptr, &parent_));
        // The rectangle comes before the XML so that the column checks after a load see a layout
        // for this width: with 80 and 120 taken from 400 pixels, a third column without a width
        // gets 200.
        grid->SetRect(rc);
        DuiXmlDocument doc;
        // GoogleTest's ASSERT macros need a function that returns void, so a failed parse is only
        // recorded here and the load still goes on and returns a grid.
        EXPECT_TRUE(doc.LoadString(CString::FromUtf8(xml)));
        EXPECT_TRUE(grid->Load(doc.Child(u"gridctrl"), TRUE));
        return grid;
    }
    // A grid of one text column ("值") holding the titles, one row each.
    CDuiGridCtrl* Titles(const std::vector<CString>& titles, const std::string& attributes = "") {
        // The fixed heights give the points used throughout: the header covers y 0 to 30, and row
        // r starts at 30 + r * 20, so y = 30 + 3 * 20 + 5 = 95 lies in row 3.
        CDuiGridCtrl* grid = Load("<gridctrl header-height=\"30\" row-height=\"20\" " + attributes + "/>");
        grid->InsertColumn(-1, u"值", 200);
        // This second column keeps each row's original position, which shows after a sort where
        // equal titles went. The columns cover x 0 to 200 and 200 to 300, so x = 50 hits the
        // titles and x = 250 hits the positions.
        grid->InsertColumn(-1, u"序", 100);
        for (size_t i = 0; i < titles.size(); ++i) {
            // The row id is the same original index. The cells are set through the returned row,
            // as -1 only says "append" and is not itself a row that SetSubItem accepts.
            int row = grid->InsertRow(-1, CString::FromUtf8(std::to_string(i)));
            grid->SetSubItem(row, 0, titles[i]);
            grid->SetSubItem(row, 1, CString::FromUtf8(std::to_string(i)));
        }
        return grid;
    }
    static std::vector<std::string> Column(CDuiGridCtrl* grid, int column) {
        std::vector<std::string> out;
        for (int row = 0; row < grid->GetRowCount(); ++row) {
            GridItemInfo* item = grid->GetSubItem(row, column);
            out.push_back(item ? item->strTitle.ToUtf8() : "<none>");
        }
        return out;
    }
    void Draw(CDuiGridCtrl* grid) {
        // The layout is updated before the paint, so that the rows in view match the current size,
        // page and scroll position. Tests that press a row paint first for this reason.
        grid->UpdateControl(TRUE, TRUE);
        Canvas canvas(800, 600, kWhite);
        canvas.Draw(*grid);
    }
    // Move, press and release at a point, as the dialog routes them.
    void Click(CDuiGridCtrl* grid, CPoint point) {
        // The move comes first so that the grid has a hover row and cell for this point before the
        // press. That hover stays after the click: a plain click in row 1 leaves GetHoverRow() at
        // 1.
        grid->OnMouseMove(0, point);
        grid->OnLButtonDown(MK_LBUTTON, point);
        grid->OnLButtonUp(0, point);
    }

    // Collects the events of the grids in two parallel lists, the message with its row and value
    // in events, and the event kind in kinds. Clearing one does not clear the other.
    CRowEventParent parent_;
};

// ---- XML ------------------------------------------------------------------------------------------

struct XmlCase {
    // Labels the case through CaseName. GoogleTest needs distinct names within one suite, so two
    // cases must not share one.
    const char* name;
    std::string xml;
    // Runs on the grid after loading. An ASSERT inside it leaves only the lambda, which is enough
    // because the test body does nothing after the call.
    std::function<void(CDuiGridCtrl*)> check;
};

class GridXmlTable : public DuiGridCtrlTest, public ::testing::WithParamInterface<XmlCase> {};

// Each case gets a fresh fixture, and its grid has the default rectangle of 400 by 300; the widths
// expected in the table are worked out from that.
TEST_P(GridXmlTable, Loads) { GetParam().check(Load(GetParam().xml)); }

INSTANTIATE_TEST_SUITE_P(
    Xml, GridXmlTable,
    ::testing::Values(
        XmlCase{
            "columns_in_order_with_widths_and_alignments",
            "<gridctrl header-height=\"30\"><column title=\"代號\" width=\"80\" align=\"center\" valign=\"bottom\"/>"
            "<column title=\"名稱\" width=\"120\" align=\"middle\" valign=\"top\"/><column title=\"成交\"/></gridctrl>",
            [](CDuiGridCtrl* grid) {
                ASSERT_EQ(grid->GetColumnCount(), 3);
                EXPECT_EQ(grid->GetColumnInfo(0)->strTitle, CString(u"代號"));
                // The alignment words are stored as flag values. "middle" is not a word that align
                // knows, so the second column stores 0xFFFF there, while its "top" is stored as 0;
                // the column itself is still made.
                EXPECT_EQ(grid->GetColumnInfo(0)->uAlignment, 0x4000u);
                EXPECT_EQ(grid->GetColumnInfo(0)->uVAlignment, 0x2000u);
                EXPECT_EQ(grid->GetColumnInfo(1)->uAlignment, 0xFFFFu) << "an unknown word";
                EXPECT_EQ(grid->GetColumnInfo(1)->uVAlignment, 0u);
                // The last column (no width) takes the rest of the 400 pixels.
                EXPECT_EQ(grid->GetColumnInfo(2)->rcHeader, CRect(200, 0, 400, 30));
                // The total includes the rest column: 80 + 120 + 200.
                EXPECT_EQ(grid->GetColumnsWidth(), 400);
            }},
        XmlCase{"a rest column with nothing left is 100 wide",
                "<gridctrl><column width=\"450\"/><column width=\"-1\"/></gridctrl>",
                [](CDuiGridCtrl* grid) {
                    // The first column already takes 450 of the 400 pixels, so the rest column
                    // falls back to 100 and the total becomes 450 + 100 = 550. A width of -1 marks
                    // a rest column just as a missing width does.
                    EXPECT_EQ(grid->GetColumnInfo(1)->rcHeader.Width(), 100);
                    EXPECT_EQ(grid->GetColumnsWidth(), 550);
                }},
        XmlCase{"header groups, cut at an empty name",
                "<gridctrl><column title=\"a\" hdgroup=\"B, Q\"/><column title=\"b\" hdgroup=\"A,,B\"/></gridctrl>",
                [](CDuiGridCtrl* grid) {
                    // The names are listed from the innermost group outwards and trimmed. Each key
                    // is the path from the outermost group down to that name, so "B, Q" gives
                    // "Q,B" for the first level and "Q" for the second.
                    EXPECT_EQ(grid->GetColumnInfo(0)->vecGroupKeys, (std::vector<CString>{u"Q,B", u"Q"}));
                    // Reading stops at the empty name between the two commas, so "B" after it is
                    // lost and only "A" makes a key.
                    EXPECT_EQ(grid->GetColumnInfo(1)->vecGroupKeys, (std::vector<CString>{u"A"}));
                }},
        XmlCase{"controlSort only for exactly 1",
                "<gridctrl><column controlSort=\"1\" clumnsepdraw=\"1\"/><column controlSort=\"true\"/></gridctrl>",
                [](CDuiGridCtrl* grid) {
                    EXPECT_TRUE(grid->GetColumnInfo(0)->bControlSort);
                    // The value is kept as the text it was given, unlike controlSort beside it,
                    // which becomes a flag.
                    EXPECT_EQ(grid->GetColumnInfo(0)->strSepDraw, CString(u"1"));
                    EXPECT_FALSE(grid->GetColumnInfo(1)->bControlSort);
                }},
        XmlCase{"rows, checks and cells; cells past the last column are dropped",
                "<gridctrl><column/><column/>"
                "<row id=\"r1\" crtext=\"FF0000\" crback=\"00FF00\"><item title=\"台積電\" content=\"2330\" "
                "font-title=\"1\"/>"
                "<item link=\"下單\" title=\"不顯示\" linkaction=\"link:https://example.invalid\"/><item "
                "title=\"多的\"/></row>"
                "<row check=\"0\"/><row check=\"1\"><item title=\"甲\"/></row></gridctrl>",
                [](CDuiGridCtrl* grid) {
                    ASSERT_EQ(grid->GetRowCount(), 3);
                    GridRowInfo* first = grid->GetRowInfo(0);
                    EXPECT_EQ(first->strId, CString(u"r1"));
                    EXPECT_EQ(first->nCheck, -1) << "no check attribute, no check box";
                    EXPECT_TRUE(first->bRowColor);
                    // The skin writes the colour as RRGGBB; it is stored with a full alpha byte in
                    // front, so FF0000 becomes 0xFFFF0000.
                    EXPECT_EQ(first->clrText, 0xFFFF0000u);
                    EXPECT_EQ(first->clrBack, 0xFF00FF00u);
                    // The row lists three items but the grid has two columns, so the third item
                    // makes no cell.
                    EXPECT_EQ(first->vecItems.size(), 2u);
                    EXPECT_EQ(grid->GetSubItem(0, 0)->strTitle, CString(u"台積電"));
                    EXPECT_EQ(grid->GetSubItem(0, 0)->Content(), CString(u"2330"));
                    EXPECT_TRUE(grid->GetSubItem(0, 0)->bUseTitleFont);
                    EXPECT_EQ(grid->GetSubItem(0, 1)->Link(), CString(u"下單"));
                    EXPECT_TRUE(grid->GetSubItem(0, 1)->strTitle.IsEmpty()) << "a link cell keeps no title";
                    EXPECT_EQ(grid->GetSubItem(0, 1)->LinkAction(), CString(u"link:https://example.invalid"));
                    // A check value of 0 is an empty box and differs from -1, which means the row
                    // has no box at all.
                    EXPECT_EQ(grid->GetRowInfo(1)->nCheck, 0);
                    EXPECT_EQ(grid->GetRowInfo(2)->nCheck, 1);
                    EXPECT_EQ(grid->GetSubItem(1, 0), nullptr) << "a row without items has no cells";
                }},
        XmlCase{
            "eight columns of 100 in 500 pixels show the horizontal bar",
            "<gridctrl><column width=\"100\"/><column width=\"100\"/><column width=\"100\"/><column width=\"100\"/>"
            "<column width=\"100\"/><column width=\"100\"/><column width=\"100\"/><column width=\"100\"/></gridctrl>",
            [](CDuiGridCtrl* grid) {
                // The new rectangle is set after loading, so the scroll bars have to be worked out
                // again on a resize and not only while the XML is read.
                grid->SetRect(CRect(0, 0, 500, 300));
                EXPECT_TRUE(grid->GetHScrollBar()->GetVisible());
                // The range is the full width of the columns, 8 * 100 = 800, not the 300 pixels
                // that stick out of the view.
                EXPECT_EQ(grid->GetHScrollBar()->m_nMaxRange, 800);
            }},
        XmlCase{"bad attribute values are refused and change nothing",
                "<gridctrl row-height=\"0\" align-header=\"middle\" valign-header=\"center\" img-check=\"\" "
                "img-header=\"missing.png\" font-title=\"no-such-font\"><column/><row/></gridctrl>",
                [](CDuiGridCtrl* grid) {
                    // The refused 0 leaves the default of 50. Load still reports success with
                    // these values in the XML, so the direct calls below are what shows the
                    // refusals.
                    EXPECT_EQ(grid->GetRowHeight(), 50);
                    EXPECT_EQ(grid->SetAttribute(u"row-height", u"-5", TRUE), E_FAIL);
                    EXPECT_EQ(grid->SetAttribute(u"align-header", u"middle", TRUE), E_FAIL);
                    EXPECT_EQ(grid->SetAttribute(u"valign-header", u"center", TRUE), E_FAIL);
                    EXPECT_EQ(grid->SetAttribute(u"img-check", u"", TRUE), E_FAIL);
                    EXPECT_EQ(grid->SetAttribute(u"img-header-sort", u"skin:NO_SUCH_KEY", TRUE), E_FAIL);
                    EXPECT_EQ(grid->SetAttribute(u"no-such-attribute", u"1", TRUE), E_FAIL);
                    // The column and the row after the bad attributes were loaded all the same.
                    EXPECT_EQ(grid->GetRowCount(), 1);
                }},
        XmlCase{"sizes near the int limits are held where they enter",
                "<gridctrl header-height=\"-2147483648\" row-height=\"2147483647\" left-pos=\"-2147483648\">"
                "<column width=\"2147483647\"/><column width=\"-2147483647\"/><column/><row><item title=\"a\"/></row>"
                "</gridctrl>",
                [](CDuiGridCtrl* grid) {
                    EXPECT_EQ(grid->GetHeaderHeight(), 0) << "a negative header height is refused";
                    EXPECT_EQ(grid->GetRowHeight(), 8192);
                    // A width is held between 0 and 8192 when it is stored, which keeps later sums
                    // of widths far away from integer overflow.
                    EXPECT_EQ(grid->GetColumnInfo(0)->nWidth, 8192);
                    // A large negative width becomes a fixed 0 and is not taken for the -1 of a
                    // rest column. The next column therefore starts at 8192 + 0.
                    EXPECT_EQ(grid->GetColumnInfo(1)->nWidth, 0);
                    EXPECT_EQ(grid->GetColumnInfo(2)->rcHeader.left, 8192);
                    // From a caller as from the skin.
                    EXPECT_EQ(grid->SetAttribute(u"header-height", u"2147483647", TRUE), 1);
                    EXPECT_EQ(grid->GetHeaderHeight(), 8192);
                    grid->SetColumnWidth(1, INT32_MIN);
                    EXPECT_EQ(grid->GetColumnInfo(1)->nWidth, 0);
                    // Inserting at 0 moves the existing columns up by one, so from here on index 1
                    // is the column that was 0 before.
                    grid->InsertColumn(0, u"x", INT32_MAX);
                    EXPECT_EQ(grid->GetColumnInfo(0)->nWidth, 8192);
                    // The sum is 8192 for the new column, 8192 for the old first one, 0 for the
                    // narrowed one and 100 for the rest column, 16484 in all.
                    EXPECT_EQ(grid->GetColumnsWidth(), 2 * 8192 + 100) << "the rest column finds nothing left: 100";
                    grid->SetRect(CRect(0, 0, 400, 300));
                    EXPECT_EQ(grid->GetItemRect(0, 1).Width(), 8192);
                }},
        XmlCase{"class and tags", "<gridctrl/>",
                [](CDuiGridCtrl* grid) {
                    EXPECT_EQ(CString(grid->GetClassName()), CString(u"gridctrl"));
                    EXPECT_EQ(CString(grid->GetBaseClassName()), CString(u"div"));
                    // IsClass has to answer for the control's own tag and for each tag it builds
                    // on, since callers may ask for the general kind.
                    for (const char16_t* tag : {u"gridctrl", u"div", u"controlfont", u"control"})
                        EXPECT_TRUE(grid->IsClass(tag));
                    EXPECT_FALSE(grid->IsClass(u"listctrl"));
                }}),
    CaseName<XmlCase>);

TEST_F(DuiGridCtrlTest, TheFactoryMakesTheGridFromItsTag) {
    // Declared before the control so that it is destroyed after it: the control holds a pointer to
    // this parent.
    CControlBase parent(nullptr, nullptr, 1, CRect());
    std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(u"gridctrl", nullptr, &parent);
    EXPECT_NE(dynamic_cast<CDuiGridCtrl*>(control.get()), nullptr);
}

TEST_F(DuiGridCtrlTest, OperationsRefuseRowsAndColumnsThatDoNotExist) {
    // One row and two columns, so row 1, row -1, column 2 and column -1 are the nearest indices
    // outside on each side.
    CDuiGridCtrl* grid = Titles({u"a"});
    EXPECT_FALSE(grid->SetSubItem(1, 0, u"x"));
    EXPECT_FALSE(grid->SetSubItem(-1, 0, u"x"));
    EXPECT_FALSE(grid->SetSubItem(0, 2, u"x"));
    EXPECT_FALSE(grid->SetSubItemLink(0, -1, u"x"));
    EXPECT_EQ(grid->GetSubItem(0, 5), nullptr);
    EXPECT_EQ(grid->GetRowInfo(3), nullptr);
    // Cells before a set one are made blank; a title-font flag goes only to the cells the call makes.
    CDuiGridCtrl* blank = Load("<gridctrl><column/><column/><column/><row/></gridctrl>");
    // The row starts without cells. Setting cell 2 makes cells 0, 1 and 2, and the TRUE flag goes
    // to each of them, including the two blank ones.
    EXPECT_TRUE(blank->SetSubItem(0, 2, u"丙", u"", TRUE));
    ASSERT_EQ(blank->GetRowInfo(0)->vecItems.size(), 3u);
    EXPECT_TRUE(blank->GetSubItem(0, 0)->strTitle.IsEmpty());
    EXPECT_TRUE(blank->GetSubItem(0, 0)->bUseTitleFont);
    // Cell 0 exists by now, so its text changes but its font flag does not: the FALSE passed here
    // has no effect on it.
    EXPECT_TRUE(blank->SetSubItem(0, 0, u"甲", u"", FALSE));
    EXPECT_TRUE(blank->GetSubItem(0, 0)->bUseTitleFont);
}

// ---- Sorting --------------------------------------------------------------------------------------

struct SortCase {
    const char* name;
    std::vector<CString> titles;
    // 1 sorts ascending and 0 descending. The third mode, 2, leaves the order to the handler and
    // is covered by the header click test.
    int mode;
    std::vector<std::string> sorted;  // the titles after the sort
    std::vector<std::string> order;   // the original positions (column 1) after the sort
};

class GridSortTable : public DuiGridCtrlTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(GridSortTable, Sorts) {
    const SortCase& c = GetParam();
    CDuiGridCtrl* grid = Titles(c.titles);
    EXPECT_TRUE(grid->SortColumn(0, c.mode));
    EXPECT_EQ(Column(grid, 0), c.sorted);
    // Cases with an empty order list have no equal values whose order would matter, so only their
    // titles are compared.
    if (!c.order.empty()) {
        EXPECT_EQ(Column(grid, 1), c.order);
    }
}

// Marks are dropped before numbers are compared: 1,234.5 counts as 1234.5, 13:05:00 as 130500 and
// 2024/01/02 as 20240102, which puts the date after the times. One title with a letter turns the
// whole column into text, where "10" comes before "9". Descending order does not reverse equal
// rows: 1, 1.0 and 01 at positions 0, 2 and 4 stay in that order both ways.
INSTANTIATE_TEST_SUITE_P(
    Sort, GridSortTable,
    ::testing::Values(
        SortCase{"numbers_with_marks", {u"12%", u"1,234.5", u"-3", u"9"}, 1, {"-3", "9", "12%", "1,234.5"}, {}},
        SortCase{"numbers_descending", {u"12%", u"1,234.5", u"-3", u"9"}, 0, {"1,234.5", "12%", "9", "-3"}, {}},
        SortCase{"an empty title is 0", {u"5", u"", u"-1"}, 1, {"-1", "", "5"}, {}},
        SortCase{"times and dates",
                 {u"13:05:00", u"09:30:00", u"2024/01/02"},
                 1,
                 {"09:30:00", "13:05:00", "2024/01/02"},
                 {}},
        SortCase{"one letter makes the column text", {u"9", u"10", u"A1"}, 1, {"10", "9", "A1"}, {}},
        SortCase{"text by code unit, case counts", {u"b", u"B", u"a", u"A"}, 1, {"A", "B", "a", "b"}, {}},
        // Traditional Chinese in code-unit order: 台 U+53F0, 高 U+9AD8, 臺 U+81FA.
        SortCase{"traditional chinese", {u"臺北", u"高雄", u"台中", u"臺中"}, 1, {"台中", "臺中", "臺北", "高雄"}, {}},
        SortCase{"equal numbers keep their order",
                 {u"1", u"2", u"1.0", u"2", u"01"},
                 1,
                 {"1", "1.0", "01", "2", "2"},
                 {"0", "2", "4", "1", "3"}},
        SortCase{"equal numbers keep their order descending",
                 {u"1", u"2", u"1.0", u"2", u"01"},
                 0,
                 {"2", "2", "1", "1.0", "01"},
                 {"1", "3", "0", "2", "4"}},
        SortCase{"equal texts keep their order",
                 {u"乙", u"甲", u"乙", u"甲"},
                 1,
                 {"乙", "乙", "甲", "甲"},
                 {"0", "2", "1", "3"}},
        SortCase{"equal texts keep their order descending",
                 {u"乙", u"甲", u"乙", u"甲"},
                 0,
                 {"甲", "甲", "乙", "乙"},
                 {"1", "3", "0", "2"}}),
    CaseName<SortCase>);

TEST_F(DuiGridCtrlTest, SortNumbersParseAsTheStandardConversionWould) {
    // Comma, slash, colon, line break and percent sign are removed and the digits on either side
    // join up.
    EXPECT_EQ(CDuiGridCtrl::RemoveNumberMarks(u"1,234/5:6\n7%"), CString(u"1234567"));
    // Parsing takes leading blanks, one sign, digits and one decimal point, and stops at the first
    // character that does not fit. So "+7 8" ends at the blank and gives 7, "1.2.3" ends at the
    // second point and gives 1.2, and "--5" has no number after its first sign and gives 0.
    EXPECT_DOUBLE_EQ(CDuiGridCtrl::ParseSortNumber(u" 1234.5"), 1234.5);
    EXPECT_DOUBLE_EQ(CDuiGridCtrl::ParseSortNumber(u"-.5"), -0.5);
    EXPECT_DOUBLE_EQ(CDuiGridCtrl::ParseSortNumber(u"+7 8"), 7);
    EXPECT_DOUBLE_EQ(CDuiGridCtrl::ParseSortNumber(u"--5"), 0);
    EXPECT_DOUBLE_EQ(CDuiGridCtrl::ParseSortNumber(u"1.2.3"), 1.2);
    EXPECT_DOUBLE_EQ(CDuiGridCtrl::ParseSortNumber(u""), 0);
    // The arguments are the column, the mode and the first and last row. Column 5 does not exist
    // in a grid of two columns.
    EXPECT_FALSE(Titles({u"a"})->SortNumber(5, 1, 0, -1));
    EXPECT_FALSE(Titles({u"a"})->SortText(0, 1, 0, -1)) << "one row: nothing to sort";
}

// Texts sort by their UTF-16 code units (no locale, case counts, a character past U+FFFF by its
// surrogates, so before a full-width letter), and rows of equal texts keep the order they had: with the
// rows appended, and with each row put first (the records then lie in the reverse of the display order),
// both ways. The order of the table is the grid's as it stands; a faster sort must not change it.
TEST_F(DuiGridCtrlTest, TextsSortByCodeUnitsAndEqualTextsKeepTheirOrder) {
    // The equal pairs are indices 0 and 4, 1 and 11, and 2 and 7; they show whether the sort is
    // stable. Index 13 differs from 0 only by a trailing blank and so sorts after it. Index 12
    // lies past U+FFFF and starts with the surrogate D840, which puts it before the full-width
    // letter U+FF21 at index 16.
    const std::vector<CString> texts = {u"台積電", u"abc",     u"",     u"ABC", u"台積電", u"2330台積電",
                                        u"a",      u"",        u"鴻海", u"Ab",  u"台積",   u"abc",
                                        u"𠀋",     u"台積電 ", u"a1",   u"台a", u"Ａ"};
    struct TextSortCase {
        const char* name;
        // True inserts each row at 0, so the last text ends up on top before the sort and each
        // equal pair starts in reverse order.
        bool putFirst;
        int mode;
        std::vector<int> order;  // the texts' indices in the sorted rows
    };
    // The pairs show the rule. Appended, the two empty texts come out as 2, 7 in both directions;
    // put first, they stand as 7, 2 before the sort and come out as 7, 2 in both directions. A
    // descending sort that simply reversed the ascending result would fail here.
    const TextSortCase cases[] = {
        {"appended, ascending",
         false,
         CDuiGridCtrl::kSortAscending,
         {2, 7, 5, 3, 9, 6, 14, 1, 11, 15, 10, 0, 4, 13, 8, 12, 16}},
        {"appended, descending",
         false,
         CDuiGridCtrl::kSortDescending,
         {16, 12, 8, 13, 0, 4, 10, 15, 1, 11, 14, 6, 9, 3, 5, 2, 7}},
        {"each put first, ascending",
         true,
         CDuiGridCtrl::kSortAscending,
         {7, 2, 5, 3, 9, 6, 14, 11, 1, 15, 10, 4, 0, 13, 8, 12, 16}},
        {"each put first, descending",
         true,
         CDuiGridCtrl::kSortDescending,
         {16, 12, 8, 13, 4, 0, 10, 15, 11, 1, 14, 6, 9, 3, 5, 7, 2}},
    };
    for (const TextSortCase& c : cases) {
        CDuiGridCtrl* grid = Load("<gridctrl header-height=\"30\" row-height=\"20\"/>");
        grid->InsertColumn(-1, u"值", 200);
        grid->InsertColumn(-1, u"序", 100);
        for (size_t i = 0; i < texts.size(); ++i) {
            const CString index = CString::FromUtf8(std::to_string(i));
            // The index goes into both the row id and the second column, so it still names the
            // text once the rows have moved.
            const int row = grid->InsertRow(c.putFirst ? 0 : -1, index);
            grid->SetSubItem(row, 0, texts[i]);
            grid->SetSubItem(row, 1, index);
        }
        EXPECT_TRUE(grid->SortColumn(0, c.mode));
        std::vector<std::string> sorted;
        std::vector<std::string> order;
        // Both expected columns come from the one list of indices, so titles and positions cannot
        // disagree in the table itself.
        for (const int i : c.order) {
            sorted.push_back(texts[static_cast<size_t>(i)].ToUtf8());
            order.push_back(std::to_string(i));
        }
        EXPECT_EQ(Column(grid, 0), sorted) << c.name;
        EXPECT_EQ(Column(grid, 1), order) << c.name;
    }
}

TEST_F(DuiGridCtrlTest, HeaderClicksCycleAscendingDescendingAndTheHandlersOrder) {
    std::vector<std::string> log;
    // The system owns the handler, which writes into the local log above through a plain pointer.
    auto* handler = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log));
    parent_.SetDuiHandler(handler);
    CDuiGridCtrl* grid = Titles({u"2", u"3", u"1"}, "sort-click=\"1\"");
    const CPoint header(50, 10);
    Click(grid, header);
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"1", "2", "3"}));
    // The first click on a column starts with ascending, the second turns to descending, the third
    // hands over to the handler, and the fourth begins again with ascending.
    EXPECT_EQ(grid->GetSortMode(), 1);
    Click(grid, header);
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"3", "2", "1"}));
    // The grid did the first two sorts itself and the handler heard nothing of them.
    EXPECT_TRUE(log.empty());
    Click(grid, header);
    EXPECT_EQ(grid->GetSortMode(), 2);
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"3", "2", "1"})) << "the grid leaves the order to the handler";
    // The single entry shows that the handler is told once, on the third click only, with the
    // request for its own order.
    EXPECT_EQ(log, (std::vector<std::string>{"h 0 sort.default.data 0 0"}));
    Click(grid, header);
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"1", "2", "3"}));
    // Another column always starts ascending.
    Click(grid, CPoint(250, 10));
    EXPECT_EQ(grid->GetSortColumn(), 1);
    EXPECT_EQ(grid->GetSortMode(), 1);
    EXPECT_TRUE(grid->IsHeaderHit());
    // The parent outlives this function but the log does not, so the handler is detached before a
    // later message could write into a destroyed vector.
    parent_.SetDuiHandler(nullptr);
}

TEST_F(DuiGridCtrlTest, AColumnOfHostedControlsIsNotSortedUnlessItSaysSo) {
    CDuiGridCtrl* grid = Titles({u"2", u"1"}, "sort-click=\"1\"");
    // The grid owns the hosted control; the cell only lists a plain pointer to it.
    auto* hosted = grid->AddControl(std::make_unique<CTestControl>(nullptr, grid, 77, CRect()));
    // One cell with a control is enough to keep the whole column from being sorted by a click.
    grid->GetSubItem(0, 0)->Extra().vecControls.push_back(hosted);
    Click(grid, CPoint(50, 10));
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"2", "1"}));
    // The refused click leaves no sort column behind, so the header does not claim an order the
    // rows do not have.
    EXPECT_EQ(grid->GetSortColumn(), -1);
    CDuiGridCtrl* sortable = Load(
        "<gridctrl header-height=\"30\" sort-click=\"1\"><column controlSort=\"1\" width=\"100\"/>"
        "<row><item title=\"2\"/></row><row><item title=\"1\"/></row></gridctrl>");
    auto* other = sortable->AddControl(std::make_unique<CTestControl>(nullptr, sortable, 78, CRect()));
    sortable->GetSubItem(0, 0)->Extra().vecControls.push_back(other);
    Click(sortable, CPoint(50, 10));
    EXPECT_EQ(Column(sortable, 0), (std::vector<std::string>{"1", "2"}));
    // Record "2" held the control in row 0 and went to row 1, so the control has to be found there
    // now.
    EXPECT_EQ(sortable->GetSubItem(1, 0)->HostedCount(), 1u) << "the control moves with its row";
}

// The current row is a record: a sort moves it with its record, so the highlighted row and what a
// press reports stay the instrument the user chose; with pages, the record is current on the page it
// went to. The hover row is the row under the pointer again, with its cell.
TEST_F(DuiGridCtrlTest, TheSelectedRecordStaysSelectedThroughASort) {
    CDuiGridCtrl* grid = Titles({u"c", u"a", u"d", u"b"}, "down-row=\"1\" sort-click=\"1\"");
    Draw(grid);
    // Indexes with the current row directly, so it may only be called while a row is current; -1
    // would become a huge index.
    auto current = [&] { return Column(grid, 0)[static_cast<size_t>(grid->GetCurrentRow())]; };
    // y = 95 lies in row 3, which holds "b", the record followed through the rest of the test.
    Click(grid, CPoint(50, 30 + 3 * 20 + 5));
    ASSERT_EQ(grid->GetCurrentRow(), 3);
    struct Step {
        const char* name;
        CPoint header;
        std::vector<std::string> order;
        int row;
    };
    // The steps build on one another and cannot be reordered: the second click is descending only
    // because it follows the first on the same column. "b" stands at row 1, then row 2, and
    // sorting by original position brings it back to row 3.
    const Step steps[] = {
        {"ascending", CPoint(50, 10), {"a", "b", "c", "d"}, 1},
        {"descending", CPoint(50, 10), {"d", "c", "b", "a"}, 2},
        {"by another column", CPoint(250, 10), {"c", "a", "d", "b"}, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Click(grid, step.header);
        Draw(grid);
        EXPECT_EQ(Column(grid, 0), step.order);
        EXPECT_EQ(grid->GetCurrentRow(), step.row);
        EXPECT_EQ(current(), "b");
        // A press on the highlighted row reports the chosen record.
        parent_.events.clear();
        const CPoint onRow(50, 30 + step.row * 20 + 5);
        grid->OnMouseMove(0, onRow);
        EXPECT_EQ(grid->GetHoverRow(), -1) << "the current row is never the hover row";
        grid->OnLButtonDown(MK_LBUTTON, onRow);
        grid->OnLButtonUp(0, onRow);
        EXPECT_EQ(parent_.events,
                  (std::vector<RowEvent>{{DUI_MSG_PRESSED, step.row, 0}, {DUI_MSG_CLICKED, step.row, 0}}));
    }

    // The pointer over row 2, cell 0, after record "c" was last hovered in cell 1: the sort leaves the
    // hover row under the pointer, with the cell under the pointer.
    grid->OnMouseMove(0, CPoint(250, 30 + 0 * 20 + 5));
    const CPoint pointer(50, 30 + 2 * 20 + 5);
    grid->OnMouseMove(0, pointer);
    ASSERT_EQ(grid->GetHoverRow(), 2);
    // The sort brings "c" to row 2, right under the resting pointer, without any mouse move.
    grid->SortColumn(0, CDuiGridCtrl::kSortAscending);
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(grid->GetHoverRow(), 2);
    // The record "c" was last hovered in cell 1; the pointer at x = 50 is in cell 0, so the old
    // value must not travel along with the record.
    EXPECT_EQ(grid->GetRowInfo(2)->nHoverItem, 0);
    EXPECT_EQ(current(), "b");
}

TEST_F(DuiGridCtrlTest, TheSelectedRecordStaysSelectedOnThePageItWentTo) {
    std::vector<CString> titles;
    for (int i = 0; i < 25; ++i) titles.push_back(CString::FromUtf8(std::to_string(i)));
    // 25 rows in pages of 10 make three pages, the last with rows 20 to 24.
    CDuiGridCtrl* grid = Titles(titles, "page-row-size=\"10\" down-row=\"1\"");
    Draw(grid);
    Click(grid, CPoint(50, 30 + 3 * 20 + 5));
    ASSERT_EQ(grid->GetCurrentRow(), 3);
    grid->SortColumn(0, CDuiGridCtrl::kSortDescending);
    // Descending order puts title t at row 24 - t, so "3" goes to 24 - 3 = 21, two pages away from
    // where it was chosen.
    EXPECT_EQ(grid->GetCurrentRow(), 21);
    EXPECT_EQ(grid->GetSubItem(21, 0)->strTitle, CString(u"3"));
    // Page 3 holds rows 20 to 24: the record is its second row, and a press there reports it.
    grid->SetCurrentPage(3);
    Draw(grid);
    parent_.events.clear();
    // Points count from the top of the page: row 21 is the second row of page 3, so it lies at y =
    // 30 + 20 + 5 = 55, while the reported row is still the index in the whole grid.
    const CPoint onRow(50, 30 + 1 * 20 + 5);
    grid->OnMouseMove(0, onRow);
    EXPECT_EQ(grid->GetHoverRow(), -1);
    grid->OnLButtonDown(MK_LBUTTON, onRow);
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_PRESSED, 21, 0}}));
    grid->SetCurrentPage(1);
    grid->SetCurrentPage(3);
    EXPECT_EQ(grid->GetCurrentRow(), 21) << "paging away and back keeps it";
}

// A record inserted before the current one moves it down a row: the current row follows its record,
// and the hover row is again the row under the pointer.
TEST_F(DuiGridCtrlTest, TheSelectedRecordStaysSelectedWhenRecordsAreInserted) {
    struct Case {
        const char* name;
        int index;  // where the new record goes (-1: appended)
        int current;
        int hover;
    };
    // In each case "c" is current at row 2 and the pointer rests over row 3. An insertion at or
    // before row 2 pushes "c" to row 3, under the pointer, and a current row is never the hover
    // row. An insertion at 3 leaves "c" alone and puts the new record under the pointer.
    const Case cases[] = {
        // The pointer now lies over the current row: no hover row.
        {"before the current record", 0, 3, -1},
        {"right at the current record", 2, 3, -1},
        {"after it", 3, 2, 3},
        {"appended", -1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuiGridCtrl* grid = Titles({u"a", u"b", u"c", u"d"}, "down-row=\"1\"");
        Draw(grid);
        Click(grid, CPoint(50, 30 + 2 * 20 + 5));
        ASSERT_EQ(grid->GetCurrentRow(), 2);
        // The pointer rests over row 3 (record "d").
        const CPoint pointer(50, 30 + 3 * 20 + 5);
        grid->OnMouseMove(0, pointer);
        ASSERT_EQ(grid->GetHoverRow(), 3);
        // There is no paint between this and the checks below, so the current row and the hover
        // row must already be right when the insertion returns.
        const int row = grid->InsertRow(c.index, u"new");
        grid->SetSubItem(row, 0, u"新");
        EXPECT_EQ(grid->GetCurrentRow(), c.current);
        EXPECT_EQ(grid->GetSubItem(grid->GetCurrentRow(), 0)->strTitle, CString(u"c"));
        EXPECT_EQ(grid->GetHoverRow(), c.hover) << "the row under the pointer";
        // A press on the highlighted row reports the chosen record.
        Draw(grid);
        parent_.events.clear();
        const CPoint onRow(50, 30 + c.current * 20 + 5);
        grid->OnMouseMove(0, onRow);
        grid->OnLButtonDown(MK_LBUTTON, onRow);
        EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_PRESSED, c.current, 0}}));
    }
}

// Rows inserted anywhere, many of them, stand in the order their insertions give with their own cells;
// the chosen record stays chosen through insertions before it and through a sort of a range of rows
// around it, which leaves the rows outside the range where they were.
TEST_F(DuiGridCtrlTest, RowsInsertedAnywhereKeepTheirOrderCellsAndTheChosenRecord) {
    CDuiGridCtrl* grid = Titles({u"0"}, "down-row=\"1\"");
    Draw(grid);
    Click(grid, CPoint(50, 30 + 5));
    ASSERT_EQ(grid->GetCurrentRow(), 0);
    // A plain vector given the same insertions as the grid, against which the grid is compared row
    // by row.
    std::vector<std::string> model{"0"};
    // The fixed seed makes each run perform the same insertions, so a failure can be repeated.
    SeededChoices choices{777u};
    for (int i = 1; i < 600; ++i) {
        const int size = static_cast<int>(model.size());
        // In the middle, anywhere, first or appended.
        const int kinds[] = {size / 2, choices.Below(size + 1), 0, -1};
        const int index = kinds[choices.Below(4)];
        const std::string title = std::to_string(i);
        const int row = grid->InsertRow(index, CString::FromUtf8(title));
        // The returned row is the place asked for, or the old row count when appending.
        ASSERT_EQ(row, index < 0 ? size : index);
        grid->SetSubItem(row, 0, CString::FromUtf8(title));
        // Only seven different values over 600 rows, so the range sort below meets many equal keys
        // and has to keep their order.
        grid->SetSubItem(row, 1, CString::FromUtf8(std::to_string(i % 7)));
        model.insert(model.begin() + row, title);
    }
    ASSERT_EQ(Column(grid, 0), model);
    for (int row = 0; row < grid->GetRowCount(); ++row) {
        ASSERT_EQ(grid->GetRowInfo(row)->strId.ToUtf8(), model[static_cast<size_t>(row)]) << "row " << row;
    }
    const auto current = [&] { return grid->GetSubItem(grid->GetCurrentRow(), 0)->strTitle.ToUtf8(); };
    EXPECT_EQ(current(), "0");

    // A range of 300 rows around the chosen one by the second column, as numbers: a stable order of
    // that range alone.
    const int low = std::max(0, grid->GetCurrentRow() - 150);
    // The range is inclusive and 300 rows long. low + 299 must stay below 600 because the model is
    // indexed with it too, which holds while the chosen row is at 450 or above it in the list.
    const int high = low + 299;
    std::vector<std::string> sorted = model;
    // std::stable_sort wants an end past the last element, hence the + 1 on the inclusive high.
    // The second column is recomputed from the title, which also works for the first row, as 0 % 7
    // is 0.
    std::stable_sort(sorted.begin() + low, sorted.begin() + high + 1,
                     [](const std::string& a, const std::string& b) { return std::stoi(a) % 7 < std::stoi(b) % 7; });
    EXPECT_TRUE(grid->SortNumber(1, CDuiGridCtrl::kSortAscending, low, high));
    EXPECT_EQ(Column(grid, 0), sorted);
    EXPECT_EQ(current(), "0");
    // And rows inserted into the sorted grid go where they are put.
    grid->InsertRow(250, u"x");
    grid->SetSubItem(250, 0, u"x");
    sorted.insert(sorted.begin() + 250, "x");
    EXPECT_EQ(Column(grid, 0), sorted);
    EXPECT_EQ(current(), "0");
}

// ---- Paging ---------------------------------------------------------------------------------------

TEST_F(DuiGridCtrlTest, PagesShowTheirRowsAndThePageIsAlwaysOne) {
    std::vector<CString> titles;
    for (int i = 0; i < 25; ++i) titles.push_back(CString::FromUtf8(std::to_string(i)));
    CDuiGridCtrl* grid = Titles(titles, "page-row-size=\"10\"");
    ASSERT_TRUE(grid->IsPaging());
    // 25 rows in pages of 10 are rounded up to three pages.
    EXPECT_EQ(grid->GetPageCount(), 3);
    // The strip under a bar shortened by 60 pixels: 15, 30 and 15 pixels.
    EXPECT_EQ(grid->GetPageUpRect(), CRect(392, 240, 400, 255));
    EXPECT_EQ(grid->GetPageNumRect(), CRect(392, 255, 400, 285));
    EXPECT_EQ(grid->GetPageDownRect(), CRect(392, 285, 400, 300));

    struct PageCase {
        int page;
        int expected;
        int first;
        int last;
    };
    // Page p starts at row (p - 1) * 10, and the last page ends at row 24. Pages below 1 are held
    // at 1 and pages above 3 at 3. The last case leaves page 2 in view, which the point checks
    // after the loop depend on.
    for (const PageCase& c : {PageCase{1, 1, 0, 9}, PageCase{3, 3, 20, 24}, PageCase{0, 1, 0, 9}, PageCase{-7, 1, 0, 9},
                              PageCase{4, 3, 20, 24}, PageCase{2, 2, 10, 19}}) {
        grid->SetCurrentPage(c.page);
        Draw(grid);
        EXPECT_EQ(grid->GetCurrentPage(), c.expected) << c.page;
        EXPECT_EQ(grid->GetFirstViewRow(), c.first) << c.page;
        EXPECT_EQ(grid->GetLastViewRow(), c.last) << c.page;
    }
    // Page 2: its first row is the top row of the view, the rows of other pages are under no point.
    EXPECT_EQ(grid->RowAtPoint(CPoint(50, 35)), 10);
    // y = 235 would be the eleventh row of the view, but a page has only ten, so the first row of
    // page 3 must not be found there.
    EXPECT_EQ(grid->RowAtPoint(CPoint(50, 30 + 10 * 20 + 5)), -1);

    // The popup's page message is clamped as well.
    grid->OnPopupEvent(DuiEvent(DuiEventKind::PageChosen));
    EXPECT_EQ(grid->GetCurrentPage(), 1);
    grid->OnPopupEvent(DuiEvent(DuiEventKind::PageChosen, 99, 0));
    EXPECT_EQ(grid->GetCurrentPage(), 3);

    // The page buttons: down does nothing on the last page, up does nothing on the first.
    const CPoint down = grid->GetPageDownRect().CenterPoint();
    const CPoint up = grid->GetPageUpRect().CenterPoint();
    // The result tells whether the press changed the page, so a press at either end returns false.
    EXPECT_FALSE(grid->OnControlLButtonDown(0, down));
    EXPECT_EQ(grid->GetCurrentPage(), 3);
    EXPECT_TRUE(grid->OnControlLButtonDown(0, up));
    EXPECT_EQ(grid->GetCurrentPage(), 2);
    grid->SetCurrentPage(1);
    EXPECT_FALSE(grid->OnControlLButtonDown(0, up));
    EXPECT_EQ(grid->GetCurrentPage(), 1);
}

TEST_F(DuiGridCtrlTest, FewRowsOrOneRowMeanNoPaging) {
    std::vector<CString> ten(10, CString(u"x"));
    // Ten rows fill exactly one page of ten; paging needs more rows than that.
    CDuiGridCtrl* grid = Titles(ten, "page-row-size=\"10\"");
    EXPECT_FALSE(grid->IsPaging());
    EXPECT_EQ(grid->GetPageCount(), 1);
    // Without paging the strip has no area, so no point can hit a page button.
    EXPECT_TRUE(grid->GetPageDownRect().IsRectEmpty());
    // The smallest page size with the smallest grid: one row is one page, and a request for page 5
    // is held at page 1.
    CDuiGridCtrl* one = Titles({u"x"}, "page-row-size=\"1\"");
    EXPECT_FALSE(one->IsPaging());
    one->SetCurrentPage(5);
    EXPECT_EQ(one->GetCurrentPage(), 1);
    Draw(one);
    EXPECT_EQ(one->GetFirstViewRow(), 0);
    EXPECT_EQ(one->GetLastViewRow(), 0);
}

// ---- Hit tests and events -------------------------------------------------------------------------

struct HitCase {
    const char* name;
    CPoint point;
    int row;   // RowAtPoint
    // This and check are compared only when row is not -1, so their values do not matter in cases
    // that hit no row.
    int cell;  // PtInRowItem of that row
    bool check;
    // The index of the column whose right edge lies under the point, or -1 when there is none.
    int separator;
};

class GridHitTable : public DuiGridCtrlTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(GridHitTable, FindsWhatLiesUnderThePoint) {
    WriteStrip("image/check.bmp", 12, 12,
               {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4), RGB(5, 5, 5), RGB(6, 6, 6)});
    // The rectangle starts at (10, 20) and not at the origin, so a hit test that forgot the grid's
    // offset would fail.
    CDuiGridCtrl* grid =
        Load("<gridctrl header-height=\"30\" row-height=\"20\" img-check=\"" + Native("image/check.bmp") +
                 "\" modify-column-width=\"1\"><column width=\"100\"/><column width=\"150\"/>"
                 "<row check=\"0\"><item title=\"a\"/><item title=\"b\"/></row>"
                 "<row><item title=\"c\"/><item link=\"d\"/></row></gridctrl>",
             CRect(10, 20, 410, 320));
    Draw(grid);
    const HitCase& c = GetParam();
    EXPECT_EQ(grid->RowAtPoint(c.point), c.row);
    if (c.row >= 0) {
        EXPECT_EQ(grid->PtInRowItem(c.point, c.row), c.cell);
        EXPECT_EQ(grid->PtInRowCheck(c.point, c.row) != FALSE, c.check);
    }
    EXPECT_EQ(grid->SeparatorAtPoint(c.point), c.separator);
}

// With the grid at (10, 20), the header covers y 20 to 50, row 0 covers 50 to 70 and row 1 covers
// 70 to 90. The columns cover x 10 to 110 and 110 to 260, so (200, 75) is row 1, cell 1, and (300,
// 75) is row 1 but right of its cells. The points at 109 and 261 are a pixel off the borders at
// 110 and 260 and still count as hits on them.
INSTANTIATE_TEST_SUITE_P(Hits, GridHitTable,
                         ::testing::Values(HitCase{"header", CPoint(60, 35), -1, -1, false, -1},
                                           HitCase{"column border in the header", CPoint(109, 35), -1, -1, false, 0},
                                           HitCase{"second border", CPoint(261, 30), -1, -1, false, 1},
                                           HitCase{"first cell", CPoint(60, 55), 0, 0, false, -1},
                                           // The check box: (20 - 12) / 2 + 1 down, 12 wide.
                                           HitCase{"check box", CPoint(15, 50 + 6), 0, 0, true, -1},
                                           HitCase{"second cell", CPoint(200, 60), 0, 1, false, -1},
                                           HitCase{"link cell", CPoint(200, 75), 1, 1, false, -1},
                                           HitCase{"no check box in the second row", CPoint(15, 76), 1, 0, false, -1},
                                           HitCase{"right of the columns", CPoint(300, 75), 1, -1, false, -1},
                                           HitCase{"below the rows", CPoint(60, 200), -1, -1, false, -1},
                                           HitCase{"outside the grid", CPoint(5, 55), -1, -1, false, -1}),
                         CaseName<HitCase>);

TEST_F(DuiGridCtrlTest, PressClickDoubleClickAndRightButtonsReportRowAndCell) {
    CDuiGridCtrl* grid = Titles({u"a", u"b", u"c"});
    Draw(grid);
    const CPoint second(250, 30 + 20 + 5);  // row 1, cell 1
    Click(grid, second);
    // Sent after a complete click, it adds one event of its own and no second press or click.
    grid->OnLButtonDblClk(0, second);
    grid->OnRButtonDown(0, second);
    grid->OnRButtonUp(0, second);
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_ROW_PRESSED, 1, 1},
                                                     {DUI_MSG_ROW_CLICKED, 1, 1},
                                                     {DUI_MSG_ITEM_DBLCLK, 1, 1},
                                                     {DUI_MSG_RBUTTON_DOWN, 1, 1},
                                                     {DUI_MSG_RBUTTON_UP, 1, 1}}));
    // Each is a row's kind, not a button's or a pointer event, under the numbers of a button's press and
    // click and of the pointer's right press and release.
    EXPECT_EQ(parent_.kinds,
              (std::vector<DuiEventKind>{DuiEventKind::RowPressed, DuiEventKind::RowClicked, DuiEventKind::ItemDblClk,
                                         DuiEventKind::RowRButtonDown, DuiEventKind::RowRButtonUp}));
    EXPECT_EQ(grid->GetHoverRow(), 1);
    EXPECT_EQ(grid->GetCurrentRow(), -1) << "without down-row no row becomes current";
}

TEST_F(DuiGridCtrlTest, DownRowSelectsAndTheArrowsMoveTheCurrentRow) {
    CDuiGridCtrl* grid = Titles({u"a", u"b", u"c"}, "down-row=\"1\"");
    Draw(grid);
    Click(grid, CPoint(50, 30 + 5));
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_PRESSED, 0, 0}, {DUI_MSG_CLICKED, 0, 0}}));
    EXPECT_EQ(grid->GetCurrentRow(), 0);
    // The move hovered row 0, but the press then made it the current row, and the current row is
    // never the hover row.
    EXPECT_EQ(grid->GetHoverRow(), -1);
    // The keys move the current row only while the grid has the dialog's focus: without a dialog
    // they go on as any panel's keys.
    EXPECT_FALSE(grid->OnControlKeyDown(VK_DOWN, 1, 0));
    EXPECT_EQ(grid->GetCurrentRow(), 0);
}

TEST_F(DuiGridCtrlTest, ChecksToggleAndReportTheirRowWithoutAClick) {
    WriteStrip("image/check.bmp", 12, 12,
               {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4), RGB(5, 5, 5), RGB(6, 6, 6)});
    const std::string xml = "<gridctrl header-height=\"30\" row-height=\"20\" header-check=\"0\" img-check=\"" +
                            Native("image/check.bmp") +
                            "\" SINGLE><column width=\"100\"/><row check=\"0\"><item title=\"a\"/></row>"
                            "<row check=\"1\"><item title=\"b\"/></row><row><item title=\"c\"/></row></gridctrl>";
    auto make = [&](const char* single) {
        std::string text = xml;
        // Works on a copy so that the template can be used again for the second grid; 6 is the
        // length of the placeholder.
        text.replace(text.find("SINGLE"), 6, single);
        CDuiGridCtrl* grid = Load(text);
        Draw(grid);
        return grid;
    };
    CDuiGridCtrl* grid = make("single-check=\"0\"");
    // The box is 12 high in a row of 20, so it starts (20 - 12) / 2 + 1 = 5 pixels below the row's
    // top at 30. y = 36 is just inside it.
    const CPoint firstCheck(5, 30 + 6);
    Click(grid, firstCheck);
    // The event carries row 0 and the new state 1. It is the only one: a press on the box does not
    // also report a press or click of the row.
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_CHECK_CHANGED, 0, 1}}));
    EXPECT_EQ(grid->GetRowInfo(0)->nCheck, 1);
    // A row's check box is a row kind (queued without its row index); the header's is not a row's.
    EXPECT_EQ(parent_.kinds, std::vector<DuiEventKind>{DuiEventKind::RowCheckChanged});
    // The header's check box sets every row that has one.
    parent_.events.clear();
    parent_.kinds.clear();
    Click(grid, CPoint(5, 3 + 6));  // a header twice the box's height: 3 pixels down
    // Row -1 tells the receiver that the header's box was used and that several rows may have
    // changed.
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_CHECK_CHANGED, -1, 1}}));
    EXPECT_EQ(parent_.kinds, std::vector<DuiEventKind>{DuiEventKind::CheckChanged});
    EXPECT_EQ(grid->GetRowInfo(1)->nCheck, 1);
    // A row without a check box does not gain one from the header.
    EXPECT_EQ(grid->GetRowInfo(2)->nCheck, -1);

    parent_.events.clear();
    CDuiGridCtrl* single = make("single-check=\"1\"");
    Click(single, firstCheck);
    EXPECT_EQ(single->GetRowInfo(0)->nCheck, 1);
    // Checking row 0 clears row 1, which the XML had loaded as checked.
    EXPECT_EQ(single->GetRowInfo(1)->nCheck, 0);
    Click(single, firstCheck);
    EXPECT_EQ(single->GetRowInfo(0)->nCheck, 1) << "the checked row stays checked";
    // The second click changes no state but is still reported, so a receiver cannot take each
    // event for a change.
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_CHECK_CHANGED, 0, 1}, {DUI_MSG_CHECK_CHANGED, 0, 1}}));
}

TEST_F(DuiGridCtrlTest, DraggingAColumnEdgeResizesTheColumn) {
    CDuiGridCtrl* grid = Titles({u"a"}, "modify-column-width=\"1\"");
    Draw(grid);
    // The first column is 200 wide, so its right edge is at x = 200 in the header.
    grid->OnMouseMove(0, CPoint(200, 10));
    grid->OnLButtonDown(MK_LBUTTON, CPoint(200, 10));
    // 2 means that an edge is being dragged; after the release the state goes back to 1, with the
    // pointer still at the edge.
    EXPECT_EQ(grid->GetSeparatorState(), 2);
    grid->OnMouseMove(MK_LBUTTON, CPoint(240, 12));
    // The column follows the pointer during the drag, not only at the release: 200 + 40 = 240.
    EXPECT_EQ(grid->GetColumnInfo(0)->nWidth, 240);
    grid->OnLButtonUp(0, CPoint(260, 12));
    EXPECT_EQ(grid->GetColumnInfo(0)->nWidth, 260);
    EXPECT_EQ(grid->GetColumnInfo(1)->rcHeader.left, 260);
    EXPECT_EQ(grid->GetSeparatorState(), 1);
    EXPECT_TRUE(parent_.events.empty()) << "a drag is no click";
    // A drag that would make the width negative changes nothing.
    grid->OnLButtonDown(MK_LBUTTON, CPoint(260, 10));
    // The release at -400 would give a width below zero, so the column keeps the 260 it had before
    // the drag.
    grid->OnLButtonUp(0, CPoint(-400, 10));
    EXPECT_EQ(grid->GetColumnInfo(0)->nWidth, 260);
}

TEST_F(DuiGridCtrlTest, TheWheelScrollsOnlyWhenTheRowsDoNotFit) {
    CDuiGridCtrl* few = Titles({u"a", u"b"});
    // Two rows take 40 of the 270 pixels below the header. The false result shows that the grid
    // did not use the wheel turn.
    EXPECT_FALSE(few->OnControlScroll(TRUE, 1, CPoint(50, 50), 1));
    std::vector<CString> many(100, CString(u"x"));
    CDuiGridCtrl* grid = Titles(many);
    EXPECT_TRUE(grid->GetVScrollBar()->GetVisible());
    // 100 rows of 20 pixels; the header is not part of the range.
    EXPECT_EQ(grid->GetVScrollBar()->m_nMaxRange, 2000);
    EXPECT_TRUE(grid->OnControlScroll(TRUE, 1, CPoint(50, 50), 1));
    EXPECT_GT(grid->GetVScrollBar()->m_nCurrentPos, 0);
    Draw(grid);
    EXPECT_GT(grid->GetVirtualTop(), 0);
    // The top offset is in pixels, so dividing it by the row height of 20 gives the first row that
    // is at least partly in view.
    EXPECT_EQ(grid->GetFirstViewRow(), grid->GetVirtualTop() / 20);
    // The view holds the rows of its height and no more.
    EXPECT_LE(grid->GetLastViewRow() - grid->GetFirstViewRow(), (300 - 30) / 20 + 1);
    // A third argument of 0 in place of 1 turns the other way; the same amount brings the view
    // back to the very top.
    EXPECT_TRUE(grid->OnControlScroll(TRUE, 0, CPoint(50, 50), 1));
    EXPECT_EQ(grid->GetVScrollBar()->m_nCurrentPos, 0);
}

TEST_F(DuiGridCtrlTest, EnsureVisibleScrollsTheRowIntoView) {
    std::vector<CString> many(100, CString(u"x"));
    CDuiGridCtrl* grid = Titles(many);
    Draw(grid);
    // The order makes the view jump both down and up, and includes the first and the last row,
    // where the scroll position meets its limits.
    for (int row : {50, 99, 3, 0, 60}) {
        grid->EnsureVisible(row);
        Draw(grid);
        EXPECT_LE(grid->GetFirstViewRow(), row) << row;
        EXPECT_GE(grid->GetLastViewRow(), row) << row;
    }
    // A row in view moves nothing.
    const int position = grid->GetVScrollBar()->m_nCurrentPos;
    // The second row in view is not cut off at the top, so there is no reason to scroll.
    grid->EnsureVisible(grid->GetFirstViewRow() + 1);
    EXPECT_EQ(grid->GetVScrollBar()->m_nCurrentPos, position);
}

// ---- Drawing --------------------------------------------------------------------------------------

TEST_F(DuiGridCtrlTest, DrawsHeaderRowsAndTheHoverColours) {
    CDuiGridCtrl* grid =
        Titles({u"一一一", u"二二二"}, "crheader-bk=\"0000FF\" crrowhover=\"FF0000\" bk-transparent=\"100\"");
    Canvas canvas(800, 600, kWhite);
    canvas.Draw(*grid);
    // The columns end at x = 300, so this pixel lies just right of them, clear of any text, and
    // the header colour still has to reach it.
    EXPECT_TRUE(Near(canvas.Pixel(300, 5), RGB(0, 0, 255))) << "the header background";
    EXPECT_TRUE(Near(canvas.Pixel(300, 40), kWhite)) << "no hover row yet";
    // y = 40 is in row 0, which covers 30 to 50; y = 60 below is in row 1 and must keep the white
    // of the canvas.
    grid->OnMouseMove(0, CPoint(300, 40));
    canvas.Draw(*grid);
    EXPECT_TRUE(Near(canvas.Pixel(300, 40), RGB(255, 0, 0))) << "the hover row";
    EXPECT_TRUE(Near(canvas.Pixel(300, 60), kWhite));
}

TEST_F(DuiGridCtrlTest, FramesOutsideTheStripAreNotDrawn) {
    // A strip of four 10-pixel frames: index 9 and the sort arrow of the handler's order lie outside.
    WriteStrip("image/strip.bmp", 10, 10, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)});
    // Eight black frames on a white canvas, so any arrow drawn by mistake would show clearly in
    // the pixel check.
    WriteStrip("image/sort.bmp", 10, 10, std::vector<COLORREF>(8, RGB(0, 0, 0)));
    CDuiGridCtrl* grid = Load("<gridctrl header-height=\"30\" row-height=\"20\" bk-transparent=\"100\" image=\"" +
                              Native("image/strip.bmp") + "\" img-header-sort=\"" + Native("image/sort.bmp") +
                              "\"><column width=\"100\"/><row image=\"9\"><item title=\"\" image=\"2\"/></row>"
                              "<row image=\"1\"/></gridctrl>");
    grid->SortColumn(0, CDuiGridCtrl::kSortDefault);
    Canvas canvas(800, 600, kWhite);
    canvas.Draw(*grid);
    // x = 95 lies near the right edge of the column, which is 100 wide, and y = 15 is halfway down
    // the header.
    EXPECT_TRUE(Near(canvas.Pixel(95, 15), kWhite)) << "no arrow for the handler's order";
    EXPECT_TRUE(Near(canvas.Pixel(3, 30 + 8), kWhite)) << "frame 9 of 4 draws nothing";
    // Frames count from 0, so frame 1 is the green one. It also shows that the strip was loaded,
    // without which the white pixel above would prove nothing.
    EXPECT_TRUE(Near(canvas.Pixel(3, 50 + 8), RGB(0, 255, 0))) << "frame 1";
    EXPECT_TRUE(Near(canvas.Pixel(3, 30 + 8), kWhite));
}

TEST_F(DuiGridCtrlTest, APaintDrawsOnlyTheRowsInView) {
    CDuiGridCtrl* grid = Titles({});
    for (int i = 0; i < 100000; ++i) {
        int row = grid->InsertRow(-1, CString());
        grid->SetSubItem(row, 0, u"列");
    }
    // Half of 100000 * 20 pixels puts the view near row 50000, far from both ends.
    grid->GetVScrollBar()->SetCurPos(grid->GetVScrollBar()->m_nMaxRange / 2);
    Draw(grid);
    EXPECT_GT(grid->GetFirstViewRow(), 40000);
    // 270 pixels hold 13.5 rows, so the last row in view is 13 after the first, however many rows
    // the grid has.
    EXPECT_EQ(grid->GetLastViewRow() - grid->GetFirstViewRow(), (300 - 30) / 20);
    // Only the cells drawn learn whether their text is cut: one far away was never measured.
    grid->SetSubItem(5, 0, CString(u'長', 100));
    Draw(grid);
    // Row 5 is far out of view, so the paint above left its flag alone; the flag turns true only
    // after the row is scrolled in and painted.
    EXPECT_FALSE(grid->GetSubItem(5, 0)->bTitleTruncated);
    grid->EnsureVisible(5);
    Draw(grid);
    EXPECT_TRUE(grid->GetSubItem(5, 0)->bTitleTruncated);
}

// ---- The page popup -------------------------------------------------------------------------------

TEST_F(DuiGridCtrlTest, ThePopupMapsTheTrackToPages) {
    // Needs no grid and no window: the mapping works from the page count, the current page and the
    // track rectangle alone, so the track has to be laid out before pages are asked for.
    CPopupPageNum popup(nullptr, 100, 100);
    popup.LayoutTrack(CRect(0, 0, 400, 70));
    std::vector<int> ticks = popup.TickPages();
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(ticks[0], 1);
    // The ticks are 8 pages apart starting from 1, and the last page gets a tick whether or not it
    // falls on that step.
    EXPECT_EQ(ticks[1], 9);
    EXPECT_EQ(ticks[2], 17);
    EXPECT_EQ(ticks.back(), 100);
    // Points at either end of the popup, beside the track, still give a valid page, the first or
    // the last.
    EXPECT_EQ(popup.PageAtX(0), 1);
    EXPECT_EQ(popup.PageAtX(399), 100);
    // A page's position has to map back to the same page, or a press on a tick could choose its
    // neighbour.
    EXPECT_EQ(popup.PageAtX(popup.XOfPage(50)), 50);
    EXPECT_FALSE(popup.WheelPage(-120)) << "a turn down on the last page changes nothing";
    // One wheel notch is 120; a positive turn goes back a page, from 100 to 99, and true reports
    // the change.
    EXPECT_TRUE(popup.WheelPage(120));
    EXPECT_EQ(popup.GetCurrentPage(), 99);
}

}  // namespace
