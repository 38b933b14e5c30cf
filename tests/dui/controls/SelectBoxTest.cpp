// The select box: its grid geometry, colour and image cells from XML, hover and pick with the record
// the pick reports, empty cells, and grids of no columns or rows.
#include "dui/controls/SelectBox.h"

#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// No cell, grid line or frame in these tests has this colour, so a pixel that still shows it was
// left unpainted by the box.
constexpr COLORREF kBackground = RGB(10, 20, 30);

// A test calls Load first and Press afterwards. parent_ owns every box that Load makes, so the
// pointer a test holds is good only while the box stays under parent_.
class SelectBoxTest : public ControlTest {
protected:
    // A select box loaded from `xml` (one "selectbox" element) under the recording parent, at
    // (0, 0, 100, 50) unless the XML places it.
    CSelectBox* Load(const std::string& xml) {
        DuiXmlDocument doc;
        EXPECT_TRUE(doc.LoadString(CString::FromUtf8(xml)));
        auto* box = parent_.AddControl(std::make_unique<CSelectBox>(nullptr, &parent_));
        // Set before the XML is read, so that a position given there replaces it. The pixel checks
        // below count on the 100 by 50.
        box->SetRect(CRect(0, 0, 100, 50));
        EXPECT_TRUE(box->Load(doc.Child(u"selectbox"), TRUE));
        // Forgets what loading or an earlier box left behind, so a test that loads several boxes
        // counts the picks of the latest alone.
        parent_.events.clear();
        picks_.clear();
        parent_.picks = &picks_;
        return box;
    }
    // Hands the box a move and then a button press at the same point, in the box's own
    // coordinates. No release follows: the pick has to come from the press itself.
    void Press(CSelectBox& box, CPoint at) {
        box.OnControlMouseMove(0, at);
        box.OnControlLButtonDown(MK_LBUTTON, at);
    }
    // Keeps the skin choice of every press it hears.
    class CPickParent : public CRecordingParent {
    public:
        // Any event other than a press fails the test. EXPECT_NE does not stop the function, hence
        // the second check before the pointer is used. The base class still gets the event and
        // decides the result.
        bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override {
            EXPECT_TRUE(event.Is(DuiEventKind::Pressed));
            const auto* choice = std::get_if<DuiSkinChoice>(&event.Payload());
            EXPECT_NE(choice, nullptr);
            if (choice) picks->push_back(*choice);
            return CRecordingParent::OnChildMessage(pSender, event);
        }
        std::vector<DuiSkinChoice>* picks = nullptr;
    };
    CPickParent parent_;
    std::vector<DuiSkinChoice> picks_;
};

// Cells fill row by row: the fourth item lands in column 0 of row 1, the fifth in column 1, and
// the sixth cell stays empty. The hover colour is black at about half opacity.
const char* kFiveColours =
    "<selectbox col=\"3\" row=\"2\" crhover=\"80000000\">"
    "<item color=\"FF0000\"/><item color=\"00FF00\"/><item color=\"0000FF\"/>"
    "<item color=\"FFFF00\"/><item color=\"00FFFF\"/></selectbox>";

TEST_F(SelectBoxTest, ColourCellsHoverAndPick) {
    CSelectBox* box = Load(kFiveColours);
    EXPECT_EQ(box->GetColorCount(), 5);
    EXPECT_FALSE(box->IsImageMode());
    // 100 by 50 with 3 by 2: cells of 33 by 25, offsets (100 mod 3) / 2 = 0 and 0.
    Canvas canvas(120, 60, kBackground);
    canvas.Draw(*box);
    EXPECT_TRUE(Near(canvas.Pixel(15, 12), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(canvas.Pixel(33 + 15, 12), RGB(0, 255, 0)));
    // x = 48 lies in column 1 (33 to 65) and y = 37 in row 1 (25 to 49), so this is cell 1 * 3 + 1
    // = 4, the fifth item.
    EXPECT_TRUE(Near(canvas.Pixel(33 + 15, 25 + 12), RGB(0, 255, 255)));
    EXPECT_TRUE(Near(canvas.Pixel(66 + 15, 25 + 12), kBackground)) << "the sixth cell shows the background";
    EXPECT_TRUE(Near(canvas.Pixel(33, 12), RGB(0, 0, 0))) << "a grid line";

    // Hover darkens a stored cell and nothing of the empty one.
    EXPECT_TRUE(box->OnControlMouseMove(0, CPoint(15, 12)));
    EXPECT_EQ(box->GetHoverCell(), CPoint(0, 0));
    canvas.Draw(*box);
    // Half-opaque black over 255 leaves 127 or 128 depending on rounding, hence the wider
    // tolerance.
    EXPECT_TRUE(Near(canvas.Pixel(15, 12), RGB(128, 0, 0), 3));
    // 81 / 33 = 2 and 37 / 25 = 1: the empty sixth cell.
    box->OnControlMouseMove(0, CPoint(81, 37));
    canvas.Draw(*box);
    EXPECT_TRUE(Near(canvas.Pixel(81, 37), kBackground));
    EXPECT_TRUE(Near(canvas.Pixel(15, 12), RGB(255, 0, 0))) << "the old hover is gone";

    // A pick reports the colour and frames the cell; the picked cell never hovers.
    Press(*box, CPoint(40, 30));
    // An assertion, since the next line reads the first pick.
    ASSERT_EQ(picks_.size(), 1u);
    EXPECT_EQ(picks_[0], DuiSkinChoice::OfColor(RGB(0, 255, 255)));
    EXPECT_EQ(box->GetSelectCell(), CPoint(1, 1));
    // Here the bytes run alpha, red, green, blue, while RGB() keeps red in the lowest byte; the
    // two values are the same colour in different layouts.
    EXPECT_EQ(box->GetSelectColor(), 0xFF00FFFFu);
    EXPECT_EQ(box->GetHoverCell(), CPoint(-1, -1));
    box->OnControlMouseMove(0, CPoint(41, 31));
    EXPECT_EQ(box->GetHoverCell(), CPoint(-1, -1));
    canvas.Draw(*box);
    // The cell starts at (33, 25), where the grid lines run; the frame is looked for one pixel
    // further in.
    EXPECT_TRUE(Near(canvas.Pixel(34, 26), RGB(255, 255, 255))) << "the white frame of the picked cell";
    // A second press on the same cell reports nothing.
    Press(*box, CPoint(40, 30));
    // The list was not cleared in between, so the one entry is still the first pick.
    EXPECT_EQ(picks_.size(), 1u);
}

TEST_F(SelectBoxTest, AnEmptyColourCellIsFramedButReportsNothing) {
    CSelectBox* box = Load(kFiveColours);
    Press(*box, CPoint(80, 40));
    EXPECT_EQ(box->GetSelectCell(), CPoint(2, 1));
    EXPECT_TRUE(picks_.empty()) << "no colour to report";
    // A picked colour carries FF in its top byte, as 0xFF00FFFF does above, so 0 stands apart from
    // it.
    EXPECT_EQ(box->GetSelectColor(), 0u);
    Canvas canvas(120, 60, kBackground);
    canvas.Draw(*box);
    EXPECT_TRUE(Near(canvas.Pixel(67, 26), RGB(255, 255, 255)));
}

// Sizes at the edges: none, negative (where -2 * -3 must not count as 6 cells), more items than
// cells, and 200 columns in 100 pixels, where whole-number division gives a width of 0.
TEST_F(SelectBoxTest, GridsWithoutCellsTable) {
    struct Case {
        const char* xml;
        int cells;
        int colours;
    };
    const Case cases[] = {
        {"<selectbox col=\"0\" row=\"2\"><item color=\"FF0000\"/></selectbox>", 0, 0},
        {"<selectbox col=\"2\" row=\"0\"><item color=\"FF0000\"/></selectbox>", 0, 0},
        {"<selectbox col=\"-2\" row=\"-3\"><item color=\"FF0000\"/></selectbox>", 0, 0},
        {"<selectbox col=\"1\" row=\"1\"><item color=\"FF0000\"/><item color=\"00FF00\"/></selectbox>", 1, 1},
        {"<selectbox col=\"200\" row=\"1\"><item color=\"FF0000\"/></selectbox>", 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        CSelectBox* box = Load(c.xml);
        EXPECT_EQ(box->GetCellCount(), c.cells);
        EXPECT_EQ(box->GetColorCount(), c.colours) << "items beyond the grid are dropped";
        Canvas canvas(120, 60, kBackground);
        canvas.Draw(*box);
        Press(*box, CPoint(1, 1));
        Press(*box, CPoint(60, 30));
        // No case stores more than one colour, and pressing a picked cell again reports nothing.
        // In the 1 by 1 grid both presses hit the same cell, which makes one pick.
        EXPECT_LE(picks_.size(), 1u);
        parent_.RemoveControl(box);
    }
}

TEST_F(SelectBoxTest, ImageCellsReportTheirIndex) {
    // The files have to exist before Load, which reads the images as it meets the items.
    WriteBmp("image/a.bmp", 8, 8, [](int, int) { return RGB(250, 0, 0); });
    WriteBmp("image/b.bmp", 8, 8, [](int, int) { return RGB(0, 0, 250); });
    CSelectBox* box = Load("<selectbox col=\"2\" row=\"1\"><item image=\"" + Native("image/a.bmp") +
                           "\"/><item image=\"missing.png\"/><item image=\"" + Native("image/b.bmp") +
                           "\"/><item image=\"" + Native("image/b.bmp") + "\"/></selectbox>");
    EXPECT_TRUE(box->IsImageMode());
    EXPECT_EQ(box->GetImageCount(), 2) << "a failed load adds nothing; the third image finds no room";
    Canvas canvas(120, 60, kBackground);
    canvas.Draw(*box);
    EXPECT_TRUE(Near(canvas.Pixel(25, 25), RGB(250, 0, 0), 4)) << "stretched over its cell";
    EXPECT_TRUE(Near(canvas.Pixel(75, 25), RGB(0, 0, 250), 4));
    Press(*box, CPoint(75, 25));
    ASSERT_EQ(picks_.size(), 1u);
    // The index counts loaded images, not XML items: b.bmp is the third item, but the missing file
    // takes no place, so it is image 1.
    EXPECT_EQ(picks_[0], DuiSkinChoice::OfPicture(1));
    EXPECT_EQ(box->GetSelectImage(), 1);
    // Replacing by index, and indexes outside the list.
    EXPECT_TRUE(box->SetImage(PathOf("image/a.bmp"), 1));
    // With two images the valid indexes are 0 and 1, so 2 is already outside.
    EXPECT_FALSE(box->SetImage(PathOf("image/a.bmp"), 2));
    EXPECT_FALSE(box->SetImage(PathOf("image/a.bmp"), -1)) << "the grid is full";
    EXPECT_FALSE(box->SetImage(PathOf("image/a.bmp"), -7));
}

// The same point hovers and returns TRUE in the colour test above, so only the disabling can
// account for the FALSE here.
TEST_F(SelectBoxTest, DisabledBoxIgnoresThePointer) {
    CSelectBox* box = Load(kFiveColours);
    box->SetDisable(TRUE);
    EXPECT_FALSE(box->OnControlMouseMove(0, CPoint(15, 12)));
    EXPECT_FALSE(box->OnControlLButtonDown(MK_LBUTTON, CPoint(15, 12)));
    EXPECT_TRUE(picks_.empty());
}

}  // namespace
