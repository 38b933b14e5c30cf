/*
 * Puts a windowless rich edit into a skinned control. CTxtWinHost answers the questions of the
 * text services (formats, rectangle, style bits) and passes their requests on to the control;
 * CDuiRichEdit collects the skin attributes, creates the host once they are loaded, and sends it
 * keys, text, focus and drawing. Most edits reach the text through TxSendMessage, which does
 * nothing until a host exists. The host's formats and bits are shared state: after changing one,
 * the control calls OnTxPropertyBitsChange so that the services read it again. Two state numbers,
 * one for the background and one for the pictures, choose the image frames drawn.
 */
#include "dui/controls/DuiRichEdit.h"

#include <algorithm>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Imm.h"
#include "platform/WindowDC.h"
#include "platform/Windowing.h"

// The control factory makes CDuiRichEdit from its tag.
DUI_REGISTER_CONTROL(CDuiRichEdit);

namespace {

constexpr UINT kFirstFunctionKey = 112;  // F1
constexpr UINT kLastFunctionKey = 127;   // F16

// ARGB keeps red in the high colour byte and COLORREF in the lowest, so the bytes are taken apart
// and put together again, without the alpha: 0xFF112233 becomes 0x00332211.
COLORREF ToColorRef(ARGB32 argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// The control's font as a LOGFONT: face (at most 31 characters), height minus the size, weight and
// the style's italic and underline.
LOGFONTW ControlLogFont(const CString& face, int size, int style) {
    // The stock font supplies the fields that are not set below, such as the base weight.
    LOGFONTW lf{};
    ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // The whole name is cleared first: a shorter face would otherwise keep the tail of the stock
    // name, and a cut one would lack its closing zero.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    std::copy_n(face.GetString(), std::min(face.GetLength(), LF_FACESIZE - 1), lf.lfFaceName);
    // A negative height asks GDI for the character height; a positive one would mean the cell
    // height, which includes the internal leading.
    lf.lfHeight = -size;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (style & Gdiplus::FontStyleBold) lf.lfWeight += 700;
    lf.lfItalic = (style & Gdiplus::FontStyleItalic) ? 1 : 0;
    lf.lfUnderline = (style & Gdiplus::FontStyleUnderline) ? 1 : 0;
    return lf;
}

// A character format from a font made of the LOGFONT and read back.
void FillFromFont(CHARFORMAT2W& cf, const LOGFONTW& wanted) {
    HFONT font = ::CreateFontIndirect(&wanted);
    // Starts as the wanted font, so that a failed creation still leaves usable values to copy.
    LOGFONTW lf = wanted;
    if (font) ::GetObject(font, sizeof(lf), &lf);
    HDC screen = ::GetDC(nullptr);
    // At least 1, because the height is divided by it.
    int dpi = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSY));
    ::ReleaseDC(nullptr, screen);
    // Pixels to twips, 1440 to the inch: a height of -12 at 96 dpi gives 12 * 1440 / 96 = 180
    // twips, which is 9 points.
    cf.yHeight = lf.lfHeight * -1440 / dpi;
    // Cleared before they are set, because CreateHost fills the same format a second time and an
    // old bold or italic must not stay.
    cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
    if (lf.lfWeight >= 700) cf.dwEffects |= CFE_BOLD;
    if (lf.lfItalic) cf.dwEffects |= CFE_ITALIC;
    if (lf.lfUnderline) cf.dwEffects |= CFE_UNDERLINE;
    cf.bCharSet = lf.lfCharSet;
    cf.bPitchAndFamily = lf.lfPitchAndFamily;
    std::copy(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), cf.szFaceName);
    if (font) ::DeleteObject(font);
}

}  // namespace

// Tries the encodings from the surest to the weakest: a UTF-16 byte order mark, a UTF-8 mark,
// bytes that are valid UTF-8, and last the system's ANSI code page. Null or empty data gives an
// empty string.
CString DecodeRichEditFile(const BYTE* data, size_t size) {
    if (!data || size == 0) return CString();
    std::u16string text;
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        bool little = data[0] == 0xFF;
        text.reserve((size - 2) / 2);
        // Starts behind the mark and takes whole pairs only, so an odd last byte is dropped. FF FE
        // 41 00 gives "A", and so does FE FF 00 41.
        for (size_t i = 2; i + 1 < size; i += 2) {
            text.push_back(little ? static_cast<char16_t>(data[i] | data[i + 1] << 8)
                                  : static_cast<char16_t>(data[i] << 8 | data[i + 1]));
        }
    } else {
        std::string_view bytes(reinterpret_cast<const char*>(data), size);
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        // With MB_ERR_INVALID_CHARS the call returns 0 at the first invalid sequence, which
        // selects the ANSI code page. A file with nothing but the mark counts as UTF-8, since the
        // call would also return 0 for no bytes.
        bool utf8 = bytes.empty() ||
                    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                          static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)), nullptr, 0) > 0;
        text = ::MultiByteToWide(bytes, utf8 ? CP_UTF8 : CP_ACP);
    }
    // The text ends at its first zero, as it does for LoadFile, which passes it on as a
    // zero-terminated string.
    size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.resize(zero);
    return CString(text);
}

// ---- CTxtWinHost -----------------------------------------------------------------------------------

CTxtWinHost::~CTxtWinHost() {
    // The services are deactivated while they still exist and then released. This also covers an
    // Init that failed after obtaining them.
    if (m_pServices) {
        m_pServices->OnTxInPlaceDeactivate();
        m_pServices->Release();
        m_pServices = nullptr;
    }
}

HWND CTxtWinHost::OwnerWindow() const { return m_pOwner ? m_pOwner->GetHWND() : nullptr; }

// Reads font and colour from the owner, so m_pOwner must be set first. CreateHost later writes the
// control's final colour and font into the same structure.
void CTxtWinHost::InitDefaultCharFormat() {
    m_charFormat = CHARFORMAT2W{};
    // The mask says which fields of the format count; a field outside it is ignored whatever it
    // holds.
    m_charFormat.dwMask = 0xF8000007;
    LOGFONTW lf = ControlLogFont(m_pOwner->GetFontFace(), m_pOwner->GetFontSize(), m_pOwner->GetFontStyle());
    FillFromFont(m_charFormat, lf);
    m_charFormat.yOffset = 0;
    m_charFormat.crTextColor = ToColorRef(m_pOwner->GetTextColor());
}

void CTxtWinHost::InitDefaultParaFormat() {
    m_paraFormat = PARAFORMAT2{};
    m_paraFormat.dwMask = 0x8001003F;
    m_paraFormat.wAlignment = PFA_LEFT;
    m_paraFormat.cTabCount = 1;
    // Tab stops are in twips, so 720 is half an inch.
    m_paraFormat.rgxTabs[0] = 720;
}

// Prepares everything the services can ask for, then creates them with this object as their host.
// The order matters, because they may call back during creation. On FALSE the caller has to
// release the host, whose destructor cleans up what was obtained.
BOOL CTxtWinHost::Init(CDuiRichEdit* pOwner, DWORD dwStyle, const CString& strText) {
    m_pOwner = pOwner;
    InitDefaultCharFormat();
    InitDefaultParaFormat();
    m_dwStyle = dwStyle;
    SetBit(kRichText, pOwner->IsRich());
    m_dwMaxLength = static_cast<DWORD>(pOwner->GetMaxChar());
    // Lines wrap unless the style scrolls sideways, where a line may grow past the right edge.
    if (!(dwStyle & (WS_HSCROLL | ES_AUTOHSCROLL))) SetBit(kWordWrap, TRUE);
    if (dwStyle & ES_CENTER) {
        m_paraFormat.wAlignment = PFA_CENTER;
    } else if (dwStyle & ES_RIGHT) {
        m_paraFormat.wAlignment = PFA_RIGHT;
    }
    SetBit(kInPlaceActive, TRUE);
    IUnknown* unknown = nullptr;
    HRESULT hr = ::CreateTextServices(nullptr, this, &unknown);
    if (hr != S_OK || !unknown) return FALSE;
    void* services = nullptr;
    hr = unknown->QueryInterface(IID_ITextServices, &services);
    // QueryInterface took its own reference, so the first one is given back whether it succeeded
    // or not.
    unknown->Release();
    if (FAILED(hr) || !services) return FALSE;
    m_pServices = static_cast<ITextServices*>(services);
    if (!strText.IsEmpty() && FAILED(m_pServices->TxSetText(strText.GetString()))) return FALSE;
    return TRUE;
}

// Takes the text rectangle in the coordinates of the owner's window and keeps it in pixels and as
// an extent.
void CTxtWinHost::SetClientRect(const RECT& rc) {
    m_rcClient = rc;
    HDC screen = ::GetDC(nullptr);
    int dpiX = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSX));
    int dpiY = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSY));
    ::ReleaseDC(nullptr, screen);
    // The extent is in hundredths of a millimetre, 2540 to the inch: 192 pixels at 96 dpi become
    // 5080.
    m_sizelExtent.cx = ::MulDiv(rc.right - rc.left, 2540, dpiX);
    m_sizelExtent.cy = ::MulDiv(rc.bottom - rc.top, 2540, dpiY);
    if (m_pServices) m_pServices->OnTxPropertyBitsChange(TXTBIT_VIEWINSETCHANGE, TXTBIT_VIEWINSETCHANGE);
}

HRESULT CTxtWinHost::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITextHost) {
        *object = static_cast<ITextHost*>(this);
        // The caller gets a reference of its own and must release it.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CTxtWinHost::AddRef() { return ++m_cRefs; }

ULONG CTxtWinHost::Release() {
    // The count is copied first, because the object may be gone by the return.
    ULONG left = --m_cRefs;
    if (left == 0) delete this;
    return left;
}

// A screen device context, which must come back through TxReleaseDC, since that releases it
// against the same null window.
HDC CTxtWinHost::TxGetDC() { return ::GetDC(nullptr); }
INT CTxtWinHost::TxReleaseDC(HDC hdc) { return ::ReleaseDC(nullptr, hdc); }
// The four scroll bar calls report success and change nothing, as the control has no native scroll
// bar to move.
BOOL CTxtWinHost::TxShowScrollBar(INT, BOOL) { return TRUE; }
BOOL CTxtWinHost::TxEnableScrollBar(INT, INT) { return TRUE; }
BOOL CTxtWinHost::TxSetScrollRange(INT, LONG, INT, BOOL) { return TRUE; }
BOOL CTxtWinHost::TxSetScrollPos(INT, INT, BOOL) { return TRUE; }

void CTxtWinHost::TxInvalidateRect(LPCRECT prc, BOOL) {
    // A null rectangle stands for the whole text area, so the host puts its own rectangle in.
    if (m_pOwner) m_pOwner->InvalidateRect(prc ? prc : &m_rcClient, TRUE);
}

void CTxtWinHost::TxViewChange(BOOL) {
    if (m_pOwner && m_pOwner->RedrawOnViewChange()) m_pOwner->UpdateControl(TRUE, FALSE);
}

BOOL CTxtWinHost::TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) {
    // Kept for TxSetCaretPos, which tells the input method how tall the caret is; at least 1, so
    // that the area there is never empty.
    m_nCaretHeight = std::max(1, yHeight);
    return ::CreateCaret(OwnerWindow(), hbmp, xWidth, yHeight);
}

BOOL CTxtWinHost::TxShowCaret(BOOL fShow) { return fShow ? ::ShowCaret(OwnerWindow()) : ::HideCaret(OwnerWindow()); }

BOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) {
    BOOL placed = ::SetCaretPos(x, y);
    // The input method's candidates open at the caret.
    if (HWND hwnd = OwnerWindow(); hwnd && m_pOwner && m_pOwner->IsFocusControl()) {
        if (HIMC context = ::ImmGetContext(hwnd)) {
            COMPOSITIONFORM form;
            form.dwStyle = CFS_POINT;
            form.ptCurrentPos = POINT{x, y};
            // One pixel wide and as tall as the caret: at (10, 20) with a height of 16 this is
            // (10, 20, 11, 36).
            form.rcArea = RECT{x, y, x + 1, y + m_nCaretHeight};
            ::ImmSetCompositionWindow(context, &form);
            ::ImmReleaseContext(hwnd, context);
        }
    }
    return placed;
}

BOOL CTxtWinHost::TxSetTimer(UINT, UINT) {
    // No system timer is started. The bit records the request and FALSE tells the services that
    // they have none.
    SetBit(kTimer, TRUE);
    return FALSE;
}

void CTxtWinHost::TxKillTimer(UINT) { SetBit(kTimer, FALSE); }
void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {}

void CTxtWinHost::TxSetCapture(BOOL fCapture) {
    // Capture is mapped to the control's focus and the window's mouse capture is left alone.
    // Giving it up therefore runs the same path as losing the focus.
    if (m_pOwner) m_pOwner->SetControlFocus(fCapture != 0);
    SetBit(kCapture, fCapture);
}

void CTxtWinHost::TxSetFocus() {
    if (m_pOwner) m_pOwner->SetControlFocus(TRUE);
}

void CTxtWinHost::TxSetCursor(HCURSOR hcur, BOOL) { ::SetCursor(hcur); }

// Client coordinates here are those of the owner's window and not of the control, which matches
// the rectangle given to SetClientRect.
BOOL CTxtWinHost::TxScreenToClient(LPPOINT lppt) { return ::ScreenToClient(OwnerWindow(), lppt); }
BOOL CTxtWinHost::TxClientToScreen(LPPOINT lppt) { return ::ClientToScreen(OwnerWindow(), lppt); }
HRESULT CTxtWinHost::TxActivate(LONG*) { return S_OK; }
HRESULT CTxtWinHost::TxDeactivate(LONG) { return S_OK; }

HRESULT CTxtWinHost::TxGetClientRect(LPRECT prc) {
    *prc = m_rcClient;
    return S_OK;
}

// No inset: the room for pictures and edges is already taken off in CDuiRichEdit::SetControlRect.
HRESULT CTxtWinHost::TxGetViewInset(LPRECT prc) {
    *prc = RECT{0, 0, 0, 0};
    return S_OK;
}

// Hands out the host's own structure, so it has to live as long as the services do. Changes made
// through GetCharFormat reach them after a TXTBIT_CHARFORMATCHANGE notice.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMAT2W** ppCF) {
    *ppCF = &m_charFormat;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT2** ppPF) {
    *ppPF = &m_paraFormat;
    return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int nIndex) { return ::GetSysColor(nIndex); }

HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* pstyle) {
    *pstyle = HasBit(kTransparent) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
    return S_OK;
}

// The limit from Init, until CreateHost sets the final one and announces it.
HRESULT CTxtWinHost::TxGetMaxLength(DWORD* plength) {
    *plength = m_dwMaxLength;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetScrollBars(DWORD* pdwScrollBar) {
    *pdwScrollBar = m_dwStyle & 0x3020C0;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetPasswordChar(WCHAR* pch) {
    *pch = m_chPasswordChar;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* pcp) {
    *pcp = m_lAccelPos;
    return S_OK;
}

HRESULT CTxtWinHost::TxGetExtent(SIZE* lpExtent) {
    *lpExtent = m_sizelExtent;
    return S_OK;
}

HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMAT2W*) { return S_OK; }
HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT2*) { return S_OK; }

// Builds the answer from two sources, the edit style and the host's own bits, and returns only the
// properties asked for in dwMask.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) {
    DWORD bits = 0;
    if (HasBit(kRichText)) bits |= TXTBIT_RICHTEXT;
    if (m_dwStyle & ES_MULTILINE) bits |= TXTBIT_MULTILINE;
    if (m_dwStyle & ES_READONLY) bits |= TXTBIT_READONLY;
    if (m_dwStyle & ES_PASSWORD) bits |= TXTBIT_USEPASSWORD;
    // The style is negative and the property positive: without ES_NOHIDESEL the selection is
    // hidden when the focus is elsewhere.
    if (!(m_dwStyle & ES_NOHIDESEL)) bits |= TXTBIT_HIDESELECTION;
    if (HasBit(kAutoWordSelect)) bits |= TXTBIT_AUTOWORDSEL;
    if (HasBit(kWordWrap)) bits |= TXTBIT_WORDWRAP;
    if (HasBit(kAllowBeep)) bits |= TXTBIT_ALLOWBEEP;
    if (HasBit(kSaveSelection)) bits |= TXTBIT_SAVESELECTION;
    *pdwBits = bits & dwMask;
    return S_OK;
}

HRESULT CTxtWinHost::TxNotify(DWORD iNotify, void* pv) {
    // The right and bottom of the request are used as width and height from the present corner:
    // with a left edge of 10, a requested right of 200 puts the new right edge at 210.
    if (iNotify == EN_REQUESTRESIZE && pv) {
        const RECT& requested = static_cast<REQRESIZE*>(pv)->rc;
        RECT rc{m_rcClient.left, m_rcClient.top, m_rcClient.left + requested.right, m_rcClient.top + requested.bottom};
        SetClientRect(rc);
    }
    if (m_pOwner) m_pOwner->OnTxNotify(iNotify, pv);
    return S_OK;
}

HIMC CTxtWinHost::TxImmGetContext() { return ::ImmGetContext(OwnerWindow()); }
void CTxtWinHost::TxImmReleaseContext(HIMC himc) { ::ImmReleaseContext(OwnerWindow(), himc); }

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* lSelBarWidth) {
    *lSelBarWidth = m_lSelBarWidth;
    return S_OK;
}

// ---- CDuiRichEdit ----------------------------------------------------------------------------------

CDuiRichEdit::CDuiRichEdit(HWND hWnd, CDuiObject* pParent) : CDuiPanel(hWnd, pParent) {
    m_bTabStop = TRUE;
    // The four frames follow m_nBackState: 0 at rest, 1 under the mouse, 2 with the focus, 3
    // disabled.
    m_nImagePicCount = 4;
    // The title is the field's starting text, as CreateHost passes it to the services, so it
    // begins empty.
    m_strTitle = CString();
}

CDuiRichEdit::~CDuiRichEdit() {
    // The window's input method served this field: it lets the keys go (the dialog itself is not
    // asked, it may be going away).
    if (m_bImeOn && m_hWnd && ::IsWindow(m_hWnd)) platform::EnableWindowInputMethod(m_hWnd, false, false);
    // Deactivation comes before the field gives up its reference. The host deletes itself when its
    // count reaches 0 and then releases the services.
    if (m_pHost) {
        if (ITextServices* services = m_pHost->GetTextServices()) services->OnTxInPlaceDeactivate();
        m_pHost->Release();
        m_pHost = nullptr;
    }
}

// Loads one picture and works out its frames from its proportions. The target changes only after
// all checks, so a bad value leaves the earlier picture in place. The result is 1 while loading
// and 0 later, both of which mean success.
HRESULT CDuiRichEdit::LoadPicture(Picture& target, const CString& strValue, BOOL bLoading, bool small) {
    if (strValue.IsEmpty()) return E_FAIL;
    std::unique_ptr<Gdiplus::Image> image = LoadDuiImageValue(strValue, m_nImageEcm);
    if (!image) return E_FAIL;
    int width = static_cast<int>(image->GetWidth());
    int height = static_cast<int>(image->GetHeight());
    if (width <= 0 || height <= 0) return E_FAIL;
    // Whole-number division: 64x16 gives 4 and so four frames of 16x16, and 48x16 gives 3 and four
    // frames of 12x16. A 40x20 image gives 2 and becomes two square frames of 20x20.
    if (width / height >= 3) {
        target.frame = CSize(width / 4, height);
        target.count = 4;
        // Only the small image with four frames reacts to clicks; in the square layout it is
        // decoration.
        target.clickable = small ? TRUE : FALSE;
    } else {
        target.frame = CSize(height, height);
        target.count = width / height;
        target.clickable = FALSE;
    }
    target.image = std::move(image);
    return bLoading ? 1 : 0;
}

HRESULT CDuiRichEdit::SetLeftImage(CString strValue, BOOL bLoading) {
    return LoadPicture(m_left, strValue, bLoading, false);
}
HRESULT CDuiRichEdit::SetSmallImage(CString strValue, BOOL bLoading) {
    return LoadPicture(m_small, strValue, bLoading, true);
}

HRESULT CDuiRichEdit::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiPanel::SetAttribute(strName, strValue, bLoading);
    // A result of 0 or more means that the panel took the attribute, so a name known to both never
    // reaches this table.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiRichEdit>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Bool<&CDuiRichEdit::m_bPassword, kOne>(u"password"),
        A::Bool<&CDuiRichEdit::m_bMultiLine, kOne>(u"multiline"),
        A::Bool<&CDuiRichEdit::m_bWantReturn, kOne>(u"wantreturn"),
        A::Bool<&CDuiRichEdit::m_bWantCtrlReturn, kOne>(u"wantctrlreturn"),
        A::Bool<&CDuiRichEdit::m_bHScrollBar, kOne>(u"hscrollbar"),
        A::Bool<&CDuiRichEdit::m_bVScrollBar, kOne>(u"vscrollbar"),
        A::Bool<&CDuiRichEdit::m_bAutoHScroll, kOne>(u"autohscroll"),
        A::Bool<&CDuiRichEdit::m_bAutoVScroll, kOne>(u"autovscroll"),
        A::Bool<&CDuiRichEdit::m_bReadOnly, kOne>(u"readonly"),
        A::Bool<&CDuiRichEdit::m_bNumber, kOne>(u"number"),
        A::Bool<&CDuiRichEdit::m_bRich, kOne>(u"rich"),
        A::Bool<&CDuiRichEdit::m_bWordWrap, kOne>(u"wordwrap"),
        A::KeyedText<&CDuiRichEdit::m_strFile>(u"file"),
        A::Int<&CDuiRichEdit::m_nMaxChar, kOne>(u"maxchar"),
        A::Int<&CDuiRichEdit::m_nStartChar, kOne>(u"startchar"),
        A::Int<&CDuiRichEdit::m_nEndChar, kOne>(u"endchar"),
        A::Color<&CDuiRichEdit::m_clrText, kOne>(u"crtext"),
        A::Call<&CDuiRichEdit::SetLeftImage>(u"left-image"),
        A::Call<&CDuiRichEdit::SetSmallImage>(u"small-image"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiRichEdit::Load(DuiXmlNode node, BOOL bLoading) {
    BOOL result = CDuiPanel::Load(node, bLoading);
    // After the base class has read the attributes, because CreateHost turns them into style bits
    // and formats once.
    OnInit();
    return result;
}

BOOL CDuiRichEdit::OnInit() {
    CreateHost();
    // The pictures may come after "pos" in the skin: the text rect leaves room for them now.
    SetControlRect(m_rc);
    return TRUE;
}

// The way into the services for keys, text and edit messages. Without a host it returns S_FALSE. A
// dropped Enter returns 0 and leaves *plresult untouched, so a caller that reads it must set it
// beforehand.
HRESULT CDuiRichEdit::TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult) {
    if (!m_pHost || !m_pHost->GetTextServices()) return S_FALSE;
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        // Enter needs wantreturn, and with Ctrl held (a negative key state) wantctrlreturn as
        // well.
        if (!m_bWantReturn || (::GetKeyState(VK_CONTROL) < 0 && !m_bWantCtrlReturn)) return 0;
        // The code of the Enter key, 13, is also the carriage return character, so only the
        // message has to change for the services to insert a line break.
        msg = WM_CHAR;
    }
    return m_pHost->GetTextServices()->TxSendMessage(msg, wParam, lParam, plresult);
}

// Turns the loaded attributes into a running text service. The order is style, host, formats,
// text, selection. m_bCreated is set only at the end, so a failed Init can be tried again and a
// finished one is not repeated.
void CDuiRichEdit::CreateHost() {
    if (m_bCreated) return;
    DWORD style = m_dwStyle;
    if (m_bVScrollBar) style |= 0x202000;
    if (m_bHScrollBar) style |= 0x102000;
    if (m_bAutoVScroll) style |= ES_AUTOVSCROLL;
    if (m_bAutoHScroll) style |= ES_AUTOHSCROLL;
    // The multi-line bit is only ever taken away here; for a multi-line field it must already be
    // in m_dwStyle.
    if (!m_bMultiLine) style &= ~ES_MULTILINE;
    if (m_bReadOnly) style |= ES_READONLY;
    if (m_bPassword) style |= ES_PASSWORD;
    // Clears the old alignment, so that centre and right cannot both end up in the style.
    style &= ~DWORD{3};
    if (m_uAlignment == 0x4000) style |= ES_CENTER;
    if (m_uAlignment == 0x8000) style |= ES_RIGHT;
    m_dwStyle = style;

    auto* host = new CTxtWinHost();
    if (!host->Init(this, m_dwStyle, m_strTitle)) {
        host->Release();
        return;
    }
    // Must be set before the first TxSendMessage below, which does nothing without m_pHost.
    m_pHost = host;
    ITextServices* services = host->GetTextServices();
    // A transparent back lets the control's image, drawn first, show behind the text.
    host->SetBit(CTxtWinHost::kTransparent, TRUE);
    services->OnTxPropertyBitsChange(TXTBIT_BACKSTYLECHANGE, 0);
    LRESULT mask = 0;
    TxSendMessage(EM_GETEVENTMASK, 0, 0, &mask);
    // The mask is read and changed rather than replaced, so the other events stay as they were.
    mask = (mask & ~LRESULT{ENM_UPDATE}) | ENM_CHANGE | ENM_CLIPFORMAT;
    TxSendMessage(EM_SETEVENTMASK, 0, mask, nullptr);
    // Set before the call, so that the services find the host active if they ask during
    // activation, and taken back if it fails.
    host->SetBit(CTxtWinHost::kInPlaceActive, TRUE);
    if (FAILED(services->OnTxInPlaceActivate(nullptr))) host->SetBit(CTxtWinHost::kInPlaceActive, FALSE);
    host->SetBit(CTxtWinHost::kRichText, m_bRich);
    services->OnTxPropertyBitsChange(TXTBIT_RICHTEXT, m_bRich ? TXTBIT_RICHTEXT : 0);
    services->OnTxPropertyBitsChange(TXTBIT_WORDWRAP, m_bWordWrap ? TXTBIT_WORDWRAP : 0);
    host->GetCharFormat().crTextColor = ToColorRef(m_clrText.GetColor());
    services->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
    // A limit below 1 means the default of 32767 characters.
    host->SetMaxLength(m_nMaxChar < 1 ? 32767 : static_cast<DWORD>(m_nMaxChar));
    services->OnTxPropertyBitsChange(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
    // FillFromFont leaves the text colour alone, so the one set above survives.
    FillFromFont(host->GetCharFormat(), ControlLogFont(m_strFont, m_nFontWidth, m_nFontStyle));
    services->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
    // The limit and the format are in place by now and apply to the file's text. The selection
    // follows, because loading replaces the text and moves it.
    LoadFile();
    CHARRANGE range{m_nStartChar, m_nEndChar};
    TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), nullptr);
    m_bCreated = 1;
}

// Looks for the file in the program folder first and then at the path as given. m_strFile ends up
// as the path that was found; if neither exists, the text from the title stays.
void CDuiRichEdit::LoadFile() {
    if (m_strFile.IsEmpty()) return;
    CString inProgram = DuiProgramFolder() + m_strFile;
    if (::GetFileAttributes(inProgram) != INVALID_FILE_ATTRIBUTES) {
        m_strFile = inProgram;
    } else if (::GetFileAttributes(m_strFile) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    CHARRANGE none{-1, -1};
    TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&none), nullptr);
    TxSendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u""), nullptr);
    std::unique_ptr<BYTE[]> data;
    DWORD size = 0;
    if (!DuiLoadSkinFile(m_strFile, data, size, DUI_MAX_SKIN_TEXT_BYTES)) return;
    // The file's own encoding, where the text was taken as UTF-16 whatever it held.
    CString text = DecodeRichEditFile(data.get(), size);
    // From 0 to -1 selects the whole text, so the replacement below takes its place.
    CHARRANGE all{0, -1};
    TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all), nullptr);
    TxSendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.GetString()), nullptr);
}

CString CDuiRichEdit::GetText() const {
    if (!m_pHost || !m_pHost->GetTextServices()) return CString();
    BSTR text = nullptr;
    m_pHost->GetTextServices()->TxGetText(&text);
    // A null BSTR is allowed here: its length counts as 0 and freeing it does nothing. The
    // services hand over ownership, so the string is freed after the copy.
    CString out(std::u16string(text ? text : u"", SysStringLen(text)));
    SysFreeString(text);
    return out;
}

// Leaves room for the pictures at both sides. In a rectangle of (0, 0, 200, 30) with two 16 pixel
// wide pictures, the text gets (22, 4, 181, 26). The frame sizes must be known, so OnInit calls
// this again after loading.
void CDuiRichEdit::SetControlRect(CRect rc) {
    m_rcText = CRect(rc.left + m_left.frame.cx + 6, rc.top + 4, rc.right - m_small.frame.cx - 3, rc.bottom - 4);
    m_rc = rc;
    if (m_pHost) m_pHost->SetClientRect(m_rcText);
}

void CDuiRichEdit::SetControlVisible(BOOL) {}

// Centred in height and 2 pixels from the right edge, exactly where DrawControl paints it: a 16x16
// frame in (0, 0, 200, 30) lies at (182, 7, 198, 23). Change both together, or clicks miss the
// picture.
CRect CDuiRichEdit::SmallImageRect() const {
    CSize f = m_small.frame;
    int top = m_rc.top + (m_rc.Height() - f.cy) / 2;
    return CRect(m_rc.right - f.cx - 2, top, m_rc.right - 2, top + f.cy);
}

BOOL CDuiRichEdit::OverClickableSmallImage(CPoint point) const {
    return m_small.image && m_small.clickable && SmallImageRect().PtInRect(point);
}

void CDuiRichEdit::DrawPicture(Gdiplus::Graphics& graphics, const Picture& picture, int x) {
    if (!picture.image) return;
    CSize f = picture.frame;
    // A picture with fewer frames than the state needs shows its first: two frames in state 2 give
    // frame 0.
    int frame = m_nImageState < picture.count ? m_nImageState : 0;
    int y = m_rc.top + (m_rc.Height() - f.cy) / 2;
    graphics.DrawImage(picture.image.get(), Gdiplus::Rect(x, y, f.cx, f.cy), frame * f.cx, 0, f.cx, f.cy,
                       Gdiplus::UnitPixel);
}

void CDuiRichEdit::DrawControl(CDC& dc, CRect rcUpdate) {
    {
        // The inner block ends the Graphics object before the services draw into the same device
        // context, which GDI+ must not hold at that time.
        Gdiplus::Graphics graphics(dc.GetSafeHdc());
        if (m_pImage) {
            DrawImageFrame(graphics, m_pImage.get(), m_rc, m_nBackState * m_sizeImage.cx, 0, m_sizeImage.cx,
                           m_sizeImage.cy, 4);
        }
        DrawPicture(graphics, m_left, m_rc.left + 2);
        DrawPicture(graphics, m_small, m_rc.right - m_small.frame.cx - 2);
    }
    CRect update;
    // The services draw only the part of the update that lies in the control; with no overlap the
    // call is skipped.
    if (m_pHost && m_pHost->GetTextServices() && update.IntersectRect(rcUpdate, m_rc)) {
        RECT bounds = m_pHost->GetClientRect();
        m_pHost->GetTextServices()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc.GetSafeHdc(), nullptr, &bounds,
                                           nullptr, &update, nullptr, 0, TXTVIEW_ACTIVE);
    }
}

// Tells whether the picture's state disagrees with the mouse position. State 2, focused or pressed
// in, is held whatever the mouse does.
int CDuiRichEdit::CheckHoverPart(CPoint point) {
    if (m_nImageState == 2) return FALSE;
    bool over = SmallImageRect().PtInRect(point) != FALSE;
    return ((over && m_nImageState == 0) || (!over && m_nImageState != 0)) ? TRUE : FALSE;
}

BOOL CDuiRichEdit::OnControlMouseMove(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    // The old states are kept to compare at the end, so that a move within the same part causes no
    // repaint.
    int oldImage = m_nImageState, oldBack = m_nBackState;
    if (m_rc.PtInRect(point)) {
        m_nBackState = 1;
        if (m_nImageState != 2) m_nImageState = SmallImageRect().PtInRect(point) && m_small.image ? 1 : 0;
    } else if (m_nImageState != 2) {
        // The focused look, state 2, stays when the mouse leaves.
        m_nBackState = 0;
        m_nImageState = 0;
    }
    if (oldImage == m_nImageState && oldBack == m_nBackState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CDuiRichEdit::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    int oldImage = m_nImageState, oldBack = m_nBackState;
    // Tested before the whole rectangle, because the picture lies inside it and its click would
    // otherwise count as one on the text.
    if (OverClickableSmallImage(point)) {
        // The picture works as a switch: one press turns it on (state 2), the next turns it off
        // (state 1, under the mouse).
        m_bActive = m_bActive ? 0 : 1;
        m_nImageState = m_bActive ? 2 : 1;
        // The first number is the part, 1 for the small picture and 2 for the rest; the second is
        // 1 for press and 2 for release. The parent is told even when the look does not change.
        SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 1));
    } else if (m_rc.PtInRect(point)) {
        if (m_bActive) {
            m_bActive = 0;
            m_nImageState = 1;
        }
        SendParentMessage(DuiEvent(DuiEventKind::EditPart, 2, 1));
    } else {
        m_nImageState = 0;
        m_nBackState = 0;
    }
    if (oldImage == m_nImageState && oldBack == m_nBackState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

BOOL CDuiRichEdit::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    int oldImage = m_nImageState, oldBack = m_nBackState;
    if (OverClickableSmallImage(point)) {
        m_nBackState = 1;
        // The press has already switched m_bActive; the release only shows the result.
        m_nImageState = m_bActive ? 2 : 1;
        SendParentMessage(DuiEvent(DuiEventKind::EditPart, 1, 2));
    } else if (m_rc.PtInRect(point)) {
        m_nBackState = 1;
        m_nImageState = m_bActive ? 2 : 0;
        SendParentMessage(DuiEvent(DuiEventKind::EditPart, 2, 2));
    } else if (!m_bActive) {
        m_nImageState = 0;
        m_nBackState = 0;
    }
    if (oldImage == m_nImageState && oldBack == m_nBackState) return FALSE;
    UpdateControl(FALSE, FALSE);
    return TRUE;
}

// Switches the window's input method on or off for this field. SetControlFocus calls it before it
// passes the focus change to the services.
void CDuiRichEdit::FollowInputMethod(bool bFocus) {
    HWND hwnd = GetHWND();
    if (!hwnd || !::IsWindow(hwnd)) return;
    if (!bFocus) {
        // A composition in progress goes into this field's text, as one step, before the field lets
        // the keyboard go (the window's focus has already moved on to another control).
        std::u16string pending = platform::EndWindowComposition(hwnd);
        // The composition is ended in any case, but a read-only field does not take its text.
        if (!pending.empty() && !(m_dwStyle & ES_READONLY)) {
            TxSendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pending.c_str()), nullptr);
        }
    }
    // On only for a focused, enabled and editable field. The destructor reads the flag to know
    // whether it must switch the input method off.
    m_bImeOn = bFocus && !m_bIsDisable && !(m_dwStyle & ES_READONLY);
    platform::EnableWindowInputMethod(hwnd, m_bImeOn, (m_dwStyle & ES_PASSWORD) != 0);
}

// Updates the look, the input method and the services together. The host also calls it from
// TxSetFocus and TxSetCapture. The result tells whether the look changed, not whether the focus
// was taken.
BOOL CDuiRichEdit::SetControlFocus(BOOL bFocus) {
    CDuiPanel::SetControlFocus(bFocus);
    int oldImage = m_nImageState, oldBack = m_nBackState;
    m_bActive = bFocus ? 1 : 0;
    m_nImageState = m_nBackState = bFocus ? 2 : 0;
    if (m_pHost && m_pHost->GetTextServices()) {
        ITextServices* services = m_pHost->GetTextServices();
        // The input method follows the focus first, so that the caret places its candidates.
        FollowInputMethod(bFocus != FALSE);
        m_pHost->SetBit(CTxtWinHost::kInPlaceActive, TRUE);
        if (FAILED(services->OnTxInPlaceActivate(nullptr))) m_pHost->SetBit(CTxtWinHost::kInPlaceActive, FALSE);
        services->TxSendMessage(bFocus ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, nullptr);
    }
    if (oldImage == m_nImageState && oldBack == m_nBackState) return FALSE;
    if (m_hWnd && ::IsWindow(m_hWnd)) ::InvalidateRect(m_hWnd, &m_rc, TRUE);
    return TRUE;
}

void CDuiRichEdit::SetDisable(BOOL bIsDisable) {
    if (m_bIsDisable == bIsDisable) return;
    m_bIsDisable = bIsDisable;
    // Frame 3 is the disabled look; on enabling, a field that is still active returns to the
    // focused one.
    m_nImageState = m_nBackState = bIsDisable ? 3 : (m_bActive ? 2 : 0);
    if (m_hWnd && ::IsWindow(m_hWnd)) ::InvalidateRect(m_hWnd, &m_rc, TRUE);
    if (!m_pHost || !m_pHost->GetTextServices()) return;
    CHARFORMAT2W& cf = m_pHost->GetCharFormat();
    // An effect counts only when its bit is in the mask as well.
    cf.dwMask |= CFM_COLOR | CFM_DISABLED;
    if (bIsDisable) {
        cf.dwEffects |= CFE_AUTOCOLOR | CFE_DISABLED;
    } else {
        cf.dwEffects = (cf.dwEffects | CFE_AUTOCOLOR) & ~CFE_DISABLED;
    }
    m_pHost->GetTextServices()->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

BOOL CDuiRichEdit::OnControlKeyDown(UINT nChar, UINT, UINT nFlags) {
    if (!IsFocusControl()) return FALSE;
    // Keys the input method took are its own; its text arrives as a result.
    if (nChar == VK_PROCESSKEY) return FALSE;
    TxSendMessage(WM_KEYDOWN, nChar, nFlags, nullptr);
    // The services see F1 to F16 too, but FALSE reports them as not used up, so that the caller
    // can still act on them.
    if (nChar >= kFirstFunctionKey && nChar <= kLastFunctionKey) return FALSE;
    return TRUE;
}

// Takes characters and composition messages. TRUE means consumed, which includes the control
// characters dropped here; other messages give FALSE.
BOOL CDuiRichEdit::OnControlTextInput(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_pHost || !m_pHost->GetTextServices() || m_bIsDisable) return FALSE;
    switch (message) {
        case WM_CHAR:
            // Enter comes as its key (wantreturn decides), Ctrl shortcuts as commands: control
            // characters type nothing.
            if (wParam < 0x20 || wParam == 0x7F) return TRUE;
            TxSendMessage(WM_CHAR, wParam, lParam, nullptr);
            return TRUE;
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_ENDCOMPOSITION:
            TxSendMessage(message, wParam, lParam, nullptr);
            return TRUE;
        default:
            return FALSE;
    }
}

// Before the host exists the title is only stored, and CreateHost uses it as the starting text.
// Afterwards it replaces the whole text.
void CDuiRichEdit::SetTitle(CString strTitle) {
    m_strTitle = strTitle;
    if (!m_pHost) return;
    CHARRANGE all{0, -1};
    TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all), nullptr);
    // FALSE keeps the replacement out of the undo history, unlike the composed text in
    // FollowInputMethod.
    TxSendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(strTitle.GetString()), nullptr);
}

void CDuiRichEdit::OnTxNotify(DWORD iNotify, void* pv) {
    // Lets through only codes in the rich edit's own range. EN_CHANGE lies below it and is not
    // sent on from here.
    if (iNotify < EN_MSGFILTER || iNotify > EN_DRAGDROPDONE) return;
    if (iNotify == EN_REQUESTRESIZE || iNotify == EN_CORRECTTEXT || iNotify == EN_IMECHANGE || !pv) return;
    HWND hwnd = GetHWND();
    if (!hwnd || !::IsWindow(hwnd)) return;
    auto id = static_cast<UINT_PTR>(::GetWindowLongW(hwnd, GWL_ID));
    // The data of the remaining notifications begins with an NMHDR, which is filled in place. The
    // sender is the dialog's window with its id, since the control has no window of its own.
    auto* header = static_cast<NMHDR*>(pv);
    header->hwndFrom = hwnd;
    header->idFrom = id;
    header->code = iNotify;
    ::SendMessageW(hwnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(pv));
}
