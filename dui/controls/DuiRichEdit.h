// CDuiRichEdit ("richedit"): a windowless multi-format text box drawn into the dialog's own drawing.
// The platform's text services (platform/RichEdit.h) keep its text, caret, selection, undo and
// formats; the control is their host through CTxtWinHost, which answers with the control's
// rectangle, formats, owner window and focus. The control draws its skin and two pictures itself, lets
// the text services paint the text into the same DC, hands them its keys and the characters the
// keyboard layout or the input method gives, and passes some of their notifications to the owner
// window as WM_NOTIFY.
#pragma once

#include <memory>

#include "dui/core/DuiPanel.h"
#include "foundation/ColorCenter.h"
#include "platform/GdiPlus.h"
#include "platform/RichEdit.h"

class CDuiRichEdit;

// The text services' host: one per control, reference counted (the control holds the first
// reference, the text services none).
class CTxtWinHost : public ITextHost {
public:
    CTxtWinHost() = default;
    virtual ~CTxtWinHost();

    // Makes the text services for the control with the edit style and the initial text; FALSE when
    // they cannot be made.
    BOOL Init(CDuiRichEdit* pOwner, DWORD dwStyle, const CString& strText);
    ITextServices* GetTextServices() const { return m_pServices; }
    // The client rect, and the extent in HIMETRIC that follows it.
    void SetClientRect(const RECT& rc);
    const RECT& GetClientRect() const { return m_rcClient; }
    CHARFORMAT2W& GetCharFormat() { return m_charFormat; }
    void SetMaxLength(DWORD length) { m_dwMaxLength = length; }
    DWORD GetStyle() const { return m_dwStyle; }

    // The host's bits.
    static constexpr DWORD kAutoWordSelect = 0x1;
    static constexpr DWORD kWordWrap = 0x2;
    static constexpr DWORD kAllowBeep = 0x4;
    static constexpr DWORD kRichText = 0x8;
    static constexpr DWORD kSaveSelection = 0x10;
    static constexpr DWORD kInPlaceActive = 0x20;
    static constexpr DWORD kTransparent = 0x40;
    static constexpr DWORD kTimer = 0x80;
    static constexpr DWORD kCapture = 0x100;
    void SetBit(DWORD bit, BOOL on) { m_dwBits = on ? (m_dwBits | bit) : (m_dwBits & ~bit); }
    BOOL HasBit(DWORD bit) const { return (m_dwBits & bit) != 0; }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- ITextHost ----
    HDC TxGetDC() override;
    INT TxReleaseDC(HDC hdc) override;
    BOOL TxShowScrollBar(INT fnBar, BOOL fShow) override;
    BOOL TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) override;
    BOOL TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) override;
    BOOL TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) override;
    void TxInvalidateRect(LPCRECT prc, BOOL fMode) override;
    void TxViewChange(BOOL fUpdate) override;
    BOOL TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) override;
    BOOL TxShowCaret(BOOL fShow) override;
    BOOL TxSetCaretPos(INT x, INT y) override;
    BOOL TxSetTimer(UINT idTimer, UINT uTimeout) override;
    void TxKillTimer(UINT idTimer) override;
    void TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate, LPRECT lprcUpdate,
                          UINT fuScroll) override;
    void TxSetCapture(BOOL fCapture) override;
    void TxSetFocus() override;
    void TxSetCursor(HCURSOR hcur, BOOL fText) override;
    BOOL TxScreenToClient(LPPOINT lppt) override;
    BOOL TxClientToScreen(LPPOINT lppt) override;
    HRESULT TxActivate(LONG* plOldState) override;
    HRESULT TxDeactivate(LONG lNewState) override;
    HRESULT TxGetClientRect(LPRECT prc) override;
    HRESULT TxGetViewInset(LPRECT prc) override;
    HRESULT TxGetCharFormat(const CHARFORMAT2W** ppCF) override;
    HRESULT TxGetParaFormat(const PARAFORMAT2** ppPF) override;
    COLORREF TxGetSysColor(int nIndex) override;
    HRESULT TxGetBackStyle(TXTBACKSTYLE* pstyle) override;
    HRESULT TxGetMaxLength(DWORD* plength) override;
    HRESULT TxGetScrollBars(DWORD* pdwScrollBar) override;
    HRESULT TxGetPasswordChar(WCHAR* pch) override;
    HRESULT TxGetAcceleratorPos(LONG* pcp) override;
    HRESULT TxGetExtent(SIZE* lpExtent) override;
    HRESULT OnTxCharFormatChange(const CHARFORMAT2W* pcf) override;
    HRESULT OnTxParaFormatChange(const PARAFORMAT2* ppf) override;
    HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) override;
    HRESULT TxNotify(DWORD iNotify, void* pv) override;
    HIMC TxImmGetContext() override;
    void TxImmReleaseContext(HIMC himc) override;
    HRESULT TxGetSelectionBarWidth(LONG* lSelBarWidth) override;

private:
    void InitDefaultCharFormat();
    void InitDefaultParaFormat();
    HWND OwnerWindow() const;

    CDuiRichEdit* m_pOwner = nullptr;
    ULONG m_cRefs = 1;
    ITextServices* m_pServices = nullptr;
    DWORD m_dwStyle = 0;
    DWORD m_dwBits = 0;
    LONG m_lSelBarWidth = 0;
    DWORD m_dwMaxLength = kEditDefaultLimit;
    RECT m_rcClient{};
    SIZE m_sizelExtent{};
    CHARFORMAT2W m_charFormat;
    PARAFORMAT2 m_paraFormat;
    LONG m_lAccelPos = -1;
    WCHAR m_chPasswordChar = 0;
    int m_nCaretHeight = 1;
};

class CDuiRichEdit : public CDuiPanel {
    DUI_DECLARE_CLASS(u"richedit", CDuiPanel)

public:
    CDuiRichEdit(HWND hWnd, CDuiObject* pParent);
    ~CDuiRichEdit() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The panel's loading, then OnInit, which builds the host.
    BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE) override;
    BOOL OnInit() override;
    void DrawControl(CDC& dc, CRect rcUpdate) override;
    int CheckHoverPart(CPoint point) override;
    void SetControlRect(CRect rc) override;
    // Does nothing: the panel's passing of visibility to children does not happen.
    void SetControlVisible(BOOL bIsVisible) override;
    void SetDisable(BOOL bIsDisable) override;
    BOOL SetControlFocus(BOOL bFocus) override;
    BOOL OnControlMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnControlLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnControlTextInput(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetTitle(CString strTitle) override;

    // A message for the text services: Enter becomes a character unless "wantreturn" (or, with Ctrl,
    // "wantctrlreturn") is off. S_FALSE (1) without a host.
    virtual HRESULT TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult);
    virtual BOOL RedrawOnViewChange() { return TRUE; }
    // Every notification of the text services; some go to the owner window as WM_NOTIFY.
    virtual void OnTxNotify(DWORD iNotify, void* pv);

    HRESULT SetLeftImage(CString strValue, BOOL bLoading);
    HRESULT SetSmallImage(CString strValue, BOOL bLoading);

    // What the host and tests read.
    CTxtWinHost* GetHost() const { return m_pHost; }
    DWORD GetStyle() const { return m_dwStyle; }
    CRect GetTextRect() const { return m_rcText; }
    int GetImageState() const { return m_nImageState; }
    int GetBackState() const { return m_nBackState; }
    BYTE GetActiveFlag() const { return m_bActive; }
    BOOL IsPassword() const { return m_bPassword; }
    BOOL IsRich() const { return m_bRich; }
    BOOL IsWordWrap() const { return m_bWordWrap; }
    int GetMaxChar() const { return m_nMaxChar; }
    ARGB32 GetTextColor() { return m_clrText.GetColor(); }
    const CString& GetFile() const { return m_strFile; }
    // The whole text, paragraphs separated by "\r".
    CString GetText() const;

private:
    struct Picture {
        std::unique_ptr<Gdiplus::Image> image;
        CSize frame;
        int count = 0;
        BOOL clickable = FALSE;
    };
    HRESULT LoadPicture(Picture& target, const CString& strValue, BOOL bLoading, bool small);
    void CreateHost();
    void LoadFile();
    CRect SmallImageRect() const;
    BOOL OverClickableSmallImage(CPoint point) const;
    void DrawPicture(Gdiplus::Graphics& graphics, const Picture& picture, int x);
    // Turns the owner window's input method on for this control (its caret is the candidates' place).
    void FollowInputMethod(bool bFocus);

    Picture m_left;
    Picture m_small;
    BYTE m_bActive = 0;
    int m_nImageState = 0;
    int m_nBackState = 0;
    CRect m_rcText;
    CString m_strFile;
    CTxtWinHost* m_pHost = nullptr;
    BOOL m_bPassword = FALSE;
    BOOL m_bMultiLine = FALSE;
    BOOL m_bWantReturn = TRUE;
    BOOL m_bWantCtrlReturn = TRUE;
    BOOL m_bHScrollBar = FALSE;
    BOOL m_bVScrollBar = FALSE;
    BOOL m_bAutoHScroll = FALSE;
    BOOL m_bAutoVScroll = FALSE;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bNumber = FALSE;
    BOOL m_bRich = TRUE;
    BOOL m_bWordWrap = FALSE;
    CColor m_clrText{static_cast<ARGB32>(0xFFFFFFFF)};
    int m_nMaxChar = 0x7FFF;
    int m_nStartChar = -1;
    int m_nEndChar = -1;
    DWORD m_dwStyle = ES_MULTILINE;
    BYTE m_bCreated = 0;
    bool m_bImeOn = false;  // the window's input method is on for this field
};

// The text of a "file" for the rich edit: UTF-16 with a byte-order mark (either byte order), UTF-8
// (with or without a mark) or, when it is not valid UTF-8, the ANSI code page (CP950); up to the first
// zero character.
CString DecodeRichEditFile(const BYTE* data, size_t size);
