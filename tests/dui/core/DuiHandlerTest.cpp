// The handler base: its defaults, the one-shot timers on the runtime's timer owner, and the values
// of the skin message box.
#include "dui/core/DuiHandler.h"

#include <gtest/gtest.h>

#include <memory>

#include "dui/core/DuiEvents.h"
#include "dui/core/DuiMessageBox.h"
#include "dui/core/DuiObjectRef.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/DuiTimer.h"
#include "tests/dui/core/WindowClockTest.h"

namespace {

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

// A reference to a handler (the main window holds its handler so) answers null once the handler is
// deleted; followed with -> all the same, it stops the program with a message that says so, never a
// call into freed memory.
TEST(DuiObjectRefDeathTest, FollowingAReferenceToNoObjectStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto handler = std::make_unique<CDuiHandler>();
    DuiObjectRef<CDuiHandler> ref(handler.get());
    EXPECT_TRUE(ref->CanCloseOK());
    handler.reset();
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(ref);
    EXPECT_DEATH(ref->CanCloseOK(), "DuiObjectRef .*deleted");
    DuiObjectRef<CDuiHandler> empty;
    EXPECT_DEATH(empty->CanCloseOK(), "DuiObjectRef .*empty");
}

// Stands in for the first dialog: passes named ticks to the handler, as the runtime passes them to
// every handler.
class ForwardingTimer : public CTimer {
public:
    explicit ForwardingTimer(CDuiHandler* handler) : m_handler(handler) {}
    void OnTimer(UINT) override {}
    void OnTimer(UINT id, CString name) override {
        m_handler->OnTimer(id, name);
        m_handler->OnTimer(id);
    }
    size_t TimerCount() const { return m_vecTimer.size(); }

private:
    CDuiHandler* m_handler;
};

TEST(DuiHandlerTest, DefaultsAnswerNeutrally) {
    CDuiHandler handler;
    EXPECT_EQ(handler.OnDuiMessage(910, u"button.ok", DUI_MSG_CLICKED, 0, 0), 0);
    EXPECT_TRUE(handler.CanCloseOK());
    RECT r = handler.Hook26(0);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.bottom, -1);
    EXPECT_EQ(handler.Hook28(1, 2, 3), 0);
    handler.SetName(u"main.handler");
    handler.SetSecondText(u"second");
    EXPECT_EQ(handler.GetName(), u"main.handler");
    EXPECT_EQ(handler.GetSecondText(), u"second");
    EXPECT_EQ(handler.GetDuiObject(), nullptr);
    handler.OnTimer(12345);  // not a one-shot timer: ignored
}

class OneShotTimerTest : public WindowClockTest {
protected:
    void TearDown() override {
        DuiSystem::SetDuiTimerOwnerForTesting(nullptr);
        WindowClockTest::TearDown();
    }
};

TEST_F(OneShotTimerTest, RunsOnceAndRemovesItsTimer) {
    CDuiHandler handler;
    ForwardingTimer owner(&handler);
    DuiSystem::SetDuiTimerOwnerForTesting(&owner);
    int runs = 0;
    UINT id = handler.AddOneShotTimer(100, u"later", [&] { ++runs; });
    ASSERT_NE(id, 0u);
    EXPECT_EQ(owner.TimerCount(), 1u);
    Advance(100);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(owner.TimerCount(), 0u);  // removed before the callable ran
    Advance(300);
    EXPECT_EQ(runs, 1);
}

TEST_F(OneShotTimerTest, CallableMayStartTheNextOne) {
    CDuiHandler handler;
    ForwardingTimer owner(&handler);
    DuiSystem::SetDuiTimerOwnerForTesting(&owner);
    std::vector<int> order;
    handler.AddOneShotTimer(100, u"first", [&] {
        order.push_back(1);
        handler.AddOneShotTimer(50, u"second", [&] { order.push_back(2); });
    });
    Advance(100);
    Advance(50);
    Advance(100);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(OneShotTimerTest, WithoutTimerOwnerNothingIsStored) {
    CDuiHandler handler;
    int runs = 0;
    EXPECT_EQ(handler.AddOneShotTimer(100, u"later", [&] { ++runs; }), 0u);
    EXPECT_EQ(DuiSystem::AddDuiTimer(100, u"x", 1), 0u);
    DuiSystem::RemoveDuiTimer(1);
    DuiSystem::RemoveDuiTimerByName(u"x");
    handler.OnTimer(0);
    EXPECT_EQ(runs, 0);
}

// The values queued on "dlg_msgbox" for one message box.
std::map<std::pair<std::u16string, std::u16string>, std::u16string> Values(const DuiMessageBoxRequest& request) {
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> values;
    for (const DuiDialogValue& v : request.values) values[{v.control.Str(), v.attribute.Str()}] = v.value.Str();
    return values;
}

TEST(DuiMessageBoxTest, TypeChoosesButtonGroupAndIcon) {
    struct {
        UINT type;
        int group;
        const char16_t* icon;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, 4, u"skin:IDB_ICON_QUESTION"},
        {MB_OK, 0, u"skin:IDB_ICON_CHECK"},
        {MB_OKCANCEL | MB_ICONINFORMATION, 1, u"skin:IDB_ICON_INFO"},
        {MB_RETRYCANCEL | MB_ICONWARNING, 5, u"skin:IDB_ICON_WARN"},
        {MB_YESNOCANCEL | MB_ICONERROR, 3, u"skin:IDB_ICON_ERROR"},
        {0x09 | 0x50, 9, u"skin:IDB_ICON_CHECK"},
    };
    for (const auto& c : cases) {
        auto values = Values(BuildDuiMessageBox(nullptr, u"text", u"", c.type, 0, 0, u"", u""));
        for (int i = 0; i < 10; ++i) {
            std::u16string control = u"msgbox.type." + std::u16string(1, static_cast<char16_t>(u'0' + i));
            std::u16string shown = values[{control, u"show"}];
            EXPECT_EQ(shown, i == c.group ? u"1" : u"0") << c.type << " group " << i;
        }
        std::u16string icon = values[{u"msgbox.icon", u"image"}];
        EXPECT_EQ(icon, c.icon);
    }
}

TEST(DuiMessageBoxTest, OptionalValuesOnlyWhenGiven) {
    DuiMessageBoxRequest plain = BuildDuiMessageBox(nullptr, u"是否結束程式?", u"", MB_YESNO, 0, 0, u"", u"");
    EXPECT_EQ(plain.values.front().control, u"msgbox.text");
    EXPECT_EQ(plain.values.front().value, u"是否結束程式?");
    auto values = Values(plain);
    EXPECT_EQ(values.count({u"msgbox.title", u"title"}), 0u);
    EXPECT_EQ(values.count({u"msgbox.text", u"pos"}), 0u);
    EXPECT_EQ(values.size(), 12u);  // text, ten button groups, icon

    DuiMessageBoxRequest full =
        BuildDuiMessageBox(nullptr, u"t", u"訊息通知", MB_OK, 420, 200, u"10,10,-10,-40", u"top");
    values = Values(full);
    EXPECT_EQ((values[{u"msgbox.title", u"title"}]), u"訊息通知");
    EXPECT_EQ((values[{u"msgbox.text", u"pos"}]), u"10,10,-10,-40");
    EXPECT_EQ((values[{u"msgbox.text", u"valign"}]), u"top");
    EXPECT_EQ(full.width, 420);
    EXPECT_EQ(full.height, 200);
}

// The display-scale notice asks for the text at "25,40,-25,-40" in a box 350 wide, which would run
// the text into the icon the skin keeps left of its own text position ("80,..."): the text starts
// where the skin's does and the box grows by as much.
TEST(DuiMessageBoxTest, TextStaysClearOfTheIcon) {
    const struct {
        const char16_t* skinPos;
        const char16_t* pos;
        int width;
        const char16_t* placedPos;
        int placedWidth;
    } cases[] = {
        {u"80,44,-20,-56", u"25,40,-25,-40", 350, u"80,40,-25,-40", 405},
        {u"80,44,-20,-56", u"25,40,-25,-40", 0, u"80,40,-25,-40", 0},      // the skin's width stays
        {u"80,44,-20,-56", u"90,40,-25,-40", 350, u"90,40,-25,-40", 350},  // clear already
        {u"80,44,-20,-56", u"80", 350, u"80", 350},
        {u"80,44,-20,-56", u"|-100,40,|100,-40", 350, u"|-100,40,|100,-40", 350},  // not from the left
        {u"80,44,-20,-56", u"-300,40,-25,-40", 350, u"-300,40,-25,-40", 350},
        {u"80,44,-20,-56", u"%5,40,-25,-40", 350, u"%5,40,-25,-40", 350},
        {u"|-50,44,|50,-56", u"25,40,-25,-40", 350, u"25,40,-25,-40", 350},  // a skin without a left column
        {u"", u"25,40,-25,-40", 350, u"25,40,-25,-40", 350},
    };
    for (const auto& c : cases) {
        DuiMessageBoxRequest request = BuildDuiMessageBox(nullptr, u"t", u"", MB_OK, c.width, 190, c.pos, u"middle");
        KeepMessageTextClearOfIcon(request, c.skinPos);
        auto values = Values(request);
        EXPECT_EQ((values[{u"msgbox.text", u"pos"}]), c.placedPos) << CString(c.pos).ToUtf8();
        EXPECT_EQ(request.width, c.placedWidth) << CString(c.pos).ToUtf8();
        EXPECT_EQ(request.height, 190);
    }
}

// A box grows with its text: the skin's 380 x 190 box keeps a place of 280 x 90 for it. The text here
// is `characters` characters of 10 pixels on lines 20 high, wrapped at the width it is given.
TEST(DuiMessageBoxTest, TheBoxGrowsWithItsText) {
    const struct {
        const char* what;
        int characters;
        CSize limit;
        CSize box;
        bool scrolls;
    } cases[] = {
        {"a text that fits keeps the box", 100, CSize(1280, 780), CSize(380, 190), false},
        {"one line too many widens the box a little", 130, CSize(1280, 780), CSize(432, 190), false},
        {"a long text wraps at 520, then grows taller", 400, CSize(1280, 780), CSize(620, 260), false},
        {"a small screen's share wraps it sooner", 400, CSize(500, 780), CSize(500, 300), false},
        {"beyond the share of the screen it scrolls", 3000, CSize(1280, 600), CSize(620, 600), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int widest = 0;
        const MessageBoxFit fit = FitMessageBoxToText(CSize(380, 190), CSize(280, 90), 520, c.limit, [&](int width) {
            widest = std::max(widest, width);
            const int perLine = std::max(width / 10, 1);
            const int lines = (c.characters + perLine - 1) / perLine;
            return CSize(std::min(c.characters, perLine) * 10, lines * 20);
        });
        EXPECT_EQ(fit.box.cx, c.box.cx);
        EXPECT_EQ(fit.box.cy, c.box.cy);
        EXPECT_EQ(fit.scrolls, c.scrolls);
        EXPECT_LE(widest, std::max(280, std::min(520, static_cast<int>(c.limit.cx) - 100)));
    }
}

TEST(DuiMessageBoxTest, HandlerShowsThroughTheRunner) {
    CDuiHandler handler;
    EXPECT_EQ(handler.DuiMessageBox(nullptr, u"no dialog yet", u"", MB_OK), 0);

    CString seen;
    SetDuiMessageBoxRunner([&](const DuiMessageBoxRequest& request) {
        seen = request.values.front().value;
        return 6;  // IDYES
    });
    EXPECT_EQ(handler.DuiMessageBox(nullptr, u"繼續?", u"", MB_YESNO), 6);
    EXPECT_EQ(seen, u"繼續?");
    SetDuiMessageBoxRunner(nullptr);
}

}  // namespace
