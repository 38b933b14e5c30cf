// The edit class under the headless display: typing, keys, selection, the clipboard, limits,
// password characters, notifications, and the input method (keys it takes, compositions, commits,
// compositions committed when the edit hides, loses the focus or dies).
#include <optional>

#include "platform/Edit.h"
#include "platform/Imm.h"
#include "platform/LayoutText.h"
#include "platform/window/EditText.h"
#include "tests/platform/WindowTestSupport.h"

namespace {

using namespace wintest;
namespace hl = platform::headless;
namespace et = platform::window::edittext;

// Keysyms.
constexpr unsigned kLeft = 0xff51, kRight = 0xff53, kHome = 0xff50, kEnd = 0xff57, kBack = 0xff08, kDelete = 0xffff,
                   kReturn = 0xff0d, kShift = 0xffe1, kControl = 0xffe3, kInsert = 0xff63, kSpace = 0x20;

// What the edit's own window received, through a subclass procedure in front of the class's.
WNDPROC g_editProc = nullptr;
std::vector<Received>& EditLog() {
    static std::vector<Received> log;
    return log;
}
std::u16string g_textAtDestroy;
LRESULT EditSpy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    EditLog().push_back(Received{hwnd, msg, wParam, lParam});
    if (msg == WM_DESTROY) {
        wchar_t buffer[64] = {};
        GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(buffer), 64);
        g_textAtDestroy = reinterpret_cast<const char16_t*>(buffer);
    }
    return CallWindowProcW(g_editProc, hwnd, msg, wParam, lParam);
}

class WindowEditTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        EditLog().clear();
        top_ = MakeTop(100, 100, 400, 200);
        edit_ = MakeEdit(0);
    }
    void TearDown() override {
        hl::SetInputMethod(nullptr);
        WindowTest::TearDown();
    }
    HWND MakeEdit(DWORD style) {
        HWND edit = CreateWindowExW(0, WC_EDIT, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 24, top_,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(7)), nullptr, nullptr);
        g_editProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSpy)));
        SetFocus(edit);
        Pump();
        return edit;
    }
    std::u16string Text(HWND edit = nullptr) {
        wchar_t buffer[256] = {};
        GetWindowTextW(edit ? edit : edit_, reinterpret_cast<LPWSTR>(buffer), 256);
        return reinterpret_cast<const char16_t*>(buffer);
    }
    std::pair<int, int> Sel() {
        DWORD s = 0, e = 0;
        SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        return {static_cast<int>(s), static_cast<int>(e)};
    }
    void Type(const std::string& ascii) {
        for (char ch : ascii) hl::TapKey(static_cast<unsigned char>(ch));
        Pump();
    }
    void Tap(unsigned key) {
        hl::TapKey(key);
        Pump();
    }
    void Chord(unsigned modifier, unsigned key) {
        hl::PressKey(modifier);
        hl::TapKey(key);
        hl::ReleaseKey(modifier);
        Pump();
    }
    // The notification codes the parent received from the edit.
    std::vector<WORD> Notifications() {
        std::vector<WORD> codes;
        for (const Received& r : Log()) {
            if (r.hwnd == top_ && r.msg == WM_COMMAND && reinterpret_cast<HWND>(r.lParam) == edit_) {
                codes.push_back(HIWORD(r.wParam));
            }
        }
        return codes;
    }
    // The key messages the edit received: (message, key).
    std::vector<std::pair<UINT, WPARAM>> Keys() {
        std::vector<std::pair<UINT, WPARAM>> keys;
        for (const Received& r : EditLog()) {
            if (r.msg == WM_KEYDOWN || r.msg == WM_KEYUP || r.msg == WM_CHAR) keys.emplace_back(r.msg, r.wParam);
        }
        return keys;
    }
    hl::NativeEditShown Shown() {
        hl::NativeEditShown shown;
        EXPECT_TRUE(hl::NativeEditOf(edit_, &shown));
        return shown;
    }

    HWND top_ = nullptr;
    HWND edit_ = nullptr;
};

TEST(EditTextTest, StepsWordsLinesAndLimits) {
    std::u16string text = u"ab\r\n\U00020BB7 cd";
    EXPECT_EQ(et::Next(text, 2), 4);  // "\r\n" is one step
    EXPECT_EQ(et::Prev(text, 4), 2);
    EXPECT_EQ(et::Next(text, 4), 6);  // a surrogate pair is one step
    EXPECT_EQ(et::Prev(text, 6), 4);
    EXPECT_EQ(et::Clamp(text, 5), 4);
    EXPECT_EQ(et::Clamp(text, 3), 2);
    EXPECT_EQ(et::WordLeft(u"one two  three", 14), 9);
    EXPECT_EQ(et::WordLeft(u"one two  three", 9), 4);
    EXPECT_EQ(et::WordRight(u"one two  three", 0), 4);
    EXPECT_EQ(et::WordRight(u"one two  three", 4), 9);
    EXPECT_EQ(et::WordAt(u"one two", 5), std::make_pair(4, 7));
    EXPECT_EQ(et::LineOf(text, 8), 1);
    EXPECT_EQ(et::LineCount(text), 2);
    EXPECT_EQ(et::LineStart(text, 8), 4);
    EXPECT_EQ(et::IndexAt(text, 1, 1), 4);  // never inside the pair
    EXPECT_EQ(et::FirstLine(u"12\r\n34"), u"12");
    EXPECT_EQ(et::Fit(u"a\U00020BB7b", 2), u"a");
    EXPECT_EQ(et::Fit(u"ab", 5), u"ab");
    EXPECT_EQ(et::Display(u"a\r\nb\rc", true), u"a\nb\nc");
    EXPECT_EQ(et::ToDisplay(u"a\r\nb", 3, true), 2);
    EXPECT_EQ(et::FromDisplay(u"a\r\nb", 2, true), 3);
}

// The widget shows the marks on one letter bounded as every layout does (a joiner before the 31st in a
// row); the edit's own text and offsets never hold the joiner, and a password widget gets none.
TEST(EditTextTest, TheDisplayBoundsTheMarksOnALetterAndMapsTheOffsetsAroundTheJoiners) {
    const std::u16string marks(31, u'\u0301');
    const std::u16string text = u"x\r\na" + marks + u"\U00020BB7";  // the pair at 35
    const std::u16string joiner(1, platform::kCombiningGraphemeJoiner);
    const std::u16string shown = u"x\na" + marks.substr(0, 30) + joiner + u"\u0301\U00020BB7";
    EXPECT_EQ(et::Display(text, true), shown);
    EXPECT_EQ(et::Display(text, false), u"x\na" + marks + u"\U00020BB7");
    struct Case {
        int index;      // in the text
        int displayed;  // in the shown text
    } cases[] = {{0, 0}, {3, 2}, {4, 3}, {33, 32}, {34, 33}, {35, 35}, {37, 37}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(et::ToDisplay(text, c.index, true), c.displayed);
        EXPECT_EQ(et::FromDisplay(text, c.displayed, true), c.index);
        EXPECT_EQ(et::ToDisplay(text, c.index, false), c.index < 3 ? c.index : c.index - 1);
    }
    // The place after the joiner, as the one before it, is the 31st mark's; one inside a pair leads past it.
    EXPECT_EQ(et::FromDisplay(text, 34, true), 34);
    EXPECT_EQ(et::FromDisplay(text, 36, true), 37);
    EXPECT_EQ(et::FromDisplay(text, 100, true), static_cast<int>(text.size()));

    // A letter under 20,000 accents shows 666 joiners; every offset goes there and back.
    const std::u16string accented = u"a" + std::u16string(20000, u'\u0301');
    const std::u16string display = et::Display(accented, true);
    EXPECT_EQ(display.size(), accented.size() + 666);
    EXPECT_EQ(et::ToDisplay(accented, static_cast<int>(accented.size()), true), static_cast<int>(display.size()));
    for (int i : {0, 1, 30, 31, 32, 9999, 20001})
        EXPECT_EQ(et::FromDisplay(accented, et::ToDisplay(accented, i, true), true), i);
}

TEST_F(WindowEditTest, TypingMovingAndDeletingFollowTheKeys) {
    Type("abc");
    EXPECT_EQ(Text(), u"abc");
    Tap(kLeft);
    Type("x");
    EXPECT_EQ(Text(), u"abxc");
    Chord(kShift, kHome);
    EXPECT_EQ(Sel(), std::make_pair(0, 3));
    Tap(kBack);
    EXPECT_EQ(Text(), u"c");
    Tap(kEnd);
    Tap(kBack);
    Tap(kBack);  // nothing left to delete
    EXPECT_EQ(Text(), u"");
    Type("12");
    Tap(kHome);
    Tap(kDelete);
    EXPECT_EQ(Text(), u"2");
    // A character beyond the basic plane arrives as two WM_CHARs and goes in as one.
    hl::PressKey(0x1020BB7, 0, U'\U00020BB7');
    hl::ReleaseKey(0x1020BB7);
    Pump();
    EXPECT_EQ(Text(), u"\U00020BB72");
    // Each change tells the parent (EN_UPDATE, then EN_CHANGE).
    std::vector<WORD> codes = Notifications();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 10);
}

TEST_F(WindowEditTest, ControlCharactersCopyCutPasteAndSelectAll) {
    Type("hello");
    Chord(kControl, 'a');
    EXPECT_EQ(Sel(), std::make_pair(0, 5));
    Chord(kControl, 'c');
    EXPECT_EQ(hl::ClipboardText(), u"hello");
    Chord(kControl, 'x');
    EXPECT_EQ(Text(), u"");
    hl::SetClipboardText(u"line one\r\nline two");
    Chord(kControl, 'v');
    EXPECT_EQ(Text(), u"line one");  // a single-line edit keeps the first line
    Chord(kShift, kInsert);
    EXPECT_EQ(Text(), u"line oneline one");
    // The keys themselves arrive as WM_CHAR 1, 3, 24 and 22 first.
    std::vector<WPARAM> chars;
    for (auto [msg, key] : Keys()) {
        if (msg == WM_CHAR && key < 0x20) chars.push_back(key);
    }
    EXPECT_EQ(chars, (std::vector<WPARAM>{1, 3, 24, 22}));
}

TEST_F(WindowEditTest, APasswordNeverReachesTheClipboard) {
    SendMessageW(edit_, EM_SETPASSWORDCHAR, u'*', 0);
    EXPECT_TRUE(GetWindowLongW(edit_, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(Shown().passwordChar, u'*');
    Type("secret");
    hl::SetClipboardText(u"before");
    Chord(kControl, 'a');
    Chord(kControl, 'c');
    Chord(kControl, 'x');
    EXPECT_EQ(hl::ClipboardText(), u"before");
    EXPECT_EQ(Text(), u"secret");
    Chord(kControl, 'v');
    EXPECT_EQ(Text(), u"before");
    SendMessageW(edit_, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_FALSE(GetWindowLongW(edit_, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(Shown().passwordChar, 0);
}

TEST_F(WindowEditTest, TheLimitRefusesTypingAndShortensPastes) {
    SendMessageW(edit_, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageW(edit_, EM_GETLIMITTEXT, 0, 0), 3);
    Type("1234");
    EXPECT_EQ(Text(), u"123");
    std::vector<WORD> codes = Notifications();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);
    SetWindowTextW(edit_, u"");
    hl::SetClipboardText(u"a\U00020BB7");
    SendMessageW(edit_, EM_LIMITTEXT, 2, 0);
    SendMessageW(edit_, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), u"a");  // never half a character
    // Text set by the program is not limited.
    SetWindowTextW(edit_, u"12345");
    EXPECT_EQ(Text(), u"12345");
}

TEST_F(WindowEditTest, SelectionMessagesFollowWindowsRules) {
    SetWindowTextW(edit_, u"abcdef");
    EXPECT_EQ(Sel(), std::make_pair(0, 0));  // the program's text puts the caret at the start
    struct Case {
        int start, end;
        std::pair<int, int> sel;
        int caret;
    };
    const Case cases[] = {
        {0, -1, {0, 6}, 6}, {6, -1, {6, 6}, 6}, {5, 2, {2, 5}, 2}, {2, 99, {2, 6}, 6}, {99, 1, {1, 6}, 1},
    };
    for (const Case& c : cases) {
        SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(static_cast<INT_PTR>(c.start)), c.end);
        EXPECT_EQ(Sel(), c.sel) << c.start << "," << c.end;
        EXPECT_EQ(Shown().caret, c.caret) << c.start << "," << c.end;
    }
    SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(Sel(), std::make_pair(1, 1));
    SendMessageW(edit_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"XY"));
    EXPECT_EQ(Text(), u"aXYbcdef");
    // The caret's own point maps back to the caret.
    POINT caret;
    ASSERT_TRUE(GetCaretPos(&caret));
    EXPECT_EQ(LOWORD(SendMessageW(edit_, EM_CHARFROMPOS, 0, MAKELPARAM(caret.x, caret.y))), 3);
    LRESULT start = SendMessageW(edit_, EM_POSFROMCHAR, 0, 0);
    EXPECT_EQ(LOWORD(SendMessageW(edit_, EM_CHARFROMPOS, 0, start)), 0);
}

TEST_F(WindowEditTest, TheProgramsTextNotifiesOnlyASingleLineEdit) {
    Log().clear();
    SetWindowTextW(edit_, u"one");
    EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    HWND multi = MakeEdit(ES_MULTILINE | ES_WANTRETURN);
    Log().clear();
    SetWindowTextW(multi, u"one");
    edit_ = multi;
    EXPECT_TRUE(Notifications().empty());
    Type("a");
    hl::TapKey(kReturn);
    Type("b");
    EXPECT_EQ(Text(multi), u"a\r\nbone");  // the program's text leaves the caret at the start
    EXPECT_EQ(SendMessageW(multi, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(WindowEditTest, NumbersOnlyAndReadOnlyEditsRefuseWhatTheyMust) {
    HWND number = MakeEdit(ES_NUMBER);
    edit_ = number;
    Type("1a2");
    EXPECT_EQ(Text(number), u"12");
    SendMessageW(number, EM_SETREADONLY, TRUE, 0);
    Type("3");
    Tap(kBack);
    hl::SetClipboardText(u"9");
    Chord(kControl, 'v');
    EXPECT_EQ(Text(number), u"12");
    EXPECT_TRUE(Shown().readOnly);
}

// A small input method: Ctrl+Shift+U starts a code point in hexadecimal, digits extend it, space or
// Enter commits it; every other key is passed through by committing its own character, as GTK's
// simple method does.
hl::ImeAnswer HexMethod(const hl::ImeKey& key) {
    static std::u16string hex;
    static bool active = false;
    hl::ImeAnswer answer;
    if (key.reset) {
        active = false;
        hex.clear();
        return answer;
    }
    if (!key.down) {
        answer.consumed = active;
        return answer;
    }
    if (key.keyval == 'U' || (key.keyval == 'u' && !active && key.character == 21)) {
        active = true;
        hex.clear();
        answer.consumed = true;
        answer.composition = u"u";
        return answer;
    }
    if (active) {
        answer.consumed = true;
        if (key.keyval == kSpace || key.keyval == kReturn) {
            char32_t code = static_cast<char32_t>(std::stoul(std::string(hex.begin(), hex.end()), nullptr, 16));
            answer.commits.push_back(std::u16string(1, static_cast<char16_t>(code)));
            answer.composition = u"";
            active = false;
        } else {
            hex.push_back(static_cast<char16_t>(key.character));
            answer.composition = u"u" + hex;
        }
        return answer;
    }
    if (key.character >= 0x20) {
        answer.consumed = true;
        answer.commits.push_back(std::u16string(1, static_cast<char16_t>(key.character)));
    }
    return answer;
}

TEST_F(WindowEditTest, TheInputMethodSeesKeysFirstAndCommitsOnce) {
    HexMethod(hl::ImeKey{0, 0, false, true});
    hl::SetInputMethod(&HexMethod);
    Type("a");  // passed through: a key like any other
    EXPECT_EQ(Text(), u"a");
    EditLog().clear();
    hl::PressKey(kControl);
    hl::PressKey(kShift);
    hl::PressKey('U', 'u', 21);
    hl::ReleaseKey('U', 'u');
    hl::ReleaseKey(kShift);
    hl::ReleaseKey(kControl);
    for (char ch : std::string("4e2d")) hl::TapKey(static_cast<unsigned char>(ch));
    Pump();
    // The composition is the widget's: the text has not changed.
    EXPECT_EQ(Shown().composition, u"u4e2d");
    EXPECT_EQ(Text(), u"a");
    // Enter commits: a result, once, and no Enter for anybody.
    hl::TapKey(kReturn);
    Pump();
    EXPECT_EQ(Text(), u"a中");
    EXPECT_EQ(Shown().composition, u"");
    int results = 0;
    for (const Received& r : EditLog()) {
        if (r.msg == WM_IME_COMPOSITION && (r.lParam & GCS_RESULTSTR)) ++results;
        EXPECT_FALSE((r.msg == WM_KEYDOWN || r.msg == WM_KEYUP) && r.wParam == VK_RETURN);
        EXPECT_FALSE(r.msg == WM_CHAR && r.wParam >= 0x20);
    }
    EXPECT_EQ(results, 1);
    // The keys the method took left the key state as the keys are.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    std::vector<std::pair<UINT, WPARAM>> keys = Keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), std::make_pair(WM_KEYDOWN, static_cast<WPARAM>(VK_PROCESSKEY))), 6);
    // A commit without a key (a candidate picked with the mouse) goes in as well.
    hl::CommitText(u"文");
    Pump();
    EXPECT_EQ(Text(), u"a中文");
}

TEST_F(WindowEditTest, ACompositionIsCommittedWhenTheEditHidesLosesTheFocusOrDies) {
    HexMethod(hl::ImeKey{0, 0, false, true});
    hl::SetInputMethod(&HexMethod);
    auto compose = [] {
        hl::PressKey('U', 'u', 21);
        hl::ReleaseKey('U', 'u');
        hl::TapKey('4');
        Pump();
    };
    compose();
    ShowWindow(edit_, SW_HIDE);
    EXPECT_EQ(Text(), u"u4");
    ShowWindow(edit_, SW_SHOW);
    SetFocus(edit_);
    hl::TapKey(kReturn);  // the method's composition was ended: this is a plain Enter again
    Pump();
    compose();
    SetFocus(top_);
    EXPECT_EQ(Text(), u"u4u4");
    SetFocus(edit_);
    compose();
    ImmNotifyIME(ImmGetContext(edit_), NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    EXPECT_EQ(Shown().composition, u"");
    EXPECT_EQ(Text(), u"u4u4");
    compose();
    DestroyWindow(edit_);
    EXPECT_EQ(g_textAtDestroy, u"u4u4u4");
}

}  // namespace
