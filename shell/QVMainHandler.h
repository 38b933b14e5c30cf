// CQVMainHandler: the handler of the main window. It takes the DUI messages of the main window's own
// controls (the main menu button, the layout-mode and split-page menu items, the order-bar buttons, the
// system bar's buttons and its "more" menu, the background-skin settings), the named DUI timers that drive the quote
// module's periodic work and the layout changes the modules ask for, the second-instance notice and the request to
// reload the product tree over the message channel. It also runs the tree reload on a worker, which talks back to the
// main window only through its checked window handle. The main window knows it only as a CMainWindowHandler
// (shell/MainWindowHandler.h); the main-window stage makes it and binds it to the window.
#pragma once

#include <functional>
#include <memory>

#include "dui/core/DuiObjectRef.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "shell/MainWindowHandler.h"
#include "shell/ServiceWorkers.h"

class CQVMainDlg;

class CQVMainHandler : public CMainWindowHandler {
public:
    // The result callback of a tree reload that a module hands over (Reconnect.TCPZRNGetAATree).
    using ReloadCallback = ProductReloadCallback;

    // `settingsFile`: the program folder's "SYS\SET\QV.ini" (background skin settings).
    CQVMainHandler(CQVMainDlg* pMainDlg, CString strSettingsFile);
    ~CQVMainHandler() override;

    // The tray icon, then the split toolbar's handler.
    void OnInit() override;
    void OnTimer(UINT uTimerID, CString strTimerName) override;
    using CDuiHandler::OnTimer;
    // Saves the layout before the window may close.
    void OnCloseCheck() override;
    // The background skin every dialog shows, kept in the settings file's section "Skin": "BkType"
    // (the kind), then "BkPicRes" (a resource), "BkColor" (a colour) or "BkPicFile" (a picture file).
    BOOL ReadSkinChoice(DuiSkinChoice& choice) override;
    BOOL KeepSkinChoice(const DuiSkinChoice& choice) override;

    CQVMainDlg* GetMainDlg() const { return m_pMainDlg.Get(); }
    const CString& GetSettingsFile() const { return m_strSettingsFile; }
    void SetBusy(bool bBusy) override { m_bBusy = bBusy; }
    bool IsBusy() const { return m_bBusy; }
    void CompletePendingReload(bool ok) override;
    bool HasPendingReload() const { return m_pPendingReload != nullptr; }
    void SaveLayoutState() override;
    // The tree reload over the message channel on a worker: the tree list and its files, then 1301
    // sent and 1178 and 1310 posted to the main window for the modules; the held result callback gets
    // the outcome on the UI thread while the main window lives.
    void StartTreeReload();

private:
    // The rows of the table; each answers 1 when it took the message.
    // The order bar's close button closes the bar; the status bar's order button opens or closes it.
    LRESULT OnOrderBarClose();
    LRESULT OnOrderBarButton();
    // The main menu under the button that was clicked.
    LRESULT ShowMainMenu(const DuiEventArgs& args);
    // The main menu's member centre item.
    LRESULT OnMemberCenterItem();
    // A module hands over the result callback of the tree reload it asks for (lParam, may be 0).
    LRESULT OnTreeReloadRequest(const DuiEventArgs& args);
    // A menu (its XML's name or text) of the main window at a screen point, opened by `pOpener`.
    void OpenMenu(const CString& strXml, CDuiObject* pOpener, CPoint point);
    // A mode item of the main menu: the main window is rebuilt in that layout mode.
    LRESULT SwitchDialogMode(int mode);
    // A split item of the main menu: the split button it stands for is clicked on the layout panel (with
    // the id of "dlg.split.btn" when `useMenuButtonId`), after the menu button takes the item's icon.
    LRESULT SwitchSplitLayout(const CString& button, const CString& icon, bool useMenuButtonId);
    // The system bar's text buttons (and the items of its "more" menu, which carry their names): news,
    // the member centre and the product reload are the main window's requests; help and the tutorial
    // videos are pages of the broker's site.
    LRESULT PostSystemBarRequest(UINT message);
    static LRESULT OpenSystemBarLink(const char16_t* key);
    // 連線狀態: the state of the trade, quote and login servers in a box.
    LRESULT ShowConnectionState();
    // The menu of the system bar's buttons that did not fit, under the "more" button.
    LRESULT ShowSystemBarMenu();
    // Posts the message to the main window once the click (and a menu that closes after it) is done.
    void PostToMainWindowLater(UINT message);
    // The second instance's notice (id 100, any name and number): its command line in a box, else the
    // main window brought back.
    LRESULT ShowSecondInstanceNotice(const DuiEventArgs& args);

    // The main window, which the runtime owns and may delete before its handler (a rebuild).
    DuiObjectRef<CQVMainDlg> m_pMainDlg;
    CString m_strSettingsFile;
    bool m_bBusy = false;
    std::unique_ptr<ReloadCallback> m_pPendingReload;
};
