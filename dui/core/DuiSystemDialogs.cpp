// The runtime's dialogs and handlers: the lists it owns, the creation and showing of skin dialogs, the
// registry of shown pop-out dialogs, the broadcast of DUI messages and the control lookups.
#include <algorithm>

#include "dui/core/ControlBase.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/UiThreadCheck.h"

namespace {

// Where a dialog's XML comes from: a key of the XML table (no ".xml"), or an ".xml" file, which
// without ":" is looked for as "xml:" and the name.
CString ResolveDialogXml(const DuiSystem& system, const CString& xml) {
    // Three forms are told apart: "abc" is looked up in the XML table, "abc.xml" becomes
    // "xml:abc.xml", and "xml:abc.xml" passes unchanged. An empty result means no source, and the
    // callers test for it.
    if (xml.Find(u".xml") < 0) return system.GetXmlFile(xml);
    if (xml.Find(u':') < 0) return u"xml:" + xml;
    return xml;
}

// The match is on the first five characters, so text with a blank before the declaration counts as
// a key or a file name.
bool IsInlineXml(const CString& xml) { return xml.Left(5) == u"<?xml"; }

// Appends an object to the list that owns it, once: an object listed already is the list's, so a
// second hand-over is dropped, not deleted. True when it was appended.
template <class T>
bool ListOnce(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> object) {
    // The return value tells ListDuiDialog whether the list grew; a null object or a repeated one
    // leaves it as it was.
    if (!object) return false;
    auto listed = std::find_if(list.begin(), list.end(), [&object](const auto& entry) { return entry == object; });
    if (listed != list.end()) {
        (void)object.release();
        return false;
    }
    list.push_back(std::move(object));
    return true;
}

// A modeless dialog is created as a window at once, once its owner is settled.
void CreateModelessWindow(CDlgBase& dialog, BOOL bModal, UINT nIDTemplate, CWnd* pParentWnd) {
    // A modal dialog gets no window here; its caller runs DoModal.
    if (bModal) return;
    dialog.Create(nIDTemplate, pParentWnd);
    dialog.SetModeless(TRUE);
}

}  // namespace

// ---- Dialogs -----------------------------------------------------------------------------------------

void DuiSystem::SetDlgBuilder(IDuiDialogBuilder* pBuilder) { ms_pDlgBuilder = pBuilder; }

// The dialog built for the source, before it is listed or created as a window.
std::unique_ptr<CDlgBase> DuiSystem::BuildDuiDialog(LPCTSTR lpszXml, CDuiObject* pParentObject, const CString& strName,
                                                    UINT& nIDTemplate, CWnd*& pParentWnd, int flag) {
    DuiSystem* system = Instance();
    CString xml = lpszXml;
    CString file;
    CString content;
    // Inline text fills content and leaves file empty; any other source fills file and leaves
    // content empty. Both are handed to the dialog below.
    if (IsInlineXml(xml)) {
        content = xml;
    } else {
        file = ResolveDialogXml(*system, xml);
        if (file.IsEmpty()) return nullptr;
    }

    pParentWnd = nullptr;
    // A parent dialog is the owner window itself and also lends its template. A parent control
    // contributes the dialog it sits in, but no template.
    if (auto* parentDialog = DuiCast<CDlgBase>(pParentObject)) {
        pParentWnd = parentDialog;
        if (nIDTemplate == 0) nIDTemplate = parentDialog->GetTemplateId();
    } else if (auto* control = dynamic_cast<CControlBase*>(pParentObject)) {
        pParentWnd = control->GetParentDialog(TRUE);
    }
    // The template is settled in steps: the caller's id, then the parent dialog's, then the
    // default. The first id settled while the default is 0 becomes the default: after a call with
    // 101, a later call with 0 and no parent dialog also gets 101. Since nIDTemplate is a
    // reference, the caller creates the window with the settled id.
    if (nIDTemplate == 0) nIDTemplate = static_cast<UINT>(ms_nDefaultTemplateId);
    if (ms_nDefaultTemplateId == 0) ms_nDefaultTemplateId = static_cast<int>(nIDTemplate);

    // The builder (the application's dialog class) hands over the dialog it makes: owned here from now on.
    std::unique_ptr<CDlgBase> built(ms_pDlgBuilder ? ms_pDlgBuilder->BuildDialog(nIDTemplate, pParentWnd, flag)
                                                   : new CDlgBase(nIDTemplate, pParentWnd, flag));
    if (!built) return nullptr;
    built->SetParentObject(pParentObject);
    built->SetXmlFile(file);
    built->SetXmlContent(content);
    if (!strName.IsEmpty()) built->SetControlValue(CString(), u"name", strName);
    return built;
}

// The dialog is listed before its window is created, so code that runs during creation can already
// find it through the list. The list owns the result: callers get a plain pointer and end the
// dialog with RemoveDuiDialog.
CDlgBase* DuiSystem::CreateDuiDialog(LPCTSTR lpszXml, CDuiObject* pParentObject, CString strName, BOOL bModal,
                                     UINT nIDTemplate, int flag) {
    CheckDuiUiThread("DuiSystem::CreateDuiDialog");
    CWnd* pParentWnd = nullptr;
    std::unique_ptr<CDlgBase> built = BuildDuiDialog(lpszXml, pParentObject, strName, nIDTemplate, pParentWnd, flag);
    if (!built) return nullptr;
    CDlgBase* dialog = Instance()->AddDuiDialog(std::move(built));
    CreateModelessWindow(*dialog, bModal, nIDTemplate, pParentWnd);
    return dialog;
}

// The caller owns the result. As it is not listed, the lookups by index, name, keyword and control
// ID pass it by, and RemoveDuiDialog answers FALSE for it.
std::unique_ptr<CDlgBase> DuiSystem::CreateUnlistedDuiDialog(LPCTSTR lpszXml, CDuiObject* pParentObject,
                                                             CString strName, BOOL bModal, UINT nIDTemplate, int flag) {
    CheckDuiUiThread("DuiSystem::CreateUnlistedDuiDialog");
    CWnd* pParentWnd = nullptr;
    std::unique_ptr<CDlgBase> dialog = BuildDuiDialog(lpszXml, pParentObject, strName, nIDTemplate, pParentWnd, flag);
    if (dialog) CreateModelessWindow(*dialog, bModal, nIDTemplate, pParentWnd);
    return dialog;
}

// Returns the DoModal result for a modal dialog and 0 otherwise, including when nothing could be
// built or a single-instance dialog is already open. A modal dialog is destroyed before the
// return, so init must not keep its pointer.
int DuiSystem::ShowDuiDialog(LPCTSTR lpszXml, CDuiObject* pParentObject, CString strName, BOOL bModal, int nOffset,
                             std::function<void(CDlgBase*)> init) {
    CheckDuiUiThread("DuiSystem::ShowDuiDialog");
    DuiSystem* system = Instance();
    CString xml = lpszXml;
    if (!IsInlineXml(xml)) {
        // The source is resolved just as BuildDuiDialog resolves it, because GetOnlyOneDialog
        // compares for equality: "abc.xml" has to be sought as "xml:abc.xml". Inline XML has no
        // file to compare and skips this check.
        CString key = ResolveDialogXml(*system, xml);
        if (!key.IsEmpty()) {
            if (CDlgBase* open = system->GetOnlyOneDialog(key)) {
                open->ShowSingleMessage();
                return 0;
            }
        }
    }
    CDlgBase* dialog = CreateDuiDialog(lpszXml, pParentObject, strName, bModal, 0, 1);
    if (!dialog) return 0;
    // At this point a modeless dialog has its window but has not been shown by this method, and a
    // modal one has not started its loop, so init can still fill in the content.
    if (init) init(dialog);
    if (bModal) {
        // The result is copied first, since the removal destroys the dialog.
        int result = static_cast<int>(dialog->DoModal());
        system->RemoveDuiDialog(dialog);
        return result;
    }
    dialog->SetModeless(TRUE);
    dialog->ShowWindow(SW_SHOW);
    // Offsets up to 169 cascade the window; from 170 on its position is left alone. Mode and
    // offset are set first because SetWindowPosition comes last and applies them.
    if (nOffset <= 169) {
        dialog->SetPositionMode(7);
        dialog->SetCascadeOffset(nOffset);
        dialog->SetWindowPosition();
    }
    return 0;
}

void DuiSystem::ListDuiDialog(std::unique_ptr<CDlgBase> dialog) {
    CheckDuiUiThread("DuiSystem::AddDuiDialog");
    // A size of 1 after an append means the new dialog is the front one, which the task window
    // follows. Its window may not exist yet; OnDialogWindowChanged refreshes the handle later.
    if (ListOnce(m_vecDuiDialog, std::move(dialog)) && m_vecDuiDialog.size() == 1) UpdateTaskWindow();
}

// Destroys a dialog the runtime owns. Ownership is first moved out of the list and the destructor
// runs last, so calls back into the runtime from the destructor no longer find the entry.
BOOL DuiSystem::RemoveDuiDialog(CDlgBase* pDuiDialog) {
    CheckDuiUiThread("DuiSystem::RemoveDuiDialog");
    if (!pDuiDialog) return FALSE;
    std::unique_ptr<CDlgBase> owned;
    auto listed = std::find_if(m_vecDuiDialog.begin(), m_vecDuiDialog.end(),
                               [pDuiDialog](const auto& entry) { return entry.get() == pDuiDialog; });
    auto clearing = std::find_if(m_vecDialogsBeingCleared.begin(), m_vecDialogsBeingCleared.end(),
                                 [pDuiDialog](const auto& entry) { return entry.get() == pDuiDialog; });
    if (listed != m_vecDuiDialog.end()) {
        bool wasFirst = listed == m_vecDuiDialog.begin();
        owned = std::move(*listed);
        m_vecDuiDialog.erase(listed);
        // The task handle moves on to the next dialog before this one's window goes.
        if (wasFirst) UpdateTaskWindow();
    } else if (clearing != m_vecDialogsBeingCleared.end()) {
        // The slot is emptied but not erased, because ClearDialogsAndHandlers is walking this list
        // by index.
        owned = std::move(*clearing);
    } else {
        // Not the runtime's: an unlisted dialog is its owner's (CreateUnlistedDuiDialog).
        return FALSE;
    }
    if (m_pNotifyMsgWnd == pDuiDialog) m_pNotifyMsgWnd = nullptr;
    owned.reset();
    return TRUE;
}

// Drops the runtime's entries for a dialog without deleting it: the owning pointers are released,
// since a reset would destroy the object a second time.
void DuiSystem::OnDialogGone(CDlgBase* pDuiDialog) {
    auto forget = [pDuiDialog](std::vector<std::unique_ptr<CDlgBase>>& list) {
        for (auto& entry : list) {
            if (entry.get() == pDuiDialog) (void)entry.release();
        }
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    };
    // This has to be asked before the entry is dropped, as the front changes then.
    bool wasFirst = !m_vecDuiDialog.empty() && m_vecDuiDialog.front().get() == pDuiDialog;
    forget(m_vecDuiDialog);
    for (auto& entry : m_vecDialogsBeingCleared) {
        if (entry.get() == pDuiDialog) (void)entry.release();
    }
    if (m_pNotifyMsgWnd == pDuiDialog) m_pNotifyMsgWnd = nullptr;
    // The registries are cleared without asking the function flags, unlike in
    // UnregisterShownDialog; erasing an absent entry does nothing.
    m_setShown.erase(pDuiDialog);
    m_setAutoOffset.erase(pDuiDialog);
    m_setAmountLimit.erase(pDuiDialog);
    m_vecCustomSave.erase(std::remove(m_vecCustomSave.begin(), m_vecCustomSave.end(), pDuiDialog),
                          m_vecCustomSave.end());
    m_vecOnlyOne.erase(std::remove(m_vecOnlyOne.begin(), m_vecOnlyOne.end(), pDuiDialog), m_vecOnlyOne.end());
    if (wasFirst) UpdateTaskWindow();
}

void DuiSystem::OnDialogWindowChanged(CDlgBase* pDuiDialog) {
    if (!m_vecDuiDialog.empty() && m_vecDuiDialog.front().get() == pDuiDialog) UpdateTaskWindow();
}

void DuiSystem::UpdateTaskWindow() {
    HWND hwnd = nullptr;
    if (!m_vecDuiDialog.empty() && m_vecDuiDialog.front()) hwnd = m_vecDuiDialog.front()->GetSafeHwnd();
    // The lock covers just the handle. The dialog list is read before it and relies on the UI
    // thread.
    std::lock_guard<std::mutex> lock(m_taskWndLock);
    m_hTaskWnd = hwnd;
}

CDlgBase* DuiSystem::GetDuiDialog(int nIndex) const {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vecDuiDialog.size())) return nullptr;
    return m_vecDuiDialog[static_cast<size_t>(nIndex)].get();
}

// With duplicate names the dialog listed first wins.
CDlgBase* DuiSystem::GetDuiDialogByName(const CString& strName) const {
    for (const auto& dialog : m_vecDuiDialog) {
        if (dialog->GetName() == strName) return dialog.get();
    }
    return nullptr;
}

CDlgBase* DuiSystem::GetDuiDialogByKeyword(const CString& strKeyword) const {
    for (const auto& dialog : m_vecDuiDialog) {
        // A part of the file name is enough: "dlg_a" finds "xml:dlg_a.xml".
        if (dialog->GetXmlFile().Find(strKeyword) >= 0) return dialog.get();
    }
    return nullptr;
}

void DuiSystem::RefreshAllDuiDialogs() {
    std::vector<HWND> windows;
    // The handles are collected first because SendMessage runs the window procedure before it
    // returns, and that code may add or remove dialogs. A dialog without a window gives a null
    // handle and is skipped.
    for (const auto& dialog : m_vecDuiDialog) windows.push_back(dialog->GetSafeHwnd());
    for (HWND hwnd : windows) {
        if (hwnd) ::SendMessage(hwnd, DUI_WM_REPAINT, 0, 0);
    }
}

void DuiSystem::ReloadAllDialogSkins() {
    // The size is read again each round, so a dialog appended meanwhile does not upset the loop,
    // as it could with iterators.
    for (size_t i = 0; i < m_vecDuiDialog.size(); ++i) m_vecDuiDialog[i]->LoadSkinBackground();
}

void DuiSystem::CreateNotifyMsgWindow(LPCTSTR lpszXml, CString strName) {
    // There is one notify window at a time. The removal clears the pointer, and if the new dialog
    // cannot be built it stays null.
    if (m_pNotifyMsgWnd) RemoveDuiDialog(m_pNotifyMsgWnd.Get());
    CDlgBase* dialog = CreateDuiDialog(lpszXml, nullptr, strName, FALSE, 0, 1);
    if (dialog) dialog->ShowWindow(SW_HIDE);
    m_pNotifyMsgWnd = dialog;
}

// The entry does not own the dialog. Repeats are not filtered here, but RemoveOnlyOneDialog erases
// them together.
void DuiSystem::AddOnlyOneDialog(CDlgBase* pDuiDialog) { m_vecOnlyOne.push_back(pDuiDialog); }

void DuiSystem::RemoveOnlyOneDialog(CDlgBase* pDuiDialog) {
    m_vecOnlyOne.erase(std::remove(m_vecOnlyOne.begin(), m_vecOnlyOne.end(), pDuiDialog), m_vecOnlyOne.end());
}

CDlgBase* DuiSystem::GetOnlyOneDialog(const CString& strXmlKey) const {
    for (CDlgBase* dialog : m_vecOnlyOne) {
        if (dialog && dialog->GetXmlFile() == strXmlKey) return dialog;
    }
    return nullptr;
}

void DuiSystem::RegisterShownDialog(CDlgBase* pDuiDialog) {
    if (!pDuiDialog) return;
    if (pDuiDialog->HasFuncFlag(DUI_FUNC_AUTO_OFFSET)) m_setAutoOffset.insert(pDuiDialog);
    // Registering twice is harmless: the sets ignore repeats, and this vector, which keeps the
    // order of registration, is searched first.
    if (pDuiDialog->HasFuncFlag(DUI_FUNC_CUSTOM_SAVE) &&
        std::find(m_vecCustomSave.begin(), m_vecCustomSave.end(), pDuiDialog) == m_vecCustomSave.end()) {
        m_vecCustomSave.push_back(pDuiDialog);
    }
    if (pDuiDialog->HasFuncFlag(DUI_FUNC_AMOUNT_LIMIT)) m_setAmountLimit.insert(pDuiDialog);
    // Find gives -1 when the text is absent. For "xml:dlg_main.xml" it gives 4, so that dialog
    // stays out of the shown set.
    if (pDuiDialog->GetXmlFile().Find(u"dlg_main") < 0) m_setShown.insert(pDuiDialog);
}

void DuiSystem::UnregisterShownDialog(CDlgBase* pDuiDialog) {
    if (!pDuiDialog) return;
    if (pDuiDialog->HasFuncFlag(DUI_FUNC_AUTO_OFFSET)) m_setAutoOffset.erase(pDuiDialog);
    if (pDuiDialog->HasFuncFlag(DUI_FUNC_CUSTOM_SAVE)) {
        m_vecCustomSave.erase(std::remove(m_vecCustomSave.begin(), m_vecCustomSave.end(), pDuiDialog),
                              m_vecCustomSave.end());
    }
    if (pDuiDialog->HasFuncFlag(DUI_FUNC_AMOUNT_LIMIT)) m_setAmountLimit.erase(pDuiDialog);
    m_setShown.erase(pDuiDialog);
}

// ---- Handlers ----------------------------------------------------------------------------------------

void DuiSystem::ListDuiHandler(std::unique_ptr<CDuiHandler> handler) {
    CheckDuiUiThread("DuiSystem::AddDuiHandler");
    // A handler added during a broadcast goes to the end, and the running loop still reaches it
    // because it reads the size each round.
    ListOnce(m_vecDuiHandler, std::move(handler));
}

BOOL DuiSystem::RemoveDuiHandler(CDuiHandler* pDuiHandler) {
    CheckDuiUiThread("DuiSystem::RemoveDuiHandler");
    if (!pDuiHandler) return FALSE;
    auto it = std::find_if(m_vecDuiHandler.begin(), m_vecDuiHandler.end(),
                           [pDuiHandler](const auto& entry) { return entry.get() == pDuiHandler; });
    // A handler already removed during the current broadcast left an empty slot, so a second
    // removal ends here.
    if (it == m_vecDuiHandler.end()) return FALSE;
    std::unique_ptr<CDuiHandler> owned = std::move(*it);
    // The handler may be the very one whose method is running, so it is kept alive until
    // EndBroadcast.
    if (m_nBroadcastDepth > 0) {
        // A broadcast walks the list now: the slot stays (empty) and the handler goes when it ends.
        m_vecRemovedHandlers.push_back(std::move(owned));
        return TRUE;
    }
    m_vecDuiHandler.erase(it);
    owned.reset();
    return TRUE;
}

int DuiSystem::GetDuiHandlerCount() const {
    // Slots emptied during a broadcast are not counted: of three handlers with one just removed,
    // this gives 2.
    return static_cast<int>(std::count_if(m_vecDuiHandler.begin(), m_vecDuiHandler.end(),
                                          [](const auto& entry) { return entry != nullptr; }));
}

// The list takes the handler before the control is looked up. FALSE for an unknown control name
// therefore does not give the handler back: it stays listed and receives broadcasts. OnInit runs
// after the binding, so it can rely on it.
BOOL DuiSystem::BindHandler(CDuiObject* pDuiObject, std::unique_ptr<CDuiHandler> handler, const CString& strControlName,
                            BOOL bInit) {
    if (!pDuiObject || !handler) return FALSE;
    CDuiHandler* pDuiHandler = Instance()->AddDuiHandler(std::move(handler));
    if (strControlName.IsEmpty()) {
        pDuiObject->SetDuiHandler(pDuiHandler);
    } else {
        CControlBase* control = GetControl(pDuiObject, strControlName);
        if (!control) return FALSE;
        control->SetDuiHandler(pDuiHandler);
    }
    if (bInit) pDuiHandler->OnInit();
    return TRUE;
}

void DuiSystem::EndBroadcast() {
    // Broadcasts can nest. If a handler starts another one, the depth is 2; the inner end brings
    // it to 1 and leaves the slots alone, and the outer end brings it to 0 and cleans up.
    if (--m_nBroadcastDepth > 0) return;
    m_vecDuiHandler.erase(std::remove(m_vecDuiHandler.begin(), m_vecDuiHandler.end(), nullptr), m_vecDuiHandler.end());
    // The handlers are moved to a local list before they are destroyed, so a destructor that calls
    // the runtime does not change the list being walked.
    std::vector<std::unique_ptr<CDuiHandler>> removed = std::move(m_vecRemovedHandlers);
    m_vecRemovedHandlers.clear();
    for (auto& handler : removed) handler.reset();
}

LRESULT DuiSystem::CallDuiHandler(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CheckDuiUiThread("DuiSystem::CallDuiHandler");
    // Each increment needs its EndBroadcast, so the loop must not be left early. While the depth
    // is above 0 slots are emptied but not erased, which keeps the index valid. The handlers'
    // answers are not collected; the result is 0.
    ++m_nBroadcastDepth;
    for (size_t i = 0; i < m_vecDuiHandler.size(); ++i) {
        if (CDuiHandler* handler = m_vecDuiHandler[i].get()) {
            handler->DeliverDuiMessage(uID, strName, uMsg, wParam, lParam);
        }
    }
    EndBroadcast();
    return 0;
}

LRESULT DuiSystem::CallDuiHandler(UINT uID, const CString& strName, const DuiEvent& event) {
    CheckDuiUiThread("DuiSystem::CallDuiHandler");
    ++m_nBroadcastDepth;
    for (size_t i = 0; i < m_vecDuiHandler.size(); ++i) {
        if (CDuiHandler* handler = m_vecDuiHandler[i].get()) handler->DeliverDuiEvent(uID, strName, event);
    }
    EndBroadcast();
    return 0;
}

void DuiSystem::CallDuiHandlerTimer(UINT uTimerID, CString strTimerName) {
    CheckDuiUiThread("DuiSystem::CallDuiHandlerTimer");
    ++m_nBroadcastDepth;
    for (size_t i = 0; i < m_vecDuiHandler.size(); ++i) {
        if (CDuiHandler* handler = m_vecDuiHandler[i].get()) handler->OnTimer(uTimerID, strTimerName);
        // The slot is read again because the first OnTimer may have removed the handler.
        if (CDuiHandler* handler = m_vecDuiHandler[i].get()) handler->OnTimer(uTimerID);
    }
    EndBroadcast();
}

void DuiSystem::ClearDialogsAndHandlers() {
    CheckDuiUiThread("DuiSystem::ClearDialogsAndHandlers");
    // Inside a broadcast the emptied slots stay for the running loop, and EndBroadcast erases them
    // and destroys the handlers.
    if (m_nBroadcastDepth > 0) {
        for (auto& handler : m_vecDuiHandler) {
            if (handler) m_vecRemovedHandlers.push_back(std::move(handler));
        }
    } else {
        // With the member list already empty, a destructor that removes a handler gets FALSE and
        // nothing is deleted twice.
        std::vector<std::unique_ptr<CDuiHandler>> handlers = std::move(m_vecDuiHandler);
        m_vecDuiHandler.clear();
        for (auto& handler : handlers) handler.reset();
    }

    // A dialog's destructor may remove another dialog: that one is taken from this list then.
    m_vecDialogsBeingCleared = std::move(m_vecDuiDialog);
    m_vecDuiDialog.clear();
    m_pNotifyMsgWnd = nullptr;
    // The list is empty now, so the task handle becomes null before the windows are destroyed.
    UpdateTaskWindow();
    for (size_t i = 0; i < m_vecDialogsBeingCleared.size(); ++i) {
        // Moving the dialog out empties its slot before its destructor runs. A slot emptied by an
        // earlier destructor gives a null pointer, and the reset does nothing.
        std::unique_ptr<CDlgBase> dialog = std::move(m_vecDialogsBeingCleared[i]);
        dialog.reset();
    }
    m_vecDialogsBeingCleared.clear();
}

// ---- Control lookup ----------------------------------------------------------------------------------

CControlBase* DuiSystem::GetControl(CDuiObject* pDuiObject, UINT uControlID) {
    if (!pDuiObject) return nullptr;
    if (pDuiObject->GetID() == uControlID) {
        if (auto* control = dynamic_cast<CControlBase*>(pDuiObject)) return control;
    }
    if (CControlBase* control = pDuiObject->GetControl(uControlID)) return control;
    // The instance may be absent, and the lookup then ends with nullptr.
    DuiSystem* system = GetInstancePointer();
    return system ? system->FindControlInDialogs(uControlID) : nullptr;
}

CControlBase* DuiSystem::GetControl(CDuiObject* pDuiObject, const CString& strControlName) {
    if (!pDuiObject) return nullptr;
    if (pDuiObject->GetName() == strControlName) {
        if (auto* control = dynamic_cast<CControlBase*>(pDuiObject)) return control;
    }
    // Unlike the lookup by ID, a name is not sought in the other dialogs, so the same name can be
    // used in several of them.
    return pDuiObject->GetControl(strControlName);
}

CControlBase* DuiSystem::FindControlInDialogs(UINT uControlID) const {
    // If several dialogs hold the ID, the one listed first supplies the control.
    for (const auto& dialog : m_vecDuiDialog) {
        if (CControlBase* control = dialog->GetControl(uControlID)) return control;
    }
    return nullptr;
}
