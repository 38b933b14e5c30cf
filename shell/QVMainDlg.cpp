/*
 * Runs the shell's main window: it routes private messages between the plug-in modules, the skin's
 * handlers and the window itself. DefWindowProc looks a message up in one table, whose rows run
 * either before the modules see it or after both have passed it on. Many messages carry heap
 * payloads, and the code that takes one must free it or hand it on. The rest keeps the visible
 * state in step: connection status, order bar, layout, lite window, and a system bar that moves
 * buttons without room into a "more" menu.
 */
#include "shell/QVMainDlg.h"

#include <array>
#include <atomic>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "dui/controls/DuiTextButton.h"
#include "dui/controls/NativeWnd.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "foundation/ConnectEnvironment.h"
#include "foundation/SingletonManager.h"
#include "foundation/StringHelpers.h"
#include "platform/MessageTable.h"
#include "platform/MultimediaTimer.h"
#include "platform/Time.h"
#include "platform/Windowing.h"
#include "service/CheckConnect.h"
#include "service/Telegram.h"
#include "service/UpdateNotes.h"
#include "service/ZRN.h"
#include "shell/AppServices.h"
#include "shell/Links.h"
#include "shell/MainWindowRequests.h"
#include "shell/MemberCenter.h"
#include "shell/MyView.h"
#include "shell/NewsDialog.h"
#include "shell/PluginModules.h"
#include "shell/PortfolioRequests.h"
#include "shell/PriceTicks.h"
#include "shell/QuoteDetail.h"
#include "shell/ServiceWorkers.h"
#include "shell/SoftwareClock.h"
#include "shell/SystemInfo.h"

namespace {

constexpr char16_t kLayoutFull[] = u"layout_full";
constexpr char16_t kOrderBar[] = u"order_bar";
constexpr char16_t kOrderButton[] = u"statusbar_btn_order";
constexpr char16_t kSystemBar[] = u"systembar.pannel";
constexpr char16_t kMoreButton[] = u"systembar_more";
constexpr char16_t kLiteMaxButton[] = u"button.max.lite";

// Handles of every main window made in this run: a message posted to one of them that is discarded
// because the window died carries a payload only the main window knows how to free. Handles are never
// reused (they carry a generation), so the set grows by one per rebuild of the window.
std::set<HWND> g_mainWindowHandles;
// Goes from false to true once and is never cleared, because the hook serves the whole process and
// not one window.
bool g_discardHookAdded = false;

// Process-wide, so the value survives a rebuild of the window. ToggleOrderBar does not touch it:
// OnOrderRequest and CloseOrderBar set it just before they call that method, and
// shell::SetOrderBarOpen can change it from outside.
bool g_orderBarOpen = false;
// Both controls are named by messages (WM_QV_SET_SYMBOL_CONTROL and
// WM_QV_SET_SYMBOL_TITLE_CONTROL) and may be unset, so code that uses them has to accept null from
// Get().
DuiObjectRef<CControlBase> g_quoteSymbolControl;
DuiObjectRef<CControlBase> g_symbolTitleControl;

void AddPayloadDiscardHook() {
    if (g_discardHookAdded) return;
    g_discardHookAdded = true;
    platform::AddDiscardHook([](const MSG& msg) {
        // The hook is called for discarded messages of other windows too. The handle test keeps it
        // off them, since the same message number may carry something else there.
        if (g_mainWindowHandles.count(msg.hwnd)) FreeMainWindowPayload(msg.message, msg.wParam, msg.lParam);
    });
}

// Posts to a window; frees the payload when the window is gone or the post fails.
void PostOrFree(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The null test has to come first: in Win32, PostMessage without a window posts to the calling
    // thread and can succeed, and then the payload would neither reach a window nor be freed.
    if (!window || !::PostMessage(window, message, wParam, lParam)) FreeMainWindowPayload(message, wParam, lParam);
}

// Null while no plug-in host is registered. The functions a module offers are pointers that may be
// null as well, so a call tests the host, for the trading module also that it is loaded, and then
// the function.
const IPluginModuleHost* Modules() { return AppService<const IPluginModuleHost>(); }

IMainWindowRequests* Requests() { return AppService<IMainWindowRequests>(); }

HWND AppMainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

void WriteModuleLog(char16_t level, const CString& text) { shell::WriteQuoteLog(level, text); }

// The connection-check record and the service information go to the quote module after each change.
void PublishConnectionState() {
    const IPluginModuleHost* modules = Modules();
    if (modules && modules->Quote().SetZRNInfo) {
        modules->Quote().SetZRNInfo(ZRN::GetServiceInfo(), checkconnect::GetCheckConnect());
    }
}

CString Utf16OfAnsi(const CStringA& text) { return CString::FromAnsi(text); }

template <class T>
std::unique_ptr<T> Take(uintptr_t value) {
    // Takes ownership of a payload carried in a message parameter, so the sender must have made it
    // with new as exactly this type and must not use it afterwards. Zero gives an empty pointer.
    // Use Pointer() below for memory that stays with the sender.
    return std::unique_ptr<T>(reinterpret_cast<T*>(value));
}

CControlBaseFont* AsFont(CControlBase* control) { return dynamic_cast<CControlBaseFont*>(control); }

// Gives `button` the normal, hover and pressed colours of the panel's first text button (nothing when
// the panel has none).
void TakeTextButtonColours(CControlBase& button, CDuiPanel* panel) {
    for (const auto& child : panel->GetControls()) {
        auto* model = dynamic_cast<CTextButton*>(child.get());
        // Children of other classes are skipped; the first text button in child order is the
        // model, and the search ends with it.
        if (!model) continue;
        const std::pair<const char16_t*, int> colours[] = {
            {u"crtext", CTextButton::kNormal}, {u"crhover", CTextButton::kHover}, {u"crpush", CTextButton::kDown}};
        for (const auto& [attribute, cell] : colours) {
            CString value;
            // The colour travels as eight hexadecimal digits because SetAttribute takes text: a
            // value of 0xA3AEB2 becomes "00A3AEB2".
            value.Format(u"%08X", static_cast<unsigned>(model->GetCellColor(cell)));
            button.SetAttribute(attribute, value, TRUE);
        }
        return;
    }
}

void ShowIfPresent(CControlBase* control, BOOL show) {
    if (control) control->ShowControl(show);
}

}  // namespace

// ---- Address masking -------------------------------------------------------------------------------

namespace shell {

// Puts a star over each character from `start` up to the second dot and leaves the dots standing:
// with start 0, "ab.cd.ef.gh" becomes "**.**.ef.gh". A text with fewer than two dots is masked to
// its end, so "host" becomes "****", and an empty text stays empty.
CString MaskAddressBeforeSecondDot(const CString& text, int start) {
    CString masked = text;
    // A text that opens with a bracket before `start` keeps the bracket that closes it, also when its
    // address has fewer than two dots (a host name) and would otherwise be masked to its end.
    int end = masked.GetLength();
    // With start 1, "(host)" has length 6 and its end moves from 6 to 5, which gives "(****)". The
    // test end > start also keeps both index reads inside the text.
    if (start > 0 && end > start && masked[start - 1] == u'(' && masked[end - 1] == u')') --end;
    int dots = 0;
    // The scan begins at 0 and not at `start`, so a dot before `start` counts towards the two as
    // well.
    for (int i = 0; i < end; ++i) {
        if (masked[i] == u'.') {
            if (++dots == 2) break;
            continue;
        }
        if (i >= start) masked.SetAt(i, u'*');
    }
    return masked;
}

// Keeps what follows the second dot, without the port, in one pair of brackets: "(a.b.c.d:80)"
// becomes "a.b.c.d:80", then "b.c.d:80", then "c.d:80", and the result is "(c.d)".
CString TradeServerAddressPart(const CString& text) {
    // The trading module sends its address already in brackets: they are its own, not the part's (a
    // host name without dots would otherwise keep them inside the status bar's brackets).
    CString part = text;
    if (part.GetLength() >= 2 && part[0] == u'(' && part[part.GetLength() - 1] == u')') {
        part = part.Mid(1, part.GetLength() - 2);
    }
    // Find gives -1 when there is no dot, so Mid(0) keeps the whole text. This is why "host:80"
    // passes both cuts unchanged and ends as "(host)", while "a.b" loses just its first part.
    part = part.Mid(part.Find(u'.') + 1);
    part = part.Mid(part.Find(u'.') + 1);
    const int colon = part.Find(u':');
    if (colon >= 0) part = part.Left(colon);
    return u"(" + part + u")";
}

// Joins the environment label, the state and the shortened address into one title. Colour tags are
// added only when there is a label: the label and the address get one colour and the state between
// them another, so each piece needs a tag of its own to end the colour before it. Without a label
// the text has no tags.
CString BuildTradeServerStatus(const CString& address, bool connected, const CString& environmentLabel) {
    CString status = connected ? u"交帳主機連線成功" : u"交帳主機連線異常";
    CString addressPart = TradeServerAddressPart(address);
    CString label;
    if (!environmentLabel.IsEmpty()) {
        label = u"<#EF0000>" + environmentLabel + u" ";
        status = u"<#FFFFFF>" + status;
        addressPart = u"<#EF0000>" + addressPart;
    }
    return label + status + addressPart;
}

}  // namespace shell

using shell::BuildTradeServerStatus;
using shell::MaskAddressBeforeSecondDot;

// ---- Construction ------------------------------------------------------------------------------------

CQVMainDlg::CQVMainDlg() : CQVDlg(kDefaultDialogTemplate, nullptr, 1) {}

CQVMainDlg::~CQVMainDlg() {
    ForgetWindow();
    // The modules are shut down only when no other mode was requested. Otherwise they keep
    // running, which matches OnInitDialog: a rebuilt window gives the quote module its new main
    // window instead of calling Init again.
    if (m_nRequestedMode != kMainModeNone) return;
    const IPluginModuleHost* modules = Modules();
    if (!modules) return;
    CWnd* main = AfxGetMainWnd();
    if (modules->Quote().Finish) modules->Quote().Finish(main);
    if (modules->IsTradeModuleLoaded() && modules->Trade().Finish) modules->Trade().Finish(main);
}

void CQVMainDlg::ForgetWindow() { shell::ForgetCurrentMainDlgWindow(m_hWnd); }

BOOL CQVMainDlg::CreateMainWindow() {
    DuiSystem::Instance()->CreateNotifyMsgWindow(u"dlg_notifymsg", CString());
    // The hook is in place before the window exists, so a payload posted to the new window cannot
    // be discarded unnoticed.
    AddPayloadDiscardHook();
    CWnd* parent = AfxGetMainWnd();
    // When the application's main window is this object, it cannot be its own parent, so the
    // window is then made without one.
    if (parent == this) parent = nullptr;
    return Create(GetTemplateId(), parent);
}

BOOL CQVMainDlg::OnInitDialog() {
    // The handle is recorded before the modules are called, so a message they post to this window
    // during their set-up is already covered by the discard hook.
    shell::SetCurrentMainDlgWindow(m_hWnd);
    g_mainWindowHandles.insert(m_hWnd);
    const IPluginModuleHost* modules = Modules();
    CWnd* main = AfxGetMainWnd();
    if (modules) {
        // Init runs for the first window only. A rebuilt one finds the quote module initialised
        // and just tells it the current main window; the trading module gets the window in both
        // cases.
        if (m_bRebuild) {
            if (modules->Quote().SetAppMainWnd) modules->Quote().SetAppMainWnd(main);
        } else if (modules->Quote().Init) {
            modules->Quote().Init(main);
        }
        if (modules->IsTradeModuleLoaded() && modules->Trade().SetDlgWnd) modules->Trade().SetDlgWnd(main);
    }
    // The shell dialog's initialisation sets the program icon (128) as both window icons.
    BOOL result = CQVDlg::OnInitDialog();
    // The time is set once: a rebuilt window, or a value that was set before, leaves it as it is.
    if (!m_bRebuild && !shell::IsClearOutTimeSet()) shell::InitClearOutTime();
    // Comes before the layout, so that a button without a link neither takes up room nor lands in
    // the "more" menu.
    RemoveUnlinkedSystemBarButtons();
    // The size the window was created with came before its controls existed.
    LayoutSystemBar();
    return result;
}

BOOL CQVMainDlg::PreTranslateMessage(MSG* pMsg) {
    const IPluginModuleHost* modules = Modules();
    // A message for another window may belong to a window that the quote module created. That
    // window gets the first chance to translate it, and TRUE ends the handling here.
    if (pMsg->hwnd != m_hWnd && modules && modules->Quote().FromHandlePermanent) {
        if (CWnd* window = modules->Quote().FromHandlePermanent(pMsg->hwnd)) {
            if (window->PreTranslateMessage(pMsg)) return TRUE;
        }
    }
    // Ctrl+F without Shift or Alt. The bit 0x8000 of GetKeyState says that the key is down; the
    // Alt test also keeps AltGr out, which Windows reports as Ctrl and Alt together.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'F' && (::GetKeyState(VK_CONTROL) & 0x8000) &&
        !(::GetKeyState(VK_SHIFT) & 0x8000) && !(::GetKeyState(VK_MENU) & 0x8000)) {
        CControlBase* search = GetControl(CString(u"adnewscat.SearchStock.tab.input"));
        // A layout without the search box lets the key go on to the focused control, without
        // asking the base class.
        if (!search) return FALSE;
        SetFocusControl(search);
        return TRUE;
    }
    return CQVDlg::PreTranslateMessage(pMsg);
}

LRESULT CQVMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case DUI_WM_TRAY:
            return OnTrayNotify(wParam, lParam);
        case WM_SIZE: {
            // The base class deals with the new size first, because LayoutSystemBar decides from
            // the buttons' rectangles which of them fit. During creation the bar does not exist
            // yet and the call returns at once.
            LRESULT result = CQVDlg::WindowProc(message, wParam, lParam);
            LayoutSystemBar();
            return result;
        }
        case WM_DISPLAYCHANGE:
            // Handled here completely: OnDisplayChange calls the CDlgBase handling itself, so the
            // message is not passed on a second time.
            OnDisplayChange();
            return 0;
        case WM_NCDESTROY:
            // Must run before the base class handles the message, while m_hWnd is still this
            // window's handle. The destructor calls it again, which covers an object whose window
            // never got this message.
            ForgetWindow();
            return CQVDlg::WindowProc(message, wParam, lParam);
        default:
            return CQVDlg::WindowProc(message, wParam, lParam);
    }
}

// ---- The window procedure --------------------------------------------------------------------------

LRESULT CQVMainDlg::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The first of two lookups. A row marked kBeforeModules ends the matter here unless it passes
    // the message on; a kAfterModules row is left for DefaultChain, which reaches it when both
    // modules have answered 0.
    const MainRow* row = FindMainRow(message);
    if (row && row->turn == RowTurn::kBeforeModules) return RunRow(*row, message, wParam, lParam);
    return DefaultChain(message, wParam, lParam);
}

LRESULT CQVMainDlg::DefaultChain(UINT message, WPARAM wParam, LPARAM lParam) {
    const IPluginModuleHost* modules = Modules();
    if (modules) {
        // The quote module is asked before the trading module, the reverse of the order in CQVDlg.
        // The first nonzero answer ends the chain with 1, so a kAfterModules row never sees a
        // message that a module took.
        if (modules->Quote().DefWindowProc && modules->Quote().DefWindowProc(message, wParam, lParam) != 0) return 1;
        if (modules->IsTradeModuleLoaded() && modules->Trade().DefWindowProc &&
            modules->Trade().DefWindowProc(message, wParam, lParam) != 0) {
            return 1;
        }
    }
    const MainRow* row = FindMainRow(message);
    if (row && row->turn == RowTurn::kAfterModules) return RunRow(*row, message, wParam, lParam);
    return CQVDlg::DefWindowProc(message, wParam, lParam);
}

LRESULT CQVMainDlg::RunRow(const MainRow& row, UINT message, WPARAM wParam, LPARAM lParam) {
    // Lives on the stack for this one call, so a row must not keep a reference to it for work that
    // ends later. What the row stores in m.result is what the sender of the message gets.
    MainMessage m{*this, message, wParam, lParam};
    row.run(m);
    return m.result;
}

void CQVMainDlg::Broadcast(const CString& name, WPARAM wParam, LPARAM lParam) {
    // Does nothing when the runtime does not exist, so it can also be called while the program
    // starts or ends.
    if (DuiSystem* system = DuiSystem::GetInstancePointer())
        system->CallDuiHandler(0, name, DUI_MSG_NOTICE, wParam, lParam);
}

// ---- What the rows do ------------------------------------------------------------------------------

namespace {

// A pointer carried by a message parameter.
template <class T>
T* Pointer(uintptr_t value) {
    return reinterpret_cast<T*>(value);
}

// True also proves that Modules() is not null. The helpers below rely on this when they use
// `modules` right after this call without a test of their own.
bool TradeModuleLoaded() {
    const IPluginModuleHost* modules = Modules();
    return modules && modules->IsTradeModuleLoaded();
}

// 1300, 1301: both modules get the message, whatever the quote module answers.
void ToBothModules(UINT message, WPARAM wParam, LPARAM lParam) {
    const IPluginModuleHost* modules = Modules();
    if (modules && modules->Quote().DefWindowProc) modules->Quote().DefWindowProc(message, wParam, lParam);
    if (TradeModuleLoaded() && modules->Trade().DefWindowProc) modules->Trade().DefWindowProc(message, wParam, lParam);
}

// 1280: the trading module's stock and futures accounts into the caller's list.
void GetAccounts(WPARAM wParam) {
    const IPluginModuleHost* modules = Modules();
    auto* accounts = Pointer<std::vector<QVAccountRecord>>(wParam);
    // A null list or a missing function leaves the caller's list as it was. It is emptied only
    // when the module can fill it again.
    if (!TradeModuleLoaded() || !accounts || !modules->Trade().GetAccount) return;
    accounts->clear();
    std::vector<CUserDetailInfo> list;
    modules->Trade().GetAccount(list);
    for (const CUserDetailInfo& info : list) {
        // Accounts of other market types are dropped here, while SendCloudDown below passes the
        // module's list on unfiltered.
        if (info.marketType != "S" && info.marketType != "F") continue;
        // The order of these six texts is fixed for the readers of the record: SendInventory takes
        // branch, account and sub-account by their numbers 1, 2 and 4.
        accounts->push_back(
            QVAccountRecord{{info.marketType, info.branch, info.account, info.name, info.subAccount, info.trader}});
    }
}

// 1281: the inventory of an account, answered to the window in lParam; the window owns the record.
void SendInventory(WPARAM wParam, LPARAM lParam) {
    const IPluginModuleHost* modules = Modules();
    // Taken over before the tests, so the record is freed even when no trading module can answer.
    std::unique_ptr<QVAccountRecord> record = Take<QVAccountRecord>(wParam);
    if (TradeModuleLoaded() && record && modules->Trade().SendInventoryStock) {
        modules->Trade().SendInventoryStock(record->texts[1], record->texts[2], record->texts[4],
                                            reinterpret_cast<HWND>(static_cast<uintptr_t>(lParam)));
    }
}

void LoginDone() {
    const IPluginModuleHost* modules = Modules();
    if (TradeModuleLoaded() && modules->Trade().OnLoginDone) modules->Trade().OnLoginDone();
}

// The cloud's settings of every account, answered to the window in lParam.
void SendCloudDown(WPARAM wParam, LPARAM lParam) {
    const IPluginModuleHost* modules = Modules();
    if (TradeModuleLoaded() && modules->Trade().GetAccount && modules->Trade().SendCloudDown) {
        std::vector<CUserDetailInfo> accounts;
        modules->Trade().GetAccount(accounts);
        // The text stays with the sender and is copied here; a null pointer becomes an empty
        // string.
        const auto* text = Pointer<const char16_t>(wParam);
        modules->Trade().SendCloudDown(accounts, text ? CString(text) : CString(),
                                       reinterpret_cast<HWND>(static_cast<uintptr_t>(lParam)));
    }
}

// 1294, 1295: a server reached by address; the window owns the narrow address text.
void NoteAddressServerState(CString& status, int& connected, WPARAM wParam, LPARAM lParam) {
    // Both callers pass in their own pair of fields of the check record, so one routine serves two
    // servers. A missing address gives "()", and "ab.cd.ef.gh" is kept as "(**.**.ef.gh)".
    std::unique_ptr<CStringA> address = Take<CStringA>(static_cast<uintptr_t>(lParam));
    checkconnect::SetCheckFlag(connected, wParam != 0 ? 1 : 0);
    status = u"(" + MaskAddressBeforeSecondDot(address ? Utf16OfAnsi(*address) : CString(), 0) + u")";
    // Comes last, when the flag and the text both hold the new state, so the module does not get a
    // half-changed record.
    PublishConnectionState();
}

// 1296: the quote server of the index in lParam.
void NoteQuoteServerState(WPARAM wParam, LPARAM lParam) {
    checkconnect::_checkConnect& check = checkconnect::GetCheckConnect();
    // The index comes from a module: one outside the list selects no server.
    const bool known = ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        // With three servers the indexes 0 to 2 pass. The check sits in the same call as the
        // assignment, so both look at the same list.
        if (lParam < 0 || lParam >= static_cast<LPARAM>(records.info.quote_servers.GetSize())) return false;
        // The index is stored whatever wParam says, so a report of a failed connection also makes
        // this server the current one.
        records.info.quote_server_index = static_cast<int>(lParam);
        return true;
    });
    CString server;
    // For an unknown index the server text stays empty, but the flag, the log line and the report
    // to the module still follow.
    if (known) {
        ZRN::ReadServiceRecords([&](const ZRN::ConstServiceRecords& records) {
            const ZRN::_quote_server& entry = records.info.quote_servers[static_cast<int>(lParam)];
            server.Format(u"%s:%d", entry.host, entry.port);
            return 0;
        });
    }
    const CString text = u"(" + MaskAddressForLog(server) + u")";
    checkconnect::SetCheckFlag(check.quote_ok, wParam != 0 ? 1 : 0);
    check.quote = text;
    CString line;
    line.Format(u"更新kelp斷連線狀態 IPPort=%s, connect=%d", text, static_cast<int>(wParam));
    WriteModuleLog(u'E', line);
    PublishConnectionState();
}

// 1373: a module's page for a panel; the window owns the page.
void DropPage(WPARAM wParam, LPARAM lParam) {
    // Taken over first, so the page is freed even when the panel is missing.
    std::unique_ptr<QVPagePair> page = Take<QVPagePair>(static_cast<uintptr_t>(lParam));
    if (auto* panel = Pointer<CControlBase>(wParam); panel && page) panel->OnDropPage(page->first, page->second);
}

// 1379: the skin message box with the six values in the sender's memory; its answer, 0 without values.
LRESULT ShowMessageBox(LPARAM lParam) {
    // The values stay in the sender's memory while the box is open, so the message must be sent
    // and not posted.
    const auto* args = Pointer<const QVMessageBoxArgs>(static_cast<uintptr_t>(lParam));
    if (!args) return 0;
    return CDlgBase::DuiMessageBox(args->parent, args->text, args->title, args->type, args->width, args->height);
}

// 1526: an error over a dialog (or none); the window owns the text.
void ShowErrorBox(WPARAM wParam, LPARAM lParam) {
    // A missing text still opens the box, with an empty message.
    std::unique_ptr<CString> text = Take<CString>(static_cast<uintptr_t>(lParam));
    CDlgBase::DuiMessageBox(Pointer<CDuiObject>(wParam), text ? *text : CString(), u"訊息通知", MB_ICONERROR, 0, 0);
}

// Posts wParam to the window in lParam as `message`.
void RelayTo(LPARAM window, UINT message, WPARAM wParam) {
    ::PostMessage(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), message, wParam, 0);
}

// 1274: the skin's notice box over a dialog (or none) with a text in the sender's memory.
void ShowNoticeBox(WPARAM wParam, LPARAM lParam) {
    CDlgBase::DuiMessageBox(Pointer<CDlgBase>(wParam), reinterpret_cast<LPCWSTR>(lParam), u"訊息通知", 0);
}

// 1330: the tick table of a symbol for the handler that asked; the window owns the symbol.
void SendJumpPoints(WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<CString> symbol = Take<CString>(wParam);
    if (symbol) SendJumpPointList(*symbol, reinterpret_cast<CDuiHandler*>(lParam));
}

// 1539, 1541: the quote module's fuzzy search for an edit, in mode 1 or 3.
void FuzzySearch(WPARAM wParam, LPARAM lParam, int mode) {
    const IPluginModuleHost* modules = Modules();
    if (modules && modules->Quote().ControlFUZZYVIew) {
        modules->Quote().ControlFUZZYVIew(Pointer<CDuiEdit>(wParam), lParam, mode);
    }
}

// 1540: the quote module's stock profiles handed to the trading module.
void ShareStockProfile() {
    const IPluginModuleHost* modules = Modules();
    // The trading module is called even when the quote module offers no profiles; it then gets
    // null.
    if (modules && modules->IsTradeModuleLoaded() && modules->Trade().SetAllStockProfile) {
        modules->Trade().SetAllStockProfile(modules->Quote().GetAllStockProfile ? modules->Quote().GetAllStockProfile()
                                                                                : nullptr);
    }
}

// 1543, 1544: the price control one tick up (1) or down (0).
void StepPrice(WPARAM wParam, LPARAM lParam, int up) {
    const auto* symbol = reinterpret_cast<LPCWSTR>(lParam);
    StepOrderPrice(symbol ? CString(symbol) : CString(), Pointer<CControlBase>(wParam), up);
}

}  // namespace

// Tells the handlers first and frees the payload after that, so a handler that needs the data
// later must copy it during the call.
void CQVMainDlg::MainMessage::Answer(const char16_t* name) const {
    Broadcast(name, wParam, lParam);
    FreeMainWindowPayload(message, wParam, lParam);
}

void CQVMainDlg::MainMessage::HandOnResult(const char16_t* okName) const {
    // A zero wParam stands for a failed request: the handlers get the failure notice without
    // values. On success they get wParam alone, with 0 in place of lParam, and the payload is
    // freed after the broadcast.
    if (!wParam) {
        Broadcast(u"tp.callback.failed", 0, 0);
        return;
    }
    Broadcast(okName, wParam, 0);
    FreeMainWindowPayload(message, wParam, lParam);
}

// ---- The table ---------------------------------------------------------------------------------------

const CQVMainDlg::MainRow* CQVMainDlg::FindMainRow(UINT message) {
    // Rows that come before the modules: the modules see the message only when the row passes it on.
    constexpr RowTurn kFirst = RowTurn::kBeforeModules;
    // Rows that come after both modules passed the message.
    constexpr RowTurn kAfter = RowTurn::kAfterModules;
    using Row = platform::MessageRow<MainRow>;
    // The lambdas capture nothing, which lets the table be a constant; they reach the window
    // through m.dlg. The first word of a row decides who sees the message first, so moving a row
    // between the two groups changes what the modules receive.
    static constexpr auto kRows = std::to_array<Row>({
        // The plug-in modules.
        {WM_QV_MODULES_BOTH_A, {kFirst, [](MainMessage& m) { ToBothModules(m.message, m.wParam, m.lParam); }}},
        {WM_QV_MODULES_BOTH_B, {kFirst, [](MainMessage& m) { ToBothModules(m.message, m.wParam, m.lParam); }}},
        {WM_QV_GET_ACCOUNTS, {kFirst, [](MainMessage& m) { GetAccounts(m.wParam); }}},
        {WM_QV_SEND_INVENTORY, {kFirst, [](MainMessage& m) { SendInventory(m.wParam, m.lParam); }}},
        {WM_QV_LOGIN_DONE, {kFirst, [](MainMessage&) { LoginDone(); }}},
        {WM_QV_CLOUD_DOWN, {kFirst, [](MainMessage& m) { SendCloudDown(m.wParam, m.lParam); }}},
        // A module that takes the order request answers nonzero and owns it from then on; a request that
        // no module takes would be lost, so it is freed here.
        {WM_QV_ORDER_TO_MODULE, {kFirst, [](MainMessage& m) {
                                     m.result = m.PassOn();
                                     if (m.result == 0) FreeMainWindowPayload(m.message, m.wParam, m.lParam);
                                 }}},
        // The dispatcher owns the telegram.
        {WM_QV_TELEGRAM, {kFirst, [](MainMessage& m) {
                              // Take leaves nothing to free in this row: ownership goes straight
                              // into the call.
                              StartTelegramDispatch(Take<SZRNTCPMessageInfo>(static_cast<uintptr_t>(m.lParam)));
                              m.result = m.PassOn();
                          }}},
        // Notices to every handler. The window owns an added note; every handler that shows notes reads
        // it during the broadcast.
        {WM_QV_PATCH_NOTE_ADD, {kFirst, [](MainMessage& m) {
                                    std::unique_ptr<CString> note = Take<CString>(m.wParam);
                                    Broadcast(u"AddPatchNode", reinterpret_cast<WPARAM>(note.get()), m.lParam);
                                }}},
        {WM_QV_PATCH_NOTE_END, {kFirst, [](MainMessage& m) { Broadcast(u"EndPatchNode", m.wParam, m.lParam); }}},
        {WM_QV_ADD_LOGIN_CA_CHECK,
         {kFirst, [](MainMessage& m) { Broadcast(u"tp.addlogin.ca.check", m.wParam, m.lParam); }}},
        {WM_QV_CE_LOGIN_CA_CHECK,
         {kFirst, [](MainMessage& m) { Broadcast(u"ce.addlogin.ca.check", m.wParam, m.lParam); }}},
        {WM_QV_CALLED_STOCK_ACCOUNT,
         {kFirst, [](MainMessage& m) { Broadcast(u"called.stock.account", m.wParam, m.lParam); }}},
        {WM_QV_ADD_ACCOUNT_REFRESH,
         {kFirst, [](MainMessage& m) { Broadcast(u"tp.login.addacc.refresh", m.wParam, 0); }}},
        // The answers to requests of the web pages and the service.
        {WM_QV_HTML_CALLBACK, {kFirst, [](MainMessage& m) { m.Answer(u"tp.html.callback.response"); }}},
        {WM_QV_QUERY_CALLBACK, {kFirst, [](MainMessage& m) { m.Answer(u"tp.query.callback.response"); }}},
        {WM_QV_QUERY_CALLBACK_MSG, {kFirst, [](MainMessage& m) { m.Answer(u"tp.query.callback.response.msg"); }}},
        {WM_QV_SUBSCRIPT_CALLBACK, {kFirst, [](MainMessage& m) { m.Answer(u"tp.subscript.callback.refresh"); }}},
        {WM_QV_EMAIL_CALLBACK, {kFirst, [](MainMessage& m) { m.Answer(u"tp.email.callback.response"); }}},
        {WM_QV_W1801_CALLBACK, {kFirst, [](MainMessage& m) { m.Answer(u"tp.maindlg.W1801.callback.response"); }}},
        {WM_QV_OTHER_CALLBACK,
         {kFirst, [](MainMessage& m) { m.HandOnResult(u"tp.other.callback.ok"); }}},
        {WM_QV_CALLBACK_OBJECT,
         {kFirst, [](MainMessage& m) { m.HandOnResult(u"tp.callback.ok"); }}},
        // The product tree, the symbols and the portfolio.
        {WM_SHELL_RELOAD_TREE_OVER_TCP, {kFirst, [](MainMessage& m) { m.dlg.ReloadTreeOverTcp(m); }}},
        {WM_QV_TREE_RELOAD_RESULT, {kFirst, [](MainMessage& m) {
                                        // Without a main handler there is no pending reload to
                                        // complete, and the result is dropped.
                                        if (m.dlg.m_pMainHandler)
                                            m.dlg.m_pMainHandler->CompletePendingReload(m.wParam != 0);
                                    }}},
        {WM_QV_PRODUCT_RELOAD, {kFirst, [](MainMessage& m) {
                                    // The user is asked first. The modules get the message
                                    // afterwards in either case, also when the user declined.
                                    m.dlg.OnProductReloadRequest();
                                    m.result = m.PassOn();
                                }}},
        {WM_QV_SYMBOL_SELECTED,
         {kFirst,
          [](MainMessage& m) { m.dlg.OnSymbolSelected(Pointer<const char16_t>(m.wParam), m.wParam, m.lParam); }}},
        {WM_QV_GET_PORTFOLIO, {kFirst, [](MainMessage& m) { StartPortfolioRequest(false, Take<CString>(m.wParam)); }}},
        {WM_QV_SET_PORTFOLIO, {kFirst, [](MainMessage& m) { StartPortfolioRequest(true, Take<CString>(m.wParam)); }}},
        // The connections and the software clock.
        {WM_QV_AI_SERVER_STATE, {kFirst, [](MainMessage& m) {
                                     checkconnect::_checkConnect& check = checkconnect::GetCheckConnect();
                                     NoteAddressServerState(check.ai, check.ai_ok, m.wParam, m.lParam);
                                 }}},
        {WM_QV_FIFTH_SERVER_STATE, {kFirst, [](MainMessage& m) {
                                        checkconnect::_checkConnect& check = checkconnect::GetCheckConnect();
                                        NoteAddressServerState(check.hwz, check.hwz_ok, m.wParam, m.lParam);
                                    }}},
        {WM_QV_QUOTE_SERVER_STATE, {kFirst, [](MainMessage& m) { NoteQuoteServerState(m.wParam, m.lParam); }}},
        {WM_QV_TRADE_SERVER_STATE, {kFirst, [](MainMessage& m) { m.dlg.NoteTradeServerState(m.wParam, m.lParam); }}},
        {WM_QV_SET_CLOCK, {kFirst, [](MainMessage& m) {
                               // The text is borrowed from the sender, so this message must be
                               // sent and not posted; the same holds for the clock value written
                               // in the next row.
                               if (const auto* text = Pointer<const CString>(m.wParam)) shell::SetSoftwareClock(*text);
                           }}},
        {WM_QV_READ_CLOCK, {kFirst, [](MainMessage& m) {
                                if (auto* value = Pointer<int64_t>(m.wParam)) *value = shell::ReadSoftwareClock();
                            }}},
        // Restarting and the member centre.
        {WM_QV_SET_RESTART, {kFirst, [](MainMessage&) {
                                 if (IMainWindowRequests* requests = Requests()) requests->SetRestart(TRUE);
                             }}},
        {WM_QV_RESTART, {kFirst, [](MainMessage& m) { m.dlg.Restart(); }}},
        {WM_QV_ERROR_RESTART, {kFirst, [](MainMessage& m) { m.dlg.OnErrorRestart(); }}},
        {WM_QV_MEMBER_CENTER, {kFirst, [](MainMessage& m) { m.dlg.ShowMemberCenter(); }}},
        // Dialogs, pages and message boxes.
        {WM_QV_RUN_MODAL, {kFirst, [](MainMessage& m) {
                               // DoModal returns when the dialog has been closed, so the payload
                               // must not be freed before this line. A null dialog is skipped.
                               if (auto* dialog = Pointer<CDlgBase>(m.wParam)) dialog->DoModal();
                               FreeMainWindowPayload(m.message, m.wParam, m.lParam);
                           }}},
        {WM_QV_REFRESH_DIALOGS, {kFirst, [](MainMessage& m) {
                                     // The open dialogs are refreshed before the modules get the
                                     // message, and their answer becomes the row's result.
                                     if (DuiSystem* system = DuiSystem::GetInstancePointer())
                                         system->RefreshAllDuiDialogs();
                                     m.result = m.PassOn();
                                 }}},
        {WM_QV_DROP_PAGE, {kFirst, [](MainMessage& m) { DropPage(m.wParam, m.lParam); }}},
        {WM_QV_OPEN_RANKING, {kFirst, [](MainMessage& m) {
                                  if (auto* handler = Pointer<CDuiHandler>(m.wParam))
                                      handler->DeliverDuiMessage(0, u"marketdynamics.open.ranking", DUI_MSG_NOTICE, 0,
                                                                 m.lParam);
                              }}},
        {WM_QV_MESSAGE_BOX, {kFirst, [](MainMessage& m) { m.result = ShowMessageBox(m.lParam); }}},
        {WM_QV_ERROR_BOX, {kFirst, [](MainMessage& m) { ShowErrorBox(m.wParam, m.lParam); }}},
        // Relays to other windows.
        {WM_QV_RELAY_TO_WINDOW, {kFirst, [](MainMessage& m) { RelayTo(m.lParam, WM_QV_RELAYED_VALUE, m.wParam); }}},
        {WM_QV_RELAY_TO_APP_WINDOW,
         {kFirst, [](MainMessage&) { ::PostMessage(AppMainWindow(), WM_QV_APP_WINDOW_NOTICE, 0, 0); }}},
        {WM_QV_RELAY_INVENTORY_REPLY,
         {kFirst, [](MainMessage& m) { RelayTo(m.lParam, WM_QV_INVENTORY_REPLY, m.wParam); }}},

        // The views and the news.
        {WM_QV_NOTIFY_VIEWS, {kAfter, [](MainMessage& m) { m.dlg.BroadcastMessage(WM_QV_VIEW_NOTICE, m.wParam, 1); }}},
        {WM_QV_OPEN_NEWS, {kAfter, [](MainMessage& m) { m.dlg.OpenNews(m.wParam, m.lParam); }}},
        // Taken so that no shell dialog sees it.
        {WM_QV_SWALLOWED, {kAfter, [](MainMessage&) {}}},
        // The order bar, the embedded order and the layout.
        {WM_QV_ORDER_REQUEST,
         {kAfter, [](MainMessage& m) { m.dlg.OnOrderRequest(Pointer<QVOrderRequest>(m.wParam), m.lParam); }}},
        {WM_QV_ORDER_BAR_CLOSE, {kAfter, [](MainMessage& m) { m.dlg.CloseOrderBar(); }}},
        {WM_QV_ORDER_BAR_SHOW, {kAfter, [](MainMessage& m) { m.dlg.ShowOrderBar(); }}},
        {WM_QV_EMBEDDED_ORDER_ENTER, {kAfter, [](MainMessage& m) { m.dlg.EnterEmbeddedOrder(); }}},
        {WM_QV_EMBEDDED_ORDER_LEAVE, {kAfter, [](MainMessage& m) { m.dlg.LeaveEmbeddedOrder(); }}},
        {WM_QV_ORDER_RECORD_DROP,
         {kAfter, [](MainMessage& m) { FreeMainWindowPayload(m.message, m.wParam, m.lParam); }}},
        {WM_QV_LAYOUT_WITHOUT_ORDER, {kAfter, [](MainMessage& m) { m.dlg.SetFullLayoutPosition(false); }}},
        {WM_QV_LAYOUT_WITH_ORDER, {kAfter, [](MainMessage& m) { m.dlg.SetFullLayoutPosition(true); }}},
        // The product reload and the notice box.
        {WM_QV_PRODUCT_RELOAD_DONE, {kAfter, [](MainMessage& m) { m.dlg.OnProductReloadDone(m.wParam, m.lParam); }}},
        {WM_QV_NOTICE_BOX, {kAfter, [](MainMessage& m) { ShowNoticeBox(m.wParam, m.lParam); }}},
        // The symbols, their quote details, prices and tick tables.
        {WM_QV_SYMBOL_TITLE, {kAfter, [](MainMessage& m) { m.dlg.ShowSymbolTitle(m.wParam, m.lParam); }}},
        {WM_QV_SET_SYMBOL_CONTROL,
         {kAfter, [](MainMessage& m) { g_quoteSymbolControl = Pointer<CControlBase>(m.wParam); }}},
        {WM_QV_SET_SYMBOL_TITLE_CONTROL,
         {kAfter, [](MainMessage& m) { g_symbolTitleControl = Pointer<CControlBase>(m.wParam); }}},
        {WM_QV_STOCK_DETAIL, {kAfter, [](MainMessage& m) { m.dlg.OpenQuoteDetail(u"S", m.wParam, m.lParam); }}},
        {WM_QV_FUTURES_DETAIL, {kAfter, [](MainMessage& m) { m.dlg.OpenQuoteDetail(u"F", m.wParam, m.lParam); }}},
        {WM_QV_PRICE_STEP_UP, {kAfter, [](MainMessage& m) { StepPrice(m.wParam, m.lParam, 1); }}},
        {WM_QV_PRICE_STEP_DOWN, {kAfter, [](MainMessage& m) { StepPrice(m.wParam, m.lParam, 0); }}},
        {WM_QV_JUMP_POINT_LIST, {kAfter, [](MainMessage& m) { SendJumpPoints(m.wParam, m.lParam); }}},
        // The plug-in modules' search and stock profiles, and the trade queries.
        {WM_QV_FUZZY_SEARCH_MODE_1, {kAfter, [](MainMessage& m) { FuzzySearch(m.wParam, m.lParam, 1); }}},
        {WM_QV_FUZZY_SEARCH_MODE_3, {kAfter, [](MainMessage& m) { FuzzySearch(m.wParam, m.lParam, 3); }}},
        {WM_QV_STOCK_PROFILE, {kAfter, [](MainMessage&) { ShareStockProfile(); }}},
        {WM_QV_TRADE_QUERY, {kAfter, [](MainMessage& m) { m.dlg.OpenTradeQuery(m.lParam); }}},
    });
    // With a row for each message that every plug-in view gets as it came.
    static constexpr auto kMainRows = platform::SortedMessageTable(
        platform::WithRowsFor(kRows, WM_QV_VIEW_BROADCASTS,
                              {kAfter, [](MainMessage& m) { m.dlg.BroadcastMessage(m.message, m.wParam, m.lParam); }}));
    // Gives null for a message without a row, which is why both callers test the row before they
    // read its turn.
    return platform::FindMessageHandler(kMainRows, message);
}

// ---- Rows that belong to the window

void CQVMainDlg::ReloadTreeOverTcp(const MainMessage& m) {
    // With a main handler, lParam goes on to it and is not freed here. Without one nobody would
    // take the payload, so it is freed at once.
    if (m_pMainHandler) {
        m_pMainHandler->DeliverDuiMessage(0, u"Reconnect.TCPZRNGetAATree", DUI_MSG_NOTICE, 0, m.lParam);
    } else {
        FreeMainWindowPayload(m.message, m.wParam, m.lParam);
    }
}

void CQVMainDlg::Restart() {
    // The order matters: posted messages are handled in turn, so the restart mark is set before
    // the close command is carried out.
    PostMessage(WM_QV_SET_RESTART, 0, 0);
    PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CQVMainDlg::OnErrorRestart() {
    const int answer = DuiSystem::ShowDuiDialog(u"dlg_ErrMsgBox", nullptr, CString(), TRUE, 999, nullptr);
    // Runs for both answers, because the login stage and the billboard dialog must be gone before
    // the program restarts or this dialog ends.
    if (IMainWindowRequests* requests = Requests()) {
        requests->AbortLoginStage();
        requests->CloseBillboardDialog();
    }
    // The answer 1 restarts the program; any other answer ends this dialog with the value 7.
    if (answer == 1) {
        Restart();
        return;
    }
    PostMessage(DUI_WM_END_DIALOG, 7, 0);
}

void CQVMainDlg::CloseOrderBar() {
    g_orderBarOpen = false;
    ToggleOrderBar(FALSE, nullptr);
}

void CQVMainDlg::EnterEmbeddedOrder() {
    // Counts how many embedded orders are open. Two enters and one leave give 1, so the window
    // stays in embedded mode and the handler stays busy until the second leave.
    ++m_nEmbeddedOrderCount;
    m_bEmbeddedOrder = true;
    if (m_pMainHandler) m_pMainHandler->SetBusy(true);
}

void CQVMainDlg::LeaveEmbeddedOrder() {
    // A leave without a matching enter keeps the count at 0 instead of making it negative, and
    // still clears the flag and the busy state.
    if (m_nEmbeddedOrderCount > 0) --m_nEmbeddedOrderCount;
    if (m_nEmbeddedOrderCount > 0) return;
    m_bEmbeddedOrder = false;
    if (m_pMainHandler) m_pMainHandler->SetBusy(false);
}

void CQVMainDlg::ShowSymbolTitle(WPARAM wParam, LPARAM lParam) {
    if (CControlBaseFont* title = AsFont(g_symbolTitleControl.Get())) {
        title->SetTitleAndRedraw(CString(Pointer<const char16_t>(wParam)));
    }
    // Posted even when no title control is set, so the change is reported whether or not there is
    // a title to update.
    PostMessage(WM_QV_SYMBOL_CHANGED, wParam, lParam);
}

void CQVMainDlg::OpenQuoteDetail(const CString& strMarket, WPARAM owner, LPARAM symbol) {
    // Has to be stored before the call, since ShowQuoteDetail reads the owner from this member and
    // not from a parameter.
    m_quoteDetailOwner = owner;
    ShowQuoteDetail(strMarket, symbol);
}

void CQVMainDlg::BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    IHostedViews* hosted = AppService<IHostedViews>();
    if (!hosted) return;
    for (CWnd* view : hosted->Views()) {
        // Posted, so a slow view does not hold up the window. Views without a window are skipped.
        // The same two values go to all the others, so a payload that one receiver would free must
        // not be sent this way.
        if (view && view->GetSafeHwnd()) ::PostMessage(view->GetSafeHwnd(), message, wParam, lParam);
    }
}

void CQVMainDlg::ShowMemberCenter() {
    // Leaving the member centre in another way changes nothing. After OK the two messages go out
    // in the same order as in Restart, but to the application's main window instead of this one.
    if (RunMemberCenter() != IDOK) return;
    // A new membership holds everywhere only after a restart.
    ::PostMessage(AppMainWindow(), WM_QV_SET_RESTART, 0, 0);
    ::PostMessage(AppMainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CQVMainDlg::ShowQuoteDetail(const CString& strMarket, LPARAM symbol) {
    const auto* text = reinterpret_cast<LPCWSTR>(symbol);
    shell::RunQuoteDetail(reinterpret_cast<CControlBase*>(m_quoteDetailOwner), strMarket,
                          text ? CString(text) : CString());
}

// ---- Rows with more to do ----------------------------------------------------------------------------

void CQVMainDlg::OnSymbolSelected(LPCWSTR symbol, WPARAM wParam, LPARAM lParam) {
    // The control is optional. When it is set, it gets the symbol and the focus, and then the
    // handler of its dialog is told, so that handler already finds the new title in place.
    if (CControlBase* control = g_quoteSymbolControl.Get()) {
        if (CControlBaseFont* font = AsFont(control)) font->SetTitleAndRedraw(symbol ? CString(symbol) : CString());
        control->SetControlFocus(TRUE);
        CDlgBase* dialog = control->GetParentDialog(TRUE);
        if (CDuiHandler* handler = dialog ? dialog->GetDuiHandler() : nullptr) handler->OnSymbolSelected();
    }
    PostMessage(WM_QV_SYMBOL_CHANGED, wParam, lParam);
    DuiSystem* system = DuiSystem::GetInstancePointer();
    // A quote detail that is still open is ended with the value 2, after the change has been
    // posted.
    if (CDlgBase* detail = system ? system->GetDuiDialogByKeyword(u"dlg_quotesdetail") : nullptr) {
        if (detail->GetSafeHwnd()) detail->PostMessage(DUI_WM_END_DIALOG, 2, 0);
    }
}

void CQVMainDlg::OnProductReloadRequest() {
    const int answer = ShowDuiMessageBox(u"是否要重新下載報價商品檔?\n按下[確定]會短暫斷線\n花費數秒鐘進行商品重載。",
                                         u"訊息", MB_OKCANCEL | MB_ICONQUESTION);
    // Only a reload the user confirmed fetches every tree again and is reported as asked for.
    if (answer != 1) return;
    // Set before the reload starts, because OnProductReloadDone shows its success box only when it
    // finds this mark.
    if (IMainWindowRequests* requests = Requests()) requests->SetProductReloadRequested(true);
    SetAATreeTimestamp(u"00000000000000");
    WriteModuleLog(u'M', u"使用者按下「重載商品資訊」");
    // The callback may run long after this method has returned, so it captures nothing and asks
    // for the service again; the service may be gone by then, hence the test.
    auto done = std::make_unique<ProductReloadCallback>([](bool ok) {
        WarnProductDataIncomplete(ok, [] {
            if (IMainWindowRequests* current = Requests()) current->SetProductReloadRequested(false);
        });
    });
    ReloadProductTree(m_hWnd, std::move(done));
}

void CQVMainDlg::OnProductReloadDone(WPARAM wParam, LPARAM lParam) {
    IMainWindowRequests* requests = Requests();
    // A reload that the user did not ask for skips the box and the log line, but the views are
    // told in both cases.
    if (requests && requests->IsProductReloadRequested()) {
        // Cleared before the box opens, so another "done" message that arrives while the box is
        // showing does not open a second one.
        requests->SetProductReloadRequested(false);
        SYSTEMTIME now{};
        GetLocalTime(&now);
        CString stamp;
        stamp.Format(u"[%04d/%02d/%02d] %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                     now.wSecond);
        CString text;
        text.Format(u"%s\n\n商品重載完成!", stamp);
        ShowDuiMessageBox(text, u"訊息通知", 0);
        WriteModuleLog(u'M', u"商品重載成功!");
    }
    BroadcastMessage(WM_QV_RELOAD_DONE_TO_VIEWS, wParam, lParam);
}

void CQVMainDlg::OpenNews(WPARAM wParam, LPARAM lParam) {
    DuiSystem* system = DuiSystem::Instance();
    if (CDlgBase* open = system->GetDuiDialogByName(u"dlg_news")) {
        // Asked again while it is open: it comes to the front instead of staying behind.
        if (open->GetSafeHwnd()) {
            open->ShowWindow(SW_SHOWNORMAL);
            open->SetForegroundWindow();
        }
    } else {
        // The shell's own news handler fills it (list and article); it lives as long as the window.
        DuiSystem::ShowDuiDialog(u"dlg_news", this, CString(), FALSE, 999, &AttachNewsHandler);
    }
    // Looked up again because the dialog may have been made just above. From here on a missing
    // step (dialog, body control, native window) simply ends the method without a message.
    CDlgBase* news = system->GetDuiDialogByName(u"dlg_news");
    auto* body = news ? dynamic_cast<CDuiNativeWnd*>(news->GetControl(CString(u"view_newsbody"))) : nullptr;
    CWnd* view = body ? body->GetNativeWnd() : nullptr;
    // The message goes to the native view inside the dialog and not to this window, so the table's
    // row of the same number does not run for it.
    if (view && view->GetSafeHwnd()) ::PostMessage(view->GetSafeHwnd(), WM_QV_PATCH_NOTE_ADD, wParam, lParam);
}

void CQVMainDlg::OpenTradeQuery(LPARAM kind) {
    // The index is the value of `kind`, and the same number is sent to the handlers at the end, so
    // the order of the rows is part of the meaning.
    static const struct {
        const char16_t* name;
        const char16_t* xml;
    } kWindows[] = {
        {u"Win_stock_trade_query", u"win_stock_trade_query"},
        {u"Win_fo_trade_query", u"win_fo_trade_query"},
        {u"Win_sub_trade_query", u"win_sub_trade_query"},
    };
    // Rejects values outside the three rows before they are used as an index.
    if (kind < 0 || kind > 2) return;
    DuiSystem* system = DuiSystem::Instance();
    CDlgBase* dialog = system->GetDuiDialogByName(kWindows[kind].name);
    if (!dialog) {
        const CString file = system->GetXmlFile(kWindows[kind].xml);
        dialog = DuiSystem::CreateDuiDialog(file, nullptr, kWindows[kind].name, FALSE, 0);
        if (!dialog) return;
    }
    dialog->ShowWindow(SW_SHOWNORMAL);
    dialog->SetFocus();
    // Sent last, when the dialog exists, so that the handler of a window made just now can receive
    // it too.
    Broadcast(u"TradeQuery.ChangeTable", static_cast<WPARAM>(kind), 0);
}

// ---- Connection status ---------------------------------------------------------------------------------

void CQVMainDlg::NoteTradeServerState(WPARAM wParam, LPARAM lParam) {
    checkconnect::_checkConnect& check = checkconnect::GetCheckConnect();
    // The parameters are the other way round than in the other server messages: the address comes
    // in wParam and the state in lParam.
    std::unique_ptr<CString> address = Take<CString>(wParam);
    const CString text = address ? *address : CString();
    const bool connected = lParam != 0;
    checkconnect::SetCheckFlag(check.trade_ok, connected ? 1 : 0);
    // The status bar gets the address as it came, because BuildTradeServerStatus shortens it
    // itself; a masked text would lose nothing there but is not needed.
    UpdateTradeServerStatus(text, connected);
    // Start 1 keeps the opening bracket that the module sends: "(ab.cd.ef.gh)" is recorded as
    // "(**.**.ef.gh)".
    check.trade = MaskAddressBeforeSecondDot(text, 1);
    PublishConnectionState();
}

void CQVMainDlg::UpdateTradeServerStatus(const CString& address, bool connected) {
    if (connected) {
        // The control "status.bk" is visible only while the connection is down. The trade queries
        // are told to update only when it is up.
        ShowIfPresent(GetControl(CString(u"status.bk")), FALSE);
        Broadcast(u"TradeQuery.Update", 0, 0);
    } else {
        ShowIfPresent(GetControl(CString(u"status.bk")), TRUE);
    }
    const CString label = CSingletonManager::Instance()->GetInstance<CConnectEnvironment>()->GetEnvironmentLabel();
    if (CControlBaseFont* status = AsFont(GetControl(CString(u"status.text")))) {
        status->SetTitleAndRedraw(BuildTradeServerStatus(address, connected, label));
    }
}

// ---- Order bar and layout --------------------------------------------------------------------------------

void CQVMainDlg::OnOrderRequest(QVOrderRequest* pRequest, LPARAM origin) {
    // The lite layout has no order bar, so the order window is created first and the request then
    // goes to the application's main window, which offers it to the modules.
    if (GetControl(CString(u"layout_lite"))) {
        DuiSystem* system = DuiSystem::Instance();
        DuiSystem::CreateDuiDialog(system->GetXmlFile(u"win_stock_order"), nullptr, u"Win_Stock_order", FALSE, 0);
        PostOrFree(AppMainWindow(), WM_QV_ORDER_TO_MODULE, reinterpret_cast<WPARAM>(pRequest), 0);
        return;
    }
    // While an order is embedded, the request goes to the modules without opening the bar, unless
    // its origin is 1. PostOrFree keeps the ownership clear on both early ways out: the request is
    // either posted or freed.
    if (m_bEmbeddedOrder && origin != 1) {
        PostOrFree(m_hWnd, WM_QV_ORDER_TO_MODULE, reinterpret_cast<WPARAM>(pRequest), 0);
        return;
    }
    g_orderBarOpen = true;
    ToggleOrderBar(TRUE, pRequest);
}

void CQVMainDlg::ToggleOrderBar(BOOL bShow, QVOrderRequest* pRequest) {
    if (bShow) {
        // The request itself may be null. The layout makes room for the bar only when the sixth
        // text of the request is filled.
        if (pRequest && !pRequest->texts[5].empty()) PostMessage(WM_QV_LAYOUT_WITH_ORDER, 0, 0);
        if (GetControl(CString(kOrderBar))) {
            // Posted messages keep their order: the layout moves first, then the bar appears, and
            // after that a module gets the request.
            PostMessage(WM_QV_ORDER_BAR_SHOW, 0, 0);
            PostOrFree(m_hWnd, WM_QV_ORDER_TO_MODULE, reinterpret_cast<WPARAM>(pRequest), 0);
        } else {
            // Without an order bar nobody takes the request.
            delete pRequest;
        }
        return;
    }
    // The button now offers to open the bar again; ShowOrderBar sets the opposite title and
    // picture. Both are changed even if the bar itself is missing.
    if (CControlBaseFont* button = AsFont(GetControl(CString(kOrderButton)))) {
        button->SetTitleAndRedraw(u"開啟下單");
        button->SetSkinAttribute(u"IDB_BT_OPENORDER", FALSE);
        button->UpdateControl(TRUE);
    }
    ShowIfPresent(GetControl(CString(kOrderBar)), FALSE);
}

void CQVMainDlg::ShowOrderBar() {
    // A bar that is already visible is not shown again, but the button below is set in both cases.
    if (CControlBase* bar = GetControl(CString(kOrderBar)); bar && !bar->GetVisible()) bar->ShowControl(TRUE);
    if (CControlBaseFont* button = AsFont(GetControl(CString(kOrderButton)))) {
        button->SetTitleAndRedraw(u"關閉下單");
        button->SetSkinAttribute(u"IDB_BT_CLOSEORDER", FALSE);
        button->UpdateControl(TRUE);
    }
}

// Sets the main layout's place, given in skin pixels. In full mode with the order bar the text is
// "3,75,-3,-176"; without the bar the last value is -33, which gives the layout 143 pixels more at
// the bottom. The lite layout is left alone, and the remaining modes start at 40 instead of 75.
void CQVMainDlg::SetFullLayoutPosition(bool withOrderBar) {
    CControlBase* layout = GetControl(CString(kLayoutFull));
    if (!layout || m_nDialogMode == kMainModeLite) return;
    const int top = m_nDialogMode == kMainModeFull ? 75 : 40;
    CString pos;
    pos.Format(u"3,%d,-3,%d", top, withOrderBar ? -176 : -33);
    layout->SetPos(pos);
    layout->RefreshPosition();
    layout->UpdateControl(TRUE);
}

// ---- Lite window, tray, display --------------------------------------------------------------------------

void CQVMainDlg::ExpandLiteWindow() {
    CRect rc;
    GetWindowRect(&rc);
    const int maxWidth = GetMaxSize().cx;
    // A window that already has its full width is left as it is, and so is its collapsed mark.
    if (rc.Width() >= maxWidth) return;
    MONITORINFO info{};
    // GetMonitorInfo fails unless the size is filled in first.
    info.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
    // One UI thread owns every window, so taking the foreground needs no input attaching.
    ShowWindow(SW_SHOWNORMAL);
    // The window keeps its height and lines up with the right edge of the work area: with a right
    // edge of 1920 and a width of 400 it starts at 1520.
    SetWindowPos(HWND_NOTOPMOST, info.rcWork.right - maxWidth, 0, maxWidth, rc.Height(), SWP_SHOWWINDOW);
    SetForegroundWindow();
    // From here on OnMouseMove and the tray no longer try to expand the window.
    SetLiteCollapsed(false);
    // These belong to the window frame and are found with GetBaseControl; the layout's own
    // controls below need GetControl.
    for (const char16_t* name : {u"button.close", u"button.max.lite", u"button.min", u"button.skin", u"title"}) {
        ShowIfPresent(GetBaseControl(CString(name)), TRUE);
    }
    ShowIfPresent(GetControl(CString(u"dlg.mode.btn")), TRUE);
    ShowIfPresent(GetControl(CString(u"layout_lite")), TRUE);
    ShowIfPresent(GetControl(CString(u"expand.lite.popup")), FALSE);
}

void CQVMainDlg::OnMouseMove(UINT nFlags, CPoint point) {
    // The dialog's own mouse tracking (leave and hover) is on from the first move.
    if (m_nDialogMode == kMainModeLite && GetBaseControl(CString(kLiteMaxButton)) && IsLiteCollapsed()) {
        CRect client;
        GetClientRect(&client);
        // The point is tested against the client area because a captured mouse also reports moves
        // outside the window.
        if (client.PtInRect(point)) ExpandLiteWindow();
    }
    CQVDlg::OnMouseMove(nFlags, point);
}

LRESULT CQVMainDlg::OnTrayNotify(WPARAM, LPARAM lParam) {
    // The tray icon puts the mouse message into lParam. A left click brings the window back: the
    // lite layout expands or is shown at its normal size, the others are maximised. Releasing the
    // right button saves the layout state.
    switch (static_cast<UINT>(lParam)) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (m_nDialogMode == kMainModeLite) {
                if (GetBaseControl(CString(kLiteMaxButton)) && IsLiteCollapsed()) {
                    ExpandLiteWindow();
                } else {
                    ShowWindow(SW_SHOWNORMAL);
                }
            } else {
                SetForegroundWindow();
                ShowWindow(SW_SHOWMAXIMIZED);
                UpdateWindow();
                BringWindowToTop();
            }
            break;
        case WM_RBUTTONUP:
            if (m_pMainHandler) m_pMainHandler->SaveLayoutState();
            break;
        default:
            break;
    }
    return 0;
}

void CQVMainDlg::OnDisplayChange() {
    // The base class adapts the dialog first; what follows only writes the size of the nearest
    // monitor to the log.
    CDlgBase::OnDisplayChange();
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
    CString line;
    line.Format(u"螢幕解析改變(%d x %d)", static_cast<int>(info.rcMonitor.right - info.rcMonitor.left),
                static_cast<int>(info.rcMonitor.bottom - info.rcMonitor.top));
    WriteModuleLog(u'M', line);
}

// ---- System bar ------------------------------------------------------------------------------------------

namespace {

// What the "more" menu needs to know of a text button that found no room; BuildMoreMenuXml turns
// each one into a menu item.
struct HiddenButton {
    CString title;
    CString name;
    CString action;
};

CString BuildMoreMenuXml(const std::vector<HiddenButton>& buttons) {
    CString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n";
    xml +=
        u"<menu title=\"Menu\" width=\"150\" item-height=\"25\" framesize=\"30\" left=\"30\" frame-width=\"0\" "
        u"img-popuparrow=\"skin:IDB_ICON_ARROW\" >\n";
    for (const HiddenButton& button : buttons) {
        CString item;
        // Three forms of item: without an action it is marked with taskmsg, an action that starts
        // with "menu:" opens a submenu, and another action is copied as it is. For "menu:abc",
        // Mid(5) drops the five characters of the prefix and the submenu is "abc".
        if (button.action.IsEmpty()) {
            item.Format(u"<menuitem name=\"%s\" title=\"%s\" taskmsg=\"1\" />\n", button.name, button.title);
        } else if (button.action.Left(5) == u"menu:") {
            item.Format(u"<menuitem name=\"%s\" title=\"%s\" >\n", button.name, button.title);
            CString sub;
            sub.Format(u"<menuitem menu=\"%s\" />\n", button.action.Mid(5));
            item += sub + u"</menuitem>\n";
        } else {
            item.Format(u"<menuitem name=\"%s\" title=\"%s\" action=\"%s\" />\n", button.name, button.title,
                        button.action);
        }
        xml += item;
    }
    xml += u"</menu>\n";
    return xml;
}

bool IsTag(CControlBase* control, const char16_t* tag) { return CString(control->GetClassName()) == tag; }

}  // namespace

void CQVMainDlg::RemoveUnlinkedSystemBarButtons() {
    auto* panel = dynamic_cast<CDuiPanel*>(GetControl(CString(kSystemBar)));
    if (!panel) return;
    static const struct {
        const char16_t* button;
        const char16_t* link;
    } kLinkedButtons[] = {
        {u"systembar_help", shell::kHelpLink},
        {u"systembar_youtube", shell::kVideoLink},
    };
    for (const auto& linked : kLinkedButtons) {
        // A button stays only if its link has an address; one without would do nothing when
        // pressed.
        if (!shell::LinkAddress(linked.link).IsEmpty()) continue;
        if (CControlBase* button = panel->GetControl(CString(linked.button))) panel->RemoveControl(button);
    }
}

// Shows the buttons that fit and moves the others into a menu behind a "more" button. It runs
// after the window is set up and again on each change of size, so it works out the whole state
// anew each time.
void CQVMainDlg::LayoutSystemBar() {
    auto* panel = dynamic_cast<CDuiPanel*>(GetControl(CString(kSystemBar)));
    if (!panel) return;
    CControlBase* more = m_pMoreButton.Get();
    if (!more && !m_bMoreButtonTried) {
        // Set before the attempt, so a panel that cannot make a text button is asked once and not
        // on every change of size.
        m_bMoreButtonTried = true;
        if (std::unique_ptr<CControlBase> created = panel->CreateControl(u"textbtn")) {
            created->SetAttribute(u"name", kMoreButton, TRUE);
            created->SetAttribute(u"title", u"更多", TRUE);
            // Stands in for the case that the bar has no text button to copy colours from;
            // otherwise the call below replaces it.
            created->SetAttribute(u"crtext", u"A3AEB2", TRUE);
            // It is one of the bar's buttons: it writes in their colours (the grey above, on the light
            // bar of the lite layout, would read as a button that cannot be pressed).
            TakeTextButtonColours(*created, panel);
            created->SetAttribute(u"font", u"big-16", TRUE);
            created->SetAttribute(u"show", u"0", TRUE);
            // Its title stands level with its neighbours' titles (they are centred in their height).
            created->SetAttribute(u"align", u"center", TRUE);
            created->SetAttribute(u"valign", u"middle", TRUE);
            // The panel owns the button from here on; the member just refers to it for later
            // layouts.
            more = panel->AddControl(std::move(created));
            m_pMoreButton = more;
        }
    }
    // The room kept for the "more" button, in skin pixels; the buttons' rectangles are in the display's
    // pixels, so it is compared scaled by the display's DPI.
    const int skinMargin = m_nDialogMode == kMainModeSingleLine ? 50 : 45;
    int margin = skinMargin;
    // At 192 DPI, for example, the 45 pixels become 90.
    ScaleByDpi(margin);
    const CRect panelRect = panel->GetRect();
    const int right = panelRect.right;
    // The last candidate is the last child before the "more" button.
    CControlBase* lastCandidate = nullptr;
    for (const auto& child : panel->GetControls()) {
        // Without a "more" button the loop runs to the end, and the last child of the bar is the
        // candidate.
        if (child.get() == more) break;
        lastCandidate = child.get();
    }
    bool overflow = false;
    int largestRight = panelRect.left;
    std::vector<HiddenButton> hidden;
    for (const auto& owned : panel->GetControls()) {
        CControlBase* child = owned.get();
        if (child == more) continue;
        const bool text = IsTag(child, u"textbtn");
        if (!text && !IsTag(child, u"imgbtn")) continue;
        const CRect rc = child->GetRect();
        // The room for "more" is kept free in this test for every button. With a right edge of
        // 1000 and a margin of 45, a button that ends at 950 fits (995), while one that ends at
        // 960 does not (1005).
        if (rc.right + margin <= right) {
            child->ShowControl(TRUE);
            largestRight = std::max(largestRight, static_cast<int>(rc.right));
            continue;
        }
        // The last button may use the reserved room as long as nothing before it was hidden,
        // because then no "more" button is needed: the one that ends at 960 is shown after all.
        if (child == lastCandidate && !overflow && rc.right < right) {
            child->ShowControl(TRUE);
            continue;
        }
        child->ShowControl(FALSE);
        overflow = true;
        // Only text buttons get a menu item. A hidden picture button still counts as overflow.
        if (text) {
            HiddenButton button;
            if (CControlBaseFont* font = AsFont(child)) button.title = font->GetTitle();
            button.name = child->GetName();
            button.action = child->GetAction();
            if (button.name == u"systembar_youtube" && button.title.IsEmpty()) button.title = u"岩鷺兄弟教你用";
            hidden.push_back(button);
        }
    }
    // Emptied before the early return, so no menu of an earlier, narrower layout is left behind.
    m_strSystemBarMenu.Empty();
    if (!overflow) {
        if (more) more->ShowControl(FALSE);
        return;
    }
    if (more) {
        // Its "pos" is in skin pixels, which the position rules scale by the display's DPI again.
        int dpiX = 96, dpiY = 96;
        GetDpi(dpiX, dpiY);
        int gap = 5;
        ScaleByDpi(gap);
        // Back from display to skin pixels: at 192 DPI, with the panel at 0 and the last visible
        // button ending at 800, the gap is 10 and x is 810 * 96 / 192 = 405. With a margin of 45
        // the position is "405,0,450,-0". If no button fits, largestRight is still the panel's
        // left edge.
        const int x = MulDiv(largestRight + gap - panelRect.left, 96, dpiX);
        const bool compact = m_nDialogMode == kMainModeSingleLine || m_nDialogMode == kMainModeLite;
        more->SetAttribute(u"font", compact ? u"big-16" : u"big-18", FALSE);
        // The button takes the bar's whole height, like its neighbours' centres (the full layout's
        // 25-pixel button would stand above them).
        CString pos;
        pos.Format(u"%d,0,%d,-0", x, x + skinMargin);
        more->SetPos(pos);
        more->RefreshPosition();
        more->ShowControl(TRUE);
    }
    m_strSystemBarMenu = BuildMoreMenuXml(hidden);
    // The panel's handler receives the menu's XML through SetName, so the text given here is the
    // menu itself.
    if (CDuiHandler* handler = panel->GetDuiHandler()) handler->SetName(m_strSystemBarMenu);
}

// ---- Process-wide values -----------------------------------------------------------------------------

namespace shell {

bool IsOrderBarOpen() { return g_orderBarOpen; }
void SetOrderBarOpen(bool open) { g_orderBarOpen = open; }

CControlBase* QuoteSymbolControl() { return g_quoteSymbolControl.Get(); }
CControlBase* SymbolTitleControl() { return g_symbolTitleControl.Get(); }

// Leaves the recorded window handles and the hook mark alone: the hook stays registered in the
// process, and adding it again would free a payload twice.
void ResetMainWindowStateForTesting() {
    g_orderBarOpen = false;
    g_quoteSymbolControl.Reset();
    g_symbolTitleControl.Reset();
    SetCurrentMainDlgWindow(nullptr);
}

}  // namespace shell
