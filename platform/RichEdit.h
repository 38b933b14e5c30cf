// The rich edit text services: a windowless text engine that a control hosts. The control supplies an
// ITextHost (its rectangle, formats, owner window, caret and notifications) and talks to the engine
// through ITextServices: TxSendMessage with the edit and rich edit messages, TxDraw into the control's
// DC, TxSetText / TxGetText and OnTxPropertyBitsChange. The engine keeps the text as paragraphs, each
// with its runs of character formats, its paragraph format and its own Pango layout, so an edit lays
// out again only the paragraphs it touched; it keeps the caret, the selection, undo and redo, the
// scroll position and talks to the desktop's clipboard. Shaping, line breaking and bidirectional text
// come from Pango.
//
// Positions count UTF-16 units, with one unit ("\r") for each paragraph break, as rich edits count.
// The names "msftedit" and "riched20" that skins give this engine name no module here: the engine is
// part of the platform library, and CreateTextServices is always available.
#pragma once

#include "platform/Com.h"
#include "platform/EditControl.h"
#include "platform/Gdi.h"
#include "platform/Geometry.h"
#include "platform/Imm.h"
#include "platform/Notify.h"
#include "platform/WinUser.h"

// ---- Rich edit messages (beyond the edit messages of platform/EditControl.h) ----

constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
constexpr UINT EM_EXLINEFROMCHAR = WM_USER + 54;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_GETPARAFORMAT = WM_USER + 61;
constexpr UINT EM_GETSELTEXT = WM_USER + 62;
constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_SETPARAFORMAT = WM_USER + 71;
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
constexpr UINT EM_REDO = WM_USER + 84;
constexpr UINT EM_CANREDO = WM_USER + 85;
constexpr UINT EM_GETTEXTEX = WM_USER + 94;
constexpr UINT EM_GETTEXTLENGTHEX = WM_USER + 95;
constexpr UINT EM_SETTEXTEX = WM_USER + 97;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;

// Notifications (ITextHost::TxNotify codes). EN_CHANGE and EN_UPDATE are those of platform/Edit.h.
constexpr DWORD EN_MSGFILTER = 0x0700;
constexpr DWORD EN_REQUESTRESIZE = 0x0701;
constexpr DWORD EN_SELCHANGE = 0x0702;
constexpr DWORD EN_DROPFILES = 0x0703;
constexpr DWORD EN_PROTECTED = 0x0704;
constexpr DWORD EN_CORRECTTEXT = 0x0705;
constexpr DWORD EN_STOPNOUNDO = 0x0706;
constexpr DWORD EN_IMECHANGE = 0x0707;
constexpr DWORD EN_SAVECLIPBOARD = 0x0708;
constexpr DWORD EN_OLEOPFAILED = 0x0709;
constexpr DWORD EN_OBJECTPOSITIONS = 0x070A;
constexpr DWORD EN_LINK = 0x070B;
constexpr DWORD EN_DRAGDROPDONE = 0x070C;

// The event mask (EM_SETEVENTMASK): which notifications the engine sends.
constexpr DWORD ENM_NONE = 0;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_UPDATE = 0x00000002;
constexpr DWORD ENM_SCROLL = 0x00000004;
constexpr DWORD ENM_CLIPFORMAT = 0x00000080;
constexpr DWORD ENM_KEYEVENTS = 0x00010000;
constexpr DWORD ENM_MOUSEEVENTS = 0x00020000;
constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
constexpr DWORD ENM_SELCHANGE = 0x00080000;

// Property bits (ITextHost::TxGetPropertyBits, ITextServices::OnTxPropertyBitsChange).
constexpr DWORD TXTBIT_RICHTEXT = 0x1;
constexpr DWORD TXTBIT_MULTILINE = 0x2;
constexpr DWORD TXTBIT_READONLY = 0x4;
constexpr DWORD TXTBIT_SHOWACCELERATOR = 0x8;
constexpr DWORD TXTBIT_USEPASSWORD = 0x10;
constexpr DWORD TXTBIT_HIDESELECTION = 0x20;
constexpr DWORD TXTBIT_SAVESELECTION = 0x40;
constexpr DWORD TXTBIT_AUTOWORDSEL = 0x80;
constexpr DWORD TXTBIT_VERTICAL = 0x100;
constexpr DWORD TXTBIT_SELBARCHANGE = 0x200;
constexpr DWORD TXTBIT_WORDWRAP = 0x400;
constexpr DWORD TXTBIT_ALLOWBEEP = 0x800;
constexpr DWORD TXTBIT_DISABLEDRAG = 0x1000;
constexpr DWORD TXTBIT_VIEWINSETCHANGE = 0x2000;
constexpr DWORD TXTBIT_BACKSTYLECHANGE = 0x4000;
constexpr DWORD TXTBIT_MAXLENGTHCHANGE = 0x8000;
constexpr DWORD TXTBIT_SCROLLBARCHANGE = 0x10000;
constexpr DWORD TXTBIT_CHARFORMATCHANGE = 0x20000;
constexpr DWORD TXTBIT_PARAFORMATCHANGE = 0x40000;
constexpr DWORD TXTBIT_EXTENTCHANGE = 0x80000;
constexpr DWORD TXTBIT_CLIENTRECTCHANGE = 0x100000;

// Character formats.
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_PROTECTED = 0x00000010;
constexpr DWORD CFM_DISABLED = 0x00002000;
constexpr DWORD CFM_BACKCOLOR = 0x04000000;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_OFFSET = 0x10000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFE_BOLD = 0x00000001;
constexpr DWORD CFE_ITALIC = 0x00000002;
constexpr DWORD CFE_UNDERLINE = 0x00000004;
constexpr DWORD CFE_STRIKEOUT = 0x00000008;
constexpr DWORD CFE_DISABLED = CFM_DISABLED;
constexpr DWORD CFE_AUTOBACKCOLOR = CFM_BACKCOLOR;
constexpr DWORD CFE_AUTOCOLOR = CFM_COLOR;
// EM_SETCHARFORMAT's wParam.
constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr WPARAM SCF_SELECTION = 0x0001;
constexpr WPARAM SCF_ALL = 0x0004;

struct CHARFORMAT2W {
    UINT cbSize = sizeof(CHARFORMAT2W);
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    LONG yHeight = 0;  // twips (1/1440 inch)
    LONG yOffset = 0;
    COLORREF crTextColor = 0;
    BYTE bCharSet = 0;
    BYTE bPitchAndFamily = 0;
    WCHAR szFaceName[LF_FACESIZE] = {};
    WORD wWeight = 0;
    SHORT sSpacing = 0;
    COLORREF crBackColor = 0;
    LCID lcid = 0;
    DWORD dwReserved = 0;
    SHORT sStyle = 0;
    WORD wKerning = 0;
    BYTE bUnderlineType = 0;
    BYTE bAnimation = 0;
    BYTE bRevAuthor = 0;
    BYTE bReserved1 = 0;
};

// Paragraph formats.
constexpr DWORD PFM_STARTINDENT = 0x00000001;
constexpr DWORD PFM_RIGHTINDENT = 0x00000002;
constexpr DWORD PFM_OFFSET = 0x00000004;
constexpr DWORD PFM_ALIGNMENT = 0x00000008;
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr DWORD PFM_NUMBERING = 0x00000020;
constexpr DWORD PFM_OFFSETINDENT = 0x80000000;
constexpr WORD PFA_LEFT = 1;
constexpr WORD PFA_RIGHT = 2;
constexpr WORD PFA_CENTER = 3;
constexpr int MAX_TAB_STOPS = 32;

struct PARAFORMAT2 {
    UINT cbSize = sizeof(PARAFORMAT2);
    DWORD dwMask = 0;
    WORD wNumbering = 0;
    WORD wEffects = 0;
    LONG dxStartIndent = 0;
    LONG dxRightIndent = 0;
    LONG dxOffset = 0;
    WORD wAlignment = 0;
    SHORT cTabCount = 0;
    LONG rgxTabs[MAX_TAB_STOPS] = {};
    LONG dySpaceBefore = 0;
    LONG dySpaceAfter = 0;
    LONG dyLineSpacing = 0;
    SHORT sStyle = 0;
    BYTE bLineSpacingRule = 0;
    BYTE bOutlineLevel = 0;
    WORD wShadingWeight = 0;
    WORD wShadingStyle = 0;
    WORD wNumberingStart = 0;
    WORD wNumberingStyle = 0;
    WORD wNumberingTab = 0;
    WORD wBorderSpace = 0;
    WORD wBorderWidth = 0;
    WORD wBorders = 0;
};

struct CHARRANGE {
    LONG cpMin = 0;
    LONG cpMax = 0;
};

struct TEXTRANGEW {
    CHARRANGE chrg;
    LPWSTR lpstrText = nullptr;  // room for the range and a null
};

// EM_SETTEXTEX.
constexpr DWORD ST_DEFAULT = 0;
constexpr DWORD ST_KEEPUNDO = 1;
constexpr DWORD ST_SELECTION = 2;
struct SETTEXTEX {
    DWORD flags = ST_DEFAULT;
    UINT codepage = 1200;
};

// EM_GETTEXTEX and EM_GETTEXTLENGTHEX.
constexpr DWORD GT_DEFAULT = 0;
constexpr DWORD GT_USECRLF = 1;
constexpr DWORD GT_SELECTION = 2;
constexpr DWORD GTL_DEFAULT = 0;
constexpr DWORD GTL_USECRLF = 1;
struct GETTEXTEX {
    DWORD cb = 0;  // bytes of the buffer
    DWORD flags = GT_DEFAULT;
    UINT codepage = 1200;
    LPCSTR lpDefaultChar = nullptr;
    BOOL* lpUsedDefChar = nullptr;
};
struct GETTEXTLENGTHEX {
    DWORD flags = GTL_DEFAULT;
    UINT codepage = 1200;
};

// The notification records; each begins with the header the host fills in for WM_NOTIFY.
constexpr WORD SEL_EMPTY = 0x0000;
constexpr WORD SEL_TEXT = 0x0001;
constexpr WORD SEL_MULTICHAR = 0x0004;
struct SELCHANGE {
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp = SEL_EMPTY;
};
struct MSGFILTER {
    NMHDR nmhdr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
struct REQRESIZE {
    NMHDR nmhdr;
    RECT rc;
};
struct ENPROTECTED {
    NMHDR nmhdr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CHARRANGE chrg;
};

// ---- The host and the services ----

constexpr LONG TXTVIEW_ACTIVE = 0;
constexpr LONG TXTVIEW_INACTIVE = -1;
enum TXTBACKSTYLE { TXTBACK_TRANSPARENT = 0, TXTBACK_OPAQUE = 1 };

// {8D33F740-CF58-11CE-A89D-00AA006CADC5} and {C5BDD8D0-D26E-11CE-A89E-00AA006CADC5}, as on Windows.
inline constexpr IID IID_ITextServices{0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
inline constexpr IID IID_ITextHost{0xC5BDD8D0, 0xD26E, 0x11CE, {0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

// What the engine asks of its control. Every call happens on the UI thread, from inside a call the
// control made into the engine.
struct ITextHost : IUnknown {
    virtual HDC TxGetDC() = 0;
    virtual INT TxReleaseDC(HDC hdc) = 0;
    virtual BOOL TxShowScrollBar(INT fnBar, BOOL fShow) = 0;
    virtual BOOL TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) = 0;
    virtual BOOL TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) = 0;
    virtual BOOL TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) = 0;
    virtual void TxInvalidateRect(LPCRECT prc, BOOL fMode) = 0;
    virtual void TxViewChange(BOOL fUpdate) = 0;
    virtual BOOL TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) = 0;
    virtual BOOL TxShowCaret(BOOL fShow) = 0;
    virtual BOOL TxSetCaretPos(INT x, INT y) = 0;
    virtual BOOL TxSetTimer(UINT idTimer, UINT uTimeout) = 0;
    virtual void TxKillTimer(UINT idTimer) = 0;
    virtual void TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate,
                                  LPRECT lprcUpdate, UINT fuScroll) = 0;
    virtual void TxSetCapture(BOOL fCapture) = 0;
    virtual void TxSetFocus() = 0;
    virtual void TxSetCursor(HCURSOR hcur, BOOL fText) = 0;
    virtual BOOL TxScreenToClient(LPPOINT lppt) = 0;
    virtual BOOL TxClientToScreen(LPPOINT lppt) = 0;
    virtual HRESULT TxActivate(LONG* plOldState) = 0;
    virtual HRESULT TxDeactivate(LONG lNewState) = 0;
    virtual HRESULT TxGetClientRect(LPRECT prc) = 0;
    virtual HRESULT TxGetViewInset(LPRECT prc) = 0;
    virtual HRESULT TxGetCharFormat(const CHARFORMAT2W** ppCF) = 0;
    virtual HRESULT TxGetParaFormat(const PARAFORMAT2** ppPF) = 0;
    virtual COLORREF TxGetSysColor(int nIndex) = 0;
    virtual HRESULT TxGetBackStyle(TXTBACKSTYLE* pstyle) = 0;
    virtual HRESULT TxGetMaxLength(DWORD* plength) = 0;
    virtual HRESULT TxGetScrollBars(DWORD* pdwScrollBar) = 0;
    virtual HRESULT TxGetPasswordChar(WCHAR* pch) = 0;
    virtual HRESULT TxGetAcceleratorPos(LONG* pcp) = 0;
    virtual HRESULT TxGetExtent(SIZE* lpExtent) = 0;
    virtual HRESULT OnTxCharFormatChange(const CHARFORMAT2W* pcf) = 0;
    virtual HRESULT OnTxParaFormatChange(const PARAFORMAT2* ppf) = 0;
    virtual HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) = 0;
    virtual HRESULT TxNotify(DWORD iNotify, void* pv) = 0;
    virtual HIMC TxImmGetContext() = 0;
    virtual void TxImmReleaseContext(HIMC himc) = 0;
    virtual HRESULT TxGetSelectionBarWidth(LONG* lSelBarWidth) = 0;

protected:
    ~ITextHost() = default;
};

// What the control asks of the engine.
struct ITextServices : IUnknown {
    virtual HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) = 0;
    // Paints the text of the client rect `lprcBounds` into `hdcDraw`, limited to `lprcUpdate`.
    virtual HRESULT TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, void* ptd, HDC hdcDraw, HDC hicTargetDev,
                           LPCRECT lprcBounds, LPCRECT lprcWBounds, LPRECT lprcUpdate, BOOL (*pfnContinue)(DWORD),
                           DWORD dwContinue, LONG lViewId) = 0;
    virtual HRESULT TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) = 0;
    virtual HRESULT TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) = 0;
    virtual HRESULT OnTxInPlaceActivate(LPCRECT prcClient) = 0;
    virtual HRESULT OnTxInPlaceDeactivate() = 0;
    virtual HRESULT OnTxUIActivate() = 0;
    virtual HRESULT OnTxUIDeactivate() = 0;
    // The whole text ("\r" between paragraphs) as a BSTR the caller frees with SysFreeString.
    virtual HRESULT TxGetText(BSTR* pbstrText) = 0;
    // Replaces the whole text; not undoable, the selection goes to the start.
    virtual HRESULT TxSetText(LPCWSTR pszText) = 0;
    virtual HRESULT TxGetNaturalSize(DWORD dwAspect, HDC hdcDraw, HDC hicTargetDev, void* ptd, DWORD dwMode,
                                     const SIZE* psizelExtent, LONG* pwidth, LONG* pheight) = 0;
    virtual HRESULT OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) = 0;

protected:
    ~ITextServices() = default;
};

// Makes the engine for a host, which owns it and outlives it (the engine keeps no reference to it);
// the object answers IID_ITextServices.
// `punkOuter` must be null: the engine does not aggregate.
HRESULT CreateTextServices(IUnknown* punkOuter, ITextHost* pITextHost, IUnknown** ppUnk);
