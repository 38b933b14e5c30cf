// CControlContainer: the container role of a window of windowless controls. A skin dialog and a popup
// window each own one (as each owns a CControlHost for the routing): it holds the window's controls in
// layers (a dialog: its base layer and its body layer; a popup: a body layer only), each layer with its
// controls and its areas (the area role) apart, and it does what every such window does with them: the
// lookups by id and name, taking a new control in, changing a control's rectangle, visibility or
// state with the hover following the changed layout, the passes in drawing order, the animation tick
// and marking every control out of date.
//
// The lists belong to the container; the router's layers and a window's own passes point at them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dui/core/ControlHost.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"

class CControlBase;
class CDuiObject;
class CWnd;

class CControlContainer {
public:
    using ControlList = CControlHost::ControlList;

    // One layer of the window: its controls and its areas, each in order.
    struct Layer {
        ControlList controls;
        ControlList areas;
    };

    // Where a dialog's container differs from a popup's.
    struct Options {
        // The by-id forms of SetControlRect, SetControlVisible and SetControlDisable look among the body
        // areas too (a popup), or among the body controls and their descendants only (a dialog).
        bool byIdSearchesAreas = true;
    };

    CControlContainer() = default;
    explicit CControlContainer(Options options) : m_options(options) {}
    CControlContainer(const CControlContainer&) = delete;
    CControlContainer& operator=(const CControlContainer&) = delete;

    // The window the controls are drawn in, and how its hover control follows a changed layout (the
    // window's own move routing at a client point).
    void Attach(CWnd* pWindow, std::function<void(CPoint point)> hoverAt);

    Layer& Body() { return m_body; }
    const Layer& Body() const { return m_body; }
    Layer& Base() { return m_base; }
    const Layer& Base() const { return m_base; }

    // Takes a control into the layer's areas (the area role) or its controls, at `index` (the end when
    // out of range); the control, or null for null.
    CControlBase* Take(Layer& layer, std::unique_ptr<CControlBase> control, size_t index = SIZE_MAX);

    // The first body control, then the first body area, whose id (name) matches, searching each
    // control's descendants before the next control.
    CControlBase* GetControl(UINT uControlID) const;
    CControlBase* GetControl(const CString& strControlName) const;
    // The same over the top level of the base layer (controls, then areas).
    CControlBase* GetBaseControl(UINT uControlID) const;
    CControlBase* GetBaseControl(const CString& strControlName) const;

    // Each sets, shows or disables the control (null: nothing), then the hover follows the layout. All
    // return the control.
    CControlBase* SetControlRect(CControlBase* pControl, CRect rc);
    CControlBase* SetControlRect(UINT uControlID, CRect rc);
    CControlBase* SetControlVisible(CControlBase* pControl, BOOL bVisible);
    CControlBase* SetControlVisible(UINT uControlID, BOOL bVisible);
    CControlBase* SetControlDisable(CControlBase* pControl, BOOL bDisable);
    CControlBase* SetControlDisable(UINT uControlID, BOOL bDisable);
    // The window's move routing at the cursor, so the hover control follows a changed layout (nothing
    // while the window does not exist).
    void RefreshHover();

    // Every control in drawing order: body areas, base areas, body controls, base controls. The lists
    // are walked by index, so a control removed by `fn` ends the pass early instead of breaking it.
    template <class Fn>
    void ForEachInDrawOrder(Fn fn) {
        for (ControlList* list : {&m_body.areas, &m_base.areas, &m_body.controls, &m_base.controls}) {
            for (size_t i = 0; i < list->size(); ++i) fn((*list)[i].get());
        }
    }
    // Every control and area draws afresh (`clr` behind it), and the whole window repaints.
    void ClearUpdate(COLORREF clr = 0);
    // The animation tick: the base controls, then the body controls.
    void Tick();
    // Deletes every control: body controls, base controls, body areas, base areas.
    void Clear();

private:
    CControlBase* FindForChange(UINT uControlID) const;
    // Runs the change on the control (null: nothing), then the hover follows; the control.
    template <class Change>
    CControlBase* ChangeControl(CControlBase* pControl, Change change);

    Options m_options;
    CWnd* m_pWindow = nullptr;
    std::function<void(CPoint)> m_hoverAt;
    Layer m_body;
    Layer m_base;
};

// A window that holds a control container (a dialog, a popup): the container, and its trio under the
// names the window's callers use.
class CControlContainerWindow {
public:
    CControlContainer& GetControlContainer() { return m_controls; }
    CControlBase* SetControlRect(CControlBase* pControl, CRect rc) { return m_controls.SetControlRect(pControl, rc); }
    CControlBase* SetControlRect(UINT uControlID, CRect rc) { return m_controls.SetControlRect(uControlID, rc); }
    CControlBase* SetControlVisible(CControlBase* pControl, BOOL bVisible) {
        return m_controls.SetControlVisible(pControl, bVisible);
    }
    CControlBase* SetControlVisible(UINT uControlID, BOOL bVisible) {
        return m_controls.SetControlVisible(uControlID, bVisible);
    }
    CControlBase* SetControlDisable(CControlBase* pControl, BOOL bDisable) {
        return m_controls.SetControlDisable(pControl, bDisable);
    }
    CControlBase* SetControlDisable(UINT uControlID, BOOL bDisable) {
        return m_controls.SetControlDisable(uControlID, bDisable);
    }

protected:
    explicit CControlContainerWindow(CControlContainer::Options options) : m_controls(options) {}
    ~CControlContainerWindow() = default;

    CControlContainer m_controls;
};

// The window of a dialog or a popup (null for any other object): the window a control without its own
// window of the object is drawn in.
CWnd* DuiContainerWindow(CDuiObject* object);
