// The rich edit control in a skin dialog under the headless display: its attributes and the edit style
// it hands the text services, the key table (characters from the keyboard layout, punctuation, the
// keypad, Shift and Caps Lock, Ctrl shortcuts as commands, Enter and "wantreturn"), the input method's
// composition and results, password mode, the notifications it forwards to its window, its pictures
// and states, and "file" in three encodings.
#include <memory>
#include <string>
#include <vector>

#include "dui/controls/DuiRichEdit.h"
#include "dui/core/DuiHandler.h"
#include "platform/Fonts.h"
#include "platform/Imm.h"
#include "tests/dui/controls/ControlTestSupport.h"
#include "tests/dui/controls/TestInputMethod.h"
#include "tests/dui/core/DialogTestSupport.h"

namespace {

namespace hl = platform::headless;

constexpr unsigned kShift = 0xffe1, kControl = 0xffe3, kReturn = 0xff0d, kBack = 0xff08, kCapsLock = 0xffe5,
                   kLeft = 0xff51, kTab = 0xff09;

class RecordingHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == DUI_MSG_EDIT_PART) {
            events.push_back(strName.ToUtf8() + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        }
        return 0;
    }
    std::vector<std::string> events;
};

class DuiRichEditTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
        // The small image: four frames of 16 by 16; the left image: one frame of 12 by 12.
        const uint32_t frames[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x5A5A5A};
        WriteBytes("small.bmp", Bmp(64, 16, [&](int x, int) { return frames[x / 16]; }));
        WriteBytes("left.bmp", Bmp(12, 12, [](int, int) { return 0xFFFF00u; }));
        AddDialog("dlg_rich",
                  "<dlg name=\"rich\" width=\"400\" height=\"320\" wnd-drag=\"0\"><base></base><body>"
                  "<richedit name=\"note\" pos=\"20,20,380,120\" multiline=\"1\" wordwrap=\"1\" crtext=\"000000\" "
                  "fontname=\"DejaVu Sans\" fontwidth=\"14\" small-image=\"small.bmp\" left-image=\"left.bmp\"/>"
                  "<richedit name=\"single\" pos=\"20,130,380,160\" wantreturn=\"0\" maxchar=\"0\" crtext=\"000000\"/>"
                  "<richedit name=\"pwd\" pos=\"20,170,380,200\" password=\"1\" crtext=\"000000\"/>"
                  "<richedit name=\"ro\" pos=\"20,210,200,240\" readonly=\"1\" title=\"固定\" align=\"center\" "
                  "hscrollbar=\"1\" maxchar=\"-5\"/>"
                  "<richedit name=\"limited\" pos=\"210,210,380,240\" maxchar=\"4\" multiline=\"1\" "
                  "wantctrlreturn=\"0\"/>"
                  "</body></dlg>");
        ReloadSkin();
        dialog_ = Open("dlg_rich");
        ASSERT_TRUE(dialog_);
        handler_ = DuiSystem::RegisterHandler(dialog_, std::make_unique<RecordingHandler>(), CString(), FALSE);
    }
    void TearDown() override {
        hl::SetInputMethod(nullptr);
        DialogTest::TearDown();
    }
    CDuiRichEdit* Rich(const char16_t* name) { return dynamic_cast<CDuiRichEdit*>(dialog_->GetControl(CString(name))); }
    void Focus(CDuiRichEdit* edit) {
        CRect rc = edit->GetTextRect();
        POINT p = Screen(dialog_, rc.CenterPoint().x, rc.CenterPoint().y);
        hl::Click(p.x, p.y);
        Pump();
        ASSERT_TRUE(edit->IsFocusControl());
    }
    // A key as the keyboard layout gives it: its value, its value without modifiers, its character.
    void Key(unsigned keyval, unsigned unshifted, char32_t character) {
        hl::PressKey(keyval, unshifted, character);
        hl::ReleaseKey(keyval, unshifted);
        Pump();
    }
    void Type(const std::u16string& text) {
        for (char16_t ch : text) Key(ch, 0, ch);
    }
    void Chord(unsigned modifier, unsigned key, char32_t character = 0) {
        hl::PressKey(modifier);
        hl::PressKey(key, 0, character);
        hl::ReleaseKey(key);
        hl::ReleaseKey(modifier);
        Pump();
    }
    LRESULT Send(CDuiRichEdit* edit, UINT msg, WPARAM w = 0, LPARAM l = 0) {
        LRESULT r = 0;
        edit->TxSendMessage(msg, w, l, &r);
        return r;
    }

    CProbeDialog* dialog_ = nullptr;
    RecordingHandler* handler_ = nullptr;
    TestInputMethod ime_;
};

TEST_F(DuiRichEditTest, AttributesBecomeTheStyleTheTextServicesGet) {
    CDuiRichEdit* note = Rich(u"note");
    ASSERT_TRUE(note && note->GetHost());
    EXPECT_EQ(note->GetStyle(), DWORD{ES_MULTILINE});
    // The text rect leaves room for the pictures.
    EXPECT_EQ(note->GetTextRect(), CRect(20 + 12 + 6, 24, 380 - 16 - 3, 116));
    CDuiRichEdit* single = Rich(u"single");
    EXPECT_EQ(single->GetStyle() & ES_MULTILINE, 0u);  // "multiline" off removes it
    EXPECT_EQ(Send(single, EM_GETLIMITTEXT), 32767);   // "maxchar" 0
    CDuiRichEdit* ro = Rich(u"ro");
    EXPECT_EQ(ro->GetStyle(), DWORD{ES_READONLY | ES_CENTER | 0x102000});
    EXPECT_EQ(ro->GetText(), CString(u"固定"));
    EXPECT_EQ(Send(ro, EM_GETLIMITTEXT), 32767);  // negative "maxchar"
    DWORD bits = 0;
    ro->GetHost()->TxGetPropertyBits(0xFFFFFFFF, &bits);
    EXPECT_TRUE(bits & TXTBIT_READONLY);
    EXPECT_FALSE(bits & TXTBIT_WORDWRAP);  // a scroll bar: the host reports no word wrap
    CDuiRichEdit* pwd = Rich(u"pwd");
    pwd->GetHost()->TxGetPropertyBits(0xFFFFFFFF, &bits);
    EXPECT_TRUE(bits & TXTBIT_USEPASSWORD);
    // Unknown attributes fail; the flags take "true" or a positive number.
    EXPECT_EQ(note->SetAttribute(u"nonsense", u"1", TRUE), E_FAIL);
    EXPECT_EQ(note->SetAttribute(u"number", u"true", TRUE), 1);
}

struct KeyCase {
    const char* name;
    std::vector<std::tuple<unsigned, unsigned, char32_t>> keys;  // value, unshifted value, character
    bool shift;
    std::u16string typed;
};

// Characters come from the keyboard layout: punctuation types its own character, the keypad types
// digits and operators, Shift and Caps Lock are the layout's.
TEST_F(DuiRichEditTest, KeysTypeTheCharactersOfTheLayout) {
    const KeyCase cases[] = {
        {"letters and digits", {{'b', 0, 'b'}, {'2', 0, '2'}}, false, u"b2"},
        {"punctuation", {{',', 0, ','}, {'.', 0, '.'}, {'/', 0, '/'}, {'-', 0, '-'}, {'\'', 0, '\''}}, false, u",./-'"},
        {"Shift+2 is the layout's @", {{'@', '2', '@'}}, true, u"@"},
        {"Shift+comma is <", {{'<', ',', '<'}}, true, u"<"},
        {"the keypad",
         {{0xffb1, 0xffb1, '1'}, {0xffab, 0xffab, '+'}, {0xffae, 0xffae, '.'}, {0xffaf, 0xffaf, '/'}},
         false,
         u"1+./"},
        {"Traditional Chinese from the layout", {{0x1000000u + u'臺', 0, U'臺'}}, false, u"臺"},
        {"space", {{' ', 0, ' '}}, false, u" "},
    };
    CDuiRichEdit* note = Rich(u"note");
    Focus(note);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        note->SetTitle(CString());
        if (c.shift) hl::PressKey(kShift);
        for (const auto& [keyval, unshifted, ch] : c.keys) {
            hl::PressKey(keyval, unshifted, ch);
            hl::ReleaseKey(keyval, unshifted);
        }
        if (c.shift) hl::ReleaseKey(kShift);
        Pump();
        EXPECT_EQ(note->GetText(), CString(c.typed));
    }
    // Caps Lock: the layout gives the capital, and it stays one.
    note->SetTitle(CString());
    Key(kCapsLock, 0, 0);
    Key('A', 'a', 'A');
    Key(kCapsLock, 0, 0);
    Key('a', 0, 'a');
    EXPECT_EQ(note->GetText(), CString(u"Aa"));
}

TEST_F(DuiRichEditTest, CtrlShortcutsAreCommandsNotLetters) {
    CDuiRichEdit* note = Rich(u"note");
    Focus(note);
    Type(u"2330");
    Chord(kControl, 'a');
    Chord(kControl, 'c');
    EXPECT_EQ(hl::ClipboardText(), std::optional<std::u16string>(u"2330"));
    Chord(kControl, 'x');
    EXPECT_EQ(note->GetText(), CString());
    Chord(kControl, 'v');
    Chord(kControl, 'v');
    EXPECT_EQ(note->GetText(), CString(u"23302330"));
    Chord(kControl, 'z');
    EXPECT_EQ(note->GetText(), CString(u"2330"));
    Chord(kControl, 'y');
    EXPECT_EQ(note->GetText(), CString(u"23302330"));
    Key(kBack, 0, 8);
    Key(kLeft, 0, 0);
    Type(u"x");
    EXPECT_EQ(note->GetText(), CString(u"233023x3"));
}

TEST_F(DuiRichEditTest, EnterFollowsWantReturn) {
    CDuiRichEdit* note = Rich(u"note");
    Focus(note);
    Type(u"a");
    Key(kReturn, 0, '\r');
    Type(u"b");
    EXPECT_EQ(note->GetText(), CString(u"a\rb"));  // one break, not one from the key and one from its character

    CDuiRichEdit* single = Rich(u"single");
    Focus(single);
    Type(u"a");
    Key(kReturn, 0, '\r');
    EXPECT_EQ(single->GetText(), CString(u"a"));

    // Ctrl+Enter with only "wantctrlreturn" off inserts nothing; Enter does.
    CDuiRichEdit* limited = Rich(u"limited");
    Focus(limited);
    Chord(kControl, kReturn, '\n');
    EXPECT_EQ(limited->GetText(), CString());
    Key(kReturn, 0, '\r');
    EXPECT_EQ(limited->GetText(), CString(u"\r"));
    // The limit counts the break: four units in all.
    Type(u"abcd");
    EXPECT_EQ(limited->GetText(), CString(u"\rabc"));
}

TEST_F(DuiRichEditTest, TheInputMethodComposesAtTheCaretAndCommitsOneUndoableStep) {
    // Each letter composes one character: "a" 台, "b" 積, "c" 電.
    ime_.compose = [](char32_t key) { return key == u'a' ? u'台' : key == u'b' ? u'積' : u'電'; };
    ime_.Install();
    CDuiRichEdit* note = Rich(u"note");
    Focus(note);
    HWND window = nullptr;
    RECT candidates{};
    bool password = true;
    ASSERT_TRUE(hl::WindowInputMethod(&window, &candidates, &password));
    EXPECT_EQ(window, dialog_->GetSafeHwnd());
    EXPECT_FALSE(password);
    Type(u"x");
    EXPECT_EQ(note->GetText(), CString(u"x"));  // a key the method passes through types
    Type(u"~ab");
    // The composition is shown, not typed.
    EXPECT_EQ(note->GetText(), CString(u"x"));
    std::u16string composition(8, u'\0');
    HIMC context = ImmGetContext(dialog_->GetSafeHwnd());
    LONG bytes = ImmGetCompositionStringW(context, GCS_COMPSTR, composition.data(), 16);
    ImmReleaseContext(dialog_->GetSafeHwnd(), context);
    EXPECT_EQ(composition.substr(0, static_cast<size_t>(bytes) / 2), u"台積");
    // The candidates open at the caret, inside the text rect, in the dialog's coordinates.
    CRect text = note->GetTextRect();
    EXPECT_GE(candidates.left, text.left);
    EXPECT_LE(candidates.left, text.right);
    EXPECT_GE(candidates.top, text.top);
    Key(kReturn, 0, '\r');  // commits: no Enter for the text
    EXPECT_EQ(note->GetText(), CString(u"x台積"));
    Type(u"y");
    Chord(kControl, 'z');
    Chord(kControl, 'z');
    EXPECT_EQ(note->GetText(), CString(u"x"));  // the commit was one step

    // Leaving the field commits a composition in progress into it, and turns the method off.
    Type(u"~c");
    Focus(Rich(u"single"));
    EXPECT_EQ(note->GetText(), CString(u"x電"));
    ASSERT_TRUE(hl::WindowInputMethod(&window, nullptr, &password));
    // A read-only field takes no input method; a password field asks for the password purpose.
    Focus(Rich(u"pwd"));
    ASSERT_TRUE(hl::WindowInputMethod(&window, nullptr, &password));
    EXPECT_TRUE(password);
    Focus(Rich(u"ro"));
    EXPECT_FALSE(hl::WindowInputMethod(nullptr, nullptr, nullptr));
}

TEST_F(DuiRichEditTest, NotificationsReachTheWindowAsWmNotifyButNotChanges) {
    CDuiRichEdit* note = Rich(u"note");
    std::vector<UINT> codes;
    std::vector<UINT_PTR> ids;
    dialog_->onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_NOTIFY) return;
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        codes.push_back(header->code);
        ids.push_back(header->idFrom);
        EXPECT_EQ(header->hwndFrom, dialog_->GetSafeHwnd());
        EXPECT_EQ(static_cast<UINT_PTR>(wParam), header->idFrom);
    };
    Focus(note);
    Send(note, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE);
    Type(u"a");
    EXPECT_EQ(codes, (std::vector<UINT>{EN_SELCHANGE}));  // EN_CHANGE and EN_REQUESTRESIZE go nowhere
    dialog_->onMessage = nullptr;
}

TEST_F(DuiRichEditTest, PasswordFieldsKeepTheirText) {
    CDuiRichEdit* pwd = Rich(u"pwd");
    Focus(pwd);
    Type(u"s3cret");
    hl::SetClipboardText(u"kept");
    Chord(kControl, 'a');
    Chord(kControl, 'c');
    Chord(kControl, 'x');
    EXPECT_EQ(hl::ClipboardText(), std::optional<std::u16string>(u"kept"));
    EXPECT_EQ(pwd->GetText(), CString(u"s3cret"));
}

TEST_F(DuiRichEditTest, PicturesAndStatesFollowTheMouseFocusAndDisabling) {
    CDuiRichEdit* note = Rich(u"note");
    CRect small(380 - 16 - 2, 20 + (100 - 16) / 2, 380 - 2, 20 + (100 - 16) / 2 + 16);
    // A small image of four frames is clickable: each press toggles the active state.
    MoveTo(dialog_, small.CenterPoint().x, small.CenterPoint().y);
    EXPECT_EQ(note->GetImageState(), 1);
    Press();
    Release();
    EXPECT_EQ(handler_->events, (std::vector<std::string>{"note 1 1", "note 1 2"}));
    handler_->events.clear();
    MoveTo(dialog_, 100, 60);
    Press();
    Release();
    EXPECT_EQ(handler_->events, (std::vector<std::string>{"note 2 1", "note 2 2"}));
    EXPECT_TRUE(note->IsFocusControl());
    EXPECT_EQ(note->GetBackState(), 1);  // released over it
    note->SetControlFocus(TRUE);
    EXPECT_EQ(note->GetImageState(), 2);
    note->SetDisable(TRUE);
    EXPECT_EQ(note->GetImageState(), 3);
    EXPECT_EQ(note->GetBackState(), 3);
    note->SetDisable(FALSE);
    EXPECT_EQ(note->GetImageState(), 2);
    // Tab leaves the field; the states go back to normal.
    Key(kTab, 0, '\t');
    EXPECT_FALSE(note->IsFocusControl());
    EXPECT_EQ(note->GetBackState(), 0);
}

// The text and the field's frame are drawn into the dialog.
TEST_F(DuiRichEditTest, TextIsDrawnInItsColour) {
    CDuiRichEdit* note = Rich(u"note");
    note->SetTitle(u"████");
    Canvas canvas(400, 320, RGB(255, 255, 255));
    note->DrawControl(canvas.dc(), CRect(0, 0, 400, 320));
    CRect text = note->GetTextRect();
    int dark = 0;
    for (int x = text.left; x < text.left + 40; ++x) {
        for (int y = text.top; y < text.top + 16; ++y) dark += Red(canvas.Pixel(x, y)) < 64;
    }
    EXPECT_GT(dark, 100);
}

struct FileCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

TEST(DuiRichEditFileTest, FilesInThreeEncodings) {
    const FileCase cases[] = {
        {"UTF-8", "\xE5\x8F\xB0\xE7\xA9\x8D\xE9\x9B\xBB 2330", u"台積電 2330"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF\xE5\x8F\xB0\r\n2", u"台\r\n2"},
        {"UTF-16 with a mark", std::string("\xFF\xFE\xF0\x53\x4D\x7A\x32\x00", 8), u"台積2"},
        {"UTF-16 big-endian with a mark", std::string("\xFE\xFF\x53\xF0\x00\x32", 6), u"台2"},
        {"CP950", "\xA5\x78\xBF\x6E\xB9\x71 2330", u"台積電 2330"},
        {"up to the first zero", std::string("ab\0cd", 5), u"ab"},
        {"empty", "", u""},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        CString text = DecodeRichEditFile(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(text, CString(c.text));
    }
}

class DuiRichEditFileLoadTest : public DialogTest {};

TEST_F(DuiRichEditFileLoadTest, FileInTheProgramFolderOrAnAbsolutePathIsLoaded) {
    ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
    WriteText("notes/cp950.txt", "\xA5\x78\xBF\x6E\xB9\x71");
    WriteText("notes/utf8.txt", "\xE5\x8F\xB0\xE7\xA9\x8D");
    std::string absolute = Native("notes/utf8.txt");
    AddDialog("dlg_files",
              "<dlg name=\"files\" width=\"300\" height=\"200\"><base></base><body>"
              "<richedit name=\"a\" pos=\"0,0,300,40\" file=\"notes\\cp950.txt\" multiline=\"1\"/>"
              "<richedit name=\"b\" pos=\"0,50,300,90\" file=\"" +
                  absolute +
                  "\" title=\"x\"/>"
                  "<richedit name=\"c\" pos=\"0,100,300,140\" file=\"missing.txt\" title=\"kept\"/>"
                  "</body></dlg>");
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_files");
    ASSERT_TRUE(dialog);
    auto text = [&](const char16_t* name) {
        return dynamic_cast<CDuiRichEdit*>(dialog->GetControl(CString(name)))->GetText();
    };
    EXPECT_EQ(text(u"a"), CString(u"台積電"));
    EXPECT_EQ(text(u"b"), CString(u"台積"));
    EXPECT_EQ(text(u"c"), CString(u"kept"));
}

}  // namespace
