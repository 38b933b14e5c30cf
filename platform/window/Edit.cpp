// The edit class ("Edit"): the text lives in the window's text, the selection, limit, password
// character and font beside it; every change goes to the backend's native widget, which shows it and
// hosts the input method. The class keeps Windows' rules: WM_CHAR inserts (control characters copy,
// cut, paste and select), WM_KEYDOWN moves and deletes, EN_UPDATE and EN_CHANGE follow each change
// (also WM_SETTEXT of a single-line edit), the limit stops typing and shortens pasted and committed
// text, a password edit never gives its text to the clipboard.
#include <algorithm>
#include <array>

#include "platform/EditControl.h"
#include "platform/Imm.h"
#include "platform/MessageTable.h"
#include "platform/WindowPaint.h"
#include "platform/window/Core.h"
#include "platform/window/EditText.h"

namespace platform::window {

namespace et = edittext;

namespace {

struct EditData {
    std::unique_ptr<NativeEdit> view;
    int anchor = 0;
    int caret = 0;
    UINT limit = kEditDefaultLimit;
    char16_t passwordChar = 0;
    HFONT font = nullptr;
    bool modified = false;
    char16_t pendingHigh = 0;  // the first half of a surrogate pair typed as two WM_CHARs
    bool dragging = false;
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
};

constexpr int kMargin = 1;  // pixels between the edge and the text

EditData* DataOf(WindowObject* w) {
    return w && w->cls && w->cls->proc == &EditWndProc ? static_cast<EditData*>(w->classData.get()) : nullptr;
}

int Length(WindowObject* w) { return static_cast<int>(w->text.size()); }
int SelStart(EditData* d) { return std::min(d->anchor, d->caret); }
int SelEnd(EditData* d) { return std::max(d->anchor, d->caret); }
bool ReadOnly(WindowObject* w) { return (w->style & ES_READONLY) != 0; }
bool Multiline(WindowObject* w) { return (w->style & ES_MULTILINE) != 0; }

LOGFONTW FontOf(EditData* d) {
    LOGFONTW lf{};
    if (!d->font || !GetObject(d->font, sizeof(lf), &lf)) GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    return lf;
}

// The text as it is drawn: one password character per character of a password edit.
std::u16string Shown(WindowObject* w, EditData* d, int from, int to) {
    std::u16string_view text(w->text);
    if (!d->passwordChar) return std::u16string(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    std::u16string out;
    for (int i = from; i < to; i = et::Next(text, i)) out.push_back(d->passwordChar);
    return out;
}

// Measures with the edit's font where the widget cannot tell: text from the left edge (or aligned),
// one line a row.
class Measure {
public:
    Measure(WindowObject* w, EditData* d) : w_(w), d_(d) {
        dc_ = CreateCompatibleDC(nullptr);
        LOGFONTW lf = FontOf(d);
        font_ = CreateFontIndirect(&lf);
        old_ = SelectObject(dc_, font_);
        TEXTMETRICW tm{};
        GetTextMetrics(dc_, &tm);
        lineHeight_ = std::max<int>(tm.tmHeight, 1);
    }
    ~Measure() {
        SelectObject(dc_, old_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    int Width(int from, int to) {
        std::u16string s = Shown(w_, d_, from, to);
        SIZE size{};
        if (!s.empty()) GetTextExtentPoint32(dc_, s.c_str(), static_cast<int>(s.size()), &size);
        return size.cx;
    }
    // The left edge of a line's text.
    int LineLeft(int lineStart) {
        int clientWidth = w_->client.right - w_->client.left;
        int width = Width(lineStart, et::LineEnd(w_->text, lineStart));
        switch (w_->style & (ES_CENTER | ES_RIGHT)) {
            case ES_CENTER:
                return std::max(kMargin, (clientWidth - width) / 2);
            case ES_RIGHT:
                return std::max(kMargin, clientWidth - kMargin - width);
            default:
                return kMargin;
        }
    }
    POINT PointOf(int index) {
        int start = et::LineStart(w_->text, index);
        return POINT{LineLeft(start) + Width(start, index), kMargin + et::LineOf(w_->text, index) * lineHeight_};
    }
    int IndexOf(POINT p) {
        std::u16string_view text(w_->text);
        int line = Multiline(w_) ? std::max(0, (p.y - kMargin) / lineHeight_) : 0;
        int i = et::IndexAt(text, line, 0);
        int end = et::LineEnd(text, i);
        int left = LineLeft(i);
        while (i < end) {
            int next = et::Next(text, i);
            int a = left + Width(et::LineStart(text, i), i), b = left + Width(et::LineStart(text, i), next);
            if (p.x < (a + b + 1) / 2) return i;
            i = next;
        }
        return end;
    }

private:
    WindowObject* w_;
    EditData* d_;
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HFONT old_ = nullptr;
    int lineHeight_ = 1;
};

POINT PointOfIndex(WindowObject* w, EditData* d, int index) {
    if (d->view) {
        if (std::optional<POINT> p = d->view->PointFromChar(index)) return *p;
    }
    return Measure(w, d).PointOf(index);
}

int IndexOfPoint(WindowObject* w, EditData* d, POINT p) {
    if (d->view) {
        if (std::optional<int> i = d->view->CharFromPoint(p)) return et::Clamp(w->text, *i);
    }
    return Measure(w, d).IndexOf(p);
}

void Sync(WindowObject* w, EditData* d) {
    Core& c = TheCore();
    if (d->view) {
        NativeEditState s;
        s.text = w->text;
        s.selStart = SelStart(d);
        s.selEnd = SelEnd(d);
        s.caret = d->caret;
        s.passwordChar = d->passwordChar;
        s.multiline = Multiline(w);
        s.readOnly = ReadOnly(w);
        s.enabled = !(w->style & WS_DISABLED);
        s.hscroll = (w->style & WS_HSCROLL) != 0;
        s.vscroll = (w->style & WS_VSCROLL) != 0;
        s.align = (w->style & ES_CENTER) ? 1 : (w->style & ES_RIGHT) ? 2 : 0;
        s.numbersOnly = (w->style & ES_NUMBER) != 0;
        s.font = FontOf(d);
        s.textColor = d->textColor;
        s.backColor = d->backColor;
        d->view->Update(s);
    }
    if (c.caret.owner == w->hwnd) c.caret.pos = PointOfIndex(w, d, d->caret);
}

// Sends a notification to the parent; false when the edit died meanwhile.
bool Notify(HWND hwnd, WORD code) {
    WindowObject* w = Lookup(hwnd);
    if (!w) return false;
    if (w->parent)
        SendInternal(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), code), reinterpret_cast<LPARAM>(hwnd));
    return Lookup(hwnd) != nullptr;
}

// The colours the parent gives (WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC for a read-only or disabled
// edit) on `dc`; the background brush, or null for the defaults.
HBRUSH AskColors(WindowObject* w, EditData* d, HDC dc) {
    HWND hwnd = w->hwnd;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    UINT msg = (ReadOnly(w) || (w->style & WS_DISABLED)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = nullptr;
    if (w->parent)
        brush = reinterpret_cast<HBRUSH>(
            SendInternal(w->parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    if (!Lookup(hwnd)) return nullptr;
    d->textColor = GetTextColor(dc);
    LOGBRUSH lb{};
    d->backColor = (brush && GetObject(brush, sizeof(lb), &lb)) ? lb.lbColor : GetSysColor(COLOR_WINDOW);
    return brush;
}

void UpdateColors(HWND hwnd) {
    WindowObject* w = Lookup(hwnd);
    EditData* d = DataOf(w);
    if (!d) return;
    HDC dc = CreateCompatibleDC(nullptr);
    AskColors(w, d, dc);
    DeleteDC(dc);
    if ((w = Lookup(hwnd)) && (d = DataOf(w))) Sync(w, d);
}

// Replaces [from, to) with `insert`, puts the caret behind it and tells the parent.
void Replace(HWND hwnd, int from, int to, const std::u16string& insert) {
    WindowObject* w = Lookup(hwnd);
    EditData* d = DataOf(w);
    if (!d) return;
    from = et::Clamp(w->text, from);
    to = std::max(from, et::Clamp(w->text, to));
    if (from == to && insert.empty()) return;
    w->text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), insert);
    d->anchor = d->caret = from + static_cast<int>(insert.size());
    d->modified = true;
    Sync(w, d);
    if (Notify(hwnd, EN_UPDATE)) Notify(hwnd, EN_CHANGE);
}

// Inserts over the selection what the user gave. A typed character that does not fit is refused;
// pasted or committed text is cut to what fits. EN_MAXTEXT tells the parent either way.
void InsertFromUser(HWND hwnd, std::u16string text, bool typed) {
    WindowObject* w = Lookup(hwnd);
    EditData* d = DataOf(w);
    if (!d || ReadOnly(w)) return;
    if (!Multiline(w)) text = et::FirstLine(text);
    size_t kept = w->text.size() - static_cast<size_t>(SelEnd(d) - SelStart(d));
    size_t room = d->limit > kept ? d->limit - kept : 0;
    if (text.size() > room) {
        if (typed) {
            Notify(hwnd, EN_MAXTEXT);
            return;
        }
        text = et::Fit(text, room);
        if (!Notify(hwnd, EN_MAXTEXT)) return;
        w = Lookup(hwnd);
        d = DataOf(w);
        if (!d) return;
    }
    if (text.empty() && SelStart(d) == SelEnd(d)) return;
    Replace(hwnd, SelStart(d), SelEnd(d), text);
}

void Select(WindowObject* w, EditData* d, int anchor, int caret) {
    d->anchor = et::Clamp(w->text, anchor);
    d->caret = et::Clamp(w->text, caret);
    Sync(w, d);
}

// The caret moved by a key: with Shift the selection grows, without it the selection goes.
void MoveCaret(WindowObject* w, EditData* d, int caret, bool extend) {
    Select(w, d, extend ? d->anchor : caret, caret);
}

// A character typed (WM_CHAR, WM_IME_CHAR): Ctrl+A, C, V and X select and use the clipboard, Backspace
// deletes, Enter and Tab type only in a multi-line edit, a surrogate pair goes in whole.
void TypeChar(HWND hwnd, char16_t ch) {
    WindowObject* w = Lookup(hwnd);
    EditData* d = DataOf(w);
    if (!d) return;
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        char16_t high = d->pendingHigh;
        d->pendingHigh = 0;
        if (high) InsertFromUser(hwnd, std::u16string{high, ch}, true);
        return;
    }
    d->pendingHigh = 0;
    switch (ch) {
        case 1:
            Select(w, d, 0, Length(w));
            return;  // Ctrl+A
        case 3:
            SendInternal(hwnd, WM_COPY, 0, 0);
            return;
        case 22:
            SendInternal(hwnd, WM_PASTE, 0, 0);
            return;
        case 24:
            SendInternal(hwnd, WM_CUT, 0, 0);
            return;
        case 8:
            if (ReadOnly(w)) return;
            if (SelStart(d) != SelEnd(d)) {
                Replace(hwnd, SelStart(d), SelEnd(d), std::u16string());
            } else if (d->caret > 0) {
                Replace(hwnd, et::Prev(w->text, d->caret), d->caret, std::u16string());
            }
            return;
        case 10:
        case 13:
            if (Multiline(w)) InsertFromUser(hwnd, u"\r\n", true);
            return;
        case 9:
            if (Multiline(w)) InsertFromUser(hwnd, u"\t", true);
            return;
        default:
            break;
    }
    if (ch < 0x20 || ch == 0x7F) return;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        d->pendingHigh = ch;
        return;
    }
    if ((w->style & ES_NUMBER) && (ch < u'0' || ch > u'9')) return;
    InsertFromUser(hwnd, std::u16string(1, ch), true);
}

// A key pressed (WM_KEYDOWN): the caret's moves, with Shift growing the selection, Delete, and the
// clipboard keys of Insert.
void PressKey(HWND hwnd, int vk) {
    WindowObject* w = Lookup(hwnd);
    EditData* d = DataOf(w);
    if (!d) return;
    std::u16string_view text(w->text);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool multi = Multiline(w);
    bool selection = SelStart(d) != SelEnd(d);
    switch (vk) {
        case VK_LEFT:
        case VK_UP:
            if (vk == VK_UP && multi) {
                int line = et::LineOf(text, d->caret);
                int column = d->caret - et::LineStart(text, d->caret);
                MoveCaret(w, d, line > 0 ? et::IndexAt(text, line - 1, column) : 0, shift);
            } else if (!shift && !ctrl && selection) {
                MoveCaret(w, d, SelStart(d), false);
            } else {
                MoveCaret(w, d, ctrl ? et::WordLeft(text, d->caret) : et::Prev(text, d->caret), shift);
            }
            return;
        case VK_RIGHT:
        case VK_DOWN:
            if (vk == VK_DOWN && multi) {
                int line = et::LineOf(text, d->caret);
                int column = d->caret - et::LineStart(text, d->caret);
                int last = et::LineCount(text) - 1;
                MoveCaret(w, d, line < last ? et::IndexAt(text, line + 1, column) : Length(w), shift);
            } else if (!shift && !ctrl && selection) {
                MoveCaret(w, d, SelEnd(d), false);
            } else {
                MoveCaret(w, d, ctrl ? et::WordRight(text, d->caret) : et::Next(text, d->caret), shift);
            }
            return;
        case VK_HOME:
            MoveCaret(w, d, (ctrl || !multi) ? 0 : et::LineStart(text, d->caret), shift);
            return;
        case VK_END:
            MoveCaret(w, d, (ctrl || !multi) ? Length(w) : et::LineEnd(text, d->caret), shift);
            return;
        case VK_DELETE:
            if (shift) {
                SendInternal(hwnd, WM_CUT, 0, 0);
            } else if (!ReadOnly(w)) {
                if (selection) {
                    Replace(hwnd, SelStart(d), SelEnd(d), std::u16string());
                } else if (d->caret < Length(w)) {
                    Replace(hwnd, d->caret, et::Next(text, d->caret), std::u16string());
                }
            }
            return;
        case VK_INSERT:
            if (ctrl)
                SendInternal(hwnd, WM_COPY, 0, 0);
            else if (shift)
                SendInternal(hwnd, WM_PASTE, 0, 0);
            return;
        default:
            return;
    }
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    WindowObject* w = Lookup(hwnd);
    EditData* d = DataOf(w);
    if (dc && d) {
        COLORREF oldText = d->textColor, oldBack = d->backColor;
        HBRUSH brush = AskColors(w, d, dc);
        if ((w = Lookup(hwnd)) && (d = DataOf(w))) {
            RECT rc{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
            HBRUSH fill = brush ? brush : CreateSolidBrush(d->backColor);
            FillRect(dc, &rc, fill);
            if (!brush) DeleteObject(fill);
            // The text itself is the native widget's to show.
            if (d->textColor != oldText || d->backColor != oldBack) Sync(w, d);
        }
    }
    EndPaint(hwnd, &ps);
}

// Where an edit window's caret stands now (client coordinates); false for another window.
bool EditCaretPoint(HWND hwnd, POINT* point) {
    WindowObject* w = Lookup(hwnd);
    EditData* d = DataOf(w);
    if (!d) return false;
    *point = PointOfIndex(w, d, d->caret);
    return true;
}

// ---- The edit's messages ---------------------------------------------------------------------------

// One message to an edit that has its data.
struct EditMessage {
    HWND hwnd;
    WindowObject* w;
    EditData* d;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;

    LRESULT Default() const { return DefWindowProcW(hwnd, msg, wParam, lParam); }
};

// A message's handler; what it returns is the window procedure's result.
using EditHandler = LRESULT (*)(const EditMessage& m);

// ---- The text and the selection

LRESULT OnSetText(const EditMessage& m) {
    m.w->text = m.lParam ? std::u16string(reinterpret_cast<LPCWSTR>(m.lParam)) : std::u16string();
    m.d->anchor = m.d->caret = 0;
    m.d->modified = false;
    Sync(m.w, m.d);
    // A multi-line edit reports no change for text set by the program.
    if (!Multiline(m.w) && Notify(m.hwnd, EN_UPDATE)) Notify(m.hwnd, EN_CHANGE);
    return TRUE;
}

LRESULT OnGetSel(const EditMessage& m) {
    int start = SelStart(m.d), end = SelEnd(m.d);
    if (m.wParam) *reinterpret_cast<DWORD*>(m.wParam) = static_cast<DWORD>(start);
    if (m.lParam) *reinterpret_cast<DWORD*>(m.lParam) = static_cast<DWORD>(end);
    return (start > 0xFFFF || end > 0xFFFF) ? -1 : MAKELRESULT(start, end);
}

LRESULT OnSetSel(const EditMessage& m) {
    int start = static_cast<int>(static_cast<INT_PTR>(m.wParam));
    int end = static_cast<int>(m.lParam);
    int n = Length(m.w);
    if (start == -1) {
        Select(m.w, m.d, m.d->caret, m.d->caret);
    } else {
        if (end < 0 || end > n) end = n;
        Select(m.w, m.d, std::clamp(start, 0, n), end);
    }
    return 0;
}

LRESULT OnReplaceSel(const EditMessage& m) {
    Replace(m.hwnd, SelStart(m.d), SelEnd(m.d),
            m.lParam ? std::u16string(reinterpret_cast<LPCWSTR>(m.lParam)) : std::u16string());
    return 0;
}

LRESULT OnScrollCaret(const EditMessage& m) {
    Sync(m.w, m.d);
    return TRUE;
}

LRESULT OnGetLineCount(const EditMessage& m) { return Multiline(m.w) ? et::LineCount(m.w->text) : 1; }

LRESULT OnCharFromPos(const EditMessage& m) {
    POINT p{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
    // The caret's own point is the caret, however the text is laid out.
    POINT caret = PointOfIndex(m.w, m.d, m.d->caret);
    int index = (p.x == caret.x && p.y == caret.y) ? m.d->caret : IndexOfPoint(m.w, m.d, p);
    return MAKELRESULT(index, et::LineOf(m.w->text, index));
}

LRESULT OnPosFromChar(const EditMessage& m) {
    if (m.wParam > static_cast<WPARAM>(Length(m.w))) return -1;
    POINT p = PointOfIndex(m.w, m.d, static_cast<int>(m.wParam));
    return MAKELRESULT(p.x, p.y);
}

// ---- The edit's settings

LRESULT OnLimitText(const EditMessage& m) {
    m.d->limit = m.wParam ? static_cast<UINT>(std::min<WPARAM>(m.wParam, kEditMaximumLimit)) : kEditMaximumLimit;
    return 0;
}

LRESULT OnGetLimitText(const EditMessage& m) { return static_cast<LRESULT>(m.d->limit); }

LRESULT OnSetPasswordChar(const EditMessage& m) {
    if (Multiline(m.w)) return 0;
    m.d->passwordChar = static_cast<char16_t>(m.wParam);
    if (m.d->passwordChar)
        m.w->style |= ES_PASSWORD;
    else
        m.w->style &= ~ES_PASSWORD;
    Sync(m.w, m.d);
    InvalidateInternal(m.w, nullptr, true, false);
    return 0;
}

LRESULT OnGetPasswordChar(const EditMessage& m) { return m.d->passwordChar; }

LRESULT OnSetReadOnly(const EditMessage& m) {
    if (m.wParam)
        m.w->style |= ES_READONLY;
    else
        m.w->style &= ~ES_READONLY;
    UpdateColors(m.hwnd);
    return TRUE;
}

LRESULT OnGetModify(const EditMessage& m) { return m.d->modified ? TRUE : FALSE; }

LRESULT OnSetModify(const EditMessage& m) {
    m.d->modified = m.wParam != 0;
    return 0;
}

// The edit keeps no undo.
LRESULT OnUndo(const EditMessage&) { return FALSE; }

LRESULT OnSetFont(const EditMessage& m) {
    m.d->font = reinterpret_cast<HFONT>(m.wParam);
    Sync(m.w, m.d);
    if (LOWORD(m.lParam)) InvalidateInternal(m.w, nullptr, true, false);
    return 0;
}

LRESULT OnGetFont(const EditMessage& m) { return reinterpret_cast<LRESULT>(m.d->font); }

// WM_CREATE, WM_ENABLE and WM_STYLECHANGED: the parent's colours may have changed with the state.
LRESULT OnColorsChanged(const EditMessage& m) {
    UpdateColors(m.hwnd);
    return 0;
}

// ---- Typing and the clipboard

LRESULT OnChar(const EditMessage& m) {
    TypeChar(m.hwnd, static_cast<char16_t>(m.wParam));
    return 0;
}

LRESULT OnKeyDown(const EditMessage& m) {
    PressKey(m.hwnd, static_cast<int>(m.wParam));
    return 0;
}

LRESULT OnComposition(const EditMessage& m) {
    // The result goes in whole, once; the composition itself is the widget's.
    if (m.lParam & GCS_RESULTSTR) InsertFromUser(m.hwnd, m.w->imeResult, false);
    return 0;
}

LRESULT OnPaste(const EditMessage& m) {
    Core& c = TheCore();
    if (ReadOnly(m.w) || !c.backend) return 0;
    std::optional<std::u16string> text = c.backend->ClipboardText();
    if (text && !text->empty()) InsertFromUser(m.hwnd, *text, false);
    return 0;
}

LRESULT OnCopy(const EditMessage& m) {
    Core& c = TheCore();
    EditData* d = m.d;
    // A password never leaves its edit.
    if (!d->passwordChar && SelStart(d) != SelEnd(d) && c.backend) {
        c.backend->SetClipboardText(
            m.w->text.substr(static_cast<size_t>(SelStart(d)), static_cast<size_t>(SelEnd(d) - SelStart(d))));
    }
    return 0;
}

LRESULT OnCut(const EditMessage& m) {
    if (m.d->passwordChar || ReadOnly(m.w) || SelStart(m.d) == SelEnd(m.d)) return 0;
    SendInternal(m.hwnd, WM_COPY, 0, 0);
    WindowObject* w = Lookup(m.hwnd);
    if (EditData* d = DataOf(w)) Replace(m.hwnd, SelStart(d), SelEnd(d), std::u16string());
    return 0;
}

LRESULT OnClear(const EditMessage& m) {
    if (!ReadOnly(m.w) && SelStart(m.d) != SelEnd(m.d)) Replace(m.hwnd, SelStart(m.d), SelEnd(m.d), std::u16string());
    return 0;
}

// ---- The focus and the mouse

LRESULT OnSetFocus(const EditMessage& m) {
    LOGFONTW lf = FontOf(m.d);
    CreateCaret(m.hwnd, nullptr, 1, lf.lfHeight < 0 ? -lf.lfHeight : std::max<LONG>(lf.lfHeight, 1));
    if (m.d->view) m.d->view->SetFocus(true);
    Sync(m.w, m.d);
    Notify(m.hwnd, EN_SETFOCUS);
    return 0;
}

LRESULT OnKillFocus(const EditMessage& m) {
    CompleteComposition(m.hwnd);
    EditData* d = DataOf(Lookup(m.hwnd));
    if (!d) return 0;
    d->dragging = false;
    if (d->view) d->view->SetFocus(false);
    if (TheCore().caret.owner == m.hwnd) DestroyCaret();
    Notify(m.hwnd, EN_KILLFOCUS);
    return 0;
}

LRESULT OnShowWindow(const EditMessage& m) {
    if (!m.wParam) CompleteComposition(m.hwnd);
    return m.Default();
}

LRESULT OnLButtonDown(const EditMessage& m) {
    // A press ends a composition, as a caret moved by the mouse does.
    CompleteComposition(m.hwnd);
    if (GetFocus() != m.hwnd) SetFocus(m.hwnd);
    WindowObject* w = Lookup(m.hwnd);
    EditData* d = DataOf(w);
    if (!d) return 0;
    POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    int index = IndexOfPoint(w, d, p);
    Select(w, d, (m.wParam & MK_SHIFT) ? d->anchor : index, index);
    d->dragging = true;
    SetCapture(m.hwnd);
    return 0;
}

LRESULT OnMouseMove(const EditMessage& m) {
    if (m.d->dragging && (m.wParam & MK_LBUTTON)) {
        int index = IndexOfPoint(m.w, m.d, POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
        if (index != m.d->caret) Select(m.w, m.d, m.d->anchor, index);
    }
    return 0;
}

LRESULT OnLButtonUp(const EditMessage& m) {
    if (m.d->dragging) {
        m.d->dragging = false;
        if (TheCore().capture == m.hwnd) ReleaseCapture();
    }
    return 0;
}

LRESULT OnCaptureChanged(const EditMessage& m) {
    m.d->dragging = false;
    return 0;
}

LRESULT OnLButtonDblClk(const EditMessage& m) {
    auto [start, end] =
        et::WordAt(m.w->text, IndexOfPoint(m.w, m.d, POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)}));
    Select(m.w, m.d, start, end);
    return 0;
}

LRESULT OnSetCursor(const EditMessage& m) {
    if (LOWORD(m.lParam) != HTCLIENT) return m.Default();
    SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
    return TRUE;
}

// ---- Painting and the end

LRESULT OnEraseBackground(const EditMessage&) { return TRUE; }

LRESULT OnPaint(const EditMessage& m) {
    Paint(m.hwnd);
    return 0;
}

LRESULT OnDestroy(const EditMessage& m) {
    CompleteComposition(m.hwnd);
    ForgetCaretOf(m.hwnd);
    return 0;
}

LRESULT OnNcDestroy(const EditMessage& m) {
    // The widget leaves its top-level window before it is destroyed.
    AttachNativeWidget(m.hwnd, nullptr);
    std::shared_ptr<void> keep = std::move(m.w->classData);
    return m.Default();
}

constexpr auto kEditMessages = SortedMessageTable(std::to_array<MessageRow<EditHandler>>({
    // The text and the selection.
    {WM_SETTEXT, OnSetText},
    {EM_GETSEL, OnGetSel},
    {EM_SETSEL, OnSetSel},
    {EM_REPLACESEL, OnReplaceSel},
    {EM_SCROLLCARET, OnScrollCaret},
    {EM_GETLINECOUNT, OnGetLineCount},
    {EM_CHARFROMPOS, OnCharFromPos},
    {EM_POSFROMCHAR, OnPosFromChar},
    // The edit's settings.
    {EM_LIMITTEXT, OnLimitText},
    {EM_GETLIMITTEXT, OnGetLimitText},
    {EM_SETPASSWORDCHAR, OnSetPasswordChar},
    {EM_GETPASSWORDCHAR, OnGetPasswordChar},
    {EM_SETREADONLY, OnSetReadOnly},
    {EM_GETMODIFY, OnGetModify},
    {EM_SETMODIFY, OnSetModify},
    {EM_CANUNDO, OnUndo},
    {EM_UNDO, OnUndo},
    {WM_UNDO, OnUndo},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, OnGetFont},
    {WM_CREATE, OnColorsChanged},
    {WM_ENABLE, OnColorsChanged},
    {WM_STYLECHANGED, OnColorsChanged},
    // Typing and the clipboard.
    {WM_CHAR, OnChar},
    {WM_IME_CHAR, OnChar},
    {WM_KEYDOWN, OnKeyDown},
    {WM_IME_COMPOSITION, OnComposition},
    {WM_PASTE, OnPaste},
    {WM_COPY, OnCopy},
    {WM_CUT, OnCut},
    {WM_CLEAR, OnClear},
    // The focus and the mouse.
    {WM_SETFOCUS, OnSetFocus},
    {WM_KILLFOCUS, OnKillFocus},
    {WM_SHOWWINDOW, OnShowWindow},
    {WM_LBUTTONDOWN, OnLButtonDown},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_CAPTURECHANGED, OnCaptureChanged},
    {WM_LBUTTONDBLCLK, OnLButtonDblClk},
    {WM_SETCURSOR, OnSetCursor},
    // Painting and the end.
    {WM_ERASEBKGND, OnEraseBackground},
    {WM_PAINT, OnPaint},
    {WM_DESTROY, OnDestroy},
    {WM_NCDESTROY, OnNcDestroy},
}));

// WM_NCCREATE: the edit's data, and its native widget in the window.
LRESULT CreateEdit(HWND hwnd, WindowObject* w, WPARAM wParam, LPARAM lParam) {
    Core& c = TheCore();
    auto data = std::make_shared<EditData>();
    if (c.backend) data->view = c.backend->CreateNativeEdit(hwnd);
    if ((w->style & ES_PASSWORD) && !Multiline(w)) data->passwordChar = u'*';
    if (Multiline(w)) data->limit = kEditMaximumLimit;
    w->classData = data;
    if (data->view) AttachNativeWidget(hwnd, data->view->Widget());
    return DefWindowProcW(hwnd, WM_NCCREATE, wParam, lParam);
}

}  // namespace

NativeEdit* NativeEditOf(HWND hwnd) {
    EditData* d = DataOf(Lookup(hwnd));
    return d ? d->view.get() : nullptr;
}

LRESULT EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!CheckUiThread("EditWndProc")) return 0;
    WindowObject* w = Lookup(hwnd);
    if (!w) return 0;
    if (msg == WM_NCCREATE) return CreateEdit(hwnd, w, wParam, lParam);
    EditData* d = DataOf(w);
    const EditHandler* handler = d ? FindMessageHandler(kEditMessages, msg) : nullptr;
    if (!handler) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return (*handler)(EditMessage{hwnd, w, d, msg, wParam, lParam});
}

}  // namespace platform::window

// The caret's place: an edit's caret is where its insertion point is laid out now (the rest of the
// caret is TextInput.cpp's).
BOOL GetCaretPos(POINT* point) {
    using namespace platform::window;
    if (!point || !OnUiThread()) return FALSE;
    CaretState& caret = TheCore().caret;
    POINT at;
    if (caret.owner && EditCaretPoint(caret.owner, &at)) caret.pos = at;
    *point = caret.pos;
    return TRUE;
}
