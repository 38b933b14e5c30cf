// The display-scaling rule: the user's choice, and without one the measured scale, what is stored and
// whether the user is told.
#include <gtest/gtest.h>

#include "shell/DisplayScale.h"

namespace {

struct ScaleCase {
    const char16_t* value;
    int modeWidth;
    int processWidth;
    bool declareAware;
    const char16_t* stored;  // null: nothing stored
    int scale;
    bool notify;
};

TEST(DisplayScaleTest, RuleTable) {
    const ScaleCase cases[] = {
        {u"unaware", 2560, 1707, false, nullptr, 100, false},
        {u"aware", 2560, 1707, true, nullptr, 100, false},
        // 2560 / 1707 in single precision is 1.49970...: 149 after truncation.
        {u"", 2560, 1707, false, u"unaware", 149, true},
        {u"", 1920, 1920, true, u"aware", 100, false},
        {u"", 2560, 2560, false, u"unaware", 100, false},
        {u"", 1920, 1280, true, u"aware", 150, true},
        {u"", 1920, 1536, true, u"aware", 125, true},
        {u"something", 1366, 1366, true, u"aware", 100, false},
        {u"Aware", 1920, 1920, true, u"aware", 100, false},  // the choice is compared exactly
        {u"", 1920, 0, true, u"aware", 100, false},          // no width seen: no division by it
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(CString(c.value).ToUtf8() + " " + std::to_string(c.modeWidth) + "/" +
                     std::to_string(c.processWidth));
        DisplayScaling d = DecideDisplayScaling(c.value, c.modeWidth, c.processWidth);
        EXPECT_EQ(d.declareAware, c.declareAware);
        EXPECT_EQ(d.store, c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(d.storedValue, CString(c.stored));
        }
        EXPECT_EQ(d.scale, c.scale);
        EXPECT_EQ(d.notify, c.notify);
    }
}

TEST(DisplayScaleTest, NoticeCarriesTheScale) {
    CString text;
    text.Format(kDisplayScaleNotice, 149);
    EXPECT_EQ(text.Left(17).ToUtf8(), "您電腦顯示比例(DPI)為149%");
}

}  // namespace
