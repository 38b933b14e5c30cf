// Shared fixture of the window-core tests: a headless display on a fake clock, and windows whose
// procedure records the messages they receive.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/HeadlessDisplay.h"
#include "platform/WinUser.h"
#include "platform/Windowing.h"

namespace wintest {

// The parameters are kept as plain numbers. Where lParam pointed to a structure, as with
// WM_NCCREATE or WM_WINDOWPOSCHANGING, that structure may be gone once the message has been
// answered, so a test that needs its content has to read it in a handler.
struct Received {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message any recording window receives, in order.
inline std::vector<Received>& Log() {
    // A static inside an inline function is one object for the whole program, so each source file
    // that includes this header shares the same log.
    static std::vector<Received> log;
    return log;
}

// Per-window reactions: a handler returns true when it answered the message (with *result).
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
inline std::map<HWND, Handler>& Handlers() {
    static std::map<HWND, Handler> handlers;
    return handlers;
}

inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Logged before the handler runs: messages sent from inside the handler or the default
    // procedure then follow the message that caused them, and the log shows order of arrival, not
    // of completion.
    Log().push_back(Received{hwnd, msg, wParam, lParam});
    auto it = Handlers().find(hwnd);
    if (it != Handlers().end()) {
        LRESULT result = 0;
        // Called through a copy, because a handler may replace or erase its own entry in
        // Handlers() while it runs, which would destroy the function being executed.
        Handler h = it->second;
        // A handler that returns false has just observed the message: its result is dropped and
        // the default procedure answers.
        if (h(hwnd, msg, wParam, lParam, &result)) return result;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline const char16_t* RecordingClass() { return u"RecordingWindow"; }
inline const char16_t* RecordingClassNoDbl() { return u"RecordingWindowNoDbl"; }

// The two classes differ in CS_DBLCLKS alone. With it the second click of a pair arrives as
// WM_LBUTTONDBLCLK, without it as another WM_LBUTTONDOWN.
inline void RegisterRecordingClasses() {
    WNDCLASSEXW wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &RecordingProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = RecordingClass();
    RegisterClassExW(&wc);
    wc.style = 0;
    wc.lpszClassName = RecordingClassNoDbl();
    RegisterClassExW(&wc);
}

// The messages of `names` that `hwnd` (or any window, when null) received, as text.
inline std::string Name(UINT msg) {
    static const std::map<UINT, const char*> kNames = {
        {WM_CREATE, "CREATE"},
        {WM_DESTROY, "DESTROY"},
        {WM_MOVE, "MOVE"},
        {WM_SIZE, "SIZE"},
        {WM_ACTIVATE, "ACTIVATE"},
        {WM_SETFOCUS, "SETFOCUS"},
        {WM_KILLFOCUS, "KILLFOCUS"},
        {WM_SHOWWINDOW, "SHOWWINDOW"},
        {WM_GETMINMAXINFO, "GETMINMAXINFO"},
        {WM_WINDOWPOSCHANGING, "POSCHANGING"},
        {WM_WINDOWPOSCHANGED, "POSCHANGED"},
        {WM_NCCREATE, "NCCREATE"},
        {WM_NCDESTROY, "NCDESTROY"},
        {WM_NCCALCSIZE, "NCCALCSIZE"},
        {WM_NCACTIVATE, "NCACTIVATE"},
        {WM_MOUSEACTIVATE, "MOUSEACTIVATE"},
        {WM_CAPTURECHANGED, "CAPTURECHANGED"},
        {WM_CLOSE, "CLOSE"},
        {WM_LBUTTONDOWN, "LDOWN"},
        {WM_LBUTTONUP, "LUP"},
        {WM_LBUTTONDBLCLK, "LDBL"},
        {WM_RBUTTONDOWN, "RDOWN"},
        {WM_RBUTTONUP, "RUP"},
        {WM_RBUTTONDBLCLK, "RDBL"},
        {WM_MOUSEMOVE, "MOVEMOUSE"},
        {WM_MOUSELEAVE, "LEAVE"},
        {WM_MOUSEHOVER, "HOVER"},
        {WM_KEYDOWN, "KEYDOWN"},
        {WM_KEYUP, "KEYUP"},
        {WM_CHAR, "CHAR"},
        {WM_SYSKEYDOWN, "SYSKEYDOWN"},
        {WM_SYSKEYUP, "SYSKEYUP"},
        {WM_SYSCHAR, "SYSCHAR"},
        {WM_TIMER, "TIMER"},
        {WM_PAINT, "PAINT"},
        {WM_ENTERSIZEMOVE, "ENTERSIZEMOVE"},
        {WM_EXITSIZEMOVE, "EXITSIZEMOVE"},
        {WM_NCLBUTTONDOWN, "NCLDOWN"},
        {WM_NCLBUTTONDBLCLK, "NCLDBL"},
        {WM_SYSCOMMAND, "SYSCOMMAND"},
        {WM_MOUSEWHEEL, "WHEEL"},
        {WM_INITDIALOG, "INITDIALOG"},
        {WM_ENABLE, "ENABLE"},
        {WM_SETCURSOR, "SETCURSOR"},
        {WM_NCHITTEST, "NCHITTEST"},
    };
    // A message outside the table is shown by its decimal number, so WM_USER (0x0400) comes out as
    // "1024".
    auto it = kNames.find(msg);
    return it == kNames.end() ? std::to_string(msg) : it->second;
}

// "A:SHOWWINDOW B:ACTIVATE ..." for the messages in `keep`, with the windows named by `names`.
inline std::string Trace(const std::map<HWND, std::string>& names, const std::vector<UINT>& keep) {
    std::string out;
    for (const Received& r : Log()) {
        if (std::find(keep.begin(), keep.end(), r.msg) == keep.end()) continue;
        auto n = names.find(r.hwnd);
        // Windows missing from `names` are left out, not reported: with A alone named, SHOWWINDOW
        // to A and ACTIVATE to B give "A:SHOWWINDOW".
        if (n == names.end()) continue;
        if (!out.empty()) out += ' ';
        out += n->second + ":" + Name(r.msg);
    }
    return out;
}

// Dispatches everything that is due now; returns how many messages it dispatched.
inline int Pump() {
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT has already been removed here; it ends the loop without being dispatched or
        // counted.
        if (m.message == WM_QUIT) break;
        // A translated key press posts its character message, which a later turn of this loop
        // fetches and counts too.
        TranslateMessage(&m);
        DispatchMessageW(&m);
        ++n;
    }
    return n;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clock and monitor are set before the window core starts, so its start-up already sees
        // them.
        platform::SetClockForTesting(&clock_);
        platform::headless::SetMonitors({platform::headless::Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}});
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
        RegisterRecordingClasses();
        Log().clear();
        Handlers().clear();
    }
    void TearDown() override {
        // Shutdown comes first, while handlers and clock still exist; anything it logs is cleared
        // below. The clock pointer is reset before clock_ is destroyed with the fixture.
        platform::ShutdownWindowing();
        Handlers().clear();
        Log().clear();
        platform::SetClockForTesting(nullptr);
    }

    HWND MakeTop(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE, DWORD exStyle = 0,
                 HWND owner = nullptr, const char16_t* cls = nullptr) {
        return CreateWindowExW(exStyle, cls ? cls : RecordingClass(), u"", style, x, y, w, h, owner, nullptr, nullptr,
                               nullptr);
    }
    HWND MakeChild(HWND parent, int x, int y, int w, int h, UINT id = 1) {
        // For a WS_CHILD window the menu argument carries the control id, widened to pointer size
        // first.
        return CreateWindowExW(0, RecordingClass(), u"", WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    }

    platform::FakeClock clock_;
};

}  // namespace wintest
