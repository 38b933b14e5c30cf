// The edit control: its filters (a table: digits, letters, CJK characters, whole pastes and commits,
// limits), its messages and states in a skin dialog under the headless display, typing and the
// clipboard through its native edit, and the input method's results reaching its title.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dui/controls/DuiButton.h"
#include "dui/controls/DuiEdit.h"
#include "dui/controls/VornelEdit4Dui.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "platform/Fonts.h"
#include "platform/GdiPlus.h"
#include "platform/Imm.h"
#include "tests/dui/controls/ControlTestSupport.h"
#include "tests/dui/controls/TestInputMethod.h"
#include "tests/dui/core/DialogTestSupport.h"

namespace {

namespace hl = platform::headless;

constexpr unsigned kLeft = 0xff51, kBack = 0xff08, kReturn = 0xff0d, kControl = 0xffe3, kEnd = 0xff57, kTab = 0xff09,
                   kShift = 0xffe1, kEscape = 0xff1b;

struct FilterCase {
    const char16_t* filter;
    const char16_t* text;
    int caret;
    const char16_t* insert;
    bool accepted;
};

TEST(DuiEditFilterTest, CharactersAndWholeInsertions) {
    const FilterCase cases[] = {
        // digits and letters
        {u"number", u"", 0, u"7", true},
        {u"number", u"", 0, u"a", false},
        {u"", u"", 0, u"a", true},
        {u"other", u"", 0, u"a", true},
        // a CJK character is never a digit by its low byte: U+3430 and U+FF10 end in 0x30, "0"
        {u"number", u"", 0, u"\u3430", false},
        {u"number", u"", 0, u"\uFF10", false},
        {u"floatD", u"1", 1, u"\uFF11", false},
        // "floatD": at most 5 integer digits and 2 decimals
        {u"floatD", u"12345", 5, u"6", false},
        {u"floatD", u"12345", 5, u".", true},
        {u"floatD", u"12.34", 5, u"5", false},
        {u"floatD", u"12.3", 4, u"4", true},
        {u"floatD", u"0", 1, u"1", false},
        {u"floatD", u"0", 1, u".", false},
        {u"floatD", u"123", -1, u"4", false},  // over a selection
        {u"floatD", u"1234", 1, u".", false},  // three digits would follow the "."
        {u"floatD", u"12.3", 0, u"4", true},
        {u"floatD", u"12345.6", 0, u"1", false},
        // a commit or a paste is checked whole, each character where the last put the caret
        {u"number", u"", 0, u"12", true},
        {u"number", u"", 0, u"1a", false},
        {u"number", u"", 0, u"a1", false},
        {u"floatD", u"", 0, u"12.34", true},
        {u"floatD", u"", 0, u"12.345", false},
        {u"floatD", u"", 0, u"123456", false},
        {u"floatD", u"", 0, u"1.2.3", false},
    };
    for (const FilterCase& c : cases) {
        CString insert(c.insert);
        BOOL result = insert.GetLength() == 1 ? DuiEditCheckInput(c.filter, c.text, c.caret, insert[0])
                                              : DuiEditCheckText(c.filter, c.text, c.caret, insert);
        EXPECT_EQ(result != FALSE, c.accepted) << CString(c.filter).ToUtf8() << " '" << CString(c.text).ToUtf8()
                                               << "' @" << c.caret << " + '" << insert.ToUtf8() << "'";
    }
}

TEST(DuiEditFilterTest, AuctionInputTypes) {
    CAuctionEdit floating(nullptr, CColorRef(), CColorRef(), FALSE, u"float");
    CAuctionEdit unsignedInt(nullptr, CColorRef(), CColorRef(), FALSE, u"uint");
    CAuctionEdit other(nullptr, CColorRef(), CColorRef(), FALSE, u"text");
    EXPECT_TRUE(floating.AcceptsChar(u"12", u'.'));
    EXPECT_FALSE(floating.AcceptsChar(u"1.2", u'.'));
    EXPECT_FALSE(floating.AcceptsChar(u"1", 22));  // Ctrl+V
    EXPECT_TRUE(floating.AcceptsChar(u"1", 8));
    EXPECT_FALSE(unsignedInt.AcceptsChar(u"1", u'.'));
    EXPECT_FALSE(unsignedInt.AcceptsChar(u"1", u'\uFF11'));
    EXPECT_TRUE(other.AcceptsChar(u"1", 22));
    // A whole insertion passes the type as its characters would.
    EXPECT_TRUE(floating.CheckInsertion(u"1", 1, u".5"));
    EXPECT_FALSE(floating.CheckInsertion(u"1.", 2, u"5.5"));
    EXPECT_FALSE(unsignedInt.CheckInsertion(u"", 0, u"3x"));
    EXPECT_TRUE(unsignedInt.CheckInsertion(u"", 0, u"34"));
}

// Records what the dialog's controls report, as "name msg wParam lParam".
class RecordingHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == DUI_MSG_MOUSE_MOVE || uMsg == DUI_MSG_MOUSE_LEAVE || uMsg == DUI_MSG_SIZE_CHANGED ||
            uMsg == DUI_MSG_DLG_LBUTTON_DOWN) {
            return 0;  // moves, sizes and the dialog's press broadcasts
        }
        events.push_back(Event(strName.ToUtf8(), uMsg, wParam, lParam));
        return 0;
    }
    static std::string Event(const std::string& name, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return name + " " + std::to_string(uMsg) + " " + std::to_string(wParam) + " " + std::to_string(lParam);
    }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

class DuiEditTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        AddDialog("dlg_edit",
                  "<dlg name=\"edit\" width=\"400\" height=\"300\" wnd-drag=\"0\"><base></base><body>"
                  "<edit name=\"acct\" pos=\"20,20,220,50\" tip=\"帳號\" maxchar=\"8\" "
                  "duimsg=\"keydown|keyup|focuschange|edittextchange\"/>"
                  "<edit name=\"pwd\" pos=\"20,60,220,90\" password=\"1\" duimsg=\"edittextchange\"/>"
                  "<edit name=\"amount\" pos=\"20,100,220,130\" filter=\"floatD\"/>"
                  "<edit name=\"qty\" pos=\"20,140,220,170\" filter=\"number\" maxchar=\"4\" crtext=\"FF0000\"/>"
                  "<edit name=\"bid\" pos=\"20,180,220,210\" editauction=\"uint\"/>"
                  "<edit name=\"ro\" pos=\"20,220,220,250\" readonly=\"1\" title=\"固定\"/>"
                  "<probe name=\"other\" pos=\"250,20,350,50\"/>"
                  "</body></dlg>");
        // A login form: two fields in a panel, Enter and Escape as the buttons' shortcuts, and a hidden
        // button that also says Enter.
        AddDialog("dlg_keys",
                  "<dlg name=\"keys\" width=\"400\" height=\"300\" wnd-drag=\"0\"><base></base><body>"
                  "<div name=\"form\" pos=\"0,0,-0,-0\">"
                  "<edit name=\"user\" pos=\"20,20,220,50\" wantreturn=\"0\"/>"
                  "<edit name=\"secret\" pos=\"20,60,220,90\" password=\"1\" duimsg=\"keydown\"/>"
                  "<button name=\"go\" pos=\"20,120,100,150\" title=\"登入\" shortcut=\"RETURN\"/>"
                  "<button name=\"quit\" pos=\"120,120,200,150\" title=\"離開\" shortcut=\"ESC\"/>"
                  "<div name=\"later\" pos=\"20,200,200,240\" show=\"0\">"
                  "<button name=\"hidden.go\" pos=\"0,0,80,30\" shortcut=\"RETURN\"/></div>"
                  "</div></body></dlg>");
        ReloadSkin();
        dialog_ = Open("dlg_edit");
        ASSERT_TRUE(dialog_);
        // The tests start from fields the user has not entered yet (the dialog gave its first one the
        // keyboard when it opened).
        dialog_->SetFocusControl(nullptr);
        Pump();
        handler_ = DuiSystem::RegisterHandler(dialog_, std::make_unique<RecordingHandler>(), CString(), FALSE);
    }
    void TearDown() override {
        hl::SetInputMethod(nullptr);
        DialogTest::TearDown();
    }
    CDuiEdit* Edit(const char16_t* name) { return dynamic_cast<CDuiEdit*>(dialog_->GetControl(CString(name))); }
    void ClickAt(int x, int y) {
        POINT p = Screen(dialog_, x, y);
        hl::Click(p.x, p.y);
        Pump();
    }
    void Type(const std::u16string& text) {
        for (char16_t ch : text) {
            unsigned keyval = ch < 0x80 ? ch : 0x1000000u + ch;
            hl::PressKey(keyval, 0, ch);
            hl::ReleaseKey(keyval);
        }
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
    // Composes through the test method and commits `text` with Enter.
    void Commit(const std::u16string& text) {
        ime_.commitText = text;
        Type(u"~x");
        Tap(kReturn);
    }
    HWND Native(CDuiEdit* edit) { return edit->GetEditWnd() ? edit->GetEditWnd()->GetSafeHwnd() : nullptr; }
    hl::NativeEditShown Shown(CDuiEdit* edit) {
        hl::NativeEditShown shown;
        EXPECT_TRUE(hl::NativeEditOf(Native(edit), &shown));
        return shown;
    }
    static int Count(const std::vector<std::string>& events, const std::string& event) {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    CProbeDialog* dialog_ = nullptr;
    RecordingHandler* handler_ = nullptr;
    TestInputMethod ime_{/*commitsPlainKeys=*/true};
};

TEST_F(DuiEditTest, AClickOpensTheNativeEditAndTypingBecomesTheTitle) {
    CDuiEdit* acct = Edit(u"acct");
    ASSERT_TRUE(acct);
    EXPECT_EQ(CString(acct->GetClassName()), u"edit");
    EXPECT_FALSE(acct->GetEditWnd() && ::IsWindowVisible(Native(acct)));
    ClickAt(100, 35);
    ASSERT_TRUE(acct->GetEditWnd());
    HWND native = Native(acct);
    EXPECT_EQ(::GetFocus(), native);
    // The text rect: 6 pixels in on the left, 4 at the top and bottom, 3 on the right; the native edit
    // sits in it, moved down by (30 - 24) / 2.
    EXPECT_EQ(acct->GetTextRect(), CRect(26, 24, 217, 46));
    CRect rc;
    ::GetWindowRect(native, &rc);
    dialog_->ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(26, 26, 217, 46));  // one pixel higher for a font above 12
    EXPECT_EQ(::SendMessageW(native, EM_GETLIMITTEXT, 0, 0), 8);
    // The first click leaves A = 0 and, once released in the text area, S = 0, while the native
    // edit keeps the keyboard.
    EXPECT_EQ(acct->GetActiveFlag(), 0);
    EXPECT_EQ(acct->GetImageState(), 0);
    EXPECT_EQ(::GetFocus(), native);
    std::vector<std::string> events = handler_->Take();
    EXPECT_EQ(Count(events, RecordingHandler::Event("acct", DUI_MSG_FOCUS_CHANGE, 1, 0)), 1);
    EXPECT_EQ(Count(events, RecordingHandler::Event("acct", DUI_MSG_EDIT_PART, 2, 1)), 1);
    EXPECT_EQ(Count(events, RecordingHandler::Event("acct", DUI_MSG_EDIT_PART, 2, 2)), 1);

    Type(u"ab12");
    EXPECT_EQ(acct->GetTitle(), u"ab12");
    events = handler_->Take();
    EXPECT_EQ(Count(events, RecordingHandler::Event("acct", DUI_MSG_EDIT_TEXT_CHANGE, 0, 0)), 4);
    // 'A' with its scan code as the key flags.
    EXPECT_EQ(Count(events, RecordingHandler::Event("acct", DUI_MSG_KEY_DOWN, 65, 0x1E)), 1);
    EXPECT_GE(Count(events, RecordingHandler::Event("acct", DUI_MSG_KEY_UP, 65, 0xC01E)), 1);
    // The limit holds for typing.
    Type(u"cdefgh");
    EXPECT_EQ(acct->GetTitle(), u"ab12cdef");

    // Leaving the control hides the native edit; the title stays and is drawn.
    ClickAt(300, 35);
    EXPECT_FALSE(::IsWindowVisible(native));
    EXPECT_EQ(acct->GetActiveFlag(), 0);
    EXPECT_EQ(Count(handler_->Take(), RecordingHandler::Event("acct", DUI_MSG_FOCUS_CHANGE, 0, 0)), 1);
    EXPECT_EQ(acct->GetTitle(), u"ab12cdef");
}

// The dialog's keyboard from inside a native edit: Tab and Shift+Tab move between the fields (what is
// typed next lands in the field the focus moved to), Escape and an Enter the field does not want reach
// the buttons' shortcuts (the hidden button's never), an Enter the field wants stays the field's.
TEST_F(DuiEditTest, DialogKeysWorkFromInsideTheNativeEdit) {
    dialog_->ShowWindow(SW_HIDE);
    CProbeDialog* keys = Open("dlg_keys");
    ASSERT_TRUE(keys);
    auto* handler = DuiSystem::RegisterHandler(keys, std::make_unique<RecordingHandler>(), CString(), FALSE);
    auto* user = dynamic_cast<CDuiEdit*>(keys->GetControl(CString(u"user")));
    auto* secret = dynamic_cast<CDuiEdit*>(keys->GetControl(CString(u"secret")));
    ASSERT_TRUE(user && secret);
    auto clicks = [&](const std::string& name) {
        return Count(handler->events, RecordingHandler::Event(name, DUI_MSG_CLICKED, 0, 0));
    };

    POINT p = Screen(keys, 100, 35);
    hl::Click(p.x, p.y);
    Pump();
    ASSERT_TRUE(user->GetEditWnd());
    Type(u"ab");
    Tap(kTab);
    EXPECT_EQ(keys->GetFocusControl(), secret);
    ASSERT_TRUE(secret->GetEditWnd());
    EXPECT_EQ(::GetFocus(), Native(secret));
    EXPECT_FALSE(::IsWindowVisible(Native(user)));
    Type(u"xy");
    EXPECT_EQ(secret->GetTitle(), u"xy");
    EXPECT_EQ(user->GetTitle(), u"ab");

    Chord(kShift, kTab);
    EXPECT_EQ(keys->GetFocusControl(), user);
    EXPECT_EQ(::GetFocus(), Native(user));
    Type(u"c");
    EXPECT_EQ(user->GetTitle(), u"abc");
    EXPECT_EQ(secret->GetTitle(), u"xy");

    // The user field does not want Enter: the dialog's shortcut takes it, the hidden button's never.
    Tap(kReturn);
    EXPECT_EQ(clicks("go"), 1);
    EXPECT_EQ(clicks("hidden.go"), 0);
    Tap(kEscape);
    EXPECT_EQ(clicks("quit"), 1);
    EXPECT_EQ(user->GetTitle(), u"abc");

    // The password field wants Enter: its key handler hears it, the button does not.
    Tap(kTab);
    handler->events.clear();
    Tap(kReturn);
    EXPECT_EQ(clicks("go"), 0);
    EXPECT_EQ(Count(handler->events, RecordingHandler::Event("secret", DUI_MSG_KEY_DOWN, 13, 0x1C)), 1);

    // From the dialog itself (a press outside the fields) the shortcuts work as well.
    p = Screen(keys, 300, 260);
    hl::Click(p.x, p.y);
    Pump();
    Tap(kReturn);
    EXPECT_EQ(clicks("go"), 1);
    EXPECT_EQ(clicks("hidden.go"), 0);
}

// A login form whose password reports its keys (its handler logs in on Enter there, and on an Enter
// the account field passes on) and whose buttons carry no Enter shortcut: Tab to a button and Enter
// presses that button, once, and nothing else hears the key; Space does the same. Wherever the
// pointer rests: over the form, the form is offered the key before the other controls.
TEST_F(DuiEditTest, EnterOnAFocusedButtonPressesThatButtonOnly) {
    dialog_->ShowWindow(SW_HIDE);
    AddDialog("dlg_login_keys",
              "<dlg name=\"login\" width=\"400\" height=\"300\" wnd-drag=\"0\"><base></base><body>"
              "<div name=\"form\" pos=\"0,0,-0,-0\">"
              "<edit name=\"user\" pos=\"20,20,220,50\" wantreturn=\"0\"/>"
              "<edit name=\"secret\" pos=\"20,60,220,90\" password=\"1\" duimsg=\"keydown\"/>"
              "<button name=\"go\" pos=\"20,120,100,150\" title=\"登入\"/>"
              "<button name=\"quit\" pos=\"120,120,200,150\" title=\"離開\" shortcut=\"ESC\"/>"
              "</div></body></dlg>");
    ReloadSkin();
    struct Case {
        const char* name;
        int tabs;      // Tab presses from the account field, which has the focus when the form opens
        unsigned key;  // then this key
        bool pointerOverForm;
        const char* pressed;  // the one button clicked
    };
    const Case cases[] = {
        {"Tab to 登入, Enter", 2, kReturn, true, "go"},
        {"Tab to 登入, Enter, the pointer away", 2, kReturn, false, "go"},
        {"Tab to 離開, Enter", 3, kReturn, true, "quit"},
        {"Tab to 離開, Space", 3, ' ', false, "quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeDialog* login = Open("dlg_login_keys");
        ASSERT_TRUE(login);
        login->SetWindowPos(HWND(nullptr), 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        auto* handler = DuiSystem::RegisterHandler(login, std::make_unique<RecordingHandler>(), CString(), FALSE);
        ASSERT_EQ(login->GetFocusControl(), login->GetControl(CString(u"user")));
        if (c.pointerOverForm) {
            MoveTo(login, 300, 250);
        } else {
            hl::MovePointer(1900, 1000);
            Pump();
        }
        for (int i = 0; i < c.tabs; ++i) Tap(kTab);
        auto* button = dynamic_cast<CDuiButton*>(login->GetControl(CString::FromUtf8(c.pressed)));
        ASSERT_TRUE(button);
        EXPECT_EQ(login->GetFocusControl(), button);
        EXPECT_TRUE(button->IsFocused()) << "its focus frame is drawn";
        handler->events.clear();
        Tap(c.key);
        const std::vector<std::string> events = handler->events;
        for (const char* name : {"go", "quit"}) {
            const int clicked = std::string(name) == c.pressed ? 1 : 0;
            EXPECT_EQ(Count(events, RecordingHandler::Event(name, DUI_MSG_CLICKED, 0, 0)), clicked) << name;
        }
        for (const std::string& event : events) {
            EXPECT_EQ(event.find("secret"), std::string::npos) << "the password heard the key: " << event;
        }
        system_->RemoveDuiDialog(login);
        Pump();
    }
}

TEST_F(DuiEditTest, PasswordClipboardAndTitleFromTheProgram) {
    CDuiEdit* pwd = Edit(u"pwd");
    ClickAt(100, 75);
    ASSERT_TRUE(pwd->GetEditWnd());
    EXPECT_EQ(Shown(pwd).passwordChar, u'*');
    handler_->Take();
    Type(u"secret");
    EXPECT_EQ(pwd->GetTitle(), u"secret");
    EXPECT_EQ(Count(handler_->Take(), RecordingHandler::Event("pwd", DUI_MSG_EDIT_TEXT_CHANGE, 0, 0)), 6);
    hl::SetClipboardText(u"kept");
    Chord(kControl, 'a');
    Chord(kControl, 'c');
    EXPECT_EQ(hl::ClipboardText(), u"kept");
    Chord(kControl, 'v');
    EXPECT_EQ(pwd->GetTitle(), u"kept");
    // A title set by the program goes into the native edit with the caret at its end.
    handler_->Take();
    pwd->SetTitle(u"abc");
    EXPECT_EQ(Shown(pwd).text, u"abc");
    EXPECT_EQ(Shown(pwd).caret, 3);
    EXPECT_EQ(Count(handler_->Take(), RecordingHandler::Event("pwd", DUI_MSG_EDIT_TEXT_CHANGE, 0, 0)), 1);
}

TEST_F(DuiEditTest, FloatFilterTypingAndTheGuardedDecimalPoint) {
    CDuiEdit* amount = Edit(u"amount");
    ClickAt(100, 115);
    Type(u"123456.789");
    EXPECT_EQ(amount->GetTitle(), u"12345.78");
    // Backspace just behind the "." of a text longer than 6 characters would join 7 digits.
    Tap(kLeft);
    Tap(kLeft);
    Tap(kBack);
    EXPECT_EQ(amount->GetTitle(), u"12345.78");
    Tap(kEnd);
    Tap(kBack);
    Tap(kBack);
    Tap(kBack);  // behind the "." of 12345. (6 characters): allowed
    EXPECT_EQ(amount->GetTitle(), u"12345");
    // Ctrl+V is no digit: the filter drops it.
    hl::SetClipboardText(u"9");
    Chord(kControl, 'v');
    EXPECT_EQ(amount->GetTitle(), u"12345");
}

TEST_F(DuiEditTest, InputMethodResultsAndPastesPassTheFilterWhole) {
    ime_.Install();
    CDuiEdit* qty = Edit(u"qty");
    ClickAt(100, 155);
    HWND native = Native(qty);
    // A coloured text makes a coloured native edit, which gives its colours to the widget.
    EXPECT_TRUE(dynamic_cast<CColorEdit*>(qty->GetEditWnd()));
    ::UpdateWindow(native);
    EXPECT_EQ(Shown(qty).textColor, RGB(255, 0, 0));
    Commit(u"\uFF11\uFF12");  // full-width digits are no digits
    EXPECT_EQ(qty->GetTitle(), u"");
    Commit(u"1a");  // refused whole, not passed for its first character
    EXPECT_EQ(qty->GetTitle(), u"");
    Commit(u"12");
    EXPECT_EQ(qty->GetTitle(), u"12");
    Commit(u"345");  // the limit of 4 cuts the result
    EXPECT_EQ(qty->GetTitle(), u"1234");
    // Enter that commits is no Enter for the handler; the result came once.
    std::vector<std::string> events = handler_->Take();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.find(" 13 13 ") != std::string::npos; }),
              0);
    hl::SetInputMethod(nullptr);
    ::SetWindowTextW(native, u"");
    hl::SetClipboardText(u"12a");
    Chord(kControl, 'v');
    EXPECT_EQ(qty->GetTitle(), u"");
    hl::SetClipboardText(u"123");
    Chord(kControl, 'v');
    EXPECT_EQ(qty->GetTitle(), u"123");
}

TEST_F(DuiEditTest, AuctionEditDropsWhatItsTypeRefuses) {
    ime_.Install();
    CDuiEdit* bid = Edit(u"bid");
    ClickAt(100, 195);
    EXPECT_TRUE(dynamic_cast<CAuctionEdit*>(bid->GetEditWnd()));
    Type(u"1a2.");
    EXPECT_EQ(bid->GetTitle(), u"12");
    hl::SetClipboardText(u"5");
    Chord(kControl, 'v');
    EXPECT_EQ(bid->GetTitle(), u"12");
    Commit(u"3x");
    EXPECT_EQ(bid->GetTitle(), u"12");
    Commit(u"34");
    EXPECT_EQ(bid->GetTitle(), u"1234");
}

TEST_F(DuiEditTest, ACompositionReachesTheTitleWhenTheEditIsLeftOrRebuilt) {
    ime_.Install();
    CDuiEdit* acct = Edit(u"acct");
    ClickAt(100, 35);
    Type(u"~中文");
    EXPECT_EQ(acct->GetTitle(), u"");
    EXPECT_EQ(Shown(acct).composition, u"中文");
    ClickAt(300, 35);  // the click elsewhere hides the native edit
    EXPECT_EQ(acct->GetTitle(), u"中文");
    ClickAt(100, 35);
    Type(u"~台");
    acct->SetFont(u"新細明體", 16, 0);  // a font change rebuilds the native edit
    EXPECT_FALSE(acct->GetEditWnd());
    EXPECT_EQ(acct->GetTitle(), u"中文台");
    // The next activation builds it at its place with the title.
    acct->SetControlFocus(TRUE);
    ASSERT_TRUE(acct->GetEditWnd());
    EXPECT_EQ(Shown(acct).text, u"中文台");
    // The control's own em size, as the control draws it.
    EXPECT_EQ(Shown(acct).fontHeight, -16);
    EXPECT_EQ(Shown(acct).fontFace, u"新細明體");
    acct->SetRect(CRect(20, 20, 240, 60));
    EXPECT_FALSE(acct->GetEditWnd());
}

TEST_F(DuiEditTest, AReadOnlyEditNeverMakesANativeEditButReportsClicks) {
    CDuiEdit* ro = Edit(u"ro");
    ClickAt(100, 235);
    EXPECT_FALSE(ro->GetEditWnd());
    std::vector<std::string> events = handler_->Take();
    EXPECT_EQ(Count(events, RecordingHandler::Event("ro", DUI_MSG_EDIT_PART, 2, 1)), 1);
    ro->SetDisable(TRUE);
    EXPECT_EQ(ro->GetImageState(), 3);
    ro->ShowEditWnd();
    EXPECT_FALSE(ro->GetEditWnd());
}

TEST_F(DuiEditTest, EnterIsSwallowedWithWantReturnAndTheTipIsDrawnWhenEmpty) {
    CDuiEdit* acct = Edit(u"acct");
    ClickAt(100, 35);
    EXPECT_TRUE(acct->OnControlKeyDown(VK_RETURN, 1, 0));
    Tap(kReturn);
    EXPECT_EQ(Count(handler_->Take(), "acct 13 13 " + std::to_string(0x1C)), 1);
    // The tip in the tip colour (white by default) over a dark canvas, the text in black.
    ClickAt(300, 35);
    acct->SetTitle(CString());
    Canvas canvas(400, 300, RGB(0, 0, 80));
    acct->DrawControl(canvas.dc(), CRect(0, 0, 400, 300));
    int light = 0;
    for (int y = 24; y < 46; ++y) {
        for (int x = 26; x < 120; ++x) {
            if (GetRValue(canvas.Pixel(x, y)) > 200) ++light;
        }
    }
    EXPECT_GT(light, 10);
}

// The rows of a canvas area that hold ink: dark pixels on the white field (first, last; -1 when none).
std::pair<int, int> InkRows(const Canvas& canvas, const CRect& area) {
    std::pair<int, int> rows{-1, -1};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF p = canvas.Pixel(x, y);
            if (Red(p) + Green(p) + Blue(p) >= 3 * 160) continue;
            if (rows.first < 0) rows.first = y;
            rows.second = y;
            break;
        }
    }
    return rows;
}

// A field that has lost the focus shows its line where the native edit showed it: a line of Chinese
// characters, taller than the native edit's rect (it makes the native edit that tall), starts at the
// rect's top and shows whole, at 96, 144 and 192 DPI; nothing of its top is cut ("王" is never "干").
TEST_F(DuiEditTest, AnUnfocusedLineOfChineseShowsWholeWhereTheNativeEditShowsIt) {
    ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
    AddDialog("dlg_name",
              "<dlg name=\"name\" width=\"360\" height=\"120\" wnd-drag=\"0\"><base></base><body>"
              "<edit name=\"name\" pos=\"20,20,-20,42\" fontname=\"general\" fontwidth=\"13\" "
              "crtext=\"000000\" crback=\"FFFFFF\" title=\"王小明\"/></body></dlg>");
    ReloadSkin();
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        InitDpi(dpi, dpi);
        CDlgBase* dialog = Open("dlg_name");
        ASSERT_TRUE(dialog);
        auto* edit = dynamic_cast<CDuiEdit*>(dialog->GetControl(CString(u"name")));
        ASSERT_TRUE(edit);
        // The field has been left (the dialog gave it the keyboard when it opened).
        dialog->SetFocusControl(nullptr);
        Pump();
        ASSERT_FALSE(edit->IsEditing());
        const CRect rc = edit->GetRect();
        const CRect native = edit->GetNativeRect();

        // The same line drawn freely, nothing clipped: where its ink lies below the line's top.
        Gdiplus::Font font = MakeControlFont(u"general", edit->GetFontSize(), 0);
        Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
        format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
        Canvas free(600, 200, RGB(255, 255, 255));
        {
            Gdiplus::Graphics graphics(free.dc().GetSafeHdc());
            Gdiplus::SolidBrush black{Gdiplus::Color(0xFF000000)};
            graphics.DrawString(u"王小明", 3, &font, Gdiplus::RectF(10, 50, 500, 0), &format, &black);
        }
        const auto whole = InkRows(free, CRect(0, 0, 600, 200));
        ASSERT_GE(whole.first, 50);

        Canvas canvas(rc.right + 20, rc.bottom + 40, RGB(255, 255, 255));
        edit->DrawControl(canvas.dc(), CRect(0, 0, rc.right + 20, rc.bottom + 40));
        const auto drawn = InkRows(canvas, CRect(native.left, rc.top - 10, native.right, rc.bottom + 10));
        EXPECT_EQ(drawn.second - drawn.first, whole.second - whole.first)
            << "rows " << drawn.first << "-" << drawn.second << " in " << rc.top << "-" << rc.bottom;
        EXPECT_EQ(drawn.first - native.top, whole.first - 50);
        system_->RemoveDuiDialog(dialog);
    }
}

// A name typed into a field stands whole once the field is left. What is typed changes the title
// under the native edit without drawing it, and the native edit shows more than its window's rect
// (its line reaches below it); leaving the field, whose hover and focus looks had already gone (the
// pointer had left it while it was edited), repainted only what the window uncovered, and the rows
// of the line below it kept the empty field ("王" read "干"). At 96, 144 and 192 DPI.
TEST_F(DuiEditTest, ANameTypedStandsWholeOnceTheFieldIsLeft) {
    ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
    AddDialog("dlg_typed",
              "<dlg name=\"typed\" width=\"360\" height=\"120\" wnd-drag=\"0\"><base></base><body>"
              "<edit name=\"name\" pos=\"20,20,-20,42\" fontname=\"general\" fontwidth=\"13\" "
              "crtext=\"000000\" crback=\"FFFFFF\"/>"
              "<edit name=\"phone\" pos=\"20,60,-20,82\" fontname=\"general\" fontwidth=\"13\" "
              "crtext=\"000000\" crback=\"FFFFFF\"/></body></dlg>");
    ReloadSkin();
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        InitDpi(dpi, dpi);
        CDlgBase* dialog = Open("dlg_typed");
        ASSERT_TRUE(dialog);
        auto* name = dynamic_cast<CDuiEdit*>(dialog->GetControl(CString(u"name")));
        auto* phone = dynamic_cast<CDuiEdit*>(dialog->GetControl(CString(u"phone")));
        ASSERT_TRUE(name && phone);
        dialog->SetFocusControl(nullptr);
        Pump();
        const CRect rc = name->GetRect();
        POINT at = Screen(dialog, rc.CenterPoint().x, rc.CenterPoint().y);
        hl::Click(at.x, at.y);
        Pump();
        ASSERT_TRUE(name->GetEditWnd() && ::IsWindowVisible(Native(name)));
        at = Screen(dialog, rc.CenterPoint().x, rc.bottom + 8);
        hl::MovePointer(at.x, at.y);
        Pump();
        for (char16_t ch : std::u16string(u"王小明")) {
            hl::PressKey(0x1000000u + ch, 0, ch);
            hl::ReleaseKey(0x1000000u + ch);
        }
        Pump();
        ASSERT_EQ(name->GetTitle(), u"王小明");
        const CPoint other = phone->GetRect().CenterPoint();
        at = Screen(dialog, other.x, other.y);
        hl::Click(at.x, at.y);
        Pump();
        ASSERT_FALSE(::IsWindowVisible(Native(name)));

        // The screen's rows of the field against the field drawn afresh.
        Canvas canvas(rc.right + 20, rc.bottom + 40, RGB(255, 255, 255));
        name->DrawControl(canvas.dc(), CRect(0, 0, rc.right + 20, rc.bottom + 40));
        const CRect inside(rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2);
        const auto drawn = InkRows(canvas, inside);
        ASSERT_GE(drawn.first, 0);
        std::pair<int, int> shown{-1, -1};
        for (int y = inside.top; y < inside.bottom; ++y) {
            for (int x = inside.left; x < inside.right; ++x) {
                const POINT p = Screen(dialog, x, y);
                const uint32_t pixel = hl::ScreenPixel(p.x, p.y);
                if (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) >= 3 * 160) continue;
                if (shown.first < 0) shown.first = y;
                shown.second = y;
                break;
            }
        }
        EXPECT_EQ(shown, drawn) << "rows " << shown.first << "-" << shown.second << " shown, " << drawn.first << "-"
                                << drawn.second << " drawn";
        system_->RemoveDuiDialog(dialog);
    }
}

}  // namespace
