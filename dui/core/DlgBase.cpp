#include "dui/core/DlgBase.h"

#include <mutex>
#include <set>

#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/DuiTask.h"
#include "platform/Windowing.h"

namespace {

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

template <class List>
CControlBase* FindDeep(List& controls, UINT id) {
    for (auto& control : controls) {
        if (control->GetID() == id) return control.get();
        if (CControlBase* found = control->GetControl(id)) return found;
    }
    return nullptr;
}

template <class List>
CControlBase* FindDeep(List& controls, const CString& name) {
    for (auto& control : controls) {
        if (control->GetName() == name) return control.get();
        if (CControlBase* found = control->GetControl(name)) return found;
    }
    return nullptr;
}

template <class List, class Match>
CControlBase* FindTop(List& controls, Match match) {
    for (auto& control : controls) {
        if (match(control.get())) return control.get();
    }
    return nullptr;
}

}  // namespace

CDlgBase::CDlgBase(UINT nIDTemplate, CWnd* pParent, int activatable)
    : CDialog(nIDTemplate, pParent),
      m_nIDTemplate(nIDTemplate),
      m_uThreadID(platform::CurrentThreadIdForWindows()),
      m_nActivatable(activatable) {
    std::lock_guard<std::mutex> lock(g_liveDialogsLock);
    g_liveDialogs.insert(this);
}

CDlgBase::~CDlgBase() {
    {
        std::lock_guard<std::mutex> lock(g_liveDialogsLock);
        g_liveDialogs.erase(this);
    }
    RemoveAllDuiTimer();
    // The window goes first, while the object is still whole for its last messages.
    if (GetSafeHwnd()) DestroyWindow();
    m_vecControl.clear();
    m_vecBaseControl.clear();
    m_vecArea.clear();
    m_vecBaseArea.clear();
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

BOOL CDlgBase::IsClass(LPCTSTR tag) const {
    return DuiTagEquals(tag, u"dlg");
}

HRESULT CDlgBase::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiObject::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    if (strName == u"func") {
        m_uFuncFlags = ParseFuncFlags(strValue);
        return bLoading;
    }
    return E_FAIL;
}

CControlBase* CDlgBase::GetControl(UINT uControlID) {
    if (CControlBase* found = FindDeep(m_vecControl, uControlID)) return found;
    return FindDeep(m_vecArea, uControlID);
}

CControlBase* CDlgBase::GetControl(const CString& strControlName) {
    if (CControlBase* found = FindDeep(m_vecControl, strControlName)) return found;
    return FindDeep(m_vecArea, strControlName);
}

CControlBase* CDlgBase::GetBaseControl(UINT uControlID) {
    auto match = [uControlID](CControlBase* c) { return c->GetID() == uControlID; };
    if (CControlBase* found = FindTop(m_vecBaseControl, match)) return found;
    return FindTop(m_vecBaseArea, match);
}

CControlBase* CDlgBase::GetBaseControl(const CString& strControlName) {
    auto match = [&strControlName](CControlBase* c) { return c->GetName() == strControlName; };
    if (CControlBase* found = FindTop(m_vecBaseControl, match)) return found;
    return FindTop(m_vecBaseArea, match);
}

void CDlgBase::AddBodyControl(CControlBase* pControl) {
    if (!pControl) return;
    (pControl->IsClass(u"area") ? m_vecArea : m_vecControl).emplace_back(pControl);
}

void CDlgBase::AddBaseControl(CControlBase* pControl) {
    if (!pControl) return;
    (pControl->IsClass(u"area") ? m_vecBaseArea : m_vecBaseControl).emplace_back(pControl);
}

void CDlgBase::SetControlValue(const CString& strControlName, const CString& strAttribute,
                               const CString& strValue) {
    m_vecControlValue.push_back(ControlValue{strControlName, strAttribute, strValue});
}

void CDlgBase::SetWindowPosition() {}

void CDlgBase::ShowSingleMessage() {
    if (!GetSafeHwnd()) return;
    ShowWindow(SW_SHOWNORMAL);
    SetFocus();
}

void CDlgBase::LoadSkinBackground() {}

void CDlgBase::SetFocusControl(CControlBase* pControl) {
    if (pControl == m_pFocusControl) return;
    CControlBase* old = m_pFocusControl;
    m_pFocusControl = pControl;
    if (old) old->SetControlFocus(FALSE);
    if (pControl) pControl->SetControlFocus(TRUE);
}

void CDlgBase::ForgetControl(CControlBase* pControl) {
    if (m_pFocusControl == pControl) m_pFocusControl = nullptr;
    if (m_pControl == pControl) m_pControl = nullptr;
}

void CDlgBase::SetTrayMenu(CDuiHandler* pHandler, const CString& strMenuName) {
    m_pTrayHandler = pHandler;
    m_strTrayMenuName = strMenuName;
}

void CDlgBase::SetTooltip(CControlBase* pControl, const CString&, CRect, BOOL, int) {
    m_uTooltipCtrlID = pControl ? pControl->GetID() : 0;
}

void CDlgBase::ClearTooltip() {
    m_uTooltipCtrlID = 0;
}

void CDlgBase::TestMainThread() const {
    if (platform::CurrentThreadIdForWindows() != m_uThreadID)
        DuiSystem::LogEvent(DUI_LOG_ERROR, u"TestMainThread failed");
}

BOOL CDlgBase::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const ControlValue& item : m_vecControlValue) {
        if (item.control.IsEmpty()) SetAttribute(item.attribute, item.value, TRUE);
    }
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->OnDialogWindowChanged(this);
    m_bInit = TRUE;
    if (m_pDuiHandler) m_pDuiHandler->OnInit();
    if (HasFuncFlag(DUI_FUNC_ONLY_ONE)) {
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->AddOnlyOneDialog(this);
    }
    return m_nActivatable ? TRUE : FALSE;
}

void CDlgBase::OnTimer(UINT) {}

void CDlgBase::OnTimer(UINT uTimerID, CString strTimerName) {
    if (DuiSystem* system = DuiSystem::GetInstancePointer())
        system->CallDuiHandlerTimer(uTimerID, strTimerName);
}

LRESULT CDlgBase::OnDuiTaskMessage(WPARAM wParam, LPARAM lParam) {
    return DuiTaskManager::RunPostedTask(reinterpret_cast<DuiCore::IBaseTask*>(wParam),
                                         reinterpret_cast<DuiTaskManager*>(lParam));
}

LRESULT CDlgBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case DUI_WM_RUN_TASK:
            return OnDuiTaskMessage(wParam, lParam);
        case WM_NCDESTROY: {
            LRESULT result = CDialog::WindowProc(message, wParam, lParam);
            if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->OnDialogWindowChanged(this);
            return result;
        }
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
