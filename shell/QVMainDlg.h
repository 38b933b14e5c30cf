// CQVMainDlg: the program's main window once the customer is logged in, a CQVDlg built on one of three
// skins, one per layout mode (0 full "dlg_main", 1 single line "dlg_main_single_line", 2 lite
// "dlg_main_lite"). Its modal loop is the program's main loop (shell/MainWindowStage.h), which builds it
// again whenever the user picks another layout mode.
//
// Besides hosting the plug-in modules' views it is the mailbox of the program (shell/MainMessages.h):
// its window procedure looks a private message up in one table; a row runs before the plug-in modules
// see the message (and may pass it on to them) or after both modules passed it. A message without a
// row goes to the quote module, the trading module and the shell dialogs' chain. Heap payloads of its
// messages are freed on every path, also when the window closed before they were dispatched (a
// discard hook of the window core frees them).
//
// It also keeps the status texts of the service connections, the order bar, the lite window that
// collapses to the screen's edge, the system bar's "more" menu, and starts the software clock
// (shell/SoftwareClock.h) that sends it the time.
#pragma once

#include <memory>

#include "dui/core/DuiObjectRef.h"
#include "platform/String.h"
#include "shell/MainMessages.h"
#include "shell/MainWindowHandler.h"
#include "shell/QVDlg.h"

class CControlBase;

// Layout modes of the main window and the requested mode that means "close for good".
constexpr int kMainModeFull = 0;
constexpr int kMainModeSingleLine = 1;
constexpr int kMainModeLite = 2;
constexpr int kMainModeNone = 3;

class CQVMainDlg : public CQVDlg {
public:
    CQVMainDlg();
    // When the window closes for good (requested mode 3) the modules are finished: QVDlg_Finish, then
    // Ordrix_Finish when the trading module is loaded. A rebuild finishes nothing.
    ~CQVMainDlg() override;

    // The handler the window hands its handler's messages to (the main-window stage binds it); the
    // runtime owns it.
    void SetMainHandler(CMainWindowHandler* pHandler) { m_pMainHandler = pHandler; }
    // Replaces the hidden notification window and creates the window (modeless), once the runtime lists
    // it and its handler is set. FALSE when the window could not be created.
    BOOL CreateMainWindow();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Posts the message to every hosted plug-in view (null entries skipped).
    void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the member centre; when it ends with 1 the program restarts.
    void ShowMemberCenter();
    // The quote detail of a symbol (lParam a wide string; "F" the futures and options layout, any other
    // market the stocks') beside the control of the last 1537 or 1542.
    void ShowQuoteDetail(const CString& strMarket, LPARAM symbol);
    // Shows the order bar for the request (which goes on to the modules with 1233) or hides it.
    void ToggleOrderBar(BOOL bShow, QVOrderRequest* pRequest);
    // Opens the collapsed lite window at the right edge of the screen.
    void ExpandLiteWindow();

    // ---- What the main-window loop sets and reads ----
    int m_nDialogMode = kMainModeFull;
    int m_nRequestedMode = kMainModeNone;
    bool m_bRebuild = false;
    CString m_strSkinName = u"dlg_main";

    // Null once the runtime has deleted the handler.
    CMainWindowHandler* GetMainHandler() const { return m_pMainHandler.Get(); }
    bool IsEmbeddedOrder() const { return m_bEmbeddedOrder; }
    int GetEmbeddedOrderCount() const { return m_nEmbeddedOrderCount; }
    WPARAM GetQuoteDetailOwner() const { return m_quoteDetailOwner; }
    CControlBase* GetMoreButton() const { return m_pMoreButton.Get(); }

    // The menu XML of the system bar's hidden buttons (empty without overflow); public for the tests.
    const CString& GetSystemBarMenuXml() const { return m_strSystemBarMenu; }
    // Lays the system bar out again (after every size change).
    void LayoutSystemBar();
    // The system bar's link buttons (使用說明, 教學影片) whose address is not set are taken out of the
    // bar: a button that would open nothing is not shown.
    void RemoveUnlinkedSystemBarButtons();

protected:
    void OnMouseMove(UINT nFlags, CPoint point) override;
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OnDisplayChange();

private:
    // A message as a row of the window's table reads it; a row that answers other than 1 sets `result`.
    struct MainMessage {
        CQVMainDlg& dlg;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result = 1;
        // Passes the message on to the modules and the chain after them (DefaultChain); its answer.
        LRESULT PassOn() const { return dlg.DefaultChain(message, wParam, lParam); }
        // An answer to a request of the web pages or the service: every handler reads it under the
        // request's name, then the window frees it.
        void Answer(const char16_t* name) const;
        // A module's result object: the handlers borrow it under `okName`; a null one is a failed request.
        void HandOnResult(const char16_t* okName) const;
    };
    // When a row runs: before the plug-in modules see the message (they see it only when the row passes
    // it on), or after both modules passed it (the shell dialogs' chain then never sees it).
    enum class RowTurn { kBeforeModules, kAfterModules };
    struct MainRow {
        RowTurn turn;
        void (*run)(MainMessage& m);
    };
    // The row of the message; null without one.
    static const MainRow* FindMainRow(UINT message);
    LRESULT RunRow(const MainRow& row, UINT message, WPARAM wParam, LPARAM lParam);
    // Rows of the table that do more than one thing: the product tree asked for over the message
    // channel, a restart (also after an error), the order bar closed (1232), the embedded order entered
    // and left (1241, 1242), the symbol's title (1534), the quote detail of a market beside the control
    // that asked (1537, 1542).
    void ReloadTreeOverTcp(const MainMessage& m);
    void Restart();
    void OnErrorRestart();
    void CloseOrderBar();
    void EnterEmbeddedOrder();
    void LeaveEmbeddedOrder();
    void ShowSymbolTitle(WPARAM wParam, LPARAM lParam);
    void OpenQuoteDetail(const CString& strMarket, WPARAM owner, LPARAM symbol);
    // QVDlg_DefWindowProc, Ordrix_DefWindowProc, the message's row that comes after them, then
    // CQVDlg::DefWindowProc.
    LRESULT DefaultChain(UINT message, WPARAM wParam, LPARAM lParam);
    // The trade server's state (1525): its address text (the window owns it) and whether it is connected.
    void NoteTradeServerState(WPARAM wParam, LPARAM lParam);
    void UpdateTradeServerStatus(const CString& address, bool connected);
    // Order bar and layout rows (1231, 1232, 1260, 1271, 1272).
    void OnOrderRequest(QVOrderRequest* pRequest, LPARAM origin);
    void ShowOrderBar();
    void SetFullLayoutPosition(bool withOrderBar);
    void OpenTradeQuery(LPARAM kind);
    void OpenNews(WPARAM wParam, LPARAM lParam);
    void OnSymbolSelected(LPCWSTR symbol, WPARAM wParam, LPARAM lParam);
    void OnProductReloadRequest();
    void OnProductReloadDone(WPARAM wParam, LPARAM lParam);
    // Broadcasts a DUI message by name to every handler (id 0, message 0).
    static void Broadcast(const CString& name, WPARAM wParam, LPARAM lParam);
    // The window is going: the clock and the workers no longer reach it.
    void ForgetWindow();

    DuiObjectRef<CMainWindowHandler> m_pMainHandler;  // the runtime owns it
    WPARAM m_quoteDetailOwner = 0;
    bool m_bEmbeddedOrder = false;
    int m_nEmbeddedOrderCount = 0;
    DuiObjectRef<CControlBase> m_pMoreButton;
    bool m_bMoreButtonTried = false;  // the "more" button is made once per window
    CString m_strSystemBarMenu;
};

namespace shell {

// The order-bar-open flag of the program.
bool IsOrderBarOpen();
void SetOrderBarOpen(bool open);

// The controls a plug-in module registers with 1535 and 1536 (checked references: null once gone).
CControlBase* QuoteSymbolControl();
CControlBase* SymbolTitleControl();

// For tests: forgets the process-wide values of the main window.
void ResetMainWindowStateForTesting();

// A server address as the status texts show it: every character from `start` on that comes before the
// second "." and is not a "." becomes "*"; a text whose bracket opens just before `start` keeps the
// bracket that closes it.
CString MaskAddressBeforeSecondDot(const CString& text, int start);
// The trade server's part of the status bar: "(" + the text after its second "." up to the first ":" +
// ")", the text's own enclosing brackets left out (a host name without dots shows whole, once bracketed).
CString TradeServerAddressPart(const CString& text);
// The status bar's trade-server text: the environment label (when not empty, the three parts coloured),
// the connection state and the address part.
CString BuildTradeServerStatus(const CString& address, bool connected, const CString& environmentLabel);

}  // namespace shell
