// The list of built-in control types that their files register, and the factory operations of DuiSystem.
#include "dui/core/ControlFactory.h"

#include <algorithm>

#include "dui/core/ControlBase.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinLimits.h"
#include "platform/String.h"

bool DuiFactoryTagMatches(LPCTSTR lpszTag, LPCTSTR lpszOwnTag) {
    return lpszTag && lpszOwnTag && wcscmp16(lpszTag, lpszOwnTag) == 0;
}

namespace {

// Filled while the library's objects are initialised, before any runtime exists; read by each new
// runtime. A function's own object, so it exists before the first registrar of any file runs.
std::vector<DuiControlFactory>& RegisteredTypes() {
    static std::vector<DuiControlFactory> types;
    return types;
}

}  // namespace

DuiControlRegistrar::DuiControlRegistrar(DuiTypeNameGetter getTypeName, DuiControlCreator create) {
    RegisteredTypes().push_back(DuiControlFactory{getTypeName, create, nullptr});
}

std::vector<DuiControlFactory> DuiBuiltinControlTypes() {
    std::vector<DuiControlFactory> types = RegisteredTypes();
    std::sort(types.begin(), types.end(), [](const DuiControlFactory& a, const DuiControlFactory& b) {
        return CString(a.getTypeName()) < CString(b.getTypeName());
    });
    return types;
}

std::unique_ptr<CControlBase> DuiMakeControl(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent) {
    return DuiSystem::CreateControlByName(lpszTag, hWnd, pParent);
}

void DuiSystem::InitControlFactory() {
    for (const DuiControlFactory& type : DuiBuiltinControlTypes()) {
        AddControlFactory(std::make_unique<DuiControlFactory>(type));
    }
}

int DuiSystem::AddControlFactory(std::unique_ptr<DuiControlFactory> pFactory) {
    if (!pFactory) return -1;
    m_vecControlFactory.push_back(std::move(pFactory));
    return static_cast<int>(m_vecControlFactory.size()) - 1;
}

std::unique_ptr<CControlBase> DuiSystem::CreateControlByName(LPCTSTR lpszName, HWND hWnd, CDuiObject* pParentObject) {
    DuiSystem* system = GetInstancePointer();
    if (!system || !lpszName) return nullptr;
    if (!CDuiXmlChain::AllowControl(lpszName, pParentObject)) return nullptr;
    for (const auto& entry : system->m_vecControlFactory) {
        if (!entry->create) continue;
        if (std::unique_ptr<CControlBase> control = entry->create(lpszName, hWnd, pParentObject)) return control;
    }
    return nullptr;
}
