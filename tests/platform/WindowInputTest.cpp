// Input with Windows' rules, on the headless display: mouse messages and their order, capture,
// activation by click, tracking, wheel notches, virtual keys and characters, moving by the caption.
#include <functional>

#include "tests/platform/WindowTestSupport.h"

using namespace wintest;
namespace hl = platform::headless;

namespace {

constexpr unsigned kShiftL = 0xffe1, kControlL = 0xffe3, kAltL = 0xffe9;

std::string MouseTrace(HWND w) {
    return Trace({{w, "W"}}, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                              WM_RBUTTONDBLCLK, WM_MOUSELEAVE, WM_MOUSEHOVER, WM_CAPTURECHANGED});
}

TEST_F(WindowTest, DoubleClickOrderIsDownUpDblclkUp) {
    HWND w = MakeTop(100, 100, 200, 200);
    Pump();
    Log().clear();
    hl::Click(150, 150);
    clock_.AdvanceMs(200);
    hl::Click(151, 151);  // within the double-click box and time
    clock_.AdvanceMs(100);
    hl::Click(151, 151);  // a third click starts over
    Pump();
    EXPECT_EQ(MouseTrace(w), "W:LDOWN W:LUP W:LDBL W:LUP W:LDOWN W:LUP");

    Log().clear();
    clock_.AdvanceMs(1000);
    hl::Click(150, 150);
    clock_.AdvanceMs(501);  // too late
    hl::Click(150, 150);
    clock_.AdvanceMs(1000);
    hl::Click(150, 150);
    hl::Click(160, 150);  // too far
    Pump();
    EXPECT_EQ(MouseTrace(w), "W:LDOWN W:LUP W:LDOWN W:LUP W:LDOWN W:LUP W:LDOWN W:LUP");
}

TEST_F(WindowTest, WindowsWithoutDoubleClicksGetTwoDowns) {
    HWND w = MakeTop(100, 100, 200, 200, WS_POPUP | WS_VISIBLE, 0, nullptr, RecordingClassNoDbl());
    Pump();
    Log().clear();
    hl::Click(150, 150, 3);
    hl::Click(150, 150, 3);
    Pump();
    EXPECT_EQ(MouseTrace(w), "W:RDOWN W:RUP W:RDOWN W:RUP");
}

TEST_F(WindowTest, MouseMessagesCarryClientPointsAndKeyFlags) {
    HWND w = MakeTop(100, 50, 200, 200);
    HWND child = MakeChild(w, 20, 30, 50, 50);
    Pump();
    Log().clear();
    hl::PressKey(kShiftL);
    hl::MovePointer(125, 85);  // over the child, which is hit before its parent
    hl::PressButton(1);
    hl::ReleaseButton(1);
    hl::ReleaseKey(kShiftL);
    Pump();
    std::vector<Received> downs;
    for (const Received& r : Log()) {
        if (r.msg == WM_LBUTTONDOWN) downs.push_back(r);
    }
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, child);
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 5);
    EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 5);
    EXPECT_EQ(downs[0].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(WindowFromPoint(POINT{125, 85}), child);
    EXPECT_EQ(WindowFromPoint(POINT{105, 55}), w);
}

TEST_F(WindowTest, WheelDeltasAddUpToWholeNotches) {
    HWND w = MakeTop(0, 0, 300, 300);
    Pump();
    hl::MovePointer(10, 10);
    auto wheels = [&] {
        Log().clear();
        Pump();
        std::vector<int> deltas;
        for (const Received& r : Log()) {
            if (r.msg == WM_MOUSEWHEEL && r.hwnd == w) deltas.push_back(GET_WHEEL_DELTA_WPARAM(r.wParam));
        }
        return deltas;
    };
    hl::Wheel(60);
    EXPECT_EQ(wheels(), std::vector<int>{});
    hl::Wheel(60);
    EXPECT_EQ(wheels(), std::vector<int>{120});
    hl::Wheel(-120);
    EXPECT_EQ(wheels(), std::vector<int>{-120});
    hl::Wheel(60);
    hl::Wheel(-60);  // a turn back drops what was gathered
    EXPECT_EQ(wheels(), std::vector<int>{});
    hl::Wheel(360);
    EXPECT_EQ(wheels(), std::vector<int>{360});
}

TEST_F(WindowTest, LosingTheCaptureSendsCaptureChangedAtOnce) {
    HWND a = MakeTop(0, 0, 100, 100);
    HWND b = MakeTop(200, 0, 100, 100);
    Log().clear();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(hl::PointerGrabWindow(), a);
    EXPECT_EQ(SetCapture(b), a);
    // Sent, not posted: it is there before any message is pumped.
    EXPECT_EQ(Trace({{a, "A"}, {b, "B"}}, {WM_CAPTURECHANGED}), "A:CAPTURECHANGED");
    EXPECT_EQ(Log().back().lParam, reinterpret_cast<LPARAM>(b));
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(Trace({{a, "A"}, {b, "B"}}, {WM_CAPTURECHANGED}), "A:CAPTURECHANGED B:CAPTURECHANGED");
    EXPECT_EQ(Log().back().lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(hl::PointerGrabWindow(), nullptr);

    // While captured, input outside the window still reaches it.
    SetCapture(a);
    Log().clear();
    hl::MovePointer(250, 50);
    hl::PressButton(1);
    Pump();
    EXPECT_EQ(Trace({{a, "A"}, {b, "B"}}, {WM_LBUTTONDOWN}), "A:LDOWN");
    for (const Received& r : Log()) {
        if (r.msg == WM_LBUTTONDOWN) {
            EXPECT_EQ(GET_X_LPARAM(r.lParam), 250);  // client point of A
        }
    }
    ReleaseCapture();
    hl::ReleaseButton(1);
    Pump();
}

TEST_F(WindowTest, AClickActivatesUnlessTheWindowSaysNo) {
    HWND a = MakeTop(0, 0, 100, 100);
    HWND b = MakeTop(200, 0, 100, 100, WS_POPUP | WS_VISIBLE, 0);
    HWND never = MakeTop(400, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    Handlers()[never] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_MOUSEACTIVATE) return false;
        *r = MA_NOACTIVATE;
        return true;
    };
    SetActiveWindow(a);
    Pump();
    hl::Click(250, 50);
    Pump();
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(hl::KeyboardFocusWindow(), b);
    Log().clear();
    hl::Click(450, 50);
    Pump();
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(Trace({{never, "N"}}, {WM_MOUSEACTIVATE, WM_LBUTTONDOWN}), "N:MOUSEACTIVATE N:LDOWN");
}

TEST_F(WindowTest, ADisabledOwnerPassesAClickToItsPopup) {
    HWND owner = MakeTop(0, 0, 300, 300);
    HWND popup = MakeTop(400, 0, 100, 100, WS_POPUP | WS_VISIBLE, 0, owner);
    EnableWindow(owner, FALSE);
    SetActiveWindow(owner);  // refused: disabled
    SetActiveWindow(popup);
    HWND other = MakeTop(600, 0, 100, 100);
    ASSERT_EQ(GetActiveWindow(), other);
    Pump();
    Log().clear();
    hl::Click(50, 50);
    Pump();
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(Trace({{owner, "O"}}, {WM_LBUTTONDOWN}), "");
}

TEST_F(WindowTest, TrackingPostsLeaveOnceAndHoverAfterItsTime) {
    HWND w = MakeTop(0, 0, 100, 100);
    HWND other = MakeTop(200, 0, 100, 100);
    Pump();
    hl::MovePointer(50, 50);
    Pump();
    TRACKMOUSEEVENT t;
    t.dwFlags = TME_LEAVE | TME_HOVER;
    t.hwndTrack = w;
    t.dwHoverTime = 1;
    ASSERT_TRUE(TrackMouseEvent(&t));
    Log().clear();
    clock_.AdvanceMs(1);
    Pump();
    EXPECT_EQ(MouseTrace(w), "W:HOVER");
    hl::MovePointer(250, 50);
    hl::MovePointer(60, 50);  // back, but the tracking has ended
    hl::MovePointer(250, 50);
    Pump();
    EXPECT_EQ(MouseTrace(w), "W:HOVER W:LEAVE");
    (void)other;

    // Tracking a window the pointer is not over posts the leave at once.
    Log().clear();
    t.dwFlags = TME_LEAVE;
    ASSERT_TRUE(TrackMouseEvent(&t));
    Pump();
    EXPECT_EQ(MouseTrace(w), "W:LEAVE");
}

TEST_F(WindowTest, TheCursorFollowsWmSetCursor) {
    HWND w = MakeTop(0, 0, 100, 100);
    Handlers()[w] = [](HWND, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
        if (m != WM_NCHITTEST) return false;
        *r = GET_X_LPARAM(lp) < 3 ? HTLEFT : HTCLIENT;
        return true;
    };
    Pump();
    hl::MovePointer(1, 50);
    Pump();
    EXPECT_EQ(hl::CursorShapeName(), "sizewe");
    hl::MovePointer(50, 50);
    Pump();
    EXPECT_EQ(hl::CursorShapeName(), "arrow");
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(hl::CursorShapeName(), "hand");
}

// The virtual key of each key value, and the character TranslateMessage makes of it.
struct KeyCase {
    const char* name;
    unsigned keyval;
    unsigned unshifted;
    char32_t character;
    std::vector<unsigned> modifiers;  // held while the key goes down
    int vk;
    UINT keyMessage;
    char32_t translated;  // 0: no character message
};

class KeyTableTest : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTableTest, KeyBecomesVirtualKeyAndCharacter) {
    const KeyCase& k = GetParam();
    HWND w = MakeTop(0, 0, 100, 100);
    ASSERT_EQ(GetFocus(), w);
    Pump();
    for (unsigned m : k.modifiers) hl::PressKey(m);
    Pump();
    Log().clear();
    hl::PressKey(k.keyval, k.unshifted, k.character);
    Pump();
    std::vector<Received> keys, chars;
    for (const Received& r : Log()) {
        if (r.msg == WM_KEYDOWN || r.msg == WM_SYSKEYDOWN) keys.push_back(r);
        if (r.msg == WM_CHAR || r.msg == WM_SYSCHAR) chars.push_back(r);
    }
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].msg, k.keyMessage);
    EXPECT_EQ(static_cast<int>(keys[0].wParam), k.vk);
    EXPECT_LT(GetKeyState(k.vk), 0);
    if (k.translated) {
        ASSERT_EQ(chars.size(), 1u);
        EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(k.translated));
    } else {
        EXPECT_TRUE(chars.empty());
    }
    hl::ReleaseKey(k.keyval, k.unshifted);
    for (unsigned m : k.modifiers) hl::ReleaseKey(m);
    Pump();
    EXPECT_GE(GetKeyState(k.vk), 0);
}

INSTANTIATE_TEST_SUITE_P(Window, KeyTableTest,
                         ::testing::Values(KeyCase{"LowerA", 'a', 'a', U'a', {}, 'A', WM_KEYDOWN, U'a'},
                                           KeyCase{"ShiftA", 'A', 'a', U'A', {kShiftL}, 'A', WM_KEYDOWN, U'A'},
                                           KeyCase{"Digit", '7', '7', U'7', {}, '7', WM_KEYDOWN, U'7'},
                                           KeyCase{"ShiftedDigit", '!', '1', U'!', {kShiftL}, '1', WM_KEYDOWN, U'!'},
                                           KeyCase{"CtrlV", 'v', 'v', U'v', {kControlL}, 'V', WM_KEYDOWN, 22},
                                           KeyCase{"AltF", 'f', 'f', U'f', {kAltL}, 'F', WM_SYSKEYDOWN, U'f'},
                                           KeyCase{"Return", 0xff0d, 0xff0d, 13, {}, VK_RETURN, WM_KEYDOWN, 13},
                                           KeyCase{"KeypadEnter", 0xff8d, 0xff8d, 13, {}, VK_RETURN, WM_KEYDOWN, 13},
                                           KeyCase{"Escape", 0xff1b, 0xff1b, 27, {}, VK_ESCAPE, WM_KEYDOWN, 27},
                                           KeyCase{"BackSpace", 0xff08, 0xff08, 8, {}, VK_BACK, WM_KEYDOWN, 8},
                                           KeyCase{"Tab", 0xff09, 0xff09, 9, {}, VK_TAB, WM_KEYDOWN, 9},
                                           KeyCase{"ShiftTab", 0xfe20, 0xff09, 0, {kShiftL}, VK_TAB, WM_KEYDOWN, 0},
                                           KeyCase{"Delete", 0xffff, 0xffff, 0x7F, {}, VK_DELETE, WM_KEYDOWN, 0},
                                           KeyCase{"Left", 0xff51, 0xff51, 0, {}, VK_LEFT, WM_KEYDOWN, 0},
                                           KeyCase{"PageDown", 0xff56, 0xff56, 0, {}, VK_NEXT, WM_KEYDOWN, 0},
                                           KeyCase{"F5", 0xffc2, 0xffc2, 0, {}, VK_F5, WM_KEYDOWN, 0},
                                           KeyCase{"F10IsASystemKey", 0xffc7, 0xffc7, 0, {}, VK_F10, WM_SYSKEYDOWN, 0},
                                           KeyCase{"Keypad7", 0xffb7, 0xff95, U'7', {}, VK_NUMPAD7, WM_KEYDOWN, U'7'},
                                           KeyCase{"KeypadHome", 0xff95, 0xff95, 0, {}, VK_HOME, WM_KEYDOWN, 0},
                                           KeyCase{"Semicolon", ';', ';', U';', {}, VK_OEM_1, WM_KEYDOWN, U';'},
                                           KeyCase{"Slash", '/', '/', U'/', {}, VK_OEM_2, WM_KEYDOWN, U'/'},
                                           KeyCase{"Shift", kShiftL, kShiftL, 0, {}, VK_SHIFT, WM_KEYDOWN, 0},
                                           KeyCase{"ControlR", 0xffe4, 0xffe4, 0, {}, VK_CONTROL, WM_KEYDOWN, 0},
                                           KeyCase{"Alt", kAltL, kAltL, 0, {}, VK_MENU, WM_SYSKEYDOWN, 0},
                                           KeyCase{"CtrlAltA", 'a', 'a', U'a', {kControlL, kAltL}, 'A', WM_KEYDOWN, 0}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, KeysGoToTheFocusAndWithoutFocusToTheActiveWindowAsSystemKeys) {
    HWND w = MakeTop(0, 0, 100, 100);
    HWND child = MakeChild(w, 0, 0, 10, 10);
    SetFocus(child);
    Pump();
    Log().clear();
    hl::TapKey('x');
    Pump();
    EXPECT_EQ(Trace({{w, "W"}, {child, "C"}}, {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_SYSKEYDOWN}),
              "C:KEYDOWN C:CHAR C:KEYUP");
    SetFocus(nullptr);
    Log().clear();
    hl::TapKey('x');
    Pump();
    EXPECT_EQ(Trace({{w, "W"}, {child, "C"}}, {WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP}),
              "W:SYSKEYDOWN W:SYSCHAR W:SYSKEYUP");
}

TEST_F(WindowTest, AsyncStateIsPhysicalWhileKeyStateFollowsRetrieval) {
    HWND w = MakeTop(0, 0, 100, 100);
    Pump();
    hl::PressKey(kShiftL);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // not retrieved yet
    Pump();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_GE(GetKeyState(VK_RSHIFT), 0);
    hl::ReleaseKey(kShiftL);
    Pump();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    (void)w;
}

// Alt+Tab: the Alt press reaches the program, the Tab and the Alt release go to the window manager and
// the program it switches to. When the keyboard is gone no key of it is held any more, and when it comes
// back Escape is plain Escape.
TEST_F(WindowTest, AltTabAwayAndBackLeavesNoModifierHeld) {
    HWND w = MakeTop(0, 0, 100, 100);
    HWND other = MakeTop(200, 0, 100, 100);
    SetActiveWindow(w);
    Pump();
    hl::PressKey(kAltL);
    Pump();
    ASSERT_LT(GetKeyState(VK_MENU), 0);
    hl::KeyboardToAnotherProgram();
    Pump();
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    EXPECT_GE(GetKeyState(VK_LMENU), 0);
    EXPECT_GE(GetAsyncKeyState(VK_MENU), 0);

    hl::KeyboardGivenTo(w);
    Pump();
    EXPECT_EQ(GetActiveWindow(), w);
    Log().clear();
    hl::TapKey(0xff1b);
    Pump();
    EXPECT_EQ(Trace({{w, "W"}}, {WM_KEYDOWN, WM_SYSKEYDOWN}), "W:KEYDOWN");
    (void)other;
}

// Whatever the program believed was held, each key and pointer message carries the modifiers its
// event had: the key state a handler reads is that of the event it handles.
struct ModifierCase {
    const char* name;
    std::function<void()> input;
    UINT message;
    bool altHeld;  // the event's own Alt
};

class ModifierTest : public WindowTest, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(ModifierTest, TheMessageSeesTheModifiersOfItsOwnEvent) {
    const ModifierCase& k = GetParam();
    HWND w = MakeTop(0, 0, 100, 100);
    Pump();
    hl::MovePointer(50, 50);
    Pump();
    // A key state that says Alt and Shift are down, as after Alt+Shift pressed and released elsewhere.
    BYTE keys[256];
    GetKeyboardState(keys);
    for (int vk : {VK_MENU, VK_LMENU, VK_SHIFT, VK_LSHIFT}) keys[vk] |= 0x80;
    SetKeyboardState(keys);
    std::vector<std::pair<bool, bool>> seen;  // (Alt, Shift) while the message is handled
    Handlers()[w] = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == k.message) seen.emplace_back(GetKeyState(VK_MENU) < 0, GetKeyState(VK_SHIFT) < 0);
        return false;
    };
    k.input();
    Pump();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(k.altHeld, false));
    if (k.altHeld) hl::ReleaseKey(kAltL);
    Pump();
}

INSTANTIATE_TEST_SUITE_P(Events, ModifierTest,
                         ::testing::Values(ModifierCase{"Key", [] { hl::TapKey(0xff1b); }, WM_KEYDOWN, false},
                                           ModifierCase{"Click", [] { hl::Click(40, 40); }, WM_LBUTTONDOWN, false},
                                           ModifierCase{"Move", [] { hl::MovePointer(60, 60); }, WM_MOUSEMOVE, false},
                                           ModifierCase{"Wheel", [] { hl::Wheel(-120); }, WM_MOUSEWHEEL, false},
                                           ModifierCase{"ClickWithAlt",
                                                        [] {
                                                            hl::PressKey(kAltL);
                                                            hl::Click(40, 40);
                                                        },
                                                        WM_LBUTTONDOWN, true}),
                         [](const ::testing::TestParamInfo<ModifierCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WindowTest, APostedCaptionPressMovesTheWindowWithThePointer) {
    HWND w = MakeTop(100, 100, 200, 150);
    Handlers()[w] = [](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT*) {
        if (m == WM_LBUTTONDOWN) {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(h, &p);
            PostMessageW(h, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
        }
        return false;
    };
    Pump();
    Log().clear();
    hl::MovePointer(110, 110);
    hl::PressButton(1);
    hl::MovePointer(130, 120);
    hl::MovePointer(160, 140);
    hl::ReleaseButton(1);
    Pump();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{150, 130, 350, 280}));
    EXPECT_EQ(Trace({{w, "W"}}, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_LBUTTONUP}), "W:ENTERSIZEMOVE W:EXITSIZEMOVE");
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

// A window manager that moves or sizes a window (its own keys, its placement at map time) is followed:
// the window learns its new place and size as if it had set them, and a click there reaches it at the
// right client point.
TEST_F(WindowTest, APlacementFromOutsideMovesTheWindowAndItsClicks) {
    HWND w = MakeTop(700, 300, 200, 150, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    HWND other = MakeTop(100, 100, 200, 150);
    Pump();
    Log().clear();
    hl::PlaceWindowFromOutside(w, RECT{900, 500, 1100, 650});
    Pump();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{900, 500, 1100, 650}));
    EXPECT_EQ(Trace({{w, "W"}}, {WM_MOVE, WM_SIZE}), "W:MOVE");
    for (const Received& m : Log()) {
        if (m.hwnd == w && m.msg == WM_MOVE) EXPECT_EQ(m.lParam, MAKELPARAM(900, 500));
    }

    Log().clear();
    hl::Click(910, 520);
    Pump();
    std::vector<LPARAM> presses;
    for (const Received& m : Log()) {
        if (m.hwnd == w && m.msg == WM_LBUTTONDOWN) presses.push_back(m.lParam);
    }
    EXPECT_EQ(presses, std::vector<LPARAM>{MAKELPARAM(10, 20)});

    // A new size comes with WM_SIZE; an echo of the window's own place changes nothing.
    Log().clear();
    hl::PlaceWindowFromOutside(w, RECT{900, 500, 1200, 700});
    hl::PlaceWindowFromOutside(w, RECT{900, 500, 1200, 700});
    Pump();
    EXPECT_EQ(Trace({{w, "W"}}, {WM_MOVE, WM_SIZE}), "W:SIZE");
    GetClientRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 0, 300, 200}));
    GetWindowRect(other, &r);
    EXPECT_EQ(r, (RECT{100, 100, 300, 250}));
}

TEST_F(WindowTest, ABorderPressResizesWithinTheTrackLimits) {
    HWND w = MakeTop(100, 100, 200, 150, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    Handlers()[w] = [](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
        if (m == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{120, 100};
            return true;
        }
        if (m == WM_LBUTTONDOWN) {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(h, &p);
            PostMessageW(h, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(p.x, p.y));
        }
        (void)r;
        return false;
    };
    Pump();
    Log().clear();
    hl::MovePointer(299, 249);
    hl::PressButton(1);
    hl::MovePointer(349, 269);
    hl::MovePointer(100, 100);  // far past the minimum
    hl::ReleaseButton(1);
    Pump();
    std::vector<std::pair<int, int>> sizes;
    for (const Received& r : Log()) {
        if (r.msg == WM_SIZE) sizes.emplace_back(LOWORD(r.lParam), HIWORD(r.lParam));
    }
    // Moves queued one after another arrive as the latest one.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{120, 100}}));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{100, 100, 220, 200}));
}

TEST_F(WindowTest, CaptionDoubleClickMaximisesAndRestores) {
    HWND w = MakeTop(100, 100, 200, 150, WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX);
    SendMessageW(w, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_TRUE(IsZoomed(w));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 0, 1920, 1040}));  // the work area
    SendMessageW(w, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_FALSE(IsZoomed(w));
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{100, 100, 300, 250}));
}

}  // namespace

#include "platform/ToolTipCtrl.h"

namespace {

// A window with a tooltip whose owner relays the moves, as a dialog does.
class TooltipTest : public WindowTest {
protected:
    void Open(RECT r) {
        window_ = MakeTop(r.left, r.top, r.right - r.left, r.bottom - r.top);
        owner_ = CWnd::FromHandle(window_);
        ASSERT_TRUE(tip_.Create(owner_));
    }
    // The pointer at a screen point, and the message there relayed to the tooltip.
    void Relay(UINT msg, int x, int y) {
        hl::MovePointer(x, y);
        Pump();
        POINT client{x, y};
        ScreenToClient(window_, &client);
        MSG m{window_, msg, 0, MAKELPARAM(client.x, client.y), 0, POINT{}};
        tip_.RelayEvent(&m);
    }
    // The tip shows `text` once the initial delay is over, not a moment before.
    void ExpectShownAfterTheDelay(const std::u16string& text) {
        clock_.AdvanceMs(499);
        Pump();
        EXPECT_FALSE(hl::CurrentTooltip().visible);
        clock_.AdvanceMs(1);
        Pump();
        EXPECT_TRUE(hl::CurrentTooltip().visible);
        EXPECT_EQ(hl::CurrentTooltip().text, text);
    }

    HWND window_ = nullptr;
    CWnd* owner_ = nullptr;
    CToolTipCtrl tip_;
};

TEST_F(TooltipTest, TheTooltipShowsAfterTheInitialDelayAndHidesOnLeaveAndPress) {
    Open(RECT{100, 100, 400, 300});
    RECT tool{10, 10, 110, 40};
    ASSERT_TRUE(tip_.AddTool(owner_, u"最大化", &tool, 1));
    tip_.SetMaxTipWidth(200);
    Relay(WM_MOUSEMOVE, 120, 120);
    ExpectShownAfterTheDelay(u"最大化");
    EXPECT_EQ(platform::TooltipTextShown(tip_.m_hWnd), u"最大化");
    Relay(WM_MOUSEMOVE, 300, 200);  // out of the tool
    EXPECT_FALSE(hl::CurrentTooltip().visible);
    Relay(WM_MOUSEMOVE, 130, 120);
    Relay(WM_LBUTTONDOWN, 130, 120);  // a press hides it until the pointer leaves the tool
    clock_.AdvanceMs(1000);
    Pump();
    EXPECT_FALSE(hl::CurrentTooltip().visible);
    tip_.DelTool(owner_, 1);
    EXPECT_EQ(tip_.GetToolCount(), 0);
}

// A dialog adds the tool of a control while it handles the move into it, after that move was relayed:
// the tip shows one initial delay later, with no further move.
TEST_F(TooltipTest, AToolAddedUnderThePointerShowsAfterOneDelay) {
    Open(RECT{100, 100, 400, 300});
    Relay(WM_MOUSEMOVE, 130, 130);
    RECT tool{10, 10, 110, 40};
    ASSERT_TRUE(tip_.AddTool(owner_, u"最小化", &tool, 1));
    ExpectShownAfterTheDelay(u"最小化");
}

// Where the tip shows and how its text is laid out: within the work area of the pointer's monitor
// (1920 x 1040 here), on one line while the text is short whatever width was asked, wrapped at a
// reader's width when it is long.
struct TipCase {
    const char* name;
    RECT window;  // the tool is the whole window
    POINT pointer;
    std::u16string text;
    int askedWidth;  // TTM_SETMAXTIPWIDTH, -1 for none
    int wrapWidth;   // expected, -1 for one line
};

class TooltipPlacementTest : public TooltipTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(TooltipPlacementTest, TheTipStaysOnTheWorkAreaInOneLineWhenItFits) {
    const TipCase& k = GetParam();
    Open(k.window);
    tip_.SetMaxTipWidth(k.askedWidth);
    ASSERT_TRUE(tip_.AddTool(owner_, k.text.c_str(), nullptr, 1));
    Relay(WM_MOUSEMOVE, k.pointer.x, k.pointer.y);
    clock_.AdvanceMs(500);
    Pump();
    hl::Tooltip shown = hl::CurrentTooltip();
    ASSERT_TRUE(shown.visible);
    EXPECT_EQ(shown.wrapWidth, k.wrapWidth);
    EXPECT_GT(shown.size.cx, 0);
    EXPECT_GE(shown.screen.x, 0);
    EXPECT_GE(shown.screen.y, 0);
    EXPECT_LE(shown.screen.x + shown.size.cx, 1920);
    EXPECT_LE(shown.screen.y + shown.size.cy, 1040);
    if (k.wrapWidth > 0) {
        EXPECT_LE(shown.size.cx, k.wrapWidth);
    }
    // Below the pointer where there is room, else above it.
    if (k.pointer.y < 900) {
        EXPECT_GT(shown.screen.y, k.pointer.y);
    } else {
        EXPECT_LT(shown.screen.y + shown.size.cy, k.pointer.y);
    }
}

const std::u16string kLongTip =
    u"這是一段很長的說明文字，說明這個按鈕在交易時段之外按下時會發生的事情，以及它在收盤後的用途與限制，"
    u"還有它在盤中按下時會怎樣改變畫面上的報價與下單區域。";

INSTANTIATE_TEST_SUITE_P(
    Tips, TooltipPlacementTest,
    ::testing::Values(
        TipCase{"ShortAtTheMiddle", RECT{500, 400, 700, 500}, POINT{600, 450}, u"最小化", -1, -1},
        TipCase{"ShortInANarrowControl", RECT{500, 400, 528, 428}, POINT{510, 410}, u"最小化", 28, -1},
        TipCase{"CloseButtonAtTheRightEdge", RECT{1892, 6, 1920, 34}, POINT{1915, 20}, u"關閉視窗", -1, -1},
        TipCase{"AtTheBottomOfTheWorkArea", RECT{500, 1000, 700, 1040}, POINT{600, 1035}, u"最大化", -1, -1},
        TipCase{"LongWrapsAtAReadersWidth", RECT{1700, 500, 1920, 600}, POINT{1900, 550}, kLongTip, -1, 400},
        TipCase{"LongInANarrowControlWrapsAtTheLeastWidth", RECT{100, 500, 130, 530}, POINT{110, 510}, kLongTip, 30,
                200}),
    [](const ::testing::TestParamInfo<TipCase>& info) { return std::string(info.param.name); });

}  // namespace
