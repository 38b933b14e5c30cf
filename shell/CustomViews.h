// The user's custom pages of the split toolbar: up to five kept arrangements of the full layout, each
// one of the ten split pages with its splitters where the user left them. A custom page file (one per
// place, named by the user's files, shell/UserFiles.h) is compact UTF-8 JSON:
//   {"splitXml":"layout_split_03","name":"盤中看盤","time":"2026-12-15 10:20:00","state":{...}}
// "splitXml" is the page, "state" what the panel "layout_full" kept of it (its splitters).
//
// The dialogs that save and load them ("dlg_saveCustomView", "dlg_loadCustomView") take the quote
// module's handlers when the module offers them; otherwise these handlers of the shell serve them.
#pragma once

#include <vector>

#include "dui/core/DuiHandler.h"
#include "platform/String.h"

class CDlgBase;
class CDuiPanel;

// The number of custom page files looked at.
constexpr int kCustomPageCount = 5;

struct CustomPage {
    int place = 0;  // 1 to 5
    CString name;
    CString page;  // "layout_split_01" to "layout_split_10"
    CString time;
};

// The custom pages kept now, by place (files that are missing or hold no page are left out).
std::vector<CustomPage> ReadCustomPages();
// Keeps the page that `layout` shows now (with its splitters) in that place under that name; false
// when the panel shows no split page or the file cannot be written.
bool SaveCustomPage(int place, const CString& name, CDuiPanel* layout);
// Does on the panel what a click on the split button named `button` does (the split toolbar's
// ClickSplitButtonOnPanel, shell/ToolbarSplit.h, which opens the custom-page dialogs).
using ShowSplitPage = void (*)(CDuiPanel* panel, UINT id, const CString& button);

// Shows the custom page of that place in the main window's "layout_full" (through `showPage`, with
// its page's button), then puts its splitters back; false when there is none there or it names no
// split page.
bool ApplyCustomPage(int place, CDlgBase* mainWindow, ShowSplitPage showPage);
// The default name of a custom page: "自訂版面N".
CString DefaultCustomPageName(int place);

// What both custom-page dialogs' handlers hold: their dialog, the main window whose "layout_full" they
// serve, and the pages kept.
class CDuiHandlerCustomPages : public CDuiHandler {
public:
    CDuiHandlerCustomPages(CDlgBase* pDialog, CDlgBase* pMainWindow) : m_pDialog(pDialog), m_pMainWindow(pMainWindow) {}

protected:
    CDlgBase* m_pDialog;
    CDlgBase* m_pMainWindow;
    std::vector<CustomPage> m_pages;
};

// "dlg_saveCustomView": the five places, the name, 儲存.
class CDuiHandlerSaveCustomView : public CDuiHandlerCustomPages {
public:
    CDuiHandlerSaveCustomView(CDlgBase* pDialog, CDlgBase* pMainWindow);
    void OnInit() override;

private:
    // A place of the list pressed (wParam: its row); 儲存 clicked.
    LRESULT OnPlacePressed(const DuiEventArgs& args);
    LRESULT OnSaveClicked();
    void ChoosePlace(int place);
    void Save();

    int m_nPlace = 1;
    CString m_strOfferedName;  // the name the dialog put in the name's edit last
};

// "dlg_loadCustomView": the kept pages, 載入 (or a double click); `showPage` shows a loaded page.
class CDuiHandlerLoadCustomView : public CDuiHandlerCustomPages {
public:
    CDuiHandlerLoadCustomView(CDlgBase* pDialog, CDlgBase* pMainWindow, ShowSplitPage showPage);
    void OnInit() override;

private:
    // A kept page double-clicked (wParam: its row); 載入 clicked (the list's current row).
    LRESULT OnPageDoubleClicked(const DuiEventArgs& args);
    LRESULT OnLoadClicked();
    void Load(int row);

    ShowSplitPage m_showPage;
};
