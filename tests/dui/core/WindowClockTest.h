// A test with the headless window core and the fake clock: Advance moves the clock and runs every
// message and timer that is then due, as the UI thread's loop would.
#pragma once

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Windowing.h"

class WindowClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClockForTesting(&clock_);
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    }
    void TearDown() override {
        platform::ShutdownWindowing();
        platform::SetClockForTesting(nullptr);
    }
    void Advance(int ms) {
        clock_.AdvanceMs(ms);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }

    platform::FakeClock clock_;
};
