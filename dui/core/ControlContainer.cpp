/*
 * Holds a window's controls in a body layer and a base layer, and carries out lookups, changes and
 * whole-window passes on them. Take files a new control by its role. Id and name lookups share the
 * templates below, which search a layer's controls before its areas. Changes by pointer or by id
 * meet in ChangeControl, which applies the change and then has the hover worked out again through
 * the callback given to Attach. Until Attach has run, changes still reach the controls, but no
 * hover update or repaint follows.
 */
#include "dui/core/ControlContainer.h"

#include "dui/core/ControlBase.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DlgPopup.h"
#include "platform/Windowing.h"

namespace {

// These two overloads let one set of search templates serve both ids and names.
bool Matches(const CControlBase* control, UINT id) { return control->GetID() == id; }
bool Matches(const CControlBase* control, const CString& name) { return control->GetName() == name; }

template <class Key>
CControlBase* FindDeep(const CControlContainer::ControlList& controls, const Key& key) {
    for (const auto& control : controls) {
        if (Matches(control.get(), key)) return control.get();
        // Depth first: a match nested inside the first control wins over a later sibling that
        // matches directly.
        if (CControlBase* found = control->GetControl(key)) return found;
    }
    return nullptr;
}

template <class Key>
CControlBase* FindTop(const CControlContainer::ControlList& controls, const Key& key) {
    for (const auto& control : controls) {
        if (Matches(control.get(), key)) return control.get();
    }
    return nullptr;
}

// The layer's controls, then its areas.
template <class Key>
CControlBase* FindDeepIn(const CControlContainer::Layer& layer, const Key& key) {
    if (CControlBase* found = FindDeep(layer.controls, key)) return found;
    return FindDeep(layer.areas, key);
}

template <class Key>
CControlBase* FindTopIn(const CControlContainer::Layer& layer, const Key& key) {
    if (CControlBase* found = FindTop(layer.controls, key)) return found;
    return FindTop(layer.areas, key);
}

}  // namespace

void CControlContainer::Attach(CWnd* pWindow, std::function<void(CPoint)> hoverAt) {
    m_pWindow = pWindow;
    m_hoverAt = std::move(hoverAt);
}

CControlBase* CControlContainer::Take(Layer& layer, std::unique_ptr<CControlBase> control, size_t index) {
    if (!control) return nullptr;
    auto& list = control->GetRole() == DuiControlRole::Area ? layer.areas : layer.controls;
    // The raw pointer is read before the move, which leaves `control` empty.
    CControlBase* taken = control.get();
    // With three entries, index 1 inserts before the second, while 3 or the default SIZE_MAX
    // appends.
    if (index >= list.size()) {
        list.push_back(std::move(control));
    } else {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(control));
    }
    return taken;
}

// ---- Lookups -----------------------------------------------------------------------------------------

CControlBase* CControlContainer::GetControl(UINT uControlID) const { return FindDeepIn(m_body, uControlID); }

CControlBase* CControlContainer::GetControl(const CString& strControlName) const {
    return FindDeepIn(m_body, strControlName);
}

CControlBase* CControlContainer::GetBaseControl(UINT uControlID) const { return FindTopIn(m_base, uControlID); }

CControlBase* CControlContainer::GetBaseControl(const CString& strControlName) const {
    return FindTopIn(m_base, strControlName);
}

CControlBase* CControlContainer::FindForChange(UINT uControlID) const {
    // With the option off, an id found only among the body areas gives null, and the change by id
    // then does nothing.
    return m_options.byIdSearchesAreas ? GetControl(uControlID) : FindDeep(m_body.controls, uControlID);
}

// ---- Changing a control --------------------------------------------------------------------------------

template <class Change>
CControlBase* CControlContainer::ChangeControl(CControlBase* pControl, Change change) {
    if (!pControl) return nullptr;
    change(pControl);
    // Runs after the change, so the hit test sees the new rectangle, visibility or state.
    RefreshHover();
    return pControl;
}

CControlBase* CControlContainer::SetControlRect(CControlBase* pControl, CRect rc) {
    return ChangeControl(pControl, [&rc](CControlBase* control) { control->SetRect(rc); });
}

CControlBase* CControlContainer::SetControlRect(UINT uControlID, CRect rc) {
    return SetControlRect(FindForChange(uControlID), rc);
}

CControlBase* CControlContainer::SetControlVisible(CControlBase* pControl, BOOL bVisible) {
    return ChangeControl(pControl, [bVisible](CControlBase* control) { control->ShowControl(bVisible); });
}

CControlBase* CControlContainer::SetControlVisible(UINT uControlID, BOOL bVisible) {
    return SetControlVisible(FindForChange(uControlID), bVisible);
}

CControlBase* CControlContainer::SetControlDisable(CControlBase* pControl, BOOL bDisable) {
    return ChangeControl(pControl, [bDisable](CControlBase* control) { control->SetControlDisable(bDisable); });
}

CControlBase* CControlContainer::SetControlDisable(UINT uControlID, BOOL bDisable) {
    return SetControlDisable(FindForChange(uControlID), bDisable);
}

void CControlContainer::RefreshHover() {
    if (!m_pWindow || !m_pWindow->GetSafeHwnd() || !m_hoverAt) return;
    CPoint point;
    ::GetCursorPos(&point);
    // GetCursorPos gives screen coordinates, but the hover callback expects a client point.
    m_pWindow->ScreenToClient(&point);
    m_hoverAt(point);
}

// ---- Passes over every control ---------------------------------------------------------------------------

void CControlContainer::ClearUpdate(COLORREF clr) {
    ForEachInDrawOrder([clr](CControlBase* control) { control->SetUpdate(FALSE, clr); });
    // A null rectangle invalidates the whole client area, so one call covers every control.
    if (m_pWindow && m_pWindow->GetSafeHwnd()) m_pWindow->InvalidateRect(nullptr);
}

void CControlContainer::Tick() {
    for (ControlList* list : {&m_base.controls, &m_body.controls}) {
        // Areas get no tick. The size is read again at each step because OnTimer may change the
        // list; if an earlier entry goes, the next one moves down into its place and waits for the
        // following tick.
        for (size_t i = 0; i < list->size(); ++i) (*list)[i]->OnTimer();
    }
}

void CControlContainer::Clear() {
    // Only the contents go: the four list objects stay, so pointers the router holds to them
    // remain valid.
    m_body.controls.clear();
    m_base.controls.clear();
    m_body.areas.clear();
    m_base.areas.clear();
}

CWnd* DuiContainerWindow(CDuiObject* object) {
    // Returning the typed pointer lets the compiler convert it to its CWnd base, which a cast
    // straight from CDuiObject would not guarantee.
    if (auto* dialog = DuiCast<CDlgBase>(object)) return dialog;
    if (auto* popup = DuiCast<CDlgPopup>(object)) return popup;
    return nullptr;
}
