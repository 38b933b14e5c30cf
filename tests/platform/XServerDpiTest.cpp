// The display's DPI from the X server: the "Xft.dpi" resource first, else the screen's physical size,
// and the program's setting over both.
#include <gtest/gtest.h>

#include "platform/DisplayDpiSetting.h"
#include "platform/Windowing.h"
#include "platform/window/XServerDpi.h"

namespace {

TEST(XServerDpiTest, XftDpiResource) {
    const struct {
        const char* resources;
        int dpi;
    } cases[] = {
        {"Xft.dpi:\t144\n", 144},
        {"Xft.antialias:\t1\nXft.dpi: 120\nXft.hinting:\t1\n", 120},
        {"Xft.dpi:\t143.6\n", 144},  // rounded
        {"Xft*dpi:\t192\n", 192},    // a loose binding names it too
        {"*dpi:\t168\n", 168},
        {"Xcursor.size:\t24\n", 0},  // none
        {"", 0},
        {"Xft.dpi:\tlarge\n", 0},  // no number
        {"Xft.dpi:\t0\n", 0},      // implausible values are no answer
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t100000\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::DpiFromXResources(c.resources), c.dpi) << c.resources;
}

TEST(XServerDpiTest, PhysicalScreenSize) {
    const struct {
        int pixels, millimetres, dpi;
    } cases[] = {
        {1080, 286, 96},  // what Xvfb -dpi 96 makes of a 1080-line screen
        {1080, 190, 144}, {1080, 143, 192}, {1080, 229, 120}, {1080, 0, 0},  // a server that gives no size
        {0, 286, 0},      {1080, 10000, 0},                                  // 3 DPI: a made-up size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::DpiFromScreenSize(c.pixels, c.millimetres), c.dpi) << c.pixels << "/" << c.millimetres;
    }
}

TEST(XServerDpiTest, TheSettingWinsOverTheDisplayWithinItsRange) {
    const struct {
        int setting, kept;
    } cases[] = {{144, 144}, {0, 0}, {-1, 0}, {47, 0}, {48, 48}, {480, 480}, {481, 0}};
    for (const auto& c : cases) {
        platform::SetConfiguredDisplayDpi(c.setting);
        EXPECT_EQ(platform::GetConfiguredDisplayDpi(), c.kept) << c.setting;
    }

    // The headless display says 96; the setting is what the core reports.
    platform::SetConfiguredDisplayDpi(144);
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    EXPECT_EQ(platform::GetScreenDpi(), 144);
    platform::ShutdownWindowing();
    platform::SetConfiguredDisplayDpi(0);
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    EXPECT_EQ(platform::GetScreenDpi(), 96);
    platform::ShutdownWindowing();
}

}  // namespace
