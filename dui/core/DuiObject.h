// CDuiObject: the root of every object of the DirectUI framework: dialogs, popup windows and every
// windowless control. It holds the id, the name, the rectangle, the bound handler and the attribute
// chain through which an object is loaded from its XML element.
//
// Class tags. Each class answers to the XML tag of its own class and of its bases (IsClass), and
// reports its own tag and its base's (GetClassName, GetBaseClassName). A class declares its tag with
// DUI_DECLARE_CLASS; the factory uses the static GetClassTag of a class as the entry's type name.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dui/core/DuiObjectRef.h"
#include "dui/core/DuiXml.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDuiHandler;
class CControlBase;
class DuiEvent;

// Whether two class tags are the same text (a null tag matches nothing).
bool DuiTagEquals(LPCTSTR a, LPCTSTR b);

// Inside a class body: the class's tag and the three tag operations, with `Base` the class it derives
// from.
// clang-format off
#define DUI_DECLARE_CLASS(tag, Base)                                                                   \
public:                                                                                                \
    static LPCTSTR GetClassTag() { return tag; }                                                       \
    LPCTSTR GetClassName() const override { return tag; }                                              \
    LPCTSTR GetBaseClassName() const override { return Base::GetClassTag(); }                          \
    BOOL IsClass(LPCTSTR name) const override { return DuiTagEquals(name, tag) || Base::IsClass(name); }
// clang-format on

class CDuiObject {
public:
    CDuiObject();
    virtual ~CDuiObject();
    CDuiObject(const CDuiObject&) = delete;
    CDuiObject& operator=(const CDuiObject&) = delete;

    static LPCTSTR GetClassTag() { return nullptr; }

    virtual BOOL IsClass(LPCTSTR tag) const;
    virtual LPCTSTR GetClassName() const;
    virtual LPCTSTR GetBaseClassName() const;
    // A child reports an event: the control that raised it and the event's record. The container
    // has the first look: true when it took the event (it acts on it itself); false leaves it to the
    // sender, whose own OnMessage then delivers it (its action, the standard buttons, the handler
    // chain). A container never hands the event back to its sender. The base takes every event and
    // does nothing with it: a control's children report to a container only.
    virtual bool OnChildMessage(CControlBase* pSender, const DuiEvent& event);
    // A control asks its container to repaint `rect`.
    virtual LRESULT OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl);
    // One attribute: a value of 0 or more when the name was handled, E_FAIL when not. Every class
    // calls its base first and handles its own names only when the base returned E_FAIL.
    virtual HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading);
    virtual BOOL RegisterAttributes();
    // Every attribute of the element in document order, "pos" held back to the end (so that "width"
    // and "height" are known when it is applied), then OnInit.
    virtual BOOL Load(DuiXmlNode node, BOOL bLoading = TRUE);
    virtual BOOL OnInit();
    virtual void SetRect(CRect rect);
    virtual CRect GetRect() const;
    virtual void SetVirtualRect(CRect rect);
    virtual CRect GetVirtualRect() const;

    // The object this one hangs from: a control's container, the object that opened a dialog or a
    // popup window; null at the top. Walks up the object tree (handler chain, owning dialog) follow it.
    virtual CDuiObject* GetParentObject() const;
    // The control with that id or name among this object's controls (a control's descendants, a
    // dialog's or popup's controls), depth first; null when none.
    virtual CControlBase* GetControl(UINT uControlID);
    virtual CControlBase* GetControl(const CString& strControlName);
    // The controls directly under this object (a dialog's body controls, a popup's controls, a
    // control's children); null for an object that holds none.
    virtual const std::vector<std::unique_ptr<CControlBase>>* GetChildControls() const { return nullptr; }

    UINT GetID() const { return m_uID; }
    void SetID(UINT uID) { m_uID = uID; }
    const CString& GetName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    CDuiHandler* GetDuiHandler() const { return m_pDuiHandler.Get(); }
    // Binds the handler to this object and this object to the handler; FALSE for null. The handler
    // stays the runtime's.
    BOOL SetDuiHandler(CDuiHandler* pDuiHandler);
    // Whether the attribute name was entered by RegisterAttributes.
    BOOL IsRegisteredAttribute(const CString& strName) const;
    // Expires when the object is deleted: what waits for the object (a queued task) checks it before
    // touching the object.
    std::weak_ptr<void> GetAliveToken() const { return m_alive; }

    // Ids of new objects count up from here, process-wide.
    static constexpr UINT kFirstObjectId = 1000;
    static void SetNextObjectIdForTesting(UINT next);

protected:
    // Every attribute of the element in document order, "pos" held back to the end; the first step
    // of Load, for a class that loads its own children after its attributes.
    void LoadAttributes(DuiXmlNode node, BOOL bLoading);
    // Ends the alive token early, at the start of a derived destructor, so that no checked reference
    // reaches the object while its parts are being taken down.
    void ExpireAliveToken() { m_alive.reset(); }

    UINT m_uID;
    CString m_strName;
    CRect m_rc;
    std::vector<CString> m_vecAttributeNames;
    // Observed: the runtime owns handlers and deletes one when it is removed; the reference then
    // answers null.
    DuiObjectRef<CDuiHandler> m_pDuiHandler;
    CRect m_rcVirtual;

private:
    std::shared_ptr<void> m_alive;
};

// The objects from `object` up its parent chain, itself included: 0 for null. Counted up to one past
// the skin's nesting bound (DUI_MAX_CONTROL_NESTING), which is all that is ever asked of it.
int DuiObjectDepth(const CDuiObject* object);

// The object as a T when its class answers to T's tag (T's own class or a class derived from it),
// else null (also for null). The one checked cast of the framework: T is a class with a tag
// (GetClassTag) whose objects are CDuiObjects.
template <class T>
T* DuiCast(CDuiObject* object) {
    return object && object->IsClass(T::GetClassTag()) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* DuiCast(const CDuiObject* object) {
    return object && object->IsClass(T::GetClassTag()) ? static_cast<const T*>(object) : nullptr;
}
