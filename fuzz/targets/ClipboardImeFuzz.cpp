// Clipboard and input-method text: what the desktop's clipboard holds and what an input method composes
// and commits, typed into a dialog's native edit (one limited to 20 characters, one multi-line) and its
// rich edit (word wrap on), as a user pastes with Ctrl+V and types through an input method: the text of
// each reaches the program as the display hands it over, in any UTF-16 (lone surrogates, zeros and
// line breaks included).
//
// What must hold: an edit never holds more than its limit.
//
// Input: a choice byte (bit 0: the texts are UTF-16 little-endian, else UTF-8), then parts cut at
// "@@": the clipboard's text, then the input method's answers in turn (a composition, then a commit).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "dui/controls/DuiEdit.h"
#include "dui/controls/VornelEdit4Dui.h"
#include "dui/core/DuiObjectRef.h"
#include "fuzz/DuiFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Windowing.h"

namespace hd = platform::headless;

namespace {

constexpr char kDialog[] =
    "<dlg width=\"420\" height=\"300\"><body>"
    "<edit name=\"short\" pos=\"10,10,200,34\" maxchar=\"20\"/>"
    "<edit name=\"long\" pos=\"10,40,200,140\" multiline=\"1\" wantreturn=\"1\" autovscroll=\"1\" maxchar=\"300\"/>"
    "<richedit name=\"rich\" pos=\"210,10,410,290\" multiline=\"1\" wordwrap=\"1\" maxchar=\"100000\" "
    "crtext=\"000000\"/>"
    "</body></dlg>";
constexpr unsigned kControl = 0xffe3, kBackSpace = 0xff08, kReturn = 0xff0d;

std::u16string Text(std::string_view bytes, bool utf16) {
    if (!utf16) return std::u16string(CString::FromUtf8(bytes).View());
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return out;
}

// The native edit of a "edit" control holds no more than its limit.
void CheckLimit(CDlgBase* dialog, const char16_t* name, size_t limit) {
    auto* edit = dynamic_cast<CDuiEdit*>(dialog->GetControl(CString(name)));
    if (!edit || !edit->GetEditWnd()) return;
    hd::NativeEditShown shown;
    if (hd::NativeEditOf(edit->GetEditWnd()->GetSafeHwnd(), &shown) && shown.text.size() > limit) {
        fuzz::Fail("the edit holds " + std::to_string(shown.text.size()) + " units, past its limit of " +
                   std::to_string(limit));
    }
}

void Type(fuzz::SkinRuntime& runtime, int x, int y) {
    hd::Click(x, y);
    runtime.Pump();
    hd::PressKey(kControl);
    hd::TapKey('v');
    hd::ReleaseKey(kControl);
    for (unsigned key : {unsigned('a'), unsigned('b'), kReturn, unsigned('c'), kBackSpace, unsigned('d')})
        hd::TapKey(key);
    hd::PressKey(kControl);
    hd::TapKey('a');
    hd::TapKey('c');
    hd::TapKey('v');
    hd::TapKey('v');
    hd::TapKey('z');
    hd::ReleaseKey(kControl);
    runtime.Pump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SkinRuntime& runtime = fuzz::SkinRuntime::Get();
    fuzz::InputReader input(data, size);
    const bool utf16 = input.Byte() & 1;
    const auto parts = fuzz::Split(input.Rest(), "@@", 16);
    hd::SetClipboardText(Text(parts[0], utf16));
    // The input method takes every key and answers with the input's compositions and commits in turn.
    auto answers = std::make_shared<std::deque<std::u16string>>();
    for (size_t i = 1; i < parts.size(); ++i) answers->push_back(Text(parts[i], utf16));
    hd::SetInputMethod([answers](const hd::ImeKey& key) {
        hd::ImeAnswer answer;
        if (key.reset || !key.down || answers->empty()) return answer;
        answer.consumed = true;
        answer.composition = answers->front();
        answers->pop_front();
        if (!answers->empty()) {
            answer.commits.push_back(answers->front());
            answers->pop_front();
        }
        return answer;
    });

    CDlgBase* opened = runtime.OpenDialogOf(kDialog);
    if (!opened) {
        hd::SetInputMethod({});
        return 0;
    }
    DuiObjectRef<CDlgBase> dialog(opened);
    opened->UpdateWindow();
    CRect window;
    opened->GetWindowRect(&window);
    for (const POINT at : {POINT{100, 20}, POINT{100, 90}, POINT{300, 100}}) {
        if (!dialog) break;
        Type(runtime, window.left + at.x, window.top + at.y);
        if (!dialog) break;
        opened->UpdateWindow();
        CheckLimit(opened, u"short", 20);
        CheckLimit(opened, u"long", 300);
    }
    // A composition still open ends with the dialog.
    hd::SetInputMethod({});
    runtime.Clear();
    return 0;
}
