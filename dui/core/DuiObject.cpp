/*
 * Gives each framework object its process-wide id, its attribute loading and the neutral answers
 * that containers and controls override. Load passes the attributes of an XML element one by one
 * to the virtual SetAttribute, so names known only to a derived class are reached from here too,
 * and then calls OnInit. The alive token made in the constructor is what a DuiObjectRef tests
 * before it hands out its pointer.
 */
#include "dui/core/DuiObject.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/SkinLimits.h"

namespace {

// Ids of every CDuiObject (dialogs, popups and controls alike); never wraps in practice.
std::atomic<UINT> g_nextObjectId{CDuiObject::kFirstObjectId};

}  // namespace

bool DuiTagEquals(LPCTSTR a, LPCTSTR b) { return a && b && wcscmp16(a, b) == 0; }

// A virtual call in a constructor runs the version of the class under construction, so this enters
// only the base names. A derived class has to register its own names from its own constructor.
CDuiObject::CDuiObject() : m_uID(g_nextObjectId.fetch_add(1)), m_alive(std::make_shared<char>()) {
    RegisterAttributes();
}

CDuiObject::~CDuiObject() = default;

void CDuiObject::SetNextObjectIdForTesting(UINT next) { g_nextObjectId = next; }

int DuiObjectDepth(const CDuiObject* object) {
    int depth = 0;
    // The bound also ends the walk on a parent chain that loops back on itself.
    for (const CDuiObject* p = object; p && depth <= DUI_MAX_CONTROL_NESTING; p = p->GetParentObject()) ++depth;
    return depth;
}

// Ends the chain of IsClass calls that DUI_DECLARE_CLASS builds, in which each class compares its
// own tag and then asks its base.
BOOL CDuiObject::IsClass(LPCTSTR) const { return FALSE; }
LPCTSTR CDuiObject::GetClassName() const { return nullptr; }
LPCTSTR CDuiObject::GetBaseClassName() const { return nullptr; }

bool CDuiObject::OnChildMessage(CControlBase*, const DuiEvent&) { return true; }
LRESULT CDuiObject::OnControlUpdate(CRect, BOOL, CControlBase*) { return 0; }

HRESULT CDuiObject::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    using A = DuiAttributes<CDuiObject>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Int<&CDuiObject::m_uID, kOne>(u"id"),
        A::Text<&CDuiObject::m_strName>(u"name"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiObject::RegisterAttributes() {
    for (const char16_t* name : {u"id", u"name"}) {
        // Skipping names already entered lets registration run twice without duplicates.
        if (!IsRegisteredAttribute(name)) m_vecAttributeNames.emplace_back(name);
    }
    return TRUE;
}

BOOL CDuiObject::IsRegisteredAttribute(const CString& strName) const {
    return std::find(m_vecAttributeNames.begin(), m_vecAttributeNames.end(), strName) != m_vecAttributeNames.end();
}

BOOL CDuiObject::Load(DuiXmlNode node, BOOL bLoading) {
    LoadAttributes(node, bLoading);
    OnInit();
    return TRUE;
}

void CDuiObject::LoadAttributes(DuiXmlNode node, BOOL bLoading) {
    CString pos;
    for (DuiXmlAttribute attribute = node.FirstAttribute(); attribute.IsValid();
         attribute = attribute.NextAttribute()) {
        CString name = attribute.Name();
        CString value = attribute.Value();
        if (!CDuiXmlChain::AllowAttribute(name, value)) continue;
        if (name == u"pos") {
            // If "pos" appears twice, the later value wins.
            pos = std::move(value);
            continue;
        }
        // The result is ignored, so an unknown attribute does not stop the rest from loading.
        SetAttribute(name, value, bLoading);
    }
    if (!pos.IsEmpty()) SetAttribute(u"pos", pos, bLoading);
}

BOOL CDuiObject::OnInit() { return TRUE; }

void CDuiObject::SetRect(CRect rect) { m_rc = rect; }
CRect CDuiObject::GetRect() const { return m_rc; }
void CDuiObject::SetVirtualRect(CRect rect) { m_rcVirtual = rect; }
CRect CDuiObject::GetVirtualRect() const { return m_rcVirtual; }

CDuiObject* CDuiObject::GetParentObject() const { return nullptr; }
CControlBase* CDuiObject::GetControl(UINT) { return nullptr; }
CControlBase* CDuiObject::GetControl(const CString&) { return nullptr; }

BOOL CDuiObject::SetDuiHandler(CDuiHandler* pDuiHandler) {
    if (!pDuiHandler) return FALSE;
    m_pDuiHandler = pDuiHandler;
    // The reference is set first, so the handler's SetDuiObject already finds itself bound here.
    pDuiHandler->SetDuiObject(this);
    return TRUE;
}
