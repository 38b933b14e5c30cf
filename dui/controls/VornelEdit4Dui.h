// The native edit windows of the edit control (CDuiEdit): CVornelEdit4Dui, the plain one, mirrors its
// text into the owner's title, routes its keys through the owner and filters what is typed, pasted
// or committed by an input method ("floatD": at most 5 integer digits and 2 decimals; "number":
// digits); CColorEdit adds a text colour, a background colour and a brush cache; CAuctionEdit adds the
// input types "float" and "uint". None has an XML tag: the edit control chooses and builds them.
#pragma once

#include <map>
#include <memory>

#include "foundation/ColorCenter.h"
#include "platform/DC.h"
#include "platform/Edit.h"

class CDuiEdit;

// The filter rule for one character `ch` typed at `nCaret` (-1: over a selection) into `strText`.
// Characters are compared whole: a character is a digit only when it is one of "0" to "9".
BOOL DuiEditCheckInput(const CString& strFilter, const CString& strText, int nCaret, TCHAR ch);
// The same rule for a text inserted at once (an input-method result, a paste): every character must
// pass in turn, each where the ones before it put the caret.
BOOL DuiEditCheckText(const CString& strFilter, CString strText, int nCaret, const CString& strInsert);

class CVornelEdit4Dui : public CEdit {
public:
    explicit CVornelEdit4Dui(CDuiEdit* pOwner);
    ~CVornelEdit4Dui() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The owner's filter for one character (TRUE without an owner or a filter).
    BOOL CheckInput(CString strText, int nCaret, TCHAR ch);
    // Whether `strInsert` may go in whole at `nCaret` of `strText`: the owner's filter, and what a
    // subclass adds.
    virtual BOOL CheckInsertion(const CString& strText, int nCaret, const CString& strInsert);

    CDuiEdit* GetOwnerEdit() const { return m_pOwner; }

protected:
    // WM_CHAR: the "floatD" filter; TRUE when the character goes on to the edit.
    virtual BOOL OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnImeComposition(WPARAM wParam, LPARAM lParam);
    void OnEnChange();
    // The caret for the filter: the insertion point, or -1 over a selection.
    int FilterCaret();

    CDuiEdit* m_pOwner;  // not owned
};

class CColorEdit : public CVornelEdit4Dui {
public:
    CColorEdit(CDuiEdit* pOwner, CColorRef clrBack, CColorRef clrText, BOOL bTransparent);
    ~CColorEdit() override;

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The reflected colour request: text colour, background colour or transparent background mode; the
    // brush of the background colour.
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    // The cached brush of a colour, made on its first request.
    HBRUSH GetBrush(COLORREF clr);
    void SetBackColor(COLORREF clr);

protected:
    CColorRef m_clrBack;
    COLORREF m_clrBackResolved = 0;
    CColorRef m_clrText;
    COLORREF m_clrTextResolved = 0;
    std::map<COLORREF, std::unique_ptr<CBrush>> m_mapBrush;
    BOOL m_bTransparent = FALSE;
};

class CAuctionEdit : public CColorEdit {
public:
    CAuctionEdit(CDuiEdit* pOwner, CColorRef clrBack, CColorRef clrText, BOOL bTransparent, const CString& strType);
    ~CAuctionEdit() override;

    BOOL CheckInsertion(const CString& strText, int nCaret, const CString& strInsert) override;
    // The input type's rule for one character: "float" digits, backspace, 16 and one "."; "uint"
    // digits, backspace and 16; any other type everything.
    BOOL AcceptsChar(const CString& strText, TCHAR ch) const;

protected:
    BOOL OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    CString m_strType;
};
