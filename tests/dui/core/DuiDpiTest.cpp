// DPI state, ScaleByDpi and the DPI modes of the resource list, including the style suffix that
// filters only the entries after the "dpiAware" entry.
#include <gtest/gtest.h>

#include <string>

#include "dui/core/DuiDpi.h"
#include "dui/core/DuiSystem.h"
#include "tests/dui/core/SkinTestSupport.h"

namespace {

// Every test here sets the display DPI or the scale itself before it checks a value, so the
// expected numbers do not depend on the machine.
class DuiDpiTest : public SkinTest {
protected:
    // Writes the entries as the whole resource list before starting the system, since the start
    // reads that list. A test that opens twice calls DuiSystem::Release in between.
    DuiSystem* OpenWith(const std::string& entries, CString style = CString()) {
        WriteText("xml/resource.xml", "<root>" + entries + "</root>");
        return &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, style);
    }
};

// The expected value is v * dpi / 96 with halves going away from zero on both sides: -10 at 120
// gives -12.5, so -13, and 3 at 144 gives 4.5, so 5.
TEST_F(DuiDpiTest, ScaleByDpiRoundsLikeMulDiv) {
    struct {
        int dpix, dpiy, x, y, scaledX, scaledY;
    } cases[] = {
        {144, 144, 14, 14, 21, 21},
        {96, 96, 14, 14, 14, 14},
        {120, 96, 10, 10, 13, 10},  // 12.5 rounds away from zero
        {120, 144, -10, 3, -13, 5},
    };
    for (const auto& c : cases) {
        InitDpi(c.dpix, c.dpiy);
        // The one-value form scales by the horizontal DPI and both changes its argument and
        // returns the result; the two-value form scales each axis by its own DPI.
        int x = c.x;
        EXPECT_EQ(ScaleByDpi(x), c.scaledX);
        EXPECT_EQ(x, c.scaledX);
        int sx = c.x;
        int sy = c.y;
        ScaleByDpi(sx, sy);
        EXPECT_EQ(sx, c.scaledX);
        EXPECT_EQ(sy, c.scaledY);
    }
}

TEST_F(DuiDpiTest, ZeroKeepsTheDisplayDpi) {
    platform::SetDisplayDpi(120);
    int x = 0;
    int y = 0;
    GetDpi(x, y);
    EXPECT_EQ(x, 96);  // nothing is read before InitDpi
    InitDpi(0, 0);
    GetDpi(x, y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 120);
    // Zero is resolved per axis: x takes the given 144 while y still falls back to the display's
    // 120.
    InitDpi(144, 0);
    GetDpi(x, y);
    EXPECT_EQ(x, 144);
    EXPECT_EQ(y, 120);
}

// An empty style becomes "default" before the suffix is added, and a given one keeps its name. The
// first suffix starts exactly at 120, so 119 still gets none.
TEST_F(DuiDpiTest, ModeThreeAddsTheSuffixOfTheDisplayDpi) {
    struct {
        int dpi;
        const char16_t* given;
        const char16_t* style;
    } cases[] = {
        {96, u"", u"default"},    {119, u"", u"default"},   {120, u"", u"default1x"},  {144, u"", u"default2x"},
        {168, u"", u"default3x"}, {192, u"", u"default4x"}, {144, u"dark", u"dark2x"},
    };
    for (const auto& c : cases) {
        platform::SetDisplayDpi(c.dpi);
        DuiSystem* system = OpenWith("<res type='cfg' name='dpiAware' value='3'/>", c.given);
        EXPECT_EQ(system->GetCurrentStyle(), c.style) << c.dpi;
        EXPECT_EQ(system->GetDpiAwareType(), 3);
        // Ends this system so that the next case starts with its own display DPI and style.
        DuiSystem::Release();
    }
}

TEST_F(DuiDpiTest, ModesOneAndTwo) {
    platform::SetDisplayDpi(144);
    int x = 0;
    int y = 0;
    OpenWith("<res type='cfg' name='dpiAware' value='1'/>");
    GetDpi(x, y);
    EXPECT_EQ(x, 96);  // aware, but the DPI is not read
    DuiSystem::Release();

    // Mode 2 takes the DPI from the entry, with dpiy='0' falling back to the display's 144. The
    // style stays empty, as only mode 3 adds a name or suffix here.
    DuiSystem* system = OpenWith("<res type='cfg' name='dpiAware' value='2' dpix='120' dpiy='0'/>");
    GetDpi(x, y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 144);
    EXPECT_EQ(system->GetCurrentStyle(), u"");
}

// The entry changes the style to "default2x" and the scale to 144 midway through the list, so the
// order of the entries decides each result.
TEST_F(DuiDpiTest, DpiEntryActsOnlyOnTheEntriesAfterIt) {
    platform::SetDisplayDpi(144);
    DuiSystem* system = OpenWith(
        "<res type='img' name='before' style='default2x' file='b.png'/>"
        "<res type='font' name='font.before' font='Arial' size='14'/>"
        "<res type='cfg' name='dpiAware' value='3'/>"
        "<res type='img' name='after' style='default2x' file='a.png'/>"
        "<res type='img' name='plain' style='default' file='p.png'/>"
        "<res type='font' name='font.after' font='Arial' size='14'/>");
    // Not found, although its style equals the final one, because it stands before the entry that
    // sets that style.
    EXPECT_EQ(system->GetSkin(u"before"), u"");
    EXPECT_EQ(system->GetSkin(u"after"), u"a.png");
    // The match is on the full style name, so "default" no longer fits once the style is
    // "default2x".
    EXPECT_EQ(system->GetSkin(u"plain"), u"");
    DuiFontInfo font;
    ASSERT_TRUE(system->GetFont(u"font.before", font));
    EXPECT_EQ(font.size, 14);
    ASSERT_TRUE(system->GetFont(u"font.after", font));
    // 14 * 144 / 96 = 21, while the same font listed before the entry kept its 14.
    EXPECT_EQ(font.size, 21);
}

}  // namespace
