// DUI timers on the window core's thread timers, driven by the fake clock: which owner a tick goes
// to, both deliveries of named timers, and removals (by id, by name, inside a tick, by destruction).
#include "dui/core/DuiTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/dui/core/WindowClockTest.h"

namespace {

class RecordingTimer : public CTimer {
public:
    explicit RecordingTimer(std::vector<std::string>* log, std::string label) : m_log(log), m_label(std::move(label)) {}

    void OnTimer(UINT id) override {
        m_log->push_back(m_label + " tick " + std::to_string(id));
        // A copy: the tick may destroy this owner.
        if (std::function<void(UINT)> tick = onTick) tick(id);
    }
    void OnTimer(UINT id, CString name) override {
        m_log->push_back(m_label + " named " + std::to_string(id) + " " + name.ToUtf8());
    }
    // Lists the timer of another owner as well (the registry then has the id twice).
    void ShareTimer(UINT id, CString name) { m_vecTimer.push_back(TimerInfo{id, name, 1}); }

    std::function<void(UINT)> onTick;

private:
    std::vector<std::string>* m_log;
    std::string m_label;
};

class DuiTimerTest : public WindowClockTest {
protected:
    std::string Tick(const char* owner, UINT id) { return std::string(owner) + " tick " + std::to_string(id); }
    std::string Named(const char* owner, UINT id, const char* name) {
        return std::string(owner) + " named " + std::to_string(id) + " " + name;
    }

    std::vector<std::string> log_;
};

TEST_F(DuiTimerTest, UnnamedTimerDeliversOnlyTheTick) {
    RecordingTimer owner(&log_, "A");
    UINT id = owner.AddDuiTimer(30, CString(), 0);
    ASSERT_NE(id, 0u);
    Advance(29);
    EXPECT_TRUE(log_.empty());
    Advance(1);
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("A", id)}));
    Advance(30);
    EXPECT_EQ(log_.size(), 2u);
}

TEST_F(DuiTimerTest, NamedTimerDeliversTheTickThenTheName) {
    RecordingTimer owner(&log_, "A");
    UINT id = owner.AddDuiTimer(250, u"patch.poll", 1);
    Advance(250);
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("A", id), Named("A", id, "patch.poll")}));
}

TEST_F(DuiTimerTest, TimerRemovedInsideItsTickGetsNoNamedDelivery) {
    RecordingTimer owner(&log_, "A");
    UINT id = owner.AddDuiTimer(100, u"once", 1);
    owner.onTick = [&](UINT tick) { EXPECT_EQ(owner.RemoveDuiTimer(tick), 0); };
    Advance(100);
    Advance(100);
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("A", id)}));
}

TEST_F(DuiTimerTest, OwnerDestroyedInsideItsTickIsNotCalledAgain) {
    auto owner = std::make_unique<RecordingTimer>(&log_, "A");
    UINT id = owner->AddDuiTimer(100, u"closing", 1);
    owner->onTick = [&](UINT) { owner.reset(); };
    Advance(100);
    Advance(100);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("A", id)}));
}

TEST_F(DuiTimerTest, TickGoesToTheMostRecentOwnerThatHoldsIt) {
    RecordingTimer first(&log_, "A");
    RecordingTimer second(&log_, "B");
    UINT a = first.AddDuiTimer(100, u"a", 1);
    UINT b = second.AddDuiTimer(170, u"b", 1);
    Advance(100);
    Advance(70);
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("A", a), Named("A", a, "a"), Tick("B", b), Named("B", b, "b")}));

    // With the id in both lists, the owner registered later takes the tick, and after removing it
    // there, the earlier one does again.
    log_.clear();
    second.ShareTimer(a, u"shared");
    Advance(30);
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("B", a), Named("B", a, "shared")}));
    log_.clear();
    second.onTick = [&](UINT tick) {
        if (tick == a) second.RemoveDuiTimer(u"shared");
    };
    Advance(100);
    // The entry left the later owner inside its tick; the name then comes from the earlier owner's entry.
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("B", a), Named("A", a, "a")}));
}

TEST_F(DuiTimerTest, RemovalByNameTakesOnlyTheFirstOfThatName) {
    RecordingTimer owner(&log_, "A");
    UINT first = owner.AddDuiTimer(100, u"poll", 0);
    UINT second = owner.AddDuiTimer(100, u"poll", 0);
    UINT other = owner.AddDuiTimer(100, u"other", 0);
    EXPECT_EQ(owner.RemoveDuiTimer(u"poll"), 2);
    EXPECT_EQ(owner.RemoveDuiTimer(u"missing"), 2);
    EXPECT_EQ(owner.RemoveDuiTimer(first), 2);  // already gone: nothing changes
    Advance(100);
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("A", second), Tick("A", other)}));
    owner.RemoveAllDuiTimer();
    Advance(100);
    EXPECT_EQ(log_.size(), 2u);
}

TEST_F(DuiTimerTest, DestroyedOwnerStopsItsTimers) {
    RecordingTimer stays(&log_, "A");
    UINT kept = stays.AddDuiTimer(100, CString(), 0);
    {
        RecordingTimer goes(&log_, "B");
        goes.AddDuiTimer(100, CString(), 0);
    }
    Advance(100);
    EXPECT_EQ(log_, (std::vector<std::string>{Tick("A", kept)}));
}

TEST_F(DuiTimerTest, TickOfAnUnknownIdIsDropped) {
    RecordingTimer owner(&log_, "A");
    owner.AddDuiTimer(100, CString(), 0);
    CTimer::TimerProc(nullptr, WM_TIMER, 0x7FFFFF, 0);
    EXPECT_TRUE(log_.empty());
}

TEST(DuiTimerWithoutWindowsTest, RefusedTimerGivesIdZero) {
    std::vector<std::string> log;
    RecordingTimer owner(&log, "A");
    EXPECT_EQ(owner.AddDuiTimer(100, u"refused", 1), 0u);
    EXPECT_EQ(owner.RemoveDuiTimer(u"refused"), 0);
}

}  // namespace
