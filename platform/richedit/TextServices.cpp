// The rich edit engine: the text services a windowless control hosts. The document (TextDocument)
// keeps paragraphs with their formats; each paragraph keeps its own Pango layout until an edit touches
// it, and the paragraphs' heights and tops are summed again only from the first one that changed, so
// typing costs one paragraph's layout whatever the length of the whole text.
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/MessageTable.h"
#include "platform/RichEdit.h"
#include "platform/Windowing.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/Text.h"
#include "platform/richedit/TextDocument.h"

namespace platform::richedit {

// One paragraph's finished Pango layout with the numbers measured from it. BuildLayout fills it,
// LayoutOf stores it in the paragraph, and it is thrown away whole when the paragraph changes.
// Offsets here come in three kinds: paragraph offsets, shown offsets (with the composition in
// between) and UTF-8 bytes; ShownIndex and `byteOf` lead from one to the next.
struct ParagraphLayout {
    text::LayoutPtr layout;
    std::vector<int> byteOf;  // byte offset in the layout's UTF-8 text of each shown UTF-16 unit (and the end)
    int height = 0;
    int width = 0;  // logical width
    int lineCount = 1;
    int indent = 0;        // start indent, pixels
    int composition = -1;  // where the composition is shown (paragraph offset), -1 for none
    int compositionLength = 0;
    // The same layout with the selected text in the highlight colour: made when a selection is first
    // drawn in the paragraph, kept while the selection's bytes stay the same, so that drawing a
    // selection never lays the paragraph out again.
    text::LayoutPtr highlighted;
    // Half-open byte range coloured in `highlighted`. TxDraw compares it, together with the
    // colour, to decide whether the copy can be used again.
    int highlightFrom = -1, highlightTo = -1;
    COLORREF highlightColor = 0;
};

namespace {

// Replace drops the oldest step once the list grows past this.
constexpr size_t kUndoLimit = 100;

// A character beyond U+FFFF takes two UTF-16 units, a high one followed by a low one. The editing
// code uses these two tests to keep such a pair together.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Word classes for moving and deleting by word: blanks, punctuation, letters and digits, and CJK
// characters, each of which is a word of its own.
enum class WordClass { Blank, Break, Punctuation, Letter, Ideograph };
// Surrogate halves count as Ideograph, so MoveWord hands them to MoveChar, which steps over the
// whole pair. 0xD7 and 0xF7 are the multiplication and division signs in the middle of the
// accented letters, and fall through to Punctuation.
WordClass ClassOf(char16_t c) {
    if (c == u'\r') return WordClass::Break;
    if (c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0) return WordClass::Blank;
    if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3040 && c <= 0x30FF) ||
        (c >= 0xAC00 && c <= 0xD7AF) || IsHighSurrogate(c) || IsLowSurrogate(c)) {
        return WordClass::Ideograph;
    }
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
        (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7)) {
        return WordClass::Letter;
    }
    return WordClass::Punctuation;
}

// One edit that can be reversed: at `cp`, `removed` gave way to `inserted`. Undo swaps them back
// and redo swaps them again. `cp` is an absolute position, so a step fits only the text as it
// stood right after it (undo) or right before it (redo), which is why the lists are worked
// strictly from their ends.
struct Step {
    int cp = 0;
    Fragment removed;
    Fragment inserted;
    CHARRANGE selBefore;
    CHARRANGE selAfter;
    // Set for typed characters: the next typed character may join this step instead of making its
    // own.
    bool typing = false;
};

// Messages come in through TxSendMessage, which finds a handler; the handler changes `doc_`,
// mostly through Replace, and the change is then announced through Changed and SelectionChanged.
// Layouts and paragraph tops are made lazily, when drawing, scrolling or hit testing asks for
// them, so code that alters anything they depend on has to drop them.
class TextServices final : public ITextServices {
public:
    // The host owns the services and outlives them: they hold no reference to it.
    explicit TextServices(ITextHost* host) : host_(host) {
        // All bits set makes ReadHost fetch each property it knows. The host is therefore called
        // back before the constructor returns and must be ready to answer.
        ReadHost(0xFFFFFFFFu);
        DWORD bits = 0;
        host_->TxGetPropertyBits(0xFFFFFFFFu, &bits);
        bits_ = bits;
    }

    ~TextServices() = default;

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITextServices) {
            *object = static_cast<ITextServices*>(this);
            // The caller receives a reference of its own and has to release it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is copied first because `refs_` is gone once the object has deleted itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // ---- ITextServices ----
    HRESULT TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Draws background, selection and text of the paragraphs that meet the clip, then the caret.
    // Paragraphs are found by their tops, so those below the clip are neither laid out nor
    // visited. `bounds` is the control's place on the device and `update` the part to refresh;
    // either may be null.
    HRESULT TxDraw(DWORD aspect, LONG, void*, void*, HDC hdc, HDC, LPCRECT bounds, LPCRECT, LPRECT update,
                   BOOL (*)(DWORD), DWORD, LONG) override;
    // The range is never smaller than the page: content 250 wide in a client of 300 reports a
    // maximum of 300 and a disabled bar; content 400 wide reports 400 and an enabled one. Asking
    // for the width lays out each paragraph that has no layout yet.
    HRESULT TxGetHScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) override {
        int width = ContentWidth();
        int pageWidth = ClientWidth();
        if (min) *min = 0;
        if (max) *max = std::max(width, pageWidth);
        if (pos) *pos = scrollX_;
        if (page) *page = pageWidth;
        if (enabled) *enabled = width > pageWidth;
        return S_OK;
    }
    // Works like TxGetHScroll for the height. ContentHeight needs the whole text laid out, so the
    // first call after a change of width costs the most.
    HRESULT TxGetVScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) override {
        int height = ContentHeight();
        int pageHeight = ClientHeight();
        if (min) *min = 0;
        if (max) *max = std::max(height, pageHeight);
        if (pos) *pos = scrollY_;
        if (page) *page = pageHeight;
        if (enabled) *enabled = height > pageHeight;
        return S_OK;
    }
    HRESULT OnTxInPlaceActivate(LPCRECT client) override {
        if (client) client_ = *client;
        active_ = true;
        // UpdateCaret does nothing while `active_` is false, so the flag has to be set before it.
        UpdateCaret();
        return S_OK;
    }
    HRESULT OnTxInPlaceDeactivate() override {
        active_ = false;
        if (focused_) host_->TxShowCaret(FALSE);
        return S_OK;
    }
    HRESULT OnTxUIActivate() override { return S_OK; }
    HRESULT OnTxUIDeactivate() override { return S_OK; }
    // Breaks come back as a single "\r" here, unlike WM_GETTEXT, which gives "\r\n". The string is
    // a fresh BSTR that the caller frees.
    HRESULT TxGetText(BSTR* text) override {
        if (!text) return E_INVALIDARG;
        std::u16string all = doc_.Text(0, doc_.Length());
        *text = SysAllocStringLen(all.data(), static_cast<UINT>(all.size()));
        return S_OK;
    }
    HRESULT TxSetText(LPCWSTR text) override {
        SetAllText(text ? std::u16string_view(text) : std::u16string_view());
        return S_OK;
    }
    // The size the host proposes is not looked at: the answer is the size of the content as laid
    // out for the present client width, so in a wrapping edit the height depends on that width.
    HRESULT TxGetNaturalSize(DWORD, HDC, HDC, void*, DWORD, const SIZE*, LONG* width, LONG* height) override {
        if (width) *width = ContentWidth();
        if (height) *height = ContentHeight();
        return S_OK;
    }
    HRESULT OnTxPropertyBitsChange(DWORD mask, DWORD bits) override;

private:
    // ---- Host state ----
    void ReadHost(DWORD what);
    // At least 1, so that the conversions from twips never work with a zero or negative
    // resolution.
    int Dpi() const { return std::max(1, GetDisplayDpi()); }
    int ClientWidth() const { return std::max(0, static_cast<int>(client_.right - client_.left)); }
    int ClientHeight() const { return std::max(0, static_cast<int>(client_.bottom - client_.top)); }
    bool Has(DWORD bit) const { return (bits_ & bit) != 0; }
    bool Multiline() const { return Has(TXTBIT_MULTILINE); }
    bool Wraps() const { return Has(TXTBIT_WORDWRAP) && Multiline(); }
    // A password edit hides its text even when its host gives no character.
    char16_t MaskChar() const { return passwordChar_ ? passwordChar_ : u'*'; }
    // Index 0 is looked up at the moment of use. That is how text without a format of its own
    // follows a change of the host's default without any run being rewritten.
    const CharFormat& FormatOf(int index) const { return index == 0 ? default_ : doc_.Format(index); }

    // ---- Layout ----
    ParagraphLayout& LayoutOf(int index);
    // Makes the text as shown (masked, with the composition put in), turns the runs into Pango
    // attributes over byte ranges, then sets width and alignment and measures. It only fills
    // `out`; LayoutOf stores it and corrects the tops. It reads the client width, the property
    // bits, the default format and the composition, so a change to any of these must drop the
    // layouts it touches.
    void BuildLayout(int index, ParagraphLayout& out);
    int ParagraphTop(int index);
    int ContentHeight();
    int ContentWidth();
    int AlignOffset(int index, ParagraphLayout& l);
    // The paragraph at a document y (clamped).
    int ParagraphAtY(int y);
    int ShownIndex(const ParagraphLayout& l, int offset) const;
    // The caret's rectangle for a position, in document pixels.
    RECT CharRect(int cp);
    // The position nearest a document point.
    int PositionAt(int x, int y);
    // Lines: the paragraph's line of an offset.
    int LineOfOffset(ParagraphLayout& l, int offset);

    // ---- Editing ----
    void SetAllText(std::u16string_view text);
    // Replaces [cpMin, cpMax) with `fragment`; false when nothing changed. The selection ends after it.
    bool Replace(int cpMin, int cpMax, Fragment fragment, bool undoable, bool typing);
    // Needs `insertFormat_` and the document as they are before the edit, so it is called before
    // Replace.
    Fragment PlainFragment(std::u16string_view text, int cp);
    // The text that fits the limit in place of the selection: whole characters only.
    std::u16string Fit(std::u16string text, int replacing);
    // Takes one UTF-16 unit. A high surrogate is held back until its low half arrives, and the two
    // go in as one character; a low half with nothing waiting is dropped. What passes goes to
    // Replace as typing, so a run of characters becomes one undo step.
    void TypeChar(char16_t ch);
    // Replaces the selection with a whole piece of text, cut to the length limit, as a step of its
    // own. Empty text deletes the selection. When `undoable` is false and something changed,
    // Replace empties both undo lists.
    void InsertText(const std::u16string& text, bool undoable);
    // Moves the newest step from `undo_` to `redo_` after reversing it. A read-only edit leaves
    // both lists as they are.
    void Undo();
    // The mirror of Undo: the step goes back to `undo_`. Replace empties `redo_`, so there is
    // something to redo only until the next edit.
    void Redo();
    // Swaps the step's two fragments at `cp`. With `removed` "ab" and `inserted` "xyz" at 4, undo
    // removes [4, 7) and puts "ab" back; redo removes [4, 6) and puts "xyz" in. It records nothing
    // itself: Undo and Redo move the step between the lists.
    void ApplyStep(const Step& step, bool forward);
    // Puts the selected text on the clipboard as plain text without its formats. With an empty
    // selection the clipboard keeps what it had.
    void Copy();
    // Copy followed by an undoable removal of the selection.
    void Cut();
    // Takes the clipboard's text through InsertText, so the limit, the single-line rule and the
    // format at the caret apply as for other inserted text.
    void Paste();
    // Handles keys that move, delete or act as shortcuts; characters come separately through
    // OnChar. Shift extends the selection by keeping the anchor, and Ctrl turns character steps
    // into word steps and line ends into document ends.
    void KeyDown(UINT vk);
    // `flags` tells what the input method has to offer: finished text (GCS_RESULTSTR), which goes
    // into the document, and text still being composed (GCS_COMPSTR), which is only shown at the
    // caret and stays out of `doc_`.
    void Composition(LPARAM flags);

    // ---- Selection and caret ----
    CHARRANGE Selection() const { return CHARRANGE{std::min(anchor_, active_Pos_), std::max(anchor_, active_Pos_)}; }
    // Sets both ends, clamped to the text, and scrolls the caret into view. It also ends the
    // current typing step and forgets the pending format. `keepGoal` is for vertical moves, which
    // need the same `goalX_` again on the next line.
    void SetSelection(int anchor, int active, bool keepGoal = false);
    int MoveChar(int cp, int direction) const;
    int MoveWord(int cp, int direction) const;
    int MoveLine(int cp, int direction, int pages = 0);
    int LineStartOrEnd(int cp, bool end);
    // Scrolls by as little as brings the caret of `cp` into the client area vertically, and by an
    // extra third of the width horizontally. Repaints only when a scroll offset changed.
    void EnsureVisible(int cp);
    // Gives the host a caret of the current line's height at the current place. It does nothing
    // unless the edit is both active and focused, so it may be called after any change.
    void UpdateCaret();

    // ---- Messages ----
    // A message's handler; what it returns is the message's result.
    using MessageHandler = LRESULT (TextServices::*)(UINT msg, WPARAM wParam, LPARAM lParam);
    // The handler of each message the services take; null for any other (TxSendMessage: S_FALSE).
    static const MessageHandler* HandlerOf(UINT msg);
    // With ENM_KEYEVENTS or ENM_MOUSEEVENTS the parent sees a key or mouse message first
    // (EN_MSGFILTER) and may change it; false when it dropped the message.
    bool PassesFilter(UINT& msg, WPARAM& wParam, LPARAM& lParam);
    LRESULT OnNothing(UINT, WPARAM, LPARAM);
    LRESULT OnChar(UINT, WPARAM, LPARAM);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM);
    LRESULT OnComposition(UINT, WPARAM, LPARAM);
    LRESULT OnEndComposition(UINT, WPARAM, LPARAM);
    LRESULT OnImeChar(UINT, WPARAM, LPARAM);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM);
    LRESULT OnKillFocus(UINT, WPARAM, LPARAM);
    LRESULT OnSetText(UINT, WPARAM, LPARAM);
    // WM_GETTEXT and WM_GETTEXTLENGTH: the text with "\r\n" line breaks.
    LRESULT OnGetText(UINT msg, WPARAM, LPARAM);
    LRESULT OnSetTextEx(UINT, WPARAM, LPARAM);
    LRESULT OnGetTextEx(UINT, WPARAM, LPARAM);
    LRESULT OnGetTextLengthEx(UINT, WPARAM, LPARAM);
    LRESULT OnGetTextRange(UINT, WPARAM, LPARAM);
    LRESULT OnGetSelText(UINT, WPARAM, LPARAM);
    // EM_SETSEL and EM_EXSETSEL.
    LRESULT OnSetSel(UINT msg, WPARAM, LPARAM);
    LRESULT OnGetSel(UINT, WPARAM, LPARAM);
    LRESULT OnExGetSel(UINT, WPARAM, LPARAM);
    LRESULT OnReplaceSel(UINT, WPARAM, LPARAM);
    LRESULT OnClear(UINT, WPARAM, LPARAM);
    LRESULT OnCopy(UINT, WPARAM, LPARAM);
    LRESULT OnCut(UINT, WPARAM, LPARAM);
    LRESULT OnPaste(UINT, WPARAM, LPARAM);
    LRESULT OnUndo(UINT, WPARAM, LPARAM);
    LRESULT OnRedo(UINT, WPARAM, LPARAM);
    LRESULT OnCanUndo(UINT, WPARAM, LPARAM);
    LRESULT OnCanRedo(UINT, WPARAM, LPARAM);
    LRESULT OnEmptyUndoBuffer(UINT, WPARAM, LPARAM);
    LRESULT OnGetEventMask(UINT, WPARAM, LPARAM);
    LRESULT OnSetEventMask(UINT, WPARAM, LPARAM);
    // EM_LIMITTEXT and EM_EXLIMITTEXT.
    LRESULT OnLimitText(UINT msg, WPARAM, LPARAM);
    LRESULT OnGetLimitText(UINT, WPARAM, LPARAM);
    LRESULT OnSetReadOnly(UINT, WPARAM, LPARAM);
    LRESULT OnGetModify(UINT, WPARAM, LPARAM);
    LRESULT OnSetModify(UINT, WPARAM, LPARAM);
    LRESULT OnSetCharFormat(UINT, WPARAM, LPARAM);
    LRESULT OnGetCharFormat(UINT, WPARAM, LPARAM);
    LRESULT OnSetParaFormat(UINT, WPARAM, LPARAM);
    LRESULT OnGetParaFormat(UINT, WPARAM, LPARAM);
    // The lines of the paragraphs before `index`.
    int LinesBefore(int index);
    LRESULT OnGetLineCount(UINT, WPARAM, LPARAM);
    // EM_LINEFROMCHAR and EM_EXLINEFROMCHAR.
    LRESULT OnLineFromChar(UINT msg, WPARAM, LPARAM);
    LRESULT OnLineIndex(UINT, WPARAM, LPARAM);
    LRESULT OnLineLength(UINT, WPARAM, LPARAM);
    LRESULT OnGetFirstVisibleLine(UINT, WPARAM, LPARAM);
    LRESULT OnLineScroll(UINT, WPARAM, LPARAM);
    LRESULT OnScrollCaret(UINT, WPARAM, LPARAM);
    LRESULT OnPosFromChar(UINT, WPARAM, LPARAM);
    LRESULT OnCharFromPos(UINT, WPARAM, LPARAM);

    // ---- Notifications and repaint ----
    void Changed();
    // Moves the caret and repaints in each case, but sends EN_SELCHANGE only when the range
    // differs from the last one announced.
    void SelectionChanged();
    // Invalidates the whole control; nothing here works out a smaller rectangle.
    void Repaint();
    // Tells the host the content's height when it differs from the last one sent. The height is
    // not worked out unless ENM_REQUESTRESIZE is set, since that lays out the whole text.
    void RequestResize();

    // Starts at 1: the reference CreateTextServices hands to its caller.
    LONG refs_ = 1;
    ITextHost* host_;
    TextDocument doc_;
    // What format index 0 stands for at present.
    CharFormat default_;
    ParaFormat defaultPara_;
    DWORD bits_ = 0;
    DWORD eventMask_ = 0;
    // Counted in UTF-16 units with a paragraph break as one, like positions.
    DWORD maxLength_ = kEditDefaultLimit;
    char16_t passwordChar_ = 0;
    RECT client_{};
    TXTBACKSTYLE backStyle_ = TXTBACK_OPAQUE;
    bool active_ = false;
    bool focused_ = false;
    bool modified_ = false;
    // The end of the selection that stays put while Shift extends it. It may lie after
    // `active_Pos_`; Selection() puts the two in order.
    int anchor_ = 0;
    // The end that moves, where the caret is.
    int active_Pos_ = 0;
    // The x that moves up and down aim at, in document pixels, so that passing through a short
    // line does not lose the column. -1 means the next vertical move takes it from the caret.
    int goalX_ = -1;
    // The document point shown at the client's top left corner is (`scrollX_`, `scrollY_`).
    int scrollX_ = 0;
    int scrollY_ = 0;
    int insertFormat_ = -1;  // the format typed text takes at an empty selection, -1: the text's
    // A typed high surrogate waiting for its other half, 0 for none.
    char16_t pendingHigh_ = 0;
    // Newest at the back, at most kUndoLimit after an edit.
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    // True when the next typed character has to begin a new undo step: after a caret move, an
    // undo, or an edit that was not typing.
    bool sealTyping_ = true;
    // The input method's unfinished text. It is laid out at the caret but is not part of `doc_`,
    // so positions do not count it.
    std::u16string composition_;
    // The input method's cursor in units from the start of `composition_`.
    int compositionCursor_ = 0;
    // The paragraph whose layout holds the composition, remembered so that its layout can be
    // dropped when the composition changes or ends; -1 for none.
    int compositionParagraph_ = -1;
    // The tops of the paragraphs in document pixels, valid for the first `topsValid_` entries.
    std::vector<int> tops_;
    // Lowering this is how tops are declared stale. Entry i depends on the heights of paragraphs 0
    // to i - 1 only, so a change in paragraph k leaves the first k + 1 entries good.
    int topsValid_ = 0;
    int lastHeight_ = -1;
    // Starts at a range no selection can have, so the first SelectionChanged counts as a change.
    CHARRANGE lastSelection_{-1, -1};
};

// ---- Host state ------------------------------------------------------------------------------------

void TextServices::ReadHost(DWORD what) {
    // Runs with index 0 take their look from `default_` only while a layout is built, so the
    // existing layouts have to go. When the host gives no format, the one held before stays.
    if (what & TXTBIT_CHARFORMATCHANGE) {
        const CHARFORMAT2W* cf = nullptr;
        if (SUCCEEDED(host_->TxGetCharFormat(&cf)) && cf) default_ = FromCharFormat(*cf);
        doc_.InvalidateLayouts();
        topsValid_ = 0;
    }
    if (what & TXTBIT_PARAFORMATCHANGE) {
        const PARAFORMAT2* pf = nullptr;
        if (SUCCEEDED(host_->TxGetParaFormat(&pf)) && pf) {
            // Kept besides being applied, because SetAllText starts a new document and has to give
            // its paragraphs this format again.
            ApplyParaFormat(defaultPara_, *pf);
            // The host's paragraph format is every paragraph's.
            doc_.SetParaFormat(0, doc_.Length(), *pf);
            topsValid_ = 0;
        }
    }
    if (what & TXTBIT_MAXLENGTHCHANGE) {
        DWORD length = 0;
        if (SUCCEEDED(host_->TxGetMaxLength(&length))) maxLength_ = length;
    }
    if (what & (TXTBIT_VIEWINSETCHANGE | TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE)) {
        RECT rc{};
        if (SUCCEEDED(host_->TxGetClientRect(&rc))) {
            // Only the width decides where lines break and how they align; a change of height
            // alone keeps the layouts.
            bool widthChanged = rc.right - rc.left != client_.right - client_.left;
            client_ = rc;
            if (widthChanged) {
                doc_.InvalidateLayouts();
                topsValid_ = 0;
            }
        }
    }
    if (what & TXTBIT_BACKSTYLECHANGE) {
        TXTBACKSTYLE style = TXTBACK_OPAQUE;
        if (SUCCEEDED(host_->TxGetBackStyle(&style))) backStyle_ = style;
    }
    if (what & TXTBIT_USEPASSWORD) {
        WCHAR ch = 0;
        if (SUCCEEDED(host_->TxGetPasswordChar(&ch))) passwordChar_ = ch;
    }
}

// The mask does two jobs. Bits in kFlags are states, whose new values are stored in `bits_`; the
// others only say that a property changed and has to be fetched again, which ReadHost does.
HRESULT TextServices::OnTxPropertyBitsChange(DWORD mask, DWORD bits) {
    constexpr DWORD kFlags = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_READONLY | TXTBIT_SHOWACCELERATOR |
                             TXTBIT_USEPASSWORD | TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION | TXTBIT_AUTOWORDSEL |
                             TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP | TXTBIT_DISABLEDRAG;
    DWORD before = bits_;
    // Takes over the bits the mask names and leaves the rest. If all the bits here were in kFlags,
    // then 0110 with mask 0011 and bits 0001 would give 0100 | 0001 = 0101.
    bits_ = (bits_ & ~(mask & kFlags)) | (bits & mask & kFlags);
    ReadHost(mask);
    // These three change the shown text or its line breaks. Flags such as read-only leave the
    // layouts alone.
    if ((before ^ bits_) & (TXTBIT_WORDWRAP | TXTBIT_MULTILINE | TXTBIT_USEPASSWORD)) {
        doc_.InvalidateLayouts();
        topsValid_ = 0;
    }
    if ((mask & TXTBIT_MULTILINE) && !Multiline()) {
        // A single-line edit keeps its first paragraph.
        int offset = 0;
        if (doc_.ParagraphCount() > 1) {
            // Paragraph 0 starts at 0, so the length of its text is the position of the first
            // break. From "ab\rcd" this removes [2, 5) and leaves "ab".
            doc_.Remove(static_cast<int>(doc_.ParagraphAt(0).text.size()), doc_.Length());
            (void)offset;
            // The old ends may lie beyond the shortened text.
            SetSelection(std::min(anchor_, doc_.Length()), std::min(active_Pos_, doc_.Length()));
        }
    }
    if ((mask & TXTBIT_RICHTEXT) && !Has(TXTBIT_RICHTEXT)) {
        // Plain text has one look, so each run goes back to index 0, the host's default.
        doc_.ChangeFormats(0, doc_.Length(), [](int) { return 0; });
    }
    if (active_) {
        UpdateCaret();
        Repaint();
    }
    return S_OK;
}

// ---- Layout ----------------------------------------------------------------------------------------

void TextServices::BuildLayout(int index, ParagraphLayout& out) {
    const Paragraph& p = doc_.ParagraphAt(index);
    std::u16string shown = p.text;
    // One mask character for each UTF-16 unit, so that offsets in the shown text are still offsets
    // in the paragraph.
    if (Has(TXTBIT_USEPASSWORD)) shown.assign(p.text.size(), MaskChar());
    out.composition = -1;
    out.compositionLength = 0;
    int caretOffset = 0;
    // The composition appears in the caret's paragraph only; a layout made for another paragraph
    // ignores it. It is masked like the text when the edit is a password.
    if (!composition_.empty() && doc_.Locate(active_Pos_, &caretOffset) == index) {
        out.composition = caretOffset;
        out.compositionLength = static_cast<int>(composition_.size());
        shown.insert(static_cast<size_t>(caretOffset),
                     Has(TXTBIT_USEPASSWORD) ? std::u16string(composition_.size(), MaskChar()) : composition_);
    }
    // The text goes into the layout with the stream-safe joiners and its items cut (platform/LayoutText.h);
    // byteOf maps the paragraph's own offsets, which never count a joiner, into it.
    text::LayoutText prepared = text::MakeLayoutText(shown, Wraps());
    // Has to be in place before the first call of `add`, which turns shown offsets into bytes
    // through it.
    out.byteOf = std::move(prepared.byteOf);

    PangoLayout* layout = pango_layout_new(text::Context(text::Quality::Antialiased));
    // The owner takes the layout at once; `layout` stays as a plain pointer for the calls below.
    out.layout.reset(layout);
    int dpi = Dpi();
    auto spec = [&](const CharFormat& f) {
        text::FontSpec s;
        s.family = WideToUtf8(f.face);
        // A twip is 1/1440 inch: a height of 180 at 96 dpi gives 180 * 96 / 1440 = 12 pixels.
        s.pixelSize = std::max(1.0, f.height * dpi / 1440.0);
        s.weight = (f.effects & CFE_BOLD) ? 700 : 400;
        s.italic = (f.effects & CFE_ITALIC) != 0;
        return s;
    };
    auto color = [&](const CharFormat& f) {
        // Disabled wins over automatic, and automatic over the format's own colour. System colours
        // are asked for while the layout is built and stay in its attributes.
        if (f.effects & CFE_DISABLED) return host_->TxGetSysColor(COLOR_GRAYTEXT);
        if (f.effects & CFE_AUTOCOLOR) return host_->TxGetSysColor(COLOR_WINDOWTEXT);
        return f.color;
    };
    // Relies on a paragraph having at least one run, even when its text is empty. An empty
    // paragraph gets no attributes from the loop below, so this base font alone gives it its
    // height.
    text::DescriptionPtr base = text::Describe(spec(FormatOf(p.runs.back().format)));
    pango_layout_set_font_description(layout, base.get());
    PangoAttrList* attrs = pango_attr_list_new();
    // Takes offsets in the shown text and gives Pango the byte range. The list owns the attribute
    // after the insert.
    auto add = [&](PangoAttribute* a, int fromShown, int toShown) {
        a->start_index = static_cast<guint>(out.byteOf[static_cast<size_t>(fromShown)]);
        a->end_index = static_cast<guint>(out.byteOf[static_cast<size_t>(toShown)]);
        pango_attr_list_insert(attrs, a);
    };
    int at = 0;
    for (const Run& run : p.runs) {
        // The run of an empty paragraph covers no text, so there is nothing to attach attributes
        // to.
        if (run.length <= 0) continue;
        const CharFormat& f = FormatOf(run.format);
        // A run that spans the composition grows by it. With four characters in one run and a
        // composition of 2 units at offset 2, the run covers shown offsets 0 to 6.
        int from = ShownIndex(out, at), to = ShownIndex(out, at + run.length);
        if (out.composition >= 0 && at + run.length == out.composition) to = out.composition;
        text::DescriptionPtr d = text::Describe(spec(f));
        add(pango_attr_font_desc_new(d.get()), from, to);
        COLORREF c = color(f);
        // Pango's colour channels have 16 bits: 255 * 257 = 65535, so full stays full and 0 stays
        // 0.
        add(pango_attr_foreground_new(static_cast<guint16>(GetRValue(c) * 257),
                                      static_cast<guint16>(GetGValue(c) * 257),
                                      static_cast<guint16>(GetBValue(c) * 257)),
            from, to);
        if (f.effects & CFE_UNDERLINE) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), from, to);
        if (f.effects & CFE_STRIKEOUT) add(pango_attr_strikethrough_new(TRUE), from, to);
        // Text in the default format never paints a background of its own; the control's
        // background shows through.
        if (!(f.effects & CFE_AUTOBACKCOLOR) && (run.format != 0)) {
            add(pango_attr_background_new(static_cast<guint16>(GetRValue(f.back) * 257),
                                          static_cast<guint16>(GetGValue(f.back) * 257),
                                          static_cast<guint16>(GetBValue(f.back) * 257)),
                from, to);
        }
        // Twips to Pango units: an offset of 60 at 96 dpi is 4 pixels, or 4 * PANGO_SCALE. A
        // positive value raises the text and a negative one lowers it.
        if (f.offset != 0) add(pango_attr_rise_new(static_cast<int>(f.offset * dpi / 1440.0 * PANGO_SCALE)), from, to);
        at += run.length;
    }
    if (out.composition >= 0) {
        // The composition is shown in the format of the text before it, underlined.
        const CharFormat& f = FormatOf(doc_.FormatAt(doc_.ParagraphStart(index) + out.composition));
        // These are already shown offsets, so they go to `add` without ShownIndex. They are
        // inserted after the runs' attributes and take effect over them where a run spans the
        // composition.
        int from = out.composition, to = out.composition + out.compositionLength;
        text::DescriptionPtr d = text::Describe(spec(f));
        add(pango_attr_font_desc_new(d.get()), from, to);
        COLORREF c = color(f);
        add(pango_attr_foreground_new(static_cast<guint16>(GetRValue(c) * 257),
                                      static_cast<guint16>(GetGValue(c) * 257),
                                      static_cast<guint16>(GetBValue(c) * 257)),
            from, to);
        add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), from, to);
    }
    text::SetLayoutText(layout, prepared, attrs);
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attrs);

    // Twips to whole pixels: 720 at 96 dpi is 48. The indent is not inside the Pango layout;
    // AlignOffset adds it when the paragraph is placed.
    out.indent = static_cast<int>(p.para.startIndent * dpi / 1440);
    int right = static_cast<int>(p.para.rightIndent * dpi / 1440);
    if (Wraps()) {
        // Kept at 1 or more because Pango takes a width of -1 as no width at all, which would turn
        // wrapping off in a very narrow client.
        int width = std::max(1, ClientWidth() - out.indent - right);
        pango_layout_set_width(layout, width * PANGO_SCALE);
        // Breaks between words, and inside a word only when it is too long for a line by itself.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        PangoAlignment align = p.para.alignment == PFA_CENTER  ? PANGO_ALIGN_CENTER
                               : p.para.alignment == PFA_RIGHT ? PANGO_ALIGN_RIGHT
                                                               : PANGO_ALIGN_LEFT;
        // Without wrapping the layout has no width to align in; AlignOffset then shifts the
        // paragraph as a whole.
        pango_layout_set_alignment(layout, align);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // No paragraph has a height of 0, so the tops strictly increase and each paragraph has some y
    // that finds it.
    out.height = std::max(1, logical.height);
    // Both indents count, so that the horizontal range and the alignment include them.
    out.width = logical.width + out.indent + right;
    out.lineCount = pango_layout_get_line_count(layout);
}

// Gives the paragraph's layout, building it when an edit or an invalidation dropped it. The
// reference points into the paragraph, so it must not be held across an edit or a reset.
ParagraphLayout& TextServices::LayoutOf(int index) {
    Paragraph& p = doc_.ParagraphAt(index);
    if (!p.layout) {
        auto l = std::make_shared<ParagraphLayout>();
        BuildLayout(index, *l);
        p.layout = std::move(l);
        // The new height may differ from the one the tops were summed with. The paragraph's own
        // top depends on those before it and stays good. In the loop of ParagraphTop this lowers
        // nothing, since that loop asks for the paragraph just before the first unknown top.
        topsValid_ = std::min(topsValid_, index + 1);
    }
    return *p.layout;
}

// The y of the paragraph in document pixels. `index` may equal the paragraph count, which gives
// the height of the whole text: heights of 20, 30 and 20 make the tops 0, 20, 50 and 70. Only the
// paragraphs before `index` are laid out, and only as far as their tops are unknown.
int TextServices::ParagraphTop(int index) {
    int count = doc_.ParagraphCount();
    // One entry more than there are paragraphs, for the bottom of the last.
    if (static_cast<int>(tops_.size()) != count + 1) {
        tops_.resize(static_cast<size_t>(count) + 1);
        topsValid_ = std::min(topsValid_, count + 1);
    }
    // A paragraph laid out again since the tops were summed moves every top after it; the tops are
    // summed again only as far as they are asked for.
    int reset = doc_.TakeFirstResetLayout();
    // If paragraph 3 was reset, tops 0 to 3 still hold, so 4 entries remain valid.
    if (reset >= 0) topsValid_ = std::min(topsValid_, reset + 1);
    if (topsValid_ == 0) {
        tops_[0] = 0;
        topsValid_ = 1;
    }
    while (topsValid_ <= index) {
        size_t i = static_cast<size_t>(topsValid_);
        // Each top needs the height of the paragraph before, so this is where missing layouts are
        // made.
        tops_[i] = tops_[i - 1] + LayoutOf(static_cast<int>(i) - 1).height;
        ++topsValid_;
    }
    return tops_[static_cast<size_t>(index)];
}

// Summing to the end lays out the whole text, so callers that can do without the total avoid it.
int TextServices::ContentHeight() { return ParagraphTop(doc_.ParagraphCount()); }

// Lays out the paragraphs that have no layout and visits all of them on each call, since the
// widest is not remembered.
int TextServices::ContentWidth() {
    int width = 0;
    for (int i = 0; i < doc_.ParagraphCount(); ++i) width = std::max(width, LayoutOf(i).width);
    return width;
}

// The x at which the paragraph's layout is placed. When lines wrap, Pango has aligned them within
// its width already. Otherwise the room left over is shared out here: a client of 300 and a width
// of 200 leave 100, of which centring takes 50.
int TextServices::AlignOffset(int index, ParagraphLayout& l) {
    if (Wraps()) return l.indent;
    int room = ClientWidth() - l.width;
    // A paragraph wider than the client starts at its indent whatever its alignment, so that its
    // beginning can be reached by scrolling.
    if (room <= 0) return l.indent;
    WORD align = doc_.ParagraphAt(index).para.alignment;
    if (align == PFA_CENTER) return l.indent + room / 2;
    if (align == PFA_RIGHT) return l.indent + room;
    return l.indent;
}

int TextServices::ParagraphAtY(int y) {
    int count = doc_.ParagraphCount();
    // Asked for its side effects: it fits `tops_` to the paragraph count and takes in pending
    // resets, so that `topsValid_` can be trusted below.
    ParagraphTop(0);
    // Within the tops known so far, else summing on only until the point.
    int known = topsValid_ - 1;
    if (known >= 1 && tops_[static_cast<size_t>(known)] > y) {
        // The paragraph is the one before the first top beyond y. With tops 0, 20, 50, 70 and y =
        // 25 the search finds 50 at index 2 and gives paragraph 1. A negative y gives -1, which
        // the clamp makes 0.
        auto it = std::upper_bound(tops_.begin(), tops_.begin() + known, y);
        return std::clamp(static_cast<int>(it - tops_.begin()) - 1, 0, count - 1);
    }
    // Goes on from the last known top, laying out paragraphs only until one starts below y. A y
    // past the end gives the last paragraph.
    int i = std::min(std::max(0, known), count - 1);
    while (i + 1 < count && ParagraphTop(i + 1) <= y) ++i;
    return i;
}

// Turns a paragraph offset into an offset in the text as laid out. With a composition of 3 units
// at 2, offset 2 stays 2 and offset 3 becomes 6. The position of the composition itself maps to
// its start; CharRect adds the input method's cursor.
int TextServices::ShownIndex(const ParagraphLayout& l, int offset) const {
    if (l.composition >= 0 && offset > l.composition) return offset + l.compositionLength;
    return offset;
}

// Builds the layout if needed, takes the cursor from Pango and moves it by the paragraph's own
// place. Callers subtract the scroll offsets and add the client's corner to reach host
// coordinates.
RECT TextServices::CharRect(int cp) {
    int offset = 0;
    int index = doc_.Locate(cp, &offset);
    ParagraphLayout& l = LayoutOf(index);
    int shown = ShownIndex(l, offset);
    // While composing, the caret stands inside the unfinished text, where the input method has its
    // cursor, although the document position does not move.
    if (l.composition >= 0 && offset == l.composition) shown += compositionCursor_;
    PangoRectangle strong;
    pango_layout_get_cursor_pos(l.layout.get(), l.byteOf[static_cast<size_t>(shown)], &strong, nullptr);
    int x = PANGO_PIXELS(strong.x) + AlignOffset(index, l);
    int y = PANGO_PIXELS(strong.y) + ParagraphTop(index);
    // One pixel wide and at least one high, so the rectangle is never empty.
    return RECT{x, y, x + 1, y + std::max(1, PANGO_PIXELS(strong.height))};
}

// The way back from CharRect: finds the paragraph by y, lets Pango hit-test in it, then turns the
// byte into a shown offset and that into a document position.
int TextServices::PositionAt(int x, int y) {
    int index = ParagraphAtY(y);
    ParagraphLayout& l = LayoutOf(index);
    // Points above the first or below the last paragraph count as its nearest line.
    int localY = std::clamp(y - ParagraphTop(index), 0, std::max(0, l.height - 1));
    int byte = 0, trailing = 0;
    pango_layout_xy_to_index(l.layout.get(), (x - AlignOffset(index, l)) * PANGO_SCALE, localY * PANGO_SCALE, &byte,
                             &trailing);
    // `byteOf` never decreases, so a binary search finds the first unit at or after the byte.
    auto it = std::lower_bound(l.byteOf.begin(), l.byteOf.end(), byte);
    int shown = static_cast<int>(it - l.byteOf.begin());
    const std::u16string& text = doc_.ParagraphAt(index).text;
    // Trailing counts characters (grapheme clusters); step over them in units.
    for (int t = 0; t < trailing && shown < static_cast<int>(l.byteOf.size()) - 1; ++t) {
        // After each character, units with the same byte offset as the one before are passed over
        // too, so the result does not fall between units that the layout does not tell apart.
        ++shown;
        while (shown < static_cast<int>(l.byteOf.size()) - 1 &&
               l.byteOf[static_cast<size_t>(shown)] == l.byteOf[static_cast<size_t>(shown - 1)]) {
            ++shown;
        }
    }
    int offset = shown;
    // With a composition of 3 units at 2, a hit at shown offset 4, inside it, gives max(2, 1) = 2,
    // and one at 7, after it, gives 4.
    if (l.composition >= 0 && shown > l.composition) offset = std::max(l.composition, shown - l.compositionLength);
    offset = std::clamp(offset, 0, static_cast<int>(text.size()));
    return doc_.ParagraphStart(index) + offset;
}

// The line within the paragraph, counted from 0. The leading edge of the character is asked for,
// so an offset where a wrapped line begins belongs to that new line and not to the one before.
int TextServices::LineOfOffset(ParagraphLayout& l, int offset) {
    int line = 0, x = 0;
    pango_layout_index_to_line_x(l.layout.get(), l.byteOf[static_cast<size_t>(ShownIndex(l, offset))], FALSE, &line,
                                 &x);
    return line;
}

// ---- Editing ---------------------------------------------------------------------------------------

void TextServices::SetAllText(std::u16string_view text) {
    // A new document has a new format table and new positions, so whatever refers to the old one
    // is reset below: the pending format, the tops, the undo lists and the selection.
    doc_ = TextDocument();
    // This is an index into the old format table; it has to go before PlainFragment, which would
    // use it.
    insertFormat_ = -1;
    Fragment f = PlainFragment(text, 0);
    if (!Multiline()) {
        size_t brk = f.text.find(u'\r');
        // Made anew instead of cut, so that the runs and paragraph formats match the shorter text:
        // "ab\ncd" in a single-line edit becomes "ab".
        if (brk != std::u16string::npos) f = PlainFragment(std::u16string_view(f.text).substr(0, brk), 0);
    }
    doc_.Insert(0, f);
    // The paragraphs took their format from the new document's first one, which has not got the
    // host's yet. The mask names all three properties so that each is applied.
    doc_.SetParaFormat(0, doc_.Length(), [&] {
        PARAFORMAT2 pf;
        pf.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_RIGHTINDENT;
        pf.wAlignment = defaultPara_.alignment;
        pf.dxStartIndent = defaultPara_.startIndent;
        pf.dxRightIndent = defaultPara_.rightIndent;
        return pf;
    }());
    tops_.clear();
    topsValid_ = 0;
    undo_.clear();
    redo_.clear();
    sealTyping_ = true;
    scrollX_ = scrollY_ = 0;
    anchor_ = active_Pos_ = 0;
    modified_ = false;
    Changed();
    SelectionChanged();
}

// A fragment of `text` as it would look when put in at `cp`. A pending `insertFormat_` goes before
// the format of the neighbouring text, and an edit without rich text uses the default in any case.
// Paragraphs the text starts take the format of the paragraph at `cp`.
Fragment TextServices::PlainFragment(std::u16string_view text, int cp) {
    int format = insertFormat_ >= 0 ? insertFormat_ : doc_.FormatAt(cp);
    if (!Has(TXTBIT_RICHTEXT)) format = 0;
    PARAFORMAT2 unused;
    (void)unused;
    int offset = 0;
    ParaFormat para = doc_.ParagraphAt(doc_.Locate(cp, &offset)).para;
    return TextDocument::MakeFragment(text, format, para);
}

// `replacing` is the length of the selection that will go, which makes room. `text` must already
// have its breaks as "\r", because that is what the single-line cut looks for.
std::u16string TextServices::Fit(std::u16string text, int replacing) {
    if (!Multiline()) {
        size_t brk = text.find(u'\r');
        if (brk != std::u16string::npos) text.resize(brk);
    }
    // With a limit of 10, a text of 8 and 3 selected, the room is 10 - (8 - 3) = 5. It is 64 bits
    // wide because the limit is an unsigned 32-bit number, and it is negative when the text is
    // already over the limit.
    long long room = static_cast<long long>(maxLength_) - (doc_.Length() - replacing);
    if (room >= static_cast<long long>(text.size())) return text;
    size_t keep = room > 0 ? static_cast<size_t>(room) : 0;
    // text[keep] is the first unit to be dropped. If it is the second half of a pair, the first
    // half goes as well.
    if (keep > 0 && keep < text.size() && IsLowSurrogate(text[keep]) && IsHighSurrogate(text[keep - 1])) --keep;
    text.resize(keep);
    // Sent only when the limit cut something; dropping the lines after the first is silent.
    host_->TxNotify(EN_MAXTEXT, nullptr);
    return text;
}

// The route by which typing, pasting, deleting and replacing reach the document. It records the
// step, sets the caret after the new text and tells the host. Limits and read-only are not looked
// at here, so callers check them first.
bool TextServices::Replace(int cpMin, int cpMax, Fragment fragment, bool undoable, bool typing) {
    if (cpMin == cpMax && fragment.text.empty()) return false;
    CHARRANGE before = Selection();
    Step step;
    step.cp = cpMin;
    // Has to come before Remove: afterwards the text and its formats could not be restored.
    step.removed = doc_.Extract(cpMin, cpMax);
    doc_.Remove(cpMin, cpMax);
    doc_.Insert(cpMin, fragment);
    // Computed before `fragment` is moved into the step.
    int end = cpMin + static_cast<int>(fragment.text.size());
    step.inserted = std::move(fragment);
    step.selBefore = before;
    step.selAfter = CHARRANGE{end, end};
    step.typing = typing;
    if (undoable) {
        // A typed character joins the last step when that was typing too, nothing was selected,
        // and it follows directly: after "a" at 5 the next must come at 5 + 1 = 6. The step keeps
        // its own `selBefore`, so one undo returns to where the typing began.
        Step* last = undo_.empty() ? nullptr : &undo_.back();
        if (typing && !sealTyping_ && last && last->typing && step.removed.text.empty() &&
            last->cp + static_cast<int>(last->inserted.text.size()) == cpMin) {
            // Typing goes on: the characters join the step before.
            last->inserted.text += step.inserted.text;
            for (const Run& run : step.inserted.runs) {
                // Characters of the same format lengthen the last run, so a long stretch of typing
                // stays one run.
                if (!last->inserted.runs.empty() && last->inserted.runs.back().format == run.format) {
                    last->inserted.runs.back().length += run.length;
                } else {
                    last->inserted.runs.push_back(run);
                }
            }
            last->inserted.paras.insert(last->inserted.paras.end(), step.inserted.paras.begin(),
                                        step.inserted.paras.end());
            last->selAfter = step.selAfter;
        } else {
            undo_.push_back(std::move(step));
            // The limit is passed by one step at a time, so dropping the oldest is enough.
            if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin());
        }
        // The undone steps hold positions in a text that this edit has just changed.
        redo_.clear();
    } else {
        // This change leaves no step, so the recorded ones no longer fit the text and cannot be
        // applied.
        undo_.clear();
        redo_.clear();
    }
    modified_ = true;
    anchor_ = active_Pos_ = end;
    goalX_ = -1;
    // Typing leaves the step open for the next character; any other edit closes it.
    sealTyping_ = !typing;
    Changed();
    EnsureVisible(active_Pos_);
    SelectionChanged();
    return true;
}

void TextServices::TypeChar(char16_t ch) {
    if (Has(TXTBIT_READONLY)) return;
    std::u16string text(1, ch);
    if (IsHighSurrogate(ch)) {
        // Nothing is inserted and no limit is checked until the low half comes.
        pendingHigh_ = ch;
        return;
    }
    if (IsLowSurrogate(ch)) {
        if (!pendingHigh_) return;
        text = {pendingHigh_, ch};
    }
    // Also forgets a high half that was followed by an ordinary character.
    pendingHigh_ = 0;
    CHARRANGE sel = Selection();
    int replacing = sel.cpMax - sel.cpMin;
    // A typed character that does not fit is refused whole.
    if (static_cast<long long>(doc_.Length()) - replacing + static_cast<long long>(text.size()) > maxLength_) {
        host_->TxNotify(EN_MAXTEXT, nullptr);
        return;
    }
    if (ch == u'\r' && !Multiline()) return;
    // A selection is replaced by the character, and the removed text is kept in the same undo
    // step.
    Replace(sel.cpMin, sel.cpMax, PlainFragment(text, sel.cpMin), true, true);
    // The character now carries the format, and the next one picks it up from there through
    // FormatAt.
    insertFormat_ = -1;
}

void TextServices::InsertText(const std::u16string& input, bool undoable) {
    CHARRANGE sel = Selection();
    // Made first because it turns each kind of line break into "\r", and Fit counts and cuts the
    // text in that form.
    Fragment f = PlainFragment(input, sel.cpMin);
    std::u16string fitted = Fit(f.text, sel.cpMax - sel.cpMin);
    if (fitted.size() != f.text.size()) f = PlainFragment(fitted, sel.cpMin);
    sealTyping_ = true;
    // With nothing inserted and nothing selected, the pending format stays for the next text.
    if (!Replace(sel.cpMin, sel.cpMax, std::move(f), undoable, false)) return;
    insertFormat_ = -1;
    sealTyping_ = true;
}

void TextServices::ApplyStep(const Step& step, bool forward) {
    const Fragment& out = forward ? step.removed : step.inserted;
    const Fragment& in = forward ? step.inserted : step.removed;
    doc_.Remove(step.cp, step.cp + static_cast<int>(out.text.size()));
    doc_.Insert(step.cp, in);
    CHARRANGE sel = forward ? step.selAfter : step.selBefore;
    anchor_ = sel.cpMin;
    // The saved ranges are in order, so the caret comes back at the end of the restored selection
    // even if it was at the start before.
    active_Pos_ = sel.cpMax;
    modified_ = true;
    sealTyping_ = true;
    goalX_ = -1;
    Changed();
    EnsureVisible(active_Pos_);
    SelectionChanged();
}

void TextServices::Undo() {
    if (undo_.empty() || Has(TXTBIT_READONLY)) return;
    // Taken out of the list before ApplyStep, which calls the host.
    Step step = std::move(undo_.back());
    undo_.pop_back();
    ApplyStep(step, false);
    redo_.push_back(std::move(step));
}

void TextServices::Redo() {
    if (redo_.empty() || Has(TXTBIT_READONLY)) return;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    ApplyStep(step, true);
    undo_.push_back(std::move(step));
}

// A password never leaves the edit: not to the clipboard, not to an input method.
void TextServices::Copy() {
    CHARRANGE sel = Selection();
    if (Has(TXTBIT_USEPASSWORD) || sel.cpMin == sel.cpMax) return;
    std::u16string text = doc_.Text(sel.cpMin, sel.cpMax);
    std::u16string out;
    for (char16_t c : text) {
        // The clipboard's text format expects "\r\n" where the document has one unit.
        if (c == u'\r') {
            out += u"\r\n";
        } else {
            out.push_back(c);
        }
    }
    platform::SetClipboardText(out);
}

void TextServices::Cut() {
    CHARRANGE sel = Selection();
    // The password test is repeated here because Copy would return without copying, and the
    // removal below would then lose the text.
    if (Has(TXTBIT_USEPASSWORD) || Has(TXTBIT_READONLY) || sel.cpMin == sel.cpMax) return;
    Copy();
    sealTyping_ = true;
    Replace(sel.cpMin, sel.cpMax, Fragment{}, true, false);
}

void TextServices::Paste() {
    if (Has(TXTBIT_READONLY)) return;
    std::optional<std::u16string> text = platform::ClipboardText();
    if (!text || text->empty()) return;
    InsertText(*text, true);
}

void TextServices::Composition(LPARAM flags) {
    HIMC context = host_->TxImmGetContext();
    auto read = [&](DWORD index) {
        std::u16string text;
        // The first call, without a buffer, gives the size in bytes, so 6 bytes are 3 units. A
        // negative result is an error code and reads as empty text.
        LONG bytes = context ? ImmGetCompositionStringW(context, index, nullptr, 0) : 0;
        if (bytes > 0) {
            text.resize(static_cast<size_t>(bytes) / sizeof(char16_t));
            ImmGetCompositionStringW(context, index, text.data(), static_cast<DWORD>(bytes));
        }
        return text;
    };
    int oldParagraph = compositionParagraph_;
    // One message can carry both a result and a new composition. The result goes first, so that
    // the new composition is shown at the caret behind it.
    if (flags & GCS_RESULTSTR) {
        std::u16string result = read(GCS_RESULTSTR);
        // Cleared before the text goes in, because InsertText builds layouts, which would still
        // show the old composition beside the result.
        composition_.clear();
        compositionCursor_ = 0;
        compositionParagraph_ = -1;
        // That paragraph's layout still contains the composition's text and shifted offsets.
        if (oldParagraph >= 0 && oldParagraph < doc_.ParagraphCount()) doc_.ResetLayout(oldParagraph);
        // A result goes in whole, as one step of the undo list.
        if (!result.empty() && !Has(TXTBIT_READONLY)) InsertText(result, true);
    }
    if (flags & GCS_COMPSTR) {
        composition_ = Has(TXTBIT_READONLY) ? std::u16string() : read(GCS_COMPSTR);
        LONG cursor = context ? ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0) : -1;
        // Without a cursor from the input method the caret goes to the end of the composition. The
        // clamp keeps CharRect within `byteOf`.
        compositionCursor_ = std::clamp<int>(cursor >= 0 ? cursor : static_cast<int>(composition_.size()), 0,
                                             static_cast<int>(composition_.size()));
        int offset = 0;
        compositionParagraph_ = composition_.empty() ? -1 : doc_.Locate(active_Pos_, &offset);
        // Both are dropped: the paragraph that showed the composition until now and the one that
        // will show it. They are often the same, and a second reset does no harm.
        if (oldParagraph >= 0 && oldParagraph < doc_.ParagraphCount()) doc_.ResetLayout(oldParagraph);
        if (compositionParagraph_ >= 0) doc_.ResetLayout(compositionParagraph_);
        UpdateCaret();
        Repaint();
    }
}

// ---- Selection and caret ---------------------------------------------------------------------------

void TextServices::SetSelection(int anchor, int active, bool keepGoal) {
    int length = doc_.Length();
    anchor_ = std::clamp(anchor, 0, length);
    active_Pos_ = std::clamp(active, 0, length);
    // Never inside a surrogate pair.
    for (int* p : {&anchor_, &active_Pos_}) {
        // doc_.CharAt(p) is the unit after the position: between the halves of a pair, the unit
        // before is high and the one after is low, and the position moves to before the pair.
        if (*p > 0 && IsLowSurrogate(doc_.CharAt(*p)) && IsHighSurrogate(doc_.CharAt(*p - 1))) --*p;
    }
    if (!keepGoal) goalX_ = -1;
    sealTyping_ = true;
    // A format chosen for typing belongs to the place where the caret was.
    insertFormat_ = -1;
    EnsureVisible(active_Pos_);
    SelectionChanged();
}

// One step left (negative `direction`) or right, with a surrogate pair taken as one and a
// paragraph break as one unit. At either end of the text the position stays.
int TextServices::MoveChar(int cp, int direction) const {
    int length = doc_.Length();
    if (direction < 0) {
        if (cp <= 0) return 0;
        --cp;
        if (cp > 0 && IsLowSurrogate(doc_.CharAt(cp)) && IsHighSurrogate(doc_.CharAt(cp - 1))) --cp;
        return cp;
    }
    if (cp >= length) return length;
    if (IsHighSurrogate(doc_.CharAt(cp)) && IsLowSurrogate(doc_.CharAt(cp + 1))) return std::min(length, cp + 2);
    return cp + 1;
}

// Forward goes over the word and the blanks after it, backward over the blanks and then the word
// before them. In "ab  cd", 0 goes forward to 4, while 6 goes back to 4 and 4 back to 0.
int TextServices::MoveWord(int cp, int direction) const {
    int length = doc_.Length();
    // A password is one word.
    if (Has(TXTBIT_USEPASSWORD)) return direction < 0 ? 0 : length;
    if (direction > 0) {
        if (cp >= length) return length;
        WordClass c = ClassOf(doc_.CharAt(cp));
        // A break or an ideograph is a word by itself. MoveChar keeps a surrogate pair whole,
        // though each half has the class Ideograph.
        if (c == WordClass::Break || c == WordClass::Ideograph) {
            cp = MoveChar(cp, 1);
        } else if (c != WordClass::Blank) {
            while (cp < length && ClassOf(doc_.CharAt(cp)) == c) ++cp;
        }
        while (cp < length && ClassOf(doc_.CharAt(cp)) == WordClass::Blank) ++cp;
        return cp;
    }
    if (cp <= 0) return 0;
    while (cp > 0 && ClassOf(doc_.CharAt(cp - 1)) == WordClass::Blank) --cp;
    if (cp <= 0) return 0;
    WordClass c = ClassOf(doc_.CharAt(cp - 1));
    if (c == WordClass::Break || c == WordClass::Ideograph) return MoveChar(cp, -1);
    while (cp > 0 && ClassOf(doc_.CharAt(cp - 1)) == c) --cp;
    return cp;
}

// The position one line, or `pages` pages, away. It looks for a point in the neighbouring line at
// `goalX_`, so it works the same within a paragraph and across paragraphs. The caller has to pass
// `keepGoal` to SetSelection, or the column is lost after each line.
int TextServices::MoveLine(int cp, int direction, int pages) {
    RECT r = CharRect(cp);
    if (goalX_ < 0) goalX_ = r.left;
    int height = std::max(1, static_cast<int>(r.bottom - r.top));
    int y = 0;
    if (pages != 0) {
        // A page is the client's height less one line, so one line stays in view. With a client of
        // 200 and lines of 20, a caret at 40 aims at 40 + 180 + 10 = 230; the half line lands in
        // the middle of a line, away from its edges.
        y = r.top + pages * std::max(height, ClientHeight() - height) + height / 2;
    } else {
        // The pixel just above the line, or the first one below it.
        y = direction < 0 ? r.top - 1 : r.bottom;
    }
    // Beyond the text a line move stays where it is, while a page move goes to the very start or,
    // below, to the very end.
    if (y < 0) return pages != 0 ? 0 : cp;
    if (y >= ContentHeight()) return pages != 0 ? doc_.Length() : cp;
    return PositionAt(goalX_, y);
}

// The first or last position of the laid-out line that holds `cp`, so in a wrapping edit this is
// the visible line and not the paragraph.
int TextServices::LineStartOrEnd(int cp, bool end) {
    int offset = 0;
    int index = doc_.Locate(cp, &offset);
    ParagraphLayout& l = LayoutOf(index);
    int line = LineOfOffset(l, offset);
    PangoLayoutLine* pl = pango_layout_get_line_readonly(l.layout.get(), line);
    int byte = pl->start_index + (end ? pl->length : 0);
    auto it = std::lower_bound(l.byteOf.begin(), l.byteOf.end(), byte);
    int shown = static_cast<int>(it - l.byteOf.begin());
    const std::u16string& text = doc_.ParagraphAt(index).text;
    // A wrapped line ends before the blank it broke at, except the paragraph's last line.
    if (end && line + 1 < l.lineCount && shown > 0 && shown <= static_cast<int>(text.size())) {
        // In "ab cd" wrapped after the blank, the first line covers three units and its end would
        // be 3, which is also the start of the next line, so the caret would appear there.
        // Stepping back gives 2.
        if (ClassOf(text[static_cast<size_t>(shown - 1)]) == WordClass::Blank) --shown;
    }
    int local = shown;
    // A line edge inside the composition counts as the composition's position; one behind it is
    // moved back by its length.
    if (l.composition >= 0 && shown > l.composition) local = std::max(l.composition, shown - l.compositionLength);
    return doc_.ParagraphStart(index) + std::clamp(local, 0, static_cast<int>(text.size()));
}

void TextServices::EnsureVisible(int cp) {
    // Before the host has given a size there is nothing to scroll within.
    if (ClientWidth() <= 0 || ClientHeight() <= 0) return;
    RECT r = CharRect(cp);
    int oldX = scrollX_, oldY = scrollY_;
    if (Multiline()) {
        if (r.top < scrollY_) scrollY_ = r.top;
        // Tested after the top, so for a line taller than the client the bottom is what stays in
        // view.
        if (r.bottom > scrollY_ + ClientHeight()) scrollY_ = r.bottom - ClientHeight();
        // Past the text's end only when it got shorter: the whole height is needed only then.
        if (ParagraphAtY(scrollY_ + ClientHeight()) == doc_.ParagraphCount() - 1) {
            scrollY_ = std::min(scrollY_, std::max(0, ContentHeight() - ClientHeight()));
        }
        scrollY_ = std::max(0, scrollY_);
    }
    if (!Wraps()) {
        // Jumps a third of the width further than needed, so that typing or moving on does not
        // scroll at each character. With a client of 300 scrolled to 200, a caret at x = 90 gives
        // max(0, 90 - 100) = 0.
        if (r.left < scrollX_) scrollX_ = std::max(0, static_cast<int>(r.left) - ClientWidth() / 3);
        // With the same client, a caret whose right edge is at 501 scrolls to 501 - 300 + 100 =
        // 301.
        if (r.right > scrollX_ + ClientWidth()) scrollX_ = r.right - ClientWidth() + ClientWidth() / 3;
        scrollX_ = std::max(0, scrollX_);
    } else {
        // Wrapped lines are laid out to the client's width, so an offset left from before wrapping
        // was turned on is dropped.
        scrollX_ = 0;
    }
    if (oldX != scrollX_ || oldY != scrollY_) Repaint();
}

void TextServices::UpdateCaret() {
    if (!active_ || !focused_) return;
    RECT r = CharRect(active_Pos_);
    host_->TxCreateCaret(nullptr, 1, r.bottom - r.top);
    host_->TxSetCaretPos(r.left - scrollX_ + client_.left, r.top - scrollY_ + client_.top);
    host_->TxShowCaret(TRUE);
}

// ---- Notifications and repaint ---------------------------------------------------------------------

void TextServices::Changed() {
    // EN_UPDATE goes out before the repaint is asked for and EN_CHANGE after it. The document is
    // already changed at both.
    if (eventMask_ & ENM_UPDATE) host_->TxNotify(EN_UPDATE, nullptr);
    RequestResize();
    Repaint();
    if (eventMask_ & ENM_CHANGE) host_->TxNotify(EN_CHANGE, nullptr);
}

void TextServices::SelectionChanged() {
    CHARRANGE sel = Selection();
    UpdateCaret();
    if (sel.cpMin == lastSelection_.cpMin && sel.cpMax == lastSelection_.cpMax) {
        Repaint();
        return;
    }
    lastSelection_ = sel;
    Repaint();
    if (eventMask_ & ENM_SELCHANGE) {
        SELCHANGE change;
        change.chrg = sel;
        int length = sel.cpMax - sel.cpMin;
        change.seltyp = length == 0 ? SEL_EMPTY : (SEL_TEXT | (length > 1 ? SEL_MULTICHAR : 0));
        host_->TxNotify(EN_SELCHANGE, &change);
    }
}

void TextServices::Repaint() {
    host_->TxInvalidateRect(nullptr, FALSE);
    host_->TxViewChange(TRUE);
}

void TextServices::RequestResize() {
    if (!(eventMask_ & ENM_REQUESTRESIZE)) return;
    int height = ContentHeight();
    if (height == lastHeight_) return;
    // Stored before the host is told: if the host resizes the control in answer and the code comes
    // back here with the same height, nothing is sent again.
    lastHeight_ = height;
    REQRESIZE request;
    request.rc = RECT{0, 0, ClientWidth(), height};
    host_->TxNotify(EN_REQUESTRESIZE, &request);
}

// ---- Keys ------------------------------------------------------------------------------------------

void TextServices::KeyDown(UINT vk) {
    // GetKeyState returns a negative number while the key is down.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    CHARRANGE sel = Selection();
    // Without Shift both ends go to `to`, which leaves a bare caret.
    auto move = [&](int to, bool keepGoal = false) { SetSelection(shift ? anchor_ : to, to, keepGoal); };
    bool readOnly = Has(TXTBIT_READONLY);
    switch (vk) {
        case VK_LEFT:
            // A plain arrow key on a selection only closes it at that side; the caret does not
            // move a character further.
            if (!shift && !ctrl && sel.cpMin != sel.cpMax) return move(sel.cpMin);
            return move(ctrl ? MoveWord(active_Pos_, -1) : MoveChar(active_Pos_, -1));
        case VK_RIGHT:
            if (!shift && !ctrl && sel.cpMin != sel.cpMax) return move(sel.cpMax);
            return move(ctrl ? MoveWord(active_Pos_, 1) : MoveChar(active_Pos_, 1));
        case VK_UP:
            // With a single line there is nowhere to go up to, so the key acts as Left, and Down
            // as Right.
            if (!Multiline()) return move(ctrl ? MoveWord(active_Pos_, -1) : MoveChar(active_Pos_, -1));
            return move(MoveLine(active_Pos_, -1), true);
        case VK_DOWN:
            if (!Multiline()) return move(ctrl ? MoveWord(active_Pos_, 1) : MoveChar(active_Pos_, 1));
            return move(MoveLine(active_Pos_, 1), true);
        case VK_PRIOR:
            return move(Multiline() ? MoveLine(active_Pos_, -1, -1) : 0, true);
        case VK_NEXT:
            return move(Multiline() ? MoveLine(active_Pos_, 1, 1) : doc_.Length(), true);
        case VK_HOME:
            return move(ctrl ? 0 : LineStartOrEnd(active_Pos_, false));
        case VK_END:
            return move(ctrl ? doc_.Length() : LineStartOrEnd(active_Pos_, true));
        case VK_BACK:
        case VK_DELETE: {
            if (readOnly) return;
            // Shift+Delete, Ctrl+Insert and Shift+Insert are the older keys for cut, copy and
            // paste.
            if (vk == VK_DELETE && shift && !ctrl) return Cut();
            if (sel.cpMin != sel.cpMax) {
                Replace(sel.cpMin, sel.cpMax, Fragment{}, true, false);
                return;
            }
            // The other end of what to delete: one character, or with Ctrl as far as a word move
            // would go. At the start or end of the text it equals the caret and nothing is
            // deleted.
            int other = vk == VK_BACK ? (ctrl ? MoveWord(sel.cpMin, -1) : MoveChar(sel.cpMin, -1))
                                      : (ctrl ? MoveWord(sel.cpMin, 1) : MoveChar(sel.cpMin, 1));
            if (other == sel.cpMin) return;
            Replace(std::min(other, sel.cpMin), std::max(other, sel.cpMin), Fragment{}, true, false);
            return;
        }
        case VK_INSERT:
            if (ctrl && !shift) return Copy();
            if (shift && !ctrl) return Paste();
            return;
        default:
            break;
    }
    // Ctrl together with Alt is how AltGr arrives, which types characters on many keyboards, so it
    // must not set off a shortcut.
    if (!ctrl || shift || GetKeyState(VK_MENU) < 0) return;
    switch (vk) {
        case 'A':
            return SetSelection(0, doc_.Length());
        case 'C':
            return Copy();
        case 'X':
            return Cut();
        case 'V':
            return Paste();
        case 'Z':
            return Undo();
        case 'Y':
            return Redo();
        default:
            return;
    }
}

// ---- Messages --------------------------------------------------------------------------------------

HRESULT TextServices::TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT ignored = 0;
    // Callers that want no result may pass null; the handlers' code stays the same.
    LRESULT& r = result ? *result : ignored;
    r = 0;
    // A message the parent dropped counts as handled, with result 0. The handler is looked up only
    // afterwards, because the parent may have turned the message into another.
    if (!PassesFilter(msg, wParam, lParam)) return S_OK;
    const MessageHandler* handler = HandlerOf(msg);
    // Tells the host that the message was not taken here, so it can treat it itself.
    if (!handler) return S_FALSE;
    r = (this->*(*handler))(msg, wParam, lParam);
    return S_OK;
}

bool TextServices::PassesFilter(UINT& msg, WPARAM& wParam, LPARAM& lParam) {
    // The parent may see and drop key and mouse messages first.
    bool key = msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR;
    bool mouse = msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
    if (!(key && (eventMask_ & ENM_KEYEVENTS)) && !(mouse && (eventMask_ & ENM_MOUSEEVENTS))) return true;
    MSGFILTER filter;
    filter.msg = msg;
    filter.wParam = wParam;
    filter.lParam = lParam;
    // S_OK lets the message through and any other answer drops it. The fields are read back
    // because the parent may have rewritten them.
    if (host_->TxNotify(EN_MSGFILTER, &filter) != S_OK) return false;
    msg = filter.msg;
    wParam = filter.wParam;
    lParam = filter.lParam;
    return true;
}

const TextServices::MessageHandler* TextServices::HandlerOf(UINT msg) {
    using T = TextServices;
    // Built at compile time. SortedMessageTable puts the rows in order, so they can stand grouped
    // by subject here. A new message needs a row here and its handler declared in the class.
    static constexpr auto kMessages = SortedMessageTable(std::to_array<MessageRow<MessageHandler>>({
        // Typing, keys, the input method and the focus.
        {WM_CHAR, &T::OnChar},
        {WM_KEYDOWN, &T::OnKeyDown},
        {WM_KEYUP, &T::OnNothing},
        {WM_IME_STARTCOMPOSITION, &T::OnNothing},
        {WM_IME_COMPOSITION, &T::OnComposition},
        {WM_IME_ENDCOMPOSITION, &T::OnEndComposition},
        {WM_IME_CHAR, &T::OnImeChar},
        {WM_SETFOCUS, &T::OnSetFocus},
        {WM_KILLFOCUS, &T::OnKillFocus},
        // The text.
        {WM_SETTEXT, &T::OnSetText},
        {WM_GETTEXTLENGTH, &T::OnGetText},
        {WM_GETTEXT, &T::OnGetText},
        {EM_SETTEXTEX, &T::OnSetTextEx},
        {EM_GETTEXTEX, &T::OnGetTextEx},
        {EM_GETTEXTLENGTHEX, &T::OnGetTextLengthEx},
        {EM_GETTEXTRANGE, &T::OnGetTextRange},
        {EM_GETSELTEXT, &T::OnGetSelText},
        // The selection, and editing it.
        {EM_SETSEL, &T::OnSetSel},
        {EM_EXSETSEL, &T::OnSetSel},
        {EM_GETSEL, &T::OnGetSel},
        {EM_EXGETSEL, &T::OnExGetSel},
        {EM_REPLACESEL, &T::OnReplaceSel},
        {WM_CLEAR, &T::OnClear},
        {WM_COPY, &T::OnCopy},
        {WM_CUT, &T::OnCut},
        {WM_PASTE, &T::OnPaste},
        // Undo and redo.
        {WM_UNDO, &T::OnUndo},
        {EM_UNDO, &T::OnUndo},
        {EM_REDO, &T::OnRedo},
        {EM_CANUNDO, &T::OnCanUndo},
        {EM_CANREDO, &T::OnCanRedo},
        {EM_EMPTYUNDOBUFFER, &T::OnEmptyUndoBuffer},
        // The edit's settings.
        {EM_GETEVENTMASK, &T::OnGetEventMask},
        {EM_SETEVENTMASK, &T::OnSetEventMask},
        {EM_LIMITTEXT, &T::OnLimitText},
        {EM_EXLIMITTEXT, &T::OnLimitText},
        {EM_GETLIMITTEXT, &T::OnGetLimitText},
        {EM_SETREADONLY, &T::OnSetReadOnly},
        {EM_GETMODIFY, &T::OnGetModify},
        {EM_SETMODIFY, &T::OnSetModify},
        // Character and paragraph formats.
        {EM_SETCHARFORMAT, &T::OnSetCharFormat},
        {EM_GETCHARFORMAT, &T::OnGetCharFormat},
        {EM_SETPARAFORMAT, &T::OnSetParaFormat},
        {EM_GETPARAFORMAT, &T::OnGetParaFormat},
        // Lines, positions and scrolling.
        {EM_GETLINECOUNT, &T::OnGetLineCount},
        {EM_LINEFROMCHAR, &T::OnLineFromChar},
        {EM_EXLINEFROMCHAR, &T::OnLineFromChar},
        {EM_LINEINDEX, &T::OnLineIndex},
        {EM_LINELENGTH, &T::OnLineLength},
        {EM_GETFIRSTVISIBLELINE, &T::OnGetFirstVisibleLine},
        {EM_LINESCROLL, &T::OnLineScroll},
        {EM_SCROLLCARET, &T::OnScrollCaret},
        {EM_POSFROMCHAR, &T::OnPosFromChar},
        {EM_CHARFROMPOS, &T::OnCharFromPos},
    }));
    return FindMessageHandler(kMessages, msg);
}

// ---- Typing, keys, the input method and the focus

LRESULT TextServices::OnNothing(UINT, WPARAM, LPARAM) { return 0; }

// Enter becomes a paragraph break and, like Tab, counts only in a multiline edit. Other control
// characters and 0x7F are dropped: Backspace arrives here too, but KeyDown has already done its
// work.
LRESULT TextServices::OnChar(UINT, WPARAM wParam, LPARAM) {
    char16_t ch = static_cast<char16_t>(wParam);
    if (ch == u'\r' || ch == u'\n') {
        if (Multiline()) TypeChar(u'\r');
    } else if (ch == u'\t') {
        if (Multiline()) TypeChar(ch);
    } else if (ch >= 0x20 && ch != 0x7F) {
        TypeChar(ch);
    }
    return 0;
}

LRESULT TextServices::OnKeyDown(UINT, WPARAM wParam, LPARAM) {
    KeyDown(static_cast<UINT>(wParam));
    return 0;
}

LRESULT TextServices::OnComposition(UINT, WPARAM, LPARAM lParam) {
    Composition(lParam);
    return 0;
}

LRESULT TextServices::OnEndComposition(UINT, WPARAM, LPARAM) {
    // Reads the composition string once more. When it comes back empty, the shown composition goes
    // away and the paragraph is laid out without it.
    Composition(GCS_COMPSTR);
    return 0;
}

LRESULT TextServices::OnImeChar(UINT, WPARAM wParam, LPARAM) {
    TypeChar(static_cast<char16_t>(wParam));
    return 0;
}

LRESULT TextServices::OnSetFocus(UINT, WPARAM, LPARAM) {
    // UpdateCaret does nothing without the focus, so the flag comes first.
    focused_ = true;
    UpdateCaret();
    Repaint();
    return 0;
}

LRESULT TextServices::OnKillFocus(UINT, WPARAM, LPARAM) {
    focused_ = false;
    if (!composition_.empty()) {
        // An unfinished composition is dropped with the focus, not inserted. Its paragraph has to
        // be laid out again, since its layout still holds that text.
        composition_.clear();
        if (compositionParagraph_ >= 0 && compositionParagraph_ < doc_.ParagraphCount()) {
            doc_.ResetLayout(compositionParagraph_);
        }
        compositionParagraph_ = -1;
    }
    host_->TxShowCaret(FALSE);
    Repaint();
    return 0;
}

// ---- The text

LRESULT TextServices::OnSetText(UINT, WPARAM, LPARAM lParam) {
    SetAllText(lParam ? std::u16string_view(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string_view());
    return TRUE;
}

// One handler for both messages, so the length reported and the text delivered follow the same
// rule. "a\rb" counts as 4.
LRESULT TextServices::OnGetText(UINT msg, WPARAM wParam, LPARAM lParam) {
    std::u16string text;
    for (char16_t c : doc_.Text(0, doc_.Length())) {
        if (c == u'\r')
            text += u"\r\n";
        else
            text.push_back(c);
    }
    if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    size_t size = static_cast<size_t>(wParam);
    if (!buffer || size == 0) return 0;
    // `size` counts the closing zero: a buffer of 3 takes 2 units of text. Longer text is cut off,
    // and the result says how many units were copied.
    size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT TextServices::OnSetTextEx(UINT, WPARAM wParam, LPARAM lParam) {
    auto* st = reinterpret_cast<const SETTEXTEX*>(wParam);
    std::u16string_view text = lParam ? std::u16string_view(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string_view();
    // With ST_SELECTION the text replaces the selection and follows the limit; without ST_KEEPUNDO
    // that clears the undo lists. In the other case the whole document is replaced, which clears
    // them whatever the flag says.
    if (st && (st->flags & ST_SELECTION)) {
        InsertText(std::u16string(text), (st->flags & ST_KEEPUNDO) != 0);
    } else {
        SetAllText(text);
    }
    return 1;
}

LRESULT TextServices::OnGetTextEx(UINT, WPARAM wParam, LPARAM lParam) {
    auto* gt = reinterpret_cast<const GETTEXTEX*>(wParam);
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    if (!gt || !buffer || gt->cb < sizeof(char16_t)) return 0;
    CHARRANGE sel = Selection();
    std::u16string raw = (gt->flags & GT_SELECTION) ? doc_.Text(sel.cpMin, sel.cpMax) : doc_.Text(0, doc_.Length());
    std::u16string text;
    for (char16_t c : raw) {
        if (c == u'\r' && (gt->flags & GT_USECRLF))
            text += u"\r\n";
        else
            text.push_back(c);
    }
    // `cb` is in bytes and includes the closing zero: 10 bytes hold 5 units, so 4 of text. The
    // test above makes sure there is room for at least the zero.
    size_t n = std::min(text.size(), gt->cb / sizeof(char16_t) - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT TextServices::OnGetTextLengthEx(UINT, WPARAM wParam, LPARAM) {
    auto* gtl = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
    int length = doc_.Length();
    // Breaks stand between paragraphs, so there is one fewer than paragraphs, and each grows by
    // one unit: three paragraphs add 2.
    if (gtl && (gtl->flags & GTL_USECRLF)) length += doc_.ParagraphCount() - 1;
    return length;
}

LRESULT TextServices::OnGetTextRange(UINT, WPARAM, LPARAM lParam) {
    auto* range = reinterpret_cast<TEXTRANGEW*>(lParam);
    if (!range || !range->lpstrText) return 0;
    // A negative end means the end of the text. The message carries no buffer size, so the caller
    // has to provide room for the range and a closing zero.
    int cpMax = range->chrg.cpMax < 0 ? doc_.Length() : range->chrg.cpMax;
    std::u16string text = doc_.Text(range->chrg.cpMin, cpMax);
    std::copy(text.begin(), text.end(), range->lpstrText);
    range->lpstrText[text.size()] = 0;
    return static_cast<LRESULT>(text.size());
}

LRESULT TextServices::OnGetSelText(UINT, WPARAM, LPARAM lParam) {
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    CHARRANGE sel = Selection();
    std::u16string text = doc_.Text(sel.cpMin, sel.cpMax);
    // Without a buffer only the length is returned. With one, it has to hold the selection and a
    // closing zero.
    if (buffer) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
    }
    return static_cast<LRESULT>(text.size());
}

// ---- The selection, and editing it

LRESULT TextServices::OnSetSel(UINT msg, WPARAM wParam, LPARAM lParam) {
    LONG cpMin = 0, cpMax = 0;
    if (msg == EM_SETSEL) {
        cpMin = static_cast<LONG>(wParam);
        cpMax = static_cast<LONG>(lParam);
    } else {
        auto* range = reinterpret_cast<const CHARRANGE*>(lParam);
        if (!range) return 0;
        cpMin = range->cpMin;
        cpMax = range->cpMax;
    }
    int length = doc_.Length();
    if (cpMin < 0) {
        // Deselects: the caret stays at the end of the selection.
        int at = Selection().cpMax;
        SetSelection(at, at);
    } else if (cpMax < 0 || (cpMin == 0 && cpMax < 0)) {
        // A negative end selects to the end of the text, so the pair 0 and -1 selects everything.
        SetSelection(cpMin == 0 ? 0 : cpMin, length);
    } else {
        SetSelection(cpMin, cpMax);
    }
    return Selection().cpMax;
}

LRESULT TextServices::OnGetSel(UINT, WPARAM wParam, LPARAM lParam) {
    CHARRANGE sel = Selection();
    if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(sel.cpMin);
    if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(sel.cpMax);
    // The packed result has 16 bits for each end, so larger positions are held at 0xFFFF; the
    // pointers receive the full values.
    return static_cast<LRESULT>(MAKELONG(std::min(sel.cpMin, 0xFFFF), std::min(sel.cpMax, 0xFFFF)));
}

LRESULT TextServices::OnExGetSel(UINT, WPARAM, LPARAM lParam) {
    if (lParam) *reinterpret_cast<CHARRANGE*>(lParam) = Selection();
    return 0;
}

LRESULT TextServices::OnReplaceSel(UINT, WPARAM wParam, LPARAM lParam) {
    // A null text deletes the selection. `wParam` says whether the change can be undone; if not,
    // the earlier steps are lost as well.
    InsertText(lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string(), wParam != 0);
    return 0;
}

LRESULT TextServices::OnClear(UINT, WPARAM, LPARAM) {
    CHARRANGE sel = Selection();
    if (!Has(TXTBIT_READONLY)) Replace(sel.cpMin, sel.cpMax, Fragment{}, true, false);
    return 0;
}

LRESULT TextServices::OnCopy(UINT, WPARAM, LPARAM) {
    Copy();
    return 0;
}

LRESULT TextServices::OnCut(UINT, WPARAM, LPARAM) {
    Cut();
    return 0;
}

LRESULT TextServices::OnPaste(UINT, WPARAM, LPARAM) {
    Paste();
    return 0;
}

// ---- Undo and redo

LRESULT TextServices::OnUndo(UINT, WPARAM, LPARAM) {
    // Read before Undo, which may empty the list.
    LRESULT could = undo_.empty() ? FALSE : TRUE;
    Undo();
    return could;
}

LRESULT TextServices::OnRedo(UINT, WPARAM, LPARAM) {
    LRESULT could = redo_.empty() ? FALSE : TRUE;
    Redo();
    return could;
}

LRESULT TextServices::OnCanUndo(UINT, WPARAM, LPARAM) { return undo_.empty() ? FALSE : TRUE; }

LRESULT TextServices::OnCanRedo(UINT, WPARAM, LPARAM) { return redo_.empty() ? FALSE : TRUE; }

LRESULT TextServices::OnEmptyUndoBuffer(UINT, WPARAM, LPARAM) {
    undo_.clear();
    redo_.clear();
    return 0;
}

// ---- The edit's settings

LRESULT TextServices::OnGetEventMask(UINT, WPARAM, LPARAM) { return static_cast<LRESULT>(eventMask_); }

LRESULT TextServices::OnSetEventMask(UINT, WPARAM, LPARAM lParam) {
    LRESULT before = static_cast<LRESULT>(eventMask_);
    eventMask_ = static_cast<DWORD>(lParam);
    return before;
}

LRESULT TextServices::OnLimitText(UINT msg, WPARAM wParam, LPARAM lParam) {
    // EM_LIMITTEXT has the limit in `wParam` and EM_EXLIMITTEXT in `lParam`. A limit of 0 stands
    // for 65535. Text already longer than the new limit stays; only additions are checked.
    maxLength_ = lParam || wParam ? static_cast<DWORD>(msg == EM_LIMITTEXT ? wParam : lParam) : 65535;
    if (maxLength_ == 0) maxLength_ = 65535;
    return 0;
}

LRESULT TextServices::OnGetLimitText(UINT, WPARAM, LPARAM) { return static_cast<LRESULT>(maxLength_); }

LRESULT TextServices::OnSetReadOnly(UINT, WPARAM wParam, LPARAM) {
    // Sets only the services' own bit. The layouts do not depend on it, so nothing is laid out
    // again.
    bits_ = wParam ? (bits_ | TXTBIT_READONLY) : (bits_ & ~TXTBIT_READONLY);
    return TRUE;
}

LRESULT TextServices::OnGetModify(UINT, WPARAM, LPARAM) { return modified_ ? TRUE : FALSE; }

LRESULT TextServices::OnSetModify(UINT, WPARAM wParam, LPARAM) {
    modified_ = wParam != 0;
    return 0;
}

// ---- Character and paragraph formats

LRESULT TextServices::OnSetCharFormat(UINT, WPARAM wParam, LPARAM lParam) {
    auto* cf = reinterpret_cast<const CHARFORMAT2W*>(lParam);
    if (!cf) return 0;
    CHARRANGE sel = Selection();
    // Without rich text there is one format for everything, so whatever scope the message names,
    // the default is what changes. With rich text, SCF_ALL rewrites the runs, and SCF_DEFAULT
    // changes only what index 0 stands for.
    if (wParam & SCF_ALL || !Has(TXTBIT_RICHTEXT) || wParam == SCF_DEFAULT) {
        if (wParam == SCF_DEFAULT || !Has(TXTBIT_RICHTEXT)) ApplyCharFormat(default_, *cf);
        if (wParam & SCF_ALL && Has(TXTBIT_RICHTEXT)) {
            // The + 1 keeps the range from being empty in an empty document, which ChangeFormats
            // would skip; its one run then takes the format too.
            doc_.ChangeFormats(0, doc_.Length() + 1, [&](int f) {
                // A copy: the entry in the table may be shared by other runs and must stay as it
                // is. Only the masked properties change, so a bold word stays bold when the size
                // is set.
                CharFormat changed = FormatOf(f);
                ApplyCharFormat(changed, *cf);
                return doc_.AddFormat(changed);
            });
        }
        if (!Has(TXTBIT_RICHTEXT)) doc_.ChangeFormats(0, doc_.Length() + 1, [](int) { return 0; });
        // Runs with index 0 are not rewritten when `default_` changes, so their layouts have to be
        // dropped here.
        doc_.InvalidateLayouts();
    } else if (sel.cpMin == sel.cpMax) {
        // Text typed next takes the format.
        CharFormat changed = FormatOf(insertFormat_ >= 0 ? insertFormat_ : doc_.FormatAt(sel.cpMin));
        // Works on a pending format if there is one, so setting bold and then italic at the caret
        // gives both.
        ApplyCharFormat(changed, *cf);
        insertFormat_ = doc_.AddFormat(changed);
    } else {
        doc_.ChangeFormats(sel.cpMin, sel.cpMax, [&](int f) {
            CharFormat changed = FormatOf(f);
            ApplyCharFormat(changed, *cf);
            return doc_.AddFormat(changed);
        });
    }
    topsValid_ = 0;
    Changed();
    UpdateCaret();
    return TRUE;
}

LRESULT TextServices::OnGetCharFormat(UINT, WPARAM wParam, LPARAM lParam) {
    auto* cf = reinterpret_cast<CHARFORMAT2W*>(lParam);
    if (!cf) return 0;
    CHARRANGE sel = Selection();
    // FormatAt looks at the character before a position, so a selection asks at `cpMin` + 1 to get
    // its first character. At a bare caret a pending format is reported first, as that is what
    // typing will use.
    int format = wParam == SCF_DEFAULT ? 0
                                       : (insertFormat_ >= 0 && sel.cpMin == sel.cpMax
                                              ? insertFormat_
                                              : doc_.FormatAt(sel.cpMin == sel.cpMax ? sel.cpMin : sel.cpMin + 1));
    ToCharFormat(FormatOf(format), cf);
    return static_cast<LRESULT>(cf->dwMask);
}

LRESULT TextServices::OnSetParaFormat(UINT, WPARAM, LPARAM lParam) {
    auto* pf = reinterpret_cast<const PARAFORMAT2*>(lParam);
    if (!pf) return 0;
    CHARRANGE sel = Selection();
    doc_.SetParaFormat(sel.cpMin, sel.cpMax, *pf);
    // A change of indents can change the number of lines and with it the heights, so the tops are
    // summed again.
    topsValid_ = 0;
    Changed();
    return TRUE;
}

LRESULT TextServices::OnGetParaFormat(UINT, WPARAM, LPARAM lParam) {
    auto* pf = reinterpret_cast<PARAFORMAT2*>(lParam);
    if (!pf) return 0;
    int offset = 0;
    // When the selection spans several paragraphs, the first one answers for all.
    const ParaFormat& para = doc_.ParagraphAt(doc_.Locate(Selection().cpMin, &offset)).para;
    pf->dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_RIGHTINDENT;
    pf->wAlignment = para.alignment;
    pf->dxStartIndent = para.startIndent;
    pf->dxRightIndent = para.rightIndent;
    return static_cast<LRESULT>(pf->dwMask);
}

// ---- Lines, positions and scrolling

int TextServices::LinesBefore(int index) {
    int lines = 0;
    for (int i = 0; i < index; ++i) lines += LayoutOf(i).lineCount;
    return lines;
}

LRESULT TextServices::OnGetLineCount(UINT, WPARAM, LPARAM) { return LinesBefore(doc_.ParagraphCount()); }

LRESULT TextServices::OnLineFromChar(UINT msg, WPARAM wParam, LPARAM lParam) {
    int cp = static_cast<int>(msg == EM_LINEFROMCHAR ? static_cast<LONG>(wParam) : static_cast<LONG>(lParam));
    // A negative position asks for the line where the selection starts.
    if (cp < 0) cp = Selection().cpMin;
    int offset = 0;
    int index = doc_.Locate(cp, &offset);
    int lines = LinesBefore(index);
    return lines + LineOfOffset(LayoutOf(index), offset);
}

LRESULT TextServices::OnLineIndex(UINT, WPARAM wParam, LPARAM) {
    int wanted = static_cast<int>(static_cast<LONG>(wParam));
    if (wanted < 0) return LineStartOrEnd(active_Pos_, false);
    for (int i = 0; i < doc_.ParagraphCount(); ++i) {
        ParagraphLayout& l = LayoutOf(i);
        if (wanted < l.lineCount) {
            PangoLayoutLine* line = pango_layout_get_line_readonly(l.layout.get(), wanted);
            auto it = std::lower_bound(l.byteOf.begin(), l.byteOf.end(), line->start_index);
            return doc_.ParagraphStart(i) + static_cast<int>(it - l.byteOf.begin());
        }
        wanted -= l.lineCount;
    }
    return -1;
}

LRESULT TextServices::OnLineLength(UINT, WPARAM wParam, LPARAM) {
    // The length of the line that holds the position.
    int wanted = static_cast<int>(static_cast<LONG>(wParam));
    int cp = wanted < 0 ? Selection().cpMin : wanted;
    // The end leaves out the blank a wrapped line broke at, so that blank is not counted. A
    // negative position takes the line where the selection starts.
    return LineStartOrEnd(cp, true) - LineStartOrEnd(cp, false);
}

LRESULT TextServices::OnGetFirstVisibleLine(UINT, WPARAM, LPARAM) {
    int index = ParagraphAtY(scrollY_);
    int lines = LinesBefore(index);
    ParagraphLayout& l = LayoutOf(index);
    int byte = 0, trailing = 0;
    // Asks for the text at the left edge of the topmost visible pixel row. Pango answers with a
    // byte, which the next call turns into a line of the paragraph.
    pango_layout_xy_to_index(l.layout.get(), 0, (scrollY_ - ParagraphTop(index)) * PANGO_SCALE, &byte, &trailing);
    int line = 0, x = 0;
    pango_layout_index_to_line_x(l.layout.get(), byte, FALSE, &line, &x);
    return lines + line;
}

LRESULT TextServices::OnLineScroll(UINT, WPARAM, LPARAM lParam) {
    if (!Multiline()) return 0;
    RECT caret = CharRect(Selection().cpMin);
    int lineHeight = std::max(1, static_cast<int>(caret.bottom - caret.top));
    // `lParam` is the number of lines, negative for up; with lines of 20 pixels, 3 scrolls by 60.
    // The height of the caret's line stands for all lines. The inner max keeps the upper bound
    // from going below 0 when the text is shorter than the client.
    scrollY_ = std::clamp(scrollY_ + static_cast<int>(static_cast<LONG>(lParam)) * lineHeight, 0,
                          std::max(0, ContentHeight() - ClientHeight()));
    UpdateCaret();
    Repaint();
    return TRUE;
}

LRESULT TextServices::OnScrollCaret(UINT, WPARAM, LPARAM) {
    EnsureVisible(active_Pos_);
    return 0;
}

LRESULT TextServices::OnPosFromChar(UINT, WPARAM wParam, LPARAM lParam) {
    auto* point = reinterpret_cast<POINT*>(wParam);
    if (!point) return 0;
    RECT rc = CharRect(static_cast<int>(static_cast<LONG>(lParam)));
    // From document to client coordinates: less the scroll offset, plus the client's corner.
    // OnCharFromPos goes the other way.
    point->x = rc.left - scrollX_ + client_.left;
    point->y = rc.top - scrollY_ + client_.top;
    return 0;
}

LRESULT TextServices::OnCharFromPos(UINT, WPARAM, LPARAM lParam) {
    auto* point = reinterpret_cast<const POINT*>(lParam);
    if (!point) return 0;
    return PositionAt(point->x - client_.left + scrollX_, point->y - client_.top + scrollY_);
}

// ---- Drawing ---------------------------------------------------------------------------------------

HRESULT TextServices::TxDraw(DWORD aspect, LONG, void*, void*, HDC hdc, HDC, LPCRECT bounds, LPCRECT, LPRECT update,
                             BOOL (*)(DWORD), DWORD, LONG) {
    gdi::DeviceContext* dc = gdi::LiveDc(hdc);
    if (aspect != DVASPECT_CONTENT || !dc) return E_INVALIDARG;
    RECT box = bounds ? *bounds : client_;
    // The layouts are made for the width of `client_`, so a different drawing width is taken over
    // and they are dropped before any of them is used.
    if (bounds && (bounds->right - bounds->left != client_.right - client_.left)) {
        client_ = *bounds;
        doc_.InvalidateLayouts();
        topsValid_ = 0;
    }
    RECT clip = box;
    if (update) {
        clip.left = std::max(clip.left, update->left);
        clip.top = std::max(clip.top, update->top);
        clip.right = std::min(clip.right, update->right);
        clip.bottom = std::min(clip.bottom, update->bottom);
    }
    if (clip.left >= clip.right || clip.top >= clip.bottom) return S_OK;
    cairo_t* cr = dc->Cairo();
    if (!cr) return S_OK;
    // Matched by cairo_restore at the end; it undoes the clip, so a return added in between has to
    // restore as well.
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(cr);
    auto setColor = [&](COLORREF c) {
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    };
    // With a transparent background the host's own painting stays visible.
    if (backStyle_ == TXTBACK_OPAQUE) {
        setColor(host_->TxGetSysColor(COLOR_WINDOW));
        cairo_paint(cr);
    }
    CHARRANGE sel = Selection();
    bool showSelection = sel.cpMin != sel.cpMax && (focused_ || !Has(TXTBIT_HIDESELECTION));
    COLORREF highlight = host_->TxGetSysColor(COLOR_HIGHLIGHT);
    COLORREF highlightText = host_->TxGetSysColor(COLOR_HIGHLIGHTTEXT);
    // Brings the clip's top into document coordinates to find the first paragraph to draw.
    int first = ParagraphAtY(scrollY_ + (clip.top - box.top));
    int count = doc_.ParagraphCount();
    for (int i = first; i < count; ++i) {
        int top = ParagraphTop(i) - scrollY_ + box.top;
        if (top >= clip.bottom) break;
        ParagraphLayout& l = LayoutOf(i);
        int left = box.left + AlignOffset(i, l) - scrollX_;
        int start = doc_.ParagraphStart(i);
        int length = static_cast<int>(doc_.ParagraphAt(i).text.size());
        // The selection in this paragraph's offsets, where length + 1 means that its break is
        // selected too. For a paragraph at 10 with 5 characters, a selection of 12 to 20 gives 2
        // and 6. A selection wholly outside gives two equal values and draws nothing.
        int from = std::clamp(sel.cpMin - start, 0, length + 1);
        int to = std::clamp(sel.cpMax - start, 0, length + 1);
        PangoLayout* shownLayout = l.layout.get();
        if (showSelection && from < to) {
            // Held at `length`, as the break has no place in the layout's text.
            int a = l.byteOf[static_cast<size_t>(ShownIndex(l, std::min(from, length)))];
            int b = l.byteOf[static_cast<size_t>(ShownIndex(l, std::min(to, length)))];
            setColor(highlight);
            // The lines in one walk, those outside the clip passed over.
            PangoLayoutIter* it = pango_layout_get_iter(l.layout.get());
            for (int line = 0; line < l.lineCount; ++line, pango_layout_iter_next_line(it)) {
                PangoRectangle lineRect;
                pango_layout_iter_get_line_extents(it, nullptr, &lineRect);
                const int lineTop = PANGO_PIXELS(lineRect.y);
                const int lineHeight = PANGO_PIXELS(lineRect.height);
                if (top + lineTop >= clip.bottom) break;
                // `continue` still runs the loop's step, so the iterator stays in line with
                // `line`.
                if (top + lineTop + lineHeight <= clip.top) continue;
                PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
                int* ranges = nullptr;
                int n = 0;
                // Only a line the selection covers part of: Pango gives a line that the selection
                // merely touches at its end (the selection begins on the next line) a range too.
                if (a < pl->start_index + pl->length && b > pl->start_index) {
                    pango_layout_line_get_x_ranges(pl, a, b, &ranges, &n);
                }
                // A line can give several ranges: in text of mixed direction one stretch of
                // characters may be shown in separate pieces.
                for (int k = 0; k < n; ++k) {
                    int x0 = PANGO_PIXELS(ranges[2 * k]), x1 = PANGO_PIXELS(ranges[2 * k + 1]);
                    // A selected break shows as a blank's width at the line's end.
                    if (to > length && line == l.lineCount - 1 && k == n - 1) x1 += 4;
                    cairo_rectangle(cr, left + x0, top + lineTop, std::max(1, x1 - x0), lineHeight);
                }
                // Reached when only the break is selected on this line, as in an empty paragraph;
                // without it, a selected empty paragraph would show nothing.
                if (n == 0 && to > length && line == l.lineCount - 1 && from <= length) {
                    PangoRectangle logical;
                    pango_layout_line_get_pixel_extents(pl, nullptr, &logical);
                    int x = PANGO_PIXELS(logical.x + logical.width);
                    cairo_rectangle(cr, left + x, top + lineTop, 4, lineHeight);
                }
                // Null for a line without ranges, which g_free accepts.
                g_free(ranges);
            }
            pango_layout_iter_free(it);
            // The rectangles of the lines were gathered in one path and are filled together,
            // before the text goes over them.
            cairo_fill(cr);
            // A repaint with the same selection uses the copy again. A change of the paragraph
            // needs no test here, because the copy is dropped along with its ParagraphLayout.
            if (!l.highlighted || l.highlightFrom != a || l.highlightTo != b || l.highlightColor != highlightText) {
                // The text colour changes no line: the copy breaks its lines where the paragraph does.
                l.highlighted.reset(pango_layout_copy(l.layout.get()));
                // A copy of the list, so that the paragraph's ordinary layout keeps its colours
                // for when the selection goes.
                PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(l.layout.get()));
                PangoAttribute* fg = pango_attr_foreground_new(static_cast<guint16>(GetRValue(highlightText) * 257),
                                                               static_cast<guint16>(GetGValue(highlightText) * 257),
                                                               static_cast<guint16>(GetBValue(highlightText) * 257));
                fg->start_index = static_cast<guint>(a);
                fg->end_index = static_cast<guint>(b);
                // Replaces the foreground colours within the range instead of lying beside them,
                // and takes over `fg`.
                pango_attr_list_change(attrs, fg);
                pango_layout_set_attributes(l.highlighted.get(), attrs);
                pango_attr_list_unref(attrs);
                l.highlightFrom = a;
                l.highlightTo = b;
                l.highlightColor = highlightText;
            }
            shownLayout = l.highlighted.get();
        }
        cairo_move_to(cr, left, top);
        pango_cairo_show_layout(cr, shownLayout);
    }
    // The caret: a line at the insertion point while the edit has the focus.
    if (focused_ && active_ && sel.cpMin == sel.cpMax) {
        RECT caret = CharRect(active_Pos_);
        int x = caret.left - scrollX_ + box.left;
        // At the end of a full line the caret may fall just past the right edge, where it would be
        // clipped away.
        if (x >= box.right) x = box.right - 1;
        const CharFormat& f = FormatOf(doc_.FormatAt(active_Pos_));
        setColor(f.effects & CFE_AUTOCOLOR ? host_->TxGetSysColor(COLOR_WINDOWTEXT) : f.color);
        cairo_rectangle(cr, x, caret.top - scrollY_ + box.top, 1, caret.bottom - caret.top);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    return S_OK;
}

}  // namespace
}  // namespace platform::richedit

// Makes the services for a host. The object starts with one reference, which passes to the caller.
// The host is kept as a plain pointer without a reference, so it has to live as long as the
// services do. Aggregation is refused, and `*object` is null after any failure that gets past the
// first test.
HRESULT CreateTextServices(IUnknown* punkOuter, ITextHost* host, IUnknown** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (punkOuter) return CLASS_E_NOAGGREGATION;
    if (!host) return E_INVALIDARG;
    *object = new platform::richedit::TextServices(host);
    return S_OK;
}
