// The figures and the image string: pixels sampled in a 100 by 60 control over a known background.
#include "dui/controls/Shapes.h"

#include "tests/dui/controls/ControlTestSupport.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
const CRect kControl(10, 10, 110, 70);  // 100 by 60

class ShapesTest : public ControlTest {
protected:
    template <class Shape>
    Shape* Make(std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes, CRect rc = kControl) {
        auto* shape = parent_.AddControl(std::make_unique<Shape>(nullptr, &parent_));
        for (const auto& [name, value] : attributes)
            EXPECT_GE(shape->SetAttribute(name, value, TRUE), 0) << CString(name).ToUtf8();
        shape->SetRect(rc);
        return shape;
    }
    // The pixel at (x, y) of the control.
    COLORREF At(int x, int y) { return canvas_.Pixel(kControl.left + x, kControl.top + y); }
    void Draw(CControlBase& control) {
        canvas_.dc().FillSolidRect(0, 0, 200, 100, kBackground);
        canvas_.Draw(control);
    }

    CRecordingParent parent_;
    Canvas canvas_{200, 100, kBackground};
};

struct Sample {
    int x;
    int y;
    COLORREF colour;
};

void ExpectSamples(ShapesTest* test, const std::vector<Sample>& samples, const std::function<COLORREF(int, int)>& at) {
    (void)test;
    for (const Sample& s : samples) {
        COLORREF actual = at(s.x, s.y);
        EXPECT_TRUE(Near(actual, s.colour, 3))
            << "(" << s.x << ", " << s.y << "): " << std::hex << actual << " expected " << s.colour;
    }
}

TEST_F(ShapesTest, StarPointsLieOnTheOuterAndInnerCircles) {
    CDuiStar* star = Make<CDuiStar>({{u"color", u"FFFFFF"}});
    Draw(*star);
    const COLORREF white = RGB(255, 255, 255);
    // Centre (50, 30); outer radius 30 (point 0 straight up at (50, 0)), inner radius 15.
    ExpectSamples(this,
                  {{50, 30, white},
                   {50, 3, white},   // just inside the top point
                   {50, 14, white},  // on the way up
                   {28, 22, white},  // in the upper left arm, whose point is (21.5, 20.7)
                   {5, 5, kBackground},
                   {95, 55, kBackground},
                   {50, 58, kBackground},  // between the two lower points: the inner corner at (50, 45)
                   {35, 10, kBackground}},
                  [this](int x, int y) { return At(x, y); });
    // The inner corner straight down lies at radius 15: filled above it, empty well below.
    EXPECT_EQ(At(50, 42), white);
    EXPECT_EQ(At(50, 50), kBackground);
}

TEST_F(ShapesTest, CircleFillsAnEllipseAndItsFrame) {
    CDuiCircle* circle = Make<CDuiCircle>({{u"color", u"FF0000"}, {u"crframe", u"0000FF"}});
    Draw(*circle);
    ExpectSamples(this, {{50, 30, RGB(255, 0, 0)}, {2, 2, kBackground}, {97, 57, kBackground}},
                  [this](int x, int y) { return At(x, y); });
    // The frame runs along the top edge of the ellipse.
    EXPECT_GT(Blue(At(50, 0)), 150);
    EXPECT_LT(Red(At(50, 0)), 100);
}

TEST_F(ShapesTest, RoundRectangleWithAndWithoutFrame) {
    CRectangle* plain = Make<CRectangle>({{u"color", u"00FF00"}, {u"round", u"true"}});
    Draw(*plain);
    const COLORREF green = RGB(0, 255, 0);
    ExpectSamples(
        this,
        {{0, 0, kBackground}, {50, 30, green}, {1, 30, green}, {99, 30, green}, {50, 59, green}, {99, 59, kBackground}},
        [this](int x, int y) { return At(x, y); });
    parent_.RemoveControl(plain);

    CRectangle* framed = Make<CRectangle>({{u"color", u"00FF00"}, {u"round", u"1"}, {u"crframe", u"0000FF"}});
    Draw(*framed);
    // One pixel smaller: the fill ends a column earlier and the outline runs along its edge.
    EXPECT_TRUE(Near(At(99, 30), RGB(0, 0, 255), 100)) << std::hex << At(99, 30);
    EXPECT_TRUE(Near(At(0, 30), RGB(0, 0, 255), 100)) << std::hex << At(0, 30);
    EXPECT_EQ(At(98, 30), green);
    EXPECT_EQ(At(50, 30), green);
}

TEST_F(ShapesTest, PlainRectangleOpacityFollowsThePercents) {
    struct Case {
        const char16_t* begin;
        const char16_t* end;
        COLORREF first;
        COLORREF last;
    };
    // The percents are the fill's opacity down the rectangle (below the 1-pixel frame).
    const Case cases[] = {
        {u"100", u"100", RGB(255, 0, 0), RGB(255, 0, 0)},
        {u"0", u"0", kBackground, kBackground},
        {u"100", u"0", RGB(255, 0, 0), RGB(4, 0, 0)},
    };
    for (const Case& c : cases) {
        CRectangle* rect =
            Make<CRectangle>({{u"color", u"FF0000"}, {u"begin-transparent", c.begin}, {u"end-transparent", c.end}});
        Draw(*rect);
        EXPECT_TRUE(Near(At(50, 1), c.first, 6)) << std::hex << At(50, 1);
        EXPECT_TRUE(Near(At(50, 59), c.last, 6)) << std::hex << At(50, 59);
        parent_.RemoveControl(rect);
    }
}

TEST_F(ShapesTest, DefaultColourFromTheStringTableWinsFromTheFirstPaint) {
    CRectangle* rect = Make<CRectangle>({{u"color", u"0000FF"}, {u"defclr", u"orange"}});
    Draw(*rect);
    EXPECT_EQ(At(50, 30), RGB(255, 128, 0));
}

TEST_F(ShapesTest, AreaWashesAtHalfStrengthByDefault) {
    CArea* area = Make<CArea>({{u"color", u"FFFFFF"}});
    Draw(*area);
    COLORREF half = At(50, 30);
    EXPECT_NEAR(Red(half), 127, 3);
    EXPECT_NEAR(Green(half), 127, 3);
    CArea* fade = Make<CArea>({{u"color", u"FFFFFF"},
                               {u"transparent-type", u"horizontal"},
                               {u"begin-transparent", u"0"},
                               {u"end-transparent", u"100"}});
    Draw(*fade);
    EXPECT_EQ(At(0, 30), RGB(255, 255, 255));
    EXPECT_LE(Red(At(99, 30)), 5);
    EXPECT_EQ(fade->SetAttribute(u"transparent-type", u"diagonal", TRUE), E_FAIL);
}

TEST_F(ShapesTest, LinesAlongTheirEdge) {
    CDuiLine* horizontal = Make<CDuiLine>({{u"color", u"FFFF00"}, {u"direction", u"horizontal"}, {u"line-width", u"1"}},
                                          CRect(10, 10, 110, 11));
    Draw(*horizontal);
    EXPECT_EQ(At(0, 0), RGB(255, 255, 0));
    EXPECT_EQ(At(99, 0), RGB(255, 255, 0));
    EXPECT_EQ(At(50, 1), kBackground);
    parent_.RemoveControl(horizontal);

    // No thickness at all: still drawn, one pen wide.
    CDuiLine* vertical = Make<CDuiLine>({{u"color", u"FFFF00"}, {u"style", u"solid"}}, CRect(10, 10, 10, 70));
    Draw(*vertical);
    EXPECT_EQ(At(0, 30), RGB(255, 255, 0));
    EXPECT_EQ(At(1, 30), kBackground);
    EXPECT_EQ(vertical->SetAttribute(u"style", u"dashdot", TRUE), E_FAIL);
    EXPECT_EQ(vertical->SetAttribute(u"direction", u"up", TRUE), E_FAIL);
}

TEST_F(ShapesTest, LinePositionAllowsOneEmptySize) {
    auto* line = parent_.AddControl(std::make_unique<CDuiLine>(nullptr, &parent_));
    EXPECT_EQ(line->SetPos(u"10,20,-10,20", TRUE), TRUE);
    EXPECT_EQ(line->GetRect(), CRect(10, 20, 390, 20));
    EXPECT_EQ(line->SetPos(u"5,5,5,5", FALSE), FALSE);  // both empty: unchanged
    EXPECT_EQ(line->GetRect(), CRect(10, 20, 390, 20));
    line->SetAttribute(u"width", u"30", TRUE);
    EXPECT_EQ(line->SetPos(u"7,8", TRUE), TRUE);
    EXPECT_EQ(line->GetRect(), CRect(7, 8, 37, 8));
    EXPECT_EQ(line->SetPos(u"", TRUE), E_FAIL);
    // Sizes and places at the int limit, in either order, are held as every control's are.
    line->SetAttribute(u"width", u"2147483647", TRUE);
    EXPECT_EQ(line->GetRect(), CRect(7, 8, 7 + 8192, 8));
    EXPECT_EQ(line->SetPos(u"300,8", TRUE), TRUE);
    EXPECT_EQ(line->GetRect(), CRect(300, 8, 300 + 8192, 8));
    EXPECT_EQ(line->SetPos(u"2147483647,8", TRUE), TRUE);
    EXPECT_EQ(line->GetRect(), CRect(32767, 8, 32767, 8));
    EXPECT_EQ(line->SetPos(u"0,0,2147483647,0", TRUE), TRUE);
    EXPECT_EQ(line->GetRect(), CRect(0, 0, 8192, 0));
}

// A pen as wide as an int holds is held to the skin's bound as every other size: the figure is drawn
// over the control as a pen that wide draws it, and nothing is added past the int's range.
TEST_F(ShapesTest, PenWidthsAtTheIntLimitAreHeldToTheSkinsBound) {
    struct Case {
        const char* name;
        std::function<CControlBase*()> make;
        COLORREF middle;  // at (50, 30)
    };
    const COLORREF yellow = RGB(255, 255, 0);
    const Case cases[] = {
        {"vertical line",
         [&] {
             return Make<CDuiLine>({{u"color", u"FFFF00"}, {u"line-width", u"2147483647"}}, CRect(10, 10, 10, 70));
         },
         yellow},
        {"horizontal line",
         [&] {
             return Make<CDuiLine>(
                 {{u"color", u"FFFF00"}, {u"direction", u"horizontal"}, {u"line-width", u"2147483647"}},
                 CRect(10, 10, 110, 10));
         },
         yellow},
        {"framed rectangle",
         [&] {
             return Make<CRectangle>({{u"color", u"FF0000"}, {u"crframe", u"FFFF00"}, {u"frame-width", u"2147483647"}});
         },
         RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        CControlBase* shape = c.make();
        Draw(*shape);
        EXPECT_EQ(At(50, 30), c.middle) << c.name;
        parent_.RemoveControl(shape);
    }
}

TEST_F(ShapesTest, RectangleAttributeWords) {
    CRectangle rect(nullptr, nullptr);
    const char16_t* styles[] = {u"solid", u"dash", u"dot", u"dashdot", u"dotdot", u"custom"};
    for (const char16_t* style : styles) EXPECT_EQ(rect.SetAttribute(u"dashstyle", style, TRUE), TRUE);
    EXPECT_EQ(rect.SetAttribute(u"dashstyle", u"dash-dot", TRUE), E_FAIL);
    EXPECT_EQ(rect.SetAttribute(u"nothing", u"1", TRUE), E_FAIL);
}

}  // namespace
