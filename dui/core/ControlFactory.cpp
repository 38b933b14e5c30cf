// The list of built-in control types that their files register; the runtime (DuiSystem.cpp) makes
// controls from it.
#include "dui/core/ControlFactory.h"

#include <algorithm>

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
