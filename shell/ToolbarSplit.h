// CToolbarSplit: the handler of the full layout's split toolbar "toolbar.split". Its buttons show one of
// ten built-in split pages in the panel "layout_full" ("toolbar.split.01" to "toolbar.split.10" show
// "layout_split_01" to "layout_split_10"), open the quote module's dialogs that save and load the
// user's custom pages ("toolbar.split.save", "toolbar.split.custom") and reset the splitters
// ("toolbar.split.reset"). The selected button marks the page in use; its name is remembered per user
// (USER\SCR, shell/UserFiles.h) so that the next start shows the same page.
#pragma once

#include <rapidjson/fwd.h>

#include <string>

#include "dui/core/DuiHandler.h"

class CControlBase;
class CDuiPanel;

class CToolbarSplit : public CDuiHandler {
public:
    CToolbarSplit();
    ~CToolbarSplit() override;

    // Enables the custom button when the user has a custom page (one of the files 1 to 5 whose root
    // is an object with "splitXml").
    void OnInit() override;

    // Shows the page in "layout_full" of the handler's dialog and selects the button; FALSE (with the
    // plain box "ERROR: load split page failed.") when the dialog, the panel or the page is missing.
    BOOL LoadSplitPage(const CString& strButtonName, const CString& strPageName);

private:
    // The clicks of the toolbar's buttons.
    LRESULT OnSplitButton(const DuiEventArgs& args);
    LRESULT OnResetButton(const DuiEventArgs& args);
    LRESULT OnSaveButton(const DuiEventArgs& args);
    LRESULT OnCustomButton(const DuiEventArgs& args);
    // The dialog of the control the handler is bound to (through popups).
    CDlgBase* OwnerDialog() const;
    void ResetSplitters(UINT uID);
    void SaveCustomView(UINT uID);
    void LoadCustomView(UINT uID);
};

// Does on the panel what a click on the split button does, through a temporary toolbar handler that
// acts for the panel (the single-line layout has no toolbar; the menu and the layout restore use it);
// the panel keeps its own handler. Nothing without a panel.
void ClickSplitButtonOnPanel(CDuiPanel* pPanel, UINT uID, const CString& strButtonName);

// Saves the name of the toolbar's selected button (the first "button" child that is selected; an
// empty name, which writes nothing, when none is). False for a null toolbar or when nothing was
// written.
bool SavePressedSplitButton(CControlBase* pToolbar);
// The last split button file of the user: {"button_name": name}. `name` is in the ANSI code page; the
// file holds UTF-8. Saving an empty name writes nothing (false).
bool SaveSplitButtonName(std::string name);
bool LoadSplitButtonName(std::string& name);
