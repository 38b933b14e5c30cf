// CDlgBase: construction, the dialog XML and its attributes, OnInitDialog, sizing and placement, the
// control lookups, the skin message box and the saved state.
#include "dui/core/DlgBase.h"
#include "dui/core/DlgPopup.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "dui/core/CoreParts.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiMessageBox.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinParsers.h"
#include "platform/CodePage.h"
#include "platform/WindowDC.h"
#include "platform/Windowing.h"

namespace {

// The longest line of a text a dialog grows for (SetTextShownWhole), at 96 DPI: some forty characters
// of the default font.
constexpr int kWholeTextWrapWidth = 520;

// Every dialog that exists, so that a dialog pointer handed over twice is never deleted twice.
std::mutex g_liveDialogsLock;
std::set<const CDlgBase*> g_liveDialogs;

struct FuncWord {
    const char16_t* word;
    UINT bits;
};
constexpr FuncWord kFuncWords[] = {{u"function_dlg", DUI_FUNC_FUNCTION_DLG},
                                   {u"auto_offset", DUI_FUNC_AUTO_OFFSET},
                                   {u"only_one", DUI_FUNC_ONLY_ONE},
                                   {u"custom_save", DUI_FUNC_CUSTOM_SAVE},
                                   {u"amount_limit", DUI_FUNC_AMOUNT_LIMIT}};

UINT ParseFuncFlags(const CString& value) {
    UINT flags = 0;
    int start = 0;
    for (;;) {
        int bar = value.Find(u'|', start);
        CString word = bar < 0 ? value.Mid(start) : value.Mid(start, bar - start);
        for (const FuncWord& entry : kFuncWords) {
            if (word == entry.word) flags |= entry.bits;
        }
        if (bar < 0) return flags;
        start = bar + 1;
    }
}

CString ResolveSkinValue(const CString& value) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    CString text = value;
    if (system) system->ParseDuiString(text);
    return text;
}

// The program folder without its final separator.
CString ProgramFolder() {
    CString folder = DuiProgramFolder();
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == u'\\') folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------------

CDlgBase::CDlgBase(UINT nIDTemplate, CWnd* pParent, int activatable)
    : CDialog(nIDTemplate, pParent),
      CControlContainerWindow(CControlContainer::Options{false}),
      m_nIDTemplate(nIDTemplate),
      m_uThreadID(platform::CurrentThreadIdForWindows()),
      m_nActivatable(activatable) {
    {
        std::lock_guard<std::mutex> lock(g_liveDialogsLock);
        g_liveDialogs.insert(this);
    }
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) {
        CString icon = system->GetSkin(u"IDB_TRAY_ICON");
        if (!icon.IsEmpty()) {
            if (icon.Find(u'.') < 0) {
                LoadIconFromResource(static_cast<UINT>(wtoi16(icon)), m_hIcon);
            } else {
                system->LoadIconFile(icon, m_hIcon);
            }
        }
    }
    CString userFolder;
    userFolder.Format(u"%s\\USER", ProgramFolder());
    m_strUserSetFile.Format(u"%s\\SET\\USER_SET.Ini", userFolder);
    m_MonitorInfo.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), &m_MonitorInfo);
    // The base layer is hit before the body; Tab walks the body.
    CControlHost::Hooks hooks;
    hooks.pointerMoved = [this](UINT nFlags, CPoint point) { TrackControlDrag(nFlags, point); };
    hooks.pressOutsideControls = [this](CPoint point) { DragWindowFrom(point); };
    hooks.autoClose = [this] { return CloseOnDeactivation(); };
    m_host.Attach(this, {&m_vecBaseControl, &m_vecControl}, &m_vecControl, std::move(hooks));
    m_controls.Attach(this, [this](CPoint point) { OnMouseMove(0, point); });
}

CDlgBase::~CDlgBase() {
    {
        std::lock_guard<std::mutex> lock(g_liveDialogsLock);
        g_liveDialogs.erase(this);
    }
    RemoveAllDuiTimer();
    // The window goes first, while the object is still whole for its last messages.
    if (GetSafeHwnd()) DestroyWindow();
    if (m_hIcon) {
        ::DestroyIcon(m_hIcon);
        m_hIcon = nullptr;
    }
    if (m_MemBKDC.GetSafeHdc()) {
        m_MemBKDC.SelectObject(m_pOldMemBK);
        m_MemBKDC.DeleteDC();
    }
    m_MemBK.DeleteObject();
    m_BKImage.DeleteObject();
    m_font.DeleteObject();
    m_controls.Clear();
    m_pImageShadow.reset();
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) {
        system->UnregisterShownDialog(this);
        if (HasFuncFlag(DUI_FUNC_ONLY_ONE)) system->RemoveOnlyOneDialog(this);
        system->OnDialogGone(this);
    }
}

bool CDlgBase::IsLiveDialog(const CDlgBase* pDialog) {
    std::lock_guard<std::mutex> lock(g_liveDialogsLock);
    return g_liveDialogs.count(pDialog) != 0;
}

BOOL CDlgBase::IsClass(LPCTSTR tag) const { return DuiTagEquals(tag, GetClassTag()); }

// ---- Attributes --------------------------------------------------------------------------------------

void CDlgBase::ApplyResizeStyle() {
    if (!GetSafeHwnd()) return;
    DWORD style = GetStyle();
    style = (style & 0xFF3FFFFFu) | 0x060F0008u;
    if (m_nResizable == 0) style &= ~WS_THICKFRAME;
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
}

HRESULT CDlgBase::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiObject::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    using A = DuiAttributes<CDlgBase>;
    using enum DuiAttributeResult;
    constexpr int kShadow = DUI_MAX_SHADOW_BORDER;
    static constexpr A::Row kRows[] = {
        A::Int<&CDlgBase::m_nAppWin, kLoading>(u"appwin"),
        A::Parsed<&CDlgBase::m_strTitle, ResolveSkinValue>(u"title"),
        A::Extent<u"width", &CDlgBase::m_nWidth>(),
        A::Extent<u"height", &CDlgBase::m_nHeight>(),
        A::Extent<u"Max_width", &CDlgBase::m_nMaxWidth>(),
        A::Extent<u"Max_height", &CDlgBase::m_nMaxHeight>(),
        A::Extent<u"Min_width", &CDlgBase::m_nMinWidth>(),
        A::Extent<u"Min_height", &CDlgBase::m_nMinHeight>(),
        A::Custom(u"resize",
                  [](CDlgBase& dialog, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      dialog.m_nResizable = wtoi16(value);
                      dialog.ApplyResizeStyle();
                      return loading;
                  }),
        A::Parsed<&CDlgBase::m_strFramePicture, ResolveSkinValue>(u"frame"),
        A::Int<&CDlgBase::m_nFrameSize, kLoading>(u"framesize"),
        A::Int<&CDlgBase::m_nFrameWLT, kLoading>(u"width-lt"),
        A::Int<&CDlgBase::m_nFrameHLT, kLoading>(u"height-lt"),
        A::Int<&CDlgBase::m_nFrameWRB, kLoading>(u"width-rb"),
        A::Int<&CDlgBase::m_nFrameHRB, kLoading>(u"height-rb"),
        A::Parsed<&CDlgBase::m_strBkImg, ResolveSkinValue>(u"bkimg"),
        A::Parsed<&CDlgBase::m_crlBack, ParseColorRef>(u"crbk"),
        A::Parsed<&CDlgBase::m_crlBackTransParent, ParseColorRef>(u"crtransparent"),
        A::Int<&CDlgBase::m_nImageEcm, kLoading>(u"img-ecm"),
        A::Int<&CDlgBase::m_nBackTranslucent, kLoading>(u"translucent"),
        A::Call<&CDlgBase::SetShadowImageAttribute>(u"img-shadow"),
        A::Extent<u"shadow-wlt", &CDlgBase::m_nShadowWLT, kLoading, kShadow>(),
        A::Extent<u"shadow-hlt", &CDlgBase::m_nShadowHLT, kLoading, kShadow>(),
        A::Extent<u"shadow-wrb", &CDlgBase::m_nShadowWRB, kLoading, kShadow>(),
        A::Extent<u"shadow-hrb", &CDlgBase::m_nShadowHRB, kLoading, kShadow>(),
        A::Int<&CDlgBase::m_nShadowSize, kLoading>(u"shadow-size"),
        A::Int<&CDlgBase::m_nTopmost, kLoading>(u"topmost"),
        A::Int<&CDlgBase::m_nWndDrag, kLoading>(u"wnd-drag"),
        A::Int<&CDlgBase::m_nPositionMode, kLoading>(u"gravity"),
        A::Int<&CDlgBase::m_nAutoClose, kLoading>(u"autoclose"),
        A::Parsed<&CDlgBase::m_uFuncFlags, ParseFuncFlags>(u"func"),
        A::Parsed<&CDlgBase::m_strSingleMessage, ResolveSkinValue>(u"single-message"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

HRESULT CDlgBase::SetShadowImageAttribute(const CString& strValue, BOOL bLoading) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    CString image = strValue;
    if (image.Left(5) == u"skin:") {
        image = system ? system->GetSkin(image) : CString();
        if (image.IsEmpty()) return E_FAIL;
    }
    m_pImageShadow.reset();
    m_nImageShadowWidth = m_nImageShadowHeight = 0;
    std::unique_ptr<Gdiplus::Image> loaded;
    BOOL ok = FALSE;
    if (image.IsEmpty()) {
        ok = FALSE;
    } else if (image.Find(u'.') < 0) {
        UINT id = static_cast<UINT>(wtoi16(image));
        ok = LoadImageFromResource(id, u"PNG", m_nImageEcm, loaded) ||
             LoadImageFromResource(id, u"BMP", m_nImageEcm, loaded);
    } else if (system) {
        ok = system->LoadImageFile(image, m_nImageEcm, loaded);
    }
    if (!ok || !loaded || loaded->GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    m_pImageShadow = std::move(loaded);
    m_nImageShadowWidth = static_cast<int>(m_pImageShadow->GetWidth());
    m_nImageShadowHeight = static_cast<int>(m_pImageShadow->GetHeight());
    return bLoading;
}

// ---- Queued values ---------------------------------------------------------------------------------

void CDlgBase::SetControlValue(const CString& strControlName, const CString& strAttribute, const CString& strValue) {
    m_vecControlValue.push_back(ControlValue{strControlName, strAttribute, strValue});
}

// ---- The dialog's own operations -----------------------------------------------------------------------

void CDlgBase::BindPanelHandler(CControlBase*, const CString&) {}

void CDlgBase::OnLayout(CRect) {}

// ---- Loading -----------------------------------------------------------------------------------------

void CDlgBase::LoadXmlLayer(DuiXmlNode node, bool bBase) {
    DuiForEachXmlChild(node, [this, bBase](DuiXmlNode child) {
        std::unique_ptr<CControlBase> control = DuiMakeControl(child.Name(), m_hWnd, this);
        if (!control) return;
        control->Load(child, TRUE);
        if (bBase) {
            AddBaseControl(std::move(control));
        } else {
            AddBodyControl(std::move(control));
        }
    });
}

void CDlgBase::InitUI(CRect rcClient, DuiXmlNode nodeBody) {
    if (!m_strFramePicture.IsEmpty()) {
        std::unique_ptr<CControlBase> frame =
            DuiMakePart(DuiCorePartMakers().framePicture, u"frame picture", m_hWnd, this, rcClient, m_strFramePicture,
                        m_nFrameWLT, m_nFrameHLT, m_nFrameWRB, m_nFrameHRB, m_nFrameSize);
        if (frame) {
            frame->SetPos(u"0,0,-0,-0");
            m_controls.Base().areas.push_back(std::move(frame));
        }
    }
    LoadXmlLayer(nodeBody, false);
}

void CDlgBase::ApplyQueuedDialogValues() {
    for (const ControlValue& item : m_vecControlValue) {
        if (!item.control.IsEmpty()) continue;
        if (item.attribute == u"width" || item.attribute == u"height") {
            (item.attribute == u"width" ? m_nWidth : m_nHeight) = LimitSkinExtent(wtoi16(item.value), item.attribute);
            m_rc = CRect(0, 0, m_nWidth, m_nHeight);
        } else {
            SetAttribute(item.attribute, item.value, TRUE);
        }
    }
}

void CDlgBase::ApplyQueuedControlValues() {
    for (const ControlValue& item : m_vecControlValue) {
        if (item.control.IsEmpty()) continue;
        CControlBase* control = GetControl(item.control);
        if (!control) control = GetBaseControl(item.control);
        if (!control) continue;
        if (item.attribute == u"show") {
            control->ShowControl(wtoi16(item.value));
        } else if (item.attribute == u"title" && dynamic_cast<CControlBaseFont*>(control)) {
            dynamic_cast<CControlBaseFont*>(control)->SetTitleAndRedraw(item.value);
        } else if (item.attribute == u"value" && dynamic_cast<CControlBaseFont*>(control)) {
            dynamic_cast<CControlBaseFont*>(control)->SetQueuedValue(item.value);
        } else {
            control->SetAttribute(item.attribute, item.value, TRUE);
        }
    }
}

void CDlgBase::SizeWindowHidden(CSize size) {
    UINT flags = SWP_NOMOVE | SWP_NOACTIVATE | SWP_HIDEWINDOW;
    if (!m_nTopmost) flags |= SWP_NOZORDER;
    SetWindowPos(m_nTopmost ? HWND_TOPMOST : nullptr, 0, 0, size.cx, size.cy, flags);
}

CSize CDlgBase::SizeWithin(const CRect& rcWork) const {
    return CSize(std::min(m_nWidth, rcWork.Width()), std::min(m_nHeight, rcWork.Height()));
}

void CDlgBase::GrowForWholeText() {
    if (m_strTextShownWhole.IsEmpty()) return;
    auto* text = dynamic_cast<CControlBaseFont*>(GetControl(m_strTextShownWhole));
    if (!text || !text->IsTitleWrapped()) return;
    // Lines of a reader's length at most, and a box of at most two thirds of the screen's width and
    // three quarters of its height.
    int wrapWidth = kWholeTextWrapWidth;
    ScaleByDpi(wrapWidth);
    const CRect work = PrimaryWorkArea();
    const MessageBoxFit fit =
        FitMessageBoxToText(CSize(m_nWidth, m_nHeight), text->GetRect().Size(), wrapWidth,
                            CSize(work.Width() * 2 / 3, work.Height() * 3 / 4), [text](int width) {
                                const Gdiplus::Size size = text->MeasureTitleInWidth(width);
                                return CSize(size.Width, size.Height);
                            });
    if (fit.box.cx == m_nWidth && fit.box.cy == m_nHeight) return;
    m_nWidth = fit.box.cx;
    m_nHeight = fit.box.cy;
    m_rc = CRect(0, 0, m_nWidth, m_nHeight);
    SizeWindowHidden(fit.box);
}

CSize CDlgBase::MinimumSizeWithin(const CRect& rcWork) const {
    const int width = m_nMinWidth > 0 ? std::min(m_nMinWidth, m_nWidth) : m_nWidth;
    const int height = m_nMinHeight > 0 ? std::min(m_nMinHeight, m_nHeight) : m_nHeight;
    return CSize(std::min(width, rcWork.Width()), std::min(height, rcWork.Height()));
}

void CDlgBase::CreateShadow() {
    if (!m_pImageShadow && m_nShadowSize <= 0) return;
    CWndShadow::RegisterShadowClass(nullptr);
    m_Shadow.Create(m_hWnd);
    if (m_pImageShadow) {
        m_Shadow.SetImage(m_pImageShadow.get(), m_nShadowWLT, m_nShadowHLT, m_nShadowWRB, m_nShadowHRB);
    } else {
        m_Shadow.SetSize(m_nShadowSize);
    }
    m_Shadow.SetPosition(0, 0);
}

BOOL CDlgBase::OnInitDialog() {
    // 1. The platform's initialisation; the window icon as big and small icon.
    CDialog::OnInitDialog();
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->OnDialogWindowChanged(this);
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // 2. The dialog XML, else the inline text; the root "dlg" loads the dialog's attributes.
    DuiXmlDocument doc;
    BOOL loaded = FALSE;
    CString file;
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) {
        if (!m_strXmlFile.IsEmpty()) loaded = system->LoadXmlFile(doc, m_strXmlFile, &file);
    }
    if (!loaded && !m_strXmlContent.IsEmpty()) {
        loaded = doc.LoadString(m_strXmlContent) ? TRUE : FALSE;
        file = u"inline:" + m_strXmlFile;
    }
    // The dialog's XML heads the chain of the panels it loads, until its controls exist (step 7).
    std::optional<CDuiXmlChain> chain;
    if (loaded) chain.emplace(file, u"dlg", m_strXmlFile);
    DuiXmlNode root = loaded ? doc.Child(u"dlg") : DuiXmlNode();
    if (root.IsValid()) {
        CDuiObject::Load(root, TRUE);
        m_rc = CRect(0, 0, m_nWidth, m_nHeight);
    }

    // 3. Values queued for the dialog itself.
    ApplyQueuedDialogValues();
    // 4. The window text.
    SetWindowText(m_strTitle);

    // 5. The dialog font: the default GUI font with the skin's face, 10 points, weight 600.
    {
        LOGFONT lf{};
        ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONT), &lf);
        CString face = DuiFontFace(CString()).Left(LF_FACESIZE - 1);
        std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
        std::copy(face.GetString(), face.GetString() + face.GetLength(), lf.lfFaceName);
        HDC dc = ::GetDC(m_hWnd);
        lf.lfHeight = -(10 * ::GetDeviceCaps(dc, LOGPIXELSY) / 72);
        ::ReleaseDC(m_hWnd, dc);
        lf.lfWeight = 600;
        m_font.DeleteObject();
        m_font.CreateFontIndirect(&lf);
    }

    // 6. The DPI-scaled size, without moving, activating or showing the window. The window takes it
    // within the work area from the start, so that a skin's size never makes a surface larger than
    // the screen.
    ScaleByDpi(m_nWidth);
    ScaleByDpi(m_nHeight);
    // The skin's limits are sizes of the same display.
    for (int* limit : {&m_nMinWidth, &m_nMinHeight, &m_nMaxWidth, &m_nMaxHeight}) ScaleByDpi(*limit);
    SizeWindowHidden(SizeWithin(PrimaryWorkArea()));

    // 7. The base layer, then the frame picture and the body layer.
    CRect rcClient;
    GetClientRect(&rcClient);
    if (root.IsValid()) {
        LoadXmlLayer(root.Child(u"base"), true);
        DuiXmlNode body = root.Child(u"body");
        if (body.IsValid()) InitUI(rcClient, body);
    }

    chain.reset();

    // 8. Values queued for controls; a text that must show whole sizes the dialog.
    ApplyQueuedControlValues();
    GrowForWholeText();

    // 9. No taskbar button unless "appwin".
    if (m_nAppWin == 0) ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);

    // 10. The skin background and the placement.
    LoadSkinBackground();
    SetWindowPosition();

    // 11. Never larger than the primary work area.
    CSize fitted = SizeWithin(PrimaryWorkArea());
    if (fitted != CSize(m_nWidth, m_nHeight)) {
        SizeWindowHidden(fitted);
        SetWindowPosition();
    }

    // 12. Shown, activated only when the dialog may be.
    ShowWindow(m_nActivatable ? SW_SHOW : SW_SHOWNOACTIVATE);
    // 13. The shadow.
    CreateShadow();
    // 14. The animation tick: runs from here while some control animates.
    m_animation.Open(AnyControlAnimating());
    // 15. The tooltip.
    m_host.CreateTooltip();

    // 16. Initialised; the handler's turn.
    m_bInit = TRUE;
    if (m_pDuiHandler) m_pDuiHandler->OnInit();
    if (HasFuncFlag(DUI_FUNC_ONLY_ONE)) {
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->AddOnlyOneDialog(this);
    }
    // The keyboard's place, unless the handler chose one: what the user types first goes into an edit;
    // without one, Tab goes on from the default button.
    if (m_nActivatable && !m_host.GetFocusControl()) FocusFirstField();
    // 17. TRUE lets the platform give the dialog itself the keyboard; a native window of a control
    // that took it (an edit) keeps it, as a dialog that set the focus answers FALSE.
    HWND focus = ::GetFocus();
    if (focus && focus != m_hWnd && ::IsChild(m_hWnd, focus)) return FALSE;
    return m_nActivatable ? TRUE : FALSE;
}

// A dialog without a text field gives the focus to its default button, the first one whose shortcut
// is Enter (a message box's first button), as a desktop's dialogs start: its focus frame shows where
// Enter goes, and Tab goes on from there to the next button.
void CDlgBase::FocusFirstField() {
    // The text fields the Tab key reaches, in its order (the body's controls and what they hold): plain
    // edits, highlighted or not; a combo box or a date box opens its list or calendar with the focus.
    std::vector<CControlBase*> edits;
    CControlBase* defaultButton = nullptr;
    std::function<void(const std::vector<std::unique_ptr<CControlBase>>&)> collect = [&](const auto& list) {
        for (const auto& control : list) {
            if (control->TakesTabFocus()) {
                if (control->GetRole() == DuiControlRole::TextField) edits.push_back(control.get());
                if (!defaultButton && control->GetShortcutKey() == VK_RETURN && control->GetShortcutFlag() == 0)
                    defaultButton = control.get();
            }
            collect(control->GetControls());
        }
    };
    collect(m_vecControl);
    if (edits.empty()) {
        if (defaultButton) SetFocusControl(defaultButton);
        return;
    }
    // The first one still to fill (the password when the account is filled in), else the first.
    CControlBase* target = edits.front();
    for (CControlBase* edit : edits) {
        auto* text = dynamic_cast<CControlBaseFont*>(edit);
        if (text && text->GetTitle().IsEmpty()) {
            target = edit;
            break;
        }
    }
    SetFocusControl(target);
}

// ---- Placement ---------------------------------------------------------------------------------------

CRect CDlgBase::PrimaryWorkArea() {
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return CRect(info.rcWork);
}

void CDlgBase::RefreshMonitorInfo() {
    m_MonitorInfo.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &m_MonitorInfo);
}

BOOL CDlgBase::IsFullHeight() {
    if (!GetSafeHwnd()) return FALSE;
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
    CRect rc;
    GetWindowRect(&rc);
    return rc.Height() >= info.rcWork.bottom - info.rcWork.top;
}

void CDlgBase::SetWindowPosition() {
    if (!GetSafeHwnd()) return;
    if (m_nPositionMode == 0) {
        CenterWindow();
        return;
    }
    CRect W;
    GetWindowRect(&W);
    const int w = W.Width(), h = W.Height();
    const CRect A = PrimaryWorkArea();
    CRect O = A;
    if (HWND owner = ::GetWindow(m_hWnd, GW_OWNER)) ::GetWindowRect(owner, &O);
    CRect P = m_pParentObject ? m_pParentObject->GetRect() : CRect();
    auto clampX = [&A, w](int x) {
        return std::max(static_cast<int>(A.left), std::min(x, static_cast<int>(A.right) - w));
    };
    const bool ownerAtOrigin = O.top == 0 && O.left == 0;

    int x = W.left, y = W.top;
    switch (m_nPositionMode) {
        case 1:
            x = clampX(O.left + O.Width() / 2 - w / 2);
            y = std::max(static_cast<int>(O.bottom) - h, static_cast<int>(A.top));
            break;
        case 2:
            x = clampX(O.left + O.Width() / 2 - w / 2);
            y = std::max(static_cast<int>(O.top) - h, static_cast<int>(A.top));
            break;
        case 3:
            x = W.left + P.left;
            y = ownerAtOrigin ? (P.top + P.bottom) / 2 - h / 2 : O.top + P.bottom - h / 2;
            if (y + h / 2 > A.bottom) y = O.bottom - h;
            break;
        case 4: {
            if (auto* control = dynamic_cast<CControlBase*>(m_pParentObject)) {
                CPoint offset = control->GetScrollOffset();
                if (offset.x > 0) P.left -= offset.x;
                if (offset.y > 0) P.top -= offset.y;
            }
            x = W.left + P.left;
            y = O.top + P.top - h;
            break;
        }
        case 5:
            x = W.left + P.right - w;
            y = O.top + P.top - h;
            break;
        case 6:
            x = W.left + P.left;
            y = P.bottom;
            break;
        case 7: {
            CRect R = m_pParentObject ? P : CRect(O.left, W.top, O.right, W.bottom);
            x = R.left + W.left + m_nCascadeOffset;
            y = ownerAtOrigin ? (R.top + R.bottom) / 2 - h / 2 : R.top + R.Height() / 2 + O.top - h / 2;
            if (y + h / 2 > A.bottom) y = O.bottom - h;
            y += m_nCascadeOffset;
            break;
        }
        default:
            return;
    }
    SetWindowPos(HWND(nullptr), x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void CDlgBase::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
    CRect work(info.rcWork);
    CRect monitor(info.rcMonitor);
    lpMMI->ptMaxSize = POINT{work.Width(), work.Height()};
    lpMMI->ptMaxPosition = POINT{work.left - monitor.left, work.top - monitor.top};
    // The skin's size stays the dialog's: a smaller work area (a smaller monitor, for a while) only
    // lowers the limit while the window is there.
    CSize minimum = MinimumSizeWithin(work);
    lpMMI->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
    if (m_nMaxWidth != 0) lpMMI->ptMaxTrackSize.x = m_nMaxWidth;
}

// ---- Showing -----------------------------------------------------------------------------------------

void CDlgBase::OnShowWindow(BOOL bShow, UINT) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system) return;
    if (!bShow) {
        system->UnregisterShownDialog(this);
        return;
    }
    if (HasFuncFlag(DUI_FUNC_AMOUNT_LIMIT) && system->GetAmountLimitCount() > 7) {
        DuiMessageBox(nullptr, u"外開視窗數量已到達上限，請減少外開視窗數量。", u"訊息通知", MB_ICONWARNING, 450);
        PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
        return;
    }
    if (HasFuncFlag(DUI_FUNC_AUTO_OFFSET)) {
        m_nCascadeOffset = static_cast<int>(system->GetAutoOffsetDialogs().size() % 6) * 25;
        int mode = m_nPositionMode;
        m_nPositionMode = 7;
        SetWindowPosition();
        m_nPositionMode = mode;
    }
    system->RegisterShownDialog(this);
}

void CDlgBase::ShowSingleMessage() {
    if (!m_strSingleMessage.IsEmpty()) {
        DuiMessageBox(m_pParentObject, m_strSingleMessage, u"訊息通知", MB_ICONWARNING, 450);
    }
    if (!GetSafeHwnd()) return;
    ShowWindow(SW_SHOWNORMAL);
    SetFocus();
}

// ---- Message boxes -----------------------------------------------------------------------------------

int CDlgBase::DuiMessageBox(CDuiObject* pParent, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT uType, int nWidth,
                            int nHeight) {
    return RunDuiMessageBox(BuildDuiMessageBox(pParent, lpszText, lpszCaption, uType, nWidth, nHeight, u"", u""));
}

namespace {
// The first element below `node` (depth first) whose "name" is `name`.
DuiXmlNode FindNamedElement(DuiXmlNode node, const CString& name) {
    for (DuiXmlNode child = node.FirstChild(); child.IsValid(); child = child.NextSiblingAny()) {
        if (child.Attribute(u"name").Value() == name) return child;
        if (DuiXmlNode found = FindNamedElement(child, name); found.IsValid()) return found;
    }
    return DuiXmlNode();
}

// An attribute of the control named `control` in a skin dialog's XML; empty when there is none.
CString SkinControlAttribute(const char16_t* dialogKey, const char16_t* control, const char16_t* attribute) {
    DuiXmlDocument doc;
    if (!DuiSystem::Instance()->LoadXmlFile(doc, dialogKey)) return CString();
    return FindNamedElement(doc.Child(u"dlg"), control).Attribute(attribute).Value();
}
}  // namespace

CDlgBase* CreateDuiMessageBoxDialog(const DuiMessageBoxRequest& request) {
    // Without a runtime there is no skin to show a box with (and none is made for it).
    if (!DuiSystem::GetInstancePointer()) return nullptr;
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_msgbox", request.parent, CString(), TRUE, 0, 1);
    if (!dialog) return nullptr;
    // The dialog's controls are made with its window: the skin's own place of the text is read from
    // its XML.
    DuiMessageBoxRequest placed = request;
    dialog->SetTextShownWhole(u"msgbox.text");
    KeepMessageTextClearOfIcon(placed, SkinControlAttribute(u"dlg_msgbox", u"msgbox.text", u"pos"));
    for (const DuiDialogValue& value : placed.values)
        dialog->SetControlValue(value.control, value.attribute, value.value);
    CString number;
    if (placed.width != 0) {
        number.Format(u"%d", placed.width);
        dialog->SetControlValue(CString(), u"width", number);
    }
    if (placed.height != 0) {
        number.Format(u"%d", placed.height);
        dialog->SetControlValue(CString(), u"height", number);
    }
    return dialog;
}

int CDlgBase::RunMessageBox(const DuiMessageBoxRequest& request) {
    CDlgBase* dialog = CreateDuiMessageBoxDialog(request);
    if (!dialog) return 0;
    int result = static_cast<int>(dialog->DoModal());
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->RemoveDuiDialog(dialog);
    return result;
}

// ---- Popups ------------------------------------------------------------------------------------------

CDlgPopup* CDlgBase::OpenDlgPopup(std::unique_ptr<CDlgPopup> popup, CRect rc, UINT uMessageID, BOOL bShow) {
    CloseDlgPopup();
    if (!popup) return nullptr;
    ClientToScreen(&rc);
    if (!popup->GetParentObject()) popup->SetParentObject(this);
    // A popup whose window cannot be made is still the opener's: it goes with `popup`.
    if (!popup->Create(this, rc, uMessageID)) return nullptr;
    // Its window exists: from now on the popup deletes itself after the window is destroyed.
    CDlgPopup* opened = popup.release();
    m_pWndPopup = opened;
    if (bShow) opened->ShowWindow(SW_SHOW);
    return opened;
}

void CDlgBase::CloseDlgPopup() {
    m_host.DropFocusUnlessHovered();
    // The popup may have closed and deleted itself already: the reference then answers null.
    if (CDlgPopup* popup = m_pWndPopup.Get(); popup && ::IsWindow(popup->GetSafeHwnd())) {
        ::SendMessage(popup->GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    m_pWndPopup.Reset();
}

// ---- Saved state -------------------------------------------------------------------------------------

void CDlgBase::SaveState(rapidjson::Value& value, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) {
    value.SetObject();
    std::string xml = WideToAnsi(m_strXmlFile.View());
    value.AddMember("xml", rapidjson::Value(xml.c_str(), static_cast<rapidjson::SizeType>(xml.size()), allocator),
                    allocator);
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->SaveState(value, allocator);
    if (m_pDuiHandler) {
        rapidjson::Value handler;
        m_pDuiHandler->SaveState(handler, allocator);
        if (handler.IsObject()) value.AddMember("handler", handler, allocator);
    }
}

void CDlgBase::LoadState(const rapidjson::Value& value) {
    if (!value.IsObject()) return;
    for (size_t i = 0; i < m_vecControl.size(); ++i) m_vecControl[i]->LoadState(value);
    if (m_pDuiHandler) {
        auto it = value.FindMember("handler");
        if (it != value.MemberEnd() && it->value.IsObject()) m_pDuiHandler->LoadState(it->value);
    }
}

// ---- Threads -----------------------------------------------------------------------------------------

void CDlgBase::TestMainThread() const {
    if (platform::CurrentThreadIdForWindows() != m_uThreadID) DuiLogEvent(DUI_LOG_ERROR, u"TestMainThread failed");
}
