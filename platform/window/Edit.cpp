// The edit class ("Edit"): the text lives in the window's text, the selection, limit, password
// character and font beside it; every change goes to the backend's native widget, which shows it and
// hosts the input method. The class keeps Windows' rules: WM_CHAR inserts (control characters copy,
// cut, paste and select), WM_KEYDOWN moves and deletes, EN_UPDATE and EN_CHANGE follow each change
// (also WM_SETTEXT of a single-line edit), the limit stops typing and shortens pasted and committed
// text, a password edit never gives its text to the clipboard.
#include <algorithm>

#include "platform/EditControl.h"
#include "platform/Imm.h"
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

void OnChar(HWND hwnd, char16_t ch) {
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

void OnKeyDown(HWND hwnd, int vk) {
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

}  // namespace

NativeEdit* NativeEditOf(HWND hwnd) {
    EditData* d = DataOf(Lookup(hwnd));
    return d ? d->view.get() : nullptr;
}

LRESULT EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!CheckUiThread("EditWndProc")) return 0;
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w) return 0;
    EditData* d = DataOf(w);
    if (msg == WM_NCCREATE) {
        auto data = std::make_shared<EditData>();
        if (c.backend) data->view = c.backend->CreateNativeEdit(hwnd);
        if ((w->style & ES_PASSWORD) && !Multiline(w)) data->passwordChar = u'*';
        if (Multiline(w)) data->limit = kEditMaximumLimit;
        w->classData = data;
        if (data->view) AttachNativeWidget(hwnd, data->view->Widget());
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (!d) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_CREATE:
            UpdateColors(hwnd);
            return 0;
        case WM_SETTEXT:
            w->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
            d->anchor = d->caret = 0;
            d->modified = false;
            Sync(w, d);
            // A multi-line edit reports no change for text set by the program.
            if (!Multiline(w) && Notify(hwnd, EN_UPDATE)) Notify(hwnd, EN_CHANGE);
            return TRUE;
        case EM_GETSEL: {
            int start = SelStart(d), end = SelEnd(d);
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            return (start > 0xFFFF || end > 0xFFFF) ? -1 : MAKELRESULT(start, end);
        }
        case EM_SETSEL: {
            int start = static_cast<int>(static_cast<INT_PTR>(wParam));
            int end = static_cast<int>(lParam);
            int n = Length(w);
            if (start == -1) {
                Select(w, d, d->caret, d->caret);
            } else {
                if (end < 0 || end > n) end = n;
                Select(w, d, std::clamp(start, 0, n), end);
            }
            return 0;
        }
        case EM_REPLACESEL:
            Replace(hwnd, SelStart(d), SelEnd(d),
                    lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
            return 0;
        case EM_LIMITTEXT:
            d->limit = wParam ? static_cast<UINT>(std::min<WPARAM>(wParam, kEditMaximumLimit)) : kEditMaximumLimit;
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(d->limit);
        case EM_SETPASSWORDCHAR:
            if (Multiline(w)) return 0;
            d->passwordChar = static_cast<char16_t>(wParam);
            if (d->passwordChar)
                w->style |= ES_PASSWORD;
            else
                w->style &= ~ES_PASSWORD;
            Sync(w, d);
            InvalidateInternal(w, nullptr, true, false);
            return 0;
        case EM_GETPASSWORDCHAR:
            return d->passwordChar;
        case EM_SETREADONLY:
            if (wParam)
                w->style |= ES_READONLY;
            else
                w->style &= ~ES_READONLY;
            UpdateColors(hwnd);
            return TRUE;
        case EM_GETMODIFY:
            return d->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            d->modified = wParam != 0;
            return 0;
        case EM_SCROLLCARET:
            Sync(w, d);
            return TRUE;
        case EM_GETLINECOUNT:
            return Multiline(w) ? et::LineCount(w->text) : 1;
        case EM_CANUNDO:
        case EM_UNDO:
        case WM_UNDO:
            return FALSE;
        case EM_CHARFROMPOS: {
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // The caret's own point is the caret, however the text is laid out.
            POINT caret = PointOfIndex(w, d, d->caret);
            int index = (p.x == caret.x && p.y == caret.y) ? d->caret : IndexOfPoint(w, d, p);
            return MAKELRESULT(index, et::LineOf(w->text, index));
        }
        case EM_POSFROMCHAR: {
            if (wParam > static_cast<WPARAM>(Length(w))) return -1;
            POINT p = PointOfIndex(w, d, static_cast<int>(wParam));
            return MAKELRESULT(p.x, p.y);
        }
        case WM_CHAR:
        case WM_IME_CHAR:
            OnChar(hwnd, static_cast<char16_t>(wParam));
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(hwnd, static_cast<int>(wParam));
            return 0;
        case WM_IME_COMPOSITION:
            // The result goes in whole, once; the composition itself is the widget's.
            if (lParam & GCS_RESULTSTR) InsertFromUser(hwnd, w->imeResult, false);
            return 0;
        case WM_PASTE: {
            if (ReadOnly(w) || !c.backend) return 0;
            std::optional<std::u16string> text = c.backend->ClipboardText();
            if (text && !text->empty()) InsertFromUser(hwnd, *text, false);
            return 0;
        }
        case WM_COPY:
            // A password never leaves its edit.
            if (!d->passwordChar && SelStart(d) != SelEnd(d) && c.backend) {
                c.backend->SetClipboardText(
                    w->text.substr(static_cast<size_t>(SelStart(d)), static_cast<size_t>(SelEnd(d) - SelStart(d))));
            }
            return 0;
        case WM_CUT:
            if (d->passwordChar || ReadOnly(w) || SelStart(d) == SelEnd(d)) return 0;
            SendInternal(hwnd, WM_COPY, 0, 0);
            if ((w = Lookup(hwnd)) && (d = DataOf(w))) Replace(hwnd, SelStart(d), SelEnd(d), std::u16string());
            return 0;
        case WM_CLEAR:
            if (!ReadOnly(w) && SelStart(d) != SelEnd(d)) Replace(hwnd, SelStart(d), SelEnd(d), std::u16string());
            return 0;
        case WM_SETFOCUS: {
            LOGFONTW lf = FontOf(d);
            CreateCaret(hwnd, nullptr, 1, lf.lfHeight < 0 ? -lf.lfHeight : std::max<LONG>(lf.lfHeight, 1));
            if (d->view) d->view->SetFocus(true);
            Sync(w, d);
            Notify(hwnd, EN_SETFOCUS);
            return 0;
        }
        case WM_KILLFOCUS:
            CompleteComposition(hwnd);
            if (!(w = Lookup(hwnd)) || !(d = DataOf(w))) return 0;
            d->dragging = false;
            if (d->view) d->view->SetFocus(false);
            if (c.caret.owner == hwnd) DestroyCaret();
            Notify(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_SHOWWINDOW:
            if (!wParam) CompleteComposition(hwnd);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_ENABLE:
        case WM_STYLECHANGED:
            UpdateColors(hwnd);
            return 0;
        case WM_SETFONT:
            d->font = reinterpret_cast<HFONT>(wParam);
            Sync(w, d);
            if (LOWORD(lParam)) InvalidateInternal(w, nullptr, true, false);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(d->font);
        case WM_LBUTTONDOWN: {
            // A press ends a composition, as a caret moved by the mouse does.
            CompleteComposition(hwnd);
            if (GetFocus() != hwnd) SetFocus(hwnd);
            if (!(w = Lookup(hwnd)) || !(d = DataOf(w))) return 0;
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            int index = IndexOfPoint(w, d, p);
            Select(w, d, (wParam & MK_SHIFT) ? d->anchor : index, index);
            d->dragging = true;
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (d->dragging && (wParam & MK_LBUTTON)) {
                int index = IndexOfPoint(w, d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                if (index != d->caret) Select(w, d, d->anchor, index);
            }
            return 0;
        case WM_LBUTTONUP:
            if (d->dragging) {
                d->dragging = false;
                if (c.capture == hwnd) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            d->dragging = false;
            return 0;
        case WM_LBUTTONDBLCLK: {
            auto [start, end] =
                et::WordAt(w->text, IndexOfPoint(w, d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
            Select(w, d, start, end);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
                return TRUE;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_DESTROY:
            CompleteComposition(hwnd);
            ForgetCaretOf(hwnd);
            return 0;
        case WM_NCDESTROY: {
            // The widget leaves its top-level window before it is destroyed.
            AttachNativeWidget(hwnd, nullptr);
            std::shared_ptr<void> keep = std::move(w->classData);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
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
