/*
 * Turns clicks, named timers and notices that reach the main window's handler into messages, menus
 * and settings. The constructor binds control and menu item names to members or small lambdas;
 * most of these do no work themselves but post a message to the main window, whose own message
 * table carries it out. The window is held by a checked reference, so the members test it before
 * use. A tree reload leaves the UI thread: its worker finds the main window by handle, and a reply
 * on the UI thread hands the outcome to the callback held in the handler.
 */
#include "shell/QVMainHandler.h"

#include "platform/Tasks.h"

#include <memory>
#include <vector>

#include "dui/controls/DuiButton.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSkinChoice.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/InterprocessRecord.h"
#include "foundation/Log.h"
#include "platform/MultimediaTimer.h"
#include "platform/Profile.h"
#include "service/CheckConnect.h"
#include "service/ProductTree.h"
#include "shell/AppServices.h"
#include "shell/Links.h"
#include "shell/MainMessages.h"
#include "shell/PluginModules.h"
#include "shell/QVMainDlg.h"
#include "shell/ServiceWorkers.h"
#include "shell/ToolbarSplit.h"

namespace {

constexpr char16_t kSkinSection[] = u"Skin";
constexpr char16_t kLayoutPanelName[] = u"layout_full";
constexpr char16_t kToolbarName[] = u"toolbar.split";
constexpr char16_t kSplitMenuButton[] = u"dlg.split.btn";

// The split button and icon a split-menu item stands for; `useMenuButtonId`: the message carries the
// id of "dlg.split.btn".
struct SplitMenuItem {
    // Full name of the split button to click, such as "toolbar.split.03".
    CString button;
    // Skin name for the menu button; it stays empty for custom, save and reset, and
    // SwitchSplitLayout then leaves the button's picture as it is.
    CString icon;
    bool useMenuButtonId = false;
};

// Returns false and leaves `out` untouched for a name without the prefix or with an unknown
// ending. "menuitem_split.3" gives button "toolbar.split.03" and icon "IDB_PC_NAVI_ICON_STYLE03".
bool MapSplitMenuItem(const CString& item, SplitMenuItem& out) {
    static const CString prefix = u"menuitem_split.";
    if (item.Left(prefix.GetLength()) != prefix) return false;
    const CString rest = item.Mid(prefix.GetLength());
    if (rest == u"custom" || rest == u"save") {
        out = SplitMenuItem{u"toolbar.split." + rest, CString(), true};
        return true;
    }
    if (rest == u"reset") {
        out = SplitMenuItem{u"toolbar.split.reset", CString(), false};
        return true;
    }
    // The number is formatted back and compared with the text, so only the plain spelling passes:
    // "3" gives 3 and "3" again, while "03" or "3x" differs from its canonical form and is
    // refused.
    int number = wtoi16(rest);
    CString canonical;
    canonical.Format(u"%d", number);
    if (number < 1 || number > 10 || canonical != rest) return false;
    out.button.Format(u"toolbar.split.%02d", number);
    out.icon.Format(u"IDB_PC_NAVI_ICON_STYLE%02d", number);
    out.useMenuButtonId = false;
    return true;
}

}  // namespace

CQVMainHandler::CQVMainHandler(CQVMainDlg* pMainDlg, CString strSettingsFile)
    : m_pMainDlg(pMainDlg), m_strSettingsFile(std::move(strSettingsFile)) {
    TraceAs(u"CQVMainHandler");
    // The two order bar buttons act on the mouse button going down; the other controls and menu
    // items bound here wait for the completed click.
    BindEvent(u"order.main.close", DUI_MSG_LBUTTON_DOWN, &CQVMainHandler::OnOrderBarClose);
    BindEvent(u"statusbar_btn_order", DUI_MSG_LBUTTON_DOWN, &CQVMainHandler::OnOrderBarButton);
    BindEvent(u"statusbar_btn_active", DUI_MSG_CLICKED, &CQVMainHandler::ShowConnectionState);
    BindEvent(u"button.menu", DUI_MSG_CLICKED, &CQVMainHandler::ShowMainMenu);
    // Each row binds what its item or button stands for: the members never test a name again.
    static const struct {
        const char16_t* item;
        int mode;
    } kModeItems[] = {{u"menuitem_mode.normal.mode", kMainModeFull},
                      {u"menuitem_mode.single.line.mode", kMainModeSingleLine},
                      {u"menuitem_mode.lite.mode", kMainModeLite}};
    // The init capture copies the mode into the lambda, which outlives the loop variable it came
    // from.
    for (const auto& [item, mode] : kModeItems) {
        BindEvent(item, DUI_MSG_CLICKED, [this, mode = mode] { return SwitchDialogMode(mode); });
    }
    // The three named items and the numbers 1 to 10 cover what MapSplitMenuItem accepts; a new
    // item must be added in both places or it gets no binding.
    std::vector<CString> splitItems = {u"menuitem_split.custom", u"menuitem_split.save", u"menuitem_split.reset"};
    for (int number = 1; number <= 10; ++number) {
        CString item;
        item.Format(u"menuitem_split.%d", number);
        splitItems.push_back(item);
    }
    for (const CString& name : splitItems) {
        SplitMenuItem item;
        if (MapSplitMenuItem(name, item)) {
            // The mapped item is captured by value, because the local one ends with each pass of
            // the loop while the binding stays.
            BindEvent(name, DUI_MSG_CLICKED,
                      [this, item] { return SwitchSplitLayout(item.button, item.icon, item.useMenuButtonId); });
        }
    }
    BindEvent(u"menuitem_member", DUI_MSG_CLICKED, &CQVMainHandler::OnMemberCenterItem);
    BindEvent(u"systembar_more", DUI_MSG_CLICKED, &CQVMainHandler::ShowSystemBarMenu);
    // The system bar's text buttons (and the items of its "more" menu, which carry their names) do
    // what the main window does for a module that asks for the same: news (1202), the member centre
    // (1285), the product reload (1341); help and the tutorial videos are pages of the broker's site.
    static const struct {
        const char16_t* name;
        UINT message;
    } kPosted[] = {
        {u"systembar_news", WM_QV_OPEN_NEWS},
        {u"systembar_member", WM_QV_MEMBER_CENTER},
        {u"systembar_reload", WM_QV_PRODUCT_RELOAD},
    };
    for (const auto& [name, message] : kPosted) {
        BindEvent(name, DUI_MSG_CLICKED, [this, message = message] { return PostSystemBarRequest(message); });
    }
    BindEvent(u"systembar_help", DUI_MSG_CLICKED, [] { return OpenSystemBarLink(shell::kHelpLink); });
    BindEvent(u"systembar_youtube", DUI_MSG_CLICKED, [] { return OpenSystemBarLink(shell::kVideoLink); });
    BindEvent(u"Reconnect.TCPZRNGetAATree", DUI_EVENT_ANY, &CQVMainHandler::OnTreeReloadRequest);
    // The second instance's notice is known by its id alone.
    BindEvent(DuiEventId{100}, DUI_EVENT_ANY, &CQVMainHandler::ShowSecondInstanceNotice);
}

CQVMainHandler::~CQVMainHandler() = default;

void CQVMainHandler::OnInit() {
    DuiSystem::Instance()->SetTrayIcon(this, CString(), CString(), CString());
    if (!m_pMainDlg) return;
    // Only the full layout has the toolbar; a handler bound to nothing would take other windows' clicks.
    if (m_pMainDlg->GetControl(CString(kToolbarName))) {
        DuiSystem::RegisterHandler(m_pMainDlg.Get(), std::make_unique<CToolbarSplit>(), kToolbarName, TRUE);
    }
}

LRESULT CQVMainHandler::OnOrderBarClose() {
    // With the bar already closed nothing is posted, so a repeated press does not change the
    // layout again.
    if (shell::IsOrderBarOpen() && m_pMainDlg) {
        // Posted messages are handled in order: the layout gives up the order area first, then the
        // bar is closed. OnOrderBarButton keeps the same order.
        m_pMainDlg->PostMessage(WM_QV_LAYOUT_WITHOUT_ORDER, 0, 0);
        m_pMainDlg->PostMessage(WM_QV_ORDER_BAR_CLOSE, 0, 0);
    }
    return 1;
}

LRESULT CQVMainHandler::OnOrderBarButton() {
    if (!m_pMainDlg) return 1;
    if (shell::IsOrderBarOpen()) {
        m_pMainDlg->PostMessage(WM_QV_LAYOUT_WITHOUT_ORDER, 0, 0);
        m_pMainDlg->PostMessage(WM_QV_ORDER_BAR_CLOSE, 0, 0);
    } else {
        m_pMainDlg->PostMessage(WM_QV_LAYOUT_WITH_ORDER, 0, 0);
        // The request travels as a raw pointer in wParam. Ownership passes to the message only
        // when the post succeeds; if it fails, the unique_ptr still holds the request and frees it
        // here.
        auto request = std::make_unique<QVOrderRequest>(MakeDefaultOrderRequest());
        if (m_pMainDlg->PostMessage(WM_QV_ORDER_REQUEST, reinterpret_cast<WPARAM>(request.get()), 1)) {
            request.release();
        }
    }
    return 1;
}

LRESULT CQVMainHandler::OnMemberCenterItem() {
    // The main window opens the centre as a module's request does, once the menu has closed (the menu
    // closes itself by a message it posts after this choice).
    PostToMainWindowLater(WM_QV_MEMBER_CENTER);
    return 1;
}

LRESULT CQVMainHandler::OnTreeReloadRequest(const DuiEventArgs& args) {
    // The lParam is a heap object that the handler owns from here on, replacing any callback still
    // held. With 0 the held callback stays, and the reload starts in either case.
    if (args.lParam != 0) m_pPendingReload.reset(reinterpret_cast<ReloadCallback*>(args.lParam));
    StartTreeReload();
    return 1;
}

void CQVMainHandler::OnTimer(UINT uTimerID, CString strTimerName) {
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    // The two periodic timers go straight to the quote module's OnTimer under fixed numbers. They
    // stay registered and are used up here even when no module or no such entry is present.
    if (strTimerName == u"WM_TIMER_SEC") {
        if (modules && modules->Quote().OnTimer) modules->Quote().OnTimer(1148);
        return;
    }
    if (strTimerName == u"WM_TIMER_GET_LAST_NEWS") {
        if (modules && modules->Quote().OnTimer) modules->Quote().OnTimer(1198);
        return;
    }
    struct LayoutTimer {
        const char16_t* name;
        UINT message;
    };
    static constexpr LayoutTimer kLayoutTimers[] = {
        {u"RESTORE_FULL_LAYOUT", WM_QV_LAYOUT_WITHOUT_ORDER},
        {u"CHANGE_FULL_LAYOUT", WM_QV_LAYOUT_WITH_ORDER},
        {u"SHOW_ORDER_LAYOUT", WM_QV_ORDER_BAR_SHOW},
    };
    // These timers fire once: the first tick posts the layout message and removes the timer by
    // name. The removal also happens when the main window is gone, so the timer does not keep
    // ticking.
    for (const LayoutTimer& timer : kLayoutTimers) {
        if (strTimerName != timer.name) continue;
        if (m_pMainDlg) m_pMainDlg->PostMessage(timer.message, 0, 0);
        DuiSystem::RemoveDuiTimerByName(strTimerName);
        return;
    }
    CDuiHandler::OnTimer(uTimerID, strTimerName);
}

void CQVMainHandler::OnCloseCheck() { SaveLayoutState(); }

// Runs when the window is about to close and before the main menu opens. The panel and the toolbar
// are looked up separately, so a layout that lacks one of them still saves the other, and one with
// neither saves nothing.
void CQVMainHandler::SaveLayoutState() {
    if (!m_pMainDlg) return;
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    auto* panel = dynamic_cast<CDuiPanel*>(m_pMainDlg->GetControl(CString(kLayoutPanelName)));
    if (panel && modules && modules->Quote().SaveLayoutSetting) modules->Quote().SaveLayoutSetting(panel);
    if (CControlBase* toolbar = m_pMainDlg->GetControl(CString(kToolbarName))) SavePressedSplitButton(toolbar);
}

void CQVMainHandler::CompletePendingReload(bool ok) {
    // The callback is moved out before it is called, so it runs at most once, and a new reload it
    // asks for can store its own callback without destroying the one still running. Without a held
    // callback this does nothing.
    std::unique_ptr<ReloadCallback> callback = std::move(m_pPendingReload);
    if (callback && *callback) (*callback)(ok);
}

LRESULT CQVMainHandler::ShowSecondInstanceNotice(const DuiEventArgs& args) {
    const auto* record = reinterpret_cast<const DuiInterprocessRecord*>(args.lParam);
    // The text is copied out of the record before the box is shown; a null record counts as an
    // empty command line and leads to bringing the window forward.
    CString text = record ? CString(record->text) : CString();
    if (!text.IsEmpty()) {
        DuiMessageBox(nullptr, u"執行了Command Line參數:" + text, u"", MB_ICONINFORMATION);
        return 1;
    }
    // The main window of this handler, in whichever layout it was built (the single-line and lite
    // layouts are not named "dlg_main").
    CDlgBase* main = m_pMainDlg.Get();
    // When this handler's window is gone or has no handle, the dialog registered as "dlg_main" is
    // tried instead; if that has no handle either, the notice ends without effect.
    if (!main || !main->GetSafeHwnd()) {
        DuiSystem* system = DuiSystem::GetInstancePointer();
        main = system ? system->GetDuiDialogByName(u"dlg_main") : nullptr;
    }
    if (!main || !main->GetSafeHwnd()) return 1;
    // It comes back as it was: a minimised window restored (maximised again when it was), a shown one
    // kept in its state (SW_SHOWNORMAL would take a maximised window down to its normal size).
    main->SetForegroundWindow();
    main->ShowWindow(main->IsIconic() ? SW_RESTORE : SW_SHOW);
    main->BringWindowToTop();
    return 1;
}

// "BkType" selects which one of the value keys is read. A kind without a case here returns FALSE
// and leaves `choice` unchanged, so the caller must check the answer before using it.
BOOL CQVMainHandler::ReadSkinChoice(DuiSkinChoice& choice) {
    const CString& file = m_strSettingsFile;
    switch (static_cast<DuiSkinKind>(GetPrivateProfileInt(kSkinSection, u"BkType", 0, file))) {
        case DuiSkinKind::Resource:
            choice =
                DuiSkinChoice::OfResource(static_cast<int>(GetPrivateProfileInt(kSkinSection, u"BkPicRes", 0, file)));
            return TRUE;
        case DuiSkinKind::Color:
            choice = DuiSkinChoice::OfColor(GetPrivateProfileInt(kSkinSection, u"BkColor", 0, file));
            return TRUE;
        case DuiSkinKind::File: {
            // The buffer is zero-filled and one character larger than the size passed, so the text
            // is terminated whatever is read; a longer path is cut off.
            WCHAR buffer[512] = {};
            GetPrivateProfileString(kSkinSection, u"BkPicFile", u"", buffer, 511, file);
            choice = DuiSkinChoice::OfFile(buffer);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CQVMainHandler::KeepSkinChoice(const DuiSkinChoice& choice) {
    // A picture of the skin is kept as its file (CDlgBase::ChooseSkin), never by its number.
    if (choice.kind == DuiSkinKind::Picture) return FALSE;
    const CString& file = m_strSettingsFile;
    CString number;
    // The kind is stored as its number, which ties the settings file to the values of DuiSkinKind:
    // renumbering them would make saved settings read as another kind.
    number.Format(u"%d", static_cast<int>(choice.kind));
    WritePrivateProfileString(kSkinSection, u"BkType", number, file);
    // Only the key belonging to the chosen kind is written. Values left from other kinds stay in
    // the file and do no harm, since ReadSkinChoice looks only at the key that "BkType" selects.
    if (choice.kind == DuiSkinKind::File) {
        WritePrivateProfileString(kSkinSection, u"BkPicFile", choice.file, file);
    } else {
        const bool resource = choice.kind == DuiSkinKind::Resource;
        number.Format(u"%d", resource ? choice.number : static_cast<int>(choice.color));
        WritePrivateProfileString(kSkinSection, resource ? u"BkPicRes" : u"BkColor", number, file);
    }
    return TRUE;
}

LRESULT CQVMainHandler::ShowMainMenu(const DuiEventArgs& args) {
    // Saving comes before the menu opens because an item chosen there may end the dialog for
    // another layout mode.
    SaveLayoutState();
    if (!m_pMainDlg) return 1;
    CPoint point(0, 0);
    if (CControlBase* button = m_pMainDlg->GetBaseControl(args.strName)) {
        int offset = 75;
        ScaleByDpi(offset);
        CRect rc = button->GetRect();
        // The menu's left edge lies a DPI-scaled distance in from the button's right edge, at its
        // bottom. With an unscaled 75, a button ending at x 400 and y 30 gives (325, 30), which is
        // then turned into screen coordinates. If the button is not found, the point stays at (0,
        // 0).
        point = CPoint(rc.right - offset, rc.bottom);
        button->ClientToScreen(point);
    }
    OpenMenu(u"menu_main", m_pMainDlg.Get(), point);
    return 1;
}

// The opener may be the window itself or a control, as with the "more" button, but the owner is
// the main window in both cases.
void CQVMainHandler::OpenMenu(const CString& strXml, CDuiObject* pOpener, CPoint point) {
    DuiMenuRequest request;
    request.xml = strXml;
    request.opener = pOpener;
    request.owner = m_pMainDlg.Get();
    request.point = point;
    request.message = DUI_WM_MENU_CLOSED;
    DuiOpenMenu(request);
}

LRESULT CQVMainHandler::SwitchDialogMode(int mode) {
    auto* main = dynamic_cast<CQVMainDlg*>(m_pDuiObject);
    if (!main) return 1;
    // The mode is stored before the dialog is told to end, since the main-window loop reads it
    // afterwards to choose the next layout. Leaving it at kMainModeNone would mean closing for
    // good.
    main->m_nRequestedMode = mode;
    main->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
    return 1;
}

LRESULT CQVMainHandler::SwitchSplitLayout(const CString& button, const CString& icon, bool useMenuButtonId) {
    if (!m_pMainDlg) return 1;
    CControlBase* menuButton = m_pMainDlg->GetControl(CString(kSplitMenuButton));
    // The id is 0 when the item does not ask for one (the reset and numbered items) or when the
    // menu button does not exist.
    UINT id = useMenuButtonId && menuButton ? menuButton->GetID() : 0;
    if (!icon.IsEmpty() && menuButton) {
        menuButton->SetAttribute(u"skin", icon, FALSE);
        menuButton->UpdateControl(TRUE);
    }
    ClickSplitButtonOnPanel(dynamic_cast<CDuiPanel*>(m_pMainDlg->GetControl(CString(kLayoutPanelName))), id, button);
    return 1;
}

// ---- System bar --------------------------------------------------------------------------------------

LRESULT CQVMainHandler::ShowConnectionState() {
    checkconnect::_checkConnect& check = checkconnect::GetCheckConnect();
    // Builds one line per server, for example "交易主機：已連線" followed by a space and the server text;
    // an empty server text leaves out that last part.
    auto line = [](const char16_t* what, int& flag, const CString& server) {
        CString text;
        text.Format(u"%s：%s", what, checkconnect::ReadCheckFlag(flag) ? u"已連線" : u"未連線");
        if (!server.IsEmpty()) text += u" " + server;
        return text + u"\n";
    };
    const CString text = line(u"交易主機", check.trade_ok, check.trade) +
                         line(u"報價主機", check.quote_ok, check.quote) +
                         line(u"登入主機", check.login_ok, check.login);
    DuiMessageBox(m_pMainDlg.Get(), text, u"連線狀態", MB_ICONINFORMATION);
    return 1;
}

void CQVMainHandler::PostToMainWindowLater(UINT message) {
    if (!m_pMainDlg || !m_pMainDlg->GetSafeHwnd()) return;
    const HWND main = m_pMainDlg->GetSafeHwnd();
    // The task captures the window handle and the message, not the handler, so it may run after
    // the handler has been deleted. Posting to a window that no longer exists simply fails.
    platform::PostUiTask(main, [main, message] { ::PostMessage(main, message, 0, 0); });
}

LRESULT CQVMainHandler::PostSystemBarRequest(UINT message) {
    PostToMainWindowLater(message);
    return 1;
}

LRESULT CQVMainHandler::OpenSystemBarLink(const char16_t* key) {
    shell::OpenLinkOf(key);
    return 1;
}

LRESULT CQVMainHandler::ShowSystemBarMenu() {
    CControlBase* more = m_pMainDlg ? m_pMainDlg->GetMoreButton() : nullptr;
    // A non-null button implies that the main window is there, which is why the window is used
    // from here on without another test. An empty menu text means that no button overflowed, so no
    // menu opens.
    if (!more || m_pMainDlg->GetSystemBarMenuXml().IsEmpty()) return 1;
    const CRect rc = more->GetRect();
    CPoint point(rc.left, rc.bottom);
    more->ClientToScreen(point);
    OpenMenu(m_pMainDlg->GetSystemBarMenuXml(), more, point);
    return 1;
}

// ---- Workers -----------------------------------------------------------------------------------------

void CQVMainHandler::StartTreeReload() {
    const HWND window = m_pMainDlg ? m_pMainDlg->GetSafeHwnd() : nullptr;
    // The lambda captures nothing: it runs on a worker thread and must not touch the handler,
    // which may be deleted in the meantime.
    auto reload = [] {
        CString code, error;
        // The files are downloaded only when the tree list arrived. The messages below go out with
        // either outcome; only the reply carries `ok`.
        const bool ok = TCPZRNGetAATree(code, error) && DownloadTreeFiles();
        HWND main = shell::CurrentMainDlgWindow();
        // SendMessage makes the worker wait until the main window has handled this message, so it
        // is done before the next two are queued. The UI thread must therefore not block waiting
        // for this worker.
        if (main) ::SendMessage(main, WM_SHELL_TREE_RELOADED_SENT, 0, 0);
        shell::PostToMainWindow(WM_SHELL_TREE_RELOADED, 0, 0);
        const bool posted = shell::PostToMainWindow(WM_SHELL_TREE_RELOADED_TOO, 0, 0);
        CString line;
        line.Format(u"更新多筆下單商品%s", posted ? u"成功" : u"失敗");
        shell::WriteQuoteLog(u'M', line);
        return ok;
    };
    // Without a window there is nothing to bind a reply to: the reload still runs, but no outcome
    // is handed on and a held callback stays held.
    if (!window) {
        platform::PostWorkerTask(reload);
        return;
    }
    // The handler lives as long as its main window: the reply finds it through the window.
    platform::PostWorkerTaskAndReply(window, reload, [window](bool ok) {
        // The window is looked up again from its handle on the UI thread, as it may have closed
        // while the worker ran. If the window or its handler is gone, the outcome is dropped.
        auto* main = dynamic_cast<CQVMainDlg*>(CWnd::FromHandlePermanent(window));
        if (main && main->GetMainHandler()) main->GetMainHandler()->CompletePendingReload(ok);
    });
}
