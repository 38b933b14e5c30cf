/*
 * Filters what enters the edit window of a CDuiEdit and supplies the window's colours. WindowProc
 * sends typed characters through OnChar, and a paste under a filter or an input-method result
 * through CheckInsertion; the auction edit adds its own input type to both. A change of the text
 * comes back as EN_CHANGE, and OnEnChange hands the text to the owner. Without an owner the base
 * class filters nothing. Calls that reach the owner may end the window, so its handle is kept in a
 * local and tested before going on.
 */
#include "dui/controls/VornelEdit4Dui.h"

#include <algorithm>

#include "dui/controls/DuiEdit.h"
#include "dui/core/ControlSupport.h"
#include "platform/Imm.h"
#include "platform/Windowing.h"

namespace {

bool IsDigit(TCHAR ch) { return ch >= u'0' && ch <= u'9'; }

}  // namespace

BOOL DuiEditCheckInput(const CString& strFilter, const CString& strText, int nCaret, TCHAR ch) {
    if (strFilter.IsEmpty()) return TRUE;
    if (strFilter == u"floatD") {
        if (!IsDigit(ch) && ch != u'.') return FALSE;
        // A caret of -1 is FilterCaret's answer for a selection or a position outside the text,
        // where the place of the new character is not known.
        if (nCaret == -1 || strText == u"0") return FALSE;
        const int length = strText.GetLength();
        const int dot = strText.Find(u'.');
        // One dot at most, with no more than two characters behind it, since they become the
        // decimals. In "12345" it is accepted at caret 3 (5 - 3 = 2) and refused at caret 2.
        if (ch == u'.') return (dot < 0 && length - nCaret <= 2) ? TRUE : FALSE;
        // At most 5 integer digits and 2 decimals.
        if (dot < 0) return length < 5 ? TRUE : FALSE;
        // In "12.3" the dot is at 2, so a digit at caret 4 passes: 4 - 2 is 2, and one decimal is
        // there so far. "12.34" takes no further decimal.
        if (nCaret > dot) return (nCaret - dot <= 2 && length - dot - 1 < 2) ? TRUE : FALSE;
        // The dot's index is the number of integer digits, so 4 still leaves room for a fifth.
        return dot <= 4 ? TRUE : FALSE;
    }
    if (strFilter == u"number") return IsDigit(ch) ? TRUE : FALSE;
    // An unknown filter name restricts nothing.
    return TRUE;
}

BOOL DuiEditCheckText(const CString& strFilter, CString strText, int nCaret, const CString& strInsert) {
    if (strFilter.IsEmpty()) return TRUE;
    for (int i = 0; i < strInsert.GetLength(); ++i) {
        TCHAR ch = strInsert[i];
        if (!DuiEditCheckInput(strFilter, strText, nCaret, ch)) return FALSE;
        // Each character is judged against the text as the earlier ones left it, in this
        // function's own copy. "1.234" into an empty text fails at the "4", the third decimal, and
        // so the whole insertion is refused.
        strText.Insert(nCaret, ch);
        ++nCaret;
    }
    return TRUE;
}

// ---- CVornelEdit4Dui ------------------------------------------------------------------------------------

CVornelEdit4Dui::CVornelEdit4Dui(CDuiEdit* pOwner) : m_pOwner(pOwner) {}
CVornelEdit4Dui::~CVornelEdit4Dui() = default;

BOOL CVornelEdit4Dui::CheckInput(CString strText, int nCaret, TCHAR ch) {
    if (!m_pOwner) return TRUE;
    return DuiEditCheckInput(m_pOwner->GetFilter(), strText, nCaret, ch);
}

BOOL CVornelEdit4Dui::CheckInsertion(const CString& strText, int nCaret, const CString& strInsert) {
    if (!m_pOwner) return TRUE;
    return DuiEditCheckText(m_pOwner->GetFilter(), strText, nCaret, strInsert);
}

int CVornelEdit4Dui::FilterCaret() {
    int start = 0, end = 0;
    GetSel(start, end);
    // Measured on the owner's title when there is one, because OnChar tests the character against
    // that title; a caret beyond its end could not be used there.
    int length = m_pOwner ? m_pOwner->GetTitle().GetLength() : GetWindowTextLength();
    return (start == end && start >= 0 && start <= length) ? start : -1;
}

LRESULT CVornelEdit4Dui::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND self = m_hWnd;
    switch (message) {
        case WM_IME_COMPOSITION:
            // A finished result is handled here to the end, so the edit does not insert it
            // unfiltered. Other composition messages go on to the base class.
            if ((lParam & GCS_RESULTSTR) && ImmGetContext(self)) return OnImeComposition(wParam, lParam);
            break;
        case WM_KEYDOWN:
            // The owner's answer may delete this window: nothing of it is touched then.
            if (m_pOwner && m_pOwner->OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam))) return 0;
            if (!::IsWindow(self)) return 0;
            break;
        case WM_KEYUP:
            if (m_pOwner && m_pOwner->OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam))) return 0;
            if (!::IsWindow(self)) return 0;
            break;
        case WM_CHAR:
            if (!OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam))) return 0;
            break;
        case WM_PASTE: {
            // A pasted text passes the filter whole, or not at all.
            if (!m_pOwner || m_pOwner->GetFilter().IsEmpty()) break;
            std::optional<std::u16string> clip = platform::ClipboardText();
            if (!clip) return 0;
            CString insert(clip->c_str());
            if (!(GetStyle() & ES_MULTILINE)) {
                // A single-line edit pastes up to the first line break, so only that part is
                // judged: "12\r\n34" counts as "12".
                int brk = insert.FindOneOf(u"\r\n");
                if (brk >= 0) insert = insert.Left(brk);
            }
            CString text;
            GetWindowText(text);
            int start = 0, end = 0;
            GetSel(start, end);
            // The paste replaces the selection, so the filter sees the text without it and the
            // insertion at its start.
            text.Delete(start, end - start);
            // This is only a test on a copy; the base class does the actual paste when it passes.
            if (!CheckInsertion(text, start, insert)) return 0;
            break;
        }
        default:
            break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

BOOL CVornelEdit4Dui::OnChar(UINT nChar, UINT, UINT) {
    // 8 is the backspace, which arrives as a character and has to pass. Filters other than
    // "floatD" are not applied to typed characters here, but they are to pastes and input-method
    // results.
    if (m_pOwner && m_pOwner->GetFilter() == u"floatD" && nChar != 8) {
        return CheckInput(m_pOwner->GetTitle(), FilterCaret(), static_cast<TCHAR>(nChar));
    }
    return TRUE;
}

LRESULT CVornelEdit4Dui::OnImeComposition(WPARAM, LPARAM) {
    HWND self = m_hWnd;
    HIMC context = ImmGetContext(self);
    // With no buffer the call returns the size in bytes, hence the division for the count of
    // characters. An error is negative and gives an empty result.
    LONG bytes = ImmGetCompositionString(context, GCS_RESULTSTR, nullptr, 0);
    std::u16string result(bytes > 0 ? static_cast<size_t>(bytes) / sizeof(char16_t) : 0, u'\0');
    if (!result.empty()) {
        ImmGetCompositionString(context, GCS_RESULTSTR, result.data(), static_cast<DWORD>(bytes));
    }
    ImmReleaseContext(self, context);
    if (result.empty()) return 0;

    CPoint caret;
    ::GetCaretPos(&caret);
    // The low word is the character's index and the high word its line. The clamp below keeps the
    // index within the text that was read.
    int index = LOWORD(CharFromPos(caret));
    CString text;
    GetWindowText(text);
    index = std::clamp(index, 0, text.GetLength());
    CString insert(result.c_str());
    // The text's limit holds for a result too; it is cut to the whole characters that fit.
    int room = static_cast<int>(GetLimitText()) - text.GetLength();
    if (room <= 0) return 0;
    if (insert.GetLength() > room) {
        int cut = room;
        // A cut right after the first half of a surrogate pair would split the character. With
        // room for 3 and a pair at indices 2 and 3, the cut moves back to 2.
        if (cut > 0 && insert[cut - 1] >= 0xD800 && insert[cut - 1] <= 0xDBFF) --cut;
        insert = insert.Left(cut);
    }
    if (insert.IsEmpty() || !CheckInsertion(text, index, insert)) return 0;
    text.Insert(index, insert);
    SetWindowText(text);
    // A single-line edit sends EN_CHANGE from within SetWindowText, so the owner has already been
    // called and the window may be gone.
    if (!::IsWindow(self)) return 0;
    int end = index + insert.GetLength();
    // Setting the text moved the caret to the start; this puts it behind the inserted part.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessage(EM_SCROLLCARET, 0, 0);
    // A multi-line edit reports no change for text set by the program.
    if (GetStyle() & ES_MULTILINE) OnEnChange();
    return 0;
}

void CVornelEdit4Dui::OnEnChange() {
    // Only the edit that the owner currently holds may write its text; any other window, such as
    // one the owner has let go, reports nothing.
    if (!m_pOwner || m_pOwner->GetEditWnd() != this) return;
    CString text;
    GetWindowText(text);
    m_pOwner->TakeTextFromEdit(text);
}

// EN_CHANGE is sent to the parent window, which passes it back to the edit here. TRUE marks it as
// handled.
BOOL CVornelEdit4Dui::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        OnEnChange();
        *pResult = 0;
        return TRUE;
    }
    return CEdit::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CVornelEdit4Dui::PreTranslateMessage(MSG* pMsg) {
    // Removing the "." of a long "floatD" text would join more than 5 integer digits.
    if (pMsg->message == WM_KEYDOWN && m_pOwner && m_pOwner->GetFilter() == u"floatD" && m_pOwner->IsFocusControl()) {
        CString title = m_pOwner->GetTitle();
        int start = 0, end = 0;
        GetSel(start, end);
        // More than 6 characters with the dot means more than 5 digits without it: "1234.56" would
        // become "123456". TRUE drops the key before it reaches the edit.
        if (title.GetLength() > 6 && start == end) {
            if (pMsg->wParam == VK_BACK && start > 0 && start <= title.GetLength() && title[start - 1] == u'.')
                return TRUE;
            if (pMsg->wParam == VK_DELETE && start < title.GetLength() && title[start] == u'.') return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(pMsg);
}

// ---- CColorEdit -----------------------------------------------------------------------------------------

CColorEdit::CColorEdit(CDuiEdit* pOwner, CColorRef clrBack, CColorRef clrText, BOOL bTransparent)
    : CVornelEdit4Dui(pOwner), m_clrBack(clrBack), m_clrText(clrText), m_bTransparent(bTransparent) {
    m_clrBackResolved = m_clrBack.GetColor();
    m_clrTextResolved = m_clrText.GetColor();
    GetBrush(m_clrBackResolved);
}

CColorEdit::~CColorEdit() {
    // The window goes before the brushes it may still ask for.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CColorEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // An edit that is read-only or disabled asks with WM_CTLCOLORSTATIC, so both messages get the
    // same colours.
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
        CDC dc;
        dc.Attach(reinterpret_cast<HDC>(wParam));
        HBRUSH brush = CtlColor(&dc, message == WM_CTLCOLOREDIT ? CTLCOLOR_EDIT : CTLCOLOR_STATIC);
        // The DC belongs to the sender of the message; without the detach, the destructor of dc
        // would delete it.
        dc.Detach();
        *pResult = reinterpret_cast<LRESULT>(brush);
        return TRUE;
    }
    return CVornelEdit4Dui::OnChildNotify(message, wParam, lParam, pResult);
}

HBRUSH CColorEdit::CtlColor(CDC* pDC, UINT) {
    if (m_bTransparent) {
        pDC->SetBkMode(TRANSPARENT);
    } else {
        // Resolved again at each request, so a change behind m_clrBack shows at the next painting.
        m_clrBackResolved = m_clrBack.GetColor();
        pDC->SetBkColor(m_clrBackResolved);
    }
    m_clrTextResolved = m_clrText.GetColor();
    pDC->SetTextColor(m_clrTextResolved);
    return GetBrush(m_clrBack.GetColor());
}

HBRUSH CColorEdit::GetBrush(COLORREF clr) {
    // One brush per colour, kept in the map, because the window goes on using the returned handle
    // after the call. An earlier colour's brush stays valid when the colour changes.
    auto& brush = m_mapBrush[clr];
    if (!brush) brush = std::make_unique<CBrush>(clr);
    return static_cast<HBRUSH>(brush->GetSafeHandle());
}

void CColorEdit::SetBackColor(COLORREF clr) {
    m_clrBack = CColorRef(clr);
    m_clrBackResolved = clr;
    GetBrush(clr);
    // The edit asks for its colours again when it shows itself next.
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- CAuctionEdit ---------------------------------------------------------------------------------------

CAuctionEdit::CAuctionEdit(CDuiEdit* pOwner, CColorRef clrBack, CColorRef clrText, BOOL bTransparent,
                           const CString& strType)
    : CColorEdit(pOwner, clrBack, clrText, bTransparent), m_strType(strType) {}

CAuctionEdit::~CAuctionEdit() = default;

BOOL CAuctionEdit::AcceptsChar(const CString& strText, TCHAR ch) const {
    // 8 is the backspace, without which typed text could not be erased under "float" or "uint".
    bool basic = IsDigit(ch) || ch == 8 || ch == 16;
    // "float" takes a single dot: once the text is "1.5", another is refused.
    if (m_strType == u"float") return (basic || (ch == u'.' && strText.Find(u'.') < 0)) ? TRUE : FALSE;
    if (m_strType == u"uint") return basic ? TRUE : FALSE;
    return TRUE;
}

BOOL CAuctionEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CString text;
    GetWindowText(text);
    // The input type is tested first, on the window's own text; the base class then applies the
    // owner's filter, and both must agree.
    if (!AcceptsChar(text, static_cast<TCHAR>(nChar))) return FALSE;
    return CColorEdit::OnChar(nChar, nRepCnt, nFlags);
}

BOOL CAuctionEdit::CheckInsertion(const CString& strText, int nCaret, const CString& strInsert) {
    // An input-method result or a paste passes the input type as typed characters would, whole.
    CString text = strText;
    int caret = std::clamp(nCaret, 0, text.GetLength());
    for (int i = 0; i < strInsert.GetLength(); ++i) {
        TCHAR ch = strInsert[i];
        // Control codes are refused here, including the backspace that AcceptsChar lets through
        // for typing.
        if (ch < 0x20 || !AcceptsChar(text, ch)) return FALSE;
        // The copy grows with each character, so the second dot of "1.2.3" is found and the whole
        // insertion refused.
        text.Insert(caret++, ch);
    }
    // Gets the text and caret as they came, since the filter's check inserts the characters into a
    // copy of its own.
    return CColorEdit::CheckInsertion(strText, nCaret, strInsert);
}
