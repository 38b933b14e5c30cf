// A host of the rich edit engine for its tests and benchmark: a client rect, formats and property
// bits the test sets, and a record of the notifications.
#pragma once

#include <vector>

#include "platform/RichEdit.h"

namespace richtest {

// Stands in for the window that would normally serve the engine, so no real window is needed. The
// engine calls in through the Tx methods, which answer at once from the public fields. A test sets
// the rectangle, formats, limits and property bits there first, and afterwards reads back the
// notification codes, selection ranges, caret position and invalidation count. Calls about
// scrolling, focus, capture and the cursor do nothing.
class TestHost final : public ITextHost {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_ITextHost) {
            *object = this;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts: reaching zero deletes nothing. The host belongs to whoever declared it and must
    // outlive the engine that calls it.
    ULONG Release() override { return --refs; }
    HDC TxGetDC() override { return nullptr; }
    INT TxReleaseDC(HDC) override { return 1; }
    BOOL TxShowScrollBar(INT, BOOL) override { return TRUE; }
    BOOL TxEnableScrollBar(INT, INT) override { return TRUE; }
    BOOL TxSetScrollRange(INT, LONG, INT, BOOL) override { return TRUE; }
    BOOL TxSetScrollPos(INT, INT, BOOL) override { return TRUE; }
    void TxInvalidateRect(LPCRECT, BOOL) override { ++invalidations; }
    void TxViewChange(BOOL) override {}
    BOOL TxCreateCaret(HBITMAP, INT, INT) override { return TRUE; }
    BOOL TxShowCaret(BOOL) override { return TRUE; }
    // Keeps the last position only; an earlier one is overwritten.
    BOOL TxSetCaretPos(INT x, INT y) override {
        caret = POINT{x, y};
        return TRUE;
    }
    // FALSE reports that no timer was started, so nothing that waits for a tick will happen under
    // this host.
    BOOL TxSetTimer(UINT, UINT) override { return FALSE; }
    void TxKillTimer(UINT) override {}
    void TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) override {}
    void TxSetCapture(BOOL) override {}
    void TxSetFocus() override {}
    void TxSetCursor(HCURSOR, BOOL) override {}
    // The point is left as it came, here and in TxClientToScreen, so screen and client coordinates
    // are the same.
    BOOL TxScreenToClient(LPPOINT) override { return TRUE; }
    BOOL TxClientToScreen(LPPOINT) override { return TRUE; }
    HRESULT TxActivate(LONG*) override { return S_OK; }
    HRESULT TxDeactivate(LONG) override { return S_OK; }
    HRESULT TxGetClientRect(LPRECT prc) override {
        *prc = client;
        return S_OK;
    }
    HRESULT TxGetViewInset(LPRECT prc) override {
        *prc = RECT{};
        return S_OK;
    }
    // Hands out the address of the field itself, so a later change to charFormat shows through a
    // pointer the engine has kept. TxGetParaFormat works the same way.
    HRESULT TxGetCharFormat(const CHARFORMAT2W** cf) override {
        *cf = &charFormat;
        return S_OK;
    }
    HRESULT TxGetParaFormat(const PARAFORMAT2** pf) override {
        *pf = &paraFormat;
        return S_OK;
    }
    COLORREF TxGetSysColor(int index) override { return GetSysColor(index); }
    HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override {
        *style = TXTBACK_OPAQUE;
        return S_OK;
    }
    HRESULT TxGetMaxLength(DWORD* length) override {
        *length = maxLength;
        return S_OK;
    }
    HRESULT TxGetScrollBars(DWORD* bars) override {
        *bars = 0;
        return S_OK;
    }
    HRESULT TxGetPasswordChar(WCHAR* ch) override {
        *ch = passwordChar;
        return S_OK;
    }
    // -1 means that the text has no accelerator character.
    HRESULT TxGetAcceleratorPos(LONG* cp) override {
        *cp = -1;
        return S_OK;
    }
    HRESULT TxGetExtent(SIZE*) override { return E_NOTIMPL; }
    HRESULT OnTxCharFormatChange(const CHARFORMAT2W*) override { return S_OK; }
    HRESULT OnTxParaFormatChange(const PARAFORMAT2*) override { return S_OK; }
    // Answers only the bits asked about: with the default properties, a mask of TXTBIT_WORDWRAP |
    // TXTBIT_READONLY gives TXTBIT_WORDWRAP alone.
    HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override {
        *bits = mask & properties;
        return S_OK;
    }
    HRESULT TxNotify(DWORD code, void* data) override {
        notifications.push_back(code);
        // For this code the data is a SELCHANGE. Its range is copied, so the record stays valid
        // after the call returns.
        if (code == EN_SELCHANGE) selChanges.push_back(static_cast<SELCHANGE*>(data)->chrg);
        // S_FALSE tells the engine not to process the message. The code was recorded above, so a
        // dropped key still counts as a notification.
        if (code == EN_MSGFILTER && dropKeys) return S_FALSE;
        return S_OK;
    }
    HIMC TxImmGetContext() override { return nullptr; }
    void TxImmReleaseContext(HIMC) override {}
    HRESULT TxGetSelectionBarWidth(LONG* width) override {
        *width = 0;
        return S_OK;
    }

    // Starts at one for the owner's own reference, so balanced AddRef and Release calls bring it
    // back to 1.
    ULONG refs = 1;
    // 300 wide and 200 high. As it does not start at (0, 0), a result that leaves out the offset
    // differs from one that adds it.
    RECT client{10, 20, 310, 220};
    CHARFORMAT2W charFormat;
    PARAFORMAT2 paraFormat;
    DWORD maxLength = 32767;
    WCHAR passwordChar = 0;
    DWORD properties = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
    std::vector<DWORD> notifications;
    std::vector<CHARRANGE> selChanges;
    bool dropKeys = false;
    int invalidations = 0;
    POINT caret{};
};

}  // namespace richtest
