/*
 * Answers clicks on the split toolbar by swapping the page inside the layout panel, and stores the
 * pressed button's name as JSON. The constructor binds button names to methods, and each action
 * finds its dialog through OwnerDialog, starting from the object the handler is bound to. A page
 * change saves the old layout, drops in the new page, restores that page's layout and then marks
 * the button. ClickSplitButtonOnPanel takes the same route with a short-lived handler bound to a
 * panel.
 */
#include "shell/ToolbarSplit.h"

#include <rapidjson/document.h>

#include <memory>

#include "dui/controls/DuiButton.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiLayout.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "shell/AppServices.h"
#include "shell/CustomViews.h"
#include "shell/PluginModules.h"
#include "shell/QVDlg.h"
#include "shell/UserFiles.h"

namespace {

constexpr char16_t kToolbarName[] = u"toolbar.split";
constexpr char16_t kLayoutPanelName[] = u"layout_full";
constexpr char16_t kCustomButtonName[] = u"toolbar.split.custom";
constexpr char16_t kButtonPrefix[] = u"toolbar.split.";
constexpr char16_t kPagePrefix[] = u"layout_split_";

// The number 1 to 10 of a built-in split button ("toolbar.split.01" to "toolbar.split.10"), else 0.
int SplitButtonNumber(const CString& name) {
    static const CString prefix = kButtonPrefix;
    // The exact length is checked first, which rejects names such as "toolbar.split.save" and
    // makes the two character reads below valid.
    if (name.GetLength() != prefix.GetLength() + 2 || name.Left(prefix.GetLength()) != prefix) return 0;
    char16_t tens = name[prefix.GetLength()];
    char16_t ones = name[prefix.GetLength() + 1];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9') return 0;
    // "toolbar.split.07" gives 7, while "toolbar.split.00" and "toolbar.split.11" fall outside the
    // range and give 0.
    int number = (tens - u'0') * 10 + (ones - u'0');
    return number >= 1 && number <= 10 ? number : 0;
}

// Whether the custom page file holds a page: its root is an object with "splitXml".
bool IsCustomPageFile(const CString& path) {
    if (path.IsEmpty()) return false;
    rapidjson::Document document;
    // The object test must precede HasMember, which RapidJSON allows only on objects.
    return ReadJsonFile(document, path) && document.IsObject() && document.HasMember("splitXml");
}

void SaveLayout(CDuiPanel* panel) {
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    // Both the module host and its function entry may be absent; the layout is then simply not
    // saved.
    if (panel && modules && modules->Quote().SaveLayoutSetting) modules->Quote().SaveLayoutSetting(panel);
}

}  // namespace

CToolbarSplit::CToolbarSplit() {
    TraceAs(u"CToolbarSplit");
    for (int number = 1; number <= 10; ++number) {
        CString button;
        // Two digits with a leading zero, "01" to "10", the form that SplitButtonNumber reads
        // back.
        button.Format(u"%s%02d", kButtonPrefix, number);
        BindEvent(button, DUI_MSG_CLICKED, &CToolbarSplit::OnSplitButton);
    }
    BindEvent(u"toolbar.split.reset", DUI_MSG_CLICKED, &CToolbarSplit::OnResetButton);
    BindEvent(u"toolbar.split.save", DUI_MSG_CLICKED, &CToolbarSplit::OnSaveButton);
    BindEvent(kCustomButtonName, DUI_MSG_CLICKED, &CToolbarSplit::OnCustomButton);
}

CToolbarSplit::~CToolbarSplit() = default;

void CToolbarSplit::OnInit() {
    for (int i = 1; i <= kCustomPageCount; ++i) {
        // One valid page is enough: the loop returns at the first one found. Without any, the
        // button keeps the state it had.
        if (!IsCustomPageFile(shell::CustomPageFilePath(i))) continue;
        if (auto* button = dynamic_cast<CDuiButton*>(GetControl(kCustomButtonName))) {
            button->SetControlDisable(FALSE);
            button->SetTooltipText(u"自訂模式");
        }
        return;
    }
}

LRESULT CToolbarSplit::OnSplitButton(const DuiEventArgs& args) {
    CString page;
    // Only the names bound in the constructor lead here, so the number is 1 to 10:
    // "toolbar.split.03" shows "layout_split_03".
    page.Format(u"%s%02d", kPagePrefix, SplitButtonNumber(args.strName));
    return LoadSplitPage(args.strName, page);
}

LRESULT CToolbarSplit::OnResetButton(const DuiEventArgs& args) {
    ResetSplitters(args.uID);
    return 1;
}

LRESULT CToolbarSplit::OnSaveButton(const DuiEventArgs& args) {
    SaveCustomView(args.uID);
    return 1;
}

LRESULT CToolbarSplit::OnCustomButton(const DuiEventArgs& args) {
    LoadCustomView(args.uID);
    return 1;
}

// The handler may be bound to a control, whose parent dialog is taken, or to the dialog itself.
// The result is null when it is bound to neither, so callers have to test it.
CDlgBase* CToolbarSplit::OwnerDialog() const {
    if (auto* control = dynamic_cast<CControlBase*>(m_pDuiObject)) return control->GetParentDialog(TRUE);
    return dynamic_cast<CDlgBase*>(m_pDuiObject);
}

BOOL CToolbarSplit::LoadSplitPage(const CString& strButtonName, const CString& strPageName) {
    CDlgBase* dialog = OwnerDialog();
    auto* panel = dialog ? dynamic_cast<CDuiPanel*>(dialog->GetControl(CString(kLayoutPanelName))) : nullptr;
    if (panel) {
        // Has to run before OnDropPage, which replaces the panel's content and with it the layout
        // to be saved.
        SaveLayout(panel);
        if (panel->OnDropPage(strPageName, CString())) {
            const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
            // The restore comes after the drop because it works on the layouts of the page just
            // loaded.
            if (modules && modules->Quote().LoadLayoutSetting) modules->Quote().LoadLayoutSetting(panel);
            // The toolbar of the dialog, also when this handler is a temporary one on the panel.
            if (CControlBase* toolbar = dialog->GetControl(CString(kToolbarName))) {
                for (const auto& child : toolbar->GetControls()) {
                    if (auto* button = dynamic_cast<CDuiButton*>(child.get())) {
                        // Sets the state of every button in the toolbar, so the previously
                        // selected one is released in the same pass.
                        button->SetSelected(child->GetName() == strButtonName);
                    }
                }
            }
            if (auto* custom = dynamic_cast<CDuiButton*>(dialog->GetControl(CString(kCustomButtonName)))) {
                custom->SetSkinAttribute(u"IDB_SPLIT_CUSTOM", FALSE);
                custom->UpdateControl(TRUE);
            }
            panel->UpdateControl(TRUE, TRUE);
            return TRUE;
        }
    }
    AfxMessageBox(u"ERROR: load split page failed.", MB_OK);
    return FALSE;
}

void CToolbarSplit::ResetSplitters(UINT) {
    CDlgBase* dialog = OwnerDialog();
    // Any answer but OK leaves the splitters untouched.
    if (DuiMessageBox(dialog, u"還原預設視窗大小", u"訊息通知", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    CControlBase* panel = dialog ? dialog->GetControl(CString(kLayoutPanelName)) : nullptr;
    if (!panel) return;
    for (const auto& child : panel->GetControls()) {
        // Only direct children of the panel are visited; a layout nested deeper is not reset from
        // here.
        if (auto* layout = dynamic_cast<CDuiLayout*>(child.get())) layout->ResetLayout();
    }
}

// Runs the save dialog modally with a handler attached beforehand. The module's handler is
// preferred; failing that, the shell's own is adopted by the dialog. Either way the dialog is
// taken down here once it closes.
void CToolbarSplit::SaveCustomView(UINT uID) {
    DuiSystem* system = DuiSystem::Instance();
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_saveCustomView", GetControlDialog(uID), CString(), TRUE,
                                                  DuiSystem::GetDialogTemplateId());
    if (!dialog) return;
    // The quote module hands over the handler it makes; the runtime owns it from then on.
    std::unique_ptr<CDuiHandler> moduleHandler;
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    if (modules && modules->Quote().GetPanelHandler)
        moduleHandler.reset(modules->Quote().GetPanelHandler(nullptr, u"DuiHandlerSaveCustomView"));
    CDuiHandler* handler = nullptr;
    if (moduleHandler) {
        // The pointer is kept only so that the handler can be removed after the dialog. The
        // adopted handler in the other branch belongs to the dialog and leaves this pointer null.
        handler = DuiSystem::RegisterHandler(dialog, std::move(moduleHandler), CString(), TRUE);
    } else if (auto* shellDialog = dynamic_cast<CQVDlg*>(dialog)) {
        // A quote module that keeps no custom pages of its own: the shell's handler keeps them.
        shellDialog->AdoptDuiHandler(std::make_unique<CDuiHandlerSaveCustomView>(dialog, OwnerDialog()));
    }
    dialog->DoModal();
    // The dialog goes first and its registered handler after it, so the dialog never outlives a
    // handler it may still call.
    system->RemoveDuiDialog(dialog);
    if (handler) system->RemoveDuiHandler(handler);
}

void CToolbarSplit::LoadCustomView(UINT uID) {
    // Looked up before the dialog opens and captured as a pointer: the new handler is bound to the
    // load dialog but has to act on the window that holds the layout panel.
    CDlgBase* mainWindow = OwnerDialog();
    // The skin may name a module's handler on a panel of its own; the dialog itself takes the shell's.
    DuiSystem::ShowDuiDialog(
        u"dlg_loadCustomView", GetControlDialog(uID), CString(), TRUE, 999, [mainWindow](CDlgBase* dialog) {
            if (auto* shellDialog = dynamic_cast<CQVDlg*>(dialog)) {
                shellDialog->AdoptDuiHandler(
                    std::make_unique<CDuiHandlerLoadCustomView>(dialog, mainWindow, &ClickSplitButtonOnPanel));
            }
        });
}

void ClickSplitButtonOnPanel(CDuiPanel* pPanel, UINT uID, const CString& strButtonName) {
    if (!pPanel) return;
    // The temporary handler acts for the panel without taking the panel's own handler's place: the
    // page it replaces removes that handler with the rest of its content.
    CToolbarSplit temporary;
    // Binding must precede delivery, because OwnerDialog starts from the bound object. The message
    // then passes through the constructor's bindings as a real click would.
    temporary.SetDuiObject(pPanel);
    temporary.DeliverDuiMessage(uID, strButtonName, DUI_MSG_CLICKED, 0, 0);
}

// ---- The user's files -------------------------------------------------------------------------------

bool SavePressedSplitButton(CControlBase* pToolbar) {
    if (!pToolbar) return false;
    CString name;
    for (const auto& child : pToolbar->GetControls()) {
        auto* button = dynamic_cast<CDuiButton*>(child.get());
        // The tag test narrows the cast: a class derived from CDuiButton with a tag of its own is
        // passed over even when selected.
        if (button && DuiTagEquals(child->GetClassName(), u"button") && button->IsSelected()) {
            name = child->GetName();
            break;
        }
    }
    return SaveSplitButtonName(WideToAnsi(name.View()));
}

// Converts the name from the ANSI code page through wide text to UTF-8, the encoding of the file.
// The folder is created before the write, and an empty path ends the save with false.
bool SaveSplitButtonName(std::string name) {
    if (name.empty()) return false;
    shell::CreateUserScreenFolder();
    const CString path = shell::SplitButtonFilePath();
    if (path.IsEmpty()) return false;
    rapidjson::Document document;
    document.SetObject();
    const std::string utf8 = WideToUtf8(AnsiToWide(name));
    // Passing the allocator makes RapidJSON copy the characters into the document instead of
    // pointing at the local string.
    document.AddMember(
        "button_name",
        rapidjson::Value(utf8.c_str(), static_cast<rapidjson::SizeType>(utf8.size()), document.GetAllocator()),
        document.GetAllocator());
    return WriteJsonFile(document, path);
}

// A missing file, a root that is not an object, or a "button_name" that is absent or not a string
// gives false and leaves the caller's name unchanged.
bool LoadSplitButtonName(std::string& name) {
    const CString path = shell::SplitButtonFilePath();
    if (path.IsEmpty()) return false;
    rapidjson::Document document;
    if (!ReadJsonFile(document, path) || !document.IsObject()) return false;
    auto member = document.FindMember("button_name");
    if (member == document.MemberEnd() || !member->value.IsString()) return false;
    name = WideToAnsi(Utf8ToWide(std::string_view(member->value.GetString(), member->value.GetStringLength())));
    return true;
}
