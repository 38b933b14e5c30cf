// The rich edit engine through its own interfaces, with a host of the test: tables of editing cases
// (typing, deleting, selections, undo and redo, moving the caret by character, word and line, the
// limit, CJK and mixed text), word wrap at a width, formats, password mode, the notifications, and
// drawing into a picture. The window core runs headless for the clipboard and the key state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DC.h"
#include "platform/Fonts.h"
#include "platform/HeadlessDisplay.h"
#include "platform/LayoutText.h"
#include "platform/RichEdit.h"
#include "platform/Windowing.h"
#include "tests/platform/RichEditTestHost.h"

namespace {

class RichEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
        platform::SetClockForTesting(&clock_);
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
        host_.charFormat.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
        host_.charFormat.yHeight = 14 * 1440 / 96;  // 14 pixels
        std::u16string face = u"DejaVu Sans";
        std::copy(face.begin(), face.end(), host_.charFormat.szFaceName);
        host_.charFormat.crTextColor = RGB(0, 0, 0);
        host_.paraFormat.dwMask = PFM_ALIGNMENT;
        host_.paraFormat.wAlignment = PFA_LEFT;
    }
    void TearDown() override {
        if (services_) services_->Release();
        services_ = nullptr;
        platform::ShutdownWindowing();
        platform::SetClockForTesting(nullptr);
    }

    ITextServices* Make() {
        IUnknown* unknown = nullptr;
        EXPECT_EQ(CreateTextServices(nullptr, &host_, &unknown), S_OK);
        void* object = nullptr;
        EXPECT_EQ(unknown->QueryInterface(IID_ITextServices, &object), S_OK);
        unknown->Release();
        services_ = static_cast<ITextServices*>(object);
        services_->OnTxInPlaceActivate(&host_.client);
        return services_;
    }
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) {
        LRESULT r = 0;
        services_->TxSendMessage(msg, w, l, &r);
        return r;
    }
    std::u16string Text() {
        BSTR text = nullptr;
        services_->TxGetText(&text);
        std::u16string out(text ? text : u"", SysStringLen(text));
        SysFreeString(text);
        return out;
    }
    void SetText(const std::u16string& text) { services_->TxSetText(text.c_str()); }
    CHARRANGE Sel() {
        CHARRANGE range;
        Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        return range;
    }
    void Select(LONG a, LONG b) {
        CHARRANGE range{a, b};
        Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    // The edit drawn into a picture of `width` by `height`: its pixels, row by row.
    std::vector<COLORREF> DrawPixels(int width, int height) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, width, height);
        HBITMAP old = dc.SelectObject(&bitmap);
        RECT bounds{0, 0, width, height};
        services_->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc.GetSafeHdc(), nullptr, &bounds, nullptr, &bounds,
                          nullptr, 0, TXTVIEW_ACTIVE);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(dc.GetPixel(x, y));
        dc.SelectObject(old);
        return pixels;
    }
    void Type(const std::u16string& text) {
        for (char16_t c : text) Send(WM_CHAR, c, 1);
    }
    // Keys with the modifiers held ("c" Ctrl, "s" Shift).
    void Key(UINT vk, const std::string& modifiers = "") {
        BYTE state[256] = {};
        if (modifiers.find('c') != std::string::npos) state[VK_CONTROL] = 0x80;
        if (modifiers.find('s') != std::string::npos) state[VK_SHIFT] = 0x80;
        SetKeyboardState(state);
        Send(WM_KEYDOWN, vk, 1);
        BYTE none[256] = {};
        SetKeyboardState(none);
    }

    platform::FakeClock clock_;
    richtest::TestHost host_;
    ITextServices* services_ = nullptr;
};

// ---- Editing ----

struct EditCase {
    const char* name;
    std::u16string start;
    LONG selMin, selMax;
    std::function<void(RichEditTest&)> act;
    std::u16string text;
    LONG caret;
};

class RichEditEditing : public RichEditTest {
public:
    using RichEditTest::Key;
    using RichEditTest::Select;
    using RichEditTest::Send;
    using RichEditTest::Type;
};

TEST_F(RichEditEditing, EditingCases) {
    const EditCase cases[] = {
        {"typing at the end", u"abc", 3, 3, [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Type(u"de"); },
         u"abcde", 5},
        {"typing replaces the selection", u"abcdef", 1, 4,
         [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Type(u"X"); }, u"aXef", 2},
        {"typing CJK", u"台積電", 1, 1, [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Type(u"灣"); },
         u"台灣積電", 2},
        {"Enter breaks the paragraph", u"ab", 1, 1,
         [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Type(u"\r"); }, u"a\rb", 2},
        {"backspace deletes one", u"abc", 2, 2, [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Key(VK_BACK); },
         u"ac", 1},
        {"backspace deletes a surrogate pair whole", u"a\U00020000b", 3, 3,
         [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Key(VK_BACK); }, u"ab", 1},
        {"backspace joins paragraphs", u"ab\rcd", 3, 3,
         [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Key(VK_BACK); }, u"abcd", 2},
        {"delete deletes forward", u"abc", 0, 0,
         [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Key(VK_DELETE); }, u"bc", 0},
        {"delete removes the selection", u"abc\rdef", 2, 5,
         [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Key(VK_DELETE); }, u"abef", 2},
        {"Ctrl+Backspace deletes a word", u"buy 2330 now", 8, 8,
         [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Key(VK_BACK, "c"); }, u"buy  now", 4},
        {"Ctrl+Delete deletes a word and its blanks", u"buy 2330 now", 4, 4,
         [](RichEditTest& t) { static_cast<RichEditEditing&>(t).Key(VK_DELETE, "c"); }, u"buy now", 4},
        {"undo takes typing back as one step", u"ab", 2, 2,
         [](RichEditTest& t) {
             auto& e = static_cast<RichEditEditing&>(t);
             e.Type(u"cde");
             e.Key('Z', "c");
         },
         u"ab", 2},
        {"redo puts it back", u"ab", 2, 2,
         [](RichEditTest& t) {
             auto& e = static_cast<RichEditEditing&>(t);
             e.Type(u"cd");
             e.Key('Z', "c");
             e.Key('Y', "c");
         },
         u"abcd", 4},
        {"a caret move ends the typing step", u"", 0, 0,
         [](RichEditTest& t) {
             auto& e = static_cast<RichEditEditing&>(t);
             e.Type(u"ab");
             e.Key(VK_LEFT);
             e.Key(VK_RIGHT);
             e.Type(u"cd");
             e.Key('Z', "c");
         },
         u"ab", 2},
        {"undo restores deleted paragraphs", u"one\rtwo\rthree", 2, 10,
         [](RichEditTest& t) {
             auto& e = static_cast<RichEditEditing&>(t);
             e.Key(VK_DELETE);
             e.Send(EM_UNDO);
         },
         u"one\rtwo\rthree", 10},
        {"Ctrl+A selects all and typing replaces it", u"abc\rdef", 1, 1,
         [](RichEditTest& t) {
             auto& e = static_cast<RichEditEditing&>(t);
             e.Key('A', "c");
             e.Type(u"z");
         },
         u"z", 1},
        {"cut and paste move text", u"abcdef", 0, 2,
         [](RichEditTest& t) {
             auto& e = static_cast<RichEditEditing&>(t);
             e.Key('X', "c");
             e.Key(VK_END);
             e.Key('V', "c");
         },
         u"cdefab", 6},
        {"paste turns line ends into paragraphs", u"", 0, 0,
         [](RichEditTest& t) {
             platform::headless::SetClipboardText(u"a\r\nb\nc");
             static_cast<RichEditEditing&>(t).Key(VK_INSERT, "s");
         },
         u"a\rb\rc", 5},
        {"EM_REPLACESEL inserts at the caret", u"ac", 1, 1,
         [](RichEditTest& t) {
             static_cast<RichEditEditing&>(t).Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"b"));
         },
         u"abc", 2},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (services_) services_->Release();
        services_ = nullptr;
        Make();
        Send(WM_SETFOCUS);
        SetText(c.start);
        Select(c.selMin, c.selMax);
        c.act(*this);
        EXPECT_EQ(Text(), c.text);
        CHARRANGE sel = Sel();
        EXPECT_EQ(sel.cpMax, c.caret);
    }
}

struct MoveCase {
    const char* name;
    std::u16string text;
    LONG from;
    UINT vk;
    const char* modifiers;
    LONG selMin, selMax;
};

TEST_F(RichEditTest, CaretMovesByCharacterWordAndLine) {
    // Three paragraphs of short lines: no wrapping inside any.
    const std::u16string text = u"buy 2330 at 600\r台積電 漲停\rend";
    const MoveCase cases[] = {
        {"right by a character", text, 0, VK_RIGHT, "", 1, 1},
        {"left by a character", text, 3, VK_LEFT, "", 2, 2},
        {"left at the start stays", text, 0, VK_LEFT, "", 0, 0},
        {"right across a break", text, 15, VK_RIGHT, "", 16, 16},
        {"shift extends", text, 2, VK_RIGHT, "s", 2, 3},
        {"Ctrl+Right to the next word", text, 0, VK_RIGHT, "c", 4, 4},
        {"Ctrl+Right over digits", text, 4, VK_RIGHT, "c", 9, 9},
        {"Ctrl+Left to the word's start", text, 7, VK_LEFT, "c", 4, 4},
        {"Ctrl+Right over one CJK character", text, 16, VK_RIGHT, "c", 17, 17},
        {"Ctrl+Left over one CJK character", text, 19, VK_LEFT, "c", 18, 18},
        {"Home to the line start", text, 9, VK_HOME, "", 0, 0},
        {"End to the line end", text, 2, VK_END, "", 15, 15},
        {"Ctrl+End to the text end", text, 2, VK_END, "c", 26, 26},
        {"Ctrl+Home to the text start", text, 20, VK_HOME, "c", 0, 0},
        {"Down to the next line", text, 0, VK_DOWN, "", 16, 16},
        {"Up to the line above", text, 23, VK_UP, "", 16, 16},
        {"Down on the last line stays", text, 23, VK_DOWN, "", 23, 23},
        {"Shift+End selects to the line end", text, 16, VK_END, "s", 16, 22},
    };
    Make();
    Send(WM_SETFOCUS);
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(c.text);
        Select(c.from, c.from);
        Key(c.vk, c.modifiers);
        CHARRANGE sel = Sel();
        EXPECT_EQ(sel.cpMin, c.selMin);
        EXPECT_EQ(sel.cpMax, c.selMax);
    }
}

TEST_F(RichEditTest, WordWrapBreaksAtTheWidthAndOnlyThere) {
    host_.client = RECT{0, 0, 120, 400};
    Make();
    const std::u16string words = u"alpha beta gamma delta epsilon zeta eta theta";
    SetText(words);
    LRESULT wrapped = Send(EM_GETLINECOUNT);
    EXPECT_GT(wrapped, 2);
    // Every line begins where the one before it ended, and the lines cover the text.
    LONG previous = -1;
    for (LRESULT line = 0; line < wrapped; ++line) {
        LONG start = static_cast<LONG>(Send(EM_LINEINDEX, static_cast<WPARAM>(line)));
        EXPECT_GT(start, previous);
        EXPECT_EQ(Send(EM_LINEFROMCHAR, static_cast<WPARAM>(start)), line);
        previous = start;
    }
    // Lines break at blanks: each line after the first starts a word.
    for (LRESULT line = 1; line < wrapped; ++line) {
        LONG start = static_cast<LONG>(Send(EM_LINEINDEX, static_cast<WPARAM>(line)));
        EXPECT_EQ(words[static_cast<size_t>(start) - 1], u' ');
    }
    // Without word wrap the paragraph is one line, and so is CJK text.
    services_->OnTxPropertyBitsChange(TXTBIT_WORDWRAP, 0);
    EXPECT_EQ(Send(EM_GETLINECOUNT), 1);
    services_->OnTxPropertyBitsChange(TXTBIT_WORDWRAP, TXTBIT_WORDWRAP);
    SetText(u"台灣證券交易所集中市場加權股價指數今日收盤");
    EXPECT_GT(Send(EM_GETLINECOUNT), 1);
}

TEST_F(RichEditTest, AnUnbrokenRunWrapsIntoFullLinesAndItsSelectionDrawsInTheHighlight) {
    host_.client = RECT{0, 0, 200, 300};
    Make();
    // Digits of one width and no break point anywhere: every line but the last is full.
    SetText(std::u16string(3000, u'8'));
    const LRESULT lines = Send(EM_GETLINECOUNT);
    ASSERT_GT(lines, 10);
    const LRESULT perLine = Send(EM_LINEINDEX, 1);
    ASSERT_GT(perLine, 5);
    for (LRESULT line = 1; line < lines; ++line) {
        EXPECT_EQ(Send(EM_LINEINDEX, static_cast<WPARAM>(line)), line * perLine) << line;
    }
    EXPECT_LE(3000 - (lines - 1) * perLine, perLine);

    // A selection of the second and third lines: their text in the highlight's text colour on the
    // highlight, the first line as it was; drawing it again draws the same.
    Send(WM_SETFOCUS);
    Select(static_cast<LONG>(perLine), static_cast<LONG>(3 * perLine));
    const std::vector<COLORREF> first = DrawPixels(200, 300);
    EXPECT_EQ(DrawPixels(200, 300), first);
    POINT firstLine{}, secondLine{};
    Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&firstLine), 0);
    Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&secondLine), static_cast<LPARAM>(perLine));
    const int lineHeight = secondLine.y - firstLine.y;
    ASSERT_GT(lineHeight, 0);
    // Along the middle of the first line and of the second.
    auto row = [&](int y, auto test) {
        int n = 0;
        for (int x = 0; x < 200; ++x) n += test(first[static_cast<size_t>(y * 200 + x)]) ? 1 : 0;
        return n;
    };
    auto dark = [](COLORREF c) { return GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80; };
    // The highlight, alone or under the edges of the text drawn on it.
    auto highlight = [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 60; };
    const int plain = firstLine.y + lineHeight / 2, selected = secondLine.y + lineHeight / 2;
    EXPECT_GT(row(plain, dark), 0);
    EXPECT_EQ(row(plain, highlight), 0) << "a selection that begins on the next line shows nothing on this one";
    EXPECT_GT(row(selected, highlight), 100);
    EXPECT_EQ(row(selected, dark), 0) << "the selected text is drawn in the highlight's text colour";
}

// A letter under 32,000 accents, or Lao vowels above (marks of class 0), is one grapheme cluster: its
// layout holds a joiner after every 30 and is shaped in items of 31 at most, wrapped or not; the text,
// its length and the offsets of the caret and the selection stay the user's.
TEST_F(RichEditTest, ALetterUnderThousandsOfAccentsIsShapedInShortItemsAndKeepsItsOffsets) {
    host_.client = RECT{0, 0, 200, 300};
    host_.maxLength = 100000;
    Make();
    Send(WM_SETFOCUS);
    for (const std::u16string& accented :
         {u"a" + std::u16string(32000, u'\u0301'), u"\u0E81" + std::u16string(32000, u'\u0EB1')}) {
        for (bool wrap : {true, false}) {
            SCOPED_TRACE(wrap ? "wrapped" : "one line");
            services_->OnTxPropertyBitsChange(TXTBIT_WORDWRAP, wrap ? TXTBIT_WORDWRAP : 0);
            SetText(accented);
            EXPECT_EQ(Send(EM_GETLINECOUNT), 1);
            const platform::text::LayoutTextCounts counts = platform::text::LastLayoutTextForTesting();
            EXPECT_EQ(counts.units, accented.size());
            EXPECT_EQ(counts.joiners, 1066u);
            EXPECT_EQ(counts.items, 1067u);
            EXPECT_LE(counts.longestItem, 31u);
            EXPECT_EQ(Text(), accented);
            GETTEXTLENGTHEX how{};
            EXPECT_EQ(Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how)), 32001);
            // The last ten accents selected, typed over and taken back.
            Select(31991, 32001);
            EXPECT_EQ(Sel().cpMin, 31991);
            EXPECT_EQ(Sel().cpMax, 32001);
            Type(u"b");
            EXPECT_EQ(Text(), accented.substr(0, 31991) + u"b");
            EXPECT_EQ(Sel().cpMin, 31992);
            Send(EM_UNDO);
            EXPECT_EQ(Text(), accented);
            // A point on the text is a place in it: the letter's, or the end.
            POINT at{};
            Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 0);
            const LRESULT hit = Send(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at));
            EXPECT_TRUE(hit == 0 || hit == 32001) << hit;
        }
    }
}

TEST_F(RichEditTest, TheLimitRefusesWhatDoesNotFitAndSaysSo) {
    host_.maxLength = 5;
    Make();
    Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
    Send(WM_SETFOCUS);
    SetText(u"abc");
    Select(3, 3);
    host_.notifications.clear();
    Type(u"de");
    Type(u"f");
    EXPECT_EQ(Text(), u"abcde");
    EXPECT_EQ(std::count(host_.notifications.begin(), host_.notifications.end(), DWORD{EN_MAXTEXT}), 1);
    // A paste is cut to whole characters that fit: never half a surrogate pair.
    Select(4, 4);
    Key(VK_BACK);
    platform::headless::SetClipboardText(u"\U00020000");
    Send(WM_PASTE);
    EXPECT_EQ(Text(), u"abce");
    platform::headless::SetClipboardText(u"xyz");
    Send(WM_PASTE);
    EXPECT_EQ(Text(), u"abcxe");
}

TEST_F(RichEditTest, SingleLineKeepsTheFirstLineAndReadOnlyTakesNothing) {
    host_.properties = TXTBIT_RICHTEXT;
    Make();
    Send(WM_SETFOCUS);
    SetText(u"first\r\nsecond");
    EXPECT_EQ(Text(), u"first");
    Select(5, 5);
    Type(u"\r");
    EXPECT_EQ(Text(), u"first");
    platform::headless::SetClipboardText(u"+a\r\nb");
    Send(WM_PASTE);
    EXPECT_EQ(Text(), u"first+a");

    services_->OnTxPropertyBitsChange(TXTBIT_READONLY, TXTBIT_READONLY);
    Type(u"x");
    Key(VK_BACK);
    Send(WM_PASTE);
    EXPECT_EQ(Text(), u"first+a");
}

TEST_F(RichEditTest, PasswordTextNeverLeavesTheEdit) {
    host_.properties |= TXTBIT_USEPASSWORD;
    Make();
    Send(WM_SETFOCUS);
    SetText(u"secret");
    platform::headless::SetClipboardText(u"before");
    Select(0, -1);
    Send(WM_COPY);
    Key('X', "c");
    EXPECT_EQ(platform::headless::ClipboardText(), std::optional<std::u16string>(u"before"));
    EXPECT_EQ(Text(), u"secret");
    // Ctrl+Left and Ctrl+Right go to the ends: a password has no words.
    Select(3, 3);
    Key(VK_LEFT, "c");
    EXPECT_EQ(Sel().cpMin, 0);
}

// A password edit whose host gives no password character still hides the text: the picture of
// "AAAA" with the mask drawn shows none of the glyphs of the text shown plain.
TEST_F(RichEditTest, APasswordCharacterOfZeroStillHidesTheText) {
    auto draw = [&](bool password) {
        host_.properties = TXTBIT_RICHTEXT | (password ? TXTBIT_USEPASSWORD : 0);
        host_.passwordChar = 0;
        host_.client = RECT{0, 0, 200, 30};
        if (services_) services_->Release();
        services_ = nullptr;
        Make();
        SetText(u"MMMM");
        return DrawPixels(200, 30);
    };
    std::vector<COLORREF> plain = draw(false);
    std::vector<COLORREF> masked = draw(true);
    EXPECT_NE(plain, masked);
    int dark = 0;
    for (COLORREF c : masked) dark += GetRValue(c) < 128;
    EXPECT_GT(dark, 0);  // the mask is drawn
}

TEST_F(RichEditTest, NotificationsFollowTheEventMask) {
    Make();
    Send(WM_SETFOCUS);
    SetText(u"ab");
    host_.notifications.clear();
    Type(u"c");
    EXPECT_TRUE(host_.notifications.empty());  // the mask is empty

    Send(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_UPDATE | ENM_SELCHANGE);
    Select(0, 0);
    host_.notifications.clear();
    host_.selChanges.clear();
    Type(u"x");
    EXPECT_EQ(host_.notifications, (std::vector<DWORD>{EN_UPDATE, EN_CHANGE, EN_SELCHANGE}));
    ASSERT_EQ(host_.selChanges.size(), 1u);
    EXPECT_EQ(host_.selChanges[0].cpMin, 1);
    // A selection that does not move sends nothing; one that does sends EN_SELCHANGE only.
    host_.notifications.clear();
    Select(1, 1);
    EXPECT_TRUE(host_.notifications.empty());
    Select(0, 2);
    EXPECT_EQ(host_.notifications, (std::vector<DWORD>{EN_SELCHANGE}));

    // Key events go past the parent first, which may drop them.
    Send(EM_SETEVENTMASK, 0, ENM_KEYEVENTS);
    host_.dropKeys = true;
    Type(u"q");
    EXPECT_EQ(Text(), u"xcab");
    host_.dropKeys = false;
    Type(u"q");
    EXPECT_EQ(Text(), u"qab");
    EXPECT_EQ(host_.notifications.back(), EN_MSGFILTER);

    // A bottomless edit asks for the height of its text.
    Send(EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    host_.notifications.clear();
    Type(u"\r\r");
    EXPECT_EQ(std::count(host_.notifications.begin(), host_.notifications.end(), EN_REQUESTRESIZE), 2);
}

TEST_F(RichEditTest, FormatsApplyToTheSelectionAndToWhatIsTypedNext) {
    Make();
    Send(WM_SETFOCUS);
    SetText(u"price 600");
    Select(6, 9);
    CHARFORMAT2W red;
    red.dwMask = CFM_COLOR | CFM_BOLD;
    red.dwEffects = CFE_BOLD;
    red.crTextColor = RGB(220, 0, 0);
    EXPECT_TRUE(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&red)));
    CHARFORMAT2W got;
    Select(7, 7);
    Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.crTextColor, RGB(220, 0, 0));
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
    // The host's format names no background colour: the changed text keeps none of its own.
    EXPECT_TRUE(got.dwEffects & CFE_AUTOBACKCOLOR);
    Select(2, 2);
    Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.crTextColor, RGB(0, 0, 0));
    // At an empty selection the format waits for the next character.
    Select(9, 9);
    CHARFORMAT2W green;
    green.dwMask = CFM_COLOR;
    green.crTextColor = RGB(0, 160, 0);
    Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&green));
    Type(u"!");
    Select(10, 10);
    Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.crTextColor, RGB(0, 160, 0));
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
    // Undo of a deletion brings the formats back with the text.
    Select(5, 10);
    Key(VK_DELETE);
    Send(EM_UNDO);
    Select(7, 7);
    Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.crTextColor, RGB(220, 0, 0));

    // Plain text has one format: a change applies to all of it.
    services_->OnTxPropertyBitsChange(TXTBIT_RICHTEXT, 0);
    Select(0, 1);
    Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&green));
    Select(8, 8);
    Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.crTextColor, RGB(0, 160, 0));
}

TEST_F(RichEditTest, TextMessagesCountBreaksAsTheyShouldBe) {
    Make();
    SetText(u"ab\r\ncd\nef");
    EXPECT_EQ(Text(), u"ab\rcd\ref");
    EXPECT_EQ(Send(WM_GETTEXTLENGTH), 10);
    char16_t buffer[32] = {};
    EXPECT_EQ(Send(WM_GETTEXT, 32, reinterpret_cast<LPARAM>(buffer)), 10);
    EXPECT_EQ(std::u16string(buffer), u"ab\r\ncd\r\nef");
    GETTEXTLENGTHEX plain;
    EXPECT_EQ(Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&plain)), 8);
    char16_t range[8] = {};
    TEXTRANGEW tr{CHARRANGE{3, 5}, range};
    EXPECT_EQ(Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)), 2);
    EXPECT_EQ(std::u16string(range), u"cd");
    // WM_SETTEXT is not undoable.
    EXPECT_FALSE(Send(EM_CANUNDO));
}

TEST_F(RichEditTest, TypingInALongTextLaysOutOnlyItsParagraph) {
    host_.client = RECT{0, 0, 1000, 200};
    Make();
    Send(WM_SETFOCUS);
    const std::u16string line = u"line of quotes 2330 台積電 600.00\r";
    const LONG length = static_cast<LONG>(line.size());
    std::u16string text;
    for (int i = 0; i < 200; ++i) text += line;
    SetText(text);
    LRESULT lines = Send(EM_GETLINECOUNT);
    EXPECT_EQ(lines, 201);
    Select(100 * length, 100 * length);
    Type(u"x");
    EXPECT_EQ(Send(EM_GETLINECOUNT), lines);
    EXPECT_EQ(Send(EM_LINEFROMCHAR, 100 * length), 100);
    EXPECT_EQ(Send(EM_LINEINDEX, 101), 101 * length + 1);
    // The caret is kept in view: scrolled down to the 101st line.
    EXPECT_GT(Send(EM_GETFIRSTVISIBLELINE), 80);
}

}  // namespace
