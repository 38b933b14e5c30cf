// Input-method results and the caret (its place is read in Edit.cpp, which knows where an edit's
// caret stands). A result travels with its window: queued results wait in the
// window until their WM_IME_COMPOSITION is taken from the queue, which makes the text the window's
// current result for ImmGetCompositionString. An input context is the window itself.
#include <algorithm>
#include <utility>

#include "platform/EditControl.h"
#include "platform/Imm.h"
#include "platform/Windowing.h"
#include "platform/window/Core.h"

namespace platform::window {

// Tells whether the input method took a key only to hand back the key's own character. That needs
// a printable character, no composition before or after the key, and exactly one commit equal to
// that character; anything else counts as real input-method work.
bool ImeKeyPassedThrough(bool consumed, char32_t keyCharacter, const std::u16string& compositionBefore,
                         const std::u16string& compositionAfter, const std::vector<std::u16string>& commits) {
    if (!consumed || keyCharacter < 0x20 || keyCharacter == 0x7F) return false;
    if (!compositionBefore.empty() || !compositionAfter.empty() || commits.size() != 1) return false;
    std::u16string own;
    if (keyCharacter > 0xFFFF) {
        // Characters above 0xFFFF are compared as a surrogate pair: 0x1F600 gives v = 0xF600, so
        // the units are 0xD83D and 0xDE00.
        char32_t v = keyCharacter - 0x10000;
        own = {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    } else {
        own = std::u16string(1, static_cast<char16_t>(keyCharacter));
    }
    return commits.front() == own;
}

// Each retrieved result message takes one entry, the oldest, so messages and queued results stay
// in step. With nothing queued the current result stays as it was.
void TakeImeResultOnRetrieval(const MSG& msg) {
    if (msg.message != WM_IME_COMPOSITION || !(msg.lParam & GCS_RESULTSTR)) return;
    WindowObject* w = Lookup(msg.hwnd);
    if (!w || w->imeResults.empty()) return;
    w->imeResult = std::move(w->imeResults.front());
    w->imeResults.pop_front();
}

// Delivers a result at once, past the queue of waiting results. The text is the window's current
// result just while the message is handled; then the earlier one is put back.
void SendImeResult(HWND hwnd, const std::u16string& text) {
    WindowObject* w = Lookup(hwnd);
    if (!w || text.empty()) return;
    std::u16string saved = std::exchange(w->imeResult, text);
    SendInternal(hwnd, WM_IME_COMPOSITION, text.front(), GCS_RESULTSTR);
    // The handler may have destroyed the window, so the old pointer must not be used; the window
    // is looked up again.
    if ((w = Lookup(hwnd))) w->imeResult = std::move(saved);
}

// Ends the composition of the window's own input method: the window is told it is gone.
std::u16string EndOwnComposition(HWND hwnd) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w || c.windowIme != hwnd || !c.backend) return {};
    std::u16string text = c.backend->EndWindowComposition();
    // Whether a composition was showing is noted before the fields are cleared, and they are
    // cleared before the message goes out, so a handler that asks for GCS_COMPSTR reads an empty
    // text. The caller decides whether the returned text is delivered or dropped.
    bool shown = !w->imeComposition.empty();
    w->imeComposition.clear();
    w->imeCompositionCursor = 0;
    if (shown) SendInternal(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
    return text;
}

// A native edit keeps its own composition; for other windows it is held in the window object.
// Either way the composition is ended first and its text sent afterwards as a result, so the
// handler does not see the same text as still being composed.
void CompleteComposition(HWND hwnd) {
    std::u16string text;
    if (NativeEdit* view = NativeEditOf(hwnd)) {
        text = view->EndComposition();
    } else {
        text = EndOwnComposition(hwnd);
    }
    if (!text.empty()) SendImeResult(hwnd, text);
}

void TakeImeComposition(const InputEvent& e) {
    WindowObject* w = Lookup(e.window);
    // Events wait in a queue, so one may arrive after the input method moved to another window; it
    // is dropped.
    if (!w || TheCore().windowIme != e.window) return;
    w->imeComposition = e.text;
    // The event carries the cursor in `button`; it is kept within 0 and the text's length in
    // UTF-16 units.
    w->imeCompositionCursor = std::clamp(e.button, 0, static_cast<int>(e.text.size()));
}

void ForgetCaretOf(HWND hwnd) {
    Core& c = TheCore();
    if (c.caret.owner == hwnd) c.caret.owner = nullptr;
}

}  // namespace platform::window

namespace platform {

void EnableWindowInputMethod(HWND hwnd, bool enable, bool password) {
    window::Core& c = window::TheCore();
    if (!window::CheckUiThread("EnableWindowInputMethod") || !c.running.load() || !c.backend) return;
    if (enable) {
        window::WindowObject* w = window::Lookup(hwnd);
        window::WindowObject* top = w ? window::TopLevelOf(w) : nullptr;
        if (!top) return;
        // The former window's composition ends while `windowIme` still names that window, because
        // EndOwnComposition does nothing for any other. Its text is dropped here.
        if (c.windowIme && c.windowIme != hwnd) window::EndOwnComposition(c.windowIme);
        c.windowIme = hwnd;
        c.backend->SetWindowInputMethod(hwnd, top->slot, password);
    } else if (c.windowIme == hwnd) {
        window::EndOwnComposition(hwnd);
        c.windowIme = nullptr;
        c.backend->SetWindowInputMethod(nullptr, -1, false);
    }
}

std::u16string EndWindowComposition(HWND hwnd) {
    if (!window::CheckUiThread("EndWindowComposition")) return {};
    return window::EndOwnComposition(hwnd);
}

std::optional<std::u16string> ClipboardText() {
    window::Core& c = window::TheCore();
    if (!window::CheckUiThread("ClipboardText") || !c.running.load() || !c.backend) return std::nullopt;
    return c.backend->ClipboardText();
}

bool SetClipboardText(const std::u16string& text) {
    window::Core& c = window::TheCore();
    if (!window::CheckUiThread("SetClipboardText") || !c.running.load() || !c.backend) return false;
    c.backend->SetClipboardText(text);
    return true;
}

}  // namespace platform

using namespace platform::window;

HIMC ImmGetContext(HWND hwnd) {
    if (!OnUiThread() || !Lookup(hwnd)) return nullptr;
    return reinterpret_cast<HIMC>(hwnd);
}

// The context is the window handle and nothing was allocated for it, so there is nothing to free.
BOOL ImmReleaseContext(HWND hwnd, HIMC context) { return hwnd && context ? TRUE : FALSE; }

// Returns a count of bytes for the strings, and the position itself for GCS_CURSORPOS. Without a
// buffer it is the size needed; with one, the bytes copied, in whole UTF-16 units and with no
// terminator. For "abc" that is 6 without a buffer, and 4 with a buffer of 5 bytes.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes) {
    if (!OnUiThread()) return IMM_ERROR_GENERAL;
    HWND hwnd = reinterpret_cast<HWND>(context);
    WindowObject* w = Lookup(hwnd);
    if (!w) return IMM_ERROR_GENERAL;
    std::u16string text;
    if (index == GCS_RESULTSTR) {
        text = w->imeResult;
    } else if (index == GCS_COMPSTR) {
        if (NativeEdit* view = NativeEditOf(hwnd)) {
            text = view->Composition();
        } else {
            text = w->imeComposition;
        }
    } else if (index == GCS_CURSORPOS) {
        if (NativeEditOf(hwnd)) return IMM_ERROR_NODATA;
        return w->imeCompositionCursor;
    } else {
        return IMM_ERROR_NODATA;
    }
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(char16_t));
    if (buffer && bufferBytes > 0) {
        size_t units = std::min<size_t>(text.size(), bufferBytes / sizeof(char16_t));
        std::copy_n(text.data(), units, static_cast<char16_t*>(buffer));
        return static_cast<LONG>(units * sizeof(char16_t));
    }
    return static_cast<LONG>(bytes);
}

// Completing sends the composed text to the window as a result; cancelling ends the composition in
// the same way but drops the text.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD) {
    if (!OnUiThread() || action != NI_COMPOSITIONSTR) return FALSE;
    HWND hwnd = reinterpret_cast<HWND>(context);
    if (!Lookup(hwnd)) return FALSE;
    if (index == CPS_COMPLETE) {
        CompleteComposition(hwnd);
        return TRUE;
    }
    if (index == CPS_CANCEL) {
        if (NativeEdit* view = NativeEditOf(hwnd)) {
            view->EndComposition();
        } else {
            EndOwnComposition(hwnd);
        }
        return TRUE;
    }
    return FALSE;
}

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
    if (!OnUiThread() || !form) return FALSE;
    HWND hwnd = reinterpret_cast<HWND>(context);
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w || c.windowIme != hwnd || !c.backend) return FALSE;
    // Client coordinates of the window to coordinates of its top-level window.
    WindowObject* top = TopLevelOf(w);
    POINT origin = ClientOriginScreen(w);
    POINT topOrigin = top ? POINT{top->rect.left, top->rect.top} : POINT{};
    RECT area = form->rcArea;
    // An empty area means that only the point counts; it becomes a rectangle of one pixel.
    if (area.right <= area.left || area.bottom <= area.top) {
        area = RECT{form->ptCurrentPos.x, form->ptCurrentPos.y, form->ptCurrentPos.x + 1, form->ptCurrentPos.y + 1};
    }
    // With the client origin at (120,90) on the screen and the top-level window at (100,50), the
    // shift is (20,40), so the point (5,6) is placed as (25,46,26,47).
    LONG dx = origin.x - topOrigin.x, dy = origin.y - topOrigin.y;
    c.backend->PlaceWindowInputMethod(RECT{area.left + dx, area.top + dy, area.right + dx, area.bottom + dy});
    return TRUE;
}

BOOL CreateCaret(HWND hwnd, void*, int width, int height) {
    if (!OnUiThread() || !Lookup(hwnd)) return FALSE;
    Core& c = TheCore();
    // There is one caret for the whole program, so this replaces another window's. As in Win32 it
    // starts hidden, with a hide count of 1, and needs one ShowCaret.
    c.caret = CaretState{hwnd, POINT{}, SIZE{std::max(width, 1), std::max(height, 1)}, 1};
    return TRUE;
}

BOOL DestroyCaret() {
    if (!OnUiThread()) return FALSE;
    // Clearing the owner is enough: moving, showing and hiding all fail without one.
    TheCore().caret.owner = nullptr;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!OnUiThread() || !TheCore().caret.owner) return FALSE;
    TheCore().caret.pos = POINT{x, y};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    CaretState& caret = TheCore().caret;
    if (!OnUiThread() || !caret.owner || (hwnd && hwnd != caret.owner)) return FALSE;
    // Hides add up, so two HideCaret calls need two ShowCaret calls. The count stops at 0, so
    // surplus shows do not cancel a later hide.
    if (caret.hideCount > 0) --caret.hideCount;
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    CaretState& caret = TheCore().caret;
    if (!OnUiThread() || !caret.owner || (hwnd && hwnd != caret.owner)) return FALSE;
    ++caret.hideCount;
    return TRUE;
}

// The names without the W, as the Win32 headers give them.
LONG ImmGetCompositionString(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes) {
    return ImmGetCompositionStringW(context, index, buffer, bufferBytes);
}
