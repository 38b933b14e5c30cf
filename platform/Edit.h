// MFC's CEdit over the edit control (the window class "Edit", EditControl.h).
#pragma once

#include "platform/EditControl.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Wnd.h"

class CEdit : public CWnd {
public:
    CEdit() = default;
    ~CEdit() override = default;

    // A child edit of `parent` with the edit styles in `style` (WS_CHILD is added).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    DWORD GetSel() const;
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
    void LimitText(int maxChars = 0);
    void SetLimitText(UINT maxChars) { LimitText(static_cast<int>(maxChars)); }
    UINT GetLimitText() const;
    void SetPasswordChar(TCHAR ch);
    TCHAR GetPasswordChar() const;
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
    // The character nearest to a client point (low word) and its line (high word).
    int CharFromPos(CPoint point) const;
    CPoint PosFromChar(UINT index) const;
    void Copy();
    void Cut();
    void Paste();
    void Clear();
};
