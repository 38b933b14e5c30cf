/*
 * Gives the shell's dialogs a message path, panel handlers, drag feedback and focus keeping.
 * DefWindowProc answers three private messages itself, then offers the rest to the trading module,
 * the quote module and at last CDlgBase, stopping at the first nonzero module answer. During a
 * page drag OnMouseMove finds the cursor by the dragged control's title, and EndControlDrag opens
 * a window when no page took the drop and then clears the drag state. The constructor loads the
 * cursors and the destructor frees them, so their handles live as long as the dialog.
 */
#include "shell/QVDlg.h"

#include <memory>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "platform/Gdi.h"
#include "platform/GdiPlus.h"
#include "platform/Resource.h"
#include "platform/Windowing.h"
#include "service/ZRNSocketManager.h"
#include "shell/AppServices.h"
#include "shell/MyView.h"
#include "shell/PluginModules.h"

namespace {

// The page titles whose drags show a cursor of their own, in the order they are tested, with the
// program's cursor resource of each.
struct DragCursorRow {
    // Compared as a whole text with the control's title, so a page whose title changes needs its
    // row changed too.
    const char16_t* title;
    UINT resource;
};
// The resources run from 142 to 163 without a gap, which lets resource - 142 serve as the index
// into m_hDragCursors: "報價列表" has 150 and so uses handle 8.
constexpr DragCursorRow kDragCursors[] = {
    {u"報價列表", 150}, {u"大盤走勢", 148}, {u"即時走勢", 147}, {u"選股專家", 154}, {u"即時明細", 159},
    {u"最佳五檔", 151}, {u"分價統計", 142}, {u"技術分析", 145}, {u"個股新聞", 143}, {u"零股報價", 153},
    {u"趨勢分析", 160}, {u"相關商品", 152}, {u"支撐壓力", 144}, {u"個股診斷", 146}, {u"個股籌碼", 155},
    {u"個股資料", 157}, {u"個股財務", 156}, {u"AI智選", 161},   {u"下單", 149},     {u"大盤動態", 162},
    {u"大單流向", 163}, {u"帳務", 158},     {u"證券帳務", 158},
};

// The cursor of a program resource (a "CUR" picture, hot spot at its centre), 256 x 256 pixels; null
// when the program has no such picture.
HCURSOR LoadDragCursor(UINT resource) {
    std::unique_ptr<Gdiplus::Image> image;
    if (!LoadImageFromResource(resource, u"CUR", FALSE, image) || !image) return nullptr;
    Gdiplus::Bitmap picture(256, 256);
    {
        // The Graphics object ends with this block, so the drawing is finished before Pixels()
        // reads the bitmap.
        Gdiplus::Graphics graphics(&picture);
        graphics.DrawImage(image.get(), 0, 0, 256, 256);
    }
    platform::Surface* pixels = picture.Pixels();
    return pixels ? platform::CreateCursorFromSurface(*pixels, POINT{128, 128}) : nullptr;
}

// The title of the dragged control (controls without a title have none).
CString DraggedTitle(CControlBase* control) {
    auto* font = dynamic_cast<CControlBaseFont*>(control);
    return font ? font->GetTitle() : CString();
}

}  // namespace

CQVDlg::CQVDlg(UINT nIDTemplate, CWnd* pParent, int flag) : CDlgBase(nIDTemplate, pParent, flag) {
    // One handle per cursor resource (142 to 163); "帳務" and "證券帳務" share 158.
    for (UINT i = 0; i < kDragCursorCount; ++i) m_hDragCursors[i] = LoadDragCursor(142 + i);
}

CQVDlg::~CQVDlg() {
    // This class's members are destroyed before the base destructor runs, so a base pointer to the
    // owned handler is cleared first; a handler bound from elsewhere is left alone.
    if (m_pOwnedHandler && m_pDuiHandler == m_pOwnedHandler.get()) m_pDuiHandler = nullptr;
    for (HCURSOR& cursor : m_hDragCursors) {
        if (cursor) DestroyCursor(cursor);
        cursor = nullptr;
    }
}

void CQVDlg::AdoptDuiHandler(std::unique_ptr<CDuiHandler> handler) {
    // A null handler changes nothing, so one adopted earlier stays bound.
    if (!handler) return;
    m_pOwnedHandler = std::move(handler);
    SetDuiHandler(m_pOwnedHandler.get());
    if (GetSafeHwnd()) m_pOwnedHandler->OnInit();
}

BOOL CQVDlg::OnInitDialog() {
    BOOL result = CDlgBase::OnInitDialog();
    HICON icon = nullptr;
    if (LoadIconFromResource(128, icon) && icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return result;
}

LRESULT CQVDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            // OnActivate runs the default handling itself through Default(), so the base
            // WindowProc is not called as well.
            return 0;
        case WM_SHOWWINDOW:
            OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
            return CDlgBase::WindowProc(message, wParam, lParam);
        default:
            return CDlgBase::WindowProc(message, wParam, lParam);
    }
}

LRESULT CQVDlg::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QV_FOCUS_VIEW: {
            if (IHostedViews* hosted = AppService<IHostedViews>()) {
                auto* view = reinterpret_cast<CWnd*>(wParam);
                const std::vector<CWnd*>& views = hosted->Views();
                // Views() and ViewHosts() are parallel lists: the view at index i sits in the host
                // at index i. The shorter list ends the search, and an unknown view leaves the
                // focus as it is.
                for (size_t i = 0; i < views.size() && i < hosted->ViewHosts().size(); ++i) {
                    if (views[i] == view) {
                        SetFocusControl(hosted->ViewHosts()[i]);
                        break;
                    }
                }
            }
            return 1;
        }
        case WM_QV_ERROR_TEXT: {
            // The message carries ownership of the text, which is freed once the box has returned.
            std::unique_ptr<CString> text(reinterpret_cast<CString*>(wParam));
            if (text) DuiMessageBox(nullptr, *text, u"訊息通知", MB_ICONERROR);
            return 1;
        }
        case WM_QV_ZRN_CONNECT_STATE: {
            auto* connected = reinterpret_cast<BYTE*>(wParam);
            auto* server = reinterpret_cast<ZRNSocketManager::ServerEntry*>(lParam);
            bool isConnected = false;
            ZRNSocketManager::ServerEntry current;
            bool exists = GetZRNConnectState(isConnected, current);
            if (connected) *connected = exists && isConnected ? 1 : 0;
            // Without a current server the caller's record is left untouched, while its connected
            // byte is still set to 0.
            if (exists && server) *server = current;
            return 1;
        }
        default:
            break;
    }
    if (const IPluginModuleHost* modules = AppService<const IPluginModuleHost>()) {
        if (modules->IsTradeModuleLoaded() && modules->Trade().DefWindowProc &&
            modules->Trade().DefWindowProc(message, wParam, lParam) != 0) {
            return 1;
        }
        if (modules->Quote().CreateDialog && modules->Quote().CreateDialog(message, wParam, lParam) != 0) return 1;
    }
    return CDlgBase::DefWindowProc(message, wParam, lParam);
}

void CQVDlg::BindPanelHandler(CControlBase* pPanel, const CString& strHandlerName) {
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    if (!modules) return;
    // A module hands over a new handler as a plain pointer; the runtime owns it from here on.
    std::unique_ptr<CDuiHandler> made;
    if (modules->Quote().GetPanelHandler) made.reset(modules->Quote().GetPanelHandler(pPanel, strHandlerName));
    if (!made) {
        if (!modules->IsTradeModuleLoaded() || !modules->Trade().GetPanelHandler) return;
        made.reset(modules->Trade().GetPanelHandler(pPanel, strHandlerName));
        if (!made) return;
    }
    CDuiHandler* handler = DuiSystem::Instance()->AddDuiHandler(std::move(made));
    // The runtime owns the handler by now and this pointer only borrows it. It is bound before
    // OnInit, so the link to the panel exists when the handler initialises; without a panel it is
    // still initialised.
    if (pPanel) pPanel->SetDuiHandler(handler);
    handler->OnInit();
}

void CQVDlg::EndControlDrag() {
    if (DuiSystem* system = DuiSystem::GetInstancePointer())
        system->CallDuiHandler(0, u"visibleRect", DUI_MSG_NOTICE, 0, 1);
    // DropControl reads the page's XML and kind, and the kind also picks the window opened below,
    // so both texts are emptied only after that.
    BOOL taken = DropControl(m_ptDragCurrent, m_strDragPageXml, m_strDragPageKind);
    if (!taken && !m_bDragging) {
        auto openOrRaise = [&](const char16_t* name) {
            DuiSystem* system = DuiSystem::Instance();
            if (CDlgBase* open = system->GetDuiDialogByName(name)) {
                open->ShowWindow(SW_SHOWNORMAL);
                open->SetFocus();
            } else {
                DuiSystem::ShowDuiDialog(m_strDragWindowXml, nullptr, name, FALSE, 999, nullptr);
            }
        };
        // The order view is opened without looking for an open window, the two query views first
        // raise an open window of their name, and other kinds get a window without a name.
        if (m_strDragPageKind == u"view_main_order") {
            DuiSystem::ShowDuiDialog(m_strDragWindowXml, nullptr, u"Win_Stock_order", FALSE, 0, nullptr);
        } else if (m_strDragPageKind == u"view_stock_trade_query") {
            openOrRaise(u"Win_stock_trade_query");
        } else if (m_strDragPageKind == u"view_fo_trade_query") {
            openOrRaise(u"Win_fo_trade_query");
        } else {
            DuiSystem::ShowDuiDialog(m_strDragWindowXml, nullptr, CString(), FALSE, 0, nullptr);
        }
    }
    if (CControlBase* source = m_pDragSource.Get()) source->SetRect(source->GetRect());
    m_bDragging = FALSE;
    m_bDragPending = FALSE;
    m_pDragSource.Reset();
    m_strDragPageKind.Empty();
    m_strDragPageXml.Empty();
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* control = m_vecControl[i].get();
        control->ShowNativeWindows();
        control->UpdateControl(TRUE, FALSE);
    }
}

void CQVDlg::OnMinimize() { ShowWindow(SW_MINIMIZE); }

void CQVDlg::OnActivate(UINT nState, HWND, BOOL) {
    Default();
    if (nState == WA_INACTIVE) {
        // Stored before the focus is cleared, since GetFocusControl() would give null afterwards.
        m_focusBeforeDeactivation = GetFocusControl();
        SetFocusControl(nullptr);
        return;
    }
    CControlBase* control = m_focusBeforeDeactivation.Get();
    m_focusBeforeDeactivation.Reset();
    // A control that got the focus in the meantime keeps it, and a hidden or disabled one is not
    // given it back.
    if (control && !GetFocusControl() && control->IsControlVisible() && !control->GetDisable())
        SetFocusControl(control);
}

void CQVDlg::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_bDragging && m_pDragSource) {
        int index = DragCursorIndexForTitle(DraggedTitle(m_pDragSource.Get()));
        if (index >= 0) {
            HCURSOR cursor = m_hDragCursors[kDragCursors[index].resource - 142];
            if (cursor) SetCursor(cursor);
        }
    }
    CDlgBase::OnMouseMove(nFlags, point);
}

int CQVDlg::DragCursorIndexForTitle(const CString& strTitle) {
    for (size_t i = 0; i < std::size(kDragCursors); ++i) {
        if (strTitle == kDragCursors[i].title) return static_cast<int>(i);
    }
    return -1;
}

UINT CQVDlg::DragCursorResourceForTitle(const CString& strTitle) {
    int index = DragCursorIndexForTitle(strTitle);
    return index >= 0 ? kDragCursors[index].resource : 0;
}
