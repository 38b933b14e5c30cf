// The control factory: every control of a skin XML is created from its element name (its tag) by the
// first registered entry whose creator accepts the tag. DuiSystem keeps the entries: the built-in
// types first, then the application's.
//
// Each built-in control type registers its own entry from the file that defines it
// (DUI_REGISTER_CONTROL), so the factory names no control class. The entries are gathered while the
// library is loaded: the library is a shared one, so every object file of it is linked in and each
// registrar runs; were it ever made a static library, it would have to be linked whole (the linker
// drops an object that nothing references), and the build refuses any other kind.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "platform/Types.h"
#include "platform/WinUser.h"

class CControlBase;
class CDuiObject;

using DuiTypeNameGetter = LPCTSTR (*)();
// A new control for exactly its own tag (case-sensitive), made on (owner window, parent) and handed to
// the caller; null for any other tag.
using DuiControlCreator = std::unique_ptr<CControlBase> (*)(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent);
using DuiFactoryCleanup = void (*)();

struct DuiControlFactory {
    DuiTypeNameGetter getTypeName = nullptr;
    DuiControlCreator create = nullptr;   // an entry without creator is skipped
    DuiFactoryCleanup cleanup = nullptr;  // runs once when the runtime is destroyed
};

// The creator of a control class: compares the tag with the class's own and makes it on (owner
// window, parent). Null when the allocation fails.
bool DuiFactoryTagMatches(LPCTSTR lpszTag, LPCTSTR lpszOwnTag);
template <class T>
std::unique_ptr<CControlBase> DuiCreateControl(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent) {
    if (!DuiFactoryTagMatches(lpszTag, T::GetClassTag())) return nullptr;
    return std::unique_ptr<CControlBase>(new (std::nothrow) T(hWnd, pParent));
}

// An entry for a control class with the standard creator, to hand to DuiSystem::AddControlFactory.
template <class T>
std::unique_ptr<DuiControlFactory> DuiFactoryEntry(DuiFactoryCleanup cleanup = nullptr) {
    return std::make_unique<DuiControlFactory>(DuiControlFactory{&T::GetClassTag, &DuiCreateControl<T>, cleanup});
}

// A new control for the tag from the running runtime's factory, handed to the caller; null without a
// runtime or for a tag no entry makes (DuiSystem::CreateControlByName).
std::unique_ptr<CControlBase> DuiMakeControl(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent);

// The built-in control types registered so far, ordered by tag (each tag is its type's own, so the
// order decides nothing between them; it only keeps the list the same from run to run).
std::vector<DuiControlFactory> DuiBuiltinControlTypes();

// Adds one built-in control type to the list the runtime starts with. Made once per type, as a
// file-scope object of the file that defines the control (see DUI_REGISTER_CONTROL).
class DuiControlRegistrar {
public:
    DuiControlRegistrar(DuiTypeNameGetter getTypeName, DuiControlCreator create);
};

#define DUI_REGISTRAR_NAME_JOIN(a, b) a##b
#define DUI_REGISTRAR_NAME(a, b) DUI_REGISTRAR_NAME_JOIN(a, b)
// Registers `Class` under its own tag with the standard creator, or (..._WITH) with `creator`.
#define DUI_REGISTER_CONTROL(Class)                                                               \
    [[maybe_unused]] static const DuiControlRegistrar DUI_REGISTRAR_NAME(g_duiRegistrar, Class) { \
        &Class::GetClassTag, &DuiCreateControl<Class>                                             \
    }
#define DUI_REGISTER_CONTROL_WITH(Class, creator)                                                 \
    [[maybe_unused]] static const DuiControlRegistrar DUI_REGISTRAR_NAME(g_duiRegistrar, Class) { \
        &Class::GetClassTag, creator                                                              \
    }
