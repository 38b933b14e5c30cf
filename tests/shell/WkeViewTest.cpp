// The wke web view control without a display, over a recording engine: "file://" addresses, the keys
// a user types and what reaches the page (characters from the keyboard's translation, once;
// navigation and editing keys as keys only), Enter and Escape only with the dialog's focus, the
// engine's page events as the control's messages, creation at the first placement, the engine's
// frame copied into the window, the page sized to the control, and a view that takes no input still
// painting (the dialog's timers run) and following its placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "platform/Format.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Wke.h"
#include "shell/AppControls.h"
#include "shell/WkeView.h"
#include "tests/shell/ShellTestSupport.h"

// Completes the type behind the wkeWebView handle, so the tests can hold an engine view and look
// inside it. The callbacks the control registers are kept here, and a test raises a page event by
// calling the stored pointer itself, with no engine running.
struct _tagWkeWebView {
    wkeTitleChangedCallback title = nullptr;
    wkeURLChangedCallback url = nullptr;
    wkeNavigationCallback navigation = nullptr;
    wkeDocumentReadyCallback ready = nullptr;
    wkeLoadingFinishCallback finished = nullptr;
    wkePaintUpdatedCallback paintUpdated = nullptr;
    // Only the title registration stores its parameter; the other registrations ignore theirs.
    // Tests that pass page->param to the url, navigation, ready or finished callback therefore
    // rely on the control registering the same pointer for each.
    void* param = nullptr;
    // Starts true so that a new view has a frame waiting; wkePaint2 clears it, and a test sets it
    // again to play a page that changed.
    bool dirty = true;
    int width = 0;  // the size the engine was last given
    int height = 0;
};

namespace {

// The engine calls in the order they came. The lambdas of RecordingEngine capture nothing, so what
// they record lives here or in the view. It outlasts a test, which is why SetUp clears it and
// tests clear it again just before the step they check.
std::vector<std::string> g_calls;
// Engine views alive now: up by one on create, down by one on destroy. TearDown expects zero, so a
// view that is leaked or destroyed twice fails the test.
int g_views = 0;

std::string Utf8(const char16_t* text) { return CString(text).ToUtf8(); }
// Casts without copying, and the recording wkeGetStringW casts back the same way. The text must
// outlive the callback it is passed to, as the string literals used here do.
wkeString Str(const char16_t* text) { return reinterpret_cast<wkeString>(text); }

// Fills in the engine functions the tests need; entries not assigned here keep whatever
// WkeFunctions gives them by default. Loads, input and paints are logged as short text lines,
// while resize and dirty state are kept in the view for tests to read directly.
WkeFunctions RecordingEngine() {
    WkeFunctions f;
    f.wkeCreateWebView = [] {
        ++g_views;
        g_calls.push_back("create");
        return new _tagWkeWebView;
    };
    f.wkeDestroyWebView = [](wkeWebView view) {
        --g_views;
        delete view;
    };
    f.wkeOnTitleChanged = [](wkeWebView v, wkeTitleChangedCallback c, void* p) { v->title = c, v->param = p; };
    f.wkeOnURLChanged = [](wkeWebView v, wkeURLChangedCallback c, void*) { v->url = c; };
    f.wkeOnNavigation = [](wkeWebView v, wkeNavigationCallback c, void*) { v->navigation = c; };
    f.wkeOnDocumentReady = [](wkeWebView v, wkeDocumentReadyCallback c, void*) { v->ready = c; };
    f.wkeOnLoadingFinish = [](wkeWebView v, wkeLoadingFinishCallback c, void*) { v->finished = c; };
    f.wkeOnPaintUpdated = [](wkeWebView v, wkePaintUpdatedCallback c, void*) { v->paintUpdated = c; };
    f.wkeLoadURLW = [](wkeWebView, const char16_t* url) { g_calls.push_back("url " + Utf8(url)); };
    f.wkeLoadFileW = [](wkeWebView, const char16_t* path) { g_calls.push_back("file " + Utf8(path)); };
    f.wkeLoadHTMLW = [](wkeWebView, const char16_t* html) { g_calls.push_back("html " + Utf8(html)); };
    // The key code is logged as two hex digits, so the A key (0x41) gives "down 41". The repeat
    // and system-key arguments are dropped, so these tests cannot tell a repeated key from a first
    // press.
    f.wkeFireKeyDownEvent = [](wkeWebView, unsigned key, unsigned, bool) {
        g_calls.push_back(FormatNarrowArgs("down %02x", key));
        return true;
    };
    f.wkeFireKeyUpEvent = [](wkeWebView, unsigned key, unsigned, bool) {
        g_calls.push_back(FormatNarrowArgs("up %02x", key));
        return true;
    };
    f.wkeFireKeyPressEvent = [](wkeWebView, unsigned ch, unsigned, bool) {
        char16_t text[2] = {static_cast<char16_t>(ch), 0};
        // Control characters are logged by decimal number to stay readable: Enter gives "char
        // #13", while 'a' gives "char a". The value is narrowed to one UTF-16 unit, which is
        // enough for the characters typed here.
        g_calls.push_back(ch < 0x20 ? FormatNarrowArgs("char #%d", ch) : "char " + Utf8(text));
        return true;
    };
    f.wkeFireMouseEvent = [](wkeWebView, unsigned message, int x, int y, unsigned flags) {
        g_calls.push_back(FormatNarrowArgs("mouse %x %d,%d %x", message, x, y, flags));
        return true;
    };
    f.wkeGetStringW = [](wkeString s) { return reinterpret_cast<const char16_t*>(s); };
    // Records the size without marking the page dirty, so a resize alone does not make wkeIsDirty
    // report something new.
    f.wkeResize = [](wkeWebView v, int width, int height) { v->width = width, v->height = height; };
    f.wkeSetDirty = [](wkeWebView v, bool dirty) { v->dirty = dirty; };
    f.wkeIsDirty = [](wkeWebView v) { return v->dirty; };
    f.wkePaint2 = [](wkeWebView v, void* bits, int) {
        // A page of one colour, as opaque pixels of a 32-bit DIB (0xAARRGGBB).
        auto* pixels = static_cast<uint32_t*>(bits);
        // Only the first pixel is written, so a test may check that one and no other. The buffer
        // must hold at least one 32-bit pixel, and the last argument is ignored.
        pixels[0] = 0xFF2060C0;
        // Painting uses up the change. Without this line the view would find the page dirty at
        // every tick, and the animation test could not show that a second tick draws nothing.
        v->dirty = false;
        g_calls.push_back("paint");
    };
    return f;
}

// What the dialog's handler heard from the control: message 14 with the event and its text.
class WebViewEvents : public CDuiHandler {
public:
    // The event number in wParam decides how lParam is read: an allocated record, a frame handle
    // or plain UTF-16 text. Each event becomes one line, such as "101 " followed by the title, so
    // a test can compare the whole sequence at once.
    LRESULT OnDuiMessage(UINT, CString, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg != DUI_MSG_WEB_VIEW_EVENT) return 0;
        std::string text;
        if (wParam == DUI_WEB_VIEW_LOADING_FINISHED) {
            auto* record = reinterpret_cast<DuiWebViewLoadResult*>(lParam);
            text = Utf8(record->url) + " " + std::to_string(record->result) + " " + Utf8(record->failedReason);
            // A handler that takes the finished event owns the record and must release it with
            // std::free. The strings are copied into text first, because the record cannot be read
            // afterwards.
            std::free(record);
        } else if (wParam == DUI_WEB_VIEW_DOCUMENT_READY) {
            // The value here is a handle, not text, so it is only tested for null and never read
            // through.
            text = lParam ? "frame" : "none";
        } else {
            text = Utf8(reinterpret_cast<const char16_t*>(lParam));
        }
        heard.push_back(std::to_string(wParam) + " " + text);
        return 0;
    }
    std::vector<std::string> heard;
};

// Sets up a started system, a dialog whose handler is events_, and the recording engine in place
// of a real one. The engine table is a member because the platform is given its address; it has to
// stay alive until TearDown takes it out again.
class WkeViewTest : public ShellProgramTest {
protected:
    void SetUp() override {
        ShellProgramTest::SetUp();
        g_calls.clear();
        engine_ = RecordingEngine();
        // Comes before any control is made, so that every view of the test is created through the
        // recording functions.
        platform::SetWkeFunctionsForTesting(&engine_);
        DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
        RegisterAppControlTypes(*DuiSystem::Instance());
        dialog_ = DuiSystem::CreateDuiDialog(u"dlg_msgbox", nullptr, CString(), FALSE, 0, 1);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use dialog_
        // without checking it again.
        ASSERT_NE(dialog_, nullptr);
        dialog_->SetDuiHandler(&events_);
    }
    void TearDown() override {
        // The view goes first, while the recording engine is still installed, so that destroying
        // its engine view reaches wkeDestroyWebView and is counted. Removing the engine before
        // this would leave the final count meaningless.
        view_.reset();
        ShellProgramTest::TearDown();
        platform::SetWkeFunctionsForTesting(nullptr);
        EXPECT_EQ(g_views, 0);
    }
    // A "wkeview" of the dialog made by the factory with its attributes, then placed.
    CDuiWkeView* MakeView(std::vector<std::pair<const char16_t*, const char16_t*>> attributes, bool place = true) {
        std::unique_ptr<CControlBase> control =
            DuiSystem::CreateControlByName(u"wkeview", dialog_->GetSafeHwnd(), dialog_);
        // The new control is made before this reset destroys the previous one, so a test that
        // calls MakeView twice has both for a moment.
        view_.reset(dynamic_cast<CDuiWkeView*>(control.release()));
        EXPECT_NE(view_, nullptr);
        for (auto [name, value] : attributes) view_->SetAttribute(name, value, TRUE);
        // A control of 300 by 200 at (20, 30); the click test relies on these numbers.
        if (place) view_->SetRect(CRect(20, 30, 320, 230));
        return view_.get();
    }
    // Runs until the queue is empty, including messages posted while others are handled.
    // TranslateMessage is needed because it turns a key-down into the character message the page
    // is to receive.
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    WkeFunctions engine_;
    CDlgBase* dialog_ = nullptr;
    WebViewEvents events_;
    std::unique_ptr<CDuiWkeView> view_;
};

TEST_F(WkeViewTest, FileAddressesAreFilesOfTheProgramFolderUnlessTheyNameADrive) {
    CDuiWkeView* view = MakeView({{u"url", u"file://SYS\\WEB\\index.html"}});
    const std::string folder = DuiSystem::GetPlatPath().ToUtf8();
    struct Case {
        const char16_t* url;
        std::string call;
    } cases[] = {
        {u"file://SYS\\WEB\\index.html", "file " + folder + "SYS\\WEB\\index.html"},
        {u"file://help.html", "file " + folder + "help.html"},
        {u"file://C:\\web\\page.html", "file C:\\web\\page.html"},
        {u"file://", "file " + folder},
        {u"https://127.0.0.1:8443/web/index.html", "url https://127.0.0.1:8443/web/index.html"},
        {u"FILE://x.html", "url FILE://x.html"},
    };
    // The "url" attribute was loaded when the view was made.
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], "create");
    EXPECT_EQ(g_calls[1], cases[0].call);
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.url).ToUtf8());
        g_calls.clear();
        view->LoadURL(c.url);
        ASSERT_FALSE(g_calls.empty());
        // Only the first call is compared, so anything the view does after starting the load does
        // not matter here.
        EXPECT_EQ(g_calls.front(), c.call);
    }
}

TEST_F(WkeViewTest, TypedKeysReachThePageOnceAndNavigationKeysTypeNothing) {
    CDuiWkeView* view = MakeView({{u"html", u"<input>"}});
    HWND child = view->GetNativeHWnd();
    ASSERT_TRUE(::IsWindow(child));
    dialog_->ShowWindow(SW_SHOW);
    ::SetFocus(child);
    Pump();
    EXPECT_TRUE(view->IsFocusControl());
    constexpr unsigned kShift = 0xffe1, kCapsLock = 0xffe5;
    // keyval is the key's value with the held keys applied, and unshifted its value without them,
    // or 0 where the row gives none. The page must get the code of the key, not of the character:
    // Shift+2 types "@" but is logged as "down 32", the code of the 2 key.
    struct Case {
        const char* name;
        std::vector<unsigned> held;  // key values held around the key
        unsigned keyval, unshifted;
        char32_t character;
        std::vector<std::string> page;
    } cases[] = {
        {"a", {}, 'a', 'a', U'a', {"down 41", "char a", "up 41"}},
        {"Shift+2", {kShift}, '@', '2', U'@', {"down 32", "char @", "up 32"}},
        {"Shift+a", {kShift}, 'A', 'a', U'A', {"down 41", "char A", "up 41"}},
        {"Left", {}, 0xff51, 0, 0, {"down 25", "up 25"}},
        {"Up", {}, 0xff52, 0, 0, {"down 26", "up 26"}},
        {"Right", {}, 0xff53, 0, 0, {"down 27", "up 27"}},
        {"Down", {}, 0xff54, 0, 0, {"down 28", "up 28"}},
        {"Home", {}, 0xff50, 0, 0, {"down 24", "up 24"}},
        {"End", {}, 0xff57, 0, 0, {"down 23", "up 23"}},
        {"Page Up", {}, 0xff55, 0, 0, {"down 21", "up 21"}},
        {"Insert", {}, 0xff63, 0, 0, {"down 2d", "up 2d"}},
        {"Delete", {}, 0xffff, 0, 0, {"down 2e", "up 2e"}},
        {"Shift+Delete", {kShift}, 0xffff, 0, 0, {"down 2e", "up 2e"}},
        {"F5", {}, 0xffc2, 0, 0, {"down 74", "up 74"}},
        {"Enter", {}, 0xff0d, 0, U'\r', {"down 0d", "char #13", "up 0d"}},
        {"Backspace", {}, 0xff08, 0, 8, {"down 08", "char #8", "up 08"}},
        {"keypad 7", {}, 0xffb7, 0, U'7', {"down 67", "char 7", "up 67"}},
        {"Chinese", {}, 0x1008fd8, 0, U'臺', {"char 臺"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned held : c.held) platform::headless::PressKey(held);
        Pump();
        // Cleared after the held keys have been handled, so that Shift's own key-down does not
        // appear in the row's result.
        g_calls.clear();
        platform::headless::PressKey(c.keyval, c.unshifted, c.character);
        // Handling the press before the release is sent keeps the expected order: down, character,
        // up.
        Pump();
        platform::headless::ReleaseKey(c.keyval, c.unshifted);
        Pump();
        std::vector<std::string> page;
        for (const std::string& call : g_calls) {
            // Drops paints, which may fall between the keys because the dialog is shown, and
            // entries with key code e7, so that a character typed without an ordinary key, as in
            // the "Chinese" row, leaves just its "char" line. rfind with position 0 is a test for
            // the prefix.
            if (call != "paint" && call.rfind("down e7", 0) != 0 && call.rfind("up e7", 0) != 0) page.push_back(call);
        }
        EXPECT_EQ(page, c.page);
        for (unsigned held : c.held) platform::headless::ReleaseKey(held);
        Pump();
    }
    // Caps Lock on: the A key types "A".
    platform::headless::TapKey(kCapsLock);
    Pump();
    g_calls.clear();
    platform::headless::PressKey('A', 'a', U'A');
    Pump();
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "char A"), g_calls.end());
    platform::headless::ReleaseKey('A', 'a');
    // The second tap switches Caps Lock off again, so the keyboard state is left as it was found.
    platform::headless::TapKey(kCapsLock);
    Pump();
}

// The return value tells whether the page took the key. Enter is refused without the focus, and
// Ctrl+Enter and Tab are refused even with it, leaving the log empty. Accepted keys arrive as
// characters only: 13 for Enter and 27 for Escape, with no key-down or key-up.
TEST_F(WkeViewTest, EnterAndEscapeFromTheDialogReachThePageOnlyWithTheFocus) {
    CDuiWkeView* view = MakeView({});
    g_calls.clear();
    EXPECT_FALSE(view->OnControlKeyDown(VK_RETURN, 1, 0));
    dialog_->SetFocusControl(view);
    EXPECT_FALSE(view->OnControlKeyDown(VK_RETURN, 1, 0x11));  // with Ctrl
    EXPECT_FALSE(view->OnControlKeyDown(VK_TAB, 1, 0));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(view->OnControlKeyDown(VK_RETURN, 1, 0));
    EXPECT_TRUE(view->OnControlKeyDown(VK_ESCAPE, 1, 0));
    std::erase(g_calls, "paint");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"char #13", "char #27"}));
}

// Calls the registered callbacks as the engine would and compares what the dialog's handler heard.
// Nothing is pumped in between, so the messages must reach the handler directly and in the order
// of the events.
TEST_F(WkeViewTest, PageEventsBecomeTheControlsMessages) {
    CDuiWkeView* view = MakeView({});
    wkeWebView page = view->GetWebView();
    ASSERT_NE(page, nullptr);
    page->url(page, page->param, Str(u"https://127.0.0.1/web/index.html"));
    page->title(page, page->param, Str(u"雲杉七星 公告"));
    // The navigation callback's result answers the engine: true lets the page follow the link.
    EXPECT_TRUE(
        page->navigation(page, page->param, WKE_NAVIGATION_TYPE_LINKCLICK, Str(u"https://127.0.0.1/web/next.html")));
    page->ready(page, page->param, reinterpret_cast<wkeWebFrameHandle>(page));
    page->finished(page, page->param, Str(u"https://127.0.0.1/web/next.html"), WKE_LOADING_FAILED, Str(u"無法連線"));
    EXPECT_EQ(events_.heard, (std::vector<std::string>{
                                 "100 https://127.0.0.1/web/index.html",
                                 "101 雲杉七星 公告",
                                 "104 https://127.0.0.1/web/next.html",
                                 "102 frame",
                                 "103 https://127.0.0.1/web/next.html 1 無法連線",
                             }));
    // The address comes from the URL-changed event; the later navigation to next.html and its
    // failed load do not replace it.
    EXPECT_EQ(view->GetURL(), u"https://127.0.0.1/web/index.html");
}

TEST_F(WkeViewTest, ALoadingRecordThatNoHandlerTakesIsFreedByTheView) {
    // No handler anywhere, an event queued as a task (which carries no record), and a handler whose
    // table has no row for the event: the record of each finished load is the view's to free, as the
    // leak check at the end of the test shows.
    dialog_ = DuiSystem::CreateDuiDialog(u"dlg_msgbox", nullptr, CString(), FALSE, 0, 1);
    ASSERT_NE(dialog_, nullptr);
    ASSERT_EQ(dialog_->GetDuiHandler(), nullptr);
    CDuiHandler unconcerned;
    for (const char* way : {"no handler", "taskmsg", "a handler without a row"}) {
        SCOPED_TRACE(way);
        const bool queued = std::string(way) == "taskmsg";
        if (std::string(way) == "a handler without a row") dialog_->SetDuiHandler(&unconcerned);
        CDuiWkeView* view =
            MakeView(queued ? std::vector<std::pair<const char16_t*, const char16_t*>>{{u"taskmsg", u"1"}}
                            : std::vector<std::pair<const char16_t*, const char16_t*>>{});
        wkeWebView page = view->GetWebView();
        ASSERT_NE(page, nullptr);
        page->finished(page, page->param, Str(u"https://127.0.0.1/web/index.html"), WKE_LOADING_SUCCEEDED, Str(u""));
        // Lets a queued event run while its view still exists; the next pass destroys that view in
        // MakeView.
        Pump();
    }
    // The local handler ends with this test while the dialog may live on, so the dialog is given
    // the fixture's handler back. Nothing may have reached that one.
    dialog_->SetDuiHandler(&events_);
    EXPECT_TRUE(events_.heard.empty());
}

TEST_F(WkeViewTest, TheViewIsMadeOnceAtTheFirstPlacementOrWhenCreationIsNoLongerDelayed) {
    CDuiWkeView* view = MakeView({{u"delaycreate", u"true"}, {u"html", u"<p>x</p>"}}, false);
    EXPECT_EQ(g_views, 0);
    // An empty value is refused for both attributes and leaves the earlier settings alone: the
    // placement below still creates the view and loads the html.
    EXPECT_EQ(view->SetAttribute(u"delaycreate", u"", TRUE), E_FAIL);
    EXPECT_EQ(view->SetAttribute(u"url", u"", TRUE), E_FAIL);
    // The first placement creates the view even though creation is delayed, and the html set
    // earlier is loaded right after it. Ending the delay later and placing again must not create a
    // second one.
    view->SetRect(CRect(0, 0, 100, 100));
    EXPECT_EQ(g_views, 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "html <p>x</p>"}));
    view->SetAttribute(u"delaycreate", u"false", FALSE);
    view->SetRect(CRect(0, 0, 200, 100));
    EXPECT_EQ(g_views, 1);

    MakeView({{u"delaycreate", u"true"}}, false);
    // Zero shows two things: the first view was destroyed when MakeView replaced it, and the new
    // one has not been created yet.
    EXPECT_EQ(g_views, 0);
    // Ending the delay creates the view at once, with no placement at all.
    EXPECT_EQ(view_->SetAttribute(u"delaycreate", u"false", FALSE), FALSE);
    EXPECT_EQ(g_views, 1);
    EXPECT_TRUE(view_->IsCreated());
}

TEST_F(WkeViewTest, AViewThatTakesNoInputStillPaintsSoTheDialogsTimersRun) {
    CDuiWkeView* view = MakeView({{u"response", u"0"}});
    HWND child = view->GetNativeHWnd();
    ASSERT_TRUE(::IsWindow(child));
    dialog_->ShowWindow(SW_SHOW);
    ::InvalidateRect(child, nullptr, TRUE);
    constexpr UINT_PTR kTimer = 77;
    ASSERT_NE(::SetTimer(dialog_->GetSafeHwnd(), kTimer, 10, nullptr), 0u);
    // Moves the test clock past the timer's 10 ms, so the timer is already due when the loop
    // starts and only endless painting could hold it back.
    clock_.AdvanceMs(20);
    // Paints come before timers: a paint that leaves the window invalid would come again for ever.
    int paints = 0, timers = 0;
    MSG msg;
    // The limit of 1000 messages turns a window that never stops painting into a failed check
    // instead of a test that hangs. The loop ends at the first tick of the timer.
    for (int i = 0; i < 1000 && timers == 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_PAINT && msg.hwnd == child) ++paints;
        if (msg.message == WM_TIMER && msg.hwnd == dialog_->GetSafeHwnd() && msg.wParam == kTimer) ++timers;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    ::KillTimer(dialog_->GetSafeHwnd(), kTimer);
    EXPECT_EQ(timers, 1) << paints << " paints of the view";
    EXPECT_LE(paints, 1);
    // Input still does not reach the page.
    g_calls.clear();
    ::SendMessage(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 25));
    ::SendMessage(child, WM_KEYDOWN, 'A', 1);
    // Only mouse and key-down entries count as input; a paint may still be logged.
    EXPECT_TRUE(std::none_of(g_calls.begin(), g_calls.end(), [](const std::string& call) {
        return call.rfind("mouse", 0) == 0 || call.rfind("down", 0) == 0;
    }));
}

// The page follows the control's placement whether the view takes input or not: the engine and the
// frame buffer get the control's size at the first placement and at every one after it.
TEST_F(WkeViewTest, ThePageTakesTheControlsSizeWhetherItTakesInputOrNot) {
    for (const char16_t* response : {u"1", u"0"}) {
        SCOPED_TRACE(CString(response).ToUtf8());
        CDuiWkeView* view = MakeView({{u"response", response}});
        wkeWebView page = view->GetWebView();
        ASSERT_NE(page, nullptr);
        // The first rectangle repeats the placement MakeView made, and the second moves the
        // control and shrinks it to 100 by 50, so both an unchanged and a changed size are
        // checked.
        for (const CRect& rc : {CRect(20, 30, 320, 230), CRect(40, 50, 140, 100)}) {
            view->SetRect(rc);
            RECT client{};
            ::GetClientRect(view->GetNativeHWnd(), &client);
            EXPECT_EQ(client.right, rc.Width());
            EXPECT_EQ(client.bottom, rc.Height());
            EXPECT_EQ(page->width, rc.Width());
            EXPECT_EQ(page->height, rc.Height());
            EXPECT_EQ(view->GetRender().GetWidth(), rc.Width());
            EXPECT_EQ(view->GetRender().GetHeight(), rc.Height());
        }
    }
}

// The view asks its window for the animation tick only while it has something new to draw: once it
// is made, and each time the page reports a change; the tick renders the page and lets go.
TEST_F(WkeViewTest, TheAnimationTickRunsOnlyWhileThePageHasSomethingNew) {
    CDuiWkeView* view = MakeView({});
    wkeWebView page = view->GetWebView();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->paintUpdated, nullptr);
    EXPECT_TRUE(view->IsAnimating());
    page->dirty = true;
    g_calls.clear();
    // The tick is called directly, so the test needs neither a timer nor a running clock.
    view->OnControlTimer();
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "paint"), 1);
    EXPECT_FALSE(view->IsAnimating());
    g_calls.clear();
    view->OnControlTimer();
    EXPECT_TRUE(g_calls.empty()) << "nothing new: nothing drawn";

    page->dirty = true;
    // A dirty page alone does not restart the tick; this callback does, and the tick then finds
    // the dirty flag and paints. The view itself is passed as the callback's parameter.
    page->paintUpdated(page, view, nullptr, 0, 0, 10, 10);
    EXPECT_TRUE(view->IsAnimating());
    view->OnControlTimer();
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "paint"), 1);
    EXPECT_FALSE(view->IsAnimating());
}

TEST_F(WkeViewTest, ClicksGoToThePageAndItsFrameIsCopiedIntoTheWindow) {
    CDuiWkeView* view = MakeView({{u"transparent", u"1"}});
    EXPECT_TRUE(view->IsTransparent());
    HWND child = view->GetNativeHWnd();
    RECT rc;
    ::GetClientRect(child, &rc);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 200);
    CDC dc;
    // With the page clean, the paint below can only come from the view having no frame yet, not
    // from a change in the page.
    view->GetWebView()->dirty = false;
    view->DrawControl(dc, CRect(0, 0, 10, 10));  // outside the control: nothing
    EXPECT_EQ(view->GetRender().GetPixels(), nullptr);
    // This area reaches the control at (20, 30), while the one above ends at (10, 10). The frame's
    // pixels appear only now, at the control's full width of 300 rather than the 50 asked for.
    view->DrawControl(dc, CRect(0, 0, 50, 50));
    ASSERT_NE(view->GetRender().GetPixels(), nullptr);
    EXPECT_EQ(static_cast<const uint32_t*>(view->GetRender().GetPixels())[0], 0xFF2060C0u);
    EXPECT_EQ(view->GetRender().GetWidth(), 300);
    g_calls.clear();
    ::SendMessage(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 25));
    ::SendMessage(child, WM_LBUTTONUP, 0, MAKELPARAM(15, 25));
    EXPECT_EQ(::GetFocus(), child);
    // The position is relative to the view's own window, so 15,25 arrives unchanged without the
    // control's offset. 201 is WM_LBUTTONDOWN in hex and the final 1 is MK_LBUTTON. The release is
    // searched for, since other calls may come between the two.
    EXPECT_EQ(g_calls[0], "mouse 201 15,25 1");
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "mouse 202 15,25 0"), g_calls.end());
}

}  // namespace
