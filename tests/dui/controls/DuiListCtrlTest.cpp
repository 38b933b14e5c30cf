// The list control without a display: its XML, the one- and two-line layouts, checks (single-check
// included), links known after a paint, presses, double clicks and what they report, painting only the
// rows in view, and an empty list drawn and clicked.
#include "dui/controls/DuiListCtrl.h"

#include <functional>
#include <string>
#include <vector>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

class DuiListCtrlTest : public ControlTest {
protected:
    CDuiListCtrl* Load(const std::string& xml, CRect rc = CRect(0, 0, 400, 300)) {
        auto* list = parent_.AddControl(std::make_unique<CDuiListCtrl>(nullptr, &parent_));
        list->SetRect(rc);
        DuiXmlDocument doc;
        EXPECT_TRUE(doc.LoadString(CString::FromUtf8(xml)));
        EXPECT_TRUE(list->Load(doc.Child(u"listctrl"), TRUE));
        return list;
    }
    void Draw(CDuiListCtrl* list) {
        list->UpdateControl(TRUE, TRUE);
        Canvas canvas(800, 600, kWhite);
        canvas.Draw(*list);
    }
    void Click(CDuiListCtrl* list, CPoint point) {
        list->OnMouseMove(0, point);
        list->OnLButtonDown(MK_LBUTTON, point);
        list->OnLButtonUp(0, point);
    }
    std::string CheckImage() {
        WriteStrip("image/check.bmp", 12, 12,
                   {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4), RGB(5, 5, 5), RGB(6, 6, 6)});
        return " img-check=\"" + Native("image/check.bmp") + "\"";
    }

    CRowEventParent parent_;
};

TEST_F(DuiListCtrlTest, RowsComeFromTheXmlInOrder) {
    CDuiListCtrl* list = Load(
        "<listctrl row-height=\"40\"><row id=\"r1\" title=\"[mark]\" time=\"09:00\" crtext=\"FF0000\" "
        "crback=\"00FF00\" "
        "link1=\"下單\" linkaction1=\"link:https://example.invalid\" link2=\"刪除\"/><row check=\"0\" image=\"3\"/>"
        "<text name=\"plain\" pos=\"0,0,10,10\"/></listctrl>");
    ASSERT_EQ(list->GetRowCount(), 2);
    const ListRowInfo* first = list->GetRowInfo(0);
    EXPECT_EQ(first->strId, CString(u"r1"));
    EXPECT_EQ(first->strTitle, CString(u"同意"));
    EXPECT_EQ(first->strTime, CString(u"09:00"));
    EXPECT_EQ(first->nCheck, -1);
    EXPECT_TRUE(first->bTextColor);
    EXPECT_EQ(first->clrBack, 0xFF00FF00u);
    EXPECT_EQ(first->strLinkAction1, CString(u"link:https://example.invalid"));
    EXPECT_EQ(first->strLink2, CString(u"刪除"));
    EXPECT_EQ(list->GetRowInfo(1)->nCheck, 0);
    EXPECT_EQ(list->GetRowInfo(1)->nImageIndex, 3);
    EXPECT_EQ(list->GetRowRect(1), CRect(0, 40, 400 - 8, 80));
    EXPECT_TRUE(list->IsSingleLine());
    // A row with content makes every row two-line, for good.
    EXPECT_EQ(list->InsertItem(0, u"x", u"標題", u"內容"), 0);
    EXPECT_FALSE(list->IsSingleLine());
    EXPECT_EQ(list->GetRowInfo(1)->strId, CString(u"r1"));
    EXPECT_EQ(list->InsertItem(99, u"y", u"尾"), 3);
    // The tag, the class names and the attributes refused.
    EXPECT_EQ(CString(list->GetClassName()), CString(u"listctrl"));
    EXPECT_TRUE(list->IsClass(u"div"));
    EXPECT_EQ(list->SetAttribute(u"row-height", u"0", TRUE), E_FAIL);
    EXPECT_EQ(list->GetRowHeight(), 40);
    EXPECT_EQ(list->SetAttribute(u"img-sep", u"", TRUE), E_FAIL);
    EXPECT_EQ(list->SetAttribute(u"font-title", u"no-such-font", TRUE), E_FAIL);
    EXPECT_EQ(list->SetAttribute(u"single-check", u"true", TRUE), 0);
    EXPECT_EQ(list->SetAttribute(u"no-such-attribute", u"1", TRUE), E_FAIL);
    int plain = 0;
    for (const auto& child : list->GetControls()) plain += child->GetName() == u"plain" ? 1 : 0;
    EXPECT_EQ(plain, 0) << "without a window no child control is made, and rows never";
    CControlBase parent(nullptr, nullptr, 1, CRect());
    std::unique_ptr<CControlBase> made = DuiSystem::CreateControlByName(u"listctrl", nullptr, &parent);
    EXPECT_NE(dynamic_cast<CDuiListCtrl*>(made.get()), nullptr);
}

struct CheckCase {
    const char* name;
    bool single;
    std::vector<int> checks;  // before
    int clicked;
    std::vector<int> after;
    int reported;
};

class ListCheckTable : public DuiListCtrlTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ListCheckTable, ReleasingOnACheckBoxReportsTheNewState) {
    const CheckCase& c = GetParam();
    std::string rows;
    for (int check : c.checks) rows += "<row title=\"列\" check=\"" + std::to_string(check) + "\"/>";
    CDuiListCtrl* list = Load("<listctrl row-height=\"20\"" + CheckImage() + (c.single ? " single-check=\"1\"" : "") +
                              ">" + rows + "</listctrl>");
    Draw(list);
    // Check boxes of 12 in rows of 20: dy = (20 - 12) / 2 + 1 = 5.
    EXPECT_EQ(list->GetCheckRect(c.clicked), CRect(0, c.clicked * 20 + 5, 12, c.clicked * 20 + 17));
    Click(list, CPoint(5, c.clicked * 20 + 10));
    std::vector<int> after;
    for (int i = 0; i < list->GetRowCount(); ++i) after.push_back(list->GetRowInfo(i)->nCheck);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_CHECK_CHANGED, c.clicked, c.reported}}))
        << "a press on a check box reports no press";
    // A row kind: a queued task holds no row index, which would name another row once the rows moved.
    EXPECT_EQ(parent_.kinds, std::vector<DuiEventKind>{DuiEventKind::RowCheckChanged});
}

INSTANTIATE_TEST_SUITE_P(
    Checks, ListCheckTable,
    ::testing::Values(CheckCase{"toggle_on", false, {0, 1}, 0, {1, 1}, 1},
                      CheckCase{"toggle_off", false, {0, 1}, 1, {0, 0}, 0},
                      CheckCase{"any_other_value_checks", false, {2}, 0, {1}, 1},
                      CheckCase{"single_check_unchecks_the_others", true, {1, 0, -1, 1}, 1, {0, 1, -1, 0}, 1},
                      CheckCase{"single_check_keeps_a_checked_box", true, {1, 0}, 0, {1, 0}, 1}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(DuiListCtrlTest, LinksAreHitOnceDrawnAndPressesReportThem) {
    CDuiListCtrl* list = Load(
        "<listctrl row-height=\"40\" down-row=\"1\"><row title=\"甲\" link1=\"一\" link2=\"二\"/>"
        "<row title=\"乙\"/><row title=\"丙\"/></listctrl>");
    EXPECT_TRUE(list->GetLinkRect(0, 0).IsRectNull()) << "known only after a paint";
    Draw(list);
    const CRect link1 = list->GetLinkRect(0, 0);
    const CRect link2 = list->GetLinkRect(0, 1);
    ASSERT_FALSE(link1.IsRectNull());
    ASSERT_FALSE(link2.IsRectNull());
    EXPECT_LT(link1.right, link2.left) << "the first link stands before the second";
    EXPECT_EQ(list->PtInRowLink(link2.CenterPoint(), 0), 1);
    Click(list, link2.CenterPoint());
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_ROW_PRESSED, 0, 1}}));
    EXPECT_EQ(parent_.kinds, std::vector<DuiEventKind>{DuiEventKind::RowPressed}) << "a row's press, not a button's";
    EXPECT_EQ(list->GetCurrentRow(), 0);
    EXPECT_EQ(list->GetHoverRow(), -1);
    // The current row reports again, from its own branch; a double click reports (row, -1).
    parent_.events.clear();
    Click(list, CPoint(20, 10));
    EXPECT_TRUE(list->OnControlLButtonDblClk(0, CPoint(20, 90)));
    EXPECT_FALSE(list->OnControlLButtonDblClk(0, CPoint(20, 250)));
    EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_PRESSED, 0, -1}, {DUI_MSG_ITEM_DBLCLK, 2, -1}}));
    // An insertion lays the rows out again: the links are unknown until the next paint.
    list->InsertItem(0, u"new", u"新");
    EXPECT_TRUE(list->GetLinkRect(1, 0).IsRectNull());
}

TEST_F(DuiListCtrlTest, BeforeTheFirstMoveTheFirstRowHasTheHoverLook) {
    CDuiListCtrl* list =
        Load("<listctrl row-height=\"40\" crrowhover=\"FF0000\" bk-transparent=\"100\"><row/><row/></listctrl>");
    Canvas canvas(800, 600, kWhite);
    canvas.Draw(*list);
    EXPECT_TRUE(Near(canvas.Pixel(100, 20), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(canvas.Pixel(100, 60), kWhite));
    list->OnMouseMove(0, CPoint(100, 60));
    canvas.Draw(*list);
    EXPECT_TRUE(Near(canvas.Pixel(100, 60), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(canvas.Pixel(100, 20), kWhite));
}

// A row the program chooses is the one row that looks chosen: the first row's look from before any
// move goes, as after a press, and the pointer gives the hover look back.
TEST_F(DuiListCtrlTest, ARowChosenByTheProgramIsTheOnlyOneThatLooksChosen) {
    CDuiListCtrl* list = Load(
        "<listctrl row-height=\"40\" down-row=\"1\" crrowhover=\"FF0000\" crrowcurrent=\"0000FF\" "
        "bk-transparent=\"100\"><row/><row/><row/></listctrl>");
    list->SetCurrentRow(2);
    Canvas canvas(800, 600, kWhite);
    canvas.Draw(*list);
    EXPECT_EQ(list->GetHoverRow(), -1);
    EXPECT_TRUE(Near(canvas.Pixel(100, 20), kWhite)) << "the first row keeps no hover look";
    EXPECT_TRUE(Near(canvas.Pixel(100, 100), RGB(0, 0, 255)));
    list->OnMouseMove(0, CPoint(100, 20));
    canvas.Draw(*list);
    EXPECT_TRUE(Near(canvas.Pixel(100, 20), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(canvas.Pixel(100, 100), RGB(0, 0, 255)));
}

// A row inserted before the current one moves it down a row: the current row follows its record, as
// in the grid and the tree, and the hover row is again the row under the pointer, so a press where the
// pointer rests reports the record it shows.
TEST_F(DuiListCtrlTest, TheCurrentRowFollowsItsRecordWhenRowsAreInserted) {
    struct Case {
        const char* name;
        int index;  // where the new row goes (-1: appended)
        int current;
        int hover;
        const char* pressed;  // the record under the pointer
    };
    const Case cases[] = {
        // The pointer now lies over the current row: no hover row.
        {"before the current row", 0, 3, -1, "c"},
        {"right at the current row", 2, 3, -1, "c"},
        {"after it", 3, 2, 3, "new"},
        {"appended", -1, 2, 3, "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuiListCtrl* list = Load(
            "<listctrl row-height=\"20\" down-row=\"1\"><row id=\"a\" title=\"甲\"/><row id=\"b\" title=\"乙\"/>"
            "<row id=\"c\" title=\"丙\"/><row id=\"d\" title=\"丁\"/></listctrl>");
        Draw(list);
        Click(list, CPoint(50, 2 * 20 + 5));
        ASSERT_EQ(list->GetCurrentRow(), 2);
        // The pointer rests over row 3 (record "d").
        const CPoint pointer(50, 3 * 20 + 5);
        list->OnMouseMove(0, pointer);
        ASSERT_EQ(list->GetHoverRow(), 3);
        list->InsertItem(c.index, u"new", u"新");
        EXPECT_EQ(list->GetCurrentRow(), c.current);
        EXPECT_EQ(list->GetRowInfo(list->GetCurrentRow())->strId, CString(u"c"));
        EXPECT_EQ(list->GetHoverRow(), c.hover) << "the row under the pointer";
        // A press without a further move reports the row under the pointer, which becomes current.
        parent_.events.clear();
        list->OnLButtonDown(MK_LBUTTON, pointer);
        EXPECT_EQ(parent_.events, (std::vector<RowEvent>{{DUI_MSG_PRESSED, 3, -1}}));
        EXPECT_EQ(list->GetCurrentRow(), 3);
        EXPECT_EQ(list->GetRowInfo(3)->strId.ToUtf8(), c.pressed);
    }
    // Before the pointer first moves over a list its first row keeps the hover look, whatever row is
    // inserted before it.
    CDuiListCtrl* list = Load("<listctrl row-height=\"20\" down-row=\"1\"><row id=\"a\"/></listctrl>");
    list->InsertItem(0, u"new", u"新");
    EXPECT_EQ(list->GetHoverRow(), 0);
    EXPECT_EQ(list->GetCurrentRow(), -1);
}

TEST_F(DuiListCtrlTest, APaintDrawsOnlyTheRowsInViewAndTheBarScrollsThem) {
    CDuiListCtrl* list = Load("<listctrl row-height=\"20\"/>");
    for (int i = 0; i < 10000; ++i) list->InsertItem(-1, CString(), u"列");
    ASSERT_TRUE(list->GetVScrollBar()->GetVisible());
    list->GetVScrollBar()->SetCurPos(list->GetVScrollBar()->m_nMaxRange / 2);
    Draw(list);
    EXPECT_GT(list->GetFirstRow(), 4000);
    EXPECT_LE(list->GetRowsPainted(), 300 / 20 + 1);
    // The wheel belongs to the panel; a tab control's page scroll moves the list.
    const int before = list->GetScrollY();
    EXPECT_TRUE(list->OnControlPageScroll(TRUE, 1, CPoint(10, 10)));
    Draw(list);
    EXPECT_GT(list->GetScrollY(), before);
    // EnsureVisible brings a far row wholly into view.
    EXPECT_TRUE(list->EnsureVisible(9999));
    Draw(list);
    EXPECT_EQ(list->GetLastRow(), 9999);
    EXPECT_LE(list->GetRowRect(9999).bottom - list->GetScrollY(), 300);
    EXPECT_TRUE(list->EnsureVisible(0));
    Draw(list);
    EXPECT_EQ(list->GetScrollY(), 0);
}

// A row's line of a text that runs far past it is drawn from a start of the text: the line shows, to
// the pixel, what the whole text shows (the same ellipsis at the same place), in narrow and wide
// lines, for Chinese, for Latin words and for a surrogate pair where the start is cut.
struct LineCase {
    const char* name;
    std::u16string piece;
    int repeat;
    bool cut;  // the line is drawn from a start of the text
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ListLineTable : public ControlTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ListLineTable, TheLineDrawnFromTheFitIsTheLineOfTheWholeText) {
    const LineCase& c = GetParam();
    CString text;
    for (int i = 0; i < c.repeat; ++i) text += CString(c.piece.c_str());
    const Gdiplus::Font font = MakeControlFont(CString(u"微軟正黑體"), 13, 0);
    Gdiplus::StringFormat format;
    SetDuiRowTextFormat(format, 0, 0, FALSE);
    for (int width : {60, 200, 371}) {
        Canvas whole(400, 24, kWhite), fitted(400, 24, kWhite);
        Gdiplus::Graphics wholeGraphics(whole.dc().GetSafeHdc()), fittedGraphics(fitted.dc().GetSafeHdc());
        const ListLineFit fit = FitListLine(fittedGraphics, text, font, width);
        EXPECT_EQ(fit.shown < text.GetLength(), c.cut) << width;
        EXPECT_EQ(fit.wider, static_cast<float>(width) < DuiTextWidth(wholeGraphics, text, font)) << width;
        const Gdiplus::RectF line(0, 2, static_cast<Gdiplus::REAL>(width), 20);
        DuiDrawString(wholeGraphics, text, font, line, format, 0xFF000000);
        DuiDrawString(fittedGraphics, text.Left(fit.shown), font, line, format, 0xFF000000);
        int differ = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 400; ++x) differ += whole.Pixel(x, y) != fitted.Pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differ, 0) << width;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ListLineTable,
    ::testing::Values(LineCase{"a long Chinese text", u"受美股科技股走強激勵，半導體類股全面走揚。", 200, true},
                      LineCase{"long Latin words", u"Semiconductor stocks rallied on heavy volume; ", 100, true},
                      LineCase{"a surrogate pair at the cut", u"𡃁a", 300, true},
                      LineCase{"a short text", u"台股盤後資訊", 2, false},
                      LineCase{"a text just past the probe", u"電子權值股", 52, true}),
    CaseName<LineCase>);

// The tooltip's flags follow the row's texts: a title that runs past its line is cut off, a short
// one is not, and a changed title is measured again.
TEST_F(DuiListCtrlTest, ACutOffTitleIsKnownAndFollowsItsText) {
    CDuiListCtrl* list = Load("<listctrl row-height=\"40\"/>");
    CString longTitle;
    for (int i = 0; i < 200; ++i) longTitle += u"台股加權指數終場上漲，";
    list->InsertItem(-1, CString(), longTitle, longTitle);
    list->InsertItem(-1, CString(), u"短", u"短");
    Draw(list);
    EXPECT_TRUE(list->GetRowInfo(0)->bTitleTruncated);
    EXPECT_TRUE(list->GetRowInfo(0)->bContentTruncated);
    EXPECT_FALSE(list->GetRowInfo(1)->bTitleTruncated);
    EXPECT_FALSE(list->GetRowInfo(1)->bContentTruncated);
    list->GetRowInfo(0)->strTitle = u"短";
    list->GetRowInfo(1)->strContent = longTitle;
    Draw(list);
    EXPECT_FALSE(list->GetRowInfo(0)->bTitleTruncated);
    EXPECT_TRUE(list->GetRowInfo(1)->bContentTruncated);
}

// Rows inserted anywhere (in the middle, at random, first, appended) stand in the order their
// insertions give, each with its own texts.
TEST_F(DuiListCtrlTest, RowsInsertedAnywhereKeepTheirOrder) {
    CDuiListCtrl* list = Load("<listctrl row-height=\"20\"/>");
    std::vector<std::string> model;
    SeededChoices choices{99u};
    for (int i = 0; i < 500; ++i) {
        const int size = static_cast<int>(model.size());
        const int kinds[] = {size / 2, choices.Below(size + 1), 0, -1};
        const int index = kinds[choices.Below(4)];
        const std::string id = std::to_string(i);
        const int row =
            list->InsertItem(index, CString::FromUtf8(id), CString::FromUtf8("標題 " + id), CString(), CString(), -1, 0,
                             CString(), -1, CString(), CString(), CString(), CString(), CString(), 0);
        ASSERT_EQ(row, index < 0 ? size : index);
        model.insert(model.begin() + row, id);
    }
    ASSERT_EQ(list->GetRowCount(), 500);
    for (int row = 0; row < 500; ++row) {
        ASSERT_EQ(list->GetRowInfo(row)->strId.ToUtf8(), model[static_cast<size_t>(row)]) << "row " << row;
        ASSERT_EQ(list->GetRowInfo(row)->strTitle.ToUtf8(), "標題 " + model[static_cast<size_t>(row)]);
    }
}

TEST_F(DuiListCtrlTest, AnEmptyListPaintsNoRowAndTakesNoClick) {
    CDuiListCtrl* list = Load("<listctrl crrowhover=\"FF0000\" bk-transparent=\"100\" down-row=\"1\"/>");
    Canvas canvas(800, 600, RGB(0, 0, 255));
    canvas.Draw(*list);
    EXPECT_EQ(list->GetFirstRow(), -1);
    EXPECT_EQ(list->GetLastRow(), -1);
    EXPECT_TRUE(Near(canvas.Pixel(100, 20), RGB(0, 0, 255))) << "no row 0 painted";
    const CPoint point(50, 20);
    EXPECT_FALSE(list->OnControlMouseMove(0, point));
    EXPECT_FALSE(list->OnControlLButtonDown(0, point));
    EXPECT_FALSE(list->OnControlLButtonUp(0, point));
    EXPECT_FALSE(list->OnControlLButtonDblClk(0, point));
    EXPECT_FALSE(list->OnControlPageScroll(TRUE, 1, point));
    EXPECT_TRUE(list->EnsureVisible(0));
    EXPECT_TRUE(parent_.events.empty());
}

}  // namespace
