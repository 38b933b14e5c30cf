// The split layout: the geometry of its panels and bars, the limits of a drag, percentage panels that
// keep their share, dragging with the mouse in a dialog, resets of nested layouts, and saved positions
// that read back the same under a C locale whose decimal point is a comma.
#include <rapidjson/document.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dui/core/DuiLayout.h"
#include "dui/core/DuiPanel.h"
#include "platform/HeadlessDisplay.h"
#include "tests/dui/core/PopupTestSupport.h"

namespace {

namespace hd = platform::headless;

// Layouts under test hang in plain parent panels that the fixture owns, so most tests work on bare
// geometry without opening a dialog. The pointers that MakeLayout returns stay valid until
// TearDown clears `holders_`.
class DuiLayoutTest : public PopupTest {
protected:
    void TearDown() override {
        // The locale belongs to the whole process, so it is put back here, where it also happens
        // after a failed ASSERT has left the test early.
        std::setlocale(LC_NUMERIC, "C");
        // Destroys the parent panels, and the layouts they own, before the base fixture takes down
        // its own part.
        holders_.clear();
        PopupTest::TearDown();
    }

    // A layout loaded from the XML inside a parent panel of the given rectangle, laid out at `rc`.
    CDuiLayout* MakeLayout(const std::string& xml, CRect rc, CRect rcParent = CRect(0, 0, 800, 600)) {
        auto holder = std::make_unique<CDuiPanel>(nullptr, nullptr);
        // The parent's rectangle is set before loading because limits given in percent are
        // measured against the parent, not the layout: "%50" under the default 600-pixel parent is
        // 300.
        holder->SetRect(rcParent);
        DuiXmlDocument doc;
        EXPECT_TRUE(doc.LoadString(CString::FromUtf8(xml)));
        auto* layout = holder->AddControl(std::make_unique<CDuiLayout>(nullptr, holder.get()));
        layout->Load(doc.Child(u"layout"), TRUE);
        // Given after Load, so that the panels read from the XML exist when the rectangle is
        // shared out among them.
        layout->SetRect(rc);
        // Moving the holder into the vector moves only the pointer to it; the panel and its layout
        // stay where they are, and `layout` remains good.
        holders_.push_back(std::move(holder));
        return layout;
    }
    // A panel's rectangle ends one pixel before the bar that follows it: a panel of 150 pixels
    // from 0 has its bottom at 149. The tests therefore add 1 to a height, width or bottom to get
    // the size.
    static CRect PanelRect(CDuiLayout* layout, size_t index) { return layout->GetSplitRecords()[index].div->GetRect(); }

    // A C locale whose decimal point is a comma, made for the test.
    bool UseCommaLocale() {
        std::filesystem::path dir = root_ / "locales";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "comma")
            << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
               "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
        std::string command = "localedef -i '" + (dir / "comma").string() + "' -f ANSI_X3.4-1968 '" +
                              (dir / "xx_XX").string() + "' >/dev/null 2>&1";
        // The exit status is not looked at: whether setlocale below accepts the result decides if
        // the locale was made.
        std::system(command.c_str());
        // The C library looks for locales in LOCPATH at the time of the setlocale call, so the
        // variable is needed only around that call. The locale chosen stays in force after it is
        // unset, until TearDown.
        setenv("LOCPATH", dir.c_str(), 1);
        bool made = std::setlocale(LC_NUMERIC, "xx_XX") != nullptr;
        unsetenv("LOCPATH");
        return made;
    }

    std::vector<std::unique_ptr<CDuiPanel>> holders_;
};

// Two percentage panels, of which only the first has limits. Its lower limit is in pixels, its
// upper one in percent.
constexpr const char* kTwoPercent =
    "<layout name=\"lay\" layout-type=\"horizontal\" split-width=\"6\">"
    "<layout-div name=\"top\" div-pos=\"%30\" min-pos=\"100\" max-pos=\"%50\"/>"
    "<layout-div name=\"bottom\" div-pos=\"%70\"/></layout>";

TEST_F(DuiLayoutTest, PanelsAndBarsShareTheExtent) {
    CDuiLayout* layout = MakeLayout(kTwoPercent, CRect(0, 0, 300, 500));
    ASSERT_EQ(layout->GetSplitRecords().size(), 2u);
    // 30 % of 500 is 150, so the panel covers 0 to 149 and the bar 150 to 156. The last panel
    // takes what is left, 344 pixels, and not the 350 its own "%70" would come to.
    EXPECT_EQ(PanelRect(layout, 0), CRect(0, 0, 300, 149));
    EXPECT_EQ(layout->GetSplitRecords()[0].rcSplit, CRect(0, 150, 300, 156));
    EXPECT_EQ(PanelRect(layout, 1), CRect(0, 156, 300, 500));
    EXPECT_EQ(layout->GetSplitRecords()[0].div->GetName(), u"top");

    CDuiLayout* vertical = MakeLayout(
        "<layout layout-type=\"vertical\" split-width=\"4\"><layout-div div-pos=\"120\"/><layout-div div-pos=\"%10\"/>"
        "<layout-div/></layout>",
        CRect(10, 20, 410, 220));
    // Across 400 pixels starting at 10: 120 pixels reach to 130, the bar to 134, 10 % (40 pixels)
    // to 174, the next bar to 178, and the panel without a "div-pos" fills the rest up to 410.
    EXPECT_EQ(PanelRect(vertical, 0), CRect(10, 20, 129, 220));
    EXPECT_EQ(PanelRect(vertical, 1), CRect(134, 20, 173, 220));
    EXPECT_EQ(PanelRect(vertical, 2), CRect(178, 20, 410, 220));
}

TEST_F(DuiLayoutTest, DragsStayWithinTheLimitsAndPercentagesKeepTheirShare) {
    CDuiLayout* layout = MakeLayout(kTwoPercent, CRect(0, 0, 300, 500), CRect(0, 0, 800, 600));
    struct Case {
        int requested;
        int height;  // of the first panel afterwards
    };
    // min-pos 100; max-pos %50 of the 600-pixel parent is 300.
    for (Case c : {Case{200, 200}, Case{50, 100}, Case{-10, 100}, Case{500, 300}, Case{250, 250}}) {
        // The moves act on one layout in turn, and the last, 250, is the state the checks after
        // the loop start from. The return value is the new size for a pixel panel and -1 for a
        // percentage panel, whose size is kept as a share.
        EXPECT_EQ(layout->MoveSplitter(0, c.requested), -1) << "a percentage panel keeps its share";
        EXPECT_EQ(PanelRect(layout, 0).Height() + 1, c.height) << c.requested;
    }
    // 250 of 500 is 50 %: the panel stays half of a layout of any size.
    EXPECT_EQ(layout->GetSplitRecords()[0].divPos.kind, DUI_POS_PERCENT);
    EXPECT_FLOAT_EQ(layout->GetSplitRecords()[0].divPos.value, 50.0f);
    layout->SetRect(CRect(0, 0, 300, 1000));
    // The upper limit of 300 holds for drags only: laying the panel out again at its 50 % share
    // gives 500 here.
    EXPECT_EQ(PanelRect(layout, 0).Height() + 1, 500);

    CDuiLayout* pixels =
        MakeLayout("<layout split-width=\"6\"><layout-div div-pos=\"100\"/><layout-div div-pos=\"100\"/></layout>",
                   CRect(0, 0, 300, 400));
    // Without "max-pos" the limit is the full 400 of the layout; the bar's 6 pixels are not taken
    // off.
    EXPECT_EQ(pixels->MoveSplitter(0, 900), 400) << "at most the layout's extent";
    EXPECT_EQ(pixels->MoveSplitter(5, 50), 50) << "no such panel";
    pixels->SetDisable(TRUE);
    // A disabled layout hands the request back as it came, just as for an index without a panel,
    // so the return value alone does not show that a bar moved. The size still being 400 does.
    EXPECT_EQ(pixels->MoveSplitter(0, 20), 20);
    EXPECT_EQ(pixels->GetSplitRecords()[0].currentSize, 400);

    // A layout of no extent keeps the share it had instead of dividing by zero.
    CDuiLayout* empty = MakeLayout(kTwoPercent, CRect(0, 0, 300, 0));
    empty->MoveSplitter(0, 0);
    EXPECT_FLOAT_EQ(empty->GetSplitRecords()[0].divPos.value, 30.0f);
}

TEST_F(DuiLayoutTest, AMouseDragMovesTheBarAtOnceOrOnRelease) {
    // Both passes use the same dialog name and differ only in "split-imm": with 1 the panels
    // follow the pointer, with 0 they wait for the release.
    for (int immediate : {1, 0}) {
        dialogs_.clear();
        AddDialog("dlg_layout",
                  "<dlg width=\"400\" height=\"300\"><body><layout name=\"lay\" pos=\"0,0,300,300\" split-width=\"6\" "
                  "split-imm=\"" +
                      std::to_string(immediate) +
                      "\"><layout-div name=\"a\" div-pos=\"100\"/><layout-div name=\"b\" div-pos=\"100\"/>"
                      "</layout></body></dlg>");
        ReloadSkin();
        auto* dialog = static_cast<COwnerDialog*>(Open("dlg_layout"));
        auto* layout = dynamic_cast<CDuiLayout*>(dialog->GetControl(CString(u"lay")));
        ASSERT_NE(layout, nullptr);
        // With a first panel of 100 pixels the bar covers 100 to 106, so y = 102 lies on it, two
        // pixels below its upper edge.
        CPoint bar = ScreenOf(dialog, 150, 102);
        MoveTo(bar.x, bar.y);
        EXPECT_TRUE(layout->IsOverSplitter());
        EXPECT_EQ(hd::CursorShapeName(), "sizens");
        hd::PressButton(1);
        Pump();
        EXPECT_EQ(layout->GetState(), 2);
        MoveTo(bar.x, bar.y + 50);
        // The panel's end follows the pointer itself: grabbed at 102 and moved by 50 it comes to
        // 152, not to 150 as 100 plus the distance would give. Without immediate moves it stays at
        // 102 until the release.
        EXPECT_EQ(PanelRect(layout, 0).bottom + 1, immediate ? 152 : 102) << immediate;
        hd::ReleaseButton(1);
        Pump();
        EXPECT_EQ(PanelRect(layout, 0).bottom + 1, 152) << immediate;
        EXPECT_EQ(layout->GetDragIndex(), -1);
        // Removed and pumped before the next pass opens a dialog of the same name.
        system_->RemoveDuiDialog(dialog);
        Pump();
    }
}

TEST_F(DuiLayoutTest, BarsWithoutWidthOrPicturesCannotBeGrabbed) {
    CDuiLayout* layout = MakeLayout("<layout><layout-div div-pos=\"100\"/><layout-div div-pos=\"100\"/></layout>",
                                    CRect(0, 0, 300, 300));
    EXPECT_EQ(layout->GetSplitWidth(), 0);
    // The press falls exactly on the border between the panels, where a bar would begin if
    // "split-width" gave it any extent. It is left unhandled and starts no drag.
    EXPECT_FALSE(layout->OnControlLButtonDown(0, CPoint(150, 100)));
    EXPECT_EQ(layout->GetDragIndex(), -1);
}

TEST_F(DuiLayoutTest, SavedPositionsReadBackTheSameWhateverTheLocale) {
    // From here on the comma locale is in force, so both the saving and the loading below run
    // under it.
    ASSERT_TRUE(UseCommaLocale()) << "the comma locale could not be made";
    CDuiLayout* layout = MakeLayout(
        "<layout name=\"lay\" split-width=\"6\"><layout-div name=\"share\" div-pos=\"%30\"/>"
        "<layout-div name=\"fixed\" div-pos=\"80\"/><layout-div name=\"rest\"/></layout>",
        CRect(0, 0, 300, 500));
    layout->MoveSplitter(0, 202);  // 40.4 %
    layout->MoveSplitter(1, 120);
    rapidjson::Document state(rapidjson::kObjectType);
    layout->SaveState(state, state.GetAllocator());
    const rapidjson::Value& divs = state["lay"]["layout-div"];
    ASSERT_EQ(divs.Size(), 3u);
    EXPECT_STREQ(divs[0]["name"].GetString(), "share");
    // The share is held as a float, and the float nearest to 40.4 prints as 40.400002 with six
    // decimals. The point must stay a point: number formatting that follows the locale would write
    // a comma here.
    EXPECT_STREQ(divs[0]["pos"].GetString(), "40.400002%");
    EXPECT_STREQ(divs[1]["pos"].GetString(), "120");
    // -1 stands for a panel that has no size of its own and takes the rest.
    EXPECT_STREQ(divs[2]["pos"].GetString(), "-1");

    CDuiLayout* restored = MakeLayout(
        "<layout name=\"lay\" split-width=\"6\"><layout-div name=\"share\" div-pos=\"%30\"/>"
        "<layout-div name=\"fixed\" div-pos=\"80\"/><layout-div name=\"rest\"/></layout>",
        CRect(0, 0, 300, 500));
    restored->LoadState(state);
    // The restored layout was loaded with 30 % and 80 pixels, so equal rectangles can only come
    // from the saved 40.4 % and 120.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(PanelRect(restored, i), PanelRect(layout, i)) << i;

    // Entries that name no panel, or whose position is no number, change nothing.
    rapidjson::Document odd;
    odd.Parse(R"({"lay": {"layout-div": [{"name": "nobody", "pos": "10"}, {"name": "fixed", "pos": "abc"},
                 {"name": "share", "pos": 12}]}})");
    // The second panel's rectangle answers for the first as well: a new size of "fixed" would move
    // its bottom, a new size of "share" above it would move its top.
    CRect before = PanelRect(restored, 1);
    restored->LoadState(odd);
    EXPECT_EQ(PanelRect(restored, 1), before);
}

TEST_F(DuiLayoutTest, SavedSizesAreHeldToTheLayoutAndRestoreTheSameAgain) {
    const std::string xml =
        "<layout name=\"lay\" split-width=\"6\"><layout-div name=\"share\" div-pos=\"%30\"/>"
        "<layout-div name=\"fixed\" div-pos=\"80\"/><layout-div name=\"rest\"/></layout>";
    struct Case {
        const char* name;
        const char* state;
        // Sizes are held between 0 and the layout's 500 pixels, shares between 0 and 100 %: "-300"
        // becomes 0 and "2147483647" becomes 500. Exactly -1 is kept, as it means no size. A
        // refused or absent entry leaves the value from the XML.
        std::vector<std::string> saved;  // what the restored layout saves
    } cases[] = {
        {"sizes past the int range and below zero",
         R"({"lay": {"layout-div": [{"name": "share", "pos": "-50%"},
            {"name": "fixed", "pos": "2147483647"}, {"name": "rest", "pos": "-300"}]}})",
         {"0.000000%", "500", "0"}},
        {"numbers too large for any size, shares past the whole",
         R"({"lay": {"layout-div": [{"name": "share", "pos": "1e30%"}, {"name": "fixed", "pos": "99999999999999999999"},
            {"name": "rest", "pos": "-99999999999999999999"}]}})",
         {"100.000000%", "500", "0"}},
        {"a share that is no number is refused",
         R"({"lay": {"layout-div": [{"name": "share", "pos": "nan%"},
            {"name": "fixed", "pos": "120"}, {"name": "rest", "pos": "-1"}]}})",
         {"30.000000%", "120", "-1"}},
        {"shares keep what their text says",
         R"({"lay": {"layout-div": [{"name": "share", "pos": "12.3456789%"},
            {"name": "fixed", "pos": "250"}]}})",
         {"12.345679%", "250", "-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document state;
        state.Parse(c.state);
        ASSERT_FALSE(state.HasParseError());
        CDuiLayout* layout = MakeLayout(xml, CRect(0, 0, 300, 500));
        layout->LoadState(state);
        // Every panel and bar lies inside the layout.
        for (size_t i = 0; i < 3; ++i) {
            CRect panel = PanelRect(layout, i);
            EXPECT_GE(panel.top, 0) << i;
            EXPECT_LE(panel.bottom, 500) << i;
            // An empty panel is allowed, and its bottom is one less than its top: a size of 0 at 0
            // gives top 0 and bottom -1.
            EXPECT_LE(panel.top, panel.bottom + 1) << i;
            EXPECT_LE(layout->GetSplitRecords()[i].rcSplit.bottom, 500) << i;
        }
        rapidjson::Document saved(rapidjson::kObjectType);
        layout->SaveState(saved, saved.GetAllocator());
        const rapidjson::Value& divs = saved["lay"]["layout-div"];
        ASSERT_EQ(divs.Size(), 3u);
        // What is saved is each panel's own size after the limits, not the room it got: a share of
        // 100 % and a fixed 500 are both kept, although together they exceed the layout.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(divs[static_cast<rapidjson::SizeType>(i)]["pos"].GetString(), c.saved[i]) << i;

        // Restoring what was saved changes nothing, and saves the same again.
        CDuiLayout* again = MakeLayout(xml, CRect(0, 0, 300, 500));
        again->LoadState(saved);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(PanelRect(again, i), PanelRect(layout, i)) << i;
        rapidjson::Document savedAgain(rapidjson::kObjectType);
        again->SaveState(savedAgain, savedAgain.GetAllocator());
        EXPECT_TRUE(savedAgain == saved);
    }
}

TEST_F(DuiLayoutTest, ResetReturnsNestedLayoutsToTheirResetSizes) {
    AddDialog("dlg_nested",
              "<dlg width=\"400\" height=\"400\"><body><layout name=\"outer\" pos=\"0,0,400,400\" split-width=\"4\">"
              "<layout-div name=\"outer1\" div-pos=\"200\" reset_pos=\"%50\">"
              "<layout name=\"inner\" pos=\"0,0,-0,-0\" layout-type=\"vertical\" split-width=\"4\">"
              "<layout-div div-pos=\"100\" reset_pos=\"60\"/><layout-div/></layout></layout-div>"
              "<layout-div div-pos=\"%30\"/></layout></body></dlg>");
    ReloadSkin();
    auto* dialog = static_cast<COwnerDialog*>(Open("dlg_nested"));
    auto* layout = dynamic_cast<CDuiLayout*>(dialog->GetControl(CString(u"outer")));
    auto* inner = dynamic_cast<CDuiLayout*>(dialog->GetControl(CString(u"inner")));
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(inner, nullptr);
    layout->MoveSplitter(0, 300);
    inner->MoveSplitter(0, 150);
    EXPECT_EQ(PanelRect(layout, 0).Height() + 1, 300);
    EXPECT_EQ(PanelRect(inner, 0).Width() + 1, 150);
    // Only the outer layout is told to reset; the inner one, which sits in its first panel, must
    // be reached through it.
    layout->ResetLayout();
    EXPECT_EQ(PanelRect(layout, 0).Height() + 1, 200) << "50 % of 400";
    // 60 is the inner panel's "reset_pos"; its "div-pos" would have given 100.
    EXPECT_EQ(PanelRect(inner, 0).Width() + 1, 60);
    // The second panel has no reset size of its own: it returns to its "div-pos".
    EXPECT_EQ(layout->GetSplitRecords()[1].divPos.value, 30.0f);
}

}  // namespace
