// Attribute tables: each kind of row reads its value by the skin's rule and answers as the
// comparisons it replaces did; the base class still answers first, and a name no row holds falls
// through as E_FAIL.
#include <gtest/gtest.h>

#include "dui/core/ControlBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

namespace {

// The words of the choice rows: one list setting an enumeration, one an integer.
enum class Side { kNone, kLeft, kRight, kBoth };
constexpr DuiWord<Side> kSideWords[] = {{u"left", Side::kLeft}, {u"right", Side::kRight}, {u"both", Side::kBoth}};
constexpr DuiWord<int> kLevelWords[] = {{u"low", 1}, {u"high", 9}};

// A control with one attribute of every kind of row.
class CTableControl : public CControlBase {
public:
    CTableControl() : CControlBase(nullptr, nullptr, 600, CRect(0, 0, 100, 40)) {}

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override {
        HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
        if (hr >= 0) return hr;
        using A = DuiAttributes<CTableControl>;
        using enum DuiAttributeResult;
        static constexpr A::Row kRows[] = {
            A::Bool<&CTableControl::flag>(u"flag"),
            A::Bool<&CTableControl::plainFlag, kLoading>(u"plainflag"),
            A::Int<&CTableControl::number, kOne>(u"number"),
            A::Int<&CTableControl::count, kLoading>(u"count"),
            A::Color<&CTableControl::colour>(u"colour"),
            A::Color<&CTableControl::colour, kZero, 0xFF102030>(u"colour-or-default"),
            A::Text<&CTableControl::text>(u"text"),
            A::KeyedText<&CTableControl::keyed, kZero>(u"keyed"),
            A::Call<&CTableControl::SetMode>(u"mode"),
            A::Choice<&CTableControl::side, kSideWords>(u"side"),
            A::Choice<&CTableControl::level, kLevelWords, kZero>(u"level"),
            A::Custom(u"twice",
                      [](CTableControl& control, const CString& value, BOOL) -> HRESULT {
                          control.number = 2 * wtoi16(value);
                          return 7;
                      }),
            // The base class takes "show" first: this row is never reached.
            A::Int<&CTableControl::number>(u"show"),
        };
        return A::Apply(kRows, *this, strName, strValue, bLoading);
    }

    HRESULT SetMode(const CString& value, BOOL loading) {
        if (value != u"a" && value != u"b") return E_FAIL;
        mode = value;
        return loading ? 3 : 4;
    }

    BOOL flag = FALSE;
    bool plainFlag = false;
    int number = -1;
    UINT count = 0;
    CColor colour;
    CString text;
    CString keyed;
    CString mode;
    Side side = Side::kNone;
    UINT level = 5;
};

TEST(DuiAttributeTable, BooleansFollowTheSkinRule) {
    struct Case {
        const char16_t* value;
        BOOL expected;
    };
    const Case cases[] = {{u"1", TRUE},    {u"7", TRUE},      {u"true", TRUE},  {u" 2", TRUE},
                          {u"0", FALSE},   {u"-1", FALSE},    {u"", FALSE},     {u"TRUE", FALSE},
                          {u"yes", FALSE}, {u"false", FALSE}, {u"true ", FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.value).ToUtf8());
        CTableControl control;
        control.flag = !c.expected;
        EXPECT_EQ(control.SetAttribute(u"flag", c.value, TRUE), 0);
        EXPECT_EQ(control.flag, c.expected);
        EXPECT_EQ(control.flag, DuiAttributeBool(c.value));  // the rule every control shares
        EXPECT_EQ(control.SetAttribute(u"plainflag", c.value, FALSE), FALSE);
        EXPECT_EQ(control.plainFlag, c.expected != FALSE);
    }
}

TEST(DuiAttributeTable, EachRowReadsItsValueAndAnswersItsResult) {
    CTableControl control;
    EXPECT_EQ(control.SetAttribute(u"number", u" -12px", FALSE), 1);
    EXPECT_EQ(control.number, -12);
    EXPECT_EQ(control.SetAttribute(u"count", u"30", TRUE), TRUE);
    EXPECT_EQ(control.count, 30u);
    EXPECT_EQ(control.SetAttribute(u"count", u"x", FALSE), FALSE);
    EXPECT_EQ(control.count, 0u);

    EXPECT_EQ(control.SetAttribute(u"colour", u"FF0000", TRUE), TRUE);
    EXPECT_EQ(control.colour.GetColor(), 0xFFFF0000u);
    EXPECT_EQ(control.SetAttribute(u"colour", u"80,1,2,3", FALSE), FALSE);
    EXPECT_EQ(control.colour.GetColor(), 0x50010203u);
    EXPECT_EQ(control.SetAttribute(u"colour", u"", FALSE), FALSE);
    EXPECT_EQ(control.colour.GetColor(), 0u);
    EXPECT_EQ(control.SetAttribute(u"colour-or-default", u"", TRUE), 0);
    EXPECT_EQ(control.colour.GetColor(), 0xFF102030u);

    EXPECT_EQ(control.SetAttribute(u"text", u"報價 [none]", FALSE), 1);
    EXPECT_EQ(control.text, u"報價 [none]");

    EXPECT_EQ(control.SetAttribute(u"mode", u"b", TRUE), 3);
    EXPECT_EQ(control.mode, u"b");
    EXPECT_EQ(control.SetAttribute(u"mode", u"c", FALSE), E_FAIL);  // the setter's own answer
    EXPECT_EQ(control.mode, u"b");

    EXPECT_EQ(control.SetAttribute(u"twice", u"21", FALSE), 7);
    EXPECT_EQ(control.number, 42);
}

TEST(DuiAttributeTable, TheBaseAnswersFirstAndUnknownNamesFallThrough) {
    CTableControl control;
    control.number = 5;
    // "show" is the base's: it sets visibility, the table's row of the same name never runs.
    EXPECT_EQ(control.SetAttribute(u"show", u"0", TRUE), 0);
    EXPECT_FALSE(control.IsControlVisible());
    EXPECT_EQ(control.number, 5);
    // The base's own attributes still arrive (id, name, width).
    EXPECT_EQ(control.SetAttribute(u"name", u"grid", FALSE), 1);
    EXPECT_EQ(control.GetName(), u"grid");
    EXPECT_EQ(control.SetAttribute(u"width", u"80", TRUE), TRUE);
    EXPECT_EQ(control.GetRect().Width(), 80);
    // Neither the base nor the table: E_FAIL, and nothing changes. Names match exactly.
    for (const char16_t* name : {u"unknown", u"NUMBER", u"number ", u""}) {
        EXPECT_EQ(control.SetAttribute(name, u"9", TRUE), E_FAIL);
    }
    EXPECT_EQ(control.number, 5);
}

TEST(DuiAttributeTable, ChoicesTakeTheirExactWordsAndRefuseAnyOther) {
    struct Case {
        const char16_t* name;
        const char16_t* value;
        BOOL loading;
        HRESULT answer;
        Side side;   // after the row, from Side::kNone
        UINT level;  // after the row, from 5
    };
    const Case cases[] = {
        // Known words set their value and answer as the row says.
        {u"side", u"left", TRUE, TRUE, Side::kLeft, 5},
        {u"side", u"right", FALSE, FALSE, Side::kRight, 5},
        {u"side", u"both", TRUE, TRUE, Side::kBoth, 5},
        {u"level", u"high", TRUE, 0, Side::kNone, 9},
        {u"level", u"low", FALSE, 0, Side::kNone, 1},
        // Another word, another case, blanks, the empty text: refused, nothing changes.
        {u"side", u"middle", TRUE, E_FAIL, Side::kNone, 5},
        {u"side", u"Left", TRUE, E_FAIL, Side::kNone, 5},
        {u"side", u"RIGHT", TRUE, E_FAIL, Side::kNone, 5},
        {u"side", u" left", TRUE, E_FAIL, Side::kNone, 5},
        {u"side", u"left ", TRUE, E_FAIL, Side::kNone, 5},
        {u"side", u"", TRUE, E_FAIL, Side::kNone, 5},
        {u"level", u"1", TRUE, E_FAIL, Side::kNone, 5},
        {u"level", u"HIGH", FALSE, E_FAIL, Side::kNone, 5},
        // A word of another row's list is not this row's.
        {u"level", u"left", TRUE, E_FAIL, Side::kNone, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8() + "=" + CString(c.value).ToUtf8());
        CTableControl control;
        EXPECT_EQ(control.SetAttribute(c.name, c.value, c.loading), c.answer);
        EXPECT_EQ(control.side, c.side);
        EXPECT_EQ(control.level, c.level);
    }
}

TEST(DuiAttributeTable, ARefusedWordKeepsTheWordBefore) {
    CTableControl control;
    EXPECT_EQ(control.SetAttribute(u"side", u"right", TRUE), TRUE);
    EXPECT_EQ(control.SetAttribute(u"side", u"Right", TRUE), E_FAIL);
    EXPECT_EQ(control.side, Side::kRight);
}

// The [key] references of a keyed text come from the skin's string table.
class DuiAttributeTableRuntimeTest : public DuiRuntimeTest {};

TEST_F(DuiAttributeTableRuntimeTest, KeyedTextsReplaceTheirKeys) {
    CTableControl control;
    EXPECT_EQ(control.SetAttribute(u"keyed", u"[greeting]! [missing]", TRUE), 0);
    EXPECT_EQ(control.keyed, u"hello world! [missing]");
    EXPECT_EQ(control.SetAttribute(u"text", u"[greeting]", TRUE), 1);
    EXPECT_EQ(control.text, u"[greeting]");  // a plain text keeps its brackets
}

}  // namespace
